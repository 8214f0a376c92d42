// An independent peer of the transaction protocol for tests: it plays server, tracker, console
// host or client over real TCP on 127.0.0.1, and can misbehave on purpose. It shares nothing with
// the client but the protocol constants; its cipher and digest come from nettle.
//
//   transaction_peer --listen | --connect PORT
//                    [--magic ZQW|WJM|XXXX] [--kind N] [--name NAME] [--passphrase TEXT]
//                    [--fault NAME] [--count N] [--max N] [--seed N]
//
// A listening peer prints "PORT n" first. Results are printed one per line: "LOGIN OK",
// "REFUSED n", "ECHO OK n", "FAIL why". It exits 0 when the scenario ran as asked.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "peers/PeerProtocol.h"

namespace {

using namespace peerproto;

// Filled once by main and only read afterwards. An empty fault means the peer behaves honestly;
// otherwise the code compares the text at the point where it should deviate. count matters only to
// the client's echo run.
struct Options {
    bool listen = false;
    int port = 0;
    uint32_t magic = TC::kMagicZQW;
    uint8_t kind = 0x20;
    std::string name = "peer";
    std::string passphrase;
    std::string fault;
    int count = 0;
    uint32_t maxData = 0x40000;
    uint32_t seed = 1;
} opt;

int gFd = -1;
// Seeded in main from the seed and the process id, so nonces and message ids differ between runs
// even with the same --seed.
std::mt19937 gRandom;

[[noreturn]] void Fail(const std::string& why) {
    printf("FAIL %s\n", why.c_str());
    fflush(stdout);
    exit(1);
}

std::vector<uint8_t>* gCollect = nullptr;   // while set, writes gather here for one write

// Loops because write may take fewer bytes than offered. With the one-byte fault each byte is its
// own write with a pause after it, so the receiver must cope with split messages.
void WriteAll(const uint8_t* p, size_t n) {
    if (gCollect) {
        gCollect->insert(gCollect->end(), p, p + n);
        return;
    }
    bool slow = opt.fault == "one-byte";
    while (n) {
        ssize_t w = write(gFd, p, slow ? 1 : n);
        if (w <= 0) Fail("write");
        if (slow) usleep(500);
        p += w;
        n -= size_t(w);
    }
}

// Reads exactly n bytes; false at end of stream.
bool ReadAll(uint8_t* p, size_t n) {
    while (n) {
        ssize_t r = read(gFd, p, n);
        // A read error counts as the end of the stream too, and so does an end in the middle of
        // the n bytes. Asking for zero bytes succeeds without a read.
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// --- The handshake, through the shared peer protocol. ---

Cipher gCipher;
uint8_t gKey[32];
uint8_t gOwnNonce[12];
// Set by SendHello and needed later by SliceMatches, so the hello must be sent before the other
// side's authentication is judged.
uint16_t gAskedOffset;

Flavour OwnFlavour() { return FlavourOf(opt.magic); }

void SendHello() {
    Hello h;
    h.random = gRandom();
    // The largest offset is keyTextLength - 20, so twenty bytes from it still end inside the text.
    // With a length of 100 the offsets run from 0 to 80, and 80 + 19 is the last index, 99.
    gAskedOffset = uint16_t(h.random % (OwnFlavour().keyTextLength - 19));
    h.asked = gAskedOffset;
    h.name = opt.fault == "long-name" ? std::string(40, 'L') : opt.name;
    h.extensionA = opt.fault == "extension" ? 3 : 0;
    h.extensionB = opt.fault == "extension" ? 5 : 0;
    if (opt.fault == "big-hello") h.extensionB = 2049;
    if (opt.fault == "bad-txp") h.txp = 0x25545851;
    h.magic = opt.fault == "unknown-magic" ? 0x25414243 : opt.magic;
    h.version = opt.fault == "version0" ? 0 : opt.fault == "version2" ? 2 : 1;
    h.kind = opt.fault == "unknown-kind" ? 0x50 : opt.kind;
    std::memcpy(h.nonce, gOwnNonce, 12);
    Bytes m = BuildHello(h);
    WriteAll(m.data(), m.size());
}

struct ReceivedHello {
    Hello hello;
    Bytes raw;  // as received, scrambled
};

// Reads in two steps because the fixed part is what tells the full size. False means the stream
// ended; a hello that arrives whole but does not parse ends the process through Fail.
bool ReadHello(ReceivedHello& h) {
    uint8_t head[kHelloFixed];
    if (!ReadAll(head, kHelloFixed)) return false;
    h.raw.assign(head, head + kHelloFixed);
    h.raw.resize(HelloSize(head));
    if (!ReadAll(h.raw.data() + kHelloFixed, h.raw.size() - kHelloFixed)) return false;
    if (!ParseHello(h.raw.data(), h.raw.size(), &h.hello)) Fail("peer hello is not %TXP");
    return true;
}

void SendAuth(uint8_t status, const Hello& peer) {
    Bytes m = BuildAuth(status, gCipher, gKey, peer, OwnFlavour());
    // Only an accepting authentication is damaged. The first Scramble lays the plain bytes open,
    // one bit is flipped, and the second Scramble restores the wire form, so everything but that
    // bit stays valid.
    if (status == kStatusAccepted && (opt.fault == "wrong-proof" || opt.fault == "wrong-slice")) {
        Scramble(m.data(), m.size());
        if (opt.fault == "wrong-proof") m[3] ^= 1;
        else m[25] ^= 1;
        Scramble(m.data(), m.size());
    }
    WriteAll(m.data(), m.size());
}

// Checks nothing itself: callers look at the status first, then at the proof and the slice.
bool ReadAuth(Auth& a) {
    uint8_t m[kAuthSize];
    if (!ReadAll(m, kAuthSize)) return false;
    a = ParseAuth(m);
    return true;
}

// --- Messages. ---

struct Message {
    uint32_t id, type;
    bool reply;
    Bytes data;
};

uint32_t gLastId;

// A non-zero replyTo makes the message a reply. lengthOverride changes only the length announced
// in the header, not the bytes sent; its default 0xFFFFFFFF stands for the real size.
void SendMessage(uint32_t type, uint32_t replyTo, const Bytes& data, uint32_t lengthOverride = 0xFFFFFFFF,
                 uint16_t high = 0) {
    Header h;
    // A reply carries its request's id. A new request takes the next id and skips zero on
    // wrap-around: after 0xFFFFFFFF the first increment gives 0, so the second gives 1.
    h.id = replyTo ? replyTo : ++gLastId ? gLastId : ++gLastId;
    if (opt.fault == "zero-id") h.id = 0;
    h.type = opt.fault == "zero-type" ? 0 : type;
    h.reply = replyTo != 0;
    h.high = high;
    h.length = lengthOverride != 0xFFFFFFFF ? lengthOverride : uint32_t(data.size());
    Bytes m = EncodeMessage(gCipher, OwnFlavour(), h, data.data(), data.size());
    WriteAll(m.data(), m.size());
}

bool ReadMessage(Message& msg) {
    uint8_t h[16];
    if (!ReadAll(h, 16)) return false;
    Header head = DecodeHeader(gCipher, OwnFlavour(), h);
    msg.id = head.id;
    msg.type = head.type;
    msg.reply = head.reply;
    if (head.high) Fail("peer sent a stream");
    // Checked before the buffer is sized, so a garbled header cannot ask for a huge allocation.
    // Exactly 0x1000000 bytes still pass.
    if (head.length > 0x1000000) Fail("peer message too long");
    size_t padded = Padded(head.length);
    msg.data.resize(padded);
    if (!ReadAll(msg.data.data(), padded)) return false;
    gCipher.Decrypt(msg.data.data(), padded);
    // The padding has to be read and decrypted along with the data, and is cut off only here.
    msg.data.resize(head.length);
    return true;
}

// After a login: misbehave as asked, else echo every request back as a reply.
void ServeMessages() {
    if (opt.fault == "over-limit") {
        // Announces one byte more than the limit but sends only 16 bytes of data, so the receiver
        // has to judge by the header alone.
        SendMessage(300, 0, Bytes(16, 1), opt.maxData + 1);
        return;
    }
    if (opt.fault == "zero-id" || opt.fault == "zero-type") {
        SendMessage(300, 0, Bytes(5, 2));
        return;
    }
    if (opt.fault == "stream48") {
        // 2^32 + 4096 bytes announced; the first 4096 sent.
        Bytes piece(4096);
        for (size_t i = 0; i < piece.size(); ++i) piece[i] = uint8_t(i * 7);
        uint8_t h[16] = {};
        Put32(h, ++gLastId);
        Put32(h + 4, 202);
        // The length's upper 16 bits sit just before its lower 32, so a 1 here adds 2^32 to the
        // 4096 below. Unlike the two faults above, this one goes on to the echo loop.
        h[11] = 1;
        Put32(h + 12, 4096);
        HeaderHook(*OwnFlavour().transform, h, true);
        gCipher.Encrypt(h, 16);
        WriteAll(h, 16);
        gCipher.Encrypt(piece.data(), piece.size());
        WriteAll(piece.data(), piece.size());
    }
    Message msg;
    int echoed = 0;
    // Runs until the other side closes the connection. Incoming replies are neither answered nor
    // counted, since answering them could bounce messages back and forth without end.
    while (ReadMessage(msg)) {
        if (msg.reply) continue;
        SendMessage(msg.type, msg.id, msg.data);
        ++echoed;
    }
    printf("ECHOED %d\n", echoed);
}

// As a client: send requests of random sizes and check each reply is the same bytes.
void RunClientEcho() {
    // A generator of its own, seeded with --seed alone, so sizes and contents repeat exactly from
    // run to run.
    std::mt19937 sizes(opt.seed);
    for (int i = 0; i < opt.count; ++i) {
        // Picks a power of two from 1 to 262144 first, then a size below it, so small messages
        // come up often. A limit of 1 always gives an empty message.
        uint32_t limit = 1u << (sizes() % 19);
        Bytes data(std::min<uint32_t>(sizes() % limit, opt.maxData));
        for (auto& b : data) b = uint8_t(sizes());
        SendMessage(100 + uint32_t(i % 50), 0, data);
        // SendMessage has just left the request's id here. One request is open at a time, so the
        // very next message must be its reply.
        uint32_t id = gLastId;
        Message reply;
        if (!ReadMessage(reply)) Fail("connection ended during echo");
        if (!reply.reply || reply.id != id || reply.data != data) Fail("echo differs at " + std::to_string(i));
    }
    printf("ECHO OK %d\n", opt.count);
}

void RunServer() {
    ReceivedHello peer;
    if (!ReadHello(peer)) Fail("no hello");
    if (opt.fault == "reflected-hello") {
        WriteAll(peer.raw.data(), peer.raw.size());
        uint8_t m[44];
        // Reads until the other side closes. Closing with unread bytes pending can make TCP reset
        // the connection and lose what was just sent.
        while (ReadAll(m, 1)) {
        }
        return;
    }
    if (opt.fault.rfind("early-refuse-", 0) == 0) {
        // The hello and the refusal leave in one write, so they arrive in one read.
        std::vector<uint8_t> both;
        gCollect = &both;
        SendHello();
        // The status is the number after the 13-character prefix: "early-refuse-3" sends status 3.
        SendAuth(uint8_t(atoi(opt.fault.c_str() + 13)), peer.hello);
        // Must be cleared before the write below, or WriteAll would append the buffer to itself
        // instead of sending it.
        gCollect = nullptr;
        WriteAll(both.data(), both.size());
        uint8_t m[44];
        while (ReadAll(m, 1)) {
        }
        return;
    }
    SendHello();
    Auth auth;
    if (!ReadAuth(auth)) {
        printf("CLOSED\n");
        return;
    }
    if (auth.status != kStatusAccepted) {
        printf("REFUSED %d\n", auth.status);
        return;
    }
    // Unlike the early form, this refusal comes only after the client's own authentication has
    // been read and found accepting.
    if (opt.fault.rfind("refuse-", 0) == 0) {
        SendAuth(uint8_t(atoi(opt.fault.c_str() + 7)), peer.hello);
        return;
    }
    uint8_t expected[20];
    // Works out the proof the client should have given for this side's nonce. A different
    // passphrase gives a different key and ends in the refusal below, which is a printed result
    // and still exits with 0.
    Proof(gCipher, gKey, gOwnNonce, expected);
    if (!SliceMatches(auth, gAskedOffset, OwnFlavour()) || memcmp(expected, auth.proof, 20) != 0) {
        SendAuth(kStatusRefused, peer.hello);
        printf("REFUSED-LOGIN %s\n", peer.hello.name.c_str());
        return;
    }
    SendAuth(kStatusAccepted, peer.hello);
    printf("LOGIN OK %s\n", peer.hello.name.c_str());
    fflush(stdout);
    ServeMessages();
}

void RunClient() {
    SendHello();
    ReceivedHello peer;
    if (!ReadHello(peer)) Fail("no hello");
    if (peer.hello.version != 1) Fail("peer version");
    // Sent before the server has proved anything, because the server's side waits for this message
    // before it answers; waiting here first would leave both sides stuck.
    SendAuth(kStatusAccepted, peer.hello);
    Auth auth;
    if (!ReadAuth(auth)) Fail("no authentication");
    // Checked before the proof, so a refusal is reported as such and not as a bad proof.
    if (auth.status != kStatusAccepted) {
        printf("REFUSED %d\n", auth.status);
        return;
    }
    uint8_t expected[20];
    Proof(gCipher, gKey, gOwnNonce, expected);
    if (memcmp(expected, auth.proof, 20) != 0) Fail("server proof");
    if (!SliceMatches(auth, gAskedOffset, OwnFlavour())) Fail("server slice");
    printf("LOGIN OK %s\n", peer.hello.name.c_str());
    fflush(stdout);
    RunClientEcho();
}

uint32_t MagicOption(const char* s) {
    uint32_t m = ParseMagic(s);
    if (m == 0) Fail("magic needs three letters");
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i past the value, so the loop does not take it for an option. Values read with
        // strtoul in base 0 may be decimal or hex, such as 32 or 0x20.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) Fail("missing value for " + a);
            return argv[++i];
        };
        if (a == "--listen") opt.listen = true;
        else if (a == "--connect") opt.port = atoi(next());
        else if (a == "--magic") opt.magic = MagicOption(next());
        else if (a == "--kind") opt.kind = uint8_t(strtoul(next(), nullptr, 0));
        else if (a == "--name") opt.name = next();
        else if (a == "--passphrase") opt.passphrase = next();
        else if (a == "--fault") opt.fault = next();
        else if (a == "--count") opt.count = atoi(next());
        else if (a == "--max") opt.maxData = uint32_t(strtoul(next(), nullptr, 0));
        else if (a == "--seed") opt.seed = uint32_t(strtoul(next(), nullptr, 0));
        else Fail("unknown argument " + a);
    }
    // Has to follow the option loop, which sets the seed, and come before the nonce and the first
    // message id are drawn.
    gRandom.seed(opt.seed * 7919u + uint32_t(getpid()));
    for (auto& b : gOwnNonce) b = uint8_t(gRandom());
    gLastId = gRandom();
    PassphraseKey(opt.passphrase, gKey);
    gCipher.Key(gKey);

    if (opt.listen) {
        int l = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left at zero, so the system picks a free one; getsockname then tells which.
        if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 1) != 0) Fail("listen");
        socklen_t len = sizeof a;
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        printf("PORT %d\n", ntohs(a.sin_port));
        // Output to a pipe is held back until flushed, and a test waiting for the port could not
        // connect without it.
        fflush(stdout);
        gFd = accept(l, nullptr, nullptr);
        // One connection is served per run, so the listening socket is no longer needed.
        close(l);
        if (gFd < 0) Fail("accept");
    } else {
        gFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(opt.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(gFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Fail("connect");
    }
    int one = 1;
    // Without this, TCP may join small writes into one segment, which would undo the one-byte
    // fault.
    setsockopt(gFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (opt.listen) RunServer();
    else RunClient();
    fflush(stdout);
    close(gFd);
    return 0;
}
