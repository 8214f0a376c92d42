/*
 * Computes SHA-1 over data that can arrive in pieces. Call Init, then Update as often as needed,
 * then Final, which pads, writes the digest and wipes the context, so another message needs Init
 * again. Update holds back the last 1 to 64 bytes, even a full block, until a later call; count
 * holds the blocks compressed so far.
 */
#include "core/USHA1.h"

#include <bit>
#include <cstring>

namespace {

inline u32 LoadBE(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
}
inline void StoreBE(u8* p, u32 v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// The message schedule lives in a 16-word ring; word t is computed as it is consumed.
#define SHA_W(t) (w[(t) & 15] = std::rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
// Takes c's bit where b is set and d's where it is clear.
#define SHA_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA_F2(b, c, d) ((b) ^ (c) ^ (d))
// Majority: a bit is set when at least two of b, c and d have it.
#define SHA_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// Only e and b change, so callers rotate the argument names instead of moving five values. f must
// read b before it is rotated, and x appears once because it assigns to w.
#define SHA_STEP(f, k, a, b, c, d, e, x)               \
    e += std::rotl(a, 5) + f(b, c, d) + (k) + (x);     \
    b = std::rotl(b, 30);
#define SHA_R0(a, b, c, d, e, t) SHA_STEP(SHA_F1, 0x5A827999u, a, b, c, d, e, w[t] = LoadBE(p + 4 * (t)))
#define SHA_R1(a, b, c, d, e, t) SHA_STEP(SHA_F1, 0x5A827999u, a, b, c, d, e, SHA_W(t))
#define SHA_R2(a, b, c, d, e, t) SHA_STEP(SHA_F2, 0x6ED9EBA1u, a, b, c, d, e, SHA_W(t))
#define SHA_R3(a, b, c, d, e, t) SHA_STEP(SHA_F3, 0x8F1BBCDCu, a, b, c, d, e, SHA_W(t))
#define SHA_R4(a, b, c, d, e, t) SHA_STEP(SHA_F2, 0xCA62C1D6u, a, b, c, d, e, SHA_W(t))
// After five steps each name has its original role again, so groups can follow one another.
#define SHA_FIVE(R, t)          \
    R(a, b, c, d, e, (t));      \
    R(e, a, b, c, d, (t) + 1);  \
    R(d, e, a, b, c, (t) + 2);  \
    R(c, d, e, a, b, (t) + 3);  \
    R(b, c, d, e, a, (t) + 4);

// The compression of one 64-byte block.
void Transform(u32 state[5], const u8* p) {
    // Slot t & 15 still holds word t - 16 when word t is made: t = 16 combines w[13], w[8], w[2]
    // and w[0].
    u32 w[16];
    u32 a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    SHA_FIVE(SHA_R0, 0) SHA_FIVE(SHA_R0, 5) SHA_FIVE(SHA_R0, 10)
    SHA_R0(a, b, c, d, e, 15)
    SHA_R1(e, a, b, c, d, 16) SHA_R1(d, e, a, b, c, 17) SHA_R1(c, d, e, a, b, 18) SHA_R1(b, c, d, e, a, 19)
    SHA_FIVE(SHA_R2, 20) SHA_FIVE(SHA_R2, 25) SHA_FIVE(SHA_R2, 30) SHA_FIVE(SHA_R2, 35)
    SHA_FIVE(SHA_R3, 40) SHA_FIVE(SHA_R3, 45) SHA_FIVE(SHA_R3, 50) SHA_FIVE(SHA_R3, 55)
    SHA_FIVE(SHA_R4, 60) SHA_FIVE(SHA_R4, 65) SHA_FIVE(SHA_R4, 70) SHA_FIVE(SHA_R4, 75)
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

#undef SHA_W
#undef SHA_F1
#undef SHA_F2
#undef SHA_F3
#undef SHA_STEP
#undef SHA_R0
#undef SHA_R1
#undef SHA_R2
#undef SHA_R3
#undef SHA_R4
#undef SHA_FIVE

void CompressHeld(SSHA1Context* ctx) {
    Transform(ctx->state, ctx->block);
    ++ctx->count;
    ctx->held = 0;
}

}  // namespace

namespace USHA1 {

void Init(SSHA1Context* context) {
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    context->state[4] = 0xC3D2E1F0;
    context->count = 0;
    context->held = 0;
}

void Update(SSHA1Context* context, const u8* data, u32 length) {
    if (context->held == 64) CompressHeld(context);
    if (length == 0) return;
    if (context->held) {
        // With 60 bytes held and 10 arriving, 4 complete the block and 6 are held afterwards.
        u32 take = 64 - context->held;
        if (take > length) take = length;
        std::memcpy(context->block + context->held, data, take);
        context->held += take;
        data += take;
        length -= take;
        if (length == 0) return;   // a block that just filled waits for the next call
        CompressHeld(context);
    }
    // Whole blocks straight from the input, keeping the last (possibly full) one held.
    while (length > 64) {
        Transform(context->state, data);
        ++context->count;
        data += 64;
        length -= 64;
    }
    std::memcpy(context->block, data, length);
    context->held = length;
}

void Final(SSHA1Context* context, u8 digest[20]) {
    if (context->held == 64) CompressHeld(context);
    // The message length is fixed before padding is added; the Transform calls below leave count
    // alone.
    u64 bits = (u64(context->count) * 64 + context->held) * 8;
    u32 n = context->held;
    context->block[n++] = 0x80;
    // The length needs the last 8 bytes: 55 held bytes still fit with the 0x80 mark (n = 56),
    // while 56 need a second block.
    if (n > 56) {
        std::memset(context->block + n, 0, 64 - n);
        Transform(context->state, context->block);
        n = 0;
    }
    std::memset(context->block + n, 0, 56 - n);
    StoreBE(context->block + 56, u32(bits >> 32));
    StoreBE(context->block + 60, u32(bits));
    Transform(context->state, context->block);
    for (int i = 0; i < 5; ++i) StoreBE(digest + 4 * i, context->state[i]);
    explicit_bzero(context, sizeof *context);
}

void Digest(const u8* data, u32 length, u8 digest[20]) {
    SSHA1Context context;
    Init(&context);
    Update(&context, data, length);
    Final(&context, digest);
}

}  // namespace USHA1
