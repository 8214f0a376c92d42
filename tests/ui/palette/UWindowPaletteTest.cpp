/*
 * Exercises the palette's static calls without opening a window: first the bounds derived from a
 * saved position, then the calls given null or unknown pointers.
 */
#include "ui/palette/UWindowPalette.h"

#include <gtest/gtest.h>

#include "core/UError.h"

namespace {
// Gives the code of the SError that f throws, or 0 when f returns normally, so a missing throw
// shows up as a mismatch.
template <class F>
u32 ErrorOf(F&& f) {
    try {
        f();
    } catch (const SError& e) {
        return e.code;
    }
    return 0;
}
}  // namespace

TEST(WindowPalette, SavedPositionGivesTheBoundsUntilThePaletteOpens) {
    SRect r = {1, 2, 3, 4};
    u32 word = 7;
    UWindowPalette::GetBounds(&r, &word);
    // The palette object is global, so an earlier test may have left a position; the zero result
    // holds only without one.
    if (!gWindowPalette || !gWindowPalette->hasSavedPosition) {
        EXPECT_EQ(r.right - r.left, 0);
        EXPECT_EQ(word, 0u);
    }
    const SRect empty = {50, 60, 50, 90};
    UWindowPalette::SetSavedPosition(&empty);   // left == right: kept out
    // Only the corner counts: 300,200 comes back as 300,200,500,220, not one pixel square.
    const SRect saved = {300, 200, 301, 201};
    UWindowPalette::SetSavedPosition(&saved);
    UWindowPalette::GetBounds(&r, nullptr);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right, 500);
    EXPECT_EQ(r.bottom, 220);
    ASSERT_NE(gWindowPalette, nullptr);
    EXPECT_EQ(gWindowPalette->width, 200u);
    EXPECT_EQ(gWindowPalette->highlighted, -1);
    EXPECT_EQ(gWindowPalette->window, nullptr);
}

TEST(WindowPalette, NullArgumentsAreRefused) {
    EXPECT_EQ(ErrorOf([] { UWindowPalette::CollapseWindow(nullptr, nullptr); }), 0x10002u);
    EXPECT_EQ(ErrorOf([] { UWindowPalette::IsCollapsed(nullptr); }), 0x10002u);
    EXPECT_EQ(ErrorOf([] { UWindowPalette::GetBounds(nullptr, nullptr); }), 0x10002u);
    EXPECT_FALSE(UWindowPalette::RemoveWindow(nullptr, nullptr));
    EXPECT_FALSE(UWindowPalette::RemoveWindow(gWindowPalette, reinterpret_cast<SPlatformWindow*>(uptr(16))));
}
