// "%MNU" blocks from resources and callers are read within their size whatever they claim: a good
// block writes back to the bytes its items need, a bad one leaves no menu and no block behind.
#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "ui/menus/UMenu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    u32 n = u32(size);
    u32 before = 0, after = 0;
    UMemory::GetBlockCount(&before);
    try {
        SMenu* menu = UMenu::Unflatten(data, n);
        u32 flat = UMenu::GetFlatSize(menu);
        u8* again = UMenu::NewFlat(menu, nullptr);
        SMenu* back = UMenu::Unflatten(again, flat);
        if (UMenu::GetItemCount(back) != UMenu::GetItemCount(menu) || UMenu::GetFlatSize(back) != flat) __builtin_trap();
        UMenu::Dispose(&back);
        UMemory::Free(&again);
        UMenu::Dispose(&menu);
    } catch (const SError&) {
    }
    UMemory::GetBlockCount(&after);
    if (after != before) __builtin_trap();

    SMenu* into = UMenu::New(nullptr, nullptr, 0);
    UMenu::AppendItemText(into, 1, reinterpret_cast<const u8*>("kept"), 4, 0, 0, 0);
    into->selected = 0;
    u32 count = 0;
    try {
        UMenu::InsertItemsFromData(into, 0, data, n, &count);
    } catch (const SError&) {
    }
    // Whatever went in, the first item stayed the same item.
    u32 last = UMenu::GetItemCount(into) - 1;
    if (UMenu::GetSelection(into) != i32(last) || UMenu::GetItemCommand(into, last) != 1) __builtin_trap();
    UMenu::Dispose(&into);
    return 0;
}
