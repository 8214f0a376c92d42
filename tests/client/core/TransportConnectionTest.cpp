// The transaction connection against an independent peer process over real TCP on 127.0.0.1,
// and against itself in-process.
#include "platform/net/UTransport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "client/core/ProtocolCheck.h"
#include "core/UEncrypt.h"
#include "core/UMemory.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/UTimer.h"
#include "core/TransportConstants.h"
#include "platform/net/USocket.h"
#include "ErrorCode.h"
#include "support/TestServerProcess.h"
#include "support/TransportEndpoint.h"

namespace {

namespace TC = TransportConstants;
using ZqwTransport::Bytes;
using ZqwTransport::Endpoint;
using ZqwTransport::Key;
using ZqwTransport::Message;

// --- The peer process. ---

struct Peer {
    // A Peer has no destructor, so a test has to call Finish to stop the process, reap it and
    // close the pipe.
    pid_t pid = -1;
    int out = -1;
    // Output gathers here and is not trimmed, so a Read for something that has already been
    // printed succeeds without waiting.
    std::string text;
    int port = 0;

    // The arguments are taken by value, which gives the child writable strings that stay alive
    // until execv replaces it.
    static Peer Start(std::vector<std::string> args) {
        int pipes[2];
        EXPECT_EQ(pipe(pipes), 0);
        Peer p;
        p.pid = fork();
        if (p.pid == 0) {
            // The peer's standard output becomes the pipe. Both original descriptors are then
            // closed, since descriptor 1 now holds the write end.
            dup2(pipes[1], 1);
            close(pipes[0]);
            close(pipes[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(ZQW_TRANSACTION_PEER));
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(ZQW_TRANSACTION_PEER, argv.data());
            // Reached only when execv fails. _exit ends the forked copy without running the test
            // program's exit handlers or flushing its copied output buffers.
            _exit(97);
        }
        // The parent drops its write end, because while it stays open a read would not report the
        // end of output after the peer has exited.
        close(pipes[1]);
        p.out = pipes[0];
        return p;
    }
    // Reads until `want` shows up, the peer ends or the time runs out.
    bool Read(const std::string& want, int ms = 20000) {
        while (text.find(want) == std::string::npos) {
            pollfd f = {out, POLLIN, 0};
            // The time limit covers each wait, not the whole call, so a peer that keeps printing
            // extends it. With 0 this takes what is already there and returns at once.
            if (poll(&f, 1, ms) <= 0) return false;
            char buf[1024];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            text.append(buf, size_t(n));
        }
        return true;
    }
    int Listening() {
        EXPECT_TRUE(Read("\n")) << text;
        // rfind with position 0 is a prefix test. From "PORT 40123" the number is read after the
        // five characters of the prefix, giving 40123.
        EXPECT_EQ(text.rfind("PORT ", 0), 0u) << text;
        port = atoi(text.c_str() + 5);
        return port;
    }
    std::string Finish() {
        Read("\x01", 20000);  // until the end of its output
        // The guard matters because kill with pid -1 would signal every process the user may
        // signal. A peer that has already exited keeps its pid until waitpid reaps it, so the
        // signal cannot hit another process.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        close(out);
        pid = -1;
        return text;
    }
};

// Adds a listener to the endpoint fixture, so a test can connect outwards to a peer, or call
// Listen and let a client connect to endpoints of ours on the same event loop.
class TransportTest : public ZqwTransport::EndpointTest {
protected:
    void TearDown() override {
        EndpointTest::TearDown();
        // Also runs for tests that never called Listen, where listener_ is still null.
        USocket::Dispose(&listener_);
    }

    // A listener whose accepted connections are server-side endpoints accepting `passphrase`.
    int Listen(const std::string* passphrase) {
        // Cleared first so that a listener opened without a passphrase does not inherit the key of
        // an earlier one: an empty key means that no accept handler is installed below.
        acceptKey_.clear();
        if (passphrase) {
            acceptKey_.resize(32);
            Key(*passphrase, acceptKey_.data());
        }
        // The handler is a plain function pointer, which is why the lambda captures nothing and
        // reaches the fixture through the refcon.
        listener_ = USocket::New(
            +[](void* refcon, SSocket* listener, u32 message) {
                if (message != kSocketIncoming) return;
                auto* self = static_cast<TransportTest*>(refcon);
                // The endpoint has to exist before Accept, because it is the refcon of the new
                // socket's handler. Its socket and connection are filled in afterwards.
                Endpoint* e = new Endpoint;
                e->echo = true;
                SSocket* s = USocket::Accept(listener, &Endpoint::Handler, e, nullptr, nullptr, nullptr);
                if (!s) {
                    // Nothing else holds the endpoint yet at this point, so a failed accept
                    // deletes it here.
                    delete e;
                    return;
                }
                self->endpoints_.push_back(e);
                e->socket = s;
                e->conn = UTransport::New(s, TC::kMagicZQW, 0x20, reinterpret_cast<const u8*>(TC::kServerKeyText),
                                          TC::kServerKeyTextLength);
                UTransport::SetHeaderHook(e->conn, &ScrambleHeader);
                UTransport::SetProtocolCheckHandler(e->conn, &CheckProtocolMagic, nullptr);
                // Without an accept handler the connection refuses the client, which
                // PeerClientRefusedByOurServer relies on in its first case.
                if (!self->acceptKey_.empty())
                    UTransport::SetAcceptHandler(
                        e->conn,
                        +[](void* context, STransportConn* conn, const SPString*, u32) -> u8 {
                            auto* key = static_cast<Bytes*>(context);
                            // The result of the proof check is the handler's verdict. The key is
                            // read through a pointer to the fixture's member, so acceptKey_ must
                            // not be changed while a login is still pending.
                            return UTransport::VerifyClientProof(conn, key->data());
                        },
                        &self->acceptKey_);
                // The side is given last, once the key text, header hook, magic check and accept
                // handler are in place. It can be set only once; 0 is the accepting side.
                UTransport::SetSide(e->conn, 0);
            },
            this, 0, 1);
        USocket::Listen(listener_, 0);
        u8 text[64];
        u32 n = USocket::GetLocalAddress(listener_, text, sizeof text);
        std::string address(reinterpret_cast<char*>(text), n);
        return atoi(address.c_str() + address.rfind(':') + 1);
    }

