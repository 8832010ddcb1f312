// Component ownership, events, string lists and file streams.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Live.h"
#include "SysUtils.h"

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// TComponent owns the components created with it as owner, and names them.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner) : Owner_(Owner) {}
    TComponent* Owner() const { return Owner_; }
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
    TComponent* Owner_;
    std::vector<std::unique_ptr<TComponent>> components_;
};

// A text made of lines, read and written as one piece.
class TStrings : public TObject {
public:
    virtual AnsiString Text() const = 0;
    // Replaces the whole text. Raises EInvalidOperation if it cannot be held.
    virtual void SetText(const AnsiString& text) = 0;
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

    // Reads a whole Windows-1250 text file, normalises its line breaks to
    // CR LF and makes it the text. Raises EFOpenError if the file cannot be
    // opened, EInvalidOperation if it is too large to hold.
    void LoadFromFile(const String& FileName);
};

// Read access to one file, others may read it meanwhile but not write it;
// closed when the stream goes.
class TFileStream : public TObject {
public:
    explicit TFileStream(const String& FileName);
    unsigned long long Size() const;
    // One read of up to count bytes; returns how many arrived.
    size_t Read(char* buffer, size_t count);

private:
    TKernelHandle file_;
};
