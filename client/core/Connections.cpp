#include "client/core/Connections.h"

#include <cstring>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ProtocolCheck.h"
#include "client/core/RecordLists.h"
#include "client/core/ServerDispatcher.h"
#include "core/TransportConstants.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/net/UNetAddress.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/models/UKeyboard.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/view/UView.h"

namespace {

constexpr u32 kTag = ModuleTag("CON");
constexpr u32 kErrBadAddress = 0x40067;
constexpr u32 kErrRefused = 0x40070;
constexpr u8 kKindClient = 0x10;
constexpr u8 kKindServer = 0x20;
constexpr u8 kKindTracker = 0x30;
constexpr u8 kKindConsole = 0x40;
constexpr u32 kCommandLanOk = 356;
constexpr u32 kCommandLanNeverAgain = 357;
constexpr u32 kCommandDisconnectAnswer = 1;

SConnectionWindowHooks gHooks = {};
u32 gFreed = 0;

void Count(SClientApp* app) {
    if (gHooks.UpdateActivityCounts) gHooks.UpdateActivityCounts(app);
}

SMessageWindow* Show(void* owner, u32 icon, const SPString* title, const char* text, const SPString* first = nullptr,
                     u32 firstCommand = 0, const SPString* second = nullptr, u32 secondCommand = 0,
                     bool escapeIsSecond = false) {
    return ShowConnectionMessage(owner, icon, title, text, first, firstCommand, second, secondCommand, escapeIsSecond);
}

bool StartsWith(const SPString& s, const char* prefix) {
    const u32 n = u32(std::strlen(prefix));
    return s.len >= n && std::memcmp(s.text, prefix, n) == 0;
}

void ShowLanWarning() {
    static const SPString kTitle = UString::Literal("Connect to LAN-only address?");
    static const SPString kOk = UString::Literal("OK");
    static const SPString kNever = UString::Literal("Don't Show Again");
    // The owner is null: commands 356 and 357 find the message window in word 1.
    Show(nullptr, 3, &kTitle,
         "WARNING:  You are trying to connect to an address which appears to be a private/internal LAN address "
         "that will not work across the Internet.  You can only use it locally within your LAN.  If you were "
         "trying to connect to someone or something across the Internet, you have the wrong address.",
         &kOk, kCommandLanOk, &kNever, kCommandLanNeverAgain);
}

void SetLabel(SView* label, const SPString& text) {
    if (label) UView::SetText(label, text.text, text.len);
}

// A record's end while it is still connecting: reported with "Connect" as server name the record's.
void EndConnecting(SClientApp* app, SConnRecord* r, const SError& e) {
    static const SPString kConnect = UString::Literal("Connect");
    ReportConnectionError(app, &e, 0, &r->name, &kConnect);
    FreeConnection(app, r);
}

// --- Commands. ---

SConnRecord* RecordOfValue(SClientApp* app, const SViewMessage* m, u32 kind = 0) {
    return FindConnection(app, u32(m->itemValue), kind);
}

// 1: "Disconnect anyway?" answered; the message's owner is the server record.
void DisconnectAnswerCommand(SClientApp* app, const SViewMessage* m) {
    auto* server = reinterpret_cast<SServerConn*>(m->context);
    if (!IsListedConnection(app, server) || server->head.kind != ConnectionKind::Server) return;
    if (!server->disconnectConfirmation || m->sender != uptr(server->disconnectConfirmation)) return;
    if (m->word5 == 1) {
        TearDownServerConnection(app, server, 1);
        return;
    }
    UMessageWindow::Dispose(&server->disconnectConfirmation);
}

// 353: the Connecting window's Cancel and close box close its record.
void CancelConnectingCommand(SClientApp* app, const SViewMessage* m) {
    auto* w = reinterpret_cast<SConnectingWindow*>(m->context);
    if (!UView::IsWindowRecord(w, sizeof(SConnectingWindow))) return;
    SConnRecord* r = w->record;
    if (!IsListedConnection(app, r) || r->connectingWindow != w) return;
    CloseConnection(app, r);
}

void ConfirmDisconnectCommand(SClientApp* app, const SViewMessage* m) { ConfirmDisconnect(app, u32(m->itemValue)); }

void CloseConnectionCommand(SClientApp* app, const SViewMessage* m) {
    if (SConnRecord* r = RecordOfValue(app, m)) CloseConnection(app, r);
}

// 356, 357: the LAN warning's buttons; the message window is the sender.
void LanWarningCommand(SClientApp* app, const SViewMessage* m) {
    auto* mw = reinterpret_cast<SMessageWindow*>(m->sender);
    if (mw && mw->magic == kMessageWindowMagic) UMessageWindow::Dispose(&mw);
    if (m->command == kCommandLanNeverAgain) {
        app->options |= AppOption::NoLanWarning;
        app->settingsChanged = 1;
    }
}

constexpr SCommandEntry kCommands[] = {
    {kCommandDisconnectAnswer, &DisconnectAnswerCommand},
    {353, &CancelConnectingCommand},
    {354, &ConfirmDisconnectCommand},
    {355, &CloseConnectionCommand},
    {kCommandLanOk, &LanWarningCommand},
    {kCommandLanNeverAgain, &LanWarningCommand},
};

// --- The record's own teardown steps. ---

void DisposeDisconnectConfirmation(SClientApp*, SServerConn* server, u8) {
    UMessageWindow::Dispose(&server->disconnectConfirmation);
}

// The teardown steps run in TeardownStep's order; each feature adds its own: the chats (100), the
// file browser's dialogs, windows and listings (200, 300, 900, 1000), the news (400, 500), the
// private messages (700), the users window (800), client/admin's windows and the server icon
// (1200, 1300, 1500), the remote display (1300). Not built yet, so not added (stand-ins until each
// lands: nothing of it is open on a server): the user commands' disconnect dialog (200), the file
// browser's detached windows (600), the IRC windows (900), the server's transfers (1100), the
// upload chooser and move selection (1200), the user info, broadcast, catalogue, search, launch
// and empty trash windows (1300), the users' nick-change timer (1400).
constexpr STeardownStep kTeardownSteps[] = {
    {TeardownStep::DisconnectConfirmation, &DisposeDisconnectConfirmation},
};

}  // namespace

