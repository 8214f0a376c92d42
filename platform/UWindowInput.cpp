/*
 * Turns raw X input (state masks, keysyms, input-method text, press positions) into the program's
 * modifier bits, key codes, characters and click bits. The keysym and character tables are
 * expanded at compile time from short lists, so those lookups are a single index. Nothing is
 * remembered here between calls: the pending accent and the click series live in the caller's
 * variables and must be handed back with the next event. TranslateKeyPress joins the keysym and
 * dead-key lookups, while KeysymsOfKeyCode searches the same key list backwards.
 */
#include "platform/UWindowInput.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include "core/UText.h"

namespace {

struct SKeysymCode {
    u32 keysym;
    u8 keyCode;
};

// Every keysym with a key code; all others give 0 ("!", "@", Menu, Num_Lock and so on).
constexpr SKeysymCode kKeysymCodes[] = {
    // Letters of both cases.
    {XK_a, 0x04}, {XK_b, 0x05}, {XK_c, 0x06}, {XK_d, 0x07}, {XK_e, 0x08}, {XK_f, 0x09}, {XK_g, 0x0A},
    {XK_h, 0x0B}, {XK_i, 0x0C}, {XK_j, 0x0D}, {XK_k, 0x0E}, {XK_l, 0x0F}, {XK_m, 0x10}, {XK_n, 0x11},
    {XK_o, 0x12}, {XK_p, 0x13}, {XK_q, 0x14}, {XK_r, 0x15}, {XK_s, 0x16}, {XK_t, 0x17}, {XK_u, 0x18},
    {XK_v, 0x19}, {XK_w, 0x1A}, {XK_x, 0x1B}, {XK_y, 0x1C}, {XK_z, 0x1D},
    {XK_A, 0x04}, {XK_B, 0x05}, {XK_C, 0x06}, {XK_D, 0x07}, {XK_E, 0x08}, {XK_F, 0x09}, {XK_G, 0x0A},
    {XK_H, 0x0B}, {XK_I, 0x0C}, {XK_J, 0x0D}, {XK_K, 0x0E}, {XK_L, 0x0F}, {XK_M, 0x10}, {XK_N, 0x11},
    {XK_O, 0x12}, {XK_P, 0x13}, {XK_Q, 0x14}, {XK_R, 0x15}, {XK_S, 0x16}, {XK_T, 0x17}, {XK_U, 0x18},
    {XK_V, 0x19}, {XK_W, 0x1A}, {XK_X, 0x1B}, {XK_Y, 0x1C}, {XK_Z, 0x1D},
    // Digits.
    {XK_1, 0x1E}, {XK_2, 0x1F}, {XK_3, 0x20}, {XK_4, 0x21}, {XK_5, 0x22}, {XK_6, 0x23}, {XK_7, 0x24},
    {XK_8, 0x25}, {XK_9, 0x26}, {XK_0, 0x27},
    // Punctuation: both characters of a US key, and the parentheses on the bracket keys.
    {XK_space, 0x2C}, {XK_KP_Space, 0x2C},
    {XK_minus, 0x2D}, {XK_underscore, 0x2D},
    {XK_equal, 0x2E}, {XK_plus, 0x2E},
    {XK_bracketleft, 0x2F}, {XK_braceleft, 0x2F}, {XK_parenleft, 0x2F},
    {XK_bracketright, 0x30}, {XK_braceright, 0x30}, {XK_parenright, 0x30},
    {XK_backslash, 0x31}, {XK_bar, 0x31},
    {XK_semicolon, 0x33}, {XK_colon, 0x33},
    {XK_apostrophe, 0x34}, {XK_quotedbl, 0x34},
    {XK_grave, 0x35}, {XK_asciitilde, 0x35},
    {XK_comma, 0x36}, {XK_less, 0x36},
    {XK_period, 0x37}, {XK_greater, 0x37},
    {XK_slash, 0x38}, {XK_question, 0x38},
    // Function and editing keys.
    {XK_Return, 0x28}, {XK_Linefeed, 0x28},
    {XK_Escape, 0x29},
    {XK_BackSpace, 0x2A},
    {XK_Tab, 0x2B}, {XK_KP_Tab, 0x2B},
    {XK_Caps_Lock, 0x39},
    {XK_F1, 0x3A}, {XK_F2, 0x3B}, {XK_F3, 0x3C}, {XK_F4, 0x3D}, {XK_F5, 0x3E}, {XK_F6, 0x3F},
    {XK_F7, 0x40}, {XK_F8, 0x41}, {XK_F9, 0x42}, {XK_F10, 0x43}, {XK_F11, 0x44}, {XK_F12, 0x45},
    {XK_KP_F1, 0x3A}, {XK_KP_F2, 0x3B}, {XK_KP_F3, 0x3C}, {XK_KP_F4, 0x3D},
    {XK_F13, 0x68}, {XK_F14, 0x69}, {XK_F15, 0x6A}, {XK_F16, 0x6B}, {XK_F17, 0x6C}, {XK_F18, 0x6D},
    {XK_F19, 0x6E}, {XK_F20, 0x6F}, {XK_F21, 0x70}, {XK_F22, 0x71}, {XK_F23, 0x72}, {XK_F24, 0x73},
    {XK_Insert, 0x49}, {XK_KP_Insert, 0x49},
    {XK_Home, 0x4A}, {XK_Begin, 0x4A}, {XK_KP_Home, 0x4A}, {XK_KP_Begin, 0x4A},
    {XK_Prior, 0x4B}, {XK_KP_Prior, 0x4B},
    {XK_Delete, 0x4C}, {XK_KP_Delete, 0x4C},
    {XK_End, 0x4D}, {XK_KP_End, 0x4D},
    {XK_Next, 0x4E}, {XK_KP_Next, 0x4E},
    {XK_Right, 0x4F}, {XK_KP_Right, 0x4F},
    {XK_Left, 0x50}, {XK_KP_Left, 0x50},
    {XK_Down, 0x51}, {XK_KP_Down, 0x51},
    {XK_Up, 0x52}, {XK_KP_Up, 0x52},
    {XK_Clear, 0x53},
    // Keypad.
    {XK_KP_Divide, 0x54}, {XK_KP_Multiply, 0x55}, {XK_KP_Subtract, 0x56}, {XK_KP_Add, 0x57}, {XK_KP_Enter, 0x58},
    {XK_KP_1, 0x59}, {XK_KP_2, 0x5A}, {XK_KP_3, 0x5B}, {XK_KP_4, 0x5C}, {XK_KP_5, 0x5D}, {XK_KP_6, 0x5E},
    {XK_KP_7, 0x5F}, {XK_KP_8, 0x60}, {XK_KP_9, 0x61}, {XK_KP_0, 0x62}, {XK_KP_Decimal, 0x63},
    {XK_Help, 0x75},
    // Modifier keys.
    {XK_Control_L, 0xE0}, {XK_Shift_L, 0xE1}, {XK_Alt_L, 0xE2},
    {XK_Meta_L, 0xE3}, {XK_Super_L, 0xE3}, {XK_Hyper_L, 0xE3},
    {XK_Control_R, 0xE4}, {XK_Shift_R, 0xE5}, {XK_Alt_R, 0xE6},
    {XK_Meta_R, 0xE7}, {XK_Super_R, 0xE7}, {XK_Hyper_R, 0xE7},
};

// The two lookups by the keysym's low byte: keysyms 0x0000-0x00FF and 0xFF00-0xFFFF.
struct SKeysymTables {
    u8 latin1[256];
    u8 function[256];
};

// Entries that no keysym fills stay 0, the answer for "no key code". XK_Return, 0xFF0D, lands in
// function[0x0D] as 0x28. Were a keysym listed twice, the later entry would win.
constexpr SKeysymTables MakeKeysymTables() {
    SKeysymTables t = {};
    for (const SKeysymCode& e : kKeysymCodes) {
        if (e.keysym <= 0xFF) t.latin1[e.keysym] = e.keyCode;
        else if (e.keysym >= 0xFF00 && e.keysym <= 0xFFFF) t.function[e.keysym & 0xFF] = e.keyCode;
    }
    return t;
}
constexpr SKeysymTables kKeysymTables = MakeKeysymTables();

// MakeKeysymTables silently drops a keysym outside both ranges, and a code of 0 would read as
// absent, so either mistake in the list stops the build. XK_ISO_Left_Tab lies outside the ranges,
// which is why KeysymToKeyCode tests for it separately.
constexpr bool KeysymsFitTheTables() {
    for (const SKeysymCode& e : kKeysymCodes)
        if (!(e.keysym <= 0xFF || (e.keysym >= 0xFF00 && e.keysym <= 0xFFFF)) || e.keyCode == 0) return false;
    return true;
}
static_assert(KeysymsFitTheTables());

// A run of key codes, both ends included, whose characters are consecutive: {0x04, 0x1D, 'a'}
// gives 'a' for 0x04 and 'z' for 0x1D.
struct SCharRange {
    u8 first, last;
    u8 character;   // of the first code; the others follow it
};

// The character of each key code: a US layout, and for the keypad usages the first character of
// the usage's name.
constexpr SCharRange kKeyCharacters[] = {
    {0x04, 0x1D, 'a'}, {0x1E, 0x26, '1'}, {0x27, 0x27, '0'}, {0x28, 0x28, 10}, {0x2B, 0x2B, 9},
    {0x2C, 0x2C, ' '}, {0x2D, 0x2D, '-'}, {0x2E, 0x2E, '='}, {0x2F, 0x2F, '['}, {0x30, 0x30, ']'},
    {0x31, 0x31, '\\'}, {0x32, 0x32, '#'}, {0x33, 0x33, ';'}, {0x34, 0x34, '"'}, {0x35, 0x35, '~'},
    {0x36, 0x36, ','}, {0x37, 0x37, '.'}, {0x38, 0x38, '/'}, {0x54, 0x54, '/'}, {0x55, 0x55, '*'},
    {0x56, 0x56, '-'}, {0x57, 0x57, '+'}, {0x58, 0x58, 10}, {0x59, 0x61, '1'}, {0x62, 0x62, '0'},
    {0x63, 0x63, '.'}, {0x64, 0x64, '\\'}, {0x67, 0x67, '='}, {0x85, 0x85, ','}, {0x86, 0x86, '='},
    {0x9E, 0x9E, 10}, {0xB0, 0xB0, '0'}, {0xB1, 0xB1, '0'}, {0xB2, 0xB2, ' '}, {0xB3, 0xB3, '.'},
    {0xB4, 0xB4, '$'}, {0xB5, 0xB5, 'c'}, {0xB6, 0xB6, '('}, {0xB7, 0xB7, ')'}, {0xB8, 0xB8, '{'},
    {0xB9, 0xB9, '}'}, {0xBA, 0xBA, 9}, {0xBC, 0xC1, 'A'}, {0xC2, 0xC2, '^'}, {0xC3, 0xC3, '^'},
    {0xC4, 0xC4, '%'}, {0xC5, 0xC5, '<'}, {0xC6, 0xC6, '>'}, {0xC7, 0xC7, '&'}, {0xC8, 0xC8, '&'},
    {0xC9, 0xC9, '|'}, {0xCA, 0xCA, '|'}, {0xCB, 0xCB, ':'}, {0xCC, 0xCC, '#'}, {0xCD, 0xCD, ' '},
    {0xCE, 0xCE, '@'}, {0xCF, 0xCF, '!'}, {0xD3, 0xD3, '+'}, {0xD4, 0xD4, '-'}, {0xD5, 0xD5, '*'},
    {0xD6, 0xD6, '/'}, {0xDA, 0xDA, 'b'}, {0xDB, 0xDB, 'o'}, {0xDC, 0xDC, 'd'}, {0xDD, 0xDD, 'h'},
};

struct SCharTable {
    u8 character[256];
};

// Codes in no range keep character 0, such as 0x29 (Escape). The counter is wider than u8 so that
// a range ending at 0xFF would still terminate.
constexpr SCharTable MakeCharTable() {
    SCharTable t = {};
    for (const SCharRange& r : kKeyCharacters)
        for (u32 c = r.first; c <= r.last; ++c) t.character[c] = u8(r.character + (c - r.first));
    return t;
}
constexpr SCharTable kCharTable = MakeCharTable();

struct SDeadKey {
    u16 keysym;
    u16 accent;
};

// The dead keysyms 0xFE50-0xFE62 in order, each with the combining accent it composes.
constexpr SDeadKey kDeadKeys[] = {
    {0xFE50, 0x0300}, {0xFE51, 0x0301}, {0xFE52, 0x0302}, {0xFE53, 0x0303}, {0xFE54, 0x0304},
    {0xFE55, 0x0306}, {0xFE56, 0x0307}, {0xFE57, 0x0308}, {0xFE58, 0x030A}, {0xFE59, 0x030B},
    {0xFE5A, 0x030C}, {0xFE5B, 0x0327}, {0xFE5C, 0x0328}, {0xFE5D, 0x0269}, {0xFE5E, 0x02EC},
    {0xFE5F, 0x02EC}, {0xFE60, 0x0323}, {0xFE61, 0x0309}, {0xFE62, 0x031B},
};
// 0xFE50 to 0xFE62 inclusive is 0x12 + 1 = 19 keysyms; a dropped or extra row fails here.
static_assert(sizeof kDeadKeys / sizeof kDeadKeys[0] == 19);

// The keypad forms of keys that the key map query also looks at.
constexpr SKeysymCode kKeypadForms[] = {
    {XK_KP_Space, 0x2C}, {XK_KP_Tab, 0x2B},  {XK_KP_Insert, 0x49}, {XK_KP_Home, 0x4A},  {XK_KP_Prior, 0x4B},
    {XK_KP_Delete, 0x4C}, {XK_KP_End, 0x4D}, {XK_KP_Next, 0x4E},   {XK_KP_Right, 0x4F}, {XK_KP_Left, 0x50},
    {XK_KP_Down, 0x51},  {XK_KP_Up, 0x52},
};

// The ComposeChar result that TranslateKeyPress takes to mean the pair has no composed form.
constexpr u32 kNoComposition = 0xBF;

}  // namespace

