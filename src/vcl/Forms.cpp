#include "Forms.h"

#include <windowsx.h>

#include <exception>
#include <string>

namespace {

// Messages of Windows 10's per-monitor awareness, which older headers lack.
constexpr UINT kWmDpiChanged = 0x02E0;
constexpr UINT kWmGetDpiScaledSize = 0x02E4;

RECT WorkAreaOf(HMONITOR monitor) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

ke::Bounds BoundsOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// No other visible window lies above this one but those that stay on top.
bool AtTop(HWND h) {
    for (HWND above = GetWindow(h, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV))
        if (IsWindowVisible(above) && !(GetWindowLongW(above, GWL_EXSTYLE) & WS_EX_TOPMOST)) return false;
    return true;
}

TFormHost& HostOf(TComponent* owner) {
    auto* host = dynamic_cast<TFormHost*>(owner);
    if (!host) throw Exception(L"A form needs the application as its owner");
    return *host;
}

}  // namespace

TForm::TForm(TComponent* Owner, const TFormDescription& description)
    : desc_(description), host_(HostOf(Owner)) {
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

void TForm::CheckBound() const {
    for (TControl* c : controls_)
        if (c->OnClickName && !c->OnClick)
            throw Exception(AnsiString("Event handler not bound: ") + c->OnClickName);
    if (desc_.OnActivate && !OnActivate)
        throw Exception(AnsiString("Event handler not bound: ") + desc_.OnActivate);
}

HWND TForm::HandleNeeded() {
    if (!Handle()) CreateWnd();
    return Handle();
}

// The application checked the bindings when the form was added.
void TForm::CreateWnd() {
    const String className = FromAnsi(desc_.ClassName);
    RegisterWindowClass(className.c_str(), CS_DBLCLKS, host_.Icon(), host_.SmallIcon(), nullptr);

    style_ = WS_CAPTION | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    exStyle_ = 0;
    if (desc_.BorderStyle == bsToolWindow) exStyle_ |= WS_EX_TOOLWINDOW;
    if (desc_.BorderIcons & biSystemMenu) {
        style_ |= WS_SYSMENU;
        if (desc_.BorderStyle != bsToolWindow) {
            if (desc_.BorderIcons & biMinimize) style_ |= WS_MINIMIZEBOX;
            if (desc_.BorderIcons & biMaximize) style_ |= WS_MAXIMIZEBOX;
        }
    }

    brush_.Reset(CreateSolidBrush(ColorToRGB(desc_.Color)));
    if (!brush_.Get()) throw Exception(L"Out of system resources");
    const String caption = FromAnsi(desc_.Caption);
    // The density is known once the window exists; its size follows.
    CreateHandle(className.c_str(), exStyle_, style_, caption.c_str(), desc_.Left, desc_.Top, 0, 0,
                 host_.OwnerWindow(), nullptr);
    ApplyDpi(WindowDpi(Handle()), nullptr);
    for (TMemo* m : memos_)
        if (m->Visible()) m->HandleNeeded();
}

SIZE TForm::ClientSizeAt(int dpi) const {
    if (desc_.AutoSize) {
        std::vector<ke::HitInfo> all;
        for (TControl* c : controls_) all.push_back({ke::Scale(c->DesignBounds(), dpi), c->Visible()});
        const ke::Point fit = ke::FitClient(all);
        return {fit.x, fit.y};
    }
    return {ke::Scale(desc_.ClientWidth, dpi), ke::Scale(desc_.ClientHeight, dpi)};
}

// The client area at the layout's density, the frame at the screen's.
SIZE TForm::OuterSizeAt(int layoutDpi, int screenDpi) const {
    const SIZE client = ClientSizeAt(layoutDpi);
    if (client.cx == 0 && client.cy == 0)
        return {ke::Scale(desc_.Width, layoutDpi), ke::Scale(desc_.Height, layoutDpi)};
    return OuterSize(client, style_, exStyle_, screenDpi);
}

int TForm::FitDpi(int screenDpi, const RECT& workArea) const {
    const SIZE design = ClientSizeAt(96);
    if (design.cx == 0 && design.cy == 0) return screenDpi;
    const SIZE outer = OuterSizeAt(96, screenDpi);
    // The frame as measured where it has been, at this density.
    const SIZE fix = frameFixDpi_ == screenDpi ? frameFix_ : SIZE{0, 0};
    return ke::FitDpi(screenDpi, {design.cx, design.cy},
                      {outer.cx - design.cx + fix.cx, outer.cy - design.cy + fix.cy},
                      {workArea.right - workArea.left, workArea.bottom - workArea.top});
}

int TForm::LayoutDpi(int screenDpi, const RECT& workArea) const {
    const TForm* main = host_.MainForm();
    return main ? main->FitDpi(screenDpi, workArea) : screenDpi;
}

// Lays the form out for the screen it is on, or will be at the suggested
// place: its controls, pictures and size.
void TForm::ApplyDpi(int screenDpi, const RECT* suggested) {
    screenDpi_ = screenDpi;
    const RECT work = WorkAreaOf(suggested ? MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST)
                                           : MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY));
    const int dpi = LayoutDpi(screenDpi, work);
    LayOut(dpi, suggested);
    // Fitted again with the frame now measured, if that tells otherwise.
    const int measured = LayoutDpi(screenDpi, work);
    if (measured != dpi) LayOut(measured, suggested);
}

