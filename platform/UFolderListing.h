#pragma once
// Folder-tree listings: one flat big-endian "%FlZ" block describing a folder and everything below
// it (a 48-byte header, one record per item in depth-first order, an index of name masks and
// record offsets), the walker that builds one a step per loop pass, and its readers.
#include "core/Types.h"
#include "platform/UFileSys.h"

struct SFolderListing;

// Listing flags.
constexpr u32 kListingStoreTypes = 0x1;      // store type names that have no number
constexpr u32 kListingStoreComments = 0x2;
constexpr u32 kListingFollowLinks = 0x4;     // descend into links to folders

struct SListingSearch {
    u64 sizeA, sizeB;            // either order; both 0: any size
    u64 modifiedA, modifiedB;
    u64 changedA, changedB;
    u8 reserved1[21];
    u8 options;                  // bit 0: the name text is one piece, else words split at blanks
    u8 reserved2[2];
    u32 maxResults;              // 0 means 1000
    SPString nameText;
    SPString typeText;
};

namespace UFolderListing {
SFolderListing* NewFromData(u8* data, u32 length, u32 flags);   // takes the block; 0 length: empty
void Dispose(SFolderListing** ref);
SFileRef* Start(SFolderListing* listing, SFileRef* folder, FolderNoticeProc proc, void* context);
u32 Step(SFolderListing* listing);               // 0 when this step finished the listing
bool IsBusy(const SFolderListing* listing);
bool GetProgress(SFolderListing* listing, SPString* name, u32* count, u64* bytes, u32 intervalMs);
u8* GetData(const SFolderListing* listing, u32* sizeOut);
u8* TakeData(SFolderListing* listing, u32* sizeOut);
void GetSummary(const SFolderListing* listing, u32* category, u64* totalBytes, u32* itemCount, u64* listedTime,
                u64* modified);
bool GetEntryInfo(const SFolderListing* listing, u32 index, SFileInfo* info, u32* descendants);
bool GetEntryKind(const SFolderListing* listing, u32 index, u32* kind);
bool NextChild(const SFolderListing* listing, u32 parent, u32* cursor, SFileInfo* info);
bool GetParentEntry(const SFolderListing* listing, u32 index, u32* parentOut, SFileInfo* info);
u8* GetEntryPath(const SFolderListing* listing, u32 index, u32* sizeOut);   // caller frees
u32 FindChildByName(const SFolderListing* listing, u32 parent, const u8* name, u32 length, u32 ignoreCase);
u32* Search(const SFolderListing* listing, u32 start, const SListingSearch* spec, u32* countOut);   // caller frees
u32 AppendEntry(SFolderListing* listing, const SFileInfo* info, u32 parent);
void Finish(SFolderListing* listing);
u32 GetNameMask(const u8* name, u32 length);
}  // namespace UFolderListing
