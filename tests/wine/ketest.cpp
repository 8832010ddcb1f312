// Drives the real Project1.exe under Wine: ketest.exe [options] CASE...
// Several cases run one after another, in the list's order.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cases.h"
#include "harness.h"
#include "pixels.h"

using namespace kt;

namespace {

// A path that starts with a slash is taken from the root of drive Z:, so /tmp/a.exe becomes
// Z:\tmp\a.exe. Empty, relative and drive-letter paths come back unchanged.
std::wstring WinPath(const std::wstring& p) {
    if (p.empty() || p[0] != L'/') return p;
    std::wstring w = L"Z:" + p;
    for (auto& c : w)
        if (c == L'/') c = L'\\';
    return w;
}

// The driver reads the program's windows in physical pixels, as the
// program lays them out: a driver that is not DPI-aware would see them
// scaled down under a Wine (10) that virtualises coordinates.
void BecomeDpiAware() {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    // Looked up at run time, so the driver still starts where user32 does not export the function;
    // a missing function or a refused call falls through to SetProcessDPIAware.
    auto setContext = reinterpret_cast<SetContextFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    if (setContext && setContext(reinterpret_cast<HANDLE>(-4)))  // per monitor, v2
        return;
    SetProcessDPIAware();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    BecomeDpiAware();
    std::vector<std::wstring> names;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        auto value = [&](const wchar_t* key) -> bool {
            size_t n = wcslen(key);
            return a.compare(0, n, key) == 0;
        };
        std::wstring v = a.substr(a.find(L'=') + 1);
        if (value(L"--tell-work-area=")) {
            TellWorkArea(v);
            return 0;
        }
        if (value(L"--exe=")) opt.exe = WinPath(v);
        else if (value(L"--hooks=")) opt.hooksExe = WinPath(v);
        else if (value(L"--probe=")) opt.probeExe = WinPath(v);
        else if (value(L"--source=")) opt.sourceDir = WinPath(v);
        else if (value(L"--work=")) opt.workDir = WinPath(v);
        else if (value(L"--drive=")) opt.rootDrive = v;
        else if (value(L"--display=")) opt.display = Narrow(v);
        else if (value(L"--shots=")) opt.shotDir = Narrow(v);
        else if (value(L"--rounds=")) opt.rounds = _wtoi(v.c_str());
        else if (value(L"--dpi=")) opt.dpi = _wtoi(v.c_str());
        else if (value(L"--against=")) opt.againstExe = WinPath(v);
        else if (value(L"--as=")) {
            opt.as = ParseVariant(v);
            if (opt.as < 0) {
                std::printf("ketest: --as takes win7 or win81\n");
                return 2;
            }
        } else names.push_back(a);
    }
    std::vector<const DriverCase*> run;
    for (const DriverCase& c : kDriverCases)
        if (std::find(names.begin(), names.end(), c.name) != names.end()) run.push_back(&c);
    if (names.empty() || run.size() != names.size()) {
        std::printf("ketest: unknown case\n");
        return 2;
    }
    opt.timeScale = ReadTimeScale();
    CreateDirectoryW(opt.workDir.c_str(), nullptr);
    for (const DriverCase* c : run) {
        const int before = Failures();
        std::printf("ketest %s%s%s, time scale %g\n", Narrow(c->name).c_str(), opt.as ? " as " : "",
                    opt.as ? VariantLabel(opt.as) : "", opt.timeScale);
        std::fflush(stdout);
        try {
            c->run();
        } catch (const CaseEnded&) {
            // Said why already; the case's programs ended with its App objects.
        }
        std::printf("ketest %s: %d failed check(s)\n", Narrow(c->name).c_str(), Failures() - before);
        std::fflush(stdout);
    }
    if (Failures() == 0 && Skipped()) return kSkipped;
    return Failures() == 0 ? 0 : 1;
}
