// The little of the file system that kecheck needs, for Linux and Windows.
// Paths are the system's own strings (wide on Windows); texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kecheck {

#ifdef _WIN32
using Path = std::wstring;
#else
using Path = std::string;
#endif

Path FromUtf8(std::string_view text);
std::string Shown(const Path& path);  // UTF-8, for messages
Path Join(const Path& folder, std::string_view name);

// An error is the system's own text.
bool IsReadableFolder(const Path& folder, std::string& error);

enum class ReadStatus { Ok, Missing, NotAFile, Failed };
// Reads a document as the viewer does: its size, and as many of its bytes as
// ke::BytesToRead gives for that size (fewer if it ends sooner).
ReadStatus ReadDocument(const Path& path, std::string& bytes, unsigned long long& size, std::string& error);

// A file whose read-only attribute or mode is set: --fix leaves it alone.
bool IsReadOnly(const Path& path);

// Writes bytes to a temporary file beside target, flushes it to the disk and
// renames it over target, so target holds either its old or its new bytes.
bool ReplaceAtomically(const Path& target, std::string_view bytes, std::string& error);

void WriteOut(std::string_view text);
void WriteErr(std::string_view text);

}  // namespace kecheck
