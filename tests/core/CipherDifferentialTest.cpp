// Our Twofish and SHA-1 against nettle's, over random keys, blocks and messages.
#include <gtest/gtest.h>

#include <nettle/sha1.h>
#include <nettle/twofish.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/USHA1.h"
#include "core/UTwofish.h"

namespace {

// The fixed seed makes a reported round reproducible. Keys are always 32 bytes, and nettle takes
// the destination before the source, while EncryptBlock and DecryptBlock take the source first.
TEST(CipherDifferential, TwofishAgreesWithNettleBothWays) {
    std::mt19937 random(20261219);
    for (int round = 0; round < 500; ++round) {
        u8 key[32], block[16];
        for (u8& b : key) b = u8(random());
        for (u8& b : block) b = u8(random());

        STwofishContext ours;
        UTwofish::SetKey(&ours, key);
        twofish_ctx theirs;
        twofish_set_key(&theirs, 32, key);

        u8 a[16], b[16], back[16];
        UTwofish::EncryptBlock(&ours, block, a);
        twofish_encrypt(&theirs, 16, b, block);
        ASSERT_EQ(std::memcmp(a, b, 16), 0) << "encrypt, round " << round;
        UTwofish::DecryptBlock(&ours, a, back);
        ASSERT_EQ(std::memcmp(back, block, 16), 0) << "decrypt, round " << round;
        // The round trip above only shows that DecryptBlock undoes EncryptBlock. Decrypting the
        // raw random block compares decryption itself with nettle, and a and b are reused as the
        // outputs.
        twofish_decrypt(&theirs, 16, b, block);
        UTwofish::DecryptBlock(&ours, block, a);
        ASSERT_EQ(std::memcmp(a, b, 16), 0) << "decrypt of foreign text, round " << round;
    }
}

TEST(CipherDifferential, Sha1AgreesWithNettleInPieces) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<u8> data(random() % 3000);
        for (u8& b : data) b = u8(random());
        SSHA1Context ours;
        USHA1::Init(&ours);
        size_t at = 0;
        while (at < data.size()) {
            // A draw lies between 0 and 129, so a piece may be empty or span more than two 64-byte
            // SHA-1 blocks. An empty one leaves at unchanged and the loop draws again. When data
            // is empty, Final directly follows Init.
            size_t n = std::min(data.size() - at, size_t(random() % 130));
            USHA1::Update(&ours, data.data() + at, u32(n));
            at += n;
        }
        u8 a[20], b[20];
        USHA1::Final(&ours, a);
        sha1_ctx theirs;
        sha1_init(&theirs);
        sha1_update(&theirs, data.size(), data.data());
        sha1_digest(&theirs, 20, b);
        ASSERT_EQ(std::memcmp(a, b, 20), 0) << "length " << data.size();
    }
}

}  // namespace
