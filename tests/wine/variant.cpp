// The program started in the surroundings of an older Windows (--as): what
// keinside.dll hides from it, and the proof that it did.
#include <windows.h>

#include <cstring>
#include <string>

#include "harness.h"
#include "inside.h"

namespace kt {

namespace {

VariantShared* Shared() {
    static VariantShared* shared = [] {
        HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(VariantShared),
                                        kVariantName);
        return static_cast<VariantShared*>(map ? MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr);
    }();
    return shared;
}

std::wstring InsidePath() {
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"keinside.dll";
}

const VariantName* Asked(const char* name, bool module) {
    const VariantShared* v = Shared();
    for (int i = 0; v && i < v->count; ++i)
        if (v->names[i].module == module && lstrcmpiA(v->names[i].name, name) == 0) return &v->names[i];
    return nullptr;
}

}  // namespace

const char* VariantLabel(int variant) {
    return variant == kAsWindows7 ? "win7" : variant == kAsWindows81 ? "win81" : "win10";
}

int ParseVariant(const std::wstring& name) {
    if (name == L"win7") return kAsWindows7;
    if (name == L"win81") return kAsWindows81;
    return -1;
}

// The process was made suspended; keinside.dll is loaded into it by a thread
// of its own, which the loader lets run first, so the library has taken
// over the program's import slots before the program's first instruction.
bool EnterVariant(const PROCESS_INFORMATION& pi) {
    VariantShared* v = Shared();
    if (!v) {
        Note("  no shared memory for the variant");
        return false;
    }
    std::memset(v, 0, sizeof(*v));
    v->pid = pi.dwProcessId;
    v->variant = opt.as;
    const std::wstring dll = InsidePath();
    const SIZE_T bytes = (dll.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(pi.hProcess, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    SIZE_T written = 0;
    if (!remote || !WriteProcessMemory(pi.hProcess, remote, dll.c_str(), bytes, &written) || written != bytes) {
        Note("  cannot write into the program, error " + Show((long long)GetLastError()));
        return false;
    }
    // kernel32 lies at one address in every process of a session.
    auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    HANDLE thread = CreateRemoteThread(pi.hProcess, nullptr, 0, load, remote, 0, nullptr);
    DWORD loaded = 0;
    const bool done = thread && WaitForSingleObject(thread, Scaled(20000)) == WAIT_OBJECT_0 &&
                      GetExitCodeThread(thread, &loaded) && loaded != 0;
    if (thread) CloseHandle(thread);
    VirtualFreeEx(pi.hProcess, remote, 0, MEM_RELEASE);
    if (!done || v->slots <= 0) {
        Note("  as " + std::string(VariantLabel(opt.as)) + ": keinside.dll " + (done ? "loaded" : "not loaded") +
             ", import slots taken " + Show((long long)v->slots));
        return false;
    }
    return true;
}

// What the program asked for and did not get, as the variant hides it. On
// both older systems it asks for GetDpiForWindow and AdjustWindowRectExForDpi
// and finds neither; as Windows 7 it asks for shcore.dll and does not get it,
// as Windows 8.1 it finds GetDpiForMonitor there.
void CheckVariant(std::source_location where) {
    if (opt.as == kAsWindows10) return;
    struct Want {
        const char* name;
        bool module, found;
    };
    const Want both[] = {{"GetDpiForWindow", false, false}, {"AdjustWindowRectExForDpi", false, false}};
    const Want win7[] = {{"shcore.dll", true, false}};
    const Want win81[] = {{"shcore.dll", true, true}, {"GetDpiForMonitor", false, true}};
    auto check = [&](const Want& w) {
        const VariantName* a = Asked(w.name, w.module);
        const int asked = a ? a->asked : 0, found = a ? a->found : 0;
        Note(std::string("  as ") + VariantLabel(opt.as) + ": " + w.name + " asked for " + Show((long long)asked) +
             " time(s), found " + Show((long long)found));
        const bool ok = asked > 0 && (w.found ? found == asked : found == 0);
        Check(ok, (std::string(w.name) + (w.found ? " asked for and found" : " asked for and not found")).c_str(),
              where.file_name(), int(where.line()));
    };
    for (const Want& w : both) check(w);
    if (opt.as == kAsWindows7)
        for (const Want& w : win7) check(w);
    else
        for (const Want& w : win81) check(w);
}

}  // namespace kt
