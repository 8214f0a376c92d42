/*
 * Runs a remote console on a connection record, from takeover to teardown. BecomeConsoleConnection
 * claims the record and its socket events; DispatchConsoleMessages then drains the transport,
 * passing the open record to OpenConsoleWindow and object streams to the scene. The scene asks for
 * redraws through RedrawConsoleArea, DrawConsoleWindow paints them, and the input handlers send
 * records back over the same transport. One SConsoleConn pointer serves as refcon and context
 * throughout. CloseConsoleConnection frees it, so code that may have triggered a close must check
 * that the record is still live before touching it.
 */
#include "client/peer/ConsoleWindow.h"

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ErrorWindow.h"
#include "client/core/ServerDispatcher.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "graphics/UImage.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"
#include "ui/view/UViewWindow.h"

namespace {

constexpr u32 kTag = ModuleTag("BVW");
constexpr u32 kTypeErrorReply = 1;
constexpr SPString kTitlePrefix = UString::Literal("Brevanel: ");
constexpr SPString kConnectionLabel = UString::Literal("Brevanel Connection");

// Still the same live record after a call that may have closed it.
bool StillOpen(SClientApp* app, const SConsoleConn* c, u32 id, u32 freedMark) {
    // An unchanged mark means no connection was freed, so the lookup is skipped. Otherwise the id
    // is looked up and only addresses are compared, because c may already be freed and must not be
    // read.
    return ConnectionsFreed() == freedMark || FindConnection(app, id, ConnectionKind::Console) == &c->head;
}

void RedrawConsoleArea(void* context, const SRect* rect) {
    auto* c = static_cast<SConsoleConn*>(context);
    // Null is a normal state here: the scene gets this callback before c->window is set, and
    // closing clears the field before the window goes.
    if (c->window) UWindow::InvalidateRect(c->window, rect);
}

// ---- the window's handlers (refcon: the record)

void DrawConsoleWindow(void* refcon) {
    auto* c = static_cast<SConsoleConn*>(refcon);
    if (!c->window) return;
    SRect rect;
    u32 state = 0, background = 0;
    if (!UWindow::TakeUpdateRect(c->window, &rect, 1, &state, &background)) return;
    SImagePort* image = PaintConsoleArea(&c->scene, &rect, c->scene.background);
    if (!image) return;
    // The image covers just the update rectangle, so it goes back at that rectangle's corner: an
    // update from (40, 20) to (100, 60) paints a 60 by 40 image at (40, 20).
    const SPoint at = {rect.left, rect.top};
    UWindow::DrawImageAndDispose(c->window, &at, &image);
}

void Send(SConsoleConn* c, u32 type, const u8* record) {
    if (c->head.transport) UTransport::Send(c->head.transport, type, 0, record, kConsoleInputRecordSize);
}

void SendConsoleKey(void* refcon, const SInputEvent* event) {
    auto* c = static_cast<SConsoleConn*>(refcon);
    u8 record[kConsoleInputRecordSize];
    if (MakeConsoleKeyRecord(event, record)) Send(c, kConsoleKey, record);
}

void SendConsoleMouse(void* refcon, const SInputEvent* event) {
    auto* c = static_cast<SConsoleConn*>(refcon);
    u8 record[kConsoleInputRecordSize];
    if (MakeConsoleMouseRecord(event, c->scene.width, c->scene.height, record)) Send(c, kConsoleMouse, record);
}

void CloseConsoleWindow(void* refcon, const SInputEvent*) {
    auto* c = static_cast<SConsoleConn*>(refcon);
    // This frees the record behind refcon, so it must stay the last use of it.
    CloseConsoleConnection(c->head.app, &c->head);
}

constexpr SPlatformWindowHandlers MakeHandlers() {
    SPlatformWindowHandlers h{};
    h.Update = &DrawConsoleWindow;
    h.Key = &SendConsoleKey;
    h.Mouse = &SendConsoleMouse;
    h.CloseBox = &CloseConsoleWindow;
    return h;
}
constexpr SPlatformWindowHandlers kHandlers = MakeHandlers();

void ReportConsoleError(SClientApp* app, SConsoleConn* c, const SError& e, u32 type, const SPString* label) {
    ReportLocalError(app, &e, type, &c->head.name, label, 0);
}

}  // namespace

// The record keeps its head, with the name, socket and transport already in use; only the fields
// behind it are reset. The kind has to be set before the dispatch, which returns at once for any
// other kind. That dispatch may free the record, so nothing may use it afterwards.
void BecomeConsoleConnection(SClientApp* app, SConnRecord* record) {
    if (!app || !record) return;
    auto* c = reinterpret_cast<SConsoleConn*>(record);
    c->window = nullptr;
    c->scene = SConsoleScene{};
    record->kind = ConnectionKind::Console;
    USocket::SetHandler(record->socket, &DispatchConsoleMessages, record);
    // What came with the hello is read at once.
    DispatchConsoleMessages(record, record->socket, kSocketReadable);
}

