/*
 * Drives another Windows program from outside, mainly under Wine: starts it, finds its windows by
 * class name, sends it real mouse and keyboard input, and reads back text, icons and queue state
 * to be checked. App holds one process and its window handles; Launch has to fill them before the
 * click methods, which call CatchUp first so that a click does not overtake work still queued.
 * Questions that need an answer from inside the program go through a hook DLL and a shared memory
 * block, with one counted hook serving Queued, InsideFont, RedrawWatch and Journal. Check records
 * a failure and goes on, while EndCase and Skip leave the case by throwing CaseEnded. Waits pass
 * through Scaled almost throughout, so opt.timeScale must be set before the first of them.
 */
#include "harness.h"

#include <psapi.h>
#include <tlhelp32.h>

#include "core/documents.h"
#include "inside.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kt {

// Read at the moment of use by the functions below, so a changed field takes effect with the next
// call.
Options opt;

namespace {
// Raised by Check and not set back here, so Failures() counts from the start of the driver and not
// from the start of a case.
int g_failures = 0;
}

// The first call asks for the size in bytes, the second fills the string. The length is passed
// explicitly, so no terminator is counted and an embedded null is kept. Empty text has to return
// early, as the conversion treats a length of 0 as an error.
std::string Narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), s.data(), n, nullptr, nullptr);
    return s;
}

std::string Show(long long v) { return std::to_string(v); }
std::string Show(const std::wstring& v) {
    std::string s = "\"";
    // A text of more than 300 characters is cut to 300 plus three dots, which keeps one failed
    // comparison from flooding the log. Exactly 300 is shown whole.
    s += Narrow(v.size() > 300 ? v.substr(0, 300) + L"..." : v);
    s += '"';
    return s;
}
std::string Show(const std::string& v) { return "\"" + (v.size() > 300 ? v.substr(0, 300) + "..." : v) + "\""; }

// Finds the first place where the texts part and shows up to four code units of each from there,
// as numbers, since look-alike or invisible characters would not show in print. For seen "abcd"
// and wanted "abXd" it gives "4 characters, wanted 4; from character 2 U+0063 U+0064, wanted
// U+0058 U+0064". Equal texts give an empty string.
std::string TextDifference(const std::wstring& seen, const std::wstring& want) {
    if (seen == want) return "";
    size_t at = 0;
    while (at < seen.size() && at < want.size() && seen[at] == want[at]) ++at;
    auto codePoints = [&](const std::wstring& text) {
        std::string out;
        char one[16];
        for (size_t i = at; i < text.size() && i < at + 4; ++i) {
            std::snprintf(one, sizeof one, " U+%04X", unsigned(text[i]));
            out += one;
        }
        // Reached when one text is the beginning of the other: "ab" against "abc" differs at 2,
        // where the first has nothing left to print.
        return out.empty() ? std::string(" the end") : out;
    };
    return Show((long long)seen.size()) + " characters, wanted " + Show((long long)want.size()) + "; from character " +
           Show((long long)at) + codePoints(seen) + ", wanted" + codePoints(want);
}

// A failure does not stop the case: it is counted and printed, and the caller goes on. The path is
// cut after its last forward slash; a path without one is printed as it is.
void Check(bool ok, const char* what, const char* file, int line) {
    if (ok) return;
    ++g_failures;
    const char* base = strrchr(file, '/');
    std::printf("  FAILED %s:%d: %s\n", base ? base + 1 : file, line, what);
    // Flushed at once, so that the line is out even if the driver is killed or hangs later.
    std::fflush(stdout);
}

void Note(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

int Failures() { return g_failures; }

// Does not return. The failure is counted before the throw, so whoever catches CaseEnded need not
// count it again.
void EndCase(const char* what, const char* file, int line) {
    Check(false, what, file, line);
    Note("  the case ends here");
    throw CaseEnded{};
}

namespace {
// Stays true once set, so Skipped() covers the whole run of the driver.
bool g_skipped = false;
}

// Does not return either way. With CI=true a case that cannot run counts as a failure and
// g_skipped stays as it was; elsewhere it is noted as skipped and adds no failure.
void Skip(const std::string& why) {
    wchar_t ci[8] = L"";
    const DWORD n = GetEnvironmentVariableW(L"CI", ci, 8);
    // The call returns the length without the terminator if the value fits, and the size it needs
    // if not. "true" gives 4; a result of 8 or more means that ci was not filled and must not be
    // compared.
    if (n > 0 && n < 8 && wcscmp(ci, L"true") == 0) {
        Note("  cannot run here: " + why);
        EndCase("the case can run here (CI=true)", __FILE__, __LINE__);
    }
    Note("  SKIPPED: " + why);
    g_skipped = true;
    throw CaseEnded{};
}

bool Skipped() { return g_skipped; }

// Gives the factor for Scaled and falls back to 1 for a variable that is unset, too long, not a
// number or not positive: "2.5" gives 2.5, while "abc" reads as 0 and "-3" is negative, so both
// give 1. A factor of 0 would turn the waits into no wait at all.
double ReadTimeScale() {
    wchar_t v[32] = L"";
    const DWORD n = GetEnvironmentVariableW(L"KE_TEST_TIMESCALE", v, 32);
    const double f = n > 0 && n < 32 ? _wtof(v) : 1;
    return f > 0 ? f : 1;
}

// Rounds to the nearest millisecond: 150 with a factor of 1.5 gives 225.
int Scaled(int ms) { return (int)std::lround(ms * opt.timeScale); }

namespace {
// A gap between input events, for the program and X to catch up.
void Gap(int ms) { Sleep(Scaled(ms)); }
}  // namespace

// Waits while handling the driver's own messages, so that a window of the
// driver can take and give up activation.
void Pause(int ms) {
    const double end = Now() + Scaled(ms) / 1000.0;
    // The body runs before the time is looked at, so even Pause(0) handles the messages that are
    // waiting.
    do {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // Gives up the processor between rounds; without it the loop would spin and slow down the
        // program it is waiting for.
        Sleep(5);
    } while (Now() < end);
}

// Seconds from an arbitrary starting point, so just the difference between two readings means
// something.
double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

// The condition is tried before the clock is read, so it runs at least once, and once more after
// the last pause. Callers use it to store the handles they find, so it may have side effects and
// must bear being run many times. The wait goes through Pause, which dispatches the driver's own
// messages in the meantime.
bool WaitUntil(const std::function<bool()>& condition, int ms) {
    const double end = Now() + Scaled(ms) / 1000.0;
    for (;;) {
        if (condition()) return true;
        if (Now() > end) return false;
        Pause(10);
    }
}

// The caller owns the process handle in the result and has to close it; of the thread just the id
// is kept. On failure the handle is left unset, which Launch tests. A negative showCmd sends no
// show state to the program, and args is appended as given, so quotes inside it are the caller's
// business.
Proc Start(const std::wstring& exe, const std::wstring& cwd, int showCmd, const std::wstring& args) {
    STARTUPINFOW si = {sizeof(si)};
    if (showCmd >= 0) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = (WORD)showCmd;
    }
    PROCESS_INFORMATION pi = {};
    // Kept in a string of its own because CreateProcessW may write into the command line it is
    // given. The quotes keep a path with spaces together as the first argument.
    std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    Proc p;
    // As an older Windows (--as), the program starts held until it is.
    const DWORD flags = opt.as ? CREATE_SUSPENDED : 0;
    if (CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, flags, nullptr,
                       cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
        // Has to happen while the main thread is still suspended, before the program has run any
        // code of its own. If it fails the process is ended with code 99, but its handle is still
        // returned, so the caller meets a program that has already ended.
        if (opt.as && !EnterVariant(pi)) {
            Check(false, "the program started as the variant", __FILE__, __LINE__);
            TerminateProcess(pi.hProcess, 99);
        }
        if (opt.as) ResumeThread(pi.hThread);
        CloseHandle(pi.hThread);
        p.process = pi.hProcess;
        p.pid = pi.dwProcessId;
        p.thread = pi.dwThreadId;
    } else {
        Note("  cannot start " + Narrow(exe) + " error " + std::to_string(GetLastError()));
    }
    return p;
}

