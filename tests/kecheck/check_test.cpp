// The checker's rules that the command's fixtures do not pin down: its
// limits are the viewer's, its guesses about encodings, its columns, and the
// conversion.
#include "tools/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document.h"
#include "core/text.h"

namespace {

using ke::FindingKind;

// Findings keep the order CheckDocument gives them and repeats stay in, so comparing this list
// with an expected one checks count and order as well as kinds. A text with a NUL must arrive as a
// std::string built with a length: a bare literal would end at the NUL.
std::vector<FindingKind> Kinds(std::string_view bytes) {
    std::vector<FindingKind> kinds;
    for (const ke::Finding& f : ke::CheckDocument(bytes)) kinds.push_back(f.kind);
    return kinds;
}

bool Has(std::string_view bytes, FindingKind kind) {
    for (FindingKind k : Kinds(bytes))
        if (k == kind) return true;
    return false;
}

// The program refuses a document by this rule; the checker must agree.
bool ViewerRefuses(std::string_view bytes) { return ke::ShownText(bytes).refusal != ke::Refusal::None; }

// Two kinds stand for a refusal here. HiddenText is left out on purpose: the viewer still shows
// such a document up to its NUL, so counting it would make the two sides disagree.
bool CheckerRefuses(std::string_view bytes) {
    return Has(bytes, FindingKind::TooBig) || Has(bytes, FindingKind::TooMuchToWrap);
}

TEST(CheckLayout, AgreesWithTheViewerAtTheEdge) {
    // The longest single paragraph the viewer takes, found with its own rule.
    size_t lo = ke::kRowChars, hi = ke::kMaxDocumentBytes;
    // Bisection: a paragraph of lo characters stays within the ceiling and one of hi exceeds it,
    // and each step moves one end to mid. It stops when hi is lo + 1, which gives the last length
    // accepted and the first refused. The starting ends must already lie on either side of the
    // ceiling.
    while (lo + 1 < hi) {
        const size_t mid = (lo + hi) / 2;
        (ke::LayoutCost(std::string(mid, 'a')) <= ke::kMaxLayoutCost ? lo : hi) = mid;
    }
    // Besides the two edge lengths, the texts spread the cost over several paragraphs, with LF or
    // a lone CR between them, and put a NUL behind or before the long one. Behind it, the long
    // paragraph still counts; before it, nothing is shown and nothing costs. The last two are made
    // of breaks alone, where the number of paragraphs matters and not their length.
    for (const std::string& text :
         {std::string(lo, 'a'), std::string(hi, 'a'), "x\n" + std::string(lo - 2, 'a'),
          "x\r" + std::string(lo - 1, 'a'), std::string(hi, 'a') + std::string("\0", 1) + "tail",
          std::string("\0", 1) + std::string(hi, 'a'), std::string(lo / 2, 'a') + "\n" + std::string(lo, 'b'),
          std::string(ke::kMaxDocumentBytes, '\n'), std::string(ke::kMaxDocumentBytes / 2, '\n')}) {
        EXPECT_EQ(CheckerRefuses(text), ViewerRefuses(text)) << "length " << text.size();
    }
    // The loop shows only that both sides agree, which they would also do if both were wrong in
    // the same way. These two fix the actual answer on either side of the edge.
    EXPECT_FALSE(CheckerRefuses(std::string(lo, 'a')));
    EXPECT_TRUE(CheckerRefuses(std::string(hi, 'a')));
}

TEST(CheckLayout, NamesTheWorstParagraphs) {
    const std::string text = "a\n" + std::string(30000, 'b') + "\nc\n" + std::string(50000, 'd') + "\n" +
                             std::string(40000, 'e') + "\n" + std::string(20000, 'f') + "\n";
    std::vector<ke::Finding> found = ke::CheckDocument(text);
    // ASSERT and not EXPECT, here and in the tests below: the lines that follow index into the
    // vector, and a shorter one would be read past its end.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].line, 2u);
    EXPECT_EQ(found[1].line, 4u);
    EXPECT_EQ(found[2].line, 5u);
    EXPECT_NE(found[1].message.find("50,000 characters, the longest"), std::string::npos) << found[1].message;
    EXPECT_NE(found[2].message.find("40,000 characters, the next"), std::string::npos) << found[2].message;
}

// The longest paragraph of the given cost, by the viewer's own measure.
size_t LongestCosting(unsigned long long cost) {
    size_t lo = 0, hi = ke::kMaxDocumentBytes;
    // The same bisection over the cost of one paragraph: lo fits the cost and hi does not. It
    // holds for a cost of at least an empty paragraph's and below that of a paragraph as long as
    // the largest document.
    while (lo + 1 < hi) {
        const size_t mid = (lo + hi) / 2;
        (ke::ParagraphCost(mid) <= cost ? lo : hi) = mid;
    }
    return lo;
}

TEST(CheckLayout, NotesParagraphsSlowToWrap) {
    const size_t edge = LongestCosting(ke::kSlowLayoutCost);
    // A sixth of the ceiling's cost; its time in the viewer is measured by bench-ceiling in scripts/bench.sh.
    EXPECT_EQ(edge, 13375u);
    // The limit itself is still quiet: 13,375 characters give no finding, and one more, below,
    // gives the note. The short lines around the long one show that it is told by its own line
    // number.
    EXPECT_TRUE(ke::CheckDocument("a\r\n" + std::string(edge, 'x') + "\r\n").empty());

    const std::vector<ke::Finding> found = ke::CheckDocument("a\r\n" + std::string(edge + 1, 'x') + "\r\nb\r\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, FindingKind::SlowToWrap);
    EXPECT_FALSE(ke::MustFix(found[0].kind));
    EXPECT_TRUE(ke::IsNote(found[0].kind));
    EXPECT_EQ(found[0].line, 2u);
    EXPECT_NE(found[0].message.find("paragraph of 13,376 characters"), std::string::npos) << found[0].message;

    // Not shown behind a NUL; and a refused document is told as refused.
    EXPECT_EQ(Kinds("a" + std::string(1, '\0') + std::string(edge + 1, 'x')),
              std::vector<FindingKind>{FindingKind::HiddenText});
    EXPECT_EQ(Kinds(std::string(40000, 'x')), std::vector<FindingKind>{FindingKind::TooMuchToWrap});
}

TEST(CheckLayout, EverySlowParagraphIsNoted) {
    // Five fit in the budget together, and each is told with its line.
    std::string text;
    for (int i = 0; i < 5; ++i) text += std::string(14000, 'x') + "\r\n\r\n";
    const std::vector<ke::Finding> found = ke::CheckDocument(text);
    ASSERT_EQ(found.size(), 5u);
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].kind, FindingKind::SlowToWrap);
        EXPECT_EQ(found[i].line, 2 * i + 1);
    }
    // A sixth such paragraph takes the document over the ceiling. The slow notes then give way to
    // the refusal, told at three paragraphs at most as in NamesTheWorstParagraphs, although all
    // six are equally long.
    EXPECT_EQ(Kinds(text + std::string(14000, 'x')), std::vector<FindingKind>(3, FindingKind::TooMuchToWrap));
}

