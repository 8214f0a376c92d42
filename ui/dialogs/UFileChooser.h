#pragma once
// The toolkit's standard file prompts. Save-changes questions asked during one pass of the event
// loop are collected and shown together on the next; each answer goes to its question's Done
// callback (or to UAppHooks::ForwardCommand without one) as a view message: word 0 the context,
// word 1 the request, word 3 the command, word 4 1, word 5 the result (1 save, 2 cancel, 3 do not
// save), word 6 the modifiers. The receiver disposes the request with DisposeSaveRequest.
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SViewMessage;
struct SMessageWindow;
struct SPlatformWindow;
struct SDeferredTask;
struct SView;
struct SImagePort;
struct SMenu;
struct SInputEvent;
struct SRect;

using FileDoneProc = void (*)(void* context, SViewMessage* message);

constexpr u32 kSaveRequestMagic = 0xb0119129;

// Results of a save-changes question.
constexpr u32 kSaveResultSave = 1;
constexpr u32 kSaveResultCancel = 2;
constexpr u32 kSaveResultDontSave = 3;

// Reasons.
constexpr u32 kSaveReasonPlain = 0;
constexpr u32 kSaveReasonClosing = 1;
constexpr u32 kSaveReasonExiting = 2;

constexpr u32 kSaveAlertCommand = 123;   // the one-document alert's buttons

// Commands of the window listing several documents: the buttons and their keys answer every row,
// the row menu one row (word 5).
constexpr u32 kSaveAllCommand = 1016;          // Control-S
constexpr u32 kDontSaveAllCommand = 1017;      // Control-D
constexpr u32 kCancelAllCommand = 1018;        // Escape, the close box
constexpr u32 kSaveRowCommand = 1019;
constexpr u32 kDontSaveRowCommand = 1020;
constexpr u32 kCancelRowCommand = 1021;
constexpr u32 kDocumentRowHeight = 19;

// The rename window's commands.
constexpr u32 kRenameCommand = 1014;           // also Return
constexpr u32 kRenameCancelCommand = 1015;     // also Escape and the close box
constexpr u32 kRenameDialogKind = 10007;
constexpr u32 kRenameDialogMagic = 0xb66bd030;

struct SSaveChangesRequest {
    u32 magic;
    SSaveChangesRequest* next;   // link of the pending list
    FileDoneProc done;
    void* doneContext;
    u32 command;
    u32 reason;                  // above 2 stored as 0
    SPString documentName;
};

// The window listing several documents; its list's items are the requests.
struct SSaveChangesWindow {
    SWindow window;
    SView* prompt;                // the label holding the question
    SView* documents;             // the list view
    i32 promptKind;               // -1 at creation, else the reason the prompt was written for
};

// Answers with word 1 the dialog, word 5 1 for Rename or 0 for Cancel; it stays open until the
// receiver disposes it.
struct SRenameDialog {
    SWindow window;
    u32 kind;                     // kRenameDialogKind
    u32 magic;                    // kRenameDialogMagic, set last
    SView* oldName;               // the label
    SView* nameField;             // the text field
    FileDoneProc done;
    void* doneContext;
    u32 command;
};

namespace UFileChooser {
SSaveChangesRequest* AskSaveChanges(FileDoneProc done, void* context, u32 command, u32 reason, const SPString* name);
// A request: withdrawn (its alert goes) and freed. A message window: disposed. Anything else:
// only the handle is cleared.
void DisposeSaveRequest(void** ref);
// "Discard" (button 1) and "Cancel" (button 2) both carry the command.
SMessageWindow* DiscardChangesAlert(FileDoneProc done, void* context, u32 command, u32 unused, const SPString* name,
                                    SPlatformWindow* owner);

SRenameDialog* AskRename(FileDoneProc done, void* context, u32 command, const SPString* oldName);
// The name field's text, at most capacity bytes; a wrong dialog raises 0x10019.
u32 GetRenameText(SRenameDialog* dialog, u8* buffer, u32 capacity);
void DisposeRename(SRenameDialog** ref);      // null: nothing; a wrong magic: only clears the handle
bool BringRenameToFront(SRenameDialog* dialog);

// Internals open for tests: the next pass's task, the alert's Done, the delivery, the alert text.
void SaveDocumentAlert(void* context, SDeferredTask* task);
void SaveDocumentAlertDone(void* context, SViewMessage* message);
void DeliverSaveChangesResult(SSaveChangesRequest* request, u32 result, u32 modifiers);
u32 CountPendingSaveRequests();
SMessageWindow* GetSaveDocumentAlert();      // the one-document alert shown, or null
SSaveChangesWindow* GetSaveChangesWindow();  // the window listing several documents, or null
SSaveChangesWindow* SaveChangesAlert();      // builds it, hidden and empty
void SaveChangesPrompt(u32 kind);
void HandleSaveChangesMessage(void* window, SViewMessage* message);
SView* NewDocumentListView(SView* parent, const SRect* rect, u32 options);
void DrawDocumentRow(void* view, void* item, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                     const SRect* updateRect);
void BuildDocumentRowMenu(void* view, void* item, u32 row, SMenu* menu, const SInputEvent* event);
SRenameDialog* RenameDialog();
void HandleRenameMessage(void* dialog, SViewMessage* message);
u32 FormatSaveQuestion(u32 reason, const SPString* name, u8* out, u32 capacity);
u32 FormatDiscardQuestion(const SPString* name, u8* out, u32 capacity);
}  // namespace UFileChooser
