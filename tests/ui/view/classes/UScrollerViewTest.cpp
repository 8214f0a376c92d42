// The scroller base: the draw-state routine, the wheel rule, the pane following the view, the
// shared origin and reveal operations.
#include "ui/view/classes/UScrollerView.h"

#include "ui/models/UScrollPane.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

SScrollPane* Pane(SView* v) { return reinterpret_cast<SScrollerView*>(v)->pane; }

SView* NewTall(Host& host, u32 lineStep = 10) {
    // The content is 5000 high in a view of 100, so the few line steps the wheel tests take stay
    // well clear of the bottom.
    SView* v = UView::NewScrollerView(0, host.view(), Rp({0, 0, 200, 100}), kViewOptVisible, 77, kPaneVBar, 0, 2);
    UScrollPane::SetContentSize(Pane(v), 180, 5000, 1);
    UScrollPane::SetLineStep(Pane(v), u16(lineStep));
    return v;
}

u32 ScrollY(SView* v) {
    u32 x = 0, y = 0;
    UScrollPane::GetScrollPos(Pane(v), &x, &y);
    return y;
}

// A delta below zero goes with button 5, the others with button 4; 120 is one whole notch.
SInputEvent Wheel(i16 delta) {
    SInputEvent e = Mouse(kEventWheel, 50, 50, delta < 0 ? 5 : 4);
    e.wheelDelta = delta;
    return e;
}

}  // namespace

TEST(ScrollerView, DrawStateFollowsShownEnabledAndFocus) {
    struct Case { u16 state; u8 drawState; };
    // Reading the pairs: 0x04 is the focus and gives draw bit 4. Draw bit 2, the inactive look,
    // appears unless both 0x02 (window shown) and 0x10 (enabled) are set, so 0x02 or 0x10 alone
    // gives 2. 0x08 changes nothing.
    constexpr Case kCases[] = {
        {0x16, 4},   // shown, focused, enabled: the focus look only
        {0x12, 0},   // enabled, unfocused
        {0x02, 2},   // disabled, unfocused
        {0x06, 6},   // focused but disabled
        {0x10, 2},   // enabled in a window not shown
        {0x1e, 4},   // visibility plays no part
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(UScrollerView::DrawStateOf(c.state), c.drawState);
    }
}

TEST(ScrollerView, StateChangesReachThePane) {
    const u32 before = LiveBlocks();
    {
        // The inner block ends the host's life before the live blocks are counted again.
        Host host(kViewWindowShown);
        SView* v = NewTall(host);
        EXPECT_EQ(UScrollPane::GetDrawState(Pane(v)), 0);
        UView::SetStateBits(v, kViewFocused, kViewFocused);
        EXPECT_EQ(UScrollPane::GetDrawState(Pane(v)), kPaneFocused);
        UView::SetEnabled(v, false);
        // Compared with the state the view now has rather than a fixed number, as disabling may
        // change the focus bit along with the enabled bit.
        EXPECT_EQ(UScrollPane::GetDrawState(Pane(v)), UScrollerView::DrawStateOf(v->state));
        EXPECT_TRUE(UScrollPane::GetDrawState(Pane(v)) & kPaneInactive);
        UView::SetEnabled(v, true);
        EXPECT_EQ(UScrollPane::GetDrawState(Pane(v)), UScrollerView::DrawStateOf(v->state));
        UView::DisposeView(&v);
    }
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(ScrollerView, CreatorKeepsCommandFocusAndPaneBounds) {
    Host host;
    SView* v = NewTall(host);
    EXPECT_EQ(UView::GetClassCode(v), UScrollerView::kCode);
    EXPECT_EQ(v->viewClass, UView::GetScrollerViewClass());
    EXPECT_EQ(v->command, 77u);
    EXPECT_TRUE(v->state & kViewFocusable);
    EXPECT_GE(v->viewClass->instanceSize, sizeof(SScrollerView));
    SRect b;
    UScrollPane::GetBounds(Pane(v), &b);
    // The pane keeps bounds of its own, which have to equal the view's after creation and again
    // after SetBounds.
    EXPECT_TRUE(SameRect(b, v->bounds));
    UView::SetBounds(v, Rp({5, 6, 105, 86}));
    UScrollPane::GetBounds(Pane(v), &b);
    EXPECT_TRUE(SameRect(b, v->bounds));
    UView::DisposeView(&v);
}

TEST(ScrollerView, WheelScrollsWholeNotchesOfLineSteps) {
    Host host;
    SView* v = NewTall(host, 10);
    // One view takes the steps in turn, so y is the running position. With a line step of 10, -240
    // is two notches and gives 20, -179 counts as one and gives 30, then 120 goes back to 20. Part
    // notches are dropped and not saved up: 60 and -60 each move nothing.
    struct Step { i16 delta; u32 y; };
    constexpr Step kSteps[] = {
        {60, 0},       // half a notch scrolls nothing
        {-240, 20},    // two notches towards the user: two line steps down
        {-60, 20},
        {-179, 30},    // truncated toward zero
        {120, 20},     // away from the user scrolls up
        {240, 0},
        {179, 0},      // clamped at the top
    };
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.delta);
        const SInputEvent e = Wheel(s.delta);
        UView::MouseWheel(v, &e);
        EXPECT_EQ(ScrollY(v), s.y);
    }
    UView::DisposeView(&v);
}