TEST(CheckEncoding, HungarianWindows1250IsNotTakenForUtf8) {
    // "Árvíztűrő tükörfúrógép, „IDÉZET”": É before a closing quote is even a
    // valid UTF-8 pair on its own.
    EXPECT_TRUE(ke::CheckDocument("\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p, \x84ID\xC9ZET\x94\r\n").empty());
    // Windows-1250 letters alone do not make a document UTF-8, and neither does plain ASCII, which
    // reads the same in both; a byte order mark does, even before plain ASCII. When editing these
    // literals, note that a \x escape swallows every hex digit after it, so the next character
    // must not be 0-9 or a-f.
    EXPECT_FALSE(ke::IsUtf8Document("\xC1rv\xEDzt\xFBr\xF5\r\n"));
    EXPECT_FALSE(ke::IsUtf8Document("plain ASCII\r\n"));
    EXPECT_TRUE(ke::IsUtf8Document("\xEF\xBB\xBFplain ASCII\r\n"));
}

TEST(CheckEncoding, Utf8ColumnsCountCharacters) {
    EXPECT_EQ(Kinds("\xC3\xA1\xC3\xA9 x\n"), std::vector<FindingKind>{FindingKind::Utf8});
    // Invalid at the end, so not UTF-8 after all: columns count bytes.
    auto found = ke::CheckDocument("\xC3\xA1\xC3\xA9 x\n\xC5\x91\xC5\x91 \x81");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, FindingKind::Undefined);
    EXPECT_EQ(found[0].line, 2u);
    EXPECT_EQ(found[0].column, 6u);

    found = ke::CheckDocument("ab\ncd\xC3\xA9");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].line, 2u);
    EXPECT_EQ(found[0].column, 3u);
    EXPECT_NE(found[0].message.find("its 1 non-ASCII character as"), std::string::npos) << found[0].message;

    found = ke::CheckDocument(std::string("\xEF\xBB\xBF\xC3\xA9\n\xC3\xA9\xC3\xA9x\0z", 13));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2].kind, FindingKind::HiddenText);
    EXPECT_EQ(found[2].line, 2u);
    EXPECT_EQ(found[2].column, 4u);
}

