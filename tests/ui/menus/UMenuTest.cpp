#include <gtest/gtest.h>

#include <cstring>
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
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ErrorCode.h"

namespace {

const u8* B(const char* s) { return reinterpret_cast<const u8*>(s); }
u32 L(const char* s) { return u32(std::strlen(s)); }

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
    std::vector<SViewMessage> messages;
    u32 changes = 0;
    std::vector<std::pair<u32, bool>> notices;   // modifiers, opening
};

void Record(void* context, SViewMessage* message) { static_cast<Recorder*>(context)->messages.push_back(*message); }
void CountChange(void* context) { ++static_cast<Recorder*>(context)->changes; }

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        UMenu::InstallMenuOps();
        before_ = Blocks();
    }
    void TearDown() override { EXPECT_EQ(Blocks(), before_) << "blocks leaked"; }
    u32 before_ = 0;
};

// ---- index bookkeeping ------------------------------------------------------------------------

TEST_F(MenuTest, IndexBookkeepingFollowsTheItems) {
    enum Op { Insert, Remove, Move, RemoveAll, Sort };
    struct Case {
        const char* what;
        Op op;
        u32 a, b, c;               // insert: at; remove: index; move: from, count, to; sort: first, count
        i32 selected, submenu;     // before (items "0".."5": "e d c b a f" for sorts)
        i32 selectedAfter, submenuAfter;
        u32 changes;               // change callbacks of a choice menu
        bool submenuDisposed;
    };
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
        SMenu* m = UMenu::New(nullptr, nullptr, kMenuChoice);
        const char* sorted[] = {"e", "d", "c", "b", "a", "f"};
        for (u32 i = 0; i < 6; ++i) {
            std::string t = c.op == Sort ? sorted[i] : std::to_string(i);
            UMenu::AppendItemText(m, 0, B(t.c_str()), u32(t.size()), 0, i, 0);
        }
        if (c.selected >= 0) UMenu::SetSelection(m, u32(c.selected));
        if (c.submenu >= 0) {
            m->submenu = UMenu::New(nullptr, nullptr, 0);
            m->submenuItem = c.submenu;
        }
        std::string selectedText = c.selected >= 0 ? Text(m, u32(c.selected)) : "";
        std::string submenuText = c.submenu >= 0 ? Text(m, u32(c.submenu)) : "";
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
        EXPECT_EQ(m->submenu == nullptr, c.submenuDisposed || c.submenu < 0);
        if (c.selectedAfter >= 0) {
            EXPECT_EQ(Text(m, u32(c.selectedAfter)), selectedText);
            EXPECT_TRUE(UMenu::IsItemChecked(m, u32(c.selectedAfter)));
        }
        if (c.submenuAfter >= 0) {
            EXPECT_EQ(Text(m, u32(c.submenuAfter)), submenuText);
        }
        EXPECT_EQ(m->widthCache, UMenu::kWidthStale);
        UMenu::Dispose(&m);
        EXPECT_EQ(m, nullptr);
    }
}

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
    SMenu* m = UMenu::New(&Record, nullptr, kMenuTallRows);
    EXPECT_EQ(m->magic, kMenuMagic);
    EXPECT_EQ(m->itemHeight, 18);
    EXPECT_EQ(UMenu::GetSelection(m), -1);
    EXPECT_EQ(m->submenuItem, -1);
    EXPECT_EQ(m->widthCache, UMenu::kWidthStale);
    UMenu::SetFlags(m, 0);
    EXPECT_EQ(m->itemHeight, 16);
    EXPECT_EQ(m->layoutStale, 1);

    EXPECT_EQ(Add(m, "One", 0xFF123456, 7, 'o', 100), 0u);
    EXPECT_EQ(UMenu::GetItemFlags(m, 0), 0x123456u);   // 24 bits kept
    EXPECT_EQ(UMenu::AppendSeparator(m), 1u);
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
    const u32 kMissing = 0x1000c;
    // Setters and the two getters that raise.
    struct Raise {
        const char* what;
        void (*call)(SMenu*);
    };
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
    EXPECT_EQ(UMenu::FindItemByText(m, B("onl"), 3), u32(-1));
    EXPECT_EQ(UMenu::FindItemByText(m, B("only"), 4), 0u);
    UMenu::SetItemValues(m, 0, 1, 9);
    EXPECT_EQ(UMenu::GetItemValue(m, 0), 9u);
    UMenu::SetItemValues(m, 1, 0, 9);   // an empty run at the end is inside
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, StaleMenusRaiseExceptWhereIgnored) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    SMenu copy = *m;
    copy.magic = 0;
    copy.nextLive = nullptr;
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::GetItemCount(&copy); }), 0x10019u);
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::GetItemCount(nullptr); }), 0x10019u);
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::AppendSeparator(nullptr); }), 0x10019u);
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::SetSelection(&copy, 0); }), 0x10019u);
    EXPECT_FALSE(UMenu::RemoveItem(&copy, 0));
    UMenu::RemoveAllItems(nullptr);
    UMenu::RemoveAllItems(&copy);
    EXPECT_EQ(UMenu::GetPopUpWindow(nullptr), nullptr);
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
    EXPECT_TRUE(UMenu::CheckItem(m, 1, true));
    EXPECT_FALSE(UMenu::CheckItem(m, 1, true));
    EXPECT_TRUE(UMenu::CheckOnlyItem(m, 2));
    EXPECT_FALSE(UMenu::IsItemChecked(m, 1));
    EXPECT_FALSE(UMenu::CheckOnlyItem(m, 2));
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
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    Add(m, "a", kMenuItemDisabled);
    Add(m, "b");
    UMenu::AppendSeparator(m);
    Add(m, "d");
    Add(m, "e", kMenuItemDisabled);
    struct Case { bool next; u32 from; bool found; u32 to; };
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
    rec.changes = 0;
    EXPECT_TRUE(UMenu::SetSelection(m, 2));
    EXPECT_EQ(rec.changes, 1u);
    EXPECT_TRUE(UMenu::IsItemChecked(m, 2));
    EXPECT_FALSE(UMenu::SetSelection(m, 2));   // already selected: nothing called
    EXPECT_EQ(rec.changes, 1u);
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
    UMenu::SetTitleText(m, nullptr, 0);
    EXPECT_EQ(m->title, nullptr);
    EXPECT_EQ(rec.changes, 1u);
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, TextsAreCutOnACharacterBoundary) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    // 254 ASCII bytes and a two-byte character: 256 bytes, cut to 254, not inside the character.
    std::string t(254, 'a');
    t += "\xC3\xA9";
    UMenu::AppendItemText(m, 0, B(t.c_str()), u32(t.size()), 0, 0, 0);
    EXPECT_EQ(UMenu::GetItemTextLength(m, 0), 254);
    std::string u(300, 'b');
    UMenu::SetItemText(m, 0, B(u.c_str()), u32(u.size()));
    EXPECT_EQ(UMenu::GetItemTextLength(m, 0), 255);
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
    SMenu* m = UMenu::New(nullptr, nullptr, 0);
    Add(m, "none");                                   // 0: no key
    Add(m, "plain k", 0, 0, 'K');                     // 1: any modifiers
    Add(m, "hot t", kModHotKey, 0, 'T');              // 2: needs HotKey
    Add(m, "hot shift s", kModHotKey | kModShift, 0, 's');   // 3
    Add(m, "F1", kMenuItemKeyCode, 0, u16(kKeyF1));   // 4: a key code
    Add(m, "alt F1", kMenuItemKeyCode | kModAlt, 0, u16(kKeyF1));   // 5 never found before 4
    Add(m, "semicolon", 0, 0, ';');                   // 6
    struct Case { const char* what; u32 keyCode; u32 modifiers; u32 found; };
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
    struct Case {
        const char* what;
        u32 menuFlags, itemFlags;
        bool sends;
        i32 selectedAfter;
        bool checkedAfter;
    };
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
    m = UMenu::New(&DisposeFromHandler, &m, kMenuChoice | kMenuToggle);
    Add(m, "a");
    UMenu::ChooseItem(m, 0, 0);
    EXPECT_EQ(m, nullptr);

    // A change callback that disposes a choice menu stops the choice before the handler.
    struct Both {
        SMenu* menu;
        Recorder rec;
    } both{};
    both.menu = UMenu::New(&Record, &both.rec, kMenuChoice);
    Add(both.menu, "a");
    UMenu::SetChangeCallback(both.menu, [](void* c) { UMenu::Dispose(&static_cast<Both*>(c)->menu); }, &both);
    UMenu::ChooseItem(both.menu, 0, 0);
    EXPECT_EQ(both.menu, nullptr);
    EXPECT_TRUE(both.rec.messages.empty());
}

