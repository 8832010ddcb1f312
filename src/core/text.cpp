#include "text.h"

#include <array>

namespace ke {

namespace {

// 0x80..0xFF of Windows-1250.
constexpr char16_t kHigh[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

struct Decoder {
    std::array<char16_t, 256> table{};
    constexpr Decoder() {
        for (int i = 0; i < 128; ++i) table[i] = static_cast<char16_t>(i);
        for (int i = 0; i < 128; ++i) table[128 + i] = kHigh[i];
    }
};
constexpr Decoder kDecoder;

}  // namespace

bool IsDefinedCp1250(unsigned char byte) {
    return !(byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98);
}

std::string NormalizeLineBreaks(std::string_view in) {
    // Count first so the output is allocated once: large documents are the
    // common case worth caring about.
    size_t extra = 0;
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = in[i];
        if (c == '\n') {
            ++extra;
        } else if (c == '\r') {
            if (i + 1 < n && in[i + 1] == '\n') ++i;
            else ++extra;
        }
    }
    if (extra == 0) return std::string(in);

    std::string out;
    out.resize(n + extra);
    char* o = out.data();
    for (size_t i = 0; i < n; ++i) {
        const char c = in[i];
        if (c == '\r') {
            *o++ = '\r';
            *o++ = '\n';
            if (i + 1 < n && in[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            *o++ = '\r';
            *o++ = '\n';
        } else {
            *o++ = c;
        }
    }
    return out;
}

unsigned long long LayoutCost(std::string_view text) {
    unsigned long long cost = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const unsigned long long length = end - start;
        cost += length <= kRowChars ? length + 1 : length * (length / kRowChars + 1);
        if (cost > kMaxLayoutCost * 1024) return cost;  // far enough; never overflows
        if (end == text.size()) break;
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return cost;
}

std::u16string DecodeCp1250(std::string_view bytes) {
    std::u16string out;
    out.resize(bytes.size());
    char16_t* o = out.data();
    for (unsigned char b : bytes) *o++ = kDecoder.table[b];
    return out;
}

std::string EncodeCp1250(std::u16string_view text) {
    static const std::array<unsigned char, 0x10000> reverse = [] {
        std::array<unsigned char, 0x10000> r;
        r.fill('?');
        for (int b = 0; b < 256; ++b) r[kDecoder.table[b]] = static_cast<unsigned char>(b);
        return r;
    }();
    std::string out;
    out.resize(text.size());
    char* o = out.data();
    for (char16_t c : text) *o++ = static_cast<char>(reverse[c]);
    return out;
}

}  // namespace ke
