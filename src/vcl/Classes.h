// Component ownership, events, string lists and file streams.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Live.h"
#include "SysUtils.h"
#include "core/document.h"

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// TComponent owns the components it adopts, and names them.
class TComponent : public TObject {
public:
    AnsiString Name;

    // Takes ownership; the component lives until its owner is destroyed.
    template <class T>
    T* Adopt(std::unique_ptr<T> component) {
        T* raw = component.get();
        components_.push_back(std::move(component));
        return raw;
    }
    TComponent* FindComponent(const AnsiString& name) const;

private:
    std::vector<std::unique_ptr<TComponent>> components_;
};

// A text made of lines, set as one piece.
class TStrings : public TObject {
public:
    // Reads a whole Windows-1250 text file and makes what the text area
    // shows of it the text: line breaks CR LF, nothing after a NUL. Raises
    // EFOpenError if the file cannot be opened or read, EInvalidOperation if
    // its text is too large to hold.
    void LoadFromFile(const String& FileName);
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

protected:
    // Makes the document's text the whole text, unless it holds that already.
    // Raises EInvalidOperation if it cannot be held.
    virtual void SetDocumentText(const ke::DocumentText& document) = 0;
};

// Read access to one file, others may read it meanwhile but not write it;
// closed when the stream goes. Every failure is the open failure, naming the
// file.
class TFileStream : public TObject {
public:
    explicit TFileStream(const String& FileName);
    unsigned long long Size() const;
    // Reads count bytes, or fewer if the file ends sooner; returns how many
    // arrived.
    size_t Read(char* buffer, size_t count);

private:
    [[noreturn]] void Fail() const;

    String fileName_;
    TKernelHandle file_;
};
