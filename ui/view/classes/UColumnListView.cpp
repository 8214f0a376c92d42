/*
 * Adds a column header to a list view and supplies the header plumbing that the column tree list
 * uses as well. The creator builds the list, attaches the header, records its total width as the
 * least content width and only then lays out. Drawing goes through DrawHeaderParts, which paints
 * the header's share and tells the caller by a non-null edge table to draw rows. Mouse events are
 * offered to the header strip first, and a header change feeds its new width back into the layout.
 */
#include "ui/view/classes/UColumnListView.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"

namespace {

constexpr u32 kTag = ModuleTag("VCL");

constexpr SViewClass MakeColumnListClass() {
    SViewClass c = UView::MakeClass(UListView::ClassTable(), UColumnListView::kCode, sizeof(SColumnListView));
    c.Dispose = &UColumnListView::Dispose;
    return c;
}

constexpr SViewClass kColumnListClass = MakeColumnListClass();

// For callers that need a finished view: a null class raises here, while Building lets it pass.
SColumnListView* AsColumnList(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass != &kColumnListClass) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SColumnListView*>(v);
}
// The callbacks also run while the creator builds the view, before its class is set: null then.
SColumnListView* Building(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass && v->viewClass != &kColumnListClass) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return v->viewClass ? reinterpret_cast<SColumnListView*>(v) : nullptr;
}

}  // namespace

namespace UColumnListView {

const SViewClass* GetClass() { return &kColumnListClass; }
SColumnHeader* HeaderOf(SView* view) { return AsColumnList(view)->header; }

void Dispose(SView* view) {
    UListView::Dispose(view);
    // Freed after the list and pane because their callbacks use the header. The view itself must
    // still be allocated, since the pointer is read from it.
    UColumnHeader::Dispose(&reinterpret_cast<SColumnListView*>(view)->header);
}

// The caller owns the result and must store and dispose of it. The view is the context of both
// header callbacks, so the header must not outlive it.
SColumnHeader* AttachHeader(SView* view, SScrollPane* pane, const SColumnSpec* specs, u32 count,
                            ColumnInvalidateProc invalidated) {
    UScrollPane::SetHeaderSizes(pane, kColumnHeaderHeight, 0, kColumnHeaderHeight, 0);
    SColumnHeader* header = UColumnHeader::New(nullptr, specs, count, invalidated, view);
    UColumnHeader::SetGetOriginCallback(header, &UView::GetScrollerHeaderOrigin, view);
    return header;
}

const i32* DrawHeaderParts(SColumnHeader* header, u32 part, SImagePort* port, const SRect* partBounds,
                           const SRect* update) {
    // The background and column edges must come before the rows, which are drawn over them; the
    // returned table is the signal to do so.
    if (part == kPartContent) return UColumnHeader::LayoutColumns(header, port, partBounds, update);
    if (part == kPartTopHeader) {
        // The strip's current bounds are handed over before each draw, so the header follows the
        // pane when it is resized.
        UColumnHeader::SetBounds(header, partBounds);
        UColumnHeader::Draw(header, port, update);
    } else if (part == kPartVBarBox) {
        const SThemeListHeaderInfo empty = {};
        UThemeDraw::DrawListHeader(port, partBounds, &empty);
    }
    return nullptr;
}

bool HeaderPartMouse(SColumnHeader* header, u32 part, u32 kind, SInputEvent* event) {
    if (part != kPartTopHeader) return false;
    // The event counts as used whatever the header makes of it, so a click on the strip never
    // reaches the rows.
    UColumnHeader::TrackMouse(header, kind, event);
    return true;
}

void RedrawForHeader(SScrollPane* pane, const SRect* header, const SRect* content) {
    // Either rectangle may be null, meaning that area needs no repaint.
    if (header) UScrollPane::InvalidateTopHeader(pane, header);
    if (content) UScrollPane::InvalidateContent(pane, content);
}

}  // namespace UColumnListView

namespace UView {

SView* NewColumnListView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                         u32 listFlags, const SColumnSpec* specs, u32 count) {
    if (instanceSize < sizeof(SColumnListView)) instanceSize = sizeof(SColumnListView);
    SView* view = UListView::Build(instanceSize, parent, rect, options, command, paneFlags | kColumnPaneFlags,
                                   listFlags, &DrawColumnListPart, &ColumnListPartMouse);
    // Covers a failure in the steps below. The class may still be unset then, so the view's own
    // Dispose is called directly before the view is freed.
    UMemory::Guard undo([&view] {
        UColumnListView::Dispose(view);
        DisposeView(&view);
    });
    auto* c = reinterpret_cast<SColumnListView*>(view);
    c->header = UColumnListView::AttachHeader(view, c->list.scroller.pane, specs, count, &ColumnListHeaderInvalidated);
    // Gives row drawers a table pointer from the start; each draw of the content replaces it with
    // the freshly laid out one.
    c->columnXTable = UColumnHeader::GetColumnXTable(c->header);
    // Must precede LayOutContent, which applies it: with columns 400 wide in total, rows needing
    // 250 still get 400.
    c->list.minContentWidth = UColumnHeader::GetTotalWidth(c->header);
    view->viewClass = &kColumnListClass;
    UListView::LayOutContent(view);
    undo.Dismiss();
    return view;
}

void DrawColumnListPart(void* view, u32 part, u8, SImagePort* port, const SRect* partBounds, const SRect* update,
                        void*) {
    SColumnListView* c = Building(view);
    // Draw requests that arrive during building are dropped.
    if (!c || !c->header) return;
    if (const i32* x = UColumnListView::DrawHeaderParts(c->header, part, port, partBounds, update)) {
        c->columnXTable = x;
        if (c->list.list) UListModel::Draw(c->list.list, port, update);
    }
}

void ColumnListPartMouse(void* view, u32 part, u32 kind, SInputEvent* event) {
    SColumnListView* c = Building(view);
    if (!c || !c->header || UColumnListView::HeaderPartMouse(c->header, part, kind, event)) return;
    if (part == kPartContent && c->list.list) UListModel::HandleMouse(c->list.list, kind, event);
}

void ColumnListHeaderInvalidated(void* view, const SRect* header, const SRect* content) {
    SColumnListView* c = Building(view);
    if (!c || !c->list.scroller.pane) return;
    UColumnListView::RedrawForHeader(c->list.scroller.pane, header, content);
    // Updated before the layout below, or the content would keep the width of the old columns.
    c->list.minContentWidth = UColumnHeader::GetTotalWidth(c->header);
    if (c->list.list) UListView::LayOutContent(&c->list.scroller.header);
}

}  // namespace UView
