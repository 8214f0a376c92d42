/*
 * Builds and reads the records two peers exchange, working only on byte buffers. A hello is filled
 * field by field and scrambled last; its receiver takes the whole size from the first 36 bytes,
 * then unscrambles a copy and parses it. The authentication record answers a parsed hello, using
 * its nonce and asked offset. Messages pass through the flavour's header transform and then the
 * cipher, and in reverse when received, so both sides need the same key and flavour.
 */
#include "peers/PeerProtocol.h"

#include <nettle/sha1.h>

#include <cstdio>
#include <cstring>

namespace peerproto {

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Get32LE(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

std::string Hex(const uint8_t* p, size_t n) {
    std::string out;
    out.reserve(n * 3);
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        out += b;
    }
    return out;
}

std::string MagicText(uint32_t magic) {
    std::string s;
    for (int i = 3; i >= 0; --i) {
        const char c = char(magic >> (8 * i));
        // Space and the control bytes fail this test, and so do bytes from 0x80 up whether char is
        // signed or not; one such byte turns the whole result into hex.
        if (c < 0x21 || c > 0x7e) {
            char b[16];
            std::snprintf(b, sizeof b, "0x%08x", magic);
            return b;
        }
        s += c;
    }
    return s;
}

uint32_t ParseMagic(const std::string& text) {
    const std::string t = !text.empty() && text[0] == '%' ? text : "%" + text;
    if (t.size() != 4) return 0;
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint8_t(t[3]);
}

Flavour FlavourOf(uint32_t magic) {
    if (magic == TC::kMagicWJM)
        return {reinterpret_cast<const uint8_t*>(TC::kConsoleKeyText), TC::kConsoleKeyTextLength,
                &TC::kConsoleBlockTransform};
    return {reinterpret_cast<const uint8_t*>(TC::kServerKeyText), TC::kServerKeyTextLength,
            &TC::kClientHeaderTransform};
}

// The first word stays as it is, since the other side needs it as the seed. Each later word
// depends only on that seed and its position, so a prefix can be unscrambled alone. A tail under 4
// bytes is left untouched, and m must hold at least 4 bytes.
void Scramble(uint8_t* m, size_t size) {
    uint32_t x = Get32(m);
    for (size_t at = 4; at + 4 <= size; at += 4) {
        x = 2 * x + TC::kScrambleQ;
        Put32(m + at, Get32(m + at) ^ x);
    }
}

void PassphraseKey(const std::string& text, uint8_t key[32]) {
    if (text.empty()) {
        std::memcpy(key, TC::kEmptyPassphraseKey, 32);
        return;
    }
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    sha1_digest(&sha, 20, key);
    // The digest fills bytes 0 to 19; its first 8 bytes again fill 20 to 27, and the hash below
    // takes 28 to 31. For "a" that hash is 0x01000193 ^ 0x61 = 0x010001F2.
    std::memcpy(key + 20, key, 8);
    uint32_t h = 1;
    for (unsigned char c : text) h = (h * 16777619u) ^ c;
    Put32(key + 28, h);
}

namespace {
// A rotation by 0 returns early because shifting a 32-bit value by 32 is undefined.
uint32_t Rotl(uint32_t v, int n) { return n ? (v << n) | (v >> (32 - n)) : v; }
uint32_t Rotr(uint32_t v, int n) { return n ? (v >> n) | (v << (32 - n)) : v; }
}  // namespace

void HeaderHook(const TC::SHeaderTransform& t, uint8_t h[16], bool forward) {
    uint32_t in[4], out[4];
    for (int i = 0; i < 4; ++i) in[i] = Get32(h + 4 * i);
    // The inverse takes off the mask first, then the rotation, and puts the word back where it
    // came from. It fills out completely only if source names each of the four words once.
    for (int j = 0; j < 4; ++j) {
        if (forward) out[j] = Rotl(in[t.source[j]], t.rotate[j]) ^ t.mask[j];
        else out[t.source[j]] = Rotr(in[j] ^ t.mask[j], t.rotate[j]);
    }
    for (int i = 0; i < 4; ++i) Put32(h + 4 * i, out[i]);
}

void Cipher::Key(const uint8_t key[32]) { twofish_set_key(&ctx, 32, key); }
void Cipher::Encrypt(uint8_t* p, size_t n) const { twofish_encrypt(&ctx, n, p, p); }
void Cipher::Decrypt(uint8_t* p, size_t n) const { twofish_decrypt(&ctx, n, p, p); }

// The last 4 digest bytes stay unencrypted, as only one 16-byte block is enciphered. The pieces
// add up to 4 + 4 + 8 + 4 + 8 + 4 + 12 = 44 bytes, which uses all 32 of the key and all 12 of the
// nonce.
void Proof(const Cipher& cipher, const uint8_t key[32], const uint8_t nonce[12], uint8_t out[20]) {
    uint8_t in[44];
    std::memcpy(in, key, 4);
    std::memcpy(in + 4, nonce, 4);
    std::memcpy(in + 8, key + 4, 8);
    std::memcpy(in + 16, nonce + 4, 4);
    std::memcpy(in + 20, key + 12, 8);
    std::memcpy(in + 28, nonce + 8, 4);
    std::memcpy(in + 32, key + 20, 12);
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, 44, in);
    sha1_digest(&sha, 20, out);
    cipher.Encrypt(out, 16);
}

