#include "client/core/ServerDispatcher.h"

#include <cstring>

#include "client/core/AccountClasses.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/RecordLists.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "platform/UTimer.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"
#include "ui/view/UView.h"

namespace {

constexpr u32 kTag = ModuleTag("SRV");
constexpr u32 kErrRefused = 0x40070;
constexpr u32 kErrNotProtocol = 0x40074;
constexpr u32 kTypeError = 1;
constexpr u32 kTypeIdentity = 100;
constexpr u32 kTypeServerInfo = 105;
constexpr u32 kTypePing = 108;
constexpr u32 kTypePong = 109;
constexpr u32 kRemoteAddressMax = 40;

// Step 3: the login succeeded.
void LoggedIn(SClientApp* app, SServerConn* server) {
    SConnRecord* r = &server->head;
    SendIdentity(app, r, 1);
    SetConnectingStatus(r, "Logged in.\nReceiving user list...");
    UpdatePingTimer(app);
    // The features add the server to their windows (LoginStep): the news outline, the users
    // window, the file browsers' folder trees and the chat windows' lists, in that order.
    for (const SLoginStep& step : AppTables::LoginSteps()) step.run(app, server, 0);
}

// The record, unless a call since the mark freed records and it was one of them.
bool StillListed(SClientApp* app, const SConnRecord* r, u32 id, u32 freedMark) {
    return ConnectionsFreed() == freedMark || FindConnection(app, id) == r;
}

void WarnVersion(SServerConn* server, bool older) {
    ShowConnectionMessage(nullptr, 3, &server->head.name,
                          older ? "Warning: This server is running an older version of ZQW.  Some functions may not work."
                                : "Warning: This server is running a newer version of ZQW.  Some functions may not work.");
}

// The reply table, in type order. The other types are added by their features (chats, file lists
// and info, news, client/admin); the class array every feature shares is kept here (506). Not
// built yet, so not added (stand-ins until each lands): 116 HandleYourAddress (direct
// connections), 153 HandleUserInfo (user commands), 223 HandleChatDccAddresses (voice), 215
// HandleChatList and 219 HandleChatInfo (chat list), 422 ShowVolumeInfo (volume info), 453
// HandleFileSearchReply (search).
constexpr SReplyHandler kReplies[] = {
    {kTypeError, &HandleErrorReply},
    {kTypePong, &HandlePong},
    {kTypeAccountClassList, &HandleAccountClassList},
};

// The event table, in type order. 101 to 104 and 111 are the users' (client/core/UserEvents.h);
// private messages, broadcasts, chats, news and client/admin add theirs. Not built yet (stand-ins
// until each lands): 151 HandleDisconnectMessage (user commands), 419 ApplySpeedLimit
// (transfers), 451 HandleCatalogStatus (catalogue).
constexpr SEventHandler kEvents[] = {
    {kTypeError, &HandleErrorReply},
    {kTypeServerInfo, &HandleServerInfo},
    {kTypePing, &HandlePing},
};

// What failed requests of the features' types do before the error is reported: the file lists',
// the file info's and client/admin's are added by their features (refused saves show their
// editor again, a refused 550 closes the change password window). Not built yet (stand-ins until
// each lands): 420 and 421 dispose the launch file and empty trash windows.

u32 gFailedRequestId = 0;   // while a failed request's entry runs

TransactionHandler HandlerOf(u32 type, bool reply) {
    if (reply) {
        const SReplyHandler* h = AppTables::Replies().Find(type);
        return h ? h->handle : nullptr;
    }
    const SEventHandler* h = AppTables::Events().Find(type);
    return h ? h->handle : nullptr;
}

}  // namespace

void SetConnectingStatus(SConnRecord* r, const char* text) {
    if (r->connectingWindow && r->connectingWindow->statusLabel)
        UView::SetText(r->connectingWindow->statusLabel, reinterpret_cast<const u8*>(text), u32(std::strlen(text)));
}

