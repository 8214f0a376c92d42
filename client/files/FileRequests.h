#pragma once
// The requests the files windows send about items, built whole or not at all: "Create Folder"
// (402) and "Move To Trash" (405) of an item set. No window module: tests build them alone.
#include "core/Types.h"

constexpr u32 kCreateFolderType = 402;
constexpr u32 kDeleteItemsType = 405;
constexpr u32 kCreateFolderFixed = 24;
constexpr u32 kFolderAccessNameMax = 128;
constexpr u32 kOwnerNameMax = 128;

// "Create Folder": 19 zero bytes, the access name's length, the parent path's length (u16), the
// name's and the owner's lengths, then the name, the access name, the owner lower-cased and the
// parent's path (nothing for the root). No access name: the folder gets the default access.
// 0x10002 for an empty name; texts past their limits are cut.
u8* BuildCreateFolder(const SPString* name, const SPString* access, const SPString* owner, const u8* parentPath,
                      u32 parentLength, u32* size);
// The number of names in an item set (its folder path, then the names); 0x1000a unless both parts
// are well formed.
u32 CheckItemSet(const u8* set, u32 size);

// "Get File/Folder Info" (409) is the item's full path; its answer "File/Folder Info" (410) is at
// least 64 bytes and 64 + its three texts.
constexpr u32 kGetFileInfoType = 409;
constexpr u32 kFileInfoReplyType = 410;
constexpr u32 kSetFileInfoType = 411;
constexpr u32 kFileInfoFixed = 64;
constexpr u32 kSetFileInfoFixed = 52;

namespace InfoRight {
constexpr u32 Name = 0x01, Comment = 0x02, Type = 0x04, Label = 0x80;
}

struct SFileInfoReply {
    u32 rights;          // A & B: the InfoRight bits the user has
    u64 size;
    u64 modified, created;
    u32 kind;            // FileKind, the label in bits 28-31
    u16 itemCount;       // of a folder-like item; 65535 unknown
    SPString name, typeName, comment;
};
// 0x1000a for a reply shorter than its header or its texts; nothing is written then.
void ReadFileInfo(const u8* data, u32 length, SFileInfoReply* out);
// "n/a", "1 item", "2,500 items" for folder-like kinds; else "2.4K (2,500)".
u32 FormatInfoSize(u32 kind, u16 itemCount, u64 size, SPString* out);
// "Folder", "Unattached Alias", "Folder Alias", "File Alias", "Volume" or "File".
const char* InfoKindText(u32 kind);
// "Folder Info: ", "Alias Info: " or "File Info: ", then the name.
void FormatInfoTitle(u32 kind, const SPString* name, SPString* out);
// "Set File/Folder Info": the changed texts (null: unchanged) and the label (when changed), for
// the item's full path. Nothing to send (no change): null and size 0.
u8* BuildSetFileInfo(const u8* path, u32 pathLength, const SPString* name, const SPString* type,
                     const SPString* comment, i32 label, u32* size);
