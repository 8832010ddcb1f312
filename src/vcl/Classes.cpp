#include "Classes.h"

#include <new>

#include "core/text.h"

namespace {

const wchar_t kCannotOpen[] = L"Cannot open file ";

HANDLE OpenForReading(const String& fileName) {
    // Existing files only, read only, others may read but not write.
    return CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    for (const auto& c : components_)
        if (c->Name == name) return c.get();
    return nullptr;
}

TFileStream::TFileStream(const String& FileName)
    : file_(OpenForReading(FileName)) {
    // A folder in the file's place must fail too, whatever the system's
    // CreateFile makes of it.
    BY_HANDLE_FILE_INFORMATION info;
    if (!file_.Valid() || !GetFileInformationByHandle(file_.Get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw EFOpenError(kCannotOpen + FileName);
}

unsigned long long TFileStream::Size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_.Get(), &size)) return 0;
    return static_cast<unsigned long long>(size.QuadPart);
}

size_t TFileStream::Read(char* buffer, size_t count) {
    DWORD got = 0;
    if (!ReadFile(file_.Get(), buffer, static_cast<DWORD>(count), &got, nullptr)) return 0;
    return got;
}

namespace {

// Drawing stays off for the length of a load, and comes back on however the
// load ends.
class TUpdateGuard {
public:
    explicit TUpdateGuard(TStrings& s) : s_(s) { s_.BeginUpdate(); }
    ~TUpdateGuard() { s_.EndUpdate(); }

private:
    TStrings& s_;
};

}  // namespace

void TStrings::LoadFromFile(const String& FileName) {
    TFileStream stream(FileName);
    TUpdateGuard update(*this);

    const unsigned long long size = stream.Size();
    if (size > ke::kMaxDocumentBytes) throw EInvalidOperation(SMemoCapacity);

    AnsiString text;
    try {
        text.resize(static_cast<size_t>(size));
        text.resize(stream.Read(text.data(), text.size()));  // a short read shows what arrived
        text = ke::NormalizeLineBreaks(text);
    } catch (const std::bad_alloc&) {
        throw EInvalidOperation(SMemoCapacity);
    }
    SetText(text);
}
