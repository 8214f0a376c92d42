/*
 * Checks the progress bar's two 64-bit numbers and how little of the bar is redrawn when they
 * change. Tests put values in the view's fields or send them through UView::SetProgress, then
 * compare the rectangles the host collected with those the theme code works out for the same
 * change. The remaining tests cover class data of each length, the refusal of other view classes,
 * and disposal under the standard class and a copy.
 */
#include "ui/view/classes/UProgressBarView.h"

#include <vector>

#include "core/UWire.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

const SRect kRect = {10, 10, 250, 26};

SProgressBarView* P(SView* v) { return reinterpret_cast<SProgressBarView*>(v); }

}  // namespace

TEST(UProgressBarView, StartsAtZeroOfAThousand) {
    Host host;
    SView* v = UView::NewProgressBar(host.view(), &kRect, kViewOptVisible);
    EXPECT_EQ(P(v)->value, 0u);
    EXPECT_EQ(P(v)->maximum, 1000u);
    UView::DisposeView(&v);
}

TEST(UProgressBarView, SetProgressRepaintsOnlyWhatChanged) {
    // repaints is the number of rectangles expected, and whole tells a full redraw from a partial
    // one. A new maximum shifts the whole scale, so it costs the full bar even if the value stays
    // the same.
    struct Case { const char* name; u64 fromValue, fromMax, value, max; int repaints; bool whole; };
    const Case cases[] = {
        {"the same value and maximum", 10, 100, 10, 100, 0, false},
        {"10 to 20 of 100: the grown part", 10, 100, 20, 100, 1, false},
        {"20 to 10 of 100: the shrunk part", 20, 100, 10, 100, 1, false},
        {"a new maximum: the whole bar", 10, 100, 10, 200, 1, true},
        {"both change: the whole bar", 10, 100, 30, 50, 1, true},
        {"past 64 bits of 32", 1ull << 40, 1ull << 41, 3ull << 39, 1ull << 41, 1, false},
        {"too little to move a pixel or the percentage", 1000000, 100000000, 1000001, 100000000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        SView* v = UView::NewProgressBar(host.view(), &kRect, kViewOptVisible);
        // The starting numbers are written straight into the fields, so no repaint of their own
        // gets into the count.
        P(v)->value = c.fromValue;
        P(v)->maximum = c.fromMax;
        UView::SetProgress(v, c.value, c.max);
        EXPECT_EQ(P(v)->value, c.value);
        EXPECT_EQ(P(v)->maximum, c.max);
        // Must hold before the list is indexed below. In the last row one step of 100000000 over
        // 240 pixels is 0.0000024 of a pixel, so nothing is redrawn.
        ASSERT_EQ(int(host.invalidated.size()), c.repaints);
        if (c.repaints) {
            const SRect& r = host.invalidated[0];
            if (c.whole) {
                EXPECT_TRUE(SameRect(r, kRect));
            } else {
                // Asks the theme for the rectangle it finds between old and new value, so the
                // expected part keeps in step with how the bar is drawn.
                const SThemeProgressInfo old = {0, 0, c.fromValue, c.fromMax};
                SRect want;
                ASSERT_TRUE(UThemeDraw::GetProgressChangeRect(&kRect, &old, c.value, &want));
                EXPECT_TRUE(SameRect(r, want));
                EXPECT_LT(r.right - r.left, kRect.right - kRect.left);   // a part, not the bar
            }
        }
        UView::DisposeView(&v);
    }
}

TEST(UProgressBarView, SetProgressTakesProgressBarsOnly) {
    Host host;
    SView* plain = UView::NewPlainView(0, host.view(), &kRect, kViewOptVisible);
    // SetProgress needs the progress bar's fields, so it checks the class first and raises for a
    // plain view.
    EXPECT_EQ(ErrorOf([&] { UView::SetProgress(plain, 1, 2); }), kErrUnknownViewClass);
    UView::DisposeView(&plain);
}

// Class data: value, maximum, 4 reserved bytes; anything short leaves both at 0.
TEST(UProgressBarView, ClassDataAtEveryLength) {
    std::vector<u8> data(20, 0);
    // The four 32-bit halves all differ (1, 2, 3 and 4), so swapped halves or a read cut to 32
    // bits would show.
    UWire::PutU64(data.data(), 0x0000000100000002ull);
    UWire::PutU64(data.data() + 8, 0x0000000300000004ull);
    for (u32 n = 0; n <= data.size(); ++n) {
        Host host;
        SView* v = UView::BeginView(sizeof(SProgressBarView), host.view(), &kRect, kViewOptVisible, 0);
        v->viewClass = UProgressBarView::GetClass();
        // A copy of exactly n bytes, so that nothing valid follows the part handed over.
        std::vector<u8> part(data.begin(), data.begin() + n);
        v->viewClass->InitFromData(v, part.data(), n, 0);
        // Only the full 20 bytes count. With 16 both numbers would be present, yet they stay 0
        // because the reserved bytes are missing.
        const bool whole = n == data.size();
        EXPECT_EQ(P(v)->value, whole ? 0x0000000100000002ull : 0u) << n;
        EXPECT_EQ(P(v)->maximum, whole ? 0x0000000300000004ull : 0u) << n;
        UView::DisposeView(&v);
    }
}

TEST(UProgressBarView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    // Made without a parent or class data, so disposal runs on a bare instance.
    SView* v = UView::BeginView(sizeof(SProgressBarView), nullptr, &kRect, 0, 0);
    static const SViewClass copy =
        UView::MakeClass(*UProgressBarView::GetClass(), FourCC("xPRG"), sizeof(SProgressBarView) + 8);
    v->viewClass = &copy;
    UView::DisposeView(&v);
    SView* w = UView::BeginView(sizeof(SProgressBarView), nullptr, &kRect, 0, 0);
    w->viewClass = UProgressBarView::GetClass();
    UView::DisposeView(&w);
    EXPECT_EQ(LiveBlocks(), before);
}
