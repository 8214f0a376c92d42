#pragma once
// The input event record that every key and mouse handler receives, and the translation of raw
// X input into it: modifier bits, key codes (usage numbers of the USB HID keyboard page) from
// keysyms, the character a key code types, dead-key accents and the multi-click count. Everything
// here is pure; the event pump feeds it what the X server sent.
#include "core/Types.h"

struct SInputEvent {
    u64 time;                 // monotonic milliseconds when the event was translated
    u32 kind;                 // kEvent*
    u32 modifiers;            // kMod* and the click bits
    union {
        i32 x;                // mouse
        u32 character;        // keys: the typed code point, 0 none
    };
    union {
        i32 y;                // mouse
        u32 keyCode;          // keys: the usage number (high 16 bits 0)
    };
    u8 button;                // 1 left, 2 right, 3 middle; wheel: X button 4 or 5
    u8 wheelRelease;          // wheel: 1 on the release half of a notch (X sends a press and a release)
    i16 wheelDelta;           // +120 a step away from the user, -120 toward
};

// Event kinds.
constexpr u32 kEventKeyDown = 5;
constexpr u32 kEventKeyUp = 6;
constexpr u32 kEventMouseDown = 9;
constexpr u32 kEventMouseUp = 10;
constexpr u32 kEventMouseEnter = 11;
constexpr u32 kEventMouseLeave = 12;
constexpr u32 kEventMouseMove = 13;
constexpr u32 kEventWheel = 14;

// Modifier and click bits.
constexpr u32 kModControl = 0x01;
constexpr u32 kModAlt = 0x02;
constexpr u32 kModCapsLock = 0x04;
constexpr u32 kModShift = 0x08;
constexpr u32 kModCommand = 0x10;
constexpr u32 kModHotKey = 0x20;              // with Control and with Command
constexpr u32 kModDoubleClick = 0x10000;
constexpr u32 kModTripleClick = 0x20000;
constexpr u32 kModRightButton = 0x40000;
constexpr u32 kModDismissedPopups = 0x80000;

// Key codes the program names.
constexpr u32 kKeyReturn = 0x28;
constexpr u32 kKeyEscape = 0x29;
constexpr u32 kKeyDelete = 0x2A;
constexpr u32 kKeyF1 = 0x3A;
constexpr u32 kKeyHome = 0x4A;
constexpr u32 kKeyPageUp = 0x4B;
constexpr u32 kKeyForwardDelete = 0x4C;
constexpr u32 kKeyEnd = 0x4D;
constexpr u32 kKeyPageDown = 0x4E;
constexpr u32 kKeyRight = 0x4F;
constexpr u32 kKeyLeft = 0x50;
constexpr u32 kKeyDown = 0x51;
constexpr u32 kKeyUp = 0x52;
constexpr u32 kKeyKeypadEnter = 0x58;

constexpr u32 kDoubleClickTime = 450;         // ms
constexpr i32 kDoubleClickDistance = 3;       // pixels, in x and in y

// The state of a quick series of presses.
struct SMultiClick {
    u64 time;                 // ms of the last press
    i32 rootX, rootY;         // its screen position
    u16 count;                // quick repeats so far
    u8 started;               // a press has been seen
};

// One key-down's translation.
struct SKeyPress {
    u32 character;
    u32 keyCode;
};

namespace UWindow {
u32 TranslateModifiers(u32 xState);                   // X key and button state to kMod* bits
u32 KeysymToKeyCode(u32 keysym);                      // 0 for keysyms without a key code
u32 GetKeyCharacter(u32 keyCode, u32 modifiers);      // US layout; upper case with Shift or Caps Lock
u32 GetDoubleClickTime();
u16 GetDeadKeyAccent(u32 keysym);                     // the combining accent, 0 when not a dead key
bool IsModifierKeysym(u32 keysym);
// The keysym column a key-up is looked up in: the lowest X state bit that is not in ignoreMask
// (the lock modifiers), 0 when none is left.
u32 KeyReleaseColumn(u32 xState, u32 ignoreMask);
// A key-down from the input method's text and keysym; *deadAccent holds a pending accent.
SKeyPress TranslateKeyPress(const u8* text, u32 length, bool overflow, u32 keysym, u16* deadAccent);
// The click bit of a press at time ms and screen position x, y; updates the series.
u32 CountClick(SMultiClick* series, u64 time, i32 rootX, i32 rootY);
// The keysyms whose keys give this key code, for the key map query; count written, at most 2.
u32 KeysymsOfKeyCode(u32 keyCode, u32* keysyms);
}  // namespace UWindow