    // This is the newest endpoint of either direction. After a Connect it can be the client's own,
    // so a test with both ends in one process must compare it with the client first.
    Endpoint* Accepted() { return endpoints_.empty() ? nullptr : endpoints_.back(); }

    SSocket* listener_ = nullptr;
    Bytes acceptKey_;
};

// --- Logins, both directions. ---

TEST_F(TransportTest, PeerLoginWithAndWithoutPassphrase) {
    // The empty passphrase goes through the same handshake, so both rounds expect the same flags
    // and the same log line.
    for (std::string passphrase : {"open sesame", ""}) {
        SCOPED_TRACE(passphrase);
        Peer peer = Peer::Start({"--listen", "--passphrase", passphrase, "--name", "srv"});
        Endpoint& e = Connect(peer.Listening(), "alice", passphrase);
        ASSERT_TRUE(RunUntil([&] { return e.Established() || !e.errors.empty(); }));
        EXPECT_TRUE(e.errors.empty());
        // The first flags after the handshake show "established" as changed, the next as current only.
        ASSERT_FALSE(e.flagHistory.empty());
        // Looks for the first recorded flags that carry "established"; earlier entries may belong
        // to steps of the handshake. It stays 0 if there are none, and the check below then fails.
        u32 first = 0;
        for (u32 f : e.flagHistory)
            if (f & kTransportEstablished) {
                first = f;
                break;
            }
        // The "changed" mark of a flag is the same bit sixteen places higher. It is looked for in
        // the recorded history because by now GetFlags no longer shows it, as the next check
        // confirms.
        EXPECT_TRUE(first & (kTransportEstablished << 16));
        EXPECT_EQ(UTransport::GetFlags(e.conn) & (kTransportEstablished << 16), 0u);
        EXPECT_EQ(UTransport::GetPeerKind(e.conn), 0x20);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(UTransport::GetPeerNamePtr(e.conn)->text),
                              UTransport::GetPeerNamePtr(e.conn)->len),
                  "srv");
        // Our end is closed before Finish, which otherwise waits for the peer's output to end or
        // for twenty quiet seconds.
        e.Dispose();
        EXPECT_NE(peer.Finish().find("LOGIN OK alice"), std::string::npos);
    }
}

TEST_F(TransportTest, PeerWrongPassphraseIsRefused) {
    Peer peer = Peer::Start({"--listen", "--passphrase", "right"});
    Endpoint& e = Connect(peer.Listening(), "bob", "wrong");
    ASSERT_TRUE(RunUntil([&] { return !e.errors.empty(); }));
    // Comparing the whole list also proves that the refusal was raised once and that no second
    // error followed it.
    EXPECT_EQ(e.errors, std::vector<u32>{0x40070});
    EXPECT_EQ(e.Flags() & (kTransportClosed | kTransportRefused), kTransportClosed | kTransportRefused);
    EXPECT_NE(peer.Finish().find("REFUSED-LOGIN bob"), std::string::npos);
}

TEST_F(TransportTest, PeerClientLogsInToOurServerAndGetsEchoes) {
    std::string passphrase = "hunter2";
    int port = Listen(&passphrase);
    Peer peer = Peer::Start({"--connect", std::to_string(port), "--passphrase", passphrase, "--name", "carol",
                             "--count", "300", "--kind", "0x10"});
    // Both reads use a limit of 0, because our server answers on this same event loop: a read that
    // blocked here would stop the echoes the peer is waiting for. Looking for "FAIL" as well ends
    // the wait early and lets the checks below print the output.
    ASSERT_TRUE(RunUntil([&] { return peer.Read("ECHO OK", 0) || peer.Read("FAIL", 0); }));
    std::string out = peer.Finish();
    EXPECT_NE(out.find("LOGIN OK"), std::string::npos) << out;
    EXPECT_NE(out.find("ECHO OK 300"), std::string::npos) << out;
    ASSERT_NE(Accepted(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(UTransport::GetPeerNamePtr(Accepted()->conn)->text),
                          UTransport::GetPeerNamePtr(Accepted()->conn)->len),
              "carol");
}

