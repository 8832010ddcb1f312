// keinside.dll: reads, from inside the program, what Wine will not tell
// another process: a window's font and its icons, the paths the program
// opens files by, the GDI, USER and file objects it makes and frees (Wine
// answers GetGuiResources and GetProcessHandleCount with 0), whether input
// still waits in its queue, and a journal of the messages its thread
// handles; and, asked to, makes its drawing of a picture or its making of a
// font fail, and its reads stop short. The driver hooks it
// into the program's thread (WH_CALLWNDPROC, and WH_GETMESSAGE for the
// journal) and sends the window the message "KeTestInside"; the answer goes
// into the driver's shared memory. Loaded before the program runs (the
// driver's --as), it also hides the newer Windows' functions from the
// program.
#include <windows.h>

#include <cstring>
#include <unordered_map>

#include "inside.h"

namespace {

HICON IconOf(HWND h, int which) {
    switch (which) {
        case kt::kIconBig: return reinterpret_cast<HICON>(SendMessageW(h, WM_GETICON, ICON_BIG, 0));
        case kt::kIconSmall: return reinterpret_cast<HICON>(SendMessageW(h, WM_GETICON, ICON_SMALL, 0));
        case kt::kClassIcon: return reinterpret_cast<HICON>(GetClassLongPtrW(h, GCLP_HICON));
        case kt::kClassIconSmall: return reinterpret_cast<HICON>(GetClassLongPtrW(h, GCLP_HICONSM));
        case kt::kStaticIcon: return reinterpret_cast<HICON>(SendMessageW(h, STM_GETICON, 0, 0));
        case kt::kCaptionIcon:
            // The order in which the system picks a title bar's icon.
            for (int q : {kt::kIconSmall, kt::kClassIconSmall, kt::kIconBig, kt::kClassIcon})
                if (HICON i = IconOf(h, q)) return i;
            return nullptr;
    }
    return nullptr;
}

void ReadFont(HWND h, kt::InsideAnswer& out) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    if (!font || !GetObjectW(font, sizeof(out.font), &out.font)) return;
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextFaceW(dc, LF_FACESIZE, out.realised);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    out.ok = 1;
}

void ReadIcon(HWND h, int which, kt::InsideAnswer& out) {
    HICON icon = IconOf(h, which);
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info)) return;
    BITMAP bm = {};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    const int w = bm.bmWidth, hgt = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    if (w <= 0 || hgt <= 0 || w > kt::kInsideIconMax || hgt > kt::kInsideIconMax) return;
    kt::RenderIcon(icon, w, hgt, out.onBlack, out.onWhite);
    out.width = w;
    out.height = hgt;
    out.ok = 1;
}

kt::InsideShared* Shared() {
    static kt::InsideShared* shared = [] {
        HANDLE map = OpenFileMappingW(FILE_MAP_WRITE, FALSE, kt::kInsideName);
        void* view = map ? MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, sizeof(kt::InsideShared)) : nullptr;
        return static_cast<kt::InsideShared*>(view);  // kept while the program runs
    }();
    return shared;
}

using CreateFileFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
CreateFileFn realCreateFile = nullptr;

HANDLE WINAPI NotedCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE tmpl) {
    if (kt::InsideShared* shared = Shared()) {
        lstrcpynW(shared->opened, name ? name : L"", kt::kInsideOpenedMax);
        ++shared->opens;
    }
    return realCreateFile(name, access, share, security, disposition, flags, tmpl);
}

// Calls visit(dll, name, slot) for each import of the program file by name
// (before or after the loader filled its slot), until visit returns true.
template <class Visit>
void ForEachImport(Visit visit) {
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (!d->OriginalFirstThunk) continue;  // no names to go by
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (visit(dll, reinterpret_cast<const char*>(byName->Name), reinterpret_cast<void**>(&slots->u1.Function)))
                return;
        }
    }
}

// The program file's import slot of DLL!NAME, or nullptr.
void** NamedImportSlot(const char* dll, const char* name) {
    void** found = nullptr;
    ForEachImport([&](const char* d, const char* n, void** slot) {
        if (lstrcmpiA(d, dll) != 0 || std::strcmp(n, name) != 0) return false;
        found = slot;
        return true;
    });
    return found;
}

// Points an import slot at another function.
bool Redirect(void** slot, void* to) {
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old)) return false;
    *slot = to;
    VirtualProtect(slot, sizeof(*slot), old, &old);
    return true;
}

