/*
 * Keeps the key combination of an input field, draws it, and changes it from key presses or a
 * context menu. Key presses (HandleKey), menu choices (HandleMenu) and SetShortcut end in
 * SetHotKey or Clear, which store the combination and call Changed if it differs; the first two
 * then call Edited. ShowMenu builds the menu with the control as its context, and the choice comes
 * back to HandleMenu. The owner's callbacks may dispose the control, so magic is tested again
 * before it is used after one.
 */
#include "ui/models/UHotKeyControl.h"

#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UKeyboard.h"

namespace {
// Operations that call out hold the record: an owner may dispose it meanwhile.
using Hold = UMemory::CallHold<SHotKeyControl>;

constexpr u32 kTag = ModuleTag("HKC");
constexpr u32 kWellColor = 10;
constexpr u32 kTextColor = 11;
constexpr u32 kFirstUsage = 4;
constexpr u32 kLastUsage = 231;
constexpr u32 kFirstModifierKey = 0xE0;
constexpr u32 kLastModifierKey = 0xE7;
constexpr u32 kHotKeyNames = 10;   // hot keys only, nothing for unnamed usages

SHotKeyControl* Check(SHotKeyControl* control) {
    if (!control || control->magic != kHotKeyControlMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return control;
}

void Need(const void* p) {
    if (!p) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
}

void Report(SHotKeyControl* c) {
    if (c->changed) c->changed(c->changedContext, &c->bounds);
}

// After a change the user made; the callback may dispose the control, so nothing follows it.
void ReportEdited(SHotKeyControl* c, bool changed) {
    // Magic is tested again because the Changed callback, run just before this inside SetHotKey or
    // Clear, may have disposed the control.
    if (changed && c->magic == kHotKeyControlMagic && c->edited) c->edited(c->editedContext);
}

void AppendText(SMenu* menu, u32 command, const char* text, u32 flags, u32 value) {
    UMenu::AppendItemText(menu, command, reinterpret_cast<const u8*>(text), UMemory::CStringLength(text), flags, value,
                          0);
}

struct SModifierItem {
    const char* name;
    u32 bit;
};
// The order here is the order in the menu; each bit doubles as the item's value, which HandleMenu
// toggles.
constexpr SModifierItem kModifierItems[] = {
    {"Command", kModCommand}, {"Control", kModControl},   {"Alt", kModAlt},
    {"Shift", kModShift},     {"Caps Lock", kModCapsLock}, {"HotKey", kModHotKey},
};

}  // namespace

namespace UHotKeyControl {

SHotKeyControl* New(const SRect* bounds) {
    Need(bounds);
    // The cleared block gives no key, no callbacks, no menu and state 0, so only bounds and magic
    // need setting.
    auto* c = static_cast<SHotKeyControl*>(UMemory::AllocClear(sizeof(SHotKeyControl)));
    c->bounds = *bounds;
    c->magic = kHotKeyControlMagic;
    return c;
}

void Dispose(SHotKeyControl** ref) {
    if (!ref || !*ref) return;
    SHotKeyControl* c = *ref;
    *ref = nullptr;
    if (c->magic != kHotKeyControlMagic) return;
    // Clearing magic first marks the control as gone for operations still running on it; the
    // record itself is freed once none of them holds it.
    c->magic = 0;
    UMenu::Dispose(&c->menu);
    UMemory::FreeWhenIdle(c);
}

void SetBounds(SHotKeyControl* control, const SRect* bounds) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    Need(bounds);
    c->bounds = *bounds;
}

void GetBounds(SHotKeyControl* control, SRect* out) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    Need(out);
    *out = c->bounds;
}

bool SetHotKey(SHotKeyControl* control, u32 character, u32 keyCode, u32 modifiers) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    // Modifiers do not outlive the key: with no key given they are dropped, whatever their value.
    if (character == 0 && keyCode == 0) return Clear(c);
    if (character == 0) character = UWindow::GetKeyCharacter(keyCode, 0);
    // Masked before the comparison, so foreign bits do not look like a change. SetShortcut relies
    // on it too: it passes 0x4001 on, and 0x4001 & 0x3F leaves 0x01.
    modifiers &= kHotKeyModifierMask;
    if (character == c->keyChar && keyCode == c->keyCode && modifiers == c->modifiers) return false;
    c->keyChar = character;
    c->keyCode = u16(keyCode);
    c->modifiers = modifiers;
    Report(c);
    return true;
}

