#pragma once
// The server's settings record ("%ZQW" "SSTG" version 1) and the values the settings window edits.
//
// Record: a 112-byte header of section offset/length pairs (General, Trackers, Allow/Deny,
// Greeting, an unused sixth pair, Server Icon) with a presence byte each at 100..105 and the
// tracker count at 111; then the sections. The General section is a 92-byte head and the server's
// name, description and address; Trackers are STrackerEntry records; Allow/Deny are 28-byte heads
// with their texts; the Greeting is u32 0 and the text; the Server Icon a server picture.
//
// Reading answers the record's errors before it changes anything; a section that is absent, not
// marked present or out of bounds is skipped, and entries that do not fit end their section.
#include "core/Types.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UTime.h"

struct SImagePort;
struct SListModel;
struct SWindow;

constexpr u32 kServerSettingsHead = 112;
constexpr u32 kServerSettingsGeneralHead = 92;
constexpr u32 kAllowDenyHead = 28;
constexpr u32 kServerGreetingMax = 65535;
constexpr u32 kServerTextMax = 255;
constexpr u32 kDefaultServerPort = 10700;
constexpr u32 kMaxTrackerEntries = 255;
// The largest kilobyte count whose byte count still fits the record's 32 bits.
constexpr u32 kMaxSettingsKilobytes = 4194303;

// General flags.
constexpr u32 kSettingsRegisterWithTrackers = 0x1;
constexpr u32 kSettingsGreetingEnabled = 0x2;
// History event mask: bit 0 Login .. bit 10 Miscellaneous.
constexpr u32 kHistoryEventCount = 11;
constexpr u32 kHistoryEventMask = 0x7FF;

constexpr u32 kAllowDenyAddressMax = 127;
constexpr u32 kAllowDenyNameMax = 63;
constexpr u32 kAllowDenyCommentMax = 255;
constexpr u32 kAllowDenyExpiryTextMax = 47;
constexpr u32 kAllowDenyExpiryFlags = 0x2c20;   // local time, weekday, day, short month, year, time

// One row of the allow/deny list; the list owns it (FreeAllowDenyListItem is its dispose-item
// callback).
struct SAllowDenyItem {
    STime expiry;                // 0 = never
    u16 allow;                   // bit 0: allow, else deny
    u16 kept[3];                 // written back as read (0 for new entries)
    SWindow* editor;             // its open editor, or null
    SPString address;
    SPString name;
    SPString comment;
    SPString expiryText;         // "-" for never
};

// The values of the settings window. The two lists belong to its list views; the greeting and the
// icon belong to this record (ClearServerSettings frees them).
struct SServerSettings {
    u32 flags;                   // kSettings*
    u32 port;
    u32 alternatePort;           // 0: none (the field is empty)
    u32 transferPort;            // 0: none
    u32 historyMask;
    u32 historySizeKB;
    u8 speedLimitOn;
    u32 speedLimitKB;
    SPString name;
    SPString description;
    SPString address;
    u8* greeting;                // owned, at most 65535 bytes
    u32 greetingLength;
    SImagePort* icon;            // owned; null when there is none
    SListModel* trackers;        // rows of STrackerEntryItem, sorted by display name
    SListModel* allowDeny;       // rows of SAllowDenyItem, in the user's order
};

void InitServerSettings(SServerSettings* settings, SListModel* trackers, SListModel* allowDeny);
void ClearServerSettings(SServerSettings* settings);        // the greeting and the icon; not the lists
void SetServerGreeting(SServerSettings* settings, const u8* text, u32 length);   // cut at 65535
void SetServerIcon(SServerSettings* settings, SImagePort* icon);                 // takes it over

// Fills the values and appends the lists' rows. Fewer than 112 bytes: 0x1000a; a wrong magic, kind
// or version: 0x10008.
void ReadServerSettings(SServerSettings* settings, const u8* data, u32 length);
// The record of the values, in a zero-filled buffer that grows as the entries need; the caller
// wipes it before freeing (tracker keys). Kilobyte counts above kMaxSettingsKilobytes raise 0x1000b.
// The icon's transparency is cleared on the way (EncodeServerPicture).
UMemory::Owned<u8> WriteServerSettings(SServerSettings* settings, u32* length);

// The address as written: blanks trimmed from both ends; when not empty, holding no ":" and the port
// is not 10700, ":" and the port appended; at most 255 bytes. Answers the length.
u32 FormatServerAddress(const u8* text, u32 length, u32 port, u8* out, u32 size);

// Allow/deny entries.
SAllowDenyItem* NewAllowDenyItem();                         // deny, never expires
void FreeAllowDenyItem(SAllowDenyItem** ref);
void FreeAllowDenyListItem(void* context, void* item, u32 row);
void SetAllowDenyExpiry(SAllowDenyItem* item, STime expiry); // and its text
// Reads one record onto the end of the list; 0 (nothing added) when it does not fit.
u32 ReadAllowDenyEntry(SListModel* list, const u8* data, u32 remaining);
u32 GetAllowDenyEntrySize(const SAllowDenyItem* item);
u32 WriteAllowDenyEntry(const SAllowDenyItem* item, u8* out, u32 capacity);
// What the allow/deny editor holds when the user saves it.
struct SAllowDenyEdit {
    STextField name, address, comment, expiry;
    bool allow;
    bool expires;                // "Expires:" checked: the expiry text is read as local time
};
// Applies an edit whose address passed GetAllowDenyAddressProblem: a new entry (item null) goes at
// the end of the list, an existing one is redrawn (0x1000c when it is no longer in the list). The
// name is the address when empty. Answers the item.
SAllowDenyItem* SaveAllowDenyEdit(SListModel* list, SAllowDenyItem* item, const SAllowDenyEdit* edit);
// Why an address cannot be saved: "You must enter an address." when empty, the numerical-address
// message when it holds a letter; null when it can.
const char* GetAllowDenyAddressProblem(const u8* text, u32 length);
