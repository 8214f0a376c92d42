// Sockets against real peers on 127.0.0.1 (kernel-chosen ports), driven by the real event loop.
#include "platform/net/USocket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "SocketPeer.h"
#include "TempFolder.h"
#include "support/LoopRunner.h"
#include "support/ProcessCheck.h"
#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UAppHooks.h"
#include "platform/UOutsidePrograms.h"
#include "platform/USystem.h"
#include "platform/UTimer.h"
#include "platform/net/UNetAddress.h"
#include "platform/net/UResolver.h"
#include "ErrorCode.h"

namespace {

const u8* B(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }
u32 L(const std::string& s) { return u32(s.size()); }

// The number of live blocks; tests compare it before and after a step to find a buffer that was
// not freed.
u32 BlockCount() {
    u32 n = 0;
    UMemory::GetBlockCount(&n);
    return n;
}

// ---- running the loop ----

struct RunState {
    // One state serves the three callbacks below. It lives on the stack of RunUntil or RunPasses,
    // so the timers and the task that point to it must be disposed before those return.
    std::function<bool()> done;
    bool timedOut = false;
    u32 passesLeft = 0;
};

void CheckDone(void* context, STimer*) {
    auto* r = static_cast<RunState*>(context);
    if (r->done && r->done()) UAppHooks::SetQuitFlag();
}

void Watchdog(void* context, STimer*) {
    // Set before quitting, since the quit flag alone does not tell RunUntil whether the condition
    // held or time ran out.
    static_cast<RunState*>(context)->timedOut = true;
    UAppHooks::SetQuitFlag();
}

void CountPass(void* context, SDeferredTask*) {
    auto* r = static_cast<RunState*>(context);
    // The test for 0 comes first, so the unsigned counter is never decremented below zero. With 20
    // left, the twentieth call quits; with 0 from the start, the first does.
    if (r->passesLeft == 0 || --r->passesLeft == 0) UAppHooks::SetQuitFlag();
}

// Runs the loop until done() holds (checked every few milliseconds) or the watchdog fires.
bool RunUntil(std::function<bool()> done) {
    RunState r;
    r.done = std::move(done);
    // A quit flag left over from an earlier run would end this one before anything happened.
    UAppHooks::ResetQuitState();
    // A condition that already holds needs no loop pass, and no timers have been made yet that
    // would have to be disposed.
    if (r.done()) return true;
    // The check repeats every 2 ms, while the watchdog fires once after 20 seconds. Both run on
    // the timers' clock, so a test that stops that clock has to wait with RunPassesUntil instead.
    STimer* check = UTimer::NewStarted(&CheckDone, &r, 2, 1);
    STimer* dog = UTimer::NewStarted(&Watchdog, &r, 20000, 0);
    UEventLoop::Run();
    UTimer::Dispose(&check);
    UTimer::Dispose(&dog);
    UAppHooks::ResetQuitState();
    return !r.timedOut;
}

using loop::RunPassesUntil;

// Runs a fixed number of loop passes (they do not wait: a task is pending on each).
void RunPasses(u32 n) {
    RunState r;
    r.passesLeft = n;
    UAppHooks::ResetQuitState();
    SDeferredTask* task = UDeferredTask::NewScheduled(&CountPass, &r, kDeferredRepeat);
    UEventLoop::Run();
    // A repeating task stays scheduled until disposed, and its context is about to go out of
    // scope.
    UDeferredTask::Dispose(&task);
    UAppHooks::ResetQuitState();
}

// ---- an owner that records what its socket tells it ----

struct Owner {
    // Owned: the destructor disposes it. The socket holds this Owner's address as its refcon, so
    // an Owner must stay where it is while the socket lives.
    SSocket* socket = nullptr;
    std::vector<u32> messages;
    std::string received;
    // The socket's error, read while it reports a close or a failed connect; it stays 0 when
    // neither message came.
    u32 errorAtEnd = 0;
    u32 disposeOn = 0;                                   // dispose inside this message
    std::function<void(Owner&, u32)> extra;              // runs before the default action
    // Sockets accepted by the default action get the same handler and refcon, so their messages
    // are mixed into this Owner's list with the listener's.
    std::vector<SSocket*> accepted;
    bool ended = false;

    ~Owner() {
        USocket::Dispose(&socket);
        // Taken by reference, so Dispose works on the stored pointer and not on a copy.
        for (SSocket*& s : accepted) USocket::Dispose(&s);
    }
    u32 Count(u32 m) const { return u32(std::count(messages.begin(), messages.end(), m)); }
};

// Takes each message through fixed steps: record it, run the test's extra, dispose if this is the
// chosen message, and otherwise do the default action. Recording first means that a message is
// listed even when the owner disposes the socket inside it.
void OwnerHandler(void* refcon, SSocket* s, u32 message) {
    auto* o = static_cast<Owner*>(refcon);
    o->messages.push_back(message);
    if (o->extra) o->extra(*o, message);
    if (message == o->disposeOn) {
        // From here on s points to a socket that is gone, so the function returns without reaching
        // GetError or Receive below.
        USocket::Dispose(&o->socket);
        o->ended = true;
        return;
    }
    switch (message) {
    case kSocketReadable: {
        u32 n = 0;
        u8* data = USocket::Receive(s, &n, nullptr);
        // Null when the test's extra has already drained the socket, as the datagram test does.
        if (data) o->received.append(reinterpret_cast<char*>(data), n);
        UMemory::Free(&data);
        break;
    }
    case kSocketIncoming: {
        SSocket* a = USocket::Accept(s, &OwnerHandler, o, nullptr, nullptr, nullptr);
        // Null when the test's extra has already taken the waiting connection; only sockets
        // accepted here belong to this Owner.
        if (a) o->accepted.push_back(a);
        break;
    }
    case kSocketClosed:
    case kSocketConnectFailed:
        o->errorAtEnd = USocket::GetError(s);
        o->ended = true;
        break;
    default:
        break;
    }
}

class Sockets : public testing::Test {
protected:
    static void SetUpTestSuite() { USocket::Init(); }
    void SetUp() override { UAppHooks::ResetQuitState(); }

