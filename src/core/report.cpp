/*
 * Shapes a failure message and its caption; a message ending in "!" gains no period.
 */
#include "report.h"

namespace ke {

std::u16string FailureText(std::u16string_view message) {
    std::u16string text(message);
    if (!text.empty() && text.back() > u'.') text += u'.';
    return text;
}

std::u16string ReportCaption(std::u16string_view title) {
    return std::u16string(title.substr(0, 255));
}

}  // namespace ke
