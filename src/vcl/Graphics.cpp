#include "Graphics.h"

#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#include <memory>

#include "core/geometry.h"

COLORREF ColorToRGB(TColor color) {
    if (static_cast<uint32_t>(color) & 0xFF000000u) return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color);
}

std::vector<uint32_t> DecodeJpeg(const unsigned char* data, size_t size, int width, int height) {
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> rgb(
        stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 3), stbi_image_free);
    if (!rgb) throw Exception(L"Cannot decode picture");
    const unsigned char* p = rgb.get();
    std::vector<unsigned char> resampled;
    if (w != width || h != height) {
        // Mitchell when shrinking, Catmull-Rom when growing: sharp captions
        // without ringing around the letters.
        resampled.resize(static_cast<size_t>(width) * height * 3);
        if (!stbir_resize_uint8_generic(p, w, h, 0, resampled.data(), width, height, 0, 3, STBIR_ALPHA_CHANNEL_NONE,
                                        0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr))
            throw Exception(L"Cannot scale picture");
        p = resampled.data();
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (uint32_t(p[3 * i]) << 16) | (uint32_t(p[3 * i + 1]) << 8) | p[3 * i + 2];
    return pixels;
}

TJPEGImage::Resource TJPEGImage::Find(const char* name) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceA(module, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL res = info ? LoadResource(module, info) : nullptr;
    Resource r;
    r.data = res ? static_cast<const unsigned char*>(LockResource(res)) : nullptr;
    r.size = info ? SizeofResource(module, info) : 0;
    if (!r.data || !r.size) throw Exception(L"Picture resource missing");
    int channels = 0;
    if (!stbi_info_from_memory(r.data, static_cast<int>(r.size), &r.width, &r.height, &channels))
        throw Exception(L"Picture resource is not a JPEG image");
    return r;
}

TJPEGImage::TJPEGImage(const char* resourceName, const char* resourceName2x) : base_(Find(resourceName)) {
    if (resourceName2x) large_ = Find(resourceName2x);
    width_ = base_.width;
    height_ = base_.height;
}

SIZE TJPEGImage::SizeAt(int dpi) const { return {ke::Scale(width_, dpi), ke::Scale(height_, dpi)}; }

const TJPEGImage::Rendition& TJPEGImage::RenditionAt(int dpi) {
    for (const Rendition& r : renditions_)
        if (r.dpi == dpi) return r;
    const SIZE size = SizeAt(dpi);
    // Kept even if the decoding fails: a broken picture raises from this
    // first paint, is reported, and draws nothing afterwards.
    renditions_.push_back({dpi, size.cx, size.cy, {}});
    Rendition& r = renditions_.back();
    const Resource& source = dpi == 96 || !large_.data ? base_ : large_;
    r.pixels = DecodeJpeg(source.data, source.size, size.cx, size.cy);
    return r;
}

void TJPEGImage::Draw(HDC dc, int x, int y, const RECT& clip, int dpi) {
    const Rendition& r = RenditionAt(dpi);
    if (r.pixels.empty()) return;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = r.width;
    bmi.bmiHeader.biHeight = -r.height;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    TSavedDC saved(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    SetDIBitsToDevice(dc, x, y, r.width, r.height, 0, 0, 0, r.height, r.pixels.data(), &bmi, DIB_RGB_COLORS);
}
