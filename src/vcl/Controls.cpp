#include "Controls.h"

#include <cwchar>
#include <string_view>

#include "core/geometry.h"

namespace {

TMemo* g_dragging = nullptr;

int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// The face the text area asks for. Where the system has no Arial (Wine),
// it substitutes Liberation Sans, which at 13 px merges the two dots of
// "ü" into one bar; Arimo has the same metrics and keeps the accents apart.
String TextFace(const String& requested) {
    static const struct {
        const wchar_t* face;
        const wchar_t* alternate;
    } kAlternates[] = {{L"Arial", L"Arimo"}};
    HDC dc = GetDC(nullptr);
    auto has = [dc](const wchar_t* face) {
        LOGFONTW lf = {};
        lf.lfCharSet = DEFAULT_CHARSET;
        wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        bool found = false;
        EnumFontFamiliesExW(dc, &lf, NoteFound, reinterpret_cast<LPARAM>(&found), 0);
        return found;
    };
    String face = requested;
    for (const auto& a : kAlternates)
        if (requested == a.face && !has(a.face) && has(a.alternate)) face = a.alternate;
    ReleaseDC(nullptr, dc);
    return face;
}

// Whether the text area's text starts with this.
bool StartsWith(const TMemo& memo, std::u16string_view part) {
    const String shown = memo.TWindow::Text(part.size());
    return std::u16string_view(reinterpret_cast<const char16_t*>(shown.data()), shown.size()) == part;
}

// What is read back first of a text as long as the one shown.
constexpr size_t kFirstPage = 4096;

}  // namespace

HCURSOR CursorHandle(TCursor cursor) {
    switch (cursor) {
        case crHandPoint: return LoadCursorW(nullptr, IDC_HAND);
        case crNoDrop: {
            static const HCURSOR own = LoadCursorW(GetModuleHandleW(nullptr), kNoDropCursor);
            return own ? own : LoadCursorW(nullptr, IDC_NO);
        }
        default: return LoadCursorW(nullptr, IDC_ARROW);
    }
}

TControl::TControl(TContainer* parent, const TControlDescription& d)
    : Left(d.Left),
      Top(d.Top),
      Width(d.Width),
      Height(d.Height),
      Enabled(d.Enabled),
      Cursor(d.Cursor),
      OnClickName(d.OnClick),
      visible_(d.Visible),
      parent_(parent),
      designLeft_(d.Left),
      designTop_(d.Top),
      designWidth_(d.Width),
      designHeight_(d.Height) {
    Name = d.Name;
}

void TControl::ScaleTo(int dpi) {
    const ke::Bounds b = ke::Scale(ke::Bounds{designLeft_, designTop_, designWidth_, designHeight_}, dpi);
    Left = b.left;
    Top = b.top;
    Width = b.width;
    Height = b.height;
}

TImage::TImage(TContainer* parent, const TControlDescription& d) : TControl(parent, d) {
    if (d.Picture.Name) picture_ = std::make_unique<TJPEGImage>(d.Picture);
}

bool TImage::Paint(HDC dc, int dpi) {
    if (!visible_ || !picture_) return true;
    RECT clip = {Left, Top, Left + Width, Top + Height};
    return picture_->Draw(dc, Left, Top, clip, dpi);
}

// --- TMemoStrings

void TMemoStrings::SetDocumentText(const ke::DocumentText& document) {
    memo_.HandleNeeded();
    HWND h = memo_.Handle();
    const std::u16string& text = document.text;
    // Equal text is not set again, so the view stays where the reader left
    // it. Lengths differ far more often than contents, and cost nothing; two
    // texts of one length nearly always differ within the first page, and
    // only that is read back then. A document cut short by a NUL never
    // equals what it shows.
    const std::u16string_view all = text;
    if (!document.endsAtNul && static_cast<size_t>(GetWindowTextLengthW(h)) == text.size() &&
        StartsWith(memo_, all.substr(0, kFirstPage)) && (text.size() <= kFirstPage || StartsWith(memo_, all)))
        return;

    if (!SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())))
        throw EInvalidOperation(SMemoCapacity);
    SendMessageW(h, EM_SETSEL, 0, 0);
    SendMessageW(h, EM_LINESCROLL, 0, -SendMessageW(h, EM_GETFIRSTVISIBLELINE, 0, 0));
#ifdef KE_TEST_HOOKS
    ++TMemo::TotalChanges;  // the change notification, which has no handler
#endif
}

void TMemoStrings::BeginUpdate() {
    if (memo_.Handle()) SendMessageW(memo_.Handle(), WM_SETREDRAW, FALSE, 0);
}

