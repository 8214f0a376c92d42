#pragma once
// A tracker that a server (or a tracker server) registers with: the row record of the tracker lists
// in the server settings and the tracker server settings, and its wire form inside their records.
//
// Wire form, big-endian: 20 bytes 0; the lengths of name, comments, address, login, key (32 when a
// key follows), a skipped field and six group names (one byte each, offsets 20..31); then those
// fields back to back; the record padded to a multiple of 4.
//
// The key stands for the tracker login's password: it is a secret, kept only in its item and wiped
// when the item is freed.
#include "core/Types.h"
#include "core/UEncrypt.h"
#include "core/UText.h"

struct SListModel;
struct SWindow;

constexpr u32 kTrackerEntryHead = 32;
constexpr u32 kTrackerDisplayNameMax = 63;
constexpr u32 kTrackerCommentsMax = 255;
constexpr u32 kTrackerAddressMax = 127;
constexpr u32 kTrackerLoginMax = 63;
constexpr u32 kTrackerGroupsMax = 384;    // the group names, each ended by a line feed
constexpr u32 kTrackerGroupCount = 6;
constexpr u32 kTrackerKeyLength = 32;

// One row of a tracker list; the list owns it (FreeTrackerListItem is its dispose-item callback).
struct STrackerEntryItem {
    SPString displayName;        // the entry's name, or its address when the name is empty
    SPString comments;
    SPString address;
    SPString login;
    u8 groups[kTrackerGroupsMax];
    SWindow* editor;             // its open editor, or null
    SPassphraseKey key;
    u16 groupsLength;
};

// A new item: empty texts, no editor, the key of the empty passphrase.
STrackerEntryItem* NewTrackerEntryItem();
void FreeTrackerEntryItem(STrackerEntryItem** ref);     // wipes the key; null-safe
// The list model's dispose-item callback form of FreeTrackerEntryItem.
void FreeTrackerListItem(void* context, void* item, u32 row);

// Display names in text order (UText::Compare, case only breaking ties).
int CompareTrackerEntries(void* context, uptr a, uptr b);
// Inserts the item at its sorted place, after the entries of an equal name; the list takes it over.
u32 InsertTrackerEntrySorted(SListModel* list, STrackerEntryItem* item);
// Moves an item whose display name changed to its new sorted place; 0x1000c when not in the list.
u32 ResortTrackerEntry(SListModel* list, STrackerEntryItem* item);

// Sets the groups text from an editor's text: at most 384 bytes, cut after a whole character.
void SetTrackerGroups(STrackerEntryItem* item, const u8* text, u32 length);

// What the tracker entry editor holds when the user saves it.
struct STrackerEdit {
    STextField name, comments, address, login, groups;
    bool passwordSet;            // false: the box is unset (or empty for a new entry), the key stays
    STextField password;
};
// Applies an edit: the address trimmed (at most 255 bytes; empty: false, nothing changes); the
// display name the name or else the address; a new entry (item null) goes in at its sorted place, an
// existing one that was renamed moves there (0x1000c when it is no longer in the list). Answers the
// item through *saved.
bool SaveTrackerEdit(SListModel* list, STrackerEntryItem* item, const STrackerEdit* edit, STrackerEntryItem** saved);

// Reads one record into a new item at its sorted place; answers the record's size, or 0 (nothing
// added) when fewer than 32 bytes remain or the record runs past them.
u32 ReadTrackerEntry(SListModel* list, const u8* data, u32 remaining);
// The size WriteTrackerEntry writes for the item.
u32 GetTrackerEntrySize(const STrackerEntryItem* item);
// Writes the item's record (the key always with length 32, the groups text split into at most six
// names); answers the size written, a multiple of 4. Too little room raises 0x1001a.
u32 WriteTrackerEntry(const STrackerEntryItem* item, u8* out, u32 capacity);
