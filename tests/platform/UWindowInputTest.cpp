/*
 * Checks the translation of X input values into key codes, characters, modifier bits and click
 * counts, by plain calls that need no display. One table of HID usages, built anew by each test
 * that uses it, gives the expected results for both keysyms and characters. The functions for dead
 * keys and clicks keep their state in a variable the caller passes in, so in those tests the order
 * of the calls is part of what is checked.
 */
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "platform/UWindowInput.h"

namespace {

// The keyboard page (0x07) of the USB HID usage tables, as far as X names its keys: the usage, the
// page's name for it, the characters printed on it, and the keysyms of those legends.
struct HidUsage {
    // The value expected as our key code; the tests compare the two directly, without a mapping
    // between them.
    u32 usage;
    const char* name;
    const char* characters;   // "" for keys that print nothing
    // Empty where no keysym is expected to lead to the key. Such an entry still takes part in the
    // character test.
    std::vector<u32> keysyms;
};

// Letters, digits and function keys follow a rule and are filled in by loops; the other keys are
// listed by hand.
std::vector<HidUsage> HidKeyboardPage() {
    std::vector<HidUsage> page;
    for (u32 i = 0; i < 26; ++i) {
        // Static because the entries keep only a pointer to these characters, which must outlive
        // the call. The third byte of each row stays 0 and ends the string; a second call writes
        // the same values again.
        static char chars[26][3];
        chars[i][0] = char('a' + i);
        chars[i][1] = char('A' + i);
        // Both cases belong to one key: i = 2 gives usage 0x06, the characters "cC" and the
        // keysyms XK_c and XK_C.
        page.push_back({0x04 + i, "Keyboard a-z and A-Z", chars[i], {XK_a + i, XK_A + i}});
    }
    const char* shifted = "!@#$%^&*()";
    for (u32 i = 0; i < 10; ++i) {
        static char chars[10][3];
        // The page puts 0 after 9, so i = 0 is '1' at 0x1E and i = 9 is '0' at 0x27.
        chars[i][0] = char(i == 9 ? '0' : '1' + i);
        chars[i][1] = shifted[i];
        // Only the digit's keysym is listed. The signs above the digits have no key code, which
        // the keysym test checks with XK_exclam and others.
        page.push_back({0x1E + i, "Keyboard 1-0 and shifted", chars[i], {i == 9 ? u32(XK_0) : u32(XK_1 + i)}});
    }
    std::vector<HidUsage> rest = {
        {0x28, "Keyboard Return (ENTER)", "\n", {XK_Return}},
        {0x29, "Keyboard ESCAPE", "", {XK_Escape}},
        {0x2A, "Keyboard DELETE (Backspace)", "", {XK_BackSpace}},
        {0x2B, "Keyboard Tab", "\t", {XK_Tab}},
        {0x2C, "Keyboard Spacebar", " ", {XK_space}},
        {0x2D, "Keyboard - and (underscore)", "-_", {XK_minus, XK_underscore}},
        {0x2E, "Keyboard = and +", "=+", {XK_equal, XK_plus}},
        {0x2F, "Keyboard [ and {", "[{", {XK_bracketleft, XK_braceleft}},
        {0x30, "Keyboard ] and }", "]}", {XK_bracketright, XK_braceright}},
        {0x31, "Keyboard \\ and |", "\\|", {XK_backslash, XK_bar}},
        {0x32, "Keyboard Non-US # and ~", "#~", {}},
        {0x33, "Keyboard ; and :", ";:", {XK_semicolon, XK_colon}},
        {0x34, "Keyboard ' and \"", "'\"", {XK_apostrophe, XK_quotedbl}},
        {0x35, "Keyboard Grave Accent and Tilde", "`~", {XK_grave, XK_asciitilde}},
        {0x36, "Keyboard , and <", ",<", {XK_comma, XK_less}},
        {0x37, "Keyboard . and >", ".>", {XK_period, XK_greater}},
        {0x38, "Keyboard / and ?", "/?", {XK_slash, XK_question}},
        {0x39, "Keyboard Caps Lock", "", {XK_Caps_Lock}},
        {0x49, "Keyboard Insert", "", {XK_Insert}},
        {0x4A, "Keyboard Home", "", {XK_Home}},
        {0x4B, "Keyboard PageUp", "", {XK_Prior}},
        {0x4C, "Keyboard Delete Forward", "", {XK_Delete}},
        {0x4D, "Keyboard End", "", {XK_End}},
        {0x4E, "Keyboard PageDown", "", {XK_Next}},
        {0x4F, "Keyboard RightArrow", "", {XK_Right}},
        {0x50, "Keyboard LeftArrow", "", {XK_Left}},
        {0x51, "Keyboard DownArrow", "", {XK_Down}},
        {0x52, "Keyboard UpArrow", "", {XK_Up}},
        {0x53, "Keypad Num Lock and Clear", "", {XK_Clear}},
        {0x54, "Keypad /", "/", {XK_KP_Divide}},
        {0x55, "Keypad *", "*", {XK_KP_Multiply}},
        {0x56, "Keypad -", "-", {XK_KP_Subtract}},
        {0x57, "Keypad +", "+", {XK_KP_Add}},
        {0x58, "Keypad ENTER", "\n", {XK_KP_Enter}},
        {0x59, "Keypad 1 and End", "1", {XK_KP_1}},
        {0x5A, "Keypad 2 and Down Arrow", "2", {XK_KP_2}},
        {0x5B, "Keypad 3 and PageDn", "3", {XK_KP_3}},
        {0x5C, "Keypad 4 and Left Arrow", "4", {XK_KP_4}},
        {0x5D, "Keypad 5", "5", {XK_KP_5}},
        {0x5E, "Keypad 6 and Right Arrow", "6", {XK_KP_6}},
        {0x5F, "Keypad 7 and Home", "7", {XK_KP_7}},
        {0x60, "Keypad 8 and Up Arrow", "8", {XK_KP_8}},
        {0x61, "Keypad 9 and PageUp", "9", {XK_KP_9}},
        {0x62, "Keypad 0 and Insert", "0", {XK_KP_0}},
        {0x63, "Keypad . and Delete", ".", {XK_KP_Decimal}},
        {0x64, "Keyboard Non-US \\ and |", "\\|", {}},
        {0x67, "Keypad =", "=", {}},
        {0x75, "Keyboard Help", "", {XK_Help}},
        {0xE0, "Keyboard LeftControl", "", {XK_Control_L}},
        {0xE1, "Keyboard LeftShift", "", {XK_Shift_L}},
        {0xE2, "Keyboard LeftAlt", "", {XK_Alt_L}},
        {0xE3, "Keyboard Left GUI", "", {XK_Super_L, XK_Meta_L, XK_Hyper_L}},
        {0xE4, "Keyboard RightControl", "", {XK_Control_R}},
        {0xE5, "Keyboard RightShift", "", {XK_Shift_R}},
        {0xE6, "Keyboard RightAlt", "", {XK_Alt_R}},
        {0xE7, "Keyboard Right GUI", "", {XK_Super_R, XK_Meta_R, XK_Hyper_R}},
    };
    // The function keys sit in two separate runs, F1 to F12 at 0x3A to 0x45 and F13 to F24 at 0x68
    // to 0x73, so one loop can't cover both.
    for (u32 i = 0; i < 12; ++i) rest.push_back({0x3A + i, "Keyboard F1-F12", "", {XK_F1 + i}});
    for (u32 i = 0; i < 12; ++i) rest.push_back({0x68 + i, "Keyboard F13-F24", "", {XK_F13 + i}});
    page.insert(page.end(), rest.begin(), rest.end());
    return page;
}

// Keysyms our key codes give on purpose where the page has no key of their own: the parentheses
// land on the bracket keys, keypad forms of keys on the main keys.
struct Extra {
    u32 keysym;
    u32 usage;
};
const Extra kExtras[] = {
    {XK_parenleft, 0x2F}, {XK_parenright, 0x30}, {XK_KP_Space, 0x2C}, {XK_KP_Tab, 0x2B},
    {XK_Linefeed, 0x28},  {XK_Begin, 0x4A},      {XK_KP_Begin, 0x4A}, {XK_KP_Home, 0x4A},
    {XK_KP_F1, 0x3A},     {XK_KP_F2, 0x3B},      {XK_KP_F3, 0x3C},    {XK_KP_F4, 0x3D},
    {XK_KP_Insert, 0x49}, {XK_KP_Prior, 0x4B},   {XK_KP_Delete, 0x4C}, {XK_KP_End, 0x4D},
    {XK_KP_Next, 0x4E},   {XK_KP_Right, 0x4F},   {XK_KP_Left, 0x50},  {XK_KP_Down, 0x51},
    {XK_KP_Up, 0x52},
};

}  // namespace

