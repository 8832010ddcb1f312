#include "text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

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

namespace {

// Eight bytes at a time: most of a text holds no line break at all.
uint64_t Load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

bool HasBreak(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t cr = w ^ (kOnes * '\r'), lf = w ^ (kOnes * '\n');
    return (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHigh;
}

// The bytes a text grows by when every lone CR and lone LF becomes CR LF.
size_t CrLfGrowth(const char* p, size_t n) {
    size_t extra = 0;
    for (size_t i = 0; i < n;) {
        if (i + 8 <= n && !HasBreak(Load8(p + i))) {
            i += 8;
            continue;
        }
        const char c = p[i++];
        if (c == '\n') {
            ++extra;
        } else if (c == '\r') {
            if (i < n && p[i] == '\n') ++i;
            else ++extra;
        }
    }
    return extra;
}

// Writes p[0..n) to o, one(c) for each character, with every line break
// made CR LF; a run of eight bytes without a break goes to eight(o, bytes, w)
// at once.
template <class Char, class One, class Eight>
void WithCrLf(const char* p, size_t n, Char* o, One one, Eight eight) {
    for (size_t i = 0; i < n;) {
        if (i + 8 <= n) {
            const uint64_t w = Load8(p + i);
            if (!HasBreak(w)) {
                eight(o, p + i, w);
                o += 8;
                i += 8;
                continue;
            }
        }
        const char c = p[i++];
        if (c == '\r' || c == '\n') {
            *o++ = Char('\r');
            *o++ = Char('\n');
            if (c == '\r' && i < n && p[i] == '\n') ++i;
        } else {
            *o++ = one(c);
        }
    }
}

}  // namespace

std::string NormalizeLineBreaks(std::string_view in) {
    // Count first so the output is allocated once: large documents are the
    // common case worth caring about.
    const char* p = in.data();
    const size_t n = in.size();
    const size_t extra = CrLfGrowth(p, n);
    if (extra == 0) return std::string(in);

    std::string out;
    out.resize(n + extra);
    WithCrLf(p, n, out.data(), [](char c) { return c; },
             [](char* o, const char*, uint64_t w) { std::memcpy(o, &w, 8); });
    return out;
}

std::u16string DecodeCp1250WithCrLf(std::string_view in) {
    const char* p = in.data();
    const size_t n = in.size();
    std::u16string out;
    out.resize(n + CrLfGrowth(p, n));
    WithCrLf(
        p, n, out.data(), [](char c) { return kDecoder.table[static_cast<unsigned char>(c)]; },
        [](char16_t* o, const char* s, uint64_t w) {
            if (w & 0x8080808080808080ull) {
                for (int k = 0; k < 8; ++k) o[k] = kDecoder.table[static_cast<unsigned char>(s[k])];
            } else {
                for (int k = 0; k < 8; ++k) o[k] = static_cast<char16_t>(s[k]);  // ASCII as is
            }
        });
    return out;
}

std::u16string DecodeCp1250(std::string_view bytes) {
    std::u16string out;
    out.resize(bytes.size());
    char16_t* o = out.data();
    const char* p = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8, o += 8) {
        if (Load8(p + i) & 0x8080808080808080ull) {
            for (int k = 0; k < 8; ++k) o[k] = kDecoder.table[static_cast<unsigned char>(p[i + k])];
        } else {
            for (int k = 0; k < 8; ++k) o[k] = static_cast<char16_t>(p[i + k]);  // ASCII as is
        }
    }
    for (; i < n; ++i) *o++ = kDecoder.table[static_cast<unsigned char>(p[i])];
    return out;
}

std::string_view VisiblePart(std::string_view text) { return text.substr(0, text.find('\0')); }

unsigned long long LayoutCost(std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    unsigned long long cost = 0;
    for (size_t start = 0, i = 0;; start = ++i) {
        // To the next line break or the end: eight bytes at a time, then the
        // one block that holds it byte by byte.
        while (i + 8 <= n && !HasBreak(Load8(p + i))) i += 8;
        while (i < n && p[i] != '\r' && p[i] != '\n') ++i;
        cost += ParagraphCost(i - start);
        if (cost > kMaxLayoutCost * 1024) return cost;  // far enough; never overflows
        if (i == n) return cost;
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
    }
}

std::string EncodeCp1250(std::u16string_view text) {
    // Only kecheck encodes, a few characters at a time: a search of the upper
    // half beats a 64 KB reverse table that the program would carry too.
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const char16_t* hit = std::find(std::begin(kHigh), std::end(kHigh), c);
        out += hit == std::end(kHigh) ? '?' : static_cast<char>(0x80 + (hit - kHigh));
    }
    return out;
}

}  // namespace ke
