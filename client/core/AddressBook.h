#pragma once
// The address book: the servers, peers, trackers and remote consoles the user keeps, how to reach
// and show each, what to open after logging in, and when it was last reached. Entries are
// SAddressBookRecords in the application's id store, which the settings file saves and loads; the
// address book window (AddressBookWindow.h) lists them. Nothing here needs a display.
#include "core/Types.h"
#include "core/UIdStore.h"

struct SClientApp;
struct SColumnHeader;
struct SMenu;

// SAddressBookRecord, the stored form (big-endian): a 132-byte header, then name, description,
// comment, address and login back to back (each at most 255 bytes), zero-padded to a multiple of 4.
// A record shorter than its header, or whose texts run past its end, is invalid.
namespace AddressBookRecord {
constexpr u32 kHeader = 132;
constexpr u32 kLastConnect = 8;     // u64 STime, 0 never
constexpr u32 kType = 16;
constexpr u32 kLabel = 17;          // 0 none, 1..15
constexpr u32 kFlags = 20;
constexpr u32 kConnectCount = 24;
constexpr u32 kKey = 28;            // the 32-byte passphrase key
constexpr u32 kKeySize = 32;
constexpr u32 kLengths = 124;       // five u8: name, description, comment, address, login
constexpr u32 kTextMax = 255;
}  // namespace AddressBookRecord

// Entry types (the edit window's "type" pop-up).
namespace AddressType {
constexpr u8 AutoDetect = 0;
constexpr u8 Server = 1;
constexpr u8 Client = 2;            // a direct connection
constexpr u8 Tracker = 3;
constexpr u8 Console = 4;
}  // namespace AddressType

// Entry flags.
namespace AddressFlag {
constexpr u32 ConnectAtStartup = 0x01;
constexpr u32 ShowNews = 0x02;            // after login
constexpr u32 ShowChat = 0x04;
constexpr u32 ShowFiles = 0x08;
constexpr u32 ShowUserList = 0x10;
constexpr u32 ShowConnectionMonitor = 0x20;
constexpr u32 PlainTransfers = 0x40;      // "Encrypt File Transfers" off
constexpr u32 InConnectMenu = 0x80;
}  // namespace AddressFlag

struct SEntryText {
    const u8* text;
    u32 length;
};

// A decoded record, pointing into the record's bytes (valid while the store is unchanged).
struct SAddressBookEntry {
    u32 id;
    SEntryText name, description, address, login, comment;
    const u8* key;                  // 32 bytes
    u32 flags;
    u64 reserved;
    u64 lastConnect;                // STime, 0 never
    u32 connectCount;
    u8 type;
    u8 label;
};

// The record's size for these text lengths (each already at most 255).
u32 AddressBookRecordSize(u32 name, u32 description, u32 comment, u32 address, u32 login);
// Writes the record of entry (texts cut to 255 bytes on a character) into out, which holds at least
// AddressBookRecordSize of the cut lengths (1416 bytes always do); answers its size.
u32 BuildAddressBookRecord(const SAddressBookEntry* entry, u8* out, u32 capacity);
// Fills entry with pointers into the record; an invalid record zeroes the entry and answers false.
bool DecodeAddressBookRecord(const u8* record, u32 size, SAddressBookEntry* entry);

// The application's store, made empty on first use; the column header of the window's list goes to
// header when asked (null while there is no window).
SIdStore* GetAddressBookStore(SClientApp* app, SColumnHeader** header);
// Stores the entry's record under id (0: a new id), refreshes the list and answers the id.
u32 EncodeAddressBookRecord(SClientApp* app, u32 id, const SAddressBookEntry* entry);
// The settings file's block. Format 2 replaces the store by the flat store in bytes (its errors
// reach the caller, the store unchanged); format 1, the older records back to back, adds each under
// a new id and stops at the first that is short or runs past the data. Then the list is rebuilt.
void LoadAddressBook(SClientApp* app, const u8* bytes, u32 length, u32 format);
// At start-up, into an empty book: the maker's server, to be reached at the default address.
void AddDefaultAddressBookEntry(SClientApp* app);
// The default entry's address: a setting, by default a name under a reserved example domain.
void SetDefaultServerAddress(const u8* text, u32 length);
// After a login (user list, group list or a peer's identity): the entry's last connect becomes now
// and its count goes up by one, in place; its row is redrawn. The settings are not marked changed.
void NoteSuccessfulConnect(SClientApp* app, u32 id);

// A column's order on two decoded entries (the list's column ids): -1, 0 or 1.
using EntryCompareProc = int (*)(void* context, const SAddressBookEntry* a, const SAddressBookEntry* b);

// The ids of the valid entries whose name or description holds findText (ignoring case; an empty
// text lets every entry pass), in the order of compare, ties by id (null: id order). A UMemory block
// the caller frees (null when none pass).
u32* ListAddressBookIds(const SIdStore* store, const u8* findText, u32 findLength, EntryCompareProc compare, u32* count);
// The list's rows anew from the store, filtered by its find field and sorted by its sort column.
// Does nothing without the window's list.
void RebuildAddressBookList(SClientApp* app);

// The columns' orders: name in text order (ties by exact code point), type then name,
// description, last connect newest first, connects highest first then newest.
int CompareEntryNames(void*, const SAddressBookEntry* a, const SAddressBookEntry* b);
int CompareEntryTypes(void*, const SAddressBookEntry* a, const SAddressBookEntry* b);
int CompareEntryDescriptions(void*, const SAddressBookEntry* a, const SAddressBookEntry* b);
int CompareEntryLastConnects(void*, const SAddressBookEntry* a, const SAddressBookEntry* b);
int CompareEntryConnects(void*, const SAddressBookEntry* a, const SAddressBookEntry* b);

// The Connect button's menu: the entries marked "Show In Connect Menu", by name, each with command
// 612 and its id as the value; "(none)", disabled, without any.
void FillConnectMenuWithEntries(SClientApp* app, SMenu* menu);
