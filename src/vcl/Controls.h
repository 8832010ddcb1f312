// Controls of a form: the windowless picture control and the text area.
#pragma once

#include <windows.h>

#include <memory>

#include "Classes.h"
#include "Graphics.h"
#include "Window.h"
#include "core/geometry.h"

enum TCursor : int { crDefault = 0, crArrow = -2, crNoDrop = -12, crHandPoint = -21 };
// crNoDrop is the program's own cursor resource of this name: the system's
// IDC_NO lacks the arrow.
constexpr wchar_t kNoDropCursor[] = L"NODROP";
HCURSOR CursorHandle(TCursor cursor);

enum TControlKind { ckImage, ckMemo };
enum TScrollStyle { ssNone, ssVertical };
enum TDragMode { dmManual, dmAutomatic };

// One control of a form description. Picture serves the picture only, the
// fields after it the text area only.
struct TControlDescription {
    TControlKind Kind = ckImage;
    const char* Name = "";
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    bool Enabled = true;
    TCursor Cursor = crDefault;
    const char* OnClick = nullptr;
    TPictureSet Picture = {};
    bool ReadOnly = false;
    TScrollStyle ScrollBars = ssNone;
    bool WordWrap = true;
    bool WantReturns = true;
    bool TabStop = true;
    bool Ctl3D = true;
    TColor Color = clWindow;
    TFontDescription Font = {};
    TDragMode DragMode = dmManual;
    bool HideSelection = true;
};

class TMemo;

// TContainer is a window that holds controls, knows the screen density
// they are laid out for, and keeps track of which of them takes the
// keyboard focus when the window is activated.
class TContainer : public TComponent, public TWindow {
public:
    TMemo* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TMemo* control) { activeControl_ = control; }
    // The keyboard focus came to this window or one of its controls.
    virtual void FocusEntered() = 0;
    // The window, made now if it is not there yet.
    virtual HWND HandleNeeded() = 0;
    // Dots per inch the window is shown at now.
    int PixelsPerInch() const { return dpi_; }

protected:
    void SetPixelsPerInch(int dpi) { dpi_ = dpi; }

private:
    TMemo* activeControl_ = nullptr;
    int dpi_ = 96;
};

// Base of the controls: bounds in the container's client area, and the click.
class TControl : public TComponent {
public:
    TControl(TContainer* parent, const TControlDescription& d);
    TContainer* Parent() const { return parent_; }

    // Bounds at the container's density, from those of the description.
    int Left, Top, Width, Height;
    ke::Bounds DesignBounds() const { return {designLeft_, designTop_, designWidth_, designHeight_}; }
    virtual void ScaleTo(int dpi);
    bool Enabled;
    TCursor Cursor;
    TNotifyEvent OnClick;
    const char* OnClickName;

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible) { visible_ = visible; }
    void Click() {
        if (OnClick) OnClick(this);
    }

protected:
    bool visible_;

private:
    TContainer* parent_;
    int designLeft_, designTop_, designWidth_, designHeight_;
};

// TImage is a windowless picture; without a picture it paints nothing and is
// only a clickable zone.
class TImage : public TControl {
public:
    TImage(TContainer* parent, const TControlDescription& d);
    TJPEGImage* Picture() const { return picture_.get(); }
    // False when its picture could not be drawn (see TJPEGImage::Draw).
    bool Paint(HDC dc, int dpi);

private:
    std::unique_ptr<TJPEGImage> picture_;
};

// The text of a memo, as one piece with CR LF line breaks.
class TMemoStrings : public TStrings {
public:
    explicit TMemoStrings(TMemo& memo) : memo_(memo) {}
    void BeginUpdate() override;
    void EndUpdate() override;

protected:
    void SetDocumentText(const ke::DocumentText& document) override;

private:
    TMemo& memo_;
};

// TMemo is a multi-line edit control with its own colours and a drag-only
// left button.
class TMemo : public TControl, public TWindow {
public:
    TMemo(TContainer* parent, const TControlDescription& d);
    ~TMemo() override;
    HWND HandleNeeded();
    void SetVisible(bool visible) override;
    void ScaleTo(int dpi) override;
    void SetFocus();
    HBRUSH CtlColor(HDC dc);

    TStrings* Lines() { return &lines_; }
#ifdef KE_TEST_HOOKS
    static long TotalChanges;  // how often the text was set: its change notifications
#endif

    // The drag in progress, if any, ended by Esc in the message loop.
    static TMemo* Dragging();
    void CancelDrag();

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateWnd(HWND parent);
    HFONT MakeFont() const;
    void BeginDrag();

    TControlDescription desc_;
    TMemoStrings lines_;
    TGdiObject font_;
    TGdiObject brush_;
    HCURSOR cursorBeforeDrag_ = nullptr;
};
