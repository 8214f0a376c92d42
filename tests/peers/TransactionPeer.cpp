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
#include <nettle/sha1.h>
#include <nettle/twofish.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/TransportConstants.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace TC = TransportConstants;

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
std::mt19937 gRandom;

[[noreturn]] void Fail(const std::string& why) {
    printf("FAIL %s\n", why.c_str());
    fflush(stdout);
    exit(1);
}

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint32_t Get32LE(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

std::vector<uint8_t>* gCollect = nullptr;   // while set, writes gather here for one write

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
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// --- Protocol pieces, from the protocol's description. ---

const uint8_t* KeyText() {
    return reinterpret_cast<const uint8_t*>(opt.magic == TC::kMagicWJM ? TC::kConsoleKeyText : TC::kServerKeyText);
}
uint32_t KeyTextLength() { return opt.magic == TC::kMagicWJM ? TC::kConsoleKeyTextLength : TC::kServerKeyTextLength; }
const TC::SHeaderTransform& HeaderTransform() {
    return opt.magic == TC::kMagicWJM ? TC::kConsoleBlockTransform : TC::kClientHeaderTransform;
}

void Scramble(uint8_t* m, size_t size) {
    uint32_t x = Get32(m);
    for (size_t at = 4; at + 4 <= size; at += 4) {
        x = 2 * x + TC::kScrambleQ;
        Put32(m + at, Get32(m + at) ^ x);
    }
}

void PassphraseKey(const std::string& text, uint8_t key[32]) {
    if (text.empty()) {
        memcpy(key, TC::kEmptyPassphraseKey, 32);
        return;
    }
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    sha1_digest(&sha, 20, key);
    memcpy(key + 20, key, 8);
    uint32_t h = 1;
    for (unsigned char c : text) h = (h * 16777619u) ^ c;
    Put32(key + 28, h);
}

struct Cipher {
    twofish_ctx ctx;
    void Key(const uint8_t key[32]) { twofish_set_key(&ctx, 32, key); }
    void Encrypt(uint8_t* p, size_t n) { twofish_encrypt(&ctx, n, p, p); }
    void Decrypt(uint8_t* p, size_t n) { twofish_decrypt(&ctx, n, p, p); }
} gCipher;
uint8_t gKey[32];

void Proof(const uint8_t nonce[12], uint8_t out[20]) {
    uint8_t in[44];
    const uint8_t* k = gKey;
    memcpy(in, k, 4);
    memcpy(in + 4, nonce, 4);
    memcpy(in + 8, k + 4, 8);
    memcpy(in + 16, nonce + 4, 4);
    memcpy(in + 20, k + 12, 8);
    memcpy(in + 28, nonce + 8, 4);
    memcpy(in + 32, k + 20, 12);
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, 44, in);
    sha1_digest(&sha, 20, out);
    gCipher.Encrypt(out, 16);
}

uint32_t Rotl(uint32_t v, int n) { return n ? (v << n) | (v >> (32 - n)) : v; }
uint32_t Rotr(uint32_t v, int n) { return n ? (v >> n) | (v << (32 - n)) : v; }

void HeaderHook(uint8_t h[16], bool forward) {
    const TC::SHeaderTransform& t = HeaderTransform();
    uint32_t in[4], out[4];
    for (int i = 0; i < 4; ++i) in[i] = Get32(h + 4 * i);
    for (int j = 0; j < 4; ++j) {
        if (forward) out[j] = Rotl(in[t.source[j]], t.rotate[j]) ^ t.mask[j];
        else out[t.source[j]] = Rotr(in[j] ^ t.mask[j], t.rotate[j]);
    }
    for (int i = 0; i < 4; ++i) Put32(h + 4 * i, out[i]);
}

struct Hello {
    uint8_t version;
    uint8_t kind;
    uint32_t magic;
    uint16_t asked;
    uint8_t nonce[12];
    std::string name;
    Bytes raw;  // as received, scrambled
};

uint8_t gOwnNonce[12];
uint16_t gAskedOffset;

void SendHello() {
    uint32_t r = gRandom();
    gAskedOffset = uint16_t(r % (KeyTextLength() - 19));
    std::string name = opt.fault == "long-name" ? std::string(40, 'L') : opt.name;
    uint8_t extA = opt.fault == "extension" ? 3 : 0;
    uint16_t extB = opt.fault == "extension" ? 5 : 0;
    if (opt.fault == "big-hello") extB = 2049;
    size_t size = (36 + extA + extB + name.size() + 3) & ~size_t(3);
    Bytes m(size, 0);
    Put32(&m[0], r);
    Put32(&m[4], opt.fault == "bad-txp" ? 0x25545851 : TC::kMagicTXP);
    uint32_t magic = opt.magic;
    if (opt.fault == "unknown-magic") magic = 0x25414243;
    Put32(&m[8], magic);
    m[12] = opt.fault == "version0" ? 0 : opt.fault == "version2" ? 2 : 1;
    m[13] = opt.fault == "unknown-kind" ? 0x50 : opt.kind;
    m[14] = extA;
    m[15] = uint8_t(name.size());
    m[20] = uint8_t(extB >> 8);
    m[21] = uint8_t(extB);
    m[22] = uint8_t(gAskedOffset >> 8);
    m[23] = uint8_t(gAskedOffset);
    memcpy(&m[24], gOwnNonce, 12);
    for (size_t i = 0; i < size_t(extA) + extB && 36 + i < size; ++i) m[36 + i] = 0xEE;
    if (36 + extA + extB + name.size() <= size) memcpy(&m[36 + extA + extB], name.data(), name.size());
    Scramble(m.data(), size);
    WriteAll(m.data(), size);
}

