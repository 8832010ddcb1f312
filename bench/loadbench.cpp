// Document load from a file against the same decoded text put into a bare
// edit control of the text area's styles, bounds, font and colours with the
// messages any load needs, under the same Wine: loadbench.exe WORKDIR [RUNS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "vcl/Application.h"
#include "vcl/Graphics.h"

namespace {

const TFormDescription kBenchForm = {
    .ClassName = "TBenchForm", .Name = "BenchForm", .Caption = "load bench",
    .BorderStyle = bsToolWindow, .BorderIcons = 0, .Left = 2, .Top = 20,
    .ClientWidth = 502, .ClientHeight = 361, .Color = 290800,
    .Controls = {{.Kind = ckMemo, .Name = "szoveg", .Left = 9, .Top = 4, .Width = 480, .Height = 317,
                  .Cursor = crArrow, .ReadOnly = true, .ScrollBars = ssVertical, .WantReturns = false,
                  .TabStop = false, .Ctl3D = false, .Color = 285896,
                  .Font = {.Name = "Arial", .Height = -13, .Color = clWhite, .Charset = EASTEUROPE_CHARSET},
                  .DragMode = dmAutomatic}},
};

class TBenchForm : public TForm {
public:
    explicit TBenchForm(TComponent* owner) : TForm(owner, kBenchForm) { szoveg = Component<TMemo>("szoveg"); }
    TMemo* szoveg;
};
TBenchForm* BenchForm = nullptr;
int g_argc = 0;
char** g_argv = nullptr;

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

// Handbook-like text: Hungarian words, lines of up to 60 characters, LF breaks.
std::string Document(size_t size, char variant) {
    static const char* words[] = {"a", "j\xE1t\xE9k", "t\xF6rt\xE9net", "\xF5si", "v\xE1ros", "k\xF6" "d",
                                  "t\xE9rk\xE9p", "\xFAt", "h\xED", "kaland", "m\xE1sik", "f\xFCzet"};
    std::string s(1, variant);
    size_t line = 1;
    unsigned seed = 7;
    while (s.size() < size) {
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) % 12];
        size_t n = strlen(w);
        if (line + n + 1 > 60) {
            s += '\n';
            line = 0;
        } else if (line) {
            s += ' ';
            ++line;
        }
        s += w;
        line += n;
    }
    s.resize(size);
    return s;
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done;
    ::WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
    CloseHandle(h);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The bare reference: an edit control of the system's own class, with the
// text area's styles, bounds, font and colours, in a window of the form's
// styles and size beside it. Its parent answers the colour messages as the
// form does; nothing else of the layer is in its way.
struct TBare {
    HWND host = nullptr, edit = nullptr;
    HFONT font = nullptr;
    HBRUSH background = nullptr, text = nullptr;
    COLORREF textColor = 0, textBack = 0;
};

LRESULT CALLBACK BareHostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* bare = reinterpret_cast<TBare*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_NCCREATE:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
            break;
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wParam), &r, bare->background);
            return 1;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            SetTextColor(reinterpret_cast<HDC>(wParam), bare->textColor);
            SetBkColor(reinterpret_cast<HDC>(wParam), bare->textBack);
            return reinterpret_cast<LRESULT>(bare->text);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void MakeBare(TBare& bare, HWND form, HWND memo) {
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = BareHostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = L"BareHost";
    RegisterClassExW(&wc);
    const auto& d = kBenchForm.Controls[0];
    bare.background = CreateSolidBrush(ColorToRGB(kBenchForm.Color));
    bare.text = CreateSolidBrush(ColorToRGB(d.Color));
    bare.textColor = ColorToRGB(d.Font.Color);
    bare.textBack = ColorToRGB(d.Color);

    RECT outer, inner;
    GetWindowRect(form, &outer);
    GetWindowRect(memo, &inner);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&inner), 2);
    bare.host = CreateWindowExW(GetWindowLongW(form, GWL_EXSTYLE), L"BareHost", L"bare",
                                GetWindowLongW(form, GWL_STYLE) | WS_VISIBLE, outer.right + 2, outer.top,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                wc.hInstance, &bare);
    bare.edit = CreateWindowExW(GetWindowLongW(memo, GWL_EXSTYLE), L"EDIT", L"", GetWindowLongW(memo, GWL_STYLE),
                                inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top,
                                bare.host, nullptr, wc.hInstance, nullptr);
    LOGFONTW lf = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    bare.font = CreateFontIndirectW(&lf);
    SendMessageW(bare.edit, WM_SETFONT, reinterpret_cast<WPARAM>(bare.font), FALSE);
    SendMessageW(bare.edit, EM_SETLIMITTEXT, 0, 0);

    RECT shown;
    GetWindowRect(bare.host, &shown);
    std::printf("text area and bare edit control: %ls %ld px, style %08lx ex %08lx, %ld x %ld%s\n",
                lf.lfFaceName, lf.lfHeight, GetWindowLongW(memo, GWL_STYLE), GetWindowLongW(memo, GWL_EXSTYLE),
                inner.right - inner.left, inner.bottom - inner.top,
                shown.right > GetSystemMetrics(SM_CXSCREEN) ? " (the bare one partly off the screen)" : "");
}

