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
// ke::BytesToRead gives for that size, reading on while a read gives fewer
// than asked, until one gives none (the file ended sooner); a read that fails
// is Failed. Anything but a regular file (a folder, a FIFO, a device) is
// NotAFile at once, never waited on.
ReadStatus ReadDocument(const Path& path, std::string& bytes, unsigned long long& size, std::string& error);

// Why --fix must leave a document alone (read-only, or not the runner's to
// write), or empty when it may replace it.
std::string WhyNotWritable(const Path& path);

// The file that replacing a document writes: the document itself, or the
// file its symbolic link leads to (the link stays). Empty, with the error,
// when that cannot be told.
Path ReplacedFile(const Path& document, std::string& error);

// Writes bytes to a temporary file beside target, flushes it to the disk and
// renames it over target, so target holds either its old or its new bytes.
// The new file gets like's permissions, and its owner and group where the
// system allows; a group that cannot be kept stops it with nothing written.
bool ReplaceAtomically(const Path& target, std::string_view bytes, const Path& like, std::string& error);

void WriteOut(std::string_view text);
void WriteErr(std::string_view text);

}  // namespace kecheck
