/*
 * Joins a scroll pane and a list model into one view and carries events, drawing and size changes
 * between them. Build creates both and connects their callbacks; the creator then sets the view
 * class, and until that is done the content callbacks do nothing. The pane asks for drawing and
 * mouse handling of its content part, while the model reports height changes and messages that end
 * in a new layout or a message from the view. An optional find field, a sibling under the same
 * parent, takes keys the list does not handle, and the list's bottom edge moves as that field
 * comes and goes.
 */
#include "ui/view/classes/UListView.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UColumnListView.h"
#include "ui/view/classes/UGroupBoxView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("VLS");
constexpr i32 kFieldHeight = 26;      // the find field without a box
constexpr i32 kBoxedShrink = 33;      // the list's loss with the box around the field
constexpr i32 kPlainShrink = 30;
constexpr u8 kFindBoxStyle = 3;

bool IsListClass(const SViewClass* c) { return c == UListView::GetClass() || c == UColumnListView::GetClass(); }

// For calls on a finished view: a class still null fails here with InvalidObject, where Building
// lets it through as null.
SListView* AsList(void* view) {
    SView* v = UView::Check(view, kTag);
    if (!IsListClass(v->viewClass)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SListView*>(v);
}
// The callbacks also run while the creator builds the view, before its class is set: null then.
SListView* Building(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass && !IsListClass(v->viewClass)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return v->viewClass ? reinterpret_cast<SListView*>(v) : nullptr;
}
SListView* Field(SView* view) { return reinterpret_cast<SListView*>(view); }

// The pane's visible width, but never less than minContentWidth. With a minimum of 240, a visible
// width of 180 gives 240 and one of 300 gives 300; a negative width counts as 0.
u32 VisibleWidth(SListView* l) {
    i32 w = 0, h = 0;
    UScrollPane::GetVisibleSize(l->scroller.pane, &w, &h);
    const u32 v = w > 0 ? u32(w) : 0;
    return v > l->minContentWidth ? v : l->minContentWidth;
}

void LayOut(SListView* l, u32 height) {
    const u32 width = VisibleWidth(l);
    // The list's bounds follow only when the pane reports true for the new size. The line step is
    // set either way, unless the row height is 0, which keeps the old step.
    if (UScrollPane::SetContentSize(l->scroller.pane, width, height, 0)) {
        const SRect r = {0, 0, i32(width), i32(height)};
        UListModel::SetBounds(l->list, &r);
    }
    if (const u32 step = UListModel::GetRowHeight(l->list)) UScrollPane::SetLineStep(l->scroller.pane, u16(step));
}

// Turns a view event into content coordinates on a copy, leaving the caller's event alone. With
// the content origin at y -40, an event at y 25 becomes 65. The drag handlers need this;
// ListPartMouse hands its events on as they come.
SInputEvent Translated(SListView* l, const SInputEvent* event) {
    SInputEvent e;
    std::memcpy(&e, event, sizeof e);
    i32 cx = 0, cy = 0;
    UScrollPane::GetContentOrigin(l->scroller.pane, &cx, &cy);
    e.x -= cx;
    e.y -= cy;
    return e;
}

bool Alive(SView* v) { return v && v->magic == kViewMagic; }

constexpr SViewClass kListClass = UListView::ClassTable();

void MoveBottom(SView* view, i32 by) {
    SRect r = view->bounds;
    r.bottom += by;
    UView::SetBounds(view, &r);
}

}  // namespace

