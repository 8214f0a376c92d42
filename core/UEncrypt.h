#pragma once
// Passphrase keys and buffer-wide Twofish (each 16-byte block by itself).
#include "core/Types.h"
#include "core/UTwofish.h"

// The 32-byte key that stands for a passphrase; passphrases themselves are never kept or sent.
struct SPassphraseKey {
    u32 words[8];   // memory order: the bytes are the key
};

namespace UEncrypt {
// With pad, a final partial block is zero-filled in out; returns length rounded up to 16.
// Without pad, a length that is not a multiple of 16 raises 0x10002.
u32 EncryptBuffer(const STwofishContext* context, u8* out, const u8* in, u32 length, u8 pad);
u32 DecryptBuffer(const STwofishContext* context, u8* out, const u8* in, u32 length);

void MakePassphraseKey(const u8* text, u32 length, SPassphraseKey* out);
bool IsEmptyPassphraseKey(const SPassphraseKey* key);
bool IsZeroKey(const SPassphraseKey* key);
}  // namespace UEncrypt
