/*
 * Drives the menu bar through its public calls and compares its state, title rectangles, callback
 * log and pixels with worked values. A small owner object creates a bar, adds titles and connects
 * callbacks that all write to one log. Simulated presses and moves then travel through the bar to
 * the origin, build and choice callbacks, and the tests read back the highlight, the open menu and
 * the recorded redraw rectangles. Callbacks are connected after the titles are added, so the log
 * starts with the action under test. Other tests cover refused input, dead bars and freed memory.
 */
#include "ui/menubar/UMenuBar.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/UMemory.h"
#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ErrorCode.h"

namespace {

// Two readings around an operation show whether it left memory blocks behind, or allocated
// anything at all when it was refused.
u32 Blocks() {
    u32 n = 0;
    UMemory::GetBlockCount(&n);
    return n;
}

// The length is stored in one byte, so callers keep s at 255 bytes or fewer. The rest of the
// structure stays zeroed.
SPString Title(const std::string& s) {
    SPString t = {};
    t.len = u8(s.size());
    UMemory::Copy(t.text, s.data(), t.len);
    return t;
}

u32 Measure(const std::string& s) {
    return UFontDesc::MeasureText(0, reinterpret_cast<const u8*>(s.data()), u32(s.size()));
}

// The built-in font 0 is 9 pixels a character, so no title measures 40 or 42: the geometry is
// checked with the recorded widths set so.
void SetWidths(SMenuBar* bar, std::initializer_list<u32> widths) {
    // Writes the widths straight into the title records and keeps totalWidth equal to their sum,
    // because the right end of the titles is computed as 5 + totalWidth. With {40, 42} the total
    // is 82 and the titles end at 87. The bar must already hold at least as many titles as there
    // are widths.
    u32 i = 0, total = 0;
    for (u32 w : widths) {
        bar->titles[i++]->width = w;
        total += w;
    }
    bar->totalWidth = total;
}

// The position is in the same coordinates as the bar's bounds: a bar at (10, 4) takes a press at
// (16, 10) on its first title. Fields not set here stay zero.
SInputEvent Mouse(u32 kind, i32 x, i32 y, u32 modifiers = 0) {
    SInputEvent e = {};
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = 1;
    e.modifiers = modifiers;
    return e;
}

// What the callbacks saw.
struct Log {
    std::vector<SRect> invalidated;
    std::vector<u32> built;          // title indexes given to BuildMenu
    std::vector<u32> builtModifiers;
    // These pointers are kept after the bar has closed the menus, so a test may pass an old one to
    // UMenu::IsMenu but must not read through it.
    std::vector<SMenu*> menus;
    std::vector<SViewMessage> choices;
    // The screen origin OnOrigin reports. A press at (12, 7) in the bar therefore becomes the
    // screen point (312, 207).
    i32 ox = 300, oy = 200;
    u32 items = 2;
};

// The rectangle is copied, so the log does not depend on how long the caller's pointer stays
// valid.
void OnInvalidate(void* c, const SRect* r) { static_cast<Log*>(c)->invalidated.push_back(*r); }
void OnOrigin(void* c, i32* x, i32* y) {
    *x = static_cast<Log*>(c)->ox;
    *y = static_cast<Log*>(c)->oy;
}
// Gives each item a command that names both title and item: title 1, item 1 gets 900 + 10 + 1 =
// 911 and the value 71. Commands of different titles stay distinct while a menu has at most ten
// items.
void OnBuild(void* c, u32 index, SMenu* menu, u32 modifiers) {
    auto* log = static_cast<Log*>(c);
    log->built.push_back(index);
    log->builtModifiers.push_back(modifiers);
    log->menus.push_back(menu);
    for (u32 i = 0; i < log->items; ++i) {
        const std::string text = "Item " + std::to_string(index) + "." + std::to_string(i);
        UMenu::AppendItemText(menu, 900 + index * 10 + i, reinterpret_cast<const u8*>(text.data()), u32(text.size()),
                              0, 70 + i, 0);
    }
}
void OnChoice(void* c, SViewMessage* m) { static_cast<Log*>(c)->choices.push_back(*m); }

// Owns one bar and the log its callbacks write to. The callbacks hold the address of log, so a
// wired object must stay where it is and must not be copied.
struct Bar {
    SMenuBar* bar = nullptr;
    Log log;
    explicit Bar(const SRect& bounds = {0, 0, 400, 20}) { bar = UMenuBar::New(&bounds); }
    // Passing false leaves that callback unset, which is how tests get a bar that highlights
    // titles without opening menus. Calling this after Add keeps the redraws of the setup out of
    // the log.
    void Wire(bool build = true, bool origin = true) {
        UMenuBar::SetInvalidateCallback(bar, &OnInvalidate, &log);
        if (origin) UMenuBar::SetGetOriginCallback(bar, &OnOrigin, &log);
        if (build) UMenuBar::SetBuildMenuCallback(bar, &OnBuild, &log);
        UMenuBar::SetChoiceCallback(bar, &OnChoice, &log);
    }
    void Add(const std::string& s) {
        const SPString t = Title(s);
        UMenuBar::AppendTitle(bar, &t);
    }
    // Titles "One" and "Two", wired, and a press on the first opening its menu.
    void OpenFirstOfTwo() {
        Add("One");
        Add("Two");
        Wire();
        // By the 9-pixel font, "  One  " is 7 × 9 = 63 pixels wide, so the first title spans 5 to
        // 68 and x = 10 falls inside it.
        const SInputEvent e = Mouse(kEventMouseDown, 10, 10);
        UMenuBar::MouseDown(bar, &e);
    }
    // The body runs before the members are destroyed, so the log still exists while the bar is
    // disposed. A test that disposes the bar itself must set bar to null first.
    ~Bar() { UMenuBar::Dispose(&bar); }
};

SRect RectOf(SMenuBar* bar, u32 i) {
    SRect r;
    UMenuBar::GetTitleRect(bar, i, &r);
    return r;
}

}  // namespace