// Writes the code just when the process has ended in time; otherwise the caller's own starting
// value stays. The handle remains open.
bool WaitExit(const Proc& p, DWORD* code, int ms) {
    if (!p.process) return false;
    if (WaitForSingleObject(p.process, Scaled(ms)) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(p.process, code);
    return true;
}

// Ends the process but leaves its handle open, so the caller can still read the exit code and must
// close it afterwards.
void Kill(const Proc& p) {
    if (!p.process) return;
    // A program that failed is held by the debugger Wine started from it,
    // which would outlive the driver and keep ctest waiting on its output.
    HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // The size member must be filled in before the first call, or Process32FirstW refuses the
    // structure.
    PROCESSENTRY32W e = {sizeof e};
    for (BOOL more = all != INVALID_HANDLE_VALUE && Process32FirstW(all, &e); more; more = Process32NextW(all, &e)) {
        // Both tests are needed: the parent id leaves the debuggers of other programs alone, and
        // the name leaves other children of this program alone.
        if (e.th32ParentProcessID != p.pid || _wcsicmp(e.szExeFile, L"winedbg.exe") != 0) continue;
        if (HANDLE debugger = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, e.th32ProcessID)) {
            TerminateProcess(debugger, 99);
            WaitForSingleObject(debugger, Scaled(3000));
            CloseHandle(debugger);
        }
    }
    if (all != INVALID_HANDLE_VALUE) CloseHandle(all);
    // A wait of 0 just asks whether it has ended already. After the kill it is waited for, since
    // TerminateProcess returns before the process is gone and its files may still be held.
    if (WaitForSingleObject(p.process, 0) != WAIT_OBJECT_0) {
        TerminateProcess(p.process, 99);
        WaitForSingleObject(p.process, Scaled(3000));
    }
}

// Reports the caller's place in the source, so the failure points to the test and not to this
// helper. Still running and ending with the wrong code get different notes but fail the same
// check. A program that will not end is killed, so that it does not disturb what comes next.
void ExpectExit(const Proc& p, const char* how, DWORD code, std::source_location where) {
    DWORD got = 99;
    const bool ended = WaitExit(p, &got);
    if (!ended) Note(std::string("  still running after: ") + how);
    else if (got != code) Note(std::string("  exit code ") + std::to_string(got) + " after: " + how);
    Check(ended && got == code, "ends with its exit code", where.file_name(), (int)where.line());
    if (!ended) Kill(p);
}

namespace {
// Carries the wanted process id into the EnumWindows callback and the matches back out, as the
// callback has a single LPARAM for both.
struct EnumCtx {
    DWORD pid;
    std::vector<HWND> found;
};
BOOL CALLBACK EnumTop(HWND h, LPARAM lp) {
    auto* ctx = reinterpret_cast<EnumCtx*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == ctx->pid) ctx->found.push_back(h);
    // TRUE keeps the enumeration going, so a process with several windows has them all collected.
    return TRUE;
}
}  // namespace

// Hidden windows are included; callers that care about visibility test it themselves.
std::vector<HWND> TopWindows(DWORD pid) {
    EnumCtx ctx{pid, {}};
    EnumWindows(EnumTop, reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// Gives the first window whose class name matches exactly, case included, or null. Without
// visibleOnly a hidden window counts too, which Launch uses to find forms not shown yet.
HWND FindTop(DWORD pid, const wchar_t* cls, bool visibleOnly) {
    for (HWND h : TopWindows(pid))
        if (ClassOf(h) == cls && (!visibleOnly || IsWindowVisible(h))) return h;
    return nullptr;
}

// Looks at direct children and not deeper.
HWND FindChild(HWND parent, const wchar_t* cls) { return FindWindowExW(parent, nullptr, cls, nullptr); }

// Asks by message with a timeout, so a program that hangs cannot hang the driver as well. "<no
// answer>" for a failed length request keeps a hung window apart from one with empty text.
std::wstring Text(HWND h) {
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, Scaled(5000), &len)) return L"<no answer>";
    // One more than the length for the terminator that WM_GETTEXT writes; the resize below then
    // drops it and follows the count really copied.
    std::wstring s(len + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, len + 1, (LPARAM)s.data(), SMTO_ABORTIFHUNG, Scaled(5000), &got);
    s.resize(got);
    return s;
}

// A window that is gone gives an empty name, so comparing it with a class name is simply false.
std::wstring ClassOf(HWND h) {
    wchar_t name[128] = L"";
    GetClassNameW(h, name, 128);
    return name;
}

RECT WindowRect(HWND h) {
    RECT r = {};
    GetWindowRect(h, &r);
    return r;
}

// A client rectangle starts at 0,0, so right and bottom are its width and height.
SIZE ClientSize(HWND h) {
    RECT r = {};
    GetClientRect(h, &r);
    return {r.right, r.bottom};
}

POINT ClientToScreenPt(HWND h, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(h, &p);
    return p;
}

// If the call fails the window members stay null, which TakesKeys then reads as not active.
GUITHREADINFO ThreadInfo(DWORD thread) {
    GUITHREADINFO gi = {sizeof(gi)};
    GetGUIThreadInfo(thread, &gi);
    return gi;
}

// With no foreground window, owner stays 0, which matches no ordinary process, and the result is
// null.
HWND ForegroundOf(DWORD pid) {
    HWND fg = GetForegroundWindow();
    DWORD owner = 0;
    GetWindowThreadProcessId(fg, &owner);
    return owner == pid ? fg : nullptr;
}

