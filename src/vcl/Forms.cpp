#include "Forms.h"

#include <windowsx.h>

#include <string>

#include "core/report.h"

TApplication* Application = nullptr;

namespace {

std::u16string U16(const String& s) { return std::u16string(s.begin(), s.end()); }
String Wide(const std::u16string& s) { return String(s.begin(), s.end()); }

#ifdef KE_TEST_HOOKS
// Test builds answer this message with the layer's counts: 0 windows,
// 1 GDI objects, 2 kernel handles, 3 text-area changes.
UINT TestCountsMessage() {
    static UINT msg = RegisterWindowMessageW(L"KeTestCounts");
    return msg;
}
#endif

// Set when the application window takes the focus: hand it on to a form.
constexpr UINT kPassFocus = WM_APP + 1;

}  // namespace

// --- TForm

TForm::TForm(TComponent* Owner, const TFormDescription& description)
    : TComponent(Owner), desc_(description) {
    Name = desc_.Name;
    for (const TControlDescription& d : desc_.Controls) {
        TControl* c;
        if (d.Kind == ckMemo) {
            TMemo* memo = Adopt(std::make_unique<TMemo>(this, d));
            memos_.push_back(memo);
            c = memo;
        } else {
            TImage* image = Adopt(std::make_unique<TImage>(this, d));
            images_.push_back(image);
            c = image;
        }
        controls_.push_back(c);
    }
}

TForm::~TForm() {
    // Destroy the window while the form and its controls are whole.
    DestroyHandle();
}

void TForm::BindEvent(const char* name, const TNotifyEvent& handler) {
    const std::string n = name;
    bool used = false;
    for (TControl* c : controls_) {
        if (c->OnClickName && n == c->OnClickName) {
            c->OnClick = handler;
            used = true;
        }
    }
    if (desc_.OnActivate && n == desc_.OnActivate) {
        OnActivate = handler;
        used = true;
    }
    if (!used) throw Exception(AnsiString("Event not in form description: ") + name);
}

void TForm::CreateWnd() {
    for (TControl* c : controls_)
        if (c->OnClickName && !c->OnClick)
            throw Exception(AnsiString("Event handler not bound: ") + c->OnClickName);
    if (desc_.OnActivate && !OnActivate)
        throw Exception(AnsiString("Event handler not bound: ") + desc_.OnActivate);

    const String className = FromAnsi(desc_.ClassName);
    RegisterWindowClass(className.c_str(), CS_DBLCLKS, Application->Icon(), nullptr);

    DWORD style = WS_CAPTION | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    if (desc_.BorderStyle == bsToolWindow) exStyle |= WS_EX_TOOLWINDOW;
    if (desc_.BorderIcons & biSystemMenu) {
        style |= WS_SYSMENU;
        if (desc_.BorderStyle != bsToolWindow) {
            if (desc_.BorderIcons & biMinimize) style |= WS_MINIMIZEBOX;
            if (desc_.BorderIcons & biMaximize) style |= WS_MAXIMIZEBOX;
        }
    }

    SIZE client = {desc_.ClientWidth, desc_.ClientHeight};
    if (desc_.AutoSize) {
        std::vector<ke::HitInfo> all;
        for (TControl* c : controls_) all.push_back({{c->Left, c->Top, c->Width, c->Height}, c->Visible()});
        ke::Point fit = ke::FitClient(all);
        client = {fit.x, fit.y};
    }
    RECT r = {0, 0, client.cx, client.cy};
    if (client.cx == 0 && client.cy == 0) r = {0, 0, desc_.Width, desc_.Height};
    else AdjustWindowRectEx(&r, style, FALSE, exStyle);
    outer_ = {r.right - r.left, r.bottom - r.top};

    brush_.Reset(CreateSolidBrush(ColorToRGB(desc_.Color)));
    const String caption = FromAnsi(desc_.Caption);
    CreateHandle(className.c_str(), exStyle, style, caption.c_str(), desc_.Left, desc_.Top, outer_.cx,
                 outer_.cy, Application->Handle(), nullptr);
    for (TMemo* m : memos_)
        if (m->Visible()) m->HandleNeeded();
}

bool TForm::Visible() const { return Handle() && IsWindowVisible(Handle()); }

