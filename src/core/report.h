// The wording of a failure report.
#pragma once

#include <string>
#include <string_view>

namespace ke {

// The message with a closing period, unless it is empty or its last
// character is at or below '.' (0x2E).
std::u16string FailureText(std::u16string_view message);

// The report's caption: the application title, at most 255 characters.
std::u16string ReportCaption(std::u16string_view title);

}  // namespace ke
