// The window object on a real X server: the sample layout resized by its grow box, keys and the
// close box through XTEST, backgrounds read back, and the window's screenshot.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "ViewTestSupport.h"
#include "ViewX11Support.h"
#include "ui/X11Host.h"
#include "core/UResource.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/palette/UWindowPalette.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UScrollerView.h"
#include "support/UiTestSupport.h"

using namespace ZqwViewX11;

namespace {

// The window must stay the first member: Open casts the SWindow pointer it gets straight to the
// owner type. The view pointers after it are filled through the offsets in kSampleBindings.
struct SSample {
    SWindow window;
    SView* root;
    SView* wide;
    SView* rite;
    SView* hold;
    SView* pane;
    SView* grow;
    SView* corn;
};

// Each entry ties a view's four-character id to the byte offset of the field that receives its
// pointer. A field added to SSample needs an entry here and a higher count in OpenSample.
constexpr SViewBinding kSampleBindings[] = {
    {FourCC("root"), offsetof(SSample, root)}, {FourCC("wide"), offsetof(SSample, wide)},
    {FourCC("rite"), offsetof(SSample, rite)}, {FourCC("hold"), offsetof(SSample, hold)},
    {FourCC("pane"), offsetof(SSample, pane)}, {FourCC("grow"), offsetof(SSample, grow)},
    {FourCC("corn"), offsetof(SSample, corn)},
};

// Owns the windows that Open creates and disposes of them after each test, also when an assertion
// has ended the test early. Commands sent to those windows land in the shared WindowMessages list,
// which the tests read and clear.
class ViewWindowX11Test : public ViewX11Test {
protected:
    void SetUp() override {
        ViewX11Test::SetUp();
        // A skip or fatal failure in the base SetUp leaves only that function, so it has to be
        // checked here before anything more is set up.
        if (IsSkipped() || HasFatalFailure()) return;
        UResource::SetContainer(ZqwUiTest::LayoutFixtures().data(), u32(ZqwUiTest::LayoutFixtures().size()));
        // The list is shared between tests, and the tests check exact counts and look at entry 0,
        // so it must start empty.
        WindowMessages().clear();
    }
    void TearDown() override {
        // Windows go first, while the resource container and the base fixture's display are still
        // there. The loop variable is a reference, so DisposeWindow is handed the address of the
        // vector's own slot.
        for (SWindow*& w : windows_) UView::DisposeWindow(&w);
        UResource::SetContainer(nullptr, 0);
        ViewX11Test::TearDown();
    }
    // Creates a window of sizeof(Owner) bytes from a layout resource, shows it and waits until it
    // is active, so that keys sent afterwards reach it. Owner must be SWindow or begin with one.
    // The result belongs to windows_, so a test must not dispose of it.
    template <class Owner>
    Owner* Open(u32 id, const SViewBinding* bindings, u32 count) {
        SWindow* w = UView::NewWindowFromResource(sizeof(Owner), id, bindings, count, 0, nullptr);
        windows_.push_back(w);
        UWindow::SetMessageHandler(w->platformWindow, &RecordWindowMessage, nullptr);
        UWindow::ShowHide(w->platformWindow, 0x10);
        // A fatal assertion cannot be used in a function that returns a value, so a window that
        // never becomes active is reported here and the test still goes on.
        EXPECT_TRUE(Until([&] { return UWindow::GetState(w->platformWindow) == kWindowActive; }));
        Settle(d_);
        return reinterpret_cast<Owner*>(w);
    }
    // The 7 must equal the number of entries in kSampleBindings.
    SSample* OpenSample() { return Open<SSample>(FourCC("samp"), kSampleBindings, 7); }
    // The second argument is the total length the message list must reach, not the number of new
    // messages, so callers clear the list first. Returns false if the wait runs out.
    bool Key(const std::string& keys, size_t messages) {
        Run("key " + keys);
        return Until([&] { return WindowMessages().size() >= messages; }, 10);
    }
    std::vector<SWindow*> windows_;
};

// A view's frame and the crossing of its diagonals, read back in window content coordinates.
// A corner under the window's grow box shows the grow box: it is drawn into the pushed pixels.
void ExpectPlainViewAt(const std::function<u32(i32, i32)>& at, const SRect& r, const char* name,
                       bool underGrowBox = false) {
    SCOPED_TRACE(name);
    // Right and bottom are exclusive, so the last pixels lie one before them: {56, 8, 136, 24} is
    // probed at (56,8), (135,8), (56,23) and (135,23).
    for (const SPoint p : {SPoint{r.left, r.top}, SPoint{r.right - 1, r.top}, SPoint{r.left, r.bottom - 1},
                           SPoint{r.right - 1, r.bottom - 1}}) {
        if (underGrowBox && p.x == r.right - 1 && p.y == r.bottom - 1) continue;
        EXPECT_EQ(at(p.x, p.y), 0u) << p.x << "," << p.y;
    }
    // The pixels just outside the left and right edges must not be black, or a frame drawn too
    // wide would pass the corner checks.
    EXPECT_NE(at(r.left - 1, (r.top + r.bottom) / 2), 0u);
    EXPECT_NE(at(r.right, (r.top + r.bottom) / 2), 0u);
    const i32 mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    bool crossing = false;
    // Rounding can put the crossing a row off the computed middle, so three rows count. For {56,
    // 8, 136, 24} these are rows 15 to 17 at x = 96.
    for (i32 y = my - 1; y <= my + 1; ++y) crossing |= at(mx, y) == 0;
    EXPECT_TRUE(crossing);
    // Inside, off the diagonals, the background shows.
    EXPECT_NE(at(r.left + 2, my), 0u);
}

}  // namespace