// Titles start 5 pixels from the bar's left edge and touch each other: 5 + 40 = 45 ends the first
// and starts the second, and 45 + 42 = 87 ends that one.
TEST(UMenuBar, TitlesOfFortyAndFortyTwoPixelsSpanFiveToFortyFiveAndOn) {
    Bar t;
    t.Add("A");
    t.Add("B");
    SetWidths(t.bar, {40, 42});
    const SRect r0 = RectOf(t.bar, 0), r1 = RectOf(t.bar, 1);
    EXPECT_EQ(r0.left, 5);
    EXPECT_EQ(r0.right, 45);
    EXPECT_EQ(r1.left, 45);
    EXPECT_EQ(r1.right, 87);
    EXPECT_EQ(r0.top, 0);
    EXPECT_EQ(r0.bottom, 20);
    // Starts with ones so that the check below proves the rectangle was cleared and not just left
    // alone. The four edges combined with OR give 0 only if each of them is 0.
    SRect past = {1, 1, 1, 1};
    EXPECT_FALSE(UMenuBar::GetTitleRect(t.bar, 2, &past));
    EXPECT_EQ(past.left | past.top | past.right | past.bottom, 0);
    struct Case {
        i32 x, y;
        i32 title;
    };
    // Right and bottom edges are exclusive: x = 44 is the last pixel of title 0, 45 belongs to
    // title 1, 87 to none, and y = 20 is already below the bar.
    const Case cases[] = {{3, 10, -1}, {4, 10, -1}, {5, 10, 0},  {44, 10, 0}, {45, 10, 1},
                          {86, 10, 1}, {87, 10, -1}, {90, 10, -1}, {20, 20, -1}, {20, -1, -1}};
    for (const Case& c : cases) {
        const SPoint p = {c.x, c.y};
        EXPECT_EQ(UMenuBar::TitleAtPoint(t.bar, &p), c.title) << c.x << "," << c.y;
    }
    // A click at 3 or 90 opens nothing.
    t.Wire();
    for (i32 x : {3, 90}) {
        const SInputEvent e = Mouse(kEventMouseDown, x, 10);
        UMenuBar::MouseDown(t.bar, &e);
        EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 0xFFFFFFFFu) << x;
        EXPECT_EQ(t.bar->openMenu, nullptr) << x;
    }
    EXPECT_TRUE(t.log.built.empty());
}

