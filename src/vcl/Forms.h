// Forms and their descriptions.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "Classes.h"
#include "Controls.h"
#include "Window.h"
#include "core/geometry.h"
#include "core/input.h"

enum TFormBorderStyle { bsSingle, bsToolWindow };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = unsigned;
enum TPosition { poDesigned, poScreenCenter };
enum TWindowState { wsNormal, wsMaximized };

// Everything a form is built from, kept as data apart from its handlers.
// Controls are listed bottom to top.
struct TFormDescription {
    const char* ClassName = "";
    const char* Name = "";
    const char* Caption = "";
    TFormBorderStyle BorderStyle = bsSingle;
    TBorderIcons BorderIcons = biSystemMenu | biMinimize | biMaximize;
    bool AutoSize = false;
    TPosition Position = poDesigned;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int ClientWidth = 0, ClientHeight = 0;
    TColor Color = clBtnFace;
    TFontDescription Font = {};
    const char* OnActivate = nullptr;
    std::vector<TControlDescription> Controls;
};

class TForm;

// What a form needs of the object that owns it: the application.
class TFormHost {
public:
    virtual HWND OwnerWindow() const = 0;
    virtual HICON Icon() const = 0;
    virtual HICON SmallIcon() const = 0;
    // The form whose fit decides the layout density of every form, and
    // whose closing ends the program.
    virtual const TForm* MainForm() const = 0;
    virtual void Terminate() = 0;
    virtual void Minimize() = 0;
    virtual void FormShowing() = 0;
    // Records that the focus came to the form; true if it came from another
    // of the program's windows, so that the form's activation runs.
    virtual bool RecordFocus(const TForm* form) = 0;
    virtual void FormActivated(TForm* form) = 0;
    virtual void ActivateFrontForm(const TForm* except) = 0;

protected:
    ~TFormHost() = default;
};

// TForm is a top-level window built from a description. It paints and
// hit-tests its windowless controls itself. Its owner must be a TFormHost.
class TForm : public TContainer {
public:
    TForm(TComponent* Owner, const TFormDescription& description);
    ~TForm() override;

    // The derived form binds its fields and handlers by the description's names.
    template <class T>
    T* Component(const char* name) const {
        T* c = dynamic_cast<T*>(FindComponent(name));
        if (!c) throw Exception(AnsiString("Component missing: ") + name);
        return c;
    }
    template <class F>
    void Bind(const char* name, F* self, void (F::*handler)(TObject*)) {
        BindEvent(name, [self, handler](TObject* sender) { (self->*handler)(sender); });
    }
    void BindEvent(const char* name, const TNotifyEvent& handler);
    // Fails if a handler the description names is not bound.
    void CheckBound() const;
    // The window comes when the form is first used, shown or moved.
    HWND HandleNeeded() override;

    void Show();
    void Hide();
    void Close();
    bool Visible() const;
    void SetCaption(const AnsiString& caption);
    int Left() const;
    int Top() const;
    void SetLeft(int left);
    void SetTop(int top);

    void FocusEntered() override;

    TNotifyEvent OnActivate;
    TWindowState WindowState = wsNormal;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool IsMain() const { return host_.MainForm() == this; }
    // The layout density at which this form's design fits the work area.
    int FitDpi(int screenDpi, const RECT& workArea) const;
    // The density the forms are laid out at on a screen of this density and
    // work area: the main form's fit, one for all of them, so they keep
    // their proportions.
    int LayoutDpi(int screenDpi, const RECT& workArea) const;
    std::vector<ke::HitInfo> HitInfos() const;
    SIZE ClientSizeAt(int dpi) const;
    SIZE OuterSizeAt(int layoutDpi, int screenDpi) const;
    void ApplyDpi(int screenDpi, const RECT* suggested);
    void LayOut(int dpi, const RECT* at);
    void FitToClient(const RECT* at);
    bool CentresOnShow() const;
    ke::Point CentredPlace(int width, int height) const;
    void CreateWnd();
    void Paint();
    void MoveTo(int left, int top);

    const TFormDescription& desc_;
    TFormHost& host_;
    std::vector<TControl*> controls_;
    std::vector<TImage*> images_;
    std::vector<TMemo*> memos_;
    DWORD style_ = 0, exStyle_ = 0;
    SIZE outer_ = {};
    int screenDpi_ = 96;
    // How far the frame as drawn exceeds the one computed, at that density.
    SIZE frameFix_ = {};
    int frameFixDpi_ = 0;
    bool shownOnce_ = false;
    TGdiObject brush_;
    int captured_ = -1;  // index into images_
    ke::ClickRecognizer click_;
};