namespace UListView {

const SViewClass* GetClass() { return &kListClass; }
SListModel* ListOf(SView* view) { return AsList(view)->list; }

void Dispose(SView* view) {
    SListView* l = Field(view);
    UListModel::Dispose(&l->list);
    UScrollPane::Dispose(&l->scroller.pane);
}

void BoundsChanged(SView* view, const SRect*, const SRect* now) {
    SListView* l = Field(view);
    if (!l->list || !l->scroller.pane) return;
    // The pane must have its new bounds first, because VisibleWidth reads the visible size from
    // it. Unlike LayOut, the list's bounds are set here without waiting for the pane's answer.
    UScrollPane::SetBounds(l->scroller.pane, now);
    const u32 height = UListModel::GetContentHeight(l->list);
    const u32 width = VisibleWidth(l);
    const SRect r = {0, 0, i32(width), i32(height)};
    UListModel::SetBounds(l->list, &r);
    UScrollPane::SetContentSize(l->scroller.pane, width, height, 1);
}

void KeyDown(SView* view, const SInputEvent* event) {
    SListView* l = Field(view);
    if (!l->list) return;
    // The pane has first call on a key; the model sees only what the pane does not take.
    if (UScrollPane::HandleKey(l->scroller.pane, event)) return;
    UListModel::HandleKey(l->list, event);
}

bool IsOwnDrag(SView* view, const void* drag) {
    SListView* l = Field(view);
    return l->list && UListModel::IsOwnDrag(l->list, u32(uptr(drag)));
}

bool DragEnter(SView* view, const SInputEvent* event) {
    SListView* l = Field(view);
    // Set even when there is no list. Both DragLeave and Drop clear it, so the mark does not
    // outlast a drag that ends in either way.
    view->state |= kViewDragOver;
    if (!l->list) return false;
    const SInputEvent e = Translated(l, event);
    return UListModel::StartHoverTracking(l->list, &e);
}

bool DragOver(SView* view, const SInputEvent* event) {
    SListView* l = Field(view);
    if (!l->list) return false;
    const SInputEvent e = Translated(l, event);
    return UListModel::TrackMouse(l->list, &e);
}

void DragLeave(SView* view, const SInputEvent*) {
    SListView* l = Field(view);
    view->state &= u16(~kViewDragOver);
    if (l->list) UListModel::ClearHover(l->list);
}

bool Drop(SView* view, const SInputEvent* event) {
    SListView* l = Field(view);
    view->state &= u16(~kViewDragOver);
    if (!l->list) return false;
    const SInputEvent e = Translated(l, event);
    return UListModel::ReleaseHover(l->list, &e);
}

void StateChanged(SView* view, u16 old, u16 now) {
    UScrollerView::StateChanged(view, old, now);
    SListView* l = Field(view);
    // The list is active only while the view is both focused and enabled; losing either one makes
    // it inactive.
    if (l->list) UListModel::SetActive(l->list, (now & kViewFocused) && (now & kViewEnabled));
}

// The caller must set viewClass on the returned view, as NewListView does. The pane's draw and
// mouse procs are parameters so that a creator can supply its own, and an instance size too small
// for SListView is raised to fit.
SView* Build(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 listFlags,
             PaneDrawPartProc drawPart, PaneMouseProc partMouse) {
    if (instanceSize < sizeof(SListView)) instanceSize = sizeof(SListView);
    SView* view = UView::BeginView(instanceSize, parent, rect, options, kTag);
    // The class is still null here, so DisposeView cannot reach this file's Dispose through it.
    // The guard therefore calls it directly, before the view itself goes.
    UMemory::Guard undo([&view] {
        Dispose(view);
        UView::DisposeView(&view);
    });
    SListView* l = Field(view);
    view->state |= kViewFocusable;
    view->command = command;
    l->scroller.pane = UScrollPane::New(rect, paneFlags, 0, kListBackground, &UView::ScrollerPaneInvalidated, view);
    i32 w = 0, h = 0;
    UScrollPane::GetVisibleSize(l->scroller.pane, &w, &h);
    const SRect r = {0, 0, w, h};
    l->list = UListModel::New(&r, listFlags);
    UListModel::SetActive(l->list, false);
    UListModel::SetInvalidateCallback(l->list, &UView::InvalidateScrollerContent, view);
    UListModel::SetGetOriginCallback(l->list, &UView::GetScrollerContentOrigin, view);
    UListModel::SetRevealRectCallback(l->list, &UView::RevealScrollerRect, view);
    UListModel::SetDrawRowCallback(l->list, &UView::DrawDefaultListRow, view);
    UListModel::SetNotifyCallback(l->list, &UView::ForwardListMessage, view);
    UListModel::SetContentHeightCallback(l->list, &UView::ListContentHeightChanged, view);
    UScrollPane::SetDrawPartCallback(l->scroller.pane, drawPart, view);
    UScrollPane::SetPartMouseCallback(l->scroller.pane, partMouse, view);
    UScrollPane::SetDrawState(l->scroller.pane, UScrollerView::DrawStateOf(view->state));
    undo.Dismiss();
    return view;
}

// Applies the model's present height at once. Height reports made before the class was set were
// ignored by ListContentHeightChanged, so they left no layout behind. The list and the pane must
// both exist.
void LayOutContent(SView* view) {
    SListView* l = Field(view);
    LayOut(l, UListModel::GetContentHeight(l->list));
}

}  // namespace UListView

