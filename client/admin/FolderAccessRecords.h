#pragma once
// Folder access as the client reads and writes it: the rights word of 15 right bits, its groups and
// its summary text, the folder access record (1104 read, 1100 and 1105 written), and the folder
// access list (1107) with its visible-row index. Readers raise 0x40074 for a record shorter than its
// header and 0x1000a for texts or entries past the end, before anything changes.
#include "core/Types.h"
#include "core/UMemory.h"
#include "core/UVarArray.h"


namespace FolderAccessTransaction {
constexpr u32 Create = 1100;
constexpr u32 Delete = 1101;
constexpr u32 Deleted = 1102;
constexpr u32 Get = 1103;
constexpr u32 Info = 1104;
constexpr u32 Set = 1105;
constexpr u32 GetList = 1106;
constexpr u32 List = 1107;
}  // namespace FolderAccessTransaction

// 4 bytes; bit n is byte n / 8 under 0x80 >> (n mod 8). Bits 15..31 are carried unchanged.
struct SFolderAccessRights {
    u8 bytes[4];
};

constexpr u32 kFolderRightBits = 15;
constexpr u32 kSeeFolder = 0;   // "Can See Folder", the right outside every group

// The groups of the rights menu, by item value; their summary bits (Add 8, Remove 4, Read 2, Modify 1).
constexpr u32 kFolderGroupFirst = 100;   // "Add To Folder"
constexpr u32 kFolderGroupCount = 4;     // Add, Remove, Read, Modify
bool IsFolderRightSet(const SFolderAccessRights& rights, u32 bit);
bool IsFolderGroupComplete(const SFolderAccessRights& rights, u32 group);   // group 0..3
u8 GetCompleteFolderGroups(const SFolderAccessRights& rights);
// A choice in the rights menu: 0..31 toggles that bit; a group value (100..103) clears the group when
// it was complete (per the summary), else sets it with "Can See Folder". False for other values.
bool ChooseFolderRight(SFolderAccessRights* rights, u32 value, u8 completeGroups);
// "(No Access)", "Full Access", or "See"/"Hide" and the full or partial ("~") groups.
void FormatFolderRights(const SFolderAccessRights& rights, SPString* out);

// ---- folder access record ----

constexpr u32 kFolderRecordHeader = 184;
constexpr u32 kFolderRightsWords = 34;   // 0..31 the classes by index, 32 the owner, 33 unused
constexpr u32 kFolderOwnerWord = 32;
constexpr u32 kFolderClassWords = 32;
constexpr u32 kFolderDefaultEntry = 1;   // flags
constexpr u32 kFolderOwnerInName = 2;
constexpr u32 kFolderEntryDeleted = 4;   // list entries only, set by the client
constexpr u32 kFolderIconNormal = 40;
constexpr u32 kFolderNameMax = 63;
constexpr u32 kFolderOwnerMax = 127;
constexpr u32 kFolderDescriptionMax = 255;
constexpr u32 kFolderPreviousMax = 255;
constexpr u32 kFolderRecordMax = kFolderRecordHeader + kFolderNameMax + kFolderOwnerMax + kFolderDescriptionMax +
                                 kFolderPreviousMax + 3;

struct SFolderAccessRecord {
    u32 flags;
    u32 icon;                                      // the value of a "fikn" item
    SFolderAccessRights rights[kFolderRightsWords];
    SPString name;
    SPString owner;
    SPString description;
    SPString previousName;                         // written: the name when the window opened (empty = new)
};

void ParseFolderAccessInfo(const u8* data, u32 length, SFolderAccessRecord* out);
// Padded with zero bytes to a multiple of 4; 1105 when the previous name is set, else 1100.
u32 BuildFolderAccessRecord(const SFolderAccessRecord& record, u8* out, u32 capacity);
u32 FolderAccessRecordType(const SFolderAccessRecord& record);

// ---- folder access list ----

constexpr u32 kFolderEntryHeader = 20;
constexpr u32 kMaxFolderAccessEntries = 65535;

struct SFolderAccessEntry {
    u32 flags;
    const u8* name;
    u32 nameLength;
    const u8* owner;
    u32 ownerLength;
    const u8* description;
    u32 descriptionLength;
    bool whole;   // the header and the three texts fit; else the texts read as empty
};
void ReadFolderAccessEntry(const u8* item, u32 size, SFolderAccessEntry* out);

// A new array with the entries of a 1107 reply (empty for count 0); raises before making anything.
SVarArray* ParseFolderAccessList(const u8* data, u32 length);
i32 MarkFolderAccessEntryDeleted(SVarArray* entries, const u8* name, u32 length);   // index or -1

// The list's columns and the comparator of each (its id in the list): texts ascending, equal texts in
// the server's order.
enum EFolderAccessColumn : u32 { kFolderName, kFolderOwner, kFolderDescription };
constexpr u32 kFolderColumnCount = 3;
extern const VarCompareProc kFolderAccessOrders[kFolderColumnCount];

// The visible rows: entry indices in the order's (null: by name), only those whose name, owner
// login or description holds the find text (ignoring case) when one is given. Null and 0 for none.
UMemory::Owned<u32> BuildFolderAccessRows(const SVarArray* entries, VarCompareProc order, const u8* find,
                                          u32 findLength, u32* countOut);
