/*
 * Turns keyboard usage numbers into English key names and class bits. Names come from a table
 * indexed by usage, with null where there is none; classes come from a short table of ranges that
 * is checked at compile time. GetKeyName brings the two together: it looks up the name, may reject
 * it by its class, and writes it to the caller's buffer. The tables are constant, so there is no
 * shared state and no required order of calls.
 */
#include "core/UKeyNames.h"

#include <cstring>

#include "core/UText.h"

namespace {

// "nkp" marks the numeric keypad.
constexpr const char* kNames[UKeyNames::kUsageCount] = {
    /* 00 */ nullptr, nullptr, nullptr, nullptr,
    /* 04 */ "A", "B", "C", "D",
    /* 08 */ "E", "F", "G", "H",
    /* 0C */ "I", "J", "K", "L",
    /* 10 */ "M", "N", "O", "P",
    /* 14 */ "Q", "R", "S", "T",
    /* 18 */ "U", "V", "W", "X",
    /* 1C */ "Y", "Z", "1", "2",
    /* 20 */ "3", "4", "5", "6",
    /* 24 */ "7", "8", "9", "0",
    /* 28 */ "Return", "Escape", "Delete", "Tab",
    /* 2C */ "Space", "Hyphen", "Equals", "Open Bracket",
    /* 30 */ "Close Bracket", "Backslash", "Non-US Hash And Tilde", "Semicolon",
    /* 34 */ "Quote", "Tilde", "Comma", "Period",
    /* 38 */ "Slash", "Caps Lock", "F1", "F2",
    /* 3C */ "F3", "F4", "F5", "F6",
    /* 40 */ "F7", "F8", "F9", "F10",
    /* 44 */ "F11", "F12", "Print Screen", "Scroll Lock",
    /* 48 */ "Pause", "Insert", "Home", "Page Up",
    /* 4C */ "Forward Delete", "End", "Page Down", "Right Arrow",
    /* 50 */ "Left Arrow", "Down Arrow", "Up Arrow", "nkp Num Lock",
    /* 54 */ "nkp Slash", "nkp Asterisk", "nkp Minus", "nkp Plus",
    /* 58 */ "nkp Enter", "nkp 1", "nkp 2", "nkp 3",
    /* 5C */ "nkp 4", "nkp 5", "nkp 6", "nkp 7",
    /* 60 */ "nkp 8", "nkp 9", "nkp 0", "nkp Point",
    /* 64 */ "Non-US Backslash And Bar", "Application", "Power", "nkp Equals",
    /* 68 */ "F13", "F14", "F15", "F16",
    /* 6C */ "F17", "F18", "F19", "F20",
    /* 70 */ "F21", "F22", "F23", "F24",
    /* 74 */ "Execute", "Help", "Menu", "Select",
    /* 78 */ "Stop", "Again", "Undo", "Cut",
    /* 7C */ "Copy", "Paste", "Find", "Mute",
    /* 80 */ "Volume Up", "Volume Down", "Locking Caps Lock", "Locking Num Lock",
    /* 84 */ "Locking Scroll Lock", "nkp Comma", "nkp Equal Sign", "International 1",
    /* 88 */ "International 2", "International 3", "International 4", "International 5",
    /* 8C */ "International 6", "International 7", "International 8", "International 9",
    /* 90 */ "LANG 1", "LANG 2", "LANG 3", "LANG 4",
    /* 94 */ "LANG 5", "LANG 6", "LANG 7", "LANG 8",
    /* 98 */ "LANG 9", "Alternate Erase", "SysReq Or Attention", "Cancel",
    /* 9C */ "Clear", "Prior", "Alternate Return", "Separator",
    /* A0 */ "Out", "Oper", "Clear Or Again", "CrSel Or Props",
    /* A4 */ "ExSel", nullptr, nullptr, nullptr,
    /* A8 */ nullptr, nullptr, nullptr, nullptr,
    /* AC */ nullptr, nullptr, nullptr, nullptr,
    /* B0 */ "nkp 00", "nkp 000", "Thousands Separator", "Decimal Separator",
    /* B4 */ "Currency Unit", "Currency SubUnit", "nkp Open Parenthesis", "nkp Close Parenthesis",
    /* B8 */ "nkp Open Curly Brackets", "nkp Close Curly Brackets", "nkp Tab", "nkp Backspace",
    /* BC */ "nkp A", "nkp B", "nkp C", "nkp D",
    /* C0 */ "nkp E", "nkp F", "nkp XOR", "nkp Caret",
    /* C4 */ "nkp Percent", "nkp Less Than", "nkp Greater Than", "nkp Ampersand",
    /* C8 */ "nkp Double Ampersand", "nkp I-Beam", "nkp Double I-Beam", "nkp Colon",
    /* CC */ "nkp Hash", "nkp Space", "nkp At", "nkp Exclamation Point",
    /* D0 */ "nkp Memory Store", "nkp Memory Recall", "nkp Memory Clear", "nkp Memory Add",
    /* D4 */ "nkp Memory Subtract", "nkp Memory Multiply", "nkp Memory Divide", "nkp Plus Or Minus",
    /* D8 */ "nkp Clear2", "nkp Clear Entry", "nkp Binary", "nkp Octal",
    /* DC */ "nkp Decimal", "nkp Hexadecimal", nullptr, nullptr,
    /* E0 */ "Left Control", "Left Shift", "Left Alt", "Left Command",
    /* E4 */ "Right Control", "Right Shift", "Right Alt", "Right Command",
};

// A run of usages, both ends included, that share the same class bits. GetKeyName and
// IsCharacterKey each test the bits with a mask.
struct SClassRange {
    u8 first, last, classBits;
};
// In usage order; usages without a name have class 0 and are covered too.
constexpr SClassRange kClasses[] = {
    {0x00, 0x03, 0}, {0x04, 0x28, 3}, {0x29, 0x2A, 1}, {0x2B, 0x31, 3}, {0x32, 0x32, 2}, {0x33, 0x38, 3},
    {0x39, 0x53, 1}, {0x54, 0x57, 3}, {0x58, 0x58, 1}, {0x59, 0x63, 3}, {0x64, 0x64, 2}, {0x65, 0x66, 0},
    {0x67, 0x67, 3}, {0x68, 0x84, 0}, {0x85, 0x86, 2}, {0x87, 0xA4, 0}, {0xA5, 0xAF, 0}, {0xB0, 0xBA, 2},
    {0xBB, 0xBB, 0}, {0xBC, 0xCF, 2}, {0xD0, 0xD6, 0}, {0xD7, 0xD7, 2}, {0xD8, 0xDD, 0}, {0xDE, 0xDF, 0},
    {0xE0, 0xE7, 1},
};

// Each range must begin right after the one before it, and the last must end at kUsageCount - 1.
// For example, {0x00, 0x03} sets next to 4, where {0x04, 0x28} begins.
constexpr bool ClassesCoverAllUsages() {
    u32 next = 0;
    for (const SClassRange& r : kClasses) {
        if (r.first != next || r.last < r.first) return false;
        next = r.last + 1u;
    }
    return next == UKeyNames::kUsageCount;
}
// A gap, an overlap or a wrong order in the table stops the build here, because GetClass relies on
// there being none.
static_assert(ClassesCoverAllUsages());

constexpr SPString kBlankAndHyphen = {2, {' ', '-'}};

}  // namespace