using ViewSampleX11Test = ViewWindowX11Test;

TEST_F(ViewSampleX11Test, GrowBoxResizeMovesEachViewByItsAnchors) {
    SSample* s = OpenSample();
    SPlatformWindow* pw = s->window.platformWindow;
    ASSERT_NE(s->root, nullptr);
    EXPECT_EQ(s->window.root, s->root);
    EXPECT_EQ(UView::GetClassCode(s->hold), FourCC("HOLD"));
    EXPECT_EQ(s->window.closeCommand, 1100u);
    const std::string hints = Tool("xprop -id " + std::to_string(pw->xWindow) + " WM_NAME WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("WM_NAME(STRING) = \"Sample Layout\""), std::string::npos) << hints;
    // The size hint describes the whole X window, so the frame margins are added to the layout's
    // minimum content size of 160 x 80.
    const std::string minimum = std::to_string(160 + pw->marginLeft + pw->marginRight) + " by " +
                                std::to_string(80 + pw->marginTop + pw->marginBottom);
    EXPECT_NE(hints.find("minimum size: " + minimum), std::string::npos) << hints;

    auto at = [&](i32 x, i32 y) { return Pixel(pw, x, y); };
    ExpectPlainViewAt(at, {56, 8, 136, 24}, "wide before");
    // Drag the grow box by 60 x 30.
    SThemeFrameInfo info = {};
    info.style = pw->style;
    // The frame is laid out from a rectangle at 0,0, so the box comes back relative to the window;
    // pw->bounds.left and top are added below to get the screen position the pointer needs.
    const SRect whole = {0, 0, pw->bounds.right - pw->bounds.left, pw->bounds.bottom - pw->bounds.top};
    SRect box;
    UThemeDraw::GetWindowFramePartRect(&whole, &info, kFramePartGrowBox, &box);
    const i32 gx = pw->bounds.left + (box.left + box.right) / 2, gy = pw->bounds.top + (box.top + box.bottom) / 2;
    // The pointer moves in two steps, both measured from the starting point. The content must grow
    // from 200 x 100 to 260 x 130; adding up the two offsets would wrongly give 290 x 145.
    Run("mousemove " + std::to_string(gx) + " " + std::to_string(gy) + " mousedown 1 mousemove " +
        std::to_string(gx + 30) + " " + std::to_string(gy + 15) + " mousemove " + std::to_string(gx + 60) + " " +
        std::to_string(gy + 30) + " mouseup 1");
    ASSERT_TRUE(Until([&] { return s->root->bounds.right == 260 && s->root->bounds.bottom == 130; }))
        << s->root->bounds.right << " x " << s->root->bounds.bottom;
    Settle(d_);
    // A condition that never holds makes Until wait out its full time. The bounds change before
    // the pixels do, and this gives the repaint time to finish.
    Until([] { return false; }, 2);

    struct Expect { const char* name; SRect r; bool underGrowBox; };
    // The expected frames after growing by 60 x 30. "wide" stretches only sideways: its right edge
    // goes from 136 to 196 while top and bottom stay at 8 and 24.
    const Expect kViews[] = {
        {"fixd", {8, 8, 48, 40}, false},    {"wide", {56, 8, 196, 24}, false},   {"rite", {204, 8, 252, 40}, false},
        {"left", {12, 52, 68, 118}, false}, {"grow", {76, 52, 192, 118}, false}, {"crnr", {208, 82, 248, 118}, true},
    };
    for (const Expect& e : kViews) ExpectPlainViewAt(at, e.r, e.name, e.underGrowBox);
    // This is the pixel the corner view's check leaves out: 248 - 1 and 118 - 1.
    EXPECT_NE(Pixel(pw, 247, 117), 0u);   // the grow box lies over the corner view
    EXPECT_TRUE(ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(2)) == Pixel(pw, 60, 34));   // the placeholder's place
    // The pane's right edge started at 136 and moves by the full 60.
    EXPECT_EQ(s->pane->bounds.right, 196);
    EXPECT_EQ(s->pane->bounds.bottom, 122);

    XwdImage shot;
    ASSERT_TRUE(ReadXwd(pw->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("sample-window.png", shot));
}

