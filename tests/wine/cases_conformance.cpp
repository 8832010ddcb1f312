// Pointer shapes, the drag, keys in the focused text area, activation after
// another program, and what the program does while its own report is up.
// These run the test build, which answers what pointer it shows, whether a
// drag is on, and fails on request.
#include <windows.h>

#include <string>

#include "harness.h"

using namespace kt;

namespace {

// Waits for the pointer the program shows, and says which it was if not.
bool ShowsPointer(App& a, TestPointer want, const char* where) {
    LRESULT got = -1;
    const bool ok = WaitUntil([&] { return (got = a.Ask(TestQuery::Pointer)) == static_cast<LRESULT>(want); }, 2000);
    if (!ok)
        Note(std::string("  pointer ") + where + ": " + PointerName(got) + ", wanted " +
             PointerName(static_cast<LRESULT>(want)));
    return ok;
}

bool Dragging(App& a) { return a.Ask(TestQuery::Dragging) == 1; }

HWND Capture(App& a) { return ThreadInfo(a.p.thread).hwndCapture; }

void OpenViewer(App& a, const wchar_t* zone = L"reszletek") {
    a.ClickZone(zone);
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form2 && Text(a.Memo()).size() > 100; }));
}

// A window of another program, to be active in between.
struct Other {
    HWND h = CreateWindowExW(0, L"STATIC", L"other program", WS_POPUP | WS_VISIBLE | WS_BORDER, 880, 700, 120, 40,
                             nullptr, nullptr, nullptr, nullptr);
    ~Other() { DestroyWindow(h); }
    void Activate(App& a) {
        SetForegroundWindow(h);
        Click(940, 720);
        CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == nullptr; }));
    }
};

}  // namespace

// Pointer shapes and the ways a drag from the text area ends.
void CasePointer() {
    App a;
    a.Launch(WithDocuments(L"pointer"), -1, opt.hooksExe);
    for (const Zone& z : kZones) {
        POINT p = ClientToScreenPt(a.form1, z.left + z.width / 2, z.top + z.height / 2);
        MoveTo(p.x, p.y);
        CHECK(ShowsPointer(a, TestPointer::Hand, Narrow(z.name).c_str()));
    }
    {
        POINT p = ClientToScreenPt(a.form1, 40, 420);
        MoveTo(p.x, p.y);
        CHECK(ShowsPointer(a, TestPointer::Arrow, "picture"));
    }
    OpenViewer(a);
    const POINT close = ClientToScreenPt(a.form2, 250, 340);
    const POINT text = ClientToScreenPt(a.form2, 60, 30);
    MoveTo(close.x, close.y);
    CHECK(ShowsPointer(a, TestPointer::Hand, "close picture"));
    MoveTo(text.x, text.y);
    CHECK(ShowsPointer(a, TestPointer::Arrow, "text"));

    // A left press starts the drag: the no-drop pointer everywhere, until a
    // left or right release, Esc or the loss of the capture ends it; the
    // middle button does not.
    struct {
        const char* what;
        void (*end)(App& a);
    } endings[] = {
        {"left release", [](App&) { LeftUp(); }},
        {"right release", [](App&) { RightDown(); RightUp(); LeftUp(); }},
        {"loss of capture",
         [](App& a) {
             // The system takes the capture away when it cancels modes, as
             // it does on a switch to another program.
             PostMessageW(a.Memo(), WM_CANCELMODE, 0, 0);
             CHECK(WaitUntil([&] { return Capture(a) == nullptr; }));
             LeftUp();
         }},
    };
    for (const auto& e : endings) {
        Note(std::string("  drag ended by ") + e.what);
        MoveTo(text.x, text.y);
        LeftDown();
        CHECK(WaitUntil([&] { return Dragging(a) && Capture(a) == a.Memo(); }));
        CHECK(ShowsPointer(a, TestPointer::NoDrop, "drag"));
        // Over the main window too: the drag holds the mouse.
        POINT elsewhere = ClientToScreenPt(a.form1, 40, 420);
        MoveTo(elsewhere.x, elsewhere.y);
        CHECK(ShowsPointer(a, TestPointer::NoDrop, "drag over the main window"));
        MoveTo(text.x, text.y);
        if (e.end == endings[0].end) {
            // The middle button first: it ends nothing.
            MiddleDown();
            MiddleUp();
            Pause(300);
            CHECK(Dragging(a));
            CHECK(Capture(a) == a.Memo());
        }
        e.end(a);
        CHECK(WaitUntil([&] { return !Dragging(a) && Capture(a) == nullptr; }));
        CHECK(ShowsPointer(a, TestPointer::Arrow, "after the drag"));
        CHECK(Selection(a.Memo()) == std::make_pair(0UL, 0UL));
        CHECK(IsWindowVisible(a.form2));
    }
    HideViewer(a);
    a.Exit();
}