TEST(CheckEncoding, Utf16ByMarkOrByNulsAtEveryOtherByte) {
    // With a mark, then without one in both byte orders: the NULs fall on the second byte of each
    // pair, then on the first. One finding is expected, so these NULs are not told as hidden text
    // as well.
    EXPECT_EQ(Kinds(std::string("\xFE\xFF\0K\0\xE9", 6)), std::vector<FindingKind>{FindingKind::Utf16});
    EXPECT_EQ(Kinds(std::string("K\0\xE9\0s\0z\0", 8)), std::vector<FindingKind>{FindingKind::Utf16});
    EXPECT_EQ(Kinds(std::string("\0K\0\xE9\0s\0z", 8)), std::vector<FindingKind>{FindingKind::Utf16});
    // A text padded with NULs hides text; it is not UTF-16.
    EXPECT_EQ(Kinds("abc" + std::string(100, '\0')), std::vector<FindingKind>{FindingKind::HiddenText});
    // A NUL at every other byte is not enough in so short a text: two bytes count as a letter with
    // a NUL behind it.
    EXPECT_EQ(Kinds(std::string("a\0", 2)), std::vector<FindingKind>{FindingKind::HiddenText});
}

TEST(CheckEncoding, Utf16IsToldAsTheViewerShowsIt) {
    // What is shown is the viewer's own text: CR LF made, cut at the NUL.
    auto found = ke::CheckDocument(std::string("\xFF\xFE\r\0", 4));
    ASSERT_EQ(found.size(), 1u);
    // Read as Windows-1250, the mark's bytes FF and FE are U+02D9 and U+0163, written here in
    // UTF-8. The CR gains its LF before the text is quoted, and control characters are spelled by
    // code point.
    EXPECT_NE(found[0].message.find("show only \"\xCB\x99\xC5\xA3<U+000D><U+000A>\" of its 4 bytes"),
              std::string::npos)
        << found[0].message;
    // Without a NUL for long, the viewer refuses it, and that is said too.
    std::string cjk = "\xFF\xFE";
    // Neither byte of the pair is a NUL or a line break, so the viewer sees a single paragraph of
    // 2 + 40,000 * 2 = 80,002 characters, too costly to wrap.
    for (int i = 0; i < 40000; ++i) cjk += "\x2C\x67";
    found = ke::CheckDocument(cjk);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].kind, FindingKind::Utf16);
    EXPECT_NE(found[0].message.find("show none of its 80,002 bytes"), std::string::npos) << found[0].message;
    EXPECT_EQ(found[1].kind, FindingKind::TooMuchToWrap);
}

// One past the ceiling is all that is read of a larger document: it is too
// big, told with the file's own size, and nothing else is said of it.
TEST(CheckLayout, TooBigIsToldAloneWithTheFileSize) {
    // The accented pair, the NUL and the undefined bytes would each give cause for a finding in a
    // smaller document; here they must stay silent.
    const std::string head = "\xC3\xA1" + std::string(1, '\0') + std::string(ke::kMaxDocumentBytes, '\x81');
    // The second argument is the file's size, which the message gives in place of the length of
    // the bytes passed: 3 * 2^30 = 3,221,225,472. The suffix matters, since the shift would
    // overflow a 32-bit int.
    const std::vector<ke::Finding> found = ke::CheckDocument(head, 3ull << 30);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, FindingKind::TooBig);
    // rfind with position 0 can match only at the start, so this tests a prefix; the tests below
    // use it the same way.
    EXPECT_EQ(found[0].message.rfind("3,221,225,472 bytes, more than the viewer's 16,777,216", 0), 0u)
        << found[0].message;
    EXPECT_EQ(Kinds(std::string(ke::kMaxDocumentBytes + 1, 'a')), std::vector<FindingKind>{FindingKind::TooBig});
}