// Puts REPLACEMENT into the program's import slot of DLL!NAME, keeping in
// REAL what the slot held, which may already be another of this library's
// functions (WatchObjects counts there). This library then stays loaded
// with the program. Once is enough: a hook in place answers true.
template <class F>
bool Hook(const char* dll, const char* name, F replacement, F& real) {
    if (real) return true;
    void** slot = NamedImportSlot(dll, name);
    HMODULE self = nullptr;
    if (!slot || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                     reinterpret_cast<LPCWSTR>(replacement), &self))
        return false;
    real = reinterpret_cast<F>(*slot);
    if (Redirect(slot, reinterpret_cast<void*>(replacement))) return true;
    real = nullptr;
    return false;
}

// The program's own CreateFileW calls go through NotedCreateFile from now on.
// This library then stays loaded with the program, hook or not.
bool WatchOpens() {
    if (!Shared()) return false;
    Shared()->opens = 0;
    Shared()->opened[0] = L'\0';
    return Hook("kernel32.dll", "CreateFileW", &NotedCreateFile, realCreateFile);
}

// The messages worth a line in the journal.
bool Journalled(UINT message) {
    switch (message) {
        case WM_ACTIVATE: case WM_ACTIVATEAPP: case WM_NCACTIVATE: case WM_SETFOCUS: case WM_KILLFOCUS:
        case WM_WINDOWPOSCHANGED: case WM_CAPTURECHANGED: case WM_CANCELMODE: case WM_MOUSEACTIVATE:
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONUP:
        case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: case WM_SYSCOMMAND: case WM_CLOSE:
            return true;
    }
    return false;
}

void Note(HWND hwnd, UINT message, WPARAM wParam) {
    kt::InsideShared* shared = Shared();
    if (!shared || !shared->journalling || !Journalled(message)) return;
    const int i = shared->noted;
    if (i >= kt::kInsideJournalMax) return;
    shared->journal[i] = {hwnd, message, wParam};
    shared->noted = i + 1;
}

// --- the objects the program makes and frees: every call of the program
// file's own to a function that makes or frees one goes through a counter
// from kWatchObjects on. A handle is counted once for each time it was made
// or borrowed, and only a handle counted here is uncounted when freed: what
// the program made before, and the system's own objects, never count.

std::unordered_map<void*, int> g_held[kt::kInsideObjectKinds];
int g_total[kt::kInsideObjectKinds];
bool g_patched = false;  // the slots, once

void Made(int kind, const void* handle) {
    if (!handle) return;
    ++g_held[kind][const_cast<void*>(handle)];
    ++g_total[kind];
}

void Freed(int kind, const void* handle, bool freed) {
    if (!handle || !freed) return;
    const auto it = g_held[kind].find(const_cast<void*>(handle));
    if (it == g_held[kind].end()) return;
    if (--it->second == 0) g_held[kind].erase(it);
    --g_total[kind];
}

// A bitmap is a GDI object; an icon or a cursor is the window manager's.
int KindOfImage(UINT type) { return type == IMAGE_BITMAP ? kt::kGdiMade : kt::kUserMade; }

// The real function, and one of the same type that counts after calling it.
#define KE_COUNTED(Ret, Name, Params, Args, Count) \
    Ret(WINAPI* real##Name) Params = nullptr;      \
    Ret WINAPI Counted##Name Params {              \
        const Ret r = real##Name Args;             \
        Count;                                     \
        return r;                                  \
    }

KE_COUNTED(HBRUSH, CreateSolidBrush, (COLORREF c), (c), Made(kt::kGdiMade, r))
KE_COUNTED(HBRUSH, CreateBrushIndirect, (const LOGBRUSH* b), (b), Made(kt::kGdiMade, r))
KE_COUNTED(HBRUSH, CreateHatchBrush, (int h, COLORREF c), (h, c), Made(kt::kGdiMade, r))
KE_COUNTED(HBRUSH, CreatePatternBrush, (HBITMAP b), (b), Made(kt::kGdiMade, r))
KE_COUNTED(HPEN, CreatePen, (int s, int w, COLORREF c), (s, w, c), Made(kt::kGdiMade, r))
KE_COUNTED(HPEN, CreatePenIndirect, (const LOGPEN* p), (p), Made(kt::kGdiMade, r))
KE_COUNTED(HFONT, CreateFontW,
           (int h, int w, int e, int o, int wt, DWORD i, DWORD u, DWORD s, DWORD cs, DWORD op, DWORD cp, DWORD q,
            DWORD pf, LPCWSTR f),
           (h, w, e, o, wt, i, u, s, cs, op, cp, q, pf, f), Made(kt::kGdiMade, r))
