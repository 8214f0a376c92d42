/*
 * Asks the user what to do with unsaved documents, and for a file's new name. Save questions are
 * queued in gPending and shown from a deferred task, so several asked in a row share one display:
 * an alert for a single question, a window with a row for each when there are more. An answer
 * unlinks its request and then calls the asker's Done procedure; the record itself lives until
 * DisposeSaveRequest. The discard alert and the rename dialog stay outside this queue. Because
 * Done procedures may call back into the module, the globals are brought up to date before an
 * answer is sent.
 */
#include "ui/dialogs/UFileChooser.h"

#include <cstddef>
#include <cstring>

#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "core/UList.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "ui/dialogs/UDialogAnswer.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/models/UKeyboard.h"
#include "ui/models/UListModel.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UListView.h"
#include "ui/view/classes/UStandardIconView.h"
#include "ui/view/classes/UStaticLabelView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("FC");

// Byte limits for the two names in a question, so that a long one leaves room for the words after
// it.
constexpr u32 kAppNameCut = 64;
constexpr u32 kDocumentNameCut = 128;

using UString::Literal;
constexpr SPString kSaveTitle = Literal("Save Changes");
constexpr SPString kDiscardTitle = Literal("Discard Changes");
constexpr SPString kSave = Literal("Save");
constexpr SPString kCancel = Literal("Cancel");
constexpr SPString kDontSave = Literal("Don't Save");
constexpr SPString kDiscard = Literal("Discard");
constexpr SPString kSaveAll = Literal("Save All");
constexpr SPString kDontSaveAll = Literal("Don't Save All");
constexpr SPString kPromptClosing = Literal("Save changes to these documents before closing them?");
constexpr SPString kPromptExiting = Literal("Save changes to these documents before exiting the program?");
constexpr SPString kPromptPlain = Literal("Save changes to these documents?");
constexpr SPString kRenameTitle = Literal("Rename File");
constexpr SPString kRenameLabel = Literal("Rename File:");
constexpr SPString kRename = Literal("Rename");

constexpr SKeyShortcut kSaveWindowKeys[] = {
    {kSaveAllCommand, u16('s'), u16(0x20)},
    {kDontSaveAllCommand, u16('d'), u16(0x20)},
    {kCancelAllCommand, u16(0x29), kShortcutKeyCode},
};

constexpr u32 kWindowStyle = 0x10000009 | kWindowDialog;   // close box, grow box, placed by mode 2
constexpr u32 kDocumentListFlags = 0x215;  // single, push-button rows, row menu, closing line
constexpr u32 kDocumentPaneFlags = 2;
constexpr u32 kRowSelectedColor = 17, kRowFrameColor = 20, kRowTextColor = 16, kRowSelectedTextColor = 18;

// The unanswered requests, linked through their own next field. A request leaves on its answer or
// its disposal, whichever comes first.
SLinkedList gPending = {nullptr, nullptr, u32(offsetof(SSaveChangesRequest, next)), 0};
// Set while a display pass is scheduled; it keeps a second pass from being queued.
SDeferredTask* gShowTask = nullptr;
SMessageWindow* gAlert = nullptr;
// The request gAlert asks about, kept so that withdrawing the request also takes its alert down.
SSaveChangesRequest* gAlertRequest = nullptr;
SSaveChangesWindow* gSaveWindow = nullptr;

// The magic is set when AskSaveChanges has filled the record and cleared before it is freed. Rows,
// callback contexts and handles from callers are tested with it before use as requests.
bool IsRequest(const void* p) {
    return p && static_cast<const SSaveChangesRequest*>(p)->magic == kSaveRequestMagic;
}

// Appends text cut to at most limit bytes on a character boundary.
u32 Put(u8* out, u32 at, u32 capacity, const u8* text, u32 length, u32 limit = 0xFFFFFFFF) {
    // Two cuts can apply: first to the piece's own limit, then to the room left. With at 1020,
    // capacity 1024 and 10 bytes of text, at most 4 bytes go in, fewer if the fourth would split a
    // character. The test of at in between keeps capacity - at from wrapping below zero.
    if (length > limit) length = UText::CutToCharBoundary(text, limit);
    if (at >= capacity) return at;
    if (length > capacity - at) length = UText::CutToCharBoundary(text, capacity - at);
    std::memcpy(out + at, text, length);
    return at + length;
}
u32 PutC(u8* out, u32 at, u32 capacity, const char* text) {
    return Put(out, at, capacity, reinterpret_cast<const u8*>(text), u32(std::strlen(text)));
}

