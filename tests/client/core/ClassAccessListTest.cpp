/*
 * Drives the class access list with a small access scheme and a recording owner kind, calling its
 * menu, notify, draw and mouse handlers directly rather than through real input. The fixture's
 * Make builds the view, SetAccessListClasses then gives it rows, and the kind supplies each row's
 * text, menu and reaction to a choice. With the level kind, access lives in bit maps, one map per
 * right and one bit per class. The owner kind puts one row before the classes, so row r stands for
 * class r - 1. Its callbacks write to static lists that TearDown clears.
 */
#include "client/core/ClassAccessList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/core/AccountClasses.h"
#include "client/core/ClientListRows.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UListModel.h"
#include "ui/view/ViewTestSupport.h"

namespace {

using ZqwViewTest::Host;
using ZqwViewTest::Mouse;

// Each level's number is a mask over the named rights: 3 is bits 0 and 1, so Read and Send. The
// names carry their own separator, and the list drops the last one when it joins them.
constexpr SAccessScheme kChat = {
    3, {"Read, ", "Send, ", "Set Topic, "}, 4,
    {{"No Access", 0}, {"Read Only", 1}, {"Read & Send", 3}, {"Read, Send, & Set Topic", 7}}};

// Every class gets its own colour, red falling and blue rising with the index, so a swatch pixel
// can be traced to one class.
std::vector<SAccountClass> Classes(u32 n) {
    std::vector<SAccountClass> classes(n);
    for (u32 i = 0; i < n; ++i) {
        const std::string name = "Class " + std::to_string(i);
        classes[i].name.len = u8(name.size());
        std::memcpy(classes[i].name.text, name.data(), name.size());
        classes[i].color = UColor::Make(u8(200 - i), 40, u8(i));
    }
    return classes;
}

std::string Menu(SMenu* menu, u32 i) {
    u8 text[256];
    return std::string(reinterpret_cast<char*>(text), UMenu::GetItemText(menu, i, text, sizeof text));
}

// Static because the kind's callbacks are plain functions and cannot capture a fixture.
struct Recorded {
    static inline std::vector<u32> rows, choices;
};
// An owner kind as folder access uses it: the owner row first, at most 32 classes.
void FormatOwnerKind(SView*, u32 row, SPString* out) {
    out->len = u8(std::snprintf(reinterpret_cast<char*>(out->text), 255, "row %u", row));
}
void BuildOwnerKindMenu(SView*, u32 row, SMenu* menu) {
    Recorded::rows.push_back(row);
    UMenu::AppendItemText(menu, 0, reinterpret_cast<const u8*>("x"), 1, 0, 100 + row, 0);
}
bool ChooseOwnerKind(SView*, u32 row, u32, u32 value) {
    // Packs row and value into one number: row 2 with value 7 is stored as 2007.
    Recorded::choices.push_back(row * 1000 + value);
    return true;
}
constexpr SClassAccessKind kOwnerKind = {1, 32, &FormatOwnerKind, &BuildOwnerKindMenu, &ChooseOwnerKind};

struct AccessList : ::testing::Test {
    Host host;
    SView* view = nullptr;
    // Forty classes exceed the 32 that the maps and the owner kind can hold, so both limits are
    // reached. The view hands back pointers into this vector, so it must not be resized while the
    // view uses it.
    std::vector<SAccountClass> classes = Classes(40);
    void Make(const SClassAccessKind* kind, const SAccessScheme* scheme) {
        const SRect r = {0, 0, 400, 300};
        view = NewClassAccessList(0, host.view(), &r, kViewOptVisible, 180, kind, scheme);
    }
    void TearDown() override {
        // The list's own parts go first, while the view still exists; DisposeView then releases
        // the view itself.
        if (view) UColumnListView::Dispose(view);
        UView::DisposeView(&view);
        Recorded::rows.clear();
        Recorded::choices.clear();
    }
    SListModel* List() { return UListView::ListOf(view); }
    // Builds the message the list sends when a menu item is picked: the row travels in word5, the
    // item's position and value in their own fields.
    SViewMessage Choice(u32 row, u32 index, u32 value) {
        SViewMessage m = {};
        m.code = ListCode::MenuCommand;
        m.word5 = row;
        m.itemIndex = index;
        m.itemValue = value;
        return m;
    }
    // Asks the kind's formatter for the text, so access can be checked without drawing.
    std::string Access(u32 row) {
        SPString s;
        ClassAccessListOf(view)->kind->format(view, row, &s);
        return std::string(reinterpret_cast<char*>(s.text), s.len);
    }
};

TEST_F(AccessList, LevelKindOneRowPerClassAndInvalidFrom32) {
    Make(&kAccessLevelKind, &kChat);
    EXPECT_EQ(view->viewClass, UColumnListView::GetClass());
    EXPECT_FALSE(AccessListHasClasses(view));
    EXPECT_EQ(UListModel::GetRowCount(List()), 0u);
    SetAccessListClasses(view, classes.data(), 40);
    EXPECT_TRUE(AccessListHasClasses(view));
    EXPECT_EQ(UListModel::GetRowCount(List()), 40u);
    EXPECT_EQ(UListModel::GetRowHeight(List()), kClassAccessRowHeight);
    EXPECT_EQ(GetAccessListClass(view, 39), &classes[39]);
    EXPECT_EQ(GetAccessListClass(view, 40), nullptr);
    EXPECT_EQ(Access(0), "(No Access)");
    // The row exists, but class 32 is past the last bit of a map (0..31), so it has no access to
    // show.
    EXPECT_EQ(Access(32), "Invalid!");
    // Fewer classes later: fewer rows; none at all: an empty list that may not be saved.
    SetAccessListClasses(view, classes.data(), 4);
    EXPECT_EQ(UListModel::GetRowCount(List()), 4u);
    SetAccessListClasses(view, nullptr, 0);
    EXPECT_FALSE(AccessListHasClasses(view));
    EXPECT_EQ(UListModel::GetRowCount(List()), 0u);
}

TEST_F(AccessList, LevelMenuChecksTheLevelAndAChoiceSetsTheMapsOfThatClassOnly) {
    Make(&kAccessLevelKind, &kChat);
    SetAccessListClasses(view, classes.data(), 40);
    SClassAccessMap* maps = ClassAccessMapsOf(view);
    // Bit 5 in maps 0 and 1 gives class 5 the mask 1 + 2 = 3, which is the level at index 2, the
    // one item expected to be checked.
    SetMapBit(maps[0].bytes, 5, true);
    SetMapBit(maps[1].bytes, 5, true);
    SMenu* menu = UMenu::New(nullptr, nullptr, 0);
    BuildClassAccessMenu(view, nullptr, 5, menu, nullptr);
    ASSERT_EQ(UMenu::GetItemCount(menu), 4u);
    EXPECT_EQ(Menu(menu, 3), "Read, Send, & Set Topic");
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(UMenu::IsItemChecked(menu, i), i == 2) << i;
    UMenu::Dispose(&menu);

    // The choice names a level by position, not by mask: level 3 has mask 7 and sets all three
    // rights, where a mask of 3 would leave out Set Topic.
    SViewMessage choose = Choice(5, 3, 3);
    HandleClassAccessNotify(view, &choose);
    EXPECT_EQ(Access(5), "Read, Send, Set Topic");
    EXPECT_EQ(Access(4), "(No Access)");
    SClassAccessMap before[kMaxAccessMaps];
    std::memcpy(before, maps, sizeof before);
    choose = Choice(35, 3, 3);   // a class the maps cannot hold: ignored
    HandleClassAccessNotify(view, &choose);
    EXPECT_EQ(std::memcmp(before, maps, sizeof before), 0);
    // Level 0 has mask 0, so choosing it must clear the bits set before, not merely add none.
    choose = Choice(5, 0, 0);
    HandleClassAccessNotify(view, &choose);
    EXPECT_EQ(Access(5), "(No Access)");
    // Other list messages go on to the window.
    host.messages.clear();
    SViewMessage other = {};
    other.code = ListCode::SelectionChanged;
    HandleClassAccessNotify(view, &other);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].code, ListCode::SelectionChanged);
    EXPECT_EQ(host.messages[0].sender, uptr(view));
}

