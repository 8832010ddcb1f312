// Helpers for driving the handbook from another process under Wine: start it,
// find its windows, click and type with real input, read state, check.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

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
std::string Show(long long v);
std::string Show(const std::wstring& v);
std::string Show(const std::string& v);

// --- time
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

// The handbook running, with its windows.
struct App {
    Proc p;
    HWND app = nullptr, form1 = nullptr, form2 = nullptr;
    HWND Memo();  // the text area's window, once the program has made it
    bool Launch(const std::wstring& cwd, int showCmd = -1, const std::wstring& exe = L"");
    // Clicks a point of the main window's client area.
    void ClickMain(int x, int y);
    void ClickZone(const wchar_t* zone);  // jatekrol, reszletek, keszitok, linkek, kilepes
    void ClickViewer(int x, int y);
    bool Exit(DWORD* code);  // through the exit zone
    LRESULT Count(int which); // hooks build only

private:
    HWND memo = nullptr;
};
extern const struct Zone { const wchar_t* name; int left, top, width, height; } kZones[5];
const Zone& ZoneByName(const wchar_t* name);

// --- input
void MoveTo(int x, int y);
void LeftDown();
void LeftUp();
void RightDown();
void RightUp();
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

// A document's path under a directory: DIR\ke_info\FILE.
std::wstring DocPath(const std::wstring& dir, const wchar_t* file);
// Hides the viewer through its close picture, if it is shown.
void HideViewer(App& a);
// Starts a Unix command line (Wine runs Unix programs by their Z: path).
bool RunUnix(const std::string& commandLine);

// Memo text as the viewer shows it, and what a document should show.
std::wstring Expected(const std::string& documentBytes);

// --- screenshots (PNG, under shotDir)
void Screenshot(const std::string& name);

}  // namespace kt
