// keinside.dll: reads, from inside the program, what Wine will not tell
// another process: a window's font and its icons, the paths the program
// opens files by, whether input still waits in its queue, and a journal of
// the messages its thread handles. The driver hooks it into the program's
// thread (WH_CALLWNDPROC, and WH_GETMESSAGE for the journal) and sends the
// window the message "KeTestInside"; the answer goes into the driver's
// shared memory.
#include <windows.h>

#include <cstring>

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