SConnectionWindowHooks& ConnectionWindowHooks() { return gHooks; }

void ReportConnectionError(SClientApp* app, const SError* error, u32 type, const SPString* serverName,
                           const SPString* label, u32 soundSlot) {
    if (gHooks.ReportLocalError) gHooks.ReportLocalError(app, error, type, serverName, label, soundSlot);
}

void ReportErrorFromServer(SClientApp* app, const SError* error, const SPString* serverName) {
    if (gHooks.ReportServerError) gHooks.ReportServerError(app, error, serverName);
}

SMessageWindow* ShowConnectionMessage(void* owner, u32 icon, const SPString* title, const char* text,
                                      const SPString* first, u32 firstCommand, const SPString* second,
                                      u32 secondCommand, bool escapeIsSecond) {
    if (!gHooks.ShowMessage) return nullptr;
    SMessageDesc d = {};
    d.icon = icon;
    d.beep = 1;
    d.title = title;
    d.messageText = reinterpret_cast<const u8*>(text);
    d.messageLength = u32(std::strlen(text));
    d.labels[0] = first;
    d.labels[1] = second;
    d.commands[0] = firstCommand ? firstCommand : 0xFFFFFFFF;
    d.commands[1] = secondCommand ? secondCommand : 0xFFFFFFFF;
    if (second && escapeIsSecond) d.keys[1] = {u16(kKeyEscape), kShortcutKeyCode};
    return gHooks.ShowMessage(owner, &d);
}

u32 DefaultPortOf(u8 type) {
    switch (type) {
        case ConnectType::Server: return 10700;
        case ConnectType::Client: return 10600;
        case ConnectType::Tracker: return 10800;
        case ConnectType::Console: return 10900;
        default: return 0;
    }
}

