// Loopback throughput of 1 GiB through USocket and the event loop, against a plain non-blocking
// send/recv loop over the same kind of sockets in the same run. The socket run reports its
// throughput as a ratio of the plain loop's.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <vector>

#include "core/UMemory.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/net/UNetAddress.h"
#include "platform/net/USocket.h"

namespace {

constexpr u64 kTotal = 1ull << 30;
constexpr u32 kChunk = 128 * 1024;   // the sockets' buffer size

std::vector<u8>& Chunk() {
    static std::vector<u8> chunk = [] {
        std::vector<u8> c(kChunk);
        for (u32 i = 0; i < kChunk; ++i) c[i] = u8(i * 131 + 7);
        return c;
    }();
    return chunk;
}

// ---- the reference: two descriptors, poll, send and recv ----

void Tune(int fd) {
    int size = 0x20000, one = 1;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void ConnectedPair(int* a, int* b) {
    int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(l, 1);
    socklen_t n = sizeof sa;
    getsockname(l, reinterpret_cast<sockaddr*>(&sa), &n);
    *a = socket(AF_INET, SOCK_STREAM, 0);
    Tune(*a);
    connect(*a, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    *b = accept(l, nullptr, nullptr);
    Tune(*b);
    close(l);
    fcntl(*a, F_SETFL, O_NONBLOCK);
    fcntl(*b, F_SETFL, O_NONBLOCK);
}

void RunPlain() {
    const u8* chunk = Chunk().data();
    std::vector<u8> in(1u << 20);   // room for all that is readable, as Receive takes it
    int tx, rx;
    ConnectedPair(&tx, &rx);
    u64 sent = 0, received = 0;
    u32 offset = 0;
    while (received < kTotal) {
        pollfd p[2] = {{tx, short(sent < kTotal ? POLLOUT : 0), 0}, {rx, POLLIN, 0}};
        poll(p, 2, -1);
        if (p[0].revents & POLLOUT) {
            ssize_t r = send(tx, chunk + offset, kChunk - offset, MSG_NOSIGNAL);
            if (r > 0) {
                sent += u64(r);
                offset = u32((offset + u64(r)) % kChunk);
            }
        }
        if (p[1].revents & POLLIN) {
            ssize_t r = recv(rx, in.data(), in.size(), 0);
            if (r > 0) received += u64(r);
        }
    }
    close(tx);
    close(rx);
}

// ---- the same through USocket ----

struct Transfer {
    SSocket* listener = nullptr;
    SSocket* sender = nullptr;
    SSocket* receiver = nullptr;
    u64 sent = 0;
    u64 received = 0;
};

// Paced as an upload is: a new chunk only once the queue is empty, so the kernel takes it
// straight from the caller's memory and little is ever copied into the queue.
void Fill(Transfer* t) {
    u8 empty = 0;
    if (t->sent < kTotal && USocket::IsSendQueueEmpty(t->sender, &empty) && empty) {
        USocket::Send(t->sender, Chunk().data(), kChunk);
        t->sent += kChunk;
    }
    if (t->sent < kTotal) USocket::NotifyWhenSent(t->sender);
}

void Handle(void* refcon, SSocket* s, u32 message) {
    auto* t = static_cast<Transfer*>(refcon);
    switch (message) {
    case kSocketIncoming:
        if (!t->receiver) t->receiver = USocket::Accept(s, &Handle, t, nullptr, nullptr, nullptr);
        break;
    case kSocketConnected:
    case kSocketSent:
        Fill(t);
        break;
    case kSocketReadable: {
        u32 n = 0;
        u8* data = USocket::Receive(s, &n, nullptr);
        t->received += n;
        UMemory::Free(&data);
        if (t->received >= kTotal) UAppHooks::SetQuitFlag();
        break;
    }
    default:
        UAppHooks::SetQuitFlag();
    }
}

// Returns the bytes that arrived.
u64 RunUSocket() {
    USocket::Init();
    Transfer t;
    t.listener = USocket::New(&Handle, &t, 0, 1);
    // Every repetition connects from the same address: the flood guard must not count them.
    USocket::SetFloodLimit(t.listener, 65535, 0);
    USocket::Listen(t.listener, 0);
    u8 text[32];
    u32 n = USocket::GetLocalAddress(t.listener, text, sizeof text);
    char address[32];
    int len = snprintf(address, sizeof address, "127.0.0.1:%u", UNetAddress::GetPort(0, text, n));
    t.sender = USocket::New(&Handle, &t, 0, 1);
    USocket::Connect(t.sender, reinterpret_cast<u8*>(address), u32(len));
    UAppHooks::ResetQuitState();
    UEventLoop::Run();
    UAppHooks::ResetQuitState();
    USocket::Dispose(&t.sender);
    USocket::Dispose(&t.receiver);
    USocket::Dispose(&t.listener);
    return t.received;
}

double Seconds(void (*run)()) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlainNonBlockingLoop(benchmark::State& state) {
    for (auto _ : state) RunPlain();
    state.SetBytesProcessed(i64(state.iterations() * kTotal));
}

void BM_USocketThroughEventLoop(benchmark::State& state) {
    for (auto _ : state)
        if (RunUSocket() < kTotal) state.SkipWithError("transfer ended early");
    state.SetBytesProcessed(i64(state.iterations() * kTotal));
}

// Both in turn, best of five each: the socket layer's rate as a share of the plain loop's.
void BM_USocketVersusPlain(benchmark::State& state) {
    for (auto _ : state) {
        double plain = 1e30, ours = 1e30;
        for (int round = 0; round < 5; ++round) {
            plain = std::min(plain, Seconds(&RunPlain));
            ours = std::min(ours, Seconds([] { RunUSocket(); }));
        }
        state.counters["ratio"] = plain / ours;
        state.counters["plain_GiB/s"] = 1.0 / plain;
        state.counters["usocket_GiB/s"] = 1.0 / ours;
    }
}

}  // namespace

BENCHMARK(BM_PlainNonBlockingLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_USocketThroughEventLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_USocketVersusPlain)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
