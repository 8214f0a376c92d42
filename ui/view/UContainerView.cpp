/*
 * Implements a view that holds other views and hands them drawing, input, focus and state changes.
 * The functions in the unnamed namespace fill the slots of kContainerClass, through which a
 * container is driven; the public ones create containers and work on their child lists. Child
 * bounds are relative to the container's top left, so points are made local on the way down and
 * rectangles are offset on the way up. The container remembers which child has the focus, the
 * hover, a drag or a pressed button. Calls into a child may dispose views, so many handlers check
 * the magic before going on.
 */
#include "ui/view/UContainerView.h"

#include <optional>

#include "core/UDebug.h"
#include "core/UError.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "platform/UWindowInput.h"

namespace {

constexpr u32 kTag = ModuleTag("VC");

// The cast holds because SContainerView begins with its SView header. Nothing is checked here, so
// only views of this class may be passed.
SContainerView* AsContainer(SView* view) { return reinterpret_cast<SContainerView*>(view); }

bool Alive(const SContainerView* c) { return c->header.magic == kViewMagic; }

// Events arrive in the coordinates the container's own bounds are in. With bounds.left 30, an
// event at x 50 is at 20 for the children.
SPoint Local(const SContainerView* c, const SInputEvent* event) {
    return {event->x - c->header.bounds.left, event->y - c->header.bounds.top};
}

SInputEvent Localised(const SContainerView* c, const SInputEvent* event) {
    // A copy is changed, so the caller's event keeps its outer coordinates.
    SInputEvent e = *event;
    const SPoint p = Local(c, event);
    e.x = p.x;
    e.y = p.y;
    return e;
}

// The reverse of Local: a child rectangle starting at 5 in a container at 30 becomes 35, the
// coordinates used to invalidate the container itself.
SRect Offset(const SContainerView* c, const SRect& r) {
    const i32 dx = c->header.bounds.left, dy = c->header.bounds.top;
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

SView* ChildAt(const SContainerView* c, u32 i) { return reinterpret_cast<SView*>(c->children.data[i]); }

bool Contains(const SContainerView* c, const SView* child) {
    return child && UArray::ContainsWord(&c->children, uptr(child));
}

// index counts from 0, so button 2 gives kViewButton1 shifted by 1. Callers check the button for 1
// to 3 first.
u16 ButtonBit(u32 index) { return u16(kViewButton1 << index); }

bool InBounds(const SView* v, const SPoint& p) {
    // Right and bottom are outside, so neighbours sharing an edge never both contain a point.
    return p.x >= v->bounds.left && p.x < v->bounds.right && p.y >= v->bounds.top && p.y < v->bounds.bottom;
}

// Moves the hover to want: MouseLeave to the old hover child, MouseEnter to the new one.
void SetHover(SContainerView* c, SView* want, const SInputEvent* local) {
    if (want == c->hoverChild) return;
    if (SView* old = c->hoverChild) {
        // Cleared before the call, so the old child is not told twice if its handler leads back
        // here.
        c->hoverChild = nullptr;
        // The leave may dispose the view the pointer went to: it is read again only under a hold.
        std::optional<UView::Hold> hold;
        if (want) hold.emplace(want);
        UView::MouseLeave(old, local);
        // If the container or the wanted child is gone, the hover stays empty.
        if (!Alive(c) || (want && want->magic != kViewMagic)) return;
    }
    if (want && want->magic == kViewMagic) {
        // Stored before the enter runs, so that RemoveChild can clear it if the handler removes
        // the child.
        c->hoverChild = want;
        UView::MouseEnter(want, local);
    }
}

bool IsFocusable(const SView* v) {
    const u16 s = v->state;
    return (s & kViewFocusable) && (s & kViewEnabled) && (s & kViewVisible) && (s & (kViewWindowShown | kViewFocused));
}

// The next (or previous) focusable child, the focus child itself last; null when none.
SView* NextFocusable(const SContainerView* c, bool backward) {
    const u32 n = c->children.count;
    if (n == 0) return nullptr;
    const i32 f = c->focusChild ? UArray::IndexOfWord(&c->children, uptr(c->focusChild)) : -1;
    u32 start;
    // Starts beside the focus child and wraps. With 4 children and focus on 2, forward tries 3, 0,
    // 1, 2; backward from 1 tries 0, 3, 2, 1.
    if (!backward) start = (f >= 0 && u32(f) < n - 1) ? u32(f) + 1 : 0;
    else start = f > 0 ? u32(f) - 1 : n - 1;
    for (u32 k = 0; k < n; ++k) {
        // Adding n keeps the unsigned sum from going below zero: start 0 and k 1 give (0 + 4 - 1)
        // % 4 = 3.
        const u32 i = backward ? (start + n - k) % n : (start + k) % n;
        if (IsFocusable(ChildAt(c, i))) return ChildAt(c, i);
    }
    return nullptr;
}

// Does the work of SetFocusChild without its checks, so to must be a child or null. Null leaves
// the focus where it is. The old child loses kViewFocused before the new one gets it.
void MoveFocus(SContainerView* c, SView* to) {
    if (!to || to == c->focusChild) return;
    if (SView* old = c->focusChild) {
        c->focusChild = nullptr;
        UView::SetStateBits(old, kViewActivation, kViewWindowShown);
    }
    c->focusChild = to;
    UView::SetStateBits(to, kViewActivation, kViewWindowShown | kViewFocused);
}

// ---- slots

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    SContainerView* c = AsContainer(view);
    // Set before the length test, so a container without data can still take the focus. Data
    // shorter than 12 bytes leaves the commands and key options as they were.
    view->state |= kViewFocusable;
    if (length < 12 || !data) return;
    UWire::Reader in(data, length, kTag);
    c->defaultCommand = in.U32();
    c->cancelCommand = in.U32();
    // 0x4 is the container's own disposing mark: from a layout it would keep dead children listed.
    c->keyOptions = in.U16() & (kContainerReturnIsDefault | kContainerTabMovesFocus);
}

void Dispose(SView* view) {
    SContainerView* c = AsContainer(view);
    // Makes RemoveChild return at once, so the array keeps its length and order while the loop
    // disposes the children.
    c->keyOptions |= kContainerDisposing;
    for (u32 i = 0; i < c->children.count; ++i) {
        SView* child = ChildAt(c, i);
        UView::DisposeView(&child);
    }
    UArray::FreeWords(&c->children);
    c->focusChild = c->hoverChild = c->dragChild = nullptr;
}

// The container hosts its children itself. FindChildById uses this slot to go down into nested
// containers.
SView* GetChildHost(SView* view) { return view; }

void BoundsChanged(SView* view, const SRect* old, const SRect* now) {
    SContainerView* c = AsContainer(view);
    const i32 dw = (now->right - now->left) - (old->right - old->left);
    const i32 dh = (now->bottom - now->top) - (old->bottom - old->top);
    if (dw == 0 && dh == 0) return;   // a pure move: the children are relative to the container
    // SetBounds may run code that disposes the container or changes the list, so both are looked
    // at again on each round.
    for (u32 i = 0; i < c->children.count && Alive(c); ++i) {
        SView* child = ChildAt(c, i);
        const u8 a = child->anchors;
        if (!a) continue;
        SRect r = child->bounds;
        // Each anchor bit makes one edge follow the change in size. Growing from 100 to 130 turns
        // a child at 10 to 40 into 40 to 70 with both side bits, or 10 to 70 with kAnchorRight
        // alone.
        if (a & kAnchorLeft) r.left += dw;
        if (a & kAnchorRight) r.right += dw;
        if (a & kAnchorTop) r.top += dh;
        if (a & kAnchorBottom) r.bottom += dh;
        UView::SetBounds(child, &r);
    }
}

void ReportDrawError(SView* child, const SError& error) {
    if (child->state & kViewDrawFailed) return;   // once until it draws again: each line opens a window
    child->state |= kViewDrawFailed;
    SPString id = {};
    // The limit of 255 makes the result fit the one-byte length.
    id.len = u8(UError::FormatId(&error, id.text, 255));
    UDebug::WriteFormat("Error drawing view (%#s)", &id);
}

void Draw(SView* view, SImagePort* image, const SRect* clip, uptr argument) {
    SContainerView* c = AsContainer(view);
    const SRect mine = clip ? *clip : view->bounds;
    // The clip is made relative to the container, like the child bounds it is compared with: for a
    // container at 30, a clip from 40 to 90 becomes 10 to 60.
    const SRect wanted = {mine.left - view->bounds.left, mine.top - view->bounds.top, mine.right - view->bounds.left,
                          mine.bottom - view->bounds.top};
    SRect imageClip;
    UImage::GetClip(image, &imageClip);
    imageClip = {imageClip.left - view->bounds.left, imageClip.top - view->bounds.top,
                 imageClip.right - view->bounds.left, imageClip.bottom - view->bounds.top};
    SRect area;
    // Leaves before the origin is touched, so there is nothing to put back.
    if (!URect::Intersect(&area, wanted, imageClip)) return;
    SPoint saved;
    UImage::GetOrigin(image, &saved);
    // From here children draw at their own bounds. A nested container shifts the origin again in
    // its own Draw.
    UImage::OffsetOrigin(image, view->bounds.left, view->bounds.top);
    // Drawn in list order, so later children cover earlier ones; FindChildAt searches the other
    // way round to match.
    for (u32 i = 0; i < c->children.count; ++i) {
        SView* child = ChildAt(c, i);
        if (!(child->state & kViewVisible)) continue;
        SRect part;
        if (!URect::Intersect(&part, child->bounds, area)) continue;
        UImage::SetClip(image, &part);
        // An error in one child is caught here, so the others still draw and the origin is
        // restored below.
        UError::RunCaught(
            [&] {
                UView::Draw(child, image, &part, argument);
                // Reached only when the child drew without an error, so its next failure is
                // reported again.
                child->state &= u16(~kViewDrawFailed);
            },
            [child](const SError& e) { ReportDrawError(child, e); });
    }
    UImage::SetOriginPoint(image, &saved);
}

void MouseDown(SView* view, const SInputEvent* event) {
    SContainerView* c = AsContainer(view);
    if (!(view->state & kViewEnabled) || !(view->state & kViewWindowShown)) return;
    const SInputEvent local = Localised(c, event);
    const SPoint p = {local.x, local.y};
    SView* child = UContainerView::FindChildAt(c, &p);
    // The hover is moved first, so the child has had its MouseEnter before the press.
    SetHover(c, child, &local);
    // The enter and leave handlers may have removed the child or moved the hover on; the press is
    // then dropped.
    if (!child || !Alive(c) || c->hoverChild != child) return;
    if (!(child->state & kViewEnabled)) return;
    if (event->button < 1 || event->button > 3) return;
    // The child is remembered per button, so MouseUp reaches it wherever the pointer is by then.
    c->captureChild[event->button - 1] = child;
    view->state |= ButtonBit(event->button - 1u);
    UView::Hold hold(child);   // the focus move may dispose it
    // Focus moves only while the container itself is focused, and before the child sees the press.
    if ((view->state & kViewFocused) && (child->state & kViewFocusable) && child != c->focusChild) MoveFocus(c, child);
    if (!Alive(c) || child->magic != kViewMagic) return;
    UView::MouseDown(child, &local);
}

void MouseUp(SView* view, const SInputEvent* event) {
    SContainerView* c = AsContainer(view);
    if (event->button < 1 || event->button > 3) return;
    // The release goes to the child that took the press, not to the one under the pointer. It is
    // null if no child took it or the child was removed since. The enabled state is not asked, so
    // a child disabled in between still gets its release.
    SView* child = c->captureChild[event->button - 1];
    c->captureChild[event->button - 1] = nullptr;
    view->state &= u16(~ButtonBit(event->button - 1u));
    if (child) {
        const SInputEvent local = Localised(c, event);
        UView::MouseUp(child, &local);
    }
}

void MouseMove(SView* view, const SInputEvent* event) {
    SContainerView* c = AsContainer(view);
    const SInputEvent local = Localised(c, event);
    const SPoint p = {local.x, local.y};
    // Only button 1 holds the moves; with another button down they go to the child under the
    // pointer.
    if (SView* captured = c->captureChild[0]) {
        UView::Hold hold(captured);   // the hover's leave may dispose it
        // While captured, no other child gets the hover. The captured one sees enter and leave as
        // the pointer crosses its bounds, and moves even outside them.
        SetHover(c, InBounds(captured, p) ? captured : nullptr, &local);
        if (Alive(c) && captured->magic == kViewMagic) UView::MouseMove(captured, &local);
        return;
    }
    SView* child = UContainerView::FindChildAt(c, &p);
    // A child newly under the pointer gets MouseEnter for this event instead of MouseMove.
    if (child != c->hoverChild) {
        SetHover(c, child, &local);
        return;
    }
    if (child) UView::MouseMove(child, &local);
}

void MouseEnter(SView* view, const SInputEvent* event) {
    view->state |= kViewMouseOver;
    // MouseMove finds the child under the pointer and sets the hover, so entering needs no search
    // of its own.
    MouseMove(view, event);
}

void MouseLeave(SView* view, const SInputEvent* event) {
    SContainerView* c = AsContainer(view);
    view->state &= u16(~kViewMouseOver);
    if (SView* old = c->hoverChild) {
        c->hoverChild = nullptr;
        const SInputEvent local = Localised(c, event);
        UView::MouseLeave(old, &local);
    }
}

void MouseWheel(SView* view, const SInputEvent* event) {
    SContainerView* c = AsContainer(view);
    const SInputEvent local = Localised(c, event);
    const SPoint p = {local.x, local.y};
    SView* child = UContainerView::FindChildAt(c, &p);
    // With no child under the pointer, the wheel goes to the focus child.
    if (!child) child = c->focusChild;
    if (child) UView::MouseWheel(child, &local);
}

// The default command, the cancel command and Tab are tried in that order before the focus child,
// which does not see a key used by one of them.
void KeyDown(SView* view, const SInputEvent* event) {
    SContainerView* c = AsContainer(view);
    if (!(view->state & kViewEnabled) || !(view->state & kViewFocused)) return;
    const u32 key = event->keyCode, mods = event->modifiers;
    const u32 code = (mods & kModAlt) ? 2 : 1;
    // A command of 0 means none, and the key then goes on to the tests below. Keypad Enter needs
    // no option, Return does.
    if (c->defaultCommand &&
        (key == kKeyKeypadEnter || ((c->keyOptions & kContainerReturnIsDefault) && key == kKeyReturn))) {
        UView::SendMessage(view, c->defaultCommand, code, 0, mods, 0, 0);
        return;
    }
    if (c->cancelCommand && (key == kKeyEscape || (event->character == '.' && (mods & kModCommand)))) {
        UView::SendMessage(view, c->cancelCommand, code, 0, mods, 0, 0);
        return;
    }
    // Character 9 is Tab. It is used up even when no child can take the focus.
    if ((c->keyOptions & kContainerTabMovesFocus) && event->character == 9) {
        MoveFocus(c, NextFocusable(c, (mods & kModShift) != 0));
        return;
    }
    if (SView* focus = c->focusChild) {
        // KeyRepeat comes through here too, so the modifier decides which of the two calls the
        // child gets.
        if (mods & kModKeyRepeat) UView::KeyRepeat(focus, event);
        else UView::KeyDown(focus, event);
    }
}

void KeyRepeat(SView* view, const SInputEvent* event) {
    SInputEvent e = *event;
    // Marked on a copy and sent through KeyDown, so a held key meets the same commands and Tab
    // handling as a first press.
    e.modifiers |= kModKeyRepeat;
    KeyDown(view, &e);
}

void KeyUp(SView* view, const SInputEvent* event) {
    // Goes to the child focused now, which after a Tab is not the one that had the focus when the
    // key went down.
    if (SView* focus = AsContainer(view)->focusChild) UView::KeyUp(focus, event);
}

bool DragOver(SView* view, const SInputEvent* event) {
    SContainerView* c = AsContainer(view);
    const SInputEvent local = Localised(c, event);
    const SPoint p = {local.x, local.y};
    SView* child = UContainerView::FindChildAt(c, &p);
    if (child && child == c->dragChild) return UView::DragOver(child, &local);
    if (SView* old = c->dragChild) {
        // The old child is told to leave before the new one is entered.
        c->dragChild = nullptr;
        UView::DragLeave(old, &local);
        if (!Alive(c)) return false;
    }
    bool accepted = false;
    if (child) {
        accepted = UView::DragEnter(child, &local);
        if (!Alive(c)) return accepted;
        // Kept even when the child refuses, so it goes on getting DragOver and gets its DragLeave.
        c->dragChild = child;
    }
    // The focus shows where a drop would go: a child that accepts takes it if it is focusable, and
    // a refusal or empty space clears it.
    UContainerView::SetFocusChild(c, accepted ? child : nullptr);
    return accepted;
}

bool DragEnter(SView* view, const SInputEvent* event) {
    view->state |= kViewDragOver;
    // Forgets a child left from an earlier drag, so DragOver sends a fresh DragEnter.
    AsContainer(view)->dragChild = nullptr;
    return DragOver(view, event);
}

void DragLeave(SView* view, const SInputEvent* event) {
    SContainerView* c = AsContainer(view);
    view->state &= u16(~kViewDragOver);
    if (SView* old = c->dragChild) {
        c->dragChild = nullptr;
        const SInputEvent local = Localised(c, event);
        UView::DragLeave(old, &local);
    }
}

// The drop point is made local like every other drag event's.
bool Drop(SView* view, const SInputEvent* event) {
    SContainerView* c = AsContainer(view);
    // The child comes from the last DragOver, not from a new search at the drop point.
    SView* child = c->dragChild;
    if (!child) return false;
    view->state &= u16(~kViewDragOver);
    c->dragChild = nullptr;
    const SInputEvent local = Localised(c, event);
    return UView::Drop(child, &local);
}

void StateChanged(SView* view, u16 old, u16 now) {
    SContainerView* c = AsContainer(view);
    if (((old ^ now) & kViewActivation) == 0) return;
    SView* focus = c->focusChild;
    if (now & kViewFocused) {
        // If the children were shown but unfocused before, they already have the right bits and
        // only the focus child changes.
        if ((old & kViewActivation) != kViewWindowShown) {
            for (u32 i = 0; i < c->children.count && Alive(c); ++i)
                if (ChildAt(c, i) != focus) UView::SetStateBits(ChildAt(c, i), kViewActivation, kViewWindowShown);
        }
        if (focus && Alive(c)) UView::SetStateBits(focus, kViewActivation, kViewWindowShown | kViewFocused);
        return;
    }
    // The container lost the focus but its window still shows. Only the focus child had
    // kViewFocused, so only it is changed; focusChild is kept for when the focus returns.
    if ((old & kViewFocused) && (now & kViewWindowShown)) {
        if (focus) UView::SetStateBits(focus, kViewActivation, kViewWindowShown);
        return;
    }
    // In the other cases, such as the window being hidden, the children take the container's
    // activation bits as they are.
    for (u32 i = 0; i < c->children.count && Alive(c); ++i)
        UView::SetStateBits(ChildAt(c, i), kViewActivation, u16(now & kViewActivation));
}

bool Validate(SView* view) {
    SContainerView* c = AsContainer(view);
    for (u32 i = 0; i < c->children.count; ++i)
        if (!UView::Validate(ChildAt(c, i))) return false;
    return true;
}

u32 AddChild(SView* host, SView* child) {
    SContainerView* c = AsContainer(host);
    // A new child in a focused container is shown but not focused; otherwise it would be a second
    // focused child.
    if (host->state & kViewFocused) UView::SetStateBits(child, kViewActivation, kViewWindowShown);
    else UView::SetStateBits(child, kViewActivation, host->state);
    return UArray::AppendWord(&c->children, uptr(child));
}

void RemoveChild(SView* host, SView* child) {
    SContainerView* c = AsContainer(host);
    if (c->keyOptions & kContainerDisposing) return;
    // A view not in the list changes nothing, neither the remembered children nor the screen.
    if (UArray::RemoveWordValue(&c->children, uptr(child)) < 0) return;
    // The container must not keep a pointer to a child it no longer lists, or later events would
    // be sent to it.
    if (c->focusChild == child) c->focusChild = nullptr;
    if (c->hoverChild == child) c->hoverChild = nullptr;
    if (c->dragChild == child) c->dragChild = nullptr;
    for (SView*& captured : c->captureChild)
        if (captured == child) captured = nullptr;
    if ((child->state & (kViewVisible | kViewWindowHidden)) == kViewVisible) {
        const SRect r = Offset(c, child->bounds);
        UView::InvalidateRect(host, &r);
    }
}

void ChildBoundsChanged(SView* host, SView* child, const SRect* old, const SRect* now) {
    SContainerView* c = AsContainer(host);
    if (!(child->state & kViewVisible) || !(host->state & kViewVisible)) return;
    const SRect a = Offset(c, *old), b = Offset(c, *now);
    // Overlapping places are joined: 0 to 20 and 10 to 30 become 0 to 30. Places apart are sent
    // separately, so the space between them is not redrawn.
    if (URect::Overlaps(a, b)) {
        SRect u;
        URect::Union(&u, a, b);
        UView::InvalidateRect(host, &u);
        return;
    }
    UView::InvalidateRect(host, &a);
    UView::InvalidateRect(host, &b);
}

void InvalidateChildRect(SView* host, SView*, const SRect* rect) {
    const SRect r = Offset(AsContainer(host), *rect);
    UView::InvalidateRect(host, &r);
}

void RedrawChildRect(SView* host, SView*, const SRect* rect) {
    const SRect r = Offset(AsContainer(host), *rect);
    UView::RedrawRectNow(host, &r);
}

void ChildMessage(SView* host, SView* sender, SViewMessage* message) {
    SView* parent = host->parent;
    // The message climbs to the container's own parent with the first sender unchanged. Without a
    // live parent that has this slot it is dropped.
    if (parent && parent->magic == kViewMagic && parent->viewClass && parent->viewClass->ChildMessage)
        parent->viewClass->ChildMessage(parent, sender, message);
}

void GetChildOrigin(SView* host, SView*, i32* x, i32* y) {
    i32 ox = 0, oy = 0;
    UView::GetOrigin(host, &ox, &oy);
    // The host's origin does not include its own bounds, so they are added here. Either pointer
    // may be null.
    if (x) *x = ox + host->bounds.left;
    if (y) *y = oy + host->bounds.top;
}

bool GetChildVisibleRect(SView*, SView* child, SRect* rect) {
    *rect = child->bounds;
    return false;
}

// A container does not scroll, and the request is not passed on to its parent.
void ScrollChildRectIntoView(SView*, SView*, const SRect*, u32) {}

void SetFocusChildSlot(SView* host, SView* child, bool take) {
    SContainerView* c = AsContainer(host);
    if (!take) {
        // Only the child that holds the focus can give it up, so a late call from another child
        // does no harm to the present one.
        if (child == c->focusChild) UContainerView::SetFocusChild(c, nullptr);
        return;
    }
    UContainerView::SetFocusChild(c, child);
}

// Searches depth first: a child, then all below it, then the next child. If an id occurs twice,
// the first in that order is found.
SView* FindChildById(SView* host, u32 id) {
    SContainerView* c = AsContainer(host);
    for (u32 i = 0; i < c->children.count; ++i) {
        SView* child = ChildAt(c, i);
        if (child->viewId == id) return child;
        if (SView* h = UView::GetChildHost(child); h && h->viewClass && h->viewClass->FindChildById)
            if (SView* found = h->viewClass->FindChildById(h, id)) return found;
    }
    return nullptr;
}

constexpr SViewClass MakeContainerClass() {
    // Starts from the plain class, so slots not set below keep its behaviour.
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UContainerView::kCode, sizeof(SContainerView));
    c.InitFromData = &InitFromData;
    c.Dispose = &Dispose;
    c.GetChildHost = &GetChildHost;
    c.BoundsChanged = &BoundsChanged;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseUp = &MouseUp;
    c.MouseEnter = &MouseEnter;
    c.MouseMove = &MouseMove;
    c.MouseLeave = &MouseLeave;
    c.MouseWheel = &MouseWheel;
    c.KeyDown = &KeyDown;
    c.KeyUp = &KeyUp;
    c.KeyRepeat = &KeyRepeat;
    c.DragEnter = &DragEnter;
    c.DragOver = &DragOver;
    c.DragLeave = &DragLeave;
    c.Drop = &Drop;
    c.StateChanged = &StateChanged;
    c.Validate = &Validate;
    c.AddChild = &AddChild;
    c.RemoveChild = &RemoveChild;
    c.ChildBoundsChanged = &ChildBoundsChanged;
    c.InvalidateChildRect = &InvalidateChildRect;
    c.RedrawChildRect = &RedrawChildRect;
    c.ChildMessage = &ChildMessage;
    c.GetChildOrigin = &GetChildOrigin;
    c.GetChildVisibleRect = &GetChildVisibleRect;
    c.ScrollChildRectIntoView = &ScrollChildRectIntoView;
    c.SetFocusChild = &SetFocusChildSlot;
    c.FindChildById = &FindChildById;
    return c;
}