TEST(WindowInput, KeysymsAgainstTheHidKeyboardPage) {
    const std::vector<HidUsage> page = HidKeyboardPage();
    // Zero is the answer for a keysym without a key, so every keysym that neither table names is
    // expected to give 0.
    std::vector<u32> expected(0x10000, 0);
    for (const HidUsage& u : page)
        for (u32 k : u.keysyms) expected[k] = u.usage;
    for (const Extra& e : kExtras) expected[e.keysym] = e.usage;
    // Every keysym of the two ranges the tables cover, and nothing outside them.
    for (u32 k = 0; k < 0x10000; ++k) {
        // Leaves 0x00 to 0xFF and 0xFF00 to 0xFFFF, 512 keysyms in all; the gap between them is
        // only sampled below.
        if (k > 0xFF && k < 0xFF00) continue;
        SCOPED_TRACE(testing::Message() << "keysym 0x" << std::hex << k);
        EXPECT_EQ(UWindow::KeysymToKeyCode(k), expected[k]);
    }
    // The large values must not be cut to 16 bits: 0x1000041 would then become 0x41, which is
    // XK_A, and give key code 0x04.
    for (u32 k : {0x100u, 0xFE51u, 0x10000u, 0x1000041u, 0xFFFFFFFFu}) EXPECT_EQ(UWindow::KeysymToKeyCode(k), 0u);
    // Printable keysyms without a key of their own give 0.
    for (u32 k : {u32(XK_exclam), u32(XK_at), u32(XK_numbersign), u32(XK_asterisk), u32(XK_eacute), u32(XK_Menu),
                  u32(XK_Num_Lock), u32(XK_Print), u32(XK_Shift_Lock)})
        EXPECT_EQ(UWindow::KeysymToKeyCode(k), 0u);
}

