// Controls of a form: the windowless picture control and the text area.
#pragma once

#include <windows.h>

#include <memory>

#include "Classes.h"
#include "Graphics.h"
#include "Window.h"

enum TCursor : int { crDefault = 0, crArrow = -2, crNoDrop = -12, crHandPoint = -21 };
HCURSOR CursorHandle(TCursor cursor);

enum TControlKind { ckImage, ckMemo };
enum TScrollStyle { ssNone, ssVertical };
enum TDragMode { dmManual, dmAutomatic };

// One control of a form description. Fields after Picture serve the text
// area only.
struct TControlDescription {
    TControlKind Kind = ckImage;
    const char* Name = "";
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    bool Enabled = true;
    TCursor Cursor = crDefault;
    const char* OnClick = nullptr;
    const char* Picture = nullptr;  // RCDATA name of a JPEG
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

class TForm;

// Base of the controls: bounds in the form's client area, and the click.
class TControl : public TComponent {
public:
    TControl(TForm* parent, const TControlDescription& d);
    TForm* Parent() const { return parent_; }

    int Left, Top, Width, Height;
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
    TForm* parent_;
};

// TImage is a windowless picture; without a picture it paints nothing and is
// only a clickable zone.
class TImage : public TControl {
public:
    TImage(TForm* parent, const TControlDescription& d);
    TJPEGImage* Picture() const { return picture_.get(); }
    void Paint(HDC dc);

private:
    std::unique_ptr<TJPEGImage> picture_;
};

class TMemo;

// The text of a memo, as one piece with CR LF line breaks.
class TMemoStrings : public TStrings {
public:
    explicit TMemoStrings(TMemo& memo) : memo_(memo) {}
    AnsiString Text() const override;
    void SetText(const AnsiString& text) override;
    void BeginUpdate() override;
    void EndUpdate() override;

private:
    TMemo& memo_;
};

// TMemo is a multi-line edit control with its own colours and a drag-only
// left button.
class TMemo : public TControl, public TWindow {
public:
    TMemo(TForm* parent, const TControlDescription& d);
    ~TMemo() override;
    void HandleNeeded();
    void SetVisible(bool visible) override;
    void SetFocus();
    HBRUSH CtlColor(HDC dc);
    void Change();

    TStrings* Lines() { return &lines_; }
    TNotifyEvent OnChange;
    static long TotalChanges;  // read by test builds

    // The drag in progress, if any, ended by Esc in the message loop.
    static TMemo* Dragging();
    void CancelDrag();

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateWnd(HWND parent);
    void BeginDrag();

    TControlDescription desc_;
    TMemoStrings lines_;
    TGdiObject font_;
    TGdiObject brush_;
    HCURSOR cursorBeforeDrag_ = nullptr;
};
