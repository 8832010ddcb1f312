/*
 * Checks how a failure message is finished before it is shown, and how long a report's caption may
 * get. Both are plain text functions, so each test compares input with result.
 */
#include "core/report.h"

#include <gtest/gtest.h>

namespace {

// The endings that gain a period all lie above '.' (U+002E) in code order, '/' (U+002F) being the
// nearest; those left alone are '.' itself or below it. An empty message stays empty.
TEST(FailureText, PeriodRule) {
    struct {
        std::u16string message, shown;
    } cases[] = {
        {u"Cannot open file C:\\x\\ke_info\\jatekrol.keh", u"Cannot open file C:\\x\\ke_info\\jatekrol.keh."},
        {u"ends in a digit 7", u"ends in a digit 7."},
        {u"ends in a slash/", u"ends in a slash/."},
        {u"ends in a colon:", u"ends in a colon:."},
        {u"ends in a question?", u"ends in a question?."},
        {u"ends in \u0151", u"ends in \u0151."},
        {u"ends in a period.", u"ends in a period."},
        {u"ends in a space ", u"ends in a space "},
        {u"ends in a bang!", u"ends in a bang!"},
        {u"ends in a paren)", u"ends in a paren)"},
        {u"ends in a comma,", u"ends in a comma,"},
        {u"ends in a dash-", u"ends in a dash-"},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(ke::FailureText(c.message), c.shown);
}

TEST(ReportCaption, AtMost255Characters) {
    EXPECT_EQ(ke::ReportCaption(u"Vellmoor"), u"Vellmoor");
    // 300 characters are cut to 255, while exactly 255 pass whole.
    std::u16string longTitle(300, u'x');
    EXPECT_EQ(ke::ReportCaption(longTitle).size(), 255u);
    EXPECT_EQ(ke::ReportCaption(std::u16string(255, u'y')), std::u16string(255, u'y'));
}

}  // namespace
