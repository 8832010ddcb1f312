// What the text area makes of a document's bytes: the rule the viewer loads
// by and kecheck reports by.
#include "core/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/text.h"

namespace {

using ke::Refusal;

// UTF-16 text for a failure line: ASCII as it is, the rest as \uXXXX.
std::string Printable(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // A unit is at most 0xFFFF, so an escape is six characters and its NUL: seven of the
            // eight bytes.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
            out += hex;
        }
    }
    return out;
}

// Bytes 1 to 255, a NUL, then the same 255 again: 511 bytes, of which only the first run may be
// shown. The second run holds every value once more, so anything leaking past the NUL lengthens
// the text.
std::string AllBytesTwice() {
    std::string s;
    for (int b = 1; b < 256; ++b) s += static_cast<char>(b);
    s += '\0';
    for (int b = 1; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

// Exactly the given number of bytes, in lines of 32 (30 characters and CR LF), what is left over
// filled with 'y'. The lines are short so that the size decides and not the wrapping: 16,777,216
// bytes are 524,288 lines at a cost of 31 each, about 16.25 million, still inside the layout
// budget. One byte more adds a single 'y'.
std::string ShortLines(size_t bytes) {
    std::string s;
    while (s.size() + 32 <= bytes) s += std::string(30, 'x') + "\r\n";
    return s + std::string(bytes - s.size(), 'y');
}

// The longest single paragraph the budget takes: n * (n / 64 + 1) <= 16 Mi.
constexpr size_t kLongestParagraph = 32767;

struct ShownCase {
    const char* name;
    // A function, not the bytes themselves: the table has several documents of 16 MB, and this way
    // each is built only when its case runs and is freed after it.
    std::string (*bytes)();
    Refusal refusal;
    // Compared for every outcome but TooBig. A document too costly to wrap still tells whether it
    // ends at a NUL.
    bool endsAtNul;
    // False where a case is about size or cost: its text then stays u"" in the table and is not
    // compared.
    bool checkText;
    std::u16string text;
};

// GoogleTest finds this by the parameter's type and prints the name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

// The table's cases run as the suite Table/Shown and the plain TEST(Shown, ...) ones below as
// Shown, so the two share a word but no fixture.
class Shown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(Shown, TextOrRefusal) {
    const ShownCase& c = GetParam();
    const ke::DocumentText shown = ke::ShownText(c.bytes());
    EXPECT_EQ(shown.refusal, c.refusal);
    // A refusal never comes with part of the text, even when only a later paragraph is at fault.
    if (c.refusal != Refusal::None) {
        EXPECT_TRUE(shown.text.empty());
    }
    // For TooBig the flag is left open: size_over_ceiling_behind_nul starts with a NUL, yet its
    // false in the table claims nothing.
    if (c.refusal != Refusal::TooBig) {
        EXPECT_EQ(shown.endsAtNul, c.endsAtNul);
    }
    if (c.checkText) {
        EXPECT_TRUE(shown.text == c.text) << "shown: \"" << Printable(shown.text) << "\"\nexpected: \""
                                          << Printable(c.text) << "\"";
    }
}

// Bytes with a NUL inside are built with an explicit length, as the constructor from a plain
// literal would stop at the first NUL. In every_break_crlf, "\n\r" is two breaks (LF, then a lone
// CR), and so is "\r\r\n" (a lone CR, then CR LF). The paragraph limit: 32,767 characters cost
// 32,767 * 512 = 16,776,704, while 32,768 cost 32,768 * 513 = 16,809,984, over 16 Mi. For empty
// lines, n breaks make n + 1 paragraphs, hence kMaxLayoutCost - 1 as the last count that fits.
INSTANTIATE_TEST_SUITE_P(
    Table, Shown,
    ::testing::Values(
        ShownCase{"empty", [] { return std::string(); }, Refusal::None, false, true, u""},
        ShownCase{"plain", [] { return std::string("abc"); }, Refusal::None, false, true, u"abc"},
        ShownCase{"every_break_crlf", [] { return std::string("a\nb\rc\r\nd\n\re\r\r\n"); }, Refusal::None, false,
                  true, u"a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n"},
        ShownCase{"hungarian", [] { return std::string("\xF5\xFB\xD5\xDB \x84x\x94 \x80"); }, Refusal::None, false,
                  true, u"\u0151\u0171\u0150\u0170 \u201Ex\u201D \u20AC"},
        ShownCase{"undefined_byte_as_c1", [] { return std::string("\x81"); }, Refusal::None, false, true, u"\u0081"},
        ShownCase{"nul_first", [] { return std::string("\0abc", 4); }, Refusal::None, true, true, u""},
        ShownCase{"nul_inside", [] { return std::string("ab\0cd", 5); }, Refusal::None, true, true, u"ab"},
        ShownCase{"nul_last", [] { return std::string("abc\0", 4); }, Refusal::None, true, true, u"abc"},
        ShownCase{"two_nuls", [] { return std::string("a\0b\0", 4); }, Refusal::None, true, true, u"a"},
        ShownCase{"cr_before_nul", [] { return std::string("a\r\0\nb", 5); }, Refusal::None, true, true, u"a\r\n"},
        // Size: the ceiling counts every byte, shown or not.
        ShownCase{"size_at_ceiling", [] { return ShortLines(ke::kMaxDocumentBytes); }, Refusal::None, false, false,
                  u""},
        ShownCase{"size_over_ceiling", [] { return ShortLines(ke::kMaxDocumentBytes + 1); }, Refusal::TooBig, false,
                  false, u""},
        ShownCase{"size_over_ceiling_behind_nul",
                  [] { return std::string(1, '\0') + std::string(ke::kMaxDocumentBytes, 'a'); }, Refusal::TooBig,
                  false, false, u""},
        // Wrapping: one paragraph at the budget and one character over it.
        ShownCase{"paragraph_at_budget", [] { return std::string(kLongestParagraph, 'a'); }, Refusal::None, false,
                  false, u""},
        ShownCase{"paragraph_over_budget", [] { return std::string(kLongestParagraph + 1, 'a'); },
                  Refusal::TooMuchToWrap, false, false, u""},
        ShownCase{"paragraph_after_lone_cr", [] { return "x\r" + std::string(kLongestParagraph, 'a'); },
                  Refusal::None, false, false, u""},
        ShownCase{"paragraph_over_budget_behind_nul",
                  [] { return "x" + std::string(1, '\0') + std::string(kLongestParagraph + 1, 'a'); }, Refusal::None,
                  true, true, u"x"},
        ShownCase{"paragraph_over_budget_before_nul",
                  [] { return std::string(kLongestParagraph + 1, 'a') + std::string(1, '\0'); },
                  Refusal::TooMuchToWrap, true, false, u""},
        // Wrapping: empty lines cost one each, so the budget ends there too.
        ShownCase{"lines_at_budget", [] { return std::string(ke::kMaxLayoutCost - 1, '\n'); }, Refusal::None, false,
                  false, u""},
        ShownCase{"lines_over_budget", [] { return std::string(ke::kMaxLayoutCost, '\n'); },
                  Refusal::TooMuchToWrap, false, false, u""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every reader takes the same bytes: a document whole up to the ceiling, one
// byte past it of anything larger, however large.
TEST(BytesToRead, WholeUpToTheCeilingThenOnePast) {
    const unsigned long long over = ke::kMaxDocumentBytes + 1;
    const struct {
        unsigned long long size, read;
    } cases[] = {{0, 0}, {1, 1}, {ke::kMaxDocumentBytes, ke::kMaxDocumentBytes}, {over, over},
                 {over + 1, over}, {3ull << 30, over}, {1ull << 40, over}, {~0ull, over}};
    // The large sizes catch narrow arithmetic: 1 << 40 has only zeros in its low 32 bits and would
    // be cut to 0, and ~0 plus one would wrap to 0.
    for (const auto& c : cases) EXPECT_EQ(ke::BytesToRead(c.size), c.read) << c.size;
    // The one extra byte is what lets ShownText see that a document is too large from the bytes
    // alone. All of them are NUL here, so the size must be judged before the text is ended at the
    // first NUL.
    EXPECT_EQ(ke::ShownText(std::string(static_cast<size_t>(over), '\0')).refusal, Refusal::TooBig);
}

TEST(Shown, AllByteValuesUpToTheNul) {
    const ke::DocumentText shown = ke::ShownText(AllBytesTwice());
    ASSERT_EQ(shown.refusal, Refusal::None);
    EXPECT_TRUE(shown.endsAtNul);
    // Byte by byte, so that a failure names the byte, the characters shown
    // for it and those wanted. LF and the lone CR (0x0D before 0x0E) each
    // become CR LF; every other byte one character that encodes back to it.
    auto codePoints = [](std::u16string_view text) {
        std::string out;
        char one[16];
        // The comma runs snprintf first and then yields the buffer, which is what gets appended.
        for (const char16_t c : text) out += (std::snprintf(one, sizeof one, " U+%04X", unsigned(c)), one);
        return out.empty() ? std::string(" nothing") : out;
    };
    // Position in the shown text. It runs ahead of the byte count by one after LF and by one more
    // after the lone CR.
    size_t at = 0;
    for (int b = 1; b < 256; ++b) {
        const std::string want = b == '\n' || b == '\r' ? std::string("\r\n") : std::string(1, char(b));
        // The min keeps substr from throwing when the text is shorter than expected; the
        // comparison then fails and reports "nothing". One Windows-1250 byte is one character, so
        // the length of want serves for both.
        const std::u16string_view seen = std::u16string_view(shown.text).substr(std::min(at, shown.text.size()), want.size());
        // An ASSERT, because after one wrong byte every later position would be off and fail too.
        ASSERT_EQ(ke::EncodeCp1250(seen), want) << "byte 0x" << std::hex << b << std::dec << ", shown from character "
                                                << at << " as" << codePoints(seen);
        at += want.size();
    }
    // 253 bytes of one character and two breaks of two make 257. Once the loop has passed, at
    // cannot exceed the length, so the substr in the message is in range.
    EXPECT_EQ(shown.text.size(), at) << "shown after the last byte:" << codePoints(std::u16string_view(shown.text).substr(at));
    // Byte b lies at character b - 1, and one later past the LF's CR.
    EXPECT_EQ(int(shown.text[9]), '\r') << "before LF (0x0A)";
    EXPECT_EQ(int(shown.text[10]), '\n') << "LF (0x0A)";
    // Fixed values, since the loop would also pass if decoding and encoding shared the same
    // mistake. Two breaks lie before these bytes, each adding a character, so byte b is at b - 1 +
    // 2 = b + 1.
    EXPECT_EQ(int(shown.text[0x80 + 1]), 0x20AC) << "0x80: euro sign";
    EXPECT_EQ(int(shown.text[0xF5 + 1]), 0x0151) << "0xF5: o with double acute";
    EXPECT_EQ(int(shown.text[0xFF + 1]), 0x02D9) << "0xFF: dot above";
}

TEST(Shown, CostIsWhatIsShown) {
    // Three characters at one each, and one for the paragraph itself; "ab\ncd" is two paragraphs
    // of 3.
    EXPECT_EQ(ke::ShownText("abc").layoutCost, 4u);
    EXPECT_EQ(ke::ShownText("ab\ncd").layoutCost, 6u);
    // The 40,000 characters behind the NUL would be refused if they were counted.
    EXPECT_EQ(ke::ShownText(std::string("ab\0", 3) + std::string(40000, 'a')).layoutCost, 3u);
    // A refused document still reports its cost.
    EXPECT_EQ(ke::ShownText(std::string(kLongestParagraph + 1, 'a')).layoutCost,
              ke::ParagraphCost(kLongestParagraph + 1));
}

TEST(RootRelative, OnlyASingleLeadingSeparator) {
    for (const char16_t* path : {u"\\ke_info\\jatekrol.keh", u"/ke_info/jatekrol.keh", u"\\"})
        EXPECT_TRUE(ke::IsRootRelative(path));
    // A drive, two leading separators or no leading separator each rule it out, and the empty path
    // must be answered without looking at a first character.
    for (const char16_t* path : {u"C:\\ke_info\\jatekrol.keh", u"C:\\\\ke_info\\jatekrol.keh",
                                 u"\\\\server\\share\\ke_info\\jatekrol.keh", u"\\\\?\\C:\\ke_info\\jatekrol.keh",
                                 u"ke_info\\jatekrol.keh", u".\\x", u""})
        EXPECT_FALSE(ke::IsRootRelative(path));
}

// Paths of MAX_PATH or more go to the system in the "\\?\" form, which it
// takes literally; shorter, relative and prefixed ones as they are.
struct LongPathCase {
    const char* name;
    std::u16string path, form;
};

void PrintTo(const LongPathCase& c, std::ostream* os) { *os << c.name; }

class LongPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(LongPath, FormForTheSystem) {
    const LongPathCase& c = GetParam();
    const std::u16string form = ke::LongPathForm(c.path);
    EXPECT_TRUE(form == c.form) << "form: " << Printable(form) << "\nexpected: " << Printable(c.form) << "\n("
                                << c.path.size() << " characters in)";
}

// A step name that makes a path of the given length with what surrounds it.
std::u16string Deep(size_t length, std::u16string_view head, std::u16string_view tail) {
    // The length must be at least that of head and tail together, or the unsigned subtraction
    // wraps round. Deep(260, u"C:\\", kTail) puts 260 - 3 - 21 = 236 letters between them.
    return std::u16string(head) + std::u16string(length - head.size() - tail.size(), u'h') + std::u16string(tail);
}

// It brings its own leading separator, so a head that ends in one gives a doubled separator, as
// short_root_doubled wants.
const std::u16string kTail = u"\\ke_info\\jatekrol.keh";
// Long enough that the relative, drive-relative and root-relative cases also pass 260 (271, 273
// and 272 characters): they stay unchanged for their form, not for being short.
const std::u16string kLong = std::u16string(250, u'h');  // 250 + "C:\\" + kTail > 260

// Since the prefixed form is taken literally, the path must be tidied before the prefix goes on.
// In drive_steps_made, "/" becomes "\", doubled separators and "." go, and "x\.." cancels out;
// ".." stops at the drive's root or at the share. Paths that are short or already prefixed keep
// even their doubled separators and dots.
INSTANTIATE_TEST_SUITE_P(
    Table, LongPath,
    ::testing::Values(
        LongPathCase{"short_drive", u"C:\\Games\\VLM" + kTail, u"C:\\Games\\VLM" + kTail},
        LongPathCase{"short_root_doubled", u"K:\\" + kTail, u"K:\\" + kTail},
        LongPathCase{"just_under", Deep(259, u"C:\\", kTail), Deep(259, u"C:\\", kTail)},
        LongPathCase{"at_max_path", Deep(260, u"C:\\", kTail), u"\\\\?\\" + Deep(260, u"C:\\", kTail)},
        LongPathCase{"drive", u"C:\\" + kLong + kTail, u"\\\\?\\C:\\" + kLong + kTail},
        LongPathCase{"drive_lower_case", u"d:\\" + kLong + kTail, u"\\\\?\\d:\\" + kLong + kTail},
        LongPathCase{"drive_steps_made", u"C:/" + kLong + u"\\\\.\\x\\..\\ke_info//jatekrol.keh",
                     u"\\\\?\\C:\\" + kLong + kTail},
        LongPathCase{"drive_root_doubled", u"C:\\\\" + kLong + kTail, u"\\\\?\\C:\\" + kLong + kTail},
        LongPathCase{"drive_no_going_past_the_root", u"C:\\..\\..\\" + kLong + kTail,
                     u"\\\\?\\C:\\" + kLong + kTail},
        LongPathCase{"folder_kept_closing_separator", u"C:\\" + kLong + u"\\ke_info\\",
                     u"\\\\?\\C:\\" + kLong + u"\\ke_info\\"},
        LongPathCase{"unc", u"\\\\server\\share\\" + kLong + kTail,
                     u"\\\\?\\UNC\\server\\share\\" + kLong + kTail},
        LongPathCase{"unc_no_going_past_the_share", u"\\\\server\\share\\..\\..\\" + kLong + kTail,
                     u"\\\\?\\UNC\\server\\share\\" + kLong + kTail},
        LongPathCase{"short_unc", u"\\\\server\\share" + kTail, u"\\\\server\\share" + kTail},
        LongPathCase{"prefixed", u"\\\\?\\C:\\" + kLong + u"\\.\\x" + kTail,
                     u"\\\\?\\C:\\" + kLong + u"\\.\\x" + kTail},
        LongPathCase{"prefixed_unc", u"\\\\?\\UNC\\s\\h\\" + kLong + kTail,
                     u"\\\\?\\UNC\\s\\h\\" + kLong + kTail},
        LongPathCase{"device", u"\\\\.\\C:\\" + kLong + kTail, u"\\\\.\\C:\\" + kLong + kTail},
        LongPathCase{"relative", kLong + kTail, kLong + kTail},
        LongPathCase{"drive_relative", u"C:" + kLong + kTail, u"C:" + kLong + kTail},
        LongPathCase{"root_relative", kTail + u"\\" + kLong, kTail + u"\\" + kLong}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
