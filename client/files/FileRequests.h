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
