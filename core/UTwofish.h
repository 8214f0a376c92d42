#pragma once
// The Twofish block cipher with 256-bit keys. The key schedule folds the key-dependent S-boxes
// into the MDS matrix, so a round is eight table lookups; one context serves both directions.
#include "core/Types.h"

struct STwofishContext {
    u32 sbox[4][256];   // one table per input byte position: MDS column × keyed S-box
    u32 subkeys[40];    // whitening words 0..7, then two per round
};

namespace UTwofish {
void SetKey(STwofishContext* context, const u8 key[32]);
// One 16-byte block; in and out may be the same buffer.
void EncryptBlock(const STwofishContext* context, const u8 in[16], u8 out[16]);
void DecryptBlock(const STwofishContext* context, const u8 in[16], u8 out[16]);
}  // namespace UTwofish
