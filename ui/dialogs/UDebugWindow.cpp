/*
 * Shows debug lines on the screen and notices that take themselves down. ShowDebugMessage passes a
 * line to the journal, then to the log view of the window held in gDebugWindow, then to a message
 * window. NewDebugWindow makes its window that target, and ForgetDebugWindow clears the global
 * when the window goes. Closing the window just hides it, so it keeps collecting lines.
 * ShowTimedMessage leaves its notice to a timer, whose EndNotice disposes it.
 */
#include "ui/dialogs/UDebugWindow.h"

#include "core/UDebug.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/USound.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/ULogView.h"

namespace {
constexpr u32 kNoticeIcon = 3;
constexpr u32 kBackgroundThemeColor = 10;
constexpr u32 kJournalPaneFlags = 0x83;
constexpr char kLineSource[] = "Debug";

// The debug window that lists the debug lines: the newest one made, until it goes.
SDebugWindow* gDebugWindow = nullptr;

void ForgetDebugWindow(void* refcon) {
    // The comparison matters once a newer window has taken over: disposing the older one must not
    // stop the newer one from listing lines.
    if (refcon == gDebugWindow) gDebugWindow = nullptr;
}

void AppendToDebugWindow(const u8* text, u32 length) {
    // Without a debug window the line is dropped here; the journal and the notice still carry it.
    if (!gDebugWindow || !gDebugWindow->journal) return;
    UView::AppendLogLine(gDebugWindow->journal, reinterpret_cast<const u8*>(kLineSource), sizeof kLineSource - 1,
                         text, length);
}

void SetText(SPString* out, const char* text) { UString::FromCString(out, text, 255); }

// The timer is the notice's own and goes with it, so the notice it names is alive.
void EndNotice(void* refcon, STimer*) {
    SMessageWindow* mw = static_cast<SMessageWindow*>(refcon);
    UMessageWindow::Dispose(&mw);
}

// Pressing the notice's button does nothing: it goes when its time is up.
void IgnorePress(void*, SViewMessage*) {}
}  // namespace

namespace UDebug {

void ShowDebugMessage(const u8* text, u32 length) {
    if (!text) return;
    // SPString keeps its length in one byte, so 255 is the most that the notice can hold.
    if (length > 255) length = UText::CutToCharBoundary(text, 255);
    // Goes ahead of the window and the notice, so a failure in either of those leaves the line in
    // the journal.
    AppendToJournal(text, length);
    try {
        SPString title = {}, message = {};
        SetText(&title, "Debug Message");
        message.len = u8(length);
        UMemory::Copy(message.text, text, length);
        AppendToDebugWindow(text, length);
        UMessageWindow::ShowMessage(1, kNoticeIcon, &title, &message, 0);
    } catch (...) {
        USound::Beep();
    }
}

SDebugWindow* NewDebugWindow() {
    SPString title = {};
    u8 name[32];
    const u32 n = UAppHooks::GetAppName(name, sizeof name);
    // At most 31 bytes of name plus the 15 of the suffix make 46, well within an SPString.
    title.len = u8(n > 31 ? 31 : n);
    UMemory::Copy(title.text, name, title.len);
    const char* suffix = " Debug Messages";
    const u32 s = UMemory::CStringLength(suffix);
    UMemory::Copy(title.text + title.len, suffix, s);
    title.len = u8(title.len + s);
    const SRect content = {0, 0, 550, 240};
    SWindow* w = UView::NewWindow(sizeof(SDebugWindow), &content, kDebugWindowStyle, 0, &title);
    SDebugWindow* dw = reinterpret_cast<SDebugWindow*>(w);
    UMemory::Guard undo([&w] { UView::DisposeWindow(&w); });
    SPlatformWindow* pw = w->platformWindow;
    UWindow::SetSizeLimits(pw, 150, 70, 32767, 32767);
    UWindow::SetBackgroundThemeColor(pw, kBackgroundThemeColor);
    UWindow::SetMessageHandler(pw, &HandleDebugWindowEvent, dw);
    w->closeCommand = kDebugCloseCommand;
    const SRect area = {0, 0, content.right, content.bottom};
    SContainerView* root = UContainerView::New(nullptr, &area, kViewOptVisible);
    UView::SetWindowRootView(w, &root->header, true);
    dw->journal = UView::NewLogView(&root->header, &area, kViewOptVisible | kAnchorRight | kAnchorBottom, 0,
                                    kJournalPaneFlags, 0);
    dw->shown = 0;
    // Registered before the global is set, so the window is not published without the handler that
    // withdraws it.
    UWindow::SetWillDisposeHandler(pw, &ForgetDebugWindow);
    gDebugWindow = dw;
    undo.Dismiss();
    return dw;
}

void HandleDebugWindowEvent(void* context, SViewMessage* message) {
    SDebugWindow* dw = static_cast<SDebugWindow*>(context);
    if (!dw || !message || message->command != kDebugCloseCommand) return;
    UView::CheckWindow(&dw->window);
    // Hiding keeps the journal view alive: lines that arrive while the window is closed are there
    // when it is shown again.
    UWindow::ShowHide(dw->window.platformWindow, 0);
    dw->shown = 0;
}

SMessageWindow* ShowTimedMessage(const SPString* text, u32 milliseconds) {
    SPString title = {}, wait = {};
    SetText(&title, "Debug Message");
    SetText(&wait, "(Please wait)");
    SMessageDesc desc = {};
    desc.title = &title;
    desc.message = text;
    desc.labels[0] = &wait;
    desc.flags = MessageFlag::NoDefaultKeys;
    SMessageWindow* mw = UMessageWindow::New(&IgnorePress, nullptr, &desc);
    // Until the timer runs nothing else would take the notice down, so a failed start disposes it
    // here. After Dismiss the notice belongs to EndNotice, and the returned pointer is good only
    // until the time is up.
    UMemory::Guard undo([&mw] { UMessageWindow::Dispose(&mw); });
    UWindow::RequestUpdate(UMessageWindow::GetWindow(mw), nullptr);
    mw->timer = UTimer::NewStarted(&EndNotice, mw, milliseconds ? milliseconds : kDefaultNoticeMs, 0);
    undo.Dismiss();
    return mw;
}

}  // namespace UDebug