KE_COUNTED(HFONT, CreateFontA,
           (int h, int w, int e, int o, int wt, DWORD i, DWORD u, DWORD s, DWORD cs, DWORD op, DWORD cp, DWORD q,
            DWORD pf, LPCSTR f),
           (h, w, e, o, wt, i, u, s, cs, op, cp, q, pf, f), Made(kt::kGdiMade, r))
KE_COUNTED(HFONT, CreateFontIndirectW, (const LOGFONTW* f), (f), Made(kt::kGdiMade, r))
KE_COUNTED(HFONT, CreateFontIndirectA, (const LOGFONTA* f), (f), Made(kt::kGdiMade, r))
KE_COUNTED(HDC, CreateCompatibleDC, (HDC dc), (dc), Made(kt::kGdiMade, r))
KE_COUNTED(HBITMAP, CreateCompatibleBitmap, (HDC dc, int w, int h), (dc, w, h), Made(kt::kGdiMade, r))
KE_COUNTED(HBITMAP, CreateBitmap, (int w, int h, UINT p, UINT b, const void* bits), (w, h, p, b, bits),
           Made(kt::kGdiMade, r))
KE_COUNTED(HBITMAP, CreateDIBSection, (HDC dc, const BITMAPINFO* i, UINT u, void** bits, HANDLE s, DWORD o),
           (dc, i, u, bits, s, o), Made(kt::kGdiMade, r))
KE_COUNTED(HBITMAP, CreateDIBitmap, (HDC dc, const BITMAPINFOHEADER* h, DWORD f, const void* b, const BITMAPINFO* i,
                                     UINT u),
           (dc, h, f, b, i, u), Made(kt::kGdiMade, r))
KE_COUNTED(HRGN, CreateRectRgn, (int l, int t, int r_, int b), (l, t, r_, b), Made(kt::kGdiMade, r))
KE_COUNTED(HRGN, CreateRectRgnIndirect, (const RECT* rc), (rc), Made(kt::kGdiMade, r))
KE_COUNTED(BOOL, DeleteObject, (HGDIOBJ o), (o), Freed(kt::kGdiMade, o, r))
KE_COUNTED(BOOL, DeleteDC, (HDC dc), (dc), Freed(kt::kGdiMade, dc, r))

KE_COUNTED(HDC, GetDC, (HWND w), (w), Made(kt::kDcsHeld, r))
KE_COUNTED(HDC, GetDCEx, (HWND w, HRGN c, DWORD f), (w, c, f), Made(kt::kDcsHeld, r))
KE_COUNTED(HDC, GetWindowDC, (HWND w), (w), Made(kt::kDcsHeld, r))
KE_COUNTED(HDC, BeginPaint, (HWND w, LPPAINTSTRUCT ps), (w, ps), Made(kt::kDcsHeld, r))
KE_COUNTED(int, ReleaseDC, (HWND w, HDC dc), (w, dc), Freed(kt::kDcsHeld, dc, r == 1))
KE_COUNTED(BOOL, EndPaint, (HWND w, const PAINTSTRUCT* ps), (w, ps), Freed(kt::kDcsHeld, ps ? ps->hdc : nullptr, true))

// A shared image is the system's: it is never destroyed.
KE_COUNTED(HANDLE, LoadImageW, (HINSTANCE i, LPCWSTR n, UINT t, int w, int h, UINT f), (i, n, t, w, h, f),
           if (!(f & LR_SHARED)) Made(KindOfImage(t), r))
KE_COUNTED(HANDLE, LoadImageA, (HINSTANCE i, LPCSTR n, UINT t, int w, int h, UINT f), (i, n, t, w, h, f),
           if (!(f & LR_SHARED)) Made(KindOfImage(t), r))