// Tab and Shift-Tab over focusable, disabled and hidden children; the default and cancel keys;
// Alt+Escape collapses.
TEST_F(ViewWindowX11Test, KeysMoveTheFocusAndSendTheLayoutsCommands) {
    SSample* s = OpenSample();
    auto* root = reinterpret_cast<SContainerView*>(s->root);
    ASSERT_EQ(root->focusChild, s->corn);   // the record's focus flag
    EXPECT_EQ(s->corn->state & kViewActivation, kViewWindowShown | kViewFocused);
    // The expected focus is a pointer to a member, so the table can name a field of SSample and
    // have it looked up in the opened window.
    struct Tab { const char* keys; SView* SSample::*focus; };
    // Focus starts on corn and only pane and corn can take it, so the five keys must lead to pane,
    // corn, pane, corn, pane. Waiting after each key keeps the next one from overtaking it.
    const Tab kTabs[] = {{"Tab", &SSample::pane}, {"Tab", &SSample::corn}, {"shift+Tab", &SSample::pane},
                         {"shift+Tab", &SSample::corn}, {"shift+Tab", &SSample::pane}};
    for (const Tab& t : kTabs) {
        Run(std::string("key ") + t.keys);
        EXPECT_TRUE(Until([&] { return root->focusChild == s->*t.focus; })) << t.keys;
        EXPECT_EQ((s->*t.focus)->state & kViewFocused, kViewFocused);
    }
    // The code tells how a command was given: 1 for the plain key, 2 with Alt held, 11 for the
    // close shortcut.
    struct Case { const char* keys; u32 command; u32 code; u32 modifiers; };
    const Case kCases[] = {
        {"Return", 700, 1, 0}, {"KP_Enter", 700, 1, 0}, {"alt+Return", 700, 2, kModAlt},
        {"Escape", 701, 1, 0}, {"ctrl+w", 1100, 11, kModControl | kModHotKey},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.keys);
        // Key counts from the start of the list and the checks read entry 0, so the previous
        // case's message has to go first.
        WindowMessages().clear();
        ASSERT_TRUE(Key(c.keys, 1));
        EXPECT_EQ(WindowMessages()[0].command, c.command);
        EXPECT_EQ(WindowMessages()[0].code, c.code);
        // Only the low byte is compared; modifier bits above it may be set without failing the
        // case.
        EXPECT_EQ(WindowMessages()[0].modifiers & 0xFF, c.modifiers);
        EXPECT_EQ(WindowMessages()[0].context, uptr(&s->window));
    }
    WindowMessages().clear();
    // A close command of 0 means that none is sent. Absence can only be shown by waiting, hence
    // the fixed pause after the key.
    s->window.closeCommand = 0;
    Run("key ctrl+w");
    Until([] { return false; }, 2);
    EXPECT_TRUE(WindowMessages().empty());
    SPlatformWindow* pw = s->window.platformWindow;
    Run("key alt+Escape");
    ASSERT_TRUE(Until([&] { return !UWindow::IsVisible(pw); }));
    EXPECT_TRUE(UWindowPalette::IsCollapsed(pw));
    // Collapsing must not also count as the cancel key: plain Escape sends 701, Alt+Escape sends
    // nothing here.
    EXPECT_TRUE(WindowMessages().empty());
    UWindowPalette::RestoreWindow(pw);
    EXPECT_TRUE(Until([&] { return UWindow::GetState(pw) == kWindowActive; }));
    EXPECT_FALSE(UWindowPalette::IsCollapsed(pw));
}

