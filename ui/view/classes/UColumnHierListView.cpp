/*
 * Puts a column header on top of a tree list and keeps the content as wide as the columns. The
 * creator builds the tree view, attaches the header with the column list's helpers and sets the
 * class last. Pane events then arrive at the part callbacks, which serve the header first and pass
 * only the content part on to the tree. Size changes from the tree, the header or the view's
 * bounds all end in FitToHeader.
 */
#include "ui/view/classes/UColumnHierListView.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UWindowInput.h"
#include "ui/models/UHierList.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UColumnListView.h"

namespace {

constexpr u32 kTag = ModuleTag("VCH");

constexpr SViewClass MakeColumnTreeClass() {
    SViewClass c = UView::MakeClass(UHierListView::ClassTable(), UColumnHierListView::kCode, sizeof(SColumnHierListView));
    c.Dispose = &UColumnHierListView::Dispose;
    c.BoundsChanged = &UColumnHierListView::BoundsChanged;
    return c;
}

constexpr SViewClass kColumnTreeClass = MakeColumnTreeClass();

SColumnHierListView* AsColumnTree(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass != &kColumnTreeClass) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SColumnHierListView*>(v);
}
// The callbacks also run while the creator builds the view, before its class is set: null then.
SColumnHierListView* Building(void* view) {
    SView* v = UView::Check(view, kTag);
    // A class that is set must be this one, so a callback wired to another kind of view raises
    // instead of misreading its fields.
    if (v->viewClass && v->viewClass != &kColumnTreeClass) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return v->viewClass ? reinterpret_cast<SColumnHierListView*>(v) : nullptr;
}

// Does not test the header or the pane; callers must have both in place. Creation and bounds
// changes pass option 1, the tree's and header's notifications pass 0.
void FitToHeader(SColumnHierListView* c, u32 options) {
    UHierListView::FitContent(&c->tree.scroller.header, UColumnHeader::GetTotalWidth(c->header), options);
}

}  // namespace

namespace UColumnHierListView {

const SViewClass* GetClass() { return &kColumnTreeClass; }
SColumnHeader* HeaderOf(SView* view) { return AsColumnTree(view)->header; }

void Dispose(SView* view) {
    UHierListView::Dispose(view);
    // The header goes after the pane and tree, whose callbacks draw and track with it. It is
    // reached through the view, whose memory must therefore still exist here.
    UColumnHeader::Dispose(&reinterpret_cast<SColumnHierListView*>(view)->header);
}

void BoundsChanged(SView* view, const SRect*, const SRect* now) {
    auto* c = reinterpret_cast<SColumnHierListView*>(view);
    // A view whose tree, pane or header is not there yet has nothing to lay out.
    if (!c->tree.tree || !c->tree.scroller.pane || !c->header) return;
    UScrollPane::SetBounds(c->tree.scroller.pane, now);
    FitToHeader(c, 1);
}

}  // namespace UColumnHierListView

namespace UView {

SView* NewColumnHierListView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command,
                             u32 paneFlags, u32 treeFlags, const SColumnSpec* specs, u32 count) {
    if (instanceSize < sizeof(SColumnHierListView)) instanceSize = sizeof(SColumnHierListView);
    SView* view = UHierListView::Build(instanceSize, parent, rect, options, command, paneFlags | kColumnPaneFlags,
                                       treeFlags, &ColumnHierListContentSizeChanged, &DrawColumnHierListPart,
                                       &ColumnHierListPartMouse);
    // If a later step raises, this frees what was built. Dispose is called by name because the
    // view's class may not be set yet.
    UMemory::Guard undo([&view] {
        UColumnHierListView::Dispose(view);
        DisposeView(&view);
    });
    auto* c = reinterpret_cast<SColumnHierListView*>(view);
    c->header =
        UColumnListView::AttachHeader(view, c->tree.scroller.pane, specs, count, &ColumnHierListHeaderInvalidated);
    c->columnXTable = UColumnHeader::GetColumnXTable(c->header);
    // From here Building stops answering null and the callbacks take effect, so the header and its
    // table must already be stored.
    view->viewClass = &kColumnTreeClass;
    FitToHeader(c, 1);
    undo.Dismiss();
    return view;
}

void ColumnHierListContentSizeChanged(void* view, u32, u32) {
    SColumnHierListView* c = Building(view);
    if (c && c->tree.tree && c->tree.scroller.pane && c->header) FitToHeader(c, 0);
}

void DrawColumnHierListPart(void* view, u32 part, u8, SImagePort* port, const SRect* partBounds, const SRect* update,
                            void*) {
    SColumnHierListView* c = Building(view);
    if (!c || !c->header) return;
    if (const i32* x = UColumnListView::DrawHeaderParts(c->header, part, port, partBounds, update)) {
        // Stored before the rows are drawn, because row drawers take the column edges from this
        // field. Parts other than the content answer null and draw no rows.
        c->columnXTable = x;
        if (c->tree.tree) UHierList::Draw(c->tree.tree, port, update);
    }
}

void ColumnHierListPartMouse(void* view, u32 part, u32 kind, SInputEvent* event) {
    SColumnHierListView* c = Building(view);
    if (!c || !c->header || UColumnListView::HeaderPartMouse(c->header, part, kind, event)) return;
    if (part == kPartContent && c->tree.tree) UHierList::HandleMouse(c->tree.tree, kind, event);
}

void ColumnHierListHeaderInvalidated(void* view, const SRect* header, const SRect* content) {
    SColumnHierListView* c = Building(view);
    if (!c || !c->tree.scroller.pane) return;
    UColumnListView::RedrawForHeader(c->tree.scroller.pane, header, content);
    // The total width may have changed along with the columns, so the content is fitted again
    // after the repaint request.
    if (c->tree.tree && c->header) FitToHeader(c, 0);
}

}  // namespace UView