SConnRecord* ConnectTo(SClientApp* app, const u8* name, u32 nameLength, const u8* address, u32 addressLength,
                       u8 type, const u8* login, u32 loginLength, const u8 key[32], u32 addressBookId,
                       u32 addressBookFlags) {
    if (!app || (!address && addressLength) || (!name && nameLength) || (!login && loginLength))
        UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // 1: the address, trimmed and cut on a character.
    u8 text[kConnectionAddressMax + 1];
    u32 n = address ? UNetAddress::CopyTrimmed(0, address, addressLength, text, kConnectionAddressMax) : 0;
    n = UText::CutToCharBoundary(text, n);
    if (n == 0) UError::ThrowAt(kErrBadAddress, kTag, __LINE__);
    // 2: the type's default port, when the address names none.
    if (!std::memchr(text, ':', n)) {
        const u32 port = DefaultPortOf(type);
        if (!port) {
            static const SPString kTitle = UString::Literal("Port Required");
            Show(nullptr, 1, &kTitle,
                 "Please select a Type other than Auto-Detect, OR append a port number to the address.");
            UError::ThrowWithFlags(ErrCode::InvalidValue, nullptr, __LINE__, kErrorSilent);
        }
        u8 digits[12];
        const u32 d = UText::FormatUnsigned(port, digits, sizeof digits, 0);
        if (n + 1 + d > kConnectionAddressMax) UError::ThrowAt(kErrBadAddress, kTag, __LINE__);
        text[n++] = ':';
        std::memcpy(text + n, digits, d);
        n += d;
    }
    // A login past the hello's 31 bytes would be cut there and fail as a wrong password.
    if (loginLength > kLoginMax) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);

    // 3: the record, and from here on an error frees it.
    auto* r = static_cast<SConnRecord*>(UMemory::AllocClear(kConnectionRecordSize));
    r->kind = ConnectionKind::Connecting;
    r->app = app;
    r->id = NewConnectionId(app);
    r->addressBookId = addressBookId;
    r->addressBookFlags = addressBookFlags;
    UMemory::Guard undo([&] { FreeConnection(app, r); });

    // 4: the name (the address when none is given) and the address.
    if (nameLength) SetCutText(&r->name, name, nameLength, kConnectionNameMax);
    else SetCutText(&r->name, text, n, kConnectionNameMax);
    std::memcpy(r->address.text, text, n);
    r->address.len = u8(n);

    // 5: the Connecting window, linked both ways.
    if (gHooks.CreateConnectingWindow) {
        r->connectingWindow = gHooks.CreateConnectingWindow(r);
        if (r->connectingWindow) {
            r->connectingWindow->record = r;
            SetLabel(r->connectingWindow->nameLabel, r->name);
            SetLabel(r->connectingWindow->addressLabel, r->address);
        }
    }

    // 6, 7: the socket and the transaction connection over it.
    r->socket = USocket::New(&ConnectionSocketEvent, r, 0, 0);
    r->transport = NewClientTransport(r->socket, &CheckProtocolMagic, r, kMaxServerMessage, login, loginLength, key);

    // 8: connecting; the record joins the list.
    USocket::Connect(r->socket, r->address.text, r->address.len);
    if (r->connectingWindow) UWindow::ShowHide(r->connectingWindow->window.platformWindow, 0x10);
    UList::Append(&app->connections, r);

    // 9: a second record of the same address (the same bytes) is worth a word, once.
    for (auto* other = static_cast<SConnRecord*>(app->connections.head); other; other = other->next) {
        if (other == r || other->address.len != r->address.len ||
            std::memcmp(other->address.text, r->address.text, r->address.len) != 0)
            continue;
        Show(nullptr, 3, &r->address,
             "Warning:  You were already connected.  You have connected twice to the same place.");
        break;
    }
    // 10: a LAN address, unless the user said never again.
    if (!(app->options & AppOption::NoLanWarning) && (StartsWith(r->address, "192.168.") || StartsWith(r->address, "10.")))
        ShowLanWarning();
    // 11
    Count(app);
    undo.Dismiss();
    return r;
}

STransportConn* NewClientTransport(SSocket* socket, u32 (*check)(void*, STransportConn*, u32, u8), void* context,
                                   u32 maxMessage, const u8* login, u32 loginLength, const u8 key[32]) {
    STransportConn* t = UTransport::New(socket, TransportConstants::kMagicZQW, kKindClient,
                                        reinterpret_cast<const u8*>(TransportConstants::kServerKeyText),
                                        TransportConstants::kServerKeyTextLength);
    UTransport::SetHeaderHook(t, &ScrambleHeader);
    UTransport::SetProtocolCheckHandler(t, check, context);
    UTransport::SetMaxMessageSize(t, maxMessage);
    UTransport::SetIdentity(t, login, loginLength, key);
    UTransport::SetSide(t, 1);
    return t;
}

void ConnectionSocketEvent(void* refcon, SSocket* socket, u32 message) {
    auto* r = static_cast<SConnRecord*>(refcon);
    if (!r) return;
    SClientApp* app = r->app;
    switch (r->kind) {
        case ConnectionKind::Connecting: break;
        case ConnectionKind::Server: DispatchServerMessages(r, socket, message); return;
        // stand-ins until the direct connections and the trackers exist: no record becomes one of
        // these (the hello's kind ends it first). A console record has a handler of its own.
        default: return;
    }
    if (message != kSocketReadable && message != kSocketClosed && message != kSocketConnected &&
        message != kSocketConnectFailed)
        return;
    try {
        // A connect that failed read nothing: its socket says why.
        if (message == kSocketConnectFailed)
            UError::ThrowAt(USocket::GetError(r->socket) ? USocket::GetError(r->socket) : 0x4006b, kTag, __LINE__);
        UTransport::Poll(r->transport);
        switch (UTransport::GetPeerKind(r->transport)) {
            case kKindServer: BecomeServerConnection(app, r); return;
            case kKindConsole: AppTables::Services().BecomeConsoleConnection(app, r); return;
            // stand-ins until the direct connections and the tracker client exist: such a peer
            // ends the record.
            case kKindClient:
            case kKindTracker: UError::ThrowAt(ErrCode::Unimplemented, kTag, __LINE__);
            case 0: break;
            default: UError::ThrowAt(0x40071, kTag, __LINE__);
        }
        if (const u32 code = USocket::GetError(r->socket)) UError::ThrowAt(code, kTag, __LINE__);
        // The changes read here are the dispatcher's too: they are kept for its first pass.
        const u32 flags = UTransport::GetFlags(r->transport);
        r->transportChanges |= flags >> 16;
        if (flags & kTransportRefused) UError::ThrowAt(kErrRefused, kTag, __LINE__);
    } catch (const SError& e) {
        EndConnecting(app, r, e);
    }
}