TEST_F(AccessList, OwnerKindAddsTheOwnerRowAndHoldsAtItsMaximum) {
    Make(&kOwnerKind, nullptr);
    SetAccessListClasses(view, classes.data(), 40);
    EXPECT_EQ(UListModel::GetRowCount(List()), 33u);   // the owner and classes 0..31
    EXPECT_EQ(GetAccessListClass(view, 0), nullptr);
    EXPECT_EQ(GetAccessListClass(view, 1), &classes[0]);
    EXPECT_EQ(GetAccessListClass(view, 32), &classes[31]);
    // Without classes the owner row goes too: the count is 0, not 1.
    SetAccessListClasses(view, classes.data(), 0);
    EXPECT_EQ(UListModel::GetRowCount(List()), 0u);
    SetAccessListClasses(view, classes.data(), 2);
    EXPECT_EQ(UListModel::GetRowCount(List()), 3u);
    SMenu* menu = UMenu::New(nullptr, nullptr, 0);
    BuildClassAccessMenu(view, nullptr, 0, menu, nullptr);
    BuildClassAccessMenu(view, nullptr, kNoRow, menu, nullptr);   // no row: no menu
    BuildClassAccessMenu(view, nullptr, 3, menu, nullptr);        // past the rows
    // Only row 0 reached the kind's builder; with two classes the valid rows are 0 to 2.
    EXPECT_EQ(Recorded::rows, std::vector<u32>{0});
    UMenu::Dispose(&menu);
    // Row 2 is the last one, class 1, and its choice arrives; row 3 below is dropped before the
    // kind sees it.
    SViewMessage choose = Choice(2, 0, 7);
    HandleClassAccessNotify(view, &choose);
    choose = Choice(3, 0, 7);
    HandleClassAccessNotify(view, &choose);
    EXPECT_EQ(Recorded::choices, std::vector<u32>{2007});
}