TEST_F(ViewWindowX11Test, CloseBoxSendsTheCloseCommandWithCodeOne) {
    SSample* s = OpenSample();
    SPlatformWindow* pw = s->window.platformWindow;
    const std::string where = ZqwUiX11::FramePartCentre(pw, kFramePartCloseBox);
    Run("mousemove " + where + " click 1");
    ASSERT_TRUE(Until([] { return !WindowMessages().empty(); }));
    // The close box sends the same command as ctrl+w, but with code 1 instead of 11, so a receiver
    // can tell the two apart.
    EXPECT_EQ(WindowMessages()[0].command, 1100u);
    EXPECT_EQ(WindowMessages()[0].code, 1u);
    EXPECT_EQ(WindowMessages()[0].sender, uptr(&s->window));
    WindowMessages().clear();
    s->window.closeCommand = 0;
    // The click only sent a command and the window stayed open where it was, so the position
    // computed earlier still hits the close box.
    Run("mousemove " + where + " click 1");
    Until([] { return false; }, 3);
    EXPECT_TRUE(WindowMessages().empty());
}

// A window that nobody paints (a platform window without an update handler, a window object
// without a root), mapped over another program's window full of text, shows its background.
TEST_F(ViewWindowX11Test, AWindowOverTextShowsItsBackgroundAndNoneOfTheText) {
    // A second connection makes the text window belong to a different X client, as another
    // program's window would.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window text = XCreateSimpleWindow(other, DefaultRootWindow(other), 80, 80, 400, 300, 0, 0, 0xFFFFFF);
    // X discards what is drawn into an unmapped window, so mapping comes before the text.
    XMapWindow(other, text);
    XSync(other, False);
    GC gc = XCreateGC(other, text, 0, nullptr);
    XSetForeground(other, gc, 0x000000);
    // Baselines run from 12 to 288 in steps of 12, which gives 24 lines over the whole height.
    for (int y = 12; y < 300; y += 12) {
        static const char kLine[] = "The quick brown fox jumps over the lazy dog, again and again and again.";
        XDrawString(other, text, gc, 2, y, kLine, int(sizeof kLine - 1));
    }
    XFreeGC(other, gc);
    XSync(other, False);
    // Lies wholly inside the text window, which covers 80 to 480 across and 80 to 380 down, so
    // there is text behind the whole content.
    const SRect content = {100, 120, 340, 300};
    struct Kind {
        const char* name;
        SPlatformWindow* window;
    };
    SPString title = Text("Nobody paints me");
    // Neither window is made through Open, so TearDown does not know them and the test disposes of
    // both itself.
    SPlatformWindow* bare = UWindow::New(nullptr, &content, 0, 0, &title);
    SWindow* object = UView::NewWindow(sizeof(SWindow), &content, 0, 0, &title);
    const Kind kinds[] = {{"a platform window", bare}, {"a window object without a root", object->platformWindow}};
    const u32 background = Rgb(UWindow::GetBackgroundColor(bare));
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        UWindow::ShowHide(k.window, kWindowShowRaised);
        // One pixel of background shows that painting has begun; the pauses that follow let
        // anything drawn late show up in the picture too.
        ASSERT_TRUE(Until([&] { return UWindow::IsVisible(k.window) && Pixel(k.window, 5, 5) == background; }));
        Settle(d_);
        Until([] { return false; }, 5);
        XwdImage shot;
        ASSERT_TRUE(ReadXwd(k.window->xWindow, &shot));
        u32 other_ = 0;
        // Counts every differing pixel of the 240 x 180 content. The picture holds the whole X
        // window, so the frame margins are added to reach the content.
        for (i32 y = 0; y < content.bottom - content.top; ++y)
            for (i32 x = 0; x < content.right - content.left; ++x)
                other_ += shot.At(x + k.window->marginLeft, y + k.window->marginTop) != background;
        EXPECT_EQ(other_, 0u) << "pixels of what lay below";
        // Both windows use the same rectangle, so the first must be out of the way before the
        // second is shown over the text.
        UWindow::ShowHide(k.window, 0);
    }
    UWindow::Dispose(&bare);
    UView::DisposeWindow(&object);
    // Closing the connection also destroys the text window on the server.
    XCloseDisplay(other);
}