KE_COUNTED(HANDLE, CopyImage, (HANDLE i, UINT t, int w, int h, UINT f), (i, t, w, h, f), Made(KindOfImage(t), r))
KE_COUNTED(HICON, CreateIconIndirect, (PICONINFO i), (i), Made(kt::kUserMade, r))
KE_COUNTED(HICON, CopyIcon, (HICON i), (i), Made(kt::kUserMade, r))
KE_COUNTED(HMENU, CreateMenu, (), (), Made(kt::kUserMade, r))
KE_COUNTED(HMENU, CreatePopupMenu, (), (), Made(kt::kUserMade, r))
KE_COUNTED(BOOL, DestroyIcon, (HICON i), (i), Freed(kt::kUserMade, i, r))
KE_COUNTED(BOOL, DestroyCursor, (HCURSOR c), (c), Freed(kt::kUserMade, c, r))
KE_COUNTED(BOOL, DestroyMenu, (HMENU m), (m), Freed(kt::kUserMade, m, r))

KE_COUNTED(HANDLE, CreateFileW, (LPCWSTR n, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d, DWORD f, HANDLE t),
           (n, a, s, sa, d, f, t), if (r != INVALID_HANDLE_VALUE) Made(kt::kKernelMade, r))
KE_COUNTED(HANDLE, CreateFileA, (LPCSTR n, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d, DWORD f, HANDLE t),
           (n, a, s, sa, d, f, t), if (r != INVALID_HANDLE_VALUE) Made(kt::kKernelMade, r))
KE_COUNTED(BOOL, CloseHandle, (HANDLE h), (h), Freed(kt::kKernelMade, h, r))

#undef KE_COUNTED

struct Counted {
    const char* name;
    void* counted;
    void** real;
};

#define KE_ENTRY(Name) {#Name, reinterpret_cast<void*>(&Counted##Name), reinterpret_cast<void**>(&real##Name)}
const Counted kCounted[] = {
    KE_ENTRY(CreateSolidBrush),   KE_ENTRY(CreateBrushIndirect), KE_ENTRY(CreateHatchBrush),
    KE_ENTRY(CreatePatternBrush), KE_ENTRY(CreatePen),           KE_ENTRY(CreatePenIndirect),
    KE_ENTRY(CreateFontW),        KE_ENTRY(CreateFontA),         KE_ENTRY(CreateFontIndirectW),
    KE_ENTRY(CreateFontIndirectA), KE_ENTRY(CreateCompatibleDC), KE_ENTRY(CreateCompatibleBitmap),
    KE_ENTRY(CreateBitmap),       KE_ENTRY(CreateDIBSection),    KE_ENTRY(CreateDIBitmap),
    KE_ENTRY(CreateRectRgn),      KE_ENTRY(CreateRectRgnIndirect), KE_ENTRY(DeleteObject),
    KE_ENTRY(DeleteDC),           KE_ENTRY(GetDC),               KE_ENTRY(GetDCEx),
    KE_ENTRY(GetWindowDC),        KE_ENTRY(BeginPaint),          KE_ENTRY(ReleaseDC),
    KE_ENTRY(EndPaint),           KE_ENTRY(LoadImageW),          KE_ENTRY(LoadImageA),
    KE_ENTRY(CopyImage),          KE_ENTRY(CreateIconIndirect),  KE_ENTRY(CopyIcon),
    KE_ENTRY(CreateMenu),         KE_ENTRY(CreatePopupMenu),     KE_ENTRY(DestroyIcon),
    KE_ENTRY(DestroyCursor),      KE_ENTRY(DestroyMenu),         KE_ENTRY(CreateFileW),
    KE_ENTRY(CreateFileA),        KE_ENTRY(CloseHandle),
};
#undef KE_ENTRY

// The counted function for an import of user32, gdi32 or kernel32 by that name.
const Counted* CountedFor(const char* dll, const char* name) {
    if (lstrcmpiA(dll, "user32.dll") != 0 && lstrcmpiA(dll, "gdi32.dll") != 0 && lstrcmpiA(dll, "kernel32.dll") != 0)
        return nullptr;
    for (const Counted& c : kCounted)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// From now on the program file's calls to those functions are counted, by
// name through its import table; the counts start at 0. This library then
// stays loaded with the program, hook or not.
bool WatchObjects() {
    for (int k = 0; k < kt::kInsideObjectKinds; ++k) {
        g_held[k].clear();
        g_total[k] = 0;
    }
    if (g_patched) return true;
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(&CountedGetDC), &self))
        return false;
    int found = 0;
    bool failed = false;
    ForEachImport([&](const char* dll, const char* name, void** slot) {
        const Counted* c = CountedFor(dll, name);
        if (!c) return false;
        *c->real = *slot;
        failed = !Redirect(slot, c->counted);
        ++found;
        return failed;
    });
    if (failed) return false;
    g_patched = found > 0;
    return g_patched;
}

