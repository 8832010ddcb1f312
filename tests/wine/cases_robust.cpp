// Hostile documents, files changing underneath, long use and the session.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <source_location>
#include <string>

#include "harness.h"
#include "pixels.h"

using namespace kt;

namespace {

void MakeSized(const std::wstring& path, long long size) {
    // Sparse where the file system allows: only the size matters.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD unused = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = size;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
}

// What a click on a zone came to: a report, the viewer showing as many
// characters as the text wanted, or neither once the program is back in
// its loop with the text area still, and the time that took.
struct Outcome {
    std::wstring report;  // the report's text, empty for none
    bool loaded = false;
    std::string seen;     // what the viewer shows, in words, when neither
    double seconds = 0;
    std::string Said() const {
        return !report.empty() ? "reported " + Show(report) : loaded ? std::string("loaded") : "failed: " + seen;
    }
};

// Empty while the program runs; else how it went: it ended, or it failed
// and Wine's debugger holds it.
std::string Gone(const App& a) {
    DWORD code = 0;
    if (WaitForSingleObject(a.p.process, 0) != WAIT_TIMEOUT && GetExitCodeProcess(a.p.process, &code))
        return "the program ended with exit code " + Show((long long)code);
    BOOL debugged = FALSE;
    if (CheckRemoteDebuggerPresent(a.p.process, &debugged) && debugged) return "the program failed (the debugger holds it)";
    return "";
}

// Ends the case once the program is gone: what follows would only fail.
void RequireRunning(const App& a) {
    const std::string gone = Gone(a);
    if (gone.empty()) return;
    Note("  " + gone);
    EndCase("the program still runs", __FILE__, __LINE__);
}

Outcome Attempt(App& a, const wchar_t* zone, const std::wstring* expected) {
    const double start = Now();
    a.ClickZone(zone);
    Outcome o;
    HWND box = nullptr;
    long long length = -1, before = -2;
    int quiet = 0;
    const bool settled = WaitUntil([&] {
        // A report's window is made before it shows, and its loop answers
        // questions before it is shown: one made is one coming.
        if (FindTop(a.p.pid, L"#32770") != nullptr) return (box = WaitMessageBox(a.p.pid)) != nullptr;
        if (!Gone(a).empty()) return true;
        DWORD_PTR n = 0;
        length = IsWindowVisible(a.form2) && SendMessageTimeoutW(a.Memo(), WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG,
                                                                 Scaled(5000), &n)
                     ? (long long)n
                     : -1;
        o.loaded = expected && length == (long long)expected->size();
        if (o.loaded) return true;
        // Neither, and nothing left for the program to do but a timer (the
        // caret's): the load is over.
        const int queued = Queued(a.p.thread, a.form1);
        quiet = queued >= 0 && (queued & (QS_INPUT | QS_POSTMESSAGE)) == 0 && length == before ? quiet + 1 : 0;
        before = length;
        return quiet >= 2;
    }, 60000);
    o.seconds = Now() - start;
    if (box) {
        Pause(50);
        o.report = BoxText(box);
        DismissBox(box);
    } else if (const std::string gone = Gone(a); !gone.empty()) {
        o.seen = gone;
    } else if (!o.loaded) {
        o.seen = length < 0 ? std::string("no viewer") : "the viewer shows " + Show(length) + " characters";
        if (expected) o.seen += ", wanted " + Show((long long)expected->size());
        if (!settled) o.seen += ", and the program still at work after 60 s";
    }
    return o;
}

// A load that should show WANT.
void ExpectLoaded(const Outcome& o, const std::wstring& want, App& a, const std::string& what) {
    if (!o.loaded || !o.report.empty()) Note("  " + what + ": wanted it loaded, " + o.Said());
    CHECK(o.loaded && o.report.empty());
    CHECK_TEXT(Text(a.Memo()), want);
}

// A load that should be refused with the report REPORT.
void ExpectReport(const Outcome& o, const std::wstring& report, const std::string& what) {
    if (o.report != report) Note("  " + what + ": wanted the report " + Show(report) + ", " + o.Said());
    CHECK(o.report == report);
}

// The program still takes the next command normally.
void StillWorks(App& a, const std::wstring& dir) {
    RequireRunning(a);
    HideViewer(a);
    a.ClickZone(L"keszitok");
    const std::wstring want = Expected(ReadFile(DocPath(dir, L"keszitok.keh")));
    const bool shown = WaitUntil([&] { return IsWindowVisible(a.form2) && Text(a.Memo()) == want; }, 10000);
    if (!shown) Note(std::string("  the next command: ") + (IsWindowVisible(a.form2) ? "" : "no viewer, ") +
                     TextDifference(Text(a.Memo()), want));
    CHECK(shown);
    HideViewer(a);
}

std::string Paragraphs(int count, size_t length) {
    std::string s;
    for (int i = 0; i < count; ++i) s += std::string(length, char('a' + i)) + "\r\n";
    return s;
}

std::string RandomBytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return s;
}

}  // namespace