TEST_F(TransportTest, PeerClientRefusedByOurServer) {
    struct Case {
        const char* name;
        bool withCheck;
        const char* peerPassphrase;
    };
    // Both rounds end in the same refusal for the peer: a server that has no way to check a login
    // refuses it just as it refuses a wrong key.
    for (Case c : {Case{"no accept check", false, ""}, Case{"wrong key", true, "guess"}}) {
        SCOPED_TRACE(c.name);
        std::string passphrase = "secret";
        int port = Listen(c.withCheck ? &passphrase : nullptr);
        Peer peer = Peer::Start({"--connect", std::to_string(port), "--passphrase", c.peerPassphrase, "--kind", "0x10"});
        ASSERT_TRUE(RunUntil([&] { return peer.Read("REFUSED", 0); }));
        EXPECT_NE(peer.Finish().find("REFUSED 1"), std::string::npos);
        ASSERT_NE(Accepted(), nullptr);
        // A server that refuses does not raise; its owner sees closed and refused.
        EXPECT_TRUE(Accepted()->errors.empty());
        EXPECT_EQ(Accepted()->Flags() & (kTransportClosed | kTransportRefused), kTransportClosed | kTransportRefused);
        // The next round's Listen overwrites listener_, so this round's socket is disposed while
        // the pointer is still known.
        USocket::Dispose(&listener_);
    }
}

// --- Every fault the peer can commit gives its error here, and the loop goes on. ---

struct FaultCase {
    // Passed to the peer as its --fault argument, and shown in the trace when a case fails.
    const char* fault;
    u32 code;            // 0: the login succeeds anyway
    const char* peerSays;  // what the peer reports, or ""
    // More peer arguments for a single case; the default lets the other rows leave it out.
    std::vector<std::string> extra = {};
};

// The owner polls only on 50 and 54, as the handshake asks; hello and refusal come in one read.
TEST_F(TransportTest, PeerHelloAndRefusalInOneReadGiveTheRefusal) {
    // Refusals 3 and 4 map crosswise to 0x40073 and 0x40072, because the number is given from the
    // refusing side and the error from the refused one.
    const FaultCase cases[] = {
        {"early-refuse-1", 0x40070, ""},
        {"early-refuse-2", 0x40071, ""},
        {"early-refuse-3", 0x40073, ""},
        {"early-refuse-4", 0x40072, ""},
    };
    for (int round = 0; round < 3; ++round) {
        for (const FaultCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.fault << " round " << round);
            Peer peer = Peer::Start({"--listen", "--fault", c.fault});
            Endpoint& e = Connect(peer.Listening(), "erin", "");
            // A close without an error ends the wait too, so such a failure shows as an empty
            // error list below instead of a timeout.
            ASSERT_TRUE(RunUntil([&] { return !e.errors.empty() || e.closed; }));
            EXPECT_EQ(e.errors, std::vector<u32>{c.code});
            EXPECT_EQ(e.Flags() & (kTransportClosed | kTransportRefused), kTransportClosed | kTransportRefused);
            e.Dispose();
            peer.Finish();
        }
    }
}

