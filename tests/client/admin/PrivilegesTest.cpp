/*
 * Checks the privilege table, the bit maps and the steps that a click on a row takes.
 * StepPrivilegeRow turns a row number into a bit through the table and then changes the maps by
 * mode: in account mode it moves own and override together, in class mode it flips the class bit.
 * The tests read the bits back directly and also through GetPrivilegeState and
 * GetEffectivePrivilege. The last one uses random data to show that bits outside the table
 * survive.
 */
#include "client/admin/Privileges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <random>
#include <set>

namespace {

// The bits no row names; the client never shows or changes them.
constexpr u32 kUnnamed[] = {0,  1,  2,  5,  6,  7,  8,  9,  12, 14, 19, 21, 29, 38, 39, 44, 45,
                            46, 47, 48, 49, 55, 56, 57, 58, 59, 68, 69, 75, 76, 77, 78, 79};

TEST(PrivilegeTable, HoldsEightHeadingsAndFiftyDistinctNamedBits) {
    std::set<u32> bits;
    u32 headings = 0;
    for (const SPrivilegeRow& row : kPrivilegeTable) {
        ASSERT_GT(row.text.len, 0);
        if (IsPrivilegeHeading(row)) {
            ++headings;
            continue;
        }
        // insert reports false for a bit that is already in the set, which catches two rows with
        // the same bit.
        EXPECT_TRUE(bits.insert(row.bit).second) << row.bit;
    }
    EXPECT_EQ(headings, 8u);
    EXPECT_EQ(bits.size(), 50u);
    // Every bit below 128 is either named or in the unnamed list, never both.
    for (u32 bit : kUnnamed) EXPECT_FALSE(bits.count(bit)) << bit;
    // The 50 named bits and the 33 in kUnnamed make up exactly 0 to 82. A new row therefore also
    // means taking its bit out of kUnnamed and raising the counts above.
    for (u32 bit = 0; bit < 83; ++bit)
        EXPECT_TRUE(bits.count(bit) || std::find(std::begin(kUnnamed), std::end(kUnnamed), bit) != std::end(kUnnamed))
            << bit;
    for (u32 bit : bits) EXPECT_LT(bit, 83u);
    // The display order is not the bit order: spot checks of the table's ties.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kPrivilegeTable[7].text.text), kPrivilegeTable[7].text.len),
              "Can Empty Trash");
    EXPECT_EQ(kPrivilegeTable[7].bit, 13u);
    EXPECT_EQ(kPrivilegeTable[50].bit, 4u);
    EXPECT_EQ(kPrivilegeTable[57].bit, 65u);
}

TEST(PrivilegeMap, BitNIsByteNOver8UnderTheTopBitFirst) {
    SPrivilegeMap map{};
    SetMapBit(map.bytes, 0, true);
    SetMapBit(map.bytes, 10, true);
    SetMapBit(map.bytes, 127, true);
    // Bit 0 is 0x80 of byte 0. Bit 10 is in byte 10 / 8 = 1 under 0x80 >> 2 = 0x20, and bit 127 is
    // in byte 15 under 0x80 >> 7 = 0x01.
    EXPECT_EQ(map.bytes[0], 0x80);
    EXPECT_EQ(map.bytes[1], 0x20);
    EXPECT_EQ(map.bytes[15], 0x01);
    EXPECT_TRUE(TestMapBit(map.bytes, 10));
    EXPECT_FALSE(TestMapBit(map.bytes, 11));
    SetMapBit(map.bytes, 10, false);
    EXPECT_EQ(map.bytes[1], 0x00);
}

// Account mode: each click advances as class -> granted -> denied -> as class.
TEST(PrivilegeMaps, AccountClicksCycleThroughTheThreeStates) {
    struct Step {
        EPrivilegeState state;
        bool override, own;
    };
    // Denied keeps the override and clears the own bit; going back to the class clears both, so
    // the own bit received at the start does not return. The fourth step repeats the first to show
    // that the cycle closes.
    constexpr Step kCycle[] = {
        {EPrivilegeState::Granted, true, true},
        {EPrivilegeState::Denied, true, false},
        {EPrivilegeState::AsClass, false, false},
        {EPrivilegeState::Granted, true, true},
    };
    const u32 row = 1, bit = kPrivilegeTable[row].bit;
    SPrivilegeMaps maps{};
    // Received with the own bit set but no override: shown as class, and the first click grants.
    SetMapBit(maps.own.bytes, bit, true);
    EXPECT_EQ(GetPrivilegeState(maps, bit), EPrivilegeState::AsClass);
    for (const Step& step : kCycle) {
        ASSERT_TRUE(StepPrivilegeRow(&maps, row));
        EXPECT_EQ(GetPrivilegeState(maps, bit), step.state);
        EXPECT_EQ(TestMapBit(maps.override.bytes, bit), step.override);
        EXPECT_EQ(TestMapBit(maps.own.bytes, bit), step.own);
    }
}

