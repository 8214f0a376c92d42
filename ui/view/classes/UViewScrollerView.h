#pragma once
// "VSKR", the view scroller: a scroller view that scrolls one owned child view inside its pane.
// The child's bounds are in content coordinates; their size is the pane's content size. Events go
// to the child through the pane (mouse) or translated by the content origin (drags); the child's
// requests come back through the host slots. Class data: the first big-endian u32 is the pane
// flags (0x1d00 added); data shorter than 16 bytes reads as zeros.
#include "ui/view/classes/UScrollerView.h"

struct SViewScrollerView {
    SScrollerView scroller;
    SView* child;                  // owned; null none
};

namespace UViewScrollerView {
constexpr u32 kCode = FourCC("VSKR");
constexpr u32 kPaneFlagsAdded = 0x1d00;
const SViewClass* GetClass();
}  // namespace UViewScrollerView

namespace UView {
void RegisterViewScroller();                       // idempotent
const SViewClass* GetViewScrollerClass();
// The instance size is raised to the record's; no command is kept.
SView* NewViewScroller(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 paneFlags);
// The pane's callbacks: part 1 only.
void DrawViewScrollerPart(void* view, u32 part, u8 drawState, SImagePort* port, const SRect* partBounds,
                          const SRect* update, void* argument);
void ViewScrollerPartMouse(void* view, u32 part, u32 kind, SInputEvent* event);
}  // namespace UView