// The expected left edge is accumulated from measured widths. "File" with its four blanks is 8 × 9
// = 72 pixels wide, so "Edit" must start at 5 + 72 = 77.
TEST(UMenuBar, TheWidthIsTheTitleWithTwoBlanksEachSide) {
    Bar t;
    for (const char* s : {"File", "Edit", "W", "Help me"}) t.Add(s);
    i32 left = 5;
    u32 i = 0;
    for (const char* s : {"File", "Edit", "W", "Help me"}) {
        const u32 w = Measure(std::string("  ") + s + "  ");
        EXPECT_EQ(UMenuBar::GetTitleWidth(t.bar, i), w) << s;
        EXPECT_EQ(RectOf(t.bar, i).left, left) << s;
        left += i32(w);
        ++i;
    }
}

// A title wider than 255 pixels keeps its width: the next one starts after it.
TEST(UMenuBar, ATitleOverTwoHundredFiftyFivePixelsDoesNotWrapOntoItsNeighbour) {
    Bar t({0, 0, 2000, 20});
    const std::string wide(60, 'W');
    t.Add(wide);
    t.Add("Next");
    const u32 w = Measure("  " + wide + "  ");
    // Guards the premise: 64 characters at 9 pixels are 576. If the width were kept in one byte it
    // would read 64, and the second title would overlap the first.
    ASSERT_GT(w, 255u);
    EXPECT_EQ(UMenuBar::GetTitleWidth(t.bar, 0), w);
    EXPECT_EQ(RectOf(t.bar, 0).right, 5 + i32(w));
    EXPECT_EQ(RectOf(t.bar, 1).left, 5 + i32(w));
    const SPoint p = {5 + i32(w) - 1, 5};
    EXPECT_EQ(UMenuBar::TitleAtPoint(t.bar, &p), 0);
}

TEST(UMenuBar, InsertionAndRemovalMoveTheHighlightAndRedrawTheTitlesAfter) {
    Bar t;
    t.Add("One");
    t.Add("Two");
    // With no build callback, SelectTitle only moves the highlight, so the index arithmetic can be
    // followed without a menu opening and closing.
    t.Wire(false);
    const SInputEvent e = Mouse(kEventMouseDown, 0, 0);
    UMenuBar::SelectTitle(t.bar, 1, &e);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 1u);
    t.log.invalidated.clear();
    const SPString zero = Title("Zero");
    EXPECT_EQ(UMenuBar::InsertTitle(t.bar, 0, &zero), 0u);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 2u);
    ASSERT_EQ(t.log.invalidated.size(), 1u);
    // Taken after the insertion, because the titles to the right have moved and the redraw must
    // reach their new end.
    const i32 end = 5 + i32(t.bar->totalWidth);
    EXPECT_EQ(t.log.invalidated[0].left, 5);
    EXPECT_EQ(t.log.invalidated[0].right, end);
    EXPECT_EQ(t.log.invalidated[0].bottom, 20);
    // An index past the count appends.
    const SPString last = Title("Last");
    EXPECT_EQ(UMenuBar::InsertTitle(t.bar, 99, &last), 3u);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 2u);
    // Inserting at the highlighted index moves it up too; after it, not.
    const SPString mid = Title("Mid");
    // The bar is Zero, One, Two, Last with "Two" highlighted at 2. Inserting at 2 pushes it to 3,
    // while the next insertion, at 4, lies behind it and leaves the highlight alone.
    EXPECT_EQ(UMenuBar::InsertTitle(t.bar, 2, &mid), 2u);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 3u);
    EXPECT_EQ(UMenuBar::InsertTitle(t.bar, 4, &mid), 4u);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 3u);
    // The higher index goes first so that the lower one still names the same title. Removing 4
    // leaves the highlight at 3, and removing 2 brings it back to 2.
    EXPECT_TRUE(UMenuBar::RemoveTitle(t.bar, 4));
    EXPECT_TRUE(UMenuBar::RemoveTitle(t.bar, 2));
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 2u);
    // Removing a title before the highlighted one moves the highlight down.
    t.log.invalidated.clear();
    // Measured before the removal: the remaining titles move left, and the strip they vacate up to
    // the old end has to be redrawn as well.
    const i32 oldEnd = 5 + i32(t.bar->totalWidth);
    const SRect gone = RectOf(t.bar, 0);
    EXPECT_TRUE(UMenuBar::RemoveTitle(t.bar, 0));
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 1u);
    ASSERT_EQ(t.log.invalidated.size(), 1u);
    EXPECT_EQ(t.log.invalidated[0].left, gone.left);
    EXPECT_EQ(t.log.invalidated[0].right, oldEnd);
    EXPECT_FALSE(UMenuBar::RemoveTitle(t.bar, 3));
    EXPECT_EQ(UMenuBar::GetTitleCount(t.bar), 3u);
}

