#include "Window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "SysUtils.h"
#ifdef KE_TEST_HOOKS
#include <cstdlib>

#include "TestHooks.h"
#endif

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

// The per-monitor functions of Windows 10 1607 (user32) and of Windows 8.1
// (shcore) are looked up at run time: a static import of either would stop
// the program at start on Windows 7 with "entry point not found".
template <class F>
F User32Function(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// The system density: Windows 7 and 8, where it is the only one.
int SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The density of the window's monitor on Windows 8.1 and Windows 10 before
// 1607, which make the program per-monitor aware without GetDpiForWindow;
// 0 where shcore.dll or its function is missing (Windows 7 and 8). Loaded
// from the system folder only; Windows 7 without that search (KB2533623)
// refuses the flag, and has no shcore.dll either.
int MonitorDpi(HWND hwnd) {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto getDpiForMonitor = [] {
        HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
    UINT x = 0, y = 0;
    HMONITOR monitor = hwnd ? MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST) : nullptr;
    if (!getDpiForMonitor || !monitor || FAILED(getDpiForMonitor(monitor, kEffectiveDpi, &x, &y))) return 0;
    return static_cast<int>(x);
}

}  // namespace

int WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    const UINT dpi = getDpiForWindow && hwnd ? getDpiForWindow(hwnd) : 0;
    if (dpi) return static_cast<int>(dpi);
    if (const int monitor = MonitorDpi(hwnd)) return monitor;
    return SystemDpi();
}

// Without AdjustWindowRectExForDpi (before Windows 10 1607) the frame is the
// system density's, which is also the one the system draws there: per-monitor
// awareness before 1607 leaves the frame unscaled.
SIZE OuterSize(SIZE client, DWORD style, DWORD exStyle, int dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    RECT r = {0, 0, client.cx, client.cy};
    if (!adjustForDpi || !adjustForDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
        r = {0, 0, client.cx, client.cy};
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    }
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

#ifdef KE_TEST_HOOKS
namespace {

// The test build fails its first windows, as an exhausted system would, as
// many as its environment says.
bool FailThisWindow() {
    static int left = [] {
        wchar_t count[16] = {};
        return GetEnvironmentVariableW(kTestFailedWindows, count, 16) ? _wtoi(count) : 0;
    }();
    if (left <= 0) return false;
    --left;
    return true;
}

}  // namespace
#endif

void TWindow::CreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const wchar_t* text,
                           int x, int y, int width, int height, HWND parent, HMENU id) {
#ifdef KE_TEST_HOOKS
    if (FailThisWindow()) throw Exception(L"Cannot create window");
#endif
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
    }
    return result;
}
