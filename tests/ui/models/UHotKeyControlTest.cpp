/*
 * Drives a hot-key control without a window and checks the character, key code and modifiers it
 * stores. The fixture owns one control and installs a callback that counts change reports and
 * keeps the last rectangle, so a test can feed key events, setters, menu choices or state bits and
 * then compare both the stored values and the number of reports. The menu opens only after an
 * origin callback is installed, and a choice goes through UMenu, which calls back into the control
 * and leaves its menu pointer null. Drawing is checked by reading pixels from an image, partly
 * through a saved screenshot.
 */
#include "ui/models/UHotKeyControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TestPng.h"
#include "core/UError.h"
#include "core/UText.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UKeyboard.h"
#include "support/UiTestSupport.h"

namespace {

using ZqwUiTest::Raised;

// The zeroed event leaves position, button and time at 0, so only the four fields set here can
// influence the result.
SInputEvent Key(u32 character, u32 code, u32 modifiers = 0) {
    SInputEvent e = {};
    e.kind = kEventKeyDown;
    e.character = character;
    e.keyCode = code;
    e.modifiers = modifiers;
    return e;
}

// The string is built from the returned length, so the buffer needs no terminating zero.
std::string Text(SMenu* m, u32 i) {
    u8 buf[256];
    const u32 n = UMenu::GetItemText(m, i, buf, sizeof buf);
    return std::string(reinterpret_cast<const char*>(buf), n);
}

class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = UHotKeyControl::New(&bounds);
        // The fixture itself is the context, which lets the static callback find the counters of
        // the running test.
        UHotKeyControl::SetChangedCallback(c, &OnChanged, this);
    }
    // Also runs after a test has disposed the control itself. The pointer is null by then, so
    // Dispose has to accept a pointer to null.
    void TearDown() override { UHotKeyControl::Dispose(&c); }
    static void OnChanged(void* context, const SRect* r) {
        auto* t = static_cast<HotKeyTest*>(context);
        ++t->changes;
        t->last = *r;
    }
    static void Origin(void*, i32* dx, i32* dy) {
        *dx = 100;
        *dy = 50;
    }
    // Chooses the menu item with the text, as the menu's own choice would.
    void Choose(const std::string& text) {
        // The pointer is taken once, while the menu is open; a closed menu ends the helper here
        // instead of in the loop.
        SMenu* m = c->menu;
        ASSERT_NE(m, nullptr);
        for (u32 i = 0; i < UMenu::GetItemCount(m); ++i)
            if (Text(m, i) == text) {
                // Choosing disposes the menu and clears c->menu, so the loop must end here and not
                // ask the menu for another item.
                UMenu::ChooseItem(m, i, 0);
                return;
            }
        FAIL() << "no item " << text;
    }
    void OpenMenu() {
        SInputEvent click = {};
        click.kind = kEventMouseDown;
        // The modifier bit marks the secondary click; the button field stays 0. The point (30, 20)
        // lies inside the bounds 10..190 by 10..32.
        click.modifiers = kModRightButton;
        click.x = 30;
        click.y = 20;
        UHotKeyControl::ShowMenu(c, &click);
    }
    SRect bounds = {10, 10, 190, 32};
    SHotKeyControl* c = nullptr;
    int changes = 0;
    SRect last = {};
};

TEST_F(HotKeyTest, EveryOperationChecksTheControlAndDisposeIsSafeOnAStalePointer) {
    EXPECT_EQ(c->magic, kHotKeyControlMagic);
    UHotKeyControl::Dispose(&c);
    EXPECT_EQ(c, nullptr);
    // A zeroed record on the stack stands for the freed control, because reading the freed memory
    // itself would be undefined.
    SHotKeyControl stale = {};   // a disposed record: its magic cleared
    const auto bad = Raised([&] { UHotKeyControl::GetKeyCode(&stale); });
    EXPECT_EQ(bad.first, ErrCode::InvalidObject);
    EXPECT_EQ(bad.second, ModuleTag("HKC"));
    EXPECT_EQ(Raised([] { UHotKeyControl::Clear(nullptr); }).first, ErrCode::InvalidObject);
    EXPECT_EQ(Raised([] { UHotKeyControl::New(nullptr); }).first, ErrCode::InvalidValue);
    // Dispose must leave a record with the wrong magic alone, since this one lives on the stack
    // and can't be freed, yet still clear the caller's pointer.
    SHotKeyControl fake = {};
    SHotKeyControl* p = &fake;
    UHotKeyControl::Dispose(&p);
    EXPECT_EQ(p, nullptr);
}

