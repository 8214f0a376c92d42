/*
 * Checks a button bar from outside: how it lays items out in rows, which item is current, how it
 * answers the mouse, its item menu, and how it undoes an insert that fails. The BarTest fixture
 * gives each test a new bar of 400 by 32 and points its invalidate, height and current-changed
 * callbacks at one Log. A test acts on the bar, then reads the Log, the public getters or the
 * bar's record directly. Since the Log keeps growing, tests clear the list they are about to check
 * before the step that matters.
 */
#include "ui/models/UButtonBar.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/TestPng.h"
#include "core/UError.h"
#include "core/UText.h"
#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "support/UiTestSupport.h"

namespace {

using ZqwUiTest::Raised;

// The string must fit both the one-byte length and the text array, as neither is checked here.
SPString P(const std::string& s) {
    SPString p = {};
    p.len = u8(s.size());
    std::memcpy(p.text, s.data(), s.size());
    return p;
}

u32 Width(const std::string& s) { return UFontDesc::MeasureText(0, reinterpret_cast<const u8*>(s.data()), u32(s.size())); }

// A title exactly px pixels wide in the default font, from glyph widths summed as coins are.
std::string TitleOf(u32 px) {
    // from[n] is the last character of some string n pixels wide, 0 for the empty string at the
    // start, and -1 where no string has that width.
    std::vector<int> from(px + 1, -1);
    from[0] = 0;
    for (u32 at = 0; at < px; ++at) {
        // Widths are visited in rising order and each glyph adds at least one pixel, so from[at]
        // is final by the time it is read.
        if (from[at] < 0) continue;
        // The step jumps from 9 to 33 and then runs up to 126, so the space and the other control
        // characters are left out.
        for (int ch = 9; ch < 127; ch = ch == 9 ? 33 : ch + 1) {   // a tab is wider than the letters
            const char g = char(ch);
            const u32 w = Width(std::string(1, g));
            // A glyph of no width would lead back to the same place, and at + w <= px keeps the
            // index inside the vector. The first character to reach a width is kept.
            if (w && at + w <= px && from[at + w] < 0) from[at + w] = ch;
        }
    }
    std::string s;
    // Walks back from px, taking off the width of each stored character. If px was never reached,
    // from[px] is -1 and the result is empty, so a caller has to measure the title before relying
    // on it.
    for (u32 at = px; at > 0 && from[at] > 0; at -= Width(std::string(1, char(from[at])))) s += char(from[at]);
    return s;
}

// Rects are compared as text, so a failed check prints all four edges.
std::string Str(const SRect& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

// What the callbacks were given, in the order of the calls, with switches that change how they
// behave: menuItems is the number of entries OnBuild appends, and the throw flags make a report
// end in an Aborted error.
struct Log {
    std::vector<SRect> invalid;
    std::vector<u32> heights;
    std::vector<std::array<u32, 3>> current;
    std::vector<u32> menuIds;
    std::vector<SViewMessage> notes;
    int menuItems = 1;
    bool throwOnHeight = false;
    bool throwOnInvalidate = false;
};

// The rect is recorded before the throw, so a report that fails still shows in the log. OnHeight
// keeps the same order.
void OnInvalidate(void* c, const SRect* r) {
    auto* l = static_cast<Log*>(c);
    l->invalid.push_back(*r);
    if (l->throwOnInvalidate) UError::Throw(ErrCode::Aborted);
}
void OnHeight(void* c, u32 h) {
    auto* l = static_cast<Log*>(c);
    l->heights.push_back(h);
    if (l->throwOnHeight) UError::Throw(ErrCode::Aborted);
}
void OnCurrent(void* c, u32 o, u32 n, u8 byUser) { static_cast<Log*>(c)->current.push_back({o, n, byUser}); }
// No test checks these values; TheItemMenu only depends on the callback being set.
void OnOrigin(void*, i32* dx, i32* dy) {
    *dx = 200;
    *dy = 300;
}
// Entry i carries 40 + i and 7 + i. TheItemMenu finds the pair for entry 0 again in the
// notification, as command 40 and itemValue 7.
void OnBuild(void* c, u32 id, SMenu* menu, const SInputEvent*) {
    auto* l = static_cast<Log*>(c);
    l->menuIds.push_back(id);
    for (int i = 0; i < l->menuItems; ++i)
        UMenu::AppendItemText(menu, 40 + u32(i), reinterpret_cast<const u8*>("Close"), 5, 0, 7 + u32(i), 0);
}
// Stores a copy, so the message can be read after the call that sent it has returned.
void OnNotify(void* c, SViewMessage* m) { static_cast<Log*>(c)->notes.push_back(*m); }

class BarTest : public ::testing::Test {
protected:
    // The item menu, notify, origin, track and choose callbacks stay unset here; some tests depend
    // on their absence, and the others set them themselves.
    void SetUp() override {
        bar = UButtonBar::New(&bounds);
        UButtonBar::SetInvalidateCallback(bar, &OnInvalidate, &log);
        UButtonBar::SetHeightChangedCallback(bar, &OnHeight, &log);
        UButtonBar::SetCurrentChangedCallback(bar, &OnCurrent, &log);
    }
    // Also runs after a test that has disposed the bar itself, so Dispose has to accept a pointer
    // that is already null.
    void TearDown() override { UButtonBar::Dispose(&bar); }
    // Without an index the item goes to the end. Note that id comes first here, while AddItem
    // takes the index first.
    void Add(u32 id, const std::string& title, u32 index = kButtonBarNone) {
        const SPString t = P(title);
        UButtonBar::AddItem(bar, index, id, &t, 0, 0);
    }
    // The id must be in the bar, because GetItemIndex answers kButtonBarNone for a missing one and
    // that is no valid slot. The reference leads into the item's own record, so it shows later
    // layouts too and ends with the item.
    const SRect& RectOf(u32 id) {
        return reinterpret_cast<SButtonBarItem*>(bar->items.data[UButtonBar::GetItemIndex(bar, id)])->rect;
    }
    // Starts as a mouse down; tests change kind and x afterwards to make moves and releases of the
    // same event.
    SInputEvent Mouse(i32 x, i32 y, u32 modifiers = 0) {
        SInputEvent e = {};
        e.kind = kEventMouseDown;
        e.x = x;
        e.y = y;
        e.modifiers = modifiers;
        return e;
    }
    SRect bounds = {0, 0, 400, 32};
    SButtonBar* bar = nullptr;
    Log log;
};

TEST_F(BarTest, NewBarAndTheRecordCheck) {
    // An empty bar still has the height of one row: 4 above, 24 for the buttons and 4 below.
    EXPECT_EQ(UButtonBar::GetContentHeight(bar), 32u);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), 0u);
    EXPECT_EQ(bar->maxItemWidth, 200);
    UButtonBar::Dispose(&bar);
    EXPECT_EQ(bar, nullptr);
    SButtonBar stale = {};   // a disposed record: its magic cleared
    // Raised runs the function and gives back the error's code and module tag as a pair.
    const auto bad = Raised([&] { UButtonBar::GetItemCount(&stale); });
    EXPECT_EQ(bad.first, ErrCode::InvalidObject);
    EXPECT_EQ(bad.second, ModuleTag("PBB"));
    EXPECT_FALSE(UButtonBar::RemoveItem(&stale, 1));   // never raises
    EXPECT_FALSE(UButtonBar::RemoveItem(nullptr, 1));
    // There is nothing to compare: the step passes if the call returns for a null bar and a null
    // event.
    UButtonBar::MouseEnter(nullptr, nullptr);
    EXPECT_EQ(Raised([] { UButtonBar::New(nullptr); }).first, ErrCode::InvalidValue);
    SButtonBar fake = {};
    SButtonBar* p = &fake;
    // The record is on the stack and has no magic, so Dispose must clear the pointer without
    // trying to free what it points to.
    UButtonBar::Dispose(&p);
    EXPECT_EQ(p, nullptr);
}

