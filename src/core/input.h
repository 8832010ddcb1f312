// Mouse and focus rules that the window layer applies: click recognition on
// windowless controls, the activation record, and the start-up show state.
#pragma once

namespace ke {

// A click runs at the left button's release inside the control that took the
// press. The second press of a double click begins nothing.
class ClickRecognizer {
public:
    // Returns true if the press begins a click (the control should capture).
    bool Press(bool secondOfDoubleClick) {
        if (secondOfDoubleClick) return false;
        begun_ = true;
        return true;
    }
    // Returns true if the click's handler should run. x, y are in the
    // control's own coordinates.
    bool Release(int x, int y, int width, int height) {
        if (!begun_) return false;
        begun_ = false;
        return 0 <= x && x < width && 0 <= y && y < height;
    }
    void Cancel() { begun_ = false; }

private:
    bool begun_ = false;
};

// Remembers which of the program's windows last took the keyboard focus.
// Activation fires when the focus enters a window other than the recorded one;
// leaving the program does not change the record.
class FocusRecord {
public:
    // Returns true if the window's activation handler should run.
    bool Enter(const void* window) {
        if (window == last_) return false;
        last_ = window;
        return true;
    }

private:
    const void* last_ = nullptr;
};

enum class StartupState { Normal, Maximized, Minimized };

// Of the show states a starter can hand over, only maximised (3) and
// minimised without activation (7) are honoured.
inline StartupState StartupShowState(bool showGiven, int showCommand) {
    if (!showGiven) return StartupState::Normal;
    if (showCommand == 3) return StartupState::Maximized;
    if (showCommand == 7) return StartupState::Minimized;
    return StartupState::Normal;
}

}  // namespace ke