// Step 2: the socket connected; the Connecting window shows where to.
u32 PollConnectionRecord(SConnRecord* r) {
    UTransport::Poll(r->transport);
    const u32 flags = UTransport::GetFlags(r->transport);
    const u32 changed = (flags >> 16) | r->transportChanges;
    r->transportChanges = 0;
    return changed & flags & 0xFFFF;
}

void ShowConnectedAddress(SConnRecord* r) {
    if (!r->connectingWindow) return;
    u8 text[kRemoteAddressMax];
    u32 n = 0;
    UError::RunCaught([&] { n = USocket::GetRemoteAddress(r->socket, text, sizeof text); }, UError::kSwallowErrors);
    if (n && r->connectingWindow->addressLabel) UView::SetText(r->connectingWindow->addressLabel, text, n);
    SetConnectingStatus(r, "Connected.\nLogging in...");
}

void DispatchServerMessages(void* refcon, SSocket*, u32) {
    auto* server = static_cast<SServerConn*>(refcon);
    if (!server || server->head.kind != ConnectionKind::Server) return;
    SConnRecord* r = &server->head;
    SClientApp* app = r->app;
    const u32 id = r->id;
    const u32 mark = ConnectionsFreed();
    try {
        // 1
        const u32 raised = PollConnectionRecord(r);
        // 2
        if (raised & kTransportConnected) ShowConnectedAddress(r);
        // 3
        if (raised & kTransportEstablished) {
            LoggedIn(app, server);
            if (!StillListed(app, r, id, mark)) return;
        }
        // 4
        if (const u32 code = USocket::GetError(r->socket)) {
            if (!server->quiet) {
                static const SPString kConnection = UString::Literal("Connection");
                SError e;
                e.code = code;
                e.tag = kTag;
                e.line = __LINE__;
                ReportConnectionError(app, &e, 0, &r->name, &kConnection);
            }
            TearDownServerConnection(app, server, 0);
            return;
        }
        // 5
        for (;;) {
            u32 length = 0, type = 0, messageId = 0;
            u8 reply = 0;
            const u8* data = UTransport::Receive(r->transport, &length, &type, &messageId, &reply);
            if (!data) return;
            const TransactionHandler handle = HandlerOf(type, reply != 0);
            if (handle)
                UError::RunCaught([&] { handle(app, server, messageId, data, length); },
                                  [&](const SError& e) { ReportConnectionError(app, &e, type, &r->name, nullptr); });
            // A handler does not dispose its server; one that did leaves nothing to release.
            if (!StillListed(app, r, id, mark)) return;
            UTransport::Release(r->transport);
        }
    } catch (const SError& e) {
        // 6: the transaction connection has closed itself; the server goes at once, reported once.
        if (!StillListed(app, r, id, mark)) return;
        static const SPString kLogin = UString::Literal("Login");
        ReportConnectionError(app, &e, 0, &r->name, e.code == kErrRefused ? &kLogin : nullptr);
        TearDownServerConnection(app, server, 0);
    }
}

u32 BuildIdentity(const SClientApp* app, u8 includeIcon, u8* out, u32 capacity) {
    const u32 icon = includeIcon ? app->iconLength : 0;
    if (kIdentityFixed + u64(icon) + app->userName.len + app->description.len > capacity) return 0;
    UWire::Writer w(out, capacity, kTag);
    w.U32(0);
    w.U8(app->miniIcon);
    w.Zeros(5);
    w.U16(u16(app->dccPort));
    w.U16(u16(icon));
    const SColor colours[2] = {app->nameForeground, app->nameBackground};
    for (const SColor& c : colours) {
        w.U8(UColor::Red(c));
        w.U8(UColor::Green(c));
        w.U8(UColor::Blue(c));
    }
    w.Zeros(3);
    w.U8(app->identityFlags);
    w.U8(0);
    w.U8(app->userName.len);
    w.U8(app->description.len);
    w.U8(0);
    w.Bytes(app->userIcon, icon);
    w.Bytes(app->userName.text, app->userName.len);
    w.Bytes(app->description.text, app->description.len);
    return u32(w.Length());
}