// Background kind 0 paints its colour, any other kind its theme colour (read back).
TEST_F(ViewWindowX11Test, LayoutBackgroundsPaintTheirColours) {
    struct Case { u32 id; u32 rgb; };
    const Case kCases[] = {{FourCC("bgrg"), 0x0B1621}, {FourCC("bgth"), Rgb(UThemeDraw::GetThemeColor(10))}};
    for (const Case& c : kCases) {
        SWindow* w = Open<SWindow>(c.id, nullptr, 0);
        ASSERT_TRUE(Until([&] { return Pixel(w->platformWindow, 30, 20) == c.rgb; }))
            << std::hex << Pixel(w->platformWindow, 30, 20) << " " << c.rgb;
        // Two more points, well away from the one polled above, show that the fill is not confined
        // to the middle.
        EXPECT_EQ(Pixel(w->platformWindow, 1, 1), c.rgb);
        EXPECT_EQ(Pixel(w->platformWindow, 58, 38), c.rgb);
    }
    // If the theme colour equalled the fixed one, the second case could pass without the theme
    // being used at all.
    EXPECT_NE(Rgb(UThemeDraw::GetThemeColor(10)), 0x0B1621u);
}

// Without a root the background is painted: nothing else shows through the window.
TEST_F(ViewWindowX11Test, AWindowWithoutARootPaintsItsBackground) {
    SWindow* w = Open<SWindow>(FourCC("bgrg"), nullptr, 0);
    ASSERT_TRUE(Until([&] { return Pixel(w->platformWindow, 30, 20) == 0x0B1621u; }));
    // Taking the root off the window does not destroy it, so the pointer is kept and the same view
    // is put back below.
    SView* old = w->root;
    UView::SetWindowRootView(w, nullptr, false);
    EXPECT_EQ(old->state & kViewActivation, kViewWindowHidden);   // detached and marked hidden
    EXPECT_EQ(old->parent, nullptr);
    // Without this the pixel would still hold the colour the old root painted, and the check below
    // would prove nothing. Scribble takes X window coordinates, hence the margins; Pixel takes
    // content coordinates.
    Scribble(d_, w->platformWindow->xWindow, 30 + w->platformWindow->marginLeft, 20 + w->platformWindow->marginTop);
    UWindow::InvalidateAll(w->platformWindow);
    EXPECT_TRUE(Until([&] { return Pixel(w->platformWindow, 30, 20) == 0x0B1621u; }));
    UView::SetWindowRootView(w, old, true);
    EXPECT_TRUE(Until([&] { return Pixel(w->platformWindow, 30, 20) == 0x0B1621u; }));
    EXPECT_EQ(old->state & kViewActivation, kViewWindowShown | kViewFocused);
    EXPECT_EQ(UView::FindViewById(w, FourCC("none"), false), nullptr);
    // Starts with code 0, so the check on the code also fails if nothing is thrown. The last
    // argument of FindViewById decides between returning null and throwing.
    SError e = {};
    try {
        UView::FindViewById(w, FourCC("none"), true);
    } catch (const SError& error) {
        e = error;
    }
    EXPECT_EQ(e.code, 0x10018u);
}

namespace {
// How many items BuildWindowMenu adds. A test sets it before opening the menu.
u32 gMenuItems = 0;
// Items get the commands 42, 43 and so on, so a command tells which item was chosen although all
// labels are the same.
void BuildWindowMenu(void*, SMenu* menu) {
    static const u8 kHello[] = "Hello";
    for (u32 i = 0; i < gMenuItems; ++i) UMenu::AppendItemText(menu, 42 + i, kHello, 5, 0, 0, 0);
}
}  // namespace

