#pragma once
// Callbacks through which an engine hosted by a view (menu bar, button bar, hot-key control,
// password box) reaches its view: each takes the view as its context.
#include "ui/view/UView.h"

namespace UViewRelay {
void Invalidate(void* view, const SRect* rect);
void GetOrigin(void* view, i32* x, i32* y);
// Sends the engine's message on as the view's own (sender and id the view's, the rest as given);
// nothing once the view is gone.
void Forward(void* view, SViewMessage* message);
}  // namespace UViewRelay
