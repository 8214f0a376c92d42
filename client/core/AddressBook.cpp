#include "client/core/AddressBook.h"

#include "ui/menus/UMenu.h"

// stand-ins until the address book exists: it has no entries.
void FillConnectMenuWithEntries(SClientApp*, SMenu* menu) {
    static const u8 kNone[] = "(none)";
    UMenu::AppendItemText(menu, 0, kNone, sizeof kNone - 1, kMenuItemDisabled, 0, 0);
}
void ConnectStartupEntries(SClientApp*) {}
void NoteSuccessfulConnect(SClientApp*, u32) {}