TEST(UMenuBar, RemovingTheHighlightedTitleClosesItsMenu) {
    Bar t;
    t.OpenFirstOfTwo();
    ASSERT_NE(t.bar->openMenu, nullptr);
    // Keeps the menu's address, because the bar clears its own pointer. It is used afterwards only
    // to ask whether that menu still exists.
    SMenu* open = t.bar->openMenu;
    EXPECT_TRUE(UMenu::IsMenu(open));
    EXPECT_TRUE(UMenuBar::RemoveTitle(t.bar, 0));
    EXPECT_EQ(t.bar->openMenu, nullptr);
    EXPECT_FALSE(UMenu::IsMenu(open));
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 0xFFFFFFFFu);
}

TEST(UMenuBar, WithoutBuildMenuAClickHighlightsAndRedrawsButOpensNothing) {
    Bar t;
    t.Add("One");
    t.Add("Two");
    t.Wire(false);
    const SRect r1 = RectOf(t.bar, 1);
    const SInputEvent e = Mouse(kEventMouseDown, r1.left + 3, 10);
    UMenuBar::MouseDown(t.bar, &e);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 1u);
    EXPECT_EQ(t.bar->openMenu, nullptr);
    // A highlight with no menu redraws just the one title, not the whole bar, and the second press
    // below adds one more rectangle when the highlight goes away.
    ASSERT_EQ(t.log.invalidated.size(), 1u);
    EXPECT_EQ(t.log.invalidated[0].left, r1.left);
    EXPECT_EQ(t.log.invalidated[0].right, r1.right);
    // A second click on the bar closes it again.
    UMenuBar::MouseDown(t.bar, &e);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 0xFFFFFFFFu);
    EXPECT_EQ(t.log.invalidated.size(), 2u);
    // Without GetOrigin there is no menu either.
    Bar u;
    u.Add("One");
    // The build callback is present here, yet it must not run: without an origin the menu cannot
    // be placed, so the press stops at highlighting.
    u.Wire(true, false);
    const SInputEvent f = Mouse(kEventMouseDown, 10, 10);
    UMenuBar::MouseDown(u.bar, &f);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(u.bar), 0u);
    EXPECT_EQ(u.bar->openMenu, nullptr);
    EXPECT_TRUE(u.log.built.empty());
}

