#include <windows.h>

#include "core/document.h"
#include "files.h"

namespace kecheck {

namespace {

std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The system's message for an error, in English where it has one.
std::string Error(DWORD code = GetLastError()) {
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0)
        n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return Utf8(message);
}

void Write(DWORD which, std::string_view text) {
    const HANDLE h = GetStdHandle(which);
    DWORD mode, written;
    if (GetConsoleMode(h, &mode)) {
        // A console shows UTF-16 whatever its code page.
        const std::wstring wide = Wide(text);
        WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    while (!text.empty()) {
        if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

}  // namespace

Path Join(const Path& folder, std::string_view name) {
    const bool separated = folder.empty() || (folder.back() == L'\\' || folder.back() == L'/' || folder.back() == L':');
    return folder + (separated ? L"" : L"\\") + Wide(name);
}

Path FromUtf8(std::string_view text) { return Wide(text); }
std::string Shown(const Path& path) { return Utf8(path); }

bool IsReadableFolder(const Path& folder, std::string& error) {
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW(Join(folder, "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        error = Error();
        return false;
    }
    FindClose(h);
    return true;
}

ReadStatus ReadDocument(const Path& path, std::string& bytes, unsigned long long& size, std::string& error) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "not a file";
        return ReadStatus::NotAFile;
    }
    // Shared as the viewer shares it: others may read, not write.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = Error(code);
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ReadStatus::Missing
                                                                            : ReadStatus::Failed;
    }
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(h, &fileSize)) {
        error = Error();
        CloseHandle(h);
        return ReadStatus::Failed;
    }
    size = static_cast<unsigned long long>(fileSize.QuadPart);
    bytes.assign(static_cast<size_t>(ke::BytesToRead(size)), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(h, bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n, nullptr)) {
            error = Error();
            CloseHandle(h);
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    CloseHandle(h);
    return ReadStatus::Ok;
}

bool IsReadOnly(const Path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool ReplaceAtomically(const Path& target, std::string_view bytes, std::string& error) {
    const Path temp = target + L".kecheck-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot create " + Utf8(temp) + ": " + Error();
        return false;
    }
    bool ok = true;
    for (std::string_view rest = bytes; ok && !rest.empty();) {
        DWORD written = 0;
        ok = WriteFile(h, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) && written > 0;
        rest.remove_prefix(written);
    }
    ok = ok && FlushFileBuffers(h);
    if (!ok) error = "cannot write " + Utf8(temp) + ": " + Error();
    CloseHandle(h);
    if (ok && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot rename " + Utf8(temp) + " to " + Utf8(target) + ": " + Error();
        ok = false;
    }
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

void WriteOut(std::string_view text) { Write(STD_OUTPUT_HANDLE, text); }
void WriteErr(std::string_view text) { Write(STD_ERROR_HANDLE, text); }

}  // namespace kecheck