void CaseHostile() {
    const std::wstring dir = WithDocuments(L"hostile");
    const std::wstring path = DocPath(dir, L"jatekrol.keh");
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    all += '\0';
    const std::wstring capacity = L"Text exceeds memo capacity.";
    struct {
        const char* what;
        std::string bytes;  // written as is, unless size is set
        long long size;
        bool loads;
    } cases[] = {
        {"all 256 byte values", all, -1, true},
        {"64 KB of random bytes", RandomBytes(64 * 1024, 1038), -1, true},
        {"only CRs (100,000)", std::string(100000, '\r'), -1, true},
        {"only LFs (100,000)", std::string(100000, '\n'), -1, true},
        {"one 10,000-character line", std::string(10000, 'a'), -1, true},
        {"one 10 MB line", std::string(10 * 1024 * 1024, 'a'), -1, false},
        {"1,000 lines of 20,000", std::string(), -1, false},
        // Each of these paragraphs alone would wrap in time; together they
        // are too much. Behind a NUL, where nothing is shown, they cost nothing.
        {"8 paragraphs of 12,000", Paragraphs(8, 12000), -1, false},
        {"NUL, then 8 such", "hello" + std::string(1, '\0') + Paragraphs(8, 12000), -1, true},
        {"64 MB document", std::string(64 * 1024 * 1024, 'b'), -1, false},
        {"sparse, 2 GB + 1", "", (1LL << 31) + 1, false},
        {"sparse, 3 GiB", "", 3LL << 30, false},
        {"sparse, 4 GB + 1", "", (1LL << 32) + 1, false},
        {"sparse, 4 GB exactly", "", 1LL << 32, false},
    };
    for (auto& c : cases)
        if (c.bytes.empty() && c.size < 0 && !c.loads)
            for (int i = 0; i < 1000; ++i) c.bytes += std::string(20000, 'p') + "\r\n";
    App a;
    a.Launch(dir);
    std::printf("  %-28s %-32s %10s\n", "document", "result", "seconds");
    for (auto& c : cases) {
        if (c.size >= 0) MakeSized(path, c.size);
        else WriteFile(path, c.bytes);
        const std::wstring want = c.loads ? Expected(c.bytes) : std::wstring();
        const Outcome o = Attempt(a, L"jatekrol", c.loads ? &want : nullptr);
        std::printf("  %-28s %-32s %10.2f\n", c.what, o.report.empty() ? o.Said().c_str() : Narrow(o.report).c_str(),
                    o.seconds);
        std::fflush(stdout);
        if (c.loads) ExpectLoaded(o, want, a, c.what);
        else ExpectReport(o, capacity, c.what);
        CHECK(CanOpenForWriting(path));
        StillWorks(a, dir);
    }
    DeleteFileW(path.c_str());
    a.Exit();
}