// Being in the foreground is not enough: the thread must also have the window active and the focus
// on it or inside it, or keys sent now would go elsewhere. A null focus fails both halves of the
// last test.
bool TakesKeys(HWND top) {
    if (GetForegroundWindow() != top) return false;
    const GUITHREADINFO info = ThreadInfo(GetWindowThreadProcessId(top, nullptr));
    return info.hwndActive == top && (info.hwndFocus == top || IsChild(top, info.hwndFocus));
}

// Counts by the window styles that decide on a taskbar button: WS_EX_APPWINDOW forces one,
// otherwise the window must have no owner and not be a tool window. An owned form is thus not
// counted unless it has WS_EX_APPWINDOW. Hidden windows and windows of the message box class are
// left out.
int TaskbarButtons(DWORD pid) {
    int n = 0;
    for (HWND h : TopWindows(pid)) {
        const LONG ex = GetWindowLongW(h, GWL_EXSTYLE);
        const bool button = (ex & WS_EX_APPWINDOW) || (!GetWindow(h, GW_OWNER) && !(ex & WS_EX_TOOLWINDOW));
        if (IsWindowVisible(h) && button && ClassOf(h) != L"#32770")
            ++n;
    }
    return n;
}

bool WaitPlaced(HWND h, long left, long top) {
    const bool ok = WaitUntil([&] {
        const RECT r = WindowRect(h);
        return r.left == left && r.top == top;
    });
    if (!ok) {
        const RECT r = WindowRect(h);
        Note("  at " + Show(r.left) + "," + Show(r.top) + ", expected " + Show(left) + "," + Show(top));
    }
    return ok;
}

// Left, top, width and height, measured in the client area of form1 at 96 dpi. ClickZone uses them
// unscaled, ScaledZone converts them for another dpi.
const Zone kZones[5] = {
    {L"jatekrol", 168, 168, 97, 25}, {L"reszletek", 290, 168, 199, 25}, {L"keszitok", 512, 168, 81, 25},
    {L"linkek", 323, 301, 134, 25},  {L"kilepes", 568, 450, 84, 28},
};

namespace {
// Stands for a zone not found. ClickZone recognises it by its address, so it must stay a single
// object and be returned by reference.
const Zone kNoZone = {L"", -10000, -10000, 0, 0};
}

namespace {
std::wstring DocumentName(ke::DocumentIndex i) {
    return std::wstring(ke::kDocumentNames[i].begin(), ke::kDocumentNames[i].end());  // ASCII
}
}  // namespace

const Command kCommands[4] = {
    {L"jatekrol", L"VLM KE Magyarítás - A játékról", DocumentName(ke::kJatekrol), false},
    {L"reszletek", L"VLM KE Magyarítás - A magyarítás részletei", DocumentName(ke::kReszletek), true},
    {L"linkek", L"VLM KE Magyarítás - Hasznos linkek", DocumentName(ke::kLinkek), true},
    {L"keszitok", L"VLM KE Magyarítás - A készítők", DocumentName(ke::kKeszitok), true},
};

// An unknown name is recorded as a failure, but the caller still gets a valid reference and the
// case goes on.
const Zone& ZoneByName(const wchar_t* name) {
    for (const Zone& z : kZones)
        if (wcscmp(z.name, name) == 0) return z;
    Check(false, ("a zone named " + Narrow(name)).c_str(), __FILE__, __LINE__);
    return kNoZone;
}

// Runs also when a case is left by CaseEnded, so no program stays behind. The handle is closed
// last because Kill works through it.
App::~App() {
    if (!p.process) return;
    Kill(p);
    CloseHandle(p.process);
}

void App::Launch(const std::wstring& cwd, int showCmd, const std::wstring& exe) {
    if (p.process) {  // a program of an earlier launch
        Kill(p);
        CloseHandle(p.process);
    }
    // The handles of an earlier program mean nothing for the new one, and Memo() would keep
    // returning the old memo if it were not cleared.
    app = form1 = form2 = memo = nullptr;
    p = Start(exe.empty() ? opt.exe : exe, cwd, showCmd);
    if (!p.process) EndCase("the program started", __FILE__, __LINE__);
    // A program that fails to come up says why in a message box, or ends.
    HWND box = nullptr;
    bool ended = false;
    // Looks the windows up afresh on each round. It also returns true on a message box or an early
    // end, so that a failed start is reported at once and not after 20 seconds; hence box and
    // ended must be tested below as well. With showCmd 7 form1 need not be visible.
    const bool came = WaitUntil([&] {
        app = FindTop(p.pid, L"TApplication");
        form1 = FindTop(p.pid, L"TForm1");
        form2 = FindTop(p.pid, L"TForm2");
        if (app && form1 && form2 && (showCmd == 7 || IsWindowVisible(form1))) return true;
        box = FindTop(p.pid, L"#32770", true);
        ended = WaitForSingleObject(p.process, 0) == WAIT_OBJECT_0;
        return box != nullptr || ended;
    }, 20000);
    if (!came || box || ended) {
        DWORD code = 0;
        if (ended && GetExitCodeProcess(p.process, &code))
            Note("  launch: the program ended with exit code " + Show((long long)code) + " before its windows came");
        else if (box)
            Note("  launch: the program shows a message box " + Show(Text(box)) + ": " + Show(BoxText(box)));
        else
            Note(std::string("  launch: after 20 s, wanted TApplication, TForm1 and TForm2") +
                 (showCmd == 7 ? "" : " with TForm1 visible") + "; found" + (app ? " TApplication" : "") +
                 (form1 ? (IsWindowVisible(form1) ? " TForm1" : " TForm1 (hidden)") : "") + (form2 ? " TForm2" : ""));
        EndCase("the program came up", __FILE__, __LINE__);
    }
    WaitForInputIdle(p.process, Scaled(3000));
    CheckVariant();
    Pause(150);  // the first paint
    if (IsWindowVisible(form1)) {
        // Under Wine the first click after a program starts can be lost;
        // spend it on the picture's background, where it does nothing.
        ClickMain(40, 420);
        Pause(100);
    }
}

// Looked up on first need and then kept until the next Launch. If the memo is not there yet the
// result is null and the next call tries again.
HWND App::Memo() {
    if (!memo && form2) memo = FindChild(form2, L"TMemo");
    return memo;
}

void App::CatchUp() {
    // A sent message is handled before the input queued ahead of it, so an
    // answer alone proves nothing: ask from inside the program's thread
    // until nothing waits in its queue, twice in a row, as a handler can
    // take the last message out and still be at work on it.
    const double end = Now() + Scaled(5000) / 1000.0;
    // Counts empty readings in a row, and anything queued sets the count back: readings of 3, 0, 0
    // end at the third, readings of 0, 2, 0, 0 at the fourth.
    for (int quiet = 0; quiet < 2;) {
        if (WaitForSingleObject(p.process, 0) != WAIT_TIMEOUT) return;  // nothing left to catch up with
        const int queued = Queued(p.thread, form1);
        // A negative count means that the question got no answer, which is not the same as an
        // empty queue. Like the timeout below it is noted and does not fail the case; the click
        // that follows is still sent.
        if (queued < 0) {
            Note("  catch-up: the program's queue cannot be read");
            return;
        }
        quiet = queued == 0 ? quiet + 1 : 0;
        if (Now() > end) {
            Note("  catch-up: still queued after 5 s: " + Show((long long)queued));
            return;
        }
        if (quiet < 2) Pause(10);
    }
}

