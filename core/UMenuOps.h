#pragma once
// The menu operations that the core and the graphics layer need (path menus, font menus, sound-device
// menus, label colour menus). Menus live in the toolkit above them, so the toolkit installs this record
// at its start-up (UMenu::InstallMenuOps); until it does, Get answers null and those fillers add nothing.
#include "core/Types.h"

struct SMenu;

struct SMenuOps {
    u32 (*GetItemCount)(SMenu* menu);
    // index -1 (or past the end) appends; flags are item flags; → the index used
    u32 (*InsertItemText)(SMenu* menu, u32 index, u32 command, const u8* text, u32 length, u32 flags, u32 value,
                          u16 shortcutKey);
    u32 (*AppendSeparator)(SMenu* menu);                               // → the index used
    u32 (*FindItemByText)(SMenu* menu, const u8* text, u32 length);    // -1 none
    bool (*SetSelection)(SMenu* menu, u32 index);                      // -1 clears it
    void (*SetItemColor)(SMenu* menu, u32 index, u32 color);           // an SColor swatch
};

namespace UMenuOps {
void Install(const SMenuOps* ops);   // null uninstalls
const SMenuOps* Get();               // null until installed
}  // namespace UMenuOps