// The menu box opens a fresh menu filled by the owner; an empty one shows "(empty)", disabled.
TEST_F(ViewWindowX11Test, WindowMenuIsBuiltPerClickAndShowsEmpty) {
    SSample* s = OpenSample();
    SPlatformWindow* pw = s->window.platformWindow;
    UWindow::SetBuildMenuHandler(pw, &BuildWindowMenu);
    SThemeFrameInfo info = {};
    info.style = pw->style;
    const SRect whole = {0, 0, pw->bounds.right - pw->bounds.left, pw->bounds.bottom - pw->bounds.top};
    SRect box;
    UThemeDraw::GetWindowFramePartRect(&whole, &info, kFramePartMenuBox, &box);
    const std::string where = std::to_string(pw->bounds.left + (box.left + box.right) / 2) + " " +
                              std::to_string(pw->bounds.top + (box.top + box.bottom) / 2);
    gMenuItems = 0;
    Run("mousemove " + where + " click 1");
    // windowMenu is set only while a menu is up, so it serves here to detect opening and further
    // down to detect closing.
    ASSERT_TRUE(Until([&] { return s->window.windowMenu && UMenu::IsOpen(s->window.windowMenu); }));
    SMenu* menu = s->window.windowMenu;
    ASSERT_EQ(UMenu::GetItemCount(menu), 1u);
    u8 text[32];
    // The text is taken by the returned length and not as a terminated string.
    const u32 n = UMenu::GetItemText(menu, 0, text, sizeof text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), n), "(empty)");
    EXPECT_TRUE(UMenu::GetItemFlags(menu, 0) & kMenuItemDisabled);
    EXPECT_EQ(UMenu::GetItemCommand(menu, 0), 0u);
    Settle(d_);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(UMenu::GetPopUpWindow(menu)->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("window-menu-empty.png", shot));
    // A click outside it, in the window, closes it without a choice: the menu goes, nothing
    // reaches the owner.
    Run("mousemove " + At(pw, 30, 60) + " click 1");
    ASSERT_TRUE(Until([&] { return s->window.windowMenu == nullptr; }));
    EXPECT_TRUE(WindowMessages().empty());

    // The same window now has to show two items, which proves that the menu is built anew at each
    // click and not kept from the first.
    gMenuItems = 2;
    Run("mousemove " + where + " click 1");
    ASSERT_TRUE(Until([&] { return s->window.windowMenu && UMenu::IsOpen(s->window.windowMenu); }));
    ASSERT_EQ(UMenu::GetItemCount(s->window.windowMenu), 2u);
    // Index 1 is the second item, so the command is 42 + 1 = 43. The message and the cleared
    // windowMenu are checked without waiting: both must be done when ChooseItem returns.
    UMenu::ChooseItem(s->window.windowMenu, 1, 0);
    ASSERT_EQ(WindowMessages().size(), 1u);
    EXPECT_EQ(WindowMessages()[0].command, 43u);
    EXPECT_EQ(WindowMessages()[0].code, 1u);
    EXPECT_EQ(WindowMessages()[0].context, uptr(&s->window));
    EXPECT_EQ(s->window.windowMenu, nullptr);
}


