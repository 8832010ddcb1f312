// The main picture's layout and the densities its art is drawn for, each
// fact once. The program's hot zones come from kMainZones, and
// res/make-art.sh draws every caption's plate on its zone from the same
// lines, with the frames stepping around the exit plate. What cannot compile
// this file reads it as text through one reader, cmake/layout.cmake: CMake
// (the resource script, the Wine cases), the art script and the art's
// checks. Keep each entry of a list on a line of its own and each fact in
// the form it has here; the reader stops the configure at a line in another
// form, naming it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ke {

// A picture's size in 96-dpi pixels.
struct Extent {
    int width, height;
};

// The main picture, which is the main window's client area, and the
// viewer's close picture, whose control shows all but its last column and
// row.
inline constexpr Extent kMainPicture = {657, 495};
inline constexpr Extent kClosePicture = {146, 26};

// The main picture's two frames, each a line this far inside the picture's
// edges: the outer one's right edge is at kMainPicture.width - 1 -
// kOuterFrame.
inline constexpr int kOuterFrame = 8;
inline constexpr int kInnerFrame = 14;

// A hot zone of the main window in 96-dpi client pixels, and the caption
// drawn under it on a plate that is exactly the zone (UTF-8; only the art
// script reads the caption).
struct ZoneLayout {
    const char* name;
    int left, top, width, height;
    const char* caption;
};

inline constexpr ZoneLayout kMainZones[] = {
    {"jatekrol", 168, 168, 97, 25, "A JÁTÉKRÓL"},
    {"reszletek", 290, 168, 199, 25, "MAGYARÍTÁS RÉSZLETEK"},
    {"keszitok", 512, 168, 81, 25, "KÉSZÍTŐK"},
    {"linkek", 323, 301, 134, 25, "HASZNOS LINKEK"},
    {"kilepes", 568, 450, 84, 28, "KILÉPÉS"},
};

// The zone of that name; a name not listed does not compile.
consteval const ZoneLayout& MainZone(std::string_view name) {
    for (const ZoneLayout& z : kMainZones)
        if (name == z.name) return z;
    throw "no zone of that name in kMainZones";
}

// The densities every picture is drawn for, Windows' scale presets,
// smallest first, each with its files' suffix in res/: fokep150.jpg is the
// main picture drawn for 144 dpi. Between two of them the program shrinks
// the larger one's art, by at most a fifth: the configure stops at a gap
// too wide for that, and says where a density must go.
struct ArtDensity {
    int dpi;
    const char* suffix;
};

inline constexpr ArtDensity kArt[] = {
    {96, ""},
    {120, "125"},
    {144, "150"},
    {168, "175"},
    {192, "2x"},
    {216, "225"},
    {240, "250"},
    {288, "3x"},
};

// The same densities alone, as the pictures take them.
inline constexpr std::array<int, std::size(kArt)> kArtDensities = [] {
    std::array<int, std::size(kArt)> dpi{};
    for (std::size_t i = 0; i < dpi.size(); ++i) dpi[i] = kArt[i].dpi;
    return dpi;
}();

}  // namespace ke
