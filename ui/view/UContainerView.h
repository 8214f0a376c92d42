#pragma once
// "KNTR", the container: the host that groups views. It keeps its children in drawing order
// (index 0 at the bottom), draws them clipped, routes the mouse, the wheel, keys and drags to the
// right child, keeps the keyboard focus child and moves it with Tab, turns Return/Enter and Escape
// into its default and cancel commands, hands activation down, passes messages and invalidations
// up, and moves its children by their anchor bits when its size changes. Children's bounds are
// relative to the container's top-left corner.
#include "core/UArray.h"
#include "ui/view/UView.h"

struct SContainerView {
    SView header;
    SWordArray children;           // SView* in drawing order
    SView* focusChild;             // holding or remembered for the keyboard focus
    SView* hoverChild;             // under the mouse
    SView* dragChild;              // a drag is over it
    SView* captureChild[3];        // took the mouse down of button 1, 2, 3
    u32 defaultCommand;            // sent by keypad Enter (and Return with key option 0x1); 0 none
    u32 cancelCommand;             // sent by Escape and Command-"."; 0 none
    u32 keyOptions;                // kContainer* bits
};

constexpr u32 kContainerReturnIsDefault = 0x1;
constexpr u32 kContainerTabMovesFocus = 0x2;
constexpr u32 kContainerDisposing = 0x4;

namespace UContainerView {
constexpr u32 kCode = FourCC("KNTR");

// Both set key options 3 and state 0x20 (can take the focus); errors carry the tag "VC".
SContainerView* New(SView* parent, const SRect* rect, u32 options);
SContainerView* NewOfSize(u32 instanceSize, SView* parent, const SRect* rect, u32 options);   // raised to the container's size
const SViewClass* GetClass();

bool SetFocusChild(SContainerView* container, SView* child);          // child or null; true when changed
SView* FindChildAt(SContainerView* container, const SPoint* point);   // topmost visible hit, in child coordinates
u32 MoveChild(SContainerView* container, SView* child, i32 delta);    // the final index
u32 CountChildren(SContainerView* container);
SView* GetChild(SContainerView* container, u32 index);                // null past the end
}  // namespace UContainerView