namespace UView {

SView* NewListView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                   u32 listFlags) {
    SView* view =
        UListView::Build(instanceSize, parent, rect, options, command, paneFlags, listFlags, &DrawListPart, &ListPartMouse);
    view->viewClass = &kListClass;
    return view;
}

void SetListContentWidth(SView* view, u32 width) {
    SListView* l = AsList(view);
    // A column list ignores the width passed in and takes its header's total instead.
    if (view->viewClass == UColumnListView::GetClass()) width = UColumnHeader::GetTotalWidth(UColumnListView::HeaderOf(view));
    if (l->minContentWidth == width) return;
    l->minContentWidth = width;
    ListContentHeightChanged(view, UListModel::GetContentHeight(l->list));
}

void ShowListFindField(SView* view) {
    SListView* l = AsList(view);
    if (l->findField) return;
    const SRect& b = view->bounds;
    u32 options = view->anchors & 0xf;
    if (options & kAnchorBottom) options |= kAnchorTop;
    SRect fieldRect = {b.left, b.bottom - kFieldHeight, b.right, b.bottom};
    SView* box = nullptr;
    if (UScrollPane::GetFlags(l->scroller.pane) & kPaneNoFrame) {
        // With the list's bottom at 300 the box spans 267 to 301 and the field 271 to 297, still
        // 26 high. A list shortened by kBoxedShrink ends at 267, where the box starts. Without a
        // box the field starts at 274, and kPlainShrink ends the list at 270, 4 above it.
        const SRect boxRect = {b.left - 1, b.bottom - kBoxedShrink, b.right + 1, b.bottom + 1};
        box = NewGroupBox(view->parent, &boxRect, options, kFindBoxStyle, nullptr, 0);
        fieldRect = {b.left + 3, b.bottom - 29, b.right - 3, b.bottom - 3};
    }
    // A field that cannot be made takes its box with it, so a later call starts afresh.
    UMemory::Guard drop([&box] {
        if (box) DisposeView(&box);
    });
    SView* field = NewTextEditView(view->parent, &fieldRect, options, 0, 0, EditOption::EscapeClears);
    drop.Dismiss();
    // Both are stored before the callbacks are connected, since ListFindTextChanged raises
    // ProtocolBreach when findField is not a live view.
    l->findBox = box;
    l->findField = field;
    UEditText::SetChangedCallback(UTextEditView::EditOf(field), &ListFindTextChanged, view);
    UTextEditView::SetKeyRelay(field, &ListFindFieldKey, view);
    UListModel::SetUnhandledKeyCallback(l->list, &ListUnhandledKey, view);
}

// Up, Down and the page keys typed in the find field move the selection of the list it filters.
bool ListFindFieldKey(void* view, const SInputEvent* event) {
    SListView* l = AsList(view);
    const u32 key = event->keyCode;
    if (event->modifiers & kModHotKey) return false;
    if (key != kKeyUp && key != kKeyDown && key != kKeyPageUp && key != kKeyPageDown) return false;
    UView::KeyDown(&l->scroller.header, event);
    return true;
}

// True only when a visible field was hidden. The list grows by the same amount ListUnhandledKey
// takes away, chosen by the same test for a live box, so the two must stay in step or the list's
// height drifts with each use.
bool HideListFindField(SView* view) {
    SListView* l = AsList(view);
    SView* field = l->findField;
    if (!Alive(field) || !(field->state & kViewVisible)) return false;
    MoveBottom(view, Alive(l->findBox) ? kBoxedShrink : kPlainShrink);
    SetVisible(field, false);
    UEditText::Clear(UTextEditView::EditOf(field));
    if (Alive(l->findBox)) SetVisible(l->findBox, false);
    SetFocus(view);
    return true;
}

