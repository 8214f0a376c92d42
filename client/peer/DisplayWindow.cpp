/*
 * Shows a server's screen in a window and sends the user's mouse and keyboard input back to it.
 * Command 1100 leads to CreateDisplayViewWindow, which builds the window, its scroller view, and a
 * separate socket and transport. From then on DispatchDisplayMessages runs on socket events: it
 * sends the open request once the transport is up, then feeds updates to ApplyDisplayUpdate, which
 * changes the frame and invalidates the pane so that DrawDisplayViewPart repaints it. Input goes
 * the other way through the wheel, mouse and key handlers, which test controlAllowed and end in
 * SendRecord. The window and its server point at each other, and CloseDisplayViewWindow undoes
 * that link.
 */
#include "client/peer/DisplayWindow.h"

#include <algorithm>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/ErrorWindow.h"
#include "client/core/ProtocolCheck.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UScrollerView.h"

namespace {

constexpr u32 kTag = ModuleTag("VDW");
constexpr u32 kStyle = 0x1000010b;
constexpr u32 kPaneFlags = 0x183;
constexpr u8 kPaneBorderByte = 4;
constexpr u32 kCloseCommand = 202;
constexpr u32 kTypeErrorReply = 1;
constexpr u32 kAddressMax = 64;
constexpr u32 kTeardownDisplayWindow = TeardownStep::ServerWindows + 80;   // the last server window
constexpr SPString kTitlePrefix = UString::Literal("View Display @ ");
constexpr SPString kConnectionLabel = UString::Literal("View Display Connection");
constexpr SPString kNoControl = UString::Literal("You do not have access to control the display.");

// The cast holds because CreateDisplayViewWindow allocates the view with sizeof(SDisplayView). It
// does not test w->view, so callers do that first.
SDisplayView* ViewRecord(SDisplayWindow* w) { return reinterpret_cast<SDisplayView*>(w->view); }
SScrollPane* PaneOf(SDisplayWindow* w) { return w->view ? ViewRecord(w)->scroller.pane : nullptr; }

// ---- "MyVD": the scroller with the frame's pixels

void DisposeDisplayView(SView* view) {
    // The frame goes first, while the record that contains it still exists; the scroller's own
    // dispose follows.
    DisposeDisplayFrame(&reinterpret_cast<SDisplayView*>(view)->frame);
    UScrollerView::Dispose(view);
}

void SendRecord(SDisplayWindow* w, u32 type, const u8* record) {
    // Input made before the open request has gone out is dropped, not queued.
    if (w->transport && w->established) UTransport::Send(w->transport, type, 0, record, kDisplayInputRecordSize);
}

// Without control a press or a typed key on a shown screen says why nothing happens.
void RefuseControl(SDisplayWindow* w) {
    // Before the first picture arrives there is nothing to control, so the message stays away.
    if (SDisplayFrame* f = DisplayFrameOf(w); f && HasDisplayPixels(f))
        UMessageWindow::ShowMessage(1, 1, nullptr, &kNoControl, 0);
}

// The pane never hands the wheel to PartMouse: a notch over the screen goes to the remote machine
// while control is allowed (its press half only); without control, and over the bars, it scrolls.
void DisplayViewWheel(SView* view, const SInputEvent* event);

constexpr SViewClass MakeDisplayViewClass() {
    // Starts from the scroller's class table and replaces two slots, so everything else behaves as
    // in a plain scroller. The instance size must cover the frame that follows the scroller
    // record.
    SViewClass c = UView::MakeClass(UScrollerView::ClassTable(), kDisplayViewCode, sizeof(SDisplayView));
    c.Dispose = &DisposeDisplayView;
    c.MouseWheel = &DisplayViewWheel;
    return c;
}
constexpr SViewClass kDisplayViewClass = MakeDisplayViewClass();

// Each view's window, for the wheel: the pane's callbacks carry it, the view slot does not.
SDisplayWindow* OwnerOf(SView* view) {
    // The context is the window that CreateDisplayViewWindow passed to SetPartMouseCallback.
    // Registering another context there would break this cast.
    SScrollPane* pane = reinterpret_cast<SScrollerViewHead*>(view)->pane;
    return pane ? static_cast<SDisplayWindow*>(pane->partMouse.context) : nullptr;
}

void DisplayViewWheel(SView* view, const SInputEvent* event) {
    SDisplayWindow* w = OwnerOf(view);
    SScrollPane* pane = reinterpret_cast<SScrollerViewHead*>(view)->pane;
    if (!w || !pane || !w->controlAllowed) {
        UScrollerView::MouseWheel(view, event);
        return;
    }
    const SPoint at = {event->x, event->y};
    if (UScrollPane::HitTest(pane, &at) != kPartContent) {   // over the bars it still scrolls
        UScrollerView::MouseWheel(view, event);
        return;
    }
    i32 ox = 0, oy = 0;
    UScrollPane::GetPartOrigin(pane, kPartContent, &ox, &oy);
    // Works on a copy, so the caller's event keeps its view coordinates. Subtracting the content
    // origin gives a position on the remote screen: with ox = -200, a pointer at x = 50 becomes
    // 250.
    SInputEvent e = *event;
    e.x -= ox;
    e.y -= oy;
    const SDisplayFrame* f = &ViewRecord(w)->frame;
    u8 record[kDisplayInputRecordSize];
    // The frame's size goes in with the event, and when no record can be made from them nothing is
    // sent.
    if (MakeDisplayMouseRecord(&e, f->pixmap.width, f->pixmap.height, record)) SendRecord(w, kViewDisplayMouse, record);
}

// ---- the pane's callbacks (context: the window)

void DrawDisplayViewPart(void* context, u32 part, u8, SImagePort* port, const SRect*, const SRect* update, void*) {
    auto* w = static_cast<SDisplayWindow*>(context);
    // The pane asks for its other parts through this callback too; just the content is drawn here.
    if (part != kPartContent || !w->view) return;
    const SPixmap& pm = ViewRecord(w)->frame.pixmap;
    SRect cut;
    // Cuts the update to the picture, so no pixel outside it is read. For an 800 by 600 frame, an
    // update of 700, 500, 900, 700 becomes 700, 500, 800, 600.
    if (!pm.pixels || !URect::Intersect(&cut, *update, SRect{0, 0, i32(pm.width), i32(pm.height)})) return;
    const SPoint at = {cut.left, cut.top};
    // Content and pixmap share one coordinate system, so the same point serves as destination and
    // source.
    UImage::DrawPixmap(port, &at, &pm, &at, cut.right - cut.left, cut.bottom - cut.top);
}

void SendDisplayMouse(void* context, u32 part, u32 kind, SInputEvent* event) {
    auto* w = static_cast<SDisplayWindow*>(context);
    if (part != kPartContent || !w->view) return;
    if (!w->controlAllowed) {
        // Just a press brings up the message; otherwise each movement over the screen would raise
        // it again.
        if (kind == kEventMouseDown) RefuseControl(w);
        return;
    }
    const SDisplayFrame* f = &ViewRecord(w)->frame;
    SInputEvent e = *event;
    // The kind arrives as a separate argument, so it is written into a copy of the event before
    // the record is made. Unlike the wheel handler, this one uses the position as the pane gives
    // it.
    e.kind = kind;
    u8 record[kDisplayInputRecordSize];
    if (MakeDisplayMouseRecord(&e, f->pixmap.width, f->pixmap.height, record)) SendRecord(w, kViewDisplayMouse, record);
}

// ---- the window's own slots (refcon: the window)

void SendDisplayKeyboard(void* refcon, const SInputEvent* event) {
    auto* w = static_cast<SDisplayWindow*>(refcon);
    if (event->kind != kEventKeyDown && event->kind != kEventKeyUp) return;
    if (!w->controlAllowed) {
        // A key's release stays silent, so one keystroke gives one message.
        if (event->kind == kEventKeyDown) RefuseControl(w);
        return;
    }
    // Keys reach the remote machine only from the window the user is typing in.
    if (!w->window.platformWindow || UWindow::GetState(w->window.platformWindow) != kWindowActive) return;
    u8 record[kDisplayInputRecordSize];
    if (MakeDisplayKeyRecord(event, record)) SendRecord(w, kViewDisplayKeyboard, record);
}

// While the window is active, the application's shortcuts are the remote machine's keys.
void ActivateDisplayViewWindow(void* refcon, u32 state) {
    auto* w = static_cast<SDisplayWindow*>(refcon);
    // Passes true whenever the window is in a state other than active, which gives the shortcuts
    // back as soon as the user turns to another window.
    UWindow::EnableGlobalKeyTable(state != kWindowActive);
    UView::HandleWindowActivated(&w->window);
}

void ZoomDisplayViewWindow(void* refcon, const SInputEvent*) {
    auto* w = static_cast<SDisplayWindow*>(refcon);
    const SDisplayFrame* f = DisplayFrameOf(w);
    const i32 sw = f ? i32(f->pixmap.width) : 0, sh = f ? i32(f->pixmap.height) : 0;
    // The margin is added before the upper limit applies. A 1024 by 768 frame gives 1047 by 791,
    // no frame gives 663 by 503, and a frame 5000 wide is held at 4000.
    const i32 width = std::min(std::max(kDisplayZoomMinWidth, sw) + kDisplayZoomMargin, kDisplayZoomMaxSide);
    const i32 height = std::min(std::max(kDisplayZoomMinHeight, sh) + kDisplayZoomMargin, kDisplayZoomMaxSide);
    UView::SetWindowSize(&w->window, width, height, 0, nullptr);
}

void CloseDisplayViewWindow(void* refcon) {
    auto* w = static_cast<SDisplayWindow*>(refcon);
    // The window may be closed while active, with the shortcuts still off, so they are turned on
    // here as well.
    UWindow::EnableGlobalKeyTable(1);
    // The transport was built on the socket, so it goes first.
    UTransport::Dispose(&w->transport);
    USocket::Dispose(&w->socket);
    // The order of these tests matters: the server record is read only once IsListedConnection has
    // found it among the app's connections. The last test leaves the link alone if it names a
    // different window.
    if (w->server && IsListedConnection(w->app, w->server) && w->server->remoteDisplayWindow == &w->window)
        w->server->remoteDisplayWindow = nullptr;
    w->server = nullptr;
}

void ReportSocketError(SDisplayWindow* w, u32 code) {
    // The socket gives a bare code, so an SError is built around it to go through the same report
    // as thrown errors.
    SError e;
    e.code = code;
    e.tag = kTag;
    e.line = __LINE__;
    ReportLocalError(w->app, &e, 0, &w->serverName, &kConnectionLabel, 0);
}

// ---- the command and the server's teardown step

void OpenDisplayCommand(SClientApp* app, const SViewMessage* m) { OpenDisplayViewWindow(app, u32(m->itemValue)); }

// Disposing the window runs CloseDisplayViewWindow, which shuts the display connection down as
// well.
void CloseServerDisplayWindow(SClientApp*, SServerConn* server, u8) { UView::DisposeWindow(&server->remoteDisplayWindow); }

constexpr SCommandEntry kCommands[] = {{1100, &OpenDisplayCommand}};
constexpr STeardownStep kTeardownSteps[] = {{kTeardownDisplayWindow, &CloseServerDisplayWindow}};

}  // namespace