TEST_F(BarTest, ItemWidthsFollowTheirTitles) {
    struct Case {
        u32 titlePx;
        i32 width;
    };
    // The width is the title plus 34, held between 40 and 200: 0 gives 34 and so 40, 100 gives
    // 134, and 170 gives 204 and so 200.
    const Case cases[] = {{0, 40}, {100, 134}, {300, 200}, {150, 184}, {170, 200}};
    u32 id = 1;
    for (const Case& c : cases) {
        SButtonBar* b = UButtonBar::New(&bounds);
        const std::string t = TitleOf(c.titlePx);
        // Stops here if the font's glyphs cannot add up to the wanted width, so that a wrong title
        // is not taken for a wrong layout.
        ASSERT_EQ(Width(t), c.titlePx) << "no title of " << c.titlePx << " px";
        const SPString p = P(t);
        UButtonBar::AddItem(b, kButtonBarNone, id++, &p, 0, 0);
        const SRect& r = reinterpret_cast<SButtonBarItem*>(b->items.data[0])->rect;
        EXPECT_EQ(r.right - r.left, c.width) << c.titlePx;
        EXPECT_EQ(Str(r), Str(SRect{4, 4, 4 + c.width, 28})) << c.titlePx;
        UButtonBar::Dispose(&b);
    }
}

