/*
 * Checks how per-class access rights, kept as one bit per class in a set of maps, turn into a menu
 * level and a summary text, and how choosing a level writes the bits back. A scheme gives the
 * number of maps, the name each contributes and the map bits each level grants. The tests set bits
 * in a zeroed or filled Maps, call the functions on it, then read the level, the text or the raw
 * bits.
 */
#include "client/core/ClassAccess.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/AccountClasses.h"

namespace {

// The two schemes the chat edit window and the newsgroup editor use.
constexpr SAccessScheme kChat = {
    3, {"Read, ", "Send, ", "Set Topic, "}, 4,
    {{"No Access", 0}, {"Read Only", 1}, {"Read & Send", 3}, {"Read, Send, & Set Topic", 7}}};
constexpr SAccessScheme kNews = {
    2, {"Read, ", "Post, "}, 4, {{"No Access", 0}, {"Read Only", 1}, {"Post Only", 2}, {"Read & Post", 3}}};

struct Maps {
    // Three maps serve both schemes; kNews uses two, so the third shows whether a call strays past
    // mapCount.
    SClassAccessMap m[3] = {};
    void Set(u32 map, u32 classIndex) { SetMapBit(m[map].bytes, classIndex, true); }
};

// The names in a scheme end in ", " but the expected texts do not: "Read, " and "Send, " give
// "Read, Send".
std::string Shown(const SAccessScheme& scheme, const Maps& maps, u32 classIndex) {
    SPString out;
    FormatClassAccess(scheme, maps.m, classIndex, &out);
    return std::string(reinterpret_cast<const char*>(out.text), out.len);
}

TEST(ClassAccess, LevelsCountWhatTheSchemeGrantsAndSummariesNameTheMaps) {
    struct Case {
        const SAccessScheme* scheme;
        std::initializer_list<u32> maps;   // the maps set for class 5
        u32 level;
        const char* shown;
    };
    const Case cases[] = {
        {&kChat, {}, 0, "(No Access)"},
        {&kChat, {0}, 1, "Read"},
        {&kChat, {0, 1}, 2, "Read, Send"},
        {&kChat, {0, 1, 2}, 3, "Read, Send, Set Topic"},
        {&kChat, {1}, 0, "Send"},         // send without read: the menu checks "No Access"
        {&kChat, {0, 2}, 1, "Read, Set Topic"},   // only unbroken bits from read on count
        {&kNews, {}, 0, "(No Access)"},
        {&kNews, {0}, 1, "Read"},
        {&kNews, {1}, 2, "Post"},
        {&kNews, {0, 1}, 3, "Read, Post"},
    };
    for (const Case& c : cases) {
        Maps maps;
        for (u32 m : c.maps) maps.Set(m, 5);
        EXPECT_EQ(GetClassAccessLevel(*c.scheme, maps.m, 5), c.level);
        EXPECT_EQ(Shown(*c.scheme, maps, 5), c.shown);
        EXPECT_EQ(Shown(*c.scheme, maps, 4), "(No Access)");   // a neighbour is untouched
    }
}

TEST(ClassAccess, ChoosingALevelSetsAndClearsOnlyThatClassesBits) {
    for (const SAccessScheme* scheme : {&kChat, &kNews}) {
        for (u32 level = 0; level < scheme->levelCount; ++level) {
            Maps maps;
            // Starting from all ones makes clearing visible: kNews level 2 grants binary 10, so
            // map 0 loses class 9, map 1 keeps it and map 2 stays as it was.
            for (u32 m = 0; m < 3; ++m) maps.m[m] = {{0xFF, 0xFF, 0xFF, 0xFF}};
            ASSERT_TRUE(SetClassAccessLevel(*scheme, maps.m, 9, level));
            EXPECT_EQ(GetClassAccessLevel(*scheme, maps.m, 9), level);
            for (u32 m = 0; m < 3; ++m) {
                const bool expected = m >= scheme->mapCount || ((scheme->levels[level].grants >> m) & 1);
                EXPECT_EQ(TestMapBit(maps.m[m].bytes, 9), expected) << level << " " << m;
                // Classes 8 and 10 sit beside 9 in the same byte; 0 and 31 lie in other bytes.
                for (u32 other : {8u, 10u, 31u, 0u}) EXPECT_TRUE(TestMapBit(maps.m[m].bytes, other));
            }
        }
    }
}

TEST(ClassAccess, ClassesFrom32OnAreInvalidAndIgnoreChoices) {
    Maps maps;
    for (u32 classIndex : {32u, 39u, 254u}) {
        EXPECT_EQ(Shown(kChat, maps, classIndex), "Invalid!");
        EXPECT_EQ(Shown(kNews, maps, classIndex), "Invalid!");
        EXPECT_EQ(GetClassAccessLevel(kNews, maps.m, classIndex), 0u);
        EXPECT_FALSE(SetClassAccessLevel(kChat, maps.m, classIndex, 3));
    }
    // Here the class is valid but level 4 equals levelCount, one past the last level.
    EXPECT_FALSE(SetClassAccessLevel(kChat, maps.m, 0, 4));
    for (const SClassAccessMap& m : maps.m)
        for (u8 b : m.bytes) EXPECT_EQ(b, 0);
    maps.Set(0, 31);
    // Bits run from the high end of each byte: 31 is byte 3, bit 7, hence mask 0x01.
    EXPECT_EQ(maps.m[0].bytes[3], 0x01);
    EXPECT_EQ(Shown(kChat, maps, 31), "Read");
}

}  // namespace