// With the program name Edit, the document notes and the closing reason, the result reads: Save
// changes to the Edit document "notes" before closing it? A null name leaves the quotes empty.
u32 FormatQuestion(const char* verb, const char* tail, const SPString* name, u8* out, u32 capacity) {
    u32 at = PutC(out, 0, capacity, verb);
    at = Put(out, at, capacity, gAppName.text, gAppName.len, kAppNameCut);
    at = PutC(out, at, capacity, " document \"");
    if (name) at = Put(out, at, capacity, name->text, name->len, kDocumentNameCut);
    return PutC(out, at, capacity, tail);
}

void DisposeAlert() {
    gAlertRequest = nullptr;
    UMessageWindow::Dispose(&gAlert);
}

// Opens the alert for a lone question. The three buttons share one command, so
// SaveDocumentAlertDone tells them apart by the button number in word 5; the order of the labels
// here therefore decides the result that is delivered.
void ShowAlertFor(SSaveChangesRequest* r) {
    u8 text[kMessageMaxText];
    SMessageDesc desc{};
    desc.flags = MessageFlag::LeftButton;
    desc.icon = 3;
    desc.beep = 1;
    desc.title = &kSaveTitle;
    desc.labels[0] = &kSave;
    desc.labels[1] = &kCancel;
    desc.labels[2] = &kDontSave;
    for (u32 i = 0; i < 3; ++i) desc.commands[i] = kSaveAlertCommand;
    desc.keys[0] = {u16('s'), u16(0x20)};
    desc.keys[1] = {u16(0x29), kShortcutKeyCode};
    desc.keys[2] = {u16('d'), u16(0x20)};
    desc.messageText = text;
    desc.messageLength = UFileChooser::FormatSaveQuestion(r->reason, &r->documentName, text, sizeof text);
    gAlert = UMessageWindow::New(&UFileChooser::SaveDocumentAlertDone, r, &desc);
    // Recorded only once the window exists, so a failure in New leaves no request marked as shown.
    gAlertRequest = r;
}

SListModel* DocumentsOf(SSaveChangesWindow* w) { return UListView::ListOf(w->documents); }

// The global is cleared before the window goes, so SaveWindowDestroyed and
// HandleSaveChangesMessage no longer take it for the current window if they run during the
// disposal.
void DisposeSaveWindow() {
    if (!gSaveWindow) return;
    SWindow* w = &gSaveWindow->window;
    gSaveWindow = nullptr;
    UView::DisposeWindow(&w);
}

// The window may also go with the window system: the module forgets it before its record is freed.
void SaveWindowDestroyed(void* refcon) {
    if (refcon == gSaveWindow) gSaveWindow = nullptr;
    UView::HandleWindowDestroyed(static_cast<SWindow*>(refcon));
}

// The row's item is the request pointer itself. That lets drawing read the name from the request
// and lets DisposeSaveRequest find the row by its request.
void AddDocumentRow(SSaveChangesWindow* w, SSaveChangesRequest* r) {
    SListModel* m = DocumentsOf(w);
    void* item = r;
    UListModel::InsertRows(m, UListModel::GetRowCount(m), &item, 1, kDocumentRowHeight);
}

void FitSaveWindow(SSaveChangesWindow* w) { UView::FitWindowToScroller(&w->window, w->documents, 100, 30); }

// The kind and the magic belong to the larger rename record, so they are read only after
// IsWindowRecord has accepted the pointer for that size.
bool IsRenameDialog(const void* p) {
    if (!UView::IsWindowRecord(p, sizeof(SRenameDialog))) return false;
    const auto* d = static_cast<const SRenameDialog*>(p);
    return d->kind == kRenameDialogKind && d->magic == kRenameDialogMagic;
}

SRenameDialog* CheckedRename(void* dialog) {
    if (!IsRenameDialog(dialog)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return static_cast<SRenameDialog*>(dialog);
}

SEditText* RenameEdit(SRenameDialog* d) { return UTextEditView::EditOf(d->nameField); }

void SendRenameAnswer(SRenameDialog* d, u32 result, u32 modifiers) {
    UDialogAnswer::Send(d->done, d->doneContext, d, d->command, 1, result, modifiers);
}

}  // namespace