// ---- "%MNU" -----------------------------------------------------------------------------------

std::vector<u8> Flat(SMenu* m) {
    std::vector<u8> out(UMenu::GetFlatSize(m));
    EXPECT_EQ(UMenu::Flatten(m, out.data(), u32(out.size())), out.size());
    return out;
}

TEST_F(MenuTest, FlatSizes) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0x2);
    EXPECT_EQ(UMenu::GetFlatSize(m), 40u);
    std::vector<u8> empty = Flat(m);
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
    EXPECT_EQ(UMenu::GetFlatSize(m), 108u);   // 48 + 60
    UMenu::SetTitleText(m, B("Tite"), 4);
    EXPECT_EQ(UMenu::GetFlatSize(m), 44u + 60u);
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, FlattenWritesTheRecordLayout) {
    SMenu* m = UMenu::New(nullptr, nullptr, 0x9);
    UMenu::AppendItemText(m, 0x01020304, B("Hi"), 2, 0x7A1234, 0x0A0B0C0D, 0x0E0F);
    UMenu::SetItemIcon(m, 0, 0x55);
    SMenuItem* item = reinterpret_cast<SMenuItem*>(m->items.data[0]);
    item->extra1 = 0xE1;
    item->extra2 = 0xE2;
    std::vector<u8> f = Flat(m);
    ASSERT_EQ(f.size(), 40u + 60u);
    const u8* r = f.data() + 40;
    EXPECT_EQ(UWire::GetU32(r), 0x01020304u);
    EXPECT_EQ(UWire::GetU32(r + 4), 0x0A0B0C0Du);
    EXPECT_EQ(r[8], 0);
    EXPECT_EQ(r[9], 0x7A | 0x10);
    EXPECT_EQ(UWire::GetU32(r + 12), 0x55u);
    EXPECT_EQ(UWire::GetU16(r + 24), 0x0E0F);
    EXPECT_EQ(UWire::GetU16(r + 26), 0x1234);
    EXPECT_EQ(r[33], 0xE1);
    EXPECT_EQ(r[34], 0);
    EXPECT_EQ(r[35], 0xE2);
    EXPECT_EQ(r[52], 2);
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
    for (u32 capacity : {0u, 39u, 99u, 100u, 159u}) {
        SCOPED_TRACE(capacity);
        std::vector<u8> buf(size + 8, 0xEE);
        EXPECT_EQ(ErrorCodeOf([&] { UMenu::Flatten(m, buf.data(), capacity); }), 0x1001au);
        for (u32 k = capacity; k < buf.size(); ++k) ASSERT_EQ(buf[k], 0xEE) << "written past the capacity at " << k;
        // Whole records only: the last one that fitted ends at 40 + 60 × n.
        u32 whole = capacity < 40 ? 0 : 40 + (capacity - 40) / 60 * 60;
        for (u32 k = whole; k < capacity; ++k) ASSERT_EQ(buf[k], 0xEE) << "a partial record at " << k;
    }
    u32 written = 0;
    u8* block = UMenu::NewFlat(m, &written);
    EXPECT_EQ(written, size);
    UMemory::Free(&block);
    UMenu::Dispose(&m);
}

