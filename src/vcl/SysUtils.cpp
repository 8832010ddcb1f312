#include "SysUtils.h"

#include <windows.h>

#include <new>

#include "core/text.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

String FromUtf16(std::u16string_view text) {
    return String(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

std::u16string ToUtf16(const String& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

String FromAnsi(const AnsiString& text) { return FromUtf16(ke::DecodeCp1250(text)); }

TCaughtFailure CaughtFailure() {
    try {
        throw;
    } catch (const Exception& e) {
        return {e.ClassName(), e.Message};
    } catch (const std::bad_alloc&) {
        return {"EOutOfMemory", L"Out of memory"};
    } catch (const std::exception& e) {
        return {"Exception", FromAnsi(e.what())};
    } catch (...) {
        return {"Exception", L"Unknown failure"};
    }
}

const char SFOpenError[] = "Cannot open file ";
const char SMemoCapacity[] = "Text exceeds memo capacity";

String GetCurrentDir() {
    // Ask for the size first: a directory longer than MAX_PATH exists on
    // systems with long paths enabled, and must not be cut short.
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    while (size != 0) {
        String dir(size, L'\0');
        DWORD got = GetCurrentDirectoryW(size, dir.data());
        if (got < size) {
            dir.resize(got);
            return dir;
        }
        size = got;  // it grew meanwhile
    }
    return String();
}

String ModuleFileName() {
    // A path longer than the buffer comes back cut, with the buffer's size.
    for (DWORD size = MAX_PATH;; size *= 2) {
        String name(size, L'\0');
        const DWORD got = GetModuleFileNameW(nullptr, name.data(), size);
        if (got < size || size >= 65536) {
            name.resize(got < size ? got : size);
            return name;
        }
    }
}