TEST(WindowInput, CharactersAgainstTheHidKeyboardPage) {
    for (const HidUsage& u : HidKeyboardPage()) {
        SCOPED_TRACE(u.name);
        u32 c = UWindow::GetKeyCharacter(u.usage, 0);
        std::string legends = u.characters;
        // A key with legends may give any one of them, but not 0: the legend string holds no zero
        // character, so the search would fail.
        if (legends.empty()) EXPECT_EQ(c, 0u);
        else EXPECT_NE(legends.find(char(c)), std::string::npos) << c;
    }
    // Upper case with Shift or Caps Lock; digits stay.
    EXPECT_EQ(UWindow::GetKeyCharacter(0x04, kModShift), u32('A'));
    EXPECT_EQ(UWindow::GetKeyCharacter(0x04, kModCapsLock), u32('A'));
    EXPECT_EQ(UWindow::GetKeyCharacter(0x04, kModControl), u32('a'));
    // Shift changes letters only here: the 1 key stays '1' and does not become '!'.
    EXPECT_EQ(UWindow::GetKeyCharacter(0x1E, kModShift), u32('1'));
    // These codes are not in the table above, yet two of them type a letter without any modifier
    // and the third a line feed.
    EXPECT_EQ(UWindow::GetKeyCharacter(0xBC, 0), u32('A'));
    EXPECT_EQ(UWindow::GetKeyCharacter(0xDD, 0), u32('h'));
    EXPECT_EQ(UWindow::GetKeyCharacter(0x9E, 0), 10u);
    EXPECT_EQ(UWindow::GetKeyCharacter(0x29, 0), 0u);
    EXPECT_EQ(UWindow::GetKeyCharacter(0xFF, 0), 0u);
    // A code past 255 must not wrap: 260 cut to one byte would be 4, the A key.
    EXPECT_EQ(UWindow::GetKeyCharacter(256 + 4, 0), 0u);
    // Exactly the documented codes type something.
    u32 typing = 0;
    for (u32 code = 0; code < 256; ++code) typing += UWindow::GetKeyCharacter(code, 0) != 0;
    // The groups add up to 111. A code that starts or stops typing changes the total even if the
    // table has no entry for it.
    EXPECT_EQ(typing, 26u + 10 + 15 + 4 + 1 + 10 + 1 + 1 + 1 + 2 + 1 + 10 + 1 + 6 + 14 + 4 + 4);
}

TEST(WindowInput, Modifiers) {
    struct Case {
        u32 xState, bits;
    };
    // One X modifier can set two bits, and Control and Mod4 share 0x20. The last case therefore
    // joins 0x21, 0x08 and 0x30 with OR to 0x39, where adding would give 0x59; the mouse button
    // adds nothing.
    constexpr Case kCases[] = {
        {0, 0},
        {ControlMask, 0x21},
        {LockMask, 0x04},
        {ShiftMask, 0x08},
        {Mod1Mask, 0x02},
        {Mod4Mask, 0x30},
        {Mod2Mask | Mod3Mask | Mod5Mask, 0},
        {ControlMask | ShiftMask | Mod4Mask | Button1Mask, 0x39},
    };
    for (const Case& c : kCases) EXPECT_EQ(UWindow::TranslateModifiers(c.xState), c.bits) << c.xState;
}

