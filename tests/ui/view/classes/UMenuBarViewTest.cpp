/*
 * Checks that the menu bar view passes mouse events, bounds and drawing on to the menu bar engine
 * it holds, and sends the engine's choices to its host as messages. MakeBar builds a bar with
 * three titles and a callback that records each title whose menu is built, so the tests can see
 * which menus opened and in what order. The host records messages and invalidated areas. Tests
 * drive the view, then read the engine, the host or the callback's record, and dispose the view
 * themselves.
 */
#include "ui/view/classes/UMenuBarView.h"

#include <string>
#include <vector>

#include "core/UString.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/menubar/UMenuBar.h"
#include "ui/menus/UMenu.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

// The drawing test makes its images in this same size, 300 by 20, and compares every pixel, so the
// two must be kept in step.
const SRect kRect = {0, 0, 300, 20};

// Collects title indexes in the order their menus are built. The bar keeps a pointer to it, so it
// must live longer than the view.
struct Built {
    std::vector<u32> titles;
};

// Gives each menu its own command, so a choice shows which title it came from: title 1 yields 601.
// The value 9 on the first item is what a choice later reports as itemValue.
void Build(void* context, u32 index, SMenu* menu, u32) {
    static_cast<Built*>(context)->titles.push_back(index);
    const u8 text[] = "Item";
    UMenu::AppendItemText(menu, 600 + index, text, 4, 0, 9, 0);
    UMenu::AppendItemText(menu, 0, text, 4, 0, 8, 0);
}

// Makes a ready bar. The id "mbar" is set so that a message's sender can be recognised. The caller
// owns the view and must dispose it.
SView* MakeBar(Host& host, Built* built) {
    SView* v = UView::NewMenuBarView(host.view(), &kRect, kViewOptVisible);
    v->viewId = FourCC("mbar");
    SMenuBar* bar = UMenuBarView::MenuBarOf(v);
    for (const char* t : {"File", "Edit", "View"}) {
        SPString s = {};
        UString::FromCString(&s, t, 255);
        UMenuBar::AppendTitle(bar, &s);
    }
    UMenuBar::SetBuildMenuCallback(bar, &Build, built);
    return v;
}

// Asks the engine for the place of a title, so the tests need no fixed text widths. The result is
// in the same coordinates as the view's bounds.
SRect TitleRect(SView* v, u32 i) {
    SRect r;
    UMenuBar::GetTitleRect(UMenuBarView::MenuBarOf(v), i, &r);
    return r;
}

}  // namespace

// The engine's choice goes up with word 0 = 0, word 1 the view, word 2 its id; the rest as it was.
TEST(UMenuBarView, AChoiceGoesUpFromTheViewWithTheTitleIndex) {
    Host host;
    Built built;
    SView* v = MakeBar(host, &built);
    SMenuBar* bar = UMenuBarView::MenuBarOf(v);
    const SRect edit = TitleRect(v, 1);
    const SInputEvent down = Mouse(kEventMouseDown, edit.left + 4, 8);
    UView::MouseDown(v, &down);
    ASSERT_NE(bar->openMenu, nullptr);
    // Only the pressed title's menu has been built; the callback is not run for the others.
    EXPECT_EQ(built.titles, std::vector<u32>{1});
    // Placed through the view's origin: the host's is (1000, 2000).
    EXPECT_EQ(bar->openMenu->popPoint.x, edit.left + 4 + 1000);
    EXPECT_EQ(bar->openMenu->popPoint.y, 8 + 2000);
    // Item 0 of title 1 has command 601 and value 9. The Shift given here must come through as the
    // message's modifiers, and the title's index arrives in word5.
    UMenu::ChooseItem(bar->openMenu, 0, kModShift);
    ASSERT_EQ(host.messages.size(), 1u);
    const SViewMessage& m = host.messages[0];
    EXPECT_EQ(m.context, 0u);
    EXPECT_EQ(m.sender, uptr(v));
    EXPECT_EQ(m.senderId, FourCC("mbar"));
    EXPECT_EQ(m.command, 601u);
    EXPECT_EQ(m.code, 1u);
    EXPECT_EQ(m.word5, 1u);
    EXPECT_EQ(m.modifiers, u32(kModShift));
    EXPECT_EQ(m.itemValue, 9u);
    // A choice closes the menu, and the bar must no longer point to it.
    EXPECT_EQ(bar->openMenu, nullptr);
    UView::DisposeView(&v);
}

