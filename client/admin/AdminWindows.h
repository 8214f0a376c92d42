#pragma once
// What the administration windows of a server share: the record head of the editors a server keeps
// in its lists (class, account and folder access windows), the hiding of a saved editor until the
// server has answered, requests on the server's connection, titles, messages, and the few view
// chores every editor does (field texts, popups, colours).
//
// An editor that is saved is hidden, not disposed, so nothing typed is lost when the server refuses:
// the first refusal of its type shows it again as typed, the server's all-clear (an error reply
// with code 0) or the list reply that follows the save disposes it.
#include "client/admin/AdminFields.h"
#include "client/admin/AdminServers.h"
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SAccountClass;
struct SClientApp;
struct SLinkedList;
struct SMenu;
struct SServerConn;
struct SViewMessage;

// Every editor record starts so (class, account and folder access windows).
struct SAdminEditor {
    SWindow window;
    SAdminEditor* next;      // the server's list of its kind
    SServerConn* server;
    u32 savedType;           // 0 while open; else the request it was saved with (504, 507, 511, 1100, 1105)
    u32 savedOrder;          // the order of the saves: the server answers them in turn
    u32 listRequest;         // the list request sent right after the save (505, 1106), or 0
};

// Appends a new editor to one of the server's lists; removes it (false when it is not there).
void AddEditor(SLinkedList* list, SAdminEditor* editor, SServerConn* server);
bool RemoveEditor(SLinkedList* list, SAdminEditor* editor);
// Removes it from its list and disposes it.
void CloseEditor(SLinkedList* list, SAdminEditor* editor);
void CloseEditors(SLinkedList* list);
// The editor a message came from (word 0), looked up in every server's list of the offset; null
// for a message of another window, or of one that went meanwhile.
SAdminEditor* EditorOfMessage(SClientApp* app, const SViewMessage* message, u32 listOffset);
// Hides a saved editor until the server's answer to the request of this type, or the reply to the
// list request sent after it (its transaction id; 0 for none).
void HideSavedEditor(SAdminEditor* editor, u32 type, u32 listRequest);
// The server's answer to the oldest hidden save of the type: code 0 disposes the editor, any other
// shows it again as it was typed. False when no save of the type waits.
bool AnswerSavedEditor(SLinkedList* list, u32 type, u32 code);
// Disposes the hidden saves whose list request is this reply's or an earlier one (the server
// answers in turn).
void DisposeSavedEditors(SLinkedList* list, u32 replyTo);
bool IsOpenEditor(const SAdminEditor* editor);   // shown, not waiting for an answer

// The server whose window field (an offset into SServerConn) is the window a message came from (word
// 0); null for another window, or one that went meanwhile.
SServerConn* ServerOfWindow(SClientApp* app, const SViewMessage* message, u32 fieldOffset);

// A request on the server's connection; its transaction id (SendToServer answers none).
u32 SendAdminRequest(SServerConn* server, u32 type, const void* data, u32 length);

// "<prefix><text, cut to maxChars characters with "…"> @ <server name>" (maxChars 0: uncut).
void SetServerTitle(SWindow* window, const char* prefix, const u8* text, u32 length, u32 maxChars,
                    const SServerConn* server);
void BringWindowForward(SWindow* window);
// The zoom box of the class and account windows (refcon: the window): the width kept, a content
// height of 750.
void ZoomEditorWindow(void* refcon, const SInputEvent* event);

// Views.
u32 GetFieldText(SView* view, u8* buffer, u32 capacity);       // a text field's or label's text
SMenu* PopupMenuOf(SView* popup);
void SelectPopupItem(SView* popup, u32 index);                  // -1: none
u32 GetPopupSelection(SView* popup);                            // -1 for none
// Every class name, in class order, as the popup's items (command 0).
void FillClassPopup(SView* popup, const SAccountClass* classes, u32 count);
SColor GetColorButton(SView* view);
void SetColorButton(SView* view, SColor color);
bool IsChecked(SView* checkBox);
void SetChecked(SView* checkBox, bool checked);
