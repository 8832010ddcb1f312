// The handbook at a raised screen density, and a move to a monitor of
// another density.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "pixels.h"

using namespace kt;

namespace {

// The drawn caption's pixels: the bright ones around the zone, which must
// all lie inside it.
void CaptionInsideZone(HWND form, const Zone& z, int dpi) {
    const RECT zone = ScaledZone(z, dpi);
    const int margin = S(14, dpi);
    POINT origin = ClientToScreenPt(form, zone.left - margin, zone.top - margin);
    const int w = zone.right - zone.left + 2 * margin, h = zone.bottom - zone.top + 2 * margin;
    Picture shot = GrabScreen(origin.x, origin.y, w, h);
    // Only the client area: the exit zone lies near the window's frame.
    const SIZE client = ClientSize(form);
    RECT ink = {w, h, -1, -1};
    for (int y = 0; y < h && zone.top - margin + y < client.cy; ++y)
        for (int x = 0; x < w && zone.left - margin + x < client.cx; ++x)
            if (Luma(shot.At(x, y)) > 200) {
                ink.left = std::min<LONG>(ink.left, x);
                ink.top = std::min<LONG>(ink.top, y);
                ink.right = std::max<LONG>(ink.right, x + 1);
                ink.bottom = std::max<LONG>(ink.bottom, y + 1);
            }
    const bool found = ink.right > 0;
    const bool inside = found && ink.left >= margin && ink.top >= margin && ink.right <= w - margin &&
                        ink.bottom <= h - margin;
    if (!inside)
        Note("  caption of " + Narrow(z.name) + ": ink " + Show(ink.left - margin) + "," + Show(ink.top - margin) +
             " to " + Show(ink.right - margin) + "," + Show(ink.bottom - margin) + " in a zone of " +
             Show(zone.right - zone.left) + " x " + Show(zone.bottom - zone.top));
    CHECK(inside);
}

// The caption's plate as the window shows it, found by its frame's edges,
// lies on the zone: exactly at 96 dpi, within a pixel of each scaled edge at
// another density, where the art's lines fall between pixel centres. The
// search keeps short of the frames, 6 pixels around the exit plate.
bool PlateOnZone(HWND form, const Zone& z, int dpi) {
    const RECT zone = ScaledZone(z, dpi);
    const int margin = S(4, dpi), slack = dpi == 96 ? 0 : 1;
    const SIZE client = ClientSize(form);
    const RECT around = {std::max<LONG>(0, zone.left - margin), std::max<LONG>(0, zone.top - margin),
                         std::min<LONG>(client.cx, zone.right + margin), std::min<LONG>(client.cy, zone.bottom + margin)};
    const POINT o = ClientToScreenPt(form, around.left, around.top);
    RECT plate = {};
    const bool on = WaitUntil([&] {
        plate = FindPlate(GrabScreen(o.x, o.y, around.right - around.left, around.bottom - around.top),
                          zone.right - zone.left, zone.bottom - zone.top);
        if (IsRectEmpty(&plate)) return false;
        OffsetRect(&plate, around.left, around.top);
        return std::abs(plate.left - zone.left) <= slack && std::abs(plate.top - zone.top) <= slack &&
               std::abs(plate.right - zone.right) <= slack && std::abs(plate.bottom - zone.bottom) <= slack;
    }, 5000);
    if (!on)
        Note("  plate of " + Narrow(z.name) + " at " + Show(dpi) + " dpi: " +
             (IsRectEmpty(&plate) ? std::string("no frame found") : ShowRect(plate)) + ", zone " + ShowRect(zone));
    return on;
}

// Share of sample points where the screen shows the larger art at the same
// place, so the picture covers the whole client area.
double PictureCover(HWND form, const Picture& art2x, int dpi) {
    const SIZE client = ClientSize(form);
    POINT origin = ClientToScreenPt(form, 0, 0);
    Picture shot = GrabScreen(origin.x, origin.y, client.cx, client.cy);
    int matching = 0, all = 0;
    for (int y = 2; y < client.cy - 2; y += 7)
        for (int x = 2; x < client.cx - 2; x += 7) {
            const int ax = std::min(art2x.width - 1, x * 192 / dpi), ay = std::min(art2x.height - 1, y * 192 / dpi);
            matching += Near(shot.At(x, y), art2x.At(ax, ay), 40);
            ++all;
        }
    return all ? double(matching) / all : 0;
}

// Share of the region's pixels (every step-th in each direction) that the
// screen, grabbed at the window's client origin, shows as the picture has
// them there.
double MatchRegion(HWND form, const Picture& art, const RECT& r, int step) {
    if (art.rgb.empty() || r.right > art.width || r.bottom > art.height) return 0;
    POINT o = ClientToScreenPt(form, r.left, r.top);
    Picture shot = GrabScreen(o.x, o.y, r.right - r.left, r.bottom - r.top);
    long good = 0, all = 0;
    for (int y = 0; y < r.bottom - r.top; y += step)
        for (int x = 0; x < r.right - r.left; x += step, ++all) good += Near(shot.At(x, y), art.At(r.left + x, r.top + y));
    return all ? double(good) / all : 0;
}

// The art drawn for the density is what the window shows: every pixel of
// each caption (where resampled text would differ from text drawn at its
// size) and every third of the whole, polled until the first paint is there;
// then every pixel exactly as libjpeg-turbo decodes the art.
void ShowsDrawnArt(HWND form, const Picture& art, int dpi) {
    CHECK_EQ(art.width, S(657, dpi));
    CHECK_EQ(art.height, S(495, dpi));
    double whole = 0, worst = 0;
    const bool drawn = WaitUntil([&] {
        whole = MatchRegion(form, art, {0, 0, S(657, dpi), S(495, dpi)}, 3);
        worst = 1;
        for (const Zone& z : kZones) worst = std::min(worst, MatchRegion(form, art, ScaledZone(z, dpi), 1));
        return whole >= 0.995 && worst >= 0.99;
    }, 10000);
    if (!drawn)
        Note("  drawn art: whole " + std::to_string(whole) + ", worst caption " + std::to_string(worst) +
             ", wanted at least 0.995 and 0.99");
    CHECK(drawn);
    const POINT o = ClientToScreenPt(form, 0, 0);
    int most = 256;
    const bool same = WaitUntil([&] { return (most = MaxDifference(GrabScreen(o.x, o.y, art.width, art.height), art, art.width, art.height)) == 0; });
    if (!same) Note("  largest difference from the decoded art " + Show(most) + ", wanted 0");
    CHECK(same);
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Sizes and bounds that follow the density.
void CheckLayout(App& a, int dpi) {
    WAIT_EQ(ClientSize(a.form1).cx, (long)S(657, dpi));
    WAIT_EQ(ClientSize(a.form1).cy, (long)S(495, dpi));
    WAIT_EQ(ClientSize(a.form2).cx, (long)S(502, dpi));
    WAIT_EQ(ClientSize(a.form2).cy, (long)S(361, dpi));
    if (a.Memo()) {
        const RECT want = {S(9, dpi), S(4, dpi), S(9, dpi) + S(480, dpi), S(4, dpi) + S(317, dpi)};
        bool placed = WaitUntil([&] { return SameRect(InClient(a.form2, a.Memo()), want); });
        if (!placed) Note("  text area at " + ShowRect(InClient(a.form2, a.Memo())) + ", wanted " + ShowRect(want));
        CHECK(placed);
    }
}

void OpenAndCheck(App& a, const Command& c, int dpi) {
    const RECT zone = ScaledZone(ZoneByName(c.zone), dpi);
    a.ClickMain((zone.left + zone.right) / 2, (zone.top + zone.bottom) / 2);
    bool shown = WaitUntil([&] { return IsWindowVisible(a.form2) && Text(a.form2) == c.caption; });
    if (!shown)
        Note("  after a click on " + Narrow(c.zone) + ": the viewer " + (IsWindowVisible(a.form2) ? "shown" : "hidden") +
             ", caption " + Show(Text(a.form2)) + ", wanted it shown with " + Show(std::wstring(c.caption)));
    CHECK(shown);
}

void CloseViewer(App& a, int dpi) {
    // The close picture's centre: 184 + 145 / 2, 328 + 25 / 2 at 96 dpi.
    const int x = S(184, dpi) + S(145, dpi) / 2, y = S(328, dpi) + S(25, dpi) / 2;
    a.ClickViewer(x, y);
    const bool hidden = WaitUntil([&] { return !IsWindowVisible(a.form2); });
    if (!hidden) Note("  the viewer still shown after a click at " + Show(x) + "," + Show(y) + ", its close picture at " +
                      Show(dpi) + " dpi");
    CHECK(hidden);
}

// A window message with a RECT behind its lParam, sent to another process.
// The RECT lies at one address in both processes, so it reads the same
// whether or not the system copies it across. An address the other process
// offers that is taken here is held while the next one is tried, so that it
// is not offered again.
bool SendWithRect(HWND h, DWORD pid, UINT msg, WPARAM wParam, const RECT& rect) {
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return false;
    std::vector<void*> taken;
    void* remote = nullptr;
    void* local = nullptr;
    for (int tries = 0; tries < 64 && !local; ++tries) {
        remote = VirtualAllocEx(process, nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!remote) break;
        local = VirtualAlloc(remote, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (local != remote) {
            if (local) VirtualFree(local, 0, MEM_RELEASE);
            local = nullptr;
            taken.push_back(remote);
            remote = nullptr;
        }
    }
    bool sent = false;
    if (local) {
        std::memcpy(local, &rect, sizeof rect);
        SIZE_T written = 0;
        if (WriteProcessMemory(process, remote, &rect, sizeof rect, &written) && written == sizeof rect) {
            DWORD_PTR result = 0;
            sent = SendMessageTimeoutW(h, msg, wParam, (LPARAM)remote, SMTO_ABORTIFHUNG, 5000, &result) != 0;
        }
        VirtualFree(local, 0, MEM_RELEASE);
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    } else {
        Note("  no address free in both processes");
    }
    for (void* t : taken) VirtualFreeEx(process, t, 0, MEM_RELEASE);
    CloseHandle(process);
    return sent;
}

// The system's announcement that both windows moved to a monitor of
// another density, with a place for each.
void MoveFormToDensity(App& a, HWND form, POINT at, int before, int after) {
    const RECT r = WindowRect(form);
    const RECT suggested = {at.x, at.y, at.x + MulDiv(r.right - r.left, after, before),
                            at.y + MulDiv(r.bottom - r.top, after, before)};
    CHECK(SendWithRect(form, a.p.pid, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(after, after), suggested));
    CHECK(WaitUntil([&] {
        RECT now = WindowRect(form);
        return now.left == suggested.left && now.top == suggested.top;
    }));
    CHECK_EQ(WindowRect(form).left, suggested.left);
    CHECK_EQ(WindowRect(form).top, suggested.top);
}

// Both windows, to places where they stay on a 1024 x 768 desktop at 144 dpi.
void MoveToDensity(App& a, int before, int after) {
    MoveFormToDensity(a, a.form1, {0, 0}, before, after);
    MoveFormToDensity(a, a.form2, {50, 30}, before, after);
}

// Through the test build's counts: each picture keeps the pixels of the
// density it was last drawn at only, so with the viewer shown there are two
// sets, the main picture's and the close picture's, of that density's size.
// A picture frees its old set before it decodes the new one, so none ever
// held two at once: the most held, a set being decoded included, is those two.
void HoldsOneDensity(App& a, int dpi) {
    const LRESULT want = 4L * (S(657, dpi) * S(495, dpi) + S(146, dpi) * S(26, dpi));
    LRESULT sets = -1, bytes = -1;
    const bool one = WaitUntil([&] { return (sets = a.Ask(TestQuery::PictureSets)) == 2 && (bytes = a.Ask(TestQuery::PictureBytes)) == want; });
    if (!one)
        Note("  at " + Show(dpi) + " dpi the pictures hold " + Show(sets) + " sets, " + Show(bytes) +
             " bytes; wanted 2, " + Show(want));
    CHECK(one);
    CHECK_EQ(a.Ask(TestQuery::PictureSetsPeak), (LRESULT)2);
}

// On a screen that holds the layout at each of them: 192 dpi, then 96, 144,
// 192 and 96 again, and only the last one's pixels are kept each time.
void WalkDensities() {
    App a;
    a.Launch(WithDocuments(L"walk"), -1, opt.hooksExe);
    OpenAndCheck(a, kCommands[2], opt.dpi);
    HoldsOneDensity(a, opt.dpi);
    int at = opt.dpi;
    for (int next : {96, 144, 192, 96}) {
        MoveToDensity(a, at, next);
        at = next;
        CHECK_EQ(FittedDpi(a.form1, next), next);
        CheckLayout(a, next);
        HoldsOneDensity(a, next);
    }
    CloseViewer(a, at);
    const RECT exit = ScaledZone(ZoneByName(L"kilepes"), at);
    a.ClickMain((exit.left + exit.right) / 2, (exit.top + exit.bottom) / 2);
    ExpectExit(a.p, "exit zone after the walk");
}

std::wstring NumberedLines(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += "sor " + std::to_string(i) + " \xFC\xFB\xF6\xF5\r\n";  // ü ű ö ő
    return Expected(bytes);
}

}  // namespace

// The whole handbook at the prefix's density (--dpi): sizes, pictures (the
// art drawn for the density where there is one), zones on their captions,
// the viewer's offset, text area, close picture and exit zone.
void CaseDpi() {
    const int dpi = opt.dpi;
    Note("  density " + Show(dpi));
    // Every density here is one the art is drawn for: the tests' own table
    // must know its files, or the exact comparisons below would be lost.
    const std::wstring own = DrawnArt(L"fokep", dpi), ownClose = DrawnArt(L"bezar", dpi);
    if (own.empty() || ownClose.empty())
        EndCase(("art drawn for " + std::to_string(dpi) + " dpi in the tests' table (pixels.cpp kArt)").c_str(),
                __FILE__, __LINE__);
    App a;
    a.Launch(WithDocuments(L"dpi"));
    CheckLayout(a, dpi);

    // Polled: under Wine 10 the first paint can take seconds.
    const Picture art = LoadJpeg(Join(opt.sourceDir, L"res\\fokep2x.jpg"));
    double cover = 0;
    const bool covered = WaitUntil([&] { return (cover = PictureCover(a.form1, art, dpi)) >= 0.9; }, 10000);
    if (!covered) Note("  picture cover " + std::to_string(cover) + ", wanted at least 0.9");
    CHECK(covered);
    ShowsDrawnArt(a.form1, LoadJpeg(Join(opt.sourceDir, own)), dpi);
    for (const Zone& z : kZones) CaptionInsideZone(a.form1, z, dpi);
    for (const Zone& z : kZones) CHECK(PlateOnZone(a.form1, z, dpi));
    Screenshot("dpi-" + std::to_string(dpi) + "-main");

    for (const Command& c : kCommands) {
        OpenAndCheck(a, c, dpi);
        const RECT m = WindowRect(a.form1);
        CHECK(WaitUntil([&] {
            RECT v = WindowRect(a.form2);
            return v.left == m.left + S(75, dpi) && v.top == m.top + S(75, dpi);
        }));
        CHECK_EQ(WindowRect(a.form2).left, m.left + S(75, dpi));
        CHECK_EQ(WindowRect(a.form2).top, m.top + S(75, dpi));
        if (&c == &kCommands[0]) {
            CheckLayout(a, dpi);
            // The font grew with the density: a line is at least the
            // scaled character height and less than one and a half of it.
            const int h = LineHeight(a.Memo());
            Note("  line height " + Show(h));
            CHECK(h >= S(13, dpi) && h < S(13, dpi) * 3 / 2);
            // The close picture as drawn for the density, clipped to its control.
            {
                const Picture close = LoadJpeg(Join(opt.sourceDir, ownClose));
                CHECK_EQ(close.width, S(146, dpi));
                const int cw = S(145, dpi), ch = S(25, dpi);
                double m = 0;
                const bool shown = WaitUntil([&] {
                    POINT o = ClientToScreenPt(a.form2, S(184, dpi), S(328, dpi));
                    return (m = Match(GrabScreen(o.x, o.y, cw, ch), close, cw, ch)) >= 0.99;
                }, 10000);
                if (!shown) Note("  close picture match " + std::to_string(m) + ", wanted at least 0.99");
                CHECK(shown);
                int most = 256;
                CHECK(WaitUntil([&] {
                    POINT o = ClientToScreenPt(a.form2, S(184, dpi), S(328, dpi));
                    return (most = MaxDifference(GrabScreen(o.x, o.y, cw, ch), close, cw, ch)) == 0;
                }));
                if (most) Note("  close picture: largest difference from the decoded art " + Show(most) + ", wanted 0");
            }
            Screenshot("dpi-" + std::to_string(dpi) + "-viewer");
        }
        CloseViewer(a, dpi);
    }
    // A repaint comes from the pixels the first paint decoded and kept.
    // (Wine keeps what a window drew, so uncovering it repaints nothing.)
    RedrawWindow(a.form1, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pause(300);
    ShowsDrawnArt(a.form1, LoadJpeg(Join(opt.sourceDir, own)), dpi);

    const RECT exit = ScaledZone(ZoneByName(L"kilepes"), dpi);
    a.ClickMain((exit.left + exit.right) / 2, (exit.top + exit.bottom) / 2);
    ExpectExit(a.p, "exit zone");
    if (dpi == 192) WalkDensities();
}

// A move to a monitor of another density, as the system announces it: both
// windows take the suggested place and the new layout, and the viewer keeps
// its caption, text and scroll position.
void CaseDpiChange() {
    const std::wstring dir = WithDocuments(L"dpichange");
    const std::wstring text = NumberedLines(400);
    std::string bytes;
    {
        int n = WideCharToMultiByte(1250, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
        bytes.resize(n);
        WideCharToMultiByte(1250, 0, text.data(), (int)text.size(), bytes.data(), n, nullptr, nullptr);
    }
    WriteFile(DocPath(dir, L"linkek.keh"), bytes);
    App a;
    a.Launch(dir, -1, opt.hooksExe);
    const int from = opt.dpi;
    const int to = from == 96 ? 144 : 96;
    OpenAndCheck(a, kCommands[2], from);
    WAIT_TEXT(Text(a.Memo()), text);
    SendMessageW(a.Memo(), EM_LINESCROLL, 0, 120);
    DWORD_PTR first = 0;
    CHECK(WaitUntil([&] {
        SendMessageTimeoutW(a.Memo(), EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, 3000, &first);
        return first == 120;
    }));

    // Places where both windows stay on a 1024 x 768 desktop at 144 dpi.
    MoveFormToDensity(a, a.form1, {0, 0}, from, to);
    // Where the new density's size would not fit this desktop, the layout
    // takes the largest one that does.
    const int layout = FittedDpi(a.form1, to);
    Note("  laid out at " + Show(layout));
    // The main window alone has moved: the viewer, still at the old density,
    // sits 75 of the main window's pixels at its new one beside it.
    CloseViewer(a, from);
    OpenAndCheck(a, kCommands[2], layout);
    CHECK(WaitPlaced(a.form2, S(75, layout), S(75, layout)));
    MoveFormToDensity(a, a.form2, {50, 30}, from, to);
    CheckLayout(a, layout);
    CHECK_EQ(Text(a.form2), std::wstring(kCommands[2].caption));
    CHECK_TEXT(Text(a.Memo()), text);
    SendMessageTimeoutW(a.Memo(), EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, 3000, &first);
    CHECK_EQ((long long)first, 120LL);
    const int h = LineHeight(a.Memo());
    CHECK(h >= S(13, layout) && h < S(13, layout) * 3 / 2);
    Screenshot("dpichange-" + std::to_string(to));

    HoldsOneDensity(a, layout);

    // The zones moved with the layout: the new exit zone ends the program.
    CloseViewer(a, layout);
    const RECT exit = ScaledZone(ZoneByName(L"kilepes"), layout);
    a.ClickMain((exit.left + exit.right) / 2, (exit.top + exit.bottom) / 2);
    ExpectExit(a.p, "exit zone after the density change");
}

namespace {

// What a click on ZONE of the main window set off, in words; empty for
// nothing: the program ended, or shows a report or the viewer, and whose
// command that was, told by the document the report names or by the
// viewer's caption.
std::string WhatRan(App& a, const wchar_t* zone) {
    if (WaitForSingleObject(a.p.process, 0) != WAIT_TIMEOUT) return "ended the program";
    auto whose = [&](const Command& c) {
        return wcscmp(c.zone, zone) == 0 ? std::string("ran its command") : "ran " + Narrow(c.zone) + "'s command";
    };
    if (HWND box = FindTop(a.p.pid, L"#32770", true)) {
        const std::wstring text = BoxText(box);
        for (const Command& c : kCommands)
            if (text.find(c.file) != std::wstring::npos) return whose(c) + " (a report naming " + Narrow(c.file) + ")";
        return "showed a report " + Show(text);
    }
    if (IsWindowVisible(a.form2)) {
        const std::wstring caption = Text(a.form2);
        for (const Command& c : kCommands)
            if (caption == c.caption) return whose(c) + " (the viewer " + Show(caption) + ")";
        return "showed the viewer " + Show(caption);
    }
    return "";
}

}  // namespace

// Each zone of the tests' own table at the layout's density (--dpi), on the
// pixels just inside its four corners and just outside them, beside each
// corner across either edge: inside, the pointer is the hand and a click
// runs the zone's command; outside, the pointer is the arrow and a click
// runs nothing. No documents here, so every open-document command names its
// document in a report, which tells which one ran; the exit zone ends the
// program, which then starts again. The test build answers which pointer
// it shows.
void CaseCorners() {
    const std::wstring dir = NewDir(L"corners");
    App a;
    a.Launch(dir, -1, opt.hooksExe);
    const int dpi = FittedDpi(a.form1, opt.dpi);
    // A press within the double-click area of the one before, in time, is a
    // double click's second, which the program rightly takes for no click.
    // The points are visited so that none lies within that area of the one
    // before; should one, a click on the picture's bare background comes
    // between.
    const int apartX = std::max(S(GetSystemMetrics(SM_CXDOUBLECLK), dpi), 4),
              apartY = std::max(S(GetSystemMetrics(SM_CYDOUBLECLK), dpi), 4);
    Note("  laid out at " + Show(dpi) + " dpi; a double click within " + Show(apartX) + "x" + Show(apartY) +
         " pixels and " + Show((long long)GetDoubleClickTime()) + " ms");
    const POINT nowhere = {-10000, -10000};
    POINT last = nowhere;
    auto press = [&](POINT at) {
        if (std::abs(at.x - last.x) <= apartX && std::abs(at.y - last.y) <= apartY) {
            a.ClickMain(40, 420);
            a.CatchUp();
        }
        a.ClickMain(at.x, at.y);
        last = at;
    };
    auto differs = [](const std::string& what) { Note("  " + what + ": the program's zone differs from the tests' table"); };
    for (const Zone& z : kZones) {
        const RECT r = ScaledZone(z, dpi);
        const std::string zone = Narrow(z.name);
        auto place = [&](POINT p, bool inside) {
            return Show(p.x) + "," + Show(p.y) + (inside ? ", inside" : ", outside") + " the tests' zone " + ShowRect(r) + ", ";
        };
        auto nothingRan = [&] { return WhatRan(a, z.name).empty(); };
        // Back to the main window alone after something ran.
        auto settle = [&] {
            if (WaitForSingleObject(a.p.process, 0) != WAIT_TIMEOUT) {
                a.Launch(dir, -1, opt.hooksExe);
            } else {
                for (int n = 0; n < 4; ++n)
                    if (HWND box = FindTop(a.p.pid, L"#32770", true)) DismissBox(box);
                if (IsWindowVisible(a.form2)) CloseViewer(a, dpi);
            }
            last = nowhere;  // clicked elsewhere since
            REQUIRE(WaitUntil(nothingRan));
        };
        // The pointer shown over the point, once the program has taken the move.
        auto pointerIs = [&](POINT p, bool inside) {
            const TestPointer want = inside ? TestPointer::Hand : TestPointer::Arrow;
            const POINT s = ClientToScreenPt(a.form1, p.x, p.y);
            a.CatchUp();
            MoveTo(s.x, s.y);
            a.CatchUp();
            LRESULT got = -1;
            if (WaitUntil([&] { return (got = a.Ask(TestQuery::Pointer)) == static_cast<LRESULT>(want); }, 1000)) return;
            differs(zone + ": the pointer at " + place(p, inside) + "is the " + PointerName(got) + ", wanted the " +
                    PointerName(static_cast<LRESULT>(want)));
            CHECK(!"the pointer shows the tests' zone");
        };
        const POINT corners[4] = {{r.left, r.top}, {r.right - 1, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}};
        // Across the side edges at each corner, then across the top and
        // the bottom: never two in a row within a double click's area.
        std::vector<POINT> outside;
        for (const POINT c : corners) outside.push_back({c.x == r.left ? c.x - 1 : c.x + 1, c.y});
        for (const POINT c : corners) outside.push_back({c.x, c.y == r.top ? c.y - 1 : c.y + 1});
        for (const POINT out : outside) {
            pointerIs(out, false);
            press(out);
            a.CatchUp();
            if (const std::string ran = WhatRan(a, z.name); !ran.empty()) {
                differs(zone + ": a click at " + place(out, false) + ran);
                CHECK(!"a click outside the tests' zone runs nothing");
                settle();
            }
        }
        // A command that comes late.
        Pause(200);
        if (const std::string ran = WhatRan(a, z.name); !ran.empty()) {
            differs(zone + ": after the clicks outside the tests' zone " + ShowRect(r) + ", the program " + ran);
            CHECK(!"a click outside the tests' zone runs nothing");
            settle();
        }
        const bool exits = wcscmp(z.name, L"kilepes") == 0;
        const Command* command = nullptr;
        for (const Command& k : kCommands)
            if (wcscmp(k.zone, z.name) == 0) command = &k;
        REQUIRE(exits || command != nullptr);
        for (const POINT c : corners) {
            pointerIs(c, true);
            press(c);
            std::string ran, want;
            if (exits) {
                DWORD code = 99;
                want = "ended the program with exit code 0";
                ran = WaitExit(a.p, &code) ? "ended the program with exit code " + Show((long long)code) : WhatRan(a, z.name);
            } else {
                WaitMessageBox(a.p.pid);
                want = "ran its command (a report naming " + Narrow(command->file) + ")";
                ran = WhatRan(a, z.name);
            }
            if (ran != want) differs(zone + ": a click at " + place(c, true) + (ran.empty() ? "ran nothing" : ran) +
                                     ", wanted: " + want);
            CHECK(ran == want);
            settle();
        }
    }
    const RECT exit = ScaledZone(ZoneByName(L"kilepes"), dpi);
    a.ClickMain((exit.left + exit.right) / 2, (exit.top + exit.bottom) / 2);
    ExpectExit(a.p, "exit zone");
}
