// Transactions over loopback through the whole stack (sockets, event loop, transaction connection),
// against raw Twofish ECB in the same run: encryption should be the only work that costs.
#include <benchmark/benchmark.h>

#include <vector>

#include "client/core/ProtocolCheck.h"
#include "core/UEncrypt.h"
#include "core/UTwofish.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/UTimer.h"
#include "core/TransportConstants.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"

namespace {

namespace TC = TransportConstants;

// Serves as the refcon that Handler gets for its socket, so one handler drives both ends. Only
// gServer has echo set; gClient just counts what comes back.
struct End {
    SSocket* socket = nullptr;
    STransportConn* conn = nullptr;
    bool echo = false;
    u64 receivedBytes = 0;
    u64 receivedMessages = 0;
};

End gServer, gClient;
SSocket* gListener = nullptr;

// Runs for both ends on connect and on readable data. It polls the connection first, then drains
// the finished messages, because one event can complete several of them.
void Handler(void* refcon, SSocket*, u32 message) {
    auto* e = static_cast<End*>(refcon);
    if (message != kSocketReadable && message != kSocketConnected) return;
    UTransport::Poll(e->conn);
    u32 length, type, id;
    u8 reply;
    while (const u8* data = UTransport::Receive(e->conn, &length, &type, &id, &reply)) {
        // The echo goes out before Release, while data still belongs to the received message. It
        // keeps the type and id; a message of length 0 is sent with a null pointer.
        if (e->echo) UTransport::Send(e->conn, type, id, length ? data : nullptr, length);
        e->receivedBytes += length;
        ++e->receivedMessages;
        UTransport::Release(e->conn);
    }
    // The server's count is never reset, so after its first message its later events end the loop
    // too. RoundTrip therefore runs the loop again until the client's own count is nonzero.
    if (e->receivedMessages) UAppHooks::SetQuitFlag();
}

// Both ends must agree on the magic, key text and header hook, so they are set up here together;
// only kind differs.
STransportConn* Make(SSocket* s, u8 kind) {
    STransportConn* c =
        UTransport::New(s, TC::kMagicZQW, kind, reinterpret_cast<const u8*>(TC::kServerKeyText), TC::kServerKeyTextLength);
    UTransport::SetHeaderHook(c, &ScrambleHeader);
    UTransport::SetProtocolCheckHandler(c, &CheckProtocolMagic, nullptr);
    // The limit is 2 MiB, twice the largest message RoundTrip sends (1 << 20 bytes).
    UTransport::SetMaxMessageSize(c, 1 << 21);
    return c;
}

// Handlers end a run by setting the quit flag, so the state is reset here before the next Run.
void RunOnce() {
    UEventLoop::Run();
    UAppHooks::ResetQuitState();
}

// One established pair for the whole run.
void Open() {
    // The library may call RoundTrip several times to settle its iteration count, and once more
    // per size; later calls reuse the pair.
    if (gClient.conn) return;
    USocket::Init();
    gListener = USocket::New(
        +[](void*, SSocket* l, u32 m) {
            if (m != kSocketIncoming) return;
            gServer.socket = USocket::Accept(l, &Handler, &gServer, nullptr, nullptr, nullptr);
            // Handler uses conn without a null check, so it must be set before the accepted
            // socket's first event is handled.
            gServer.conn = Make(gServer.socket, 0x20);
            UTransport::SetAcceptHandler(
                gServer.conn,
                +[](void*, STransportConn* c, const SPString*, u32) -> u8 {
                    SPassphraseKey key;
                    UEncrypt::MakePassphraseKey(nullptr, 0, &key);
                    return UTransport::VerifyClientProof(c, reinterpret_cast<const u8*>(&key));
                },
                nullptr);
            UTransport::SetSide(gServer.conn, 0);
            gServer.echo = true;
        },
        nullptr, 0, 1);
    USocket::Listen(gListener, 0);
    u8 text[64];
    u32 n = USocket::GetLocalAddress(gListener, text, sizeof text);
    std::string port(reinterpret_cast<char*>(text), n);
    std::string address = "127.0.0.1:" + port.substr(port.rfind(':') + 1);
    gClient.socket = USocket::New(&Handler, &gClient, 0, 1);
    gClient.conn = Make(gClient.socket, 0x10);
    UTransport::SetSide(gClient.conn, 1);
    USocket::Connect(gClient.socket, reinterpret_cast<const u8*>(address.data()), u32(address.size()));
    // The handshake gives Handler no message to count, so this timer watches for both ends being
    // established. The server's connection is null until the listener has accepted.
    STimer* t = UTimer::NewStarted(
        +[](void*, STimer*) {
            if (gClient.conn && (UTransport::GetFlags(gClient.conn) & kTransportEstablished) && gServer.conn &&
                (UTransport::GetFlags(gServer.conn) & kTransportEstablished))
                UAppHooks::SetQuitFlag();
        },
        nullptr, 1, 1);
    RunOnce();
    UTimer::Dispose(&t);
}

// A request and its echoed reply per iteration.
void RoundTrip(benchmark::State& state) {
    Open();
    std::vector<u8> data(size_t(state.range(0)), 0x5A);
    for (auto _ : state) {
        // Cleared before the send, or the previous reply would end the wait at once.
        gClient.receivedMessages = 0;
        UTransport::Send(gClient.conn, 300, 0, data.data(), u32(data.size()));
        while (!gClient.receivedMessages) RunOnce();
    }
    // The payload travels both ways: 64 bytes count as 128 per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(RoundTrip)->Arg(64)->Arg(1 << 20)->UseRealTime();

// The same bytes through Twofish alone: encrypt and decrypt on both ends, as the round trip does.
void TwofishOnly(benchmark::State& state) {
    STwofishContext cipher;
    u8 key[32] = {1};
    UTwofish::SetKey(&cipher, key);
    std::vector<u8> data(size_t(state.range(0)));
    for (auto _ : state) {
        // Two passes stand for request and reply, each encrypted by one end and decrypted by the
        // other. At 1 MiB that is 4 x 65,536 block operations, done in place, and decrypting
        // restores the data for the next pass.
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t at = 0; at + 16 <= data.size(); at += 16) UTwofish::EncryptBlock(&cipher, &data[at], &data[at]);
            for (size_t at = 0; at + 16 <= data.size(); at += 16) UTwofish::DecryptBlock(&cipher, &data[at], &data[at]);
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(TwofishOnly)->Arg(1 << 20)->UseRealTime();

}  // namespace