TEST(WindowInput, KeyReleaseColumnIgnoresLocks) {
    // The caller says which modifiers are locks; the function has to drop these before it picks a
    // column.
    constexpr u32 kLocks = LockMask | Mod2Mask;
    EXPECT_EQ(UWindow::KeyReleaseColumn(0, kLocks), 0u);
    EXPECT_EQ(UWindow::KeyReleaseColumn(ShiftMask, kLocks), 0u);
    EXPECT_EQ(UWindow::KeyReleaseColumn(Mod2Mask, kLocks), 0u);   // NumLock on: the plain column
    EXPECT_EQ(UWindow::KeyReleaseColumn(LockMask, kLocks), 0u);
    // The column is the bit number of the modifier left over: Control is 1 << 2, so 2, and Mod5 is
    // 1 << 7, so 7. Shift is bit 0 and thus gives the same column as no modifier.
    EXPECT_EQ(UWindow::KeyReleaseColumn(ControlMask | Mod2Mask, kLocks), 2u);
    EXPECT_EQ(UWindow::KeyReleaseColumn(Mod5Mask, kLocks), 7u);
    // With no lock named, Mod2 counts like the others and gives its bit number, 4.
    EXPECT_EQ(UWindow::KeyReleaseColumn(Mod2Mask, 0), 4u);
    // Mouse buttons share the state word but start at bit 8, above the modifiers, so they must not
    // give a column.
    EXPECT_EQ(UWindow::KeyReleaseColumn(Button1Mask, kLocks), 0u);
}

TEST(WindowInput, KeyPressTextAndDeadKeys) {
    // Stands for one key press. The accent lives with the caller and carries over from press to
    // press, so a dead key in one call affects the next.
    auto press = [](const char* text, u32 keysym, u16* accent, bool overflow = false) {
        return UWindow::TranslateKeyPress(reinterpret_cast<const u8*>(text), u32(std::string(text).size()), overflow,
                                          keysym, accent);
    };
    u16 accent = 0;
    // X delivers Return as a carriage return, but the character handed on is a line feed, 10.
    SKeyPress k = press("\r", XK_Return, &accent);
    EXPECT_EQ(k.character, 10u);
    EXPECT_EQ(k.keyCode, 0x28u);
    k = press("\r", XK_KP_Enter, &accent);
    EXPECT_EQ(k.keyCode, 0x58u);
    // Shift-Tab arrives as its own keysym without text: still the Tab key typing a tab.
    k = press("", XK_ISO_Left_Tab, &accent);
    EXPECT_EQ(k.keyCode, 0x2Bu);
    EXPECT_EQ(k.character, 9u);
    k = press("\t", XK_Tab, &accent);
    EXPECT_EQ(k.character, 9u);
    k = press("!", XK_exclam, &accent);
    EXPECT_EQ(k.character, u32('!'));
    // Text and key code are found separately: the sign is typed although its keysym has no key.
    EXPECT_EQ(k.keyCode, 0u);
    // The text is UTF-8: the bytes C3 A9 join to 0xC0 + 0x29 = 0xE9, one character.
    k = press("\xC3\xA9", XK_eacute, &accent);
    EXPECT_EQ(k.character, 0xE9u);
    k = press("abc", XK_a, &accent, true);   // an overflowing lookup types nothing
    EXPECT_EQ(k.character, 0u);
    EXPECT_EQ(k.keyCode, 0x04u);

    // Dead acute, then e: one é.
    k = press("", XK_dead_acute, &accent);
    EXPECT_EQ(k.character, 0u);
    // The waiting accent is kept as a Unicode combining mark, here the acute; 0 means that none
    // waits.
    EXPECT_EQ(accent, 0x0301);
    k = press("e", XK_e, &accent);
    EXPECT_EQ(k.character, 0xE9u);
    EXPECT_EQ(accent, 0);
    // Dead acute, Shift, E: the accent waits over the modifier.
    press("", XK_dead_acute, &accent);
    k = press("", XK_Shift_L, &accent);
    EXPECT_EQ(accent, 0x0301);
    k = press("E", XK_E, &accent);
    EXPECT_EQ(k.character, 0xC9u);
    // Dead acute, q: no composition, the q stays and the accent goes.
    press("", XK_dead_acute, &accent);
    k = press("q", XK_q, &accent);
    EXPECT_EQ(k.character, u32('q'));
    EXPECT_EQ(accent, 0);
    // A second dead key replaces the first.
    press("", XK_dead_acute, &accent);
    press("", XK_dead_grave, &accent);
    // The grave gives 0xE0; had the acute stayed, the result would be 0xE1.
    EXPECT_EQ(press("a", XK_a, &accent).character, 0xE0u);
}

