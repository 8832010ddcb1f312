// The document load and the four open-document commands.
#include <windows.h>

#include <string>
#include <tuple>
#include <utility>

#include "core/text.h"
#include "harness.h"
#include "pixels.h"

using namespace kt;

namespace {

// The report after a failed load, compared whole; dismissed afterwards.
void ExpectReport(App& a, const std::wstring& text) {
    HWND box = WaitMessageBox(a.p.pid);
    CHECK(box != nullptr);
    if (!box) return;
    CHECK_EQ(BoxText(box), text);
    CHECK_EQ(Text(box), std::wstring(L"Vellmoor: Kestrine honosítás :: Tudnivalók"));
    DismissBox(box);
}

void ExpectOpenFailure(App& a, const std::wstring& path) { ExpectReport(a, L"Cannot open file " + path + L"."); }

void Open(App& a, const Command& c) {
    a.ClickZone(c.zone);
    CHECK(WaitUntil([&] { return IsWindowVisible(a.form2) && Text(a.form2) == c.caption; }));
}

// kecheck.exe, built beside this driver, run in a folder with no argument as
// a localiser runs it: its exit code and what it printed.
std::pair<DWORD, std::string> Kecheck(const std::wstring& cwd) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring exe = self;
    exe = exe.substr(0, exe.rfind(L'\\') + 1) + L"kecheck.exe";
    const std::wstring out = Join(opt.workDir, L"kecheck.out");
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE file = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si = {sizeof si};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = file;
    std::wstring command = L"\"" + exe + L"\"";
    PROCESS_INFORMATION pi;
    DWORD code = DWORD(-1);
    if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, cwd.c_str(), &si,
                       &pi)) {
        WaitForSingleObject(pi.hProcess, DWORD(Scaled(30000)));
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(file);
    // Read as it may still be open: Wine can close the child's copy of the
    // handle a moment after the child has ended.
    std::string said;
    HANDLE in = CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    char buf[4096];
    DWORD got = 0;
    while (in != INVALID_HANDLE_VALUE && ::ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) said.append(buf, got);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    return {code, said};
}

// Waits for the text; says how it differs when it never came.
bool ShowsText(App& a, const std::wstring& text) {
    if (WaitUntil([&] { return Text(a.Memo()) == text; })) return true;
    Note("  text: " + TextDifference(Text(a.Memo()), text));
    return false;
}

std::string Cp1250(const std::wstring& text) {
    int n = WideCharToMultiByte(1250, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(1250, 0, text.data(), (int)text.size(), s.data(), n, nullptr, nullptr);
    return s;
}

}  // namespace

