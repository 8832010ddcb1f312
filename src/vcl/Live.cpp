/*
 * Frees held GDI objects, icons and kernel handles, skipping empty owners.
 */
#include "Live.h"

void TGdiObject::Reset(HGDIOBJ object) {
    if (object_) DeleteObject(object_);
    object_ = object;
}

TIconHandle::~TIconHandle() {
    if (icon_) DestroyIcon(icon_);
}

TKernelHandle::~TKernelHandle() {
    // Neither null nor INVALID_HANDLE_VALUE is closed.
    if (Valid()) CloseHandle(handle_);
}
