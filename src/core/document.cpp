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
    const std::string normalized = NormalizeLineBreaks(visible);
    shown.layoutCost = LayoutCost(normalized);
    if (shown.layoutCost > kMaxLayoutCost) {
        shown.refusal = Refusal::TooMuchToWrap;
        return shown;
    }
    shown.text = DecodeCp1250(normalized);
    return shown;
}

unsigned long long BytesToRead(unsigned long long fileSize) {
    return fileSize > kMaxDocumentBytes ? kMaxDocumentBytes + 1 : fileSize;
}

bool IsRootRelative(std::u16string_view path) {
    const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    return !path.empty() && separator(path[0]) && (path.size() == 1 || !separator(path[1]));
}

}  // namespace ke