// Where the peer reports "LOGIN OK" beside a nonzero code, the handshake succeeded and the error
// comes from a later message. The other nonzero rows fail during the handshake.
TEST_F(TransportTest, PeerFaultsGiveTheirErrors) {
    // The same disagreement has two codes, one for each side. For "version0" we raise 0x40072 and
    // the peer reports our refusal as status 3; a peer that sends us refusal 3 makes us raise
    // 0x40073.
    const FaultCase cases[] = {
        {"reflected-hello", 0x40074, ""},
        {"bad-txp", 0x40071, ""},
        {"version0", 0x40072, "REFUSED 3"},
        {"version2", 0x40073, "REFUSED 4"},
        {"unknown-magic", 0x40071, "REFUSED 2"},
        {"unknown-kind", 0x40073, "REFUSED 4"},
        {"big-hello", 0x40075, ""},
        {"wrong-slice", 0x40074, ""},
        {"wrong-proof", 0x40070, ""},
        {"refuse-1", 0x40070, ""},
        {"refuse-2", 0x40071, ""},
        {"refuse-3", 0x40073, ""},  // we are too old: the peer is the more recent one
        {"refuse-4", 0x40072, ""},
        {"over-limit", 0x40075, "LOGIN OK"},
        {"zero-id", 0x40074, "LOGIN OK"},
        {"zero-type", 0x40074, "LOGIN OK"},
        {"one-byte", 0, "LOGIN OK"},
        {"extension", 0, "LOGIN OK"},
        {"long-name", 0, "LOGIN OK"},
        {"tracker", 0, "LOGIN OK", {"--kind", "0x30"}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        std::vector<std::string> args = {"--listen", "--fault", c.fault};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Peer peer = Peer::Start(args);
        Endpoint& e = Connect(peer.Listening(), "dave", "");
        if (c.code) {
            ASSERT_TRUE(RunUntil([&] { return !e.errors.empty(); }));
            EXPECT_EQ(e.errors, std::vector<u32>{c.code});
            EXPECT_TRUE(e.Flags() & kTransportClosed);
        } else {
            ASSERT_TRUE(RunUntil([&] { return e.Established() || !e.errors.empty(); }));
            EXPECT_TRUE(e.errors.empty());
            if (std::string(c.fault) == "long-name") {
                // A long name does not fail the login; the name that is kept comes out at 31
                // bytes.
                EXPECT_EQ(UTransport::GetPeerNamePtr(e.conn)->len, 31);
            }
        }
        // The loop keeps serving: the connection's closing still arrives.
        ASSERT_TRUE(RunUntil([&] { return e.closed || e.Established(); }));
        e.Dispose();
        std::string out = peer.Finish();
        // An empty peerSays is found at position 0 of any output, so those rows make no claim
        // about what the peer prints.
        EXPECT_NE(out.find(c.peerSays), std::string::npos) << out;
    }
}

// --- Messages. ---

TEST_F(TransportTest, PeerEchoesTenThousandTransactionsByteIdentical) {
    Peer peer = Peer::Start({"--listen"});
    Endpoint& e = Connect(peer.Listening(), "erin", "");
    ASSERT_TRUE(RunUntil([&] { return e.Established() || !e.errors.empty(); }));
    ASSERT_TRUE(e.errors.empty());

    // The fixed seed gives the same sizes and bytes on each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::map<u32, Bytes> outstanding;
    int sent = 0, matched = 0;
    const int total = 10000;
    auto sendOne = [&] {
        // The limit is a power of two from 1 to 262144, and the size lies below it. Drawing the
        // exponent first mixes many small messages with a few large ones: a limit of 1 gives an
        // empty message, the largest gives up to 262143 bytes.
        u32 limit = 1u << (random() % 19);
        Bytes data(random() % limit);
        for (u8& b : data) b = u8(random());
        u32 id = UTransport::Send(e.conn, 200 + u32(sent % 7), 0, data.data(), u32(data.size()));
        // The id that Send returns is what the echo will carry, so the bytes are kept under it for
        // comparison when the answer comes.
        outstanding[id] = std::move(data);
        ++sent;
    };
    e.onMessage = [&](Endpoint& self) {
        Message& m = self.received.back();
        auto it = outstanding.find(m.id);
        // An echo counts only when it is marked as a reply, its id is known and its bytes are
        // equal. The entry is erased even on a mismatch, so the wait can still end and the final
        // count shows the loss.
        if (m.reply && it != outstanding.end() && it->second == m.data) ++matched;
        if (it != outstanding.end()) outstanding.erase(it);
        // This empties the list that m refers into, so it must follow the last use of m. It also
        // keeps ten thousand payloads from piling up.
        self.received.clear();
        if (sent < total) sendOne();
    };
    // Eight messages start the exchange and each answer sends one more, so up to eight stay in
    // flight until the total is reached.
    for (int i = 0; i < 8; ++i) sendOne();
    ASSERT_TRUE(RunUntil([&] { return matched + int(e.errors.size()) >= total || (sent == total && outstanding.empty()); }, 120000));
    EXPECT_EQ(matched, total);
    EXPECT_TRUE(e.errors.empty());
    e.Dispose();
    EXPECT_NE(peer.Finish().find("ECHOED 10000"), std::string::npos);
}

TEST_F(TransportTest, PeerStreamWithA48BitLength) {
    Peer peer = Peer::Start({"--listen", "--fault", "stream48"});
    Endpoint& e = Connect(peer.Listening(), "frank", "");
    // Streams are switched on before the loop runs, so the bytes stay queued in the connection for
    // the calls below instead of being received as a message.
    e.streams = true;
    ASSERT_TRUE(RunUntil([&] { return e.Established() && UTransport::GetAvailableBytes(e.conn) >= 16 + 4096; }));
    u64 length = 0;
    u32 type, id;
    u8 reply;
    ASSERT_TRUE(UTransport::ReceiveStreamHeader(e.conn, &length, &type, &id, &reply));
    // The length is 4294971392. Cut to 32 bits it would read 4096, exactly the amount that
    // arrives, so only this check would notice a lost upper part.
    EXPECT_EQ(length, (u64(1) << 32) + 4096);
    EXPECT_EQ(type, 202u);
    u32 got = 0;
    // Only the first 4096 bytes of the announced stream are there, and the call returns what has
    // come without waiting for the rest.
    u8* piece = UTransport::ReceiveStreamChunk(e.conn, 0, &got);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(got, 4096u);
    bool same = true;
    // The peer's pattern is seven times the index, modulo 256: byte 37 is 259 - 256 = 3. The
    // results are joined into one flag so that a mismatch gives one failure, not thousands.
    for (u32 i = 0; i < got; ++i) same &= piece[i] == u8(i * 7);
    EXPECT_TRUE(same);
    // The piece belongs to the caller and goes back through UMemory.
    UMemory::Free(&piece);
    e.Dispose();
    peer.Finish();
}

TEST_F(TransportTest, ConsoleHostSwitchesKeyTextAndHeaderHook) {
    Peer peer = Peer::Start({"--listen", "--magic", "WJM", "--kind", "0x40"});
    Endpoint& e = Connect(peer.Listening(), "gina", "");
    ASSERT_TRUE(RunUntil([&] { return e.Established() || !e.errors.empty(); }));
    ASSERT_TRUE(e.errors.empty());
    const u8 data[] = "console says hi";
    // sizeof counts the terminating zero, so 16 bytes are sent and compared, not the 15 visible
    // characters.
    u32 id = UTransport::Send(e.conn, 4001, 0, data, sizeof data);
    ASSERT_TRUE(RunUntil([&] { return !e.received.empty(); }));
    EXPECT_EQ(e.received[0].id, id);
    EXPECT_EQ(e.received[0].data, Bytes(data, data + sizeof data));
    e.Dispose();
    peer.Finish();

    // Under this magic the accepted kind was 0x40. A lower kind gives the error for an older peer,
    // a higher one the error for a more recent peer.
    for (auto [kind, code] : {std::pair{"0x30", 0x40072u}, std::pair{"0x50", 0x40073u}}) {
        Peer old = Peer::Start({"--listen", "--magic", "WJM", "--kind", kind});
        Endpoint& f = Connect(old.Listening(), "gina", "");
        ASSERT_TRUE(RunUntil([&] { return !f.errors.empty(); }));
        EXPECT_EQ(f.errors, std::vector<u32>{code});
        f.Dispose();
        old.Finish();
    }
}

// --- In-process pairs: our client against our server. ---

class PairTest : public TransportTest {
protected:
    // Both point to endpoints that the fixture keeps, so a test does not delete them. They are set
    // by Open, which a test calls first.
    Endpoint* client = nullptr;
    Endpoint* server = nullptr;
    void Open() {
        std::string passphrase = "pair";
        int port = Listen(&passphrase);
        client = &Connect(port, "client", passphrase);
        // Connect also adds to the fixture's endpoints, so until the listener has accepted,
        // Accepted() still returns the client itself. The comparison rules that out.
        ASSERT_TRUE(RunUntil([&] { return client->Established() && Accepted() && Accepted() != client && Accepted()->Established(); }));
        server = Accepted();
        // The listener's endpoints echo by default; here that would mix extra replies into what
        // the tests count and compare.
        server->echo = false;
    }
};

TEST_F(PairTest, WireSizesAndIds) {
    Open();
    struct Size {
        u32 data, wire;
    };
    u32 previous = 0;
    // A message is a 16-byte header plus its data rounded up to a multiple of 16. One byte
    // therefore takes 16 + 16 = 32, sixteen bytes also 32, and seventeen 16 + 32 = 48.
    for (Size s : {Size{0, 16}, Size{1, 32}, Size{16, 32}, Size{17, 48}}) {
        Bytes data(s.data, 0x5A);
        server->streams = true;  // leave the bytes queued so they can be counted
        u32 id = UTransport::Send(client->conn, 300, 0, data.data(), s.data);
        // The first id is not assumed to have a certain value; from the second message on, each
        // must be one higher than the last.
        if (previous) {
            EXPECT_EQ(id, previous + 1);
        }
        previous = id;
        ASSERT_TRUE(RunUntil([&] { return UTransport::GetAvailableBytes(server->conn) >= s.wire; }));
        // The wait accepts more bytes than expected, so this exact check is the one that catches
        // surplus padding.
        EXPECT_EQ(UTransport::GetAvailableBytes(server->conn), s.wire);
        u32 length, type, gotId;
        u8 reply;
        const u8* got = UTransport::Receive(server->conn, &length, &type, &gotId, &reply);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(length, s.data);
        EXPECT_EQ(gotId, id);
        EXPECT_EQ(reply, 0);
        // A second Receive before Release is a protocol breach.
        try {
            UTransport::Receive(server->conn, &length, &type, &gotId, &reply);
            ADD_FAILURE() << "no error";
        } catch (const SError& error) {
            EXPECT_EQ(error.code, ErrCode::ProtocolBreach);
        }
        // The received data stays in use until Release. Only then is the message gone from the
        // queue, as the count of 0 shows, and the next round can call Receive again.
        UTransport::Release(server->conn);
        EXPECT_EQ(UTransport::GetAvailableBytes(server->conn), 0u);
    }
    // A reply carries the request's id and the reply flag.
    server->streams = false;
    // A nonzero third argument makes the message a reply to that id. The client never sent a
    // request 7, so the id is carried as given and not looked up.
    UTransport::Send(server->conn, 300, 7, nullptr, 0);
    ASSERT_TRUE(RunUntil([&] { return !client->received.empty(); }));
    EXPECT_EQ(client->received[0].id, 7u);
    EXPECT_TRUE(client->received[0].reply);
}

TEST_F(PairTest, ErrorRepliesRoundTrip) {
    Open();
    SError error;
    error.code = 0x4006b;
    error.extra = 205;
    error.tag = ModuleTag("N");
    error.line = 321;
    error.osError = 111;
    // This form carries the module tag, line and system error as well; the next call sends only
    // the code and one extra value.
    UTransport::SendErrorReplyFromError(server->conn, 9, &error);
    UTransport::SendErrorReply(server->conn, 10, 0x1000c, 17);
    ASSERT_TRUE(RunUntil([&] { return client->received.size() == 2; }));
    SError parsed;
    ASSERT_TRUE(UTransport::ParseErrorReply(client->received[0].data.data(), u32(client->received[0].data.size()), &parsed));
    EXPECT_EQ(client->received[0].type, kTransactionErrorReply);
    EXPECT_EQ(parsed.code, error.code);
    EXPECT_EQ(parsed.extra, error.extra);
    EXPECT_EQ(parsed.tag, error.tag);
    EXPECT_EQ(parsed.line, error.line);
    EXPECT_EQ(parsed.osError, error.osError);
    // parsed still holds the values of the first reply, so the tag of 0 expected below shows that
    // parsing the 8-byte form resets the fields it does not carry.
    ASSERT_TRUE(UTransport::ParseErrorReply(client->received[1].data.data(), 8, &parsed));
    EXPECT_EQ(parsed.code, 0x1000cu);
    EXPECT_EQ(parsed.extra, 17u);
    EXPECT_EQ(parsed.tag, 0u);
    const u8 odd[12] = {};
    // Twelve bytes match neither form of an error reply. The parser answers false for them and
    // raises nothing.
    EXPECT_FALSE(UTransport::ParseErrorReply(odd, 12, &parsed));
}

TEST_F(PairTest, OversizedAnnouncementClosesOnlyThatConnection) {
    Open();
    // The limit is set on the receiving side alone. The client still sends its 1001 bytes, one
    // more than the server accepts.
    UTransport::SetMaxMessageSize(server->conn, 1000);
    Bytes big(1001, 1);
    UTransport::Send(client->conn, 400, 0, big.data(), u32(big.size()));
    ASSERT_TRUE(RunUntil([&] { return !server->errors.empty(); }));
    EXPECT_EQ(server->errors, std::vector<u32>{0x40075});
    EXPECT_TRUE(UTransport::GetFlags(server->conn) & kTransportClosed);
    // The client's connection learns of the close; nothing else broke.
    ASSERT_TRUE(RunUntil([&] { return client->closed; }));
}

TEST_F(PairTest, StreamsArriveInPiecesAndWhole) {
    Open();
    server->streams = true;
    Bytes data(10000);
    // Mixing in the higher byte makes each 256-byte stretch differ: byte 0 is 0 and byte 256 is 1.
    // With the plain index, data shifted by 256 bytes would still compare equal.
    for (size_t i = 0; i < data.size(); ++i) data[i] = u8(i ^ (i >> 8));
    // The length is passed as a low and a high half. Its 10000 bytes are 625 blocks of 16, so no
    // padding follows and 16 + 10000 bytes are due at the server.
    UTransport::SendStreamHeader(client->conn, 500, 0, u32(data.size()), 0);
    UTransport::SendStreamChunk(client->conn, data.data(), u32(data.size()));
    ASSERT_TRUE(RunUntil([&] { return UTransport::GetAvailableBytes(server->conn) >= 16 + 10000 + 0; }));
    u64 length;
    u32 type, id;
    u8 reply;
    ASSERT_TRUE(UTransport::ReceiveStreamHeader(server->conn, &length, &type, &id, &reply));
    EXPECT_EQ(length, 10000u);
    ASSERT_TRUE(RunUntil([&] { return UTransport::GetAvailableBytes(server->conn) >= 10000 + 0 && UTransport::GetAvailableBytes(server->conn) % 16 == 0; }));
    u32 got = 0;
    u8* piece = UTransport::ReceiveStreamChunk(server->conn, 0, &got);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(got, 10000u);
    EXPECT_EQ(Bytes(piece, piece + got), data);
    UMemory::Free(&piece);
    EXPECT_EQ(UTransport::GetAvailableBytes(server->conn), 0u);

    try {
        // A high half of 0x10000 means a length of 2^48, the first that no longer fits in 48 bits.
        // The call raises the error itself.
        UTransport::SendStreamHeader(client->conn, 500, 0, 0, 0x10000);
        ADD_FAILURE() << "no error";
    } catch (const SError& error) {
        EXPECT_EQ(error.code, 0x40075u);
    }
}

TEST_F(TransportTest, SendingBeforeTheHandshakeIsABreachAndSetSideOnlyOnce) {
    SSocket* s = USocket::New(+[](void*, SSocket*, u32) {}, nullptr, 0, 1);
    STransportConn* c = UTransport::New(s, TC::kMagicZQW, 0x10, nullptr, 0);
    // No side has been set yet, so there has been no handshake and the connection refuses to send.
    EXPECT_EQ(ErrorCodeOf([&] { UTransport::Send(c, 5, 0, nullptr, 0); }), ErrCode::ProtocolBreach);
    UTransport::SetSide(c, 1);
    EXPECT_EQ(ErrorCodeOf([&] { UTransport::SetSide(c, 0); }), ErrCode::ProtocolBreach);
    EXPECT_EQ(ErrorCodeOf([&] { UTransport::SetKeyText(c, reinterpret_cast<const u8*>("short"), 5); }), ErrCode::InvalidValue);
    UTransport::Dispose(&c);
    // Dispose clears the caller's pointer, and the next check uses that null to show that a call
    // on no connection raises an error.
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { UTransport::GetFlags(c); }), ErrCode::InvalidObject);
    // The socket is disposed separately, after the connection that was built on it.
    USocket::Dispose(&s);
}


