/*
 * Drives slider views with synthetic mouse events and checks the value, the pressed state and the
 * messages that reach the host. Down, Move and Up build one event each and hand it straight to the
 * view, so a drag is a Down, some Moves and an Up, in that order. ThumbLeft maps a value to a
 * pixel, both to aim the pointer and to judge where a drag left the thumb. Further tests feed
 * class data of growing length and dispose bare instances while watching the live block count.
 */
#include "ui/view/classes/USliderView.h"

#include <vector>

#include "core/UMath.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

// 240 wide: 5 px before and after the travel, a 13-px thumb, so 217 px of travel.
const SRect kRect = {10, 10, 250, 32};
// With 217 px of travel the thumb's left edge runs from 15 to 232.
constexpr i32 kTravel = 240 - 13 - 10;
constexpr i32 kTrackStart = 10 + 5;

// Value 20 of 100 gives 20 / 100 * 217 = 43.4, rounded to 43, so the left edge is at 58. The
// maximum is the divisor and must not be 0.
i32 ThumbLeft(u32 value, u32 maximum) {
    return kTrackStart + i32(UMath::RoundToUInt32(f64(value) / f64(maximum) * kTravel));
}

// The cast relies on the SView part lying at the very start of SSliderView.
SSliderView* S(SView* v) { return reinterpret_cast<SSliderView*>(v); }

// The default y of 21 is half way down kRect, so a horizontal test needs to give only x.
void Down(SView* v, i32 x, i32 y = 21, u32 mods = 0) {
    SInputEvent e = Mouse(kEventMouseDown, x, y, 1, mods);
    UView::MouseDown(v, &e);
}
void Move(SView* v, i32 x, i32 y = 21) {
    SInputEvent e = Mouse(kEventMouseMove, x, y, 1);
    UView::MouseMove(v, &e);
}
void Up(SView* v, i32 x, i32 y = 21) {
    SInputEvent e = Mouse(kEventMouseUp, x, y, 1);
    UView::MouseUp(v, &e);
}

}  // namespace

TEST(USliderView, ADragReportsOnceUntilTheOwnerClearsTheChangedBit) {
    Host host;
    SView* v = UView::NewSlider(host.view(), &kRect, kViewOptVisible, 77, 20, 100);
    // Two pixels into the thumb, at x = 60. The slider has to keep this offset, or the press
    // itself would shift the thumb.
    const i32 grab = ThumbLeft(20, 100) + 2;
    Down(v, grab, 21, kModShift);
    EXPECT_EQ(S(v)->value, 20u);              // grabbed the thumb: no jump
    EXPECT_TRUE(v->classFlags & kViewFlagPressed);
    EXPECT_TRUE(host.messages.empty());
    // The messages field is the running total. At dx 30 the left edge is at 88, 73 px into the
    // travel, so the value becomes 34 and the first message goes out. At 60 and 90 the value still
    // follows, but the changed bit is set and the total stays 1.
    struct Step { i32 dx; bool clearFirst; u32 messages; };
    const Step steps[] = {
        {30, false, 1}, {60, false, 1}, {90, false, 1}, {90, true, 1}, {40, true, 2}, {20, false, 2}, {0, true, 3},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.dx);
        // Clearing the bit allows another message but does not cause one: the second step at dx 90
        // leaves the value as it was and sends nothing.
        if (st.clearFirst) UView::SetStateBits(v, kViewChanged, 0);
        Move(v, grab + st.dx);
        EXPECT_EQ(host.messages.size(), st.messages);
        // The thumb keeps the grabbed point under the pointer, within the rounding of a pixel.
        EXPECT_NEAR(ThumbLeft(S(v)->value, 100), grab - 2 + st.dx, 1);
    }
    for (const SViewMessage& m : host.messages) {
        EXPECT_EQ(m.command, 77u);
        EXPECT_EQ(m.code, 3u);
        EXPECT_EQ(m.sender, uptr(v));
    }
    // Shift was held at the press, but a Move without modifiers changed the value, and the message
    // carries that event's modifiers.
    EXPECT_EQ(host.messages[0].modifiers, 0u);
    Up(v, grab);
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);
    const u32 kept = S(v)->value;
    Move(v, grab + 100);
    EXPECT_EQ(S(v)->value, kept);             // no drag without the press
    UView::DisposeView(&v);
}