void App::ClickMain(int x, int y) {
    CatchUp();
    // Converted after CatchUp, as work still queued could move the window and make an earlier
    // result miss.
    POINT s = ClientToScreenPt(form1, x, y);
    Click(s.x, s.y);
}

void App::ClickZone(const wchar_t* zone) {
    const Zone& z = ZoneByName(zone);
    // The failure has been counted by ZoneByName; going on would click far off the screen.
    if (&z == &kNoZone) return;
    // Aims at the middle of the zone: "kilepes" at 568,450 with 84x28 is clicked at 610,464.
    ClickMain(z.left + z.width / 2, z.top + z.height / 2);
}

void App::ClickViewer(int x, int y) {
    CatchUp();
    POINT s = ClientToScreenPt(form2, x, y);
    Click(s.x, s.y);
}

// Clicks the exit zone and expects code 0. The location is handed on so that a failure names the
// calling test.
void App::Exit(std::source_location where) {
    ClickZone(L"kilepes");
    ExpectExit(p, "exit zone", 0, where);
}

namespace {
// Registering the same string gives the same number in each process of the session, which lets
// driver and program agree on it. The static keeps it to one registration.
UINT TestQueryMessage() {
    static UINT msg = RegisterWindowMessageW(kTestQueryMessage);
    return msg;
}
}  // namespace

LRESULT App::Ask(TestQuery query) {
    // Stays -1 if no answer comes in time, a value that PointerName shows as "no answer".
    DWORD_PTR result = (DWORD_PTR)-1;
    SendMessageTimeoutW(app, TestQueryMessage(), static_cast<WPARAM>(query), 0, SMTO_ABORTIFHUNG, Scaled(5000),
                        &result);
    return (LRESULT)result;
}

const char* PointerName(LRESULT pointer) {
    switch (pointer) {
        case static_cast<LRESULT>(TestPointer::Arrow): return "arrow";
        case static_cast<LRESULT>(TestPointer::Hand): return "hand";
        case static_cast<LRESULT>(TestPointer::NoDrop): return "no-drop";
        case static_cast<LRESULT>(TestPointer::Other): return "other";
    }
    return "no answer";
}

// Returns without waiting for the program to handle the message, so there is no result; use Ask
// when one is needed.
void App::Post(TestQuery query) { PostMessageW(app, TestQueryMessage(), static_cast<WPARAM>(query), 0); }

// --- input

namespace {
// Carries no position: the button acts wherever the pointer is, so MoveTo has to come first.
void Mouse(DWORD flags) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof(in));
}
// Goes to whichever window has the keyboard at that moment, so the caller must make sure of it
// beforehand, for instance with TakesKeys.
void Key(WORD vk, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof(in));
}
}  // namespace

void MoveTo(int x, int y) {
    // Under Wine the pointer's motion from an earlier warp can come back
    // from X after this one and put the pointer back, later the busier the
    // machine is; a press then lands on whatever lies there. Warp until the
    // pointer has stayed put for a while.
    const double end = Now() + Scaled(3000) / 1000.0;
    SetCursorPos(x, y);
    // Five right readings in a row, 20 ms apart, make about 100 ms of rest. One wrong reading
    // starts the count again and warps once more. The time limit is looked at just after a wrong
    // reading, so a pointer that is settling in place is not given up.
    for (int steady = 0; steady < 5;) {
        Sleep(20);
        POINT at = {};
        GetCursorPos(&at);
        if (at.x == x && at.y == y) {
            ++steady;
            continue;
        }
        steady = 0;
        if (Now() > end) {
            Note("  the pointer does not stay at " + Show((long long)x) + "," + Show((long long)y) + ": at " +
                 Show((long long)at.x) + "," + Show((long long)at.y));
            return;
        }
        SetCursorPos(x, y);
    }
}
void LeftDown() { Mouse(MOUSEEVENTF_LEFTDOWN); Gap(30); }
void LeftUp() { Mouse(MOUSEEVENTF_LEFTUP); Gap(30); }
void RightDown() { Mouse(MOUSEEVENTF_RIGHTDOWN); Gap(30); }
void RightUp() { Mouse(MOUSEEVENTF_RIGHTUP); Gap(30); }
void MiddleDown() { Mouse(MOUSEEVENTF_MIDDLEDOWN); Gap(30); }
void MiddleUp() { Mouse(MOUSEEVENTF_MIDDLEUP); Gap(30); }

void Click(int x, int y) {
    MoveTo(x, y);
    LeftDown();
    LeftUp();
    Gap(60);
}

void DoubleClick(int x, int y) {
    MoveTo(x, y);
    // One call: four calls with pauses between them once fell out of the
    // double-click time on a loaded machine, and made two clicks.
    INPUT in[4] = {};
    const DWORD flags[4] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 4; ++i) {
        in[i].type = INPUT_MOUSE;
        in[i].mi.dwFlags = flags[i];
    }
    // SendInput puts the four events into the input stream as one run, so no other input can come
    // between them.
    SendInput(4, in, sizeof(INPUT));
    Gap(60);
}

void RightClick(int x, int y) {
    MoveTo(x, y);
    RightDown();
    RightUp();
    Gap(60);
}

void KeyPress(WORD vk) {
    Key(vk, false);
    Gap(20);
    Key(vk, true);
    Gap(40);
}

// Alt stays down around both F4 events, so F4 arrives as a system key; released earlier it would
// be a plain F4.
void AltF4() {
    Key(VK_MENU, false);
    Gap(20);
    Key(VK_F4, false);
    Gap(20);
    Key(VK_F4, true);
    Key(VK_MENU, true);
    Gap(60);
}

// --- message boxes

HWND WaitMessageBox(DWORD pid, int ms) {
    HWND box = nullptr;
    // The condition stores the handle it finds, so box is null if the time runs out and the caller
    // has to test for that.
    WaitUntil([&] { return (box = FindTop(pid, L"#32770", true)) != nullptr; }, ms);
    if (box) Gap(50);
    return box;
}

// Takes the longest text among the Static children, because the icon of a message box is a Static
// too, with no message in it. The result is empty if there is none.
std::wstring BoxText(HWND box) {
    std::wstring best;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (ClassOf(c) != L"Static") continue;
        std::wstring t = Text(c);
        if (t.size() > best.size()) best = t;
    }
    return best;
}