TEST(UMenuBarView, EnteringAndMovingSlideAcrossTheTitles) {
    Host host;
    Built built;
    SView* v = MakeBar(host, &built);
    SMenuBar* bar = UMenuBarView::MenuBarOf(v);
    const SInputEvent down = Mouse(kEventMouseDown, TitleRect(v, 0).left + 2, 8);
    UView::MouseDown(v, &down);
    const SInputEvent up = Mouse(kEventMouseUp, TitleRect(v, 0).left + 2, 8);
    // Releasing on the title leaves its menu highlighted, so the pointer can then slide to the
    // others without a button held.
    UView::MouseUp(v, &up);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(bar), 0u);
    EXPECT_EQ(v->state & (kViewButton1 | kViewMouseOver), 0);   // the button bits are not kept
    // Entering at title 2 skips title 1, and the move then goes back to it. The order 0, 2, 1 in
    // the record proves that each step built the menu under the pointer.
    const SInputEvent enter = Mouse(kEventMouseEnter, TitleRect(v, 2).left + 2, 8);
    UView::MouseEnter(v, &enter);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(bar), 2u);
    const SInputEvent move = Mouse(kEventMouseMove, TitleRect(v, 1).left + 2, 8);
    UView::MouseMove(v, &move);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(bar), 1u);
    EXPECT_EQ(built.titles, (std::vector<u32>{0, 2, 1}));
    // Leaving the view must not drop the highlight while a menu is open.
    UView::MouseLeave(v, &move);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(bar), 1u);
    UView::DisposeView(&v);
}

TEST(UMenuBarView, TheEngineFollowsTheBoundsAndRedrawsThroughTheView) {
    Host host;
    Built built;
    SView* v = MakeBar(host, &built);
    const SRect moved = {20, 30, 420, 52};
    UView::SetBounds(v, &moved);
    SRect r;
    UMenuBar::GetBounds(UMenuBarView::MenuBarOf(v), &r);
    EXPECT_TRUE(SameRect(r, moved));
    // The first title begins 5 pixels inside the bar, so a left edge of 20 gives 25. The engine
    // has laid out its titles again for the new bounds.
    EXPECT_EQ(TitleRect(v, 0).left, 25);
    // Forgets the areas reported by the move, so the single entry below can only come from the
    // added title. MakeBar made three titles, so the new one has index 3.
    host.invalidated.clear();
    SPString s = {};
    UString::FromCString(&s, "Help", 255);
    UMenuBar::AppendTitle(UMenuBarView::MenuBarOf(v), &s);
    ASSERT_EQ(host.invalidated.size(), 1u);
    EXPECT_EQ(host.invalidated[0].left, TitleRect(v, 3).left);
    EXPECT_EQ(host.invalidated[0].top, 30);
    UView::DisposeView(&v);
}

TEST(UMenuBarView, DrawsTheEngine) {
    Host host;
    Built built;
    SView* v = MakeBar(host, &built);
    // One image is drawn through the view and the other directly by the engine. They must match in
    // every pixel, so the view adds nothing of its own.
    SImagePort* a = UImage::New(300, 20);
    SImagePort* b = UImage::New(300, 20);
    UView::Draw(v, a, &kRect, 0);
    UMenuBar::Draw(UMenuBarView::MenuBarOf(v), b, &kRect);
    for (i32 y = 0; y < 20; ++y)
        for (i32 x = 0; x < 300; ++x) ASSERT_EQ(UImage::GetPixel(a, x, y), UImage::GetPixel(b, x, y)) << x << "," << y;
    EXPECT_EQ(UImage::GetPixel(a, 250, 19), UThemeDraw::GetThemeColor(4));   // the frame's bottom line
    UImage::Dispose(&a);
    UImage::Dispose(&b);
    UView::DisposeView(&v);
}

TEST(UMenuBarView, ClassDataAtEveryLength) {
    const u8 data[] = {0, 0, 0, 3, 'A', 'B', 'C', 0};
    // Offers every length from 0 to all 8 bytes, so the reader meets empty, cut-off and complete
    // data. In each case the bar must exist and have no titles.
    for (u32 n = 0; n <= sizeof data; ++n) {
        ReadView read(sizeof(SMenuBarView), UMenuBarView::GetClass(), kRect, data, n);
        SView* v = read.v;
        EXPECT_EQ(UMenuBar::GetTitleCount(UMenuBarView::MenuBarOf(v)), 0u) << n;
        UView::DisposeView(&v);
    }
}

TEST(UMenuBarView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    // This view is begun but never gets its usual setup, so disposal has to cope with a record
    // that holds no engine.
    SView* v = UView::BeginView(sizeof(SMenuBarView), nullptr, &kRect, 0, 0);
    // The copy has another code and an instance size 8 bytes larger, and disposal must still work
    // through it. It is static so that the view's class pointer stays valid.
    static const SViewClass copy = UView::MakeClass(*UMenuBarView::GetClass(), FourCC("xMBR"), sizeof(SMenuBarView) + 8);
    v->viewClass = &copy;
    UView::DisposeView(&v);
    EXPECT_EQ(LiveBlocks(), before);
    {
        // The inner block ends the lives of the host and the record before the last count, so that
        // only blocks left by the view or its open menu could raise it.
        Host host;
        Built built;
        SView* w = MakeBar(host, &built);
        const SInputEvent down = Mouse(kEventMouseDown, 10, 8);
        UView::MouseDown(w, &down);   // an open menu goes with the view
        UView::DisposeView(&w);
    }
    EXPECT_EQ(LiveBlocks(), before);
}
