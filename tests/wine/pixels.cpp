#include "pixels.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "core/geometry.h"
#include "core/picture.h"
#include "vcl/JpegError.h"

#include "harness.h"

namespace kt {

namespace {

// Into rgb, which the caller owns, so that no C++ object lives between the
// jump and its target.
bool Decode(const std::string& bytes, std::vector<uint32_t>& rgb, int& width, int& height) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    UseJpegError(cinfo, error);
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

std::wstring DrawnArt(const std::wstring& name, int dpi) {
    const wchar_t* suffix = nullptr;
    switch (dpi) {
        case 96: suffix = L""; break;
        case 120: suffix = L"125"; break;
        case 144: suffix = L"150"; break;
        case 168: suffix = L"175"; break;
        case 192: suffix = L"2x"; break;
        case 216: suffix = L"225"; break;
        case 240: suffix = L"250"; break;
        case 288: suffix = L"3x"; break;
        default: return L"";
    }
    return L"res\\" + name + suffix + L".jpg";
}

Picture ArtAt(const std::wstring& sourceDir, const std::wstring& name, int dpi) {
    const std::wstring own = DrawnArt(name, dpi);
    if (!own.empty()) return LoadJpeg(Join(sourceDir, own));
    std::vector<Picture> art;
    std::vector<ke::PictureSize> sizes;
    for (int d : {96, 120, 144, 168, 192, 216, 240, 288}) {
        art.push_back(LoadJpeg(Join(sourceDir, DrawnArt(name, d))));
        if (art.back().rgb.empty()) return Picture{};
        sizes.push_back({art.back().width, art.back().height});
    }
    const ke::PictureSize wanted = {ke::Scale(sizes[0].width, dpi), ke::Scale(sizes[0].height, dpi)};
    const ke::DecodeChoice c = ke::ChooseDecode(sizes, wanted);
    if (c.scale != 8) return Picture{};  // below 96 dpi: a DCT scale LoadJpeg does not do
    const Picture& from = art[c.source];
    Picture p;
    p.width = wanted.width;
    p.height = wanted.height;
    p.rgb = ke::Resample(from.rgb.data(), {from.width, from.height}, wanted);
    return p;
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
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, width, height, screen, left, top, SRCCOPY);
    const uint32_t* src = (const uint32_t*)bits;
    for (size_t i = 0; i < p.rgb.size(); ++i) p.rgb[i] = src[i] & 0xFFFFFF;  // BGRX is 0xRRGGBB
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return p;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

int MaxDifference(const Picture& screen, const Picture& picture, int width, int height) {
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
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, ++all)
            if (Near(screen.At(x, y), picture.At(x, y))) ++good;
    return all ? double(good) / all : 0;
}

}  // namespace kt
