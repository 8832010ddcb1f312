#include "pixels.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "vcl/JpegError.h"

#include "harness.h"
#include "resample.h"

namespace kt {

namespace {

// Into rgb, which the caller owns, so that no C++ object lives between the
// jump and its target.
bool Decode(const std::string& bytes, std::vector<uint32_t>& rgb, int& width, int& height) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    // Set before the decompressor is created, since creating it can already report an error.
    UseJpegError(cinfo, error);
    // A jump to error.back comes out here with a nonzero value. rgb may already have its full size
    // by then, so LoadJpeg returns a fresh Picture on failure.
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, (const unsigned char*)bytes.data(), (unsigned long)bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    width = (int)cinfo.output_width;
    height = (int)cinfo.output_height;
    rgb.resize(size_t(width) * height);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Four bytes a pixel, so a scanline exactly fills width elements and is decoded in place;
        // reading it advances output_scanline.
        JSAMPROW row = (JSAMPROW)(rgb.data() + size_t(cinfo.output_scanline) * width);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

// libjpeg-turbo at full size, as the program decodes art drawn for the density.
Picture LoadJpeg(const std::wstring& path) {
    std::string bytes = ReadFile(path);
    Picture p;
    if (!Decode(bytes, p.rgb, p.width, p.height)) return Picture{};
    for (uint32_t& v : p.rgb) v &= 0xFFFFFF;  // BGRX is 0xRRGGBB
    return p;
}

namespace {

// The art stored with the program: drawn for these densities, each at the
// 96-dpi size scaled to its density, smallest first.
constexpr struct {
    int dpi;
    const wchar_t* suffix;
} kArt[] = {{96, L""},    {120, L"125"}, {144, L"150"}, {168, L"175"},
            {192, L"2x"}, {216, L"225"}, {240, L"250"}, {288, L"3x"}};

}  // namespace

std::wstring DrawnArt(const std::wstring& name, int dpi) {
    for (const auto& a : kArt)
        if (a.dpi == dpi) return L"res\\" + name + a.suffix + L".jpg";
    return L"";
}

int ArtFor(int dpi) {
    // The first match is the nearest only because kArt is sorted: 97 gives 120, 120 gives itself,
    // and 300 falls through to 288.
    for (const auto& a : kArt)
        if (a.dpi >= dpi) return a.dpi;
    return kArt[std::size(kArt) - 1].dpi;
}

Picture ArtAt(const std::wstring& sourceDir, const std::wstring& name, int dpi) {
    if (dpi < 96) return Picture{};  // decoded at a DCT scale, which LoadJpeg does not do
    const Picture base = LoadJpeg(Join(sourceDir, DrawnArt(name, 96)));
    const int art = ArtFor(dpi);
    const Picture from = LoadJpeg(Join(sourceDir, DrawnArt(name, art)));
    if (base.rgb.empty() || from.width != S(base.width, art) || from.height != S(base.height, art)) {
        Note("  " + Narrow(name) + " at " + Show(art) + " dpi is not the 96-dpi size scaled");
        return Picture{};
    }
    Picture p;
    p.width = S(base.width, dpi);
    p.height = S(base.height, dpi);
    if (p.width == from.width && p.height == from.height) return from;
    p.rgb = ReferenceResample(from.rgb, from.width, from.height, p.width, p.height);
    return p;
}

RECT FindPlate(const Picture& shot, int expectedWidth, int expectedHeight) {
    // The frame's gold, #b08a3e, is of luma 141; the plate (#1b130c) and the
    // background around it are under 60, the text (#f2dc9c) over 200.
    auto frame = [&](int x, int y) {
        const uint32_t c = shot.At(x, y);
        const int luma = (int((c >> 16) & 0xFF) * 3 + int((c >> 8) & 0xFF) * 6 + int(c & 0xFF)) / 10;
        return luma >= 90 && luma <= 190;
    };
    RECT found = {-1, -1, -1, -1};
    for (int y = 0; y < shot.height; ++y) {
        int run = 0;
        for (int x = 0; x < shot.width; ++x) run += frame(x, y);
        if (run * 10 < expectedWidth * 6) continue;
        if (found.top < 0) found.top = y;
        found.bottom = y + 1;
    }
    for (int x = 0; x < shot.width; ++x) {
        int run = 0;
        for (int y = 0; y < shot.height; ++y) run += frame(x, y);
        if (run * 10 < expectedHeight * 6) continue;
        if (found.left < 0) found.left = x;
        found.right = x + 1;
    }
    if (found.left < 0 || found.top < 0) return RECT{};
    return found;
}

Picture GrabScreen(int left, int top, int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(size_t(width) * height);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = width;
    // Negative height makes the rows top-down, as Picture keeps them.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, width, height, screen, left, top, SRCCOPY);
    const uint32_t* src = (const uint32_t*)bits;
    for (size_t i = 0; i < p.rgb.size(); ++i) p.rgb[i] = src[i] & 0xFFFFFF;  // BGRX is 0xRRGGBB
    // A bitmap cannot be deleted while it is selected into a DC.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return p;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    // Blue, green, then red; the top byte is ignored.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

int MaxDifference(const Picture& screen, const Picture& picture, int width, int height) {
    // One more than two channels can differ, so no tolerance up to 255 accepts it.
    if (picture.rgb.empty() || screen.rgb.empty()) return 256;
    int most = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int shift = 0; shift < 24; shift += 8)
                most = std::max(most, std::abs(int((screen.At(x, y) >> shift) & 0xFF) -
                                               int((picture.At(x, y) >> shift) & 0xFF)));
    return most;
}

double Match(const Picture& screen, const Picture& picture, int width, int height) {
    if (picture.rgb.empty() || screen.rgb.empty()) return 0;
    long good = 0, all = 0;
    // The region starts at the top left of both pictures and must fit in each, as At does not
    // check bounds.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, ++all)
            if (Near(screen.At(x, y), picture.At(x, y))) ++good;
    return all ? double(good) / all : 0;
}

}  // namespace kt