// A menu block built by hand, for the reader's checks.
struct FlatBuilder {
    std::vector<u8> bytes;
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
        bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
    }
    void Put32(u32 v) {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(u8(v >> s));
    }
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
        bytes.resize(start + 52, 0);
        bytes.push_back(u8(text.size()));
        bytes.push_back(u8(sub.size()));
        bytes.push_back(u8(third.size()));
        bytes.push_back(0);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.insert(bytes.end(), sub.begin(), sub.end());
        bytes.insert(bytes.end(), third.begin(), third.end());
        bytes.resize(start + ((56 + text.size() + sub.size() + third.size() + 3) & ~size_t(3)), 0);
    }
};

TEST_F(MenuTest, UnflattenReadsAndChecks) {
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
    EXPECT_EQ(first->flags, 0x060020u);
    EXPECT_EQ(first->shortcutKey, 'x');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first->subtext.text), first->subtext.len), "sub");
    EXPECT_EQ(m->layoutStale, 1);
    // The subtext is read but never written back: the flat form has b = 0.
    std::vector<u8> again = Flat(m);
    EXPECT_EQ(again[40 + 53], 0);
    EXPECT_EQ(again.size(), 44u + 64u + 64u);
    UMenu::Dispose(&m);

    struct Case { const char* what; std::vector<u8> bytes; u32 error; };
    std::vector<Case> cases;
    FlatBuilder ok(0, 0xFFFFFFFF, 1, "T");
    ok.Item(1, "abc");
    cases.push_back({"short of the header", std::vector<u8>(ok.bytes.begin(), ok.bytes.begin() + 39), 0x1000a});
    std::vector<u8> foreign = ok.bytes;
    foreign[0] = 'X';
    cases.push_back({"foreign magic", foreign, 0x10009});
    cases.push_back({"version 2", FlatBuilder(0, 0, 0, "", "", 2).bytes, 0x10008});
    std::vector<u8> shortTitle(ok.bytes.begin(), ok.bytes.begin() + 40);
    cases.push_back({"title past the end", shortTitle, 0x1000a});
    cases.push_back({"record head cut", std::vector<u8>(ok.bytes.begin(), ok.bytes.begin() + 44 + 55), 0x1000a});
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
    FlatBuilder f(0, 0xFFFFFFFF, 2000);
    for (u32 i = 0; i < 2000; ++i) f.Item(i, "i" + std::to_string(i));
    SMenu* m = UMenu::Unflatten(f.bytes.data(), u32(f.bytes.size()));
    EXPECT_EQ(UMenu::GetItemCount(m), 2000u);
    EXPECT_EQ(Text(m, 1999), "i1999");
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, AStoredSelectionThatNamesNoItemReadsAsNone) {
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
        UMenu::InsertSeparator(m, 0);
        EXPECT_EQ(UMenu::GetSelection(m), -1);
        UMenu::Dispose(&m);
    }
}

