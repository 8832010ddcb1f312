#include "Graphics.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "JpegError.h"
#ifdef KE_TEST_HOOKS
#include "TestHooks.h"
#endif

#include "core/geometry.h"
#include "core/picture.h"

COLORREF ColorToRGB(TColor color) {
    if (static_cast<uint32_t>(color) & 0xFF000000u) return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color);
}

namespace {

enum class Decoded { ok, broken, noMemory };

// The most rows one call to the decoder makes.
constexpr int kStripRows = 16;

// Starts a decode at scale/8 (1 to 8) to top-down BGRX: cinfo's output size
// is then the decoded size. Each job below calls it once it has set where
// libjpeg's errors jump back to (JpegError), and no C++ object lives between
// that jump and its target but those the job's caller made.
void Begin(jpeg_decompress_struct& cinfo, const unsigned char* data, size_t size, int scale) {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = static_cast<unsigned>(scale);
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&cinfo);
}

// The picture's full size, from its header alone.
Decoded ReadSize(const unsigned char* data, size_t size, int& width, int& height) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    UseJpegError(cinfo, error);
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::broken;
    }
    Begin(cinfo, data, size, 8);
    width = static_cast<int>(cinfo.output_width);
    height = static_cast<int>(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    return Decoded::ok;
}

// Decodes at scale/8 into pixels, which it allocates at the decoded size.
Decoded DecodeWhole(const unsigned char* data, size_t size, int scale, TPixels& pixels) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    UseJpegError(cinfo, error);
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::broken;
    }
    Begin(cinfo, data, size, scale);
    if (!pixels.Allocate(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height))) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::noMemory;
    }
    jpeg_start_decompress(&cinfo);
    JSAMPROW rows[kStripRows];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        const int count = std::min(kStripRows, static_cast<int>(cinfo.output_height) - first);
        for (int i = 0; i < count; ++i) rows[i] = reinterpret_cast<JSAMPROW>(pixels.Row(first + i));
        jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return Decoded::ok;
}

// Decodes at scale/8, a strip of rows at a time, into strip (kStripRows rows
// of the decoded width, which the caller holds) and on to resampler. A
// decoded size other than expected is a broken picture.
Decoded DecodeStreamed(const unsigned char* data, size_t size, int scale, ke::PictureSize expected, uint32_t* strip,
                       ke::RowResampler& resampler) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    UseJpegError(cinfo, error);
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::broken;
    }
    Begin(cinfo, data, size, scale);
    const int width = static_cast<int>(cinfo.output_width);
    if (width != expected.width || static_cast<int>(cinfo.output_height) != expected.height) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded::broken;
    }
    jpeg_start_decompress(&cinfo);
    JSAMPROW rows[kStripRows];
    for (int i = 0; i < kStripRows; ++i) rows[i] = reinterpret_cast<JSAMPROW>(strip + static_cast<size_t>(i) * width);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int count = std::min(kStripRows, static_cast<int>(cinfo.output_height - cinfo.output_scanline));
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
        for (JDIMENSION i = 0; i < got; ++i) resampler.Add(reinterpret_cast<const uint32_t*>(rows[i]));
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

TPictureMemory g_held;
long g_decodesTried = 0;

#ifdef KE_TEST_HOOKS
// The test build fails its first allocations of pixels, as a machine short
// of memory would, as many as its environment says.
bool FailThisAllocation() {
    static int left = [] {
        wchar_t count[16] = {};
        return GetEnvironmentVariableW(kTestFailedDecodes, count, 16) ? _wtoi(count) : 0;
    }();
    if (left <= 0) return false;
    --left;
    return true;
}
#endif

}  // namespace

bool TPixels::Allocate(int w, int h) {
#ifdef KE_TEST_HOOKS
    if (FailThisAllocation()) {
        data_.reset();
        width_ = height_ = 0;
        return false;
    }
#endif
    data_.reset(new (std::nothrow) uint32_t[static_cast<size_t>(w) * h]);
    if (data_) g_held.Peak = std::max(g_held.Peak, g_held.Sets + 1);
    width_ = data_ ? w : 0;
    height_ = data_ ? h : 0;
    return data_ != nullptr;
}

std::vector<uint32_t> TPixels::Vector() const {
    return std::vector<uint32_t>(data_.get(), data_.get() + static_cast<size_t>(width_) * height_);
}

