// Text handling for the handbook's 8-bit Windows-1250 texts: line breaks and
// the conversion to and from UTF-16 that puts them on screen.
#pragma once

#include <string>
#include <string_view>

namespace ke {

// Every CR LF, lone CR and lone LF becomes CR LF; every other byte is kept.
std::string NormalizeLineBreaks(std::string_view bytes);

// Windows-1250 to UTF-16, byte for byte. The five bytes the code page leaves
// undefined map to the C1 control of the same value, as Windows does, so the
// round trip through EncodeCp1250 is exact.
std::u16string DecodeCp1250(std::string_view bytes);

// DecodeCp1250(NormalizeLineBreaks(bytes)) in one pass, with no 8-bit copy
// between: a document's load grows with it.
std::u16string DecodeCp1250WithCrLf(std::string_view bytes);

// UTF-16 to Windows-1250. A character the code page lacks becomes '?'.
std::string EncodeCp1250(std::u16string_view text);

// False for 0x81, 0x83, 0x88, 0x90 and 0x98.
bool IsDefinedCp1250(unsigned char byte);

// What the text area shows of a text: everything before the first NUL.
std::string_view VisiblePart(std::string_view text);

// The largest document, in bytes, that the text area takes. Beyond it the
// decoded text and the edit control's own copy would crowd a 32-bit address
// space, and the edit control grows too slow to be usable.
constexpr unsigned long long kMaxDocumentBytes = 16ull * 1024 * 1024;

// What wrapping a text costs the edit control, in characters measured. A
// line that fits the text area is measured once; a longer one is measured
// again for every wrapped row (Wine's edit control does this), so a long
// paragraph costs its length times its rows (ParagraphCost); the rule in
// full: docs/DESIGN.md, "The paragraph limit".
unsigned long long LayoutCost(std::string_view text);

// Characters in one row of the text area, roughly: 460 pixels of Arial -13.
constexpr unsigned kRowChars = 64;

// The cost of one paragraph (a run without line breaks) of this length.
constexpr unsigned long long ParagraphCost(unsigned long long length) {
    return length <= kRowChars ? length + 1 : length * (length / kRowChars + 1);
}

// The most layout the text area is given: as much as a text of
// kMaxDocumentBytes in short lines; the longest single paragraph within it
// is 32,767 characters. bench-ceiling in scripts/bench.sh measures the time
// from the click to the text at this edge.
constexpr unsigned long long kMaxLayoutCost = kMaxDocumentBytes;

// A sixth of the budget (13,375 characters unbroken): kecheck notes a
// paragraph that costs more as slow to wrap; bench-ceiling times this edge
// too. The cost does not count spaces, so prose is told early.
constexpr unsigned long long kSlowLayoutCost = kMaxLayoutCost / 6;

}  // namespace ke
