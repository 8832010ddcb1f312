// What is on screen, compared with the program's pictures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kt {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, top-down
    uint32_t At(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

// The JPEG file as libjpeg-turbo decodes it: empty if it cannot.
Picture LoadJpeg(const std::wstring& path);
Picture GrabScreen(int left, int top, int width, int height);
// Share of pixels of the region that match the picture's, within a tolerance.
double Match(const Picture& screen, const Picture& picture, int width, int height);
bool Near(uint32_t a, uint32_t b, int tolerance = 12);
// A pixel's brightness, 0 to 255 (0.3 red, 0.6 green, 0.1 blue).
inline int Luma(uint32_t rgb) {
    return (int((rgb >> 16) & 0xFF) * 3 + int((rgb >> 8) & 0xFF) * 6 + int(rgb & 0xFF)) / 10;
}
// The largest difference of one channel over the region.
int MaxDifference(const Picture& screen, const Picture& picture, int width, int height);
// The plate a caption is drawn on, found by its frame in a grab of the
// screen: the outermost rows and columns within the grab that run for most
// of the expected width or height in the frame's tone, a mid grey level
// between the dark plate and background and the bright text. The rectangle
// in the grab's pixels, or an empty one when no frame is there.
RECT FindPlate(const Picture& shot, int expectedWidth, int expectedHeight);
// The file in res/ of a picture as drawn for a density (fokep at 144 dpi:
// res\fokep150.jpg), or an empty string for a density drawn for none.
std::wstring DrawnArt(const std::wstring& name, int dpi);
// The density of the art a picture at a density comes from: the art drawn for
// it, else the nearest larger; above them all, the largest.
int ArtFor(int dpi);
// A picture as the program shows it at a density from 96 dpi up, from the
// files in sourceDir's res/: the art of ArtFor, at the 96-dpi size scaled to
// the density by the tests' own resampler (resample.h).
Picture ArtAt(const std::wstring& sourceDir, const std::wstring& name, int dpi);

}  // namespace kt