TEST(PrivilegeMaps, EffectiveValueFollowsTheClassUnlessOverridden) {
    SPrivilegeMaps maps{};
    const u32 bit = kPrivilegeTable[2].bit;
    EXPECT_FALSE(GetEffectivePrivilege(maps, bit));
    SetMapBit(maps.classMap.bytes, bit, true);   // another class with the bit chosen
    EXPECT_TRUE(GetEffectivePrivilege(maps, bit));
    // Two steps are needed to reach denied, which must win over the class bit that is still set.
    StepPrivilegeRow(&maps, 2);                 // granted
    StepPrivilegeRow(&maps, 2);                 // denied
    EXPECT_FALSE(GetEffectivePrivilege(maps, bit));
}

TEST(PrivilegeMaps, ClassModeTogglesTheClassBitOnly) {
    SPrivilegeMaps maps{};
    maps.classMode = 1;
    const u32 bit = kPrivilegeTable[1].bit;
    ASSERT_TRUE(StepPrivilegeRow(&maps, 1));
    EXPECT_TRUE(TestMapBit(maps.classMap.bytes, bit));
    EXPECT_EQ(maps.classMap.bytes[1], 0x20);   // "Can Download Files/Folders" is bit 10
    ASSERT_TRUE(StepPrivilegeRow(&maps, 1));
    EXPECT_FALSE(TestMapBit(maps.classMap.bytes, bit));
    const SPrivilegeMap zero{};
    // The account's two maps must stay zero, since both clicks were made in class mode.
    EXPECT_EQ(std::memcmp(&maps.own, &zero, 16), 0);
    EXPECT_EQ(std::memcmp(&maps.override, &zero, 16), 0);
}

TEST(PrivilegeMaps, HeadingsAndRowsPastTheTableChangeNothing) {
    for (u8 mode : {0, 1}) {
        SPrivilegeMaps maps{};
        maps.classMode = mode;
        // 0, 16, 25 and 49 are heading rows. The table ends at row 57, so 58 is the first number
        // past it, and the largest u32 must be refused too.
        for (u32 row : {0u, 16u, 25u, 49u, 58u, 1000u, 0xFFFFFFFFu}) EXPECT_FALSE(StepPrivilegeRow(&maps, row)) << row;
        SPrivilegeMaps zero{};
        zero.classMode = mode;
        EXPECT_EQ(std::memcmp(&maps, &zero, sizeof maps), 0);
    }
}

// Random maps and any number of clicks on named rows: the unnamed bits come back as they came.
TEST(PrivilegeMaps, RandomClicksKeepTheUnnamedBits) {
    // The fixed seed gives the same maps and clicks on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        SPrivilegeMaps maps{};
        for (SPrivilegeMap* m : {&maps.own, &maps.override, &maps.classMap})
            for (u8& b : m->bytes) b = u8(random());
        maps.classMode = u8(random() & 1);
        const SPrivilegeMaps before = maps;
        // Rows up to 69 are drawn, so headings and numbers past the table are mixed in with real
        // clicks.
        for (int click = 0; click < 40; ++click) StepPrivilegeRow(&maps, random() % 70);
        for (u32 bit = 0; bit < kPrivilegeBits; ++bit) {
            bool named = false;
            for (const SPrivilegeRow& row : kPrivilegeTable) named |= row.bit == bit;
            if (named) continue;
            const SPrivilegeMap* was[] = {&before.own, &before.override, &before.classMap};
            const SPrivilegeMap* now[] = {&maps.own, &maps.override, &maps.classMap};
            for (int m = 0; m < 3; ++m)
                ASSERT_EQ(TestMapBit(was[m]->bytes, bit), TestMapBit(now[m]->bytes, bit)) << bit << " in map " << m;
        }
    }
}

}  // namespace
