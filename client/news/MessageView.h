#pragma once
// "MyNz", the message view: a scroller view that shows the message list (MessageStack.h) of the
// newsgroup attached to it. The list draws and takes the mouse in the pane's content part; keys go
// to the pane first, then to the list. The list's commands 703 and 704 (fold, unfold) and 711 (save
// as a clipping) are the view's own; every other command goes to the window's handler as the view's
// message, with the block's position in word 5 and the modifiers in word 6. Made only by code.
#include "ui/view/classes/UScrollerView.h"

struct SMessageStack;

struct SMessageView {
    SScrollerView scroller;
    SMessageStack* stack;   // attached, not owned; null none
};

namespace UMessageView {
constexpr u32 kCode = FourCC("MyNz");
const SViewClass* GetClass();
}  // namespace UMessageView

// A message view with the pane flags given (a vertical bar when 0); nothing attached.
SView* NewMessageView(SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags);
// Attaches a list (null detaches). The old list keeps the view's vertical position and comes back
// to it when attached again; the new one is sized to the visible area.
void SetMessageViewStack(SView* view, SMessageStack* list);
SMessageStack* GetMessageViewStack(SView* view);
// The pane's content size follows the attached list (after messages were added or removed).
void UpdateMessageViewRange(SView* view);
// Opens the save-clipping dialog for the message at the position: header, two line feeds, body.
void SaveMessageAsClipping(SMessageStack* list, u32 position);
