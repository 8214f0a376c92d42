/*
 * Keeps the rights words behind a class access list and turns a row's word into summary text, a
 * checked menu and an edited word. The generic list reaches these functions through the kind
 * record. Building a menu stores which groups were complete and choosing an item reads that back,
 * so a choice must follow the menu built for the same row.
 */
#include "client/admin/FolderRightsList.h"

#include "core/UError.h"
#include "ui/menus/UMenu.h"

namespace {
constexpr u32 kTag = ModuleTag("FRL");
constexpr u16 kAccessWidth = 310;

SFolderRightsList* Field(SView* view) { return reinterpret_cast<SFolderRightsList*>(view); }

void FormatRow(SView* view, u32 row, SPString* out) { FormatFolderRights(*GetRowRights(Field(view), row), out); }
}  // namespace

constexpr SClassAccessKind kFolderRightsKind = {1, kFolderClassWords, &FormatRow, &BuildFolderRightsMenu,
                                                &ChooseFolderRightRow};

SView* NewFolderRightsList(SView* parent, const SRect* rect, u32 options) {
    return NewClassAccessList(sizeof(SFolderRightsList), parent, rect, options, kAccessWidth, &kFolderRightsKind,
                              nullptr);
}

SFolderRightsList* FolderRightsListOf(SView* view) {
    SClassAccessList* l = ClassAccessListOf(view);
    // The kind's address identifies the list, so another sort of class access list is refused
    // before the cast reaches rights it has no room for.
    if (l->kind != &kFolderRightsKind) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Field(view);
}

SFolderAccessRights* GetRowRights(SFolderRightsList* list, u32 row) {
    // Row 3 takes word 2. The remainder keeps later rows inside the class words, so they can't
    // reach the owner's.
    return &list->rights[row == 0 ? kFolderOwnerWord : (row - 1) % kFolderClassWords];
}

void BuildFolderRightsMenu(SView* view, u32 row, SMenu* menu) {
    SFolderRightsList* l = Field(view);
    const SFolderAccessRights& rights = *GetRowRights(l, row);
    u32 count = 0;
    const u32 first = UMenu::InsertItemsFromResource(menu, 0xFFFFFFFF, kFolderRightsMenu, &count);
    // A group item is checked when every right after it, up to the next group, is.
    u32 group = 0xFFFFFFFF;
    bool complete = false;
    l->completeGroups = 0;
    auto closeGroup = [&] {
        if (group == 0xFFFFFFFF) return;
        const u32 value = UMenu::GetItemValue(menu, group);
        UMenu::CheckItem(menu, group, complete);
        if (complete && value >= kFolderGroupFirst && value < kFolderGroupFirst + kFolderGroupCount)
            l->completeGroups |= u8(8 >> (value - kFolderGroupFirst));
        group = 0xFFFFFFFF;
    };
    for (u32 i = first; i < first + count; ++i) {
        if (UMenu::IsSeparator(menu, i)) continue;
        const u32 value = UMenu::GetItemValue(menu, i);
        if (value >= kFolderGroupFirst) {
            closeGroup();
            group = i;
            complete = true;
            continue;
        }
        const bool set = IsFolderRightSet(rights, value);
        UMenu::CheckItem(menu, i, set);
        // kSeeFolder counts towards no group: it ends the open one, whose check its own state
        // can't change.
        if (value != kSeeFolder) complete = complete && set;
        else closeGroup();
    }
    closeGroup();
}

bool ChooseFolderRightRow(SView* view, u32 row, u32, u32 itemValue) {
    SFolderRightsList* l = Field(view);
    return ChooseFolderRight(GetRowRights(l, row), itemValue, l->completeGroups);
}
