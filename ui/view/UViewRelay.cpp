/*
 * Casts the context pointer an engine holds back to its view and passes the call on; a forwarded
 * message is copied first, so the engine's own stays unchanged.
 */
#include "ui/view/UViewRelay.h"

namespace UViewRelay {

void Invalidate(void* view, const SRect* rect) { UView::InvalidateRect(static_cast<SView*>(view), rect); }

void GetOrigin(void* view, i32* x, i32* y) { UView::GetOrigin(static_cast<SView*>(view), x, y); }

void Forward(void* view, SViewMessage* message) {
    SView* v = static_cast<SView*>(view);
    if (v->magic != kViewMagic) return;
    SViewMessage m = *message;
    m.sender = uptr(v);
    m.senderId = v->viewId;
    UView::SendMessageRecord(v, &m);
}

}  // namespace UViewRelay