namespace {

// The Unix path of a path on Wine's Z: drive, which maps the Unix root.
std::string UnixPath(const std::wstring& path) {
    std::string unix = Narrow(path.substr(2));
    for (auto& ch : unix)
        if (ch == '\\') ch = '/';
    return unix;
}

// Whether the file opens as the program opens it, has a size, and then
// fails its read.
bool ReadFails(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    char buffer[16];
    DWORD got = 0;
    const bool fails =
        GetFileSizeEx(h, &size) && size.QuadPart > 0 && !::ReadFile(h, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(h);
    return fails;
}

}  // namespace

void CaseChanging() {
    const std::wstring dir = WithDocuments(L"changing");
    const std::wstring path = DocPath(dir, L"jatekrol.keh");
    App a;
    a.Launch(dir);
    struct {
        const char* what;
        std::string bytes;
    } versions[] = {
        {"first", "els\xF5 v\xE1ltozat\nm\xE1sodik sor\n"},
        {"replaced", "kicser\xE9lt sz\xF6veg"},
        {"truncated to half", "kicser"},
        {"truncated to nothing", ""},
    };
    for (auto& v : versions) {
        Note(std::string("  document ") + v.what);
        if (std::string(v.what) == "replaced") {
            // Replaced the way editors save: a new file moved over the old one.
            WriteFile(path + L".new", v.bytes);
            CHECK(MoveFileExW((path + L".new").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
        } else if (std::string(v.what).rfind("truncated", 0) == 0) {
            HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            LARGE_INTEGER at;
            at.QuadPart = (LONGLONG)v.bytes.size();
            SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
            SetEndOfFile(h);
            CloseHandle(h);
        } else {
            WriteFile(path, v.bytes);
        }
        const std::wstring want = Expected(v.bytes);
        ExpectLoaded(Attempt(a, L"jatekrol", &want), want, a, std::string("the document ") + v.what);
        HideViewer(a);
    }

    // Deleted between two clicks: reported, the text kept.
    WriteFile(path, "megvan");
    const std::wstring want = L"megvan";
    ExpectLoaded(Attempt(a, L"jatekrol", &want), want, a, "the document before it is deleted");
    HideViewer(a);
    DeleteFileW(path.c_str());
    ExpectReport(Attempt(a, L"jatekrol", nullptr), L"Cannot open file " + path + L".", "the deleted document");
    CHECK_TEXT(Text(a.Memo()), want);

    // A read that fails after the open, as on a bad sector or a share that
    // went away, is reported like a file that cannot be opened: the text and
    // the caption shown stay. The document is a link to a sysfs attribute
    // that opens, has a size (4096) and fails every read (EINVAL): Wine's
    // ReadFile fails on it the way Windows' fails on a disk error.
    a.ClickZone(L"keszitok");
    const std::wstring before = Expected(ReadFile(DocPath(dir, L"keszitok.keh")));
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form2); }));
    WAIT_TEXT(Text(a.Memo()), before);
    const std::wstring caption = Text(a.form2);
    CHECK_EQ(caption, std::wstring(kCommands[3].caption));
    RunUnix("Z:\\bin\\ln -s /sys/class/net/lo/speed \"" + UnixPath(path) + "\"");
    CHECK(WaitUntil([&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, 5000));
    const bool arranged = ReadFails(path);
    if (!arranged) Note("  no read fault: /sys/class/net/lo/speed opens and reads here");
    CHECK(arranged);
    SetWindowPos(a.form2, nullptr, 2000, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);  // off the zones
    ExpectReport(Attempt(a, L"jatekrol", nullptr), L"Cannot open file " + path + L".", "a read that fails");
    CHECK_TEXT(Text(a.Memo()), before);
    CHECK_EQ(Text(a.form2), caption);
    CHECK(IsWindowVisible(a.form2));
    SetWindowPos(a.form2, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (WaitPlaced(a.form2, 0, 0)) Screenshot("changing-read-failed");  // the viewer as before the click
    SetWindowPos(a.form2, nullptr, 2000, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Wine deletes no file whose target is read-only: remove the link itself.
    RunUnix("Z:\\bin\\rm \"" + UnixPath(path) + "\"");
    CHECK(WaitUntil([&] { return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; }, 5000));

    // The document folder removed while the viewer shows a document.
    // Shown first, then loaded: wait for the text, not only the window.
    a.ClickZone(L"keszitok");
    const std::wstring shown = Expected(ReadFile(DocPath(dir, L"keszitok.keh")));
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form2); }));
    WAIT_TEXT(Text(a.Memo()), shown);
    RemoveTree(Join(dir, L"ke_info"));
    SetWindowPos(a.form2, nullptr, 2000, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ExpectReport(Attempt(a, L"linkek", nullptr), L"Cannot open file " + DocPath(dir, L"linkek.keh") + L".",
                 "the document folder removed");
    CHECK(IsWindowVisible(a.form2));
    CHECK_TEXT(Text(a.Memo()), shown);
    HideViewer(a);

    // The current directory itself deleted while the program runs.
    // Windows refuses while the program runs there; Wine too, so remove it
    // from the Unix side, as another Linux program could.
    if (!RemoveDirectoryW(dir.c_str()) && dir.rfind(L"Z:\\", 0) == 0) {
        RunUnix("Z:\\bin\\rmdir \"" + UnixPath(dir) + "\"");
        WaitUntil([&] { return GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES; }, 5000);
    }
    CHECK(GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES);
    ExpectReport(Attempt(a, L"jatekrol", nullptr), L"Cannot open file " + path + L".", "the current folder removed");
    CHECK(IsWindowVisible(a.form1));

    // Put back, everything works again.
    std::wstring again = WithDocuments(L"changing");
    (void)again;
    StillWorks(a, dir);

    // Reads that stop short of the size with no error, as a pipe's or a
    // share's may (keinside.dll): the load reads on to the end, and shows
    // the whole document, not its first read.
    std::string longer;
    for (int line = 1; longer.size() < 5 * kInsideReadMost; ++line)
        longer += "R\xF6vid olvas\xE1s, " + std::to_string(line) + ". sor.\r\n";
    WriteFile(path, longer);
    CHECK(AskInside(a.p.thread, a.form1, kShortReads) != nullptr);
    const std::wstring whole = Expected(longer);
    ExpectLoaded(Attempt(a, L"jatekrol", &whole), whole, a, "reads that stop short");
    a.Exit();
}

