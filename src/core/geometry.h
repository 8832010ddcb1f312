// Placement, hit-testing and pointer choice for windows and their controls.
#pragma once

#include <vector>

namespace ke {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool Contains(int x, int y) const {
        return left <= x && x < left + width && top <= y && y < top + height;
    }
};

// The layout is made for 96 dots per inch. A length at another density,
// rounded as Win32's MulDiv(value, dpi, 96) rounds: halves away from zero.
int Scale(int value, int dpi);
Bounds Scale(const Bounds& b, int dpi);

// Top-left corner that centres a window of the given outer size on a screen,
// never negative.
Point CentreOnScreen(int screenWidth, int screenHeight, int width, int height);

// The top-left corner nearest to the given one at which a window of the
// given outer size lies inside the area; where it is larger than the area,
// its top-left corner is the area's, so its caption bar stays in reach.
Point KeepInside(Point at, int width, int height, const Bounds& area);

// The density to lay a window out at on a screen of the given density: that
// density, unless the outer size there (the client area laid out at it plus
// the frame as the screen draws it) would not fit the work area; then the
// largest density at which it fits, but never below 96, the size the layout
// and its pictures were made for. A screen below 96 dpi keeps its own
// density, fitting or not.
int FitDpi(int dpi, Point designClient, Point frame, Point workArea);

// The viewer's place: 75 pixels (at 96 dpi) right of and below the main
// window's corner.
Point PlaceBeside(int mainLeft, int mainTop, int dpi);

// What hit-testing needs of a control.
struct HitInfo {
    Bounds bounds;
    bool visible = true;
    bool enabled = true;
    int cursor = 0;  // the control's pointer shape, opaque here
};

// Index of the topmost (last) visible, enabled control holding the point,
// or -1.
int HitTest(const std::vector<HitInfo>& controls, int x, int y);

// The pointer shape over the point: the captured control's while one holds
// the mouse, else the hit control's, else the fallback.
int CursorAt(const std::vector<HitInfo>& controls, int x, int y, int captured, int fallback);

// The smallest client size, from the origin, that holds every visible control.
Point FitClient(const std::vector<HitInfo>& controls);

}  // namespace ke