bool SetShortcut(SHotKeyControl* control, u16 key, u16 modifiers) {
    if (modifiers & kShortcutKeyCode) return SetHotKey(control, 0, key, modifiers);
    return SetHotKey(control, key, 0, modifiers);
}

bool GetShortcut(SHotKeyControl* control, u32* key, u32* modifiers) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    u32 k = 0, m = 0;
    const bool set = c->keyChar || c->keyCode;
    if (set) {
        m = c->modifiers;
        // A character goes out as itself, a key that types none as its code plus the flag. With
        // modifiers 0x01, code 0 and 'K' give 'K' and 0x01; code 0x3A, if not a character key,
        // gives 0x3A and 0x4001.
        if (c->keyCode == 0 || (UKeyboard::IsCharacterKey(c->keyCode) && c->keyChar)) {
            k = c->keyChar;
        } else {
            k = c->keyCode;
            m |= kShortcutKeyCode;
        }
    }
    if (key) *key = k;
    if (modifiers) *modifiers = m;
    return set;
}

bool GetHotKey(SHotKeyControl* control, u32* character, u32* keyCode, u32* modifiers) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    if (character) *character = c->keyChar;
    if (keyCode) *keyCode = c->keyCode;
    if (modifiers) *modifiers = c->modifiers;
    return c->keyChar || c->keyCode;
}

u32 GetKeyChar(SHotKeyControl* control) { return Check(control)->keyChar; }
u32 GetKeyCode(SHotKeyControl* control) { return Check(control)->keyCode; }
u32 GetModifiers(SHotKeyControl* control) { return Check(control)->modifiers; }

bool Clear(SHotKeyControl* control) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    if (!c->keyChar && !c->keyCode && !c->modifiers) return false;
    c->keyChar = 0;
    c->keyCode = 0;
    c->modifiers = 0;
    Report(c);
    return true;
}

bool SetState(SHotKeyControl* control, u8 state) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    if (c->state == state) return false;
    const u8 diff = u8(c->state ^ state);
    c->state = state;
    // Only the disabled and focused bits count here: going from 0x04 to 0x00 is reported, while a
    // change of bit 0x01 alone is stored and returns true without a report.
    if (diff & 0x06) Report(c);
    return true;
}

u8 GetState(SHotKeyControl* control) { return Check(control)->state; }

void SetChangedCallback(SHotKeyControl* control, HotKeyChangedProc proc, void* context) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    c->changed = proc;
    c->changedContext = context;
}

void SetGetOriginCallback(SHotKeyControl* control, HotKeyGetOriginProc proc, void* context) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    c->getOrigin = proc;
    c->getOriginContext = context;
}

void SetEditedCallback(SHotKeyControl* control, HotKeyEditedProc proc, void* context) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    c->edited = proc;
    c->editedContext = context;
}

void Draw(SHotKeyControl* control, SImagePort* port) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    Need(port);
    UThemeDraw::DrawColorWell(port, &c->bounds, c->state, UThemeDraw::GetThemeColor(kWellColor), 1);
    u8 text[512];
    u32 n = UText::FormatKeyCombo(c->keyChar, c->keyCode, c->modifiers, text, sizeof text, 0);
    if (n == 0) return;
    // The text has a margin of 4 pixels on each side: bounds from 10 to 110 leave 92. A wider text
    // is formatted again with last argument 1, and what still does not fit is truncated when
    // drawn.
    if (i32(UFontDesc::MeasureText(0, text, n)) > c->bounds.right - c->bounds.left - 8)
        n = UText::FormatKeyCombo(c->keyChar, c->keyCode, c->modifiers, text, sizeof text, 1);
    const SRect inside = {c->bounds.left + 4, c->bounds.top + 4, c->bounds.right - 4, c->bounds.bottom - 4};
    UImage::SetPenThemeColor(port, kTextColor);
    UImage::DrawTextTruncated(port, 0, &inside, text, n, UImage::kTextCenter | UImage::kTextMiddle);
}

