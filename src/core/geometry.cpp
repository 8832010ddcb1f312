#include "geometry.h"

#include <algorithm>

namespace ke {

Point CentreOnScreen(int screenWidth, int screenHeight, int width, int height) {
    // C++ division truncates toward zero, as the placement rule wants.
    return {std::max(0, (screenWidth - width) / 2), std::max(0, (screenHeight - height) / 2)};
}

int Scale(int value, int dpi) {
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
