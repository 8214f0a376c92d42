/*
 * Joins a tree model to a scroll pane inside one view and keeps their sizes in step. Build makes
 * the pane, then the tree, and hooks both to callbacks with the view as context; the pane's
 * callbacks pass drawing and mouse events on to the tree, and the tree's report size changes and
 * notices back. The creator sets the class last, and until then the size, draw and mouse callbacks
 * do nothing. Sizing follows one rule throughout: the tree is as tall as its content and at least
 * as wide as the visible part of the pane.
 */
#include "ui/view/classes/UHierListView.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UWindowInput.h"
#include "ui/models/UHierList.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UColumnHierListView.h"
#include "ui/view/classes/UListView.h"

namespace {

constexpr u32 kTag = ModuleTag("VHL");

// The column tree list shares these slots and callbacks, so both classes pass wherever a tree view
// is expected.
bool IsTreeClass(const SViewClass* c) {
    return c == UHierListView::GetClass() || c == UColumnHierListView::GetClass();
}

SHierListView* AsTree(void* view) {
    SView* v = UView::Check(view, kTag);
    if (!IsTreeClass(v->viewClass)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SHierListView*>(v);
}
// The callbacks also run while the creator builds the view, before its class is set: null then.
SHierListView* Building(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass && !IsTreeClass(v->viewClass)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return v->viewClass ? reinterpret_cast<SHierListView*>(v) : nullptr;
}
SHierListView* Field(SView* view) { return reinterpret_cast<SHierListView*>(view); }

u32 VisibleWidth(SHierListView* t) {
    i32 w = 0, h = 0;
    UScrollPane::GetVisibleSize(t->scroller.pane, &w, &h);
    // A negative width, say -5, counts as 0; cast straight to unsigned it would become over four
    // billion.
    return w > 0 ? u32(w) : 0;
}

constexpr SViewClass kTreeClass = UHierListView::ClassTable();

}  // namespace

namespace UHierListView {

const SViewClass* GetClass() { return &kTreeClass; }
SHierList* TreeOf(SView* view) { return AsTree(view)->tree; }

void Dispose(SView* view) {
    SHierListView* t = Field(view);
    // The tree goes first because its content-size callback works on the pane, which therefore has
    // to outlast it.
    UHierList::Dispose(&t->tree);
    UScrollPane::Dispose(&t->scroller.pane);
}

void BoundsChanged(SView* view, const SRect*, const SRect* now) {
    SHierListView* t = Field(view);
    if (!t->tree || !t->scroller.pane) return;
    // The pane is resized first since FitContent measures its visible width. With a tree 300 wide,
    // growing the visible width from 250 to 400 widens the tree's bounds from 300 to 400.
    UScrollPane::SetBounds(t->scroller.pane, now);
    FitContent(view, UHierList::GetContentWidth(t->tree), 1);
}

void StateChanged(SView* view, u16 old, u16 now) {
    UScrollerView::StateChanged(view, old, now);
    SHierListView* t = Field(view);
    // Both bits are needed: a focused view that gets disabled makes its tree inactive, and
    // enabling it again while still focused restores it.
    if (t->tree) UHierList::SetActive(t->tree, (now & kViewFocused) && (now & kViewEnabled));
}

SView* Build(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 treeFlags,
             HierContentSizeProc contentSize, PaneDrawPartProc drawPart, PaneMouseProc partMouse) {
    // A caller may ask for a larger instance that starts with these fields; anything smaller, 0
    // included, is raised to fit them.
    if (instanceSize < sizeof(SHierListView)) instanceSize = sizeof(SHierListView);
    SView* view = UView::BeginView(instanceSize, parent, rect, options, kTag);
    // The class is still null here, so DisposeView has no Dispose slot to find. The guard
    // therefore frees the tree and the pane itself before it drops the view.
    UMemory::Guard undo([&view] {
        Dispose(view);
        UView::DisposeView(&view);
    });
    SHierListView* t = Field(view);
    view->state |= kViewFocusable;
    view->command = command;
    t->scroller.pane = UScrollPane::New(rect, paneFlags, 0, kListBackground, &UView::ScrollerPaneInvalidated, view);
    i32 w = 0, h = 0;
    // The tree's first bounds come from the pane's visible size, which is why the pane is made
    // before it.
    UScrollPane::GetVisibleSize(t->scroller.pane, &w, &h);
    const SRect r = {0, 0, w, h};
    t->tree = UHierList::New(&r, treeFlags);
    UHierList::SetActive(t->tree, false);
    UHierList::SetInvalidateCallback(t->tree, &UView::InvalidateScrollerContent, view);
    UHierList::SetGetOriginCallback(t->tree, &UView::GetScrollerContentOrigin, view);
    UHierList::SetNotifyCallback(t->tree, &UView::ForwardHierListMessage, view);
    UHierList::SetContentSizeCallback(t->tree, contentSize, view);
    UScrollPane::SetDrawPartCallback(t->scroller.pane, drawPart, view);
    UScrollPane::SetPartMouseCallback(t->scroller.pane, partMouse, view);
    UScrollPane::SetDrawState(t->scroller.pane, UScrollerView::DrawStateOf(view->state));
    undo.Dismiss();
    return view;
}

// Asks the tree for its height but takes the least width from the caller. With 200 visible and a
// minWidth of 320 the result is 320; with 500 visible it is 500. Tree and pane get the same size,
// so scrolling and drawing agree on the extent. Both must exist, as neither is tested here.
void FitContent(SView* view, u32 minWidth, u32 options) {
    SHierListView* t = Field(view);
    const u32 height = UHierList::GetContentHeight(t->tree);
    const u32 visible = VisibleWidth(t);
    const u32 width = visible > minWidth ? visible : minWidth;
    const SRect r = {0, 0, i32(width), i32(height)};
    UHierList::SetBounds(t->tree, &r);
    UScrollPane::SetContentSize(t->scroller.pane, width, height, options);
}

}  // namespace UHierListView

namespace UView {

SView* NewHierListView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                       u32 treeFlags) {
    SView* view = UHierListView::Build(instanceSize, parent, rect, options, command, paneFlags, treeFlags,
                                       &HierListContentSizeChanged, &DrawHierListPart, &HierListPartMouse);
    // From here on Building returns the view and the callbacks take effect.
    view->viewClass = &kTreeClass;
    return view;
}

// The same re-sending as the list view's.
void ForwardHierListMessage(void* view, SViewMessage* message) { ForwardListMessage(view, message); }

// Uses the size the tree reports instead of asking for it, and passes no options to the pane. A
// tree reporting 120 in a pane 200 wide gets 200, so its rows span the whole visible width.
void HierListContentSizeChanged(void* view, u32 width, u32 height) {
    SHierListView* t = Building(view);
    if (!t || !t->tree || !t->scroller.pane) return;
    const u32 visible = VisibleWidth(t);
    const u32 w = width > visible ? width : visible;
    const SRect r = {0, 0, i32(w), i32(height)};
    UHierList::SetBounds(t->tree, &r);
    UScrollPane::SetContentSize(t->scroller.pane, w, height, 0);
}

void DrawHierListPart(void* view, u32 part, u8, SImagePort* port, const SRect*, const SRect* update, void*) {
    if (part != kPartContent) return;
    SHierListView* t = Building(view);
    if (t && t->tree) UHierList::Draw(t->tree, port, update);
}

void HierListPartMouse(void* view, u32 part, u32 kind, SInputEvent* event) {
    if (part != kPartContent) return;
    SHierListView* t = Building(view);
    if (!t || !t->tree) return;
    switch (kind) {
    case kEventMouseDown: UHierList::MouseDown(t->tree, event); break;
    case kEventMouseUp: UHierList::MouseUp(t->tree, event); break;
    case kEventMouseEnter: UHierList::MouseEnter(t->tree, event); break;
    case kEventMouseLeave: UHierList::MouseLeave(t->tree, event); break;
    case kEventMouseMove: UHierList::MouseMove(t->tree, event); break;
    default: break;
    }
}

}  // namespace UView