    // The Owner takes the socket over before anything else can fail, so its destructor cleans up
    // even when the test ends early.
    SSocket* NewTcp(Owner& o) {
        o.socket = USocket::New(&OwnerHandler, &o, 0, 1);
        return o.socket;
    }
    void ConnectTo(Owner& o, const std::string& address) {
        NewTcp(o);
        USocket::Connect(o.socket, B(address), L(address));
    }
};

// ---- life cycle and arguments ----

TEST_F(Sockets, InitInstallsCloseAllAndChecksArguments) {
    USocket::Init();   // a second call changes nothing
    // Installing the hook is how Init arranges for open sockets to be closed at exit.
    EXPECT_EQ(gPlatformHooks.AtExit, &USocket::CloseAll);
    EXPECT_EQ(ErrorCodeOf([] { USocket::New(nullptr, nullptr, 0, 1); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([] { USocket::GetState(nullptr); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorCodeOf([] { USocket::Send(nullptr, B("x"), 1); }), ErrCode::InvalidObject);

    Owner o;
    NewTcp(o);
    EXPECT_EQ(USocket::GetState(o.socket), kSocketNew);
    EXPECT_EQ(ErrorCodeOf([&] { USocket::Connect(o.socket, nullptr, 3); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { USocket::Connect(o.socket, B("  "), 2); }), 0x40067u);
    EXPECT_EQ(ErrorCodeOf([&] { USocket::SetHandler(o.socket, nullptr, nullptr); }), ErrCode::InvalidValue);
    USocket::Send(o.socket, nullptr, 0);   // nothing to send: nothing happens
    EXPECT_EQ(USocket::Listen(o.socket, 0), 0u);
    // A listening socket can neither listen again nor connect: both raise 0x40066, the same code
    // as any call made in the wrong state here.
    EXPECT_EQ(ErrorCodeOf([&] { USocket::Listen(o.socket, 0); }), 0x40066u);
    EXPECT_EQ(ErrorCodeOf([&] { USocket::Connect(o.socket, B("127.0.0.1:1"), 11); }), 0x40066u);

    Owner u;
    u.socket = USocket::New(&OwnerHandler, &u, 0, kSocketTypeUdp);
    // A UDP socket is refused for its type, with another code than a TCP socket in the wrong
    // state.
    EXPECT_EQ(ErrorCodeOf([&] { USocket::Connect(u.socket, B("127.0.0.1:1"), 11); }), ErrCode::ProtocolBreach);

    // SendOwned frees the buffer on every refusal.
    u32 before = BlockCount();
    // Four refusals follow, each with a fresh buffer: a length of 0, a null socket, an aborted
    // socket and a blank address. The callee owns the buffer in every one of them, so a caller
    // must not free it after an error.
    u8* buffer = static_cast<u8*>(UMemory::Alloc(8));
    EXPECT_EQ(ErrorCodeOf([&] { USocket::SendOwned(o.socket, &buffer, 0); }), ErrCode::InvalidValue);
    EXPECT_EQ(buffer, nullptr);
    buffer = static_cast<u8*>(UMemory::Alloc(8));
    EXPECT_EQ(ErrorCodeOf([&] { USocket::SendOwned(nullptr, &buffer, 8); }), ErrCode::InvalidObject);
    USocket::Abort(o.socket);
    buffer = static_cast<u8*>(UMemory::Alloc(8));
    EXPECT_EQ(ErrorCodeOf([&] { USocket::SendOwned(o.socket, &buffer, 8); }), 0x40066u);
    buffer = static_cast<u8*>(UMemory::Alloc(8));
    EXPECT_EQ(ErrorCodeOf([&] { USocket::SendToOwned(u.socket, B("  "), 2, &buffer, 8); }), 0x40067u);
    // The sockets were made before the first count, so a difference here can only come from the
    // steps in between, such as a buffer left unfreed.
    EXPECT_EQ(BlockCount(), before);

    // Dispose accepts both a pointer to a null socket and a null pointer.
    SSocket* none = nullptr;
    USocket::Dispose(&none);
    USocket::Dispose(nullptr);
}

TEST_F(Sockets, ParseAddress) {
    u8 out[256];
    u8 isName = 9;
    u16 port = 0;
    // The return value is the number of bytes put into out: 16, the size of a sockaddr_in, for a
    // numeric address, or the length of the name when isName is 1.
    EXPECT_EQ(USocket::ParseAddress(B("10.1.2.3:10700"), 14, out, &isName, &port), 16u);
    EXPECT_EQ(isName, 0);
    EXPECT_EQ(port, 10700);
    sockaddr_in sa;
    // Copied rather than cast, because a byte array need not be aligned for a sockaddr_in.
    std::memcpy(&sa, out, 16);
    EXPECT_EQ(sa.sin_family, AF_INET);
    EXPECT_EQ(ntohs(sa.sin_port), 10700);
    EXPECT_EQ(sa.sin_addr.s_addr, inet_addr("10.1.2.3"));

    // The blanks on both sides are trimmed and the port is split off, so 20 characters leave a
    // name of 13. The name is zero-terminated as well.
    EXPECT_EQ(USocket::ParseAddress(B(" files.example:2000 "), 20, out, &isName, &port), 13u);
    EXPECT_EQ(isName, 1);
    EXPECT_EQ(port, 2000);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "files.example");
    EXPECT_EQ(USocket::ParseAddress(B("files.example"), 13, out, &isName, &port), 13u);
    // Without a colon the port is set to 0; it does not keep the 2000 of the previous call.
    EXPECT_EQ(port, 0);
    EXPECT_EQ(USocket::ParseAddress(B(" \t"), 2, out, &isName, &port), 0u);
    EXPECT_EQ(USocket::ParseAddress(B(":x"), 2, out, &isName, &port), 16u);   // 127.0.0.1:0
    std::string longName(400, 'a');
    // A name of 400 characters is cut to 255, which with its terminator just fills the 256 bytes
    // of out.
    EXPECT_EQ(USocket::ParseAddress(B(longName), L(longName), out, &isName, &port), 255u);
}

// ---- outgoing connections ----

TEST_F(Sockets, RefusedConnectGivesOnly55) {
    Owner o;
    // Nothing listens on this port, so the kernel refuses the connection.
    ConnectTo(o, "127.0.0.1:" + std::to_string(peer::ClosedPort()));
    EXPECT_EQ(USocket::GetState(o.socket), kSocketConnecting);
    EXPECT_EQ(ErrorCodeOf([&] { USocket::Connect(o.socket, B("127.0.0.1:1"), 11); }), 0x40066u);
    ASSERT_TRUE(RunUntil([&] { return o.ended; }));
    // Extra passes after the end give a second, unwanted message the chance to show up in the
    // list.
    RunPasses(20);
    EXPECT_EQ(o.messages, std::vector<u32>{kSocketConnectFailed});
    EXPECT_EQ(o.errorAtEnd, 0x4006bu);
    EXPECT_EQ(USocket::GetState(o.socket), kSocketShut);
}

// A host name is looked up by a resolver child while the socket waits, connecting; Connect
// returns at once. The child here is a script standing in for the resolver.
TEST_F(Sockets, AHostNameConnectsThroughTheResolverChild) {
    TempFolder tmp;
    const struct {
        const char* what;
        const char* answer;     // the script's output
        u32 endAction;          // 0 none, 1 Dispose during the look-up, 2 Abort during it
        std::vector<u32> messages;
        u32 error;
    } rows[] = {
        {"an address", "echo '127.0.0.1 STREAM files.example'", 0, {kSocketConnected}, 0},
        {"nothing", "", 0, {kSocketConnectFailed}, 0x40067},
        {"a failure", "exit 2", 0, {kSocketConnectFailed}, 0x40067},
        {"disposed meanwhile", "sleep 30 & wait", 1, {}, 0},
        {"aborted meanwhile", "sleep 30 & wait", 2, {kSocketClosed}, 0x4006e},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        peer::Listener l;
        const std::string pidFile = tmp / "pid";
        // The pid of the previous row must not be taken for this one's.
        std::remove(pidFile.c_str());
        // The shell writes its own pid first and then runs the row's answer, so the test can check
        // that this very process is gone.
        const std::string script =
            tmp.Recorder("resolver", std::string("echo $$ > '") + pidFile + "'\n" + row.answer);
        UOutsidePrograms::SetPath(EOutsideProgram::Resolver, script.c_str());
        Owner o;
        ConnectTo(o, "files.example:" + std::to_string(l.port));
        EXPECT_EQ(USocket::GetState(o.socket), kSocketConnecting);
        EXPECT_EQ(UResolver::GetCount(), 1u);
        if (row.endAction) {
            // The newline is written after the digits, so waiting for it keeps a half-written pid
            // from being parsed.
            ASSERT_TRUE(RunPassesUntil([&] { return tmp.Read("pid").find('\n') != std::string::npos; }));
            const long pid = std::stol(tmp.Read("pid"));
            if (row.endAction == 1) USocket::Dispose(&o.socket);
            else USocket::Abort(o.socket);
            // Dispose and Abort end the look-up before they return; no loop pass has run in
            // between.
            EXPECT_EQ(UResolver::GetCount(), 0u);
            EXPECT_TRUE(proc::GroupGone(pid));
        }
        // The result is not checked, because the comparisons below report a miss in more detail.
        // For the disposed row the condition holds at once, and the 20 passes that follow are what
        // would reveal a late message.
        RunPassesUntil([&] { return o.messages.size() >= row.messages.size() && UResolver::GetCount() == 0; });
        RunPasses(20);
        EXPECT_EQ(o.messages, row.messages);
        EXPECT_EQ(o.errorAtEnd, row.error);
    }
    UOutsidePrograms::SetPath(EOutsideProgram::Resolver, nullptr);
    // Datagrams go to addresses only.
    Owner u;
    u.socket = USocket::New(&OwnerHandler, &u, 0, kSocketTypeUdp);
    // Connect would start a look-up for this name, but SendTo refuses it at once and no child is
    // started.
    EXPECT_EQ(ErrorCodeOf([&] { USocket::SendTo(u.socket, B("localhost:9"), 11, B("x"), 1); }), 0x40067u);
    EXPECT_EQ(UResolver::GetCount(), 0u);
}

TEST_F(Sockets, PeerCloseAfterTenBytesGivesEveryByteThenOne52) {
    // The first host is parsed as an address, while the second goes through the resolver; both
    // must give the same messages.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        peer::Listener l;
        peer::Thread t([&] {
            int fd = l.Accept();
            // The peer closes right after sending, so data and close can be waiting together. The
            // bytes have to reach the owner before the close is reported.
            peer::SendAll(fd, "0123456789", 10);
            close(fd);
        });
        Owner o;
        ConnectTo(o, std::string(host) + ":" + std::to_string(l.port));
        ASSERT_TRUE(RunUntil([&] { return o.ended; }));
        t.join();
        RunPasses(20);
        EXPECT_EQ(o.received, "0123456789");
        ASSERT_FALSE(o.messages.empty());
        EXPECT_EQ(o.messages.front(), kSocketConnected);
        EXPECT_EQ(o.messages.back(), kSocketClosed);
        EXPECT_EQ(o.Count(kSocketClosed), 1u);
        EXPECT_EQ(o.Count(kSocketConnectFailed), 0u);
        // 0x4006a says that the peer closed. A close from this side, by Abort or CloseWhenSent,
        // gives 0x4006e instead.
        EXPECT_EQ(o.errorAtEnd, 0x4006au);
    }
}

TEST_F(Sockets, AbortGivesOne52OnTheNextPass) {
    peer::Listener l;
    // Written by the peer's thread and read by the test after the join.
    std::atomic<bool> peerSawClose{false};
    peer::Thread t([&] {
        int fd = l.Accept();
        peerSawClose = peer::SeesClose(fd);
        close(fd);
    });
    Owner o;
    std::vector<u32> atAbort;
    // Runs inside the connected message, so Abort is called while the socket is still dispatching.
    o.extra = [&](Owner& self, u32 m) {
        if (m != kSocketConnected) return;
        u8 text[32];
        u32 n = USocket::GetRemoteAddress(self.socket, text, sizeof text);
        // The text carries no terminator to rely on; the returned length says how much of the
        // buffer is valid.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text), n), l.Address());
        n = USocket::GetLocalAddress(self.socket, text, sizeof text);
        // The kernel picks the local port, so only the ten characters before it can be compared.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 10), "127.0.0.1:");
        USocket::Abort(self.socket);
        USocket::Abort(self.socket);   // a second Abort changes nothing
        // A copy taken right after both Aborts: had either called the handler directly, 52 would
        // already be in it.
        atAbort = self.messages;
    };
    ConnectTo(o, l.Address());
    ASSERT_TRUE(RunUntil([&] { return o.ended; }));
    RunPasses(20);
    t.join();
    EXPECT_EQ(atAbort, std::vector<u32>{kSocketConnected});   // 52 is not delivered inside Abort
    EXPECT_EQ(o.messages, (std::vector<u32>{kSocketConnected, kSocketClosed}));
    EXPECT_EQ(o.errorAtEnd, 0x4006eu);
    EXPECT_TRUE(peerSawClose);
}

// Mixed Send and SendOwned to a peer that reads slowly: the queue takes partial sends, and the
// peer must get every byte once, in order.
TEST_F(Sockets, EightMiBToSlowReaderArriveWholeAndInOrder) {
    constexpr size_t kTotal = 8u << 20;
    std::vector<u8> pattern(kTotal);
    // A fixed seed gives the same bytes on every run. It must not be 0, because the shifts and
    // exclusive-ors would then produce nothing but zeros.
    u32 x = 0x9E3779B9;
    for (size_t i = 0; i < kTotal; ++i) {
        // A sequence without short repeats: a lost, doubled or swapped piece then shows up as a
        // wrong byte, which a constant filling would hide.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        pattern[i] = u8(x);
    }
    peer::Listener l;
    std::vector<uint8_t> got;
    peer::Thread t([&] {
        int fd = l.Accept();
        usleep(50000);   // let the sender's queue build up first
        got = peer::ReadToEnd(fd, 16384, 100);
        close(fd);
    });

    Owner o;
    bool queuedSome = false;
    bool queueShortAt51 = false;
    o.extra = [&](Owner& self, u32 m) {
        if (m == kSocketConnected) {
            // One round of the ten sizes is 918,652 bytes. Nine rounds make 8,267,868, and the
            // tenth begins with 1, 70000 and 3; the minimum below then cuts its 400000 down to the
            // remaining 50,736.
            constexpr u32 kSizes[] = {1, 70000, 3, 400000, 65536, 17, 250000, 1024, 999, 131072};
            size_t at = 0;
            for (u32 i = 0; at < kTotal; ++i) {
                u32 n = u32(std::min<size_t>(kSizes[i % 10], kTotal - at));
                // There are ten sizes, an even number, so each size always takes the same way:
                // 70000, 400000, 17, 1024 and 131072 are handed over, while the others go through
                // Send.
                if (i % 2) {
                    u8* owned = static_cast<u8*>(UMemory::AllocCopy(&pattern[at], n));
                    USocket::SendOwned(self.socket, &owned, n);
                    // Ownership has passed to the socket and the pointer is cleared, so there is
                    // nothing to free here.
                    EXPECT_EQ(owned, nullptr);
                } else {
                    USocket::Send(self.socket, &pattern[at], n);
                }
                at += n;
                // By now 1 + 70000 + 3 + 400000 = 470,004 bytes have been given to a peer that is
                // still sleeping, so part of them has to be queued. Otherwise the test would not
                // reach the queue at all.
                if (i == 3) queuedSome = USocket::GetQueuedBytes(self.socket) > 0;
            }
            u8 empty = 1;
            EXPECT_FALSE(USocket::IsSendQueueEmpty(self.socket, &empty));
            EXPECT_EQ(empty, 0);
            USocket::NotifyWhenSent(self.socket);
            USocket::NotifyWhenSent(self.socket);   // asked once: one 51
        } else if (m == kSocketSent) {
            queueShortAt51 = USocket::IsSendQueueEmpty(self.socket, nullptr);
            // Unlike Abort, this close has to let bytes still queued go out first; the size check
            // at the end would catch a cut tail.
            USocket::CloseWhenSent(self.socket);
        }
    };
    ConnectTo(o, l.Address());
    ASSERT_TRUE(RunUntil([&] { return o.ended; }));
    t.join();
    EXPECT_TRUE(queuedSome);
    EXPECT_TRUE(queueShortAt51);
    EXPECT_EQ(o.Count(kSocketSent), 1u);
    EXPECT_EQ(o.Count(kSocketClosed), 1u);
    EXPECT_EQ(o.errorAtEnd, 0x4006eu);
    // Must stop the test on a difference: std::mismatch below walks pattern for as long as got
    // lasts.
    ASSERT_EQ(got.size(), kTotal);
    auto mismatch = std::mismatch(got.begin(), got.end(), pattern.begin());
    EXPECT_TRUE(mismatch.first == got.end()) << "first wrong byte at " << (mismatch.first - got.begin());
}

// ---- listeners ----

TEST_F(Sockets, ListenerAcceptsAndReportsThePeer) {
    Owner server;
    NewTcp(server);
    USocket::SetFloodLimit(server.socket, 100000, 0);
    USocket::Listen(server.socket, 0);
    u8 text[32];
    // Port 0 let the kernel choose, so the real port has to be read back from the local address.
    u32 n = USocket::GetLocalAddress(server.socket, text, sizeof text);
    u16 port = u16(UNetAddress::GetPort(0, text, n));
    ASSERT_NE(port, 0);

    Owner conn;
    std::string peerText;
    u32 peerTextLength = 0;
    u8 flag = 9;
    server.extra = [&](Owner& self, u32 m) {
        // Takes the first connection only; conn has a single socket to fill.
        if (m != kSocketIncoming || conn.socket) return;
        u8 buf[32];
        // Goes in as the size of buf and comes back as the length of the peer's address.
        u32 capacity = sizeof buf;
        conn.socket = USocket::Accept(self.socket, &OwnerHandler, &conn, buf, &capacity, &flag);
        peerTextLength = capacity;
        peerText.assign(reinterpret_cast<char*>(buf), capacity);
        if (conn.socket) USocket::Send(conn.socket, B("hello"), 5);
    };
    std::string echoed;
    peer::Thread t([&] {
        int fd = peer::Connect(port);
        char buf[5];
        // MSG_WAITALL keeps recv waiting for all five bytes, even if they arrive in pieces.
        ssize_t r = recv(fd, buf, 5, MSG_WAITALL);
        if (r == 5) peer::SendAll(fd, "world", 5);
        close(fd);
    });
    ASSERT_TRUE(RunUntil([&] { return conn.ended; }));
    t.join();
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(peerTextLength, peerText.size());
    EXPECT_EQ(peerText.substr(0, 10), "127.0.0.1:");
    EXPECT_EQ(conn.received, "world");
    EXPECT_EQ(conn.messages.front(), kSocketReadable);   // accepted sockets start connected
    EXPECT_EQ(conn.errorAtEnd, 0x4006au);
    EXPECT_EQ(server.Count(kSocketIncoming), 1u);
}

// Microseconds added to the real time, so a test can jump ahead while the clock otherwise runs on.
u64 gClockOffset = 0;
u64 OffsetClock() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return u64(tv.tv_sec) * 1000000 + u64(tv.tv_usec) + gClockOffset;
}

TEST_F(Sockets, AtTheDescriptorLimitAListenerRestsAndReportsOncePerRest) {
    Owner server;
    NewTcp(server);
    USocket::SetFloodLimit(server.socket, 100000, 0);
    USocket::Listen(server.socket, 0);
    u8 text[32];
    u32 n = USocket::GetLocalAddress(server.socket, text, sizeof text);
    u16 port = u16(UNetAddress::GetPort(0, text, n));
    std::vector<int> clients;
    // The kernel completes these connections in the listener's backlog, so they succeed although
    // the loop is not running and nobody has accepted yet.
    for (int i = 0; i < 3; ++i) clients.push_back(peer::Connect(port));

    // Static because the hook is a plain function pointer: its lambda can capture nothing. It is
    // set to 0 separately so that a repeated run starts afresh.
    static u32 reports;
    reports = 0;
    UError::SetReportHook(+[](void*, SError*) { ++reports; }, nullptr);
    gClockOffset = 0;
    UTimer::SetClockSource(&OffsetClock);
    UEventLoop::PrepareSignalWake();   // start-up's, made before the limit is reached
    // No descriptor is left: the lowest free number becomes the limit.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int next = dup(0);
    close(next);
    rlimit low = saved;
    // The limit is one above the highest number allowed. If 12 is the lowest free descriptor, a
    // limit of 12 permits 0 to 11, all taken, and the next accept fails.
    low.rlim_cur = rlim_t(next);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // The three connections stay waiting during these passes. A listener that tried again on each
    // pass would report up to 40 times, not once.
    RunPasses(40);
    u32 restingReports = reports;
    size_t restingAccepted = server.accepted.size();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    RunPasses(5);   // still resting, though descriptors are free again
    u32 stillResting = reports;
    size_t stillAccepted = server.accepted.size();
    // Jumps 600 ms ahead at once. The waiting connections were not lost: all three are accepted
    // after the rest.
    gClockOffset = 600 * 1000;   // the rest is over
    ASSERT_TRUE(RunUntil([&] { return server.accepted.size() == 3; }));
    UTimer::SetClockSource(nullptr);
    UError::SetReportHook(nullptr, nullptr);
    for (int fd : clients) close(fd);

    EXPECT_EQ(restingReports, 1u);
    EXPECT_EQ(restingAccepted, 0u);
    EXPECT_EQ(stillResting, 1u);
    EXPECT_EQ(stillAccepted, 0u);
    EXPECT_EQ(reports, 1u);
}

struct BanReports {
    std::vector<std::string> details;
};
void RecordBan(void* context, SError* e) {
    // The detail is counted text: its first byte holds the length and the characters follow.
    // Reports with other codes are ignored, so they cannot disturb the count of bans.
    if (e->code == kBannedForFlooding)
        static_cast<BanReports*>(context)->details.emplace_back(reinterpret_cast<char*>(e->detail + 1), e->detail[0]);
}

// The ban is counted in whole seconds, so the clock stands still at the moments chosen: a running
// clock could cross into the next second between the ban and a connection and end the ban early.
u64 gStillClock = 0;
u64 StillClock() { return gStillClock; }

TEST_F(Sockets, ThirtyFirstConnectionFromOneAddressIsRefused) {
    // The clocks never run back, so a repeated run moves on from where the last one stopped.
    const u64 base = (gStillClock ? gStillClock : u64(std::time(nullptr)) * 1000000) + 10000ull * 1000000;
    // 10,000 seconds past the real time, or past where the last run stopped. That is longer than
    // the hour a ban lasts, so nothing from an earlier run is still in force.
    gStillClock = base;
    UTimer::SetClockSource(&StillClock);
    BanReports bans;
    UError::SetReportHook(&RecordBan, &bans);

    Owner server;
    NewTcp(server);
    // No SetFloodLimit before this, unlike the other listener tests: the default limit is what is
    // being tested.
    USocket::Listen(server.socket, 0);
    u8 text[32];
    u16 port = u16(UNetAddress::GetPort(0, text, USocket::GetLocalAddress(server.socket, text, sizeof text)));

    // A loopback address of its own, so no other connection of this process counts.
    static int run = 0;
    const std::string fromText = "127.0.1." + std::to_string(1 + run++ % 250);
    const char* from = fromText.c_str();
    std::vector<int> peers;
    auto connectPeers = [&](int n) {
        peer::Thread t([&] {
            for (int i = 0; i < n; ++i) peers.push_back(peer::Connect(port, from));
        });
        // Joining without running the loop works because the kernel completes the connections by
        // itself. It also means that peers is touched by one thread at a time.
        t.join();
    };
    // Waits for the close on a second thread, because the loop that has to perform it runs on this
    // one.
    auto closedByServer = [&](int fd) {
        std::atomic<bool> closed{false};
        peer::Thread t([&] { closed = peer::SeesClose(fd); });
        EXPECT_TRUE(RunPassesUntil([&] { return closed.load(); }));
        t.join();
        return closed.load();
    };

    connectPeers(31);
    // RunUntil would not do here, as its check timer and watchdog depend on the clock that now
    // stands still.
    ASSERT_TRUE(RunPassesUntil([&] { return server.accepted.size() == 30 && bans.details.size() == 1; }));
    // Index 30 is the 31st connection, the first one over the limit. It is accepted by the kernel
    // and then closed, so the peer sees a close and not a refusal.
    EXPECT_TRUE(closedByServer(peers[30]));
    EXPECT_EQ(server.accepted.size(), 30u);
    ASSERT_EQ(bans.details.size(), 1u);
    EXPECT_EQ(bans.details[0], from);

    gStillClock = base + 3599ull * 1000000;   // the ban's last second: refused without a new report
    connectPeers(1);
    EXPECT_TRUE(closedByServer(peers.back()));
    EXPECT_EQ(server.accepted.size(), 30u);
    EXPECT_EQ(bans.details.size(), 1u);

    gStillClock = base + 3600ull * 1000000;   // an hour on, the ban is over
    connectPeers(1);
    ASSERT_TRUE(RunPassesUntil([&] { return server.accepted.size() == 31; }));
    EXPECT_EQ(bans.details.size(), 1u);

    for (int fd : peers) close(fd);
    UError::SetReportHook(nullptr, nullptr);
    UTimer::SetClockSource(nullptr);
}

// ---- disposing inside every kind of message ----

struct DisposeCase {
    // The name is the message's number where it has one, and appears in the trace of a failure.
    const char* name;
    u32 message;
    std::function<peer::Thread(Owner&, peer::Listener&)> setUp;   // returns the peer's thread, if any
};

// Each row provokes one message, and the owner disposes its socket inside it. Several rows arrange
// for a further message to be due in the same dispatch, so a dispatcher that went on with the
// disposed socket would be noticed.
TEST_F(Sockets, OwnerMayDisposeInsideEveryMessage) {
    auto connect = [](Owner& o, peer::Listener& l) {
        o.socket = USocket::New(&OwnerHandler, &o, 0, 1);
        USocket::Connect(o.socket, B(l.Address()), L(l.Address()));
    };
    const DisposeCase kCases[] = {
        {"50", kSocketReadable,
         [&](Owner& o, peer::Listener& l) {
             connect(o, l);
             return peer::Thread([&l] {
                 int fd = l.Accept();
                 peer::SendAll(fd, "abc", 3);
                 close(fd);   // the close is readable in the same dispatch
             });
         }},
        {"51", kSocketSent,
         [&](Owner& o, peer::Listener& l) {
             o.extra = [](Owner& self, u32 m) {
                 if (m != kSocketConnected) return;
                 // Nothing has been sent, so the request is due at once, and the Abort on the next
                 // line makes the close due as well.
                 USocket::NotifyWhenSent(self.socket);
                 USocket::Abort(self.socket);   // 52 would follow 51 in the same dispatch
             };
             connect(o, l);
             return peer::Thread();
         }},
        {"52 aborted", kSocketClosed,
         [&](Owner& o, peer::Listener& l) {
             o.extra = [](Owner& self, u32 m) {
                 if (m == kSocketConnected) USocket::Abort(self.socket);
             };
             connect(o, l);
             return peer::Thread();
         }},
        {"52 peer closed", kSocketClosed,
         [&](Owner& o, peer::Listener& l) {
             connect(o, l);
             // Closing without sending a byte leads to the close message.
             return peer::Thread([&l] { close(l.Accept()); });
         }},
        {"53", kSocketIncoming,
         [](Owner& o, peer::Listener&) {
             o.socket = USocket::New(&OwnerHandler, &o, 0, 1);
             // The peer connects from the shared loopback address, so the limit is raised here
             // too.
             USocket::SetFloodLimit(o.socket, 100000, 0);
             USocket::Listen(o.socket, 0);
             u8 text[32];
             u16 port = u16(UNetAddress::GetPort(0, text, USocket::GetLocalAddress(o.socket, text, sizeof text)));
             return peer::Thread([port] {
                 int fd = peer::Connect(port);
                 peer::SeesClose(fd);   // the listener goes, and the waiting connection with it
                 close(fd);
             });
         }},
        {"54", kSocketConnected,
         [&](Owner& o, peer::Listener& l) {
             o.socket = USocket::New(&OwnerHandler, &o, 0, 1);
             USocket::NotifyWhenSent(o.socket);   // 51 would follow 54 in the same dispatch
             USocket::Connect(o.socket, B(l.Address()), L(l.Address()));
             // No peer thread is needed: the listener's backlog completes the connection without
             // an accept. An empty thread is not joinable, which the join further down allows for.
             return peer::Thread();
         }},
        {"55", kSocketConnectFailed,
         [](Owner& o, peer::Listener&) {
             o.socket = USocket::New(&OwnerHandler, &o, 0, 1);
             std::string a = "127.0.0.1:" + std::to_string(peer::ClosedPort());
             USocket::Connect(o.socket, B(a), L(a));
             return peer::Thread();
         }},
        {"posted", 1000,
         [](Owner& o, peer::Listener&) {
             o.socket = USocket::New(&OwnerHandler, &o, 0, kSocketTypeUdp);
             USocket::Listen(o.socket, 0);
             // Two posts and a datagram are waiting when the first post is delivered. Disposing
             // there must drop both the second post and the readable message.
             USocket::PostMessage(o.socket, 1000);
             USocket::PostMessage(o.socket, 1001);
             u8 text[32];
             u32 n = USocket::GetLocalAddress(o.socket, text, sizeof text);
             std::string self = "127.0.0.1:" + std::to_string(UNetAddress::GetPort(0, text, n));
             USocket::SendTo(o.socket, B(self), L(self), B("x"), 1);   // readable in the same pass
             return peer::Thread();
         }},
    };
    for (const DisposeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        peer::Listener l;
        Owner o;
        o.disposeOn = c.message;
        // Declared after the listener, so that an early return destroys the thread before the
        // listener its function may refer to.
        peer::Thread t = c.setUp(o, l);
        ASSERT_TRUE(RunUntil([&] { return o.ended; }));
        // A socket made right away may take the same descriptor; it must hear nothing meant
        // for the old one.
        Owner next;
        next.socket = USocket::New(&OwnerHandler, &next, 0, 1);
        RunPasses(20);
        if (t.joinable()) t.join();
        EXPECT_EQ(o.socket, nullptr);
        ASSERT_FALSE(o.messages.empty());
        // Being last shows that nothing was delivered after the disposal, whatever else was due.
        EXPECT_EQ(o.messages.back(), c.message);
        EXPECT_EQ(o.Count(c.message), 1u);
        EXPECT_EQ(o.Count(1001), 0u);
        EXPECT_TRUE(next.messages.empty());
    }
}

TEST_F(Sockets, PostedMessagesComeFirstAndInOrder) {
    Owner o;
    o.socket = USocket::New(&OwnerHandler, &o, 0, kSocketTypeUdp);
    USocket::Listen(o.socket, 0);
    u8 text[32];
    u32 n = USocket::GetLocalAddress(o.socket, text, sizeof text);
    std::string self = "127.0.0.1:" + std::to_string(UNetAddress::GetPort(0, text, n));
    // The datagram is sent before the two posts, yet its readable message is expected after them.
    USocket::SendTo(o.socket, B(self), L(self), B("ping"), 4);
    USocket::PostMessage(o.socket, 700);
    USocket::PostMessage(o.socket, 701);
    ASSERT_TRUE(RunUntil([&] { return o.received.size() == 4; }));
    EXPECT_EQ(o.messages, (std::vector<u32>{700, 701, kSocketReadable}));
    EXPECT_EQ(ErrorCodeOf([] { USocket::PostMessage(nullptr, 1); }), ErrCode::InvalidObject);
}

// Readability is asked again only by Receive (or RearmAll): an owner that ignores 50 hears no more.
struct Quiet {
    // Only counts. Since the handler never calls Receive, the datagram stays waiting in the
    // socket.
    u32 readable = 0;
};
void QuietHandler(void* refcon, SSocket*, u32 message) {
    if (message == kSocketReadable) ++static_cast<Quiet*>(refcon)->readable;
}

TEST_F(Sockets, ReadabilityIsReArmedByReceiveOrRearmAll) {
    Quiet q;
    SSocket* s = USocket::New(&QuietHandler, &q, 0, kSocketTypeUdp);
    USocket::Listen(s, 0);
    u8 text[32];
    u32 n = USocket::GetLocalAddress(s, text, sizeof text);
    std::string self = "127.0.0.1:" + std::to_string(UNetAddress::GetPort(0, text, n));
    USocket::SendTo(s, B(self), L(self), B("a"), 1);
    ASSERT_TRUE(RunUntil([&] { return q.readable == 1; }));
    // Data is still waiting during all of these passes, so a second message would mean that
    // readability was asked for again too early.
    RunPasses(20);
    EXPECT_EQ(q.readable, 1u);
    USocket::RearmAll();
    ASSERT_TRUE(RunUntil([&] { return q.readable == 2; }));
    u32 length = 0;
    u8 more = 9;
    u8* data = USocket::Receive(s, &length, &more);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "a");
    // The only datagram has been taken, so more is overwritten with 0.
    EXPECT_EQ(more, 0);
    UMemory::Free(&data);
    USocket::SendTo(s, B(self), L(self), B("b"), 1);
    ASSERT_TRUE(RunUntil([&] { return q.readable == 3; }));   // Receive asked again
    USocket::Dispose(&s);
}

// ---- UDP ----

TEST_F(Sockets, DatagramsBothWaysAndEmptyDatagramsDoNotSilence) {
    Owner a, b;
    a.socket = USocket::New(&OwnerHandler, &a, 0, kSocketTypeUdp);
    b.socket = USocket::New(&OwnerHandler, &b, 0, kSocketTypeUdp);
    USocket::Listen(a.socket, 0);
    USocket::Listen(b.socket, 0);
    EXPECT_EQ(USocket::GetState(a.socket), kSocketListening);
    u8 text[32];
    u16 portA = u16(UNetAddress::GetPort(0, text, USocket::GetLocalAddress(a.socket, text, sizeof text)));
    u16 portB = u16(UNetAddress::GetPort(0, text, USocket::GetLocalAddress(b.socket, text, sizeof text)));
    std::string toB = "127.0.0.1:" + std::to_string(portB);

    std::vector<std::string> senders;
    std::vector<std::string> datagrams;
    // Drains every waiting datagram before the default action runs, which then finds nothing to
    // receive.
    b.extra = [&](Owner& self, u32 m) {
        if (m != kSocketReadable) return;
        u8 from[32];
        u32 fromLength = sizeof from, length = 0;
        u8 more = 9;
        while (u8* d = USocket::ReceiveFrom(self.socket, from, &fromLength, &length, &more)) {
            senders.emplace_back(reinterpret_cast<char*>(from), fromLength);
            datagrams.emplace_back(reinterpret_cast<char*>(d), length);
            UMemory::Free(&d);
            // The call replaced the capacity with the length of the sender's address. Without the
            // reset the next, possibly longer, address would be given too little room.
            fromLength = sizeof from;
        }
        // The call that returns null also sets both lengths to 0, so no values of the previous
        // datagram remain.
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(fromLength, 0u);
    };

    // A zero-length datagram first, from a plain socket: the later ones must still arrive.
    int raw = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(portB);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(raw, "", 0, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // Lets the first empty datagram be handled alone. If it were taken for the end of the data and
    // reading were not asked for again, nothing sent later would arrive.
    RunPasses(10);
    // The second empty one stands directly in front of real data; neither may appear in the list
    // of datagrams.
    ASSERT_EQ(sendto(raw, "", 0, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    USocket::SendTo(a.socket, B(toB), L(toB), B("one"), 3);
    u8* owned = static_cast<u8*>(UMemory::AllocCopy("two", 3));
    USocket::SendToOwned(a.socket, B(toB), L(toB), &owned, 3);
    EXPECT_EQ(owned, nullptr);
    ASSERT_TRUE(RunUntil([&] { return datagrams.size() == 2; }));
    EXPECT_EQ(datagrams, (std::vector<std::string>{"one", "two"}));
    std::string fromA = "127.0.0.1:" + std::to_string(portA);
    // Listen bound the sending socket to its port, so both datagrams carry the address read back
    // above.
    EXPECT_EQ(senders, (std::vector<std::string>{fromA, fromA}));
    EXPECT_EQ(USocket::GetQueuedBytes(a.socket), 0u);
    u8 empty = 0;
    EXPECT_TRUE(USocket::IsSendQueueEmpty(a.socket, &empty));
    EXPECT_EQ(empty, 1);
    close(raw);

    // A null pointer with a length of 3 is an error; Send with null and 0, by contrast, does
    // nothing.
    EXPECT_EQ(ErrorCodeOf([&] { USocket::SendTo(a.socket, B(toB), L(toB), nullptr, 3); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { USocket::SendTo(a.socket, B("  "), 2, B("x"), 1); }), 0x40067u);
}

// ---- the machine's addresses ----

TEST_F(Sockets, InterfaceAddressesMatchTheSystemList) {
    FILE* p = popen("ip -4 -o addr show 2>/dev/null", "r");
    if (!p) GTEST_SKIP() << "no ip tool";
    std::vector<std::string> expected;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w != "inet") continue;
            words >> w;
            w = w.substr(0, w.find('/'));
            if (w != "127.0.0.1") expected.push_back(w);
            break;
        }
    }
    // popen starts a shell and succeeds even when the tool is missing, so only the exit status
    // tells.
    if (pclose(p) != 0) GTEST_SKIP() << "ip failed";

    u8 out[1024];
    u32 count = 99;
    u32 n = USocket::GetInterfaceAddresses(0, out, sizeof out, &count);
    std::vector<std::string> got;
    u32 at = 0;
    while (at < n && out[at]) {
        got.emplace_back(reinterpret_cast<char*>(out + at + 1), out[at]);
        at += 1 + out[at];
    }
    EXPECT_EQ(at + 1, n);   // the zero byte ends the list
    EXPECT_EQ(count, got.size());
    // Both lists are sorted because they may name the interfaces in different orders.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    // A capacity of 255 is refused on every machine, however short its list would be.
    EXPECT_EQ(ErrorCodeOf([&] { USocket::GetInterfaceAddresses(0, out, 255, &count); }), ErrCode::BufferTooSmall);
}

// ---- CloseAll ----

TEST_F(Sockets, CloseAllClosesEveryDescriptor) {
    peer::Listener l;
    std::atomic<bool> sawClose{false};
    std::atomic<bool> accepted{false};
    peer::Thread t([&] {
        int fd = l.Accept();
        accepted = true;
        sawClose = peer::SeesClose(fd);
        close(fd);
    });
    Owner o;
    ConnectTo(o, l.Address());
    // The connection can be complete on this side before the peer's accept has returned, so both
    // are waited for.
    ASSERT_TRUE(RunUntil([&] { return o.Count(kSocketConnected) == 1 && accepted.load(); }));
    // Closes the descriptor but leaves the owner's socket object to be disposed later.
    USocket::CloseAll();
    t.join();
    EXPECT_TRUE(sawClose);
    int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);   // likely the number CloseAll freed
    // Must not close the same number a second time: it probably belongs to probe by now, and fcntl
    // would then report it as closed.
    USocket::Dispose(&o.socket);
    EXPECT_NE(fcntl(probe, F_GETFD), -1);
    close(probe);
}

// ---- opening URLs ----

class OpenUrl : public testing::Test {
protected:
    void SetUp() override {
        // An array and not a constant, because mkdtemp writes the chosen name over the X
        // characters.
        char templ[] = "/tmp/zqw-openurl-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        script = dir + "/opener";
        // The script writes each argument on its own line. The stream is a temporary, closed at
        // the end of this statement; the kernel would refuse to run a file still open for writing.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << dir << "/args\"\n";
        chmod(script.c_str(), 0755);
        UOutsidePrograms::SetPath(EOutsideProgram::Opener, script.c_str());
    }
    void TearDown() override {
        UOutsidePrograms::SetPath(EOutsideProgram::Opener, nullptr);
        // rmdir removes only an empty folder, so the files go first.
        std::remove((dir + "/args").c_str());
        std::remove(script.c_str());
        rmdir(dir.c_str());
    }
    std::string Opened(const std::string& text) {
        // Removes the previous result, so an opener that wrote nothing cannot pass on old text.
        std::remove((dir + "/args").c_str());
        i32 pid = USocket::OpenUrl(B(text), L(text));
        int status = -1;
        // The file is complete only when the script has ended, so it is read after this wait.
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        std::ifstream in(dir + "/args");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string dir, script;
};

TEST_F(OpenUrl, SchemesAndRefusals) {
    struct Case {
        const char* text;
        u32 error;
        const char* url;
    };
    // Text without a scheme gets one from its form: a leading "FTP." gives ftp, ignoring case, an
    // address with @ gives mailto, and other hosts mostly get http. The text itself is kept as
    // typed. Web addresses with a user part before the host are refused.
    const Case kCases[] = {
        {"files.example/a b", 0, "http://files.example/a b"},
        {"FTP.example.org/pub", 0, "ftp://FTP.example.org/pub"},
        {"Zqw.example.org", 0, "zqw://Zqw.example.org"},
        {"someone@example.org", 0, "mailto:someone@example.org"},
        {"https://a.example/x?y", 0, "https://a.example/x?y"},
        {"zqwserver:host.example:10700", 0, "zqwserver:host.example:10700"},
        {"http://www.bank:pw@evil.example/", 0x40067, ""},
        {"http://login.bank.com:pw@evil.example/", 0x40067, ""},
        {"http://user@host.example", 0x40067, ""},
        {"--help:x", 0x40067, ""},     // would read as the opener's own option
        {"", 0x40067, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        if (c.error) {
            EXPECT_EQ(ErrorCodeOf([&] { USocket::OpenUrl(B(c.text), L(c.text)); }), c.error);
            continue;
        }
        EXPECT_EQ(Opened(c.text), std::string("openURL\n") + c.url + "\n");
    }
    std::string longest = "http://a.example/" + std::string(2047 - 17, 'x');
    EXPECT_EQ(Opened(longest), "openURL\n" + longest + "\n");
    std::string tooLong = longest + "x";
    EXPECT_EQ(ErrorCodeOf([&] { USocket::OpenUrl(B(tooLong), L(tooLong)); }), ErrCode::LimitExceeded);
}

TEST_F(OpenUrl, MissingOpenerFails) {
    std::string missing = dir + "/no-such-opener";
    UOutsidePrograms::SetPath(EOutsideProgram::Opener, missing.c_str());
    // The failure to run the program reaches the caller as an error made from its errno, not as a
    // child that ends badly.
    EXPECT_EQ(ErrorCodeOf([] { USocket::OpenUrl(B("http://a.example/"), 17); }), USystem::ErrnoToErrorCode(ENOENT));
}

// A test that fails an assertion while its peer's thread still runs ends as a failure (status 1),
// never in std::terminate: the deliberate failure below runs only in a child started for this.
TEST(SocketPeer, AFailedAssertionWithAPeerThreadRunningEndsAsAFailure) {
    int status = 0;
    // The pid is written into the path because /proc/self would mean the shell that std::system
    // starts, not this test program.
    const std::string command = "ZQW_DELIBERATE_FAILURE=1 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=SocketPeer.DeliberateFailureWithItsPeerThreadRunning >/dev/null 2>&1";
    status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << WTERMSIG(status);
    // The exact value matters: a shell may report a child that aborted as 128 + 6 = 134, which
    // also counts as a normal exit.
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(SocketPeer, DeliberateFailureWithItsPeerThreadRunning) {
    // Without the variable, an ordinary run of all tests would always include this failure.
    if (!getenv("ZQW_DELIBERATE_FAILURE")) GTEST_SKIP() << "run only by the test above, in a child";
    peer::Listener l;
    // Nobody connects to the listener, so the thread is still waiting when the assertion below
    // returns from the test.
    peer::Thread t([&] { peer::WaitFor(l.fd, POLLIN, 300); });
    ASSERT_TRUE(false) << "deliberate: the test leaves with its peer's thread still waiting";
}

}  // namespace
