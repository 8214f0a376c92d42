// The colour swatch on a real server: its frame, one colour or two halves.
#include "ui/view/classes/UColorPickerView.h"

#include "ui/X11Host.h"

#include <cstdio>
#include <cstdlib>

#include "core/UMemory.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/UToolkitHooks.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewWindow.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

class ColorPickerX11Test : public X11Fixture {};

TEST_F(ColorPickerX11Test, OneColourWhenEqualTwoHalvesWhenNot) {
    UToolkitHooks::Install();
    const SRect content = {60, 60, 260, 160};
    SPString title = Text("Swatches");
    SWindow* w = UView::NewWindow(sizeof(SWindow), &content, 0, 0, &title);
    // A failed ASSERT returns from the test at once; the guard still disposes the window on that
    // path.
    UMemory::Guard end([&w] { UView::DisposeWindow(&w); });
    const SRect all = {0, 0, 200, 100};
    SContainerView* root = UContainerView::New(UView::AsHost(w), &all, kViewOptVisible);
    UView::SetWindowRootView(w, &root->header, true);
    const SRect r1 = {10, 10, 80, 66}, r2 = {100, 10, 170, 66}, r3 = {10, 76, 30, 96};
    SView* same = UColorChooser::NewPickerView(&root->header, &r1, kViewOptVisible);
    SView* changed = UColorChooser::NewPickerView(&root->header, &r2, kViewOptVisible);
    SView* fresh = UColorChooser::NewPickerView(&root->header, &r3, kViewOptVisible);
    const SColor orange = UColor::Make(255, 128, 0), blue = UColor::Make(0, 64, 255);
    // SetColors reports whether anything changed, so the same pair given a second time returns
    // false.
    EXPECT_TRUE(UColorPickerView::SetColors(same, blue, blue));
    EXPECT_FALSE(UColorPickerView::SetColors(same, blue, blue));
    // The new colour comes first and the old one second, which puts orange in the upper half
    // below.
    EXPECT_TRUE(UColorPickerView::SetColors(changed, orange, blue));
    EXPECT_EQ(reinterpret_cast<SColorPickerView*>(fresh)->newColor, 0u);
    // The root is a plain container, not a swatch, and is refused with an error.
    EXPECT_THROW(UColorPickerView::SetColors(&root->header, 0, 0), SError);
    UWindow::ShowHide(w->platformWindow, 0x10);
    Until([&] { return UWindow::GetState(w->platformWindow) == kWindowActive; });
    UWindow::InvalidateAll(w->platformWindow);
    // Leaves time for the repaint to reach the server before the window is captured.
    Until([] { return false; }, 300);

    XwdImage shot;
    ASSERT_TRUE(ReadXwd(w->platformWindow->xWindow, &shot));
    ASSERT_TRUE(WriteScreenshot("color-swatches.png", shot));
    u8 l, t, r, b;
    UThemeDraw::GetWindowFrameMargins(w->platformWindow->style, &l, &t, &r, &b);
    // The capture includes the window frame, so adding its left and top margins lets the checks
    // use content coordinates.
    auto at = [&](i32 x, i32 y) { return shot.At(l + x, t + y); };
    const u32 black = Rgb(UColor::kBlack);
    // Frames two pixels wide.
    EXPECT_EQ(at(10, 30), black);
    EXPECT_EQ(at(11, 30), black);
    EXPECT_EQ(at(12, 30), Rgb(blue));
    // The swatch spans x 10 to 80 with the right edge excluded, so 79 is its last column and
    // belongs to the frame.
    EXPECT_EQ(at(79, 30), black);
    // Equal colours: one colour down to the frame.
    EXPECT_EQ(at(40, 13), Rgb(blue));
    // The swatch spans y 10 to 66 with a 2-pixel frame, so 63 is the last row inside. Near the top
    // and at the bottom the colour is the same, so no second half shows.
    EXPECT_EQ(at(40, 63), Rgb(blue));
    // Different: inner 12..64, middle 38: new above, old from there.
    EXPECT_EQ(at(130, 12), Rgb(orange));
    // The middle is (12 + 64) / 2 = 38, so row 37 is the last of the new colour and row 38 the
    // first of the old.
    EXPECT_EQ(at(130, 37), Rgb(orange));
    EXPECT_EQ(at(130, 38), Rgb(blue));
    EXPECT_EQ(at(130, 63), Rgb(blue));
    // Row 64 is where the bottom frame begins, 2 pixels above the edge at 66.
    EXPECT_EQ(at(130, 64), black);
    // A new swatch shows black inside (colour 0) within its frame.
    EXPECT_EQ(at(20, 86), black);
}

}  // namespace
