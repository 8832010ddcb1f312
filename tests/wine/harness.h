// Helpers for driving the handbook from another process under Wine: start it,
// find its windows, click and type with real input, read state, check.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "inside.h"
#include "vcl/TestHooks.h"

namespace kt {

struct Options {
    std::wstring exe;       // dist\Project1.exe
    std::wstring hooksExe;  // the build that answers count queries
    std::wstring probeExe;  // layerprobe.exe
    std::wstring sourceDir;
    std::wstring workDir;   // scratch space of this run
    std::wstring rootDrive; // a drive letter whose root is free to use, "K:"
    std::string display;    // X display, for screenshots
    std::string shotDir;    // Unix path where screenshots go
    int rounds = 200;       // soak rounds
    int dpi = 96;           // the prefix's screen density
    std::wstring againstExe;  // bench-startup: another build of the program, timed beside it
    double timeScale = 1;   // KE_TEST_TIMESCALE: every wait and pause is this many times longer
    int as = 0;             // --as=win7|win81: the program started as on that Windows (a Variant)
};
extern Options opt;

// --- checks
void Check(bool ok, const char* what, const char* file, int line);
void Note(const std::string& text);
int Failures();
std::string Narrow(const std::wstring& w);  // UTF-8, for the log
#define CHECK(c) ::kt::Check((c), #c, __FILE__, __LINE__)
#define CHECK_EQ(a, b)                                                                        \
    do {                                                                                      \
        auto&& a_ = (a);                                                                      \
        auto&& b_ = (b);                                                                      \
        if (!(a_ == b_)) ::kt::Note("  values: " + ::kt::Show(a_) + " vs " + ::kt::Show(b_)); \
        ::kt::Check(a_ == b_, #a " == " #b, __FILE__, __LINE__);                              \
    } while (0)
// Waits until a == b, then checks it; shows both values when it never came.
#define WAIT_EQ(a, b)                                                                          \
    do {                                                                                       \
        const bool ok_ = ::kt::WaitUntil([&] { return (a) == (b); });                          \
        if (!ok_) ::kt::Note("  values: " + ::kt::Show(a) + " vs " + ::kt::Show(b));           \
        ::kt::Check(ok_, #a " == " #b " (waited)", __FILE__, __LINE__);                        \
    } while (0)
// Checks that a text is the one wanted; when not, says how long each is and
// where they first differ.
#define CHECK_TEXT(seen, want)                                                          \
    do {                                                                                \
        const std::string d_ = ::kt::TextDifference((seen), (want));                    \
        if (!d_.empty()) ::kt::Note("  text: " + d_);                                   \
        ::kt::Check(d_.empty(), #seen " is " #want, __FILE__, __LINE__);                \
    } while (0)
// Waits until a text is the one wanted, then checks it, as CHECK_TEXT.
#define WAIT_TEXT(seen, want)                                                              \
    do {                                                                                   \
        const bool ok_ = ::kt::WaitUntil([&] { return (seen) == (want); });                \
        if (!ok_) ::kt::Note("  text: " + ::kt::TextDifference((seen), (want)));           \
        ::kt::Check(ok_, #seen " is " #want " (waited)", __FILE__, __LINE__);              \
    } while (0)
// Ends the case at a failed precondition: the check fails, and the case
// stops there instead of going on into failures that follow from it.
struct CaseEnded {};
[[noreturn]] void EndCase(const char* what, const char* file, int line);
#define REQUIRE(c)                                                   \
    do {                                                             \
        if (!(c)) ::kt::EndCase(#c, __FILE__, __LINE__);             \
    } while (0)
// A case that cannot run here says why and ends; ketest then exits with
// kSkipped, which ctest shows as skipped. Under CI=true it fails instead.
inline constexpr int kSkipped = 77;
[[noreturn]] void Skip(const std::string& why);
bool Skipped();
std::string Show(long long v);
std::string Show(const std::wstring& v);
std::string Show(const std::string& v);
// Empty when the texts are alike; else their lengths and the first
// character where they differ, as code points: "3 characters, wanted 4;
// from character 2 U+0061 U+000D, wanted U+0062 U+000D".
std::string TextDifference(const std::wstring& seen, const std::wstring& want);

// --- time (every duration below is scaled by opt.timeScale)
double ReadTimeScale();  // from the environment, once, at start
int Scaled(int ms);
void Pause(int ms);
bool WaitUntil(const std::function<bool()>& condition, int ms = 3000);
double Now();  // seconds

// --- processes and windows
struct Proc {
    HANDLE process = nullptr;
    DWORD pid = 0;
    DWORD thread = 0;
};
Proc Start(const std::wstring& exe, const std::wstring& cwd, int showCmd = -1, const std::wstring& args = L"");
bool WaitExit(const Proc& p, DWORD* code, int ms = 5000);
void Kill(const Proc& p);
// Checks that the process ends, with the given code; ends it if it does not.
void ExpectExit(const Proc& p, const char* how, DWORD code = 0,
                std::source_location where = std::source_location::current());
HWND FindTop(DWORD pid, const wchar_t* cls, bool visibleOnly = false);
std::vector<HWND> TopWindows(DWORD pid);
HWND FindChild(HWND parent, const wchar_t* cls);
std::wstring Text(HWND h);
std::wstring ClassOf(HWND h);
RECT WindowRect(HWND h);
SIZE ClientSize(HWND h);
POINT ClientToScreenPt(HWND h, int x, int y);
HWND ForegroundOf(DWORD pid);
GUITHREADINFO ThreadInfo(DWORD thread);
// Whether keys pressed now reach the top-level window: it is the foreground
// window, and its own thread has made it active with the focus in it. The
// foreground can change before the program has handled its activation.
bool TakesKeys(HWND top);
// Windows that would get a taskbar button: visible ones that are app windows
// (WS_EX_APPWINDOW), or unowned and not tool windows; message boxes aside.
int TaskbarButtons(DWORD pid);
// Waits until the window's top-left corner is there, both coordinates: a
// placement can move them in two steps.
bool WaitPlaced(HWND h, long left, long top);

// The handbook running, with its windows. Going out of scope, it ends the
// program if it still runs and closes its handle.
struct App {
    App() = default;
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    Proc p;
    HWND app = nullptr, form1 = nullptr, form2 = nullptr;
    HWND Memo();  // the text area's window, once the program has made it
    // Starts the program and waits for its windows. When they never come,
    // it says why once (the text of the program's message box, or its exit
    // code) and ends the case: past it, the windows are there.
    void Launch(const std::wstring& cwd, int showCmd = -1, const std::wstring& exe = L"");
    // Returns once the program's thread has taken every message queued for
    // it, input and posted ones, and is back in its loop: under load it can
    // lag behind what the driver already sees.
    void CatchUp();
    // Clicks a point of the main window's (or the viewer's) client area.
    // Each click first waits for the program to catch up, so that it lands
    // where the window is. Never a caption bar: a press there starts the
    // system's move loop, which under load was seen still running when the
    // driver moved on, dragging the window and holding the pointer.
    void ClickMain(int x, int y);
    void ClickZone(const wchar_t* zone);  // jatekrol, reszletek, keszitok, linkek, kilepes
    void ClickViewer(int x, int y);
    // Through the exit zone; checks that the program ends with 0.
    void Exit(std::source_location where = std::source_location::current());
    // What the test build answers (opt.hooksExe only); Post for one that
    // fails, as it must not wait for the report.
    LRESULT Ask(TestQuery query);
    void Post(TestQuery query);

private:
    HWND memo = nullptr;
};
// An answer to TestQuery::Pointer in words: "hand", "arrow", ...
const char* PointerName(LRESULT pointer);
extern const struct Zone { const wchar_t* name; int left, top, width, height; } kZones[5];
// An unknown name fails the case and gives a zone that ClickZone never clicks.
const Zone& ZoneByName(const wchar_t* name);

// The four open-document commands: zone, the viewer's caption, the
// document (its name from the program's list), and whether the command
// shows the viewer before it loads.
struct Command {
    const wchar_t* zone;
    const wchar_t* caption;
    std::wstring file;
    bool showFirst;
};
extern const Command kCommands[4];  // jatekrol, reszletek, linkek, keszitok

// --- input
void MoveTo(int x, int y);
void LeftDown();
void LeftUp();
void RightDown();
void RightUp();
void MiddleDown();
void MiddleUp();
void Click(int x, int y);
void DoubleClick(int x, int y);
void RightClick(int x, int y);
void KeyPress(WORD vk);
void AltF4();

// --- message boxes
HWND WaitMessageBox(DWORD pid, int ms = 3000);
std::wstring BoxText(HWND box);
void DismissBox(HWND box);
int CountBoxes(DWORD pid);

// --- files
std::wstring Join(const std::wstring& a, const std::wstring& b);
std::wstring NewDir(const std::wstring& name);  // fresh, under workDir
void WriteFile(const std::wstring& path, const std::string& bytes);
std::string ReadFile(const std::wstring& path);
bool CanOpenForWriting(const std::wstring& path);
void RemoveTree(const std::wstring& path);
std::wstring WithDocuments(const std::wstring& name);  // a dir with ke_info copied in
void CopyDocuments(const std::wstring& dir);           // ke_info copied into dir

// A document's path under a directory: DIR\ke_info\FILE.
std::wstring DocPath(const std::wstring& dir, const std::wstring& file);
// Hides the viewer through its close picture, if it is shown.
void HideViewer(App& a);
// Starts a Unix command line (Wine runs Unix programs by their Z: path).
bool RunUnix(const std::string& commandLine);

// What the viewer should show of a document, worked out apart from the
// program: the system's Windows-1250 decoding, every break CR LF, the text
// up to the first NUL.
std::wstring Expected(const std::string& documentBytes);

// The text area's first visible line, and its selection (from, to).
LRESULT FirstLine(HWND memo);
std::pair<DWORD, DWORD> Selection(HWND memo);

// --- the program as on an older Windows (--as; variant.cpp)
const char* VariantLabel(int variant);  // win7, win81, win10
int ParseVariant(const std::wstring& name);  // -1 for none of them
// Called by Start on the program made suspended; false when it failed.
bool EnterVariant(const PROCESS_INFORMATION& pi);
// Checks, after a launch, that the program asked for the hidden names and
// got none of them.
void CheckVariant(std::source_location where = std::source_location::current());

// --- read from inside the program: keinside.dll, hooked into the thread of
// the window for one question (Wine answers WM_GETFONT, WM_GETICON and the
// class icon only within the window's own process)
struct FontSeen {
    bool ok = false;
    std::wstring face, realised;  // asked for, and what a DC really selects
    int height = 0, charset = -1;
};
FontSeen InsideFont(DWORD thread, HWND h);
// An icon drawn at its own size on black and on white; width 0 when none.
struct IconSeen {
    int width = 0, height = 0;
    std::vector<uint32_t> onBlack, onWhite;
};
IconSeen InsideIcon(DWORD thread, HWND h, int query);  // an InsideQuery
IconSeen DrawnIcon(HICON icon, int width, int height);
// The icon resource NAME of a program file, loaded by the driver itself at
// that size, drawn the same way.
IconSeen IconResource(const std::wstring& exe, const wchar_t* name, int width, int height);
// Same size, and every pixel alike on both backgrounds.
bool SameIcon(const IconSeen& a, const IconSeen& b);
// Counts the WM_SETREDRAW messages the window gets while this lives (no
// other question to the program meanwhile: it would count twice).
class RedrawWatch {
public:
    RedrawWatch(DWORD thread, HWND h);
    ~RedrawWatch();
    RedrawWatch(const RedrawWatch&) = delete;
    RedrawWatch& operator=(const RedrawWatch&) = delete;
    int Count() const;  // -1 when the program could not be watched
    int Last() const;   // the last one's wParam, -1 for none
private:
    bool hooked_ = false;
};

// The QS_* kinds of message queued for the thread and not yet taken, -1
// when it cannot be asked.
int Queued(DWORD thread, HWND h);

// While this lives, notes the activation, focus, move, capture and key
// messages the thread handles; Text() lists them, for a failure's log.
class Journal {
public:
    explicit Journal(DWORD thread);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    std::string Text() const;
private:
    bool hooked_ = false;
    void* taken_ = nullptr;
};

// The answer of keinside.dll to one question (an InsideQuery), or nullptr.
const InsideAnswer* AskInside(DWORD thread, HWND h, int query);
// From now on notes each path the program file itself hands CreateFileW
// (the system's own opens are not counted); false if it cannot.
bool WatchOpens(DWORD thread, HWND h);
int Opens();             // since WatchOpens
std::wstring LastOpened();
// From now on counts the GDI, USER and file objects the program file's own
// calls make and free; false if it cannot.
bool WatchObjects(DWORD thread, HWND h);
// Those made since and not freed, an InsideObjects kind each, read between
// two of the program's messages; false if they cannot be read.
bool ObjectsHeld(DWORD thread, HWND h, int (&counts)[kInsideObjectKinds]);

// --- screenshots (PNG, under shotDir)
void Screenshot(const std::string& name);
void Screenshot(const std::string& name, const RECT& screenArea);  // that part of the screen only

// The density the handbook should lay itself out at on the monitor of its
// main window, worked out apart from the program: the screen's, or where the
// 657 x 495 picture at that size and the frame as drawn would not fit the
// work area, the largest density at which they do, never below 96.
int FittedDpi(HWND form1, int screenDpi);
// The work area of the window's monitor, as a program started now sees it:
// the screen less a TaskbarBand while one lives (the driver itself, started
// before it, is not told).
RECT WorkArea(HWND h);

// A band along the bottom or the top of the screen, as Windows' taskbar
// takes one, that programs started while it lives leave out of their work
// area: a visible window of the taskbar's class, Shell_TrayWnd, which Wine
// reads the work area from. Its window lives on a thread of its own, so it
// answers whatever the driver is doing.
class TaskbarBand {
public:
    TaskbarBand(bool atTop, int height);
    ~TaskbarBand();
    TaskbarBand(const TaskbarBand&) = delete;
    TaskbarBand& operator=(const TaskbarBand&) = delete;
    RECT Band() const { return band_; }
    RECT Work() const { return work_; }
    // Whether a program started now sees the work area without the band.
    bool Taken() const;
private:
    RECT band_ = {}, work_ = {};
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
};
// ketest --tell-work-area=FILE: writes the work area it sees into FILE.
void TellWorkArea(const std::wstring& file);

// --- the layout at a density, in its own rounding: Win32's MulDiv
int S(int value, int dpi);
RECT ScaledRect(int left, int top, int width, int height, int dpi);
RECT ScaledZone(const Zone& z, int dpi);
std::string ShowRect(const RECT& r);      // "left,top WxH"
RECT InClient(HWND form, HWND child);     // a child window's rectangle in the form's client area

// Line height of the text area: from the first character of line 0 to
// that of line 1.
int LineHeight(HWND memo);

}  // namespace kt
