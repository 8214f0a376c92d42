#pragma once
// The transaction protocol as our test peers speak it, written from the protocol's description
// and nothing of the client's code but the shared constants: the "%TXP" hello and authentication
// records (scrambled), passphrase keys, the login proof, the header transforms and the framing of
// messages (a 16-byte header and data padded to 16 bytes, each block Twofish-encrypted). Cipher and
// digest come from nettle. No I/O here: the peers read and write as they need.
#include <nettle/twofish.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/TransportConstants.h"

namespace peerproto {

using Bytes = std::vector<uint8_t>;
namespace TC = TransportConstants;

uint32_t Get32(const uint8_t* p);
uint16_t Get16(const uint8_t* p);
uint32_t Get32LE(const uint8_t* p);
void Put32(uint8_t* p, uint32_t v);
void Put16(uint8_t* p, uint16_t v);
std::string Hex(const uint8_t* p, size_t n);            // "0a 1b ..."
std::string MagicText(uint32_t magic);                   // "%ZQW", or "0x..." when not printable
uint32_t ParseMagic(const std::string& text);            // "ZQW" or "%ZQW"; 0 when not four letters

// What a protocol magic decides: the key text of the handshake and the header transform.
struct Flavour {
    const uint8_t* keyText;
    uint32_t keyTextLength;
    const TC::SHeaderTransform* transform;
};
Flavour FlavourOf(uint32_t magic);   // "%WJM": the console's; anything else: the server's

// The hello and authentication records are scrambled by a keystream seeded from their first word;
// scrambling twice gives the plain bytes back.
void Scramble(uint8_t* m, size_t size);
void PassphraseKey(const std::string& text, uint8_t key[32]);
void HeaderHook(const TC::SHeaderTransform& t, uint8_t header[16], bool forward);

struct Cipher {
    twofish_ctx ctx;
    void Key(const uint8_t key[32]);
    void Encrypt(uint8_t* p, size_t n) const;   // whole 16-byte blocks
    void Decrypt(uint8_t* p, size_t n) const;
};
// The proof of a key over a nonce: SHA-1 of key and nonce interleaved, its first block encrypted.
void Proof(const Cipher& cipher, const uint8_t key[32], const uint8_t nonce[12], uint8_t out[20]);

constexpr size_t kHelloFixed = 36;
constexpr size_t kAuthSize = 44;
constexpr uint8_t kStatusAccepted = 16;
constexpr uint8_t kStatusRefused = 1;

struct Hello {
    uint32_t random = 0;
    uint32_t txp = TC::kMagicTXP;
    uint32_t magic = TC::kMagicZQW;
    uint8_t version = 1;
    uint8_t kind = 0;
    uint8_t extensionA = 0;
    uint16_t extensionB = 0;
    uint16_t asked = 0;           // offset into the receiver's key text
    uint8_t nonce[12] = {};
    std::string name;
};
Bytes BuildHello(const Hello& h);                        // scrambled, padded to 4
// The whole size of a hello from its first 36 bytes as received (scrambled).
size_t HelloSize(const uint8_t head[kHelloFixed]);
// Unscrambles and reads a whole hello; false when it is not "%TXP".
bool ParseHello(const uint8_t* raw, size_t size, Hello* out);

// An authentication record: accepted (status 16) carries the proof of the key over the peer's
// nonce and 20 bytes of the flavour's key text at the peer's asked offset; a refusal carries the
// peer's nonce word and the status. Scrambled.
Bytes BuildAuth(uint8_t status, const Cipher& cipher, const uint8_t key[32], const Hello& peer, const Flavour& f);
struct Auth {
    uint8_t proof[20];
    uint8_t slice[20];
    uint8_t status;
};
Auth ParseAuth(const uint8_t raw[kAuthSize]);            // unscrambles a copy
bool SliceMatches(const Auth& a, uint16_t askedOffset, const Flavour& f);

struct Header {
    uint32_t id = 0;
    uint32_t type = 0;
    bool reply = false;
    uint16_t high = 0;
    uint32_t length = 0;
};
// A whole encrypted message: the header (its length as given) and the data padded to 16.
Bytes EncodeMessage(const Cipher& cipher, const Flavour& f, const Header& h, const uint8_t* data, size_t size);
// Decrypts a received header in place and reads it.
Header DecodeHeader(const Cipher& cipher, const Flavour& f, uint8_t header[16]);
inline size_t Padded(size_t n) { return (n + 15) & ~size_t(15); }

}  // namespace peerproto