// --- The test server: what it logs for each thing a client does, and its faults. ---

// A 523-byte user icon (kind 1, three colours) and "Set Identity" around it, as a client sends it.
Bytes IdentityRecord(const std::string& name, size_t cut = 0) {
    const u8 head[] = {1, 2, 0, 0, 0, 255, 255, 255, 200, 30, 30};
    const size_t iconSize = 523;
    // For a three-letter name this is 28 + 523 + 3 = 554 bytes. Filling with 0x12 first leaves the
    // 512 icon bytes after its 11-byte head at that value once the header is zeroed.
    Bytes m(28 + iconSize + name.size(), 0x12);
    std::fill(m.begin(), m.begin() + 28, 0);
    // The icon size is stored high byte first: 523 is 0x020B, so the bytes are 2 and 11.
    m[12] = u8(iconSize >> 8);
    m[13] = u8(iconSize);
    m[17] = m[18] = m[19] = 255;
    m[25] = u8(name.size());
    std::copy(head, head + sizeof head, m.begin() + 28);
    std::copy(name.begin(), name.end(), m.begin() + long(28 + iconSize));
    // The cut takes bytes off the end while the length at byte 25 stays as it was. With "Bob" and
    // a cut of 2, the record claims three letters and holds one.
    m.resize(m.size() - cut);
    return m;
}