TJPEGImage::TJPEGImage(const TPictureSet& set) {
    HMODULE module = GetModuleHandleW(nullptr);
    for (int dpi : set.Densities) {
        const AnsiString which = AnsiString(set.Name) + " at " + std::to_string(dpi) + " dpi";
        HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(dpi), set.Name);
        HGLOBAL res = info ? LoadResource(module, info) : nullptr;
        Art a;
        a.dpi = dpi;
        a.data = res ? static_cast<const unsigned char*>(LockResource(res)) : nullptr;
        a.size = info ? SizeofResource(module, info) : 0;
        if (!a.data || !a.size) throw Exception("Picture resource missing: " + which);
        if (ReadSize(a.data, a.size, a.width, a.height) != Decoded::ok)
            throw Exception("Picture resource is not a JPEG image: " + which);
        art_.push_back(a);
    }
    std::stable_sort(art_.begin(), art_.end(), [](const Art& a, const Art& b) {
        return static_cast<long long>(a.width) * a.height < static_cast<long long>(b.width) * b.height;
    });
    const auto base = std::find_if(art_.begin(), art_.end(), [](const Art& a) { return a.dpi == 96; });
    if (base == art_.end()) throw Exception(AnsiString("Picture resource missing: ") + set.Name + " at 96 dpi");
    width_ = base->width;
    height_ = base->height;
}

TJPEGImage::~TJPEGImage() { Keep({}); }

TPictureMemory TJPEGImage::Held() { return g_held; }

long TJPEGImage::DecodesTried() { return g_decodesTried; }

SIZE TJPEGImage::SizeAt(int dpi) const { return {ke::Scale(width_, dpi), ke::Scale(height_, dpi)}; }

ke::DecodeChoice TJPEGImage::Choose(int dpi) const {
    const SIZE size = SizeAt(dpi);
    std::vector<ke::PictureSize> sizes;
    for (const Art& a : art_) sizes.push_back({a.width, a.height});
    return ke::ChooseDecode(sizes, {size.cx, size.cy});
}

void TJPEGImage::Keep(TPixels pixels) {
    auto bytes = [](const TPixels& p) { return static_cast<long>(p.Width()) * p.Height() * 4; };
    if (!kept_.Empty()) {
        g_held.Sets--;
        g_held.Bytes -= bytes(kept_);
    }
    kept_ = std::move(pixels);
    if (!kept_.Empty()) {
        g_held.Sets++;
        g_held.Bytes += bytes(kept_);
        g_held.Peak = std::max(g_held.Peak, g_held.Sets);
    }
}

// The one decoding at a density, drawn at x, y once made: in one call, as
// Wine's calls cost more than drawing strips still in the cache saves. A
// decode of another size is resampled a strip of rows at a time, as it
// comes, so only the kept pixels are ever whole.
TPixels TJPEGImage::DecodeAndDraw(int dpi, HDC dc, int x, int y) {
    const SIZE size = SizeAt(dpi);
    const ke::DecodeChoice c = Choose(dpi);
    const Art& source = art_[c.source];
    TPixels pixels;
    ++decodes_;
    ++g_decodesTried;
    if (c.decoded.width == size.cx && c.decoded.height == size.cy) {
        RaiseIfFailed(DecodeWhole(source.data, source.size, c.scale, pixels));
    } else {
        if (!pixels.Allocate(size.cx, size.cy)) throw std::bad_alloc();
        std::vector<uint32_t> strip(static_cast<size_t>(c.decoded.width) * kStripRows);
        ke::RowResampler resampler(c.decoded, {size.cx, size.cy}, pixels.Row(0));
        RaiseIfFailed(DecodeStreamed(source.data, source.size, c.scale, c.decoded, strip.data(), resampler));
    }
    BlitRows(dc, x, y, pixels.Width(), pixels.Height(), pixels.Row(0));
    return pixels;
}

bool TJPEGImage::Draw(HDC dc, int x, int y, const RECT& clip, int dpi) {
    TSavedDC saved(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    if (dpi == keptDpi_ && !kept_.Empty()) {
        BlitRows(dc, x, y, kept_.Width(), kept_.Height(), kept_.Row(0));
        return true;
    }
    // One density is kept: the pixels of the one before go first. A decode
    // that fails (short of memory, say) is tried again at the next paint;
    // only the first failure is raised, so that it is reported once.
    Keep({});
    keptDpi_ = dpi;
    try {
        Keep(DecodeAndDraw(dpi, dc, x, y));
    } catch (...) {
        if (failureRaised_) return false;
        failureRaised_ = true;
        throw;
    }
    failureRaised_ = false;
    return true;
}
