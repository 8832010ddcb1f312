// What the driver and keinside.dll share: the question, the answer's layout
// in shared memory, and one way of drawing an icon, so that an icon read in
// the program and one the driver loads itself come out pixel for pixel alike.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>

namespace kt {

inline constexpr wchar_t kInsideName[] = L"KeTestInside";  // the message and the shared memory
inline constexpr int kInsideIconMax = 64;

// What to read of the window the message goes to.
enum InsideQuery {
    kFont = 0,        // WM_GETFONT
    kIconBig,         // WM_GETICON ICON_BIG
    kIconSmall,       // WM_GETICON ICON_SMALL
    kClassIcon,       // GCLP_HICON
    kClassIconSmall,  // GCLP_HICONSM
    kStaticIcon,      // STM_GETICON
    kCaptionIcon,     // what the title bar shows: the first of small, class small, big, class
    kWatchOpens,      // from now on, note each path the program file hands CreateFileW
    kQueued,          // the kinds of message still queued for the thread (GetQueueStatus)
    kWatchObjects,    // from now on, count the GDI and USER objects the program file makes and frees
    kObjectsHeld,     // those counts, read between two of the program's messages
    kFailBlit,        // the program file's next SetDIBitsToDevice fails, drawing nothing (asked twice: two)
    kShortReads,      // from now on each ReadFile of the program file's reads at most kInsideReadMost bytes
    kFailFont,        // the program file's next CreateFontW fails, as on an exhausted system
};

// What kWatchObjects counts: objects the program file's own calls made
// since, and not yet freed.
enum InsideObjects {
    kGdiMade = 0,  // brushes, pens, fonts, bitmaps, regions, memory DCs: Create*, until DeleteObject or DeleteDC
    kDcsHeld,      // DCs borrowed by GetDC, GetDCEx, GetWindowDC or BeginPaint, until ReleaseDC or EndPaint
    kUserMade,     // icons, cursors and menus of its own: until DestroyIcon, DestroyCursor or DestroyMenu
    kKernelMade,   // files opened by CreateFileW or CreateFileA, until CloseHandle
    kInsideObjectKinds
};

inline constexpr int kInsideOpenedMax = 2048;
inline constexpr unsigned kInsideReadMost = 1000;

struct InsideAnswer {
    int ok;
    LOGFONTW font;
    wchar_t realised[LF_FACESIZE];  // the face a DC really selects for it
    int width, height;              // the icon's own size
    uint32_t onBlack[kInsideIconMax * kInsideIconMax];
    uint32_t onWhite[kInsideIconMax * kInsideIconMax];
    unsigned queued;                // kQueued: QS_* bits, 0 when nothing waits
    int objects[kInsideObjectKinds];  // kObjectsHeld: an InsideObjects each
};

// One message of the journal: what the program's thread handled, in order.
struct InsideNoted {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
};
inline constexpr int kInsideJournalMax = 256;

// The shared memory: the answer to the last question, and the WM_SETREDRAW
// messages that one watched window got.
struct InsideShared {
    InsideAnswer answer;
    HWND watched;
    int redraws;     // how many
    int lastRedraw;  // the last one's wParam
    int opens;                          // CreateFileW calls since kWatchOpens
    wchar_t opened[kInsideOpenedMax];   // the last one's path
    // While journalling: activation, focus, moves, capture and the keys the
    // program's thread handled, the first kInsideJournalMax of them.
    int journalling;
    int noted;
    InsideNoted journal[kInsideJournalMax];
};

// The program's surroundings as an older Windows: the driver starts the
// program suspended, loads keinside.dll into it and resumes it. Loaded so,
// the library hides the newer Windows' functions behind the program's own
// GetProcAddress, LoadLibrary* and GetModuleHandle* import slots, and notes
// every name asked for there.
inline constexpr wchar_t kVariantName[] = L"KeTestVariant";  // its shared memory
enum Variant {
    kAsWindows10 = 0,  // nothing hidden
    kAsWindows7,       // no per-monitor function of Windows 10, no shcore.dll
    kAsWindows81,      // no per-monitor function of Windows 10; shcore.dll's are there
};
inline constexpr int kVariantNamesMax = 96;

struct VariantName {
    char name[48];  // a function, or a DLL as the program wrote it
    int module;     // 1: a DLL (LoadLibrary*, GetModuleHandle*)
    int asked;
    int found;
};

struct VariantShared {
    DWORD pid;    // the program the driver started; no other process hides anything
    int variant;  // a Variant
    int slots;    // import slots taken over, -1 when the program's GetProcAddress slot was not
    int count;
    VariantName names[kVariantNamesMax];
};

// Draws the icon at w x h on black and on white: colour and mask both show.
inline void RenderIcon(HICON icon, int w, int h, uint32_t* onBlack, uint32_t* onWhite) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    for (uint32_t* out : {onBlack, onWhite}) {
        RECT all = {0, 0, w, h};
        FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(out == onBlack ? BLACK_BRUSH : WHITE_BRUSH)));
        DrawIconEx(mem, 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
        GdiFlush();
        const uint32_t* px = static_cast<const uint32_t*>(bits);
        for (int i = 0; i < w * h; ++i) out[i] = px[i] & 0xFFFFFF;
    }
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

}  // namespace kt
