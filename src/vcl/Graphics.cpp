#include "Graphics.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "core/geometry.h"
#include "core/picture.h"

COLORREF ColorToRGB(TColor color) {
    if (static_cast<uint32_t>(color) & 0xFF000000u) return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color);
}

namespace {

// libjpeg reports a fault by calling error_exit, which must not return: it
// jumps back to the decoding function. No C++ object lives between the jump
// and its target, and no exception crosses libjpeg's C frames.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf back;
};

void OnJpegError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->back, 1); }
void OnJpegMessage(j_common_ptr) {}

enum class Decoded { ok, broken, noMemory };

// With pixels null, reads the size only.
Decoded Decode(const unsigned char* data, size_t size, int scale, std::vector<uint32_t>* pixels, int& width,
               int& height) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = OnJpegError;
    error.mgr.output_message = OnJpegMessage;
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::broken;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = static_cast<unsigned>(scale);
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&cinfo);
    width = static_cast<int>(cinfo.output_width);
    height = static_cast<int>(cinfo.output_height);
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::ok;
    }
    try {
        pixels->assign(static_cast<size_t>(width) * height, 0);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::noMemory;
    }
    jpeg_start_decompress(&cinfo);
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(pixels->data() + static_cast<size_t>(first + i) * width);
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return Decoded::ok;
}

}  // namespace

std::vector<uint32_t> DecodeJpeg(const unsigned char* data, size_t size, int scale, int& width, int& height) {
    std::vector<uint32_t> pixels;
    switch (Decode(data, size, scale, &pixels, width, height)) {
        case Decoded::ok: return pixels;
        case Decoded::noMemory: throw std::bad_alloc();
        case Decoded::broken: break;
    }
    throw Exception(L"Cannot decode picture");
}

bool TJPEGImage::Find(const char* name, Resource& r) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceA(module, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!info) return false;
    HGLOBAL res = LoadResource(module, info);
    r.data = res ? static_cast<const unsigned char*>(LockResource(res)) : nullptr;
    r.size = SizeofResource(module, info);
    if (!r.data || !r.size) throw Exception(L"Picture resource missing");
    if (Decode(r.data, r.size, 8, nullptr, r.width, r.height) != Decoded::ok)
        throw Exception(L"Picture resource is not a JPEG image");
    return true;
}

TJPEGImage::TJPEGImage(const char* resourceName, const char* resourceName2x) {
    Resource r;
    if (!Find(resourceName, r)) throw Exception(L"Picture resource missing");
    art_.push_back(r);
    width_ = r.width;
    height_ = r.height;
    // The art for other densities comes with the 2x one.
    if (!resourceName2x) return;
    const std::string base = resourceName;
    for (const char* suffix : {"125", "150", "175", "", "3X"}) {
        const std::string name = *suffix ? base + suffix : std::string(resourceName2x);
        if (Find(name.c_str(), r)) art_.push_back(r);
    }
    if (art_.size() < 2) throw Exception(L"Picture resource missing");
}

SIZE TJPEGImage::SizeAt(int dpi) const { return {ke::Scale(width_, dpi), ke::Scale(height_, dpi)}; }

std::vector<uint32_t> TJPEGImage::Render(int dpi) const {
    const SIZE size = SizeAt(dpi);
    std::vector<ke::PictureSize> sizes;
    for (const Resource& r : art_) sizes.push_back({r.width, r.height});
    const ke::DecodeChoice c = ke::ChooseDecode(sizes, {size.cx, size.cy});
    const Resource& source = art_[c.source];
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = DecodeJpeg(source.data, source.size, c.scale, w, h);
    if (w == size.cx && h == size.cy) return pixels;
    return ke::Resample(pixels.data(), {w, h}, {size.cx, size.cy});
}

const TJPEGImage::Rendition& TJPEGImage::RenditionAt(int dpi) {
    for (const Rendition& r : renditions_)
        if (r.dpi == dpi) return r;
    const SIZE size = SizeAt(dpi);
    // Kept even if the decoding fails: a broken picture raises from this
    // first paint, is reported, and draws nothing afterwards.
    renditions_.push_back({dpi, size.cx, size.cy, {}});
    Rendition& r = renditions_.back();
    r.pixels = Render(dpi);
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
