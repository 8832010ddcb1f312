// The windows, the application shell and the failure report.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "inside.h"
#include "pixels.h"

using namespace kt;

namespace {

const wchar_t kTitle[] = L"Vellmoor: Kestrine honosítás :: Tudnivalók";
const wchar_t kMainCaption[] = L"Vellmoor: Kestrine Magyarítás :: Kézikönyv";

// Waits until the window sits centred on the display, both coordinates.
bool Centred(HWND h) {
    const RECT r = WindowRect(h);
    return WaitPlaced(h, std::max(0L, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2),
                      std::max(0L, (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2));
}

void PressRelease(HWND form, POINT press, POINT release) {
    POINT p = ClientToScreenPt(form, press.x, press.y);
    POINT r = ClientToScreenPt(form, release.x, release.y);
    MoveTo(p.x, p.y);
    LeftDown();
    MoveTo(r.x, r.y);
    LeftUp();
}

// Somewhere on the main window that is no zone.
const POINT kBackground = {40, 420};

}  // namespace

void CaseStartup() {
    App a;
    a.Launch(WithDocuments(L"startup"));
    CHECK_EQ(Text(a.app), std::wstring(kTitle));
    CHECK_EQ(Text(a.form1), std::wstring(kMainCaption));
    CHECK_EQ(Text(a.form2), std::wstring(L"VLM KE HUN"));

    CHECK_EQ(ClientSize(a.form1).cx, 657L);
    CHECK_EQ(ClientSize(a.form1).cy, 495L);
    CHECK_EQ(ClientSize(a.form2).cx, 502L);
    CHECK_EQ(ClientSize(a.form2).cy, 361L);
    CHECK(Centred(a.form1));
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form1; }));

    // The application window carries title and icon, owns both forms, and
    // is the only taskbar button.
    RECT ar = WindowRect(a.app);
    CHECK_EQ(ar.right - ar.left, 0L);
    CHECK_EQ(ar.bottom - ar.top, 0L);
    CHECK(IsWindowVisible(a.app));
    CHECK(GetWindow(a.form1, GW_OWNER) == a.app);
    CHECK(GetWindow(a.form2, GW_OWNER) == a.app);
    CHECK(GetWindow(a.app, GW_OWNER) == nullptr);
    CHECK_EQ(TaskbarButtons(a.p.pid), 1);

    // The icons the taskbar button's window and the main window's title bar
    // really use, pixel for pixel MAINICON as the driver loads it; the small
    // one at the system's small size (0: any size).
    const int small = GetSystemMetrics(SM_CXSMICON);
    struct {
        const char* what;
        HWND window;
        int query;
        int width;
    } icons[] = {
        {"application window, big", a.app, kIconBig, 0},
        {"application window, small", a.app, kIconSmall, small},
        {"application window's class", a.app, kClassIcon, 0},
        {"application window's class, small", a.app, kClassIconSmall, small},
        {"main window's title bar", a.form1, kCaptionIcon, 0},
        {"main window's class", a.form1, kClassIcon, 0},
    };
    for (const auto& i : icons) {
        const IconSeen seen = InsideIcon(a.p.thread, i.window, i.query);
        const bool same = SameIcon(seen, IconResource(opt.exe, L"MAINICON", seen.width, seen.height));
        if (!same) Note(std::string("  icon of the ") + i.what + ": " + Show(seen.width) + " x " + Show(seen.height) + ", not MAINICON");
        CHECK(same);
        if (i.width) CHECK_EQ(seen.width, i.width);
    }

    // Fixed single border with system menu and minimise; a tool window
    // without any box for the viewer.
    LONG s1 = GetWindowLongW(a.form1, GWL_STYLE);
    CHECK((s1 & WS_SYSMENU) && (s1 & WS_MINIMIZEBOX) && (s1 & WS_CAPTION));
    CHECK(!(s1 & WS_THICKFRAME) && !(s1 & WS_MAXIMIZEBOX));
    LONG s2 = GetWindowLongW(a.form2, GWL_STYLE);
    CHECK(GetWindowLongW(a.form2, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    CHECK(!(s2 & WS_SYSMENU) && !(s2 & WS_THICKFRAME));

    // The viewer exists, hidden, where it was made; its text area has no
    // window yet, or a hidden one.
    CHECK(!IsWindowVisible(a.form2));
    CHECK(!a.Memo() || !IsWindowVisible(a.Memo()));
    if (opt.dpi == 96) CHECK(WaitPlaced(a.form2, 243, 231));

    // The picture is drawn unscaled from the client's top-left corner.
    POINT origin = ClientToScreenPt(a.form1, 0, 0);
    Picture fokep = LoadJpeg(Join(opt.sourceDir, L"res\\fokep.jpg"));
    CHECK_EQ(fokep.width, 657);
    double match = 0;
    const bool drawn = WaitUntil([&] {
        match = Match(GrabScreen(origin.x, origin.y, 657, 495), fokep, 657, 495);
        return match >= 0.99;
    });
    if (!drawn) Note("  picture match " + std::to_string(match) + ", wanted at least 0.99");
    CHECK(drawn);
    // Pixel for pixel as libjpeg-turbo decodes the art.
    int most = 256;
    const bool same = WaitUntil([&] {
        most = MaxDifference(GrabScreen(origin.x, origin.y, 657, 495), fokep, 657, 495);
        return most == 0;
    });
    if (!same) Note("  largest difference from the decoded art " + std::to_string(most) + ", wanted 0");
    CHECK(same);
    Screenshot("main-window");

    // The window menu: Maximize and Size are greyed, so choosing them by
    // their keys does nothing; Close, chosen the same way, ends the program.
    // (Under Wine another process gets no handle from GetSystemMenu, so the
    // items' state is seen through what choosing them does.)
    auto inMenu = [&] { return (ThreadInfo(a.p.thread).flags & GUI_INMENUMODE) != 0; };
    auto choose = [&](WORD key) {
        PostMessageW(a.form1, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
        CHECK(WaitUntil([&] { return FindTop(a.p.pid, L"#32768", true) != nullptr; }));
        KeyPress(key);
    };
    for (WORD key : {WORD('X'), WORD('S')}) {
        Note(std::string("  window menu key ") + char(key));
        choose(key);
        Pause(300);
        CHECK(!IsZoomed(a.form1));
        CHECK(!(ThreadInfo(a.p.thread).flags & GUI_INMOVESIZE));
        for (int i = 0; i < 3 && inMenu(); ++i) {
            KeyPress(VK_ESCAPE);
            WaitUntil([&] { return !inMenu(); }, 500);
        }
        CHECK(!inMenu());
        CHECK_EQ(ClientSize(a.form1).cx, 657L);
    }
    choose('C');
    ExpectExit(a.p, "window menu Close");
}

void CaseClicks() {
    // No documents here: every command that runs says so in a message box
    // naming its document, which tells which zone ran.
    const std::wstring dir = NewDir(L"clicks");
    App a;
    a.Launch(dir);
    struct {
        const char* what;
        POINT press, release;
        const wchar_t* expect;  // document named, or none
    } cases[] = {
        {"inside, released inside", {200, 180}, {210, 185}, L"jatekrol.keh"},
        {"first pixel", {168, 168}, {168, 168}, L"jatekrol.keh"},
        {"last column and row", {264, 192}, {264, 192}, L"jatekrol.keh"},
        {"released one column past", {200, 180}, {265, 180}, nullptr},
        {"released one row past", {200, 180}, {200, 193}, nullptr},
        {"released over another zone", {200, 180}, {300, 180}, nullptr},
        {"pressed outside, released inside", {100, 100}, {200, 180}, nullptr},
        {"pressed one column before", {167, 180}, {167, 180}, nullptr},
        {"drawn title", {330, 60}, {330, 60}, nullptr},
        {"picture background", kBackground, kBackground, nullptr},
    };
    for (auto& c : cases) {
        Note(std::string("  case: ") + c.what);
        PressRelease(a.form1, c.press, c.release);
        HWND box = WaitMessageBox(a.p.pid, c.expect ? 3000 : 500);
        CHECK((box != nullptr) == (c.expect != nullptr));
        if (box) {
            std::wstring text = BoxText(box);
            CHECK(c.expect && text.size() > 14 && text.find(c.expect) == text.size() - wcslen(c.expect) - 1);
            DismissBox(box);
        }
        CHECK(!IsWindowVisible(a.form2));
    }

    // The right and middle buttons run nothing.
    for (const Zone& zone : kZones) {
        POINT p = ClientToScreenPt(a.form1, zone.left + zone.width / 2, zone.top + zone.height / 2);
        RightClick(p.x, p.y);
        MoveTo(p.x, p.y);
        MiddleDown();
        MiddleUp();
    }
    Pause(500);
    CHECK_EQ(CountBoxes(a.p.pid), 0);
    CHECK(!IsWindowVisible(a.form2));
    CHECK(WaitForSingleObject(a.p.process, 0) == WAIT_TIMEOUT);

    // Keys do nothing on the main window.
    for (WORD vk : {VK_TAB, VK_RETURN, VK_ESCAPE, VK_F1, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN}) KeyPress(vk);
    Pause(400);
    CHECK_EQ(CountBoxes(a.p.pid), 0);
    CHECK(!IsWindowVisible(a.form2));
    CHECK(IsWindowVisible(a.form1));

    // A double click runs the command once. With the documents in place, so
    // that no report takes the second press away: on the part of the
    // makers' zone that the viewer, once shown, does not cover, the second
    // press only brings the main window back to the front; run again, the
    // command would raise the viewer over it.
    CopyDocuments(dir);
    const Zone& z = ZoneByName(L"keszitok");
    const RECT m = WindowRect(a.form1), v = WindowRect(a.form2);
    const long viewerRight = m.left + 75 + (v.right - v.left);
    const POINT zoneRight = ClientToScreenPt(a.form1, z.left + z.width - 1, z.top + 12);
    CHECK(viewerRight + 2 < zoneRight.x);
    DoubleClick(std::min(viewerRight + 2, zoneRight.x), zoneRight.y);
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form2) && Text(a.form2) == kCommands[3].caption; }));
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form1; }));
    Pause(500);  // a second run would come by now
    CHECK(ForegroundOf(a.p.pid) == a.form1);
    CHECK_EQ(CountBoxes(a.p.pid), 0);
    a.Exit();
}

