#include "harness.h"
using namespace kt;
void CaseDebug() {
    App a;
    CHECK(a.Launch(WithDocuments(L"dbg")));
    for (int i = 0; i < 3; ++i) {
        a.ClickZone(L"jatekrol");
        bool v = WaitUntil([&] { return IsWindowVisible(a.form2); }, 1500);
        POINT pt; GetCursorPos(&pt);
        Note("try " + std::to_string(i) + " visible=" + std::to_string(v) + " cursor " + std::to_string(pt.x) + "," + std::to_string(pt.y) + " box=" + std::to_string(CountBoxes(a.p.pid)));
        if (v) break;
    }
    Kill(a.p);
}