TEST_F(BarTest, MaxItemWidthIsClampedAndWaitsForTheNextLayout) {
    struct Case {
        u32 given, stored;
    };
    // 0 selects the default of 200; other values are held between 24 and 32768.
    const Case cases[] = {{0, 200}, {10, 24}, {24, 24}, {150, 150}, {32768, 32768}, {40000, 32768}, {0xFFFFFFFF, 32768}};
    for (const Case& c : cases) {
        UButtonBar::SetMaxItemWidth(bar, c.given);
        EXPECT_EQ(bar->maxItemWidth, c.stored) << c.given;
    }
    UButtonBar::SetMaxItemWidth(bar, 200);
    Add(1, TitleOf(300));
    // The new limit alone leaves item 1 at 200. Adding item 2 causes the layout that brings it
    // down to 60.
    UButtonBar::SetMaxItemWidth(bar, 60);
    EXPECT_EQ(RectOf(1).right - RectOf(1).left, 200);
    Add(2, "x");
    EXPECT_EQ(RectOf(1).right - RectOf(1).left, 60);
    // The room left in the bar caps the width too.
    const SRect narrow = {0, 0, 50, 32};
    // A new right edge does cause a layout. The room is 50 less 4 on each side, 42, which is below
    // the limit of 60.
    UButtonBar::SetBounds(bar, &narrow);
    EXPECT_EQ(RectOf(1).right - RectOf(1).left, 42);
}

TEST_F(BarTest, ARowFilledExactlyToTheEdgeStaysOneRowAndOneMorePixelWraps) {
    // Four items of 40 and gaps of 4 from x 4: the last ends at 4 + 4 * 40 + 3 * 4 = 176 = R - 4.
    const SRect exact = {0, 0, 180, 32};
    UButtonBar::SetBounds(bar, &exact);
    for (u32 id = 1; id <= 4; ++id) Add(id, "");
    EXPECT_EQ(Str(RectOf(4)), Str(SRect{136, 4, 176, 28}));
    EXPECT_EQ(UButtonBar::GetContentHeight(bar), 32u);
    EXPECT_TRUE(log.heights.empty());
    // One pixel less room: the last item wraps to a second row, reported once.
    SButtonBar* b = UButtonBar::New(&exact);
    // A log of its own keeps this bar's height reports apart from those of the fixture's bar.
    Log l2;
    UButtonBar::SetHeightChangedCallback(b, &OnHeight, &l2);
    const SRect less = {0, 0, 179, 32};
    UButtonBar::SetBounds(b, &less);
    for (u32 id = 1; id <= 4; ++id) {
        const SPString t = P("");
        UButtonBar::AddItem(b, kButtonBarNone, id, &t, 0, 0);
    }
    const SRect& last = reinterpret_cast<SButtonBarItem*>(b->items.data[3])->rect;
    // The fourth item would end at 176, past 179 - 4 = 175. It starts again at x 4, one row down
    // at 4 + 24 + 4 = 32, and the height becomes 56 + 4 = 60.
    EXPECT_EQ(Str(last), Str(SRect{4, 32, 44, 56}));
    EXPECT_EQ(UButtonBar::GetContentHeight(b), 60u);
    EXPECT_EQ(l2.heights, std::vector<u32>{60});
    UButtonBar::Dispose(&b);
}

