#pragma once
// What the server administration windows share: reading and filling their fields, and the small
// message an editor answers a refused entry with.
#include "core/Types.h"
#include "core/UText.h"

struct SMessageWindow;
struct SView;
struct SViewMessage;
using MessageDoneProc = void (*)(void* context, SViewMessage* message);

// A text field's ("TXTS") text, valid until the field changes.
STextField GetFieldText(SView* field);
// Sets a text field's text, or any other view's through its class (a label's).
void SetFieldText(SView* view, const u8* text, u32 length);
void SetFieldText(SView* view, const SPString& text);
void SetFieldText(SView* view, const char* text);
// The field's number (decimal, blanks around it ignored); 0 when it is empty.
u32 GetFieldNumber(SView* field);
void SetFieldNumber(SView* field, u32 value);                // empty for 0 when emptyForZero
void SetFieldNumber(SView* field, u32 value, bool emptyForZero);

// A message window with the alert sound and the caution picture, and an "OK" button.
void ShowAdminMessage(const char* text);

// The question before an action that cannot be taken back: "Cancel" is button 1, the default that
// Return and Escape press, and the action is button 2. done gets the message window as word 1 and
// the button as word 5; it disposes the window (AnswerOfConfirmation does both).
SMessageWindow* ConfirmAdminAction(const SPString& title, const SPString& text, const char* action,
                                   MessageDoneProc done, void* context);
// Disposes the answered window; true when the action's button was pressed.
bool AnswerOfConfirmation(SViewMessage* message);