void DismissBox(HWND box) {
    HWND button = FindWindowExW(box, nullptr, L"Button", nullptr);
    // Posted and not sent, so the driver does not wait inside the program's handling of the click.
    // It presses the first button among the children, whatever its label.
    if (button) PostMessageW(button, BM_CLICK, 0, 0);
    WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 3000);
    Gap(50);
}

int CountBoxes(DWORD pid) {
    int n = 0;
    for (HWND h : TopWindows(pid))
        if (ClassOf(h) == L"#32770" && IsWindowVisible(h)) ++n;
    return n;
}

// --- files

std::wstring Join(const std::wstring& a, const std::wstring& b) {
    // Keeps a root from getting two separators: "C:\" and "x" give "C:\x".
    if (!a.empty() && a.back() == L'\\') return a + b;
    return a + L"\\" + b;
}

// Works from the inside out, since RemoveDirectoryW takes just an empty directory. A path that
// does not exist passes through without a word, which NewDir relies on for a first run.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(Join(path, L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = fd.cFileName;
            // These two name the directory itself and its parent; following them would recurse
            // without end and leave the tree.
            if (n == L"." || n == L"..") continue;
            std::wstring full = Join(path, n);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(full);
            else {
                // A read-only file cannot be deleted, so its attributes are reset first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(h, &fd));
        // The search holds the directory open and must be closed before the directory can be
        // removed.
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

// Starts empty even if an earlier run left files under the same name. CreateDirectoryW makes one
// level, so opt.workDir must exist already.
std::wstring NewDir(const std::wstring& name) {
    std::wstring dir = Join(opt.workDir, name);
    RemoveTree(dir);
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

// Replaces the whole content of an existing file. A file that cannot be opened is noted and the
// caller goes on.
void WriteFile(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Note("  cannot write " + Narrow(path));
        return;
    }
    DWORD done = 0;
    size_t at = 0;
    while (at < bytes.size()) {
        // Writes at most 16 MiB at a time: 40 MiB go out as 16, 16 and 8. A write that reports
        // success with 0 bytes ends the loop, which would otherwise never get further.
        DWORD chunk = (DWORD)std::min<size_t>(bytes.size() - at, 1 << 24);
        if (!::WriteFile(h, bytes.data() + at, chunk, &done, nullptr) || done == 0) break;
        at += done;
    }
    CloseHandle(h);
}

// A missing file and an empty one both give an empty string. The open also fails while someone
// holds the file open for writing, as the share mode allows other readers and no writers.
std::string ReadFile(const std::wstring& path) {
    std::string s;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return s;
    LARGE_INTEGER size;
    GetFileSizeEx(h, &size);
    s.resize((size_t)size.QuadPart);
    DWORD got = 0;
    if (!s.empty()) ::ReadFile(h, s.data(), (DWORD)s.size(), &got, nullptr);
    s.resize(got);
    CloseHandle(h);
    return s;
}

// Share mode 0 makes the open fail while anyone else has the file open for reading or writing, so
// true means that the program has let go of it. OPEN_EXISTING leaves the content alone and creates
// nothing.
bool CanOpenForWriting(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Fills the ke_info directory under dir with the documents listed in kCommands; dir itself must
// exist.
void CopyDocuments(const std::wstring& dir) {
    std::wstring info = Join(dir, L"ke_info");
    CreateDirectoryW(info.c_str(), nullptr);
    for (const Command& c : kCommands)
        WriteFile(Join(info, c.file), ReadFile(Join(Join(opt.sourceDir, L"ke_info"), c.file)));
}

std::wstring WithDocuments(const std::wstring& name) {
    std::wstring dir = NewDir(name);
    CopyDocuments(dir);
    return dir;
}

std::wstring DocPath(const std::wstring& dir, const std::wstring& file) { return Join(Join(dir, L"ke_info"), file); }

void HideViewer(App& a) {
    // Without this the click would land on whatever lies where the viewer would be.
    if (!IsWindowVisible(a.form2)) return;
    a.ClickViewer(250, 340);
    const bool hidden = WaitUntil([&] { return !IsWindowVisible(a.form2); });
    if (!hidden) Note("  the viewer still shown after a click at 250,340, its close picture");
    CHECK(hidden);
}

bool RunUnix(const std::string& commandLine) {
    std::wstring cmd(commandLine.size() + 1, L'\0');  // UTF-8 in, UTF-16 out
    // The length -1 makes the terminator part of the count, which the subtraction takes off again.
    // A buffer of as many units as bytes plus one is enough, because UTF-8 never needs fewer bytes
    // than UTF-16 needs units.
    cmd.resize(MultiByteToWideChar(CP_UTF8, 0, commandLine.c_str(), -1, cmd.data(), (int)cmd.size()) - 1);
    STARTUPINFOW si = {sizeof(si)};
    // Wine starts a Unix program with no process object and hands back
    // whatever its own stack held here: closing those "handles" once closed
    // the driver's desktop handle, and no hook could be set after it.
    PROCESS_INFORMATION pi = {};
    // True says that the command was started, not that it has finished or worked; callers have to
    // look for its effect, as Screenshot does.
    return CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
}

// Builds the text a memo should hold for a document: cut at the first null byte, with each CR, LF
// or CR LF made into CR LF, then decoded from code page 1250. "a\nb\r\nc\r" becomes
// "a\r\nb\r\nc\r\n".
std::wstring Expected(const std::string& documentBytes) {
    const std::string text = documentBytes.substr(0, documentBytes.find('\0'));
    std::string broken;
    broken.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') broken += c;
        else broken += "\r\n";
        // The LF of a pair belongs to the break just written; counted again it would add an empty
        // line. LF followed by CR is two breaks.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    if (broken.empty()) return std::wstring();
    const int n = MultiByteToWideChar(1250, 0, broken.data(), (int)broken.size(), nullptr, 0);
    std::wstring shown(n, L'\0');
    MultiByteToWideChar(1250, 0, broken.data(), (int)broken.size(), shown.data(), n);
    return shown;
}

LRESULT FirstLine(HWND memo) { return SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0); }

std::pair<DWORD, DWORD> Selection(HWND memo) {
    // Without an answer the result is 1,1, which cannot be mistaken for a caret at the start of
    // the text, 0,0.
    DWORD from = 1, to = 1;
    SendMessageW(memo, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
    return {from, to};
}

namespace {

// What the driver needs to look inside the program. A member stays null if its step of loading
// failed, so users test the ones they need.
struct Inside {
    HMODULE dll = nullptr;
    HOOKPROC proc = nullptr;   // WH_CALLWNDPROC: the questions, and sent messages for the journal
    HOOKPROC taken = nullptr;  // WH_GETMESSAGE: posted and input messages for the journal
    InsideShared* shared = nullptr;
};

// A 32-bit stdcall export can carry its argument size in the name: three arguments of 4 bytes make
// "@12". The plain name is tried after it, as 64-bit builds have no such suffix.
HOOKPROC Export(HMODULE dll, const char* name, const char* decorated) {
    FARPROC f = GetProcAddress(dll, decorated);
    if (!f) f = GetProcAddress(dll, name);
    return reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(f));
}

// Loads once, on first use, and keeps the DLL and the mapping until the driver ends. A failure is
// kept too: later calls get the same null members and do not try again.
const Inside& LoadInside() {
    static const Inside inside = [] {
        Inside in;
        wchar_t self[MAX_PATH] = L"";
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring path = self;
        // A full path next to the driver's own executable, so the result does not depend on the
        // current directory.
        path = path.substr(0, path.find_last_of(L'\\') + 1) + L"keinside.dll";
        in.dll = LoadLibraryW(path.c_str());
        if (!in.dll) Note("  cannot load " + Narrow(path));
        in.proc = Export(in.dll, "KeInside", "KeInside@12");
        in.taken = Export(in.dll, "KeInsideTaken", "KeInsideTaken@12");
        // Named memory backed by the page file, so code in another process can open the same block
        // by its name. A new block starts out zeroed.
        HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(InsideShared),
                                        kInsideName);
        in.shared = static_cast<InsideShared*>(map ? MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr);
        return in;
    }();
    return inside;
}

// One WH_CALLWNDPROC hook into a thread, however many users hold it at
// once: a second hook would see every message twice.
struct HookUse {
    DWORD thread = 0;
    HHOOK hook = nullptr;
    int users = 0;
} g_hook;

// Each true must be matched by one UnhookInside, and a false by none. A second user of the same
// thread just raises the count; another thread is refused while the first is in use.
bool HookInside(DWORD thread) {
    if (g_hook.users > 0 && g_hook.thread == thread) {
        ++g_hook.users;
        return true;
    }
    if (g_hook.users > 0) return false;  // one thread at a time
    const Inside& in = LoadInside();
    HHOOK hook = in.proc && in.shared ? SetWindowsHookExW(WH_CALLWNDPROC, in.proc, in.dll, thread) : nullptr;
    if (!hook) {
        Note("  no hook into thread " + Show((long long)thread));
        return false;
    }
    g_hook = {thread, hook, 1};
    return true;
}

// The last user removes the hook. A question asked while a RedrawWatch lives takes the count from
// 1 to 2 and back to 1, so the watch keeps its hook.
void UnhookInside() {
    if (g_hook.users > 0 && --g_hook.users == 0) {
        UnhookWindowsHookEx(g_hook.hook);
        g_hook = {};
    }
}

}  // namespace