TEST_F(BarTest, ALayoutRedrawsTheUnionOfWhatMoved) {
    Add(1, "");
    ASSERT_EQ(log.invalid.size(), 1u);
    EXPECT_EQ(Str(log.invalid[0]), Str(SRect{4, 4, 44, 28}));
    Add(2, "");
    log.invalid.clear();
    // The new item takes 4 to 44, and the others go from 4 and 48 to 48 and 92. The last one now
    // ends at 132, which is the right edge of the union.
    Add(3, "", 0);   // the two others move right by 44
    ASSERT_EQ(log.invalid.size(), 1u);
    EXPECT_EQ(Str(log.invalid[0]), Str(SRect{4, 4, 132, 28}));
    log.invalid.clear();
    EXPECT_TRUE(UButtonBar::RemoveItem(bar, 2));   // the last: nothing moves, its old place is redrawn
    ASSERT_EQ(log.invalid.size(), 1u);
    EXPECT_EQ(Str(log.invalid[0]), Str(SRect{92, 4, 132, 28}));
    // SetBounds lays out silently; only the bottom changing does not lay out at all.
    log.invalid.clear();
    const SRect moved = {10, 0, 400, 32};
    UButtonBar::SetBounds(bar, &moved);
    EXPECT_TRUE(log.invalid.empty());
    // Item 3 is first in the row, so it sits 4 inside the new left edge: 10 + 4.
    EXPECT_EQ(RectOf(3).left, 14);
    const SRect taller = {10, 0, 400, 90};
    UButtonBar::SetBounds(bar, &taller);
    SRect got;
    UButtonBar::GetBounds(bar, &got);
    EXPECT_EQ(got.bottom, 90);
}

TEST_F(BarTest, CurrentItemRulesOnInsertAndRemove) {
    for (u32 id = 1; id <= 3; ++id) Add(id * 10, "t");
    EXPECT_TRUE(UButtonBar::SelectItem(bar, 30));
    // The entries are the old id, the new id and byUser: 0 as nothing was current before, and 0 at
    // the end because a call and not the mouse made the change.
    EXPECT_EQ(log.current.back(), (std::array<u32, 3>{0, 30, 0}));
    log.current.clear();
    Add(5, "new", 0);
    // An insert in front moves the current index from 2 to 3 so that it still means item 30; the
    // removal of item 5 below takes it back to 2.
    EXPECT_EQ(bar->currentIndex, 3u);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), 30u);
    Add(6, "end");
    EXPECT_EQ(bar->currentIndex, 3u);
    EXPECT_TRUE(UButtonBar::RemoveItem(bar, 5));
    EXPECT_EQ(bar->currentIndex, 2u);
    // Only the index has moved, not the current item, so nothing is reported.
    EXPECT_TRUE(log.current.empty());
    EXPECT_EQ(Raised([&] { Add(10, "again"); }).first, ErrCode::DuplicateItem);
    // The refused item must not stay behind: 10, 20, 30 and 6 are left.
    EXPECT_EQ(UButtonBar::GetItemCount(bar), 4u);
    EXPECT_TRUE(UButtonBar::RemoveItem(bar, 30));
    EXPECT_EQ(bar->currentIndex, kButtonBarNone);
    // Removing the current item leaves none current without a report, so code that follows the
    // callback alone does not learn of it.
    EXPECT_TRUE(log.current.empty());
    EXPECT_FALSE(UButtonBar::RemoveItem(bar, 30));
    EXPECT_FALSE(UButtonBar::RemoveItem(bar, 999));
}

