/*
 * Checks SHA-1 both in one call through Digest and in pieces through Init, Update and Final.
 * Results are compared with standard vectors and with the system's sha1sum command, and the way a
 * message is split must not change its digest. Other tests look inside the context to see when a
 * block is processed and what Final leaves behind. Final clears the context, so Init has to run
 * again before it is reused.
 */
#include "core/USHA1.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "HexHelp.h"

namespace {

std::string DigestHex(const u8* data, u32 length) {
    u8 digest[20];
    USHA1::Digest(data, length, digest);
    return ToHex(digest, 20);
}

struct Vector {
    std::string message;
    const char* digest;
};

TEST(SHA1, StandardVectors) {
    const Vector vectors[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.message.size());
        EXPECT_EQ(DigestHex(reinterpret_cast<const u8*>(v.message.data()), u32(v.message.size())), v.digest);
    }
    // The million in uneven pieces.
    SSHA1Context context;
    USHA1::Init(&context);
    // 997 is 15 blocks of 64 plus 37 bytes, so the pieces keep meeting the block boundary at
    // different places. After 1003 of them, a last piece of 9 bytes remains.
    std::string piece(997, 'a');
    u32 left = 1000000;
    while (left) {
        u32 n = left < piece.size() ? left : u32(piece.size());
        USHA1::Update(&context, reinterpret_cast<const u8*>(piece.data()), n);
        left -= n;
    }
    u8 digest[20];
    USHA1::Final(&context, digest);
    EXPECT_EQ(ToHex(digest, 20), vectors[3].digest);
}

TEST(SHA1, FullBlockIsCompressedLazily) {
    SSHA1Context context;
    USHA1::Init(&context);
    u8 block[64];
    std::memset(block, 'q', sizeof block);
    USHA1::Update(&context, block, 64);
    // A block that has just been filled stays in the context, uncounted, until the next Update or
    // Final.
    EXPECT_EQ(context.count, 0u);
    EXPECT_EQ(context.held, 64u);
    USHA1::Update(&context, nullptr, 0);   // only completes the waiting block
    EXPECT_EQ(context.count, 1u);
    EXPECT_EQ(context.held, 0u);
    u8 digest[20];
    USHA1::Final(&context, digest);
    EXPECT_EQ(ToHex(digest, 20), DigestHex(block, 64));
}

TEST(SHA1, FinalWipesTheContext) {
    SSHA1Context context;
    USHA1::Init(&context);
    USHA1::Update(&context, reinterpret_cast<const u8*>("secret"), 6);
    u8 digest[20];
    USHA1::Final(&context, digest);
    SSHA1Context zero;
    // The comparison covers the raw bytes of the whole struct, any padding included, so Final must
    // clear all of it and not just the fields.
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, std::memcmp(&context, &zero, sizeof zero));
}

// Every length 0..200, fed whole, byte by byte and split at every point, against the sha1sum tool.
TEST(SHA1, EveryLengthAndSplitMatchesSha1sumTool) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char folder[] = "/tmp/zqw-sha1-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::vector<u8> data(200);
    // 131 is odd, so the low byte does not repeat within 256 steps and all 200 bytes differ. A
    // misplaced byte therefore changes the message.
    for (u32 i = 0; i < data.size(); ++i) data[i] = u8(i * 131 + 7);
    for (u32 n = 0; n <= 200; ++n) {
        std::string path = std::string(folder) + "/" + std::to_string(n);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (n) {
            ASSERT_EQ(std::fwrite(data.data(), 1, n, f), n);
        }
        std::fclose(f);
    }
    // Files are named after their length, and changing into the folder first keeps those names
    // bare numbers that fscanf can read as map keys.
    std::string command = std::string("cd ") + folder + " && sha1sum $(seq 0 200)";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<u32, std::string> expected;
    // Forty hex digits and the terminator.
    char digest[41];
    unsigned name;
    while (std::fscanf(p, "%40s %u", digest, &name) == 2) expected[name] = digest;
    ASSERT_EQ(pclose(p), 0);
    ASSERT_EQ(expected.size(), 201u);
    std::filesystem::remove_all(folder);

    // SHA-1 padding adds one byte and an 8-byte length, so it spills into another block from 56
    // bytes past a boundary. This range crosses that point at 56, 120 and 184.
    for (u32 n = 0; n <= 200; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(DigestHex(data.data(), n), expected[n]);
        SSHA1Context context;
        USHA1::Init(&context);
        for (u32 i = 0; i < n; ++i) USHA1::Update(&context, data.data() + i, 1);
        u8 out[20];
        USHA1::Final(&context, out);
        EXPECT_EQ(ToHex(out, 20), expected[n]);
        // Both ends are included, so an empty first piece and an empty second piece are tried too.
        for (u32 split = 0; split <= n; ++split) {
            USHA1::Init(&context);
            USHA1::Update(&context, data.data(), split);
            USHA1::Update(&context, data.data() + split, n - split);
            USHA1::Final(&context, out);
            ASSERT_EQ(ToHex(out, 20), expected[n]) << "split " << split;
        }
    }
}

}  // namespace
