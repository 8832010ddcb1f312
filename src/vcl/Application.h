// The application object.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "Forms.h"
#include "core/input.h"

// TApplication owns the hidden application window behind the taskbar
// button, the forms, the message loop and the failure report.
class TApplication : public TComponent, public TWindow, public TFormHost {
public:
    TApplication();
    ~TApplication() override;

    void SetTitle(const AnsiString& title);

    template <class T>
    void CreateForm(T*& reference) {
        auto form = std::make_unique<T>(this);
        reference = form.get();
        AddForm(std::move(form));
    }

    void Run();
    void Terminate() override;
    void Minimize() override;
    void HandleException(const Exception& e) noexcept;
    void ShowException(const Exception& e);

    // What the forms ask of their owner.
    HWND OwnerWindow() const override { return Handle(); }
    HICON Icon() const override { return icon_; }
    HICON SmallIcon() const override { return iconSmall_.Get(); }
    const TForm* MainForm() const override { return mainForm_; }
    void FormShowing() override;
    bool RecordFocus(const TForm* form) override { return focus_.Enter(form); }
    void FormActivated(TForm* form) override { lastActive_ = form; }
    void ActivateFrontForm(const TForm* except) override;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void AddForm(std::unique_ptr<TForm> form);
    bool PreProcess(const MSG& msg);
    void HideForMinimize();
    void RestoreFromMinimize();
    void Shutdown();
    void FinishStartUp();
    void Idle();

    TIconHandle iconSmall_;
    String title_;
    HICON icon_ = nullptr;  // shared: the system's to free
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    TForm* lastActive_ = nullptr;
    ke::FocusRecord focus_;
    bool minimized_ = false;
    bool firstShowPending_ = false;
    bool shutDown_ = false;
    bool startUpFinished_ = false;
    std::vector<TForm*> hiddenByMinimize_;
};

extern TApplication* Application;

// Creates the application object, runs the program's start-up code, and
// gives the exit code: 0, or 1 after the last-resort report of a failure
// that escaped before the message loop.
int RunProgram(void (*startUp)());
