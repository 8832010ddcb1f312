#include "Application.h"

#include <imm.h>

#include <cstdlib>
#include <string>

#include "core/report.h"
#ifdef KE_TEST_HOOKS
#include "TestHooks.h"
#endif

TApplication* Application = nullptr;

namespace {

#ifdef KE_TEST_HOOKS
UINT TestQueryMessage() {
    static UINT msg = RegisterWindowMessageW(kTestQueryMessage);
    return msg;
}

LRESULT Answer(TestQuery query) {
    switch (query) {
        case TestQuery::TextChanges: return TMemo::TotalChanges;
        case TestQuery::Pointer: {
            // The system's own shapes, not the layer's choice of them: a
            // wrong choice must not answer as the right one.
            const HCURSOR shown = GetCursor();
            if (shown == LoadCursorW(nullptr, IDC_ARROW)) return static_cast<LRESULT>(TestPointer::Arrow);
            if (shown == LoadCursorW(nullptr, IDC_HAND)) return static_cast<LRESULT>(TestPointer::Hand);
            // The program's own shape, not the system's bare sign.
            const HCURSOR own = LoadCursorW(GetModuleHandleW(nullptr), kNoDropCursor);
            if (own && shown == own) return static_cast<LRESULT>(TestPointer::NoDrop);
            return static_cast<LRESULT>(TestPointer::Other);
        }
        case TestQuery::Dragging: return TMemo::Dragging() != nullptr;
        case TestQuery::Fail: throw Exception(L"Test failure");
        case TestQuery::PictureSets: return TJPEGImage::Held().Sets;
        case TestQuery::PictureBytes: return TJPEGImage::Held().Bytes;
        case TestQuery::PictureDecodes: return TJPEGImage::DecodesTried();
        case TestQuery::PictureSetsPeak: return TJPEGImage::Held().Peak;
    }
    return -1;
}
#endif

// Set when the application window takes the focus: hand it on to a form.
constexpr UINT kPassFocus = WM_APP + 1;

void ReportToApplication(const Exception& failure) noexcept {
    if (Application) Application->HandleException(failure);
}

}  // namespace

// The globals are set last, once nothing after them can fail: a window that
// cannot be made leaves no Application and no failure handler pointing at
// an object that never was, and the last-resort report shows it.
TApplication::TApplication()
    : // Not shared: a shared load hands back the 32 x 32 one that LoadIconW
      // loads, whatever size is asked for.
      iconSmall_(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0))) {
    // Nothing in the program takes typed text (its one text area is read
    // only), so no window needs an input method. Without this each of the
    // process's windows would open one, which under Wine costs a tenth of
    // the start-up (its X input context).
    ImmDisableIME(static_cast<DWORD>(-1));
    icon_ = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    RegisterWindowClass(L"TApplication", 0, icon_, iconSmall_.Get(), nullptr);
    // Until the program sets one, the title is the program file's path,
    // whatever script its folders are named in.
    title_ = ModuleFileName();
    // A 0 x 0 window: never seen, but it carries the title, the icon and the
    // one taskbar button, and owns every form.
    CreateHandle(L"TApplication", 0, WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                 title_.c_str(), GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                 0, 0, nullptr, nullptr);
    Application = this;
    SetFailureHandler(ReportToApplication);
}

TApplication::~TApplication() {
    Shutdown();
    DestroyHandle();
    SetFailureHandler(nullptr);
    if (Application == this) Application = nullptr;
}

void TApplication::SetTitle(const AnsiString& title) {
    title_ = FromAnsi(title);
    SetWindowTextW(Handle(), title_.c_str());
}

// Only the main form's window is made before the first paint; the others
// come right after it, or when first used.
void TApplication::AddForm(std::unique_ptr<TForm> form) {
    TForm* f = form.get();
    f->CheckBound();
    forms_.push_back(std::move(form));
    if (!mainForm_) {
        mainForm_ = f;
        f->HandleNeeded();
    }
}

// What the main window's first paint need not wait for, done when the loop
// is first idle: the icons (the application window's class carries them
// meanwhile) and the other forms' windows.
void TApplication::FinishStartUp() {
    if (startUpFinished_) return;
    startUpFinished_ = true;
    // The taskbar asks the window, not its class.
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(iconSmall_.Get()));
    for (const auto& f : forms_) f->HandleNeeded();
}

// When the loop is idle: the rest of the start-up.
void TApplication::Idle() { FinishStartUp(); }

void TApplication::Run() {
    STARTUPINFOW si = {sizeof(si)};
    GetStartupInfoW(&si);
    const ke::StartupState state = ke::StartupShowState(si.dwFlags & STARTF_USESHOWWINDOW, si.wShowWindow);
    if (mainForm_) {
        if (state == ke::StartupState::Minimized) {
            // No paint comes: the taskbar button is all there is to see.
            FinishStartUp();
            minimized_ = true;
            firstShowPending_ = true;
            ShowWindow(Handle(), SW_SHOWMINNOACTIVE);
        } else {
            if (state == ke::StartupState::Maximized) mainForm_->WindowState = wsMaximized;
            mainForm_->Show();
        }
    }
    MSG msg;
    for (;;) {
        // The idle work, once no message waits: the first paint (a shown
        // window's paint waits at once) is done, and Wine has handed it to
        // the X server. A window wholly covered gets no paint, and still
        // its viewer and icons.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            try {
                Idle();
            } catch (...) {
                ReportCaught();  // a viewer not made is made when first used
            }
        }
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
        if (PreProcess(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    Shutdown();
}

bool TApplication::PreProcess(const MSG& msg) {
    // Esc ends a drag wherever the focus is.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        if (TMemo* source = TMemo::Dragging()) {
            source->CancelDrag();
            return true;
        }
    }
    return false;
}

