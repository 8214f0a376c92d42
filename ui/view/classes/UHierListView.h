#pragma once
// "HLST", the tree list view: a scroller view over one tree list model. It sizes the pane's content
// to the tree, routes drawing and the mouse to it and re-sends the tree's notices as its own
// messages (word 1 the view, word 2 its id, word 3 the tree's command or else the view's). It takes
// no keys and no drags. Made only by code.
#include "ui/models/UHierList.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UScrollerView.h"

struct SHierListView {
    SScrollerView scroller;
    SHierList* tree;               // owned
};

namespace UHierListView {
constexpr u32 kCode = FourCC("HLST");
const SViewClass* GetClass();
SHierList* TreeOf(SView* view);                // 0x10019 unless a live tree view (plain or with columns)

// The slots, shared with the column tree list.
void Dispose(SView* view);                     // the tree, then the pane
void BoundsChanged(SView* view, const SRect* old, const SRect* now);
void StateChanged(SView* view, u16 old, u16 now);

constexpr SViewClass ClassTable() {
    SViewClass c = UView::MakeClass(UScrollerView::ClassTable(), kCode, sizeof(SHierListView));
    c.Dispose = &Dispose;
    c.BoundsChanged = &BoundsChanged;
    c.StateChanged = &StateChanged;
    c.KeyDown = nullptr;      // trees take no keys
    c.KeyRepeat = nullptr;
    return c;
}

// The creators' common part: the view, its pane (with these part callbacks) and the tree with the
// tree view's callbacks and the given content-size callback. The class is left for the caller to
// set; until then the caller undoes a failure with Dispose and UView::DisposeView.
SView* Build(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 treeFlags,
             HierContentSizeProc contentSize, PaneDrawPartProc drawPart, PaneMouseProc partMouse);
// The tree's bounds and the pane's content: the tree's height, at least the visible width and
// minWidth wide; options as UScrollPane::SetContentSize's.
void FitContent(SView* view, u32 minWidth, u32 options);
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
