/*
 * Exercises menus from their item lists up to real pop-up windows. The first group works on menus
 * in memory: index upkeep, selection, shortcuts, choosing, the "%MNU" byte form and the stored
 * menu resources, with a block count around each test to catch leaks. A second group lays menus
 * out without a window and feeds them events and a hand-driven clock. The last group opens windows
 * on an X server and sends input with xdotool, pumping events until the expected effect shows. In
 * the choosing and key tests, events end in a recorder that copies the messages for comparison.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UFlatStrings.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UWire.h"
#include "graphics/UBuiltinFont.h"
#include "graphics/USoundData.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UListModel.h"
#include "ErrorCode.h"

// Last: the X headers define names such as None and Status.
#include "ui/X11Host.h"

namespace {

const u8* B(const char* s) { return reinterpret_cast<const u8*>(s); }
// The terminating zero is not counted, because the menu calls take a pointer and a length.
u32 L(const char* s) { return u32(std::strlen(s)); }

// Item texts hold at most 255 bytes, so 256 is enough for any of them. A missing item gives an
// empty string, since GetItemText then returns 0.
std::string Text(SMenu* m, u32 i) {
    u8 buf[256];
    u32 n = UMenu::GetItemText(m, i, buf, sizeof buf);
    return std::string(reinterpret_cast<const char*>(buf), n);
}

std::vector<std::string> Texts(SMenu* m) {
    std::vector<std::string> out;
    for (u32 i = 0; i < UMenu::GetItemCount(m); ++i) out.push_back(Text(m, i));
    return out;
}

// Note the argument order: the command comes last here but first in AppendItemText. Returns the
// index of the new item.
u32 Add(SMenu* m, const char* text, u32 flags = 0, u32 value = 0, u16 key = 0, u32 command = 0) {
    return UMenu::AppendItemText(m, command, B(text), L(text), flags, value, key);
}

u32 Blocks() {
    u32 n = 0;
    UMemory::GetBlockCount(&n);
    return n;
}

// What the handlers and callbacks saw.
struct Recorder {
    // Messages are stored by value, so a test can read them after the menu that sent them is gone.
    std::vector<SViewMessage> messages;
    u32 changes = 0;
    std::vector<std::pair<u32, bool>> notices;   // modifiers, opening
};

void Record(void* context, SViewMessage* message) { static_cast<Recorder*>(context)->messages.push_back(*message); }
void CountChange(void* context) { ++static_cast<Recorder*>(context)->changes; }

// Every menu a test creates must be disposed before it ends, because the block count in TearDown
// has to match the one taken in SetUp.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Lets the lower layers, such as the path list, font size and label menus below, work on
        // real menus. It runs before the count, so anything it allocates is not taken for a leak.
        UMenu::InstallMenuOps();
        before_ = Blocks();
    }
    void TearDown() override { EXPECT_EQ(Blocks(), before_) << "blocks leaked"; }
    u32 before_ = 0;
};

// ---- index bookkeeping ------------------------------------------------------------------------

TEST_F(MenuTest, IndexBookkeepingFollowsTheItems) {
    enum Op { Insert, Remove, Move, RemoveAll, Sort };
    // One operation on a menu of six items, with the selection and the open submenu's index before
    // and after. Both indexes must keep naming the same item, or become -1 when that item is
    // removed.
    struct Case {
        const char* what;
        Op op;
        u32 a, b, c;               // insert: at; remove: index; move: from, count, to; sort: first, count
        i32 selected, submenu;     // before (items "0".."5": "e d c b a f" for sorts)
        i32 selectedAfter, submenuAfter;
        u32 changes;               // change callbacks of a choice menu
        bool submenuDisposed;
    };
    // A move's target is the position after the run has been taken out. Moving 0 and 1 to 4 turns
    // 0 1 2 3 4 5 into 2 3 4 5 0 1, so the selection goes from 2 to 0 and the submenu from 4 to 2.
    // A target of 99 is clamped to the same result.
    const Case cases[] = {
        {"insert before both", Insert, 0, 0, 0, 2, 4, 3, 5, 0, false},
        {"insert at the selection", Insert, 2, 0, 0, 2, 4, 3, 5, 0, false},
        {"insert between", Insert, 3, 0, 0, 2, 4, 2, 5, 0, false},
        {"insert after both", Insert, 5, 0, 0, 2, 4, 2, 4, 0, false},
        {"insert at the end (-1)", Insert, u32(-1), 0, 0, 2, 4, 2, 4, 0, false},
        {"insert with none", Insert, 0, 0, 0, -1, -1, -1, -1, 0, false},
        {"remove before both", Remove, 0, 0, 0, 2, 4, 1, 3, 0, false},
        {"remove the selected", Remove, 2, 0, 0, 2, 4, -1, 3, 1, false},
        {"remove the submenu item", Remove, 4, 0, 0, 2, 4, 2, -1, 0, true},
        {"remove after both", Remove, 5, 0, 0, 2, 4, 2, 4, 0, false},
        {"remove past the end", Remove, 6, 0, 0, 2, 4, 2, 4, 0, false},
        {"move the selected to the end", Move, 2, 1, 5, 2, 4, 5, 3, 0, false},
        {"move a run over both", Move, 0, 2, 4, 2, 4, 0, 2, 0, false},
        {"move a run to the front", Move, 3, 3, 0, 2, 4, 5, 1, 0, false},
        {"move clamped to fit", Move, 0, 2, 99, 1, 4, 5, 2, 0, false},
        {"remove all", RemoveAll, 0, 0, 0, 2, 4, -1, -1, 1, true},
        {"remove all with none", RemoveAll, 0, 0, 0, -1, -1, -1, -1, 0, false},
        {"sort keeps both", Sort, 0, 6, 0, 0, 1, 4, 3, 0, false},
        {"sort of a run", Sort, 1, 3, 0, 1, 3, 3, 1, 0, false},
        {"sort clipped to the menu", Sort, 4, 50, 0, 5, 4, 5, 4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        // A choice menu is used because it reports changes of its selection, which is what the
        // changes column counts.
        SMenu* m = UMenu::New(nullptr, nullptr, kMenuChoice);
        const char* sorted[] = {"e", "d", "c", "b", "a", "f"};
        for (u32 i = 0; i < 6; ++i) {
            std::string t = c.op == Sort ? sorted[i] : std::to_string(i);
            UMenu::AppendItemText(m, 0, B(t.c_str()), u32(t.size()), 0, i, 0);
        }
        if (c.selected >= 0) UMenu::SetSelection(m, u32(c.selected));
        if (c.submenu >= 0) {
            // Attached by hand, without a window, since only the index and the disposal of the
            // submenu matter here.
            m->submenu = UMenu::New(nullptr, nullptr, 0);
            m->submenuItem = c.submenu;
        }
        // The texts identify the items. An index that is in range but names a neighbour would be
        // caught by comparing them afterwards.
        std::string selectedText = c.selected >= 0 ? Text(m, u32(c.selected)) : "";
        std::string submenuText = c.submenu >= 0 ? Text(m, u32(c.submenu)) : "";
        // Connected only now, so the SetSelection call of the setup is not counted.
        UMenu::SetChangeCallback(m, &CountChange, &rec);
        switch (c.op) {
        case Insert: UMenu::InsertItemText(m, c.a, 0, B("new"), 3, 0, 99, 0); break;
        case Remove: UMenu::RemoveItem(m, c.a); break;
        case Move: UMenu::MoveItems(m, c.a, c.b, c.c); break;
        case RemoveAll: UMenu::RemoveAllItems(m); break;
        case Sort: UMenu::SortItems(m, c.a, c.b); break;
        }
        EXPECT_EQ(UMenu::GetSelection(m), c.selectedAfter);
        EXPECT_EQ(m->submenuItem, c.submenuAfter);
        EXPECT_EQ(rec.changes, c.changes);
        // The submenu is gone in two situations: the operation removed its item, or the case never
        // had one.
        EXPECT_EQ(m->submenu == nullptr, c.submenuDisposed || c.submenu < 0);
        if (c.selectedAfter >= 0) {
            EXPECT_EQ(Text(m, u32(c.selectedAfter)), selectedText);
            EXPECT_TRUE(UMenu::IsItemChecked(m, u32(c.selectedAfter)));
        }
        if (c.submenuAfter >= 0) {
            EXPECT_EQ(Text(m, u32(c.submenuAfter)), submenuText);
        }
        // Nothing here measures the menu, so the width is still stale even after operations that
        // changed nothing.
        EXPECT_EQ(m->widthCache, UMenu::kWidthStale);
        UMenu::Dispose(&m);
        EXPECT_EQ(m, nullptr);
    }
}

// The first sort covers items 1 to 3 and must leave "pear" and "cherry" where they are. The second
// passes -1 as the count, which stands for everything from the start index on.
TEST_F(MenuTest, SortOrdersByText) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    for (const char* t : {"pear", "Apple", "fig", "banana", "cherry"}) Add(m, t);
    UMenu::SortItems(m, 1, 3);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"pear", "Apple", "banana", "fig", "cherry"}));
    UMenu::SortItems(m, 0, u32(-1));
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"Apple", "banana", "cherry", "fig", "pear"}));
    UMenu::Dispose(&m);
}

// ---- items, separators and the missing-item rules --------------------------------------------

TEST_F(MenuTest, NewMenusAndItems) {
    // Tall rows are 18 pixels high and plain ones 16. Dropping the flag later must also change the
    // row height and mark the layout stale.
    SMenu* m = UMenu::New(&Record, nullptr, kMenuTallRows);
    EXPECT_EQ(m->magic, kMenuMagic);
    EXPECT_EQ(m->itemHeight, 18);
    EXPECT_EQ(UMenu::GetSelection(m), -1);
    EXPECT_EQ(m->submenuItem, -1);
    EXPECT_EQ(m->widthCache, UMenu::kWidthStale);
    UMenu::SetFlags(m, 0);
    EXPECT_EQ(m->itemHeight, 16);
    EXPECT_EQ(m->layoutStale, 1);

    // The top byte of the flags is discarded, and the low 16 bits double as the shortcut's
    // modifiers. So 0xFF123456 is stored as 0x123456, and GetItemShortcut reports 0x3456.
    EXPECT_EQ(Add(m, "One", 0xFF123456, 7, 'o', 100), 0u);
    EXPECT_EQ(UMenu::GetItemFlags(m, 0), 0x123456u);   // 24 bits kept
    EXPECT_EQ(UMenu::AppendSeparator(m), 1u);
    // Inserting at 0 pushes "One" to index 1, which is why the checks further down read item 1.
    EXPECT_EQ(UMenu::InsertSeparator(m, 0), 0u);
    EXPECT_EQ(UMenu::GetItemFlags(m, 0), 0x050000u);
    EXPECT_EQ(UMenu::GetItemTextLength(m, 0), 0);
    EXPECT_EQ(UMenu::GetItemCommand(m, 0), 0u);
    EXPECT_TRUE(UMenu::IsSeparator(m, 0));
    EXPECT_FALSE(UMenu::IsItemEnabled(m, 0));
    EXPECT_EQ(Text(m, 1), "One");
    EXPECT_EQ(UMenu::GetItemCommand(m, 1), 100u);
    EXPECT_EQ(UMenu::GetItemValue(m, 1), 7u);
    u32 mods = 0;
    EXPECT_EQ(UMenu::GetItemShortcut(m, 1, &mods), 'o');
    EXPECT_EQ(mods, 0x3456u);
    EXPECT_EQ(UMenu::GetItemCount(m), 3u);
    EXPECT_TRUE(UMenu::IsValidIndex(m, 2));
    EXPECT_FALSE(UMenu::IsValidIndex(m, 3));
    UMenu::Dispose(&m);
    UMenu::Dispose(&m);   // null is ignored
}

TEST_F(MenuTest, MissingItemRules) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    Add(m, "only");
    // The error raised when an index names no item. The menu has one item, so index 1 is the first
    // missing one.
    const u32 kMissing = 0x1000c;
    // Setters and the two getters that raise.
    struct Raise {
        const char* what;
        void (*call)(SMenu*);
    };
    // The lambdas capture nothing, so they convert to plain function pointers. In the "far" case
    // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so a check of the sum alone would let the run through.
    const Raise raising[] = {
        {"SetItemText", [](SMenu* x) { UMenu::SetItemText(x, 1, B("a"), 1); }},
        {"SetItemCommand", [](SMenu* x) { UMenu::SetItemCommand(x, 1, 1); }},
        {"SetItemFlags", [](SMenu* x) { UMenu::SetItemFlags(x, 1, 1); }},
        {"SetItemShortcut", [](SMenu* x) { UMenu::SetItemShortcut(x, 1, 'a', 0); }},
        {"SetItemIcon", [](SMenu* x) { UMenu::SetItemIcon(x, 1, 3); }},
        {"SetItemColor", [](SMenu* x) { UMenu::SetItemColor(x, 1, 3); }},
        {"SetItemTag", [](SMenu* x) { UMenu::SetItemTag(x, 1, 3); }},
        {"SetItemValue", [](SMenu* x) { UMenu::SetItemValue(x, 1, 3); }},
        {"SetItemValues past the end", [](SMenu* x) { UMenu::SetItemValues(x, 0, 2, 3); }},
        {"SetItemValues far", [](SMenu* x) { UMenu::SetItemValues(x, 0xFFFFFFFF, 2, 3); }},
        {"EnableItem", [](SMenu* x) { UMenu::EnableItem(x, 1, false); }},
        {"CheckItem", [](SMenu* x) { UMenu::CheckItem(x, 1, true); }},
        {"CheckOnlyItem", [](SMenu* x) { UMenu::CheckOnlyItem(x, 1); }},
        {"ToggleItemCheck", [](SMenu* x) { UMenu::ToggleItemCheck(x, 1); }},
        {"GetItemShortcut", [](SMenu* x) { UMenu::GetItemShortcut(x, 1, nullptr); }},
        {"GetItemIcon", [](SMenu* x) { UMenu::GetItemIcon(x, 1, nullptr); }},
        {"ChooseItem", [](SMenu* x) { UMenu::ChooseItem(x, 1, 0); }},
        {"MoveItems", [](SMenu* x) { UMenu::MoveItems(x, 1, 1, 0); }},
    };
    for (const Raise& r : raising) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ErrorCodeOf([&] { r.call(m); }), kMissing);
    }
    // Getters that answer 0, false or -1.
    u8 buf[8];
    // These calls are usable as questions: an index past the end is answered with an empty value
    // instead of an error.
    EXPECT_EQ(UMenu::GetItemText(m, 1, buf, sizeof buf), 0u);
    EXPECT_EQ(UMenu::GetItemTextLength(m, 1), 0);
    EXPECT_EQ(UMenu::GetItemCommand(m, 1), 0u);
    EXPECT_EQ(UMenu::GetItemFlags(m, 1), 0u);
    EXPECT_EQ(UMenu::GetItemTag(m, 1), 0u);
    EXPECT_EQ(UMenu::GetItemValue(m, 1), 0u);
    EXPECT_FALSE(UMenu::IsItemEnabled(m, 1));
    EXPECT_FALSE(UMenu::IsSeparator(m, 1));
    EXPECT_FALSE(UMenu::IsItemChecked(m, 1));
    EXPECT_FALSE(UMenu::RemoveItem(m, 1));
    EXPECT_EQ(UMenu::FindItemByTag(m, 5), u32(-1));
    EXPECT_EQ(UMenu::FindItemByValue(m, 5), u32(-1));
    // A text search compares the whole text, so the prefix "onl" does not find "only".
    EXPECT_EQ(UMenu::FindItemByText(m, B("onl"), 3), u32(-1));
    EXPECT_EQ(UMenu::FindItemByText(m, B("only"), 4), 0u);
    UMenu::SetItemValues(m, 0, 1, 9);
    EXPECT_EQ(UMenu::GetItemValue(m, 0), 9u);
    UMenu::SetItemValues(m, 1, 0, 9);   // an empty run at the end is inside
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, StaleMenusRaiseExceptWhereIgnored) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    // A bitwise copy with its magic cleared stands for a menu that no longer exists, without
    // reading freed memory.
    SMenu copy = *m;
    copy.magic = 0;
    copy.nextLive = nullptr;
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::GetItemCount(&copy); }), 0x10019u);
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::GetItemCount(nullptr); }), 0x10019u);
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::AppendSeparator(nullptr); }), 0x10019u);
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::SetSelection(&copy, 0); }), 0x10019u);
    // Removing items from a dead menu is ignored, while the calls above raise. Code that cleans up
    // after a menu can therefore run late.
    EXPECT_FALSE(UMenu::RemoveItem(&copy, 0));
    UMenu::RemoveAllItems(nullptr);
    UMenu::RemoveAllItems(&copy);
    EXPECT_EQ(UMenu::GetPopUpWindow(nullptr), nullptr);
    // The copy lives on the stack, so Dispose must only clear the pointer here. Freeing it would
    // be an error, and the real menu has to stay alive.
    SMenu* stale = &copy;
    UMenu::Dispose(&stale);
    EXPECT_EQ(stale, nullptr);
    EXPECT_TRUE(UMenu::IsMenu(m));
    SMenu* kept = m;
    UMenu::Dispose(&m);
    EXPECT_FALSE(UMenu::IsMenu(kept));
}

TEST_F(MenuTest, ChecksAndEnabling) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    for (const char* t : {"a", "b", "c"}) Add(m, t);
    // The result says whether the mark changed, so repeating the same call gives false.
    // CheckOnlyItem, UncheckAllItems and EnableItem answer the same way.
    EXPECT_TRUE(UMenu::CheckItem(m, 1, true));
    EXPECT_FALSE(UMenu::CheckItem(m, 1, true));
    EXPECT_TRUE(UMenu::CheckOnlyItem(m, 2));
    EXPECT_FALSE(UMenu::IsItemChecked(m, 1));
    EXPECT_FALSE(UMenu::CheckOnlyItem(m, 2));
    // Here the result is the new state and not whether something changed: item 2 was checked and
    // is now clear, item 0 was clear and is now checked.
    EXPECT_FALSE(UMenu::ToggleItemCheck(m, 2));
    EXPECT_TRUE(UMenu::ToggleItemCheck(m, 0));
    EXPECT_TRUE(UMenu::UncheckAllItems(m));
    EXPECT_FALSE(UMenu::UncheckAllItems(m));
    EXPECT_TRUE(UMenu::EnableItem(m, 0, false));
    EXPECT_FALSE(UMenu::EnableItem(m, 0, false));
    EXPECT_FALSE(UMenu::IsItemEnabled(m, 0));
    EXPECT_TRUE(UMenu::EnableItem(m, 0, true));
    UMenu::SetItemTag(m, 2, 0xAB);
    EXPECT_EQ(UMenu::FindItemByTag(m, 0xAB), 2u);
    // Icon and colour share one field, and a flag tells them apart. The second setter overwrites
    // the first value, and GetItemIcon reports through its bool which kind it is.
    UMenu::SetItemIcon(m, 1, 17);
    bool picture = false;
    EXPECT_EQ(UMenu::GetItemIcon(m, 1, &picture), 17u);
    EXPECT_TRUE(picture);
    UMenu::SetItemColor(m, 1, 0x11223300);
    EXPECT_EQ(UMenu::GetItemIcon(m, 1, &picture), 0x11223300u);
    EXPECT_FALSE(picture);
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, EnabledItemWalks) {
    // Only indexes 1 and 3 can be reached: 0 and 4 are disabled and 2 is a separator.
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    Add(m, "a", kMenuItemDisabled);
    Add(m, "b");
    UMenu::AppendSeparator(m);
    Add(m, "d");
    Add(m, "e", kMenuItemDisabled);
    struct Case { bool next; u32 from; bool found; u32 to; };
    // The walk starts beside the given index. Forward from -1 begins at 0; backward from -1 or 99
    // begins at the last item. A failed forward walk leaves the index at the count, 5, and a
    // failed backward walk leaves it at 0.
    const Case cases[] = {
        {true, u32(-1), true, 1}, {true, 1, true, 3}, {true, 3, false, 5}, {true, 9, false, 5},
        {false, 5, true, 3},      {false, 3, true, 1}, {false, 1, false, 0}, {false, 99, true, 3},
        {false, u32(-1), true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.next << " " << c.from);
        u32 i = c.from;
        EXPECT_EQ(c.next ? UMenu::FindNextEnabledItem(m, &i) : UMenu::FindPreviousEnabledItem(m, &i), c.found);
        EXPECT_EQ(i, c.to);
    }
    UMenu::Dispose(&m);
}

// ---- selection, title, display text -----------------------------------------------------------

TEST_F(MenuTest, SelectionRules) {
    Recorder rec;
    SMenu* m = UMenu::New(nullptr, nullptr, kMenuChoice);
    UMenu::SetChangeCallback(m, &CountChange, &rec);
    for (u32 i = 0; i < 4; ++i) Add(m, ("item" + std::to_string(i)).c_str(), 0, 10 + i);
    // The values are 10 to 13, distinct from the indexes, so selecting by value 13 must reach item
    // 3. The counter is reset so that the appends do not matter.
    rec.changes = 0;
    EXPECT_TRUE(UMenu::SetSelection(m, 2));
    EXPECT_EQ(rec.changes, 1u);
    EXPECT_TRUE(UMenu::IsItemChecked(m, 2));
    EXPECT_FALSE(UMenu::SetSelection(m, 2));   // already selected: nothing called
    EXPECT_EQ(rec.changes, 1u);
    // Marks a second item by hand. Clearing the selection below must remove this mark as well as
    // the one belonging to the selection.
    UMenu::CheckItem(m, 0, true);
    EXPECT_TRUE(UMenu::SetSelection(m, 99));   // past the end clears every mark
    EXPECT_EQ(UMenu::GetSelection(m), -1);
    for (u32 i = 0; i < 4; ++i) EXPECT_FALSE(UMenu::IsItemChecked(m, i));
    EXPECT_EQ(rec.changes, 2u);
    EXPECT_FALSE(UMenu::SetSelection(m, 99));
    EXPECT_EQ(rec.changes, 2u);
    EXPECT_TRUE(UMenu::SelectItemByValue(m, 13));
    EXPECT_EQ(UMenu::GetSelection(m), 3);
    EXPECT_EQ(UMenu::GetSelectedValue(m), 13u);
    UMenu::SetItemTag(m, 3, 77);
    EXPECT_EQ(UMenu::GetSelectedTag(m), 77u);
    // In a choice menu the selected item's text is what the menu displays, so renaming it counts
    // as a change. Renaming item 0, which is not selected, does not.
    UMenu::SetItemText(m, 3, B("renamed"), 7);   // the selected text of a choice menu: a change
    EXPECT_EQ(rec.changes, 4u);
    UMenu::SetItemText(m, 0, B("other"), 5);
    EXPECT_EQ(rec.changes, 4u);
    u8 buf[64];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), UMenu::GetDisplayText(m, buf, sizeof buf)), "renamed");
    UMenu::SetSelection(m, u32(-1));
    EXPECT_EQ(UMenu::GetDisplayText(m, buf, sizeof buf), 0u);   // no title, no selection
    UMenu::SetTitleText(m, B("Pick one"), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), UMenu::GetDisplayText(m, buf, sizeof buf)), "Pick one");
    // A buffer shorter than the text gets as much as fits, and the result is the number of bytes
    // written.
    EXPECT_EQ(UMenu::GetDisplayText(m, buf, 4), 4u);
    EXPECT_EQ(UMenu::GetSelectedValue(m), 0u);
    UMenu::Dispose(&m);

    // A plain menu shows its title even with a selection, and selecting calls nothing.
    m = UMenu::New(nullptr, nullptr, 0);
    UMenu::SetTitleText(m, B("T"), 1);
    UMenu::SetChangeCallback(m, &CountChange, &rec);
    Add(m, "x");
    rec.changes = 0;
    UMenu::SetSelection(m, 0);
    EXPECT_EQ(rec.changes, 0u);
    EXPECT_EQ(UMenu::GetDisplayText(m, buf, sizeof buf), 1u);
    // A null title removes the old one. A plain menu displays its title, so this counts as a
    // change although a selection did not.
    UMenu::SetTitleText(m, nullptr, 0);
    EXPECT_EQ(m->title, nullptr);
    EXPECT_EQ(rec.changes, 1u);
    UMenu::Dispose(&m);
}

// Texts are stored with a one-byte length, so 255 bytes is the limit. When the limit falls inside
// a UTF-8 character, the cut moves back to where that character starts.
TEST_F(MenuTest, TextsAreCutOnACharacterBoundary) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    // 254 ASCII bytes and a two-byte character: 256 bytes, cut to 254, not inside the character.
    std::string t(254, 'a');
    t += "\xC3\xA9";
    UMenu::AppendItemText(m, 0, B(t.c_str()), u32(t.size()), 0, 0, 0);
    EXPECT_EQ(UMenu::GetItemTextLength(m, 0), 254);
    // With single-byte characters no step back is needed, so exactly 255 of the 300 bytes remain.
    std::string u(300, 'b');
    UMenu::SetItemText(m, 0, B(u.c_str()), u32(u.size()));
    EXPECT_EQ(UMenu::GetItemTextLength(m, 0), 255);
    // The check mark would fill bytes 254 to 256, one past the limit, so the whole character goes
    // and 253 bytes are left.
    std::string v(253, 'c');
    v += "\xE2\x9C\x93";   // a three-byte check mark across the 255th byte
    UMenu::SetTitleText(m, B(v.c_str()), u32(v.size()));
    EXPECT_EQ(m->title->len, 253);
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, EveryVisibleChangeMarksTheWidthStale) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    Add(m, "a");
    struct Case {
        const char* what;
        void (*change)(SMenu*);
    };
    const Case cases[] = {
        {"text", [](SMenu* x) { UMenu::SetItemText(x, 0, B("longer text"), 11); }},
        {"icon", [](SMenu* x) { UMenu::SetItemIcon(x, 0, 5); }},
        {"colour", [](SMenu* x) { UMenu::SetItemColor(x, 0, 5); }},
        {"shortcut", [](SMenu* x) { UMenu::SetItemShortcut(x, 0, 'k', 0x20); }},
        {"flags", [](SMenu* x) { UMenu::SetItemFlags(x, 0, kMenuItemSubmenu); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pretends the menu has been measured and laid out, so that each change has to mark both
        // as stale again by itself.
        m->widthCache = 120;
        m->layoutStale = 0;
        c.change(m);
        EXPECT_EQ(m->widthCache, UMenu::kWidthStale);
        EXPECT_EQ(m->layoutStale, 1);
    }
    UMenu::Dispose(&m);
}

// ---- shortcuts --------------------------------------------------------------------------------

TEST_F(MenuTest, ShortcutSearch) {
    // The shortcut is kept as a character, or as a key code when the item has the kMenuItemKeyCode
    // flag. Items are tried in order and the first match wins.
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    Add(m, "none");                                   // 0: no key
    Add(m, "plain k", 0, 0, 'K');                     // 1: any modifiers
    Add(m, "hot t", kModHotKey, 0, 'T');              // 2: needs HotKey
    Add(m, "hot shift s", kModHotKey | kModShift, 0, 's');   // 3
    Add(m, "F1", kMenuItemKeyCode, 0, u16(kKeyF1));   // 4: a key code
    Add(m, "alt F1", kMenuItemKeyCode | kModAlt, 0, u16(kKeyF1));   // 5 never found before 4
    Add(m, "semicolon", 0, 0, ';');                   // 6
    struct Case { const char* what; u32 keyCode; u32 modifiers; u32 found; };
    // An item's modifiers are the ones it needs; further ones held down do not prevent a match. So
    // "k" with Shift and Control still finds item 1, while "t" with Control finds nothing, because
    // item 2 asks for HotKey. Upper and lower case letters match alike.
    const Case cases[] = {
        {"k alone", 0x0E, 0, 1},
        {"k with Shift and Control", 0x0E, kModShift | kModControl | kModHotKey, 1},
        {"t without HotKey", 0x17, 0, u32(-1)},
        {"t with Control only", 0x17, kModControl, u32(-1)},
        {"t with HotKey", 0x17, kModControl | kModHotKey, 2},
        {"t with HotKey and Alt", 0x17, kModControl | kModHotKey | kModAlt, 2},
        {"s with HotKey only", 0x16, kModHotKey, u32(-1)},
        {"s with HotKey and Shift", 0x16, kModHotKey | kModShift | kModCommand, 3},
        {"F1", kKeyF1, 0, 4},
        {"F1 with Alt", kKeyF1, kModAlt, 4},
        {";", 0x33, 0, 6},
        {"x", 0x1B, kModHotKey, u32(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the key code and modifiers are filled in, so the search has to work out the letter
        // from the key code without help from the event.
        SInputEvent e{};
        e.kind = kEventKeyDown;
        e.keyCode = c.keyCode;
        e.modifiers = c.modifiers;
        EXPECT_EQ(UMenu::FindItemByShortcut(m, &e), c.found);
    }
    UMenu::Dispose(&m);
}

// ---- choosing ---------------------------------------------------------------------------------

TEST_F(MenuTest, ChoosingRules) {
    // Whether a choice is reported depends on the item, and what it does to the marks depends on
    // the menu's flags.
    struct Case {
        const char* what;
        u32 menuFlags, itemFlags;
        bool sends;
        i32 selectedAfter;
        bool checkedAfter;
    };
    // In the last case the item is already checked. Toggling would clear the mark, so finding it
    // still set shows that the choice rule was applied instead.
    const Case cases[] = {
        {"plain", kMenuCommands, 0, true, -1, false},
        {"disabled", kMenuCommands, kMenuItemDisabled, false, -1, false},
        {"separator", kMenuCommands, kMenuSeparatorFlags, false, -1, false},
        {"submenu", kMenuCommands, kMenuItemSubmenu, false, -1, false},
        {"choice selects", kMenuChoice, 0, true, 1, true},
        {"toggle flips on", kMenuToggle, 0, true, -1, true},
        {"toggle flips off", kMenuToggle, kMenuItemChecked, true, -1, false},
        {"choice wins over toggle", kMenuChoice | kMenuToggle, kMenuItemChecked, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        SMenu* m = UMenu::New(&Record, &rec, c.menuFlags);
        Add(m, "first", 0, 5, 0, 1);
        // Index 1, value 42 and command 700 all differ, so a message that mixes them up cannot
        // pass.
        Add(m, "second", c.itemFlags, 42, 0, 700);
        UMenu::ChooseItem(m, 1, kModShift);
        ASSERT_EQ(rec.messages.size(), c.sends ? 1u : 0u);
        EXPECT_EQ(UMenu::GetSelection(m), c.selectedAfter);
        EXPECT_EQ(UMenu::IsItemChecked(m, 1), c.checkedAfter);
        if (c.sends) {
            const SViewMessage& msg = rec.messages[0];
            EXPECT_EQ(msg.context, uptr(&rec));
            EXPECT_EQ(msg.sender, uptr(m));
            EXPECT_EQ(msg.senderId, 0u);
            EXPECT_EQ(msg.command, 700u);
            EXPECT_EQ(msg.code, 1u);
            EXPECT_EQ(msg.word5, 1u);
            EXPECT_EQ(msg.modifiers, kModShift);
            // The value and the index each appear twice in the message: word7 and itemValue carry
            // 42, word5 and itemIndex carry 1.
            EXPECT_EQ(msg.word7, 42u);
            EXPECT_EQ(msg.word8, 0u);
            EXPECT_EQ(msg.itemIndex, 1u);
            EXPECT_EQ(msg.itemValue, 42u);
        }
        UMenu::Dispose(&m);
    }
}

// The usual handler disposes the menu it was called from.
void DisposeFromHandler(void* context, SViewMessage*) { UMenu::Dispose(static_cast<SMenu**>(context)); }

TEST_F(MenuTest, AHandlerMayDisposeItsMenu) {
    SMenu* m = nullptr;
    // The address of m is passed before m has its value. That works because the handler reads the
    // variable only when an item is chosen, and Dispose then sets it to null.
    m = UMenu::New(&DisposeFromHandler, &m, kMenuChoice | kMenuToggle);
    Add(m, "a");
    // After the handler returns, ChooseItem must not touch the menu, which has been freed by then.
    UMenu::ChooseItem(m, 0, 0);
    EXPECT_EQ(m, nullptr);

    // A change callback that disposes a choice menu stops the choice before the handler.
    struct Both {
        // Holds the menu pointer next to its recorder, so that the callback can dispose the menu
        // and the test can still look at what was recorded.
        SMenu* menu;
        Recorder rec;
    } both{};
    both.menu = UMenu::New(&Record, &both.rec, kMenuChoice);
    Add(both.menu, "a");
    // Selecting the item runs this callback in the middle of ChooseItem. The menu is gone when it
    // returns, so the choice has to end there and no message may be sent.
    UMenu::SetChangeCallback(both.menu, [](void* c) { UMenu::Dispose(&static_cast<Both*>(c)->menu); }, &both);
    UMenu::ChooseItem(both.menu, 0, 0);
    EXPECT_EQ(both.menu, nullptr);
    EXPECT_TRUE(both.rec.messages.empty());
}

// ---- "%MNU" -----------------------------------------------------------------------------------

std::vector<u8> Flat(SMenu* m) {
    // GetFlatSize and Flatten have to agree: the first sizes the buffer, and the second must
    // report that it wrote exactly that many bytes.
    std::vector<u8> out(UMenu::GetFlatSize(m));
    EXPECT_EQ(UMenu::Flatten(m, out.data(), u32(out.size())), out.size());
    return out;
}

TEST_F(MenuTest, FlatSizes) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0x2);
    EXPECT_EQ(UMenu::GetFlatSize(m), 40u);
    std::vector<u8> empty = Flat(m);
    // The header is 40 bytes with the highest byte of each number first: the magic, version 1, two
    // text lengths, then at 28 the flags, at 32 the selection, here -1, and at 36 the item count.
    const u8 kEmpty[40] = {'%', 'M', 'N', 'U', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(empty, std::vector<u8>(kEmpty, kEmpty + 40));
    SMenu* back = UMenu::Unflatten(empty.data(), 40);
    EXPECT_EQ(UMenu::GetItemCount(back), 0u);
    EXPECT_EQ(UMenu::GetFlags(back), 0x2u);
    EXPECT_EQ(UMenu::GetSelection(back), -1);
    EXPECT_EQ(back->handler, nullptr);
    UMenu::Dispose(&back);

    UMenu::SetTitleText(m, B("Title"), 5);
    Add(m, "abc");
    // Texts are padded to a multiple of four. "Title" takes 8 bytes after the header, which makes
    // 48, and the record takes 56 + 3 = 59, padded to 60. "Tite" fits in 4, so the header part
    // becomes 44.
    EXPECT_EQ(UMenu::GetFlatSize(m), 108u);   // 48 + 60
    UMenu::SetTitleText(m, B("Tite"), 4);
    EXPECT_EQ(UMenu::GetFlatSize(m), 44u + 60u);
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, FlattenWritesTheRecordLayout) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0x9);
    // The numbers use different bytes throughout, so a field written at a wrong offset or in the
    // wrong byte order shows up.
    UMenu::AppendItemText(m, 0x01020304, B("Hi"), 2, 0x7A1234, 0x0A0B0C0D, 0x0E0F);
    UMenu::SetItemIcon(m, 0, 0x55);
    // The list stores item pointers as plain numbers, so reaching an item's fields takes a cast.
    // The two extra bytes are set this way.
    SMenuItem* item = reinterpret_cast<SMenuItem*>(m->items.data[0]);
    item->extra1 = 0xE1;
    item->extra2 = 0xE2;
    std::vector<u8> f = Flat(m);
    ASSERT_EQ(f.size(), 40u + 60u);
    // The menu has no title, so the first record follows the 40-byte header directly.
    const u8* r = f.data() + 40;
    EXPECT_EQ(UWire::GetU32(r), 0x01020304u);
    EXPECT_EQ(UWire::GetU32(r + 4), 0x0A0B0C0Du);
    EXPECT_EQ(r[8], 0);
    // The flags are split: bits 16 to 23 go to byte 9 and the low 16 bits to bytes 26 and 27.
    // SetItemIcon turns on the picture bit, 0x10 in byte 9.
    EXPECT_EQ(r[9], 0x7A | 0x10);
    EXPECT_EQ(UWire::GetU32(r + 12), 0x55u);
    EXPECT_EQ(UWire::GetU16(r + 24), 0x0E0F);
    EXPECT_EQ(UWire::GetU16(r + 26), 0x1234);
    EXPECT_EQ(r[33], 0xE1);
    EXPECT_EQ(r[34], 0);
    EXPECT_EQ(r[35], 0xE2);
    EXPECT_EQ(r[52], 2);
    // Only the first of the four bytes at 52 carries a text length. The lengths of the other texts
    // are written as zero.
    EXPECT_EQ(r[53] | r[54] | r[55], 0);
    EXPECT_EQ(r[56], 'H');
    EXPECT_EQ(r[57], 'i');
    for (u32 k : {10u, 11u, 16u, 20u, 23u, 28u, 32u, 36u, 51u, 58u, 59u}) EXPECT_EQ(r[k], 0) << k;
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, FlattenStopsBeforeTheFirstByteThatWouldNotFit) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    Add(m, "one");
    Add(m, "two");
    u32 size = UMenu::GetFlatSize(m);   // 40 + 60 + 60
    // The sizes sit on both sides of the boundaries: 39 is one short of the header, 99 one short
    // of the first record, 100 fits it exactly, and 159 is one short of the second.
    for (u32 capacity : {0u, 39u, 99u, 100u, 159u}) {
        SCOPED_TRACE(capacity);
        // The buffer is larger than any capacity passed and filled with 0xEE, so a write past the
        // limit can be seen without damaging other memory.
        std::vector<u8> buf(size + 8, 0xEE);
        EXPECT_EQ(ErrorCodeOf([&] { UMenu::Flatten(m, buf.data(), capacity); }), 0x1001au);
        for (u32 k = capacity; k < buf.size(); ++k) ASSERT_EQ(buf[k], 0xEE) << "written past the capacity at " << k;
        // Whole records only: the last one that fitted ends at 40 + 60 × n.
        u32 whole = capacity < 40 ? 0 : 40 + (capacity - 40) / 60 * 60;
        // For a capacity of 99 this gives 40 + 59 / 60 × 60 = 40, so bytes 40 to 98 must be
        // untouched. For 159 it gives 100.
        for (u32 k = whole; k < capacity; ++k) ASSERT_EQ(buf[k], 0xEE) << "a partial record at " << k;
    }
    u32 written = 0;
    // NewFlat allocates the block itself, and the caller has to free it.
    u8* block = UMenu::NewFlat(m, &written);
    EXPECT_EQ(written, size);
    UMemory::Free(&block);
    UMenu::Dispose(&m);
}

// A menu block built by hand, for the reader's checks.
struct FlatBuilder {
    std::vector<u8> bytes;
    // The count is written as given and not derived from the items added later, so a test can
    // claim more records than it supplies.
    FlatBuilder(u32 flags, u32 selected, u32 count, const std::string& title = "", const std::string& second = "",
                u32 version = 1) {
        Put32(FourCC("%MNU"));
        bytes.push_back(u8(version >> 8));
        bytes.push_back(u8(version));
        bytes.push_back(u8(title.size()));
        bytes.push_back(u8(second.size()));
        bytes.resize(28, 0);
        Put32(flags);
        Put32(selected);
        Put32(count);
        bytes.insert(bytes.end(), title.begin(), title.end());
        bytes.insert(bytes.end(), second.begin(), second.end());
        // Rounds up to the next multiple of four: 40 + 1 byte of title becomes 44. The items have
        // to be added after this, since they start on that boundary.
        bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
    }
    // Writes the highest byte first, as the format requires, whatever the byte order of the
    // machine.
    void Put32(u32 v) {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(u8(v >> s));
    }
    // Appends one record: a 56-byte head, three texts one after the other and the padding. The
    // value is twice the command, so the two can be told apart when they are read back.
    void Item(u32 command, const std::string& text, const std::string& sub = "", const std::string& third = "",
              u8 bits = 0, u16 mods = 0) {
        size_t start = bytes.size();
        Put32(command);
        Put32(command * 2);
        bytes.push_back(0xFF);   // bits 24-31: not read
        bytes.push_back(bits);
        bytes.resize(start + 24, 0);
        bytes.push_back(0);
        bytes.push_back('x');
        bytes.push_back(u8(mods >> 8));
        bytes.push_back(u8(mods));
        // Fills the unused part of the head with zeros up to offset 52, where the three text
        // lengths begin.
        bytes.resize(start + 52, 0);
        bytes.push_back(u8(text.size()));
        bytes.push_back(u8(sub.size()));
        bytes.push_back(u8(third.size()));
        bytes.push_back(0);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.insert(bytes.end(), sub.begin(), sub.end());
        bytes.insert(bytes.end(), third.begin(), third.end());
        // With "seven", "sub" and "third" the record is 56 + 13 = 69 bytes, padded to 72.
        bytes.resize(start + ((56 + text.size() + sub.size() + third.size() + 3) & ~size_t(3)), 0);
    }
};

TEST_F(MenuTest, UnflattenReadsAndChecks) {
    // The header carries a second text that the reader has to skip. If it did not, the first
    // record would be read from the wrong place.
    FlatBuilder f(0x4, 1, 2, "Menu", "ignored header text");
    f.Item(7, "seven", "sub", "third", 0x06, 0x0020);
    f.Item(8, "eight");
    SMenu* m = UMenu::Unflatten(f.bytes.data(), u32(f.bytes.size()));
    EXPECT_EQ(UMenu::GetFlags(m), 0x4u);
    EXPECT_EQ(UMenu::GetSelection(m), 1);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"seven", "eight"}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m->title->text), m->title->len), "Menu");
    SMenuItem* first = reinterpret_cast<SMenuItem*>(m->items.data[0]);
    EXPECT_EQ(first->command, 7u);
    EXPECT_EQ(first->value, 14u);
    // 0x06 from the flag byte and 0x0020 from the modifiers combine to 0x060020, and the 0xFF in
    // the top byte leaves no trace.
    EXPECT_EQ(first->flags, 0x060020u);
    EXPECT_EQ(first->shortcutKey, 'x');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first->subtext.text), first->subtext.len), "sub");
    EXPECT_EQ(m->layoutStale, 1);
    // The subtext is read but never written back: the flat form has b = 0.
    std::vector<u8> again = Flat(m);
    EXPECT_EQ(again[40 + 53], 0);
    // The title takes the header to 44 bytes. "seven" and "eight" each need 56 + 5 = 61, padded to
    // 64, now that the two extra texts are no longer there.
    EXPECT_EQ(again.size(), 44u + 64u + 64u);
    UMenu::Dispose(&m);

    struct Case { const char* what; std::vector<u8> bytes; u32 error; };
    std::vector<Case> cases;
    // A valid block of 44 + 60 = 104 bytes, from which most of the broken ones are made by cutting
    // or altering it.
    FlatBuilder ok(0, 0xFFFFFFFF, 1, "T");
    ok.Item(1, "abc");
    cases.push_back({"short of the header", std::vector<u8>(ok.bytes.begin(), ok.bytes.begin() + 39), 0x1000a});
    std::vector<u8> foreign = ok.bytes;
    foreign[0] = 'X';
    cases.push_back({"foreign magic", foreign, 0x10009});
    cases.push_back({"version 2", FlatBuilder(0, 0, 0, "", "", 2).bytes, 0x10008});
    // Exactly the header: it announces a title of one byte, but the block ends before it.
    std::vector<u8> shortTitle(ok.bytes.begin(), ok.bytes.begin() + 40);
    cases.push_back({"title past the end", shortTitle, 0x1000a});
    // One byte short of the 56-byte head, so the text lengths must not be relied on yet.
    cases.push_back({"record head cut", std::vector<u8>(ok.bytes.begin(), ok.bytes.begin() + 44 + 55), 0x1000a});
    // The text "abc" is still complete here, since only the padding byte is missing. The record
    // counts as cut all the same.
    cases.push_back({"record text cut", std::vector<u8>(ok.bytes.begin(), ok.bytes.end() - 1), 0x1000a});
    FlatBuilder many(0, 0, 3);
    many.Item(1, "a");
    cases.push_back({"fewer records than counted", many.bytes, 0x1000a});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorCodeOf([&] { UMenu::Unflatten(c.bytes.data(), u32(c.bytes.size())); }), c.error);
    }
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::Unflatten(nullptr, 0); }), 0x1000au);
}

TEST_F(MenuTest, ACountPastTheReserveStillReadsEveryRecord) {
    // All 2000 records are really present, so the list has to grow as far as the count says, and
    // the last one must read correctly.
    FlatBuilder f(0, 0xFFFFFFFF, 2000);
    for (u32 i = 0; i < 2000; ++i) f.Item(i, "i" + std::to_string(i));
    SMenu* m = UMenu::Unflatten(f.bytes.data(), u32(f.bytes.size()));
    EXPECT_EQ(UMenu::GetItemCount(m), 2000u);
    EXPECT_EQ(Text(m, 1999), "i1999");
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, AStoredSelectionThatNamesNoItemReadsAsNone) {
    // The menu has items 0 and 1, so 2 is the first bad index. The last two values are negative
    // when read as signed numbers and must become -1 as well.
    for (u32 stored : {2u, 1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(stored);
        FlatBuilder f(kMenuChoice, stored, 2);
        f.Item(1, "a");
        f.Item(2, "b");
        SMenu* m = UMenu::Unflatten(f.bytes.data(), u32(f.bytes.size()));
        EXPECT_EQ(UMenu::GetSelection(m), -1);
        EXPECT_EQ(UMenu::GetSelectedValue(m), 0u);
        u8 buf[8];
        EXPECT_EQ(UMenu::GetDisplayText(m, buf, sizeof buf), 0u);
        // An insertion at the front shifts a valid selection up by one. "None" must not be
        // shifted, or it would turn into an item.
        UMenu::InsertSeparator(m, 0);
        EXPECT_EQ(UMenu::GetSelection(m), -1);
        UMenu::Dispose(&m);
    }
}

TEST_F(MenuTest, InsertItemsFromData) {
    // This block has its own flags, selection and title. Only its items may reach the menu they
    // are inserted into.
    FlatBuilder f(0x9, 0, 3, "ignored");
    f.Item(1, "x");
    f.Item(2, "y");
    f.Item(3, "z");
    SMenu* m = UMenu::New(nullptr, nullptr, kMenuChoice);
    for (const char* t : {"a", "b", "c"}) Add(m, t);
    UMenu::SetSelection(m, 1);
    m->submenu = UMenu::New(nullptr, nullptr, 0);
    m->submenuItem = 2;
    u32 count = 0;
    // Three items go in at 1, so the selection moves from 1 to 4 and the submenu from 2 to 5. The
    // result is the index of the first new item.
    EXPECT_EQ(UMenu::InsertItemsFromData(m, 1, f.bytes.data(), u32(f.bytes.size()), &count), 1u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"a", "x", "y", "z", "b", "c"}));
    EXPECT_EQ(UMenu::GetSelection(m), 4);
    EXPECT_EQ(m->submenuItem, 5);
    EXPECT_EQ(UMenu::GetFlags(m), u32(kMenuChoice));
    EXPECT_EQ(m->title, nullptr);
    EXPECT_EQ(UMenu::InsertItemsFromData(m, 99, f.bytes.data(), u32(f.bytes.size()), nullptr), 6u);
    EXPECT_EQ(UMenu::GetItemCount(m), 9u);

    // Items before a failing record stay.
    std::vector<u8> cut(f.bytes.begin(), f.bytes.end() - 2);
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::InsertItemsFromData(m, 0, cut.data(), u32(cut.size()), &count); }), 0x1000au);
    EXPECT_EQ(UMenu::GetItemCount(m), 11u);
    EXPECT_EQ(Text(m, 0), "x");
    EXPECT_EQ(Text(m, 1), "y");
    EXPECT_EQ(UMenu::GetSelection(m), 6);
    UMenu::Dispose(&m);
}

// Random menus survive a flatten and an unflatten field for field.
TEST_F(MenuTest, FlattenUnflattenRoundTrips) {
    // A constant seed gives the same menus on each run, so a failure can be repeated.
    std::mt19937 rng(20);
    for (int round = 0; round < 200; ++round) {
        SMenu* m = UMenu::New(nullptr, nullptr, rng() & 0xF);
        u32 count = rng() % 40;
        // About a third of the menus get no title. The rest use lengths from 0 to 255, the whole
        // range of the one-byte length.
        std::string title(rng() % 3 ? rng() % 256 : 0, 't');
        for (char& ch : title) ch = char('A' + rng() % 26);
        if (!title.empty()) UMenu::SetTitleText(m, B(title.c_str()), u32(title.size()));
        for (u32 i = 0; i < count; ++i) {
            std::string t(rng() % 256, ' ');
            for (char& ch : t) ch = char(' ' + rng() % 95);
            UMenu::AppendItemText(m, rng(), B(t.c_str()), u32(t.size()), rng() & 0x7FFFFF, rng(), u16(rng()));
            SMenuItem* item = reinterpret_cast<SMenuItem*>(m->items.data[i]);
            // Set directly, because SetItemIcon would also turn on the picture flag and overwrite
            // part of the random flags.
            item->icon = rng();
            item->extra1 = u8(rng());
            item->extra2 = u8(rng());
        }
        if (count && rng() % 2) m->selected = i32(rng() % count);
        std::vector<u8> f = Flat(m);
        SMenu* back = UMenu::Unflatten(f.data(), u32(f.size()));
        ASSERT_EQ(UMenu::GetItemCount(back), count);
        EXPECT_EQ(back->flags, m->flags);
        EXPECT_EQ(back->selected, m->selected);
        EXPECT_EQ(back->itemHeight, m->itemHeight);
        EXPECT_EQ(back->title ? std::string(reinterpret_cast<char*>(back->title->text), back->title->len) : "", title);
        for (u32 i = 0; i < count; ++i) {
            const SMenuItem* a = reinterpret_cast<SMenuItem*>(m->items.data[i]);
            const SMenuItem* b = reinterpret_cast<SMenuItem*>(back->items.data[i]);
            // Compares the fields that come before the subtext. The item texts are covered by
            // comparing the two flat forms below.
            ASSERT_EQ(std::memcmp(a, b, offsetof(SMenuItem, subtext)), 0) << "item " << i;
        }
        EXPECT_EQ(Flat(back), f);
        UMenu::Dispose(&back);
        UMenu::Dispose(&m);
    }
}

TEST_F(MenuTest, APartlyReadMenuIsDisposed) {
    // Announces three records and supplies two, so the error comes after a title and two items
    // have been allocated. All of these must be released on the way out.
    FlatBuilder f(0, 0, 3, "title");
    f.Item(1, "a");
    f.Item(2, "b");
    std::vector<u8> cut(f.bytes.begin(), f.bytes.end());
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::Unflatten(cut.data(), u32(cut.size())); }), 0x1000au);
    // The fixture checks that no block is left behind.
}

// ---- the ten MENU resources -------------------------------------------------------------------

struct ResourceMenu {
    // The expected size in bytes, menu flags and item count of one stored menu.
    const char* id;
    u32 size, flags, count;
};
constexpr ResourceMenu kResourceMenus[] = {
    {"absk", 176, 0x9, 2},  {"gcnk", 108, 0x9, 1},  {"klik", 368, 0x9, 5},  {"trkk", 444, 0x9, 6},
    {"maan", 1024, 0x9, 15}, {"svrk", 1944, 0x9, 27}, {"flod", 500, 0x2, 7}, {"host", 368, 0x2, 5},
    {"fikn", 360, 0x2, 5},  {"fakp", 1736, 0x4, 23},
};

// Packs the four characters with the first in the highest byte, so "host" becomes 0x686F7374. The
// string must have at least four characters.
u32 Id(const char* s) { return (u32(u8(s[0])) << 24) | (u32(u8(s[1])) << 16) | (u32(u8(s[2])) << 8) | u8(s[3]); }

TEST_F(MenuTest, TheTenMenuResourcesHaveTheirSizesAndReadToTheLastByte) {
    for (const ResourceMenu& r : kResourceMenus) {
        SCOPED_TRACE(r.id);
        u32 size = 0;
        const u8* data = static_cast<const u8*>(UResource::Get(FourCC("MENU"), Id(r.id), &size));
        EXPECT_EQ(size, r.size);
        SMenu* m = UMenu::NewFromResource(&Record, nullptr, Id(r.id));
        EXPECT_EQ(m->handler, &Record);
        EXPECT_EQ(UMenu::GetItemCount(m), r.count);
        EXPECT_EQ(UMenu::GetFlags(m), r.flags);
        EXPECT_EQ(UMenu::GetSelection(m), -1);
        EXPECT_EQ(m->title, nullptr);
        // Read to the last byte: the sizes add up, and writing it again gives the same bytes.
        EXPECT_EQ(UMenu::GetFlatSize(m), size);
        std::vector<u8> f = Flat(m);
        EXPECT_EQ(f, std::vector<u8>(data, data + size));
        for (u32 i = 0; i < r.count; ++i) {
            if (!UMenu::IsSeparator(m, i)) continue;
            EXPECT_EQ(UMenu::GetItemFlags(m, i), 0x050000u);
            EXPECT_EQ(UMenu::GetItemTextLength(m, i), 0);
        }
        u32 count = 0;
        SMenu* into = UMenu::New(nullptr, nullptr, 0);
        // An index of -1 appends. The target menu is empty, so the first new item lands at 0.
        EXPECT_EQ(UMenu::InsertItemsFromResource(into, u32(-1), Id(r.id), &count), 0u);
        EXPECT_EQ(count, r.count);
        UMenu::Dispose(&into);
        UMenu::Dispose(&m);
    }
    // A missing resource has to raise something; which code it raises is left open here.
    EXPECT_NE(ErrorCodeOf([&] { UMenu::NewFromResource(nullptr, nullptr, Id("none")); }), 0u);
}

TEST_F(MenuTest, ResourceMenuItems) {
    SMenu* m = UMenu::NewFromResource(nullptr, nullptr, Id("maan"));
    EXPECT_TRUE(UMenu::IsSeparator(m, 0));
    EXPECT_EQ(Text(m, 1), "Connect To");
    EXPECT_EQ(UMenu::GetItemFlags(m, 1), 0x184000u);
    EXPECT_EQ(UMenu::GetItemIcon(m, 1, nullptr), 0x54u);
    EXPECT_EQ(Text(m, 14), "Exit");
    EXPECT_EQ(UMenu::GetItemCommand(m, 14), 200u);
    u32 mods = 0;
    // 'Q' with 0x20 shows a shortcut that needs a modifier, and item 11 below one that needs none.
    EXPECT_EQ(UMenu::GetItemShortcut(m, 14, &mods), 'Q');
    EXPECT_EQ(mods, 0x20u);
    EXPECT_EQ(UMenu::GetItemShortcut(m, 11, &mods), ';');
    EXPECT_EQ(mods, 0u);
    UMenu::Dispose(&m);

    m = UMenu::NewFromResource(nullptr, nullptr, Id("fakp"));
    EXPECT_EQ(Text(m, 3), "  Can Create/UL Files");
    EXPECT_EQ(UMenu::GetItemValue(m, 3), 3u);
    EXPECT_EQ(UMenu::GetItemFlags(m, 3), u32(kMenuItemDash));
    EXPECT_EQ(UMenu::GetItemValue(m, 22), 14u);
    UMenu::Dispose(&m);
}

// The folder kind goes on the wire as the chosen item's value: "Normal" is 40, like its icon.
TEST_F(MenuTest, FolderKindNormalIsForty) {
    SMenu* m = UMenu::NewFromResource(nullptr, nullptr, Id("fikn"));
    // Each value doubles as the number of the item's picture, so one table checks both.
    const u32 kValues[] = {40, 0x2B, 0x2C, 0x34, 0x35};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(UMenu::GetItemValue(m, i), kValues[i]);
        bool picture = false;
        EXPECT_EQ(UMenu::GetItemIcon(m, i, &picture), kValues[i]);
        EXPECT_TRUE(picture);
    }
    EXPECT_EQ(Text(m, 0), "Normal");
    // The menu was made without a handler. Choosing must still work and leave the item selected,
    // so its value can be read from the menu.
    UMenu::ChooseItem(m, 0, 0);
    EXPECT_EQ(UMenu::GetSelectedValue(m), 40u);
    UMenu::Dispose(&m);
}

// ---- the menu operations the lower layers use --------------------------------------------------

TEST_F(MenuTest, PathItemsGoInLastFirst) {
    // Builds a path list by hand: a 16-bit count, then for each name a 16-bit zero, a length byte
    // and the text. Three names of four letters take 2 + 3 × 7 = 23 bytes.
    u8 list[64];
    UWire::PutU16(list, 3);
    u32 at = 2;
    for (const char* t : {"Root", "Docs", "Work"}) {
        UWire::PutU16(list + at, 0);
        list[at + 2] = u8(L(t));
        std::memcpy(list + at + 3, t, L(t));
        at += 3 + L(t);
    }
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    Add(m, "before");
    UFlatStrings::AddItemsToMenu(list, at, m, false);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"before", "Work", "Docs", "Root"}));
    UMenu::RemoveAllItems(m);
    // With true as the last argument the final name, "Work", is left out, so the menu starts with
    // the folder above it.
    UFlatStrings::AddItemsToMenu(list, at, m, true);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"Docs", "Root"}));
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, FontSizeMenusFillTheRealMenu) {
    SMenu* m = UMenu::New(nullptr, nullptr, kMenuChoice);
    // 15 is the current size, so the item for it is selected, and its value is the size itself and
    // not its index.
    UBuiltinFont::FillSizeMenu(m, UBuiltinFont::HollowTide(), nullptr, 15);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"12", "15"}));
    EXPECT_EQ(UMenu::GetSelection(m), 1);
    EXPECT_EQ(UMenu::GetSelectedValue(m), 15u);
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, SoundDeviceMenusShowNoDevices) {
    // Runs once for input and once for output devices. Without devices the menu still gets one
    // item, disabled so that it cannot be chosen, and the call answers false.
    for (int output = 0; output < 2; ++output) {
        SMenu* m = UMenu::New(nullptr, nullptr, kMenuChoice);
        bool listed = output ? USoundData::FillOutputDeviceMenu(m) : USoundData::FillInputDeviceMenu(m);
        EXPECT_FALSE(listed);
        EXPECT_EQ(Texts(m), (std::vector<std::string>{"(no devices)"}));
        EXPECT_EQ(UMenu::GetItemFlags(m, 0), u32(kMenuItemDisabled));
        EXPECT_FALSE(UMenu::IsItemEnabled(m, 0));
        UMenu::Dispose(&m);
    }
}

// The label is stored and sent as the chosen item's value, not its index.
TEST_F(MenuTest, LabelColorMenu) {
    SMenu* m = UMenu::New(nullptr, nullptr, kMenuChoice);
    // "None" and a separator come first, so label n is item n + 1: label 3 is item 4 and carries
    // the value 3.
    UThemeDraw::FillLabelColorMenu(m, 3, 3);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"None", "", "Label 1", "Label 2", "Label 3"}));
    EXPECT_TRUE(UMenu::IsSeparator(m, 1));
    EXPECT_EQ(UMenu::GetSelection(m), 4);
    EXPECT_EQ(UMenu::GetSelectedValue(m), 3u);
    for (u32 i = 1; i <= 3; ++i) {
        EXPECT_EQ(UMenu::GetItemValue(m, i + 1), i);
        // The selected label also has a check mark, which is masked out so that one comparison
        // serves all three items.
        EXPECT_EQ(UMenu::GetItemFlags(m, i + 1) & ~kMenuItemChecked, u32(kMenuItemIconColor));
        bool picture = true;
        EXPECT_EQ(UMenu::GetItemIcon(m, i + 1, &picture), UThemeDraw::GetThemeColor(183 + i));
        EXPECT_FALSE(picture);
    }
    UMenu::Dispose(&m);
    struct Case { u32 current, flags, count; i32 selected; };
    // A third argument of 0 gives fifteen labels, otherwise it is the number of labels here. Label
    // 15 is then item 16, while 16, or 8 of 7, matches no item and leaves nothing selected.
    const Case cases[] = {{0, 0, 15, 0}, {15, 0, 15, 16}, {16, 0, 15, -1}, {u32(-1), 7, 7, -1}, {7, 7, 7, 8}, {8, 7, 7, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.flags);
        m = UMenu::New(nullptr, nullptr, kMenuChoice);
        UThemeDraw::FillLabelColorMenu(m, c.current, c.flags);
        EXPECT_EQ(UMenu::GetItemCount(m), c.count + 2);
        EXPECT_EQ(UMenu::GetSelection(m), c.selected);
        EXPECT_EQ(UMenu::GetSelectedValue(m), c.selected < 0 ? 0 : c.current);
        UMenu::Dispose(&m);
    }
}

}  // namespace

// ---- menu windows without a window: layout, keys, the scroll bar and its repeat -----------------

namespace {

u64 gFakeNow = 0;   // microseconds since 1970
u64 ReadFakeClock() { return gFakeNow; }

// Adds a clock the tests move by hand, so repeat timers fire at exact times without any waiting.
class MenuWindowTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        gFakeNow = 1000000ULL * 1000000;
        // The source has to be in place before the monotonic clock starts, so that its starting
        // point comes from the same fake time.
        UTimer::SetClockSource(&ReadFakeClock);
        UTimer::StartMonotonicClock();
        // The timer heap keeps its block once it has held a timer: grow it before counting.
        STimer* warm = UTimer::NewStarted([](void*, STimer*) {}, nullptr, 1000, 0);
        UTimer::Dispose(&warm);
        // Replaces the count taken by the base class, which was read before the timer heap had its
        // block.
        before_ = Blocks();
    }
    void TearDown() override {
        // Puts the real clock back for later tests before the leak check runs.
        UTimer::SetClockSource(nullptr);
        MenuTest::TearDown();
    }
    // One loop pass's timer step, ms later than the last.
    void Pass(u64 ms) {
        // The argument is in milliseconds and the clock in microseconds. Time moves first, so a
        // timer due exactly at the new moment runs in this pass.
        gFakeNow += ms * 1000;
        timeval wait{};
        UTimer::RunDue(&wait, 1);
    }
    // Item i gets command 100 + i and value i. The handler has a null context, which Record would
    // dereference, so a test that lets a choice through must set its own recorder first.
    static SMenu* Numbered(u32 count, u32 flags = 0) {
        SMenu* m = UMenu::New(&Record, nullptr, flags);
        for (u32 i = 0; i < count; ++i) {
            std::string t = "Item " + std::to_string(i);
            UMenu::AppendItemText(m, 100 + i, B(t.c_str()), u32(t.size()), 0, i, 0);
        }
        return m;
    }
    static SInputEvent Mouse(u32 kind, i32 x, i32 y, u32 modifiers = 0, u8 button = 1) {
        SInputEvent e{};
        e.kind = kind;
        e.x = x;
        e.y = y;
        e.modifiers = modifiers;
        e.button = button;
        return e;
    }
    // The character is looked up from the key code and modifiers, so the event is consistent with
    // itself and typed shortcuts can match.
    static SInputEvent Key(u32 keyCode, u32 modifiers = 0) {
        SInputEvent e{};
        e.kind = kEventKeyDown;
        e.keyCode = keyCode;
        e.character = UWindow::GetKeyCharacter(keyCode, modifiers);
        e.modifiers = modifiers;
        return e;
    }
};

}  // namespace

TEST_F(MenuWindowTest, LayoutSizes) {
    // Width is the amount added to the plain content width; height is the full height expected.
    struct Case {
        const char* what;
        u32 items, flags, screenHeight;
        i32 width, height;
        bool scrolls;
    };
    const SRect screen768 = {0, 0, 1024, 768};
    // Widths as the content width gives them, plus 15 for the bar.
    const Case cases[] = {
        {"3 items", 3, 0, 768, 0, 48, false},
        {"47 items fit 752", 47, 0, 768, 0, 752, false},
        {"100 items scroll at 704", 100, 0, 768, 15, 704, true},
        {"tall rows scroll at 702", 100, kMenuTallRows, 768, 15, 702, true},
        {"a low screen rounds down to 16", 100, 0, 500, 15, 480, true},
        {"empty", 0, 0, 768, 0, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SMenu* m = Numbered(c.items, c.flags);
        // Measured before the layout, so the expected width can be stated relative to it and does
        // not depend on the font.
        const i32 plain = i32(UMenu::GetContentWidth(m));
        if (c.items == 0) {
            EXPECT_EQ(plain, 80);
        }
        SRect screen = screen768;
        screen.bottom = i32(c.screenHeight);
        i32 w = 0, h = 0;
        UMenu::LayOut(m, &screen, &w, &h);
        EXPECT_EQ(w, plain + c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(m->scrolls != 0, c.scrolls);
        EXPECT_EQ(m->shownWidth, w);
        EXPECT_EQ(m->shownHeight, h);
        if (c.scrolls) {
            // The bar takes the right 15 pixels and reaches one pixel past the window at the top,
            // right and bottom.
            EXPECT_EQ(m->scrollBar.left, w - 15);
            EXPECT_EQ(m->scrollBar.top, -1);
            EXPECT_EQ(m->scrollBar.right, w + 1);
            EXPECT_EQ(m->scrollBar.bottom, h + 1);
            EXPECT_EQ(m->pageSize, u32(h));
            EXPECT_EQ(m->contentHeight, c.items * m->itemHeight);
            // The last scroll position shows the final row at the bottom edge: for 100 plain rows
            // that is 1600 - 704 = 896.
            EXPECT_EQ(m->scrollMax, m->contentHeight - u32(h));
            EXPECT_EQ(m->listWidth, u32(w - 15));
        }
        UMenu::Dispose(&m);
    }
    // No item widens the window past 600 (615 with the bar).
    SMenu* wide = UMenu::New(nullptr, nullptr, 0);
    std::string t(200, 'W');
    // Thirty rows are 480 pixels and fit the screen, so the window stops at 600. Thirty more make
    // 960, which scrolls, and the 15 pixels for the bar come on top of that limit.
    for (u32 i = 0; i < 30; ++i) UMenu::AppendItemText(wide, 0, B(t.c_str()), u32(t.size()), 0, 0, 0);
    EXPECT_GT(UMenu::GetContentWidth(wide), 600u);
    i32 w = 0, h = 0;
    SRect screen = {0, 0, 1024, 768};
    UMenu::LayOut(wide, &screen, &w, &h);
    EXPECT_EQ(w, 600);
    for (u32 i = 0; i < 30; ++i) UMenu::AppendItemText(wide, 0, B(t.c_str()), u32(t.size()), 0, 0, 0);
    UMenu::LayOut(wide, &screen, &w, &h);
    EXPECT_EQ(w, 615);
    UMenu::Dispose(&wide);
}

TEST_F(MenuWindowTest, TheWidthCacheFollowsTheWidestItem) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    Add(m, "a");
    Add(m, "a much longer item text");
    Add(m, "b");
    u32 wide = UMenu::GetContentWidth(m);
    // The index of the widest item is remembered with the width. When that very item changes, the
    // old maximum is worthless and the others have to be measured again.
    EXPECT_EQ(m->widestItem, 1u);
    EXPECT_EQ(m->widthCache, wide);
    UMenu::SetItemText(m, 1, B("c"), 1);   // the widest item shrinks: everything is measured again
    EXPECT_LT(UMenu::GetContentWidth(m), wide);
    // 80 is the least width a menu has, the same as for an empty one.
    EXPECT_EQ(UMenu::GetContentWidth(m), 80u);
    UMenu::SetItemText(m, 2, B("the second text"), 15);
    const u32 before = UMenu::GetContentWidth(m);
    EXPECT_EQ(m->widestItem, 2u);
    UMenu::SetItemShortcut(m, 2, 'K', kModHotKey);
    EXPECT_GT(UMenu::GetContentWidth(m), before);   // no item is clipped by a stale width
    UMenu::SetItemText(m, 0, B("the very first text of all"), 26);
    EXPECT_EQ(UMenu::GetContentWidth(m) > before, true);
    EXPECT_EQ(m->widestItem, 0u);
    UMenu::Dispose(&m);
}

TEST_F(MenuWindowTest, ArrowKeysWrapAndSkipDisabledItems) {
    SMenu* m = UMenu::New(&Record, nullptr, 0);
    Add(m, "sep");
    // Turns an ordinary item into a separator through its flags, so the walk meets one at the very
    // start.
    UMenu::SetItemFlags(m, 0, kMenuSeparatorFlags);
    Add(m, "one");
    Add(m, "two", kMenuItemDisabled);
    Add(m, "three");
    Add(m, "four", kMenuItemDisabled);
    struct Case { u32 key; u32 from; u32 to; };
    // With no row highlighted, Down starts at the first enabled item and Up at the last. Left acts
    // like Up and Right like Down.
    const Case cases[] = {
        {kKeyDown, kNoRow, 1}, {kKeyDown, 1, 3}, {kKeyDown, 3, 1},   // wraps past the disabled last item
        {kKeyUp, kNoRow, 3},   {kKeyUp, 3, 1},   {kKeyUp, 1, 3},
        {kKeyLeft, 3, 1},      {kKeyRight, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " from " << c.from);
        // Clears the highlight left by the previous case, so that kNoRow really starts with none.
        UListModel::SetRowsSelected(m->rows, 0, u32(-1), false);
        if (c.from != kNoRow) UListModel::SelectOnlyRow(m->rows, c.from);
        SInputEvent e = Key(c.key);
        UMenu::HandleKey(m, &e);
        EXPECT_EQ(UListModel::GetFirstSelectedRow(m->rows), c.to);
        EXPECT_EQ(UListModel::GetSelectedCount(m->rows), 1u);
    }
    // Nothing enabled: nothing changes, and the key is still taken.
    SMenu* none = UMenu::New(nullptr, nullptr, 0);
    UMenu::AppendSeparator(none);
    // The result says whether the key belongs to the highlight. An arrow is taken even when there
    // is nowhere to go, while Return is left for other handling.
    EXPECT_TRUE(UMenu::MoveHighlightByKey(none, kKeyDown));
    EXPECT_EQ(UListModel::GetFirstSelectedRow(none->rows), kNoRow);
    EXPECT_FALSE(UMenu::MoveHighlightByKey(none, kKeyReturn));
    UMenu::Dispose(&none);
    UMenu::Dispose(&m);
}

TEST_F(MenuWindowTest, KeysChooseAndCancel) {
    Recorder rec;
    SMenu* m = UMenu::New(&Record, &rec, 0);
    Add(m, "Open", 0, 11, 'O', 1);
    Add(m, "Keep", 0, 22, 0, 2);
    Add(m, "Quit", kModHotKey, 33, 'q', 3);
    // Highlights "Keep", so that the shortcut below has to choose "Open" without regard to the
    // highlight.
    UListModel::SelectOnlyRow(m->rows, 1);
    SInputEvent o = Key(0x12);   // "o", typed while another item is highlighted
    UMenu::HandleKey(m, &o);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].command, 1u);
    EXPECT_EQ(rec.messages[0].modifiers, 0u);   // shortcuts choose with modifiers 0
    SInputEvent q = Key(0x14);   // "q" without HotKey
    UMenu::HandleKey(m, &q);
    EXPECT_EQ(rec.messages.size(), 1u);
    // Return chooses the highlighted row, and the shortcut did not move the highlight away from
    // "Keep".
    SInputEvent ret = Key(kKeyReturn);
    UMenu::HandleKey(m, &ret);
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[1].command, 2u);
    EXPECT_EQ(rec.messages[1].word7, 22u);
    // Escape sends a message too, with code 10 and -1 as the index, so a handler can tell that the
    // menu was given up.
    SInputEvent esc = Key(kKeyEscape);
    UMenu::HandleKey(m, &esc);
    ASSERT_EQ(rec.messages.size(), 3u);
    const SViewMessage& cancel = rec.messages[2];
    EXPECT_EQ(cancel.code, 10u);
    EXPECT_EQ(cancel.command, 0u);
    EXPECT_EQ(cancel.word5, u32(-1));
    EXPECT_EQ(cancel.itemIndex, u32(-1));
    EXPECT_EQ(cancel.word7 | cancel.itemValue | cancel.modifiers, 0u);
    EXPECT_EQ(cancel.sender, uptr(m));
    UMenu::HandleClickOutside(m);
    ASSERT_EQ(rec.messages.size(), 4u);
    EXPECT_EQ(rec.messages[3].code, 10u);
    SInputEvent up = Key(kKeyUp);
    // Only presses count: a release of the same key must send nothing.
    up.kind = kEventKeyUp;
    UMenu::HandleKey(m, &up);
    EXPECT_EQ(rec.messages.size(), 4u);
    UMenu::Dispose(&m);
}

TEST_F(MenuWindowTest, AHeldScrollArrowRepeatsOnTheClock) {
    SMenu* m = Numbered(100);
    SRect screen = {0, 0, 1024, 768};
    i32 w = 0, h = 0;
    UMenu::LayOut(m, &screen, &w, &h);
    ASSERT_TRUE(m->scrolls);
    const u32 max = m->scrollMax;   // 1600 − 704 = 896
    ASSERT_EQ(max, 896u);
    // Describes the scroll bar at position 0 from the menu's own figures, so the theme code can
    // say where each part lies.
    SThemeScrollInfo info{0, 0, 0, m->scrollMax, m->pageSize, m->contentHeight};
    SRect down;
    UThemeDraw::GetScrollBarPartRect(&m->scrollBar, &info, 2, &down);
    ASSERT_LT(down.left, down.right);
    SInputEvent press = Mouse(kEventMouseDown, (down.left + down.right) / 2, (down.top + down.bottom) / 2);
    UMenu::HandleMouse(m, &press);
    struct Step { u64 after; u32 value; };
    // Each step is 16 pixels, one row. The press scrolls at once, the first repeat waits 200 ms,
    // and later ones follow every 35 ms, so 199 ms and 34 ms must change nothing.
    const Step steps[] = {
        {0, 16},     // at once
        {199, 16},   {1, 32},   // after 200 ms
        {34, 32},    {1, 48},   // then every 35 ms
        {35, 64},    {35, 80},
    };
    for (const Step& s : steps) {
        Pass(s.after);
        EXPECT_EQ(m->scrollValue, s.value) << "after " << s.after;
    }
    EXPECT_EQ(m->hotPart, 2);
    // A hundred further steps would cover 1600 pixels, more than are left, so the value has to
    // stop at the maximum.
    for (int i = 0; i < 100; ++i) Pass(35);
    EXPECT_EQ(m->scrollValue, max);   // stops at the maximum
    SInputEvent release = Mouse(kEventMouseUp, press.x, press.y);
    UMenu::HandleMouse(m, &release);
    EXPECT_EQ(m->hotPart, 0);
    EXPECT_EQ(m->repeatTimer, nullptr);
    // A page step with Control, upward from the second up arrow or the first.
    SRect up;
    UThemeDraw::GetScrollBarPartRect(&m->scrollBar, &info, 1, &up);
    // With Control the arrow moves a whole page: 896 - 704 = 192.
    SInputEvent pageUp = Mouse(kEventMouseDown, (up.left + up.right) / 2, (up.top + up.bottom) / 2, kModControl);
    UMenu::HandleMouse(m, &pageUp);
    EXPECT_EQ(m->scrollValue, max - 704);
    EXPECT_EQ(m->listWidth, u32(w - 15));
    SRect bounds;
    UListModel::GetBounds(m->rows, &bounds);
    // The row list is moved up by the scroll value. At 192 its top is -192 and its bottom 1600 -
    // 192 = 1408.
    EXPECT_EQ(bounds.top, -i32(max - 704));
    EXPECT_EQ(bounds.bottom, i32(m->contentHeight) - i32(max - 704));
    UMenu::Dispose(&m);   // with the button still held: the timer goes with the menu
}

TEST_F(MenuWindowTest, AReleaseEndsTheOpeningClickOnlyOnce) {
    // The button release that belongs to the opening click must not choose an item unless the
    // pointer has moved 4 pixels or more along either axis.
    struct Case {
        const char* what;
        bool pressFirst;
        i32 dx, dy;
        bool chooses;
    };
    const Case cases[] = {
        {"3 px from the opening point", false, 3, -3, false},
        {"4 px away", false, 4, 0, true},
        {"4 px below", false, 0, 4, true},
        {"a later click at the opening point", true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        SMenu* m = Numbered(5);
        // Replaces the null context from Numbered, since some of the cases do send a message.
        UMenu::SetSelectionHandler(m, &Record, &rec);
        SRect screen = {0, 0, 1024, 768};
        UMenu::LayOut(m, &screen, nullptr, nullptr);
        m->popPoint = {20, 20};   // no window: the content is at the screen's origin
        // The move highlights the row under the pointer first, as it would happen with a real
        // pointer.
        SInputEvent move = Mouse(kEventMouseMove, 20 + c.dx, 20 + c.dy);
        UMenu::HandleMouse(m, &move);
        // A press inside the menu shows that the opening click is over. The release after it is
        // then a click of its own, even at the same point.
        if (c.pressFirst) {
            SInputEvent press = Mouse(kEventMouseDown, 20 + c.dx, 20 + c.dy);
            UMenu::HandleMouse(m, &press);
        }
        SInputEvent up = Mouse(kEventMouseUp, 20 + c.dx, 20 + c.dy);
        UMenu::HandleMouse(m, &up);
        ASSERT_EQ(rec.messages.size(), c.chooses ? 1u : 0u);
        if (c.chooses) {
            // Rows are 16 pixels high, so y = 20 and y = 24 both fall in row 1.
            EXPECT_EQ(rec.messages[0].word5, u32((20 + c.dy) / 16));
        }
        UMenu::Dispose(&m);
    }
}

// ---- the SetItemIcon contract: a theme picture number, or an IKON id once 0x100000 is cleared ------

namespace {

// Draws one row through the menu onto a cleared image and returns its pixels, line by line, for
// comparison.
std::vector<u32> RowPixels(SMenu* m, u32 row) {
    SImagePort* port = UImage::New(200, 16);
    const SRect r = {0, 0, 200, 16};
    UImage::FillRectColor(port, &r, 0);
    UMenu::DrawRow(m, nullptr, row, 0, port, &r, &r);
    std::vector<u32> px;
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 200; ++x) px.push_back(UImage::GetPixel(port, x, y));
    UImage::Dispose(&port);
    return px;
}

// Draws the same row with the theme call alone and gives the expected pixels. Both images must
// have the same size and background for the comparison to mean anything.
std::vector<u32> DirectPixels(const char* text, u32 flags, u32 icon, u32 menuFlags) {
    SImagePort* port = UImage::New(200, 16);
    const SRect r = {0, 0, 200, 16};
    UImage::FillRectColor(port, &r, 0);
    SThemeMenuItemInfo info{};
    info.text = B(text);
    info.length = L(text);
    info.flags = flags | 0x2000000 | 0x4000000;   // the only row: first and last
    info.menuFlags = menuFlags;
    info.icon = icon;
    UThemeDraw::DrawMenuItem(port, &r, &info);
    std::vector<u32> px;
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 200; ++x) px.push_back(UImage::GetPixel(port, x, y));
    UImage::Dispose(&port);
    return px;
}

}  // namespace

TEST_F(MenuTest, SetItemIconTakesAThemePictureNumber) {
    SMenu* m = UMenu::New(nullptr, nullptr, kMenuCommands);
    Add(m, "Picture");
    UMenu::SetItemIcon(m, 0, 17);
    EXPECT_EQ(UMenu::GetItemFlags(m, 0), u32(kMenuItemIconPicture));
    const std::vector<u32> drawn = RowPixels(m, 0);
    EXPECT_EQ(drawn, DirectPixels("Picture", kMenuItemIconPicture, 17, kMenuCommands));
    // The two unequal comparisons make the equal one meaningful: another picture, or none, would
    // have looked different.
    EXPECT_NE(drawn, DirectPixels("Picture", kMenuItemIconPicture, 18, kMenuCommands));
    EXPECT_NE(drawn, DirectPixels("Picture", 0, 0, kMenuCommands));
    // An IKON id: the caller clears the picture bit, and the row draws the icon resource.
    const u32 ikon = FourCC("smil");
    UMenu::SetItemIcon(m, 0, ikon);
    // SetItemIcon turns the picture flag on each time, so the flag has to be cleared after the
    // call and not before it.
    UMenu::SetItemFlags(m, 0, UMenu::GetItemFlags(m, 0) & ~kMenuItemIconPicture);
    const std::vector<u32> icon = RowPixels(m, 0);
    EXPECT_EQ(icon, DirectPixels("Picture", 0, ikon, kMenuCommands));
    EXPECT_NE(icon, DirectPixels("Picture", 0, 0, kMenuCommands));
    UMenu::Dispose(&m);
}

// ---- menu windows on a real X server ------------------------------------------------------------

namespace {

// A value of -1 means that the line was missing from the tool's output.
struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

// The frame as the X server has it, from xwininfo.
Geometry WinInfo(SPlatformWindow* w) {
    const std::string out = ZqwWindowTest::RunTool("xwininfo -id " + std::to_string(w->xWindow));
    // Finds the label in the text and reads the number after it. atoi skips the blanks in between.
    auto field = [&](const char* name) {
        size_t at = out.find(name);
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen(name));
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:")};
}

// Each test program runs on an Xvfb of its own (1024 × 768): the pointer and the focus are the server's.
class MenuX11Test : public ::testing::Test {
protected:
    // The private server has to be chosen before the window system connects, because DISPLAY is
    // read when a connection is opened. If the window system is already running, the current
    // display is kept.
    static void SetUpTestSuite() {
        if (!ZqwWindowTest::HaveDisplay() || UWindow::IsStarted() || !ZqwWindowTest::HaveXvfb()) return;
        ZqwUiX11::gServer = std::make_unique<ZqwUiX11::OwnXvfb>();
        if (!ZqwUiX11::gServer->Name().empty()) setenv("DISPLAY", ZqwUiX11::gServer->Name().c_str(), 1);
    }
    void SetUp() override {
        // A skipped test still runs TearDown, which is why that function checks d_ before using
        // it.
        if (!ZqwWindowTest::HaveDisplay()) GTEST_SKIP() << "no X display";
        if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xwininfo", X_OK) != 0)
            GTEST_SKIP() << "no xdotool or xwininfo";
        ASSERT_TRUE(ZqwWindowTest::StartWindowSystem());
        UMenu::InstallMenuOps();
        d_ = static_cast<Display*>(UWindow::GetDisplay());
        UWindow::GetScreenBounds(0, 0, 0, &screen_);
        UThemeDraw::GetWindowFrameMargins(UMenu::kFrameKind, &ml_, &mt_, &mr_, &mb_);
        // Parks the pointer in the bottom right corner, so a menu opening elsewhere does not start
        // with a row highlighted by accident.
        Tool("mousemove " + std::to_string(screen_.right - 3) + " " + std::to_string(screen_.bottom - 3));
    }
    void TearDown() override {
        // Dispose ignores null, so menus a test has already disposed through this list do no harm.
        // One disposed through another pointer would leave a dead address here.
        for (SMenu*& m : menus_) UMenu::Dispose(&m);
        for (SPlatformWindow*& w : windows_) UWindow::Dispose(&w);
        if (d_) ZqwWindowTest::Settle(d_);
    }

    // Hands the menu to the fixture, which disposes it in TearDown.
    SMenu* Keep(SMenu* m) {
        menus_.push_back(m);
        return m;
    }
    // Commands start at 100 and values at 1000, so index, command and value of item 3 are 3, 103
    // and 1003 and cannot be confused.
    SMenu* NewMenu(u32 count, u32 flags = 0) {
        SMenu* m = Keep(UMenu::New(&Record, &rec_, flags));
        for (u32 i = 0; i < count; ++i) {
            std::string t = "Item " + std::to_string(i);
            UMenu::AppendItemText(m, 100 + i, B(t.c_str()), u32(t.size()), 0, 1000 + i, 0);
        }
        return m;
    }
    // Returns only after the connection has settled, so the next step sees the effect of the input
    // on the server.
    void Tool(const std::string& args) {
        ZqwWindowTest::RunTool("xdotool " + args);
        ZqwWindowTest::Settle(d_);
    }
    // Delivers events until the condition holds, checking up to 200 times with pauses of 10 ms,
    // about two seconds in all. False means that time ran out.
    bool Until(const std::function<bool()>& done) {
        for (int t = 0; t < 200; ++t) {
            XSync(d_, False);
            UWindow::PumpEvents();
            if (done()) return true;
            usleep(10000);
        }
        return false;
    }
    void Pump() { Until([] { return false; }), void(); }
    // For checks that nothing more happens: there is no condition to wait for, so events are
    // delivered for about 50 ms and the test goes on.
    void PumpBriefly() {
        for (int t = 0; t < 10; ++t) {
            XSync(d_, False);
            UWindow::PumpEvents();
            usleep(5000);
        }
    }
    // The centre of a row on the screen, as "x y".
    std::string RowPoint(SMenu* m, u32 row, i32 dx = 0) {
        // Row rectangles are relative to the window's content, so the content's screen position is
        // added. The point lies 20 pixels from the left, and dx shifts it sideways.
        SRect c, r;
        UWindow::GetContentRect(m->window, &c, nullptr, nullptr);
        UListModel::GetRowRect(m->rows, row, &r);
        return std::to_string(c.left + 20 + dx) + " " + std::to_string(c.top + (r.top + r.bottom) / 2);
    }
    // Waits until the window is active as well as open, since keys sent before that could go to
    // another window.
    bool Shown(SMenu* m) {
        return Until([&] { return UMenu::IsOpen(m) && UWindow::GetState(m->window) == kWindowActive; });
    }

    Display* d_ = nullptr;
    SRect screen_{};
    // Left, top, right and bottom width of the menu's frame, added to the content size when it is
    // compared with what the X server reports.
    u8 ml_ = 0, mt_ = 0, mr_ = 0, mb_ = 0;
    Recorder rec_;
    std::vector<SMenu*> menus_;
    std::vector<SPlatformWindow*> windows_;
};

}  // namespace

TEST_F(MenuX11Test, EveryPlacementModeKeepsTheFrameOnTheRootWindow) {
    SMenu* m = NewMenu(6);
    const i32 R = screen_.right, B2 = screen_.bottom;
    // One anchor in each corner and two thin ones at the top and left edges, where a menu placed
    // by its mode alone would stick out of the screen.
    const SRect anchors[] = {
        {2, 2, 40, 20}, {R - 40, 2, R - 2, 20}, {2, B2 - 20, 40, B2 - 2}, {R - 40, B2 - 20, R - 2, B2 - 2},
        {R / 2 - 50, 0, R / 2 + 50, 1}, {0, B2 / 2, 1, B2 / 2 + 20},
    };
    for (u32 mode = 0; mode <= 10; ++mode) {
        for (const SRect& a : anchors) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " anchor " << a.left << "," << a.top);
            // The same menu is popped up again without closing it, since PopUp closes an open menu
            // first.
            UMenu::PopUp(m, nullptr, &a, mode);
            ZqwWindowTest::Settle(d_);
            const Geometry g = WinInfo(m->window);
            EXPECT_GE(g.x, 0);
            EXPECT_GE(g.y, 0);
            EXPECT_LE(g.x + g.width, R);
            EXPECT_LE(g.y + g.height, B2);
            EXPECT_EQ(g.width, m->shownWidth + ml_ + mr_);
            EXPECT_EQ(g.height, m->shownHeight + mt_ + mb_);
        }
    }
    UMenu::Close(m);
}

TEST_F(MenuX11Test, ModesFiveAndNine) {
    SMenu* m = NewMenu(3);
    // Mode 5 opens to the right of the anchor with the tops level, hence (200, 50). Mode 9 ignores
    // the anchor and centres the frame on the screen.
    const SRect a = {100, 50, 200, 70};
    UMenu::PopUp(m, nullptr, &a, 5);
    ZqwWindowTest::Settle(d_);
    Geometry g = WinInfo(m->window);
    EXPECT_EQ(g.x, 200);
    EXPECT_EQ(g.y, 50);
    EXPECT_EQ(g.height, 48 + mt_ + mb_);
    UMenu::PopUp(m, nullptr, &a, 9);
    ZqwWindowTest::Settle(d_);
    g = WinInfo(m->window);
    EXPECT_EQ(g.x, (screen_.left + screen_.right - g.width) / 2);
    EXPECT_EQ(g.y, (screen_.top + screen_.bottom - g.height) / 2);
    // The other modes beside the same anchor, where the screen leaves them alone.
    const SRect mid = {600, 500, 700, 520};
    const i32 W = m->shownWidth + ml_ + mr_, H = 48 + mt_ + mb_;
    struct Case { u32 mode; i32 x, y; };
    // Modes 0 and 7 open below with left edges level, 8 below with right edges level, 3 and 4
    // above, 1 and 2 to the left, 5 and 6 to the right. Mode 12 ends up in the same place as mode
    // 0.
    const Case cases[] = {{0, 600, 520}, {1, 600 - W, 500}, {2, 600 - W, 520 - H}, {3, 600, 500 - H},
                          {4, 700 - W, 500 - H}, {5, 700, 500}, {6, 700, 520 - H}, {7, 600, 520},
                          {8, 700 - W, 520}, {12, 600, 520}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        UMenu::PopUp(m, nullptr, &mid, c.mode);
        ZqwWindowTest::Settle(d_);
        g = WinInfo(m->window);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
    }
}

TEST_F(MenuX11Test, TallMenusScroll) {
    SMenu* big = NewMenu(100);
    const u32 plain = UMenu::GetContentWidth(big);
    // With neither an event nor an anchor the position is left to the menu; only the size matters
    // here.
    UMenu::PopUp(big, nullptr, nullptr, 0);
    ZqwWindowTest::Settle(d_);
    Geometry g = WinInfo(big->window);
    EXPECT_EQ(g.height, 704 + mt_ + mb_);
    EXPECT_EQ(g.width, i32(plain) + 15 + ml_ + mr_);
    SMenu* small = NewMenu(3);
    UMenu::PopUp(small, nullptr, nullptr, 0);
    ZqwWindowTest::Settle(d_);
    g = WinInfo(small->window);
    EXPECT_EQ(g.height, 48 + mt_ + mb_);
    EXPECT_EQ(g.width, i32(UMenu::GetContentWidth(small)) + ml_ + mr_);
}

TEST_F(MenuX11Test, PressMoveReleaseChoosesTheItem) {
    SMenu* m = NewMenu(5);
    const SRect a = {300, 200, 300, 200};
    UMenu::PopUp(m, nullptr, &a, 0);
    ASSERT_TRUE(Shown(m));
    // One held button the whole way: pressed on row 1, dragged across row 2 and released on row 3,
    // so the row under the release counts and not the one under the press.
    Tool("mousemove " + RowPoint(m, 1) + " mousedown 1 mousemove " + RowPoint(m, 2) + " mousemove " +
         RowPoint(m, 3, 2) + " mouseup 1");
    ASSERT_TRUE(Until([&] { return !rec_.messages.empty(); }));
    ASSERT_EQ(rec_.messages.size(), 1u);
    const SViewMessage& msg = rec_.messages[0];
    EXPECT_EQ(msg.code, 1u);
    EXPECT_EQ(msg.command, 103u);
    EXPECT_EQ(msg.word5, 3u);
    EXPECT_EQ(msg.itemIndex, 3u);
    EXPECT_EQ(msg.word7, 1003u);
    EXPECT_EQ(msg.itemValue, 1003u);
    EXPECT_TRUE(UMenu::IsOpen(m));   // the handler decides what closes it
}

// The release of the click that opened a menu chooses nothing near where it went down.
TEST_F(MenuX11Test, TheOpeningClickEndsWithoutAChoice) {
    for (i32 away : {3, 4}) {
        SCOPED_TRACE(away);
        rec_.messages.clear();
        SMenu* m = NewMenu(5);
        // The opening event is given in screen coordinates, as there is no window to relate it to.
        SInputEvent opening{};
        opening.kind = kEventMouseDown;
        opening.x = 400;
        opening.y = 300;
        const SRect a = {380, 290, 380, 290};   // the menu covers the opening point
        UMenu::PopUp(m, &opening, &a, 0);
        ASSERT_TRUE(Shown(m));
        SRect c;
        UWindow::GetContentRect(m->window, &c, nullptr, nullptr);
        SInputEvent move{};
        move.kind = kEventMouseMove;
        // Mouse events are relative to the menu's content, so the content's position is subtracted
        // from the screen point.
        move.x = 400 + away - c.left;
        move.y = 300 - c.top;
        // The events are passed in directly, because no real press opened the menu and the
        // distance has to be exact to the pixel.
        UMenu::HandleMouse(m, &move);
        SInputEvent up = move;
        up.kind = kEventMouseUp;
        UMenu::HandleMouse(m, &up);
        EXPECT_EQ(rec_.messages.size(), away < 4 ? 0u : 1u);
        // A click of its own there later is taken.
        Tool("mousemove 400 300 click 1");
        // The earlier release already counted once when the pointer had moved 4 pixels, so the
        // total after the real click is 1 or 2.
        ASSERT_TRUE(Until([&] { return rec_.messages.size() == (away < 4 ? 1u : 2u); }));
        EXPECT_EQ(rec_.messages.back().word5, u32((300 - c.top) / 16));
    }
}

TEST_F(MenuX11Test, ArrowKeysWrapAndReturnChooses) {
    SMenu* m = NewMenu(4);
    // With the last item disabled, Up with nothing highlighted has to land on item 2.
    UMenu::SetItemFlags(m, 3, kMenuItemDisabled);
    const SRect a = {300, 200, 300, 200};
    UMenu::PopUp(m, nullptr, &a, 0);
    ASSERT_TRUE(Shown(m));
    Tool("key Up Return");   // nothing highlighted: Up takes the last enabled item
    ASSERT_TRUE(Until([&] { return rec_.messages.size() == 1; }));
    EXPECT_EQ(rec_.messages[0].word5, 2u);
    // The menu stays open after a choice and keeps its highlight, so this step continues from row
    // 2, and the next one from row 0.
    Tool("key Down Return");   // from the last enabled item Down wraps to the first
    ASSERT_TRUE(Until([&] { return rec_.messages.size() == 2; }));
    EXPECT_EQ(rec_.messages[1].word5, 0u);
    Tool("key Up Return");
    ASSERT_TRUE(Until([&] { return rec_.messages.size() == 3; }));
    EXPECT_EQ(rec_.messages[2].word5, 2u);
    Tool("key Escape");
    ASSERT_TRUE(Until([&] { return rec_.messages.size() == 4; }));
    EXPECT_EQ(rec_.messages[3].code, 10u);
}

TEST_F(MenuX11Test, AShortcutLetterChooses) {
    SMenu* m = NewMenu(3);
    UMenu::SetItemShortcut(m, 2, 'K', 0);
    const SRect a = {300, 200, 300, 200};
    UMenu::PopUp(m, nullptr, &a, 0);
    ASSERT_TRUE(Shown(m));
    // Down highlights row 0 first. The letter must choose row 2 all the same, and a lower case "k"
    // matches the stored 'K'.
    Tool("key Down k");
    ASSERT_TRUE(Until([&] { return !rec_.messages.empty(); }));
    EXPECT_EQ(rec_.messages[0].word5, 2u);
    EXPECT_EQ(rec_.messages[0].modifiers, 0u);
}

namespace {
// Notes which item asked for a submenu and fills it. The context is the test's list of item
// indexes.
void FillSubmenu(void* context, SMenu* parent, u32 item, SMenu* submenu, u32) {
    auto* seen = static_cast<std::vector<u32>*>(context);
    seen->push_back(item);
    EXPECT_TRUE(UMenu::IsMenu(parent));
    for (const char* t : {"Alpha", "Beta", "Gamma"}) UMenu::AppendItemText(submenu, 7, B(t), L(t), 0, 0, 0);
}
}  // namespace

TEST_F(MenuX11Test, SubmenusOpenBesideTheirRowAndClose) {
    for (bool nearRight : {false, true}) {
        SCOPED_TRACE(nearRight ? "near the right edge" : "with room to the right");
        rec_.messages.clear();
        std::vector<u32> provided;
        SMenu* m = NewMenu(3);
        UMenu::SetItemFlags(m, 1, kMenuItemSubmenu);
        UMenu::SetSubmenuCallback(m, &FillSubmenu, &provided);
        // 160 pixels from the right edge leaves no room for a submenu on that side, so it has to
        // open on the left.
        const i32 x = nearRight ? screen_.right - 160 : 200;
        const SRect a = {x, 200, x, 200};
        UMenu::PopUp(m, nullptr, &a, 0);
        ASSERT_TRUE(Shown(m));
        Tool("mousemove " + RowPoint(m, 1) + " click 1");
        ASSERT_TRUE(Until([&] { return m->submenu && UMenu::IsOpen(m->submenu); }));
        // The provider ran exactly once, and for item 1.
        EXPECT_EQ(provided, std::vector<u32>{1});
        EXPECT_EQ(m->submenuItem, 1);
        EXPECT_TRUE(rec_.messages.empty());   // a submenu item sends nothing
        ZqwWindowTest::Settle(d_);
        SRect c, row;
        UWindow::GetContentRect(m->window, &c, nullptr, nullptr);
        UListModel::GetRowRect(m->rows, 1, &row);
        const Geometry g = WinInfo(m->submenu->window);
        if (!nearRight) {
            EXPECT_EQ(g.x, c.left + row.right - 5);   // mode 5: right of the row less 5 px
        } else {
            EXPECT_EQ(g.x + g.width, c.left + row.left);   // mode 1: left of the row
        }
        EXPECT_EQ(g.y, c.top + row.top);
        // A choice in the submenu goes to the parent's handler, naming the submenu.
        SMenu* sub = m->submenu;
        Tool("mousemove " + RowPoint(sub, 2) + " click 1");
        ASSERT_TRUE(Until([&] { return !rec_.messages.empty(); }));
        EXPECT_EQ(rec_.messages[0].sender, uptr(sub));
        EXPECT_EQ(rec_.messages[0].word5, 2u);
        // Pressing the submenu item again closes it.
        Tool("mousemove " + RowPoint(m, 1) + " click 1");
        ASSERT_TRUE(Until([&] { return m->submenu == nullptr; }));
        EXPECT_EQ(m->submenuItem, -1);
        EXPECT_FALSE(UMenu::IsMenu(sub));
        // Closes the menu of this round so that it does not lie over the one opened in the next.
        UMenu::Close(m);
    }
}

TEST_F(MenuX11Test, AClickInAnotherWindowCancels) {
    const SRect content = {700, 600, 900, 700};
    SPString t = ZqwWindowTest::Text("Other");
    // Raised and placed well away from the menu, so the click at (800, 650) falls in its content
    // and outside the menu.
    SPlatformWindow* other = UWindow::New(nullptr, &content, kWindowShowRaised, 0, &t);
    windows_.push_back(other);
    ZqwWindowTest::Settle(d_);
    SMenu* m = NewMenu(3);
    const SRect a = {300, 200, 300, 200};
    UMenu::PopUp(m, nullptr, &a, 0);
    ASSERT_TRUE(Shown(m));
    Tool("mousemove 800 650 click 1");
    ASSERT_TRUE(Until([&] { return !rec_.messages.empty(); }));
    EXPECT_EQ(rec_.messages[0].code, 10u);
    EXPECT_EQ(rec_.messages[0].word5, u32(-1));
    EXPECT_TRUE(UMenu::IsOpen(m));   // cancelling closes nothing by itself
}

namespace {
// Keeps the modifiers and the direction of each notice in order; true stands for opening.
struct Notices {
    std::vector<std::pair<u32, bool>> seen;
    static void Note(void* context, SMenu*, u32 modifiers, bool opening) {
        static_cast<Notices*>(context)->seen.emplace_back(modifiers, opening);
    }
};
}  // namespace

TEST_F(MenuX11Test, PopUpNoticesCarryTheModifiers) {
    SMenu* m = NewMenu(2);
    Notices n;
    UMenu::SetPopUpCallback(m, &Notices::Note, &n);
    SInputEvent e{};
    e.kind = kEventMouseDown;
    e.x = 300;
    e.y = 300;
    e.modifiers = kModShift;
    UMenu::PopUp(m, &e, nullptr, 0);
    // Opening passes on the modifiers of the event, here Shift as 0x08. Closing has no event
    // behind it and reports 0.
    EXPECT_EQ(n.seen, (std::vector<std::pair<u32, bool>>{{0x08, true}}));
    UMenu::Close(m);
    EXPECT_EQ(n.seen.back(), std::make_pair(0u, false));
    UMenu::Close(m);   // a closed menu tells nothing
    EXPECT_EQ(n.seen.size(), 2u);
    UMenu::PopUp(m, &e, nullptr, 0);
    n.seen.clear();
    UMenu::PopUp(m, &e, nullptr, 0);   // an open menu closes first
    EXPECT_EQ(n.seen, (std::vector<std::pair<u32, bool>>{{0, false}, {0x08, true}}));
    n.seen.clear();
    // Goes through the fixture's list, so the entry becomes null and TearDown does not dispose the
    // menu a second time.
    UMenu::Dispose(&menus_[0]);   // Dispose tells nothing
    EXPECT_TRUE(n.seen.empty());
}

namespace {
// A handler that disposes its own menu. The pointer is part of the context, so the test sees it
// become null.
struct DisposeOnChoice {
    SMenu* menu = nullptr;
    u32 calls = 0;
    static void Handle(void* context, SViewMessage* message) {
        auto* self = static_cast<DisposeOnChoice*>(context);
        ++self->calls;
        // Compared before the disposal, while the pointer still holds the menu's address.
        EXPECT_EQ(message->sender, uptr(self->menu));
        UMenu::Dispose(&self->menu);
    }
};
}  // namespace

// The usual handler: platform Mouse → menu → row list → handler, which disposes the menu and its window.
TEST_F(MenuX11Test, AHandlerDisposesItsMenuThroughTheRealChain) {
    for (const char* how : {"click", "key"}) {
        SCOPED_TRACE(how);
        DisposeOnChoice h;
        // Not handed to the fixture, because the handler disposes it. Both flags are set so that
        // the choice changes the menu before the handler is called.
        h.menu = UMenu::New(&DisposeOnChoice::Handle, &h, kMenuChoice | kMenuToggle);
        for (const char* t : {"One", "Two", "Three"}) UMenu::AppendItemText(h.menu, 1, B(t), L(t), 0, 0, 't');
        const SRect a = {300, 200, 300, 200};
        UMenu::PopUp(h.menu, nullptr, &a, 0);
        ASSERT_TRUE(Shown(h.menu));
        if (std::string(how) == "click") Tool("mousemove " + RowPoint(h.menu, 1) + " click 1");
        else Tool("key t");
        ASSERT_TRUE(Until([&] { return h.menu == nullptr; }));
        // A single call shows that the same press did not reach the handler again after the menu
        // had been freed.
        EXPECT_EQ(h.calls, 1u);
        PumpBriefly();   // the events that follow find no menu
    }
}

// A menu a user sees: icons, check marks, a submenu arrow, shortcuts, a separator and a disabled item.
TEST_F(MenuX11Test, ScreenshotOfAnOpenMenu) {
    SMenu* m = Keep(UMenu::New(&Record, &rec_, kMenuCommands));
    UMenu::AppendItemText(m, 1, B("Connect..."), 10, kMenuItemIconPicture, 0, 'K');
    UMenu::SetItemIcon(m, 0, 0x54);
    UMenu::AppendItemText(m, 2, B("Address Book"), 12, kMenuItemIconPicture | kModHotKey, 0, 'B');
    UMenu::SetItemIcon(m, 1, 0x4E);
    UMenu::AppendItemText(m, 0, B("Connect To"), 10, kMenuItemSubmenu | kMenuItemIconPicture, 0, 0);
    UMenu::SetItemIcon(m, 2, 0x54);
    UMenu::AppendSeparator(m);
    UMenu::AppendItemText(m, 3, B("Show Toolbar"), 12, kMenuItemChecked, 0, 0);
    UMenu::AppendItemText(m, 4, B("Mixed Rights"), 12, kMenuItemDash, 0, 0);
    UMenu::AppendItemText(m, 5, B("Voice Controls"), 14, kMenuItemDisabled, 0, 0);
    UMenu::AppendItemText(m, 6, B("Settings"), 8, kMenuItemIconPicture | kModHotKey | kModShift, 0, ';');
    UMenu::SetItemIcon(m, 7, 0x48);
    UMenu::AppendItemText(m, 7, B("Exit"), 4, kMenuItemIconPicture | kModHotKey, 0, 'Q');
    UMenu::SetItemIcon(m, 8, 0x4A);
    const SRect a = {200, 150, 200, 150};
    UMenu::PopUp(m, nullptr, &a, 0);
    ASSERT_TRUE(Shown(m));
    // The wait that follows is needed because the highlight appears only once the motion event has
    // been delivered.
    Tool("mousemove " + RowPoint(m, 1, 30));   // the pointer highlights "Address Book"
    ASSERT_TRUE(Until([&] { return UListModel::GetFirstSelectedRow(m->rows) == 1; }));
    PumpBriefly();
    ZqwWindowTest::XwdImage img;
    ASSERT_TRUE(ZqwWindowTest::ReadXwd(m->window->xWindow, &img));
    ASSERT_TRUE(ZqwWindowTest::WriteScreenshot("menu-open.png", img));
    EXPECT_EQ(img.width, m->shownWidth + ml_ + mr_);
    // Nine items of 16 pixels each; the separator takes a full row like the others.
    EXPECT_EQ(img.height, 9 * 16 + mt_ + mb_);
    // The highlighted row differs from a plain one at the same place; the disabled row is drawn.
    const int x = ml_ + 60;
    // Two pixels below the top of a row, to compare row backgrounds. Row 1 is under the pointer
    // and must differ from row 0; row 7 is not highlighted and must match it.
    auto rowY = [&](u32 row) { return mt_ + int(row) * 16 + 2; };
    EXPECT_NE(img.At(x, rowY(1)), img.At(x, rowY(0)));
    EXPECT_EQ(img.At(x, rowY(0)), img.At(x, rowY(7)));
}

namespace {
// Stands for a drop target that accepts row 1 only, and remembers which rows it was asked about.
struct DragSeen {
    std::vector<u32> tracked, chosen;
    static bool Track(void* c, u32 row, const SRect*, const SInputEvent*) {
        static_cast<DragSeen*>(c)->tracked.push_back(row);
        return row == 1;
    }
    static bool Choose(void* c, u32 row, const SInputEvent*, u32) {
        static_cast<DragSeen*>(c)->chosen.push_back(row);
        return row == 1;
    }
};
}  // namespace

// This platform delivers no drags; the handler is driven as another platform would drive it.
TEST_F(MenuWindowTest, DragsPassingOverTheRows) {
    SMenu* m = Numbered(3);
    SRect screen = {0, 0, 1024, 768};
    UMenu::LayOut(m, &screen, nullptr, nullptr);
    DragSeen seen;
    UMenu::SetTrackRowCallback(m, &DragSeen::Track, &seen);
    UMenu::SetChooseRowCallback(m, &DragSeen::Choose, &seen);
    // y = 20 is in row 1, which is accepted and therefore highlighted. y = 40 is in row 2, which
    // is refused and must not be.
    SInputEvent drag = Mouse(UMenu::kEventDragEnter, 10, 20);   // row 1
    UMenu::HandleDrag(m, &drag);
    EXPECT_EQ(UListModel::GetFirstSelectedRow(m->rows), 1u);
    drag.kind = UMenu::kEventDragOver;
    drag.y = 40;   // row 2: refused
    UMenu::HandleDrag(m, &drag);
    EXPECT_NE(UListModel::GetFirstSelectedRow(m->rows), 2u);
    drag.kind = UMenu::kEventDragLeave;
    UMenu::HandleDrag(m, &drag);
    EXPECT_EQ(UListModel::GetSelectedCount(m->rows), 0u);
    // Enters again before dropping, because leaving has cleared the highlight and the drop goes to
    // the row under the pointer.
    drag.kind = UMenu::kEventDragEnter;
    drag.y = 20;
    UMenu::HandleDrag(m, &drag);
    drag.kind = UMenu::kEventDrop;
    UMenu::HandleDrag(m, &drag);
    EXPECT_EQ(seen.chosen, std::vector<u32>{1});
    EXPECT_FALSE(seen.tracked.empty());
    UMenu::Dispose(&m);
}

TEST_F(MenuWindowTest, TheThumbAndTheTrackOfTheBar) {
    SMenu* m = Numbered(100);
    SRect screen = {0, 0, 1024, 768};
    UMenu::LayOut(m, &screen, nullptr, nullptr);
    SThemeScrollInfo info{0, 0, 0, m->scrollMax, m->pageSize, m->contentHeight};
    SRect thumb, below;
    // 7 is the thumb and 6 the track below it, in the numbering the theme code uses for the parts.
    UThemeDraw::GetScrollBarPartRect(&m->scrollBar, &info, 7, &thumb);
    UThemeDraw::GetScrollBarPartRect(&m->scrollBar, &info, 6, &below);
    ASSERT_LT(thumb.top, thumb.bottom);
    const i32 x = (thumb.left + thumb.right) / 2;
    // The thumb follows the pointer and stays put when released.
    SInputEvent press = Mouse(kEventMouseDown, x, thumb.top + 2);
    UMenu::HandleMouse(m, &press);
    EXPECT_EQ(m->hotPart, 7);
    EXPECT_EQ(m->scrollValue, 0u);
    SInputEvent drag = Mouse(kEventMouseMove, x, thumb.top + 2 + 100);
    UMenu::HandleMouse(m, &drag);
    const u32 dragged = m->scrollValue;
    EXPECT_GT(dragged, 0u);
    const SPoint at = {x, thumb.top + 102};
    // Uses the menu's own grab distance, so the position expected is computed in the same way as
    // the one the drag produced.
    EXPECT_EQ(dragged, UThemeDraw::GetScrollValueAtPoint(&m->scrollBar, &info, &at, m->thumbGrab));
    SInputEvent release = Mouse(kEventMouseUp, drag.x, drag.y);
    UMenu::HandleMouse(m, &release);
    EXPECT_EQ(m->hotPart, 0);
    EXPECT_EQ(m->scrollValue, dragged);
    // The track below the thumb pages with the right button, and jumps there without it.
    UMenu::SetScrollValue(m, 0);
    // The right button moves by one page and repeats while held, hence the running timer, which
    // the release must stop.
    SInputEvent page = Mouse(kEventMouseDown, x, below.bottom - 2, kModRightButton, 2);
    UMenu::HandleMouse(m, &page);
    EXPECT_EQ(m->scrollValue, m->pageSize);
    EXPECT_NE(m->repeatTimer, nullptr);
    UMenu::HandleMouse(m, &release);
    EXPECT_EQ(m->repeatTimer, nullptr);
    UMenu::SetScrollValue(m, 0);
    // The left button brings the thumb to the pointer and holds it, so the part in use becomes 7
    // and the value lies beyond a single page.
    SInputEvent jump = Mouse(kEventMouseDown, x, below.bottom - 2);
    UMenu::HandleMouse(m, &jump);
    EXPECT_EQ(m->hotPart, 7);
    EXPECT_GT(m->scrollValue, m->pageSize);
    UMenu::HandleMouse(m, &release);
    // The wheel moves a row a step.
    UMenu::SetScrollValue(m, 160);
    SInputEvent wheel = Mouse(kEventWheel, x, 10);
    // -240 counts as two steps, each a row of 16 pixels: 160 + 32 = 192.
    wheel.wheelDelta = -240;
    UMenu::HandleMouse(m, &wheel);
    EXPECT_EQ(m->scrollValue, 192u);
    // Hovering the bar takes the highlight off the rows.
    SInputEvent row = Mouse(kEventMouseMove, 10, 20);
    UMenu::HandleMouse(m, &row);
    EXPECT_NE(UListModel::GetFirstSelectedRow(m->rows), kNoRow);
    SInputEvent bar = Mouse(kEventMouseMove, x, 20);
    UMenu::HandleMouse(m, &bar);
    EXPECT_EQ(UListModel::GetFirstSelectedRow(m->rows), kNoRow);
    UMenu::Dispose(&m);
}

TEST_F(MenuWindowTest, AnEmptyMenuIsFilledWithColour105) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    SRect screen = {0, 0, 1024, 768};
    i32 w = 0, h = 0;
    UMenu::LayOut(m, &screen, &w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 10);
    SImagePort* port = UImage::New(80, 10);
    const SRect all = {0, 0, 80, 10};
    // Starts with another colour, so a pixel that was not painted would be noticed.
    UImage::FillRectColor(port, &all, 0x01020300);
    UMenu::DrawContent(m, port, &all);
    for (i32 y = 0; y < 10; ++y)
        for (i32 x = 0; x < 80; ++x) ASSERT_EQ(UImage::GetPixel(port, x, y), UThemeDraw::GetThemeColor(105));
    UImage::Dispose(&port);
    UMenu::Dispose(&m);
}

// The rows tell the drawing which is first, last and highlighted (or has its submenu open).
TEST_F(MenuWindowTest, RowFlagsOfTheDrawing) {
    SMenu* m = Numbered(3);
    // Draws a row as the menu would; the lambda below draws it with the theme call and hand-picked
    // flags. Their pixels must match.
    auto drawn = [&](u32 row, u32 state) {
        SImagePort* port = UImage::New(120, 16);
        const SRect r = {0, 0, 120, 16};
        UImage::FillRectColor(port, &r, 0);
        UMenu::DrawRow(m, nullptr, row, state, port, &r, &r);
        std::vector<u32> px;
        for (i32 y = 0; y < 16; ++y)
            for (i32 x = 0; x < 120; ++x) px.push_back(UImage::GetPixel(port, x, y));
        UImage::Dispose(&port);
        return px;
    };
    auto direct = [&](u32 row, u32 extra) {
        SImagePort* port = UImage::New(120, 16);
        const SRect r = {0, 0, 120, 16};
        UImage::FillRectColor(port, &r, 0);
        SThemeMenuItemInfo info{};
        std::string t = "Item " + std::to_string(row);
        info.text = B(t.c_str());
        info.length = u32(t.size());
        info.flags = extra;
        UThemeDraw::DrawMenuItem(port, &r, &info);
        std::vector<u32> px;
        for (i32 y = 0; y < 16; ++y)
            for (i32 x = 0; x < 120; ++x) px.push_back(UImage::GetPixel(port, x, y));
        UImage::Dispose(&port);
        return px;
    };
    // 0x2000000 marks the first row, 0x4000000 the last and 0x1000000 a highlighted one. Row 1 of
    // three is neither first nor last and gets none of them.
    EXPECT_EQ(drawn(0, 0), direct(0, 0x2000000));
    EXPECT_EQ(drawn(1, 0), direct(1, 0));
    EXPECT_EQ(drawn(2, 0), direct(2, 0x4000000));
    EXPECT_EQ(drawn(1, kRowSelected), direct(1, 0x1000000));
    EXPECT_NE(drawn(1, kRowSelected), drawn(1, 0));
    // Set by hand, without a submenu: the row of an open submenu is drawn highlighted even when
    // its own state says otherwise.
    m->submenuItem = 1;
    EXPECT_EQ(drawn(1, 0), direct(1, 0x1000000));
    m->submenuItem = -1;
    UMenu::Dispose(&m);
}

namespace {
struct Provided {
    // The modifiers received with each request; the provider's other arguments are not needed.
    std::vector<u32> modifiers;
    static void Fill(void* context, SMenu*, u32, SMenu* submenu, u32 modifiers) {
        static_cast<Provided*>(context)->modifiers.push_back(modifiers);
        UMenu::AppendItemText(submenu, 1, B("Only"), 4, 0, 0, 0);
    }
};
}  // namespace

// The submenu provider's five parameters end with the modifiers of the press that opened it.
TEST_F(MenuX11Test, TheSubmenuProviderGetsThePressModifiers) {
    SMenu* m = NewMenu(2);
    UMenu::SetItemFlags(m, 0, kMenuItemSubmenu);
    Provided p;
    UMenu::SetSubmenuCallback(m, &Provided::Fill, &p);
    const SRect a = {300, 200, 300, 200};
    UMenu::PopUp(m, nullptr, &a, 0);
    ASSERT_TRUE(Shown(m));
    // Shift is pressed before the click and released after it, so the press itself carries the
    // modifier.
    Tool("mousemove " + RowPoint(m, 0) + " keydown shift click 1 keyup shift");
    ASSERT_TRUE(Until([&] { return m->submenu != nullptr; }));
    ASSERT_EQ(p.modifiers.size(), 1u);
    EXPECT_EQ(p.modifiers[0] & kModShift, u32(kModShift));
    EXPECT_EQ(UMenu::GetItemCount(m->submenu), 1u);
    // The submenu takes over the parent's handler and context, so its choices arrive at the same
    // place, but it starts with no flags of its own.
    EXPECT_EQ(m->submenu->handler, m->handler);
    EXPECT_EQ(m->submenu->handlerContext, m->handlerContext);
    EXPECT_EQ(UMenu::GetFlags(m->submenu), 0u);
    // Removing the item closes its submenu.
    UMenu::RemoveItem(m, 0);
    EXPECT_EQ(m->submenu, nullptr);
    EXPECT_EQ(m->submenuItem, -1);
}