void CaseSession() {
    const std::wstring dir = WithDocuments(L"session");
    // Two copies side by side, each with its own button, each ending with 0.
    App a, b;
    a.Launch(dir);
    b.Launch(dir);
    CHECK(a.app != b.app && a.form1 != b.form1);
    CHECK_EQ(TaskbarButtons(a.p.pid), 1);
    CHECK_EQ(TaskbarButtons(b.p.pid), 1);
    CHECK(IsWindowVisible(a.form1) && IsWindowVisible(b.form1));
    b.Exit();
    CHECK(WaitForSingleObject(a.p.process, 0) == WAIT_TIMEOUT);

    // Log-off: agreed at once, on every window.
    a.ClickZone(L"keszitok");
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form2); }));
    for (HWND h : {a.app, a.form1, a.form2}) {
        DWORD_PTR agreed = 0;
        CHECK(SendMessageTimeoutW(h, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, Scaled(3000), &agreed));
        CHECK_EQ((long long)agreed, 1LL);
    }
    // A log-off that does not go ahead changes nothing.
    SendMessageTimeoutW(a.app, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, Scaled(3000), nullptr);
    Pause(300);
    CHECK(WaitForSingleObject(a.p.process, 0) == WAIT_TIMEOUT);
    CHECK(IsWindowVisible(a.form1) && IsWindowVisible(a.form2));
    // One that goes ahead runs the shutdown and ends with 0.
    SendMessageTimeoutW(a.app, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, Scaled(3000), nullptr);
    ExpectExit(a.p, "log-off");
}

