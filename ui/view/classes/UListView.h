#pragma once
// "LSTS", the list view: a scroller view over one list model. It sizes the pane's content to the
// model, routes drawing, the mouse, keys and drags to it and re-sends the model's notices as its
// own messages (word 1 the view, word 2 its id, word 3 the model's command or else the view's).
// Type-to-find: typing in the focused list opens a small text field under it; each change of that
// text by the user sends code 12, and emptying it closes it. Made only by code.
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UScrollerView.h"

struct SListModel;

struct SListView {
    SScrollerView scroller;
    SListModel* list;              // owned
    u32 minContentWidth;           // the content is never narrower; 0 at creation
    SView* findField;              // the "TXTS" sibling for type-to-find; null until prepared
    SView* findBox;                // the group box around it, or null
};

constexpr u32 kListBackground = 15;
constexpr u32 kMessageFindChanged = 12;

namespace UListView {
constexpr u32 kCode = FourCC("LSTS");
const SViewClass* GetClass();
SListModel* ListOf(SView* view);               // 0x10019 unless a live list view (plain or with columns)

// The slots, shared with the column list.
void Dispose(SView* view);                     // the list, then the pane
void BoundsChanged(SView* view, const SRect* old, const SRect* now);
void KeyDown(SView* view, const SInputEvent* event);   // the pane's keys, then the list's
bool IsOwnDrag(SView* view, const void* drag);
bool DragEnter(SView* view, const SInputEvent* event);
bool DragOver(SView* view, const SInputEvent* event);
void DragLeave(SView* view, const SInputEvent* event);
bool Drop(SView* view, const SInputEvent* event);
void StateChanged(SView* view, u16 old, u16 now);

constexpr SViewClass ClassTable() {
    SViewClass c = UView::MakeClass(UScrollerView::ClassTable(), kCode, sizeof(SListView));
    c.Dispose = &Dispose;
    c.BoundsChanged = &BoundsChanged;
    c.KeyDown = &KeyDown;
    c.KeyRepeat = &KeyDown;
    c.IsOwnDrag = &IsOwnDrag;
    c.DragEnter = &DragEnter;
    c.DragOver = &DragOver;
    c.DragLeave = &DragLeave;
    c.Drop = &Drop;
    c.StateChanged = &StateChanged;
    return c;
}

// The creators' common part: the view, its pane (with these part callbacks) and the list with the
// list view's callbacks. The class is left for the caller to set once its own parts stand; until
// then the caller undoes a failure with Dispose and UView::DisposeView.
SView* Build(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 listFlags,
             PaneDrawPartProc drawPart, PaneMouseProc partMouse);
void LayOutContent(SView* view);               // the content size and line step from the list
}  // namespace UListView

namespace UView {
SView* NewListView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                   u32 listFlags);
void SetListContentWidth(SView* view, u32 width);   // a column list keeps its header's total width
void ShowListFindField(SView* view);           // prepares the hidden field; a second call does nothing
bool HideListFindField(SView* view);           // false when there is none or it is hidden

// The model's and pane's callbacks, the view as context.
void DrawDefaultListRow(void* view, void* item, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                        const SRect* updateRect);
void ForwardListMessage(void* view, SViewMessage* message);
void ListContentHeightChanged(void* view, u32 height);
void DrawListPart(void* view, u32 part, u8 drawState, SImagePort* port, const SRect* partBounds, const SRect* update,
                  void* argument);
void ListPartMouse(void* view, u32 part, u32 kind, SInputEvent* event);
void ListUnhandledKey(void* view, const SInputEvent* event);
void ListFindTextChanged(void* view, bool byUser, bool selectionOnly);
bool ListFindFieldKey(void* view, const SInputEvent* event);   // the find field's key relay
}  // namespace UView
