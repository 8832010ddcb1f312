#include "document.h"

#include <vector>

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

unsigned long long BytesToRead(unsigned long long fileSize) {
    return fileSize > kMaxDocumentBytes ? kMaxDocumentBytes + 1 : fileSize;
}

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

bool IsRootRelative(std::u16string_view path) {
    return !path.empty() && IsSeparator(path[0]) && (path.size() == 1 || !IsSeparator(path[1]));
}

std::u16string LongPathForm(std::u16string_view path) {
    const std::u16string same(path);
    if (path.size() < kMaxPathChars) return same;
    std::u16string form;
    size_t rest, fixed;  // where the steps begin; how many of them nothing goes back past
    const bool letter = (path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z');
    if (IsSeparator(path[0]) && IsSeparator(path[1])) {
        if ((path[2] == u'?' || path[2] == u'.') && IsSeparator(path[3])) return same;
        form = u"\\\\?\\UNC";
        rest = 2;
        fixed = 2;  // the server and the share
    } else if (letter && path[1] == u':' && IsSeparator(path[2])) {
        form = u"\\\\?\\" + same.substr(0, 2);
        rest = 2;
        fixed = 0;
    } else {
        return same;  // relative to a folder or to a drive's root: the system's to resolve
    }
    std::vector<std::u16string_view> steps;
    for (size_t i = rest; i < path.size();) {
        size_t end = i;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::u16string_view step = path.substr(i, end - i);
        if (step == u"..") {
            if (steps.size() > fixed) steps.pop_back();
        } else if (!step.empty() && step != u".") {
            steps.push_back(step);
        }
        i = end + 1;
    }
    if (steps.size() < fixed) return same;  // no share named
    for (std::u16string_view step : steps) {
        form += u'\\';
        form += step;
    }
    if (IsSeparator(path.back())) form += u'\\';
    return form;
}

}  // namespace ke
