#include "SysUtils.h"

#include <windows.h>

#include "core/text.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

String FromAnsi(const AnsiString& text) {
    std::u16string wide = ke::DecodeCp1250(text);
    return String(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

AnsiString ToAnsi(const String& text) {
    return ke::EncodeCp1250(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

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