// --- a drawing that fails: the program's next SetDIBitsToDevice calls draw
// nothing and answer 0, as many as were asked for.

using SetDIBitsToDeviceFn = int(WINAPI*)(HDC, int, int, DWORD, DWORD, int, int, UINT, UINT, const void*,
                                         const BITMAPINFO*, UINT);
SetDIBitsToDeviceFn realSetDIBitsToDevice = nullptr;
int g_blitsToFail = 0;

int WINAPI FailingSetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start, UINT lines,
                                    const void* bits, const BITMAPINFO* info, UINT use) {
    if (g_blitsToFail > 0) {
        --g_blitsToFail;
        return 0;
    }
    return realSetDIBitsToDevice(dc, x, y, w, h, sx, sy, start, lines, bits, info, use);
}

bool FailBlit() {
    if (!Hook("gdi32.dll", "SetDIBitsToDevice", &FailingSetDIBitsToDevice, realSetDIBitsToDevice)) return false;
    ++g_blitsToFail;
    return true;
}

// --- a font that cannot be made: the program's next CreateFontW call
// answers nullptr.

using CreateFontWFn = HFONT(WINAPI*)(int, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                     DWORD, LPCWSTR);
CreateFontWFn realCreateFontForFailing = nullptr;
int g_fontsToFail = 0;

HFONT WINAPI FailingCreateFontW(int h, int w, int e, int o, int wt, DWORD i, DWORD u, DWORD s, DWORD cs, DWORD op,
                                DWORD cp, DWORD q, DWORD pf, LPCWSTR f) {
    if (g_fontsToFail > 0) {
        --g_fontsToFail;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return realCreateFontForFailing(h, w, e, o, wt, i, u, s, cs, op, cp, q, pf, f);
}

bool FailFont() {
    if (!Hook("gdi32.dll", "CreateFontW", &FailingCreateFontW, realCreateFontForFailing)) return false;
    ++g_fontsToFail;
    return true;
}

// --- reads that stop short, as a pipe's or a share's may: each of the
// program's ReadFile calls from kShortReads on returns at most
// kInsideReadMost bytes, with no error.

using ReadFileFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
ReadFileFn realReadFile = nullptr;

BOOL WINAPI ShortReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED overlapped) {
    return realReadFile(h, buffer, count < kt::kInsideReadMost ? count : kt::kInsideReadMost, got, overlapped);
}

bool ShortReads() { return Hook("kernel32.dll", "ReadFile", &ShortReadFile, realReadFile); }

// Asked through the hook, so between two messages: never inside a paint.
bool ReadObjects(kt::InsideAnswer& out) {
    if (!g_patched) return false;
    for (int k = 0; k < kt::kInsideObjectKinds; ++k) out.objects[k] = g_total[k];
    return true;
}

}  // namespace

