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

// Where a decode's rows go. It is told the decoded size first, and may end
// the decode there: anything but ok is the decode's result, and ok with no
// rows wanted ends it at the header.
class RowSink {
public:
    virtual Decoded Start(int width, int height) = 0;
    virtual bool WantsRows() const { return true; }
    // Points rows[0] to rows[count - 1] at where rows first on are to go.
    virtual void Place(int first, int count, JSAMPROW* rows) = 0;
    // Those rows, now decoded.
    virtual void Took(int count, const JSAMPROW* rows) = 0;

protected:
    ~RowSink() = default;
};

// Decodes at scale/8 (1 to 8) to top-down BGRX, a strip of rows at a time,
// into sink. libjpeg's faults jump back here (JpegError): no C++ object may
// live between the jump and this frame, so the sink, which the job's caller
// made, is only called between libjpeg's calls.
Decoded Decode(const unsigned char* data, size_t size, int scale, RowSink& sink) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    UseJpegError(cinfo, error);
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
    const int height = static_cast<int>(cinfo.output_height);
    const Decoded started = sink.Start(static_cast<int>(cinfo.output_width), height);
    if (started == Decoded::ok && sink.WantsRows()) {
        jpeg_start_decompress(&cinfo);
        JSAMPROW rows[kStripRows];
        while (static_cast<int>(cinfo.output_scanline) < height) {
            const int first = static_cast<int>(cinfo.output_scanline);
            const int count = std::min(kStripRows, height - first);
            sink.Place(first, count, rows);
            const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
            sink.Took(static_cast<int>(got), rows);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return started;
}

// The picture's full size, from its header alone.
Decoded ReadSize(const unsigned char* data, size_t size, int& width, int& height) {
    class Size final : public RowSink {
    public:
        Size(int& w, int& h) : w_(w), h_(h) {}
        Decoded Start(int w, int h) override {
            w_ = w;
            h_ = h;
            return Decoded::ok;
        }
        bool WantsRows() const override { return false; }
        void Place(int, int, JSAMPROW*) override {}
        void Took(int, const JSAMPROW*) override {}

    private:
        int& w_;
        int& h_;
    } sink(width, height);
    return Decode(data, size, 8, sink);
}

// Decodes at scale/8 into pixels, which it allocates at the decoded size.
Decoded DecodeWhole(const unsigned char* data, size_t size, int scale, TPixels& pixels) {
    class Whole final : public RowSink {
    public:
        explicit Whole(TPixels& p) : p_(p) {}
        Decoded Start(int w, int h) override { return p_.Allocate(w, h) ? Decoded::ok : Decoded::noMemory; }
        void Place(int first, int count, JSAMPROW* rows) override {
            for (int i = 0; i < count; ++i) rows[i] = reinterpret_cast<JSAMPROW>(p_.Row(first + i));
        }
        void Took(int, const JSAMPROW*) override {}

    private:
        TPixels& p_;
    } sink(pixels);
    return Decode(data, size, scale, sink);
}

// Decodes at scale/8, a strip of rows at a time, into strip (kStripRows rows
// of the decoded width, which the caller holds) and on to resampler. A
// decoded size other than expected is a broken picture.
Decoded DecodeStreamed(const unsigned char* data, size_t size, int scale, ke::PictureSize expected, uint32_t* strip,
                       ke::RowResampler& resampler) {
    class Streamed final : public RowSink {
    public:
        Streamed(ke::PictureSize e, uint32_t* s, ke::RowResampler& r) : expected_(e), strip_(s), resampler_(r) {}
        Decoded Start(int w, int h) override {
            return w == expected_.width && h == expected_.height ? Decoded::ok : Decoded::broken;
        }
        void Place(int, int count, JSAMPROW* rows) override {
            for (int i = 0; i < count; ++i)
                rows[i] = reinterpret_cast<JSAMPROW>(strip_ + static_cast<size_t>(i) * expected_.width);
        }
        void Took(int count, const JSAMPROW* rows) override {
            for (int i = 0; i < count; ++i) resampler_.Add(reinterpret_cast<const uint32_t*>(rows[i]));
        }

    private:
        ke::PictureSize expected_;
        uint32_t* strip_;
        ke::RowResampler& resampler_;
    } sink(expected, strip, resampler);
    return Decode(data, size, scale, sink);
}

void RaiseIfFailed(Decoded result) {
    switch (result) {
        case Decoded::ok: return;
        case Decoded::noMemory: throw std::bad_alloc();
        case Decoded::broken: break;
    }
    throw Exception(L"Cannot decode picture");
}

// False when nothing was drawn.
bool Blit(HDC dc, int x, int y, const TPixels& pixels) {
    const int width = pixels.Width(), count = pixels.Height();
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -count;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return SetDIBitsToDevice(dc, x, y, width, count, 0, 0, 0, count, pixels.Row(0), &bmi, DIB_RGB_COLORS) != 0;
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

// The one decoding at a density. A decode of another size is resampled a
// strip of rows at a time, as it comes, so only the kept pixels are ever
// whole.
TPixels TJPEGImage::DecodeAt(int dpi) {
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
    return pixels;
}

// Drawn in one call, as Wine's calls cost more than drawing strips still in
// the cache saves. A drawing that fails is a failed paint: the pixels are
// kept, and the next paint draws them.
bool TJPEGImage::Draw(HDC dc, int x, int y, const RECT& clip, int dpi) {
    TSavedDC saved(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    if (dpi == keptDpi_ && !kept_.Empty()) return Blit(dc, x, y, kept_);
    // One density is kept: the pixels of the one before go first. A decode
    // that fails (short of memory, say) is tried again at the next paint;
    // only the first failure is raised, so that it is reported once.
    Keep({});
    keptDpi_ = dpi;
    try {
        Keep(DecodeAt(dpi));
    } catch (...) {
        if (failureRaised_) return false;
        failureRaised_ = true;
        throw;
    }
    failureRaised_ = false;
    return Blit(dc, x, y, kept_);
}
