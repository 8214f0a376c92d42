// The animation base: a 500-ms timer made but not started, frames counted round, and nothing of
// it registered by the standard registrations.
#include "ui/view/classes/UAnimationView.h"

#include "platform/UTimer.h"
#include "ui/view/classes/UViewClasses.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {
const SRect kRect = {0, 0, 16, 16};
// An unchecked cast: it holds only for views allocated at sizeof(SAnimationView), as the views in
// these tests are.
SAnimationView* Fields(SView* v) { return reinterpret_cast<SAnimationView*>(v); }
}  // namespace

TEST(UAnimationView, ATimerMadeButNotStarted) {
    Host host;
    SView* v = UView::NewAnimationView(host.view(), &kRect, kViewOptVisible);
    EXPECT_EQ(Fields(v)->interval, 500u);
    ASSERT_NE(Fields(v)->timer, nullptr);
    EXPECT_FALSE(UTimer::IsActive(Fields(v)->timer));
    EXPECT_EQ(Fields(v)->frames, nullptr);
    EXPECT_EQ(Fields(v)->frameCount, 0u);
    EXPECT_EQ(Fields(v)->frame, 0u);
    UView::DisposeView(&v);
}

// frame count, frames seen after each of five ticks
TEST(UAnimationView, TicksCountRound) {
    struct Row {
        u32 count;
        std::vector<u32> frames;
    } rows[] = {{3, {1, 2, 0, 1, 2}}, {1, {0, 0, 0, 0, 0}}, {0, {0, 0, 0, 0, 0}}, {2, {1, 0, 1, 0, 1}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        Host host;
        SView* v = UView::NewAnimationView(host.view(), &kRect, kViewOptVisible);
        Fields(v)->frameCount = r.count;
        std::vector<u32> seen;
        for (int i = 0; i < 5; ++i) {
            // Emptied before each tick, so the size of 1 below means one invalidation per tick,
            // even when the frame number stays the same.
            host.invalidated.clear();
            // Called directly, so the result depends on neither the clock nor a started timer.
            UAnimationView::Tick(v, Fields(v)->timer);
            seen.push_back(Fields(v)->frame);
            ASSERT_EQ(host.invalidated.size(), 1u);
            EXPECT_TRUE(SameRect(host.invalidated[0], kRect));
        }
        EXPECT_EQ(seen, r.frames);
        UView::DisposeView(&v);
    }
}

TEST(UAnimationView, DisposeFreesTheFramesAndTheTimer) {
    // Made before the count is taken, because that block outlives the timer and would otherwise
    // look like a leak.
    STimer* warm = UTimer::NewStarted(&UAnimationView::Tick, nullptr, 500, 1);   // the timer list's own block
    UTimer::Dispose(&warm);
    const u32 before = LiveBlocks();
    {
        Host host;
        SView* v = UView::NewAnimationView(host.view(), &kRect, kViewOptVisible);
        // The view owns this block from here on: the test never frees it, so DisposeView has to.
        Fields(v)->frames = UMemory::Alloc(64);
        Fields(v)->frameCount = 4;
        // Started so that disposal meets a running timer, not just an idle one.
        UTimer::Start(Fields(v)->timer, Fields(v)->interval, 1);
        UView::DisposeView(&v);
    }
    // This view skips NewAnimationView, so disposal has to cope with a timer and frames that were
    // never made.
    SView* z = UView::BeginView(sizeof(SAnimationView), nullptr, &kRect, 0, 0);
    // Static because the view keeps a pointer to its class.
    static const SViewClass copy = UView::MakeClass(*UAnimationView::GetClass(), FourCC("xNIM"), sizeof(SAnimationView));
    z->viewClass = &copy;
    UView::DisposeView(&z);
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(UAnimationView, LeftOutOfTheStandardRegistrations) {
    UViewClasses::RegisterStandard();
    // This lookup must come before RegisterAnimationView, which makes the same code resolve.
    EXPECT_EQ(UView::GetClassByCode(FourCC("ANIM")), nullptr);
    UView::RegisterAnimationView();
    EXPECT_EQ(UView::GetClassByCode(FourCC("ANIM")), UAnimationView::GetClass());
}
