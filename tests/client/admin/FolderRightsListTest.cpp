/*
 * Drives the folder rights list through the same entry points as its window: classes are set, a
 * row's menu is built, and a menu command is sent back as a notify message. Results are read from
 * the row's text, the menu's checked items and the rights words behind the rows. The fixture makes
 * a new list for each test and frees the list's own data before the view.
 */
#include "client/admin/FolderRightsList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/core/AccountClasses.h"
#include "core/UWire.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UListModel.h"
#include "ui/view/ViewTestSupport.h"

namespace {

using ZqwViewTest::Host;

struct FolderRightsList : ::testing::Test {
    Host host;
    SView* view = nullptr;
    std::vector<SAccountClass> classes = std::vector<SAccountClass>(40);
    void SetUp() override {
        const SRect r = {0, 0, 380, 224};
        view = NewFolderRightsList(host.view(), &r, kViewOptVisible);
    }
    void TearDown() override {
        UColumnListView::Dispose(view);
        UView::DisposeView(&view);
    }
    SFolderRightsList* List() { return FolderRightsListOf(view); }
    std::string Shown(u32 row) {
        SPString s;
        List()->access.kind->format(view, row, &s);
        return std::string(reinterpret_cast<char*>(s.text), s.len);
    }
    // The rights menu of a row: the checked items' texts, in order.
    std::vector<std::string> Checked(u32 row) {
        // Building the menu for a row also stores that row's complete groups in the list, so a
        // test calls this before it looks at completeGroups.
        SMenu* menu = UMenu::New(nullptr, nullptr, 0);
        BuildClassAccessMenu(view, nullptr, row, menu, nullptr);
        std::vector<std::string> out;
        for (u32 i = 0; i < UMenu::GetItemCount(menu); ++i) {
            if (!UMenu::IsItemChecked(menu, i)) continue;
            u8 text[256];
            // The arguments are evaluated before the string is made, so text is already filled
            // when it is copied.
            out.emplace_back(reinterpret_cast<char*>(text), UMenu::GetItemText(menu, i, text, sizeof text));
        }
        count = UMenu::GetItemCount(menu);
        UMenu::Dispose(&menu);
        return out;
    }
    void Choose(u32 row, u32 value) {
        SViewMessage m = {};
        m.code = ListCode::MenuCommand;
        m.word5 = row;
        m.itemValue = value;
        HandleClassAccessNotify(view, &m);
    }
    u32 count = 0;
};

TEST_F(FolderRightsList, TheOwnerAndAtMost32ClassesWithTheirWords) {
    SetAccessListClasses(view, classes.data(), 40);
    // One owner row and 32 classes; the other 8 of the 40 are dropped. Row 0 shows word 32, and
    // row n shows word n - 1.
    EXPECT_EQ(UListModel::GetRowCount(UListView::ListOf(view)), 33u);
    EXPECT_EQ(GetRowRights(List(), 0), &List()->rights[32]);
    EXPECT_EQ(GetRowRights(List(), 1), &List()->rights[0]);
    EXPECT_EQ(GetRowRights(List(), 32), &List()->rights[31]);
    EXPECT_EQ(Shown(0), "(No Access)");
    Host other;
    const SRect r = {0, 0, 100, 100};
    SView* levels = NewClassAccessList(0, other.view(), &r, 0, 180, &kAccessLevelKind, nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { FolderRightsListOf(levels); }), ErrCode::InvalidObject);
    UColumnListView::Dispose(levels);
    UView::DisposeView(&levels);
}

TEST_F(FolderRightsList, TheRightsMenuChecksRightsAndCompleteGroupsAndItsChoicesApply) {
    SetAccessListClasses(view, classes.data(), 4);
    using V = std::vector<std::string>;
    EXPECT_EQ(Checked(0), V{});
    EXPECT_EQ(count, 23u);   // "fakp": 19 items and 4 separators
    Choose(0, 100);          // "Add To Folder" on the owner row
    EXPECT_EQ(Shown(0), "See, Add");
    EXPECT_EQ(Checked(0), (V{"Can See Folder", "Add To Folder", "  Can Create/UL Files", "  Can Create/UL Folders",
                             "  Can Move-In Items", "  Can Alias-In Items", "  Can Duplicate-In Items"}));
    // 8 stands for a complete "Add To Folder". ChooseFolderRight takes such a mask to decide
    // whether a group choice sets or clears, so the next choice of 100 clears.
    EXPECT_EQ(List()->completeGroups, 8);
    Choose(0, 100);          // again: the group goes, "Can See Folder" stays
    EXPECT_EQ(Shown(0), "See");
    EXPECT_EQ(Checked(0), V{"Can See Folder"});
    // Row 2 is class 1, because the owner takes row 0. A single right does not bring bit 0 with it
    // as a group does, so the text starts with "Hide".
    Choose(2, 11);           // one right of class 1's "Remove From Folder"
    EXPECT_EQ(Shown(2), "Hide, ~Remove");
    EXPECT_EQ(Checked(2), V{"  Can Delete Items"});
    Choose(2, 6);
    EXPECT_EQ(Checked(2), (V{"Remove From Folder", "  Can Delete Items", "  Can Move-Out Items"}));
    EXPECT_EQ(UWire::GetU32(List()->rights[1].bytes), 0x02100000u);   // bits 6 and 11
    Choose(2, 999);          // not a right: nothing
    EXPECT_EQ(UWire::GetU32(List()->rights[1].bytes), 0x02100000u);
    EXPECT_EQ(UWire::GetU32(List()->rights[32].bytes), 0x80000000u);
}

}  // namespace
