#pragma once
// "KHLS", the column tree list view: a tree list view with a column header in its pane's top strip,
// laid out as the column list's. The content is as wide as the header's columns (or the visible
// width), whatever width the tree reports. Like the tree view it takes no keys and no drags. Made
// only by code.
#include "ui/models/UColumnHeader.h"
#include "ui/view/classes/UHierListView.h"

struct SColumnHierListView {
    SHierListView tree;
    SColumnHeader* header;        // owned
    const i32* columnXTable;      // the header's: left and right per column, as last laid out
};

namespace UColumnHierListView {
constexpr u32 kCode = FourCC("KHLS");
const SViewClass* GetClass();
SColumnHeader* HeaderOf(SView* view);          // 0x10019 unless a live column tree list

void Dispose(SView* view);                     // the tree, the pane, then the header
void BoundsChanged(SView* view, const SRect* old, const SRect* now);
}  // namespace UColumnHierListView

namespace UView {
SView* NewColumnHierListView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command,
                             u32 paneFlags, u32 treeFlags, const SColumnSpec* specs, u32 count);
// The tree's, pane's and header's callbacks, the view as context.
void ColumnHierListContentSizeChanged(void* view, u32 width, u32 height);   // the size given is not used
void DrawColumnHierListPart(void* view, u32 part, u8 drawState, SImagePort* port, const SRect* partBounds,
                            const SRect* update, void* argument);
void ColumnHierListPartMouse(void* view, u32 part, u32 kind, SInputEvent* event);
void ColumnHierListHeaderInvalidated(void* view, const SRect* header, const SRect* content);
}  // namespace UView