SDisplayFrame* DisplayFrameOf(SDisplayWindow* window) {
    // Null stands for both no window and a window whose view does not exist yet; callers test the
    // result instead of the view.
    return window && window->view ? &ViewRecord(window)->frame : nullptr;
}

void OpenDisplayViewWindow(SClientApp* app, u32 serverId) {
    // The lookup is limited to server connections, which is what makes the cast valid.
    auto* server = reinterpret_cast<SServerConn*>(FindConnection(app, serverId, ConnectionKind::Server));
    if (!server) return;
    // The link on the server record keeps it to one display window per server; a repeated command
    // just raises that window.
    if (server->remoteDisplayWindow) {
        UWindow::BringToFront(server->remoteDisplayWindow->platformWindow);
        return;
    }
    CreateDisplayViewWindow(app, server);
}

SDisplayWindow* CreateDisplayViewWindow(SClientApp* app, SServerConn* server) {
    if (!app || !server) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SPString title = kTitlePrefix;
    // The prefix takes 15 of the 255 bytes a SPString can hold, which leaves 240 for the server's
    // name.
    UString::AppendMax(&title, &server->head.name, 255);
    const SRect content = {0, 0, 600, 400};
    SWindow* window = UView::NewWindow(sizeof(SDisplayWindow), &content, kStyle, 0, &title);
    // Until Dismiss, a throw from a later step disposes the window, so the steps below need no
    // cleanup of their own.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SDisplayWindow*>(window);
    w->app = app;
    SPlatformWindow* pw = window->platformWindow;
    // These handlers cast their refcon to SDisplayWindow, whose first member is the SWindow. The
    // dispose handler is set before the socket and transport exist, so that a failed creation
    // releases them too.
    UWindow::SetWillDisposeHandler(pw, &CloseDisplayViewWindow);
    UWindow::SetZoomBoxHandler(pw, &ZoomDisplayViewWindow);
    UWindow::SetKeyHandler(pw, &SendDisplayKeyboard);
    UWindow::SetActivateHandler(pw, &ActivateDisplayViewWindow);
    UWindow::SetBackgroundColor(pw, UColor::Make(0, 0, 255));
    window->closeCommand = kCloseCommand;

    // 1, 2: the view fills the window; the pane draws the frame and hands the mouse to the window.
    w->view = UView::NewScrollerView(sizeof(SDisplayView), UView::AsHost(window), &content, kViewOptVisible, 0,
                                     kPaneFlags, kPaneBorderByte, 0);
    // The view is created as an ordinary scroller and switched to the derived class here. Without
    // this its frame would not be disposed and the wheel would only scroll.
    w->view->viewClass = &kDisplayViewClass;
    SScrollPane* pane = PaneOf(w);
    UScrollPane::SetDrawPartCallback(pane, &DrawDisplayViewPart, w);
    UScrollPane::SetPartMouseCallback(pane, &SendDisplayMouse, w);
    // The content stays empty until the first update that reports a resize sets the real size.
    UScrollPane::SetContentSize(pane, 0, 0, 1);
    w->serverName = server->head.name;

    // 3: a connection of its own, logged in with the number and the transfer key of the server's
    // connection, to the address the server's socket already reached.
    u8 address[kAddressMax];
    const u32 addressLength = USocket::GetRemoteAddress(server->head.socket, address, sizeof address);
    // A length of zero means there is no address to connect to, so creation stops before a socket
    // is made.
    if (!addressLength) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // The handler gets w as its refcon and returns at once while w->transport is null, so a call
    // before the transport exists does nothing.
    w->socket = USocket::New(&DispatchDisplayMessages, w, 0, 0);
    u8 login[5];
    UWire::Writer lw(login, sizeof login, kTag);
    // One zero byte and the four bytes of the server number fill the five-byte buffer exactly.
    lw.U8(0);
    lw.U32(server->head.serverNumber);
    w->transport = NewClientTransport(w->socket, &CheckServerMagic, w, kDisplayMaxMessage, login, sizeof login,
                                      server->transferKey);

    // 4
    USocket::Connect(w->socket, address, addressLength);
    UWindow::ShowHide(pw, kWindowShowRaised);
    // The two links are set after the steps above have succeeded, so a failed creation leaves no
    // pointer to a disposed window in the server record.
    w->server = server;
    server->remoteDisplayWindow = window;
    dispose.Dismiss();
    return w;
}