TEST(WindowInput, DeadKeyTable) {
    u32 count = 0;
    for (u32 k = 0xFE00; k <= 0xFEFF; ++k)
        if (UWindow::GetDeadKeyAccent(k)) {
            ++count;
            EXPECT_GE(k, 0xFE50u);
            EXPECT_LE(k, 0xFE62u);
        }
    // 0xFE50 to 0xFE62 is 19 values, so the count and the two bounds together prove that the range
    // has no gaps.
    EXPECT_EQ(count, 19u);
    EXPECT_EQ(UWindow::GetDeadKeyAccent(XK_dead_grave), 0x0300);
    EXPECT_EQ(UWindow::GetDeadKeyAccent(XK_dead_cedilla), 0x0327);
    EXPECT_EQ(UWindow::GetDeadKeyAccent(XK_dead_horn), 0x031B);
    EXPECT_EQ(UWindow::GetDeadKeyAccent(XK_a), 0);
    EXPECT_TRUE(UWindow::IsModifierKeysym(XK_Shift_L));
    EXPECT_TRUE(UWindow::IsModifierKeysym(XK_Hyper_R));
    // Has the same low byte as Caps Lock, so a test of that byte alone would take it for a
    // modifier.
    EXPECT_FALSE(UWindow::IsModifierKeysym(XK_Caps_Lock + 0x100));
    EXPECT_FALSE(UWindow::IsModifierKeysym(XK_Num_Lock));
}

TEST(WindowInput, MultiClickSeries) {
    struct Press {
        u64 time;
        i32 x, y;
        u32 bits;
    };
    // Distance is taken for each axis by itself: the second press moves 2 and 3 pixels and still
    // counts, though the straight line is about 3.6.
    constexpr Press kPresses[] = {
        {1000, 100, 100, 0},
        {1200, 102, 97, kModDoubleClick},    // within 3 pixels and 450 ms of the previous press
        {1400, 101, 99, kModTripleClick},
        {1600, 101, 99, 0},                   // a fourth quick press carries nothing
        {2200, 101, 99, 0},                   // slow: a new series
        {2649, 101, 99, kModDoubleClick},     // 449 ms
        {3099, 101, 99, 0},                   // 450 ms is too slow
        {3100, 105, 99, 0},                   // 4 pixels away starts a new series
        {3101, 108, 102, kModDoubleClick},    // measured from the previous press, not the first
    };
    // All zero is the state before the first press. The same series goes through all the presses,
    // so the rows can't be reordered.
    SMultiClick series = {};
    for (const Press& p : kPresses) {
        SCOPED_TRACE(p.time);
        EXPECT_EQ(UWindow::CountClick(&series, p.time, p.x, p.y), p.bits);
    }
    // The very first press of a program is never a double click, even at time 0.
    SMultiClick fresh = {};
    // Time 0 at point 0, 0 equals the zeroed state exactly, so comparing time and distance alone
    // would call this a double click.
    EXPECT_EQ(UWindow::CountClick(&fresh, 0, 0, 0), 0u);
    EXPECT_EQ(UWindow::GetDoubleClickTime(), 450u);
}

TEST(WindowInput, KeysymsForTheKeyMap) {
    // Room for two is what the calls below need. The count is asserted before the slots are read,
    // since a slot beyond it may hold nothing useful.
    u32 k[2];
    ASSERT_EQ(UWindow::KeysymsOfKeyCode(0x04, k), 1u);
    // Only the small letter comes back, although XK_A leads to the same key code.
    EXPECT_EQ(k[0], u32(XK_a));
    // The main key comes first and its keypad form second. XK_Begin and XK_KP_Begin also lead to
    // 0x4A but are not returned, so this is no full inverse of KeysymToKeyCode.
    ASSERT_EQ(UWindow::KeysymsOfKeyCode(0x4A, k), 2u);
    EXPECT_EQ(k[0], u32(XK_Home));
    EXPECT_EQ(k[1], u32(XK_KP_Home));
    ASSERT_EQ(UWindow::KeysymsOfKeyCode(0x2C, k), 2u);
    EXPECT_EQ(k[1], u32(XK_KP_Space));
    EXPECT_EQ(UWindow::KeysymsOfKeyCode(0, k), 0u);
    EXPECT_EQ(UWindow::KeysymsOfKeyCode(0x32, k), 0u);
    // Out of range gives none. Cut to one byte, 300 would be 0x2C, the space bar, and give two.
    EXPECT_EQ(UWindow::KeysymsOfKeyCode(300, k), 0u);
}