void CaseViewer() {
    App a;
    a.Launch(WithDocuments(L"viewer"));
    RECT m = WindowRect(a.form1);

    // The first show sits beside the main window, not centred.
    a.ClickZone(L"jatekrol");
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form2); }));
    CHECK(WaitPlaced(a.form2, m.left + 75, m.top + 75));
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form2; }));
    CHECK(WaitUntil([&] { return a.Memo() && IsWindowVisible(a.Memo()); }));
    WAIT_EQ(Text(a.form2), std::wstring(kCommands[0].caption));

    // The text area: its bounds, and a read-only, word-wrapping edit control
    // with a vertical scroll bar, no tab stop and a plain border.
    RECT mr = WindowRect(a.Memo());
    POINT mo = ClientToScreenPt(a.form2, 9, 4);
    CHECK(mr.left == mo.x && mr.top == mo.y && mr.right - mr.left == 480 && mr.bottom - mr.top == 317);
    LONG ms = GetWindowLongW(a.Memo(), GWL_STYLE);
    // Wine's edit control takes WS_BORDER out of the style and draws the
    // line itself; the screenshot shows it.
    CHECK((ms & ES_READONLY) && (ms & ES_MULTILINE) && (ms & WS_VSCROLL));
    CHECK(!(ms & WS_HSCROLL) && !(ms & WS_TABSTOP) && !(ms & ES_AUTOHSCROLL) && !(ms & ES_WANTRETURN));
    CHECK(!(GetWindowLongW(a.Memo(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE));
    CHECK_EQ(TaskbarButtons(a.p.pid), 1);

    // The text area's font: Arial, or the face that stands in for it, in
    // the Central European character set.
    const FontSeen font = InsideFont(a.p.thread, a.Memo());
    Note("  text area font " + Narrow(font.face) + " (" + Narrow(font.realised) + "), height " + Show(font.height) +
         ", character set " + Show(font.charset));
    auto arial = [](const std::wstring& face) { return face == L"Arial" || face == L"Arimo" || face == L"Liberation Sans"; };
    CHECK(font.ok && arial(font.face) && arial(font.realised));
    CHECK_EQ(font.charset, EASTEUROPE_CHARSET);
    CHECK_EQ(font.height, -13);

    // The close picture: its top-left 145 x 25 pixels, clipped there. Each
    // read waits for the paint it looks at.
    POINT pic = ClientToScreenPt(a.form2, 184, 328);
    Picture bezar = LoadJpeg(Join(opt.sourceDir, L"res\\bezar.jpg"));
    CHECK_EQ(bezar.width, 146);
    CHECK_EQ(bezar.height, 26);
    const uint32_t orange = 0xF06F04;
    auto pixel = [](POINT p) { return GrabScreen(p.x, p.y, 1, 1).At(0, 0); };
    CHECK(WaitUntil([&] { return Match(GrabScreen(pic.x, pic.y, 146, 26), bezar, 145, 25) >= 0.99; }));
    CHECK(WaitUntil([&] { return Near(GrabScreen(pic.x, pic.y, 146, 26).At(145, 10), orange, 2); }));
    CHECK(WaitUntil([&] { return Near(GrabScreen(pic.x, pic.y, 146, 26).At(60, 25), orange, 2); }));
    CHECK(WaitUntil([&] { return Near(pixel(ClientToScreenPt(a.form2, 3, 3)), orange, 2); }));

    // The text area: its darker orange behind white text.
    CHECK(WaitUntil([&] { return Near(pixel(ClientToScreenPt(a.Memo(), 1, 150)), 0xC85C04, 2); }));
    CHECK(WaitUntil([&] {
        POINT line = ClientToScreenPt(a.Memo(), 0, 0);
        for (uint32_t px : GrabScreen(line.x, line.y, 300, 16).rgb)
            if (Near(px, 0xFFFFFF, 40)) return true;
        return false;
    }));

    Screenshot("viewer");

    // Pressing on the picture and releasing elsewhere keeps the viewer.
    PressRelease(a.form2, {200, 340}, {200, 300});
    Pause(300);
    CHECK(IsWindowVisible(a.form2));
    PressRelease(a.form2, {328, 352}, {328, 352});  // last pixel of the control
    CHECK(WaitUntil([&] { return !IsWindowVisible(a.form2); }));
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form1; }));

    // Moved away, then the focus comes from the main window: back beside it.
    a.ClickZone(L"reszletek");
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form2); }));
    SetWindowPos(a.form2, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    a.ClickMain(kBackground.x, kBackground.y);
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form1; }));
    a.ClickViewer(4, 200);  // the viewer's margin, clear of the main window
    CHECK(WaitPlaced(a.form2, m.left + 75, m.top + 75));

    // Moved away, another program in between: it stays.
    SetWindowPos(a.form2, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    {
        Journal journal(a.p.thread);  // shown when it fails
        HWND other = CreateWindowExW(0, L"STATIC", L"other program", WS_POPUP | WS_VISIBLE | WS_BORDER, 880, 700,
                                     120, 40, nullptr, nullptr, nullptr, nullptr);
        SetForegroundWindow(other);
        Click(940, 720);
        CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == nullptr; }));
        a.CatchUp();  // the program has handled losing the foreground
        POINT margin = ClientToScreenPt(a.form2, 4, 200);  // orange margin beside the text
        Click(margin.x, margin.y);
        const bool back = WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form2; });
        if (!back) Note("  foreground is " + Narrow(ClassOf(GetForegroundWindow())) + " / " + Narrow(Text(GetForegroundWindow())));
        CHECK(back);
        Pause(300);
        CHECK_EQ(WindowRect(a.form2).left, 10L);
        CHECK_EQ(WindowRect(a.form2).top, 10L);
        if (!back || WindowRect(a.form2).left != 10 || WindowRect(a.form2).top != 10) Note(journal.Text());
        DestroyWindow(other);
    }

    // The main window moved: the viewer follows it on the next entry.
    SetWindowPos(a.form1, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    a.ClickMain(kBackground.x, kBackground.y);
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form1; }));
    a.ClickViewer(4, 200);
    CHECK(WaitPlaced(a.form2, 175, 175));

    // Covered by the main window, a command brings it to the front again.
    a.ClickMain(kBackground.x, kBackground.y);
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form1; }));
    a.ClickZone(L"linkek");
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form2; }));
    WAIT_EQ(Text(a.form2), std::wstring(kCommands[2].caption));

    // Near the display's corner the viewer is not pulled back.
    SetWindowPos(a.form1, nullptr, 700, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(a.form2, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    a.ClickZone(L"jatekrol");
    CHECK(WaitPlaced(a.form2, 775, 575));
    CHECK(WindowRect(a.form2).right > GetSystemMetrics(SM_CXSCREEN));

    // Alt+F4 on the viewer only hides it. The keys go to the window with
    // the focus: the viewer's, once the program has handled its activation.
    // (They once went unanswered under load: a press on a caption bar had
    // left the system's move loop running, and it takes the keys.)
    CHECK(WaitUntil([&] { return TakesKeys(a.form2); }));
    a.CatchUp();
    {
        Journal keys(a.p.thread);  // shown when it fails
        AltF4();
        const bool hidden = WaitUntil([&] { return !IsWindowVisible(a.form2); });
        if (!hidden) Note(keys.Text());
        CHECK(hidden);
    }
    Pause(300);
    CHECK(IsWindowVisible(a.form1));
    CHECK(WaitForSingleObject(a.p.process, 0) == WAIT_TIMEOUT);
    SetWindowPos(a.form1, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    a.Exit();
}

void CaseTextArea() {
    App a;
    a.Launch(WithDocuments(L"textarea"));
    a.ClickZone(L"reszletek");
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form2) && Text(a.Memo()).size() > 100; }));
    auto selection = [&] { return Selection(a.Memo()); };
    auto firstLine = [&] { return FirstLine(a.Memo()); };
    CHECK(selection() == std::make_pair(0UL, 0UL));
    CHECK(WaitUntil([&] { return ThreadInfo(a.p.thread).hwndFocus == a.form2; }));

    // A left press starts a drag: capture, no caret, no selection, no focus.
    POINT word = ClientToScreenPt(a.form2, 60, 30);
    MoveTo(word.x, word.y);
    LeftDown();
    CHECK(WaitUntil([&] { return ThreadInfo(a.p.thread).hwndCapture == a.Memo(); }));
    MoveTo(word.x + 80, word.y + 40);
    LeftUp();
    CHECK(WaitUntil([&] { return ThreadInfo(a.p.thread).hwndCapture == nullptr; }));
    CHECK(selection() == std::make_pair(0UL, 0UL));
    CHECK(ThreadInfo(a.p.thread).hwndFocus != a.Memo());

    // Esc ends the drag while the button is still down.
    MoveTo(word.x, word.y);
    LeftDown();
    CHECK(WaitUntil([&] { return ThreadInfo(a.p.thread).hwndCapture == a.Memo(); }));
    KeyPress(VK_ESCAPE);
    CHECK(WaitUntil([&] { return ThreadInfo(a.p.thread).hwndCapture == nullptr; }));
    LeftUp();

    // A double click on a word selects nothing.
    DoubleClick(word.x, word.y);
    LeftDown();  // a third press would start a drag again; end it
    LeftUp();
    CHECK(selection() == std::make_pair(0UL, 0UL));

    // Before any right click the keys do nothing.
    for (WORD vk : {VK_DOWN, VK_NEXT, VK_TAB, VK_RETURN}) KeyPress(vk);
    Pause(300);
    CHECK_EQ((long long)firstLine(), 0LL);

    // A right click focuses the text area and opens the edit menu.
    RightClick(word.x, word.y);
    CHECK(WaitUntil([&] { return FindTop(a.p.pid, L"#32768", true) != nullptr; }));
    CHECK(WaitUntil([&] { return ThreadInfo(a.p.thread).hwndFocus == a.Memo(); }));
    Screenshot("context-menu");
    KeyPress(VK_ESCAPE);
    CHECK(WaitUntil([&] { return FindTop(a.p.pid, L"#32768", true) == nullptr; }));
    KeyPress(VK_NEXT);
    CHECK(WaitUntil([&] { return firstLine() > 0; }));

    // The text area stays the viewer's focused control after close and show.
    a.ClickViewer(250, 340);
    CHECK(WaitUntil([&] { return !IsWindowVisible(a.form2); }));
    a.ClickZone(L"keszitok");
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form2; }));
    CHECK(WaitUntil([&] { return ThreadInfo(a.p.thread).hwndFocus == a.Memo(); }));
    CHECK(IsWindowEnabled(a.form1));
    HideViewer(a);
    a.Exit();
}