void TMemoStrings::EndUpdate() {
    HWND h = memo_.Handle();
    if (!h) return;
    SendMessageW(h, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(h, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

// --- TMemo

TMemo::TMemo(TContainer* parent, const TControlDescription& d) : TControl(parent, d), desc_(d), lines_(*this) {}

TMemo::~TMemo() {
    if (g_dragging == this) g_dragging = nullptr;
}

// The window comes when the text area is first shown or given text, as the
// program starts with it hidden: creating an edit control loads the common
// controls, which the first paint need not wait for.
HWND TMemo::HandleNeeded() {
    if (Handle()) return Handle();
    // Making the form's window makes a shown text area's too.
    HWND parent = Parent()->HandleNeeded();
    if (!Handle()) CreateWnd(parent);
    return Handle();
}

void TMemo::CreateWnd(HWND parent) {
    RegisterWindowClass(L"TMemo", 0, nullptr, nullptr, nullptr, L"EDIT");
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | ES_MULTILINE | ES_AUTOVSCROLL;
    DWORD exStyle = 0;
    if (visible_) style |= WS_VISIBLE;
    if (desc_.ReadOnly) style |= ES_READONLY;
    if (desc_.ScrollBars == ssVertical) style |= WS_VSCROLL;
    if (!desc_.WordWrap) style |= ES_AUTOHSCROLL;
    if (desc_.WantReturns) style |= ES_WANTRETURN;
    if (desc_.TabStop) style |= WS_TABSTOP;
    if (!desc_.HideSelection) style |= ES_NOHIDESEL;
    if (desc_.Ctl3D) exStyle |= WS_EX_CLIENTEDGE;
    else style |= WS_BORDER;
    // The colours and the font before the window: without them there is no
    // text area, and the next use tries again.
    TGdiObject brush(CreateSolidBrush(ColorToRGB(desc_.Color)));
    TGdiObject font(MakeFont());
    if (!brush.Get() || !font.Get()) throw Exception(L"Out of system resources");
    CreateHandle(L"TMemo", exStyle, style, L"", Left, Top, Width, Height, parent, nullptr);
    brush_.Reset(brush.Release());
    font_.Reset(font.Release());
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    // The edit control's default limit is small; the program sets none of its own.
    SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);
}

HFONT TMemo::MakeFont() const {
    const String face = TextFace(FromAnsi(desc_.Font.Name));
    return CreateFontW(ke::Scale(desc_.Font.Height, Parent()->PixelsPerInch()), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                       FALSE, desc_.Font.Charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

// Bounds and font follow the density; the text keeps its first visible
// character in view, whatever the new wrapping makes of the lines.
void TMemo::ScaleTo(int dpi) {
    TControl::ScaleTo(dpi);
    HWND h = Handle();
    if (!h) return;
    const LRESULT firstLine = SendMessageW(h, EM_GETFIRSTVISIBLELINE, 0, 0);
    const LRESULT firstChar = SendMessageW(h, EM_LINEINDEX, firstLine, 0);
    SetWindowPos(h, nullptr, Left, Top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Without a new font the text keeps the one it has.
    if (HFONT font = MakeFont()) {
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        font_.Reset(font);
    }
    const LRESULT line = SendMessageW(h, EM_LINEFROMCHAR, firstChar, 0);
    SendMessageW(h, EM_LINESCROLL, 0, line - SendMessageW(h, EM_GETFIRSTVISIBLELINE, 0, 0));
}

void TMemo::SetVisible(bool visible) {
    visible_ = visible;
    if (visible) HandleNeeded();
    if (Handle()) ShowWindow(Handle(), visible ? SW_SHOWNA : SW_HIDE);
}

void TMemo::SetFocus() {
    if (Handle()) ::SetFocus(Handle());
}

HBRUSH TMemo::CtlColor(HDC dc) {
    SetTextColor(dc, ColorToRGB(desc_.Font.Color));
    SetBkColor(dc, ColorToRGB(desc_.Color));
    return static_cast<HBRUSH>(brush_.Get());
}

#ifdef KE_TEST_HOOKS
long TMemo::TotalChanges = 0;
#endif

TMemo* TMemo::Dragging() { return g_dragging; }

void TMemo::BeginDrag() {
    g_dragging = this;
    cursorBeforeDrag_ = GetCursor();
    SetCapture(Handle());
    SetCursor(CursorHandle(crNoDrop));
}

void TMemo::CancelDrag() {
    if (g_dragging != this) return;
    g_dragging = nullptr;
    if (GetCapture() == Handle()) ReleaseCapture();
    SetCursor(cursorBeforeDrag_ ? cursorBeforeDrag_ : CursorHandle(crArrow));
}

LRESULT TMemo::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const bool dragging = g_dragging == this;
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // The press never reaches the edit control: no caret, no
            // selection, no focus. It starts a drag that nothing accepts.
            if (desc_.DragMode == dmAutomatic) {
                if (!dragging) BeginDrag();
                return 0;
            }
            break;
        case WM_MOUSEMOVE:
            if (dragging) {
                SetCursor(CursorHandle(crNoDrop));
                return 0;
            }
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (dragging) {
                CancelDrag();  // a drop nobody accepts
                return 0;
            }
            break;
        case WM_MBUTTONUP:
            if (dragging) return 0;  // the middle button does not end a drag
            break;
        case WM_CANCELMODE:
            CancelDrag();
            break;
        case WM_KEYDOWN:
            // A read-only edit control still moves its caret on Enter.
            if (wParam == VK_RETURN && !desc_.WantReturns) return 0;
            break;
        case WM_CHAR:
            if ((wParam == L'\r' || wParam == L'\n') && !desc_.WantReturns) return 0;
            break;
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (dragging) return 0;
            if (msg == WM_RBUTTONDOWN) {
                SetFocus();
                Parent()->SetActiveControl(this);
            }
            break;
        case WM_CAPTURECHANGED:
            if (dragging && reinterpret_cast<HWND>(lParam) != Handle()) {
                g_dragging = nullptr;
                SetCursor(cursorBeforeDrag_ ? cursorBeforeDrag_ : CursorHandle(crArrow));
            }
            break;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(CursorHandle(dragging ? crNoDrop : Cursor == crDefault ? crArrow : Cursor));
                return TRUE;
            }
            break;
        case WM_SETFOCUS:
            Parent()->FocusEntered();
            break;
    }
    return DefaultHandler(msg, wParam, lParam);
}
