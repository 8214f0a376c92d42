/*
 * Checks how key events are matched against shortcuts, looked up in a shortcut table and turned
 * into key names. The events are built by hand, so no window or display is needed. The first two
 * tests each run through a table of events with the expected answer, and the trace names the entry
 * that failed.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/UWindowInput.h"
#include "ui/models/UKeyboard.h"

namespace {

SInputEvent Key(u32 character, u32 keyCode, u32 modifiers) {
    SInputEvent e = {};
    e.kind = kEventKeyDown;
    e.character = character;
    e.keyCode = keyCode;
    e.modifiers = modifiers;
    return e;
}

// Both carry kModHotKey, the bit the shortcuts ask for, so one entry answers to Control and to
// Command.
constexpr u32 kCtl = kModControl | kModHotKey;
constexpr u32 kCmd = kModCommand | kModHotKey;

}  // namespace

TEST(Keyboard, ShortcutModifierRules) {
    struct Case {
        const char* what;
        SInputEvent event;
        bool matches;
    };
    // The entry {c, "w", HotKey}; events as the platform builds them (Control-W carries the key code).
    const Case kCases[] = {
        {"Control-W", Key(0x17, 0x1A, kCtl), true},
        {"Command-W", Key('w', 0x1A, kCmd), true},
        {"Control-W with Caps Lock", Key(0x17, 0x1A, kCtl | kModCapsLock), true},
        {"Control-Command-W", Key('w', 0x1A, kCtl | kCmd), true},
        {"Control-Shift-W", Key(0x17, 0x1A, kCtl | kModShift), false},
        {"Control-Alt-W", Key(0x17, 0x1A, kCtl | kModAlt), false},
        {"W alone", Key('w', 0x1A, 0), false},
        {"Control-Q", Key(0x11, 0x14, kCtl), false},
        {"typed w without key code", Key('W', 0, kCtl), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Asked with both cases of the letter, since the case in which a shortcut is written must
        // not matter.
        EXPECT_EQ(UKeyboard::IsKeyShortcut(&c.event, 'w', kModHotKey), c.matches);
        EXPECT_EQ(UKeyboard::IsKeyShortcut(&c.event, 'W', kModHotKey), c.matches);
    }
}

TEST(Keyboard, TablesAndKeyCodes) {
    const SKeyShortcut table[] = {
        {10, 0, kModHotKey},                       // key 0 never matches
        {11, 'c', kModHotKey},
        {12, 'u', kModShift | kModHotKey},
        {13, 0x55, kShortcutKeyCode | kModHotKey},  // keypad asterisk by key code
        {14, 'c', kModHotKey},                     // shadowed by 11
        {15, 0x28, kShortcutKeyCode},              // Return, no modifiers required
    };
    struct Case {
        const char* what;
        SInputEvent event;
        u32 command;
    };
    // Command 0 stands for no match. Shift has to agree exactly: Control-U misses entry 12, and
    // Shift-Return misses entry 15, though Control-Return still finds it.
    const Case kCases[] = {
        {"Control-C", Key(3, 0x06, kCtl), 11},
        {"Control-Shift-U", Key(0x15, 0x18, kCtl | kModShift), 12},
        {"Control-U", Key(0x15, 0x18, kCtl), 0},
        {"Control keypad *", Key('*', 0x55, kCtl), 13},
        {"Control keypad * typing nothing", Key(0, 0x55, kCtl), 13},
        {"Shifted 8 types * but is not the keypad", Key('*', 0, kCtl), 0},
        {"Return", Key(10, 0x28, 0), 15},
        {"Control-Return", Key(10, 0x28, kCtl), 15},
        {"Shift-Return", Key(10, 0x28, kModShift), 0},
        {"nothing", Key(0, 0, kCtl), 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The 6 is the number of table entries and has to follow the table. The first match wins,
        // so Control-C gives 11 and not 14.
        EXPECT_EQ(UKeyboard::FindKeyShortcut(&c.event, table, 6), c.command);
    }
    SInputEvent e = Key(3, 0x06, kCtl);
    // An empty table, a null table and a null event each find nothing.
    EXPECT_EQ(UKeyboard::FindKeyShortcut(&e, table, 0), 0u);
    EXPECT_EQ(UKeyboard::FindKeyShortcut(&e, nullptr, 6), 0u);
    EXPECT_EQ(UKeyboard::FindKeyShortcut(nullptr, table, 6), 0u);
}

TEST(Keyboard, NamesComeFromTheKeyTable) {
    u8 buffer[32];
    u32 n = UKeyboard::GetKeyName(0x4B, buffer, sizeof buffer, 1);
    // The string is built from the returned length, so the test does not rely on a closing zero in
    // the buffer.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "PageUp");
    EXPECT_EQ(UKeyboard::GetKeyName(0xA7, buffer, sizeof buffer, 2), 0u);
    EXPECT_TRUE(UKeyboard::IsCharacterKey(0x04));
    EXPECT_FALSE(UKeyboard::IsCharacterKey(0x29));
    EXPECT_FALSE(UKeyboard::IsCharacterKey(232));
}
