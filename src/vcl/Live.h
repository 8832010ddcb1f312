// The owners of the system objects the layer holds: each frees its object
// once, however the scope that made it ends.
#pragma once

#include <windows.h>

// Owns one GDI object (font, brush) and deletes it once.
class TGdiObject {
public:
    TGdiObject() = default;
    explicit TGdiObject(HGDIOBJ object) : object_(object) {}
    ~TGdiObject() { Reset(nullptr); }
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    HGDIOBJ Get() const { return object_; }
    void Reset(HGDIOBJ object);
    // Gives the object up, to another owner.
    HGDIOBJ Release() {
        HGDIOBJ object = object_;
        object_ = nullptr;
        return object;
    }

private:
    HGDIOBJ object_ = nullptr;
};

// Owns one icon of the program's own (not a shared one) and destroys it once.
class TIconHandle {
public:
    explicit TIconHandle(HICON icon) : icon_(icon) {}
    ~TIconHandle();
    TIconHandle(const TIconHandle&) = delete;
    TIconHandle& operator=(const TIconHandle&) = delete;
    HICON Get() const { return icon_; }

private:
    HICON icon_;
};

// Owns one kernel handle and closes it once.
class TKernelHandle {
public:
    explicit TKernelHandle(HANDLE handle) : handle_(handle) {}
    ~TKernelHandle();
    TKernelHandle(const TKernelHandle&) = delete;
    TKernelHandle& operator=(const TKernelHandle&) = delete;
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};