TEST_F(AccessList, RowsShowTheOwnerOrTheClassSwatchAndName) {
    Make(&kOwnerKind, nullptr);
    SetAccessListClasses(view, classes.data(), 2);
    // Left and right edge of each column: names in 0..190, access text in 190..400.
    const i32 edges[] = {0, 190, 190, 400};
    ClassAccessListOf(view)->columns.columnXTable = edges;
    auto draw = [&](u32 row) {
        SImagePort* port = UImage::New(400, 18);
        // A background unlike any class colour, so swatch pixels counted later were drawn by the
        // row.
        UImage::FillAll(port, UColor::Make(1, 2, 3));
        const SRect r = {0, 0, 400, 18};
        DrawClassAccessRow(view, nullptr, row, 0, port, &r, &r);
        return port;
    };
    // Counts pixels of one colour in columns from..to - 1 over the full 18 pixel height.
    auto count = [](SImagePort* p, i32 from, i32 to, SColor c) {
        u32 n = 0;
        for (i32 y = 0; y < 18; ++y)
            for (i32 x = from; x < to; ++x) n += UImage::GetPixel(p, x, y) == c;
        return n;
    };
    const SColor text = UThemeDraw::GetThemeColor(kRowTextColor);
    SImagePort* owner = draw(0);
    EXPECT_EQ(count(owner, 1, 8, classes[0].color), 0u);
    EXPECT_GT(count(owner, 13, 190, text), 0u);
    EXPECT_EQ(count(owner, 2, 13, text), 0u);   // "[Owner]" stands where the names do
    EXPECT_GT(count(owner, 196, 400, text), 0u);
    SImagePort* first = draw(1);
    // 18 lines less the grid line leave 17, and x runs from 1 to 7, so 119 pixels.
    EXPECT_EQ(count(first, 1, 8, classes[0].color), 17u * 7);   // under the top grid line, 7 wide
    EXPECT_EQ(count(first, 8, 13, classes[0].color), 0u);
    EXPECT_GT(count(first, 13, 190, text), 0u);
    UImage::Dispose(&owner);
    UImage::Dispose(&first);
}

TEST_F(AccessList, OnlyContentPressesBecomeContextClicksAndOtherViewsAreRefused) {
    Make(&kAccessLevelKind, &kChat);
    SInputEvent header = Mouse(kEventMouseDown, 10, 5);
    HandleClassAccessMouse(view, kPartTopHeader, kEventMouseDown, &header);
    EXPECT_EQ(header.modifiers & kModRightButton, 0u);
    SInputEvent up = Mouse(kEventMouseUp, 10, 5);
    HandleClassAccessMouse(view, kPartContent, kEventMouseUp, &up);
    EXPECT_EQ(up.modifiers & kModRightButton, 0u);
    SInputEvent press = Mouse(kEventMouseDown, 10, 500);   // below the rows: no menu opens
    HandleClassAccessMouse(view, kPartContent, kEventMouseDown, &press);
    // The handler changes the event in place: a plain press on the content now carries the right
    // button flag, while the header press and the release above kept theirs clear.
    EXPECT_NE(press.modifiers & kModRightButton, 0u);

    Host other;
    const SRect r = {0, 0, 100, 100};
    // A genuine list view, but not one made by NewClassAccessList, so the refusal has to come from
    // a check narrower than being a list.
    SView* plain = UView::NewListView(0, other.view(), &r, 0, 0, 0, 0);
    EXPECT_EQ(ErrorCodeOf([&] { ClassAccessListOf(plain); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorCodeOf([&] { SetAccessListClasses(plain, nullptr, 0); }), ErrCode::InvalidObject);
    UListView::Dispose(plain);
    UView::DisposeView(&plain);
}

}  // namespace
