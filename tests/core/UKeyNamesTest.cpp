#include <gtest/gtest.h>

#include <string>

#include "core/UKeyNames.h"

namespace {

std::string Name(u32 usage, u32 flags, u32 size = 64) {
    u8 buffer[64] = {};
    u32 n = UKeyNames::GetKeyName(usage, buffer, size, flags);
    return std::string(reinterpret_cast<char*>(buffer), n);
}

}  // namespace

TEST(KeyNames, NamesAndFlags) {
    struct Case {
        u32 usage, flags;
        const char* name;
    };
    constexpr Case kCases[] = {
        {0x04, 0, "A"},          {0x1D, 0, "Z"},
        {0x1E, 0, "1"},          {0x27, 0, "0"},
        {0x28, 0, "Return"},     {0x4B, 0, "Page Up"},
        {0x4B, 1, "PageUp"},     {0x4B, 4, "PageUp"},
        {0xC9, 1, "nkpIBeam"},   {0xC9, 0, "nkp I-Beam"},
        {0xD8, 0, "nkp Clear2"}, {0xA7, 0, "Unknown"},
        {0xA7, 2, ""},           {300, 0, "Unknown"},
        {300, 2, ""},            {0x00, 0, "Unknown"},
        {0x66, 0, "Power"},      {0x66, 8, "Unknown"},
        {0x66, 10, ""},          {0x4F, 8, "Right Arrow"},
        {0x45, 0, "F12"},        {0x68, 0, "F13"},
        {0x73, 0, "F24"},        {0x62, 0, "nkp 0"},
        {0x8F, 0, "International 9"}, {0x98, 0, "LANG 9"},
        {0xE7, 0, "Right Command"},   {0xDD, 0, "nkp Hexadecimal"},
        {0x32, 1, "NonUSHashAndTilde"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.usage << " flags " << c.flags);
        EXPECT_EQ(Name(c.usage, c.flags), c.name);
    }
    EXPECT_EQ(Name(0x29, 0, 3), "Esc");
    EXPECT_EQ(UKeyNames::GetKeyName(0x29, nullptr, 10, 0), 0u);
}

// Every usage with a name has exactly the spans of names the keyboard page gives, and the class
// bits only sit on named usages.
TEST(KeyNames, TableInvariants) {
    u32 named = 0;
    for (u32 u = 0; u < UKeyNames::kUsageCount; ++u) {
        SCOPED_TRACE(u);
        const char* name = UKeyNames::GetName(u);
        bool unnamed = u <= 0x03 || (u >= 0xA5 && u <= 0xAF) || u == 0xDE || u == 0xDF;
        EXPECT_EQ(name == nullptr, unnamed);
        if (name) {
            ++named;
            EXPECT_LT(std::string(name).size(), 32u);
        } else {
            EXPECT_EQ(UKeyNames::GetClass(u), 0);
        }
        EXPECT_EQ(UKeyNames::IsCharacterKey(u), (UKeyNames::GetClass(u) & UKeyNames::kClassCharacter) != 0);
    }
    EXPECT_EQ(named, 232u - 4 - 11 - 2);
    EXPECT_EQ(UKeyNames::GetClass(232), 0);
    EXPECT_FALSE(UKeyNames::IsCharacterKey(1000));
    // A sample of the classes: letters both, Escape hot key only, Non-US hash character only,
    // Power neither, modifiers hot keys.
    EXPECT_EQ(UKeyNames::GetClass(0x04), 3);
    EXPECT_EQ(UKeyNames::GetClass(0x29), 1);
    EXPECT_EQ(UKeyNames::GetClass(0x32), 2);
    EXPECT_EQ(UKeyNames::GetClass(0x66), 0);
    EXPECT_EQ(UKeyNames::GetClass(0x58), 1);
    EXPECT_EQ(UKeyNames::GetClass(0xBB), 0);
    EXPECT_EQ(UKeyNames::GetClass(0xE0), 1);
}
