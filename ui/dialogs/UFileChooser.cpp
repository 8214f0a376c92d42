#include "ui/dialogs/UFileChooser.h"

#include <cstddef>
#include <cstring>

#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "core/UList.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/models/UKeyboard.h"

namespace {

constexpr u32 kTag = ModuleTag("FC");

constexpr u32 kAppNameCut = 64;
constexpr u32 kDocumentNameCut = 128;

constexpr SPString PS(const char* s) {
    SPString p{};
    while (s[p.len]) {
        p.text[p.len] = u8(s[p.len]);
        ++p.len;
    }
    return p;
}
constexpr SPString kSaveTitle = PS("Save Changes");
constexpr SPString kDiscardTitle = PS("Discard Changes");
constexpr SPString kSave = PS("Save");
constexpr SPString kCancel = PS("Cancel");
constexpr SPString kDontSave = PS("Don't Save");
constexpr SPString kDiscard = PS("Discard");

SLinkedList gPending = {nullptr, nullptr, u32(offsetof(SSaveChangesRequest, next)), 0};
SDeferredTask* gShowTask = nullptr;
SMessageWindow* gAlert = nullptr;
SSaveChangesRequest* gAlertRequest = nullptr;

bool IsRequest(const void* p) {
    return p && static_cast<const SSaveChangesRequest*>(p)->magic == kSaveRequestMagic;
}

// Appends text cut to at most limit bytes on a character boundary.
u32 Put(u8* out, u32 at, u32 capacity, const u8* text, u32 length, u32 limit = 0xFFFFFFFF) {
    if (length > limit) length = UText::CutToCharBoundary(text, limit);
    if (at >= capacity) return at;
    if (length > capacity - at) length = UText::CutToCharBoundary(text, capacity - at);
    std::memcpy(out + at, text, length);
    return at + length;
}
u32 PutC(u8* out, u32 at, u32 capacity, const char* text) {
    return Put(out, at, capacity, reinterpret_cast<const u8*>(text), u32(std::strlen(text)));
}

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
    gAlertRequest = r;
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

SSaveChangesRequest* AskSaveChanges(FileDoneProc done, void* context, u32 command, u32 reason, const SPString* name) {
    auto* r = static_cast<SSaveChangesRequest*>(UMemory::AllocClear(sizeof(SSaveChangesRequest)));
    UMemory::Guard free([&] { UMemory::Free(&r); });
    r->done = done;
    r->doneContext = context;
    r->command = command;
    r->reason = reason > kSaveReasonExiting ? kSaveReasonPlain : reason;
    if (name) r->documentName = *name;
    if (!gShowTask) gShowTask = UDeferredTask::NewScheduled(&SaveDocumentAlert, nullptr, 0);
    r->magic = kSaveRequestMagic;
    UList::Append(&gPending, r);
    free.Dismiss();
    return r;
}

// Stand-in until the list view lands: the window listing several documents is not built, so each
// pass shows the one-document alert for the first pending question, and the next pass the next.
void SaveDocumentAlert(void*, SDeferredTask*) {
    DisposeAlert();
    UDeferredTask::Dispose(&gShowTask);
    if (gPending.count == 0) return;
    ShowAlertFor(static_cast<SSaveChangesRequest*>(gPending.head));
}

void SaveDocumentAlertDone(void* context, SViewMessage* message) {
    auto* r = static_cast<SSaveChangesRequest*>(context);
    const u32 button = message ? message->word5 : 2;
    const u32 modifiers = message ? message->modifiers : 0;
    DisposeAlert();
    if (!IsRequest(r)) return;
    DeliverSaveChangesResult(r, button >= 1 && button <= 3 ? button : kSaveResultCancel, modifiers);
    // The questions still pending get their turn on the next pass.
    if (gPending.count && !gShowTask) gShowTask = UDeferredTask::NewScheduled(&SaveDocumentAlert, nullptr, 0);
}

void DeliverSaveChangesResult(SSaveChangesRequest* request, u32 result, u32 modifiers) {
    if (!IsRequest(request)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    UList::Remove(&gPending, request);
    SViewMessage m{};
    m.context = uptr(request->doneContext);
    m.sender = uptr(request);
    m.command = request->command;
    m.code = 1;
    m.word5 = result;
    m.modifiers = modifiers;
    if (request->done) request->done(request->doneContext, &m);
    else UAppHooks::ForwardCommand(&m);
}

void DisposeSaveRequest(void** ref) {
    if (!ref || !*ref) return;
    void* p = *ref;
    *ref = nullptr;
    if (IsRequest(p)) {
        auto* r = static_cast<SSaveChangesRequest*>(p);
        UList::Remove(&gPending, r);
        if (gAlertRequest == r) DisposeAlert();
        r->magic = 0;
        UMemory::Free(&r);
    } else if (static_cast<const SMessageWindow*>(p)->magic == kMessageWindowMagic) {
        auto* mw = static_cast<SMessageWindow*>(p);
        if (mw == gAlert) gAlert = nullptr, gAlertRequest = nullptr;
        UMessageWindow::Dispose(&mw);
    }
}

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

}  // namespace UFileChooser