TEST(USliderView, ATrackClickJumpsToThePoint) {
    // A press puts the left edge 6 px before the pointer. For x = 129 that is 123, 108 px into the
    // travel, and 108 / 217 * 100 = 49.8 rounds to 50. For x = 249 the offset would be 228, past
    // 217, so it clamps to 100.
    struct Case { u32 start; i32 x; u32 value; };
    // The thumb's centre lands under the pointer; the ends clamp; the same value sends nothing.
    const Case cases[] = {
        {100, 12, 0}, {0, 249, 100}, {0, kTrackStart + 6 + 108, 50}, {100, kTrackStart + 6 + 108, 50}, {0, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Host host;
        SView* v = UView::NewSlider(host.view(), &kRect, kViewOptVisible, 5, c.start, 100);
        Down(v, c.x, 21, kModAlt);
        EXPECT_EQ(S(v)->value, c.value);
        ASSERT_EQ(host.messages.size(), c.value != c.start ? 1u : 0u);
        if (!host.messages.empty()) {
            EXPECT_EQ(host.messages[0].modifiers, kModAlt);
        }
        UView::DisposeView(&v);
    }
}

TEST(USliderView, AVerticalTrackClickJumpsToo) {
    Host host;
    const SRect r = {10, 10, 32, 250};
    SView* v = UView::NewSlider(host.view(), &r, kViewOptVisible, 5, 0, 100);
    Down(v, 21, 11);                          // the top end is the maximum
    EXPECT_EQ(S(v)->value, 100u);
    EXPECT_EQ(host.messages.size(), 1u);
    UView::DisposeView(&v);
}

TEST(USliderView, DisabledOrHiddenTakesNoPress) {
    // Variant 0 is a disabled slider in a shown window, variant 1 an enabled one in a hidden
    // window; both must dim and ignore the mouse. The press at 240 would otherwise jump to 100.
    for (int variant = 0; variant < 2; ++variant) {
        Host host(variant ? kViewWindowHidden : u16(kViewWindowShown | kViewFocused));
        SView* v = UView::NewSlider(host.view(), &kRect, kViewOptVisible | (variant ? 0 : kViewOptDisabled), 5, 20, 100);
        EXPECT_TRUE(v->classFlags & kViewFlagDimmed);
        Down(v, 240);
        Move(v, 30);
        EXPECT_EQ(S(v)->value, 20u);
        EXPECT_TRUE(host.messages.empty());
        UView::DisposeView(&v);
    }
}

TEST(USliderView, DisablingMidDragEndsIt) {
    Host host;
    SView* v = UView::NewSlider(host.view(), &kRect, kViewOptVisible, 5, 20, 100);
    Down(v, ThumbLeft(20, 100) + 2);
    // Disabling has to drop the pressed state at once, since the Move below comes with no Up
    // before it.
    UView::SetEnabled(v, false);
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);
    Move(v, 200);
    EXPECT_EQ(S(v)->value, 20u);
    UView::DisposeView(&v);
}

TEST(USliderView, LargeThumbFromTheAlternateOption) {
    Host host;
    SView* v = UView::NewSlider(host.view(), &kRect, kViewOptVisible | kViewOptAlternate, 5, 0, 10);
    EXPECT_TRUE(v->classFlags & kClassFlagAlternate);
    UView::DisposeView(&v);
}

// Class data: value, maximum, 3 reserved bytes, flags; anything short leaves the fields at 0.
TEST(USliderView, ClassDataAtEveryLength) {
    const u8 data[] = {0, 0, 0, 0x30, 0, 0, 0, 0x64, 0, 0, 0, 0x1};
    // Lengths 0 to 12 are tried. At 4 the value's bytes are complete, yet it must stay 0: the data
    // is taken whole or not at all.
    for (u32 n = 0; n <= sizeof data; ++n) {
        ReadView read(sizeof(SSliderView), USliderView::GetClass(), kRect, data, n);
        SView* v = read.v;
        const bool whole = n == sizeof data;
        EXPECT_EQ(S(v)->value, whole ? 0x30u : 0u) << n;
        EXPECT_EQ(S(v)->maximum, whole ? 0x64u : 0u) << n;
        EXPECT_EQ(bool(v->classFlags & kClassFlagAlternate), whole) << n;
        UView::DisposeView(&v);
    }
}

TEST(USliderView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    SView* v = UView::BeginView(sizeof(SSliderView), nullptr, &kRect, 0, 0);
    // The view keeps a pointer to its class, so the copy is static and outlives it. Its instance
    // size is 8 bytes larger than the block really allocated.
    static const SViewClass copy = UView::MakeClass(*USliderView::GetClass(), FourCC("xSLD"), sizeof(SSliderView) + 8);
    v->viewClass = &copy;
    UView::DisposeView(&v);
    SView* w = UView::BeginView(sizeof(SSliderView), nullptr, &kRect, 0, 0);
    w->viewClass = USliderView::GetClass();
    UView::DisposeView(&w);
    EXPECT_EQ(LiveBlocks(), before);
}