TEST_F(HotKeyTest, KeyPresses) {
    // The three numbers are the stored state after the key, not the event's own values, so a key
    // that is ignored repeats the state of the row before it.
    struct Case {
        const char* what;
        SInputEvent key;
        bool changes;
        u32 code, character, modifiers;
    };
    // The rows share one control and depend on their order: the lone modifier keys must leave
    // Control-Shift-K in place, and the second 'a' is no change because the first one stored 'A'.
    // In the masked row 0x40000 | 0x80 | 0x02 keeps just 0x02, and the event's missing character
    // is filled in from key code 0x05 as 'B'.
    const Case cases[] = {
        {"Control-Shift-K", Key('K', 0x0E, 0x29), true, 0x0E, 'K', 0x29},
        {"Shift alone", Key(0, 0xE1, 0x08), false, 0x0E, 'K', 0x29},
        {"Right Command alone", Key(0, 0xE7, 0x10), false, 0x0E, 'K', 0x29},
        {"F5", Key(0, 0x3E), true, 0x3E, 0, 0},
        {"a is upper-cased", Key('a', 0x04), true, 0x04, 'A', 0},
        {"the same again", Key('a', 0x04), false, 0x04, 'A', 0},
        {"modifiers masked", Key(0, 0x05, 0x40000 | 0x80 | 0x02), true, 0x05, 'B', 0x02},
        {"keypad asterisk", Key('*', 0x55, 0x21), true, 0x55, '*', 0x21},
    };
    for (const Case& k : cases) {
        // Counting from here makes each row check its own reports: one for a change, none
        // otherwise.
        const int before = changes;
        UHotKeyControl::HandleKey(c, &k.key);
        EXPECT_EQ(changes - before, k.changes ? 1 : 0) << k.what;
        u32 ch, code, mods;
        UHotKeyControl::GetHotKey(c, &ch, &code, &mods);
        EXPECT_EQ(code, k.code) << k.what;
        EXPECT_EQ(ch, k.character) << k.what;
        EXPECT_EQ(mods, k.modifiers) << k.what;
    }
    EXPECT_EQ(last.left, bounds.left);
    EXPECT_EQ(last.bottom, bounds.bottom);
}

TEST_F(HotKeyTest, ShortcutsAndSetHotKey) {
    // Starting at 1 shows that GetShortcut writes zeros even when it returns false.
    u32 key = 1, mods = 1;
    EXPECT_FALSE(UHotKeyControl::GetShortcut(c, &key, &mods));
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(mods, 0u);
    EXPECT_FALSE(UHotKeyControl::Clear(c));
    EXPECT_TRUE(UHotKeyControl::SetShortcut(c, 0x3E, 0x4000));
    EXPECT_TRUE(UHotKeyControl::GetShortcut(c, &key, &mods));
    EXPECT_EQ(key, 0x3Eu);
    EXPECT_EQ(mods, 0x4000u);
    EXPECT_EQ(changes, 1);
    // This equals what SetShortcut stored (no character, code 0x3E, no modifiers; 0x4000 isn't
    // kept as one), so it is no change and the count stays at 1.
    EXPECT_FALSE(UHotKeyControl::SetHotKey(c, 0, 0x3E, 0));
    EXPECT_EQ(changes, 1);
    // A key code that types a character is given by that character.
    EXPECT_TRUE(UHotKeyControl::SetShortcut(c, 0x04, 0x4020));
    // Key code 0x04 is resolved to 'a', so the shortcut reads back as that character, and 0x4020
    // loses its 0x4000 bit and becomes 0x20.
    EXPECT_EQ(UHotKeyControl::GetKeyChar(c), u32('a'));
    UHotKeyControl::GetShortcut(c, &key, &mods);
    EXPECT_EQ(key, u32('a'));
    EXPECT_EQ(mods, 0x20u);
    // A character without a key code stays a character.
    EXPECT_TRUE(UHotKeyControl::SetShortcut(c, 'w', 0x20));
    UHotKeyControl::GetShortcut(c, &key, &mods);
    EXPECT_EQ(key, u32('w'));
    EXPECT_EQ(mods, 0x20u);
    EXPECT_EQ(UHotKeyControl::GetKeyCode(c), 0u);
    // The shortcut matches with the one rule of the keyboard module.
    const SKeyShortcut entry = {7, u16(key), u16(mods)};
    // The event holds 0x21, Control with 0x20, while the entry asks for 0x20 alone, and
    // FindKeyShortcut still returns the entry's id 7.
    const SInputEvent ctrlW = Key('w', 0x1A, 0x21);
    EXPECT_EQ(UKeyboard::FindKeyShortcut(&ctrlW, &entry, 1), 7u);
    EXPECT_TRUE(UHotKeyControl::Clear(c));
    // The outputs may be null when only the answer whether a hot key is set matters.
    EXPECT_FALSE(UHotKeyControl::GetHotKey(c, nullptr, nullptr, nullptr));
    // Only the six low bits are kept, so 0xFF becomes 0x3F.
    EXPECT_TRUE(UHotKeyControl::SetHotKey(c, 'x', 0, 0xFF));
    EXPECT_EQ(UHotKeyControl::GetModifiers(c), 0x3Fu);
    // The call returns true because it removes the 'x' stored above; the modifiers 5 are dropped,
    // since they mean nothing without a key.
    EXPECT_TRUE(UHotKeyControl::SetHotKey(c, 0, 0, 5));   // nothing: Clear
    EXPECT_EQ(UHotKeyControl::GetModifiers(c), 0u);
}