namespace {

// What is seen from outside the layer: the objects the program file's calls
// made and did not free (keinside.dll), the windows of its process, and
// memory. (GetGuiResources and GetProcessHandleCount answer 0 under both
// Wines.)
struct Sample {
    long long gdiMade, dcsHeld, userMade, filesOpen, windowsSeen;
    long long pagefile, workingSet;
};

BOOL CALLBACK CountChild(HWND, LPARAM n) {
    ++*reinterpret_cast<long long*>(n);
    return TRUE;
}

long long WindowsOf(DWORD pid) {
    long long n = 0;
    for (HWND h : TopWindows(pid)) {
        ++n;
        EnumChildWindows(h, CountChild, reinterpret_cast<LPARAM>(&n));
    }
    return n;
}

Sample Measure(App& a) {
    PROCESS_MEMORY_COUNTERS pmc = {sizeof(pmc)};
    GetProcessMemoryInfo(a.p.process, &pmc, sizeof(pmc));
    int held[kInsideObjectKinds];
    CHECK(ObjectsHeld(a.p.thread, a.form1, held));
    return {held[kGdiMade],    held[kDcsHeld],
            held[kUserMade],   held[kKernelMade],
            WindowsOf(a.p.pid), (long long)pmc.PagefileUsage, (long long)pmc.WorkingSetSize};
}

void Print(const char* when, int round, const Sample& s) {
    std::printf("  %-7s %6d %5lld %4lld %5lld %5lld %6lld %12.1f %12.1f\n", when, round, s.gdiMade, s.dcsHeld,
                s.userMade, s.filesOpen, s.windowsSeen, s.pagefile / 1048576.0, s.workingSet / 1048576.0);
    std::fflush(stdout);
}

// Every count as it was after the first round.
void SameCounts(const Sample& s, const Sample& before, std::source_location where = std::source_location::current()) {
    const struct {
        const char* what;
        long long now, then;
    } counts[] = {
        {"GDI objects the program made and kept", s.gdiMade, before.gdiMade},
        {"DCs the program holds", s.dcsHeld, before.dcsHeld},
        {"USER objects the program made and kept", s.userMade, before.userMade},
        {"files the program opened and kept open", s.filesOpen, before.filesOpen},
        {"windows of the process", s.windowsSeen, before.windowsSeen},
    };
    for (const auto& c : counts) {
        if (c.now != c.then) Note("  " + std::string(c.what) + ": " + Show(c.then) + " then " + Show(c.now));
        Check(c.now == c.then, c.what, where.file_name(), (int)where.line());
    }
}

// Posted mouse messages: the same handlers as real clicks, fast enough for
// thousands of rounds.
void PostClick(HWND form, int x, int y) {
    PostMessageW(form, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(form, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

}  // namespace

// Without a leak the working set grew by 0.5 to 1.7 MB over 200 rounds under
// either Wine; a DC kept on every paint grew it by hundreds.
constexpr int kWorkingSetBoundMB = 16;

void CaseSoak() {
    const std::wstring dir = WithDocuments(L"soak");
    const std::wstring doc = DocPath(dir, L"jatekrol.keh");
    App a;
    a.Launch(dir, -1, opt.hooksExe);
    const auto& docs = kCommands;
    std::wstring texts[4];
    for (int i = 0; i < 4; ++i) texts[i] = Expected(ReadFile(DocPath(dir, docs[i].file)));

    // The first step that fails fails the check that names it and its round,
    // and ends the soak: the steps after it would only fail in its wake.
    bool ok = true;
    auto step = [&](int r, const std::string& what, bool good, int line) {
        if (!ok) return false;
        ok = good;
        Check(good, ("round " + std::to_string(r) + ": " + what).c_str(), __FILE__, line);
        return good;
    };
    auto round = [&](int r) {
        for (int i = 0; i < 4; ++i) {
            const Zone& z = ZoneByName(docs[i].zone);
            PostClick(a.form1, z.left + 10, z.top + 10);
            const std::string name = Narrow(docs[i].file);
            if (!step(r, "viewer shows " + name, WaitUntil([&] {
                    return IsWindowVisible(a.form2) &&
                           (long long)SendMessageW(a.Memo(), WM_GETTEXTLENGTH, 0, 0) == (long long)texts[i].size();
                }, 5000), __LINE__))
                return;
            PostClick(a.form2, 250, 340);
            if (!step(r, "viewer hidden after " + name, WaitUntil([&] { return !IsWindowVisible(a.form2); }, 5000),
                      __LINE__))
                return;
        }
        MoveFileW(doc.c_str(), (doc + L".away").c_str());
        PostClick(a.form1, 200, 180);
        HWND box = WaitMessageBox(a.p.pid, 5000);
        if (box) DismissBox(box);
        MoveFileW((doc + L".away").c_str(), doc.c_str());
        if (!step(r, "report of the missing document", box != nullptr, __LINE__)) return;
        PostMessageW(a.form1, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        if (!step(r, "minimised", WaitUntil([&] { return !IsWindowVisible(a.form1); }, 5000), __LINE__)) return;
        PostMessageW(a.app, WM_SYSCOMMAND, SC_RESTORE, 0);
        step(r, "restored", WaitUntil([&] { return IsWindowVisible(a.form1); }, 5000), __LINE__);
    };

    CHECK(WatchObjects(a.p.thread, a.form1));
    // Made, DCs, USER, files: what the program's calls made, borrowed or
    // opened and did not give back. Seen: the process's windows.
    std::printf("  %-7s %6s %5s %4s %5s %5s %6s %12s %12s\n", "when", "round", "made", "DCs", "USER", "files",
                "seen", "pagefile MB", "working MB");
    round(1);  // everything created once
    const Sample before = Measure(a);
    Print("before", 1, before);
    Sample peak = before;
    const int rounds = std::max(opt.rounds, 2);
    const double start = Now();
    for (int r = 2; r <= rounds && ok; ++r) {
        round(r);
        if (r % std::max(1, rounds / 10) == 0 || r == rounds) {
            Sample s = Measure(a);
            Print(r == rounds ? "after" : "during", r, s);
            peak.pagefile = std::max(peak.pagefile, s.pagefile);
            peak.workingSet = std::max(peak.workingSet, s.workingSet);
            SameCounts(s, before);
        }
    }
    std::printf("  %d rounds in %.1f s\n", rounds, Now() - start);
    const Sample after = Measure(a);
    SameCounts(after, before);
    // Memory: a small fixed bound, whatever the number of rounds; the pages
    // in use as well as those committed, as a DC Wine keeps for the program
    // costs little of the page file and much of the working set.
    const long long growth = peak.pagefile - before.pagefile;
    const long long working = peak.workingSet - before.workingSet;
    std::printf("  pagefile growth %.2f MB (bound 4 MB), working set growth %.2f MB (bound %d MB)\n",
                growth / 1048576.0, working / 1048576.0, kWorkingSetBoundMB);
    CHECK(growth < 4LL * 1024 * 1024);
    CHECK(working < kWorkingSetBoundMB * 1024LL * 1024);
    a.Exit();
}

// The main picture's first decodes fail, as on a machine short of memory
// (the test build, told by its environment): the picture's place shows the
// form's colour, never a hole; the failure is reported once, though the
// paint that comes while the report is shown fails again; and a later paint
// decodes and draws the picture. Then a drawing and a font fail.
void CaseDecodeFailure() {
    const std::wstring dir = WithDocuments(L"decodefailure");
    SetEnvironmentVariableW(kTestFailedDecodes, L"2");
    App a;
    a.p = Start(opt.hooksExe, dir);
    SetEnvironmentVariableW(kTestFailedDecodes, nullptr);
    CHECK(a.p.process != nullptr);
    // The main window is shown as soon as it is made, before the viewer is.
    CHECK(WaitUntil([&] {
        a.app = FindTop(a.p.pid, L"TApplication");
        return a.app && (a.form1 = FindTop(a.p.pid, L"TForm1", true)) != nullptr;
    }, 20000));
    HWND box = WaitMessageBox(a.p.pid, 20000);
    CHECK(box != nullptr);
    if (!box || !a.form1) {
        Kill(a.p);
        return;
    }
    CHECK_EQ(BoxText(box), std::wstring(L"Out of memory."));

    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    const Picture art = ArtAt(opt.sourceDir, L"fokep", 96);
    CHECK_EQ(art.width, 657);
    const POINT origin = ClientToScreenPt(a.form1, 0, 0);
    const RECT boxRect = WindowRect(box);
    // The share of the picture's place, outside the report, in the form's
    // colour; and of the whole place as the art.
    auto faceShare = [&] {
        const Picture shown = GrabScreen(origin.x, origin.y, 657, 495);
        long outside = 0, plain = 0;
        for (int y = 0; y < 495; ++y)
            for (int x = 0; x < 657; ++x) {
                const POINT s = {origin.x + x, origin.y + y};
                if (PtInRect(&boxRect, s)) continue;
                ++outside;
                plain += Near(shown.At(x, y), faceRgb, 2);
            }
        return outside ? double(plain) / outside : 0.0;
    };
    auto artMatch = [&] { return Match(GrabScreen(origin.x, origin.y, 657, 495), art, 657, 495); };
    double share = 0;
    CHECK(WaitUntil([&] { return (share = faceShare()) >= 0.999; }));
    Note("  in the form's colour, outside the report: " + std::to_string(share));
    CHECK(artMatch() < 0.5);

    CHECK_EQ(a.Ask(TestQuery::PictureDecodes), 1);

    // A paint while the report is shown tries again and fails again, quietly.
    InvalidateRect(a.form1, nullptr, FALSE);
    CHECK(WaitUntil([&] { return a.Ask(TestQuery::PictureDecodes) == 2; }));
    Pause(500);
    CHECK_EQ(CountBoxes(a.p.pid), 1);
    CHECK(faceShare() >= 0.999);

    // Once the report is gone, the next paint decodes and draws the picture,
    // and it is kept.
    DismissBox(box);
    InvalidateRect(a.form1, nullptr, FALSE);
    double match = 0;
    CHECK(WaitUntil([&] { return (match = artMatch()) >= 0.99; }));
    Note("  picture match after the report: " + std::to_string(match));
    Pause(500);
    CHECK_EQ(CountBoxes(a.p.pid), 0);
    CHECK_EQ(a.Ask(TestQuery::PictureDecodes), 3);

    // A drawing that fails (keinside.dll makes the next SetDIBitsToDevice
    // draw nothing) is a failed paint: the place gets the form's colour, with
    // no report, and the next paint draws the pixels kept, not decoded again.
    CHECK(AskInside(a.p.thread, a.form1, kFailBlit) != nullptr);
    InvalidateRect(a.form1, nullptr, FALSE);
    CHECK(WaitUntil([&] { return (share = faceShare()) >= 0.999; }));
    Note("  in the form's colour after a failed drawing: " + std::to_string(share));
    InvalidateRect(a.form1, nullptr, FALSE);
    CHECK(WaitUntil([&] { return (match = artMatch()) >= 0.99; }));
    CHECK_EQ(a.Ask(TestQuery::PictureDecodes), 3);
    CHECK_EQ(CountBoxes(a.p.pid), 0);
    CHECK(WaitUntil([&] { return (a.form2 = FindTop(a.p.pid, L"TForm2")) != nullptr; }));

    // The text area's font cannot be made (keinside.dll): no text area
    // without it, the report, and the next command makes it and loads.
    CHECK(AskInside(a.p.thread, a.form1, kFailFont) != nullptr);
    a.ClickZone(L"jatekrol");
    box = WaitMessageBox(a.p.pid);
    CHECK(box != nullptr);
    if (box) {
        CHECK_EQ(BoxText(box), std::wstring(L"Out of system resources."));
        DismissBox(box);
    }
    CHECK(FindWindowExW(a.form2, nullptr, L"TMemo", nullptr) == nullptr);
    a.ClickZone(L"keszitok");
    const std::wstring shown = Expected(ReadFile(DocPath(dir, L"keszitok.keh")));
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form2); }));
    WAIT_TEXT(Text(a.Memo()), shown);
    a.Exit();
}

