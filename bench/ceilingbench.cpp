// How long the largest paragraph the viewer accepts takes, from the click's
// release to the text in the text area, unbroken and with spaces; that one
// character more is refused; and how long the longest paragraph that kecheck
// does not note as slow takes, unbroken.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "harness.h"

using namespace kt;

namespace {

// The longest paragraph within a wrapping budget, its cost worked out apart
// from the program: a paragraph of n characters costs n (n / 64 + 1) once it
// is wider than a row. For the program's budget, one character more is
// checked to be refused below.
size_t LargestParagraph(unsigned long long budget) {
    size_t n = 64;
    while ((n + 1) * ((n + 1) / 64 + 1) <= budget) ++n;
    return n;
}

std::string Paragraph(size_t n, bool spaced, char first) {
    std::string s(n, 'm');
    if (spaced)
        for (size_t i = 6; i < n; i += 7) s[i] = ' ';
    s[0] = first;  // two versions, so that every load sets a new text
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Seconds from the release on the zone to the text shown, or to the report;
// the report's text in *report.
double ClickToText(App& a, size_t length, std::wstring* report) {
    const Zone& z = ZoneByName(L"jatekrol");
    const POINT p = ClientToScreenPt(a.form1, z.left + z.width / 2, z.top + z.height / 2);
    // The zone's last click may be this close: a second press within the
    // double-click time would run nothing.
    Sleep(GetDoubleClickTime() + 50);
    MoveTo(p.x, p.y);
    LeftDown();
    const double start = Now();
    LeftUp();
    HWND box = nullptr;
    const bool done = WaitUntil([&] {
        if ((box = FindTop(a.p.pid, L"#32770", true)) != nullptr) return true;
        DWORD_PTR shown = 0;
        return IsWindowVisible(a.form2) &&
               SendMessageTimeoutW(a.Memo(), WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &shown) &&
               shown == length;
    }, 120000);
    const double took = Now() - start;
    report->clear();
    if (box) {
        *report = BoxText(box);
        DismissBox(box);
    }
    HideViewer(a);
    return done ? took : -1;
}

// The median click-to-text time of runs loads of one paragraph of length
// characters; the text alternates, so that each load sets it anew.
double MedianClickToText(App& a, const std::wstring& path, size_t length, bool spaced, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        WriteFile(path, Paragraph(length, spaced, r % 2 ? 'x' : 'y'));
        std::wstring report;
        const double t = ClickToText(a, length, &report);
        CHECK(report.empty());
        if (t >= 0 && report.empty()) times.push_back(t);
    }
    return Median(times);
}

}  // namespace

void BenchCeiling() {
    const std::wstring dir = WithDocuments(L"bench-ceiling");
    const std::wstring path = DocPath(dir, L"jatekrol.keh");
    const size_t largest = LargestParagraph(ke::kMaxLayoutCost);
    const int runs = std::max(1, opt.rounds);
    App a;
    a.Launch(dir);
    std::printf("largest paragraph the viewer takes: %zu characters; click to text, median of %d\n", largest, runs);
    for (bool spaced : {false, true}) {
        std::printf("  %-34s %8.2f s\n", spaced ? "with a space every 7 characters" : "unbroken",
                    MedianClickToText(a, path, largest, spaced, runs));
        std::fflush(stdout);
    }
    WriteFile(path, Paragraph(largest + 1, false, 'z'));
    std::wstring report;
    const double t = ClickToText(a, largest + 1, &report);
    CHECK_EQ(report, std::wstring(L"Text exceeds memo capacity."));
    std::printf("  %-34s %8.2f s (%s)\n", "one character more", t, report.empty() ? "not refused" : "refused");

    const size_t slow = LargestParagraph(ke::kSlowLayoutCost);
    std::printf("longest paragraph kecheck does not note as slow: %zu characters, unbroken, median of %d: %.2f s\n",
                slow, runs, MedianClickToText(a, path, slow, false, runs));
    DeleteFileW(path.c_str());
    a.Exit();
}
