// The questions the program's test build answers, and the one place they are
// numbered: the layer built with KE_TEST_HOOKS answers them, the Wine driver
// asks them. The driver sends the registered message kTestQueryMessage to the
// application window with a query as wParam; -1 is no answer.
#pragma once

inline constexpr wchar_t kTestQueryMessage[] = L"KeTestCounts";

enum class TestQuery : int {
    TextChanges,    // how often the text area's text was set
    Pointer,        // the pointer shown, a TestPointer
    Dragging,       // 1 while a drag is on
    Fail,           // posted: fails as a handler would
    PictureSets,    // the pictures' decoded pixels: one set per picture and density
    PictureBytes,   // and their bytes
    PictureDecodes,   // decodes tried, over all pictures, failed ones too
    PictureSetsPeak,  // the most sets ever held at once, one being made included
};

// Set to N in the test build's environment, its first N decodes of a picture
// fail as short of memory; the release build reads no environment.
inline constexpr wchar_t kTestFailedDecodes[] = L"KE_TEST_FAILED_DECODES";
// Likewise its first N windows cannot be made, as on an exhausted system:
// 1 fails the application's own window, before any form.
inline constexpr wchar_t kTestFailedWindows[] = L"KE_TEST_FAILED_WINDOWS";

// The system's own shapes, and the program's own no-drop shape.
enum class TestPointer : int { Other, Arrow, Hand, NoDrop };
