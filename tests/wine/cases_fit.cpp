// The handbook on a screen too small for its density's size: both windows
// take the one largest scale at which the main window fits the work area.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "harness.h"
#include "pixels.h"

using namespace kt;

namespace {

// The first or the last pixel of a rectangle: both must belong to a zone
// of the fitted size, and the first one lies outside the zone of any
// larger size.
POINT Corner(const RECT& r, bool last) { return last ? POINT{r.right - 1, r.bottom - 1} : POINT{r.left, r.top}; }

bool Inside(const RECT& r, const RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

// A click on one pixel of a window's client area. The pointer is warped
// there once more first: a warp that X echoes late would put it back.
void ClickPixel(HWND form, POINT at) {
    const POINT s = ClientToScreenPt(form, at.x, at.y);
    MoveTo(s.x, s.y);
    Pause(60);
    Click(s.x, s.y);
}

// The picture is drawn at the layout's scale: every bright pixel of a
// drawn caption near its zone lies inside the zone, and there are some.
bool CaptionInZone(HWND form, const Zone& z, int dpi) {
    const RECT zone = ScaledZone(z, dpi);
    const int margin = S(14, dpi);
    const RECT around = {zone.left - margin, zone.top - margin, zone.right + margin, zone.bottom + margin};
    const POINT origin = ClientToScreenPt(form, around.left, around.top);
    const Picture shot = GrabScreen(origin.x, origin.y, around.right - around.left, around.bottom - around.top);
    const SIZE client = ClientSize(form);
    RECT ink = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (int y = 0; y < shot.height && around.top + y < client.cy; ++y)
        for (int x = 0; x < shot.width && around.left + x < client.cx; ++x)
            if (Luma(shot.At(x, y)) > 200) {
                ink.left = std::min<LONG>(ink.left, around.left + x);
                ink.top = std::min<LONG>(ink.top, around.top + y);
                ink.right = std::max<LONG>(ink.right, around.left + x + 1);
                ink.bottom = std::max<LONG>(ink.bottom, around.top + y + 1);
            }
    const bool inside = ink.right > ink.left && ink.left >= zone.left && ink.top >= zone.top &&
                        ink.right <= zone.right && ink.bottom <= zone.bottom;
    if (!inside)
        Note("  caption of " + Narrow(z.name) + ": ink " + (ink.right > ink.left ? ShowRect(ink) : "none") +
             ", zone " + ShowRect(zone));
    return inside;
}

// The picture's pixels shown at a point of a window's client area, every one
// as it has them, within the area given; polled until the paint is there.
bool ShowsShrunkArt(HWND form, POINT at, SIZE area, const Picture& art, const char* what) {
    if (art.rgb.empty()) {
        Note("  no expected pixels for the " + std::string(what));
        return false;
    }
    const POINT o = ClientToScreenPt(form, at.x, at.y);
    const int w = std::min<int>(art.width, area.cx), h = std::min<int>(art.height, area.cy);
    int most = 256;
    const bool same = WaitUntil([&] { return (most = MaxDifference(GrabScreen(o.x, o.y, w, h), art, w, h)) == 0; });
    if (!same) Note("  " + std::string(what) + ": largest difference from the shrunk art " + Show(most) + ", wanted 0");
    return same;
}

}  // namespace

// At the prefix's density (--dpi) on a screen too small for it: the main
// window inside the work area with the picture's shape, centred; the zones,
// the viewer, its offset, the text area, its font, the close picture and the
// exit zone all at the fitted size.
void CaseFit() {
    const int screen = opt.dpi;
    App a;
    a.Launch(WithDocuments(L"fit"));
    const RECT work = WorkArea(a.form1);
    const int dpi = FittedDpi(a.form1, screen);
    Note("  " + Show(screen) + " dpi on a work area of " + ShowRect(work) + ": laid out at " + Show(dpi) +
         ", main window " + ShowRect(WindowRect(a.form1)));
    CHECK(dpi < screen);  // else this screen tests nothing

    WAIT_EQ(ClientSize(a.form1).cx, (long)S(657, dpi));
    WAIT_EQ(ClientSize(a.form1).cy, (long)S(495, dpi));
    WAIT_EQ(ClientSize(a.form2).cx, (long)S(502, dpi));
    WAIT_EQ(ClientSize(a.form2).cy, (long)S(361, dpi));
    const SIZE client = ClientSize(a.form1);
    CHECK(std::abs(client.cx * 495 - client.cy * 657) <= (657 + 495) / 2);  // the picture's shape, to a pixel
    const RECT main = WindowRect(a.form1);
    CHECK(Inside(main, work));
    // Centred on the display, which here is all work area.
    const long w = main.right - main.left, h = main.bottom - main.top;
    CHECK(WaitPlaced(a.form1, std::max(0L, (GetSystemMetrics(SM_CXSCREEN) - w) / 2),
                     std::max(0L, (GetSystemMetrics(SM_CYSCREEN) - h) / 2)));
    Pause(300);  // the first paint

    for (const Zone& z : kZones) CHECK(CaptionInZone(a.form1, z, dpi));
    Screenshot("fit-" + std::to_string(screen) + "-main");
    // Every pixel as the rule makes it at this density: the art drawn for the
    // nearest density up, decoded and shrunk by the tests' own resampler.
    Note("  pictures from the art drawn for " + Show(ArtFor(dpi)) + " dpi");
    CHECK(ShowsShrunkArt(a.form1, {0, 0}, client, ArtAt(opt.sourceDir, L"fokep", dpi), "main picture"));

    int n = 0;
    for (const Command& c : kCommands) {
        const bool last = n++ >= 2;
        const POINT at = Corner(ScaledZone(ZoneByName(c.zone), dpi), last);
        ClickPixel(a.form1, at);
        const bool shown = WaitUntil([&] { return IsWindowVisible(a.form2) && Text(a.form2) == c.caption; });
        if (!shown)
            Note("  after a click on " + Narrow(c.zone) + " at " + Show(at.x) + "," + Show(at.y) + ": the viewer " +
                 (IsWindowVisible(a.form2) ? "shown" : "hidden") + ", caption " + Show(Text(a.form2)) +
                 ", wanted it shown with " + Show(std::wstring(c.caption)));
        CHECK(shown);
        CHECK(WaitPlaced(a.form2, main.left + S(75, dpi), main.top + S(75, dpi)));
        CHECK(Inside(WindowRect(a.form2), work));
        if (&c == &kCommands[0]) {
            const RECT want = ScaledRect(9, 4, 480, 317, dpi);
            const bool placed = WaitUntil([&] {
                const RECT got = InClient(a.form2, a.Memo());
                return EqualRect(&want, &got) != 0;
            });
            if (!placed) Note("  text area at " + ShowRect(InClient(a.form2, a.Memo())) + ", wanted " + ShowRect(want));
            CHECK(placed);
            // The font follows the same scale: a line is at least its
            // character height and well under that of the screen's density.
            const int line = LineHeight(a.Memo());
            Note("  line height " + Show(line));
            CHECK(line >= S(13, dpi) && line < S(13, dpi) * 4 / 3);
            // The close picture the same way, clipped to its control.
            const RECT at = ScaledRect(184, 328, 145, 25, dpi);
            CHECK(ShowsShrunkArt(a.form2, {at.left, at.top}, {at.right - at.left, at.bottom - at.top},
                                 ArtAt(opt.sourceDir, L"bezar", dpi), "close picture"));
            Screenshot("fit-" + std::to_string(screen) + "-viewer");
        }
        const POINT close = Corner(ScaledRect(184, 328, 145, 25, dpi), last);
        ClickPixel(a.form2, close);
        const bool hidden = WaitUntil([&] { return !IsWindowVisible(a.form2); });
        if (!hidden) Note("  close picture at " + Show(close.x) + "," + Show(close.y) + " did not hide the viewer");
        CHECK(hidden);
    }

    const POINT exit = Corner(ScaledZone(ZoneByName(L"kilepes"), dpi), false);
    ClickPixel(a.form1, exit);
    ExpectExit(a.p, "exit zone");
}

namespace {

// Where a window of SIZE goes on one axis of a work area FROM to TO, once
// centred on the screen at CENTRED: moved as little as it must to lie inside,
// or at the work area's edge when it is larger.
long KeptInside(long centred, long size, long from, long to) {
    if (size > to - from) return from;
    return std::min(std::max(centred, from), to - size);
}

}  // namespace

// A work area smaller than the screen, as Windows' taskbar leaves: a band
// along the bottom, then along the top, at the prefix's density (--dpi) on
// its screen. The layout fits the work area, and the main window, centred on
// the screen, is moved inside it, or where it is larger, to its corner.
void CaseWorkArea() {
    const int screen = opt.dpi;
    for (const bool atTop : {false, true}) {
        TaskbarBand taskbar(atTop, S(40, screen));
        if (!taskbar.Taken()) Skip("a program started here keeps the whole screen as its work area");
        const RECT work = taskbar.Work();
        App a;
        a.Launch(WithDocuments(L"workarea"));
        const int dpi = FittedDpi(a.form1, screen);
        WAIT_EQ(ClientSize(a.form1).cx, (long)S(657, dpi));
        WAIT_EQ(ClientSize(a.form1).cy, (long)S(495, dpi));
        const RECT outer = WindowRect(a.form1);
        const long w = outer.right - outer.left, h = outer.bottom - outer.top;
        const bool larger = w > work.right - work.left || h > work.bottom - work.top;
        Note("  " + Show(screen) + " dpi, band " + ShowRect(taskbar.Band()) + ", work area " + ShowRect(work) +
             ": laid out at " + Show(dpi) + ", main window " + Show(w) + "x" + Show(h));
        const long x = KeptInside(std::max(0L, (GetSystemMetrics(SM_CXSCREEN) - w) / 2), w, work.left, work.right);
        const long y = KeptInside(std::max(0L, (GetSystemMetrics(SM_CYSCREEN) - h) / 2), h, work.top, work.bottom);
        CHECK(WaitPlaced(a.form1, x, y));
        const RECT main = WindowRect(a.form1);
        if (larger) {
            CHECK_EQ(main.left, work.left);
            CHECK_EQ(main.top, work.top);
        } else {
            CHECK(Inside(main, work));
        }
        Pause(300);  // the first paint
        Screenshot("workarea-" + std::to_string(screen) + "-" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) +
                   (atTop ? "-top" : "-bottom"));
        // The zones are laid out at the same scale: the exit zone's first
        // pixel ends the program, where it is in the work area (the band
        // lies over the rest).
        const POINT exit = Corner(ScaledZone(ZoneByName(L"kilepes"), dpi), false);
        const POINT seen = ClientToScreenPt(a.form1, exit.x, exit.y);
        if (PtInRect(&work, seen))
            ClickPixel(a.form1, exit);
        else
            PostMessageW(a.form1, WM_CLOSE, 0, 0);
        ExpectExit(a.p, "exit zone or close");
    }
}
