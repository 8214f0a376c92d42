// Private addresses that a server or tracker reports: which are rewritten to the server's host,
// which are kept, the port each keeps, and the socket's address taking the place of the text.
#include "client/core/AddressRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ErrorCode.h"
#include "platform/SocketPeer.h"
#include "platform/net/UNetAddress.h"
#include "platform/net/USocket.h"

namespace {

void Ignore(void*, SSocket*, u32) {}

SPString Text(const std::string& s) {
    SPString p = {};
    p.len = u8(s.size());
    std::memcpy(p.text, s.data(), p.len);
    return p;
}

std::string Fixed(const std::string& address, const SPString* server, SSocket* socket = nullptr) {
    SPString a = Text(address);
    FixPrivateAddress(&a, server, socket);
    return std::string(reinterpret_cast<const char*>(a.text), a.len);
}

TEST(AddressRules, PrivateAddressesTakeThePublicServersHost) {
    struct Case { const char* address; const char* server; const char* fixed; };
    constexpr Case kCases[] = {
        // Loopback: always the server's host, with the address's own port.
        {"127.0.0.1:10600", "203.0.113.7:10700", "203.0.113.7:10600"},
        {"127.0.0.1:10600", "192.168.1.2:10700", "192.168.1.2:10600"},
        {"127.0.0.1:10600", "127.0.0.1:10700", "127.0.0.1:10600"},
        {"127.9.9.9", "203.0.113.7:10700", "203.0.113.7"},                  // no port: none
        {"127.0.0.1:10600", "server.example.net", "server.example.net:10600"},
        // A LAN address: only when the server is not on a LAN itself.
        {"192.168.0.20:10601", "203.0.113.7:10700", "203.0.113.7:10601"},
        {"10.1.2.3:5000", "198.51.100.1", "198.51.100.1:5000"},
        {"192.168.0.20:10601", "192.168.0.1:10700", "192.168.0.20:10601"},
        {"192.168.0.20:10601", "10.0.0.1:10700", "192.168.0.20:10601"},
        {"10.1.2.3:5000", "127.0.0.1:10700", "10.1.2.3:5000"},
        // Other addresses, and prefixes that only look alike, are kept.
        {"203.0.113.9:10600", "198.51.100.1:10700", "203.0.113.9:10600"},
        {"172.16.0.4:10600", "198.51.100.1:10700", "172.16.0.4:10600"},
        {"100.1.2.3:10600", "198.51.100.1:10700", "100.1.2.3:10600"},
        {"192.169.0.1:10600", "198.51.100.1:10700", "192.169.0.1:10600"},
        {"1270.0.0.1:10600", "198.51.100.1:10700", "1270.0.0.1:10600"},
        {"", "198.51.100.1:10700", ""},
        // Without a server host there is nothing to take: the address stays.
        {"127.0.0.1:10600", "", "127.0.0.1:10600"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.address) + " from " + c.server);
        const SPString server = Text(c.server);
        EXPECT_EQ(Fixed(c.address, &server), c.fixed);
    }
    EXPECT_EQ(Fixed("127.0.0.1:10600", nullptr), "127.0.0.1:10600");
    EXPECT_EQ(ErrorCodeOf([] { FixPrivateAddress(nullptr, nullptr, nullptr); }), ErrCode::InvalidValue);
}

TEST(AddressRules, ARewriteThatWouldNotFitTheRecordKeepsTheAddress) {
    // Cut to 255 bytes, host:65535 would name port 6553.
    const std::string host(250, 'h');
    const SPString server = Text(host + ":1");
    EXPECT_EQ(Fixed("127.0.0.1:65535", &server), "127.0.0.1:65535");
    EXPECT_EQ(Fixed("127.0.0.1:6553", &server), host + ":6553");
}

// The socket's remote address is the server's while it is open (here a peer on 127.0.0.2); the
// text stands in for a socket that is not connected.
TEST(AddressRules, AnOpenSocketsPeerIsTheServer) {
    USocket::Init();
    SSocket* listener = USocket::New(&Ignore, nullptr, 0, 0);
    USocket::Listen(listener, 0);
    u8 local[32];
    const u32 n = USocket::GetLocalAddress(listener, local, sizeof local);
    const int peer = peer::Connect(u16(UNetAddress::GetPort(0, local, n)), "127.0.0.2");
    ASSERT_GE(peer, 0);
    u8 seen[32];
    u32 seenLength = sizeof seen;
    u8 flag = 0;
    SSocket* accepted = nullptr;
    for (int i = 0; i < 100 && !accepted; ++i) {
        seenLength = sizeof seen;
        accepted = USocket::Accept(listener, &Ignore, nullptr, seen, &seenLength, &flag);
        if (!accepted) usleep(10000);
    }
    ASSERT_NE(accepted, nullptr);
    ASSERT_EQ(USocket::GetState(accepted), kSocketOpen);
    const SPString server = Text("198.51.100.1:10700");
    EXPECT_EQ(Fixed("127.0.0.1:10600", &server, accepted), "127.0.0.2:10600");
    EXPECT_EQ(Fixed("10.1.2.3:5000", &server, accepted), "10.1.2.3:5000");   // the server is a loopback one
    SSocket* unconnected = USocket::New(&Ignore, nullptr, 0, 0);
    EXPECT_EQ(Fixed("10.1.2.3:5000", &server, unconnected), "198.51.100.1:5000");
    USocket::Dispose(&unconnected);
    USocket::Dispose(&accepted);
    USocket::Dispose(&listener);
    close(peer);
}

}  // namespace
