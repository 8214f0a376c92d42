#include "ui/view/UWindowList.h"

#include "core/UArray.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"

SMenu* gWindowListMenu = nullptr;

namespace {

// Item tags are 32-bit: each names its window by its place in this table, kept with the menu.
SWordArray gListed = {};

struct FreeSnapshot {
    SWindowListHeader* block;
    ~FreeSnapshot() {
        if (block) UMemory::Free(&block);
    }
};

void DisposeMenu() {
    UMenu::Dispose(&gWindowListMenu);
    UArray::FreeWords(&gListed);
}

}  // namespace

namespace UWindowList {

void PopUp() {
    DisposeMenu();
    u32 size = 0;
    FreeSnapshot snapshot = {UWindow::GetWindowList(0, &size)};
    SMenu* menu = UMenu::New(&HandleChoice, nullptr, kMenuCommands);
    gWindowListMenu = menu;
    UMenu::AppendItemText(menu, 0, gAppName.text, gAppName.len, kMenuItemDisabled, 0, 0);
    UMenu::AppendSeparator(menu);
    if (snapshot.block) {
        const auto* entries = reinterpret_cast<const SWindowListEntry*>(snapshot.block + 1);
        for (u32 i = 0; i < snapshot.block->count; ++i) {
            const SWindowListEntry& e = entries[i];
            if (e.state == kWindowHidden && !e.collapsed) continue;   // hidden, unless on the palette
            const u8* text = e.title ? e.title->text : nullptr;
            // Window titles are cut by bytes: the item ends on a whole character.
            const u32 length = e.title ? UText::CutToCharBoundary(text, e.title->len) : 0;
            const u32 item = UMenu::AppendItemText(menu, 0, text, length, 0, 0, 0);
            UMenu::SetItemTag(menu, item, UArray::AppendWord(&gListed, uptr(e.window)) + 1);
        }
    }
    const u32 count = UMenu::GetItemCount(menu);
    if (count == 2) {
        static const u8 kNone[] = "(No Windows)";
        UMenu::AppendItemText(menu, 0, kNone, sizeof kNone - 1, kMenuItemDisabled, 0, 0);
    } else {
        UMenu::SortItems(menu, 2, count - 2);
    }
    SPoint pointer;
    UWindow::GetMouseLocation(&pointer);
    SInputEvent at = {};
    at.x = pointer.x;
    at.y = pointer.y;
    UMenu::PopUp(menu, &at, nullptr, 5);
}

// The menu goes with every answer, a cancel (Escape, a click elsewhere) as well as a choice.
void HandleChoice(void*, SViewMessage* message) {
    if (!message) return;
    if (message->code == kMenuCancelled) return DisposeMenu();
    const u32 tag = UMenu::IsMenu(gWindowListMenu) ? UMenu::GetItemTag(gWindowListMenu, message->itemIndex) : 0;
    SPlatformWindow* window = tag && tag <= gListed.count ? reinterpret_cast<SPlatformWindow*>(gListed.data[tag - 1]) : nullptr;
    DisposeMenu();
    if (window && UWindow::IsWindow(window)) UWindow::BringToFront(window);
}

}  // namespace UWindowList
