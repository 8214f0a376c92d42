/*
 * Turns a 32-byte key into a context of four 256-entry word tables and forty subkeys, then runs
 * single 16-byte blocks through sixteen rounds that read only that context. The byte permutations
 * and matrix products are built at compile time, and SetKey combines them with the key. SetKey
 * must therefore fill the context before EncryptBlock or DecryptBlock runs, and neither of them
 * changes it. Decryption walks the same rounds backwards, which works because a round leaves the
 * two words it derives its mask from untouched.
 */
#include "core/UTwofish.h"

#include <bit>
#include <cstring>

namespace {

// The two fixed byte permutations, each built from four 4-bit tables.
constexpr u8 kQNibbles[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}},
};

// Rotates a 4-bit value right by one; the mask drops what x << 3 pushes above bit 3. For 3 this
// gives 1 | 24 = 25, masked to 9.
constexpr u8 Ror4(u8 x) { return u8(((x >> 1) | (x << 3)) & 15); }

// Two passes of nibble mixing and table lookup, with n choosing the table set. For n = 0 and x = 0
// the first lookups give 8 and 0xE, mixing turns them into 6 and 0xF, and the second lookups give
// 9 and 0xA, packed with b4 on top as 0xA9.
constexpr u8 QPermute(int n, u8 x) {
    u8 a0 = x >> 4, b0 = x & 15;
    u8 a1 = a0 ^ b0, b1 = u8((a0 ^ Ror4(b0) ^ (a0 << 3)) & 15);
    u8 a2 = kQNibbles[n][0][a1], b2 = kQNibbles[n][1][b1];
    u8 a3 = a2 ^ b2, b3 = u8((a2 ^ Ror4(b2) ^ (a2 << 3)) & 15);
    u8 a4 = kQNibbles[n][2][a3], b4 = kQNibbles[n][3][b3];
    return u8((b4 << 4) | a4);
}

struct QTables {
    u8 q[2][256];
};
constexpr QTables MakeQ() {
    QTables t{};
    for (int n = 0; n < 2; ++n)
        for (int x = 0; x < 256; ++x) t.q[n][x] = QPermute(n, u8(x));
    return t;
}
constexpr QTables kQ = MakeQ();
constexpr const u8* q0 = kQ.q[0];
constexpr const u8* q1 = kQ.q[1];

// Shift-and-add multiplication in GF(2^8). Reducing as soon as bit 8 appears keeps x below 0x100,
// so poly must have bit 8 set. With kMdsPoly, 0x80 times 2 shifts to 0x100 and reduces to 0x69.
constexpr u8 GfMultiply(u8 a, u8 b, u32 poly) {
    u32 r = 0, x = a;
    for (; b; b >>= 1) {
        if (b & 1) r ^= x;
        x <<= 1;
        if (x & 0x100) x ^= poly;
    }
    return u8(r);
}