TEST_F(TransportTest, TestServerLoginIdentityInfoAndPings) {
    TestServerProcess server({"--account", "bob:secret"});
    ASSERT_GT(server.Port(), 0);
    Endpoint& e = Connect(server.Port(), "bob", "secret");
    ASSERT_TRUE(RunUntil([&] { return e.received.size() >= 2 || !e.errors.empty(); }));
    ASSERT_TRUE(e.errors.empty());
    EXPECT_TRUE(server.Has("LOGIN 1 OK", {"name=\"bob\"", "account=\"bob\""}));
    // "Server Info" then an empty "User List".
    EXPECT_EQ(e.received[0].type, 105u);
    EXPECT_EQ(e.received[0].data.size(), 76u + 11 + 18);
    EXPECT_EQ(e.received[1].type, 101u);
    EXPECT_TRUE(e.received[1].data.empty());

    const Bytes identity = IdentityRecord("Bob");
    UTransport::Send(e.conn, 100, 0, identity.data(), u32(identity.size()));
    ASSERT_TRUE(server.WaitFor("DATA 1 < ", 5000, nullptr, {"icon=523 kind=1 colours=3", "name=\"Bob\""}));
    EXPECT_TRUE(server.Has("HEX 1 < 0020 "));

    // The server's ping is answered; ours gets a pong. The identity also joins the client to the
    // server's users, so its own "User Joined" may come before, between or after them.
    const auto indexOf = [&](u32 type) {
        // The first two messages are the login's own, checked above, so the search starts after
        // them. It returns -1 while the type has not come.
        for (size_t i = 2; i < e.received.size(); ++i)
            if (e.received[i].type == type) return int(i);
        return -1;
    };
    ASSERT_TRUE(server.Command("ping 1"));
    ASSERT_TRUE(RunUntil([&] { return indexOf(108) >= 0; }));
    const u32 serverPing = e.received[size_t(indexOf(108))].id;
    // The pong is sent as a reply to the id of the server's ping, which the server then reports as
    // "answers=".
    UTransport::Send(e.conn, 109, serverPing, nullptr, 0);
    const u32 ping = UTransport::Send(e.conn, 108, 0, nullptr, 0);
    ASSERT_TRUE(RunUntil([&] { return indexOf(109) >= 0; }));
    EXPECT_EQ(e.received[size_t(indexOf(109))].id, ping);
    EXPECT_TRUE(e.received[size_t(indexOf(109))].reply);
    ASSERT_TRUE(server.WaitFor("DATA 1 < answers=" + std::to_string(serverPing)));
    // Joins may arrive at any place among the pings, so the order is left open and only the type
    // of the remaining messages is checked.
    for (size_t i = 2; i < e.received.size(); ++i) {
        if (e.received[i].type != 108 && e.received[i].type != 109) {
            EXPECT_EQ(e.received[i].type, 103u);
        }
    }
    e.Dispose();
    // front() is evaluated only if the expectation fails, which means the list has an entry to
    // show.
    EXPECT_TRUE(server.Bad().empty()) << server.Bad().front();
    EXPECT_EQ(server.Stop(), 0);
}

