// What the checker finds in a localiser's document, and the conversion of a
// UTF-8 document to the viewer's Windows-1250 with CR LF. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ke {

enum class FindingKind {
    Missing,        // not there, or not a file the viewer can open
    Utf8,           // UTF-8 text: accented letters show as two or three characters
    ByteOrderMark,  // a UTF-8 byte-order mark at the start
    Utf16,          // UTF-16: the viewer shows almost nothing
    Undefined,      // a byte Windows-1250 leaves undefined
    HiddenText,     // a NUL byte: nothing after it is shown
    TooBig,         // over the viewer's size ceiling
    TooMuchToWrap,  // more than the viewer can wrap
    MixedBreaks,    // a note only: the viewer shows every kind alike
    SlowToWrap,     // a note only: a paragraph slow for the viewer to wrap (kSlowLayoutCost)
    Placeholder,    // a warning: a sample's "[... neve]" left in
    ExampleLink,    // a warning: a link to a domain kept for examples (example.org)
    NotConverted,   // --fix could not convert or write the document
    Converted,      // --fix wrote the document; the last kind
};

struct Finding {
    FindingKind kind;
    size_t line = 1;    // 1-based
    size_t column = 1;  // 1-based, in characters of the document's own encoding
    std::string message;
};

// Whether a finding has to be fixed before the document ships.
bool MustFix(FindingKind kind);
// A finding that says something worth knowing and needs nothing done.
bool IsNote(FindingKind kind);
// Text that a sample document holds and a real one should not: it changes
// no verdict, but the release should not ship it.
bool IsWarning(FindingKind kind);

// "path:line:column: fix|warning|note|fixed: what: message"
std::string FormatFinding(std::string_view path, const Finding& finding);

// Everything the checker finds in one document's bytes, in file order. The
// bytes are what BytesToRead takes of a file of fileSize bytes; one past the
// ceiling is refused as too big, and nothing else is said of it, since the
// viewer shows none of it.
std::vector<Finding> CheckDocument(std::string_view bytes, unsigned long long fileSize);
// A document read whole.
inline std::vector<Finding> CheckDocument(std::string_view bytes) { return CheckDocument(bytes, bytes.size()); }

// A document that the viewer cannot open; why is said in `why`.
Finding CannotOpen(std::string_view name, std::string_view why);

// True for the documents --fix converts: a UTF-8 byte-order mark, or valid
// UTF-8 with at least one multi-byte character.
bool IsUtf8Document(std::string_view bytes);

struct Conversion {
    bool ok = false;
    std::string bytes;  // Windows-1250 with CR LF line breaks, when ok
    Finding failure{FindingKind::NotConverted, 1, 1, {}};  // where and why, when not
};

// UTF-8 (with or without a byte-order mark) to Windows-1250 with CR LF. The
// first character the code page lacks, or the first invalid byte, stops it.
Conversion ConvertUtf8ToCp1250(std::string_view bytes);

}  // namespace ke