Bytes BuildHello(const Hello& h) {
    // Rounded up to a multiple of 4, so a hello without extensions and with a 3-letter name takes
    // 36 + 3 = 39, hence 40 bytes. HelloSize must use the same formula.
    const size_t size = (kHelloFixed + h.extensionA + h.extensionB + h.name.size() + 3) & ~size_t(3);
    Bytes m(size, 0);
    Put32(&m[0], h.random);
    Put32(&m[4], h.txp);
    Put32(&m[8], h.magic);
    m[12] = h.version;
    m[13] = h.kind;
    m[14] = h.extensionA;
    m[15] = uint8_t(h.name.size());
    Put16(&m[20], h.extensionB);
    Put16(&m[22], h.asked);
    std::memcpy(&m[24], h.nonce, 12);
    for (size_t i = 0; i < size_t(h.extensionA) + h.extensionB && kHelloFixed + i < size; ++i) m[kHelloFixed + i] = 0xEE;
    const size_t nameAt = kHelloFixed + h.extensionA + h.extensionB;
    if (nameAt + h.name.size() <= size) std::memcpy(&m[nameAt], h.name.data(), h.name.size());
    Scramble(m.data(), size);
    return m;
}

size_t HelloSize(const uint8_t head[kHelloFixed]) {
    uint8_t plain[kHelloFixed];
    std::memcpy(plain, head, kHelloFixed);
    Scramble(plain, kHelloFixed);
    return (kHelloFixed + plain[14] + Get16(plain + 20) + plain[15] + 3) & ~size_t(3);
}

bool ParseHello(const uint8_t* raw, size_t size, Hello* out) {
    if (size < kHelloFixed) return false;
    Bytes plain(raw, raw + size);
    Scramble(plain.data(), size);
    const uint8_t* p = plain.data();
    out->random = Get32(p);
    out->txp = Get32(p + 4);
    out->magic = Get32(p + 8);
    out->version = p[12];
    out->kind = p[13];
    out->extensionA = p[14];
    out->extensionB = Get16(p + 20);
    out->asked = Get16(p + 22);
    std::memcpy(out->nonce, p + 24, 12);
    const size_t nameAt = kHelloFixed + out->extensionA + out->extensionB;
    out->name.clear();
    if (nameAt + p[15] <= size) out->name.assign(reinterpret_cast<const char*>(p + nameAt), p[15]);
    return out->txp == TC::kMagicTXP;
}

Bytes BuildAuth(uint8_t status, const Cipher& cipher, const uint8_t key[32], const Hello& peer, const Flavour& f) {
    Bytes m(kAuthSize, 0);
    if (status == kStatusAccepted) {
        Proof(cipher, key, peer.nonce, m.data());
        // When the asked range runs past the key text the slice stays zero, and SliceMatches turns
        // down the same offset for the same flavour.
        if (peer.asked + 20u <= f.keyTextLength) std::memcpy(&m[20], f.keyText + peer.asked, 20);
    } else {
        Put32(&m[0], Get32LE(peer.nonce + 4) ^ TC::kRefusalMask);
    }
    m[40] = status;
    Scramble(m.data(), kAuthSize);
    return m;
}

Auth ParseAuth(const uint8_t raw[kAuthSize]) {
    uint8_t m[kAuthSize];
    std::memcpy(m, raw, kAuthSize);
    Scramble(m, kAuthSize);
    Auth a;
    std::memcpy(a.proof, m, 20);
    std::memcpy(a.slice, m + 20, 20);
    a.status = m[40];
    return a;
}

bool SliceMatches(const Auth& a, uint16_t askedOffset, const Flavour& f) {
    return askedOffset + 20u <= f.keyTextLength && std::memcmp(a.slice, f.keyText + askedOffset, 20) == 0;
}

Bytes EncodeMessage(const Cipher& cipher, const Flavour& f, const Header& h, const uint8_t* data, size_t size) {
    const size_t padded = Padded(size);
    Bytes m(16 + padded);
    Put32(&m[0], h.id);
    Put32(&m[4], h.type);
    m[9] = h.reply ? 1 : 0;
    Put16(&m[10], h.high);
    Put32(&m[12], h.length);
    HeaderHook(*f.transform, &m[0], true);
    if (padded) {
        const uint32_t pad = h.id * 1103515245u + 12345u;
        // The last block is filled with the pattern first and the data is copied over it, so only
        // the unused tail keeps it: 20 data bytes in 32 leave 12 pattern bytes.
        for (int i = 0; i < 16; ++i) m[m.size() - 16 + size_t(i)] = uint8_t(pad >> (8 * (i % 4)));
        if (size) std::memcpy(&m[16], data, size);
    }
    cipher.Encrypt(m.data(), m.size());
    return m;
}

Header DecodeHeader(const Cipher& cipher, const Flavour& f, uint8_t h[16]) {
    cipher.Decrypt(h, 16);
    HeaderHook(*f.transform, h, false);
    Header out;
    out.id = Get32(h);
    out.type = Get32(h + 4);
    out.reply = h[9] & 1;
    out.high = Get16(h + 10);
    out.length = Get32(h + 12);
    return out;
}

}  // namespace peerproto
