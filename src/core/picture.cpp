#include "core/picture.h"

#include <algorithm>
#include <cmath>

namespace ke {

PictureSize ScaledDecode(PictureSize stored, int scale) {
    return {(stored.width * scale + 7) / 8, (stored.height * scale + 7) / 8};
}

DecodeChoice ChooseDecode(const std::vector<PictureSize>& stored, PictureSize wanted) {
    DecodeChoice best;
    long long bestArea = -1;
    auto consider = [&](int i, int scale) {
        const PictureSize d = ScaledDecode(stored[i], scale);
        if (d.width < wanted.width || d.height < wanted.height) return false;
        const long long area = static_cast<long long>(d.width) * d.height;
        if (bestArea < 0 || area < bestArea) best = {i, scale, d}, bestArea = area;
        return true;
    };
    for (int i = 0; i < static_cast<int>(stored.size()); ++i)
        if (consider(i, 8)) break;  // smallest first: the next one only costs more
    if (bestArea < 0) {
        if (!stored.empty()) best = {static_cast<int>(stored.size()) - 1, 8, stored.back()};
        return best;
    }
    if (best.source != 0) return best;
    // Smaller than every art: the reduced scales of each.
    for (int i = 0; i < static_cast<int>(stored.size()); ++i)
        for (int scale = 1; scale < 8; scale *= 2)
            if (consider(i, scale)) break;  // a larger scale of the same art only costs more
    return best;
}

namespace {

// For each output position: the two source positions it lies between and
// the weight of the second, out of 256.
struct Taps {
    std::vector<int> first, second, weight;
};

Taps MakeTaps(int from, int to) {
    Taps t;
    t.first.resize(to);
    t.second.resize(to);
    t.weight.resize(to);
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double centre = std::clamp((i + 0.5) * step - 0.5, 0.0, double(from - 1));
        const int j = std::min(static_cast<int>(centre), from - 1);
        t.first[i] = j;
        t.second[i] = std::min(j + 1, from - 1);
        t.weight[i] = static_cast<int>(std::lround((centre - j) * 256));
    }
    return t;
}

// Blue and red in one word, green in another: two multiplications mix all
// three channels of two pixels.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t wb) {
    const uint32_t wa = 256 - wb;
    const uint32_t rb = (((a & 0xFF00FFu) * wa + (b & 0xFF00FFu) * wb + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0xFF00u) * wa + (b & 0xFF00u) * wb + 0x8000u) >> 8) & 0xFF00u;
    return rb | g;
}

}  // namespace

std::vector<uint32_t> Resample(const uint32_t* pixels, PictureSize from, PictureSize to) {
    if (to.width <= 0 || to.height <= 0 || from.width <= 0 || from.height <= 0) return {};
    std::vector<uint32_t> result(static_cast<size_t>(to.width) * to.height);
    Resample(pixels, from, to, result.data());
    return result;
}

void Resample(const uint32_t* pixels, PictureSize from, PictureSize to, uint32_t* result) {
    if (to.width <= 0 || to.height <= 0 || from.width <= 0 || from.height <= 0) return;
    const Taps across = MakeTaps(from.width, to.width), down = MakeTaps(from.height, to.height);
    // The two source rows in use, each already resampled across.
    std::vector<uint32_t> rows[2] = {std::vector<uint32_t>(to.width), std::vector<uint32_t>(to.width)};
    int held[2] = {-1, -1};
    auto row = [&](int y) -> const uint32_t* {
        if (held[0] == y) return rows[0].data();
        if (held[1] == y) return rows[1].data();
        const int slot = held[0] < held[1] ? 0 : 1;  // the older one
        const uint32_t* in = pixels + static_cast<size_t>(y) * from.width;
        uint32_t* out = rows[slot].data();
        for (int x = 0; x < to.width; ++x)
            out[x] = Mix(in[across.first[x]], in[across.second[x]], static_cast<uint32_t>(across.weight[x]));
        held[slot] = y;
        return out;
    };
    for (int y = 0; y < to.height; ++y) {
        const uint32_t* a = row(down.first[y]);
        const uint32_t* b = row(down.second[y]);
        const uint32_t w = static_cast<uint32_t>(down.weight[y]);
        uint32_t* out = result + static_cast<size_t>(y) * to.width;
        for (int x = 0; x < to.width; ++x) out[x] = Mix(a[x], b[x], w);
    }
}

}  // namespace ke
