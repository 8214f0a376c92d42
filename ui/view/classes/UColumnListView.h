#pragma once
// "CLST", the column list view: a list view whose pane carries a column header in its top strip,
// with an empty header cell in the box above the vertical bar. The header paints the rows'
// background (the sort column's stripe) and lays out the column edges before each draw of the
// rows; row drawers read them from the view's column x table. The content is never narrower than
// the header's columns. Everything else, type-to-find included, is the list view's. Made only by
// code.
#include "ui/models/UColumnHeader.h"
#include "ui/view/classes/UListView.h"

struct SColumnListView {
    SListView list;
    SColumnHeader* header;        // owned
    const i32* columnXTable;      // the header's: left and right per column, as last laid out
};

// Added to the caller's pane flags: the top strip, the box above the vertical bar, and no pane
// background (the header paints it).
constexpr u32 kColumnPaneFlags = kPaneTopHeader | kPaneVBarBox | kPaneNoBackground;
constexpr u16 kColumnHeaderHeight = 20;

namespace UColumnListView {
constexpr u32 kCode = FourCC("CLST");
const SViewClass* GetClass();
SColumnHeader* HeaderOf(SView* view);          // 0x10019 unless a live column list

void Dispose(SView* view);                     // the list, the pane, then the header

// Shared with the column tree list: the header sizes of the pane and a header over the specs,
// placing its menu through the view's header origin.
SColumnHeader* AttachHeader(SView* view, SScrollPane* pane, const SColumnSpec* specs, u32 count,
                            ColumnInvalidateProc invalidated);
// The header's share of the pane's parts: the strip (4), the box above the bar (7) and, for the
// content (1), the rows' background and column edges; answers the x table when the caller is to
// draw the rows over it, else null.
const i32* DrawHeaderParts(SColumnHeader* header, u32 part, SImagePort* port, const SRect* partBounds,
                           const SRect* update);
// The strip's mouse events go to the header; false for the other parts.
bool HeaderPartMouse(SColumnHeader* header, u32 part, u32 kind, SInputEvent* event);
// The header's redraw request: header cells to the top strip, list areas to the content.
void RedrawForHeader(SScrollPane* pane, const SRect* header, const SRect* content);
}  // namespace UColumnListView

namespace UView {
SView* NewColumnListView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                         u32 listFlags, const SColumnSpec* specs, u32 count);
// The pane's and header's callbacks, the view as context.
void DrawColumnListPart(void* view, u32 part, u8 drawState, SImagePort* port, const SRect* partBounds,
                        const SRect* update, void* argument);
void ColumnListPartMouse(void* view, u32 part, u32 kind, SInputEvent* event);
void ColumnListHeaderInvalidated(void* view, const SRect* header, const SRect* content);
}  // namespace UView
