// What a picture costs at each density, the way the program makes it
// (libjpeg-turbo: the art drawn for the density, or the nearest larger one
// decoded at n/8 and shrunk; stb_image for the 96-dpi art) beside the way
// before it (stb_image, and the 2x art resampled with stb's resize in sRGB):
// the work of the first paint, drawn into a screen-sized bitmap, and what
// the program does with the picture when it is next idle.
// picbench.exe [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#include "core/geometry.h"
#include "resource.h"
#include "vcl/Graphics.h"

namespace {

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

struct Data {
    const unsigned char* bytes = nullptr;
    int size = 0;
};

Data Resource(const char* name) {
    HRSRC info = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));
    HGLOBAL res = info ? LoadResource(nullptr, info) : nullptr;
    Data d;
    if (res) d = {static_cast<const unsigned char*>(LockResource(res)), int(SizeofResource(nullptr, info))};
    return d;
}

// The way before: stb_image's decode, then the 2x art resampled in sRGB
// (Mitchell when shrinking) to the scaled size.
std::vector<uint32_t> Before(Data jpeg, int width, int height) {
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> rgb(stbi_load_from_memory(jpeg.bytes, jpeg.size, &w, &h, &channels, 3),
                                                        stbi_image_free);
    if (!rgb) return {};
    const unsigned char* p = rgb.get();
    std::vector<unsigned char> resampled;
    if (w != width || h != height) {
        resampled.resize(size_t(width) * height * 3);
        stbir_resize_uint8_generic(p, w, h, 0, resampled.data(), width, height, 0, 3, STBIR_ALPHA_CHANNEL_NONE, 0,
                                   STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr);
        p = resampled.data();
    }
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (uint32_t(p[3 * i]) << 16) | (uint32_t(p[3 * i + 1]) << 8) | p[3 * i + 2];
    return pixels;
}

// Round i's work, timed.
template <class F>
double MedianMs(int rounds, F work) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const double start = Now();
        work(i);
        ms.push_back((Now() - start) * 1000);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The largest difference of one channel between two pictures of one size.
int MaxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return most;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    struct {
        const char *name, *name2x;
    } pictures[] = {{RES_FOKEP, RES_FOKEP2X}, {RES_BEZAR, RES_BEZAR2X}};
    // Drawn art, then densities in between (a fitted scale can be any).
    const int densities[] = {96, 120, 144, 168, 192, 240, 288, 108, 137, 180};
    std::printf("median of %d runs, ms; max diff: the largest channel difference against the same\n"
                "art decoded by stb_image (96 dpi: the way before; drawn densities: their own art)\n",
                rounds);
    std::printf("%-8s %5s %11s %12s %12s %12s %9s\n", "picture", "dpi", "size", "before ms", "first paint",
                "when idle", "max diff");
    // The window's surface: already in memory, as a shown window's is.
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {sizeof(bmi.bmiHeader), 2000, -1500, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP surface = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!surface) return 2;
    SelectObject(screen, surface);
    std::fill_n(static_cast<uint32_t*>(bits), 2000 * 1500, 0u);
    auto blit = [&](const std::vector<uint32_t>& pixels, int width, int height) {
        BITMAPINFO b = {};
        b.bmiHeader = {sizeof(b.bmiHeader), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        SetDIBitsToDevice(screen, 0, 0, width, height, 0, 0, 0, height, pixels.data(), &b, DIB_RGB_COLORS);
    };
    for (const auto& p : pictures) {
        const Data x1 = Resource(p.name), x2 = Resource(p.name2x);
        if (!x1.bytes || !x2.bytes) {
            std::printf("no resource %s\n", p.name);
            return 2;
        }
        TJPEGImage image(p.name, p.name2x);
        for (int dpi : densities) {
            const SIZE s = image.SizeAt(dpi);
            const double before = MedianMs(rounds, [&](int) {
                blit(Before(dpi == 96 ? x1 : x2, s.cx, s.cy), s.cx, s.cy);
            });
            // A picture drawn for the first time at this density, each round.
            std::vector<std::unique_ptr<TJPEGImage>> fresh;
            for (int i = 0; i < rounds; ++i) fresh.push_back(std::make_unique<TJPEGImage>(p.name, p.name2x));
            const RECT clip = {0, 0, s.cx, s.cy};
            const double first = MedianMs(rounds, [&](int i) { fresh[i]->Draw(screen, 0, 0, clip, dpi); });
            const double idle = MedianMs(rounds, [&](int i) { fresh[i]->Settle(); });
            std::string own;
            if (dpi == 96) own = p.name;
            if (dpi == 120) own = std::string(p.name) + "125";
            if (dpi == 144) own = std::string(p.name) + "150";
            if (dpi == 168) own = std::string(p.name) + "175";
            if (dpi == 192) own = p.name2x;
            if (dpi == 288) own = std::string(p.name) + "3X";
            const Data art = own.empty() ? Data{} : Resource(own.c_str());
            std::string diff = "-";
            if (art.bytes) {
                std::vector<uint32_t> mine = image.Render(dpi).Vector();
                for (uint32_t& v : mine) v &= 0xFFFFFF;
                diff = std::to_string(MaxDifference(mine, Before(art, s.cx, s.cy)));
            }
            std::printf("%-8s %5d %5ldx%-5ld %12.2f %12.2f %12.2f %9s\n", p.name, dpi, s.cx, s.cy, before, first, idle,
                        diff.c_str());
        }
    }
    return 0;
}
