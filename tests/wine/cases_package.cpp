// The release zip unpacked into a fresh folder (--exe names the program
// there): started from that folder, it opens each of its four documents.
#include <windows.h>

#include <string>

#include "harness.h"

using namespace kt;

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

void CasePackage() {
    const std::wstring dir = opt.exe.substr(0, opt.exe.find_last_of(L'\\'));
    Note("  unpacked in " + Narrow(dir));
    CHECK(Exists(Join(dir, L"OLVASSEL.txt")));  // the zip's folder, not dist
    App a;
    a.Launch(dir);
    for (const Command& d : kCommands) {
        Note("  document " + Narrow(d.file));
        const std::string bytes = ReadFile(DocPath(dir, d.file));
        CHECK(bytes == ReadFile(DocPath(opt.sourceDir, d.file)));
        const std::wstring shown = Expected(bytes);
        CHECK(!shown.empty());
        a.ClickZone(d.zone);
        CHECK(WaitUntil([&] { return IsWindowVisible(a.form2) && Text(a.form2) == d.caption; }));
        WAIT_TEXT(Text(a.Memo()), shown);
        CHECK_EQ((long long)CountBoxes(a.p.pid), 0LL);
        if (HWND box = CountBoxes(a.p.pid) ? WaitMessageBox(a.p.pid) : nullptr) {
            Note("  reported: " + Narrow(BoxText(box)));
            DismissBox(box);
        }
        HideViewer(a);
    }
    a.Exit();
}
