#pragma once
// The address book window ("adbk", "ZQW Address Book"): the entries in five sortable columns
// ("Name", "Type", "Description", "Last Connect", "Connects") with the list's type-to-find field;
// a click (a double-click with "Lists Require Double-Click") or Return connects the row's entry.
// Made hidden at start-up, it lives until the program ends; closing it (or Control-W) hides it.
// The edit window ("adbe") makes and changes entries. Connecting an entry, from the list, the
// Connections menu (612) or at start-up, goes through ConnectTo with the entry's id and flags.
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SViewMessage;

struct SAddressBookWindow {
    SWindow window;
    SView* listHolder;             // "list": the column list takes its parent and rectangle
    SView* list;                   // the column list (the application's addressBookList)
    SClientApp* app;
};

struct SAddressBookEditWindow {
    SWindow window;
    SView* type;                   // "type": the menu "host"
    SView* name;                   // "naam"
    SView* address;                // "adrs"
    SView* login;                  // "lgin": at most 31 bytes
    SView* password;               // "pasw"
    SView* description;            // "desc"
    SView* comments;               // "kmnt"
    SView* label;                  // "kolr": None, then Label 1 .. 15
    SView* inConnectMenu;          // "shim"
    SView* showNews;               // "snws"
    SView* showChat;               // "scht"
    SView* showFiles;              // "sfil"
    SView* showUsers;              // "susr"
    SView* showMonitor;            // "skmn"
    SView* atStartup;              // "kasu"
    SView* encrypt;                // "ency": checked when flag 0x40 is clear
    u8 keptKey[32];                // the entry's key while the password is unset
    u32 id;                        // the entry edited; 0 for a new one
    SClientApp* app;
    u32 marker;                    // "adbe": tells an edit window from other window records
};

// Built hidden (the application's addressBookWindow and addressBookList).
SAddressBookWindow* CreateAddressBookWindow(SClientApp* app);
SAddressBookWindow* AddressBookWindowOf(SClientApp* app);   // null when there is none
// 609: shown, raised, with the keyboard.
void ShowAddressBookWindow(SClientApp* app);

// 601 (id 0: "New Address Book Item") and 602 ("Edit: " and the name): an edit window, filled.
SAddressBookEditWindow* OpenAddressBookEditWindow(SClientApp* app, u32 id);
// 606: checks and stores the entry, closes the window, marks the settings changed and saves them;
// false (the window stays) for an empty or e-mail address.
bool SaveAddressBookEditWindow(SAddressBookEditWindow* window);
// 611: the boxes the chosen type allows. 608: the encryption warning.
void UpdateAddressBookEditBoxes(SAddressBookEditWindow* window);
void WarnAboutPlainTransfers(SAddressBookEditWindow* window);

// The entry connects: ConnectTo with its name, address, type, login, key, id and flags. An entry
// whose password is not known (its key was sealed under another secret) opens the Connect window
// filled, for the password to be typed. False when there is no valid entry of that id.
bool ConnectAddressBookEntry(SClientApp* app, u32 id);
// 604: the Connect window anew, filled from the entry; its key kept while the password is unset.
void OpenConnectWindowForEntry(SClientApp* app, u32 id);
// 610: a new entry's window filled from a server connection (beeps without one).
void AddServerToAddressBook(SClientApp* app, u32 connectionId);
// The start-up timer's work: unless Shift is held, connects the entries marked "Connect At Startup"
// in name order, each as ConnectAddressBookEntry; an entry that cannot connect is reported and the
// next goes on.
void ConnectStartupEntries(SClientApp* app);

// Commands 601 to 612 and the window made hidden at construction, added by client/Features.cpp.
void AddAddressBookCommands();
