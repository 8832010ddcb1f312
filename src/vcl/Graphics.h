// Colours, fonts and pictures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "Classes.h"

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

// A JPEG picture kept in the program's resources, with an optional copy
// drawn at twice the size for higher screen densities. At 96 dpi the picture
// is shown as it is; at another density it is shown at its size scaled as
// the layout is, resampled once from the larger copy. Each density's pixels
// are made the first time the picture is drawn at it, and kept.
class TJPEGImage : public TObject {
public:
    // Raises if a resource is missing, so a broken build fails at start-up.
    explicit TJPEGImage(const char* resourceName, const char* resourceName2x = nullptr);
    // Its size at a density: the 96-dpi size, scaled.
    SIZE SizeAt(int dpi) const;
    // Draws at the density's natural size with its top-left corner at x, y,
    // inside the clip rectangle only.
    void Draw(HDC dc, int x, int y, const RECT& clip, int dpi = 96);

private:
    struct Resource {
        const unsigned char* data = nullptr;
        DWORD size = 0;
        int width = 0, height = 0;
    };
    struct Rendition {
        int dpi;
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;  // top-down BGRX; empty if it failed
    };
    static Resource Find(const char* name);
    const Rendition& RenditionAt(int dpi);

    Resource base_, large_;
    int width_ = 0;
    int height_ = 0;
    std::vector<Rendition> renditions_;
};

// Decodes JPEG data to top-down BGRX pixels, resampled to width x height
// unless that is the natural size. Raises if it cannot.
std::vector<uint32_t> DecodeJpeg(const unsigned char* data, size_t size, int width, int height);