void TForm::LayOut(int dpi, const RECT* at) {
    SetPixelsPerInch(dpi);
    for (TControl* c : controls_) c->ScaleTo(dpi);
    FitToClient(at);
    InvalidateRect(Handle(), nullptr, FALSE);
}

// Sets the outer size from the client size the layout wants. The frame is
// then measured, not trusted: Wine can draw it other than it computes it,
// and a theme or metric change can alter it later.
void TForm::FitToClient(const RECT* at) {
    const SIZE client = ClientSizeAt(PixelsPerInch());
    outer_ = OuterSizeAt(PixelsPerInch(), screenDpi_);
    // The main form, shown as soon as it is made, is sized and centred in
    // one move: every move is a round trip to the X server under Wine. Other
    // forms wait hidden at their designed place.
    const bool centre = !at && CentresOnShow() && IsMain();
    const ke::Point p = centre ? CentredPlace(outer_.cx, outer_.cy) : ke::Point{};
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (at || centre ? 0 : SWP_NOMOVE);
    SetWindowPos(Handle(), nullptr, at ? at->left : p.x, at ? at->top : p.y, outer_.cx, outer_.cy, flags);
    if (IsIconic(Handle()) || (client.cx == 0 && client.cy == 0)) return;
    // Unmeasured, the computed frame stands.
    RECT got;
    if (!GetClientRect(Handle(), &got)) return;
    frameFix_ = {client.cx - got.right, client.cy - got.bottom};
    frameFixDpi_ = screenDpi_;
    if (frameFix_.cx == 0 && frameFix_.cy == 0) return;
    outer_.cx += frameFix_.cx;
    outer_.cy += frameFix_.cy;
    const ke::Point q = centre ? CentredPlace(outer_.cx, outer_.cy) : ke::Point{};
    flags = SWP_NOZORDER | SWP_NOACTIVATE | (centre ? 0 : SWP_NOMOVE);
    SetWindowPos(Handle(), nullptr, q.x, q.y, outer_.cx, outer_.cy, flags);
}

bool TForm::CentresOnShow() const { return !shownOnce_ && desc_.Position == poScreenCenter; }

// Centred on the whole display, as the design asks, but kept out from
// under a taskbar.
ke::Point TForm::CentredPlace(int width, int height) const {
    const ke::Point p =
        ke::CentreOnScreen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), width, height);
    const RECT work = WorkAreaOf(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY));
    return ke::KeepInside(p, width, height, BoundsOf(work));
}

bool TForm::Visible() const { return Handle() && IsWindowVisible(Handle()); }

