#include "document.h"

#include "text.h"

namespace ke {

DocumentText ShownText(std::string_view document) {
    DocumentText shown;
    if (document.size() > kMaxDocumentBytes) {
        shown.refusal = Refusal::TooBig;
        return shown;
    }
    // Cutting before normalising gives the same text: a NUL is never part of
    // a line break.
    const std::string_view visible = VisiblePart(document);
    shown.endsAtNul = visible.size() < document.size();
    // Making every line break CR LF leaves the paragraphs as they are, so
    // their cost is told before anything is copied.
    shown.layoutCost = LayoutCost(visible);
    if (shown.layoutCost > kMaxLayoutCost) {
        shown.refusal = Refusal::TooMuchToWrap;
        return shown;
    }
    shown.text = DecodeCp1250WithCrLf(visible);
    return shown;
}

bool IsRootRelative(std::u16string_view path) {
    const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    return !path.empty() && separator(path[0]) && (path.size() == 1 || !separator(path[1]));
}

}  // namespace ke