// Enter and Tab in the focused text area; the keyboard after close and show.
void CaseKeys() {
    App a;
    a.Launch(WithDocuments(L"keys"));
    OpenViewer(a);
    const POINT text = ClientToScreenPt(a.form2, 60, 30);
    RightClick(text.x, text.y);
    CHECK(WaitUntil([&] { return FindTop(a.p.pid, L"#32768", true) != nullptr; }));
    KeyPress(VK_ESCAPE);
    CHECK(WaitUntil([&] { return FindTop(a.p.pid, L"#32768", true) == nullptr; }));
    CHECK(WaitUntil([&] { return ThreadInfo(a.p.thread).hwndFocus == a.Memo(); }));

    const auto caret = Selection(a.Memo());
    for (int i = 0; i < 10; ++i) KeyPress(VK_RETURN);
    for (int i = 0; i < 3; ++i) KeyPress(VK_TAB);
    Pause(400);
    CHECK(Selection(a.Memo()) == caret);
    CHECK_EQ((long long)FirstLine(a.Memo()), 0LL);
    CHECK(ThreadInfo(a.p.thread).hwndFocus == a.Memo());

    // The other keys of a read-only text area still work.
    KeyPress(VK_NEXT);
    CHECK(WaitUntil([&] { return FirstLine(a.Memo()) > 0; }));
    INPUT in[4] = {};
    for (auto& i : in) i.type = INPUT_KEYBOARD;
    in[0].ki.wVk = VK_CONTROL;
    in[1].ki.wVk = 'A';
    in[2].ki.wVk = 'A';
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    in[3].ki.wVk = VK_CONTROL;
    in[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, in, sizeof(INPUT));
    const DWORD length = (DWORD)Text(a.Memo()).size();
    CHECK(WaitUntil([&] { return Selection(a.Memo()) == std::make_pair(0UL, length); }));

    // Closed and shown again, the text area has the focus and the keys scroll.
    HideViewer(a);
    a.ClickZone(L"keszitok");
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form2; }));
    CHECK(WaitUntil([&] { return ThreadInfo(a.p.thread).hwndFocus == a.Memo() && FirstLine(a.Memo()) == 0; }));
    KeyPress(VK_NEXT);
    CHECK(WaitUntil([&] { return FirstLine(a.Memo()) > 0; }));
    HideViewer(a);
    a.Exit();
}