TEST(UMenuBar, EachOpeningBuildsAFreshMenuPlacedBelowTheTitleOnTheScreen) {
    Bar t;
    t.Add("One");
    t.Add("Two");
    t.Wire();
    const SRect r0 = RectOf(t.bar, 0);
    const SInputEvent e = Mouse(kEventMouseDown, 12, 7, kModShift);
    UMenuBar::MouseDown(t.bar, &e);
    ASSERT_EQ(t.log.built.size(), 1u);
    EXPECT_EQ(t.log.built[0], 0u);
    EXPECT_EQ(t.log.builtModifiers[0], kModShift);
    SMenu* first = t.bar->openMenu;
    // The menu handed to the build callback is the one the bar keeps open, so items appended in
    // the callback are the items shown.
    ASSERT_EQ(first, t.log.menus[0]);
    EXPECT_EQ(UMenu::GetItemCount(first), 2u);
    EXPECT_EQ(UMenu::GetFlags(first) & kMenuCommands, kMenuCommands);
    // The opening event moved to the screen by the origin.
    EXPECT_EQ(first->popPoint.x, 12 + 300);
    EXPECT_EQ(first->popPoint.y, 7 + 200);
    EXPECT_EQ(r0.left, 5);
    // Sliding onto the next title switches menus.
    const SInputEvent m = Mouse(kEventMouseMove, RectOf(t.bar, 1).left + 2, 5);
    UMenuBar::MouseMove(t.bar, &m);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 1u);
    ASSERT_EQ(t.log.built.size(), 2u);
    EXPECT_EQ(t.log.built[1], 1u);
    // Switching titles disposes the previous menu. Each opening gets a new one, so nothing a build
    // callback stored in the old menu carries over.
    EXPECT_FALSE(UMenu::IsMenu(first));
    EXPECT_EQ(t.bar->openMenu, t.log.menus[1]);
    // Moving within the same title builds nothing; moving below the bar changes nothing.
    UMenuBar::MouseMove(t.bar, &m);
    // y = 40 is below the 20-pixel bar. The highlight must survive there, or the menu would close
    // while the pointer travels down to its items.
    const SInputEvent below = Mouse(kEventMouseMove, 10, 40);
    UMenuBar::MouseMove(t.bar, &below);
    EXPECT_EQ(t.log.built.size(), 2u);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 1u);
    // The empty part of the bar closes.
    const SInputEvent empty = Mouse(kEventMouseMove, 300, 5);
    UMenuBar::MouseMove(t.bar, &empty);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 0xFFFFFFFFu);
    EXPECT_EQ(t.bar->openMenu, nullptr);
    // Nothing is open: moving opens nothing.
    UMenuBar::MouseMove(t.bar, &m);
    EXPECT_EQ(t.log.built.size(), 2u);
}

TEST(UMenuBar, APressThatClosedPopUpsIsIgnoredAndAPressWhileOpenCloses) {
    Bar t;
    t.Add("One");
    t.Wire();
    // The modifier marks a press that has already closed pop-ups. Acting on it too would reopen
    // the menu the same press had just closed, so it is ignored whether or not this bar has a menu
    // open.
    const SInputEvent dismissed = Mouse(kEventMouseDown, 10, 10, kModDismissedPopups);
    UMenuBar::MouseDown(t.bar, &dismissed);
    EXPECT_EQ(t.bar->openMenu, nullptr);
    EXPECT_TRUE(t.log.built.empty());
    const SInputEvent e = Mouse(kEventMouseDown, 10, 10);
    UMenuBar::MouseDown(t.bar, &e);
    ASSERT_NE(t.bar->openMenu, nullptr);
    UMenuBar::MouseDown(t.bar, &dismissed);
    EXPECT_NE(t.bar->openMenu, nullptr);
    UMenuBar::MouseDown(t.bar, &e);
    EXPECT_EQ(t.bar->openMenu, nullptr);
    // The closing press neither rebuilds the menu nor reports a choice.
    EXPECT_EQ(t.log.built.size(), 1u);
    EXPECT_TRUE(t.log.choices.empty());
}

TEST(UMenuBar, AChoiceClosesTheBarAndGoesOnWithTheTitleIndexInWordFive) {
    Bar t;
    t.Add("One");
    t.Add("Two");
    t.Wire();
    const SInputEvent e = Mouse(kEventMouseDown, RectOf(t.bar, 1).left + 1, 10);
    UMenuBar::MouseDown(t.bar, &e);
    ASSERT_NE(t.bar->openMenu, nullptr);
    UMenu::ChooseItem(t.bar->openMenu, 1, kModAlt);
    EXPECT_EQ(t.bar->openMenu, nullptr);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(t.bar), 0xFFFFFFFFu);
    ASSERT_EQ(t.log.choices.size(), 1u);
    const SViewMessage& m = t.log.choices[0];
    // The bar forwards the menu's message but puts in its own context and itself as the sender.
    // Command, code, modifiers, item index and item value still describe the chosen item.
    EXPECT_EQ(m.context, uptr(&t.log));
    EXPECT_EQ(m.sender, uptr(t.bar));
    EXPECT_EQ(m.word5, 1u);          // the title, not the item
    EXPECT_EQ(m.command, 911u);
    EXPECT_EQ(m.code, kMenuChosen);
    EXPECT_EQ(m.modifiers, u32(kModAlt));
    EXPECT_EQ(m.itemIndex, 1u);
    EXPECT_EQ(m.itemValue, 71u);
    // A cancelled menu closes the bar too, and says so with the menu's code.
    UMenuBar::MouseDown(t.bar, &e);
    ASSERT_NE(t.bar->openMenu, nullptr);
    UMenu::HandleClickOutside(t.bar->openMenu);
    EXPECT_EQ(t.bar->openMenu, nullptr);
    ASSERT_EQ(t.log.choices.size(), 2u);
    EXPECT_EQ(t.log.choices[1].code, kMenuCancelled);
    // A menu cancelled by itself puts -1 in this word, so 1 shows that the bar replaced it with
    // the title's index.
    EXPECT_EQ(t.log.choices[1].word5, 1u);
}

