/*
 * Checks the input rules without a real window: when a mouse press and release run a command, when
 * entering a window counts as an activation, and which start-up state a show command gives. Press
 * opens a click, and Release closes it and answers whether it runs, so the order of calls is what
 * these tests vary. FocusRecord likewise answers from what was entered before.
 */
#include "core/input.h"

#include <gtest/gtest.h>

namespace {

TEST(Click, RunsAtReleaseInside) {
    // The control is 97 by 25 and positions count from its corner, so 96, 24 is the last point
    // inside and 97 or 25 is already out.
    struct {
        const char* what;
        int x, y;
        bool runs;
    } cases[] = {
        {"inside", 10, 10, true},       {"first pixel", 0, 0, true},      {"last pixel", 96, 24, true},
        {"one right", 97, 10, false},   {"one below", 10, 25, false},     {"left of it", -1, 10, false},
        {"above it", 10, -1, false},    {"far away", 400, 300, false},
    };
    for (const auto& c : cases) {
        ke::ClickRecognizer click;
        ASSERT_TRUE(click.Press(false));
        EXPECT_EQ(click.Release(c.x, c.y, 97, 25), c.runs) << c.what;
        EXPECT_FALSE(click.Release(0, 0, 97, 25)) << c.what;  // the release ended the click
    }
}

TEST(Click, DoubleClickRunsOnce) {
    ke::ClickRecognizer click;
    int runs = 0;
    click.Press(false);
    runs += click.Release(5, 5, 97, 25);
    EXPECT_FALSE(click.Press(true));  // the double-click press begins nothing
    runs += click.Release(5, 5, 97, 25);
    EXPECT_EQ(runs, 1);
}

TEST(Click, ReleaseWithoutPressOrAfterCancelRunsNothing) {
    ke::ClickRecognizer click;
    EXPECT_FALSE(click.Release(5, 5, 97, 25));
    click.Press(false);
    click.Cancel();
    EXPECT_FALSE(click.Release(5, 5, 97, 25));
}

TEST(Focus, ActivationOnlyWhenComingFromAnotherWindow) {
    // Only the addresses of these two are used, as identities of two windows.
    int main = 0, viewer = 0;
    ke::FocusRecord record;
    EXPECT_TRUE(record.Enter(&main));     // start-up
    EXPECT_TRUE(record.Enter(&viewer));   // a command shows the viewer
    EXPECT_FALSE(record.Enter(&viewer));  // back from another program, or from the text area
    EXPECT_TRUE(record.Enter(&main));
    EXPECT_TRUE(record.Enter(&viewer));   // jumps back beside the main window
}

TEST(StartupShow, OnlyMaximisedAndMinimisedWithoutActivation) {
    using S = ke::StartupState;
    // The first row pairs command 3 with no given state: it yields Normal, while the same 3 when
    // given yields Maximized.
    struct {
        bool given;
        int cmd;
        S state;
    } cases[] = {
        {false, 3, S::Normal},  {true, 0, S::Normal}, {true, 1, S::Normal},     {true, 2, S::Normal},
        {true, 3, S::Maximized}, {true, 6, S::Normal}, {true, 7, S::Minimized}, {true, 10, S::Normal},
    };
    for (const auto& c : cases) EXPECT_EQ(ke::StartupShowState(c.given, c.cmd), c.state) << c.cmd;
}

}  // namespace