TEST_F(HotKeyTest, SetStateReportsOnlyDisabledAndFocusedChanges) {
    EXPECT_FALSE(UHotKeyControl::SetState(c, 0));
    EXPECT_TRUE(UHotKeyControl::SetState(c, 0x04));
    EXPECT_EQ(changes, 1);
    // Adding bit 0x01 changes the stored state, hence true, but causes no report.
    EXPECT_TRUE(UHotKeyControl::SetState(c, 0x05));
    EXPECT_EQ(changes, 1);
    // Going from 0x05 to 0x03 turns 0x04 off and 0x02 on in one call, which gives a single report.
    EXPECT_TRUE(UHotKeyControl::SetState(c, 0x03));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(UHotKeyControl::GetState(c), 0x03);
}

// Reconcile: FormatKeyCombo is (character, key code, modifiers, buffer, size, flags).
TEST(HotKeyContract, FormatKeyComboTakesTheCharacterFirst) {
    u8 buf[64];
    // 0x29 is Control 0x01, Shift 0x08 and 0x20; the last adds no word to the text. The second
    // call below leaves 0x20 out, gets the same two words and keeps its letter in lower case.
    u32 n = UText::FormatKeyCombo('K', 0x0E, 0x29, buf, sizeof buf, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "Control-Shift-K");
    n = UText::FormatKeyCombo('s', 0, 0x09, buf, sizeof buf, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "Control-Shift-s");
}

// Reconcile: only flag 2 drops "Unknown"; the menu asks with flags 10 and lists hot keys only.
TEST_F(HotKeyTest, TheMenuListsEveryHotKeyOnceAndNoUnknown) {
    UHotKeyControl::SetGetOriginCallback(c, &Origin, nullptr);
    // F5 with Shift gives one key row and one modifier row that must be checked.
    UHotKeyControl::SetHotKey(c, 0, 0x3E, 0x08);
    OpenMenu();
    SMenu* m = c->menu;
    ASSERT_NE(m, nullptr);
    u32 keys = 0;
    std::vector<u32> usages;
    for (u32 i = 0; i < UMenu::GetItemCount(m); ++i) {
        EXPECT_NE(Text(m, i), "Unknown");
        // The command tells key rows from the separator, the heading, the modifier rows and the
        // clear item.
        if (UMenu::GetItemCommand(m, i) != kHotKeyMenuKey) continue;
        ++keys;
        const u32 usage = UMenu::GetItemValue(m, i);
        usages.push_back(usage);
        u8 name[64];
        const u32 n = UKeyboard::GetKeyName(usage, name, sizeof name, 8);
        EXPECT_EQ(Text(m, i), std::string(reinterpret_cast<char*>(name), n));
        EXPECT_EQ((UMenu::GetItemFlags(m, i) & kMenuItemChecked) != 0, usage == 0x3E) << usage;
    }
    // The expected number is worked out independently of the menu, by asking the keyboard module
    // for a name with flags 10 for usages 4 to 231.
    u32 expected = 0;
    for (u32 usage = 4; usage <= 231; ++usage) {
        u8 name[64];
        if (UKeyboard::GetKeyName(usage, name, sizeof name, 10)) ++expected;
    }
    EXPECT_EQ(keys, expected);
    EXPECT_GT(keys, 100u);
    // Strictly rising usages rule out duplicates and fix the order at the same time.
    for (size_t i = 1; i < usages.size(); ++i) EXPECT_LT(usages[i - 1], usages[i]);
    // The modifier rows, in order, with the checks of the current bits.
    const u32 first = keys;
    // Key rows come first, so their count is the index of the separator. The heading follows at
    // first + 1 and the six modifier rows at first + 2 to first + 7.
    EXPECT_TRUE(UMenu::GetItemFlags(m, first) & kMenuItemSeparator);
    EXPECT_EQ(Text(m, first + 1), "Modifiers:");
    EXPECT_TRUE(UMenu::GetItemFlags(m, first + 1) & kMenuItemDisabled);
    const char* names[] = {"Command", "Control", "Alt", "Shift", "Caps Lock", "HotKey"};
    const u32 bits[] = {0x10, 0x01, 0x02, 0x08, 0x04, 0x20};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(Text(m, first + 2 + i), names[i]);
        EXPECT_EQ(UMenu::GetItemValue(m, first + 2 + i), bits[i]);
        EXPECT_EQ((UMenu::GetItemFlags(m, first + 2 + i) & kMenuItemChecked) != 0, bits[i] == 0x08);
    }
    EXPECT_EQ(Text(m, first + 9), "Clear HotKey");
    EXPECT_EQ(UMenu::GetItemCount(m), first + 10);
}

