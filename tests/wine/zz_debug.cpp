/*
 * Times how long the program takes to show texts of 10,000 to 1,000,000 characters, each size once
 * as a single unbroken line and once as short words.
 */
#include "harness.h"
#include <cstdio>
using namespace kt;
void CaseDebug() {
    std::wstring dir = WithDocuments(L"dbg");
    App a;
    CHECK(a.Launch(dir));
    for (int n : {10000, 50000, 200000, 1000000}) {
        for (int kind = 0; kind < 2; ++kind) {
            std::string s;
            if (kind == 0) s.assign(n, 'a');
            else { for (int i = 0; (int)s.size() < n; ++i) s += "szo "; }
            WriteFile(Join(dir, L"ke_info\\jatekrol.keh"), s);
            double t = Now();
            a.ClickZone(L"jatekrol");
            // Shown means visible with the whole text in; one byte is one character here, so the
            // lengths compare directly.
            bool ok = WaitUntil([&] { return IsWindowVisible(a.form2) && SendMessageW(a.memo, WM_GETTEXTLENGTH, 0, 0) == (LRESULT)s.size(); }, 120000);
            std::printf("%s %d: %.2f s ok=%d\n", kind ? "words" : "line", n, Now() - t, ok); fflush(stdout);
            a.ClickViewer(250, 340);
            WaitUntil([&] { return !IsWindowVisible(a.form2); }, 60000);
        }
    }
    Kill(a.p);
}
