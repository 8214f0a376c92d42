// One 64-byte request and its echo among 10, 100 and 1,000 open connections: through USocket and
// the event loop, against a plain epoll echo over the same server-side sockets, in one run. The
// "ratio" counter is the plain echo's time over ours; it should not fall as the count grows.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/UMemory.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/net/UNetAddress.h"
#include "platform/net/USocket.h"

namespace {

// served[i] and clients[i] are the two ends of one connection, because Open finishes each accept
// before it starts the next connect.
struct Connections {
    SSocket* listener = nullptr;
    std::vector<SSocket*> served;   // the server side, in USocket
    std::vector<int> clients;       // the far ends, plain descriptors
    bool answered = false;
};

// Handles the listener and the accepted sockets alike, all with the same Connections as refcon.
// Each accept attempt or echo sets the quit flag, which hands control back to the loops in Open
// and OneThroughTheLoop.
void Serve(void* refcon, SSocket* s, u32 message) {
    auto* c = static_cast<Connections*>(refcon);
    if (message == kSocketIncoming) {
        if (SSocket* a = USocket::Accept(s, &Serve, c, nullptr, nullptr, nullptr)) c->served.push_back(a);
        UAppHooks::SetQuitFlag();
        return;
    }
    if (message != kSocketReadable) return;
    u32 n = 0;
    u8* data = USocket::Receive(s, &n, nullptr);
    // When there is nothing to read, answered stays false and the caller runs the loop again.
    if (data) {
        USocket::SendOwned(s, &data, n);
        c->answered = true;
        UAppHooks::SetQuitFlag();
    }
    UMemory::Free(&data);
}

// Resets before the run as well, since a quit flag left from earlier would end it before any event
// is served.
void RunLoop() {
    UAppHooks::ResetQuitState();
    UEventLoop::Run();
    UAppHooks::ResetQuitState();
}

// Client and server share this one thread. The blocking connect still completes, because the
// kernel finishes the handshake for a listening socket before anyone accepts; the loop then runs
// until the accept has been delivered.
void Open(Connections* c, u32 count) {
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    // Each connection takes two descriptors in this process, with 64 to spare for everything else:
    // 1,000 connections need 2,064. The soft limit is raised only when it is too low and the hard
    // limit allows it.
    if (limit.rlim_cur < 2 * count + 64 && limit.rlim_max >= 2 * count + 64) {
        limit.rlim_cur = 2 * count + 64;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    USocket::Init();
    c->listener = USocket::New(&Serve, c, 0, 1);
    // The connections all come from loopback in quick succession, so the flood limit is set high
    // before listening.
    USocket::SetFloodLimit(c->listener, 65535, 0);
    USocket::Listen(c->listener, 0);
    u8 text[32];
    u32 n = USocket::GetLocalAddress(c->listener, text, sizeof text);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(u16(UNetAddress::GetPort(0, text, n)));
    for (u32 i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        // Turns off Nagle's algorithm, so that a small request is not held back waiting for an
        // acknowledgement.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        c->clients.push_back(fd);
        while (c->served.size() <= i) RunLoop();
    }
}

// The server-side descriptors, found as the sockets whose peers are our clients.
std::vector<int> ServerDescriptors(const Connections* c) {
    // A client's local port is its server-side socket's peer port. Both are kept in network byte
    // order, so they compare without conversion.
    std::vector<u16> ports;
    for (int fd : c->clients) {
        sockaddr_in sa{};
        socklen_t n = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &n);
        ports.push_back(sa.sin_port);
    }
    std::vector<int> found;
    // Starts after the three standard streams and stops once there is a match for each client.
    for (int fd = 3; fd < 65536 && found.size() < ports.size(); ++fd) {
        if (std::find(c->clients.begin(), c->clients.end(), fd) != c->clients.end()) continue;
        sockaddr_in sa{};
        socklen_t n = sizeof sa;
        // getpeername fails for closed descriptors, non-sockets and the listener, which drops them
        // from the search.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &n) == 0 &&
            std::find(ports.begin(), ports.end(), sa.sin_port) != ports.end())
            found.push_back(fd);
    }
    return found;
}

void Close(Connections* c) {
    for (SSocket*& s : c->served) USocket::Dispose(&s);
    USocket::Dispose(&c->listener);
    for (int fd : c->clients) close(fd);
    c->served.clear();
    c->clients.clear();
}

