// The main picture's layout and the densities its art is drawn for, each
// fact once. The program's hot zones come from kMainZones, and
// res/make-art.sh draws every caption's plate on its zone from the same
// lines, with the frames stepping around the exit plate; kArt is read by
// CMake (the resource script, the Wine cases), the art script, the art's
// checks, the unit tests and the benchmarks. Keep one entry a line, in
// these forms: the script and CMake read them as text.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ke {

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

// The densities every picture is drawn for, Windows' scale presets from
// 100 % to 300 %, smallest first, each with its files' suffix in res/:
// fokep150.jpg is the main picture drawn for 144 dpi.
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
