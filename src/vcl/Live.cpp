#include "Live.h"

TLiveObjects& LiveObjects() {
    static TLiveObjects live;
    return live;
}

TGdiObject::TGdiObject(HGDIOBJ object) : object_(object) {
    if (object_) ++LiveObjects().GdiObjects;
}

TGdiObject::~TGdiObject() { Reset(nullptr); }

void TGdiObject::Reset(HGDIOBJ object) {
    if (object_ && DeleteObject(object_)) --LiveObjects().GdiObjects;
    object_ = object;
    if (object_) ++LiveObjects().GdiObjects;
}

TKernelHandle::TKernelHandle(HANDLE handle) : handle_(handle) {
    if (Valid()) ++LiveObjects().KernelHandles;
}

TKernelHandle::~TKernelHandle() {
    if (Valid() && CloseHandle(handle_)) --LiveObjects().KernelHandles;
}