void HandleKey(SHotKeyControl* control, const SInputEvent* event) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    Need(event);
    const u32 code = event->keyCode;
    // Modifier keys alone are not a combination; without this test, pressing Shift on the way to
    // another key would replace the stored one.
    if (code >= kFirstModifierKey && code <= kLastModifierKey) return;
    // The character is looked up from the key code, so held modifiers do not alter it; the event's
    // own character serves only when there is no code.
    const u32 character = code ? UWindow::GetKeyCharacter(code, 0) : event->character;
    ReportEdited(c, SetHotKey(c, UText::ToUpperChar(character), code, event->modifiers));
}

void ShowMenu(SHotKeyControl* control, const SInputEvent* event) {
    SHotKeyControl* c = Check(control);
    Hold hold(c);
    Need(event);
    if (!(event->modifiers & kModRightButton)) return;
    UMenu::Dispose(&c->menu);
    if (!c->getOrigin) return;
    SMenu* menu = UMenu::New(&UHotKeyControl::HandleMenu, c, 0);
    struct SDisposeMenu {
        void operator()(SMenu* m) const { UMenu::Dispose(&m); }
    };
    // Until release() below, any return or exception disposes the half-built menu.
    std::unique_ptr<SMenu, SDisposeMenu> owned(menu);
    for (u32 usage = kFirstUsage; usage <= kLastUsage; ++usage) {
        u8 name[64];
        const u32 n = UKeyboard::GetKeyName(usage, name, sizeof name, kHotKeyNames);
        if (n == 0) continue;
        UMenu::AppendItemText(menu, kHotKeyMenuKey, name, n, usage == c->keyCode ? kMenuItemChecked : 0, usage, 0);
    }
    UMenu::AppendSeparator(menu);
    AppendText(menu, 0, "Modifiers:", kMenuItemDisabled, 0);
    for (const SModifierItem& m : kModifierItems)
        AppendText(menu, kHotKeyMenuModifier, m.name, (c->modifiers & m.bit) ? kMenuItemChecked : 0, m.bit);
    UMenu::AppendSeparator(menu);
    AppendText(menu, kHotKeyMenuClear, "Clear HotKey", 0, 0);
    i32 dx = 0, dy = 0;
    c->getOrigin(c->getOriginContext, &dx, &dy);
    if (c->magic != kHotKeyControlMagic) return;   // disposed by the callback
    SInputEvent moved = *event;
    moved.x += dx;
    moved.y += dy;
    const SRect anchor = {c->bounds.left + dx, c->bounds.top + dy, c->bounds.right + dx, c->bounds.bottom + dy};
    // Stored before it is shown, so Dispose and HandleMenu can find and close the open menu.
    c->menu = owned.release();
    UMenu::PopUp(c->menu, &moved, &anchor, 0);
}

void HandleMenu(void* context, SViewMessage* message) {
    SHotKeyControl* c = Check(static_cast<SHotKeyControl*>(context));
    Need(message);
    UMenu::Dispose(&c->menu);
    if (message->code == kMenuCancelled) return;
    switch (message->command) {
        case kHotKeyMenuKey:
            // Character 0 makes SetHotKey look up the one the picked key types; the modifiers
            // stay.
            ReportEdited(c, SetHotKey(c, 0, message->itemValue, c->modifiers));
            break;
        case kHotKeyMenuModifier:
            // XOR flips the one bit: 0x05 with item 0x04 becomes 0x01. With no key set, character
            // and code are both 0, so SetHotKey goes to Clear and the toggle is not kept.
            ReportEdited(c, SetHotKey(c, c->keyChar, c->keyCode, c->modifiers ^ message->itemValue));
            break;
        case kHotKeyMenuClear:
            ReportEdited(c, Clear(c));
            break;
        default:
            break;
    }
}

}  // namespace UHotKeyControl
