/*
 * Tests the 256-bit-key Twofish block cipher against known answers, in both directions. A context
 * is first filled by SetKey and then serves any number of EncryptBlock and DecryptBlock calls. The
 * tests compare single vectors, follow a chain in which each step's key and input come from the
 * step before, and use two contexts side by side.
 */
#include "core/UTwofish.h"

#include <gtest/gtest.h>

#include <cstring>

#include "HexHelp.h"

namespace {

// The published 256-bit known answers: two single vectors and points of the iterated table, where
// each key is the previous plaintext followed by the first half of the previous key and each
// plaintext is the previous ciphertext.
struct Known {
    const char* key;
    const char* plain;
    const char* cipher;
};
constexpr Known kKnown[] = {
    {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "57ff739d4dc92c1bd7fc01700cc8216f"},
    {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff", "00000000000000000000000000000000",
     "37527be0052334b89f0cfccae87cfa20"},
};

struct ChainPoint {
    int iteration;
    const char* cipher;
};
// Rows must be in rising order of iteration, because the test walks them with a single pointer. An
// error in any earlier step carries forward, so rows 48 and 49 also vouch for the unlisted steps
// between.
constexpr ChainPoint kChain[] = {
    {1, "57ff739d4dc92c1bd7fc01700cc8216f"},
    {2, "d43bb7556ea32e46f2a282b7d45b4e0d"},
    {3, "90afe91bb288544f2c32dc239b2635e6"},
    {48, "431058f4dbc7f734da4f02f04cc4f459"},
    {49, "37fe26ff1cf66175f5ddf4c33b97a205"},
};

TEST(Twofish, PublishedVectorsBothDirections) {
    for (const Known& k : kKnown) {
        SCOPED_TRACE(k.key);
        std::vector<u8> key = FromHex(k.key), plain = FromHex(k.plain), cipher = FromHex(k.cipher);
        STwofishContext context;
        UTwofish::SetKey(&context, key.data());
        u8 out[16];
        UTwofish::EncryptBlock(&context, plain.data(), out);
        EXPECT_EQ(ToHex(out, 16), k.cipher);
        UTwofish::DecryptBlock(&context, cipher.data(), out);
        EXPECT_EQ(ToHex(out, 16), k.plain);
    }
}

TEST(Twofish, IteratedTableInPlace) {
    u8 key[32] = {}, plain[16] = {};
    STwofishContext context;
    const ChainPoint* next = kChain;
    for (int i = 1; i <= 49; ++i) {
        UTwofish::SetKey(&context, key);
        u8 block[16];
        std::memcpy(block, plain, 16);
        // Input and output are the same buffer, so the cipher must read the whole block before it
        // overwrites it.
        UTwofish::EncryptBlock(&context, block, block);
        if (next->iteration == i) {
            EXPECT_EQ(ToHex(block, 16), next->cipher) << "iteration " << i;
            ++next;
        }
        u8 back[16];
        std::memcpy(back, block, 16);
        UTwofish::DecryptBlock(&context, back, back);
        ASSERT_EQ(0, std::memcmp(back, plain, 16)) << "iteration " << i;
        // The order matters: the old first half moves up before the plaintext replaces it, and the
        // plaintext goes into the key before the ciphertext overwrites it.
        std::memmove(key + 16, key, 16);
        std::memcpy(key, plain, 16);
        std::memcpy(plain, block, 16);
    }
    // Proves that each row was reached. The loop ends on the last row's iteration; running longer
    // would read past the table.
    EXPECT_EQ(next, std::end(kChain));
}

TEST(Twofish, OneContextServesManyBlocksAndKeysDoNotLeak) {
    std::vector<u8> keyA = FromHex(kKnown[1].key);
    u8 keyB[32] = {};
    STwofishContext a, b;
    UTwofish::SetKey(&a, keyA.data());
    UTwofish::SetKey(&b, keyB);
    u8 block[16] = {}, viaA[16], viaB[16];
    for (int round = 0; round < 100; ++round) {
        // The change is nonzero in all 100 rounds, so each block differs from the one before;
        // round 9 gives 262, which is 6 as a byte.
        block[round % 16] ^= u8(round * 29 + 1);
        UTwofish::EncryptBlock(&a, block, viaA);
        UTwofish::EncryptBlock(&b, block, viaB);
        ASSERT_NE(0, std::memcmp(viaA, viaB, 16));
        UTwofish::DecryptBlock(&a, viaA, viaA);
        ASSERT_EQ(0, std::memcmp(viaA, block, 16));
    }
    // Setting a key replaces the whole schedule: b keyed like a encrypts like a.
    UTwofish::SetKey(&b, keyA.data());
    // b held another key's schedule before, so a byte that SetKey failed to rewrite could show up
    // as a difference here.
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

}  // namespace
