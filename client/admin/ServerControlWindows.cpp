/*
 * Opens, runs and closes the shutdown and upgrade windows of a server connection. The command
 * table leads to the open functions, which build a window from its layout, store it in the
 * connection and set a handler for its commands. The handler sends the request or asks first, and
 * then the answer callback sends it. A window keeps its connection's id instead of a pointer, so
 * the server is looked up again and must still hold this very window before anything is sent.
 * Closing clears the connection's pointer, and the window's structure must not be used afterwards.
 */
#include "client/admin/ServerControlWindows.h"

#include <cstddef>

#include "client/admin/AdminFields.h"
#include "client/admin/AdminServers.h"
#include "client/admin/ServerControlRecords.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UString.h"
#include "platform/UWindow.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UCheckBoxView.h"

namespace {

constexpr u32 kShutdownLayout = FourCC("shds"), kUpgradeLayout = FourCC("upgs");
constexpr u32 kOpenShutdown = 800, kShutdown = 801, kCancelShutdown = 802;
constexpr u32 kOpenUpgrade = 820, kUpgrade = 821, kCancelUpgrade = 822;
constexpr u32 kShutdownRequest = 174, kUpgradeRequest = 175;
constexpr u32 kVersionFlags = 0x804;

// Each entry pairs a view's code in the layout with the offset of the SView pointer that receives
// it, so a new bound field needs an entry here.
constexpr SViewBinding kShutdownBindings[] = {
    {FourCC("text"), offsetof(SShutdownWindow, message)},  {FourCC("svrn"), offsetof(SShutdownWindow, serverName)},
    {FourCC("exit"), offsetof(SShutdownWindow, exitServer)}, {FourCC("rest"), offsetof(SShutdownWindow, restart)},
    {FourCC("pwro"), offsetof(SShutdownWindow, powerOff)},
};
constexpr SViewBinding kUpgradeBindings[] = {
    {FourCC("svrn"), offsetof(SUpgradeWindow, serverName)},
    {FourCC("vers"), offsetof(SUpgradeWindow, version)},
    {FourCC("inst"), offsetof(SUpgradeWindow, instructions)},
};

// ---- shutdown

void CloseShutdownWindow(SServerConn* server) {
    // The connection stores a plain SWindow pointer. The cast back works because window is the
    // first member of SShutdownWindow, and it has to stay first.
    auto* w = reinterpret_cast<SShutdownWindow*>(server->shutdownWindow);
    if (!w) return;
    // The question goes before the window, because its answer callback was given w as context.
    UMessageWindow::Dispose(&w->question);
    server->shutdownWindow = nullptr;
    // The window is embedded in w, so DisposeWindow gets the address of a local pointer to it.
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

void SendShutdown(SShutdownWindow* w, u16 mode) {
    SServerConn* server = FindServer(&gClientApp, w->connectionId);
    // The connection may have ended, or may hold another window by now; then nothing is sent.
    if (!server || server->shutdownWindow != &w->window) return;
    const STextField text = GetFieldText(w->message);
    // The 4 bytes are the mode and the zero word, so the longest message gives 259 bytes.
    u8 request[4 + kShutdownMessageMax];
    const u32 n = BuildShutdownRequest(mode, text.text, text.length, request, sizeof request);
    SendToServer(server, kShutdownRequest, request, n);
    // This has to come last: the message text was read from the window's own field, and w is gone
    // afterwards.
    CloseShutdownWindow(server);
}

void ShutdownAnswered(void* context, SViewMessage* message) {
    auto* w = static_cast<SShutdownWindow*>(context);
    const bool confirmed = AnswerOfConfirmation(message);
    // Cleared before SendShutdown, whose closing of the window would otherwise dispose of the very
    // question being answered.
    w->question = nullptr;
    if (confirmed) SendShutdown(w, w->confirmingMode);
}

void AskShutdown(SShutdownWindow* w, SServerConn* server, u16 mode) {
    // Only restart and power off arrive here, since ShutdownCommand sends kShutdownExitServer
    // without asking.
    const char* action = mode == kShutdownPowerOff ? "Shutdown Computer" : "Restart Computer";
    SPString text = UString::Literal(mode == kShutdownPowerOff ? "Shut down the computer of the server \""
                                                                : "Restart the computer of the server \"");
    UString::Append(&text, &server->serverName);
    const SPString tail = UString::Literal("\"? Everyone connected to it is disconnected.");
    UString::Append(&text, &tail);
    static const SPString kTitle = UString::Literal("Shutdown Server");
    // Pressing the button again replaces an open question, so a window has at most one and
    // confirmingMode belongs to it.
    UMessageWindow::Dispose(&w->question);
    // The callback receives only the window and the message, so the mode is kept in the window.
    // Changing the boxes while the question is open doesn't change what is sent.
    w->confirmingMode = mode;
    w->question = ConfirmAdminAction(kTitle, text, action, &ShutdownAnswered, w);
}

void ShutdownCommand(void* context, SViewMessage* message) {
    auto* w = static_cast<SShutdownWindow*>(context);
    SServerConn* server = FindServer(&gClientApp, w->connectionId);
    // A window its connection no longer holds disposes of itself here. CloseShutdownWindow can't
    // do it, as it finds the window through the connection.
    if (!server || server->shutdownWindow != &w->window) {
        SWindow* window = &w->window;
        UMessageWindow::Dispose(&w->question);
        UView::DisposeWindow(&window);
        return;
    }
    switch (message->command) {
    case kShutdown: {
        // With neither box checked the mode is 1, with restart 2, with power off 4. The exit box
        // isn't read, because exit is what remains when the other two are off.
        const u16 mode = GetShutdownMode(UView::GetCheckBoxState(w->restart) == 1, UView::GetCheckBoxState(w->powerOff) == 1);
        if (mode == kShutdownExitServer) SendShutdown(w, mode);
        else AskShutdown(w, server, mode);
        break;
    }
    case kCancelShutdown: CloseShutdownWindow(server); break;
    default: break;
    }
}

// ---- upgrade

void CloseUpgradeWindow(SServerConn* server) {
    auto* w = reinterpret_cast<SUpgradeWindow*>(server->upgradeWindow);
    if (!w) return;
    // Same order as for the shutdown window: question, connection's pointer, window.
    UMessageWindow::Dispose(&w->question);
    server->upgradeWindow = nullptr;
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

void UpgradeAnswered(void* context, SViewMessage* message) {
    auto* w = static_cast<SUpgradeWindow*>(context);
    const bool confirmed = AnswerOfConfirmation(message);
    // Cleared even when the answer is no, so that a later press or close doesn't dispose of this
    // question again.
    w->question = nullptr;
    SServerConn* server = FindServer(&gClientApp, w->connectionId);
    // The connection is checked again because it can change while the question is open.
    if (!confirmed || !server || server->upgradeWindow != &w->window) return;
    // The upgrade request carries no data; the command number says it all.
    SendToServer(server, kUpgradeRequest, nullptr, 0);
    CloseUpgradeWindow(server);
}

void UpgradeCommand(void* context, SViewMessage* message) {
    auto* w = static_cast<SUpgradeWindow*>(context);
    SServerConn* server = FindServer(&gClientApp, w->connectionId);
    // The same rule as in ShutdownCommand: a window without its connection only removes itself.
    if (!server || server->upgradeWindow != &w->window) {
        SWindow* window = &w->window;
        UMessageWindow::Dispose(&w->question);
        UView::DisposeWindow(&window);
        return;
    }
    if (message->command == kCancelUpgrade) {
        CloseUpgradeWindow(server);
    } else if (message->command == kUpgrade) {
        SPString text = UString::Literal("Upgrade the server software of \"");
        UString::Append(&text, &server->serverName);
        const SPString tail = UString::Literal("\"? The server runs the program that was uploaded for it, then restarts.");
        UString::Append(&text, &tail);
        static const SPString kTitle = UString::Literal("Upgrade Server Software");
        UMessageWindow::Dispose(&w->question);
        w->question = ConfirmAdminAction(kTitle, text, "Upgrade", &UpgradeAnswered, w);
    }
}

// ---- commands and teardown

void OpenShutdownCommand(SClientApp* app, const SViewMessage* m) { OpenShutdownServerWindow(app, u32(m->itemValue)); }
void OpenUpgradeCommand(SClientApp* app, const SViewMessage* m) { OpenUpgradeServerWindow(app, u32(m->itemValue)); }
// At teardown these close the windows through the connection, so they also remove a question that
// is still open; without a window they do nothing.
void CloseShutdownAtTeardown(SClientApp*, SServerConn* server, u8) { CloseShutdownWindow(server); }
void CloseUpgradeAtTeardown(SClientApp*, SServerConn* server, u8) { CloseUpgradeWindow(server); }

constexpr SCommandEntry kCommands[] = {
    {kOpenShutdown, &OpenShutdownCommand},
    {kOpenUpgrade, &OpenUpgradeCommand},
};
constexpr STeardownStep kTeardown[] = {
    {AdminTeardown::Shutdown, &CloseShutdownAtTeardown},
    {AdminTeardown::Upgrade, &CloseUpgradeAtTeardown},
};

}  // namespace

void OpenShutdownServerWindow(SClientApp* app, u32 connectionId) {
    SServerConn* server = FindServer(app, connectionId);
    if (!server) return;
    // One window per connection: a second command raises the open one and leaves what was typed in
    // it.
    if (server->shutdownWindow) {
        UWindow::ShowHide(server->shutdownWindow->platformWindow, kWindowShowRaised);
        return;
    }
    auto* w = reinterpret_cast<SShutdownWindow*>(UView::NewWindowFromResource(
        sizeof(SShutdownWindow), kShutdownLayout, kShutdownBindings, std::size(kShutdownBindings), 0, nullptr));
    SWindow* window = &w->window;
    // Until the connection holds the window, this guard owns it and disposes of it if a step below
    // throws.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    w->connectionId = connectionId;
    SView* modes[] = {w->exitServer, w->restart, w->powerOff};
    // Linking makes the three boxes exclusive, so at most one mode is checked when ShutdownCommand
    // reads them.
    UView::LinkRadioRing(modes, 3);
    SetFieldText(w->serverName, server->serverName);
    UWindow::SetMessageHandler(window->platformWindow, &ShutdownCommand, w);
    UView::SetFocus(w->message);
    // Ownership passes to the connection here; only then is the guard dismissed, and the window is
    // shown once it is complete.
    server->shutdownWindow = window;
    dispose.Dismiss();
    UWindow::ShowHide(window->platformWindow, kWindowShowRaised);
}

void OpenUpgradeServerWindow(SClientApp* app, u32 connectionId) {
    SServerConn* server = FindServer(app, connectionId);
    if (!server) return;
    if (server->upgradeWindow) {
        UWindow::ShowHide(server->upgradeWindow->platformWindow, kWindowShowRaised);
        return;
    }
    auto* w = reinterpret_cast<SUpgradeWindow*>(UView::NewWindowFromResource(
        sizeof(SUpgradeWindow), kUpgradeLayout, kUpgradeBindings, std::size(kUpgradeBindings), 0, nullptr));
    SWindow* window = &w->window;
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    w->connectionId = connectionId;
    SetFieldText(w->serverName, server->serverName);
    UView::SetTextToUnsigned(w->version, server->serverVersion, kVersionFlags);
    u32 size = 0;
    // The instructions are a TEXT resource under the same code as the layout. Without that
    // resource the field keeps what the layout gave it.
    if (const void* steps = UResource::Get(FourCC("TEXT"), kUpgradeLayout, &size))
        SetFieldText(w->instructions, static_cast<const u8*>(steps), size);
    UWindow::SetMessageHandler(window->platformWindow, &UpgradeCommand, w);
    server->upgradeWindow = window;
    dispose.Dismiss();
    UWindow::ShowHide(window->platformWindow, kWindowShowRaised);
}

// Must run before the open commands and the teardown steps can take effect.
void AddServerControlParts() {
    AppTables::Add(kCommands);
    AppTables::Add(kTeardown);
}