void CaseMinimise() {
    App a;
    a.Launch(WithDocuments(L"minimise"));
    SetWindowPos(a.form1, nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    a.ClickZone(L"reszletek");
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form2) && Text(a.Memo()).size() > 100; }));
    SendMessageW(a.Memo(), WM_VSCROLL, SB_PAGEDOWN, 0);
    LRESULT line = SendMessageW(a.Memo(), EM_GETFIRSTVISIBLELINE, 0, 0);
    CHECK(line > 0);
    std::wstring text = Text(a.Memo());

    // The minimise box minimises the application: both windows go.
    PostMessageW(a.form1, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    CHECK(WaitUntil([&] { return !IsWindowVisible(a.form1) && !IsWindowVisible(a.form2); }));
    CHECK(WaitUntil([&] { return IsIconic(a.app); }));
    CHECK(IsWindowVisible(a.app));
    CHECK_EQ(TaskbarButtons(a.p.pid), 1);
    Screenshot("minimised");

    // Restored from the taskbar, both come back as they were, not re-centred.
    PostMessageW(a.app, WM_SYSCOMMAND, SC_RESTORE, 0);
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form1) && IsWindowVisible(a.form2); }));
    CHECK(WaitUntil([&] { return !IsIconic(a.app); }));
    CHECK(WaitPlaced(a.form1, 120, 90));
    CHECK_TEXT(Text(a.Memo()), text);
    WAIT_EQ((long long)SendMessageW(a.Memo(), EM_GETFIRSTVISIBLELINE, 0, 0), (long long)line);
    CHECK_EQ(ClientSize(a.form1).cx, 657L);

    // Minimize on the taskbar button's menu does the same.
    PostMessageW(a.app, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    CHECK(WaitUntil([&] { return !IsWindowVisible(a.form1) && !IsWindowVisible(a.form2); }));
    PostMessageW(a.app, WM_SYSCOMMAND, SC_RESTORE, 0);
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form1) && IsWindowVisible(a.form2); }));
    HideViewer(a);
    a.Exit();
}

