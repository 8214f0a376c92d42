#pragma once
// The model of a field in which the user sets a key combination: pressed while the field has the
// focus, or a key picked and modifiers toggled from the field's context menu. The key is kept both
// as its key code (a USB HID usage) and as the character it produces, with up to six modifier bits
// (mask 0x3F). Every change of the key and of the disabled or focused state is reported through
// Changed with the bounds, in the host's coordinates; a change the user made (a key pressed, a menu
// choice) is told to Edited after it. The combination is drawn as text in a well.
//
// Every operation but New and Dispose checks the control (0x10019 "HKC").
#include "core/Types.h"
#include "core/UMemory.h"
#include "core/URect.h"

struct SImagePort;
struct SInputEvent;
struct SMenu;
struct SViewMessage;

constexpr u32 kHotKeyControlMagic = 0xa4738c5e;
constexpr u32 kHotKeyModifierMask = 0x3F;

// Menu commands of the context menu.
constexpr u32 kHotKeyMenuKey = 1;         // value: the usage
constexpr u32 kHotKeyMenuModifier = 2;    // value: the modifier bit, toggled
constexpr u32 kHotKeyMenuClear = 3;

using HotKeyChangedProc = void (*)(void* context, const SRect* bounds);
using HotKeyGetOriginProc = void (*)(void* context, i32* dx, i32* dy);   // host to screen offset
using HotKeyEditedProc = void (*)(void* context);

struct SHotKeyControl {
    u32 magic;
    SRect bounds;               // in the host's coordinates
    u32 modifiers;              // low six bits only
    u32 keyChar;                // 0 none
    u16 keyCode;                // USB HID usage, 0 none
    u8 state;                   // 0x02 disabled, 0x04 focused: the well's state flags
    SMenu* menu;                // the open context menu
    HotKeyChangedProc changed;
    void* changedContext;
    HotKeyGetOriginProc getOrigin;
    void* getOriginContext;
    HotKeyEditedProc edited;
    void* editedContext;
    SCallCount calls;           // operations running (UMemory::CallHold)
};

namespace UHotKeyControl {
SHotKeyControl* New(const SRect* bounds);
void Dispose(SHotKeyControl** ref);          // null or stale: only the variable is cleared
void SetBounds(SHotKeyControl* control, const SRect* bounds);
void GetBounds(SHotKeyControl* control, SRect* out);
// Character and key code both 0 is Clear; a missing character is the one the key types unshifted.
// False, with nothing reported, when nothing changes.
bool SetHotKey(SHotKeyControl* control, u32 character, u32 keyCode, u32 modifiers);
bool SetShortcut(SHotKeyControl* control, u16 key, u16 modifiers);   // 0x4000: key is a key code
// As an SKeyShortcut's key and modifiers; a key without a character is given by its key code.
bool GetShortcut(SHotKeyControl* control, u32* key, u32* modifiers);
bool GetHotKey(SHotKeyControl* control, u32* character, u32* keyCode, u32* modifiers);
u32 GetKeyChar(SHotKeyControl* control);
u32 GetKeyCode(SHotKeyControl* control);
u32 GetModifiers(SHotKeyControl* control);
bool Clear(SHotKeyControl* control);
bool SetState(SHotKeyControl* control, u8 state);
u8 GetState(SHotKeyControl* control);
void SetChangedCallback(SHotKeyControl* control, HotKeyChangedProc proc, void* context);
void SetGetOriginCallback(SHotKeyControl* control, HotKeyGetOriginProc proc, void* context);
void SetEditedCallback(SHotKeyControl* control, HotKeyEditedProc proc, void* context);
void Draw(SHotKeyControl* control, SImagePort* port);
void HandleKey(SHotKeyControl* control, const SInputEvent* event);
// Only a secondary click opens the menu: the offered keys, the modifiers and "Clear HotKey".
void ShowMenu(SHotKeyControl* control, const SInputEvent* event);
void HandleMenu(void* context, SViewMessage* message);   // the menu's selection handler
}  // namespace UHotKeyControl
