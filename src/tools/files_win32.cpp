/*
 * Does kecheck's file and console work through Win32: turns names between UTF-8 and the system's
 * UTF-16, reads a document into memory, asks whether it can be written, follows a link, and
 * replaces a file by way of a temporary one. File calls get their paths from SystemPath, while
 * messages are built from the path as given. Failures come back as a status, a bool, a text or an
 * empty path, with the system's reason worded by Error. A conversion calls WhyNotWritable, then
 * ReplacedFile, then ReplaceAtomically for the backup and again for the document. Nothing is
 * remembered between calls.
 */
#include <windows.h>

#include <string>

#include "core/document.h"
#include "files.h"

namespace kecheck {

namespace {

std::string Utf8(std::wstring_view text) {
    // The conversion call treats a length of 0 as an error, so empty text never reaches it.
    if (text.empty()) return {};
    // The first call, given no buffer, only counts the bytes; the second fills them in. The length
    // is passed, so no terminator is counted: one UTF-16 unit for U+017E gives n = 2.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    // The same two steps the other way: the two bytes C5 BE give n = 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The system's message for an error code, in English where it has one. The
// code is read (GetLastError) right after the call that failed, before any
// other call, a message's own parts among them, can change it.
std::string Error(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system makes the buffer and stores its address through the cast
    // pointer, so LocalFree must release it. IGNORE_INSERTS leaves marks such as %1 alone, since
    // no arguments are passed for them.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Language 0 lets the system pick from the languages it has.
    if (n == 0)
        n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // With no message in either try, code 5 would read "error 5".
    std::wstring message = n ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    // System messages end in a full stop and a line break; without them the callers can set the
    // text in brackets or go on after it.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return Utf8(message);
}

void Write(DWORD which, std::string_view text) {
    const HANDLE h = GetStdHandle(which);
    DWORD mode, written;
    // This succeeds on a console only; output sent to a file or a pipe fails it and gets the UTF-8
    // bytes as they are.
    if (GetConsoleMode(h, &mode)) {
        // A console shows UTF-16 whatever its code page.
        const std::wstring wide = Wide(text);
        WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    while (!text.empty()) {
        // One call may take only part of the text, so the loop offers the rest again. A failure or
        // no progress drops what is left, or the loop would not end.
        if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

// The path handed to the system, as the viewer opens its documents: one of
// MAX_PATH or more made whole and put in the "\\?\" form, which Windows opens
// at any length whatever its long-path setting. Messages show the path as
// given.
std::wstring SystemPath(const Path& path) {
    if (path.rfind(L"\\\\?\\", 0) == 0) return path;
    // Without a buffer the call returns the size with the terminator, with one the length without
    // it: for C:\a first 5, then 4. So n >= size means that the path did not fit.
    std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD n = full.empty() ? 0 : GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    // A short path goes back as given, even a relative one, not in its full form.
    if (full.size() < ke::kMaxPathChars) return path;
    const std::u16string form = ke::LongPathForm(std::u16string(full.begin(), full.end()));
    return std::wstring(form.begin(), form.end());
}

}  // namespace

Path Join(const Path& folder, std::string_view name) {
    // After a colon no backslash is added, as it would change the meaning: "C:" means the current
    // folder on that drive, "C:\" its root.
    const bool separated = folder.empty() || (folder.back() == L'\\' || folder.back() == L'/' || folder.back() == L':');
    return folder + (separated ? L"" : L"\\") + Wide(name);
}

Path FromUtf8(std::string_view text) { return Wide(text); }
std::string Shown(const Path& path) { return Utf8(path); }

bool IsReadableFolder(const Path& folder, std::string& error) {
    WIN32_FIND_DATAW data;
    // Listing is the test: it fails for a missing folder, for a plain file and where listing is
    // denied. The entry found is not used.
    const HANDLE h = FindFirstFileW(SystemPath(Join(folder, "*")).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        error = Error(GetLastError());
        return false;
    }
    FindClose(h);
    return true;
}

ReadStatus ReadDocument(const Path& path, std::string& bytes, unsigned long long& size, std::string& error) {
    const std::wstring file = SystemPath(path);
    // Asked before the open, because CreateFileW refuses a folder with "access denied", which
    // would come out as Failed.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "not a file";
        return ReadStatus::NotAFile;
    }
    // Shared as the viewer shares it: others may read, not write.
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = Error(code);
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ReadStatus::Missing
                                                                            : ReadStatus::Failed;
    }
    // A device name such as NUL opens well but is no document.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        error = "not a file";
        return ReadStatus::NotAFile;
    }
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(h, &fileSize)) {
        error = Error(GetLastError());
        CloseHandle(h);
        return ReadStatus::Failed;
    }
    size = static_cast<unsigned long long>(fileSize.QuadPart);
    // size keeps the file's full length, while bytes holds only as much as BytesToRead allows, so
    // the two can differ.
    bytes.assign(static_cast<size_t>(ke::BytesToRead(size)), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(h, bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n, nullptr)) {
            error = Error(GetLastError());
            CloseHandle(h);
            return ReadStatus::Failed;
        }
        // A successful read of 0 bytes is the end of the file; the resize below then cuts off the
        // unfilled tail.
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    CloseHandle(h);
    return ReadStatus::Ok;
}

// The read-only attribute, as Explorer and editors show it; and the file's
// own access list, which an open for writing asks without changing a byte.
std::string WhyNotWritable(const Path& path) {
    const std::wstring file = SystemPath(path);
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return "the file cannot be looked at (" + Error(code) + ")";
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) return "the file is read-only";
    // OPEN_EXISTING neither creates nor empties the file, and the handle is closed unused. An
    // empty result means that it can be written.
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return code == ERROR_ACCESS_DENIED ? "the file is not writable for you"
                                           : "the file cannot be written (" + Error(code) + ")";
    }
    CloseHandle(h);
    return {};
}