void CaseStartStates() {
    const std::wstring dir = WithDocuments(L"startstates");
    // Only maximised and minimised-without-activation are honoured.
    for (int show : {SW_HIDE, SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_MINIMIZE, SW_SHOWNA, SW_RESTORE}) {
        Note("  show state " + std::to_string(show));
        App a;
        a.Launch(dir, show);
        CHECK(!IsIconic(a.form1) && !IsZoomed(a.form1) && !IsIconic(a.app));
        CHECK(Centred(a.form1));
        PostMessageW(a.form1, WM_CLOSE, 0, 0);
        ExpectExit(a.p, "close");
    }

    {
        Note("  show state maximised");
        App a;
        a.Launch(dir, SW_SHOWMAXIMIZED);
        CHECK(IsZoomed(a.form1));
        CHECK_EQ(ClientSize(a.form1).cx, 657L);
        CHECK_EQ(ClientSize(a.form1).cy, 495L);
        // The size holds against any other proposal too.
        SetWindowPos(a.form1, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pause(200);
        CHECK_EQ(ClientSize(a.form1).cx, 657L);
        PostMessageW(a.form1, WM_CLOSE, 0, 0);
        ExpectExit(a.p, "close");
    }

    {
        Note("  show state minimised without activation");
        App a;
        a.Launch(dir, SW_SHOWMINNOACTIVE);
        CHECK(WaitUntil([&] { return IsWindowVisible(a.app) && IsIconic(a.app); }));
        Pause(300);  // time for the main window to show, which it must not
        CHECK(!IsWindowVisible(a.form1));
        CHECK_EQ(TaskbarButtons(a.p.pid), 1);
        PostMessageW(a.app, WM_SYSCOMMAND, SC_RESTORE, 0);
        CHECK(WaitUntil([&] { return IsWindowVisible(a.form1); }));
        CHECK(!IsIconic(a.form1) && !IsZoomed(a.form1));
        CHECK(Centred(a.form1));
        CHECK(!IsWindowVisible(a.form2));
        a.Exit();
    }
}

void CaseClosing() {
    const std::wstring dir = WithDocuments(L"closing");
    enum How { ExitZone, CloseBox, AltF4Key, TaskbarClose, SystemMenuClose };
    struct {
        const char* what;
        How how;
        bool viewerOpen;
    } ways[] = {
        {"exit zone", ExitZone, false},         {"exit zone, viewer open", ExitZone, true},
        {"close box", CloseBox, true},          {"Alt+F4", AltF4Key, false},
        {"Alt+F4, viewer open", AltF4Key, true}, {"taskbar Close", TaskbarClose, true},
        {"window menu Close", SystemMenuClose, false},
    };
    for (auto& w : ways) {
        Note(std::string("  way: ") + w.what);
        App a;
        a.Launch(dir);
        if (w.viewerOpen) {
            a.ClickZone(L"keszitok");
            CHECK(WaitUntil([&] { return IsWindowVisible(a.form2); }));
            SetWindowPos(a.form2, nullptr, 2000, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            a.ClickMain(kBackground.x, kBackground.y);  // main window active again
            CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form1; }));
        }
        switch (w.how) {
            case ExitZone: a.ClickZone(L"kilepes"); break;
            case CloseBox: {
                RECT r = WindowRect(a.form1);
                int x = r.right - GetSystemMetrics(SM_CXFIXEDFRAME) - GetSystemMetrics(SM_CXSIZE) / 2 - 2;
                int y = r.top + GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
                Click(x, y);
                break;
            }
            case AltF4Key:
                CHECK(WaitUntil([&] { return TakesKeys(a.form1); }));
                AltF4();
                break;
            case TaskbarClose: PostMessageW(a.app, WM_SYSCOMMAND, SC_CLOSE, 0); break;
            case SystemMenuClose: PostMessageW(a.form1, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        }
        // No box on the way out: one would hold the process up, so wait for
        // whichever comes first, and count while the process still runs.
        int boxes = 0;
        WaitUntil([&] {
            boxes = CountBoxes(a.p.pid);
            return boxes > 0 || WaitForSingleObject(a.p.process, 0) == WAIT_OBJECT_0;
        }, 5000);
        CHECK_EQ(boxes, 0);
        ExpectExit(a.p, w.what);
    }
}