TEST(ScrollerView, MouseButtonsSetAndClearTheirStateBits) {
    Host host;
    SView* v = NewTall(host);
    UView::SetStateBits(v, kViewFocused, 0);
    for (u8 button = 1; button <= 3; ++button) {
        SCOPED_TRACE(button);
        // Buttons 1 to 3 use consecutive state bits starting at kViewButton1, so button 3 is that
        // bit shifted left by 2.
        const u16 bit = u16(kViewButton1 << (button - 1));
        // The bits must follow the buttons even if no part of the pane is hit; (300, 300) is
        // outside the 200 by 100 view.
        SInputEvent down = Mouse(kEventMouseDown, 300, 300, button);   // outside the pane's parts
        UView::MouseDown(v, &down);
        EXPECT_TRUE(v->state & bit);
        SInputEvent up = Mouse(kEventMouseUp, 300, 300, button);
        UView::MouseUp(v, &up);
        EXPECT_FALSE(v->state & bit);
    }
    SInputEvent e = Mouse(kEventMouseEnter, 10, 10);
    UView::MouseEnter(v, &e);
    EXPECT_TRUE(v->state & kViewMouseOver);
    // The same event is turned into the leave event, with its position unchanged.
    e.kind = kEventMouseLeave;
    UView::MouseLeave(v, &e);
    EXPECT_FALSE(v->state & kViewMouseOver);
    UView::DisposeView(&v);
}

TEST(ScrollerView, ContentOriginIsInScreenCoordinatesAndFollowsTheScroll) {
    Host host;   // its children's origin is (1000, 2000)
    SView* v = UView::NewScrollerView(0, host.view(), Rp({30, 40, 230, 140}), kViewOptVisible, 0, kPaneVBar, 2, 2);
    UScrollPane::SetContentSize(Pane(v), 100, 1000, 1);
    SRect content;
    UScrollPane::GetContentRect(Pane(v), &content);
    i32 x = 0, y = 0;
    UView::GetScrollerContentOrigin(v, &x, &y);
    // The pane's content rectangle is in the host's coordinates, so adding the host's (1000, 2000)
    // gives the screen position while nothing is scrolled.
    EXPECT_EQ(x, 1000 + content.left);
    EXPECT_EQ(y, 2000 + content.top);
    // Rows 500 to 510 lie below the 100-pixel view, so revealing them has to scroll down.
    UView::RevealScrollerRect(v, Rp({0, 500, 10, 510}), 0);
    const u32 scrolled = ScrollY(v);
    EXPECT_GT(scrolled, 0u);
    // Either output may be null, so a caller can ask for one coordinate alone.
    UView::GetScrollerContentOrigin(v, &x, nullptr);
    UView::GetScrollerContentOrigin(v, nullptr, &y);
    EXPECT_EQ(x, 1000 + content.left);
    // Scrolling down moves the content's origin up by the same amount, so it can lie above the
    // view; the horizontal origin stays as it was.
    EXPECT_EQ(y, 2000 + content.top - i32(scrolled));
    UView::DisposeView(&v);
}

TEST(ScrollerView, InvalidationsAreInContentCoordinatesAndReachTheHost) {
    Host host;
    SView* v = NewTall(host);
    UScrollPane::ScrollTo(Pane(v), 0, 100);
    host.invalidated.clear();
    UView::InvalidateScrollerContent(v, Rp({0, 110, 50, 120}));
    ASSERT_FALSE(host.invalidated.empty());
    SRect content;
    UScrollPane::GetContentRect(Pane(v), &content);
    // Content row 110 with the scroll at 100 appears 110 - 100 = 10 pixels below the top of the
    // content rectangle.
    EXPECT_EQ(host.invalidated.back().top, content.top + 10);
    UView::DisposeView(&v);
}

TEST(ScrollerView, ChecksItsViews) {
    // A zero-filled view has no class, so both calls must raise InvalidObject instead of reading a
    // pane from it.
    SPlainView dead = {};
    EXPECT_EQ(ErrorOf([&] { UScrollerView::PaneOf(&dead.header); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorOf([&] { UView::GetScrollerContentOrigin(&dead, nullptr, nullptr); }), ErrCode::InvalidObject);
}