namespace UKeyNames {

// Null stands both for a usage past the table and for one inside it that has no name.
const char* GetName(u32 usage) { return usage < kUsageCount ? kNames[usage] : nullptr; }

u8 GetClass(u32 usage) {
    if (usage >= kUsageCount) return 0;
    // Comparing with last alone is enough because the ranges ascend without gaps. Usage 0x32
    // passes the ranges ending at 0x03, 0x28, 0x2A and 0x31 and stops at the one ending at 0x32,
    // class 2.
    for (const SClassRange& r : kClasses)
        if (usage <= r.last) return r.classBits;
    return 0;
}

// The plain copy adds no terminating NUL, so callers need the returned byte count. A null buffer
// gives 0, not the length required.
u32 GetKeyName(u32 usage, u8* buffer, u32 size, u32 flags) {
    const char* name = GetName(usage);
    // A name whose class lacks the hot-key bit counts as missing, so it ends as "Unknown" or, with
    // kNameNoUnknown, as 0.
    if (name && (flags & kNameHotKeysOnly) && !(GetClass(usage) & kClassHotKey)) name = nullptr;
    if (!name) {
        if (flags & kNameNoUnknown) return 0;
        name = "Unknown";
    }
    if (!buffer) return 0;
    u32 length = u32(std::strlen(name));
    // Either bit, 0x01 or 0x04, is enough to send the name through RemoveChars with the blank and
    // hyphen set, and that call's result is returned. The word "Unknown" takes this path too.
    if (flags & 0x05) return UText::RemoveChars(&kBlankAndHyphen, reinterpret_cast<const u8*>(name), length, buffer, size);
    // A name that is too long is cut, not refused: "Escape" into 3 bytes gives "Esc" and returns
    // 3.
    if (length > size) length = size;
    std::memcpy(buffer, name, length);
    return length;
}

// A usage past the table has class 0, so the answer is false.
bool IsCharacterKey(u32 usage) { return (GetClass(usage) & kClassCharacter) != 0; }

}  // namespace UKeyNames
