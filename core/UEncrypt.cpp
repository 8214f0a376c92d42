/*
 * Runs Twofish over whole buffers and derives a 32-byte key from a passphrase. Both buffer
 * functions check the length before they touch out, so a rejected call writes nothing, then step
 * through the 16-byte blocks in one shared loop. The context must be prepared by the caller and is
 * only read here.
 */
#include "core/UEncrypt.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/USHA1.h"
#include "core/TransportConstants.h"

namespace {
constexpr u32 kTag = ModuleTag("EN");
constexpr u32 kBlock = 16;

using BlockProc = void (*)(const STwofishContext*, const u8*, u8*);

void EachBlock(BlockProc proc, const STwofishContext* context, u8* out, const u8* in, u32 whole) {
    for (u32 at = 0; at < whole; at += kBlock) proc(context, in + at, out + at);
}
}  // namespace

namespace UEncrypt {

u32 EncryptBuffer(const STwofishContext* context, u8* out, const u8* in, u32 length, u8 pad) {
    u32 tail = length % kBlock;
    if (tail && !pad) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // The padded length must still be a u32.
    if (tail && length > 0xFFFFFFFFu - kBlock) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u32 whole = length - tail;
    EachBlock(UTwofish::EncryptBlock, context, out, in, whole);
    if (!tail) return length;
    // The tail goes through a zeroed local block so that in is not read past its end. A length of
    // 20 gives whole 16 and tail 4, and returns 32, so out needs room for the rounded length.
    u8 last[kBlock] = {};
    std::memcpy(last, in + whole, tail);
    UTwofish::EncryptBlock(context, last, out + whole);
    // The block held plaintext; explicit_bzero is not optimised away as a final memset could be.
    explicit_bzero(last, sizeof last);
    return whole + kBlock;
}

u32 DecryptBuffer(const STwofishContext* context, u8* out, const u8* in, u32 length) {
    if (length % kBlock) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    EachBlock(UTwofish::DecryptBlock, context, out, in, length);
    return length;
}

void MakePassphraseKey(const u8* text, u32 length, SPassphraseKey* out) {
    u8* bytes = reinterpret_cast<u8*>(out->words);
    if (length == 0) {
        std::memcpy(bytes, TransportConstants::kEmptyPassphraseKey, 32);
        return;
    }
    USHA1::Digest(text, length, bytes);
    // The digest fills bytes 0 to 19, its first 8 bytes repeat at 20 to 27, and the FNV hash fills
    // 28 to 31, high byte first.
    std::memcpy(bytes + 20, bytes, 8);
    u32 hash = UMemory::ComputeFnvHash(text, length, 1);
    bytes[28] = u8(hash >> 24);
    bytes[29] = u8(hash >> 16);
    bytes[30] = u8(hash >> 8);
    bytes[31] = u8(hash);
}

bool IsEmptyPassphraseKey(const SPassphraseKey* key) {
    return std::memcmp(key->words, TransportConstants::kEmptyPassphraseKey, 32) == 0;
}

bool IsZeroKey(const SPassphraseKey* key) {
    u32 any = 0;
    for (u32 w : key->words) any |= w;
    return any == 0;
}

}  // namespace UEncrypt
