#pragma once
// Keyboard shortcuts: the one rule by which key events match shortcut tables, and key names.
#include "core/Types.h"

struct SInputEvent;

// One shortcut of an owner's table.
struct SKeyShortcut {
    u32 command;              // never 0 for a real entry; 0 is "no match"
    u16 key;                  // a character, compared case-folded; with kShortcutKeyCode a key code
    u16 modifiers;            // the modifier bits that must be down, plus kShortcutKeyCode
};

constexpr u16 kShortcutKeyCode = 0x4000;

namespace UKeyboard {
// The first entry in table order that the key event matches: every modifier the entry names is
// down, and Alt and Shift are exactly as written. 0 when none matches.
u32 FindKeyShortcut(const SInputEvent* event, const SKeyShortcut* table, u32 count);
bool IsKeyShortcut(const SInputEvent* event, u16 key, u16 modifiers);
// flags: 1 or 4 drop blanks and hyphens, 2 no "Unknown" for unnamed keys, 8 hot keys only.
u32 GetKeyName(u32 usage, u8* buffer, u32 size, u32 flags);
bool IsCharacterKey(u32 usage);
}  // namespace UKeyboard