void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::Minimize() { ShowWindow(Handle(), SW_MINIMIZE); }

void TApplication::FormShowing() {
    if (!IsWindowVisible(Handle())) ShowWindow(Handle(), SW_SHOWNA);
}

void TApplication::ActivateFrontForm(const TForm* except) {
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
        for (const auto& f : forms_) {
            if (f.get() != except && f->Handle() == h && IsWindowVisible(h) && IsWindowEnabled(h)) {
                SetActiveWindow(h);
                return;
            }
        }
    }
}

void TApplication::HideForMinimize() {
    if (minimized_) return;
    minimized_ = true;
    hiddenByMinimize_.clear();
    for (const auto& f : forms_) {
        if (f->Visible()) {
            hiddenByMinimize_.push_back(f.get());
            ShowWindow(f->Handle(), SW_HIDE);
        }
    }
}

void TApplication::RestoreFromMinimize() {
    if (!minimized_) return;
    minimized_ = false;
    if (firstShowPending_) {
        firstShowPending_ = false;
        if (mainForm_) mainForm_->Show();
        return;
    }
    for (TForm* f : hiddenByMinimize_) ShowWindow(f->Handle(), SW_SHOWNA);
    hiddenByMinimize_.clear();
    TForm* target = lastActive_ && lastActive_->Visible() ? lastActive_ : mainForm_;
    if (target && target->Visible()) SetForegroundWindow(target->Handle());
}

void TApplication::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    for (const auto& f : forms_)
        if (f->Handle())
            SetWindowPos(f->Handle(), nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    if (Handle()) ShowWindow(Handle(), SW_HIDE);
    lastActive_ = nullptr;
    mainForm_ = nullptr;
    while (!forms_.empty()) forms_.pop_back();  // the last created goes first
}

void TApplication::HandleException(const Exception& e) noexcept {
    try {
        // A pressed zone or a drag must not outlive the report.
        if (HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
        ShowException(e);
    } catch (...) {
        // Nothing sensible is left to report with.
    }
}

void TApplication::ShowException(const Exception& e) {
    const String text = FromUtf16(ke::FailureText(ToUtf16(e.Message)));
    const String caption = FromUtf16(ke::ReportCaption(ToUtf16(title_)));
    HWND active = GetActiveWindow();
    // The box disables only its owner, the hidden application window; the
    // forms it owns would still take clicks.
    std::vector<HWND> disabled;
    for (const auto& f : forms_) {
        HWND h = f->Handle();
        if (h && IsWindowVisible(h) && IsWindowEnabled(h)) {
            EnableWindow(h, FALSE);
            disabled.push_back(h);
        }
    }
    MessageBoxW(Handle(), text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
    for (HWND h : disabled)
        if (IsWindow(h)) EnableWindow(h, TRUE);
    if (active && IsWindow(active) && IsWindowVisible(active)) SetActiveWindow(active);
}

LRESULT TApplication::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
#ifdef KE_TEST_HOOKS
    if (msg == TestQueryMessage()) return Answer(static_cast<TestQuery>(wParam));
#endif
    switch (msg) {
        case WM_CLOSE:
            if (mainForm_) mainForm_->Close();
            return 0;
        case WM_SYSCOMMAND:
            // The taskbar button's menu speaks to this window.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                if (mainForm_) mainForm_->Close();
                return 0;
            }
            break;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) HideForMinimize();
            else RestoreFromMinimize();
            break;
        case WM_SETFOCUS:
            PostMessageW(Handle(), kPassFocus, 0, 0);
            break;
        case kPassFocus:
            if (!IsIconic(Handle()) && GetFocus() == Handle()) {
                TForm* target = lastActive_ && lastActive_->Visible() ? lastActive_ : mainForm_;
                if (target && target->Visible() && IsWindowEnabled(target->Handle()))
                    SetActiveWindow(target->Handle());
            }
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) {
                // The session ends whether or not this returns: take the
                // program down now, as a normal end would.
                Shutdown();
                ExitProcess(0);
            }
            return 0;
    }
    return DefaultHandler(msg, wParam, lParam);
}

// --- start-up

namespace {

void ShowLastResort(const char* className, const String& message) {
    const String module = ModuleFileName();
    const String name = module.substr(module.find_last_of(L"\\/") + 1);
    const String text = L"Exception " + FromAnsi(className) + L" in module " + name + L".\n" +
                        FromUtf16(ke::FailureText(ToUtf16(message)));
    MessageBoxW(nullptr, text.c_str(), L"Application Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace

// std::terminate's default handler writes the exception's demangled type to
// stderr, which a windowed program has not, and then aborts. This one only
// aborts, and keeps libstdc++'s demangler (46 KB) out of the program.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int RunProgram(void (*startUp)()) {
    try {
        TApplication application;
        startUp();
        return 0;
    } catch (...) {
        try {
            const TCaughtFailure failure = CaughtFailure();
            ShowLastResort(failure.ClassName, failure.Message);
        } catch (...) {
            // Nothing is left to report with; the exit code still tells.
        }
    }
    return 1;
}
