/*
 * Tracks a mouse press across two fields: view->state holds the facts (buttons held, pointer
 * over), view->classFlags the look derived from them. Press, Leave, Enter and Release move between
 * the looks, and each change invalidates the view and, except for a release off the view, reports
 * a code to the appearance hook. The last code is kept in one variable shared by all views.
 */
#include "ui/view/classes/UViewPress.h"

#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"

namespace {
u32 gLastElementState = 0;
}  // namespace

namespace UViewPress {

// Either bit of 0x6 is enough, but the enabled bit is required.
bool IsLive(const SView* view) { return (view->state & kViewEnabled) && (view->state & 0x6); }

u16 ButtonBit(const SInputEvent* event) {
    switch (event ? event->button : 0) {
    case 1: return kViewButton1;
    case 2: return kViewButton2;
    case 3: return kViewButton3;
    default: return 0;
    }
}

void Invalidate(SView* view) { UView::InvalidateRect(view, &view->bounds); }

void ElementState(u32 code) {
    gLastElementState = code;
    UThemeDraw::ElementStateHook(code);
}

u32 LastElementState() { return gLastElementState; }

bool UpdateDimmed(SView* view, u16 now, bool keepPressed) {
    const u8 old = view->classFlags;
    u8 flags = old;
    if ((now & kViewEnabled) && (now & kViewWindowShown)) {
        flags &= u8(~kViewFlagDimmed);
    } else {
        flags |= kViewFlagDimmed;
        // With keepPressed the pressed look survives dimming, so a later Release still returns
        // true.
        if (!keepPressed) flags &= u8(~kViewFlagPressed);
    }
    if (flags == old) return false;
    view->classFlags = flags;
    Invalidate(view);
    return true;
}

bool Press(SView* view, const SInputEvent* event) {
    // Recorded even when the view is not live, so Enter can press it later if it has become live
    // with the button still held.
    view->state |= ButtonBit(event);
    if (!IsLive(view) || (view->classFlags & kViewFlagPressed)) return false;
    view->classFlags |= kViewFlagPressed;
    Invalidate(view);
    ElementState(kElementPressed);
    return true;
}

bool Release(SView* view, const SInputEvent* event, bool* over) {
    view->state &= u16(~ButtonBit(event));
    if (over) *over = view->state & kViewMouseOver;
    if (!(view->classFlags & kViewFlagPressed)) return false;
    view->classFlags &= u8(~kViewFlagPressed);
    Invalidate(view);
    if (view->state & kViewMouseOver) ElementState(kElementClicked);
    return true;
}

bool Enter(SView* view) {
    const u16 before = view->state;
    view->state |= kViewMouseOver;
    if ((view->classFlags & kViewFlagPressed) || !(before & kViewButtonBits) || !IsLive(view)) return false;
    view->classFlags |= kViewFlagPressed;
    Invalidate(view);
    ElementState(kElementRepressed);
    return true;
}

bool Leave(SView* view) {
    // The button bits stay: button 1 leaves 0x40 set, which lets Enter press the view again.
    view->state &= u16(~kViewMouseOver);
    if (!(view->classFlags & kViewFlagPressed)) return false;
    view->classFlags &= u8(~kViewFlagPressed);
    Invalidate(view);
    ElementState(kElementLeft);
    return true;
}

bool Clicked(SView* view, const SInputEvent* event) {
    bool over = false;
    // Release must run first, since it fills over and clears the state even when no click results.
    return Release(view, event, &over) && over;
}

void MouseDown(SView* view, const SInputEvent* event) { Press(view, event); }
void MouseEnter(SView* view, const SInputEvent*) { Enter(view); }
void MouseLeave(SView* view, const SInputEvent*) { Leave(view); }
void StateChanged(SView* view, u16, u16 now) { UpdateDimmed(view, now, false); }

}  // namespace UViewPress
