// Fuzz target for line-break normalisation, the Windows-1250 conversion and
// the text area's text of a document.
// Each result is compared with a plain reference written here, and keeps its
// invariants whatever the bytes.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/document.h"
#include "core/text.h"

namespace {

// 0x80..0xFF of Windows-1250; the five bytes the code page leaves undefined
// (0x81, 0x83, 0x88, 0x90, 0x98) stand for the C1 control of the same value.
constexpr char16_t kHigh[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

char16_t Decoded(unsigned char b) { return b < 0x80 ? b : kHigh[b - 0x80]; }

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_text: %s\n", what);
    abort();
}

// The table above against glibc's CP1250, byte by byte: the same character
// where glibc defines the byte, and the C1 control where it does not.
void CheckTableAgainstGlibc() {
    iconv_t cd = iconv_open("UTF-16LE", "CP1250");
    if (cd == (iconv_t)-1) Fail("glibc has no CP1250 converter");
    for (int b = 0; b < 256; ++b) {
        char in[1] = {char(b)};
        unsigned char out[4] = {};
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = sizeof out;
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool undefined = b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
        if (r == (size_t)-1) {
            if (errno != EILSEQ || !undefined || Decoded((unsigned char)b) != b) {
                std::fprintf(stderr, "byte %02X\n", b);
                Fail("glibc refuses a byte the table defines");
            }
        } else if (undefined || sizeof out - ol != 2 || char16_t(out[0] | out[1] << 8) != Decoded((unsigned char)b)) {
            std::fprintf(stderr, "byte %02X\n", b);
            Fail("the table and glibc disagree");
        }
    }
    iconv_close(cd);
}

// CR LF, a lone CR and a lone LF each become CR LF, one byte at a time.
std::string ReferenceBreaks(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\r' && in[i] != '\n') {
            out += in[i];
            continue;
        }
        out += "\r\n";
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
    }
    return out;
}

// What wrapping costs, paragraph by paragraph of a text whose breaks are CR
// LF: one that fits a row is measured once, a longer one again for every
// row it wraps to.
unsigned long long ReferenceLayoutCost(const std::string& brokenText) {
    unsigned long long cost = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(brokenText.find("\r\n", start), brokenText.size());
        const unsigned long long n = end - start;
        cost += n <= ke::kRowChars ? n + 1 : n * (n / ke::kRowChars + 1);
        if (end == brokenText.size()) return cost;
        start = end + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CheckTableAgainstGlibc();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    const std::string out = ke::NormalizeLineBreaks(in);
    if (out != ReferenceBreaks(in)) Fail("normalisation differs from the reference");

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

    // The decoding is one character per byte, the table's, and round-trips exactly.
    const std::u16string wide = ke::DecodeCp1250(in);
    if (wide.size() != in.size()) abort();
    for (size_t i = 0; i < in.size(); ++i)
        if (wide[i] != Decoded((unsigned char)in[i])) Fail("decoding differs from the table");
    if (ke::EncodeCp1250(wide) != in) abort();

    // What the text area holds: the reference breaks of the part before the
    // first NUL, decoded, unless that costs too much to wrap (a long enough
    // line does, even at the fuzzer's lengths, which are far below the size
    // limit).
    const ke::DocumentText shown = ke::ShownText(in);
    const size_t nul = in.find('\0');
    const std::string visible = ReferenceBreaks(in.substr(0, nul));
    const unsigned long long cost = ReferenceLayoutCost(visible);
    const ke::Refusal expected = cost > ke::kMaxLayoutCost ? ke::Refusal::TooMuchToWrap : ke::Refusal::None;
    if (shown.refusal != expected) Fail(expected == ke::Refusal::None ? "a document refused" : "a refusal missed");
    if (shown.layoutCost != cost) Fail("the layout cost differs from the reference");
    if (expected != ke::Refusal::None) return 0;
    if (shown.endsAtNul != (nul != std::string::npos)) Fail("the NUL not told");
    if (shown.text.size() != visible.size()) Fail("the shown text has the wrong length");
    for (size_t i = 0; i < visible.size(); ++i)
        if (shown.text[i] != Decoded((unsigned char)visible[i])) Fail("the shown text differs from the reference");
    return 0;
}