void TForm::Show() {
    HandleNeeded();
    if (!Visible()) {
        RECT r;
        if (CentresOnShow() && GetWindowRect(Handle(), &r)) {
            // The main form was centred when it was laid out: moved only if
            // it is not there, like the viewer, or was resized since.
            const ke::Point p = CentredPlace(r.right - r.left, r.bottom - r.top);
            if (p.x != r.left || p.y != r.top) MoveTo(p.x, p.y);
        }
        shownOnce_ = true;
        host_.FormShowing();
        ShowWindow(Handle(), WindowState == wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    }
    // Bring to front and activate, also when already visible. Showing has
    // mostly raised it already, and a needless move costs Wine a round trip
    // to the X server.
    if (!AtTop(Handle())) SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND fg = GetForegroundWindow();
    if (fg && GetWindowThreadProcessId(fg, nullptr) == GetCurrentThreadId()) SetActiveWindow(Handle());
    else SetForegroundWindow(Handle());
}

void TForm::Hide() {
    if (!Visible()) return;
    const bool wasActive = GetActiveWindow() == Handle();
    ShowWindow(Handle(), SW_HIDE);
    if (wasActive) host_.ActivateFrontForm(this);
}

void TForm::Close() {
    // No form has a close query or close handler: the main form ends the
    // program, any other one hides.
    if (IsMain()) host_.Terminate();
    else Hide();
}

void TForm::SetCaption(const AnsiString& caption) { SetWindowTextW(HandleNeeded(), FromAnsi(caption).c_str()); }

// Made where the description says, until then.
int TForm::Left() const {
    RECT r;
    return Handle() && GetWindowRect(Handle(), &r) ? r.left : desc_.Left;
}

int TForm::Top() const {
    RECT r;
    return Handle() && GetWindowRect(Handle(), &r) ? r.top : desc_.Top;
}

void TForm::MoveTo(int left, int top) {
    SetWindowPos(HandleNeeded(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetLeft(int left) { MoveTo(left, Top()); }
void TForm::SetTop(int top) { MoveTo(Left(), top); }

void TForm::FocusEntered() {
    if (host_.RecordFocus(this) && OnActivate) OnActivate(this);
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
    if (!GetClientRect(Handle(), &client)) client = paint.ps.rcPaint;
    const auto pictureRect = [&](TImage* i) {
        const SIZE size = i->Picture()->SizeAt(PixelsPerInch());
        return RECT{i->Left, i->Top, i->Left + std::min<int>(i->Width, size.cx),
                    i->Top + std::min<int>(i->Height, size.cy)};
    };
    // Background only where no picture lies, so nothing flickers.
    {
        TSavedDC saved(paint.dc);
        for (TImage* i : images_) {
            if (!i->Visible() || !i->Picture()) continue;
            const RECT r = pictureRect(i);
            ExcludeClipRect(paint.dc, r.left, r.top, r.right, r.bottom);
        }
        FillRect(paint.dc, &client, static_cast<HBRUSH>(brush_.Get()));
    }
    // A picture that could not be decoded leaves no hole: its place gets the
    // background too. Its failure is raised once the rest is painted.
    std::exception_ptr failure;
    for (TImage* i : images_) {
        bool drawn;
        try {
            drawn = i->Paint(paint.dc, PixelsPerInch());
        } catch (...) {
            if (!failure) failure = std::current_exception();
            drawn = false;
        }
        if (drawn) continue;
        const RECT r = pictureRect(i);
        FillRect(paint.dc, &r, static_cast<HBRUSH>(brush_.Get()));
    }
    if (failure) std::rethrow_exception(failure);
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
        case kWmDpiChanged:
            // The message's own density, not a lookup: before Windows 10
            // 1607 the lookup may give the system's. The suggested rectangle
            // gives the place; the size is ours, which WM_GETDPISCALEDSIZE
            // has already told the system where there is one (1703 on).
            ApplyDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case kWmGetDpiScaledSize: {
            // Asked when most of the window has crossed to the new monitor,
            // so the monitor it is on is the new one.
            const int dpi = LOWORD(wParam);
            const RECT work = WorkAreaOf(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST));
            *reinterpret_cast<SIZE*>(lParam) = OuterSizeAt(LayoutDpi(dpi, work), dpi);
            return TRUE;
        }
        case WM_SETTINGCHANGE:
            // A taskbar that grows or moves can leave the layout too large.
            if (wParam == SPI_SETWORKAREA) {
                ApplyDpi(screenDpi_, nullptr);
                break;
            }
            FitToClient(nullptr);
            break;
        case WM_THEMECHANGED:
            FitToClient(nullptr);
            break;
        case WM_CLOSE:
            Close();
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_MINIMIZE && IsMain()) {
                host_.Minimize();
                return 0;
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
                host_.FormActivated(this);
                if (ActiveControl() && ActiveControl()->Visible()) ActiveControl()->SetFocus();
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