bool ReadHello(Hello& h) {
    uint8_t head[36];
    if (!ReadAll(head, 36)) return false;
    h.raw.assign(head, head + 36);
    Scramble(head, 36);
    if (Get32(head + 4) != TC::kMagicTXP) Fail("peer hello is not %TXP");
    h.magic = Get32(head + 8);
    h.version = head[12];
    h.kind = head[13];
    size_t size = (36 + head[14] + (size_t(head[20]) << 8 | head[21]) + head[15] + 3) & ~size_t(3);
    h.asked = uint16_t(head[22] << 8 | head[23]);
    memcpy(h.nonce, head + 24, 12);
    Bytes rest(size - 36);
    if (!ReadAll(rest.data(), rest.size())) return false;
    h.raw.insert(h.raw.end(), rest.begin(), rest.end());
    Bytes plain = h.raw;
    Scramble(plain.data(), plain.size());
    size_t nameAt = 36 + head[14] + (size_t(head[20]) << 8 | head[21]);
    h.name.assign(reinterpret_cast<char*>(&plain[nameAt]), head[15]);
    return true;
}

void SendAuth(uint8_t status, const Hello& peer) {
    uint8_t m[44] = {};
    if (status == 16) {
        Proof(peer.nonce, m);
        if (opt.fault == "wrong-proof") m[3] ^= 1;
        if (peer.asked + 20u <= KeyTextLength()) memcpy(m + 20, KeyText() + peer.asked, 20);
        if (opt.fault == "wrong-slice") m[25] ^= 1;
    } else {
        Put32(m, Get32LE(peer.nonce + 4) ^ TC::kRefusalMask);
    }
    m[40] = status;
    Scramble(m, 44);
    WriteAll(m, 44);
}

bool ReadAuth(uint8_t m[44]) {
    if (!ReadAll(m, 44)) return false;
    Scramble(m, 44);
    return true;
}

// --- Messages. ---

struct Message {
    uint32_t id, type;
    bool reply;
    Bytes data;
};

uint32_t gLastId;

void SendMessage(uint32_t type, uint32_t replyTo, const Bytes& data, uint32_t lengthOverride = 0xFFFFFFFF,
                 uint16_t high = 0) {
    uint32_t id = replyTo ? replyTo : ++gLastId ? gLastId : ++gLastId;
    size_t padded = (data.size() + 15) & ~size_t(15);
    Bytes m(16 + padded);
    Put32(&m[0], opt.fault == "zero-id" ? 0 : id);
    Put32(&m[4], opt.fault == "zero-type" ? 0 : type);
    m[9] = replyTo ? 1 : 0;
    m[10] = uint8_t(high >> 8);
    m[11] = uint8_t(high);
    Put32(&m[12], lengthOverride != 0xFFFFFFFF ? lengthOverride : uint32_t(data.size()));
    HeaderHook(&m[0], true);
    if (padded) {
        uint32_t pad = id * 1103515245u + 12345u;
        for (int i = 0; i < 16; ++i) m[m.size() - 16 + size_t(i)] = uint8_t(pad >> (8 * (i % 4)));
        memcpy(&m[16], data.data(), data.size());
    }
    gCipher.Encrypt(m.data(), m.size());
    WriteAll(m.data(), m.size());
}

bool ReadMessage(Message& msg) {
    uint8_t h[16];
    if (!ReadAll(h, 16)) return false;
    gCipher.Decrypt(h, 16);
    HeaderHook(h, false);
    msg.id = Get32(h);
    msg.type = Get32(h + 4);
    msg.reply = h[9] & 1;
    if (h[10] || h[11]) Fail("peer sent a stream");
    uint32_t length = Get32(h + 12);
    if (length > 0x1000000) Fail("peer message too long");
    size_t padded = (size_t(length) + 15) & ~size_t(15);
    msg.data.resize(padded);
    if (!ReadAll(msg.data.data(), padded)) return false;
    gCipher.Decrypt(msg.data.data(), padded);
    msg.data.resize(length);
    return true;
}