// Activation after another program, minimising, the program's own report,
// and a held mouse when a report comes.
void CaseConformance() {
    const std::wstring dir = WithDocuments(L"conformance");
    App a;
    a.Launch(dir, -1, opt.hooksExe);
    RECT m = WindowRect(a.form1);
    Other other;

    // The focus came last from the main window, another program was active
    // in between: a click on the moved viewer places it again.
    OpenViewer(a);
    SetWindowPos(a.form2, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    a.ClickMain(40, 420);
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form1; }));
    other.Activate(a);
    a.ClickViewer(4, 200);  // the viewer's margin, clear of the main window
    CHECK(WaitPlaced(a.form2, m.left + 75, m.top + 75));

    // Minimised and restored while the viewer is active and moved: it stays.
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form2; }));
    SetWindowPos(a.form2, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessageW(a.form1, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    CHECK(WaitUntil([&] { return !IsWindowVisible(a.form1) && !IsWindowVisible(a.form2); }));
    PostMessageW(a.app, WM_SYSCOMMAND, SC_RESTORE, 0);
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form2) && ForegroundOf(a.p.pid) == a.form2; }));
    Pause(300);
    CHECK_EQ(WindowRect(a.form2).left, 10L);
    CHECK_EQ(WindowRect(a.form2).top, 10L);

    // While its own report is up, the close picture and the exit zone do
    // nothing; after OK the viewer is active again.
    SetWindowPos(a.form1, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(a.form2, nullptr, 560, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    a.Post(TestQuery::Fail);
    HWND box = WaitMessageBox(a.p.pid);
    CHECK(box != nullptr);
    if (box) {
        CHECK_EQ(BoxText(box), std::wstring(L"Test failure."));
        const RECT b = WindowRect(box);
        const Zone& exit = ZoneByName(L"kilepes");
        for (POINT p : {ClientToScreenPt(a.form2, 250, 340),
                        ClientToScreenPt(a.form1, exit.left + exit.width / 2, exit.top + exit.height / 2)}) {
            CHECK(!PtInRect(&b, p));  // the click reaches the program's window, not the box
            Click(p.x, p.y);
        }
        Pause(500);
        CHECK(IsWindowVisible(a.form2));
        CHECK(WaitForSingleObject(a.p.process, 0) == WAIT_TIMEOUT);
        DismissBox(box);
        CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form2; }));
        CHECK(IsWindowEnabled(a.form1) && IsWindowEnabled(a.form2));
    }

    // A report that comes while a zone press or a drag holds the mouse ends
    // them first; the release afterwards runs nothing.
    // Clear of the main window, which the zone press brings to the front.
    SetWindowPos(a.form2, nullptr, 700, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const Zone& z = ZoneByName(L"jatekrol");
    struct {
        const char* what;
        POINT at;
        HWND holder;
    } holds[] = {
        {"zone press", ClientToScreenPt(a.form1, z.left + z.width / 2, z.top + z.height / 2), a.form1},
        {"drag", ClientToScreenPt(a.form2, 60, 30), a.Memo()},
    };
    for (const auto& h : holds) {
        Note(std::string("  report during a ") + h.what);
        MoveTo(h.at.x, h.at.y);
        LeftDown();
        CHECK(WaitUntil([&] { return Capture(a) == h.holder; }));
        a.Post(TestQuery::Fail);
        box = WaitMessageBox(a.p.pid);
        CHECK(box != nullptr);
        CHECK(WaitUntil([&] { return Capture(a) == nullptr; }));
        CHECK(!Dragging(a));
        if (box) DismissBox(box);
        LeftUp();
        Pause(500);
        CHECK_EQ(CountBoxes(a.p.pid), 0);
        CHECK_EQ(Text(a.form2), std::wstring(kCommands[1].caption));
    }

    // A document that another program holds open with no sharing at all:
    // the open failure, and caption and text stay.
    const std::wstring text = Text(a.Memo());
    const std::wstring path = DocPath(dir, L"linkek.keh");
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(held != INVALID_HANDLE_VALUE);
    a.ClickMain(40, 420);
    CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form1; }));
    a.ClickZone(L"linkek");
    box = WaitMessageBox(a.p.pid);
    if (!box)
        Note("  no report, wanted \"Cannot open file " + Narrow(path) + ".\"; the viewer's caption " + Show(Text(a.form2)) +
             (Text(a.Memo()) == text ? ", its text as before" : ", its text changed"));
    CHECK(box != nullptr);
    if (box) {
        CHECK_EQ(BoxText(box), L"Cannot open file " + path + L".");
        DismissBox(box);
    }
    CloseHandle(held);
    CHECK_TEXT(Text(a.Memo()), text);
    CHECK_EQ(Text(a.form2), std::wstring(kCommands[1].caption));
    HideViewer(a);
    a.Exit();
}
