#pragma once
// A server's file area as the client keeps it: server paths, the item kind word, item sets, the
// folder listings each server connection caches, "Get File List" (400) and its reply "File List"
// (401). The files windows show the listings; this module includes no window module: the windows
// hear of a refilled listing through FileListingHooks(), which do nothing until they are set.
//
// A server path is a flat-strings list (core/UFlatStrings.h), one item per folder from the root
// down; the root is no bytes at all. Paths are compared byte for byte.
#include "core/Types.h"

struct SClientApp;
struct SServerConn;

// The item kind word of listings, item information and transfers.
namespace FileKind {
constexpr u32 File = 0x01;
constexpr u32 Folder = 0x02;
constexpr u32 Alias = 0x04;
constexpr u32 Volume = 0x08;
constexpr u32 BrokenAlias = 0x20;     // an alias whose target is missing
constexpr u32 FolderAlias = 0x40;
constexpr u32 FolderLike = 0x42;      // opened and listed as a folder
constexpr u32 Openable = 0x4A;        // folders, folder aliases and volumes
constexpr u32 ShowsBracket = 0x01000000;   // a name ending in "[...]" is shown without it
constexpr u32 kLabelShift = 28;        // bits 28-31: the colour label 0..15
}  // namespace FileKind
constexpr u32 LabelOfKind(u32 kind) { return kind >> FileKind::kLabelShift; }
constexpr bool IsFolderLike(u32 kind) { return (kind & FileKind::FolderLike) != 0; }

constexpr u32 kFileListType = 400;
constexpr u32 kFileListReplyType = 401;
constexpr u32 kFileListRecordFixed = 56;
constexpr u32 kFileListMaxItems = 65535;
constexpr u16 kUnknownItemCount = 65535;
constexpr u64 kUnknownSize = ~u64(0);
constexpr u16 kUnknownCategory = 17;
constexpr u16 kFolderCategory = 40;
constexpr u32 kFileTextMax = 63;       // the size, type and date texts
// Past this many listings that no view shows, the least recently shown is dropped.
constexpr u32 kMaxIdleListings = 256;

// One parsed item; its texts lie in the same block, after the records.
struct SServerItem {
    u64 size;                  // 0 for folder-like items; all ones when unknown
    u64 time;                  // modification time (STime)
    u32 kind;                  // FileKind, the label in bits 28-31
    u16 icon;                  // file category; 17 when unknown
    u16 folderCount;           // items of a folder-like item; 65535 when unknown
    const SPString* name;
    const SPString* sizeText;  // "[3]", "12K", "-" or empty
    const SPString* typeText;
    const SPString* dateText;
};

// One cached folder listing, in its connection's list (SServerConn::folderListings).
struct SServerListing {
    SServerListing* next;
    u32 references;            // 1 for the connection, one more for each view that shows it
    u32 pendingId;             // the outstanding "Get File List"; 0 when none
    u8* path;                  // null for the root
    u32 pathLength;
    SServerItem* items;        // itemCount records, then their texts (one block)
    u32 itemCount;
    u32 scrollPosition;        // of the last view that showed it
    u8 waiting;                // from the request until its reply (or an error reply)
    u32 shownStamp;            // when a view last took it: the idle bound drops the oldest
};

// What the files windows do when a listing changes: refill the views that show it and the tree
// nodes of its path. Null (the default): nothing.
struct SFileListingHooks {
    void (*ListingChanged)(SClientApp* app, SServerConn* server, SServerListing* listing);
};
SFileListingHooks& FileListingHooks();

// The first listing of the connection with exactly that path; null when none.
SServerListing* FindCachedListing(SServerConn* server, const u8* path, u32 pathLength);
// The listing of path joined with the extra name (none: null or empty): the cached one as it is,
// else a new entry (references 1) at the head of the list, with "Get File List" sent for it.
SServerListing* GetFolderListing(SServerConn* server, const u8* path, u32 pathLength, const SPString* extra);
// "Get File List" again, unless it is still waiting; whether it was sent.
bool RefreshFolderListing(SServerConn* server, SServerListing* listing);
// A view takes or gives back its reference; the last reference frees the entry.
void HoldFolderListing(SServerListing* listing);
void ReleaseFolderListing(SServerConn* server, SServerListing* listing);
// Teardown: the connection's own references go; entries that views still hold stay until they
// let go (their views release them with the connection's list gone).
void ReleaseFolderListings(SServerConn* server);

// The items of a "File List" reply: one block (records, then texts) and its count; null for none.
// 0x1000a for a count above 65535 or a record that does not fit; nothing is kept then.
SServerItem* ParseFolderListing(const u8* data, u32 length, u32* count);
// "File List" (401): the listing waiting for that id gets the new items; the windows hear of it.
// A corrupt reply leaves the old items and clears the wait, then raises.
void ReadFolderListing(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
// An error reply to "Get File List": the wait ends, the items stay, and Refresh asks again.
u32 FolderListingFailed(SClientApp* app, SServerConn* server, u32 id);

// An item's name as rows show it.
struct SItemDisplayName {
    const u8* text;
    u32 length;
    u32 color;         // a theme colour: 16, 183 + the label, or 8 (a trailing no-break space)
    bool centred;      // a trailing TAB
    bool blank;        // a separator row: nothing is drawn
};
SItemDisplayName GetItemDisplayName(const u8* name, u32 length, u32 kind);

// An item set: the folder's path (00 00 for the root) and a list of item names in row order.
// 0x1000c for no names; 0x1000a when a name is empty or the set would pass its limits.
u8* BuildItemSet(const u8* folderPath, u32 pathLength, const SPString* const* names, u32 count, u32* size);
// The rows an action takes: the row under the pointer alone when it is not selected, else every
// selected row (selected: in row order). Their number, written to out; 0x1000c when none.
constexpr u32 kNoPointerRow = 0xFFFFFFFF;
u32 ChooseItemRows(u32 pointerRow, bool pointerRowSelected, const u32* selected, u32 selectedCount, u32* out);

// The handlers and teardown step, added by client/Features.cpp.
void AddFileListingHandlers();
