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

// A JPEG picture kept in the program's resources. It is decoded the first
// time it is drawn and the pixels are kept.
class TJPEGImage : public TObject {
public:
    // Raises if the resource is missing, so a broken build fails at start-up.
    explicit TJPEGImage(const char* resourceName);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Draws at natural size with its top-left corner at x, y, inside the
    // clip rectangle only.
    void Draw(HDC dc, int x, int y, const RECT& clip);

private:
    void Decode();

    const unsigned char* data_ = nullptr;
    DWORD size_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool decoded_ = false;
    std::vector<uint32_t> pixels_;  // top-down BGRX
};