TEST_F(BarTest, SelectOperations) {
    Add(1, "a");
    Add(2, "b");
    EXPECT_TRUE(UButtonBar::SelectItem(bar, 2));
    // The result tells whether the current item changed, so selecting it again gives false and
    // makes no second report.
    EXPECT_FALSE(UButtonBar::SelectItem(bar, 2));
    EXPECT_EQ(log.current.size(), 1u);
    log.invalid.clear();
    // An id that is not in the bar clears the selection. This counts as a change the first time
    // and as none the second, when nothing is current any more.
    EXPECT_TRUE(UButtonBar::SelectItem(bar, 77));
    EXPECT_EQ(log.current.back(), (std::array<u32, 3>{2, 0, 0}));
    EXPECT_EQ(log.invalid.size(), 1u);   // only the old item
    EXPECT_FALSE(UButtonBar::SelectItem(bar, 77));
    EXPECT_TRUE(UButtonBar::EnableItem(bar, 1, false));
    EXPECT_FALSE(UButtonBar::EnableItem(bar, 1, false));
    EXPECT_TRUE(UButtonBar::SelectItemAt(bar, 0));   // a disabled item can be selected
    EXPECT_TRUE(UButtonBar::IsCurrentId(bar, 1));
    // An index past the end clears the selection, just as an unknown id does.
    EXPECT_TRUE(UButtonBar::SelectItemAt(bar, 9));
    EXPECT_FALSE(UButtonBar::IsCurrentId(bar, 1));
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), 0u);
}

TEST_F(BarTest, ItemFieldsAndMissingItems) {
    Add(1, "Alpha");
    UButtonBar::SetItemData(bar, 1, 5, 0xFF);
    u32 state = 0;
    EXPECT_EQ(UButtonBar::GetItemData(bar, 1, &state), 5u);
    // SetItemData takes only bits 0 and 1 of the given state, so 0xFF over 0 gives 3.
    EXPECT_EQ(state, 3u);
    const SPString t = P("B");
    // AddItem keeps the high bits of its state. SetItemDataAt then replaces only the low two, so
    // 0xF0 and 0x01 make 0xF1.
    UButtonBar::AddItem(bar, kButtonBarNone, 2, &t, 9, 0xF0);
    UButtonBar::SetItemDataAt(bar, 1, 9, 0x01);
    EXPECT_EQ(UButtonBar::GetItemDataAt(bar, 1, &state), 9u);
    EXPECT_EQ(state, 0xF1u);   // bits 2-7 kept
    log.invalid.clear();
    // Writing values that are already there must not cause a redraw.
    UButtonBar::SetItemDataAt(bar, 1, 9, 0x01);
    EXPECT_TRUE(log.invalid.empty());
    u8 buf[8];
    // The title is cut to the buffer's size, and the result is the number of bytes copied, not the
    // title's full length.
    EXPECT_EQ(UButtonBar::GetItemTitle(bar, 1, buf, 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "Alp");
    const SPString longer = P("A much longer title than before");
    const SRect before = RectOf(1);
    UButtonBar::SetItemTitle(bar, 1, &longer);
    EXPECT_EQ(Str(RectOf(1)), Str(before));   // no layout
    auto* item = reinterpret_cast<SButtonBarItem*>(bar->items.data[0]);
    // The title pointer must lead to the item's own storage, not to the string that was passed to
    // SetItemTitle.
    EXPECT_EQ(item->title, &item->titleText);
    EXPECT_EQ(UButtonBar::GetItemTitle(bar, 1, nullptr, 0), 0u);
    u8 all[64];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(all), UButtonBar::GetItemTitle(bar, 1, all, 64)),
              "A much longer title than before");
    // A null title is allowed and empties the item's text.
    UButtonBar::SetItemTitle(bar, 1, nullptr);
    EXPECT_EQ(UButtonBar::GetItemTitle(bar, 1, all, 64), 0u);
    EXPECT_EQ(Raised([&] { UButtonBar::SetItemId(bar, 1, 2); }).first, ErrCode::DuplicateItem);
    // Giving an item the id it already has is not a duplicate.
    UButtonBar::SetItemId(bar, 1, 1);
    UButtonBar::SetItemId(bar, 1, 3);
    EXPECT_EQ(UButtonBar::GetItemIdAt(bar, 0), 3u);
    EXPECT_FALSE(UButtonBar::HasItem(bar, 1));
    EXPECT_EQ(UButtonBar::GetItemIndex(bar, 1), kButtonBarNone);
    struct Missing {
        const char* what;
        std::function<void()> call;
    };
    // The bar now holds id 3 at index 0 and id 2 at index 1. Id 1 went away with the renaming, and
    // index 2 is the first one past the end, so each of these calls has to raise.
    const Missing missing[] = {
        {"SetItemData", [&] { UButtonBar::SetItemData(bar, 1, 0, 0); }},
        {"SetItemDataAt", [&] { UButtonBar::SetItemDataAt(bar, 2, 0, 0); }},
        {"GetItemData", [&] { UButtonBar::GetItemData(bar, 1, nullptr); }},
        {"GetItemDataAt", [&] { UButtonBar::GetItemDataAt(bar, 5, nullptr); }},
        {"SetItemTitle", [&] { UButtonBar::SetItemTitle(bar, 1, nullptr); }},
        {"GetItemTitle", [&] { UButtonBar::GetItemTitle(bar, 1, buf, 8); }},
        {"SetItemId", [&] { UButtonBar::SetItemId(bar, 1, 4); }},
        {"GetItemIdAt", [&] { UButtonBar::GetItemIdAt(bar, 2); }},
        {"EnableItem", [&] { UButtonBar::EnableItem(bar, 1, true); }},
    };
    for (const Missing& m : missing) {
        const auto r = Raised(m.call);
        EXPECT_EQ(r.first, ErrCode::NoSuchItem) << m.what;
        EXPECT_EQ(r.second, ModuleTag("PBB")) << m.what;
    }
}

