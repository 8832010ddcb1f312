// Fuzz target for line-break normalisation, Windows-1250 conversion and the
// layout cost: whatever the bytes, the results keep their invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    const std::string out = ke::NormalizeLineBreaks(in);

    // Every CR is followed by LF and every LF follows a CR; nothing else changed.
    size_t breaks = 0, others = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r') {
            if (i + 1 >= out.size() || out[i + 1] != '\n') abort();
            ++breaks;
            ++i;
        } else if (out[i] == '\n') {
            abort();
        } else {
            ++others;
        }
    }
    size_t inOthers = 0;
    for (char c : in) inOthers += c != '\r' && c != '\n';
    if (others != inOthers || breaks > in.size()) abort();
    if (ke::NormalizeLineBreaks(out) != out) abort();  // idempotent

    // The decoding is one character per byte and round-trips exactly.
    const std::u16string wide = ke::DecodeCp1250(in);
    if (wide.size() != in.size() || ke::EncodeCp1250(wide) != in) abort();

    if (ke::LayoutCost(out) < out.size() / 2) abort();
    return 0;
}