// The answer of keinside.dll to one question, or nullptr.
const InsideAnswer* AskInside(DWORD thread, HWND h, int query) {
    static const UINT ask = RegisterWindowMessageW(kInsideName);
    if (!HookInside(thread)) return nullptr;
    InsideAnswer* answer = &LoadInside().shared->answer;
    // Cleared before asking, or the answer to an earlier question could pass for this one. There
    // is one answer slot for all questions, so the returned pointer holds good until the next
    // question and callers copy out what they need.
    answer->ok = 0;
    DWORD_PTR unused = 0;
    const bool answered = SendMessageTimeoutW(h, ask, query, 0, SMTO_ABORTIFHUNG, Scaled(5000), &unused) != 0;
    UnhookInside();
    return answered && answer->ok ? answer : nullptr;
}

FontSeen InsideFont(DWORD thread, HWND h) {
    FontSeen f;
    if (const InsideAnswer* a = AskInside(thread, h, kFont)) {
        f.ok = true;
        f.face = a->font.lfFaceName;
        f.realised = a->realised;
        f.height = a->font.lfHeight;
        f.charset = a->font.lfCharSet;
    }
    return f;
}

// The counters are reset before the hook is taken, so the count starts with this watch; -1 means
// no redraw yet. The block has room for one watched window, so a second watch would take over the
// first one's counters.
RedrawWatch::RedrawWatch(DWORD thread, HWND h) {
    if (InsideShared* shared = LoadInside().shared) {
        shared->watched = h;
        shared->redraws = 0;
        shared->lastRedraw = -1;
    }
    hooked_ = HookInside(thread);
}

RedrawWatch::~RedrawWatch() {
    if (hooked_) UnhookInside();
    if (InsideShared* shared = LoadInside().shared) shared->watched = nullptr;
}

// Gives -1 when there is no hook, so that a watch which could not look is not read as no redraws.
int RedrawWatch::Count() const { return hooked_ && LoadInside().shared ? LoadInside().shared->redraws : -1; }
int RedrawWatch::Last() const { return hooked_ && LoadInside().shared ? LoadInside().shared->lastRedraw : -1; }

// The -1 for no answer matters to CatchUp, which would otherwise take an unreachable queue for an
// empty one.
int Queued(DWORD thread, HWND h) {
    const InsideAnswer* a = AskInside(thread, h, kQueued);
    return a ? (int)a->queued : -1;
}

// Needs two hooks, as one sees sent messages and the other those taken from the queue. The first
// is the counted hook, the second belongs to this object alone. The count of entries is cleared
// before recording is switched on, so the journal starts empty.
Journal::Journal(DWORD thread) {
    const Inside& in = LoadInside();
    if (!in.shared || !in.taken) return;
    in.shared->noted = 0;
    in.shared->journalling = 1;
    hooked_ = HookInside(thread);
    taken_ = SetWindowsHookExW(WH_GETMESSAGE, in.taken, in.dll, thread);
}

Journal::~Journal() {
    if (taken_) UnhookWindowsHookEx(static_cast<HHOOK>(taken_));
    if (hooked_) UnhookInside();
    if (InsideShared* shared = LoadInside().shared) shared->journalling = 0;
}

std::string Journal::Text() const {
    const InsideShared* shared = LoadInside().shared;
    if (!hooked_ || !taken_ || !shared) return "  (no journal)";
    struct Name {
        UINT message;
        const char* name;
    };
    static const Name names[] = {
        {WM_ACTIVATE, "ACTIVATE"}, {WM_ACTIVATEAPP, "ACTIVATEAPP"}, {WM_NCACTIVATE, "NCACTIVATE"},
        {WM_SETFOCUS, "SETFOCUS"}, {WM_KILLFOCUS, "KILLFOCUS"}, {WM_WINDOWPOSCHANGED, "WINDOWPOSCHANGED"},
        {WM_CAPTURECHANGED, "CAPTURECHANGED"}, {WM_CANCELMODE, "CANCELMODE"}, {WM_MOUSEACTIVATE, "MOUSEACTIVATE"},
        {WM_LBUTTONDOWN, "LBUTTONDOWN"}, {WM_LBUTTONUP, "LBUTTONUP"}, {WM_NCLBUTTONDOWN, "NCLBUTTONDOWN"},
        {WM_NCLBUTTONUP, "NCLBUTTONUP"}, {WM_KEYDOWN, "KEYDOWN"}, {WM_KEYUP, "KEYUP"},
        {WM_SYSKEYDOWN, "SYSKEYDOWN"}, {WM_SYSKEYUP, "SYSKEYUP"}, {WM_SYSCOMMAND, "SYSCOMMAND"}, {WM_CLOSE, "CLOSE"},
    };
    std::string out = "  journal of the program's thread:";
    // Limited to the size of the array, so the loop cannot read past its end whatever the counter
    // says.
    const int n = std::min(shared->noted, kInsideJournalMax);
    for (int i = 0; i < n; ++i) {
        const InsideNoted& e = shared->journal[i];
        const char* name = "?";
        for (const Name& m : names)
            if (m.message == e.message) name = m.name;
        char line[160];
        // The class name is looked up now and not when the message came, so a window destroyed
        // since then shows an empty name. A message not in the table above is shown as "?".
        std::snprintf(line, sizeof line, "\n    %s %s 0x%lx", Narrow(ClassOf(e.hwnd)).c_str(), name,
                      (unsigned long)e.wParam);
        out += line;
    }
    if (n == 0) out += " nothing";
    return out;
}

