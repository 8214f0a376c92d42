// The window system's hooks alone: the defaults that hold when no layer above has installed its part.
#include "platform/UWindowHooks.h"

#include <gtest/gtest.h>

#include "platform/UWindowInput.h"

namespace {

TEST(WindowHooks, DefaultsAreAWindowWithoutFrameOrPictures) {
    // The hooks are shared by the whole process, so whatever an earlier test installed has to go
    // before the defaults can be looked at.
    UWindowHooks::Reset();
    const SWindowHooks& h = UWindowHooks::Get();
    // Start values other than zero show that the default writes each margin. The sum below is
    // taken in int, so it can't wrap around to 0.
    u8 l = 9, t = 9, r = 9, b = 9;
    h.GetFrameMargins(0xFFFFFFFF, &l, &t, &r, &b);
    EXPECT_EQ(l + t + r + b, 0);
    const SRect frame = {0, 0, 100, 50};
    // The far edge is exclusive: 99 is still inside a frame that ends at 100, while 100 is out and
    // gives 0, no part at all.
    const SPoint inside = {99, 0}, outside = {100, 10};
    SThemeFrameInfo info = {};
    EXPECT_EQ(h.HitTestFrame(&frame, &info, &inside), kFramePartContent);
    EXPECT_EQ(h.HitTestFrame(&frame, &info, &outside), 0u);
    SRect part = {1, 2, 3, 4};
    h.GetFramePartRect(&frame, &info, kFramePartCloseBox, &part);
    EXPECT_TRUE(part.left == 0 && part.top == 0 && part.right == 0 && part.bottom == 0);
    for (u32 p = kFramePartContent; p <= kFramePartCollapseBox; ++p) EXPECT_FALSE(h.HasFramePart(0xFFFFFFFF, p));
    u32 count = 7;
    EXPECT_EQ(h.GetColorTable(&count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(h.GetThemeColor(5), 0u);
    EXPECT_EQ(h.NewPicture(10, 10), nullptr);
    EXPECT_EQ(h.CopyPicture(nullptr, nullptr), nullptr);
    SImagePort port = {};
    SImagePort* ref = &port;
    h.DisposePicture(&ref);
    EXPECT_EQ(ref, nullptr);
    SInputEvent key = {};
    key.kind = kEventKeyDown;
    key.character = 'w';
    key.modifiers = kModControl | kModShift;
    EXPECT_FALSE(h.IsKeyShortcut(&key, 'w', kModShift | kModHotKey));
    EXPECT_EQ(h.FindKeyShortcut(&key, nullptr, 0), 0u);
    ASSERT_NE(h.PopUpWindowList, nullptr);
    EXPECT_NO_THROW(h.PopUpWindowList());   // no list: the key does nothing more
}

// Tells the installed function from the default: it reaches 1 on the first call and must stay
// there after Reset.
u32 gMarginCalls = 0;
void WideMargins(u32, u8* l, u8* t, u8* r, u8* b) {
    ++gMarginCalls;
    *l = *t = *r = *b = 7;
}

// Installing fills only the slots given; resetting brings every default back.
TEST(WindowHooks, InstallTakesTheGivenSlotsAndResetRestoresTheDefaults) {
    SWindowHooks mine = {};
    mine.GetFrameMargins = &WideMargins;
    UWindowHooks::Install(&mine);
    // A null table is accepted and must leave the slot installed just before it in place.
    UWindowHooks::Install(nullptr);
    u8 l = 0, t = 0, r = 0, b = 0;
    UWindowHooks::Get().GetFrameMargins(0, &l, &t, &r, &b);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(gMarginCalls, 1u);
    // This slot was null in the table given, so the default must still be there to call.
    EXPECT_NE(UWindowHooks::Get().HitTestFrame, nullptr);
    UWindowHooks::Reset();
    UWindowHooks::Get().GetFrameMargins(0, &l, &t, &r, &b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(gMarginCalls, 1u);
}

}  // namespace
