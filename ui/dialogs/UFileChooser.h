#pragma once
// The toolkit's standard file prompts. Save-changes questions asked during one pass of the event
// loop are collected and shown together on the next; each answer goes to its question's Done
// callback (or to UAppHooks::ForwardCommand without one) as a view message: word 0 the context,
// word 1 the request, word 3 the command, word 4 1, word 5 the result (1 save, 2 cancel, 3 do not
// save), word 6 the modifiers. The receiver disposes the request with DisposeSaveRequest.
#include "core/Types.h"

struct SViewMessage;
struct SMessageWindow;
struct SPlatformWindow;
struct SDeferredTask;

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

struct SSaveChangesRequest {
    u32 magic;
    SSaveChangesRequest* next;   // link of the pending list
    FileDoneProc done;
    void* doneContext;
    u32 command;
    u32 reason;                  // above 2 stored as 0
    SPString documentName;
};

namespace UFileChooser {
SSaveChangesRequest* AskSaveChanges(FileDoneProc done, void* context, u32 command, u32 reason, const SPString* name);
// A request: withdrawn (its alert goes) and freed. A message window: disposed. Anything else:
// only the handle is cleared.
void DisposeSaveRequest(void** ref);
// "Discard" (button 1) and "Cancel" (button 2) both carry the command.
SMessageWindow* DiscardChangesAlert(FileDoneProc done, void* context, u32 command, u32 unused, const SPString* name,
                                    SPlatformWindow* owner);

// Internals open for tests: the next pass's task, the alert's Done, the delivery, the alert text.
void SaveDocumentAlert(void* context, SDeferredTask* task);
void SaveDocumentAlertDone(void* context, SViewMessage* message);
void DeliverSaveChangesResult(SSaveChangesRequest* request, u32 result, u32 modifiers);
u32 CountPendingSaveRequests();
SMessageWindow* GetSaveDocumentAlert();      // the one-document alert shown, or null
u32 FormatSaveQuestion(u32 reason, const SPString* name, u8* out, u32 capacity);
u32 FormatDiscardQuestion(const SPString* name, u8* out, u32 capacity);
}  // namespace UFileChooser
