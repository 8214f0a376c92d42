#pragma once
// "HLST", the tree list view: a scroller view over one tree list model. It sizes the pane's content
// to the tree, routes drawing and the mouse to it and re-sends the tree's notices as its own
// messages (word 1 the view, word 2 its id, word 3 the tree's command or else the view's). It takes
// no keys and no drags. Made only by code.
#include "ui/view/classes/UScrollerView.h"

struct SHierList;

struct SHierListView {
    SScrollerView scroller;
    SHierList* tree;               // owned
};

namespace UHierListView {
constexpr u32 kCode = FourCC("HLST");
const SViewClass* GetClass();
SHierList* TreeOf(SView* view);                // 0x10019 unless a live tree view
}  // namespace UHierListView

namespace UView {
SView* NewHierListView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                       u32 treeFlags);
// The tree's and pane's callbacks, the view as context.
void ForwardHierListMessage(void* view, SViewMessage* message);
void HierListContentSizeChanged(void* view, u32 width, u32 height);
void DrawHierListPart(void* view, u32 part, u8 drawState, SImagePort* port, const SRect* partBounds,
                      const SRect* update, void* argument);
void HierListPartMouse(void* view, u32 part, u32 kind, SInputEvent* event);
}  // namespace UView
