// Which stored picture to decode for a size on screen, and the shrinking of
// decoded pixels to that size.
#pragma once

#include <cstdint>
#include <vector>

namespace ke {

struct PictureSize {
    int width = 0, height = 0;
};

// A decoder's size for a picture decoded at scale/8 (1 to 8): each side
// rounded up, as libjpeg's DCT scaling gives it.
PictureSize ScaledDecode(PictureSize stored, int scale);

struct DecodeChoice {
    int source = 0;  // index into the stored pictures
    int scale = 8;   // decoded at scale/8
    PictureSize decoded;
};

// Of the stored pictures (the same art drawn at several sizes, smallest
// first), the one to decode for a size on screen, and at what scale: the
// smallest one no smaller than wanted, whole. Only a size below the smallest
// art is decoded at a reduced scale, 1/2, 1/4 or 1/8 of whichever art gives
// the fewest pixels no fewer than wanted (a tie goes to the smaller art):
// libjpeg-turbo's SIMD does those scales, and the others cost two to three
// times as much. A larger art at 1/2 would decode more data than a smaller
// one whole. When no art is that large: the largest, whole.
DecodeChoice ChooseDecode(const std::vector<PictureSize>& stored, PictureSize wanted);

// Resamples top-down 32-bit pixels (blue, green, red, and a fourth byte that
// it never reads: libjpeg-turbo's decoder sets it to 0xFF, and the result
// has it zero) to another size, bilinear: each output pixel mixes the four
// source pixels around its centre. At the densities art is drawn for, nothing is
// resampled. Between them (a layout fitted to a small screen), the decode
// that ChooseDecode picks for the art of layout.h's kArt is shrunk to
// between 0.8 and 1 of its size (from 120-dpi art to 96 dpi is 0.8; from
// 288 to 240, 0.83; the close picture's short side by a pixel more), and the
// configure refuses a list with a wider gap; below 96 dpi, where it decodes
// at 1/2, 1/4 or 1/8, also to 0.8 or more. Above the list's top density its
// art is enlarged.
std::vector<uint32_t> Resample(const uint32_t* pixels, PictureSize from, PictureSize to);
// The same into to.width * to.height pixels the caller holds.
void Resample(const uint32_t* pixels, PictureSize from, PictureSize to, uint32_t* result);

// Resample fed the source one row at a time, top to bottom: a decoder hands
// over each row as it makes it, and the whole source is never held. Each
// output row is written once its two source rows have come, the same pixels
// Resample gives.
class RowResampler {
public:
    // Into to.width * to.height pixels the caller holds; both sizes at
    // least 1 x 1.
    RowResampler(PictureSize from, PictureSize to, uint32_t* result);
    // The next source row, from.width pixels; from.height of them in all.
    void Add(const uint32_t* row) noexcept;

private:
    struct Taps {
        std::vector<int> first, second, weight;
    };
    static Taps MakeTaps(int from, int to);

    PictureSize from_, to_;
    uint32_t* result_;
    Taps across_, down_;
    std::vector<uint32_t> rows_[2];  // source rows 2k and 2k + 1, resampled across
    int added_ = 0;                  // source rows so far
    int written_ = 0;                // output rows so far
};

}  // namespace ke