TEST_F(MenuTest, InsertItemsFromData) {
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
    std::mt19937 rng(20);
    for (int round = 0; round < 200; ++round) {
        SMenu* m = UMenu::New(nullptr, nullptr, rng() & 0xF);
        u32 count = rng() % 40;
        std::string title(rng() % 3 ? rng() % 256 : 0, 't');
        for (char& ch : title) ch = char('A' + rng() % 26);
        if (!title.empty()) UMenu::SetTitleText(m, B(title.c_str()), u32(title.size()));
        for (u32 i = 0; i < count; ++i) {
            std::string t(rng() % 256, ' ');
            for (char& ch : t) ch = char(' ' + rng() % 95);
            UMenu::AppendItemText(m, rng(), B(t.c_str()), u32(t.size()), rng() & 0x7FFFFF, rng(), u16(rng()));
            SMenuItem* item = reinterpret_cast<SMenuItem*>(m->items.data[i]);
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
            ASSERT_EQ(std::memcmp(a, b, offsetof(SMenuItem, subtext)), 0) << "item " << i;
        }
        EXPECT_EQ(Flat(back), f);
        UMenu::Dispose(&back);
        UMenu::Dispose(&m);
    }
}

TEST_F(MenuTest, APartlyReadMenuIsDisposed) {
    FlatBuilder f(0, 0, 3, "title");
    f.Item(1, "a");
    f.Item(2, "b");
    std::vector<u8> cut(f.bytes.begin(), f.bytes.end());
    EXPECT_EQ(ErrorCodeOf([&] { UMenu::Unflatten(cut.data(), u32(cut.size())); }), 0x1000au);
    // The fixture checks that no block is left behind.
}