constexpr SViewClass kContainerClass = MakeContainerClass();

// The public functions check their argument with this; the slots cast without it.
SContainerView* CheckContainer(SContainerView* c) {
    UView::Check(c, kTag);
    return c;
}

}  // namespace

namespace UContainerView {

SContainerView* New(SView* parent, const SRect* rect, u32 options) {
    return NewOfSize(sizeof(SContainerView), parent, rect, options);
}

SContainerView* NewOfSize(u32 instanceSize, SView* parent, const SRect* rect, u32 options) {
    // A type that extends the container asks for more room; a smaller size is raised so that the
    // container's fields always fit.
    if (instanceSize < sizeof(SContainerView)) instanceSize = sizeof(SContainerView);
    SView* view = UView::BeginView(instanceSize, parent, rect, options, kTag);
    SContainerView* c = AsContainer(view);
    // Set here as defaults; InitFromData replaces both options when it has enough data.
    c->keyOptions = kContainerReturnIsDefault | kContainerTabMovesFocus;
    view->state |= kViewFocusable;
    view->viewClass = &kContainerClass;
    return c;
}

const SViewClass* GetClass() { return &kContainerClass; }

// Returns true when the focus child changed. A view that is not a child throws, while a child that
// is not focusable gives false and leaves the focus alone.
bool SetFocusChild(SContainerView* container, SView* child) {
    SContainerView* c = CheckContainer(container);
    if (child == c->focusChild) return false;
    if (child && !Contains(c, child)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (child && !(child->state & kViewFocusable)) return false;
    // State bits change only while the container is focused. Otherwise the child is just
    // remembered, and StateChanged gives it the bits once the container gets the focus.
    if (c->header.state & kViewFocused) {
        if (SView* old = c->focusChild) {
            c->focusChild = nullptr;
            UView::SetStateBits(old, kViewActivation, kViewWindowShown);
        }
        if (!child) return true;
        UView::SetStateBits(child, kViewActivation, kViewWindowShown | kViewFocused);
    }
    c->focusChild = child;
    return true;
}

SView* FindChildAt(SContainerView* container, const SPoint* point) {
    SContainerView* c = CheckContainer(container);
    if (!point) return nullptr;
    // Goes from the last child to the first, because the last is drawn on top. The point must be
    // relative to the container.
    for (u32 i = c->children.count; i-- > 0;) {
        SView* child = ChildAt(c, i);
        if ((child->state & kViewVisible) && UView::HitTest(child, point)) return child;
    }
    return nullptr;
}

u32 MoveChild(SContainerView* container, SView* child, i32 delta) {
    SContainerView* c = CheckContainer(container);
    if (!child) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const i32 from = UArray::IndexOfWord(&c->children, uptr(child));
    if (from < 0) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    // 64-bit sums keep a large delta from overflowing, and the target is held inside the list:
    // from 1 among 4 children, 10 gives 3 and -5 gives 0.
    const i64 top = i64(c->children.count) - 1;
    i64 to = i64(from) + delta;
    to = to < 0 ? 0 : to > top ? top : to;
    const u32 final = UArray::MoveWords(&c->children, u32(to), u32(from), 1);
    if (final != u32(from) && (c->header.state & (kViewVisible | kViewWindowHidden)) == kViewVisible) {
        // Collects where the moved child meets visible children, itself included, so a visible
        // child has its whole bounds redrawn.
        SRect dirty = {};
        for (u32 i = 0; i < c->children.count; ++i) {
            const SView* other = ChildAt(c, i);
            SRect part;
            if ((other->state & kViewVisible) && URect::Intersect(&part, other->bounds, child->bounds))
                URect::Union(&dirty, dirty, part);
        }
        const SRect r = Offset(c, dirty);
        if (!URect::IsEmpty(dirty)) UView::InvalidateRect(&c->header, &r);
    }
    return final;
}

u32 CountChildren(SContainerView* container) { return CheckContainer(container)->children.count; }

SView* GetChild(SContainerView* container, u32 index) {
    SContainerView* c = CheckContainer(container);
    // An index past the end gives null instead of an error.
    return index < c->children.count ? ChildAt(c, index) : nullptr;
}

}  // namespace UContainerView
