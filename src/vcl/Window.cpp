#include "Window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Live.h"
#include "SysUtils.h"

namespace {

// Base procedures of superclasses, by class name; a handful at most.
struct SuperClass {
    std::wstring name;
    WNDPROC baseProc;
};
std::vector<SuperClass>& SuperClasses() {
    static std::vector<SuperClass> list;
    return list;
}

WNDPROC BaseProcOf(HWND hwnd) {
    wchar_t name[64];
    if (GetClassNameW(hwnd, name, 64) == 0) return nullptr;
    for (const SuperClass& s : SuperClasses())
        if (s.name == name) return s.baseProc;
    return nullptr;
}

void ReportPlainly(const Exception& failure) noexcept {
    MessageBoxW(nullptr, failure.Message.c_str(), nullptr, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

TFailureHandler g_failureHandler = nullptr;

void Report(const Exception& failure) noexcept { (g_failureHandler ? g_failureHandler : ReportPlainly)(failure); }

}  // namespace

void SetFailureHandler(TFailureHandler handler) { g_failureHandler = handler; }

void ReportCaught() noexcept {
    try {
        Report(Exception(CaughtFailure().Message));
    } catch (...) {
        // Not even the report could be made; the message counts as handled.
    }
}

namespace {

// Per-monitor functions of Windows 10; looked up at run time, since
// Windows 7 and 8 lack them.
template <class F>
F User32Function(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

int WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    const UINT dpi = getDpiForWindow && hwnd ? getDpiForWindow(hwnd) : 0;
    return dpi ? static_cast<int>(dpi) : SystemDpi();
}

SIZE OuterSize(SIZE client, DWORD style, DWORD exStyle, int dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    RECT r = {0, 0, client.cx, client.cy};
    if (!adjustForDpi || !adjustForDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return {r.right - r.left, r.bottom - r.top};
}

TWindow::~TWindow() { DestroyHandle(); }

String TWindow::Text(size_t most) const {
    if (!hwnd_) return String();
    const size_t length = std::min(static_cast<size_t>(GetWindowTextLengthW(hwnd_)), most);
    String text(length + 1, L'\0');
    text.resize(GetWindowTextW(hwnd_, text.data(), static_cast<int>(length + 1)));
    return text;
}

void TWindow::DestroyHandle() {
    if (hwnd_) DestroyWindow(hwnd_);
}

void TWindow::RegisterWindowClass(const wchar_t* name, UINT style, HICON icon, HICON iconSmall,
                                  HBRUSH background, const wchar_t* baseClass) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {sizeof(wc)};
    if (GetClassInfoExW(instance, name, &wc)) return;
    if (baseClass) {
        if (!GetClassInfoExW(nullptr, baseClass, &wc)) throw Exception(L"Cannot find window class");
        SuperClasses().push_back({name, wc.lpfnWndProc});
        wc.style |= style;
    } else {
        wc = {sizeof(wc)};
        wc.style = style;
        wc.hIcon = icon;
        wc.hIconSm = iconSmall;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = background;
    }
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = StdWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = name;
    if (!RegisterClassExW(&wc)) throw Exception(L"Cannot register window class");
}

void TWindow::CreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const wchar_t* text,
                           int x, int y, int width, int height, HWND parent, HMENU id) {
    CreateWindowExW(exStyle, className, text, style, x, y, width, height, parent, id,
                    GetModuleHandleW(nullptr), this);
    if (!hwnd_) throw Exception(L"Cannot create window");
}

LRESULT TWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefaultHandler(msg, wParam, lParam);
}

LRESULT TWindow::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (baseProc_) return CallWindowProcW(baseProc_, hwnd_, msg, wParam, lParam);
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

// Every message of every window of the layer passes here. No exception may
// leave: the unwinder cannot cross user32's frames, so a failure is reported
// and the message counts as handled.
LRESULT CALLBACK TWindow::StdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWindow* self;
    if (msg == WM_NCCREATE) {
        self = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        self->baseProc_ = BaseProcOf(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        CountLive(TLive::Windows, +1);
    } else {
        self = reinterpret_cast<TWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) {
        // Messages that come before WM_NCCREATE (WM_GETMINMAXINFO).
        WNDPROC base = BaseProcOf(hwnd);
        return base ? CallWindowProcW(base, hwnd, msg, wParam, lParam)
                    : DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    LRESULT result = 0;
    try {
        result = self->WndProc(msg, wParam, lParam);
    } catch (...) {
        ReportCaught();
    }

    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        CountLive(TLive::Windows, -1);
    }
    return result;
}
