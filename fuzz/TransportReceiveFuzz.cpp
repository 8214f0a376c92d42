// The receive path of the transaction connection, fed through real sockets on 127.0.0.1: the
// first byte chooses the handshake (a scrambled hello and authentication sent to a server side)
// or messages (plain headers and data, encrypted under the session key of an established pair).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "client/core/ProtocolCheck.h"
#include "core/UEncrypt.h"
#include "core/UMemory.h"
#include "core/UTwofish.h"
#include "core/UWire.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/UTimer.h"
#include "core/TransportConstants.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"

namespace {

namespace TC = TransportConstants;

struct Side {
    SSocket* socket = nullptr;
    STransportConn* conn = nullptr;
    // Set on an SError, a closed socket or a failed connect. It ends the waits in RunUntil early,
    // and Close resets it for the next input.
    bool failed = false;
};

Side gServer, gClient;
SSocket* gListener = nullptr;
int gPort = 0;

// Polls the connection, then drains it: received messages are released unread, and at most one
// chunk of a stream is taken and freed. An SError becomes the failed flag here, so it does not
// pass up through the event loop.
void Pump(Side& s) {
    try {
        UTransport::Poll(s.conn);
        UTransport::GetFlags(s.conn);
        u32 length, type, id;
        u8 reply;
        while (UTransport::Receive(s.conn, &length, &type, &id, &reply)) UTransport::Release(s.conn);
        u64 streamLength;
        if (UTransport::ReceiveStreamHeader(s.conn, &streamLength, &type, &id, &reply)) {
            u32 got = 0;
            u8* piece = UTransport::ReceiveStreamChunk(s.conn, 0, &got);
            UMemory::Free(&piece);
        }
    } catch (const SError&) {
        s.failed = true;
    }
}

// Serves both sides, with refcon pointing at the Side. A socket exists before its UTransport does,
// so readable and connected messages are ignored while conn is null.
void Handler(void* refcon, SSocket*, u32 message) {
    auto* s = static_cast<Side*>(refcon);
    if (message == kSocketClosed || message == kSocketConnectFailed) s->failed = true;
    else if ((message == kSocketReadable || message == kSocketConnected) && s->conn) Pump(*s);
}

void RawHandler(void*, SSocket* socket, u32 message) {
    if (message != kSocketReadable) return;
    u32 length = 0;
    u8* data = USocket::Receive(socket, &length, nullptr);
    UMemory::Free(&data);
}

// Checks the client's proof against the key of an empty passphrase, whatever name it sends.
u8 AcceptAny(void*, STransportConn* conn, const SPString*, u32) {
    SPassphraseKey key;
    UEncrypt::MakePassphraseKey(nullptr, 0, &key);
    return UTransport::VerifyClientProof(conn, reinterpret_cast<const u8*>(&key));
}

// Overwrites gServer without disposing of what it held, so each input has to Close the server side
// before the next connection comes in.
void OnIncoming(void*, SSocket* listener, u32 message) {
    if (message != kSocketIncoming) return;
    SSocket* s = USocket::Accept(listener, &Handler, &gServer, nullptr, nullptr, nullptr);
    if (!s) return;
    gServer.socket = s;
    gServer.conn = UTransport::New(s, TC::kMagicZQW, 0x20, reinterpret_cast<const u8*>(TC::kServerKeyText),
                                   TC::kServerKeyTextLength);
    UTransport::SetHeaderHook(gServer.conn, &ScrambleHeader);
    UTransport::SetProtocolCheckHandler(gServer.conn, &CheckProtocolMagic, nullptr);
    UTransport::SetAcceptHandler(gServer.conn, &AcceptAny, nullptr);
    UTransport::SetSide(gServer.conn, 0);
}

// Runs the loop until `done` or 200 passes.
template <class F>
void RunUntil(F done) {
    struct Watch {
        F* done;
        int passes;
    } watch{&done, 0};
    // Tests done on each tick and counts only the ticks where it is false, so the 201st such tick
    // quits the loop. The timer points at watch on this stack frame and must be disposed before
    // the function returns.
    STimer* t = UTimer::NewStarted(
        +[](void* refcon, STimer*) {
            auto* w = static_cast<Watch*>(refcon);
            if ((*w->done)() || ++w->passes > 200) UAppHooks::SetQuitFlag();
        },
        &watch, 0, 1);
    UEventLoop::Run();
    UTimer::Dispose(&t);
    UAppHooks::ResetQuitState();
}

void Close(Side& s) {
    // The connection was built on the socket, so it goes first.
    UTransport::Dispose(&s.conn);
    USocket::Dispose(&s.socket);
    s.failed = false;
}

SSocket* ConnectRaw(SocketHandler handler, void* refcon) {
    SSocket* s = USocket::New(handler, refcon, 0, 1);
    char address[32];
    int n = snprintf(address, sizeof address, "127.0.0.1:%d", gPort);
    USocket::Connect(s, reinterpret_cast<const u8*>(address), u32(n));
    return s;
}

// Leaves the first word clear as the seed and XORs each later word with x = 2x + kScrambleQ,
// modulo 2^32. Since the seed is unchanged, a second call restores the bytes. A tail shorter than
// a word stays as it is: of 10 bytes only 4 to 7 change.
void Scramble(u8* m, size_t size) {
    if (size < 4) return;
    u32 x = UWire::GetU32(m);
    for (size_t at = 4; at + 4 <= size; at += 4) {
        x = 2 * x + TC::kScrambleQ;
        UWire::PutU32(m + at, UWire::GetU32(m + at) ^ x);
    }
}

void FuzzHandshake(const u8* data, size_t size) {
    SSocket* raw = ConnectRaw(&RawHandler, nullptr);
    RunUntil([&] { return gServer.conn != nullptr; });
    std::vector<u8> m(data, data + size);
    // Two scrambled pieces: the hello as long as its own header says, then the rest.
    size_t helloSize = size;
    if (size >= 36) {
        std::vector<u8> head(m.begin(), m.begin() + 36);
        Scramble(head.data(), 36);
        // Adds 36, byte 14, the big-endian pair at 20 and byte 15, rounds up to a multiple of four
        // and caps the result at the input size. With 5, 10 and 0 the sum is 51, so the hello
        // takes 52 bytes.
        helloSize = std::min(size, size_t(36 + head[14] + (head[20] << 8 | head[21]) + head[15] + 3) & ~size_t(3));
    }
    Scramble(m.data(), helloSize);
    if (size > helloSize) Scramble(m.data() + helloSize, size - helloSize);
    if (size) USocket::Send(raw, m.data(), u32(size));
    RunUntil([&] { return gServer.failed || UTransport::GetAvailableBytes(gServer.conn) == 0; });
    USocket::Dispose(&raw);
    Close(gServer);
}

void FuzzMessages(const u8* data, size_t size) {
    gClient.socket = ConnectRaw(&Handler, &gClient);
    gClient.conn = UTransport::New(gClient.socket, TC::kMagicZQW, 0x10, reinterpret_cast<const u8*>(TC::kServerKeyText),
                                   TC::kServerKeyTextLength);
    UTransport::SetHeaderHook(gClient.conn, &ScrambleHeader);
    UTransport::SetProtocolCheckHandler(gClient.conn, &CheckProtocolMagic, nullptr);
    UTransport::SetSide(gClient.conn, 1);
    auto established = [] {
        // gServer.conn stays null until OnIncoming has run inside the loop, so it is tested before
        // any flags are read.
        return gServer.conn && (UTransport::GetFlags(gServer.conn) & kTransportEstablished) &&
               (UTransport::GetFlags(gClient.conn) & kTransportEstablished);
    };
    RunUntil([&] { return established() || gClient.failed || gServer.failed; });
    if (established()) {
        // Every whole block of the input is a plain block: headers go through the header hook.
        u8 key[32];
        UTransport::GetIdentity(gClient.conn, nullptr, 0, key);
        STwofishContext cipher;
        UTwofish::SetKey(&cipher, key);
        // Drops a partial last block: 40 bytes of input give two blocks of 16.
        std::vector<u8> m(data, data + (size & ~size_t(15)));
        for (size_t at = 0; at < m.size(); at += 16) {
            // The first block always goes through the hook, a later one only if its first byte is
            // odd: 0x11 is scrambled as a header, 0x10 is left as data.
            if (at == 0 || (data[at] & 1)) ScrambleHeader(&m[at], 1);
            UTwofish::EncryptBlock(&cipher, &m[at], &m[at]);
        }
        if (!m.empty()) USocket::Send(gClient.socket, m.data(), u32(m.size()));
        RunUntil([&] { return gServer.failed || UTransport::GetAvailableBytes(gServer.conn) == 0; });
    }
    Close(gClient);
    Close(gServer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        USocket::Init();
        gListener = USocket::New(&OnIncoming, nullptr, 0, 1);
        USocket::SetFloodLimit(gListener, 65535, 1);
        USocket::Listen(gListener, 0);
        u8 text[64];
        u32 n = USocket::GetLocalAddress(gListener, text, sizeof text);
        text[n] = 0;
        // The listener was given no fixed port, so the chosen one is read back from the digits
        // after the last colon of its local address.
        gPort = atoi(strrchr(reinterpret_cast<char*>(text), ':') + 1);
        return true;
    }();
    (void)ready;
    if (size == 0 || size > 8192) return 0;
    if (data[0] & 1) FuzzMessages(data + 1, size - 1);
    else FuzzHandshake(data + 1, size - 1);
    return 0;
}
