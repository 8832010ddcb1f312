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

// Blue and red in one word, green in another: two multiplications mix all
// three channels of two pixels.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t wb) {
    const uint32_t wa = 256 - wb;
    const uint32_t rb = (((a & 0xFF00FFu) * wa + (b & 0xFF00FFu) * wb + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0xFF00u) * wa + (b & 0xFF00u) * wb + 0x8000u) >> 8) & 0xFF00u;
    return rb | g;
}

}  // namespace

// For each output position: the two source positions it lies between and
// the weight of the second, out of 256.
RowResampler::Taps RowResampler::MakeTaps(int from, int to) {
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

RowResampler::RowResampler(PictureSize from, PictureSize to, uint32_t* result)
    : from_(from), to_(to), result_(result), across_(MakeTaps(from.width, to.width)),
      down_(MakeTaps(from.height, to.height)),
      rows_{std::vector<uint32_t>(to.width), std::vector<uint32_t>(to.width)} {}

void RowResampler::Add(const uint32_t* in) noexcept {
    if (added_ >= from_.height) return;
    const int s = added_++;
    uint32_t* across = rows_[s & 1].data();
    for (int x = 0; x < to_.width; ++x)
        across[x] = Mix(in[across_.first[x]], in[across_.second[x]], static_cast<uint32_t>(across_.weight[x]));
    // An output row waiting on this one lies between it and the one before,
    // or on it: both are held.
    for (; written_ < to_.height && down_.second[written_] <= s; ++written_) {
        const uint32_t* a = rows_[down_.first[written_] & 1].data();
        const uint32_t* b = rows_[down_.second[written_] & 1].data();
        const uint32_t w = static_cast<uint32_t>(down_.weight[written_]);
        uint32_t* out = result_ + static_cast<size_t>(written_) * to_.width;
        for (int x = 0; x < to_.width; ++x) out[x] = Mix(a[x], b[x], w);
    }
}

std::vector<uint32_t> Resample(const uint32_t* pixels, PictureSize from, PictureSize to) {
    if (to.width <= 0 || to.height <= 0 || from.width <= 0 || from.height <= 0) return {};
    std::vector<uint32_t> result(static_cast<size_t>(to.width) * to.height);
    Resample(pixels, from, to, result.data());
    return result;
}

void Resample(const uint32_t* pixels, PictureSize from, PictureSize to, uint32_t* result) {
    if (to.width <= 0 || to.height <= 0 || from.width <= 0 || from.height <= 0) return;
    RowResampler r(from, to, result);
    for (int y = 0; y < from.height; ++y) r.Add(pixels + static_cast<size_t>(y) * from.width);
}

}  // namespace ke
