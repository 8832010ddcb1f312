#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BreakCase {
    const char* name;
    std::string in;
    std::string out;
};

class LineBreaks : public ::testing::TestWithParam<BreakCase> {};

// The one-pass decoding agrees with the two steps, and making the breaks
// CR LF leaves the paragraphs, so their cost, as they were.
TEST_P(LineBreaks, BecomeCrLf) {
    const BreakCase& c = GetParam();
    EXPECT_EQ(ke::NormalizeLineBreaks(c.in), c.out);
    EXPECT_TRUE(ke::DecodeCp1250WithCrLf(c.in) == ke::DecodeCp1250(c.out));
    EXPECT_EQ(ke::LayoutCost(c.in), ke::LayoutCost(c.out));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineBreaks,
    ::testing::Values(
        BreakCase{"empty", "", ""}, BreakCase{"no_break", "abc", "abc"},
        BreakCase{"crlf_kept", "a\r\nb", "a\r\nb"}, BreakCase{"lf", "a\nb", "a\r\nb"},
        BreakCase{"cr", "a\rb", "a\r\nb"}, BreakCase{"lf_cr_is_two", "a\n\rb", "a\r\n\r\nb"},
        BreakCase{"cr_cr_lf_is_two", "a\r\r\nb", "a\r\n\r\nb"}, BreakCase{"cr_last", "a\r", "a\r\n"},
        BreakCase{"lf_last", "a\n", "a\r\n"}, BreakCase{"only_crs", "\r\r\r", "\r\n\r\n\r\n"},
        BreakCase{"only_lfs", "\n\n", "\r\n\r\n"}, BreakCase{"crlf_lf_cr", "\r\n\n\r", "\r\n\r\n\r\n"},
        BreakCase{"nul_copied", std::string("a\0\nb", 4), std::string("a\0\r\nb", 5)},
        BreakCase{"high_bytes_copied", "\xF5\xFB\n", "\xF5\xFB\r\n"},
        // Eight bytes at a time: breaks inside a block and across two, whole
        // blocks of letters, of accents and of both, a short tail.
        BreakCase{"blocks", "0123456\n01234567\r\n0123456\r\n\xF5\xFB\xE1\xE9\xED\xF3\xF6\xFA\r1\n\nab\xFC" "cdefgh\r\rx",
                  "0123456\r\n01234567\r\n0123456\r\n\xF5\xFB\xE1\xE9\xED\xF3\xF6\xFA\r\n1\r\n\r\nab\xFC" "cdefgh\r\n\r\nx"},
        BreakCase{"long_paragraph_then_lf", std::string(100, 'a') + "\n", std::string(100, 'a') + "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cp1250, DecodesHungarianLetters) {
    // ő ű Ő Ű á é í ó ö ú ü
    EXPECT_EQ(ke::DecodeCp1250("\xF5\xFB\xD5\xDB\xE1\xE9\xED\xF3\xF6\xFA\xFC"),
              u"\u0151\u0171\u0150\u0170\u00E1\u00E9\u00ED\u00F3\u00F6\u00FA\u00FC");
    EXPECT_EQ(ke::DecodeCp1250("\x80\x84\x93\x96"), u"\u20AC\u201E\u201C\u2013");
}

TEST(Cp1250, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::u16string wide = ke::DecodeCp1250(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(ke::EncodeCp1250(wide), all);
}

TEST(Cp1250, UndefinedBytesAreTheFive) {
    std::string undefined;
    for (int b = 0; b < 256; ++b)
        if (!ke::IsDefinedCp1250(static_cast<unsigned char>(b))) undefined += static_cast<char>(b);
    EXPECT_EQ(undefined, "\x81\x83\x88\x90\x98");
    EXPECT_EQ(ke::DecodeCp1250("\x81"), u"\u0081");
}

TEST(Cp1250, CharactersOutsideBecomeQuestionMarks) {
    EXPECT_EQ(ke::EncodeCp1250(u"\u0416\u65E5a"), "??a");
}

}  // namespace

namespace {

TEST(LayoutCost, ShortLinesCostTheirLength) {
    EXPECT_EQ(ke::LayoutCost(""), 1u);
    EXPECT_EQ(ke::LayoutCost("abc"), 4u);
    EXPECT_EQ(ke::LayoutCost("ab\r\ncd"), 6u);
    EXPECT_EQ(ke::LayoutCost("ab\ncd\rx"), 8u);
}

TEST(LayoutCost, LongParagraphsCostTheirLengthSquared) {
    const std::string row(ke::kRowChars, 'a');
    EXPECT_EQ(ke::LayoutCost(row), ke::kRowChars + 1);
    EXPECT_EQ(ke::LayoutCost(row + "a"), (ke::kRowChars + 1) * 2);
    const std::string paragraph(64000, 'x');
    EXPECT_EQ(ke::LayoutCost(paragraph), 64000u * 1001u);
}

TEST(LayoutCost, CeilingAdmitsOrdinaryDocumentsOnly) {
    // 8 MB of ordinary 70-character lines fits; one 10 MB line does not,
    // nor does a 20,000-character paragraph repeated a thousand times.
    std::string lines;
    while (lines.size() < 8u * 1024 * 1024) lines += std::string(70, 'w') + "\r\n";
    EXPECT_LE(ke::LayoutCost(lines), ke::kMaxLayoutCost);
    EXPECT_GT(ke::LayoutCost(std::string(10u * 1024 * 1024, 'a')), ke::kMaxLayoutCost);
    std::string paragraphs;
    for (int i = 0; i < 1000; ++i) paragraphs += std::string(20000, 'p') + "\r\n";
    EXPECT_GT(ke::LayoutCost(paragraphs), ke::kMaxLayoutCost);
}

}  // namespace

namespace {

TEST(VisiblePart, EndsAtTheFirstNul) {
    EXPECT_EQ(ke::VisiblePart("abc"), "abc");
    EXPECT_EQ(ke::VisiblePart(""), "");
    EXPECT_EQ(ke::VisiblePart(std::string_view("ab\0cd\0", 6)), "ab");
    EXPECT_EQ(ke::VisiblePart(std::string_view("\0x", 2)), "");
    // A long tail behind a NUL costs nothing to wrap.
    const std::string hidden = std::string("hello", 5) + '\0' + std::string(40000, 'a');
    EXPECT_LE(ke::LayoutCost(ke::VisiblePart(hidden)), ke::kMaxLayoutCost);
    EXPECT_GT(ke::LayoutCost(hidden), ke::kMaxLayoutCost);
}

}  // namespace