void TForm::Show() {
    if (!Visible()) {
        if (!shownOnce_ && desc_.Position == poScreenCenter) {
            RECT r;
            GetWindowRect(Handle(), &r);
            ke::Point p = ke::CentreOnScreen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                             r.right - r.left, r.bottom - r.top);
            MoveTo(p.x, p.y);
        }
        shownOnce_ = true;
        Application->FormShowing();
        ShowWindow(Handle(), WindowState == wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    }
    // Bring to front and activate, also when already visible.
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND fg = GetForegroundWindow();
    if (fg && GetWindowThreadProcessId(fg, nullptr) == GetCurrentThreadId()) SetActiveWindow(Handle());
    else SetForegroundWindow(Handle());
}

void TForm::Hide() {
    if (!Visible()) return;
    const bool wasActive = GetActiveWindow() == Handle();
    ShowWindow(Handle(), SW_HIDE);
    if (wasActive) Application->ActivateFrontForm(this);
}

void TForm::Close() {
    // No form has a close query or close handler: the main form ends the
    // program, any other one hides.
    if (this == Application->MainForm()) Application->Terminate();
    else Hide();
}

AnsiString TForm::Caption() const { return ToAnsi(Text()); }

void TForm::SetCaption(const AnsiString& caption) { SetWindowTextW(Handle(), FromAnsi(caption).c_str()); }

int TForm::Left() const {
    RECT r;
    GetWindowRect(Handle(), &r);
    return r.left;
}

int TForm::Top() const {
    RECT r;
    GetWindowRect(Handle(), &r);
    return r.top;
}

void TForm::MoveTo(int left, int top) {
    SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetLeft(int left) { MoveTo(left, Top()); }
void TForm::SetTop(int top) { MoveTo(Left(), top); }

void TForm::FocusEntered() {
    if (Application->FocusEnter(this) && OnActivate) OnActivate(this);
}

std::vector<ke::HitInfo> TForm::HitInfos() const {
    std::vector<ke::HitInfo> infos;
    for (TImage* i : images_)
        infos.push_back({{i->Left, i->Top, i->Width, i->Height}, i->Visible(), i->Enabled, i->Cursor});
    return infos;
}

namespace {

class TPaintScope {
public:
    explicit TPaintScope(HWND hwnd) : hwnd_(hwnd) { dc = BeginPaint(hwnd, &ps); }
    ~TPaintScope() { EndPaint(hwnd_, &ps); }
    PAINTSTRUCT ps;
    HDC dc;

private:
    HWND hwnd_;
};

}  // namespace

void TForm::Paint() {
    TPaintScope paint(Handle());
    RECT client;
    GetClientRect(Handle(), &client);
    // Background only where no picture lies, so nothing flickers.
    int saved = SaveDC(paint.dc);
    for (TImage* i : images_) {
        if (!i->Visible() || !i->Picture()) continue;
        ExcludeClipRect(paint.dc, i->Left, i->Top, i->Left + std::min(i->Width, i->Picture()->Width()),
                        i->Top + std::min(i->Height, i->Picture()->Height()));
    }
    FillRect(paint.dc, &client, static_cast<HBRUSH>(brush_.Get()));
    RestoreDC(paint.dc, saved);
    for (TImage* i : images_) i->Paint(paint.dc);
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            for (TMemo* m : memos_)
                if (m->Handle() == reinterpret_cast<HWND>(lParam))
                    return reinterpret_cast<LRESULT>(m->CtlColor(reinterpret_cast<HDC>(wParam)));
            break;
        case WM_GETMINMAXINFO: {
            // The size never changes, not even in the maximised state.
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
            if (outer_.cx > 0) {
                mmi->ptMaxSize = {outer_.cx, outer_.cy};
                mmi->ptMaxTrackSize = mmi->ptMaxSize;
                mmi->ptMinTrackSize = mmi->ptMaxSize;
            }
            return 0;
        }
        case WM_WINDOWPOSCHANGING: {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
            if (outer_.cx > 0 && !(pos->flags & SWP_NOSIZE) && !IsIconic(Handle())) {
                pos->cx = outer_.cx;
                pos->cy = outer_.cy;
            }
            break;
        }
        case WM_CLOSE:
            Close();
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_MINIMIZE && this == Application->MainForm()) {
                Application->Minimize();
                return 0;
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
                Application->FormActivated(this);
                if (activeControl_ && activeControl_->Visible()) activeControl_->SetFocus();
                else SetFocus(Handle());
                return 0;
            }
            break;
        case WM_SETFOCUS:
            FocusEntered();
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            int i = ke::HitTest(HitInfos(), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (i >= 0 && click_.Press(msg == WM_LBUTTONDBLCLK)) {
                captured_ = i;
                SetCapture(Handle());
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (captured_ < 0) return 0;
            TImage* image = images_[captured_];
            bool run = click_.Release(GET_X_LPARAM(lParam) - image->Left, GET_Y_LPARAM(lParam) - image->Top,
                                      image->Width, image->Height);
            captured_ = -1;
            ReleaseCapture();
            if (run) image->Click();
            return 0;
        }
        case WM_CAPTURECHANGED:
            click_.Cancel();
            captured_ = -1;
            return 0;
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == Handle() && LOWORD(lParam) == HTCLIENT) {
                POINT pt;
                GetCursorPos(&pt);
                ScreenToClient(Handle(), &pt);
                SetCursor(CursorHandle(static_cast<TCursor>(ke::CursorAt(HitInfos(), pt.x, pt.y, captured_, crArrow))));
                return TRUE;
            }
            break;
    }
    return DefaultHandler(msg, wParam, lParam);
}

