// keinside.dll: reads, from inside the program, what Wine will not tell
// another process: a window's font and its icons, the paths the program
// opens files by, and the GDI and USER objects it makes and frees (Wine
// answers GetGuiResources with 0). The driver hooks it into
// the program's thread (WH_CALLWNDPROC) and sends the window the message
// "KeTestInside"; the answer goes into the driver's shared memory.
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

// The program file's import slot that holds this function, or nullptr.
void** ImportSlot(void* function) {
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d)
        for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); slot->u1.Function; ++slot)
            if (reinterpret_cast<void*>(slot->u1.Function) == function) return reinterpret_cast<void**>(&slot->u1.Function);
    return nullptr;
}

// The program's own CreateFileW calls go through NotedCreateFile from now on.
// This library then stays loaded with the program, hook or not.
bool WatchOpens() {
    if (!Shared()) return false;
    Shared()->opens = 0;
    Shared()->opened[0] = L'\0';
    if (realCreateFile) return true;
    void* real = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateFileW"));
    void** slot = real ? ImportSlot(real) : nullptr;
    HMODULE self = nullptr;
    if (!slot || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                     reinterpret_cast<LPCWSTR>(&NotedCreateFile), &self))
        return false;
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old)) return false;
    realCreateFile = reinterpret_cast<CreateFileFn>(real);
    *slot = reinterpret_cast<void*>(&NotedCreateFile);
    VirtualProtect(slot, sizeof(*slot), old, &old);
    return true;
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
    KE_ENTRY(DestroyCursor),      KE_ENTRY(DestroyMenu),
};
#undef KE_ENTRY

// The counted function for an import of user32 or gdi32 by that name.
const Counted* CountedFor(const char* dll, const char* name) {
    if (lstrcmpiA(dll, "user32.dll") != 0 && lstrcmpiA(dll, "gdi32.dll") != 0) return nullptr;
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
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return false;
    int found = 0;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (!d->OriginalFirstThunk) continue;  // no names to go by
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            const Counted* c = CountedFor(dll, reinterpret_cast<const char*>(byName->Name));
            if (!c) continue;
            void** at = reinterpret_cast<void**>(&slot->u1.Function);
            DWORD old = 0;
            if (!VirtualProtect(at, sizeof(*at), PAGE_READWRITE, &old)) return false;
            *c->real = *at;
            *at = c->counted;
            VirtualProtect(at, sizeof(*at), old, &old);
            ++found;
        }
    }
    g_patched = found > 0;
    return g_patched;
}

// Asked through the hook, so between two messages: never inside a paint.
bool ReadObjects(kt::InsideAnswer& out) {
    if (!g_patched) return false;
    for (int k = 0; k < kt::kInsideObjectKinds; ++k) out.objects[k] = g_total[k];
    return true;
}

}  // namespace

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
            else if (m->wParam == kt::kWatchObjects) out.ok = WatchObjects();
            else if (m->wParam == kt::kObjectsHeld) out.ok = ReadObjects(out);
            else ReadIcon(m->hwnd, static_cast<int>(m->wParam), out);
        } else if (shared && m->message == WM_SETREDRAW && m->hwnd == shared->watched) {
            ++shared->redraws;
            shared->lastRedraw = static_cast<int>(m->wParam);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
