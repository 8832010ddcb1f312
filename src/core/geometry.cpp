/*
 * Does the integer arithmetic that places, sizes and hit-tests windows and their controls. The
 * functions keep no state, so a result depends on the arguments alone. Lengths go through the
 * one-value Scale, so the density FitDpi tries and the offset PlaceBeside adds round alike.
 */
#include "geometry.h"

#include <algorithm>

namespace ke {

Point CentreOnScreen(int screenWidth, int screenHeight, int width, int height) {
    // C++ division truncates toward zero, as the placement rule wants.
    return {std::max(0, (screenWidth - width) / 2), std::max(0, (screenHeight - height) / 2)};
}

Point KeepInside(Point at, int width, int height, const Bounds& area) {
    // The max has to be the outer step: with an area 1000 wide from 0 and a window 1200 wide, min
    // gives -200 and max brings it back to 0.
    const int x = std::max(area.left, std::min(at.x, area.left + area.width - width));
    const int y = std::max(area.top, std::min(at.y, area.top + area.height - height));
    return {x, y};
}

int FitDpi(int dpi, Point designClient, Point frame, Point workArea) {
    // Scale rounds, so the largest fitting density is found by trying each,
    // from the screen's down: at most a few hundred steps of arithmetic.
    for (int d = dpi; d > 96; --d)
        if (Scale(designClient.x, d) + frame.x <= workArea.x && Scale(designClient.y, d) + frame.y <= workArea.y)
            return d;
    return std::min(dpi, 96);
}

int Scale(int value, int dpi) {
    // Widened before multiplying, so the product cannot overflow an int. Adding 48, half of 96,
    // rounds to nearest; the sign is taken out first because division truncates: 1 at 144 dpi
    // gives 192 / 96 = 2, and -1 gives -2.
    const long long p = static_cast<long long>(value) * dpi;
    return static_cast<int>(p >= 0 ? (p + 48) / 96 : -((-p + 48) / 96));
}

Bounds Scale(const Bounds& b, int dpi) {
    return {Scale(b.left, dpi), Scale(b.top, dpi), Scale(b.width, dpi), Scale(b.height, dpi)};
}

Point PlaceBeside(int mainLeft, int mainTop, int dpi) {
    const int offset = Scale(75, dpi);
    return {mainLeft + offset, mainTop + offset};
}

int HitTest(const std::vector<HitInfo>& controls, int x, int y) {
    for (int i = static_cast<int>(controls.size()) - 1; i >= 0; --i) {
        const HitInfo& c = controls[i];
        if (c.visible && c.enabled && c.bounds.Contains(x, y)) return i;
    }
    return -1;
}

int CursorAt(const std::vector<HitInfo>& controls, int x, int y, int captured, int fallback) {
    int i = captured >= 0 && captured < static_cast<int>(controls.size()) ? captured
                                                                          : HitTest(controls, x, y);
    // A captured control keeps its pointer even while hidden or disabled; a captured index outside
    // the list counts as no capture.
    if (i < 0 || controls[i].cursor == 0) return fallback;
    return controls[i].cursor;
}

Point FitClient(const std::vector<HitInfo>& controls) {
    Point size;
    for (const HitInfo& c : controls) {
        if (!c.visible) continue;
        size.x = std::max(size.x, c.bounds.left + c.bounds.width);
        size.y = std::max(size.y, c.bounds.top + c.bounds.height);
    }
    return size;
}

}  // namespace ke