constexpr u32 kMdsPoly = 0x169;
constexpr u32 kRsPoly = 0x14D;
constexpr u8 kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
constexpr u8 kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                          {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                          {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                          {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Column j of the MDS matrix times every byte value, packed as the word it adds to.
struct MdsTables {
    u32 col[4][256];
};
constexpr MdsTables MakeMds() {
    MdsTables t{};
    for (int j = 0; j < 4; ++j)
        for (int y = 0; y < 256; ++y) {
            u32 w = 0;
            // Row r goes to byte r of the word, so XORing one lookup from each column gives the
            // whole matrix product.
            for (int row = 0; row < 4; ++row) w |= u32(GfMultiply(kMds[row][j], u8(y), kMdsPoly)) << (8 * row);
            t.col[j][y] = w;
        }
    return t;
}
constexpr MdsTables kMdsCol = MakeMds();

inline u32 LoadLE(const u8* p) {
    u32 v;
    // memcpy allows any alignment of p, and the swap keeps words little-endian on big-endian
    // hosts, so the output is the same on both.
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}
inline void StoreLE(u8* p, u32 v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
inline u8 Byte(u32 w, int i) { return u8(w >> (8 * i)); }

// The byte chains of the h function for a four-word list L, one per byte position.
inline u8 Chain0(u8 x, const u32 L[4]) {
    return q1[q0[q0[q1[q1[x] ^ Byte(L[3], 0)] ^ Byte(L[2], 0)] ^ Byte(L[1], 0)] ^ Byte(L[0], 0)];
}
inline u8 Chain1(u8 x, const u32 L[4]) {
    return q0[q0[q1[q1[q0[x] ^ Byte(L[3], 1)] ^ Byte(L[2], 1)] ^ Byte(L[1], 1)] ^ Byte(L[0], 1)];
}
inline u8 Chain2(u8 x, const u32 L[4]) {
    return q1[q1[q0[q0[q0[x] ^ Byte(L[3], 2)] ^ Byte(L[2], 2)] ^ Byte(L[1], 2)] ^ Byte(L[0], 2)];
}
inline u8 Chain3(u8 x, const u32 L[4]) {
    return q0[q1[q1[q0[q1[x] ^ Byte(L[3], 3)] ^ Byte(L[2], 3)] ^ Byte(L[1], 3)] ^ Byte(L[0], 3)];
}

// h of a word whose four bytes all equal x, as the subkeys need.
inline u32 HSplat(u8 x, const u32 L[4]) {
    return kMdsCol.col[0][Chain0(x, L)] ^ kMdsCol.col[1][Chain1(x, L)] ^ kMdsCol.col[2][Chain2(x, L)] ^
           kMdsCol.col[3][Chain3(x, L)];
}

u32 RsEncode(const u8* m) {
    u32 w = 0;
    for (int row = 0; row < 4; ++row) {
        u8 s = 0;
        for (int c = 0; c < 8; ++c) s ^= GfMultiply(kRs[row][c], m[c], kRsPoly);
        w |= u32(s) << (8 * row);
    }
    return w;
}

}  // namespace

namespace UTwofish {

void SetKey(STwofishContext* context, const u8 key[32]) {
    u32 even[4], odd[4], sbox[4];
    for (int i = 0; i < 4; ++i) {
        even[i] = LoadLE(key + 8 * i);
        odd[i] = LoadLE(key + 8 * i + 4);
        sbox[3 - i] = RsEncode(key + 8 * i);  // the S list runs in reverse key order
    }
    // Steps 0 to 3 fill the eight whitening words and steps 4 to 19 the pairs for rounds 0 to 15,
    // hence the 8 + 2 * r in the round macros.
    for (int i = 0; i < 20; ++i) {
        u32 a = HSplat(u8(2 * i), even);
        u32 b = std::rotl(HSplat(u8(2 * i + 1), odd), 8);
        context->subkeys[2 * i] = a + b;
        context->subkeys[2 * i + 1] = std::rotl(a + 2 * b, 9);
    }
    for (int x = 0; x < 256; ++x) {
        context->sbox[0][x] = kMdsCol.col[0][Chain0(u8(x), sbox)];
        context->sbox[1][x] = kMdsCol.col[1][Chain1(u8(x), sbox)];
        context->sbox[2][x] = kMdsCol.col[2][Chain2(u8(x), sbox)];
        context->sbox[3][x] = kMdsCol.col[3][Chain3(u8(x), sbox)];
    }
    // A plain memset of locals about to go out of scope may be optimized away; explicit_bzero is
    // not.
    explicit_bzero(even, sizeof even);
    explicit_bzero(odd, sizeof odd);
    explicit_bzero(sbox, sizeof sbox);
}

#define TF_G0(x) (s0[u8(x)] ^ s1[u8((x) >> 8)] ^ s2[u8((x) >> 16)] ^ s3[(x) >> 24])
// Equals TF_G0 of x rotated left by 8, with the rotation absorbed into the choice of table. Both
// macros evaluate x four times, so pass plain variables.
#define TF_G1(x) (s0[(x) >> 24] ^ s1[u8(x)] ^ s2[u8((x) >> 8)] ^ s3[u8((x) >> 16)])

// Changes only c and d, and expects s0 to s3, k, t0 and t1 in the caller's scope. Callers swap the
// argument pairs from round to round instead of moving the words.
#define TF_ENCRYPT_ROUND(a, b, c, d, r)               \
    t0 = TF_G0(a);                                    \
    t1 = TF_G1(b);                                    \
    c = std::rotr(c ^ (t0 + t1 + k[8 + 2 * (r)]), 1); \
    d = std::rotl(d, 1) ^ (t0 + 2 * t1 + k[9 + 2 * (r)]);

// With a and b as they were in the encryption round, t0 and t1 come out the same, so rotating c
// before the XOR undoes an XOR followed by a rotation; d is the mirror case.
#define TF_DECRYPT_ROUND(a, b, c, d, r)               \
    t0 = TF_G0(a);                                    \
    t1 = TF_G1(b);                                    \
    c = std::rotl(c, 1) ^ (t0 + t1 + k[8 + 2 * (r)]); \
    d = std::rotr(d ^ (t0 + 2 * t1 + k[9 + 2 * (r)]), 1);

void EncryptBlock(const STwofishContext* context, const u8 in[16], u8 out[16]) {
    const u32* s0 = context->sbox[0];
    const u32* s1 = context->sbox[1];
    const u32* s2 = context->sbox[2];
    const u32* s3 = context->sbox[3];
    const u32* k = context->subkeys;
    u32 a = LoadLE(in) ^ k[0], b = LoadLE(in + 4) ^ k[1];
    u32 c = LoadLE(in + 8) ^ k[2], d = LoadLE(in + 12) ^ k[3];
    u32 t0, t1;
    TF_ENCRYPT_ROUND(a, b, c, d, 0);
    TF_ENCRYPT_ROUND(c, d, a, b, 1);
    TF_ENCRYPT_ROUND(a, b, c, d, 2);
    TF_ENCRYPT_ROUND(c, d, a, b, 3);
    TF_ENCRYPT_ROUND(a, b, c, d, 4);
    TF_ENCRYPT_ROUND(c, d, a, b, 5);
    TF_ENCRYPT_ROUND(a, b, c, d, 6);
    TF_ENCRYPT_ROUND(c, d, a, b, 7);
    TF_ENCRYPT_ROUND(a, b, c, d, 8);
    TF_ENCRYPT_ROUND(c, d, a, b, 9);
    TF_ENCRYPT_ROUND(a, b, c, d, 10);
    TF_ENCRYPT_ROUND(c, d, a, b, 11);
    TF_ENCRYPT_ROUND(a, b, c, d, 12);
    TF_ENCRYPT_ROUND(c, d, a, b, 13);
    TF_ENCRYPT_ROUND(a, b, c, d, 14);
    TF_ENCRYPT_ROUND(c, d, a, b, 15);
    // The pairs leave in swapped order, c and d first, and DecryptBlock loads them the same way.
    StoreLE(out, c ^ k[4]);
    StoreLE(out + 4, d ^ k[5]);
    StoreLE(out + 8, a ^ k[6]);
    StoreLE(out + 12, b ^ k[7]);
}

void DecryptBlock(const STwofishContext* context, const u8 in[16], u8 out[16]) {
    const u32* s0 = context->sbox[0];
    const u32* s1 = context->sbox[1];
    const u32* s2 = context->sbox[2];
    const u32* s3 = context->sbox[3];
    const u32* k = context->subkeys;
    u32 c = LoadLE(in) ^ k[4], d = LoadLE(in + 4) ^ k[5];
    u32 a = LoadLE(in + 8) ^ k[6], b = LoadLE(in + 12) ^ k[7];
    u32 t0, t1;
    TF_DECRYPT_ROUND(c, d, a, b, 15);
    TF_DECRYPT_ROUND(a, b, c, d, 14);
    TF_DECRYPT_ROUND(c, d, a, b, 13);
    TF_DECRYPT_ROUND(a, b, c, d, 12);
    TF_DECRYPT_ROUND(c, d, a, b, 11);
    TF_DECRYPT_ROUND(a, b, c, d, 10);
    TF_DECRYPT_ROUND(c, d, a, b, 9);
    TF_DECRYPT_ROUND(a, b, c, d, 8);
    TF_DECRYPT_ROUND(c, d, a, b, 7);
    TF_DECRYPT_ROUND(a, b, c, d, 6);
    TF_DECRYPT_ROUND(c, d, a, b, 5);
    TF_DECRYPT_ROUND(a, b, c, d, 4);
    TF_DECRYPT_ROUND(c, d, a, b, 3);
    TF_DECRYPT_ROUND(a, b, c, d, 2);
    TF_DECRYPT_ROUND(c, d, a, b, 1);
    TF_DECRYPT_ROUND(a, b, c, d, 0);
    StoreLE(out, a ^ k[0]);
    StoreLE(out + 4, b ^ k[1]);
    StoreLE(out + 8, c ^ k[2]);
    StoreLE(out + 12, d ^ k[3]);
}

#undef TF_G0
#undef TF_G1
#undef TF_ENCRYPT_ROUND
#undef TF_DECRYPT_ROUND

}  // namespace UTwofish