namespace UFileChooser {

u32 FormatSaveQuestion(u32 reason, const SPString* name, u8* out, u32 capacity) {
    const char* tail = reason == kSaveReasonClosing   ? "\" before closing it?"
                       : reason == kSaveReasonExiting ? "\" before exiting?"
                                                      : "\"?";
    return FormatQuestion("Save changes to the ", tail, name, out, capacity);
}

u32 FormatDiscardQuestion(const SPString* name, u8* out, u32 capacity) {
    return FormatQuestion("Discard changes to the ", "\"?", name, out, capacity);
}

// Queues a question and returns its request, which is also the handle for withdrawing it. The
// answer arrives later through done; the record stays allocated after that until
// DisposeSaveRequest is called.
SSaveChangesRequest* AskSaveChanges(FileDoneProc done, void* context, u32 command, u32 reason, const SPString* name) {
    auto* r = static_cast<SSaveChangesRequest*>(UMemory::AllocClear(sizeof(SSaveChangesRequest)));
    UMemory::Guard free([&] { UMemory::Free(&r); });
    r->done = done;
    r->doneContext = context;
    r->command = command;
    // A reason above the highest known one counts as the plain question.
    r->reason = reason > kSaveReasonExiting ? kSaveReasonPlain : reason;
    if (name) r->documentName = *name;
    // A pass is also needed while a single alert is open: it replaces the alert with the window
    // that lists both questions. Only an open window makes it unnecessary, as the new row is added
    // to it below. Scheduling comes before the append, so if it raises, the guard frees a record
    // that the list does not hold yet.
    if (!gSaveWindow && !gShowTask) gShowTask = UDeferredTask::NewScheduled(&SaveDocumentAlert, nullptr, 0);
    r->magic = kSaveRequestMagic;
    UList::Append(&gPending, r);
    free.Dismiss();
    if (SSaveChangesWindow* w = gSaveWindow) {
        // Joins the window at once; a question for another reason makes the prompt the plain one.
        if (w->promptKind != i32(r->reason)) SaveChangesPrompt(kSaveReasonPlain);
        AddDocumentRow(w, r);
        FitSaveWindow(w);
        UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
        USound::Beep();
    }
    return r;
}

// Each pass that has new questions rebuilds the display from the whole pending list.
void SaveDocumentAlert(void*, SDeferredTask*) {
    // The old display goes before the count is looked at, so nothing stays on screen when all
    // questions have been withdrawn in the meantime. With the task disposed as well, a question
    // asked later can schedule the next pass.
    DisposeAlert();
    UDeferredTask::Dispose(&gShowTask);
    DisposeSaveWindow();
    if (gPending.count == 0) return;
    auto* first = static_cast<SSaveChangesRequest*>(gPending.head);
    if (gPending.count == 1) return ShowAlertFor(first);
    SSaveChangesWindow* w = SaveChangesAlert();
    // The prompt names a reason only when all requests share it: closing and closing keeps the
    // closing prompt, closing and exiting gives the plain one.
    u32 kind = first->reason;
    for (auto* r = first; r; r = r->next) {
        AddDocumentRow(w, r);
        if (r->reason != kind) kind = kSaveReasonPlain;
    }
    SaveChangesPrompt(kind);
    FitSaveWindow(w);
    UWindow::ShowHide(w->window.platformWindow, 1);
    USound::Beep();
}

// Builds the window without rows or prompt text and leaves it to the caller to fill, fit and show.
// Raises when a window is already open, since the module tracks a single one.
SSaveChangesWindow* SaveChangesAlert() {
    if (gSaveWindow) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u8 title[64];
    // The suffix takes 15 of the 64 bytes, so a program name of up to 49 bytes leaves it whole; a
    // longer name shortens it. The total never exceeds 64 and so fits the one-byte length.
    u32 n = Put(title, 0, sizeof title, gAppName.text, gAppName.len);
    n = PutC(title, n, sizeof title, ":  Save Changes");
    SPString titleText{};
    titleText.len = u8(n);
    std::memcpy(titleText.text, title, n);
    const SRect content = {0, 0, 380, 166};
    SWindow* win = UView::NewWindow(sizeof(SSaveChangesWindow), &content, kWindowStyle, 0, &titleText);
    UMemory::Guard dispose([&] { UView::DisposeWindow(&win); });
    // NewWindow allocates the larger record and returns its header, so this cast holds only while
    // the window is the first member.
    auto* w = reinterpret_cast<SSaveChangesWindow*>(win);
    // No reason has this value, so the first SaveChangesPrompt call always sets the text.
    w->promptKind = -1;
    SPlatformWindow* pw = win->platformWindow;
    UWindow::SetSizeLimits(pw, 380, 135, 2000, 2000);
    UWindow::SetMessageHandler(pw, &HandleSaveChangesMessage, w);
    UWindow::SetDestroyedHandler(pw, &SaveWindowDestroyed);
    win->keyShortcuts = kSaveWindowKeys;
    win->shortcutCount = u8(sizeof kSaveWindowKeys / sizeof kSaveWindowKeys[0]);
    win->closeCommand = kCancelAllCommand;
    SContainerView* root = UContainerView::New(nullptr, &content, kViewOptVisible);
    UView::SetWindowRootView(win, &root->header, true);
    root->defaultCommand = kSaveAllCommand;
    root->cancelCommand = kCancelAllCommand;
    const SRect pictureRect = {10, 10, 42, 42};
    UView::NewStandardIconView(&root->header, &pictureRect, 0x100, 3);
    const SRect promptRect = {50, 10, 370, 42};
    w->prompt = UView::NewLabel(&root->header, &promptRect, 0x104, nullptr, 0);
    const SRect listRect = {50, 50, 370, 120};
    w->documents = NewDocumentListView(&root->header, &listRect, 0x10c);
    UContainerView::SetFocusChild(root, w->documents);
    // "Don't Save All" with the buttons' padding is wider than 130 px in the built-in font.
    const SRect saveRect = {260, 130, 350, 156}, cancelRect = {170, 133, 250, 153}, dontRect = {10, 133, 152, 153};
    UView::NewButton(&root->header, &saveRect, 0x50f, kSaveAllCommand, &kSaveAll, 0);
    UView::NewButton(&root->header, &cancelRect, 0x10f, kCancelAllCommand, &kCancel, 0);
    UView::NewButton(&root->header, &dontRect, 0x10a, kDontSaveAllCommand, &kDontSaveAll, 0);
    dispose.Dismiss();
    // Published last: if a step above raises, the guard disposes the window and the global stays
    // null. Until this point the message handler ignores the window.
    gSaveWindow = w;
    return w;
}

// Does nothing without a window or when the prompt already shows this kind. A kind other than
// closing or exiting gets the plain text.
void SaveChangesPrompt(u32 kind) {
    SSaveChangesWindow* w = gSaveWindow;
    if (!w || w->promptKind == i32(kind)) return;
    const SPString* text = kind == kSaveReasonClosing ? &kPromptClosing
                           : kind == kSaveReasonExiting ? &kPromptExiting
                                                        : &kPromptPlain;
    UView::SetText(w->prompt, text->text, text->len);
    w->promptKind = i32(kind);
}

SView* NewDocumentListView(SView* parent, const SRect* rect, u32 options) {
    SView* v = UView::NewListView(0, parent, rect, options, 0, kDocumentPaneFlags, kDocumentListFlags);
    SListModel* m = UListView::ListOf(v);
    UListModel::SetDrawRowCallback(m, &DrawDocumentRow, v);
    UListModel::SetRowMenuCallback(m, &BuildDocumentRowMenu, v);
    return v;
}

// Selection is drawn filled while the list is active and as a 2-pixel frame otherwise. The text
// changes colour only on the filled form, because the frame leaves the normal background behind
// it.
void DrawDocumentRow(void*, void* item, u32, u32 state, SImagePort* port, const SRect* r, const SRect*) {
    const bool selected = state & kRowSelected;
    const bool active = state & kRowDrawActive;
    if (selected) {
        const SRect inside = {r->left + 1, r->top + 1, r->right - 1, r->bottom};
        if (active) {
            UThemeDraw::FillThemeColor(port, &inside, kRowSelectedColor);
        } else {
            UImage::SetPenThemeColor(port, kRowSelectedColor);
            UImage::FrameRect(port, &inside, 2);
        }
    }
    // The frame reaches one pixel below the row so that neighbours share a line: for rows from 0
    // to 20 and from 20 to 40, the first frame ends at 21 and the second begins at 20. The
    // selection above stays inside the left, top and right lines.
    const SRect frame = {r->left, r->top, r->right, r->bottom + 1};
    UImage::SetPenThemeColor(port, kRowFrameColor);
    UImage::FrameRect(port, &frame, 1);
    // A row whose item is not a live request keeps its frame but gets no name.
    if (!IsRequest(item)) return;
    const auto* q = static_cast<const SSaveChangesRequest*>(item);
    UImage::SetPenThemeColor(port, selected && active ? kRowSelectedTextColor : kRowTextColor);
    const SRect text = {r->left + 10, r->top, r->right, r->bottom};
    UImage::DrawTextTruncated(port, 0, &text, q->documentName.text, q->documentName.len, UImage::kTextMiddle);
}

// These commands are the single-row forms that HandleSaveChangesMessage applies to the row in word
// 5. Nothing is added when the click hit no row.
void BuildDocumentRowMenu(void*, void*, u32 row, SMenu* menu, const SInputEvent*) {
    if (row == kNoRow || !menu) return;
    UMenu::AppendItem(menu, kSaveRowCommand, &kSave, 0, 0, 0);
    UMenu::AppendItem(menu, kCancelRowCommand, &kCancel, 0, 0, 0);
    UMenu::AppendSeparator(menu);
    UMenu::AppendItem(menu, kDontSaveRowCommand, &kDontSave, 0, 0, 0);
}

// Answers one row or all rows. Each row is removed before its answer is sent, because the Done
// procedure may dispose the request the row points to. Messages for a window that is no longer the
// current one are dropped.
void HandleSaveChangesMessage(void* window, SViewMessage* message) {
    if (!message) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    auto* w = static_cast<SSaveChangesWindow*>(window);
    if (w != gSaveWindow) return;
    u32 result = 0;
    bool all = false;
    switch (message->command) {
    case kSaveAllCommand: result = kSaveResultSave, all = true; break;
    case kDontSaveAllCommand: result = kSaveResultDontSave, all = true; break;
    case kCancelAllCommand: result = kSaveResultCancel, all = true; break;
    case kSaveRowCommand: result = kSaveResultSave; break;
    case kDontSaveRowCommand: result = kSaveResultDontSave; break;
    case kCancelRowCommand: result = kSaveResultCancel; break;
    default: return;
    }
    // Copied up front, so the message is not read again once Done procedures have run.
    const u32 modifiers = message->modifiers;
    if (!all) {
        void* item = nullptr;
        SListModel* m = DocumentsOf(w);
        if (!UListModel::IsValidRow(m, message->word5) || !UListModel::DeleteRow(m, message->word5, &item) || !item)
            return;
        // An emptied window closes before the answer goes out. A question asked from within the
        // Done procedure then finds no window and schedules a new pass.
        if (UListModel::GetRowCount(m) == 0) DisposeSaveWindow();
        if (IsRequest(item)) DeliverSaveChangesResult(static_cast<SSaveChangesRequest*>(item), result, modifiers);
        return;
    }
    // A Done callback may withdraw other requests or dispose the window: the loop checks each time.
    while (gSaveWindow == w) {
        // Row 0 is taken each time instead of counting an index, since callbacks can remove rows.
        // With three documents the loop answers three times and closes the window on its fourth
        // turn.
        SListModel* m = DocumentsOf(w);
        if (UListModel::GetRowCount(m) == 0) {
            DisposeSaveWindow();
            break;
        }
        void* item = nullptr;
        UListModel::DeleteRow(m, 0, &item);
        if (IsRequest(item)) DeliverSaveChangesResult(static_cast<SSaveChangesRequest*>(item), result, modifiers);
    }
}

void SaveDocumentAlertDone(void* context, SViewMessage* message) {
    auto* r = static_cast<SSaveChangesRequest*>(context);
    // A missing message counts as button 2, Cancel.
    const u32 button = message ? message->word5 : 2;
    const u32 modifiers = message ? message->modifiers : 0;
    // The alert is closed before the answer, so the Done procedure can dispose the request or ask
    // a new question without meeting the old display.
    DisposeAlert();
    if (!IsRequest(r)) return;
    // Numbers 1 to 3 are passed on directly as the result, so the kSaveResult values must follow
    // the order of the alert's buttons. Another number, such as 0, becomes Cancel and no document
    // is saved or dropped by it.
    DeliverSaveChangesResult(r, button >= 1 && button <= 3 ? button : kSaveResultCancel, modifiers);
    // The questions still pending get their turn on the next pass.
    if (gPending.count && !gShowTask) gShowTask = UDeferredTask::NewScheduled(&SaveDocumentAlert, nullptr, 0);
}

// Unlinks first, so the Done procedure sees the list without this request. It may free the
// request, so nothing here or in the callers touches the record after the send.
void DeliverSaveChangesResult(SSaveChangesRequest* request, u32 result, u32 modifiers) {
    if (!IsRequest(request)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    UList::Remove(&gPending, request);
    UDialogAnswer::Send(request->done, request->doneContext, request, request->command, 1, result, modifiers);
}

// Accepts either kind of handle the module gives out: a save request, which is withdrawn from
// list, alert and window, or the message window of DiscardChangesAlert. The caller's pointer is
// cleared before anything else. No answer is sent for a withdrawn request.
void DisposeSaveRequest(void** ref) {
    if (!ref || !*ref) return;
    void* p = *ref;
    *ref = nullptr;
    if (IsRequest(p)) {
        auto* r = static_cast<SSaveChangesRequest*>(p);
        UList::Remove(&gPending, r);
        if (gAlertRequest == r) DisposeAlert();
        if (SSaveChangesWindow* w = gSaveWindow) {
            u32 row = 0;
            SListModel* m = DocumentsOf(w);
            // The row must go before the record is freed, since drawing reads the name through it.
            // Removing the last row closes the window.
            if (UListModel::DeleteItem(m, r, &row) && UListModel::GetRowCount(m) == 0) DisposeSaveWindow();
        }
        r->magic = 0;
        UMemory::Free(&r);
    } else if (static_cast<const SMessageWindow*>(p)->magic == kMessageWindowMagic) {
        auto* mw = static_cast<SMessageWindow*>(p);
        // If the handle is the save alert itself, both globals are dropped so that neither keeps
        // pointing at a closed window.
        if (mw == gAlert) gAlert = nullptr, gAlertRequest = nullptr;
        UMessageWindow::Dispose(&mw);
    }
}

// Opens at once and has no request: done is the window's own message handler. Both buttons send
// the caller's command, so the handler cannot tell Discard from Cancel by the command alone.
SMessageWindow* DiscardChangesAlert(FileDoneProc done, void* context, u32 command, u32, const SPString* name,
                                    SPlatformWindow*) {
    u8 text[kMessageMaxText];
    SMessageDesc desc{};
    desc.icon = 3;
    desc.beep = 1;
    desc.title = &kDiscardTitle;
    desc.labels[0] = &kDiscard;
    desc.labels[1] = &kCancel;
    desc.commands[0] = command;
    desc.commands[1] = command;
    desc.keys[0] = {u16('d'), u16(0x20)};
    desc.keys[1] = {u16(0x29), kShortcutKeyCode};
    desc.messageText = text;
    desc.messageLength = FormatDiscardQuestion(name, text, sizeof text);
    return UMessageWindow::New(done, context, &desc);
}

u32 CountPendingSaveRequests() { return gPending.count; }
SMessageWindow* GetSaveDocumentAlert() { return gAlert; }
SSaveChangesWindow* GetSaveChangesWindow() { return gSaveWindow; }

// Builds the dialog without showing it. Its kind and magic are not set yet, so HandleRenameMessage
// ignores it until AskRename has finished.
SRenameDialog* RenameDialog() {
    const SRect content = {0, 0, 336, 120};
    SWindow* win = UView::NewWindow(sizeof(SRenameDialog), &content, kWindowStyle, 0, &kRenameTitle);
    UMemory::Guard dispose([&] { UView::DisposeWindow(&win); });
    auto* d = reinterpret_cast<SRenameDialog*>(win);
    SPlatformWindow* pw = win->platformWindow;
    UWindow::SetSizeLimits(pw, 330, 120, 1000, 120);   // only the width can change
    UWindow::SetMessageHandler(pw, &HandleRenameMessage, d);
    win->closeCommand = kRenameCancelCommand;
    SContainerView* root = UContainerView::New(nullptr, &content, kViewOptVisible);
    UView::SetWindowRootView(win, &root->header, true);
    root->defaultCommand = kRenameCommand;
    root->cancelCommand = kRenameCancelCommand;
    const SRect labelRect = {10, 10, 130, 26}, oldRect = {35, 30, 535, 46}, fieldRect = {30, 50, 325, 76};
    UView::NewStaticLabel(&root->header, &labelRect, 0x100, &kRenameLabel, 0);
    d->oldName = UView::NewLabel(&root->header, &oldRect, 0x104, nullptr, 0);
    d->nameField = UView::NewTextEditView(&root->header, &fieldRect, 0x104, 0, 0, 0);
    UContainerView::SetFocusChild(root, d->nameField);
    const SRect renameRect = {215, 85, 301, 111}, cancelRect = {115, 88, 195, 108};
    UView::NewButton(&root->header, &renameRect, 0x500, kRenameCommand, &kRename, 0);
    UView::NewButton(&root->header, &cancelRect, 0x100, kRenameCancelCommand, &kCancel, 0);
    dispose.Dismiss();
    return d;
}

SRenameDialog* AskRename(FileDoneProc done, void* context, u32 command, const SPString* oldName) {
    SRenameDialog* d = RenameDialog();
    SWindow* win = &d->window;
    // RenameDialog gave up its own guard on return, so this one covers the steps that follow.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&win); });
    d->done = done;
    d->doneContext = context;
    d->command = command;
    d->kind = kRenameDialogKind;
    const u8* name = oldName ? oldName->text : nullptr;
    const u32 length = oldName ? oldName->len : 0;
    UView::SetText(d->oldName, name, length);
    SEditText* e = RenameEdit(d);
    UEditText::SetText(e, name, length);
    // The stem is selected when the extension is a short one, so typing keeps it.
    u32 selectEnd = length;
    // Only the last dot counts, and the dot with what follows it must be shorter than 6 bytes. In
    // report.txt the dot is at 6 and 10 - 6 is 4, so report is selected; in archive.backup it is
    // at 7 and 14 - 7 is 7, so the whole name is. With length 0 the loop does not run and the null
    // name is not read.
    for (u32 i = length; i > 0; --i) {
        if (name[i - 1] != '.') continue;
        if (length - (i - 1) < 6) selectEnd = i - 1;
        break;
    }
    UEditText::SetSelection(e, 0, selectEnd);
    UWindow::ShowHide(win->platformWindow, 1);
    // Set last: from here on the dialog passes IsRenameDialog and its buttons work.
    d->magic = kRenameDialogMagic;
    dispose.Dismiss();
    return d;
}

// Raises for a pointer that is not a live rename dialog, even when the buffer is null or empty.
// After Cancel the field has been cleared, so no old text comes back.
u32 GetRenameText(SRenameDialog* dialog, u8* buffer, u32 capacity) {
    SRenameDialog* d = CheckedRename(dialog);
    SEditText* e = RenameEdit(d);
    if (!e) UError::ThrowAt(ErrCode::InvalidObject, ModuleTag("ET"), __LINE__);
    if (!buffer || capacity == 0) return 0;
    return UEditText::GetText(e, buffer, capacity);
}

// Clears the caller's pointer first and ignores one that is not a rename dialog. With the magic
// gone, messages that arrive during the disposal are dropped.
void DisposeRename(SRenameDialog** ref) {
    if (!ref || !*ref) return;
    SRenameDialog* d = *ref;
    *ref = nullptr;
    if (!IsRenameDialog(d)) return;
    d->magic = 0;
    SWindow* w = &d->window;
    UView::DisposeWindow(&w);
}

bool BringRenameToFront(SRenameDialog* dialog) {
    SRenameDialog* d = CheckedRename(dialog);
    return UWindow::BringToFront(d->window.platformWindow);
}

// Sends the answer but leaves the dialog open; closing it is up to the receiver, through
// DisposeRename. An empty name only beeps, so the user can go on typing.
void HandleRenameMessage(void* dialog, SViewMessage* message) {
    if (!message) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!IsRenameDialog(dialog)) return;
    auto* d = static_cast<SRenameDialog*>(dialog);
    switch (message->command) {
    case kRenameCommand:
        if (UEditText::GetTextLength(RenameEdit(d)) == 0) return USound::Beep();
        SendRenameAnswer(d, 1, message->modifiers);
        break;
    case kRenameCancelCommand:
        // Emptied before the answer, so a Done procedure that reads the name without looking at
        // the result gets nothing.
        UEditText::SetText(RenameEdit(d), nullptr, 0);
        SendRenameAnswer(d, 0, message->modifiers);
        break;
    default: break;
    }
}

}  // namespace UFileChooser
