// Colours, fonts and pictures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes.h"
#include "core/picture.h"

// Low byte red, then green, then blue; the top byte set marks a system colour.
using TColor = int32_t;
constexpr TColor clBtnFace = static_cast<TColor>(0xFF000000u | COLOR_BTNFACE);
constexpr TColor clWindow = static_cast<TColor>(0xFF000000u | COLOR_WINDOW);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000000u | COLOR_WINDOWTEXT);
constexpr TColor clWhite = 0xFFFFFF;

COLORREF ColorToRGB(TColor color);

struct TFontDescription {
    const char* Name = "MS Sans Serif";
    int Height = -11;
    TColor Color = clWindowText;
    int Charset = DEFAULT_CHARSET;
};

// Saves a device context's state and puts it back however the scope ends.
class TSavedDC {
public:
    explicit TSavedDC(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
    ~TSavedDC() {
        if (saved_) RestoreDC(dc_, saved_);
    }
    TSavedDC(const TSavedDC&) = delete;
    TSavedDC& operator=(const TSavedDC&) = delete;

private:
    HDC dc_;
    int saved_;
};

// Top-down BGRX pixels. They are not cleared when made, as the decoder
// writes every one: for a 192-dpi picture that saves a millisecond.
class TPixels {
public:
    bool Allocate(int width, int height);  // false when out of memory
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return !data_; }
    uint32_t* Row(int y) { return data_.get() + static_cast<size_t>(y) * width_; }
    const uint32_t* Row(int y) const { return data_.get() + static_cast<size_t>(y) * width_; }
    std::vector<uint32_t> Vector() const;

private:
    std::unique_ptr<uint32_t[]> data_;
    int width_ = 0, height_ = 0;
};

// A JPEG picture kept in the program's resources, drawn for several screen
// densities: NAME at 96 dpi, and where they exist NAME125, NAME150, NAME175
// (120, 144, 168 dpi), the 2x one (192) and NAME3X (288). At a density the
// picture is shown at its 96-dpi size scaled as the layout is: the art drawn
// for that size where there is one, else the one that decodes to the fewest
// pixels no fewer than needed (libjpeg's DCT scaling, at n/8), shrunk to the
// size. Each density's pixels are made the first time the picture is drawn
// at it, and kept.
class TJPEGImage : public TObject {
public:
    // Raises if a resource is missing, so a broken build fails at start-up.
    explicit TJPEGImage(const char* resourceName, const char* resourceName2x = nullptr);
    // Its size at a density: the 96-dpi size, scaled.
    SIZE SizeAt(int dpi) const;
    // Draws at the density's natural size with its top-left corner at x, y,
    // inside the clip rectangle only.
    void Draw(HDC dc, int x, int y, const RECT& clip, int dpi = 96);
    // The pixels at a density, top-down BGRX, made afresh. Raises if the
    // picture cannot be decoded.
    TPixels Render(int dpi) const;
    // Keeps the pixels of the densities drawn so far straight from the
    // decoder. Done when the program is idle: the first paint at a density
    // goes to the screen strip by strip and waits for no memory of the
    // picture's size, which costs as much as the decoding (Wine maps and
    // faults it in page by page).
    void Settle();

private:
    struct Resource {
        const unsigned char* data = nullptr;
        DWORD size = 0;
        int width = 0, height = 0;
    };
    struct Rendition {
        int dpi;
        TPixels pixels;        // empty if it failed
        bool pending = false;  // drawn from the decoder until Settle
    };
    static bool Find(const char* name, Resource& r);
    ke::DecodeChoice Choose(int dpi) const;
    bool AsEarlier(const ke::DecodeChoice& c, int dpi) const;
    bool Streams(int dpi) const;
    void Stream(HDC dc, int x, int y, int dpi) const;

    std::vector<Resource> art_;  // smallest first; the 96-dpi one is the first
    int width_ = 0;
    int height_ = 0;
    std::vector<Rendition> renditions_;
};

// Decodes JPEG data at scale/8 (1 to 8; libjpeg's DCT scaling). Raises if
// it cannot.
TPixels DecodeJpeg(const unsigned char* data, size_t size, int scale);
