#include "Graphics.h"

#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

COLORREF ColorToRGB(TColor color) {
    if (static_cast<uint32_t>(color) & 0xFF000000u) return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color);
}

TJPEGImage::TJPEGImage(const char* resourceName) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceA(module, resourceName, MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL res = info ? LoadResource(module, info) : nullptr;
    data_ = res ? static_cast<const unsigned char*>(LockResource(res)) : nullptr;
    size_ = info ? SizeofResource(module, info) : 0;
    if (!data_ || !size_) throw Exception(L"Picture resource missing");
    int channels = 0;
    if (!stbi_info_from_memory(data_, static_cast<int>(size_), &width_, &height_, &channels))
        throw Exception(L"Picture resource is not a JPEG image");
}

void TJPEGImage::Decode() {
    decoded_ = true;  // once, even if it fails: a broken picture draws nothing
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load_from_memory(data_, static_cast<int>(size_), &w, &h, &channels, 3);
    if (!rgb) throw Exception(L"Cannot decode picture");
    pixels_.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels_.size(); ++i)
        pixels_[i] = (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    stbi_image_free(rgb);
    width_ = w;
    height_ = h;
}

void TJPEGImage::Draw(HDC dc, int x, int y, const RECT& clip) {
    if (!decoded_) Decode();
    if (pixels_.empty()) return;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = width_;
    bmi.bmiHeader.biHeight = -height_;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    int saved = SaveDC(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    SetDIBitsToDevice(dc, x, y, width_, height_, 0, 0, 0, height_, pixels_.data(), &bmi, DIB_RGB_COLORS);
    RestoreDC(dc, saved);
}
