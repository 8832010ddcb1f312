#include "Graphics.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>

#include <jpeglib.h>

// The decoder earlier releases drew every picture with. Kept for the art at
// its own 96-dpi size, which stays pixel for pixel as it was: libjpeg-turbo
// rounds its upsampling and IDCT otherwise, by up to 3 levels.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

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

// Where decoded rows go: into pixels made whole, or through a strip of up
// to 16 rows handed on as each fills (the strip made by the caller, so no
// C++ object lives where libjpeg may jump from).
struct RowSink {
    TPixels* whole = nullptr;
    TPixels* strip = nullptr;
    void (*rows)(void* context, int first, int count, const TPixels& strip) = nullptr;
    void* context = nullptr;
};

// With no sink, reads the size only.
Decoded Decode(const unsigned char* data, size_t size, int scale, const RowSink* sink, int& width, int& height) {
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
    if (!sink) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::ok;
    }
    TPixels* target = sink->whole ? sink->whole : sink->strip;
    if (!target->Allocate(width, sink->whole ? height : 16)) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::noMemory;
    }
    jpeg_start_decompress(&cinfo);
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        const int count = std::min(16, static_cast<int>(cinfo.output_height) - first);
        for (int i = 0; i < count; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(target->Row(sink->whole ? first + i : i));
        const int got = static_cast<int>(jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count)));
        if (!sink->whole && got > 0) sink->rows(sink->context, first, got, *target);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return Decoded::ok;
}

void RaiseIfFailed(Decoded result) {
    switch (result) {
        case Decoded::ok: return;
        case Decoded::noMemory: throw std::bad_alloc();
        case Decoded::broken: break;
    }
    throw Exception(L"Cannot decode picture");
}

// The picture at its stored size, as stb_image decodes it.
TPixels DecodeAsEarlier(const unsigned char* data, size_t size) {
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgb(
        stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 3), stbi_image_free);
    if (!rgb) throw Exception(L"Cannot decode picture");
    TPixels pixels;
    if (!pixels.Allocate(width, height)) throw std::bad_alloc();
    const stbi_uc* p = rgb.get();
    uint32_t* out = pixels.Row(0);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i, p += 3)
        out[i] = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    return pixels;
}

}  // namespace

bool TPixels::Allocate(int w, int h) {
    data_.reset(new (std::nothrow) uint32_t[static_cast<size_t>(w) * h]);
    width_ = data_ ? w : 0;
    height_ = data_ ? h : 0;
    return data_ != nullptr;
}

std::vector<uint32_t> TPixels::Vector() const {
    return std::vector<uint32_t>(data_.get(), data_.get() + static_cast<size_t>(width_) * height_);
}

TPixels DecodeJpeg(const unsigned char* data, size_t size, int scale) {
    TPixels pixels;
    RowSink sink;
    sink.whole = &pixels;
    int width = 0, height = 0;
    RaiseIfFailed(Decode(data, size, scale, &sink, width, height));
    return pixels;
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

ke::DecodeChoice TJPEGImage::Choose(int dpi) const {
    const SIZE size = SizeAt(dpi);
    std::vector<ke::PictureSize> sizes;
    for (const Resource& r : art_) sizes.push_back({r.width, r.height});
    return ke::ChooseDecode(sizes, {size.cx, size.cy});
}

// The 96-dpi art at its own size is decoded as earlier releases did.
bool TJPEGImage::AsEarlier(const ke::DecodeChoice& c, int dpi) const {
    const SIZE size = SizeAt(dpi);
    return c.source == 0 && c.scale == 8 && art_[0].width == size.cx && art_[0].height == size.cy;
}

// The decoder's rows are the ones shown: no shrinking after it.
bool TJPEGImage::Streams(int dpi) const {
    const ke::DecodeChoice c = Choose(dpi);
    const SIZE size = SizeAt(dpi);
    return !AsEarlier(c, dpi) && c.decoded.width == size.cx && c.decoded.height == size.cy;
}

TPixels TJPEGImage::Render(int dpi) const {
    const SIZE size = SizeAt(dpi);
    const ke::DecodeChoice c = Choose(dpi);
    const Resource& source = art_[c.source];
    TPixels pixels = AsEarlier(c, dpi) ? DecodeAsEarlier(source.data, source.size)
                                       : DecodeJpeg(source.data, source.size, c.scale);
    if (pixels.Width() == size.cx && pixels.Height() == size.cy) return pixels;
    TPixels shrunk;
    if (!shrunk.Allocate(size.cx, size.cy)) throw std::bad_alloc();
    ke::Resample(pixels.Row(0), {pixels.Width(), pixels.Height()}, {size.cx, size.cy}, shrunk.Row(0));
    return shrunk;
}

namespace {

void BlitRows(HDC dc, int x, int y, int width, int count, const uint32_t* rows) {
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -count;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, x, y, width, count, 0, 0, 0, count, rows, &bmi, DIB_RGB_COLORS);
}

struct ScreenPlace {
    HDC dc;
    int x, y;
};

void RowsToScreen(void* context, int first, int count, const TPixels& strip) {
    const auto* place = static_cast<const ScreenPlace*>(context);
    BlitRows(place->dc, place->x, place->y + first, strip.Width(), count, strip.Row(0));
}

}  // namespace

void TJPEGImage::Stream(HDC dc, int x, int y, int dpi) const {
    const ke::DecodeChoice c = Choose(dpi);
    const Resource& source = art_[c.source];
    ScreenPlace place = {dc, x, y};
    TPixels strip;
    RowSink sink;
    sink.strip = &strip;
    sink.rows = RowsToScreen;
    sink.context = &place;
    int width = 0, height = 0;
    RaiseIfFailed(Decode(source.data, source.size, c.scale, &sink, width, height));
}

void TJPEGImage::Draw(HDC dc, int x, int y, const RECT& clip, int dpi) {
    Rendition* r = nullptr;
    for (Rendition& each : renditions_)
        if (each.dpi == dpi) r = &each;
    if (!r) {
        // Kept even if the decoding fails: a broken picture raises from this
        // first paint, is reported, and draws nothing afterwards.
        renditions_.push_back({dpi, {}, false});
        r = &renditions_.back();
        if (Streams(dpi)) r->pending = true;
        else r->pixels = Render(dpi);
    }
    TSavedDC saved(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    if (r->pending) {
        try {
            Stream(dc, x, y, dpi);
        } catch (...) {
            r->pending = false;
            throw;
        }
        return;
    }
    const TPixels& p = r->pixels;
    if (!p.Empty()) BlitRows(dc, x, y, p.Width(), p.Height(), p.Row(0));
}

void TJPEGImage::Settle() {
    for (Rendition& r : renditions_) {
        if (!r.pending) continue;
        r.pending = false;
        r.pixels = Render(r.dpi);
    }
}