void CaseReport() {
    struct {
        int zone;
        const wchar_t* text;
    } cases[] = {
        {0, L"Ends in a letter a."}, {1, L"Ends in a period."}, {2, L"Ends in a paren)"},
        {3, L"Ends in a bang!"},     {4, L"Ends in a question?."}, {5, L"Ends in ő."},
        {6, L"Ends in a digit 7."},  {7, L"Ends in a colon:."},  {8, L"Ends in a space "},
        {9, L"Ends in a dash-"},     {10, L"Ends in a comma,"},  {11, L""},
        {12, L"From the standard library."},
    };
    Proc p = Start(opt.probeExe, opt.workDir);
    HWND main = nullptr, other = nullptr;
    CHECK(WaitUntil([&] {
        main = FindTop(p.pid, L"TProbeForm", true);
        other = FindTop(p.pid, L"TProbeOther", true);
        return main && other && ForegroundOf(p.pid) == main;
    }, 10000));
    auto zone = [&](HWND form, int i) { return ClientToScreenPt(form, 10 + (i % 7) * 50 + 20, 10 + (i / 7) * 40 + 15); };
    for (auto& c : cases) {
        POINT z = zone(main, c.zone);
        Click(z.x, z.y);
        HWND box = WaitMessageBox(p.pid);
        CHECK(box != nullptr);
        if (!box) continue;
        CHECK_EQ(BoxText(box), std::wstring(c.text));
        CHECK_EQ(Text(box), std::wstring(L"Probe title"));
        CHECK(GetWindow(box, GW_OWNER) == FindTop(p.pid, L"TApplication"));
        CHECK(!IsWindowEnabled(main) && !IsWindowEnabled(other));
        if (c.zone == 0) {
            // One button, OK, and the stop icon.
            std::vector<HWND> buttons;
            HWND icon = nullptr;
            for (HWND k = GetWindow(box, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT)) {
                if (!IsWindowVisible(k)) continue;
                if (ClassOf(k) == L"Button") buttons.push_back(k);
                if (ClassOf(k) == L"Static" && (GetWindowLongW(k, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) icon = k;
            }
            CHECK_EQ((long long)buttons.size(), 1LL);
            if (!buttons.empty()) {
                CHECK_EQ(GetDlgCtrlID(buttons[0]), IDOK);
                CHECK_EQ(Text(buttons[0]), std::wstring(L"OK"));
            }
            CHECK(icon != nullptr);
            const IconSeen shown = icon ? InsideIcon(p.thread, icon, kStaticIcon) : IconSeen();
            CHECK(SameIcon(shown, DrawnIcon(LoadIconW(nullptr, IDI_HAND), shown.width, shown.height)));
            Screenshot("failure-report");
            // Clicks on the program's windows do nothing meanwhile.
            POINT o = zone(other, 1);
            Click(o.x, o.y);
            Pause(300);
            CHECK_EQ(CountBoxes(p.pid), 1);
        }
        DismissBox(box);
        CHECK(WaitUntil([&] { return ForegroundOf(p.pid) == main; }));
        CHECK(WaitUntil([&] { return IsWindowEnabled(main) && IsWindowEnabled(other); }));
    }

    // The window that was active before the report is active after it.
    POINT o = zone(other, 3);
    Click(o.x, o.y);
    HWND box = WaitMessageBox(p.pid);
    CHECK(box != nullptr);
    if (box) DismissBox(box);
    CHECK(WaitUntil([&] { return ForegroundOf(p.pid) == other; }));

    // A double click runs a handler once.
    POINT counter = zone(main, 13);
    DoubleClick(counter.x, counter.y);
    WAIT_EQ(Text(main), std::wstring(L"clicks 1"));
    Pause(300);
    CHECK_EQ(Text(main), std::wstring(L"clicks 1"));
    Click(counter.x, counter.y);
    WAIT_EQ(Text(main), std::wstring(L"clicks 2"));
    PostMessageW(main, WM_CLOSE, 0, 0);
    ExpectExit(p, "close");

    // The caption is the title, at most 255 characters of it.
    Proc q = Start(opt.probeExe, opt.workDir, -1, L"--long-title");
    CHECK(WaitUntil([&] { return (main = FindTop(q.pid, L"TProbeForm", true)) != nullptr; }, 10000));
    Pause(200);
    POINT z = zone(main, 0);
    Click(z.x, z.y);
    box = WaitMessageBox(q.pid);
    CHECK(box != nullptr);
    if (box) {
        CHECK_EQ(Text(box), std::wstring(255, L'x'));
        DismissBox(box);
    }
    PostMessageW(main, WM_CLOSE, 0, 0);
    ExpectExit(q, "close");

    // A failure before the loop: the last-resort report, then exit code 1.
    Proc r = Start(opt.probeExe, opt.workDir, -1, L"--fail-at-start");
    box = WaitMessageBox(r.pid, 10000);
    CHECK(box != nullptr);
    if (box) {
        CHECK_EQ(Text(box), std::wstring(L"Application Error"));
        CHECK(BoxText(box).find(L"Failed before the loop.") != std::wstring::npos);
        CHECK(BoxText(box).find(L"EInvalidOperation") != std::wstring::npos);
        DismissBox(box);
    }
    ExpectExit(r, "the last-resort report", 1);

    // A text area shown before its form has a window gets one window.
    Proc t = Start(opt.probeExe, opt.workDir, -1, L"--text-first");
    HWND second = nullptr;
    CHECK(WaitUntil([&] { return (second = FindTop(t.pid, L"TProbeOther", true)) != nullptr; }));
    int areas = 0;
    for (HWND c = FindWindowExW(second, nullptr, L"TMemo", nullptr); c; c = FindWindowExW(second, c, L"TMemo", nullptr))
        ++areas;
    CHECK_EQ(areas, 1);
    if (HWND main = FindTop(t.pid, L"TProbeForm")) PostMessageW(main, WM_CLOSE, 0, 0);
    ExpectExit(t, "close");
}