void SendIdentity(SClientApp* app, SConnRecord* record, u8 includeIcon) {
    if (!app || !record) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u8 identity[kIdentityFixed + sizeof app->userIcon + 255 + 255];
    const u32 n = BuildIdentity(app, includeIcon, identity, sizeof identity);
    UTransport::Send(record->transport, kTypeIdentity, 0, identity, n);
}

void UpdatePingTimer(SClientApp* app) {
    const bool wanted = IsAppOptionOn(app, AppOption::PingServers) && app->connections.head;
    if (wanted && !app->pingTimer) app->pingTimer = UTimer::NewStarted(&PingServers, app, kPingPeriodMs, 1);
    else if (!wanted) UTimer::Dispose(&app->pingTimer);
}

void PingServers(void* context, STimer*) {
    auto* app = static_cast<SClientApp*>(context);
    // A server dropped on the way takes its record with it: the walk goes by id.
    u32 ids[1024];
    u32 count = 0;
    for (auto* r = static_cast<SConnRecord*>(app->connections.head); r && count < 1024; r = r->next)
        if (r->kind == ConnectionKind::Server) ids[count++] = r->id;
    for (u32 i = 0; i < count; ++i) {
        auto* server = reinterpret_cast<SServerConn*>(FindConnection(app, ids[i], ConnectionKind::Server));
        if (!server || !(UTransport::GetFlags(server->head.transport) & kTransportEstablished)) continue;
        const u64 now = UTimer::GetSeconds();
        if (!server->pingSent) {
            // 0 means none outstanding, so a ping in the clock's first second counts as sent at 1.
            server->pingSent = now ? u32(now) : 1;
            UError::RunCaught([&] { UTransport::Send(server->head.transport, kTypePing, 0, nullptr, 0); });
        } else if (now > server->pingSent + u64(kPingLimitSeconds)) {
            SError e;
            e.code = kErrorPingTimeout;
            e.tag = kTag;
            e.line = __LINE__;
            ReportConnectionError(app, &e, kTypePing, &server->head.name, nullptr, 6);
            TearDownServerConnection(app, server, 0);
        }
    }
}

void HandlePing(SClientApp*, SServerConn* server, u32 id, const u8*, u32) {
    UTransport::Send(server->head.transport, kTypePong, id, nullptr, 0);
}

void HandlePong(SClientApp*, SServerConn* server, u32, const u8*, u32) { server->pingSent = 0; }

u32 FailedRequestId() { return gFailedRequestId; }

void HandleErrorReply(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length) {
    SError e;
    if (!UTransport::ParseErrorReply(data, length, &e)) UError::ThrowAt(kErrNotProtocol, kTag, __LINE__);
    if (const SFailedRequest* failed = AppTables::FailedRequests().Find(e.extra)) {
        gFailedRequestId = id;
        UMemory::Guard clear([] { gFailedRequestId = 0; });
        e.extra = failed->run(app, server, &e);
    }
    if (e.code) ReportErrorFromServer(app, &e, &server->head.name);
}

void HandleServerInfo(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    if (!data || length < kServerInfoFixed) return;
    const u32 a = data[72], b = data[73], c = data[74];
    if (length - kServerInfoFixed < a + b + c) return;
    UWire::Reader in(data, length, kTag);
    in.Copy(server->transferKey, 32);
    server->transferPort = in.U32();
    server->head.serverNumber = in.U32();
    server->serverVersion = in.U16();
    server->serverFlags = in.U8();
    in.Seek(70);
    const u16 versionCheck = in.U16();
    in.Seek(kServerInfoFixed);
    if (versionCheck != kNoVersionCheck && server->serverVersion != kOwnServerVersion && !server->versionWarned) {
        server->versionWarned = 1;
        WarnVersion(server, server->serverVersion < kOwnServerVersion);
    }
    SetCutText(&server->serverName, in.Bytes(a), a, kServerNameMax);
    SetCutText(&server->serverDescription, in.Bytes(b), b, kServerDescriptionMax);
    SetCutText(&server->serverThirdText, in.Bytes(c), c, kServerThirdTextMax);
}

void AddServerDispatcherHandlers() {
    AppTables::Add(kReplies);
    AppTables::Add(kEvents);
}