// After a login: misbehave as asked, else echo every request back as a reply.
void ServeMessages() {
    if (opt.fault == "over-limit") {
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
        h[11] = 1;
        Put32(h + 12, 4096);
        HeaderHook(h, true);
        gCipher.Encrypt(h, 16);
        WriteAll(h, 16);
        gCipher.Encrypt(piece.data(), piece.size());
        WriteAll(piece.data(), piece.size());
    }
    Message msg;
    int echoed = 0;
    while (ReadMessage(msg)) {
        if (msg.reply) continue;
        SendMessage(msg.type, msg.id, msg.data);
        ++echoed;
    }
    printf("ECHOED %d\n", echoed);
}

// As a client: send requests of random sizes and check each reply is the same bytes.
void RunClientEcho() {
    std::mt19937 sizes(opt.seed);
    for (int i = 0; i < opt.count; ++i) {
        uint32_t limit = 1u << (sizes() % 19);
        Bytes data(std::min<uint32_t>(sizes() % limit, opt.maxData));
        for (auto& b : data) b = uint8_t(sizes());
        SendMessage(100 + uint32_t(i % 50), 0, data);
        uint32_t id = gLastId;
        Message reply;
        if (!ReadMessage(reply)) Fail("connection ended during echo");
        if (!reply.reply || reply.id != id || reply.data != data) Fail("echo differs at " + std::to_string(i));
    }
    printf("ECHO OK %d\n", opt.count);
}

void RunServer() {
    Hello peer;
    if (!ReadHello(peer)) Fail("no hello");
    if (opt.fault == "reflected-hello") {
        WriteAll(peer.raw.data(), peer.raw.size());
        uint8_t m[44];
        while (ReadAll(m, 1)) {
        }
        return;
    }
    if (opt.fault.rfind("early-refuse-", 0) == 0) {
        // The hello and the refusal leave in one write, so they arrive in one read.
        std::vector<uint8_t> both;
        gCollect = &both;
        SendHello();
        SendAuth(uint8_t(atoi(opt.fault.c_str() + 13)), peer);
        gCollect = nullptr;
        WriteAll(both.data(), both.size());
        uint8_t m[44];
        while (ReadAll(m, 1)) {
        }
        return;
    }
    SendHello();
    uint8_t auth[44];
    if (!ReadAuth(auth)) {
        printf("CLOSED\n");
        return;
    }
    if (auth[40] != 16) {
        printf("REFUSED %d\n", auth[40]);
        return;
    }
    if (opt.fault.rfind("refuse-", 0) == 0) {
        SendAuth(uint8_t(atoi(opt.fault.c_str() + 7)), peer);
        return;
    }
    uint8_t expected[20];
    Proof(gOwnNonce, expected);
    bool sliceOk = gAskedOffset + 20u <= KeyTextLength() && memcmp(auth + 20, KeyText() + gAskedOffset, 20) == 0;
    if (!sliceOk || memcmp(expected, auth, 20) != 0) {
        SendAuth(1, peer);
        printf("REFUSED-LOGIN %s\n", peer.name.c_str());
        return;
    }
    SendAuth(16, peer);
    printf("LOGIN OK %s\n", peer.name.c_str());
    fflush(stdout);
    ServeMessages();
}

void RunClient() {
    SendHello();
    Hello peer;
    if (!ReadHello(peer)) Fail("no hello");
    if (peer.version != 1) Fail("peer version");
    SendAuth(16, peer);
    uint8_t auth[44];
    if (!ReadAuth(auth)) Fail("no authentication");
    if (auth[40] != 16) {
        printf("REFUSED %d\n", auth[40]);
        return;
    }
    uint8_t expected[20];
    Proof(gOwnNonce, expected);
    if (memcmp(expected, auth, 20) != 0) Fail("server proof");
    if (memcmp(auth + 20, KeyText() + gAskedOffset, 20) != 0) Fail("server slice");
    printf("LOGIN OK %s\n", peer.name.c_str());
    fflush(stdout);
    RunClientEcho();
}

uint32_t ParseMagic(const char* s) {
    std::string t = std::string("%") + s;
    if (t.size() != 4) Fail("magic needs three letters");
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) Fail("missing value for " + a);
            return argv[++i];
        };
        if (a == "--listen") opt.listen = true;
        else if (a == "--connect") opt.port = atoi(next());
        else if (a == "--magic") opt.magic = ParseMagic(next());
        else if (a == "--kind") opt.kind = uint8_t(strtoul(next(), nullptr, 0));
        else if (a == "--name") opt.name = next();
        else if (a == "--passphrase") opt.passphrase = next();
        else if (a == "--fault") opt.fault = next();
        else if (a == "--count") opt.count = atoi(next());
        else if (a == "--max") opt.maxData = uint32_t(strtoul(next(), nullptr, 0));
        else if (a == "--seed") opt.seed = uint32_t(strtoul(next(), nullptr, 0));
        else Fail("unknown argument " + a);
    }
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
        if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 1) != 0) Fail("listen");
        socklen_t len = sizeof a;
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        printf("PORT %d\n", ntohs(a.sin_port));
        fflush(stdout);
        gFd = accept(l, nullptr, nullptr);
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
    setsockopt(gFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (opt.listen) RunServer();
    else RunClient();
    fflush(stdout);
    close(gFd);
    return 0;
}