TEST_F(BarTest, PressingAndDragging) {
    Add(1, "");
    Add(2, "");
    Add(3, "");
    UButtonBar::EnableItem(bar, 2, false);
    // Empty titles give items of 40, which lie at 4 to 44, 48 to 88 and 92 to 132.
    SInputEvent e = Mouse(60, 10);   // item 2, disabled
    UButtonBar::MouseDown(bar, &e);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), 0u);
    EXPECT_EQ(bar->pressed, 0);
    e = Mouse(10, 10);
    UButtonBar::MouseDown(bar, &e);
    // The last entry is 1 here, since the mouse made the change.
    EXPECT_EQ(log.current.back(), (std::array<u32, 3>{0, 1, 1}));
    EXPECT_EQ(bar->pressed, 1);
    e.kind = kEventMouseMove;
    e.x = 60;   // over the disabled one: nothing
    UButtonBar::MouseMove(bar, &e);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), 1u);
    e.x = 100;
    UButtonBar::MouseMove(bar, &e);
    EXPECT_EQ(log.current.back(), (std::array<u32, 3>{1, 3, 1}));
    e.kind = kEventMouseUp;
    UButtonBar::MouseUp(bar, &e);
    e.kind = kEventMouseMove;
    e.x = 10;
    // The button is up, so passing over item 1 selects nothing; moves change the current item only
    // during a press.
    UButtonBar::MouseMove(bar, &e);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), 3u);
    e = Mouse(300, 10);   // empty space: pressed, nothing current changes
    UButtonBar::MouseDown(bar, &e);
    EXPECT_EQ(bar->pressed, 1);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), 3u);
    // Items' rects: left and top inclusive, right and bottom exclusive.
    e = Mouse(44, 10);   // the gap after item 1
    // Item 1 ends before x 44, so this click misses it, while 4,4 below is its first pixel and
    // hits.
    UButtonBar::MouseDown(bar, &e);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), 3u);
    e = Mouse(4, 4);
    UButtonBar::MouseDown(bar, &e);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), 1u);
}