TEST_F(ViewWindowX11Test, FitWindowToScrollerFitsTheContentWithinTheLimits) {
    SSample* s = OpenSample();
    SView* v = UView::NewScrollerView(0, s->root, ZqwViewTest::Rp({10, 10, 110, 60}), 0x10C, 0, 0, 0, 2);
    auto* head = reinterpret_cast<SScrollerViewHead*>(v);
    i32 vw = 0, vh = 0;
    UScrollPane::GetVisibleSize(head->pane, &vw, &vh);
    // The expected content size is the current window size, less what the pane shows, plus what it
    // should show. A width of 0 marks a case whose size is worked out in the loop.
    struct Case { u32 cw, ch; u16 minW, minH; i32 width, height; };
    // The sample's limits: 160 x 80 to 800 x 600; its content starts at 200 x 100.
    const Case kCases[] = {
        {150, 80, 0, 0, 200 - vw + 150, 100 - vh + 80},
        {150, 80, 170, 90, 0, 0},           // raised to the minimums (filled in below)
        {5000, 5000, 0, 0, 800, 600},       // cut to the maximums
        {1, 1, 0, 0, 160, 80},              // raised to the window's minimum (the pane grew with it)
    };
    // The cases run on one window, each starting from the size the previous one left, so the order
    // of the table matters.
    i32 ww = 200, wh = 100;
    for (Case c : kCases) {
        SCOPED_TRACE(testing::Message() << c.cw << "x" << c.ch);
        UScrollPane::SetContentSize(head->pane, c.cw, c.ch, 1);
        // The pane changed with the last fit, so its visible size is read again before it is used.
        UScrollPane::GetVisibleSize(head->pane, &vw, &vh);
        // The minimums apply to the visible part of the scroller, not to the window. With the pane
        // showing 150 x 80 after the first case, minimums of 170 x 90 make the window 20 wider and
        // 10 higher.
        if (c.width == 0) c.width = ww - vw + c.minW, c.height = wh - vh + c.minH;
        if (c.width < 160) c.width = 160;
        if (c.height < 80) c.height = 80;
        UView::FitWindowToScroller(&s->window, v, c.minW, c.minH);
        SRect content;
        UWindow::GetContentRect(s->window.platformWindow, &content, nullptr, nullptr);
        EXPECT_EQ(content.right - content.left, c.width);
        EXPECT_EQ(content.bottom - content.top, c.height);
        EXPECT_EQ(s->root->bounds.right, c.width);   // the root follows the content
        ww = content.right - content.left, wh = content.bottom - content.top;
    }
    // A null scroller view is reported as an error and not ignored.
    EXPECT_EQ(ErrorCodeOf([&] { UView::FitWindowToScroller(&s->window, nullptr, 0, 0); }), 0x10002u);
}

namespace {
std::vector<SInputEvent> gCollapses;
// Stores a copy, so the event can be examined after the handler has returned.
void OnCollapse(void*, const SInputEvent* e) { gCollapses.push_back(*e); }
}  // namespace

// With its own collapse handler the window gets a cleared event with the key's time and
// modifiers; with style 0x40 Alt+Escape goes on to the views as Escape with Option.
TEST_F(ViewWindowX11Test, AltEscapeCallsTheCollapseHandlerOrReachesTheViews) {
    SSample* s = OpenSample();
    SPlatformWindow* pw = s->window.platformWindow;
    UWindow::SetCollapseBoxHandler(pw, &OnCollapse);
    gCollapses.clear();
    // Set before the key so that the event's time can be predicted: the event carries the clock
    // value divided by 1000, here 7000000. The value does not fit in 32 bits.
    StoppedClock::now = 7000000000ULL;
    Run("key alt+Escape");
    ASSERT_TRUE(Until([] { return !gCollapses.empty(); }));
    // Refers into gCollapses, so it must not be used after the list is cleared below.
    const SInputEvent& e = gCollapses[0];
    EXPECT_EQ(e.time, 7000000ULL);
    EXPECT_TRUE(e.modifiers & kModAlt);
    EXPECT_EQ(e.kind, 0u);
    EXPECT_EQ(e.keyCode, 0u);
    EXPECT_EQ(e.character, 0u);
    EXPECT_TRUE(UWindow::IsVisible(pw));   // the handler decides; it did nothing
    // The bit is added to the present style so that the others survive. The collapse handler stays
    // installed, which makes the empty list below meaningful.
    UWindow::SetStyle(pw, UWindow::GetStyle(pw) | kWindowNoCollapseBox);
    gCollapses.clear();
    WindowMessages().clear();
    ASSERT_TRUE(Key("alt+Escape", 1));
    EXPECT_TRUE(gCollapses.empty());
    EXPECT_EQ(WindowMessages()[0].command, 701u);   // the cancel key, with Option
    EXPECT_EQ(WindowMessages()[0].code, 2u);
}

