/*
 * Counts system objects as their owners take them and uncounts them only once Windows confirms the
 * release.
 */
#include "Live.h"

#ifdef KE_TEST_HOOKS
namespace {
// Indexed by TLive, so a new kind needs another slot.
long g_live[3];
}

void CountLive(TLive kind, int change) { g_live[static_cast<int>(kind)] += change; }
long LiveCount(TLive kind) { return g_live[static_cast<int>(kind)]; }
#endif

TGdiObject::TGdiObject(HGDIOBJ object) : object_(object) {
    if (object_) CountLive(TLive::GdiObjects, +1);
}

TGdiObject::~TGdiObject() { Reset(nullptr); }

void TGdiObject::Reset(HGDIOBJ object) {
    // A failed delete stays in the count, though the handle is then overwritten.
    if (object_ && DeleteObject(object_)) CountLive(TLive::GdiObjects, -1);
    object_ = object;
    if (object_) CountLive(TLive::GdiObjects, +1);
}

TKernelHandle::TKernelHandle(HANDLE handle) : handle_(handle) {
    if (Valid()) CountLive(TLive::KernelHandles, +1);
}

TKernelHandle::~TKernelHandle() {
    if (Valid() && CloseHandle(handle_)) CountLive(TLive::KernelHandles, -1);
}