TEST_F(BarTest, TheItemMenu) {
    UButtonBar::SetItemMenuCallback(bar, &OnBuild, &log);
    UButtonBar::SetNotifyCallback(bar, &OnNotify, &log);
    Add(1, "");
    Add(2, "");
    SInputEvent e = Mouse(300, 10, kModRightButton);
    UButtonBar::MouseDown(bar, &e);
    EXPECT_TRUE(log.menuIds.empty());   // no GetOrigin: nothing
    UButtonBar::SetGetOriginCallback(bar, &OnOrigin, nullptr);
    UButtonBar::MouseDown(bar, &e);
    EXPECT_EQ(log.menuIds, std::vector<u32>{0});   // empty space, no current item
    ASSERT_NE(bar->itemMenu, nullptr);
    // A context click that opens the menu does not begin a press, so later moves do not select
    // items.
    EXPECT_EQ(bar->pressed, 0);
    e = Mouse(60, 10, kModRightButton);
    // This click also makes item 2 current, which the next step and the removal at the end of the
    // test depend on.
    UButtonBar::MouseDown(bar, &e);
    EXPECT_EQ(log.menuIds.back(), 2u);
    SMenu* m = bar->itemMenu;
    ASSERT_NE(m, nullptr);
    // With an item current, a context click on empty space does nothing.
    e = Mouse(300, 10, kModRightButton);
    UButtonBar::MouseDown(bar, &e);
    EXPECT_EQ(log.menuIds.size(), 2u);
    // The open menu stays the same one: it is neither closed nor built again.
    EXPECT_EQ(bar->itemMenu, m);
    UMenu::ChooseItem(m, 0, kModShift);
    EXPECT_EQ(bar->itemMenu, nullptr);
    ASSERT_EQ(log.notes.size(), 1u);
    const SViewMessage& n = log.notes[0];
    // The context is the id of the item the menu was opened for, and the sender is the bar's own
    // address.
    EXPECT_EQ(n.context, 2u);
    EXPECT_EQ(n.sender, reinterpret_cast<uptr>(bar));
    EXPECT_EQ(n.command, 40u);
    EXPECT_EQ(n.code, 6u);
    EXPECT_EQ(n.word5, 1u);
    EXPECT_EQ(n.itemIndex, 0u);
    EXPECT_EQ(n.itemValue, 7u);
    // Cancelled: nothing sent.
    e = Mouse(60, 10, kModRightButton);
    UButtonBar::MouseDown(bar, &e);
    SViewMessage cancel = {};
    cancel.code = kMenuCancelled;
    // The message is handed in directly, as the menu would send it. The bar forgets its menu but
    // adds no note to the one already there.
    UButtonBar::HandleItemMenu(bar, &cancel);
    EXPECT_EQ(log.notes.size(), 1u);
    EXPECT_EQ(bar->itemMenu, nullptr);
    // A menu the callback leaves empty is never shown.
    log.menuItems = 0;
    UButtonBar::MouseDown(bar, &e);
    EXPECT_EQ(bar->itemMenu, nullptr);
    // Removing the current item closes its menu.
    log.menuItems = 1;
    UButtonBar::MouseDown(bar, &e);
    m = bar->itemMenu;
    ASSERT_NE(m, nullptr);
    UButtonBar::RemoveItem(bar, 2);
    // m was saved before the removal, so it can be asked whether that very menu still exists.
    EXPECT_FALSE(UMenu::IsMenu(m));
}

TEST_F(BarTest, DragEntriesAnswerFalseWithoutTheirCallbacks) {
    SInputEvent drag = {};
    EXPECT_FALSE(UButtonBar::StartHoverTracking(bar, &drag));
    EXPECT_FALSE(UButtonBar::TrackMouse(bar, &drag));
    EXPECT_FALSE(UButtonBar::ReleaseHover(bar, &drag));
    // Without callbacks this only has to return.
    UButtonBar::ClearHover(bar);
    // Static, because the lambda below has no captures and could not reach an ordinary local
    // variable.
    static int tracked = 0;
    // The bar has no items, so the callback gets kButtonBarNone with an empty rect. Its answer
    // comes back as the result of the call.
    UButtonBar::SetTrackItemCallback(bar, [](void*, u32 item, const SRect* r, const SInputEvent*) {
        ++tracked;
        return item == kButtonBarNone && URect::IsEmpty(*r);
    }, nullptr);
    UButtonBar::SetChooseItemCallback(bar, [](void*, u32 item, const SInputEvent*, u32) { return item == kButtonBarNone; },
                                      nullptr);
    EXPECT_TRUE(UButtonBar::StartHoverTracking(bar, &drag));
    EXPECT_TRUE(UButtonBar::TrackMouse(bar, &drag));
    EXPECT_TRUE(UButtonBar::ReleaseHover(bar, &drag));
    // StartHoverTracking and TrackMouse use the track callback once each; ReleaseHover asks the
    // choose callback instead.
    EXPECT_EQ(tracked, 2);
}