// One request on the connection in the middle, answered by the loop.
void OneThroughTheLoop(Connections* c, u32 k) {
    u8 message[64] = {1, 2, 3};
    u8 reply[64];
    send(c->clients[k], message, sizeof message, MSG_NOSIGNAL);
    // Clearing this after the send is fine: Serve runs only inside RunLoop, so no answer can be
    // recorded in between.
    c->answered = false;
    while (!c->answered) RunLoop();
    ssize_t got = 0;
    // TCP may deliver the 64 bytes in pieces, so reads go on until all are in; an error or a
    // closed connection ends them.
    while (got < 64) {
        ssize_t r = recv(c->clients[k], reply + got, size_t(64 - got), 0);
        if (r <= 0) break;
        got += r;
    }
}

// The same request answered by a plain level-triggered epoll echo of the same server-side sockets.
void OneThroughPlainEpoll(Connections* c, int poll, u32 k) {
    u8 message[64] = {1, 2, 3};
    u8 buffer[4096];
    send(c->clients[k], message, sizeof message, MSG_NOSIGNAL);
    epoll_event events[64];
    bool done = false;
    // The event loop does not run here, so this epoll set alone reads the server-side sockets.
    // Being level-triggered, it reports a socket again if one recv leaves bytes behind.
    while (!done) {
        int n = epoll_wait(poll, events, 64, -1);
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            ssize_t r = recv(fd, buffer, sizeof buffer, 0);
            if (r > 0) {
                send(fd, buffer, size_t(r), MSG_NOSIGNAL);
                done = true;
            }
        }
    }
    // Takes the reply off the client's socket, so that the next round on this connection starts
    // with nothing pending.
    ssize_t got = 0;
    while (got < 64) {
        ssize_t r = recv(c->clients[k], buffer + got, size_t(64 - got), 0);
        if (r <= 0) break;
        got += r;
    }
}

void BM_MessageAmongConnectionsVersusEpollEcho(benchmark::State& state) {
    const u32 count = u32(state.range(0));
    Connections c;
    Open(&c, count);
    if (c.served.size() != count) {
        state.SkipWithError("connections failed");
        Close(&c);
        return;
    }
    // A second epoll set over descriptors that USocket still owns; they are only watched here, and
    // Close disposes of them.
    int poll = epoll_create1(EPOLL_CLOEXEC);
    const std::vector<int> serverFds = ServerDescriptors(&c);
    for (int fd : serverFds) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(poll, EPOLL_CTL_ADD, fd, &ev);
    }
    constexpr int kRounds = 2000;
    const u32 k = count / 2;
    for (auto _ : state) {
        double ours = 1e30, plain = 1e30;
        for (int repeat = 0; repeat < 3; ++repeat) {
            auto t0 = std::chrono::steady_clock::now();
            // Rounds start at the middle connection and move on by one, wrapping at count. With 10
            // connections the order is 5, 6, 7, 8, 9, 0 and so on, so each is used 200 times; with
            // 1,000, twice.
            for (int i = 0; i < kRounds; ++i) OneThroughTheLoop(&c, (k + u32(i)) % count);
            auto t1 = std::chrono::steady_clock::now();
            for (int i = 0; i < kRounds; ++i) OneThroughPlainEpoll(&c, poll, (k + u32(i)) % count);
            auto t2 = std::chrono::steady_clock::now();
            // Keeps the fastest of three repeats for each side, which filters out interruptions by
            // other work. The 1e30 start is larger than any real time.
            ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
            plain = std::min(plain, std::chrono::duration<double>(t2 - t1).count());
        }
        // If ours takes 0.020 s and plain 0.016 s, the ratio is 0.8, ours_us is 10 and epoll_us is
        // 8 per message.
        state.counters["ratio"] = plain / ours;
        state.counters["ours_us"] = ours / kRounds * 1e6;
        state.counters["epoll_us"] = plain / kRounds * 1e6;
    }
    close(poll);
    Close(&c);
}

}  // namespace

// One iteration is enough, as the body already does three repeats of 2,000 rounds on each side.
BENCHMARK(BM_MessageAmongConnectionsVersusEpollEcho)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