TEST_F(TransportTest, TestServerAccountsAndRefusals) {
    const struct {
        const char* login;
        const char* password;
        const char* setting;
        const char* why;   // null: accepted
    } rows[] = {
        {"bob", "secret", nullptr, nullptr},
        {"bob", "Secret", nullptr, "wrong password"},
        {"eve", "secret", nullptr, "no such account"},
        {"", "", nullptr, nullptr},
        {"", "", "guest=0", "no such account"},
        {"bob", "secret", "login.refuse=1", "refused by login.refuse"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.login) + "/" + row.password + " " + (row.setting ? row.setting : ""));
        std::vector<std::string> args = {"--account", "bob:secret"};
        if (row.setting) args.insert(args.end(), {"--set", row.setting});
        // Each row gets its own server, because the setting is a start argument. This also makes
        // the connection number 1 in each row's log.
        TestServerProcess server(args);
        Endpoint& e = Connect(server.Port(), row.login, row.password);
        ASSERT_TRUE(RunUntil([&] { return e.Established() || !e.errors.empty(); }));
        if (row.why) {
            // The client gets the same code whatever the reason was; the reason appears only in
            // the server's log.
            EXPECT_EQ(e.errors, std::vector<u32>{0x40070});
            EXPECT_TRUE(server.WaitFor("LOGIN 1 REFUSED", 5000, nullptr, {std::string("why=\"") + row.why + "\""}));
        } else {
            EXPECT_TRUE(e.errors.empty());
            EXPECT_TRUE(server.WaitFor("LOGIN 1 OK"));
        }
        e.Dispose();
        EXPECT_EQ(server.Stop(), 0);
    }
}

