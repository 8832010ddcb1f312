#include "pixels.h"

#include <algorithm>
#include <cstdlib>

#include "harness.h"

#define STBI_ONLY_JPEG
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace kt {

Picture LoadJpeg(const std::wstring& path) {
    std::string bytes = ReadFile(path);
    Picture p;
    int channels = 0;
    unsigned char* px = stbi_load_from_memory((const unsigned char*)bytes.data(), (int)bytes.size(), &p.width,
                                              &p.height, &channels, 3);
    if (!px) return p;
    p.rgb.resize(size_t(p.width) * p.height);
    for (size_t i = 0; i < p.rgb.size(); ++i)
        p.rgb[i] = (uint32_t(px[3 * i]) << 16) | (uint32_t(px[3 * i + 1]) << 8) | px[3 * i + 2];
    stbi_image_free(px);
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
        case 288: suffix = L"3x"; break;
        default: return L"";
    }
    return L"res\\" + name + suffix + L".jpg";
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
