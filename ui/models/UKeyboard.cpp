/*
 * Matches a key event against a table of shortcuts, reducing the key to its unmodified character
 * once and then trying the entries in order.
 */
#include "ui/models/UKeyboard.h"

#include "core/UKeyNames.h"
#include "core/UText.h"
#include "platform/UWindowInput.h"

namespace {

constexpr u32 kExactModifiers = kModAlt | kModShift;

bool Matches(const SKeyShortcut& entry, u32 eventKey, u32 eventCode, u32 m) {
    u32 key, required;
    if (entry.modifiers & kShortcutKeyCode) {
        // Compared with the event's raw code. The flag is taken off because it is not a modifier
        // that could be held down.
        key = entry.key;
        required = entry.modifiers & ~u32(kShortcutKeyCode);
        if (key == 0 || key != eventCode) return false;
    } else {
        key = UText::ToLowerChar(entry.key);
        required = entry.modifiers;
        if (key == 0 || key != eventKey) return false;
    }
    // An entry for Control matches Control+Command but not Control+Shift: an extra Alt or Shift
    // fails the second test.
    return (m & required) == required && (m & kExactModifiers) == (required & kExactModifiers);
}

}  // namespace

namespace UKeyboard {

u32 FindKeyShortcut(const SInputEvent* event, const SKeyShortcut* table, u32 count) {
    if (!event || !table) return 0;
    u32 code = event->keyCode & 0xFFFF;
    // A key code stands for its unmodified character, so Shift or Caps Lock do not change the key.
    u32 key = code == 0 ? UText::ToLowerChar(event->character) : UWindow::GetKeyCharacter(code, 0);
    for (u32 i = 0; i < count; ++i)
        if (Matches(table[i], key, code, event->modifiers)) return table[i].command;
    return 0;
}

bool IsKeyShortcut(const SInputEvent* event, u16 key, u16 modifiers) {
    // Command 1 merely has to differ from 0, the "no match" result.
    const SKeyShortcut entry = {1, key, modifiers};
    return FindKeyShortcut(event, &entry, 1) != 0;
}

u32 GetKeyName(u32 usage, u8* buffer, u32 size, u32 flags) { return UKeyNames::GetKeyName(usage, buffer, size, flags); }

bool IsCharacterKey(u32 usage) { return UKeyNames::IsCharacterKey(usage); }

}  // namespace UKeyboard