// ---- the ten MENU resources -------------------------------------------------------------------

struct ResourceMenu {
    const char* id;
    u32 size, flags, count;
};
constexpr ResourceMenu kResourceMenus[] = {
    {"absk", 176, 0x9, 2},  {"gcnk", 108, 0x9, 1},  {"klik", 368, 0x9, 5},  {"trkk", 444, 0x9, 6},
    {"maan", 1024, 0x9, 15}, {"svrk", 1944, 0x9, 27}, {"flod", 500, 0x2, 7}, {"host", 368, 0x2, 5},
    {"fikn", 360, 0x2, 5},  {"fakp", 1736, 0x4, 23},
};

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
        EXPECT_EQ(UMenu::InsertItemsFromResource(into, u32(-1), Id(r.id), &count), 0u);
        EXPECT_EQ(count, r.count);
        UMenu::Dispose(&into);
        UMenu::Dispose(&m);
    }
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
    const u32 kValues[] = {40, 0x2B, 0x2C, 0x34, 0x35};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(UMenu::GetItemValue(m, i), kValues[i]);
        bool picture = false;
        EXPECT_EQ(UMenu::GetItemIcon(m, i, &picture), kValues[i]);
        EXPECT_TRUE(picture);
    }
    EXPECT_EQ(Text(m, 0), "Normal");
    UMenu::ChooseItem(m, 0, 0);
    EXPECT_EQ(UMenu::GetSelectedValue(m), 40u);
    UMenu::Dispose(&m);
}

// ---- the menu operations the lower layers use --------------------------------------------------

TEST_F(MenuTest, PathItemsGoInLastFirst) {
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
    UFlatStrings::AddItemsToMenu(list, at, m, true);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"Docs", "Root"}));
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, FontSizeMenusFillTheRealMenu) {
    SMenu* m = UMenu::New(nullptr, nullptr, kMenuChoice);
    UBuiltinFont::FillSizeMenu(m, UBuiltinFont::HollowTide(), nullptr, 15);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"12", "15"}));
    EXPECT_EQ(UMenu::GetSelection(m), 1);
    EXPECT_EQ(UMenu::GetSelectedValue(m), 15u);
    UMenu::Dispose(&m);
}

TEST_F(MenuTest, SoundDeviceMenusShowNoDevices) {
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
    UThemeDraw::FillLabelColorMenu(m, 3, 3);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"None", "", "Label 1", "Label 2", "Label 3"}));
    EXPECT_TRUE(UMenu::IsSeparator(m, 1));
    EXPECT_EQ(UMenu::GetSelection(m), 4);
    EXPECT_EQ(UMenu::GetSelectedValue(m), 3u);
    for (u32 i = 1; i <= 3; ++i) {
        EXPECT_EQ(UMenu::GetItemValue(m, i + 1), i);
        EXPECT_EQ(UMenu::GetItemFlags(m, i + 1) & ~kMenuItemChecked, u32(kMenuItemIconColor));
        bool picture = true;
        EXPECT_EQ(UMenu::GetItemIcon(m, i + 1, &picture), UThemeDraw::GetThemeColor(183 + i));
        EXPECT_FALSE(picture);
    }
    UMenu::Dispose(&m);
    struct Case { u32 current, flags, count; i32 selected; };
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
