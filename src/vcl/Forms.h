// Forms, their descriptions, and the application object that owns them.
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
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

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
    int PixelsPerInch = 96;
    int TextHeight = 13;
    const char* OnActivate = nullptr;
    std::vector<TControlDescription> Controls;
};

// TForm is a top-level window built from a description. It paints and
// hit-tests its windowless controls itself.
class TForm : public TComponent, public TWindow {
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
    void CreateWnd();

    void Show();
    void Hide();
    void Close();
    bool Visible() const;
    AnsiString Caption() const;
    void SetCaption(const AnsiString& caption);
    int Left() const;
    int Top() const;
    void SetLeft(int left);
    void SetTop(int top);

    TMemo* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TMemo* control) { activeControl_ = control; }
    void FocusEntered();

    TNotifyEvent OnActivate;
    TWindowState WindowState = wsNormal;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    std::vector<ke::HitInfo> HitInfos() const;
    void Paint();
    void MoveTo(int left, int top);

    const TFormDescription& desc_;
    std::vector<TControl*> controls_;
    std::vector<TImage*> images_;
    std::vector<TMemo*> memos_;
    TMemo* activeControl_ = nullptr;
    SIZE outer_ = {};
    bool shownOnce_ = false;
    TGdiObject brush_;
    int captured_ = -1;  // index into images_
    ke::ClickRecognizer click_;
};

// TApplication owns the hidden application window behind the taskbar
// button, the forms, the message loop and the failure report.
class TApplication : public TComponent, public TWindow {
public:
    TApplication();
    ~TApplication() override;

    void SetTitle(const AnsiString& title);
    AnsiString Title() const { return title_; }
    HICON Icon() const { return icon_; }

    template <class T>
    void CreateForm(T*& reference) {
        auto form = std::make_unique<T>(this);
        reference = form.get();
        AddForm(std::move(form));
    }
    TForm* MainForm() const { return mainForm_; }
    const std::vector<std::unique_ptr<TForm>>& Forms() const { return forms_; }

    void Run();
    void Terminate();
    void Minimize();
    void HandleException(const Exception& e) noexcept;
    void ShowException(const Exception& e);

    // Called by forms.
    void FormShowing();
    bool FocusEnter(TForm* form) { return focus_.Enter(form); }
    void FormActivated(TForm* form) { lastActive_ = form; }
    void ActivateFrontForm(const TForm* except);

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void AddForm(std::unique_ptr<TForm> form);
    bool PreProcess(const MSG& msg);
    void HideForMinimize();
    void RestoreFromMinimize();
    void Shutdown();

    AnsiString title_;
    HICON icon_ = nullptr;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    TForm* lastActive_ = nullptr;
    ke::FocusRecord focus_;
    bool minimized_ = false;
    bool firstShowPending_ = false;
    bool shutDown_ = false;
    std::vector<TForm*> hiddenByMinimize_;
};

extern TApplication* Application;

// Creates the application object, runs the program's start-up code, and
// gives the exit code: 0, or 1 after the last-resort report of a failure
// that escaped before the message loop.
int RunProgram(void (*startUp)());