// What any load of a new text costs the edit control itself: the text set
// with drawing off, the caret and the view at the top, one repaint.
void BareLoad(HWND edit, const std::wstring& text) {
    SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(edit, EM_SETSEL, 0, 0);
    SendMessageW(edit, EM_LINESCROLL, 0, -SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    SendMessageW(edit, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(edit, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

void StartUp() {
    Application->CreateForm(BenchForm);
    BenchForm->Show();
    BenchForm->szoveg->SetVisible(true);
    TBare bare;
    MakeBare(bare, BenchForm->Handle(), BenchForm->szoveg->Handle());

    const std::wstring dir = g_argc > 1 ? FromAnsi(g_argv[1]) : L".";
    const int runs = g_argc > 2 ? atoi(g_argv[2]) : 7;

    // The two documents alternate, so every load sets a new text; they are
    // of one length, so every load also reads the old one back to compare.
    // Each run times one load and one bare load, in turn first; the ratio is
    // the median of the runs' own. The small sizes, cheap and noisy, get
    // more runs.
    std::printf("%-8s %12s %12s %8s %6s\n", "size", "load ms", "bare ms", "ratio", "runs");
    for (size_t size : {size_t(1024), size_t(100 * 1024), size_t(1024 * 1024), size_t(8 * 1024 * 1024)}) {
        const std::string docs[2] = {Document(size, 'A'), Document(size, 'B')};
        std::wstring wide[2];
        std::wstring paths[2] = {dir + L"\\bench_a.keh", dir + L"\\bench_b.keh"};
        for (int i = 0; i < 2; ++i) {
            WriteAll(paths[i], docs[i]);
            wide[i] = FromAnsi(ke::NormalizeLineBreaks(docs[i]));
        }
        const int timed = runs * (size <= 100 * 1024 ? 4 : 1);
        std::vector<double> load, set, ratio;
        for (int r = 0; r < 2 + timed; ++r) {
            const int i = r % 2;
            double tLoad = 0, tBare = 0;
            for (int k = 0; k < 2; ++k) {
                const double t0 = Now();
                if ((k == 0) == ((r / 2) % 2 == 0)) {
                    BenchForm->szoveg->Lines()->LoadFromFile(paths[i]);
                    tLoad = Now() - t0;
                } else {
                    BareLoad(bare.edit, wide[i]);
                    tBare = Now() - t0;
                }
            }
            if (r < 2) continue;  // warm-up
            load.push_back(tLoad);
            set.push_back(tBare);
            ratio.push_back(tLoad / tBare);
        }
        std::printf("%-8s %12.2f %12.2f %8.3f %6d\n",
                    size >= 1048576 ? (std::to_string(size >> 20) + " MB").c_str()
                                    : (std::to_string(size >> 10) + " KB").c_str(),
                    Median(load) * 1000, Median(set) * 1000, Median(ratio), timed);
        std::fflush(stdout);
        for (auto& p : paths) DeleteFileW(p.c_str());
    }
    DestroyWindow(bare.host);
    DeleteObject(bare.font);
    DeleteObject(bare.background);
    DeleteObject(bare.text);
}

}  // namespace

int main(int argc, char** argv) {
    g_argc = argc;
    g_argv = argv;
    return RunProgram(StartUp);
}
