// TWindow ties one Win32 window to one C++ object.
#pragma once

#include <windows.h>

#include "SysUtils.h"

// Where a failure inside a window procedure goes. The application object
// sets it for its lifetime; without it, a plain message box reports.
using TFailureHandler = void (*)(const Exception& failure) noexcept;
void SetFailureHandler(TFailureHandler handler);
// Called inside a catch block: reports what was caught, as a failure while
// a message is handled.
void ReportCaught() noexcept;

// Screen density of a window: its monitor's under per-monitor awareness
// (GetDpiForWindow from Windows 10 1607, GetDpiForMonitor on Windows 8.1 and
// earlier Windows 10), else the system's (Windows 7 and 8).
int WindowDpi(HWND hwnd);
// Outer size of a window whose client area has the given size, at a density.
SIZE OuterSize(SIZE client, DWORD style, DWORD exStyle, int dpi);

class TWindow {
public:
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    HWND Handle() const { return hwnd_; }
    // The window's text, as UTF-16; no more than its first `most` characters.
    String Text(size_t most = static_cast<size_t>(-1)) const;
    void DestroyHandle();

protected:
    TWindow() = default;

    // Registers a class whose procedure is ours. With a base class name, the
    // new class is a superclass of it and falls back to its procedure.
    // A small icon given saves the system making one from the large.
    static void RegisterWindowClass(const wchar_t* name, UINT style, HICON icon, HICON iconSmall,
                                    HBRUSH background, const wchar_t* baseClass = nullptr);
    void CreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const wchar_t* text, int x,
                      int y, int width, int height, HWND parent, HMENU id);

    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK StdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    WNDPROC baseProc_ = nullptr;
};