TEST(CheckEncoding, UndefinedBytesBeyondTenAreCounted) {
    // The x is column 1 and the undefined bytes fill columns 2 to 14. The first ten get a finding
    // each, up to column 11; the eleventh finding stands at column 12 for the three that are left.
    const std::vector<ke::Finding> found = ke::CheckDocument("x" + std::string(13, '\x90'));
    ASSERT_EQ(found.size(), 11u);
    EXPECT_EQ(found[9].column, 11u);
    EXPECT_EQ(found[10].column, 12u);
    EXPECT_EQ(found[10].message, "3 more undefined bytes from here on");
}

TEST(CheckBreaks, OneKindIsNoNote) {
    for (const char* text : {"a\r\nb\r\n", "a\nb\n", "a\rb\r", "", "no break"}) EXPECT_TRUE(Kinds(text).empty()) << text;
    const auto found = ke::CheckDocument("a\nb\rc\r\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, FindingKind::MixedBreaks);
    EXPECT_FALSE(ke::MustFix(found[0].kind));
    EXPECT_EQ(found[0].line, 2u);
    EXPECT_EQ(found[0].column, 2u);
}

TEST(Convert, Utf8WithAndWithoutMarkGivesWindows1250WithCrLf) {
    // The source ends in CR CR LF, which is a lone CR and then a CR LF, hence two breaks here. The
    // byte order mark, where there is one, leaves nothing in the result.
    const std::string cp1250 = "\xC1rv\xEDzt\xFBr\xF5\r\n\x84x\x94 \x80 \x96\r\n\r\n";
    for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
        const ke::Conversion c = ke::ConvertUtf8ToCp1250(
            prefix + "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91\n\xE2\x80\x9Ex\xE2\x80\x9D \xE2\x82\xAC \xE2\x80\x93\r\r\n");
        ASSERT_TRUE(c.ok) << c.failure.message;
        EXPECT_EQ(c.bytes, cp1250);
        EXPECT_TRUE(ke::CheckDocument(c.bytes).empty());
    }
}

// One refused input: where the failure must be told, and a piece of text its message must contain.
// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct RefusedCase {
    const char* name;
    std::string bytes;
    size_t line, column;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusedCase. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, AtTheCharacterWithItsCodePoint) {
    const ke::Conversion c = ke::ConvertUtf8ToCp1250(GetParam().bytes);
    EXPECT_FALSE(c.ok);
    // A refusal yields no partial conversion, even when the characters before the failing one
    // could be converted.
    EXPECT_TRUE(c.bytes.empty());
    EXPECT_EQ(c.failure.line, GetParam().line);
    EXPECT_EQ(c.failure.column, GetParam().column);
    EXPECT_NE(c.failure.message.find(GetParam().text), std::string::npos) << c.failure.message;
}

// Columns count characters: the emoji after "ok " is at 4, and the stray 0xC3 after a two-byte
// letter at 2. U+0081 is refused although DecodeCp1250 turns byte 0x81 into it, so the converter
// does not produce bytes the checker calls undefined.
INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(RefusedCase{"u_circumflex", "\xC3\xA9\r\nf\xC3\xBB", 2, 2, "U+00FB LATIN SMALL LETTER U WITH"},
                      RefusedCase{"emoji", "ok \xF0\x9F\x98\x80", 1, 4, "U+1F600)"},
                      RefusedCase{"cyrillic", "\xD0\x96", 1, 1, "\"\xD0\x96\" (U+0416)"},
                      RefusedCase{"c1_control", "a\xC2\x81", 1, 2, "U+0081"},
                      RefusedCase{"invalid", "\xC3\xA9\xC3", 1, 2, "byte 0xC3 is not valid UTF-8"},
                      RefusedCase{"surrogate", "\xED\xA0\x80", 1, 1, "byte 0xED"}),
    [](const auto& info) { return std::string(info.param.name); });

