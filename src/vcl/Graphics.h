// Colours, fonts and pictures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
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

private:
    std::unique_ptr<uint32_t[]> data_;
    int width_ = 0, height_ = 0;
};

// A picture drawn for several screen densities: the resource type Name
// holds one JPEG for each density of Densities, numbered by it. One of them
// is 96.
struct TPictureSet {
    const char* Name = nullptr;
    std::span<const int> Densities;
};

// What the pictures hold decoded, over all of them.
struct TPictureMemory {
    long Sets = 0;   // one per picture and density
    long Bytes = 0;
    long Peak = 0;   // the most Sets ever, counting one being decoded
};

// A JPEG picture kept in the program's resources, drawn for several screen
// densities. At a density the picture is shown at its 96-dpi size scaled as
// the layout is: the art drawn for that size where there is one, else the
// nearest larger art (ke::ChooseDecode), shrunk. It is decoded the first time
// it is drawn at a density, and those pixels are kept for later paints until
// it is drawn at another density.
class TJPEGImage : public TObject {
public:
    // Raises if any member of the set is missing or is no JPEG, so a broken
    // build fails at start-up.
    explicit TJPEGImage(const TPictureSet& set);
    ~TJPEGImage() override;
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;
    // Its size at a density: the 96-dpi size, scaled.
    SIZE SizeAt(int dpi) const;
    // Draws at the density's natural size with its top-left corner at x, y,
    // inside the clip rectangle only, decoding it first if it holds no
    // pixels for that density. False when it drew nothing: the decode
    // failed (the first failure raises, later ones do not until one works,
    // and each later call tries the decode again), or the drawing did (the
    // next call draws the pixels kept).
    bool Draw(HDC dc, int x, int y, const RECT& clip, int dpi = 96);
    // The density of the art a density is decoded from.
    int SourceDpi(int dpi) const { return art_[Choose(dpi).source].dpi; }
    // How many times it has been decoded.
    int Decodes() const { return decodes_; }
    static TPictureMemory Held();
    // Decodes tried, over all pictures, failed ones too.
    static long DecodesTried();

private:
    struct Art {
        int dpi = 0;
        const unsigned char* data = nullptr;
        DWORD size = 0;
        int width = 0, height = 0;
    };
    ke::DecodeChoice Choose(int dpi) const;
    void Keep(TPixels pixels);
    TPixels DecodeAt(int dpi);

    std::vector<Art> art_;  // smallest first
    int width_ = 0;
    int height_ = 0;
    int keptDpi_ = 0;  // 0: none drawn yet
    TPixels kept_;     // empty if that density's decoding failed
    int decodes_ = 0;
    bool failureRaised_ = false;  // since the last decode that worked
};
