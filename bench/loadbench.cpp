// Document load against a bare WM_SETTEXT of the same decoded text on the
// same kind of edit control, under the same Wine: loadbench.exe WORKDIR
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "vcl/Application.h"

namespace {

const TFormDescription kBenchForm = {
    .ClassName = "TBenchForm", .Name = "BenchForm", .Caption = "load bench",
    .BorderStyle = bsToolWindow, .BorderIcons = 0, .Left = 20, .Top = 20,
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

void StartUp() {
    Application->CreateForm(BenchForm);
    BenchForm->Show();
    BenchForm->szoveg->SetVisible(true);

    // A bare edit control with the same styles and font, beside it.
    HWND bareParent = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"bare", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                      540, 20, 508, 385, nullptr, nullptr, nullptr, nullptr);
    HWND bare = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE |
                                ES_READONLY | ES_AUTOVSCROLL, 9, 4, 480, 317, bareParent, nullptr, nullptr, nullptr);
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, EASTEUROPE_CHARSET, 0, 0, 0, 0, L"Arial");
    SendMessageW(bare, WM_SETFONT, (WPARAM)font, FALSE);
    SendMessageW(bare, EM_SETLIMITTEXT, 0, 0);

    const std::wstring dir = g_argc > 1 ? FromAnsi(g_argv[1]) : L".";
    const int runs = g_argc > 2 ? atoi(g_argv[2]) : 7;

    std::printf("%-8s %12s %12s %8s\n", "size", "load ms", "settext ms", "ratio");
    for (size_t size : {size_t(1024), size_t(100 * 1024), size_t(1024 * 1024), size_t(8 * 1024 * 1024)}) {
        const std::string docs[2] = {Document(size, 'A'), Document(size, 'B')};
        std::wstring wide[2];
        std::wstring paths[2] = {dir + L"\\bench_a.keh", dir + L"\\bench_b.keh"};
        for (int i = 0; i < 2; ++i) {
            WriteAll(paths[i], docs[i]);
            wide[i] = FromAnsi(ke::NormalizeLineBreaks(docs[i]));
        }
        std::vector<double> load, set, ratio;
        for (int r = 0; r < runs * 2; ++r) {
            const int i = r % 2;  // alternate, so every load really sets a new text
            double t0 = Now();
            BenchForm->szoveg->Lines()->LoadFromFile(paths[i]);
            double t1 = Now();
            SendMessageW(bare, WM_SETREDRAW, FALSE, 0);
            SendMessageW(bare, WM_SETTEXT, 0, (LPARAM)wide[i].c_str());
            SendMessageW(bare, WM_SETREDRAW, TRUE, 0);
            RedrawWindow(bare, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
            double t2 = Now();
            if (r < 2) continue;  // warm-up
            load.push_back(t1 - t0);
            set.push_back(t2 - t1);
            ratio.push_back((t1 - t0) / (t2 - t1));
        }
        std::printf("%-8s %12.2f %12.2f %8.3f\n",
                    size >= 1048576 ? (std::to_string(size >> 20) + " MB").c_str()
                                    : (std::to_string(size >> 10) + " KB").c_str(),
                    Median(load) * 1000, Median(set) * 1000, Median(ratio));
        std::fflush(stdout);
        for (auto& p : paths) DeleteFileW(p.c_str());
    }
    DeleteObject(font);
    DestroyWindow(bareParent);
}

}  // namespace

int main(int argc, char** argv) {
    g_argc = argc;
    g_argv = argv;
    return RunProgram(StartUp);
}
