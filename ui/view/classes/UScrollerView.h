#pragma once
// "ASKR", the scroller view: a view whose whole area is one scroll pane (bars, header strips,
// content). It hands drawing, the mouse, the wheel and keys to the pane. Its slots 4 to 10 (Draw
// to MouseWheel) are the same in every scroller class; each class routes the pane's part callbacks
// to its own model. Made only by code: it has no class data and is not in the registry.
#include "ui/view/UView.h"
#include "ui/view/UViewWindow.h"

struct SScrollPane;

// The record every scroller class starts with (the header and the pane); subclasses add fields.
using SScrollerView = SScrollerViewHead;

namespace UScrollerView {
constexpr u32 kCode = FourCC("ASKR");

// The pane's draw state for a view state: 0 when shown (0x2) and enabled (0x10), else 2 (inactive);
// plus 4 (the focus look) with the keyboard focus (0x4).
u8 DrawStateOf(u16 state);
SScrollPane* PaneOf(SView* view);                 // 0x10019 unless a live view

// The shared slots.
void Dispose(SView* view);                        // the pane
void BoundsChanged(SView* view, const SRect* old, const SRect* now);
void Draw(SView* view, SImagePort* image, const SRect* clip, uptr argument);
void MouseDown(SView* view, const SInputEvent* event);   // the button's state bit, then the pane
void MouseUp(SView* view, const SInputEvent* event);
void MouseEnter(SView* view, const SInputEvent* event);
void MouseMove(SView* view, const SInputEvent* event);
void MouseLeave(SView* view, const SInputEvent* event);
void MouseWheel(SView* view, const SInputEvent* event);  // (-delta) / 120 truncated, times the line step
void KeyDown(SView* view, const SInputEvent* event);     // the pane's scrolling keys
void StateChanged(SView* view, u16 old, u16 now);        // the pane's draw state

// The "ASKR" table: the base of every scroller class and of run-time copies.
constexpr SViewClass ClassTable() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), kCode, sizeof(SScrollerView));
    c.Dispose = &Dispose;
    c.BoundsChanged = &BoundsChanged;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseUp = &MouseUp;
    c.MouseEnter = &MouseEnter;
    c.MouseMove = &MouseMove;
    c.MouseLeave = &MouseLeave;
    c.MouseWheel = &MouseWheel;
    c.KeyDown = &KeyDown;
    c.KeyRepeat = &KeyDown;
    c.StateChanged = &StateChanged;
    return c;
}
}  // namespace UScrollerView

namespace UView {
const SViewClass* GetScrollerViewClass();
// The instance size is raised to the scroller record's; the view can take the focus and keeps the
// command. The pane's bounds are the view's.
SView* NewScrollerView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                       u8 paneBorder, u32 paneBackground);

// Shared by every scroller, each with the view as context so that models take them as callbacks.
void ScrollerPaneInvalidated(void* view, const SRect* rect);          // the pane's Invalidate
void InvalidateScrollerContent(void* view, const SRect* rect);        // content coordinates
void GetScrollerContentOrigin(void* view, i32* x, i32* y);            // screen point of content (0, 0)
void GetScrollerHeaderOrigin(void* view, i32* x, i32* y);             // screen point of the top strip
void RevealScrollerRect(void* view, const SRect* rect, u32 flags);
}  // namespace UView