// A sample's leftovers: a bracketed name placeholder and a link to a domain
// kept for examples. Brackets and links of a real document are not one.
TEST(CheckSamples, PlaceholdersAndExampleLinksOnly) {
    struct {
        std::string text;
        std::vector<FindingKind> kinds;
    } cases[] = {
        {"    [Lektor neve]\r\n", {FindingKind::Placeholder}},
        {"[1. ford\xEDt\xF3 neve] [a NEVE], [c\xEDme]", {FindingKind::Placeholder, FindingKind::Placeholder,
                                                           FindingKind::Placeholder}},
        {"Nyomd meg: [F5], [Ctrl+S] [1] [neve nincs] [] [ neve ]", {FindingKind::Placeholder}},
        {"[" + std::string(90, 'x') + " neve]", {}},
        {"[Lektor\r\nneve]", {}},
        {"https://example.org/", {FindingKind::ExampleLink}},
        {"l\xE1sd http://WWW.Example.COM/x?y=1.", {FindingKind::ExampleLink}},
        {"www.example.net/kestrine", {FindingKind::ExampleLink}},
        {"https://forum.example.org:8080/a https://test.example/", {FindingKind::ExampleLink, FindingKind::ExampleLink}},
        {"https://example.org.hu/ http://notexample.com/ https://kestrine.hu/ awww.example.com example.org", {}},
        {std::string("ok\0[Lektor neve] https://example.org/", 37), {FindingKind::HiddenText}},
    };
    for (const auto& c : cases) EXPECT_EQ(Kinds(c.text), c.kinds) << c.text;

    // The link begins after two spaces and is 27 characters long, so it fills columns 3 to 29; the
    // comma and a space follow, and the bracket opens at 32. The quoted link stops before the
    // comma.
    const auto found = ke::CheckDocument("F\xF3rum:\r\n  https://forum.example.org/k, [Lektor neve]\r\n");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].line, 2u);
    EXPECT_EQ(found[0].column, 3u);
    EXPECT_EQ(found[0].message.rfind("\"https://forum.example.org/k\" goes to", 0), 0u) << found[0].message;
    EXPECT_EQ(found[1].column, 32u);
    for (const ke::Finding& f : found) {
        EXPECT_TRUE(ke::IsWarning(f.kind));
        EXPECT_FALSE(ke::MustFix(f.kind));
        EXPECT_FALSE(ke::IsNote(f.kind));
    }
    EXPECT_EQ(ke::FormatFinding("d", found[1]).rfind("d:2:32: warning: placeholder: \"[Lektor neve]\"", 0), 0u);
}

// Each kind by its own name, whatever order the kinds are listed in.
TEST(Format, EachKindItsName) {
    // Several kinds share a name, as the four of wrong encoding do, so a name does not tell the
    // kind. A new kind needs a row here, since the loop checks just what is listed.
    const std::pair<FindingKind, const char*> names[] = {
        {FindingKind::Missing, "fix: missing"},           {FindingKind::Utf8, "fix: wrong encoding"},
        {FindingKind::ByteOrderMark, "fix: wrong encoding"}, {FindingKind::Utf16, "fix: wrong encoding"},
        {FindingKind::Undefined, "fix: wrong encoding"},  {FindingKind::HiddenText, "fix: hidden text"},
        {FindingKind::TooBig, "fix: too big"},            {FindingKind::TooMuchToWrap, "fix: too much to wrap"},
        {FindingKind::MixedBreaks, "note: mixed line breaks"}, {FindingKind::SlowToWrap, "note: slow to wrap"},
        {FindingKind::Placeholder, "warning: placeholder"}, {FindingKind::ExampleLink, "warning: example link"},
        {FindingKind::NotConverted, "fix: not converted"}, {FindingKind::Converted, "fixed: converted"},
    };
    // Line and column are different numbers so that swapping them would show.
    for (const auto& [kind, name] : names)
        EXPECT_EQ(ke::FormatFinding("p", {kind, 3, 4, "m"}), std::string("p:3:4: ") + name + ": m");
}

}  // namespace