TEST_F(HotKeyTest, MenuChoices) {
    // Without kModRightButton the mouse press is a primary click, which must not open the menu.
    SInputEvent primary = {};
    primary.kind = kEventMouseDown;
    UHotKeyControl::ShowMenu(c, &primary);
    EXPECT_EQ(c->menu, nullptr);
    OpenMenu();
    EXPECT_EQ(c->menu, nullptr);   // without GetOrigin nothing opens
    UHotKeyControl::SetGetOriginCallback(c, &Origin, nullptr);
    OpenMenu();
    // The item is labelled "A", but the stored character is the 'a' that the key types.
    Choose("A");
    EXPECT_EQ(c->menu, nullptr);
    EXPECT_EQ(UHotKeyControl::GetKeyCode(c), 0x04u);
    EXPECT_EQ(UHotKeyControl::GetKeyChar(c), u32('a'));   // as the key types it, not upper-cased
    OpenMenu();
    Choose("Shift");
    EXPECT_EQ(UHotKeyControl::GetModifiers(c), 0x08u);
    OpenMenu();
    // Choosing the same modifier again removes it, so each choice flips the bit: 0 to 0x08 and
    // back.
    Choose("Shift");
    EXPECT_EQ(UHotKeyControl::GetModifiers(c), 0x00u);
    OpenMenu();
    Choose("Clear HotKey");
    EXPECT_FALSE(UHotKeyControl::GetHotKey(c, nullptr, nullptr, nullptr));
    OpenMenu();
    // Kept because HandleMenu disposes the menu, and the check below asks about the old pointer.
    SMenu* m = c->menu;
    SViewMessage cancel = {};
    cancel.code = kMenuCancelled;
    cancel.command = kHotKeyMenuClear;
    const int before = changes;
    UHotKeyControl::HandleMenu(c, &cancel);
    EXPECT_FALSE(UMenu::IsMenu(m));
    EXPECT_EQ(changes, before);
}

TEST_F(HotKeyTest, DrawsTheComboCentredInAWell) {
    SImagePort* port = UImage::New(200, 100);
    UImage::FillAll(port, UThemeDraw::GetThemeColor(2));
    UHotKeyControl::SetHotKey(c, 'K', 0x0E, 0x29);
    UHotKeyControl::Draw(c, port);
    const u32 text = UThemeDraw::GetThemeColor(11);
    // Both start outside the 200-pixel image, so a drawing without text leaves maxX at -1 and
    // stops at the assertion.
    i32 minX = 999, maxX = -1;
    for (i32 y = 10; y < 32; ++y)
        for (i32 x = 10; x < 190; ++x)
            if (UImage::GetPixel(port, x, y) == text) minX = std::min(minX, x), maxX = std::max(maxX, x);
    ASSERT_GE(maxX, 0);
    // The bounds run from 10 to 190, so their middle is 100; the margin of 4 allows for uneven
    // glyph edges.
    EXPECT_NEAR((minX + maxX) / 2, 100, 4);   // centred
    EXPECT_EQ(UImage::GetPixel(port, 13, 13), UThemeDraw::GetThemeColor(10));
    // Too narrow for the full words: the short ones, then the ellipsis.
    const SRect small = {10, 40, 90, 62};
    // The bounds are 80 pixels wide and 0x2B adds Alt to the combination; further down the same
    // control shrinks to 50 pixels. How these two look shows only in the screenshot.
    SHotKeyControl* s = UHotKeyControl::New(&small);
    UHotKeyControl::SetHotKey(s, 'K', 0x0E, 0x2B);
    UHotKeyControl::SetState(s, 0x04);
    UHotKeyControl::Draw(s, port);
    const SRect tiny = {100, 40, 150, 62};
    UHotKeyControl::SetBounds(s, &tiny);
    UHotKeyControl::SetState(s, 0x02);
    UHotKeyControl::Draw(s, port);
    UHotKeyControl::Dispose(&s);
    EXPECT_TRUE(ZqwUiTest::WritePortScreenshot("HotKeyControls.png", port, 200, 100));
    UImage::Dispose(&port);
}

}  // namespace
