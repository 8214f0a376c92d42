// Pings through the server dispatcher (a record made by ConnectTo, its tables, HandlePing's pong)
// against a bare Receive/Send loop on a second loopback connection of the same kind, in the same
// run; then both again beside 100 idle server records. The ratio is the bare loop's time over the
// dispatcher's: near 1, the dispatcher costs nothing the transport does not.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "client/Features.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/ProtocolCheck.h"
#include "core/TransportConstants.h"
#include "core/UEncrypt.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/UTimer.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"

namespace {

namespace TC = TransportConstants;
constexpr u32 kPingsPerRound = 1000;

// The server's end of one connection: it counts the pongs of its pings.
struct ServerEnd {
    SSocket* socket = nullptr;
    STransportConn* conn = nullptr;
    u32 pongs = 0;
    u32 waitFor = 0;
};

std::vector<std::unique_ptr<ServerEnd>> gServers;
SSocket* gListener = nullptr;
SClientApp* gApp = nullptr;

void ServerHandler(void* refcon, SSocket*, u32 message) {
    auto* e = static_cast<ServerEnd*>(refcon);
    if (message != kSocketReadable) return;
    UTransport::Poll(e->conn);
    u32 length, type, id;
    u8 reply;
    while (UTransport::Receive(e->conn, &length, &type, &id, &reply)) {
        if (type == 109) ++e->pongs;
        UTransport::Release(e->conn);
    }
    if (e->waitFor && e->pongs >= e->waitFor) UAppHooks::SetQuitFlag();
}

STransportConn* MakeConn(SSocket* s, u8 kind) {
    STransportConn* c =
        UTransport::New(s, TC::kMagicZQW, kind, reinterpret_cast<const u8*>(TC::kServerKeyText), TC::kServerKeyTextLength);
    UTransport::SetHeaderHook(c, &ScrambleHeader);
    UTransport::SetProtocolCheckHandler(c, &CheckProtocolMagic, nullptr);
    return c;
}

void Accept(void*, SSocket* listener, u32 message) {
    if (message != kSocketIncoming) return;
    auto e = std::make_unique<ServerEnd>();
    e->socket = USocket::Accept(listener, &ServerHandler, e.get(), nullptr, nullptr, nullptr);
    if (!e->socket) return;
    e->conn = MakeConn(e->socket, 0x20);
    UTransport::SetAcceptHandler(
        e->conn,
        +[](void*, STransportConn* c, const SPString*, u32) -> u8 {
            SPassphraseKey key;
            UEncrypt::MakePassphraseKey(nullptr, 0, &key);
            return UTransport::VerifyClientProof(c, reinterpret_cast<const u8*>(&key));
        },
        nullptr);
    UTransport::SetSide(e->conn, 0);
    gServers.push_back(std::move(e));
}

// The bare client: poll, take each message, answer a ping, release.
struct BareClient {
    SSocket* socket = nullptr;
    STransportConn* conn = nullptr;
};
BareClient gBare;

void BareHandler(void*, SSocket*, u32 message) {
    if (message != kSocketReadable && message != kSocketConnected) return;
    UTransport::Poll(gBare.conn);
    u32 length, type, id;
    u8 reply;
    while (UTransport::Receive(gBare.conn, &length, &type, &id, &reply)) {
        if (type == 108 && !reply) UTransport::Send(gBare.conn, 109, id, nullptr, 0);
        UTransport::Release(gBare.conn);
    }
}

std::string gAddress;

void RunUntilQuit() {
    UEventLoop::Run();
    UAppHooks::ResetQuitState();
}

// Runs the loop until there are that many server ends, all established, and the records are servers.
void RunUntilEstablished(size_t ends) {
    for (;;) {
        bool all = gServers.size() >= ends;
        for (auto& e : gServers) all = all && (UTransport::GetFlags(e->conn) & kTransportEstablished);
        for (auto* r = static_cast<SConnRecord*>(gApp->connections.head); r; r = r->next)
            all = all && r->kind == ConnectionKind::Server;
        if (all) return;
        STimer* t = UTimer::NewStarted(+[](void*, STimer*) { UAppHooks::SetQuitFlag(); }, nullptr, 2, 0);
        RunUntilQuit();
        UTimer::Dispose(&t);
    }
}

SConnRecord* ConnectRecord() {
    SPassphraseKey key;
    UEncrypt::MakePassphraseKey(nullptr, 0, &key);
    return ConnectTo(gApp, nullptr, 0, reinterpret_cast<const u8*>(gAddress.data()), u32(gAddress.size()), 1,
                     nullptr, 0, reinterpret_cast<const u8*>(&key), 0, 0);
}

// The dispatcher's record (the first server end) and the bare client (the second), once.
void Open() {
    if (gApp) return;
    USocket::Init();
    AddFeatures();
    AppTables::Assemble();
    gApp = new SClientApp();
    gApp->connections.linkOffset = u32(offsetof(SConnRecord, next));
    gListener = USocket::New(&Accept, nullptr, 0, 1);
    USocket::Listen(gListener, 0);
    // Every connection comes from 127.0.0.1: the flood guard would refuse the 31st.
    USocket::SetFloodLimit(gListener, 1000, 0);
    u8 text[64];
    const u32 n = USocket::GetLocalAddress(gListener, text, sizeof text);
    const std::string local(reinterpret_cast<char*>(text), n);
    gAddress = "127.0.0.1:" + local.substr(local.rfind(':') + 1);
    ConnectRecord();
    // The bare client connects after the record, so it is the second server end.
    RunUntilEstablished(1);
    gBare.socket = USocket::New(&BareHandler, nullptr, 0, 1);
    gBare.conn = MakeConn(gBare.socket, 0x10);
    UTransport::SetSide(gBare.conn, 1);
    USocket::Connect(gBare.socket, reinterpret_cast<const u8*>(gAddress.data()), u32(gAddress.size()));
    RunUntilEstablished(2);
}

void AddIdleConnections(u32 count) {
    for (u32 i = 0; i < count; ++i) ConnectRecord();
    RunUntilEstablished(gServers.size() + count);
}

// One round of pings from a server end, until it has every pong.
void PingRound(ServerEnd& e) {
    e.pongs = 0;
    e.waitFor = kPingsPerRound;
    for (u32 i = 0; i < kPingsPerRound; ++i) UTransport::Send(e.conn, 108, 0, nullptr, 0);
    while (e.pongs < kPingsPerRound) RunUntilQuit();
    e.waitFor = 0;
}

void Measure(benchmark::State& state, u32 idle) {
    Open();
    static u32 added = 0;
    if (added < idle) {
        AddIdleConnections(idle - added);
        added = idle;
    }
    ServerEnd& ours = *gServers[0];
    ServerEnd& bare = *gServers[1];
    BenchRatio::Measure(state, [&] { PingRound(ours); }, [&] { PingRound(bare); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kPingsPerRound);
}

void BM_PingsThroughTheDispatcher(benchmark::State& state) { Measure(state, 0); }
void BM_PingsThroughTheDispatcherBeside100IdleConnections(benchmark::State& state) { Measure(state, 100); }

}  // namespace

BENCHMARK(BM_PingsThroughTheDispatcher)->Iterations(100)->UseRealTime();
BENCHMARK(BM_PingsThroughTheDispatcherBeside100IdleConnections)->Iterations(100)->UseRealTime();