// The server's hello as each role and fault makes it, and what our side makes of it.
TEST_F(TransportTest, TestServerHelloFaults) {
    // In the rows with "REFUSED" our side turns the server down, and the log shows the status we
    // sent. In the hello.refuse row the server does the refusing, so it logs a close.
    const struct {
        std::vector<std::string> args;
        u32 code;              // 0: established
        u8 kind;
        const char* serverSays;
    } rows[] = {
        {{"--set", "hello.kind=0x10"}, 0, 0x10, "LOGIN 1 OK"},
        {{"--set", "hello.kind=0x25"}, 0x40073, 0, "REFUSED 1 status=4"},
        {{"--role", "tracker"}, 0, 0x30, "LOGIN 1 OK"},
        {{"--role", "console"}, 0, 0x40, "LOGIN 1 OK"},
        {{"--role", "console", "--set", "hello.kind=0x30"}, 0x40072, 0, "REFUSED 1 status=3"},
        {{"--role", "console", "--set", "hello.kind=0x50"}, 0x40073, 0, "REFUSED 1 status=4"},
        {{"--set", "hello.magic=ABC"}, 0x40071, 0, "REFUSED 1 status=2"},
        {{"--set", "hello.refuse=1"}, 0x40070, 0, "CLOSE 1 refused in the hello"},
        {{"--set", "bytewise=1"}, 0, 0x20, "LOGIN 1 OK"},
        {{"--set", "delay.hello=300"}, 0, 0x20, "LOGIN 1 OK"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        TestServerProcess server(row.args);
        Endpoint& e = Connect(server.Port(), "", "");
        ASSERT_TRUE(RunUntil([&] { return e.Established() || !e.errors.empty(); }));
        if (row.code) {
            EXPECT_EQ(e.errors, std::vector<u32>{row.code});
        } else {
            EXPECT_TRUE(e.errors.empty());
            EXPECT_EQ(UTransport::GetPeerKind(e.conn), row.kind);
        }
        EXPECT_TRUE(server.WaitFor(row.serverSays)) << row.serverSays;
        e.Dispose();
        EXPECT_EQ(server.Stop(), 0);
    }
}

TEST_F(TransportTest, TestServerMessageFaults) {
    TestServerProcess server({"--set", "info.size=75", "--set", "hold=1"});
    Endpoint& e = Connect(server.Port(), "", "");
    // The limit is 1048576 bytes. The message of 1048577 bytes near the end goes one past it.
    UTransport::SetMaxMessageSize(e.conn, 0x100000);
    ASSERT_TRUE(RunUntil([&] { return e.Established() || !e.errors.empty(); }));
    // Held: "Server Info", the user list, an event and a ping leave in one write, and come in order.
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=101"));
    ASSERT_TRUE(server.Command("send 1 999"));
    ASSERT_TRUE(server.Command("ping 1"));
    ASSERT_TRUE(server.Command("release 1"));
    ASSERT_TRUE(RunUntil([&] { return e.received.size() >= 4; }));
    std::vector<u32> types;
    for (const Message& m : e.received) types.push_back(m.type);
    // Comparing the whole list of types checks both the order and that nothing else arrived among
    // the held messages.
    EXPECT_EQ(types, (std::vector<u32>{105, 101, 999, 108}));
    EXPECT_EQ(e.received[0].data.size(), 75u);

    // Scripted errors answer our requests: 8 bytes, then 24.
    ASSERT_TRUE(server.Command("error 108 0x10003 once"));
    UTransport::Send(e.conn, 108, 0, nullptr, 0);
    // The first error must be in the server's log before the next is scripted, so that each of the
    // two pings meets its own script.
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=1 "));
    ASSERT_TRUE(server.Command("error 108 0x40074 long"));
    UTransport::Send(e.conn, 108, 0, nullptr, 0);
    ASSERT_TRUE(RunUntil([&] { return e.received.size() >= 6; }));
    // The four held messages take places 0 to 3, so the two error replies are at 4 and 5.
    for (size_t i : {4u, 5u}) {
        SError error;
        EXPECT_EQ(e.received[i].type, 1u);
        ASSERT_TRUE(UTransport::ParseErrorReply(e.received[i].data.data(), u32(e.received[i].data.size()), &error));
        // The extra value names the type of the request that failed, here the ping's 108.
        EXPECT_EQ(error.extra, 108u);
        EXPECT_EQ(error.code, i == 4 ? 0x10003u : 0x40074u);
        EXPECT_EQ(e.received[i].data.size(), i == 4 ? 8u : 24u);
    }

    // A record of ours that breaks its layout is a BAD line and the server's status 1.
    const Bytes cut = IdentityRecord("Bob", 2);
    UTransport::Send(e.conn, 100, 0, cut.data(), u32(cut.size()));
    ASSERT_TRUE(server.WaitFor("BAD 1 Set Identity of"));

    // Past our limit: the message ends the connection.
    ASSERT_TRUE(server.Command("send 1 999 size=1048577"));
    ASSERT_TRUE(RunUntil([&] { return !e.errors.empty(); }));
    EXPECT_EQ(e.errors, std::vector<u32>{0x40075});
    e.Dispose();
    EXPECT_EQ(server.Stop(), 1);

    // A cut in the middle of the second message: the socket closes with its error.
    TestServerProcess cutter;
    Endpoint& f = Connect(cutter.Port(), "", "");
    ASSERT_TRUE(RunUntil([&] { return f.received.size() >= 2; }));
    // Ten data bytes make a message of 16 + 16 = 32 bytes on the wire, so a cut after 20 falls
    // behind the header and inside the data.
    ASSERT_TRUE(cutter.Command("cut 1 20"));
    ASSERT_TRUE(cutter.Command("send 1 999 00112233445566778899"));
    ASSERT_TRUE(RunUntil([&] { return f.closed; }));
    // The half message is not delivered: the count stays at the two messages from the login.
    EXPECT_EQ(f.received.size(), 2u);
    // The reason is read from the socket, because the failure happened at that level and not in a
    // message of the connection.
    EXPECT_EQ(USocket::GetError(f.socket), 0x4006au);
    EXPECT_TRUE(cutter.WaitFor("CLOSE 1 cut"));
}

}  // namespace
