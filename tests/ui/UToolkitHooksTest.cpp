// The toolkit's start-up hooks. This test program runs with them installed, as the program does
// before its window system starts: the environment below installs them before any test.
#include "ui/UToolkitHooks.h"

#include <gtest/gtest.h>

#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowHooks.h"
#include "platform/UWindowInput.h"
#include "ui/palette/UWindowPalette.h"
#include "ui/view/UWindowList.h"
#include "ui/models/UKeyboard.h"

namespace {

// Googletest calls SetUp once per run of all tests, ahead of the first one, so the tests here read
// the hook table without installing anything themselves.
class ToolkitHooks : public ::testing::Environment {
public:
    void SetUp() override { UToolkitHooks::Install(); }
};

// The initialiser registers the environment during static initialisation, before main can start
// the tests. Googletest then owns the object, so nothing here may delete it.
const ::testing::Environment* const kInstalled = ::testing::AddGlobalTestEnvironment(new ToolkitHooks);

// Slots are compared by function address, and EXPECT lets one run report each slot that differs.
// CopyPicture is not among them; the next test checks it by its results.
TEST(ToolkitHooks, EveryUpperLayerSlotIsTheUpperLayersOperation) {
    ASSERT_NE(kInstalled, nullptr);
    UToolkitHooks::Install();   // a second time changes nothing
    const SWindowHooks& h = UWindowHooks::Get();
    EXPECT_EQ(h.GetFrameMargins, &UThemeDraw::GetWindowFrameMargins);
    EXPECT_EQ(h.DrawFrame, &UThemeDraw::DrawWindowFrame);
    EXPECT_EQ(h.DrawGrowBox, &UThemeDraw::DrawGrowBox);
    EXPECT_EQ(h.HitTestFrame, &UThemeDraw::HitTestWindowFrame);
    EXPECT_EQ(h.GetFramePartRect, &UThemeDraw::GetWindowFramePartRect);
    EXPECT_EQ(h.HasFramePart, &UThemeDraw::HasWindowFramePart);
    EXPECT_EQ(h.GetThemeColor, &UThemeDraw::GetThemeColor);
    EXPECT_EQ(h.GetColorTable, &UThemeDraw::GetColorTable);
    EXPECT_EQ(h.NewPicture, &UImage::New);
    EXPECT_EQ(h.DisposePicture, &UImage::Dispose);
    EXPECT_EQ(h.FindKeyShortcut, &UKeyboard::FindKeyShortcut);
    EXPECT_EQ(h.IsKeyShortcut, &UKeyboard::IsKeyShortcut);
    EXPECT_EQ(h.CollapseWindow, &UWindowPalette::CollapseWindow);
    EXPECT_EQ(h.RestoreWindow, &UWindowPalette::RestoreWindow);
    EXPECT_EQ(h.IsCollapsed, &UWindowPalette::IsCollapsed);
    EXPECT_EQ(h.PopUpWindowList, &UWindowList::PopUp);
}

// The installed picture copy keeps the area's pixels and refuses an empty area.
TEST(ToolkitHooks, PictureCopiesTakeTheAreaOrTheWholePort) {
    SImagePort* port = UImage::New(4, 3);
    // The top byte runs from 1 to 12, so no two pixels match and a shifted copy shows up: (1,1)
    // holds 6 and (2,2) holds 11.
    for (i32 y = 0; y < 3; ++y)
        for (i32 x = 0; x < 4; ++x) UImage::PutPixel(port, x, y, u32(0x01000000 * (y * 4 + x + 1)));
    const SWindowHooks& h = UWindowHooks::Get();
    SImagePort* whole = h.CopyPicture(port, nullptr);
    // Right and bottom are exclusive: 3 - 1 gives a 2 by 2 copy whose (0,0) is the port's (1,1).
    const SRect area = {1, 1, 3, 3};
    SImagePort* part = h.CopyPicture(port, &area);
    // Left equals right, so the width is zero although the height is 3.
    const SRect empty = {2, 2, 2, 5};
    EXPECT_EQ(h.CopyPicture(port, &empty), nullptr);
    // ASSERT ends the test here on null, before the lines below dereference the copies.
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(whole->pixmap.width, 4);
    EXPECT_EQ(part->pixmap.width, 2);
    EXPECT_EQ(part->pixmap.height, 2);
    EXPECT_EQ(UImage::GetPixel(part, 0, 0), UImage::GetPixel(port, 1, 1));
    EXPECT_EQ(UImage::GetPixel(part, 1, 1), UImage::GetPixel(port, 2, 2));
    EXPECT_EQ(UImage::GetPixel(whole, 3, 2), UImage::GetPixel(port, 3, 2));
    // Disposal takes the pointer's address and clears it, which the last check confirms.
    h.DisposePicture(&part);
    h.DisposePicture(&whole);
    UImage::Dispose(&port);
    EXPECT_EQ(part, nullptr);
}

}  // namespace