// A context click opens the window menu at the pointer, not under the menu box.
TEST_F(ViewWindowX11Test, AContextClickOpensTheWindowMenuAtThePointer) {
    SSample* s = OpenSample();
    SPlatformWindow* pw = s->window.platformWindow;
    UWindow::SetBuildMenuHandler(pw, &BuildWindowMenu);
    gMenuItems = 1;
    // The event is built by hand and passed directly to the handler; no real pointer is moved, so
    // only these coordinates can decide where the menu opens.
    SInputEvent click = {};
    click.kind = kEventMouseDown;
    click.button = 2;
    click.modifiers = kModRightButton;
    click.x = 600;   // screen coordinates, as the platform hands them on
    click.y = 500;
    UView::HandleWindowMenuClick(&s->window, &click);
    ASSERT_TRUE(Until([&] { return s->window.windowMenu && UMenu::IsOpen(s->window.windowMenu); }));
    SPlatformWindow* popup = UMenu::GetPopUpWindow(s->window.windowMenu);
    SRect r;
    UWindow::GetContentRect(popup, &r, nullptr, nullptr);
    // The menu's content need not begin exactly at the pointer, so up to 24 pixels either way are
    // accepted.
    EXPECT_LE(std::abs(r.left - 600), 24) << r.left;
    EXPECT_LE(std::abs(r.top - 500), 24) << r.top;
    SRect anchor;
    UWindow::GetMenuAnchorRect(pw, &anchor);
    EXPECT_GT(std::abs(r.top - anchor.bottom), 24);   // not under the menu box
    UMenu::Dispose(&s->window.windowMenu);
}

namespace {
std::vector<SViewMessage> gForwarded;
// Keeps a copy of each message, in order of arrival.
u32 Forward(void*, const SViewMessage* m) {
    gForwarded.push_back(*m);
    return 0;
}
}  // namespace

// Without an owner's handler, window commands and view messages go to the application's.
TEST_F(ViewWindowX11Test, WithoutAHandlerCommandsGoToTheApplicationAndBoundsFollow) {
    SSample* s = OpenSample();
    SPlatformWindow* pw = s->window.platformWindow;
    // Removes the recorder that Open installed; with it in place the messages would not reach the
    // application's handler.
    UWindow::SetMessageHandler(pw, nullptr, nullptr);
    UAppHooks::SetCommandHandler(&Forward, nullptr);
    gForwarded.clear();
    UView::SendWindowCommand(&s->window, 55, 11, kModShift);
    UView::SendWindowCommand(&s->window, 0, 11, 0);   // no command: nothing
    UView::SendMessage(s->corn, 66, 1, 0, 0, 0, 0);
    // The hook is global to the application, so it is taken out before the first fatal assertion
    // could end the test and leave it set for others.
    UAppHooks::SetCommandHandler(nullptr, nullptr);
    // Three calls, two messages: the one with command 0 was dropped.
    ASSERT_EQ(gForwarded.size(), 2u);
    EXPECT_EQ(gForwarded[0].command, 55u);
    // A window command carries the command itself as sender id, while a view's message carries the
    // view's own id, as checked for corn below.
    EXPECT_EQ(gForwarded[0].senderId, 55u);
    EXPECT_EQ(gForwarded[0].sender, uptr(&s->window));
    EXPECT_EQ(gForwarded[0].modifiers, u32(kModShift));
    EXPECT_EQ(gForwarded[1].command, 66u);
    EXPECT_EQ(gForwarded[1].context, uptr(&s->window));   // word 0 set by the window
    EXPECT_EQ(gForwarded[1].sender, uptr(s->corn));
    EXPECT_EQ(gForwarded[1].senderId, FourCC("corn"));

    const SRect wanted = {100, 120, 400, 330};
    SRect final = {};
    UView::SetWindowBounds(&s->window, &wanted, 0, &final);
    EXPECT_EQ(final.left, 100);
    EXPECT_EQ(final.top, 120);
    // Compared with the bounds that were actually applied, as returned in final, and not with
    // those asked for.
    EXPECT_EQ(s->root->bounds.right, final.right - final.left);
    EXPECT_EQ(s->root->bounds.bottom, final.bottom - final.top);
    EXPECT_EQ(s->pane->bounds.right, 136 + (300 - 200));   // the anchors followed
    // The sample's minimum of 160 x 80 does not hold here, unlike in FitWindowToScroller: a
    // request for 10 x 10 ends at 32 x 16.
    UView::SetWindowSize(&s->window, 10, 10, 0, &final);
    EXPECT_EQ(final.right - final.left, 32);   // at least 16, then placement's 32-pixel content width
    EXPECT_EQ(final.bottom - final.top, 16);
    EXPECT_EQ(s->root->bounds.right, 32);
    EXPECT_EQ(s->root->bounds.bottom, 16);
    // The views must still form a valid window after being squeezed far below the size they were
    // laid out for.
    EXPECT_TRUE(UView::ValidateWindow(&s->window));
}
