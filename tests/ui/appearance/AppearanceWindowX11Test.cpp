// One window with a frame, scroll bars and the common controls, shown in the built-in look and in
// two test appearances: the server's pixels match each look, the frame grows by the appearance's
// margins with the content kept in place, and the appearance's close box closes the window.
// Skipped without a display.
#include "ui/X11Host.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/UImage.h"
#include "graphics/UPixmap.h"
#include "graphics/appearance/UInterface.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindow.h"
#include "ui/UToolkitHooks.h"

using namespace ZqwWindowTest;
using namespace ZqwUiX11;

namespace {

// Content size in pixels, without the frame. The outer sizes waited for below are this plus the
// margins: Slate gives 360 + 8 + 8 = 376 by 260 + 30 + 8 = 298.
constexpr i32 kWidth = 360, kHeight = 260;
constexpr u32 kStyle = kWindowCloseBox | kWindowZoomBox | kWindowResizable;
const char kTitle[] = "Appearance";

// Gives the whole file as bytes. A file that can't be opened gives an empty vector, so the test
// asserts on emptiness before it uses the data.
std::vector<u8> ReadAppearance(const char* name) {
    std::ifstream in(std::string(ZQW_APPEARANCE_DIR) + "/" + name + ".vum", std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

const u8* T(const char* s) { return reinterpret_cast<const u8*>(s); }
u32 Len(const char* s) { return u32(std::strlen(s)); }

// Where each control sits in the content.
const SRect kPush = {16, 16, 106, 38}, kCheck = {16, 48, 120, 66}, kRadio = {16, 72, 120, 90},
            kPopup = {130, 16, 250, 38}, kSlider = {130, 50, 250, 70}, kProgress = {130, 80, 250, 96},
            kGroup = {16, 104, 250, 190}, kHeader = {260, 16, 340, 34}, kVBar = {344, 0, 360, 244},
            kHBar = {0, 244, 344, 260};

// Both the window's update handler and CheckLook call this, so the two pictures come from the same
// drawing calls and should agree whenever the same appearance is installed. Coordinates start at
// the content's corner, not the frame's.
void DrawContent(SImagePort* port) {
    const SRect all = {0, 0, kWidth, kHeight};
    UThemeDraw::FillThemeColor(port, &all, 2);
    SThemeLabelInfo push = {0, 0, T("Push"), 4, 0};
    UThemeDraw::DrawPushButton(port, &kPush, &push);
    SThemeLabelInfo check = {0x08, 0, T("Check"), 5, 0};
    UThemeDraw::DrawCheckBox(port, &kCheck, &check);
    SThemeLabelInfo radio = {0x28, 0, T("Radio"), 5, 0};
    UThemeDraw::DrawCheckBox(port, &kRadio, &radio);
    SThemeLabelInfo popup = {0, 0, T("Popup"), 5, 0};
    UThemeDraw::DrawPopupButton(port, &kPopup, &popup);
    SThemeSliderInfo slider = {0, 30, 100, 0};
    UThemeDraw::DrawSlider(port, &kSlider, &slider);
    SThemeProgressInfo progress = {0, 0, 40, 100};
    UThemeDraw::DrawProgressBar(port, &kProgress, &progress);
    SThemeLabelInfo group = {0, 0, T("Group"), 5, 0};
    UThemeDraw::DrawGroupBox(port, &kGroup, &group);
    SThemeListHeaderInfo header = {0, 0, 0, T("Name"), 4};
    UThemeDraw::DrawListHeader(port, &kHeader, &header);
    // The bars end at 244 of 260 and at 344 of 360, which leaves the 16 by 16 corner square to
    // neither of them.
    SThemeScrollInfo v = {0, 0, 20, 100, 30, 130};
    UThemeDraw::DrawScrollBar(port, &kVBar, &v);
    SThemeScrollInfo h = {0, 0, 60, 100, 200, 400};
    UThemeDraw::DrawScrollBar(port, &kHBar, &h);
}

// Owns the window and is also the context pointer its handlers get back, so it must outlive the
// window. After a click on the close box the destructor runs Dispose on a pointer that is already
// null.
struct Host {
    SPlatformWindow* w = nullptr;
    int closes = 0;
    static void Update(void* c) {
        auto* h = static_cast<Host*>(c);
        SRect r;
        // The rectangle only tells that there is something to update. The full content is drawn
        // however small it is, which keeps the picture the same as CheckLook's.
        if (!UWindow::TakeUpdateRect(h->w, &r, 1, nullptr, nullptr)) return;
        SImagePort* port = UImage::New(kWidth, kHeight);
        DrawContent(port);
        const SPoint at = {0, 0};
        // The image is handed over by this call, so no UImage::Dispose follows here, unlike in
        // CheckLook.
        UWindow::DrawImageAndDispose(h->w, &at, &port);
    }
    // The count is kept in the Host and not with the window, so the test can still read it once
    // the window is gone.
    static void Close(void* c, const SInputEvent*) {
        auto* h = static_cast<Host*>(c);
        ++h->closes;
        UWindow::Dispose(&h->w);
    }
    ~Host() { UWindow::Dispose(&w); }
};

struct Place {
    int x = -1, y = -1, width = -1, height = -1;
};
// Asks the X server through xwininfo instead of reading the toolkit's bounds, so the two can be
// compared. A label that isn't found gives -1, which matches no expected size and lets a polling
// caller try again. The search is case-sensitive: "Width:" does not hit "Border width:".
Place ScreenPlace(Window xw) {
    const std::string info = RunTool("xwininfo -id " + std::to_string(xw));
    auto number = [&](const char* label) {
        size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    return {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"), number("Height:")};
}

class AppearanceWindowX11 : public X11Fixture {
protected:
    // A skip or a failed assertion in the base SetUp returns only from that function, so both must
    // be checked here before going on.
    void SetUp() override {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        UToolkitHooks::Install();
    }
    // The appearance is global to the process, so the built-in look is put back for the next test.
    // The test framework also calls this after a skipped SetUp.
    void TearDown() override {
        UInterface::SetAppearanceData(nullptr, 0);
        X11Fixture::TearDown();
    }
    // The rectangle is the content's place on the screen; the frame lies outside it. The function
    // returns void because ASSERT_TRUE needs that, so the window is handed back through the Host.
    void Open(Host* h, const SRect& content) {
        SPString title = Text(kTitle);
        h->w = UWindow::New(h, &content, kStyle | kWindowShowRaised, 0, &title);
        UWindow::SetUpdateHandler(h->w, &Host::Update);
        UWindow::SetCloseBoxHandler(h->w, &Host::Close);
        // CheckLook draws a single frame state to compare with, so no pixels may be read until the
        // window is active.
        ASSERT_TRUE(Until([&] { return UWindow::GetState(h->w) == kWindowActive; }));
        Redrawn(h);
    }
    // The condition is false on purpose: Until then runs its full 200 ms, about 20 rounds of sync,
    // pump and a 10 ms sleep, in which the update handler can draw. Its result means nothing here.
    void Redrawn(Host* h) {
        UWindow::InvalidateAll(h->w);
        Until([] { return false; }, 200);
        Settle(d_);
    }
    // The window as the server shows it, against the look drawn here off screen: the frame at its
    // bars, borders and boxes, and every control at its centre and edges.
    void CheckLook(Host* h, const char* png, XwdImage* shot) {
        ASSERT_TRUE(ReadXwd(h->w->xWindow, shot));
        ASSERT_TRUE(WriteScreenshot(png, *shot));
        const i32 fw = h->w->bounds.right - h->w->bounds.left, fh = h->w->bounds.bottom - h->w->bounds.top;
        ASSERT_EQ(shot->width, fw);
        ASSERT_EQ(shot->height, fh);
        std::vector<u32> frame(size_t(fw) * size_t(fh), 0);
        // Four bytes a pixel with no padding between rows: Slate's 376 pixel wide frame has 1504
        // bytes a row.
        SPixmap pm = {fw, fh, 32, u32(fw) * 4, 0, 0, reinterpret_cast<u8*>(frame.data()), nullptr};
        const SRect f = {0, 0, fw, fh};
        SThemeFrameInfo info = {4, 0, nullptr, T(kTitle), Len(kTitle), kStyle};
        UThemeDraw::DrawWindowFrame(&pm, &f, &info);
        UThemeDraw::DrawGrowBox(&pm, &f, &info);
        // Packs a colour as 0xRRGGBB, the form in which the screenshot's pixels are compared.
        auto frameRgb = [&](i32 x, i32 y) {
            const SColor c = UPixmap::GetPixelColor(&pm, x, y);
            return u32(UColor::Red(c)) << 16 | u32(UColor::Green(c)) << 8 | UColor::Blue(c);
        };
        // The margins are also the content's offset in the screenshot, which holds the frame too:
        // content point (x, y) is found at (l + x, t + y).
        u8 l, t, r, b;
        UThemeDraw::GetWindowFrameMargins(kStyle, &l, &t, &r, &b);
        SRect close, zoom;
        UThemeDraw::GetWindowFramePartRect(&f, &info, 5, &close);
        UThemeDraw::GetWindowFramePartRect(&f, &info, 8, &zoom);
        // Points follow from the margins in force. With Slate's 376 by 298 frame the left border
        // is read at x = 4 and the bottom border at y = 298 - 1 - 4 = 293.
        const SPoint framePoints[] = {
            {fw - 70, 2},                                        // title bar, right of the title
            {fw - 70, t / 2},
            {l / 2, fh / 2},                                     // left border
            {fw / 2, fh - 1 - b / 2},                            // bottom border
            {(close.left + close.right) / 2, (close.top + close.bottom) / 2},   // close box
            {close.left + 2, close.top + 3},
            {(zoom.left + zoom.right) / 2, (zoom.top + zoom.bottom) / 2},
            {fw - 3, fh - 3},                                    // grow box
        };
        for (const SPoint& p : framePoints)
            EXPECT_EQ(shot->At(p.x, p.y), frameRgb(p.x, p.y)) << png << " frame at " << p.x << "," << p.y;
        SImagePort* port = UImage::New(kWidth, kHeight);
        DrawContent(port);
        auto contentRgb = [&](i32 x, i32 y) {
            const SColor c = UPixmap::GetPixelColor(&port->pixmap, x, y);
            return u32(UColor::Red(c)) << 16 | u32(UColor::Green(c)) << 8 | UColor::Blue(c);
        };
        for (const SRect& c : {kPush, kCheck, kRadio, kPopup, kSlider, kProgress, kGroup, kHeader, kVBar, kHBar}) {
            // For the push button (16, 16, 106, 38) these are (61, 27), (17, 17), (20, 27) and
            // (103, 36).
            const SPoint points[] = {{(c.left + c.right) / 2, (c.top + c.bottom) / 2}, {c.left + 1, c.top + 1},
                                     {c.left + 4, (c.top + c.bottom) / 2}, {c.right - 3, c.bottom - 2}};
            for (const SPoint& p : points)
                EXPECT_EQ(shot->At(l + p.x, t + p.y), contentRgb(p.x, p.y)) << png << " content at " << p.x << "," << p.y;
        }
        // The loops above use EXPECT, which does not return on a mismatch, so the image is freed
        // in that case too.
        UImage::Dispose(&port);
    }
};

}  // namespace

// One window stays open through all the changes of look, so each change must resize and redraw a
// live window.
TEST_F(AppearanceWindowX11, ThreeLooksMarginsAndTheCloseBox) {
    const std::vector<u8> slate = ReadAppearance("Slate"), ember = ReadAppearance("Ember");
    ASSERT_FALSE(slate.empty());
    ASSERT_FALSE(ember.empty());
    Host host;
    const SRect content = {300, 200, 300 + kWidth, 200 + kHeight};
    Open(&host, content);
    XwdImage builtin, slateShot, emberShot;
    CheckLook(&host, "appearance-builtin.png", &builtin);
    Place p = ScreenPlace(host.w->xWindow);
    EXPECT_EQ(p.x, 300 - 6);
    EXPECT_EQ(p.y, 200 - 22);

    // Slate: margins 8, 30, 8, 8; the content stays where it was.
    UInterface::SetAppearanceData(slate.data(), u32(slate.size()));
    Redrawn(&host);
    // The server may report the new size late, so it is polled. The lambda stores each answer in
    // p, and the position checks below read the last one.
    ASSERT_TRUE(Until([&] {
        p = ScreenPlace(host.w->xWindow);
        return p.width == kWidth + 16 && p.height == kHeight + 38;
    }));
    EXPECT_EQ(p.x, 300 - 8);
    EXPECT_EQ(p.y, 200 - 30);
    SRect now;
    UWindow::GetContentRect(host.w, &now, nullptr, nullptr);
    EXPECT_EQ(now.left, 300);
    EXPECT_EQ(now.top, 200);
    CheckLook(&host, "appearance-slate.png", &slateShot);
    // The fixture's own colours, not only agreement with the drawing here.
    EXPECT_EQ(slateShot.At(kWidth / 2 + 8, 10), 0x2A4D7Au);                  // active title bar
    // Left margin 8 plus the button's middle 61 gives x = 69; top margin 30 plus 16 plus 4 gives y
    // = 50.
    EXPECT_EQ(slateShot.At(8 + (kPush.left + kPush.right) / 2, 30 + kPush.top + 4), 0xB8C8D8u);   // push face
    EXPECT_EQ(slateShot.At(10 + 3, 7 + 8), 0xD04030u);                      // close box face, beside the cross

    // Ember: keyed frames, margins 5, 24, 5, 5.
    UInterface::SetAppearanceData(ember.data(), u32(ember.size()));
    Redrawn(&host);
    ASSERT_TRUE(Until([&] {
        p = ScreenPlace(host.w->xWindow);
        return p.width == kWidth + 10 && p.height == kHeight + 29;
    }));
    EXPECT_EQ(p.x, 300 - 5);
    EXPECT_EQ(p.y, 200 - 24);
    CheckLook(&host, "appearance-ember.png", &emberShot);
    EXPECT_EQ(emberShot.At(kWidth / 2 + 5, 8), 0xB03A10u);
    // CheckLook would also pass if the look had not changed at all, since both sides would be
    // drawn alike. A differing title bar pixel rules that out.
    EXPECT_NE(builtin.At(kWidth / 2, 8), slateShot.At(kWidth / 2, 8));

    // Back to Slate, then its close box clicked on the screen closes the window.
    UInterface::SetAppearanceData(slate.data(), u32(slate.size()));
    Redrawn(&host);
    // Ember's width is 370 and Slate's 376, so the width alone shows that the change has arrived.
    ASSERT_TRUE(Until([&] { return ScreenPlace(host.w->xWindow).width == kWidth + 16; }));
    const SRect frame = host.w->bounds;
    SThemeFrameInfo info = {4, 0, nullptr, T(kTitle), Len(kTitle), kStyle};
    SRect close;
    // Part rectangles are worked out in a frame that starts at (0, 0); the window's screen
    // position is added again for the mouse.
    const SRect local = {0, 0, frame.right - frame.left, frame.bottom - frame.top};
    UThemeDraw::GetWindowFramePartRect(&local, &info, 5, &close);
    EXPECT_EQ(close.left, 10);
    EXPECT_EQ(close.top, 7);
    // The click goes through the server like a user's. Run settles the display afterwards, so the
    // close handler may already have run and host.w must not be used as a window from here on.
    Run("mousemove " + std::to_string(frame.left + (close.left + close.right) / 2) + " " +
        std::to_string(frame.top + (close.top + close.bottom) / 2) + " click 1");
    EXPECT_TRUE(Until([&] { return host.closes == 1; })) << "the close box did not close the window";
    EXPECT_EQ(host.w, nullptr);
}