// Draws a black frame with both diagonals and ignores the row's content. Build installs it, so it
// shows until another row callback is set.
void DrawDefaultListRow(void*, void*, u32, u32, SImagePort* port, const SRect* r, const SRect*) {
    UImage::SetPenColor(port, UColor::Make(0, 0, 0));
    UImage::FrameRect(port, r, 1);
    UImage::DrawLine(port, r->left, r->top, r->right, r->bottom, 1);
    UImage::DrawLine(port, r->right - 1, r->top, r->left - 1, r->bottom, 1);
}

void ForwardListMessage(void* view, SViewMessage* message) {
    SView* v = Check(view, kTag);
    SViewMessage m = *message;
    // The message is rewritten on a copy to come from the view. A command the list already set is
    // kept: with view command 7, a message with command 0 goes out as 7 and one with 9 stays 9.
    m.context = 0;
    m.sender = uptr(v);
    m.senderId = v->viewId;
    if (!m.command) m.command = v->command;
    if (m.code == 3) v->state |= kViewChanged;
    SendMessageRecord(v, &m);
}

void ListContentHeightChanged(void* view, u32 height) {
    SListView* l = Building(view);
    // Building gives null until the class is set, so height reports during construction are
    // dropped here instead of raising an error.
    if (l && l->list && l->scroller.pane) LayOut(l, height);
}

void DrawListPart(void* view, u32 part, u8, SImagePort* port, const SRect*, const SRect* update, void*) {
    if (part != kPartContent) return;
    SListView* l = Building(view);
    if (l && l->list) UListModel::Draw(l->list, port, update);
}

void ListPartMouse(void* view, u32 part, u32 kind, SInputEvent* event) {
    if (part != kPartContent) return;
    SListView* l = Building(view);
    if (!l || !l->list) return;
    switch (kind) {
    case kEventMouseDown: UListModel::MouseDown(l->list, event); break;
    case kEventMouseUp: UListModel::MouseUp(l->list, event); break;
    case kEventMouseEnter: UListModel::MouseEnter(l->list, event); break;
    case kEventMouseLeave: UListModel::MouseLeave(l->list, event); break;
    case kEventMouseMove: UListModel::MouseMove(l->list, event); break;
    default: break;
    }
}

void ListUnhandledKey(void* view, const SInputEvent* event) {
    SListView* l = AsList(view);
    if ((event->modifiers & kModHotKey) || !Alive(l->findField)) return;
    const u32 key = event->keyCode;
    // These codes never open the field or reach it; the range includes both ends, so 56 passes and
    // 57 does not.
    if (key == 40 || key == 41 || key == 42 || (key >= 57 && key <= 231)) return;
    SView* field = l->findField;
    if (!(field->state & kViewVisible)) {
        MoveBottom(&l->scroller.header, -(Alive(l->findBox) ? kBoxedShrink : kPlainShrink));
        if (Alive(l->findBox)) SetVisible(l->findBox, true);
        SetVisible(field, true);
    }
    // Any old search text is dropped, even if the field was already visible, so the key passed on
    // below starts a new search. The field is tested again after the focus change, before it gets
    // that key.
    UEditText::Clear(UTextEditView::EditOf(field));
    SetFocus(field);
    if (Alive(field)) UView::KeyDown(field, event);
}

// A caret or selection move by the user only scrolls the caret into view. A change not made by the
// user refits the field and stops there, so code that sets the text sends no kMessageFindChanged.
void ListFindTextChanged(void* view, bool byUser, bool selectionOnly) {
    SListView* l = AsList(view);
    SView* field = l->findField;
    if (!Alive(field)) UError::ThrowAt(ErrCode::ProtocolBreach, kTag, __LINE__);
    if (byUser && selectionOnly) {
        UTextEditView::RevealCaret(field);
        return;
    }
    UTextEditView::FitContent(field);
    if (!byUser) return;
    UTextEditView::RevealCaret(field);
    // Emptying the field by hand closes it and returns the focus to the list. The message still
    // follows, so its receiver learns that the search text is gone, provided the list view is
    // still alive.
    if (UEditText::IsEmpty(UTextEditView::EditOf(field))) HideListFindField(&l->scroller.header);
    if (Alive(&l->scroller.header)) SendMessage(&l->scroller.header, l->scroller.header.command, kMessageFindChanged, 0, 0, 0, 0);
}

}  // namespace UView
