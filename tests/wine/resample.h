// The tests' own resampler, from the rule the program follows for a picture
// shown between the densities its art is drawn for; no Windows here, so that
// a native test can hold it against ImageMagick.
//
// The rule: output pixel i of n, taken from m source pixels, has its centre
// at (i + 1/2) m / n - 1/2 in source pixels, kept within 0 and m - 1. It
// mixes the source pixel at or left of that centre with the one after it
// (the last one, at the edge), the second weighted by how far the centre
// lies past the first, in 256ths, rounded half up. Each row is mixed across
// first, each channel rounded to 8 bits; those rows are then mixed down.
#pragma once

#include <cstdint>
#include <vector>

namespace kt {

struct Tap {
    int first, second, weight;  // weight of second, out of 256
};

// In whole numbers: twice n times the centre is (2i + 1) m - n.
inline std::vector<Tap> Taps(int from, int to) {
    std::vector<Tap> taps(to);
    const long long span = 2LL * to;
    for (int i = 0; i < to; ++i) {
        const long long centre = (2LL * i + 1) * from - to;  // in 1 / span
        Tap& t = taps[i];
        if (centre <= 0) {
            t = {0, 0, 0};
        } else if (centre >= span * (from - 1)) {
            t = {from - 1, from - 1, 0};
        } else {
            t.first = static_cast<int>(centre / span);
            t.second = t.first + 1;
            t.weight = static_cast<int>(((centre % span) * 256 + to) / span);
        }
    }
    return taps;
}

inline uint32_t MixChannels(uint32_t a, uint32_t b, int weight) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>((ca * (256 - weight) + cb * weight + 128) >> 8) << shift;
    }
    return out;
}

// Top-down 0xRRGGBB pixels, from fromW x fromH to toW x toH.
inline std::vector<uint32_t> ReferenceResample(const std::vector<uint32_t>& pixels, int fromW, int fromH, int toW,
                                               int toH) {
    const std::vector<Tap> across = Taps(fromW, toW), down = Taps(fromH, toH);
    std::vector<uint32_t> rows(static_cast<size_t>(fromH) * toW);
    for (int y = 0; y < fromH; ++y)
        for (int x = 0; x < toW; ++x) {
            const uint32_t* row = pixels.data() + static_cast<size_t>(y) * fromW;
            rows[static_cast<size_t>(y) * toW + x] = MixChannels(row[across[x].first], row[across[x].second], across[x].weight);
        }
    std::vector<uint32_t> out(static_cast<size_t>(toW) * toH);
    for (int y = 0; y < toH; ++y)
        for (int x = 0; x < toW; ++x)
            out[static_cast<size_t>(y) * toW + x] = MixChannels(rows[static_cast<size_t>(down[y].first) * toW + x],
                                                                rows[static_cast<size_t>(down[y].second) * toW + x],
                                                                down[y].weight);
    return out;
}

}  // namespace kt