// A throwing callback during AddItem's layout: the item goes, the bar is laid out again as before.
TEST_F(BarTest, AddItemRollbackLaysTheBarOutAgain) {
    const SRect narrow = {0, 0, 100, 32};
    UButtonBar::SetBounds(bar, &narrow);
    Add(1, "");
    Add(2, "");   // a second row? 4 + 40 + 4 + 40 = 88 <= 96: one row
    EXPECT_EQ(UButtonBar::GetContentHeight(bar), 32u);
    UButtonBar::SelectItem(bar, 2);
    log.throwOnHeight = true;   // adding a third wraps: the height report throws
    // A third item would end at 92 + 40 = 132, past 96, so it wraps and the new height of 60 is
    // reported, which throws.
    EXPECT_EQ(Raised([&] { Add(3, "", 0); }).first, ErrCode::Aborted);
    log.throwOnHeight = false;
    EXPECT_EQ(UButtonBar::GetItemCount(bar), 2u);
    EXPECT_FALSE(UButtonBar::HasItem(bar, 3));
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), 2u);
    // The insert at 0 had item 2 shifted along; taking the new item out again has to bring the
    // index back to 1.
    EXPECT_EQ(bar->currentIndex, 1u);
    // No gap: the items are back where they were, and the height is that of one row again.
    EXPECT_EQ(Str(RectOf(1)), Str(SRect{4, 4, 44, 28}));
    EXPECT_EQ(Str(RectOf(2)), Str(SRect{48, 4, 88, 28}));
    EXPECT_EQ(UButtonBar::GetContentHeight(bar), 32u);
    // The relayout reports the height going back to 32 while throwOnHeight is still set, so this
    // report throws too and must not stop the rollback.
    EXPECT_EQ(log.heights.back(), 32u);
    // A throwing Invalidate in the relayout is swallowed; the first exception goes on.
    log.throwOnInvalidate = true;
    EXPECT_EQ(Raised([&] { Add(4, "", 0); }).first, ErrCode::Aborted);
    log.throwOnInvalidate = false;
    EXPECT_EQ(Str(RectOf(1)), Str(SRect{4, 4, 44, 28}));
    EXPECT_EQ(UButtonBar::GetItemCount(bar), 2u);
}

TEST_F(BarTest, DrawsIconButtonsAndAPicture) {
    const SRect b = {0, 0, 300, 32};
    UButtonBar::SetBounds(bar, &b);
    Add(1, "General");
    Add(2, "Support chat");
    Add(3, "Off");
    const SPString t = P("Lights");
    UButtonBar::AddItem(bar, kButtonBarNone, 4, &t, 1, kBarItemStatusLight);
    UButtonBar::EnableItem(bar, 3, false);
    UButtonBar::SelectItem(bar, 2);
    const i32 h = i32(UButtonBar::GetContentHeight(bar));
    // The four titles need more than the 292 pixels between the margins, so there are two rows.
    EXPECT_EQ(h, 60);
    SImagePort* port = UImage::New(300, h);
    UImage::FillAll(port, UThemeDraw::GetThemeColor(2));
    const SRect all = {0, 0, 300, h};
    UButtonBar::Draw(bar, port, &all);
    // The current item is drawn pressed, unlike its neighbour: their insides differ.
    const SRect& r1 = RectOf(1);
    const SRect& r2 = RectOf(2);
    EXPECT_NE(UImage::GetPixel(port, r1.left + 2, r1.top + 2), UImage::GetPixel(port, r2.left + 2, r2.top + 2));
    // An update that misses an item leaves it undrawn.
    SImagePort* part = UImage::New(300, h);
    // A marker colour: finding it unchanged inside item 2 shows that Draw left out an item whose
    // rect does not meet the update rect.
    UImage::FillAll(part, 0x12345600);
    const SRect only = {r1.left, r1.top, r1.right, r1.bottom};
    UButtonBar::Draw(bar, part, &only);
    EXPECT_EQ(UImage::GetPixel(part, r2.left + 5, r2.top + 5), 0x12345600u);
    UImage::Dispose(&part);
    // Has to come before port is disposed. Only the writing is checked here, not the look of the
    // picture.
    EXPECT_TRUE(ZqwUiTest::WritePortScreenshot("ButtonBar.png", port, 300, h));
    UImage::Dispose(&port);
}

}  // namespace
