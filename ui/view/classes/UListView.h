#pragma once
// "LSTS", the list view: a scroller view over one list model. It sizes the pane's content to the
// model, routes drawing, the mouse, keys and drags to it and re-sends the model's notices as its
// own messages (word 1 the view, word 2 its id, word 3 the model's command or else the view's).
// Type-to-find: typing in the focused list opens a small text field under it; each change of that
// text by the user sends code 12, and emptying it closes it. Made only by code.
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
SListModel* ListOf(SView* view);               // 0x10019 unless a live list view
}  // namespace UListView

namespace UView {
SView* NewListView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                   u32 listFlags);
void SetListContentWidth(SView* view, u32 width);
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
}  // namespace UView