TEST(UMenuBar, AThirtyThirdTitleIsRefusedAndLeavesTheBarAsItWas) {
    Bar t({0, 0, 5000, 20});
    for (int i = 0; i < 32; ++i) t.Add("T" + std::to_string(i));
    const u32 total = t.bar->totalWidth;
    // Read after the 32 titles are in, so that an equal count below proves the refused title left
    // no allocation behind.
    const u32 blocks = Blocks();
    const SPString more = Title("More");
    EXPECT_EQ(ErrorCodeOf([&] { UMenuBar::AppendTitle(t.bar, &more); }), ErrCode::LimitExceeded);
    EXPECT_EQ(UMenuBar::GetTitleCount(t.bar), 32u);
    EXPECT_EQ(t.bar->totalWidth, total);
    EXPECT_EQ(Blocks(), blocks);
    const SPString empty = {};
    Bar u;
    EXPECT_EQ(ErrorCodeOf([&] { UMenuBar::AppendTitle(u.bar, &empty); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { UMenuBar::AppendTitle(u.bar, nullptr); }), ErrCode::InvalidValue);
    EXPECT_EQ(UMenuBar::GetTitleCount(u.bar), 0u);
}

TEST(UMenuBar, MissingArgumentsAndDeadBarsRaise) {
    EXPECT_EQ(ErrorCodeOf([] { UMenuBar::New(nullptr); }), ErrCode::InvalidValue);
    Bar t;
    t.Add("One");
    SRect r;
    SPoint p = {0, 0};
    EXPECT_EQ(ErrorCodeOf([&] { UMenuBar::SetBounds(t.bar, nullptr); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { UMenuBar::GetBounds(t.bar, nullptr); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { UMenuBar::SelectTitle(t.bar, 0, nullptr); }), ErrCode::InvalidValue);
    SMenuBar dead = {};
    SMenuBar* d = &dead;
    const SInputEvent e = Mouse(kEventMouseDown, 0, 0);
    // The bar itself is checked before the other arguments: several calls also pass null, and the
    // answer must still be InvalidObject and not InvalidValue.
    const std::vector<std::function<void()>> ops = {
        [&] { UMenuBar::SetBounds(d, &r); },      [&] { UMenuBar::GetBounds(d, &r); },
        [&] { UMenuBar::GetTitleRect(d, 0, &r); }, [&] { UMenuBar::AppendTitle(d, nullptr); },
        [&] { UMenuBar::RemoveTitle(d, 0); },      [&] { UMenuBar::GetTitleCount(d); },
        [&] { UMenuBar::TitleAtPoint(d, &p); },    [&] { UMenuBar::SelectTitle(d, 0, &e); },
        [&] { UMenuBar::MouseDown(d, &e); },       [&] { UMenuBar::MouseMove(d, &e); },
        [&] { UMenuBar::MouseUp(d, &e); },         [&] { UMenuBar::MouseLeave(d, &e); },
        [&] { UMenuBar::Draw(d, nullptr, nullptr); },
        [&] { UMenuBar::SetChoiceCallback(d, nullptr, nullptr); },
        [&] { UMenuBar::HandleMenuChoice(d, nullptr); },
    };
    for (size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(ErrorCodeOf(ops[i]), ErrCode::InvalidObject) << i;
    // Dispose only clears a pointer to something else.
    SMenuBar* other = &dead;
    UMenuBar::Dispose(&other);
    EXPECT_EQ(other, nullptr);
    UMenuBar::Dispose(nullptr);
}

TEST(UMenuBar, DisposeFreesTheTitlesAndTheOpenMenu) {
    const u32 before = Blocks();
    {
        Bar t;
        t.OpenFirstOfTwo();
        ASSERT_NE(t.bar->openMenu, nullptr);
        // Disposing through a second pointer clears only that one. t.bar still holds the old
        // address and has to be set to null by hand, or the destructor would dispose the bar
        // again.
        SMenuBar* copy = t.bar;
        UMenuBar::Dispose(&copy);
        EXPECT_EQ(copy, nullptr);
        EXPECT_FALSE(UMenu::IsMenu(t.log.menus[0]));
        t.bar = nullptr;
    }
    EXPECT_EQ(Blocks(), before);
}

// The bar is drawn by DrawMenuFrame(port, rect) over the bounds, then the titles, the open one lit.
TEST(UMenuBar, DrawsTheMenuFrameOverItsBoundsThenTheTitles) {
    // The bar is offset by (10, 4), so the titles start at x = 10 + 5 = 15. This catches drawing
    // that ignores the bounds' origin.
    Bar t({10, 4, 190, 24});
    t.Add("One");
    t.Add("Two");
    SImagePort* drawn = UImage::New(200, 30);
    SImagePort* frame = UImage::New(200, 30);
    const SRect all = {0, 0, 200, 30};
    // Both images get the same background, so pixels outside the bar agree and the comparison
    // below can cover the whole image.
    UThemeDraw::FillThemeColor(drawn, &all, 2);
    UThemeDraw::FillThemeColor(frame, &all, 2);
    const SRect bounds = {10, 4, 190, 24};
    UThemeDraw::DrawMenuFrame(frame, &bounds);
    UMenuBar::Draw(t.bar, drawn, &all);
    const SRect end = RectOf(t.bar, 1);
    u32 differ = 0;
    for (i32 y = 0; y < 30; ++y)
        for (i32 x = 0; x < 200; ++x) {
            // The area where title text may appear. Outside it the bar must match the plain frame
            // pixel for pixel; inside it at least one pixel has to differ.
            const bool inTitles = x >= 15 && x < end.right && y >= 4 && y < 24;
            if (!inTitles) EXPECT_EQ(UImage::GetPixel(drawn, x, y), UImage::GetPixel(frame, x, y)) << x << "," << y;
            else differ += UImage::GetPixel(drawn, x, y) != UImage::GetPixel(frame, x, y);
        }
    EXPECT_GT(differ, 0u);   // the titles' text
    // The open title is lit, the other is not.
    t.Wire(false);
    const SInputEvent e = Mouse(kEventMouseDown, 16, 10);
    UMenuBar::MouseDown(t.bar, &e);
    UMenuBar::Draw(t.bar, drawn, &all);
    const SRect r0 = RectOf(t.bar, 0);
    // One pixel in and three down lies in the blank padding before the text, so the pixel shows
    // the background of the title and no part of a letter.
    EXPECT_EQ(UImage::GetPixel(drawn, r0.left + 1, r0.top + 3), UThemeDraw::GetThemeColor(109));
    EXPECT_NE(UImage::GetPixel(drawn, end.left + 1, end.top + 3), UThemeDraw::GetThemeColor(109));
    // Nothing without a clip.
    UThemeDraw::FillThemeColor(drawn, &all, 2);
    UMenuBar::Draw(t.bar, drawn, nullptr);
    // (12, 10) is inside the bar and (2, 2) of the other image lies outside it, so equality means
    // the bare background is still there and nothing was drawn.
    EXPECT_EQ(UImage::GetPixel(drawn, 12, 10), UImage::GetPixel(frame, 2, 2));
    UImage::Dispose(&drawn);
    UImage::Dispose(&frame);
}