// A window that cannot be made at start-up (the test build, told by its
// environment): the application's own, before it is whole, or the main
// form's, after. Either way the last-resort report shows, with no window of
// the program behind it, and the program ends with 1.
void CaseStartFailure() {
    for (const wchar_t* failed : {L"1", L"2"}) {
        SetEnvironmentVariableW(kTestFailedWindows, failed);
        Proc p = Start(opt.hooksExe, opt.workDir);
        SetEnvironmentVariableW(kTestFailedWindows, nullptr);
        CHECK(p.process != nullptr);
        if (!p.process) continue;
        Note("  windows failed: " + Narrow(failed));
        HWND box = WaitMessageBox(p.pid, 20000);
        CHECK(box != nullptr);
        if (box) {
            CHECK_EQ(Text(box), std::wstring(L"Application Error"));
            const std::wstring text = BoxText(box);
            CHECK(text.find(L"Exception Exception in module Project1.exe.") != std::wstring::npos);
            CHECK(text.find(L"Cannot create window.") != std::wstring::npos);
            if (text.find(L"Cannot create window.") == std::wstring::npos) Note("  the box said: " + Narrow(text));
            CHECK(FindTop(p.pid, L"TApplication") == nullptr);
            CHECK(FindTop(p.pid, L"TForm1") == nullptr);
            DismissBox(box);
        }
        ExpectExit(p, "the last-resort report", 1);
    }
}