// The journal's view of posted and input messages, as the thread takes them.
extern "C" __declspec(dllexport) LRESULT CALLBACK KeInsideTaken(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        Note(m->hwnd, m->message, m->wParam);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK KeInside(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
        static const UINT ask = RegisterWindowMessageW(kt::kInsideName);
        kt::InsideShared* shared = Shared();
        if (shared && m->message == ask) {
            kt::InsideAnswer& out = shared->answer;
            std::memset(&out, 0, sizeof(out));
            if (m->wParam == kt::kFont) ReadFont(m->hwnd, out);
            else if (m->wParam == kt::kWatchOpens) out.ok = WatchOpens();
            else if (m->wParam == kt::kQueued) {
                // Sent messages, this question among them, go before the
                // queue; what is left waits behind it.
                out.queued = HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_HOTKEY));
                out.ok = 1;
            }
            else if (m->wParam == kt::kWatchObjects) out.ok = WatchObjects();
            else if (m->wParam == kt::kObjectsHeld) out.ok = ReadObjects(out);
            else if (m->wParam == kt::kFailBlit) out.ok = FailBlit();
            else if (m->wParam == kt::kShortReads) out.ok = ShortReads();
            else if (m->wParam == kt::kFailFont) out.ok = FailFont();
            else ReadIcon(m->hwnd, static_cast<int>(m->wParam), out);
        } else if (shared && m->message == WM_SETREDRAW && m->hwnd == shared->watched) {
            ++shared->redraws;
            shared->lastRedraw = static_cast<int>(m->wParam);
        } else {
            Note(m->hwnd, m->message, m->wParam);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// --- the program's surroundings as an older Windows (kVariantName)
namespace {

kt::VariantShared* VariantShared() {
    static kt::VariantShared* shared = [] {
        HANDLE map = OpenFileMappingW(FILE_MAP_WRITE, FALSE, kt::kVariantName);
        void* view = map ? MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, sizeof(kt::VariantShared)) : nullptr;
        return static_cast<kt::VariantShared*>(view);
    }();
    return shared;
}

// The per-monitor functions that came with Windows 10 (user32, uxtheme),
// hidden from both older systems.
const char* const kWindows10Only[] = {
    "GetDpiForWindow", "GetDpiForSystem", "GetSystemDpiForProcess", "AdjustWindowRectExForDpi",
    "GetSystemMetricsForDpi", "SystemParametersInfoForDpi", "EnableNonClientDpiScaling",
    "SetThreadDpiAwarenessContext", "GetThreadDpiAwarenessContext", "GetWindowDpiAwarenessContext",
    "GetAwarenessFromDpiAwarenessContext", "GetDpiFromDpiAwarenessContext", "AreDpiAwarenessContextsEqual",
    "IsValidDpiAwarenessContext", "SetProcessDpiAwarenessContext", "GetDpiAwarenessContextForProcess",
    "SetThreadDpiHostingBehavior", "GetThreadDpiHostingBehavior", "GetWindowDpiHostingBehavior",
    "OpenThemeDataForDpi",
};
// Those of Windows 8.1, hidden from Windows 7 alone, which also has no shcore.dll.
const char* const kWindows81Only[] = {
    "GetDpiForMonitor", "GetProcessDpiAwareness", "SetProcessDpiAwareness", "GetScaleFactorForMonitor",
    "GetDpiForShellUIComponent", "LogicalToPhysicalPointForPerMonitorDPI", "PhysicalToLogicalPointForPerMonitorDPI",
};

bool HiddenFunction(const char* name) {
    const kt::VariantShared* v = VariantShared();
    for (const char* n : kWindows10Only)
        if (std::strcmp(n, name) == 0) return true;
    if (v->variant == kt::kAsWindows7)
        for (const char* n : kWindows81Only)
            if (std::strcmp(n, name) == 0) return true;
    return false;
}

bool HiddenModule(const char* name) {
    return VariantShared()->variant == kt::kAsWindows7 &&
           (lstrcmpiA(name, "shcore.dll") == 0 || lstrcmpiA(name, "shcore") == 0);
}

void NoteAsked(const char* name, bool module, bool found) {
    kt::VariantShared* v = VariantShared();
    int i = 0;
    while (i < v->count && !(v->names[i].module == module && lstrcmpiA(v->names[i].name, name) == 0)) ++i;
    if (i == v->count) {
        if (i == kt::kVariantNamesMax) return;
        lstrcpynA(v->names[i].name, name, sizeof(v->names[i].name));
        v->names[i].module = module;
        ++v->count;
    }
    ++v->names[i].asked;
    if (found) ++v->names[i].found;
}

using GetProcAddressFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);
using LoadLibraryWFn = HMODULE(WINAPI*)(LPCWSTR);
using LoadLibraryAFn = HMODULE(WINAPI*)(LPCSTR);
using LoadLibraryExWFn = HMODULE(WINAPI*)(LPCWSTR, HANDLE, DWORD);
using LoadLibraryExAFn = HMODULE(WINAPI*)(LPCSTR, HANDLE, DWORD);
using GetModuleHandleExWFn = BOOL(WINAPI*)(DWORD, LPCWSTR, HMODULE*);
using GetModuleHandleExAFn = BOOL(WINAPI*)(DWORD, LPCSTR, HMODULE*);
GetProcAddressFn realGetProcAddress;
LoadLibraryWFn realLoadLibraryW, realGetModuleHandleW;
LoadLibraryAFn realLoadLibraryA, realGetModuleHandleA;
LoadLibraryExWFn realLoadLibraryExW;
LoadLibraryExAFn realLoadLibraryExA;
GetModuleHandleExWFn realGetModuleHandleExW;
GetModuleHandleExAFn realGetModuleHandleExA;

