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
// first), the one and the decoding scale that give the fewest pixels no
// smaller than wanted; a tie goes to the smaller source, so art drawn at
// the wanted size wins. Only the scales 1/8, 1/4, 1/2 and 1 count: libjpeg-
// turbo's SIMD does those, and the others cost two to three times as much.
// When none is that large: the largest, whole.
DecodeChoice ChooseDecode(const std::vector<PictureSize>& stored, PictureSize wanted);

// Resamples top-down 32-bit pixels (blue, green, red, and a byte left
// zero) to another size, bilinear: each output pixel mixes the four source
// pixels around its centre. Meant for the small steps left between the
// sizes ChooseDecode offers (mostly 4/5 of the size or more).
std::vector<uint32_t> Resample(const uint32_t* pixels, PictureSize from, PictureSize to);
// The same into to.width * to.height pixels the caller holds.
void Resample(const uint32_t* pixels, PictureSize from, PictureSize to, uint32_t* result);

}  // namespace ke
