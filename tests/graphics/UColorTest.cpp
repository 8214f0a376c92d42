#include "graphics/UColor.h"

#include <gtest/gtest.h>

#include <cstring>

// The one place that pins how an SColor sits in memory: A, R, G, B.
TEST(Color, ByteLayoutInMemory) {
    const SColor c = UColor::Make(0x11, 0x22, 0x33, 0x44);
    u8 bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[1], 0x11);
    EXPECT_EQ(bytes[2], 0x22);
    EXPECT_EQ(bytes[3], 0x33);
    EXPECT_EQ(UColor::kWhite, 0xFFFFFF00u);
    EXPECT_EQ(UColor::kBlack, 0u);
    EXPECT_EQ(UColor::Red(c), 0x11);
    EXPECT_EQ(UColor::Green(c), 0x22);
    EXPECT_EQ(UColor::Blue(c), 0x33);
    EXPECT_EQ(UColor::Alpha(c), 0x44);
    EXPECT_EQ(UColor::WithAlpha(c, 9), UColor::Make(0x11, 0x22, 0x33, 9));
    const SColor r = UColor::Reversed(c);
    std::memcpy(bytes, &r, 4);
    EXPECT_EQ(bytes[0], 0x33);   // B, G, R, A
    EXPECT_EQ(bytes[3], 0x44);
}

TEST(Color, FiveBitChannels) {
    EXPECT_EQ(UColor::From555(0x7FFF), UColor::kWhite);
    EXPECT_EQ(UColor::From555(0xFFFF), UColor::kWhite);   // bit 15 ignored
    EXPECT_EQ(UColor::Expand5(16), 132);
    const u8 expected[] = {0, 8, 16, 25, 33, 41, 49, 58};
    for (u32 c = 0; c < 8; ++c) EXPECT_EQ(UColor::Expand5(c), expected[c]);
    EXPECT_EQ(UColor::Expand5(30), 247);
    // The word form of the reduction: (w >> 1 & 0x7C00) | (w >> 14 & 0x3E0) | (w >> 27).
    u32 seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245 + 12345;
        const SColor w = seed;
        const u16 byWord = u16(((w >> 1) & 0x7C00) | ((w >> 14) & 0x3E0) | (w >> 27));
        ASSERT_EQ(UColor::To555(w), byWord);
        // Expanding and reducing again gives the same five bits.
        ASSERT_EQ(UColor::To555(UColor::From555(byWord)), byWord);
    }
}