namespace UWindow {

// Control and Mod4 both add kModHotKey, so one bit test covers either. Control with Shift gives
// 0x01 | 0x20 | 0x08 = 0x29. Other state bits, such as the pointer buttons, are dropped.
u32 TranslateModifiers(u32 xState) {
    u32 m = 0;
    if (xState & ControlMask) m |= kModControl | kModHotKey;
    if (xState & LockMask) m |= kModCapsLock;
    if (xState & ShiftMask) m |= kModShift;
    if (xState & Mod1Mask) m |= kModAlt;
    if (xState & Mod4Mask) m |= kModCommand | kModHotKey;
    return m;
}

u32 KeysymToKeyCode(u32 keysym) {
    if (keysym <= 0xFF) return kKeysymTables.latin1[keysym];
    if (keysym >= 0xFF00 && keysym <= 0xFFFF) return kKeysymTables.function[keysym & 0xFF];
    if (keysym == XK_ISO_Left_Tab) return 0x2B;   // Shift-Tab: the Tab key
    return 0;
}

// Shift and Caps Lock only select upper case, and together they do not cancel out. The shifted
// symbols of a key are not modelled: 0x1E with Shift is still '1', not '!'.
u32 GetKeyCharacter(u32 keyCode, u32 modifiers) {
    if (keyCode >= 256) return 0;
    u32 c = kCharTable.character[keyCode];
    if (modifiers & (kModCapsLock | kModShift)) c = UText::ToUpperChar(c);
    return c;
}

u32 GetDoubleClickTime() { return kDoubleClickTime; }

u16 GetDeadKeyAccent(u32 keysym) {
    for (const SDeadKey& d : kDeadKeys)
        if (d.keysym == keysym) return d.accent;
    return 0;
}

// Relies on X numbering these keysyms without a gap; Caps Lock and Shift Lock fall inside the
// range too.
bool IsModifierKeysym(u32 keysym) { return keysym >= XK_Shift_L && keysym <= XK_Hyper_R; }

// The mask 0xFF keeps the eight modifier bits and drops the pointer buttons above them. State 0x14
// with ignoreMask 0x10 leaves 0x04, so the column is 2.
u32 KeyReleaseColumn(u32 xState, u32 ignoreMask) {
    u32 bits = xState & 0xFF & ~ignoreMask;
    for (u32 column = 0; column < 8; ++column)
        if (bits & (1u << column)) return column;
    return 0;
}

// The key code comes from the keysym alone, so it stands even when there is no usable text.
// deadAccent must not be null; it carries the accent from one key-down to the next and should
// start at 0.
SKeyPress TranslateKeyPress(const u8* text, u32 length, bool overflow, u32 keysym, u16* deadAccent) {
    SKeyPress k = {0, KeysymToKeyCode(keysym)};
    // Text that overflowed the caller's buffer is not decoded; the character then stays 0.
    if (!overflow && text && length) k.character = UText::DecodeUtf8(text, length, nullptr);
    // Carriage return becomes line feed, the character kKeyCharacters also gives for Return and
    // keypad Enter.
    if (k.character == 13) k.character = 10;
    // Shift-Tab is its own keysym, which the server gives no text: it still types a tab.
    if (keysym == XK_ISO_Left_Tab && k.character == 0) k.character = 9;
    // A dead key types nothing itself. It stores its accent, replacing one that is still pending.
    if (u16 accent = GetDeadKeyAccent(keysym)) {
        *deadAccent = accent;
        k.character = 0;
    } else if (*deadAccent && !IsModifierKeysym(keysym)) {
        // The next key that is neither dead nor a modifier uses the accent up, whether or not the
        // pair composes: after 0xFE51, the letter e is tried with 0x0301. Modifier keys skip this
        // branch, so pressing Shift for a capital does not lose the accent.
        u32 composed = UText::ComposeChar(k.character, *deadAccent);
        if (composed != kNoComposition) k.character = composed;
        *deadAccent = 0;
    }
    return k;
}

// Presses at 1000, 1200 and 1400 ms on one spot return 0, kModDoubleClick and kModTripleClick; a
// fourth quick press returns 0 again, with count at 3. Time and distance are measured from the
// previous press, not from the first of the series.
u32 CountClick(SMultiClick* s, u64 time, i32 rootX, i32 rootY) {
    i32 dx = rootX - s->rootX, dy = rootY - s->rootY;
    // The order test comes before the subtraction because the times are unsigned and an earlier
    // time would wrap to a huge gap. started keeps a zeroed record from matching a first press
    // near time 0 and position 0, 0. A gap of exactly 450 ms is too slow, while an offset of
    // exactly 3 pixels still counts.
    bool quick = s->started && time >= s->time && time - s->time < kDoubleClickTime &&
                 dx >= -kDoubleClickDistance && dx <= kDoubleClickDistance && dy >= -kDoubleClickDistance &&
                 dy <= kDoubleClickDistance;
    u32 bits = 0;
    if (quick) {
        // Stopping at 0xFFFF keeps a very long series from wrapping to 0 and reporting a double
        // click again.
        if (s->count < 0xFFFF) ++s->count;
        if (s->count == 1) bits = kModDoubleClick;
        else if (s->count == 2) bits = kModTripleClick;
    } else {
        s->count = 0;
    }
    // Stored for slow presses as well: the press that ends one series is the first of the next.
    s->time = time;
    s->rootX = rootX;
    s->rootY = rootY;
    s->started = 1;
    return bits;
}

// keysyms needs room for two entries. Code 0x4A gives XK_Home and XK_KP_Home; 0x28 gives only
// XK_Return, since the search stops before XK_Linefeed.
u32 KeysymsOfKeyCode(u32 keyCode, u32* keysyms) {
    u32 n = 0;
    if (keyCode == 0 || keyCode >= 256) return 0;
    // The first keysym of the table that gives the code is the key's own (lower case for letters).
    for (const SKeysymCode& e : kKeysymCodes)
        if (e.keyCode == keyCode) {
            keysyms[n++] = e.keysym;
            break;
        }
    // The tests keep the write within two entries and avoid reporting the first keysym twice.
    for (const SKeysymCode& e : kKeypadForms)
        if (e.keyCode == keyCode && n < 2 && (n == 0 || keysyms[0] != e.keysym)) keysyms[n++] = e.keysym;
    return n;
}

}  // namespace UWindow
