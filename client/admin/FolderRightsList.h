#pragma once
// The class access list of a folder access window: the owner's row first, then one row per account
// class (at most 32, the classes the record has room for), each showing its rights summary; any
// click on a row opens the rights menu ("fakp"), whose rights are checked as the row's word has them
// and whose groups are checked when complete.
#include "client/admin/FolderAccessRecords.h"
#include "client/core/ClassAccessList.h"

struct SFolderRightsList {
    SClassAccessList access;
    u8 completeGroups;                               // the last rights menu's complete groups (Add 8 .. Modify 1)
    SFolderAccessRights rights[kFolderRightsWords];  // as the record orders them: classes, owner, unused
};

constexpr u32 kFolderRightsMenu = FourCC("fakp");

SView* NewFolderRightsList(SView* parent, const SRect* rect, u32 options);
SFolderRightsList* FolderRightsListOf(SView* view);    // 0x10019 unless a live folder rights list
// The rights word of a row: row 0 the owner's (word 32), row r class r - 1's.
SFolderAccessRights* GetRowRights(SFolderRightsList* list, u32 row);
void BuildFolderRightsMenu(SView* list, u32 row, SMenu* menu);
bool ChooseFolderRightRow(SView* list, u32 row, u32 itemIndex, u32 itemValue);