FARPROC WINAPI AsGetProcAddress(HMODULE module, LPCSTR name) {
    if (IS_INTRESOURCE(name)) return realGetProcAddress(module, name);
    FARPROC f = nullptr;
    if (HiddenFunction(name)) SetLastError(ERROR_PROC_NOT_FOUND);
    else f = realGetProcAddress(module, name);
    NoteAsked(name, false, f != nullptr);
    return f;
}

// Whether the DLL named so stays hidden; if not, the real call answers.
// Either way the question is noted.
template <class Char, class Call>
HMODULE AskModule(const Char* path, Call real) {
    if (!path) return real();
    char name[48];
    int n = 0;
    const Char* base = path;
    for (const Char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    for (; base[n] && n < 47; ++n) name[n] = base[n] > 0 && base[n] < 128 ? static_cast<char>(base[n]) : '?';
    name[n] = '\0';
    if (HiddenModule(name)) {
        NoteAsked(name, true, false);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    HMODULE m = real();
    NoteAsked(name, true, m != nullptr);
    return m;
}

HMODULE WINAPI AsLoadLibraryW(LPCWSTR name) {
    return AskModule(name, [&] { return realLoadLibraryW(name); });
}
HMODULE WINAPI AsLoadLibraryA(LPCSTR name) {
    return AskModule(name, [&] { return realLoadLibraryA(name); });
}
HMODULE WINAPI AsLoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
    return AskModule(name, [&] { return realLoadLibraryExW(name, file, flags); });
}
HMODULE WINAPI AsLoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) {
    return AskModule(name, [&] { return realLoadLibraryExA(name, file, flags); });
}
HMODULE WINAPI AsGetModuleHandleW(LPCWSTR name) {
    return AskModule(name, [&] { return realGetModuleHandleW(name); });
}
HMODULE WINAPI AsGetModuleHandleA(LPCSTR name) {
    return AskModule(name, [&] { return realGetModuleHandleA(name); });
}
BOOL WINAPI AsGetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* out) {
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) return realGetModuleHandleExW(flags, name, out);
    const HMODULE m = AskModule(name, [&] { HMODULE h = nullptr; return realGetModuleHandleExW(flags, name, &h) ? h : nullptr; });
    if (out) *out = m;
    return m != nullptr;
}
BOOL WINAPI AsGetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* out) {
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) return realGetModuleHandleExA(flags, name, out);
    const HMODULE m = AskModule(name, [&] { HMODULE h = nullptr; return realGetModuleHandleExA(flags, name, &h) ? h : nullptr; });
    if (out) *out = m;
    return m != nullptr;
}

// Puts the replacement into the slot, keeping what it held; false when the
// program does not import the function.
template <class F>
bool TakeSlot(const char* name, F replacement, F& real) {
    void** slot = NamedImportSlot("kernel32.dll", name);
    if (!slot) return false;
    // The function itself, not the slot's word: that is only an address
    // once the loader has filled the slot.
    real = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
    return real && Redirect(slot, reinterpret_cast<void*>(replacement));
}

// Run as the library is loaded: only into the program the driver started
// in a variant, before that program's own code runs.
void EnterVariant() {
    kt::VariantShared* v = VariantShared();
    if (!v || v->pid != GetCurrentProcessId() || v->variant == kt::kAsWindows10) return;
    if (!TakeSlot("GetProcAddress", &AsGetProcAddress, realGetProcAddress)) {
        v->slots = -1;
        return;
    }
    v->slots = 1 + TakeSlot("LoadLibraryW", &AsLoadLibraryW, realLoadLibraryW) +
               TakeSlot("LoadLibraryA", &AsLoadLibraryA, realLoadLibraryA) +
               TakeSlot("LoadLibraryExW", &AsLoadLibraryExW, realLoadLibraryExW) +
               TakeSlot("LoadLibraryExA", &AsLoadLibraryExA, realLoadLibraryExA) +
               TakeSlot("GetModuleHandleW", &AsGetModuleHandleW, realGetModuleHandleW) +
               TakeSlot("GetModuleHandleA", &AsGetModuleHandleA, realGetModuleHandleA) +
               TakeSlot("GetModuleHandleExW", &AsGetModuleHandleExW, realGetModuleHandleExW) +
               TakeSlot("GetModuleHandleExA", &AsGetModuleHandleExA, realGetModuleHandleExA);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) EnterVariant();
    return TRUE;
}