// Written through a symbolic link, into the file it leads to, as on Linux.
Path ReplacedFile(const Path& document, std::string& error) {
    const std::wstring file = SystemPath(document);
    const DWORD attributes = GetFileAttributesW(file.c_str());
    // An ordinary or missing file is its own target, and error stays empty.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return document;
    // Access 0 asks for no right to the contents, and without FILE_FLAG_OPEN_REPARSE_POINT the
    // open goes through the link to its target.
    const HANDLE h = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = "cannot follow the link: " + Error(code);
        return {};
    }
    // Sized, then filled, as in SystemPath. The name comes back with the "\\?\" prefix, which
    // SystemPath later passes on untouched.
    std::wstring target(GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS), L'\0');
    const DWORD n = target.empty() ? 0
                                   : GetFinalPathNameByHandleW(h, target.data(), static_cast<DWORD>(target.size()),
                                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= target.size()) {
        const DWORD code = n == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;  // it grew meanwhile
        error = "cannot follow the link: " + Error(code);
    }
    CloseHandle(h);
    // error decides here, so it must be empty when the function is called.
    if (!error.empty()) return {};
    target.resize(n);
    return target;
}

// ReplaceFileW keeps what the replaced file had: its attributes, its access
// list, its creation time. A file made new (the first .bak) gets like's
// attributes, and the folder's access list as any new file there does.
bool ReplaceAtomically(const Path& target, std::string_view bytes, const Path& like, std::string& error) {
    // In the target's own folder, so that the rename stays on one volume; the process id keeps two
    // runs apart.
    const Path temp = target + L".kecheck-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    const std::wstring systemTarget = SystemPath(target), systemTemp = SystemPath(temp);
    const DWORD likeAttributes = GetFileAttributesW(SystemPath(like).c_str());
    const DWORD kept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // Bits outside kept, read-only among them, are dropped: read-only plus archive gives archive
    // alone. With none left it is NORMAL, which is valid only by itself.
    const DWORD attributes = likeAttributes == INVALID_FILE_ATTRIBUTES || !(likeAttributes & kept)
                                 ? FILE_ATTRIBUTE_NORMAL
                                 : likeAttributes & kept;
    const HANDLE h =
        CreateFileW(systemTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = "cannot create " + Utf8(temp) + ": " + Error(code);
        return false;
    }
    bool ok = true;
    for (std::string_view rest = bytes; ok && !rest.empty();) {
        DWORD written = 0;
        ok = WriteFile(h, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) && written > 0;
        rest.remove_prefix(written);
    }
    // Flushed before the rename, so that the target's name is not given to contents still waiting
    // in the cache.
    ok = ok && FlushFileBuffers(h);
    if (!ok) {
        const DWORD code = GetLastError();
        error = "cannot write " + Utf8(temp) + ": " + Error(code);
    }
    // Closed before the rename: the handle shares nothing, so the file could not be moved while it
    // is open.
    CloseHandle(h);
    if (ok) {
        // ReplaceFileW needs a file to replace; a first .bak has none and is moved into place.
        const bool exists = GetFileAttributesW(systemTarget.c_str()) != INVALID_FILE_ATTRIBUTES;
        ok = exists ? ReplaceFileW(systemTarget.c_str(), systemTemp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                   nullptr, nullptr)
                    : MoveFileExW(systemTemp.c_str(), systemTarget.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!ok) {
            const DWORD code = GetLastError();
            error = "cannot rename " + Utf8(temp) + " to " + Utf8(target) + ": " + Error(code);
        }
    }
    if (!ok) DeleteFileW(systemTemp.c_str());
    return ok;
}

void WriteOut(std::string_view text) { Write(STD_OUTPUT_HANDLE, text); }
void WriteErr(std::string_view text) { Write(STD_ERROR_HANDLE, text); }

}  // namespace kecheck
