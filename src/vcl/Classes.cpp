#include "Classes.h"

#include <new>

#include "core/document.h"
#include "core/text.h"

namespace {

HANDLE OpenForReading(const String& fileName) {
    // Existing files only, read only, others may read but not write. A path
    // of MAX_PATH or more opens only in its "\\?\" form, whatever the
    // manifest says to a Windows whose long paths are off.
    const String path = FromUtf16(ke::LongPathForm(ToUtf16(fileName)));
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    for (const auto& c : components_)
        if (c->Name == name) return c.get();
    return nullptr;
}

TFileStream::TFileStream(const String& FileName) : fileName_(FileName), file_(OpenForReading(FileName)) {
    // A folder in the file's place must fail too, whatever the system's
    // CreateFile makes of it. The basic information alone: Wine takes a
    // millisecond for the volume's serial number that the full one carries.
    FILE_BASIC_INFO info;
    if (!file_.Valid() || !GetFileInformationByHandleEx(file_.Get(), FileBasicInfo, &info, sizeof(info)) ||
        (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        Fail();
}

void TFileStream::Fail() const { throw EFOpenError(FromAnsi(SFOpenError) + fileName_); }

unsigned long long TFileStream::Size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_.Get(), &size)) Fail();
    return static_cast<unsigned long long>(size.QuadPart);
}

// One ReadFile may give fewer bytes than asked with no error (a pipe, a
// share), so it reads on until a read gives none: that is the file's end (a
// file that shrank meanwhile). A read that fails (a bad sector, a share that
// went away, a lock) is a document that cannot be loaded, not a short one.
size_t TFileStream::Read(char* buffer, size_t count) {
    size_t got = 0;
    while (got < count) {
        DWORD n = 0;
        if (!ReadFile(file_.Get(), buffer + got, static_cast<DWORD>(count - got), &n, nullptr)) Fail();
        if (n == 0) break;
        got += n;
    }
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

    ke::DocumentText document;
    try {
        // Anything past the ceiling is refused whatever it holds.
        const unsigned long long size = ke::BytesToRead(stream.Size());
        AnsiString bytes(static_cast<size_t>(size), '\0');
        bytes.resize(stream.Read(bytes.data(), bytes.size()));  // a file that shrank shows what arrived
        document = ke::ShownText(bytes);
    } catch (const std::bad_alloc&) {
        throw EInvalidOperation(SMemoCapacity);
    }
    if (document.refusal != ke::Refusal::None) throw EInvalidOperation(SMemoCapacity);
    SetDocumentText(document);
}