// --- TApplication

TApplication::TApplication() : TComponent(nullptr) {
    Application = this;
    icon_ = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    RegisterWindowClass(L"TApplication", 0, icon_, nullptr);
    wchar_t module[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    title_ = ToAnsi(module);
    // A 0 x 0 window: never seen, but it carries the title, the icon and the
    // one taskbar button, and owns every form.
    CreateHandle(L"TApplication", 0, WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                 FromAnsi(title_).c_str(), GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                 0, 0, nullptr, nullptr);
    // The taskbar asks the window, not its class.
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
}

TApplication::~TApplication() {
    Shutdown();
    DestroyHandle();
    if (Application == this) Application = nullptr;
}

void TApplication::SetTitle(const AnsiString& title) {
    title_ = title;
    SetWindowTextW(Handle(), FromAnsi(title_).c_str());
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
    TForm* f = form.get();
    forms_.push_back(std::move(form));
    if (!mainForm_) mainForm_ = f;
    f->CreateWnd();
}

void TApplication::Run() {
    STARTUPINFOW si = {sizeof(si)};
    GetStartupInfoW(&si);
    const ke::StartupState state = ke::StartupShowState(si.dwFlags & STARTF_USESHOWWINDOW, si.wShowWindow);
    if (mainForm_) {
        if (state == ke::StartupState::Minimized) {
            minimized_ = true;
            firstShowPending_ = true;
            ShowWindow(Handle(), SW_SHOWMINNOACTIVE);
        } else {
            if (state == ke::StartupState::Maximized) mainForm_->WindowState = wsMaximized;
            mainForm_->Show();
        }
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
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
    const String text = Wide(ke::FailureText(U16(e.Message)));
    const String caption = Wide(ke::ReportCaption(U16(FromAnsi(title_))));
    HWND active = GetActiveWindow();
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
    if (msg == TestCountsMessage()) {
        switch (wParam) {
            case 0: return LiveObjects().Windows;
            case 1: return LiveObjects().GdiObjects;
            case 2: return LiveObjects().KernelHandles;
            case 3: return TMemo::TotalChanges;
        }
        return -1;
    }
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
    wchar_t module[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const wchar_t* name = module;
    for (const wchar_t* p = module; *p; ++p)
        if (*p == L'\\' || *p == L'/') name = p + 1;
    const String text = L"Exception " + FromAnsi(className) + L" in module " + name + L".\n" +
                        Wide(ke::FailureText(U16(message)));
    MessageBoxW(nullptr, text.c_str(), L"Application Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace

int RunProgram(void (*startUp)()) {
    try {
        TApplication application;
        startUp();
        return 0;
    } catch (const Exception& e) {
        ShowLastResort(e.ClassName(), e.Message);
    } catch (const std::bad_alloc&) {
        ShowLastResort("EOutOfMemory", L"Out of memory");
    } catch (const std::exception& e) {
        ShowLastResort("Exception", FromAnsi(e.what()));
    } catch (...) {
        ShowLastResort("Exception", L"Unknown failure");
    }
    return 1;
}