void DispatchDisplayMessages(void* refcon, SSocket*, u32) {
    auto* w = static_cast<SDisplayWindow*>(refcon);
    if (!w || !w->transport || !UView::IsWindowRecord(w, sizeof(SDisplayWindow))) return;
    SWindow* window = &w->window;
    SClientApp* app = w->app;
    try {
        UTransport::Poll(w->transport);
        const u32 flags = UTransport::GetFlags(w->transport);
        // Needs the established bit both in the low half and 16 places higher; w->established then
        // keeps the request from being sent twice.
        if ((flags & (kTransportEstablished << 16)) && (flags & kTransportEstablished) && !w->established) {
            // Sent before w->established is set, so the open request precedes any input record.
            UTransport::Send(w->transport, kOpenViewDisplay, 0, nullptr, 0);
            w->established = 1;
        }
        // A socket error ends the window before the receive loop, so messages still waiting are
        // not read.
        if (const u32 code = USocket::GetError(w->socket)) {
            ReportSocketError(w, code);
            // The window record is gone after this call, hence the immediate return without
            // touching w again.
            UView::DisposeWindow(&window);
            return;
        }
        // Drains what has arrived in one call, until Receive returns null.
        for (;;) {
            u32 length = 0, type = 0, id = 0;
            u8 reply = 0;
            const u8* data = UTransport::Receive(w->transport, &length, &type, &id, &reply);
            if (!data) return;
            // Catches errors message by message: a malformed one is reported with its type and the
            // loop goes on. Without this the outer catch would close the window.
            UError::RunCaught(
                [&] {
                    // Each params message replaces the permission, so control can be granted or
                    // withdrawn while the window is open.
                    if (type == kViewDisplayParams) w->controlAllowed = ReadDisplayParams(data, length);
                    else if (type == kViewDisplayUpdate) ApplyDisplayUpdate(w, data, length);
                    else if (type == kTypeErrorReply && reply) {
                        SError e;
                        if (UTransport::ParseErrorReply(data, length, &e) && e.code)
                            ReportServerError(app, &e, &w->serverName);
                    }
                },
                [&](const SError& e) { ReportLocalError(app, &e, type, &w->serverName, nullptr, 0); });
            // Comes after the handlers because data belongs to the message being released, and
            // runs for a message that failed too.
            UTransport::Release(w->transport);
        }
    } catch (const SError& e) {
        // The transaction connection closed itself: reported once, and the window goes.
        ReportLocalError(app, &e, 0, &w->serverName, &kConnectionLabel, 0);
        // Comes last, since the report above still reads serverName from the window.
        UView::DisposeWindow(&window);
    }
}

void ApplyDisplayUpdate(SDisplayWindow* window, const u8* data, u32 length) {
    SDisplayFrame* f = DisplayFrameOf(window);
    if (!f) return;
    SDisplayChange change{};
    // Decodes into the frame and records what changed. If it throws, nothing is invalidated and
    // the dispatcher reports the error.
    ReadDisplayUpdate(f, data, length, &change);
    SScrollPane* pane = PaneOf(window);
    // A new size makes the old picture's area meaningless, so the whole content is redrawn and
    // change.dirty is not consulted. Otherwise just the dirty area is, and an empty one causes no
    // redraw.
    if (change.resized) {
        UScrollPane::SetContentSize(pane, f->pixmap.width, f->pixmap.height, 0);
        const SRect all = {0, 0, i32(f->pixmap.width), i32(f->pixmap.height)};
        UScrollPane::InvalidateContent(pane, &all);
    } else if (!URect::IsEmpty(change.dirty)) {
        UScrollPane::InvalidateContent(pane, &change.dirty);
    }
}

void AddDisplayWindowCommands() {
    // Until this has run, command 1100 does not reach this window code and a server's teardown
    // does not close its display window.
    AppTables::Add(kCommands);
    AppTables::Add(kTeardownSteps);
}