// True means that the program's side answered the request. Opens and LastOpened then read the
// shared block directly, without another question.
bool WatchOpens(DWORD thread, HWND h) { return AskInside(thread, h, kWatchOpens) != nullptr; }
int Opens() { return LoadInside().shared ? LoadInside().shared->opens : -1; }
std::wstring LastOpened() { return LoadInside().shared ? LoadInside().shared->opened : L""; }

bool WatchObjects(DWORD thread, HWND h) { return AskInside(thread, h, kWatchObjects) != nullptr; }
// Fills each count with -1 when there is no answer, so that a failed question does not look like
// no objects held.
bool ObjectsHeld(DWORD thread, HWND h, int (&counts)[kInsideObjectKinds]) {
    const InsideAnswer* a = AskInside(thread, h, kObjectsHeld);
    for (int k = 0; k < kInsideObjectKinds; ++k) counts[k] = a ? a->objects[k] : -1;
    return a != nullptr;
}

// Copies the pixels out of the shared answer, width times height of them for each background,
// because the next question overwrites it.
IconSeen InsideIcon(DWORD thread, HWND h, int query) {
    IconSeen icon;
    if (const InsideAnswer* a = AskInside(thread, h, query)) {
        icon.width = a->width;
        icon.height = a->height;
        icon.onBlack.assign(a->onBlack, a->onBlack + a->width * a->height);
        icon.onWhite.assign(a->onWhite, a->onWhite + a->width * a->height);
    }
    return icon;
}

IconSeen DrawnIcon(HICON icon, int width, int height) {
    IconSeen seen;
    // The size limit is the one the shared block uses, so an icon drawn here can be compared with
    // one read by InsideIcon. A null icon or a size out of range gives an unfilled result.
    if (!icon || width <= 0 || height <= 0 || width > kInsideIconMax || height > kInsideIconMax) return seen;
    seen.width = width;
    seen.height = height;
    seen.onBlack.resize(size_t(width) * height);
    seen.onWhite.resize(size_t(width) * height);
    RenderIcon(icon, width, height, seen.onBlack.data(), seen.onWhite.data());
    return seen;
}

IconSeen IconResource(const std::wstring& exe, const wchar_t* name, int width, int height) {
    // Loaded as data, so the resources can be read without running any code of the executable.
    HMODULE file = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HICON icon = file ? static_cast<HICON>(LoadImageW(file, name, IMAGE_ICON, width, height, 0)) : nullptr;
    // Drawn before the icon is destroyed and the file released, as the pixels are copied from it
    // here.
    IconSeen seen = DrawnIcon(icon, width, height);
    if (icon) DestroyIcon(icon);
    if (file) FreeLibrary(file);
    return seen;
}

// Comparing on black and on white covers transparency as well: a clear pixel takes the colour of
// the background, a solid one looks the same on both. The width test keeps two failed readings
// from counting as equal.
bool SameIcon(const IconSeen& a, const IconSeen& b) {
    return a.width > 0 && a.width == b.width && a.height == b.height && a.onBlack == b.onBlack &&
           a.onWhite == b.onWhite;
}

// An empty rectangle stands for the whole screen.
void Screenshot(const std::string& name) { Screenshot(name, RECT{}); }

void Screenshot(const std::string& name, const RECT& area) {
    if (opt.shotDir.empty() || opt.display.empty()) return;
    // ImageMagick on the Unix side; Wine starts Unix programs by their Z: path.
    std::string target = opt.shotDir + "/" + name + ".png";
    std::string crop;
    // A rectangle of 10,20 to 110,70 gives " -crop 100x50+10+20 +repage".
    if (area.right > area.left && area.bottom > area.top)
        crop = " -crop " + std::to_string(area.right - area.left) + "x" + std::to_string(area.bottom - area.top) + "+" +
               std::to_string(area.left) + "+" + std::to_string(area.top) + " +repage";
    // Written under a temporary name and renamed when complete, so the file waited for below never
    // appears half written.
    std::string cmd = "Z:\\bin\\sh -c \"/usr/bin/import -display " + opt.display + " -window root" + crop + " '" +
                      target + ".part.png' && mv '" + target + ".part.png' '" + target + "'\"";
    std::wstring winTarget = L"Z:" + std::wstring(target.begin(), target.end());
    for (auto& c : winTarget)
        if (c == L'/') c = L'\\';
    // A picture from an earlier run would end the wait at once and pass for the new one.
    DeleteFileW(winTarget.c_str());
    if (!RunUnix(cmd)) {
        Note("  screenshot not taken: " + name);
        return;
    }
    if (!WaitUntil([&] { return GetFileAttributesW(winTarget.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000))
        Note("  screenshot missing: " + name);
    else
        Note("  screenshot " + target);
}

namespace {
// The band that WorkArea goes by, set by the constructor and cleared by the destructor of the same
// band.
const TaskbarBand* g_band = nullptr;

// What the band's thread reads, shared with the band's constructor: either
// may be the last to let go of it, as a thread late to start can outlive a
// constructor that gave up waiting for it.
struct BandStart {
    RECT band = {};
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // its queue is there: a quit posted now is kept
    ~BandStart() {
        if (ready) CloseHandle(ready);
    }
};

DWORD WINAPI BandThread(void* arg) {
    // Takes over the share allocated by the constructor, so it is released however the thread
    // function ends.
    const std::unique_ptr<std::shared_ptr<BandStart>> held(static_cast<std::shared_ptr<BandStart>*>(arg));
    const BandStart& start = **held;
    // The thread's queue, before anyone is told it can post to it.
    MSG m;
    // A thread gets its message queue with its first call of this kind; before that
    // PostThreadMessageW to it fails.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    wc.lpszClassName = L"Shell_TrayWnd";
    RegisterClassW(&wc);  // or registered by an earlier band
    const RECT r = start.band;
    HWND band = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"Shell_TrayWnd", L"", WS_POPUP,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance,
                                nullptr);
    if (band) ShowWindow(band, SW_SHOWNOACTIVATE);
    // Set even if the window could not be made, so the constructor does not wait for nothing: the
    // queue is there and the thread can be told to quit.
    SetEvent(start.ready);
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    // A window can be destroyed just by the thread that created it, so this cannot be left to the
    // destructor of TaskbarBand.
    if (band) DestroyWindow(band);
    return 0;
}
}  // namespace

// Splits the screen into the band and the rest, the work area. On 1024x768 with height 30 at the
// bottom, the band is 0,738 to 1024,768 and the work area 0,0 to 1024,738.
TaskbarBand::TaskbarBand(bool atTop, int height) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    band_ = atTop ? RECT{0, 0, w, height} : RECT{0, h - height, w, h};
    work_ = atTop ? RECT{0, height, w, h} : RECT{0, 0, w, h - height};
    const auto start = std::make_shared<BandStart>();
    start->band = band_;
    auto* held = new std::shared_ptr<BandStart>(start);  // the thread's own share
    thread_ = CreateThread(nullptr, 0, BandThread, held, 0, &threadId_);
    // Without a thread nobody else would release its share.
    if (!thread_) delete held;
    else if (WaitForSingleObject(start->ready, Scaled(5000)) != WAIT_OBJECT_0) Note("  the band's thread is not up after 5 s");
    g_band = this;
}

