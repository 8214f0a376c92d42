/*
 * Shows a server's details, its greeting and its icon, and frees or releases them when the
 * connection ends. Opening the details window fills it from the connection and, if the server
 * offers more, sends request 113, whose reply fills the remaining fields. Greeting windows are
 * tracked in a fixed table by connection id and may stay open after their connection. The icon
 * block belongs to the connection while the views only show it, so a view must be moved to another
 * picture before the block is freed.
 */
#include "client/admin/ServerInfoWindow.h"

#include <cstddef>
#include <cstring>

#include "client/admin/AdminFields.h"
#include "client/admin/AdminServers.h"
#include "client/admin/ServerControlRecords.h"
#include "client/admin/ServerPicture.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/MainWindow.h"
#include "client/core/TextWindow.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/UWindow.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"
#include "ui/view/UViewLayout.h"

namespace {

static_assert(offsetof(SServerIconBlock, pixmap) == 0, "the connection frees its icon block through the header");

constexpr u32 kLayout = FourCC("svri");
constexpr u32 kOpen = 810, kClose = 811, kShowGreeting = 815;
constexpr u32 kGetExtraInfo = 113, kGetGreeting = 112;
constexpr u32 kVersionFlags = 0x804;   // decimal, at least 4 digits
constexpr u32 kCloseTextWindow = 202;
constexpr u8 kExtraInfoOffered = 0x1;  // "Server Info"'s flags byte

// Ties the view codes of the layout to the members that receive the views. The icon member is not
// listed: OpenServerInfoWindow creates that view itself in place of the holder.
constexpr SViewBinding kBindings[] = {
    {FourCC("ikon"), offsetof(SServerInfoWindow, iconHolder)},  {FourCC("naam"), offsetof(SServerInfoWindow, name)},
    {FourCC("desk"), offsetof(SServerInfoWindow, description)}, {FourCC("dnsa"), offsetof(SServerInfoWindow, address)},
    {FourCC("ipad"), offsetof(SServerInfoWindow, peerAddress)}, {FourCC("lgin"), offsetof(SServerInfoWindow, login)},
    {FourCC("vers"), offsetof(SServerInfoWindow, version)},     {FourCC("osvr"), offsetof(SServerInfoWindow, system)},
    {FourCC("stim"), offsetof(SServerInfoWindow, started)},     {FourCC("etim"), offsetof(SServerInfoWindow, running)},
    {FourCC("ctim"), offsetof(SServerInfoWindow, serverClock)},
};

SServerInfoWindow* InfoWindowOf(SServerConn* server) {
    return reinterpret_cast<SServerInfoWindow*>(server->serverInfoWindow);
}

// The pointer is cleared first, so code that runs during the disposal no longer finds the window
// through the connection.
void CloseInfoWindow(SServerConn* server) {
    SWindow* w = server->serverInfoWindow;
    server->serverInfoWindow = nullptr;
    UView::DisposeWindow(&w);
}

void InfoWindowCommand(void* context, SViewMessage* message) {
    auto* w = static_cast<SServerInfoWindow*>(context);
    if (message->command != kClose) return;
    // The window stores an id because the connection can end before the window does; a window that
    // is not the connection's registered one is disposed directly.
    SServerConn* server = FindServer(&gClientApp, w->connectionId);
    if (server && server->serverInfoWindow == &w->window) {
        CloseInfoWindow(server);
        return;
    }
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

void FillInfoWindow(SServerInfoWindow* w, SServerConn* server) {
    SetFieldText(w->name, server->serverName);
    SetFieldText(w->description, server->serverDescription);
    SetFieldText(w->address, server->serverThirdText);
    u8 text[64];
    // The same buffer serves the peer address and then the login, so the address must reach its
    // field before GetIdentity overwrites it.
    const u32 n = USocket::GetRemoteAddress(server->head.socket, text, sizeof text);
    SetFieldText(w->peerAddress, text, n);
    const u32 login = UTransport::GetIdentity(server->head.transport, text, sizeof text, nullptr);
    // A length of 0 means the transport has no identity to show, and the field reads "guest"
    // instead.
    if (login) SetFieldText(w->login, text, login);
    else SetFieldText(w->login, "guest");
    UView::SetTextToUnsigned(w->version, server->serverVersion, kVersionFlags);
}

// ---- the greeting: one text window per connection

struct SGreeting {
    u32 connectionId;
    SServerTextWindow* window;
};
constexpr u32 kMaxGreetings = 64;
// A slot is free when its window is null. A cleared slot also has connection id 0, so searches
// must test the window before they compare the id.
SGreeting gGreetings[kMaxGreetings];

SGreeting* FindGreeting(u32 connectionId) {
    for (SGreeting& g : gGreetings)
        if (g.window && g.connectionId == connectionId) return &g;
    return nullptr;
}

// The text window's close box, Return and Escape come here (context: the connection id).
void GreetingWindowCommand(void* context, SViewMessage* message) {
    if (message->command != kCloseTextWindow) return;
    auto* w = reinterpret_cast<SWindow*>(message->context);
    // The slot is emptied before the window is disposed, so that no later greeting is sent to a
    // window that is gone. After teardown the slot has already been cleared; then nothing matches
    // and the window is simply disposed.
    for (SGreeting& g : gGreetings)
        if (g.window && &g.window->window == w && g.connectionId == u32(uptr(context))) g = {};
    UView::DisposeWindow(&w);
}

// ---- commands, handlers, teardown

void OpenInfoCommand(SClientApp* app, const SViewMessage* m) { OpenServerInfoWindow(app, u32(m->itemValue)); }

void ShowGreetingCommand(SClientApp* app, const SViewMessage* m) {
    // Only asks; the text arrives later as event 107 and is shown by HandleServerGreeting, so
    // there is no reply handler for 112.
    if (SServerConn* server = FindServer(app, u32(m->itemValue))) SendToServer(server, kGetGreeting, nullptr, 0);
}

void CloseInfoAtTeardown(SClientApp*, SServerConn* server, u8) { CloseInfoWindow(server); }

// A greeting window outlives its server: it only stops being the one a new greeting goes to.
void ForgetGreetingAtTeardown(SClientApp*, SServerConn* server, u8) {
    if (SGreeting* g = FindGreeting(server->head.id)) *g = {};
}

// If the main window is showing this icon, it goes back to the default one first, since the block
// it draws from is about to be freed.
void FreeIconAtTeardown(SClientApp* app, SServerConn* server, u8) {
    if (!server->serverIcon) return;
    if (app->mainWindow && app->mainWindow->serverIcon &&
        IsShowingServerIcon(app->mainWindow->serverIcon, server->serverIcon))
        ShowDefaultServerIcon(app->mainWindow->serverIcon);
    UMemory::Free(&server->serverIcon);
}

constexpr SCommandEntry kCommands[] = {
    {kOpen, &OpenInfoCommand},
    {kShowGreeting, &ShowGreetingCommand},
};
constexpr SReplyHandler kReplies[] = {
    {114, &HandleExtraServerInfo},
};
constexpr SEventHandler kEvents[] = {
    {106, &HandleServerIcon},
    {107, &HandleServerGreeting},
};
constexpr STeardownStep kTeardown[] = {
    {AdminTeardown::ServerInfo, &CloseInfoAtTeardown},
    {AdminTeardown::Greeting, &ForgetGreetingAtTeardown},
    {TeardownStep::ServerIcon, &FreeIconAtTeardown},
};

}  // namespace

void OpenServerInfoWindow(SClientApp* app, u32 connectionId) {
    SServerConn* server = FindServer(app, connectionId);
    if (!server) return;
    if (server->serverInfoWindow) {
        UWindow::ShowHide(server->serverInfoWindow->platformWindow, kWindowShowRaised);
        return;
    }
    SPString title = server->serverName;
    UString::AppendBytes(&title, " Info", 5);
    auto* w = reinterpret_cast<SServerInfoWindow*>(
        UView::NewWindowFromResource(sizeof(SServerInfoWindow), kLayout, kBindings, std::size(kBindings), 0, &title));
    SWindow* window = &w->window;
    // Disposes the window if a step below throws, up to the point where the connection holds it.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    w->connectionId = connectionId;
    // The holder gives the icon view its parent and bounds, so it can be disposed only after the
    // new view exists.
    w->icon = CreateServerIconView(w->iconHolder->parent, &w->iconHolder->bounds, kViewOptVisible);
    UView::DisposeView(&w->iconHolder);
    ShowServerIconPixmap(w->icon, server->serverIcon);
    FillInfoWindow(w, server);
    SPlatformWindow* pw = window->platformWindow;
    const bool extra = server->serverFlags & kExtraInfoOffered;
    if (!extra) {
        UView::SetWindowSize(window, 460, kServerInfoCutHeight, 0, nullptr);
        // Equal lower and upper heights fix the window at 286 pixels, so it cannot be stretched to
        // uncover the fields that stay empty; the width still ranges from 350 to 2000.
        UWindow::SetSizeLimits(pw, 350, kServerInfoCutHeight, 2000, kServerInfoCutHeight);
    }
    UWindow::SetMessageHandler(pw, &InfoWindowCommand, w);
    server->serverInfoWindow = window;
    dispose.Dismiss();
    UWindow::ShowHide(pw, kWindowShowRaised);
    // Sent last, because HandleExtraServerInfo drops a reply that finds no registered window.
    if (extra) SendToServer(server, kGetExtraInfo, nullptr, 0);
}

// A reply that comes after the window was closed, or that does not parse, changes nothing.
void HandleExtraServerInfo(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    SServerInfoWindow* w = InfoWindowOf(server);
    SExtraServerInfo info;
    if (!w || !ParseExtraServerInfo(data, length, &info)) return;
    SExtraServerInfoTexts texts;
    FormatExtraServerInfo(&info, &texts);
    SetFieldText(w->system, texts.system);
    SetFieldText(w->started, texts.started);
    SetFieldText(w->running, texts.running);
    SetFieldText(w->serverClock, texts.serverClock);
}

// Reuses the connection's greeting window if it has one, else takes the first free slot and opens
// a window for it. The text is then set and the window raised in both cases.
void HandleServerGreeting(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    const u8* text = nullptr;
    u32 textLength = 0;
    if (!GetGreetingText(data, length, &text, &textLength)) return;
    SGreeting* g = FindGreeting(server->head.id);
    if (!g) {
        for (SGreeting& free : gGreetings)
            if (!free.window) {
                g = &free;
                break;
            }
        if (!g) return;   // a greeting window for each of 64 servers is open: this one shows none
        // The slot counts as taken once the window is stored, so if opening the window throws, the
        // slot stays free.
        g->window = OpenServerTextWindow(&server->serverName);
        g->connectionId = server->head.id;
        // The context is the id itself, not a pointer to the connection, so it stays usable when
        // the window outlives its server.
        UWindow::SetMessageHandler(g->window->window.platformWindow, &GreetingWindowCommand,
                                   reinterpret_cast<void*>(uptr(server->head.id)));
    }
    // Servers end lines with returns; the text view breaks at line feeds.
    UMemory::Owned<u8> lines(static_cast<u8*>(UMemory::AllocClear(textLength)));
    // The received data is const, so the line ends are converted into a buffer of the same size,
    // and the returned length is what gets shown.
    SetServerTextWindowText(g->window, lines.get(), UText::ConvertLineEnds(text, textLength, lines.get(), textLength));
    UWindow::ShowHide(g->window->window.platformWindow, kWindowShowRaised);
}

// Swaps in a new icon in a fixed order: decode, note who shows the old one, replace, update the
// views, free the old block. A picture that does not decode leaves the present icon in place.
void HandleServerIcon(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SServerIconBlock* block = NewServerIconBlock(data, length);
    if (!block) return;
    SPixmap* old = server->serverIcon;
    // Must be asked before the swap: afterwards the connection points at the new icon, and the
    // test has to compare with the old one.
    const bool banner = app->mainWindow && app->mainWindow->serverIcon && IsShowingServerIcon(app->mainWindow->serverIcon, old);
    server->serverIcon = &block->pixmap;
    if (SServerInfoWindow* w = InfoWindowOf(server)) ShowServerIconPixmap(w->icon, server->serverIcon);
    if (banner) ShowServerIcon(app, &server->head);
    // The users window shows its server's icon in the banner, refreshed above.
    UMemory::Free(&old);
}

void AddServerInfoParts() {
    AppTables::Add(kCommands);
    AppTables::Add(kReplies);
    AppTables::Add(kEvents);
    AppTables::Add(kTeardown);
}
