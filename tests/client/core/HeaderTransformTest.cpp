/*
 * Runs two 16-byte in-place transforms, each taking a direction flag, through round trips on
 * random bytes and then against fixed words. The round trips would pass for any invertible
 * mapping, so the fixed words are what pin the word order, rotations and masks.
 */
#include "platform/net/UBlockTransform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "client/core/ProtocolCheck.h"

namespace {

using Hook = void (*)(u8*, u32);

TEST(BlockTransform, InverseUndoesForwardBothWaysAndTouchesOnly16Bytes) {
    std::mt19937 random(5);
    for (Hook hook : {static_cast<Hook>(&UBlockTransform::Transform), static_cast<Hook>(&ScrambleHeader)}) {
        for (int round = 0; round < 1000; ++round) {
            // A guard byte stands on each side of the block: a write outside the 16 bytes handed
            // over as buffer + 1 shows in buffer[0] or buffer[17].
            u8 buffer[18];
            for (u8& b : buffer) b = u8(random());
            u8 original[18];
            std::memcpy(original, buffer, sizeof buffer);
            hook(buffer + 1, 1);
            EXPECT_EQ(buffer[0], original[0]);
            EXPECT_EQ(buffer[17], original[17]);
            hook(buffer + 1, 0);
            ASSERT_EQ(std::memcmp(buffer, original, sizeof buffer), 0);
            hook(buffer + 1, 0);
            hook(buffer + 1, 7);  // any non-zero direction is forward
            ASSERT_EQ(std::memcmp(buffer, original, sizeof buffer), 0);
        }
    }
}

// Peers must compute exactly these: the constants are part of the protocol.
TEST(BlockTransform, KnownAnswers) {
    const u8 plain[16] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4};
    u8 console[16], client[16];
    std::memcpy(console, plain, 16);
    std::memcpy(client, plain, 16);
    UBlockTransform::Transform(console, 1);
    ScrambleHeader(client, 1);
    // Word 0 of the output comes from input word 2, rotated and masked.
    auto word = [](const u8* p, int i) {
        return u32(p[4 * i]) << 24 | u32(p[4 * i + 1]) << 16 | u32(p[4 * i + 2]) << 8 | p[4 * i + 3];
    };
    // The input words 1 to 4 are so small that no bit wraps, so a plain shift equals the rotation:
    // 3 << 9 is 0x600, and the mask makes it 0x27D4ED2F.
    EXPECT_EQ(word(console, 0), (3u << 9) ^ 0x27D4EB2Fu);
    EXPECT_EQ(word(console, 1), (1u << 3) ^ 0x165667B1u);
    EXPECT_EQ(word(console, 2), (2u << 26) ^ 0xD3A2646Cu);
    EXPECT_EQ(word(console, 3), (4u << 14) ^ 0xFD7046C5u);
    EXPECT_EQ(word(client, 0), (3u << 5) ^ 0x9E3779B9u);
    EXPECT_EQ(word(client, 3), (4u << 23) ^ 0xC2B2AE35u);
}

}  // namespace
