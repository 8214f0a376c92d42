/*
 * Checks that UEncrypt encrypts and decrypts buffers block by block with Twofish, and that it
 * turns passphrases into fixed 32-byte keys. EncryptBuffer returns the number of bytes it
 * produced, and its last argument lets it fill up a partial block; without that, a length that is
 * not a multiple of 16 is an error. The buffer tests share the one key that Keyed sets up and
 * mainly compare round trips, while the passphrase keys are compared with pinned bytes.
 */
#include "core/UEncrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HexHelp.h"
#include "core/UError.h"

namespace {

STwofishContext Keyed() {
    std::vector<u8> key = FromHex("0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff");
    STwofishContext context;
    UTwofish::SetKey(&context, key.data());
    return context;
}

void ExpectError(u32 code, u32 tag, void (*call)()) {
    try {
        call();
        ADD_FAILURE() << "no error raised";
    } catch (const SError& e) {
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.tag, tag);
    }
}

TEST(Encrypt, PaddedBufferZeroFillsTheLastBlock) {
    STwofishContext context = Keyed();
    u8 in[20], out[32], back[32];
    for (u32 i = 0; i < 20; ++i) in[i] = u8(i + 1);
    std::memset(out, 0xAA, sizeof out);
    // 20 bytes round up to two blocks of 16, so 32 come out, and bytes 20 to 31 decrypt to zero.
    EXPECT_EQ(UEncrypt::EncryptBuffer(&context, out, in, 20, 1), 32u);
    EXPECT_EQ(UEncrypt::DecryptBuffer(&context, back, out, 32), 32u);
    EXPECT_EQ(0, std::memcmp(back, in, 20));
    for (u32 i = 20; i < 32; ++i) EXPECT_EQ(back[i], 0) << i;
    // Each block by itself: the first equals a lone block encryption.
    u8 single[16];
    UTwofish::EncryptBlock(&context, in, single);
    EXPECT_EQ(0, std::memcmp(single, out, 16));
}

TEST(Encrypt, WholeBlocksInPlaceAndLengthRules) {
    STwofishContext context = Keyed();
    u8 data[64], copy[64];
    for (u32 i = 0; i < 64; ++i) data[i] = u8(i * 7);
    std::memcpy(copy, data, 64);
    EXPECT_EQ(UEncrypt::EncryptBuffer(&context, data, data, 64, 0), 64u);
    EXPECT_NE(0, std::memcmp(data, copy, 64));
    // An empty input stays empty even with padding on: no block is added, and the data must still
    // decrypt below.
    EXPECT_EQ(UEncrypt::EncryptBuffer(&context, data, data, 0, 1), 0u);
    EXPECT_EQ(UEncrypt::DecryptBuffer(&context, data, data, 64), 64u);
    EXPECT_EQ(0, std::memcmp(data, copy, 64));

    constexpr u32 kEN = ModuleTag("EN");
    ExpectError(0x10002, kEN, [] {
        // ExpectError takes a plain function pointer, so the lambda cannot capture and has to
        // build its own context.
        STwofishContext c = Keyed();
        u8 b[32];
        UEncrypt::EncryptBuffer(&c, b, b, 20, 0);
    });
    ExpectError(0x10002, kEN, [] {
        STwofishContext c = Keyed();
        u8 b[32];
        UEncrypt::DecryptBuffer(&c, b, b, 17);
    });
    // A padded length that no longer fits 32 bits is refused before anything is written.
    ExpectError(0x10002, kEN, [] {
        STwofishContext c = Keyed();
        u8 b[16];
        // 0xFFFFFFF1 rounded up to a multiple of 16 is 0x100000000, which would wrap to 0 in a
        // u32.
        UEncrypt::EncryptBuffer(&c, b, b, 0xFFFFFFF1u, 1);
    });
}

// The empty-passphrase key is our own constant; peers must use the same bytes.
TEST(Encrypt, EmptyPassphraseKeyIsPinned) {
    SPassphraseKey key;
    UEncrypt::MakePassphraseKey(nullptr, 0, &key);
    EXPECT_EQ(ToHex(reinterpret_cast<const u8*>(key.words), 32),
              "42518f3d65d5ea9efffa152d3fd02e5871fcd4b144e68711acd4091f98d46499");
    EXPECT_TRUE(UEncrypt::IsEmptyPassphraseKey(&key));
    EXPECT_FALSE(UEncrypt::IsZeroKey(&key));
}

TEST(Encrypt, PassphraseKeys) {
    struct Case {
        const char* text;
        const char* key;
    };
    // Bytes 20 to 27 repeat bytes 0 to 7, and the last four stand apart: for "x" they are
    // 0x01000193 ^ 0x78 = 0x010001EB.
    const Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89da9993e364706816af7d1859f"},
        {"x", "11f6ad8ec52a2984abaafd7c3b516503785c207211f6ad8ec52a2984010001eb"},   // 16777619 ^ 'x'
        {"password", "5ba8290876d6b443988cbb93123102a807923720a90f855c583b537f699c195d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SPassphraseKey key;
        UEncrypt::MakePassphraseKey(reinterpret_cast<const u8*>(c.text), u32(std::strlen(c.text)), &key);
        const u8* bytes = reinterpret_cast<const u8*>(key.words);
        EXPECT_EQ(ToHex(bytes, 32), c.key);
        EXPECT_EQ(0, std::memcmp(bytes + 20, bytes, 8));
        EXPECT_FALSE(UEncrypt::IsEmptyPassphraseKey(&key));
        EXPECT_FALSE(UEncrypt::IsZeroKey(&key));
    }
    SPassphraseKey zero = {};
    EXPECT_TRUE(UEncrypt::IsZeroKey(&zero));
    EXPECT_FALSE(UEncrypt::IsEmptyPassphraseKey(&zero));
}

}  // namespace
