#pragma once
// A plain blocking-socket peer on 127.0.0.1 for the socket tests, run in its own thread while
// the test's event loop runs on the main thread. Every wait is bounded so a broken test ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace peer {

// The peer's thread: joined when it goes, so that a failed assertion that leaves the test early
// ends it as a failure (every wait here is bounded) instead of in std::terminate.
using Thread = std::jthread;

constexpr int kWaitMs = 15000;

inline bool WaitFor(int fd, short events, int ms = kWaitMs) {
    pollfd p = {fd, events, 0};
    return poll(&p, 1, ms) > 0;
}

inline uint16_t PortOf(int fd) {
    sockaddr_in sa{};
    socklen_t n = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &n);
    return ntohs(sa.sin_port);
}

// A listening socket on 127.0.0.1 with a kernel-chosen port.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(fd, 64);
        port = PortOf(fd);
    }
    ~Listener() {
        if (fd >= 0) close(fd);
    }
    int Accept() const { return WaitFor(fd, POLLIN) ? accept(fd, nullptr, nullptr) : -1; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
};

// A port on which nothing listens (bound once, then released).
inline uint16_t ClosedPort() {
    Listener l;
    uint16_t port = l.port;
    return port;
}

// A blocking connection to 127.0.0.1:port, optionally from a chosen loopback address.
inline int Connect(uint16_t port, const char* from = nullptr) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool SendAll(int fd, const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Reads until the other side closes; chunk bytes per read, pausing between reads when asked.
inline std::vector<uint8_t> ReadToEnd(int fd, size_t chunk = 65536, int pauseUs = 0) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> buf(chunk);
    while (WaitFor(fd, POLLIN)) {
        ssize_t r = recv(fd, buf.data(), buf.size(), 0);
        if (r <= 0) break;
        all.insert(all.end(), buf.begin(), buf.begin() + r);
        if (pauseUs) usleep(useconds_t(pauseUs));
    }
    return all;
}

// True when the other side closed (EOF or reset) within the wait.
inline bool SeesClose(int fd) {
    uint8_t b;
    if (!WaitFor(fd, POLLIN)) return false;
    return recv(fd, &b, 1, 0) <= 0;
}

}  // namespace peer