TaskbarBand::~TaskbarBand() {
    // A band made later may have taken the place already and must keep it.
    if (g_band == this) g_band = nullptr;
    if (!thread_) return;
    // Until the thread has its queue a posted quit is refused: posted again
    // until it is taken or the thread has ended.
    const double end = Now() + Scaled(5000) / 1000.0;
    // The order of the tests matters: the post comes first, and the 10 ms wait for the thread
    // serves both as the pause between tries and as the check that it has ended.
    while (!PostThreadMessageW(threadId_, WM_QUIT, 0, 0) && WaitForSingleObject(thread_, 10) == WAIT_TIMEOUT &&
           Now() < end) {
    }
    if (WaitForSingleObject(thread_, Scaled(5000)) != WAIT_OBJECT_0) Note("  the band's thread has not ended after 5 s");
    CloseHandle(thread_);
}

// Starts the driver again with a switch that makes it write its work area to a file, and compares
// that with the area expected beside the band. A process that does not start, or a file without
// four numbers, counts as not taken.
bool TaskbarBand::Taken() const {
    // Asked of a fresh process: the driver's own view was fixed at its start.
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring file = Join(opt.workDir, L"work-area.txt");
    // Removed first, so an answer left by an earlier call cannot be read as this one.
    DeleteFileW(file.c_str());
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" \"--tell-work-area=" + file + L"\"";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    WaitForSingleObject(pi.hProcess, Scaled(10000));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    RECT seen = {};
    const std::string text = ReadFile(file);
    if (std::sscanf(text.c_str(), "%ld %ld %ld %ld", &seen.left, &seen.top, &seen.right, &seen.bottom) != 4) return false;
    Note("  a program started now sees the work area " + Show(seen.left) + "," + Show(seen.top) + " to " +
         Show(seen.right) + "," + Show(seen.bottom));
    return EqualRect(&seen, &work_) != 0;
}

// Writes left, top, right and bottom of the primary monitor's work area in the form that Taken
// parses, so the two formats must change together.
void TellWorkArea(const std::wstring& file) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    char line[80];
    std::snprintf(line, sizeof line, "%ld %ld %ld %ld", info.rcWork.left, info.rcWork.top, info.rcWork.right,
                  info.rcWork.bottom);
    WriteFile(file, line);
}

// With a band in place its own figure is used, since the system's answer inside the driver may not
// know of the band.
RECT WorkArea(HWND h) {
    if (g_band) return g_band->Work();
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

// Finds the highest dpi, from screenDpi down, at which a client area of 657x495 at 96 dpi fits the
// work area with its frame. For 144 dpi, a work area of 1024x738 and a frame of 6x25, 139 needs a
// height of 717+25=742 and fails; 138 needs 712+25=737 and is returned. The frame is taken as it
// is now and not scaled.
int FittedDpi(HWND form1, int screenDpi) {
    const RECT outer = WindowRect(form1), work = WorkArea(form1);
    const SIZE client = ClientSize(form1);
    const int frameW = (outer.right - outer.left) - client.cx, frameH = (outer.bottom - outer.top) - client.cy;
    for (int d = screenDpi; d > 96; --d)
        if (MulDiv(657, d, 96) + frameW <= work.right - work.left && MulDiv(495, d, 96) + frameH <= work.bottom - work.top)
            return d;
    // If nothing above 96 fits the answer is 96 even when that is too large as well; a screen
    // below 96 keeps its own value.
    return screenDpi < 96 ? screenDpi : 96;
}

// MulDiv rounds to the nearest: 25 at 120 dpi is 31.25 and gives 31.
int S(int value, int dpi) { return MulDiv(value, dpi, 96); }

RECT ScaledRect(int left, int top, int width, int height, int dpi) {
    // Position and size are rounded apart and then added, which can differ by a pixel from scaling
    // the far edge. At 120 dpi left 323 and width 134 give 404+168=572, while 457 scaled at once
    // gives 571.
    return {S(left, dpi), S(top, dpi), S(left, dpi) + S(width, dpi), S(top, dpi) + S(height, dpi)};
}

RECT ScaledZone(const Zone& z, int dpi) { return ScaledRect(z.left, z.top, z.width, z.height, dpi); }

std::string ShowRect(const RECT& r) {
    return Show(r.left) + "," + Show(r.top) + " " + Show(r.right - r.left) + "x" + Show(r.bottom - r.top);
}

// The child's outer rectangle, border included, measured from the top left of the form's client
// area.
RECT InClient(HWND form, HWND child) {
    const RECT r = WindowRect(child);
    const POINT o = ClientToScreenPt(form, 0, 0);
    return {r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
}

// The distance between the tops of the first two lines, so the memo needs at least two.
int LineHeight(HWND memo) {
    DWORD_PTR line1 = 0, p0 = 0, p1 = 0;
    SendMessageTimeoutW(memo, EM_LINEINDEX, 1, 0, SMTO_ABORTIFHUNG, 3000, &line1);
    SendMessageTimeoutW(memo, EM_POSFROMCHAR, 0, 0, SMTO_ABORTIFHUNG, 3000, &p0);
    SendMessageTimeoutW(memo, EM_POSFROMCHAR, line1, 0, SMTO_ABORTIFHUNG, 3000, &p1);
    // The vertical position is in the high word and is signed: in a scrolled memo the lines can
    // lie at -32 and -16, which must still give 16.
    return int(short(HIWORD(p1))) - int(short(HIWORD(p0)));
}

}  // namespace kt
