// The owners of the system objects the layer holds, and, in the test build,
// counts of those objects, so that a leak shows as a number that grows.
#pragma once

#include <windows.h>

enum class TLive { Windows, GdiObjects, KernelHandles };

#ifdef KE_TEST_HOOKS
void CountLive(TLive kind, int change);
long LiveCount(TLive kind);
#else
inline void CountLive(TLive, int) {}
#endif

// Owns one GDI object (font, brush) and deletes it once.
class TGdiObject {
public:
    TGdiObject() = default;
    explicit TGdiObject(HGDIOBJ object);
    ~TGdiObject();
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    HGDIOBJ Get() const { return object_; }
    void Reset(HGDIOBJ object);

private:
    HGDIOBJ object_ = nullptr;
};

// Owns one kernel handle and closes it once.
class TKernelHandle {
public:
    explicit TKernelHandle(HANDLE handle);
    ~TKernelHandle();
    TKernelHandle(const TKernelHandle&) = delete;
    TKernelHandle& operator=(const TKernelHandle&) = delete;
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};
