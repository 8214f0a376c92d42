#include "ui/view/classes/UHierListView.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UWindowInput.h"
#include "ui/models/UHierList.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UListView.h"

namespace {

constexpr u32 kTag = ModuleTag("VHL");

SHierListView* AsTree(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass != UHierListView::GetClass()) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SHierListView*>(v);
}
// The callbacks also run while the creator builds the view, before its class is set: null then.
SHierListView* Building(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass && v->viewClass != UHierListView::GetClass()) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return v->viewClass ? reinterpret_cast<SHierListView*>(v) : nullptr;
}
SHierListView* Field(SView* view) { return reinterpret_cast<SHierListView*>(view); }

u32 VisibleWidth(SHierListView* t) {
    i32 w = 0, h = 0;
    UScrollPane::GetVisibleSize(t->scroller.pane, &w, &h);
    return w > 0 ? u32(w) : 0;
}

void Dispose(SView* view) {
    SHierListView* t = Field(view);
    UHierList::Dispose(&t->tree);
    UScrollPane::Dispose(&t->scroller.pane);
}

void BoundsChanged(SView* view, const SRect*, const SRect* now) {
    SHierListView* t = Field(view);
    if (!t->tree || !t->scroller.pane) return;
    UScrollPane::SetBounds(t->scroller.pane, now);
    const u32 height = UHierList::GetContentHeight(t->tree);
    const u32 visible = VisibleWidth(t), content = UHierList::GetContentWidth(t->tree);
    const u32 width = visible > content ? visible : content;
    const SRect r = {0, 0, i32(width), i32(height)};
    UHierList::SetBounds(t->tree, &r);
    UScrollPane::SetContentSize(t->scroller.pane, width, height, 1);
}

void StateChanged(SView* view, u16 old, u16 now) {
    UScrollerView::StateChanged(view, old, now);
    SHierListView* t = Field(view);
    if (t->tree) UHierList::SetActive(t->tree, (now & kViewFocused) && (now & kViewEnabled));
}

constexpr SViewClass MakeTreeClass() {
    SViewClass c = UView::MakeClass(UScrollerView::ClassTable(), UHierListView::kCode, sizeof(SHierListView));
    c.Dispose = &Dispose;
    c.BoundsChanged = &BoundsChanged;
    c.StateChanged = &StateChanged;
    c.KeyDown = nullptr;      // trees take no keys
    c.KeyRepeat = nullptr;
    return c;
}

constexpr SViewClass kTreeClass = MakeTreeClass();

}  // namespace

namespace UHierListView {
const SViewClass* GetClass() { return &kTreeClass; }
SHierList* TreeOf(SView* view) { return AsTree(view)->tree; }
}  // namespace UHierListView

namespace UView {

SView* NewHierListView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                       u32 treeFlags) {
    if (instanceSize < sizeof(SHierListView)) instanceSize = sizeof(SHierListView);
    SView* view = BeginView(instanceSize, parent, rect, options, kTag);
    UMemory::Guard undo([&view] {
        Dispose(view);
        UView::DisposeView(&view);
    });
    SHierListView* t = Field(view);
    view->state |= kViewFocusable;
    view->command = command;
    t->scroller.pane = UScrollPane::New(rect, paneFlags, 0, kListBackground, &ScrollerPaneInvalidated, view);
    i32 w = 0, h = 0;
    UScrollPane::GetVisibleSize(t->scroller.pane, &w, &h);
    const SRect r = {0, 0, w, h};
    t->tree = UHierList::New(&r, treeFlags);
    UHierList::SetActive(t->tree, false);
    UHierList::SetInvalidateCallback(t->tree, &InvalidateScrollerContent, view);
    UHierList::SetGetOriginCallback(t->tree, &GetScrollerContentOrigin, view);
    UHierList::SetNotifyCallback(t->tree, &ForwardHierListMessage, view);
    UHierList::SetContentSizeCallback(t->tree, &HierListContentSizeChanged, view);
    UScrollPane::SetDrawPartCallback(t->scroller.pane, &DrawHierListPart, view);
    UScrollPane::SetPartMouseCallback(t->scroller.pane, &HierListPartMouse, view);
    UScrollPane::SetDrawState(t->scroller.pane, UScrollerView::DrawStateOf(view->state));
    view->viewClass = &kTreeClass;
    undo.Dismiss();
    return view;
}

// The same re-sending as the list view's.
void ForwardHierListMessage(void* view, SViewMessage* message) { ForwardListMessage(view, message); }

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
