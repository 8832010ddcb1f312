// Start-up against a bare Win32 window, and idle CPU, under the same Wine.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "harness.h"
#include "pixels.h"

using namespace kt;

namespace {

// Seconds from process start until the window is shown and its client
// pixel at (x, y) has the expected colour.
double TimeToPaint(const std::wstring& exe, const wchar_t* cls, int x, int y, uint32_t colour) {
    const double start = Now();
    Proc p = Start(exe, opt.workDir);
    HWND h = nullptr;
    bool ok = WaitUntil([&] {
        if (!h) h = FindTop(p.pid, cls, true);
        if (!h) return false;
        POINT s = ClientToScreenPt(h, x, y);
        return Near(GrabScreen(s.x, s.y, 1, 1).At(0, 0), colour, 6);
    }, 20000);
    const double took = Now() - start;
    if (!ok && h) {
        POINT s = ClientToScreenPt(h, x, y);
        Note("  pixel is " + Show((long long)GrabScreen(s.x, s.y, 1, 1).At(0, 0)) + ", expected " + Show((long long)colour));
    }
    if (h) PostMessageW(h, WM_CLOSE, 0, 0);
    DWORD code;
    if (!WaitExit(p, &code)) Kill(p);
    CloseHandle(p.process);
    return ok ? took : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

void BenchStartup() {
    const std::wstring dir = opt.probeExe.substr(0, opt.probeExe.find_last_of(L'\\') + 1);
    const std::wstring bare = dir + L"barewin.exe";
    const std::wstring bareManifest = dir + L"barewin_manifest.exe";
    // Inside the drawn title, as the art for the density has it; at a
    // density drawn for none, as the 2x art has it.
    const int dpi = opt.dpi;
    const std::wstring own = DrawnArt(L"fokep", dpi);
    Picture fokep = LoadJpeg(Join(opt.sourceDir, own.empty() ? L"res\\fokep2x.jpg" : own));
    const int px = MulDiv(330, dpi, 96), py = MulDiv(60, dpi, 96);
    const uint32_t title = own.empty() ? fokep.At(660, 120) : fokep.At(px, py);
    std::printf("density %d dpi\n", dpi);
    std::vector<double> program, baseline, withManifest, ratio, ratioManifest, ratioAgainst;
    const bool against = !opt.againstExe.empty();
    const int runs = std::max(3, opt.rounds);
    for (int i = 0; i < runs; ++i) {
        // Each program goes first as often as last: the run after another
        // one's exit is the slower.
        double a = -1, b = -1, c = -1, d = -1;
        auto program1 = [&] {
            if (against && i % 4 >= 2) d = TimeToPaint(opt.againstExe, L"TForm1", px, py, title);
            a = TimeToPaint(opt.exe, L"TForm1", px, py, title);
            if (against && i % 4 < 2) d = TimeToPaint(opt.againstExe, L"TForm1", px, py, title);
        };
        auto bare1 = [&] { b = TimeToPaint(bare, L"BareWindow", 100, 100, 0xC85C04); };
        auto bare2 = [&] { c = TimeToPaint(bareManifest, L"BareWindow", 100, 100, 0xC85C04); };
        if (i % 2 == 0) {
            program1();
            bare1();
            bare2();
        } else {
            bare2();
            bare1();
            program1();
        }
        if (a < 0 || b < 0 || c < 0 || (against && d < 0)) {
            Note("  a run did not paint");
            continue;
        }
        program.push_back(a);
        baseline.push_back(b);
        withManifest.push_back(c);
        ratio.push_back(a / b);
        ratioManifest.push_back(a / c);
        if (against) ratioAgainst.push_back(a / d);
    }
    std::printf("start-up to first paint, %d alternating runs\n", (int)ratio.size());
    std::printf("  Project1.exe                 median %.1f ms\n", Median(program) * 1000);
    std::printf("  bare window                  median %.1f ms\n", Median(baseline) * 1000);
    std::printf("  bare window, same manifest   median %.1f ms\n", Median(withManifest) * 1000);
    std::printf("  median ratio to the bare window            %.3f (target 1.10)\n", Median(ratio));
    // Runs on a shared machine vary by a third: the spread says how far to trust the median.
    std::vector<double> sorted = ratio;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty())
        std::printf("  its quartiles                              %.3f %.3f\n", sorted[sorted.size() / 4],
                    sorted[sorted.size() * 3 / 4]);
    std::printf("  median ratio to the bare window + manifest %.3f\n", Median(ratioManifest));
    std::printf("  ratio of the medians                       %.3f\n", Median(program) / Median(baseline));
    if (against)
        std::printf("  median ratio to the other build (%s)       %.3f\n", Narrow(opt.againstExe).c_str(),
                    Median(ratioAgainst));

    // Idle: nothing should run between messages. The bare window shows what
    // Wine itself spends meanwhile.
    auto cpu = [](HANDLE process) {
        FILETIME c, e, k, u;
        GetProcessTimes(process, &c, &e, &k, &u);
        return (ULARGE_INTEGER{{k.dwLowDateTime, k.dwHighDateTime}}.QuadPart +
                ULARGE_INTEGER{{u.dwLowDateTime, u.dwHighDateTime}}.QuadPart) / 10000.0;
    };
    for (const std::wstring& exe : {opt.exe, bare}) {
        Proc p = Start(exe, opt.workDir);
        Pause(3000);
        const double before = cpu(p.process);
        Sleep(10000);  // the span measured: not scaled
        std::printf("  CPU time over 10 s idle, %s: %.1f ms\n", exe == bare ? "bare window " : "Project1.exe",
                    cpu(p.process) - before);
        Kill(p);
    }
}