void BecomeServerConnection(SClientApp* app, SConnRecord* record) {
    if (!app || !record) return;
    record->kind = ConnectionKind::Server;
    // The server's lists start empty; each feature sets its list's link offset (the place of the
    // link in its own records) when its first element joins.
    USocket::SetHandler(record->socket, &DispatchServerMessages, record);
    // Data that came with the hello is read at once.
    DispatchServerMessages(record, record->socket, kSocketReadable);
}

void TearDownServerConnection(SClientApp* app, SServerConn* server, u8 deleteChats) {
    if (!server || server->head.kind != ConnectionKind::Server) return;
    // A step that fails is reported; the server still goes.
    for (const STeardownStep& step : AppTables::TeardownSteps())
        UError::RunCaught([&] { step.run(app, server, deleteChats); });
    // The users the windows did not take go with the record.
    ReleaseServerUsers(&server->users, &server->head.name);
    DisposeServerUsers(&server->users);
    FreeConnection(app, &server->head);
    UpdatePingTimer(app);
}

void FreeConnection(SClientApp* app, SConnRecord* record) {
    if (!record) return;
    // A server's send windows closed in its teardown (client/core/MessagesWindow.h).
    UList::Remove(&app->connections, record);
    record->kind = ConnectionKind::Freed;
    ++gFreed;
    if (record->connectingWindow) {
        SWindow* w = &record->connectingWindow->window;
        record->connectingWindow = nullptr;
        UView::DisposeWindow(&w);
    }
    UTransport::Dispose(&record->transport);
    USocket::Dispose(&record->socket);
    UMemory::Free(&record);
    Count(app);
}

void CloseConnection(SClientApp* app, SConnRecord* record) {
    if (!record) return;
    switch (record->kind) {
        case ConnectionKind::Server: TearDownServerConnection(app, reinterpret_cast<SServerConn*>(record), 0); return;
        case ConnectionKind::Console: AppTables::Services().CloseConsoleConnection(app, record); return;
        // stand-ins until the direct connections (CloseDccConnection) and the trackers
        // (CloseTrackerConnection) exist: no record is of their kinds, and their own parts would go
        // first.
        default: FreeConnection(app, record); return;
    }
}

SConnRecord* FindConnection(SClientApp* app, u32 id, u32 kind) {
    if (!app || !id) return nullptr;
    for (auto* r = static_cast<SConnRecord*>(app->connections.head); r; r = r->next)
        if (r->id == id) return kind == 0 || r->kind == kind ? r : nullptr;
    return nullptr;
}

u32 ConnectionsFreed() { return gFreed; }

bool IsListedConnection(SClientApp* app, const void* record) {
    if (!app || !record) return false;
    for (auto* r = static_cast<SConnRecord*>(app->connections.head); r; r = r->next)
        if (r == record) return true;
    return false;
}

void ConfirmDisconnect(SClientApp* app, u32 id) {
    auto* server = reinterpret_cast<SServerConn*>(FindConnection(app, id, ConnectionKind::Server));
    if (!server) return;
    if (!AppTables::Services().HasPendingTransfers(app)) {
        TearDownServerConnection(app, server, 1);
        return;
    }
    UMessageWindow::Dispose(&server->disconnectConfirmation);
    static const SPString kTitle = UString::Literal("Disconnect");
    static const SPString kDisconnect = UString::Literal("Disconnect");
    static const SPString kCancel = UString::Literal("Cancel");
    server->disconnectConfirmation =
        Show(server, 3, &kTitle,
             "You have active file transfers on this server, which will be stopped if you disconnect.  Disconnect "
             "anyway?",
             &kDisconnect, kCommandDisconnectAnswer, &kCancel, kCommandDisconnectAnswer, true);
}

void AddConnectionCommands() {
    AppTables::Add(kCommands);
    AppTables::Add(kTeardownSteps);
}