void CaseDocuments() {
    const std::wstring dir = WithDocuments(L"documents");
    App a;
    a.Launch(dir);
    RECT m = WindowRect(a.form1);

    // Each command: its caption, its document, placed beside the main window;
    // the file is free for writing right after.
    for (const Command& c : kCommands) {
        Note("  command " + Narrow(c.zone));
        Open(a, c);
        const std::wstring path = DocPath(dir, c.file);
        CHECK(ShowsText(a, Expected(ReadFile(path))));
        CHECK(WaitPlaced(a.form2, m.left + 75, m.top + 75));
        CHECK(CanOpenForWriting(path));
        HideViewer(a);
    }

    // A document changed on disk shows its new text on the next run.
    const std::wstring changed = L"Új szöveg: őrület, űrhajó\r\nmásodik sor";
    WriteFile(DocPath(dir, L"keszitok.keh"), Cp1250(L"Új szöveg: őrület, űrhajó\nmásodik sor"));
    Open(a, kCommands[3]);
    CHECK(ShowsText(a, changed));
    HideViewer(a);

    // Each command with its document missing, from a hidden viewer and from
    // one shown and moved away, the main window active. A failed load never
    // changes the caption, so caption and text always belong together; the
    // text keeps its first visible line and caret. The load-then-show
    // command stops before its show: a hidden viewer stays hidden, a shown
    // one stays behind. The show-first ones have shown, raised and placed
    // the viewer by then.
    Open(a, kCommands[1]);
    const std::wstring loaded = Expected(ReadFile(DocPath(dir, kCommands[1].file)));
    CHECK(ShowsText(a, loaded));
    SendMessageW(a.Memo(), EM_SETSEL, 7, 7);  // before the scroll: it brings the caret into view
    SendMessageW(a.Memo(), WM_VSCROLL, SB_PAGEDOWN, 0);
    const LRESULT line = FirstLine(a.Memo());
    CHECK(line > 0);
    for (const Command& c : kCommands) {
        const std::wstring path = DocPath(dir, c.file);
        CHECK(MoveFileW(path.c_str(), (path + L".away").c_str()));
        for (bool shown : {false, true}) {
            Note("  command " + Narrow(c.zone) + ", document missing, viewer " + (shown ? "shown" : "hidden"));
            if (shown && !IsWindowVisible(a.form2)) {
                // Shown again by the command of the document it holds: the
                // same text is not set again, and the view stays.
                a.ClickZone(kCommands[1].zone);
                CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form2; }));
            }
            if (!shown && IsWindowVisible(a.form2) && ForegroundOf(a.p.pid) != a.form2) {
                // Behind the main window: its margin, clear of it, first.
                SetWindowPos(a.form2, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                a.ClickViewer(4, 200);
                CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form2; }));
            }
            if (!shown) HideViewer(a);
            SetWindowPos(a.form2, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            a.ClickMain(40, 420);
            CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form1; }));
            const std::wstring caption = Text(a.form2);
            const std::wstring text = Text(a.Memo());
            const LRESULT first = FirstLine(a.Memo());
            const auto caret = Selection(a.Memo());
            CHECK(first > 0);
            a.ClickZone(c.zone);
            ExpectOpenFailure(a, path);
            CHECK_EQ(Text(a.form2), caption);
            CHECK_TEXT(Text(a.Memo()), text);
            CHECK_EQ((long long)FirstLine(a.Memo()), (long long)first);
            CHECK(Selection(a.Memo()) == caret);
            if (c.showFirst) {
                CHECK(IsWindowVisible(a.form2));
                CHECK(WaitPlaced(a.form2, m.left + 75, m.top + 75));
                CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form2; }));
            } else {
                CHECK_EQ(IsWindowVisible(a.form2) != FALSE, shown);
                CHECK_EQ(WindowRect(a.form2).left, 10L);
                CHECK(WaitUntil([&] { return ForegroundOf(a.p.pid) == a.form1; }));
            }
        }
        CHECK(MoveFileW((path + L".away").c_str(), path.c_str()));
    }

    // A later command that loads shows its own caption and text.
    HideViewer(a);
    Open(a, kCommands[2]);
    CHECK(ShowsText(a, Expected(ReadFile(DocPath(dir, L"linkek.keh")))));
    HideViewer(a);
    Open(a, kCommands[1]);
    CHECK(ShowsText(a, Expected(ReadFile(DocPath(dir, L"hun_reszletek.keh")))));
    HideViewer(a);
    a.Exit();

    // A show-first command as the very first command, document missing:
    // the viewer comes up with its first caption and an empty text area.
    const std::wstring empty = NewDir(L"documents-none");
    App b;
    b.Launch(empty);
    b.ClickZone(L"reszletek");
    ExpectOpenFailure(b, empty + L"\\ke_info\\hun_reszletek.keh");
    CHECK(IsWindowVisible(b.form2) && IsWindowVisible(b.Memo()));
    CHECK_EQ(Text(b.form2), std::wstring(L"VLM KE HUN"));
    CHECK_EQ(Text(b.Memo()), std::wstring());
    b.Exit();
}