void DispatchConsoleMessages(void* refcon, SSocket*, u32) {
    auto* c = static_cast<SConsoleConn*>(refcon);
    if (!c || c->head.kind != ConnectionKind::Console) return;
    SConnRecord* r = &c->head;
    SClientApp* app = r->app;
    // Copied while the record is surely alive, since StillOpen needs both after a call that may
    // have freed it.
    const u32 id = r->id;
    const u32 mark = ConnectionsFreed();
    try {
        const u32 raised = PollConnectionRecord(r);
        if (raised & kTransportConnected) ShowConnectedAddress(r);
        if (raised & kTransportEstablished) SetConnectingStatus(r, "Logged in.\nOpening Brevanel...");
        if (const u32 code = USocket::GetError(r->socket)) {
            SError e;
            e.code = code;
            e.tag = kTag;
            e.line = __LINE__;
            ReportConsoleError(app, c, e, 0, &kConnectionLabel);
            CloseConsoleConnection(app, r);
            return;
        }
        for (;;) {
            u32 length = 0, type = 0, messageId = 0;
            u8 reply = 0;
            const u8* data = UTransport::Receive(r->transport, &length, &type, &messageId, &reply);
            if (!data) return;
            // An error raised while handling one message is reported and the loop goes on to the
            // next. One raised by Receive or PollConnectionRecord reaches the outer catch instead,
            // which ends the connection.
            UError::RunCaught(
                [&] {
                    if (!reply && type == kConsoleOpen) OpenConsoleWindow(c, data, length);
                    else if (!reply && type == kConsoleObjects) ReadConsoleObjects(&c->scene, data, length);
                    else if (reply && type == kTypeErrorReply) {
                        SError e;
                        if (UTransport::ParseErrorReply(data, length, &e) && e.code) ReportServerError(app, &e, &r->name);
                    }
                },
                // The console's types have no names: the connection names the operation.
                [&](const SError& e) { ReportConsoleError(app, c, e, 0, &kConnectionLabel); });
            // Must come before Release: if handling or reporting closed the connection, r and its
            // transport are gone.
            if (!StillOpen(app, c, id, mark)) return;
            UTransport::Release(r->transport);
        }
    } catch (const SError& e) {
        // The transaction connection closed itself: reported once, and the console goes.
        if (!StillOpen(app, c, id, mark)) return;
        ReportConsoleError(app, c, e, 0, &kConnectionLabel);
        CloseConsoleConnection(app, r);
    }
}

void OpenConsoleWindow(SConsoleConn* c, const u8* data, u32 length) {
    SConsoleOpenRecord open{};
    // Raises before a window is created, so a refused open record leaves the scene and a window
    // already open as they were.
    ReadConsoleOpen(&c->scene, data, length, &open);
    SPString title = kTitlePrefix;
    UString::AppendMax(&title, &c->head.name, 255);
    const SRect content = {0, 0, open.width, open.height};
    SPlatformWindow* w = UWindow::New(c, &content, kConsoleWindowStyle, 0, &title);
    // Until Dismiss, an exception from the calls below disposes the new window. The record takes
    // the pointer just before that, so the window has an owner at every step.
    UMemory::Guard dispose([&] { UWindow::Dispose(&w); });
    UWindow::SetHandlers(w, &kHandlers);
    UWindow::SetBackgroundColor(w, open.background);
    OpenConsoleScene(&c->scene, &open, &RedrawConsoleArea, c);
    c->window = w;
    dispose.Dismiss();
    UWindow::ShowHide(w, kWindowShowRaised);
    if (c->head.connectingWindow) {
        SWindow* connecting = &c->head.connectingWindow->window;
        c->head.connectingWindow = nullptr;
        UView::DisposeWindow(&connecting);
    }
    // What streams built before the window existed shows now.
    UWindow::InvalidateAll(w);
}

void CloseConsoleConnection(SClientApp* app, SConnRecord* record) {
    if (!record || record->kind != ConnectionKind::Console) return;
    auto* c = reinterpret_cast<SConsoleConn*>(record);
    // The window first: a handler of it that is running finds the record still whole.
    SPlatformWindow* w = c->window;
    // With both pointers cleared first, a draw or redraw request arriving during Dispose does
    // nothing. The record goes last because the window's refcon and the scene both live in it.
    c->window = nullptr;
    c->scene.redraw = nullptr;
    UWindow::Dispose(&w);
    DisposeConsoleScene(&c->scene);
    FreeConnection(app, record);
}

void AddConsoleWindow() {
    AppTables::Services().BecomeConsoleConnection = &BecomeConsoleConnection;
    AppTables::Services().CloseConsoleConnection = &CloseConsoleConnection;
}