void CasePaths() {
    {
        // Started elsewhere: the documents beside the program are not used.
        const std::wstring elsewhere = NewDir(L"elsewhere");
        App a;
        a.Launch(elsewhere);
        for (const Command& c : kCommands) {
            a.ClickZone(c.zone);
            ExpectOpenFailure(a, DocPath(elsewhere, c.file));
            HideViewer(a);
        }
        a.Exit();
    }
    {
        // At a drive root the path holds two separators in a row.
        const std::wstring root = opt.rootDrive + L"\\";
        RemoveTree(Join(root, L"ke_info"));
        CreateDirectoryW(Join(root, L"ke_info").c_str(), nullptr);
        WriteFile(Join(root, L"ke_info\\jatekrol.keh"), "A gy\xF6ker k\xF6nyvt\xE1rb\xF3l.\r\n");
        App a;
        a.Launch(root);
        CHECK(WatchOpens(a.p.thread, a.form1));
        a.ClickZone(L"jatekrol");
        CHECK(WaitUntil([&] { return IsWindowVisible(a.form2); }));
        CHECK(ShowsText(a, L"A gyöker könyvtárból.\r\n"));
        HideViewer(a);
        a.ClickZone(L"keszitok");
        ExpectOpenFailure(a, opt.rootDrive + L"\\\\ke_info\\keszitok.keh");
        // A short path goes to the system as built.
        CHECK_EQ(LastOpened(), opt.rootDrive + L"\\\\ke_info\\keszitok.keh");
        CHECK_EQ(Opens(), 2);
        HideViewer(a);
        a.Exit();
        RemoveTree(Join(root, L"ke_info"));
    }
    {
        // A folder in a document's place, and a document held open for
        // writing by another program, fail the same way; the text stays.
        const std::wstring dir = WithDocuments(L"blocked");
        App a;
        a.Launch(dir);
        Open(a, kCommands[1]);
        const std::wstring before = Expected(ReadFile(DocPath(dir, L"hun_reszletek.keh")));
        CHECK(ShowsText(a, before));
        HideViewer(a);
        DeleteFileW(DocPath(dir, L"keszitok.keh").c_str());
        CreateDirectoryW(DocPath(dir, L"keszitok.keh").c_str(), nullptr);
        a.ClickZone(L"keszitok");
        ExpectOpenFailure(a, DocPath(dir, L"keszitok.keh"));
        CHECK_TEXT(Text(a.Memo()), before);
        HideViewer(a);
        HANDLE writer = CreateFileW(DocPath(dir, L"linkek.keh").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        CHECK(writer != INVALID_HANDLE_VALUE);
        a.ClickZone(L"linkek");
        ExpectOpenFailure(a, DocPath(dir, L"linkek.keh"));
        CHECK_TEXT(Text(a.Memo()), before);
        HideViewer(a);
        CloseHandle(writer);
        a.ClickZone(L"linkek");
        CHECK(ShowsText(a, Expected(ReadFile(DocPath(dir, L"linkek.keh")))));
        HideViewer(a);
        a.Exit();
    }
    {
        // A folder name outside Windows-1250: found, and named right.
        const std::wstring dir = WithDocuments(L"Дорога 日本 őű");
        App a;
        a.Launch(dir);
        Open(a, kCommands[0]);
        CHECK(ShowsText(a, Expected(ReadFile(DocPath(dir, L"jatekrol.keh")))));
        HideViewer(a);
        DeleteFileW(DocPath(dir, L"linkek.keh").c_str());
        a.ClickZone(L"linkek");
        ExpectOpenFailure(a, DocPath(dir, L"linkek.keh"));
        HideViewer(a);
        a.Exit();
    }
    {
        // The edge of the "\\?\" form: a document path of 259 characters
        // goes to the system as built, one of 260 or 261 in that form; each
        // loads.
        for (const size_t length : {259u, 260u, 261u}) {
            const std::wstring file = L"jatekrol.keh";
            const size_t want = length - DocPath(L"", file).size();
            std::wstring dir = NewDir(L"edge" + std::to_wstring(length));
            // A step of one character and its separator can't fill a gap of one.
            if (want - dir.size() == 1) dir = NewDir(L"edge" + std::to_wstring(length) + L"x");
            // Steps of at most 41 characters, the last one the rest.
            while (dir.size() < want) {
                const size_t room = want - dir.size() - 1;
                dir = Join(dir, std::wstring(room <= 41 ? room : 40, L'e'));
                CHECK(CreateDirectoryW((L"\\\\?\\" + dir).c_str(), nullptr));
            }
            CHECK_EQ(DocPath(dir, file).size(), length);
            CopyDocuments(L"\\\\?\\" + dir);
            App a;
            a.Launch(dir);
            CHECK(WatchOpens(a.p.thread, a.form1));
            Open(a, kCommands[0]);
            CHECK(ShowsText(a, Expected(ReadFile(L"\\\\?\\" + DocPath(dir, file)))));
            CHECK_EQ(LastOpened(), (length < MAX_PATH ? L"" : L"\\\\?\\") + DocPath(dir, file));
            HideViewer(a);
            a.Exit();
        }
    }
    {
        // A working folder as deep as the system lets a process start in,
        // and documents deeper than MAX_PATH: each loads, as the paths are
        // wide end to end and reach CreateFileW in the "\\?\" form, which
        // Windows opens at any length. One removed: the open failure names
        // its path whole, as built, without the prefix.
        std::wstring dir = NewDir(L"long");
        // 249 or 250 characters, whatever the checkout's own path: never an
        // empty step, which CreateDirectory would refuse as existing.
        while (dir.size() < 249) {
            dir = Join(dir, std::wstring(std::min<size_t>(40, 249 - dir.size()), L'h'));
            CHECK(CreateDirectoryW((L"\\\\?\\" + dir).c_str(), nullptr));
        }
        CopyDocuments(L"\\\\?\\" + dir);
        CHECK(DocPath(dir, L"linkek.keh").size() > MAX_PATH);
        App a;
        a.Launch(dir);
        CHECK(WatchOpens(a.p.thread, a.form1));
        for (const Command& c : kCommands) {
            Open(a, c);
            const std::string bytes = ReadFile(L"\\\\?\\" + DocPath(dir, c.file));
            CHECK(!bytes.empty());
            CHECK(ShowsText(a, Expected(bytes)));
            CHECK_EQ(LastOpened(), L"\\\\?\\" + DocPath(dir, c.file));
            HideViewer(a);
        }
        // kecheck.exe started there reads them as the viewer did: clean
        // (the samples' warnings aside), and one missing when it is.
        auto [code, said] = Kecheck(dir);
        CHECK_EQ(code, DWORD(0));
        CHECK(said.find("All 4 documents are clean") != std::string::npos);
        if (code != 0) Note("  kecheck.exe said: " + said);
        DeleteFileW((L"\\\\?\\" + DocPath(dir, L"linkek.keh")).c_str());
        a.ClickZone(L"linkek");
        ExpectOpenFailure(a, DocPath(dir, L"linkek.keh"));
        CHECK_EQ(LastOpened(), L"\\\\?\\" + DocPath(dir, L"linkek.keh"));
        CHECK_EQ(Opens(), 5);
        HideViewer(a);
        std::tie(code, said) = Kecheck(dir);
        CHECK_EQ(code, DWORD(1));
        CHECK(said.find("ke_info\\linkek.keh:1:1: fix: missing: not found") != std::string::npos);
        CHECK(said.find("1 of 4 documents to fix (1 finding)") != std::string::npos);
        if (code != 1) Note("  kecheck.exe said: " + said);
        a.Exit();
    }
}

void CaseEncodings() {
    const std::wstring dir = WithDocuments(L"encodings");
    const std::wstring path = DocPath(dir, L"jatekrol.keh");
    struct {
        const char* what;
        std::string bytes;
        std::wstring shown;
    } cases[] = {
        {"LF only", "egy\nkett\xF5\nh\xE1rom", L"egy\r\nkettő\r\nhárom"},
        {"CR only", "egy\rkett\xF5\r", L"egy\r\nkettő\r\n"},
        {"LF CR is two breaks", "egy\n\rkett\xF5", L"egy\r\n\r\nkettő"},
        {"mixed", "a\r\nb\nc\rd", L"a\r\nb\r\nc\r\nd"},
        {"NUL ends the text", std::string("eleje\0v\xE9ge", 10), L"eleje"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF\xC5\x91r", L"\u010F\u00BB\u017C\u0139\u2018r"},
        {"UTF-16 with BOM", std::string("\xFF\xFE" "a\0b\0", 6), L"\u02D9\u0163a"},
        {"Hungarian letters", "\xF5\xFB\xD5\xDB \x84id\xE9zet\x94 \x96 \x80", L"őűŐŰ „idézet” – €"},
        {"empty", "", L""},
    };
    App a;
    a.Launch(dir);
    for (auto& c : cases) {
        Note(std::string("  document: ") + c.what);
        WriteFile(path, c.bytes);
        a.ClickZone(L"jatekrol");
        CHECK(WaitUntil([&] { return IsWindowVisible(a.form2); }));
        CHECK(ShowsText(a, c.shown));
        CHECK(CanOpenForWriting(path));
        HideViewer(a);
    }
    a.Exit();
}

void CaseScroll() {
    // The build that answers count queries tells how often the text was set.
    const std::wstring dir = WithDocuments(L"scroll");
    App a;
    a.Launch(dir, -1, opt.hooksExe);
    auto firstLine = [&] { return (long long)FirstLine(a.Memo()); };
    auto changes = [&] { return (long long)a.Ask(TestQuery::TextChanges); };
    CHECK_EQ(changes(), 0LL);

    // An empty document while the text area is empty changes nothing.
    WriteFile(DocPath(dir, L"keszitok.keh"), "");
    Open(a, kCommands[3]);
    Pause(200);
    CHECK_EQ(changes(), 0LL);
    HideViewer(a);

    Open(a, kCommands[1]);
    CHECK(WaitUntil([&] { return changes() == 1; }));
    WAIT_EQ(firstLine(), 0LL);
    SendMessageW(a.Memo(), WM_VSCROLL, SB_PAGEDOWN, 0);
    const long long scrolled = firstLine();
    CHECK(scrolled > 0);

    // The same document again: not set again, the view stays.
    HideViewer(a);
    Open(a, kCommands[1]);
    Pause(200);
    CHECK_EQ(changes(), 1LL);
    CHECK_EQ(firstLine(), scrolled);

    // Another document and then the first: each set once, from the first line.
    HideViewer(a);
    Open(a, kCommands[2]);
    CHECK(WaitUntil([&] { return changes() == 2; }));
    HideViewer(a);
    Open(a, kCommands[1]);
    CHECK(WaitUntil([&] { return changes() == 3; }));
    WAIT_EQ(firstLine(), 0LL);
    CHECK_EQ((long long)SendMessageW(a.Memo(), EM_GETSEL, 0, 0), 0LL);

    // A document with a NUL never equals what is shown: set on every load.
    std::string withNul = ReadFile(DocPath(dir, L"hun_reszletek.keh")) + std::string(1, '\0') + "rejtett";
    WriteFile(DocPath(dir, L"hun_reszletek.keh"), withNul);
    HideViewer(a);
    Open(a, kCommands[1]);
    CHECK(WaitUntil([&] { return changes() == 4; }));
    SendMessageW(a.Memo(), WM_VSCROLL, SB_PAGEDOWN, 0);
    HideViewer(a);
    Open(a, kCommands[1]);
    CHECK(WaitUntil([&] { return changes() == 5; }));
    WAIT_EQ(firstLine(), 0LL);
    CHECK(Text(a.Memo()).find(L"rejtett") == std::wstring::npos);

    // Longer than a page and of the shown text's length: the same again is
    // not set and keeps the view; one that differs only near its end is set,
    // from the first line. (The load is done when the viewer shows.)
    std::string longer;
    for (int line = 1; longer.size() < 20000; ++line)
        longer += "Hossz\xFA sor, a " + std::to_string(line) + ". minden oldalon ugyanaz.\r\n";
    WriteFile(DocPath(dir, L"hun_reszletek.keh"), longer);
    HideViewer(a);
    Open(a, kCommands[1]);
    CHECK(WaitUntil([&] { return changes() == 6; }));
    SendMessageW(a.Memo(), WM_VSCROLL, SB_PAGEDOWN, 0);
    const long long longScrolled = firstLine();
    CHECK(longScrolled > 0);
    HideViewer(a);
    Open(a, kCommands[1]);
    CHECK_EQ(changes(), 6LL);
    CHECK_EQ(firstLine(), longScrolled);
    longer[longer.size() - 3] = 'X';
    WriteFile(DocPath(dir, L"hun_reszletek.keh"), longer);
    HideViewer(a);
    Open(a, kCommands[1]);
    CHECK(WaitUntil([&] { return changes() == 7; }));
    WAIT_EQ(firstLine(), 0LL);
    CHECK(Text(a.Memo()).find(L"ugyanazX") != std::wstring::npos);

    // Beyond the capacity: the report, the text kept, the file free again,
    // and the text area's drawing switched back on, seen from inside the
    // program (Wine's edit control goes on painting with it off, so the
    // screen alone cannot tell); scrolled a page down, it paints that page
    // as it did before the refusal.
    const std::wstring big = DocPath(dir, L"linkek.keh");
    HANDLE h = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(ke::kMaxDocumentBytes) + 1;
    SetFilePointerEx(h, size, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
    const std::wstring before = Text(a.Memo());
    const RECT area = WindowRect(a.Memo());
    auto grab = [&] { return GrabScreen(area.left, area.top, area.right - area.left, area.bottom - area.top); };
    auto same = [&](const Picture& p) { return Match(grab(), p, p.width, p.height) >= 0.99; };
    const RECT placed = WindowRect(a.form2);
    // A view as drawn: painted now, nothing left to paint, white text, and
    // the same in two grabs in a row.
    auto settled = [&](Picture* view) {
        return WaitUntil([&] {
            UpdateWindow(a.Memo());
            if (GetUpdateRect(a.Memo(), nullptr, FALSE)) return false;
            *view = grab();
            bool text = false;
            for (uint32_t px : view->rgb) text |= Near(px, 0xFFFFFF, 40);
            Pause(100);
            return text && !GetUpdateRect(a.Memo(), nullptr, FALSE) && same(*view);
        });
    };
    Picture top, down;
    CHECK(settled(&top));
    SendMessageW(a.Memo(), WM_VSCROLL, SB_PAGEDOWN, 0);
    CHECK(settled(&down) && !same(top));
    SendMessageW(a.Memo(), WM_VSCROLL, SB_TOP, 0);
    CHECK(WaitUntil([&] { return same(top); }));
    {
        RedrawWatch redraw(a.p.thread, a.Memo());
        HideViewer(a);
        a.ClickZone(L"linkek");
        ExpectReport(a, L"Text exceeds memo capacity.");
        Note("  drawing switched " + Show((long long)redraw.Count()) + " times, last " + Show((long long)redraw.Last()));
        CHECK(redraw.Count() >= 2);
        CHECK_EQ(redraw.Last(), TRUE);
    }
    CHECK_TEXT(Text(a.Memo()), before);
    CHECK_EQ(changes(), 7LL);
    CHECK(CanOpenForWriting(big));
    CHECK(WaitPlaced(a.form2, placed.left, placed.top));
    CHECK(WaitUntil([&] { return same(top); }));
    SendMessageW(a.Memo(), WM_VSCROLL, SB_PAGEDOWN, 0);
    CHECK(WaitUntil([&] { return same(down); }));
    HideViewer(a);
    a.Exit();
}
