// The colour and font buttons in a window on a real server: a click opens one chooser and a
// second click raises it, what the choosers' answers send, and disposing the window closes them.
#include "ui/view/classes/UColorButtonView.h"

#include "ui/dialogs/UColorChooser.h"
#include "ui/dialogs/UFontChooser.h"
#include "ui/models/UListModel.h"
// Xlib's macros (None) must come after the list model's names.
#include "ui/X11Host.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/UMemory.h"
#include "platform/UWindowInput.h"
#include "ui/UToolkitHooks.h"
#include "ui/models/UEditText.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UColorPickerView.h"
#include "ui/view/classes/UFontButtonView.h"
#include "ui/view/classes/UTextEditView.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

std::vector<SViewMessage> gMessages;
// Keeps a copy of the message, so the tests can look at it after the handler has returned.
void OnMessage(void*, SViewMessage* m) { gMessages.push_back(*m); }

// The two commands differ so that a recorded message shows which button sent it.
constexpr u32 kColorCommand = 301, kFontCommand = 302;

// Builds one window holding a colour button and a font button, then lets the tests work it with
// real pointer and key input. The window's messages land in gMessages, and the choosers are
// reached through the pointers the buttons keep.
class ChooserButtonsX11Test : public X11Fixture {
protected:
    void SetUp() override {
        X11Fixture::SetUp();
        // A skip in the base class only returns from the base SetUp, so it has to be checked here
        // before anything uses the display.
        if (IsSkipped()) return;
        UToolkitHooks::Install();
        // The list is global and would otherwise still hold messages from an earlier test.
        gMessages.clear();
        const SRect content = {20, 20, 340, 100};
        SPString title = Text("Buttons");
        w_ = UView::NewWindow(sizeof(SWindow), &content, 0x1, 0, &title);
        const SRect all = {0, 0, 320, 80};
        SContainerView* root = UContainerView::New(UView::AsHost(w_), &all, kViewOptVisible);
        UView::SetWindowRootView(w_, &root->header, true);
        const SRect colorRect = {20, 20, 80, 50}, fontRect = {100, 20, 300, 50};
        colour_ = UView::NewColorButton(&root->header, &colorRect, kViewOptVisible, kColorCommand, UColor::Make(200, 40, 40));
        font_ = UView::NewFontButton(&root->header, &fontRect, kViewOptVisible, kFontCommand);
        UWindow::SetMessageHandler(w_->platformWindow, &OnMessage, nullptr);
        UWindow::ShowHide(w_->platformWindow, 0x10);
        // Clicks are sent to the real server, so the tests must not start before the window is
        // shown and active.
        Until([&] { return UWindow::GetState(w_->platformWindow) == kWindowActive; });
        Settle(d_);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when there may be no display and so no window
        // to dispose. The window has to go before the base class tears down what it was built on.
        if (d_) UView::DisposeWindow(&w_);
        if (d_) Settle(d_);
        X11Fixture::TearDown();
    }
    // Counts the visible windows whose whole title matches: the tool prints one line per window,
    // and the anchors keep longer titles out. XSync comes first because the tool is another client
    // and would not see requests still waiting on this connection.
    int Showing(const char* title) {
        XSync(d_, False);
        const std::string out = Tool(std::string("xdotool search --onlyvisible --name '^") + title + "$'");
        int n = 0;
        for (char ch : out) n += ch == '\n';
        return n;
    }
    void Click(SView* v) {
        const SRect& b = v->bounds;
        // Aims at the middle of the view: for the colour button, 20 to 80 by 20 to 50, that is
        // (50, 35).
        Run("mousemove " + At(w_->platformWindow, (b.left + b.right) / 2, (b.top + b.bottom) / 2) + " click 1");
        // The condition never holds, so this runs for the full time limit, leaving the program
        // time to handle the click even when nothing is expected to change.
        Until([] { return false; }, 100);
    }
    SColorChooser* ColourChooser() { return reinterpret_cast<SColorButtonView*>(colour_)->chooser; }
    SFontChooser* FontChooser() { return reinterpret_cast<SFontButtonView*>(font_)->chooser; }
    // The extra words go between the move and the click, so a key can be held during the click.
    // They need a trailing space, since "click 1" is joined straight on.
    void ClickIn(SPlatformWindow* w, i32 x, i32 y, const std::string& extra = "") {
        Run("mousemove " + At(w, x, y) + " " + extra + "click 1");
        Until([] { return false; }, 100);
    }
    void Focus(SPlatformWindow* w) {
        // Two waits are needed: the tool waits for the server to move the focus, and Until waits
        // for the toolkit to notice it.
        Run("windowfocus --sync " + std::to_string(w->xWindow));
        Until([&] { return UWindow::GetState(w) == kWindowActive; });
    }
    void ClickRow(SView* list, u32 row) {
        SRect r;
        UListModel::GetRowRect(UListView::ListOf(list), row, &r);
        i32 x = 0, y = 0;
        // The row's rectangle is relative to the list's content, so the content's origin is added
        // to get a position on the screen. That is why this does not go through At, as the other
        // clicks do.
        UView::GetScrollerContentOrigin(list, &x, &y);
        Run("mousemove " + std::to_string(x + 30) + " " + std::to_string(y + (r.top + r.bottom) / 2) + " click 1");
        Until([] { return false; }, 100);
    }
    SWindow* w_ = nullptr;
    SView* colour_ = nullptr;
    SView* font_ = nullptr;
};

TEST_F(ChooserButtonsX11Test, AClickOpensOneColourChooserAndASecondClickRaisesIt) {
    Click(colour_);
    SColorChooser* c = ColourChooser();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Showing("Color Chooser"), 1);
    EXPECT_EQ(UColorChooser::GetColor(c), UColor::Make(200, 40, 40));
    EXPECT_EQ(reinterpret_cast<SColorPickerView*>(c->mainSwatch)->oldColor, UColor::Make(200, 40, 40));
    // The chooser answers the button with a command of its own and carries the button as context.
    // The button then decides whether to send its own command, 301, to the window.
    EXPECT_EQ(c->answerCommand, 1000u);
    EXPECT_EQ(c->context, colour_);
    Window mine = Window(w_->platformWindow->xWindow), its = Window(c->window.platformWindow->xWindow);
    // Puts the button's window on top first. Otherwise the chooser might already be in front, and
    // the second click would prove nothing.
    UWindow::BringToFront(w_->platformWindow);
    Settle(d_);
    ASSERT_GT(StackIndex(d_, mine), StackIndex(d_, its));
    Click(colour_);
    // The same pointer and a single visible window show that the second click reused the open
    // chooser.
    EXPECT_EQ(ColourChooser(), c);
    EXPECT_EQ(Showing("Color Chooser"), 1);
    EXPECT_GT(StackIndex(d_, its), StackIndex(d_, mine));
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(ChooserButtonsX11Test, CancellingOrConfirmingTheSameColourSendsNothing) {
    // Each pass ends with the chooser closed and the button's pointer null, so the next pass opens
    // a fresh one. Confirming without a change must look the same from outside as cancelling.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        Click(colour_);
        SColorChooser* c = ColourChooser();
        ASSERT_NE(c, nullptr);
        SPlatformWindow* cw = c->window.platformWindow;
        if (how == 0) ClickIn(cw, 280, 213);                 // Cancel
        // The comma keeps both calls under the one if. Focus comes first because the key goes to
        // whichever window has the focus.
        if (how == 1) Focus(cw), Run("key Escape");
        if (how == 2) ClickIn(cw, 387, 213);                 // OK on the same colour
        EXPECT_TRUE(Until([&] { return Showing("Color Chooser") == 0; }));
        EXPECT_EQ(ColourChooser(), nullptr);
        EXPECT_TRUE(gMessages.empty());
        EXPECT_EQ(colour_->state & kViewChanged, 0);
        EXPECT_EQ(reinterpret_cast<SColorButtonView*>(colour_)->color, UColor::Make(200, 40, 40));
    }
}

TEST_F(ChooserButtonsX11Test, ConfirmingANewColourKeepsItAndSendsIt) {
    Click(colour_);
    SColorChooser* c = ColourChooser();
    ASSERT_NE(c, nullptr);
    SPlatformWindow* cw = c->window.platformWindow;
    Focus(cw);
    ClickIn(cw, 170, 143);
    // Selects what is in the field so that the typed digits replace it; 123456 is then read as the
    // pairs 0x12, 0x34 and 0x56.
    Run("key ctrl+a");
    Run("type --delay 30 123456");
    // Lets the typed keys be handled before OK is clicked; otherwise the chooser could answer with
    // an unfinished colour.
    Until([] { return false; }, 100);
    // Shift is held while OK is clicked, and the check on modifiers below shows that it reaches
    // the button's own message. It is let go in a separate step so that it does not stay down on
    // the server for later input.
    ClickIn(cw, 387, 213, "keydown shift ");
    Run("keyup shift");
    EXPECT_TRUE(Until([&] { return Showing("Color Chooser") == 0; }));
    ASSERT_EQ(gMessages.size(), 1u);
    const SViewMessage& m = gMessages[0];
    EXPECT_EQ(m.command, kColorCommand);
    EXPECT_EQ(m.code, 3u);
    EXPECT_EQ(m.sender, uptr(colour_));
    EXPECT_EQ(m.word7, UColor::Make(0x12, 0x34, 0x56));
    EXPECT_NE(m.modifiers & kModShift, 0u);
    EXPECT_EQ(reinterpret_cast<SColorButtonView*>(colour_)->color, UColor::Make(0x12, 0x34, 0x56));
    EXPECT_NE(colour_->state & kViewChanged, 0);
    EXPECT_EQ(ColourChooser(), nullptr);
}

TEST_F(ChooserButtonsX11Test, DisposingTheWindowClosesBothChoosers) {
    Click(colour_);
    Click(font_);
    EXPECT_EQ(Showing("Color Chooser"), 1);
    EXPECT_EQ(Showing("Font Chooser"), 1);
    // Counted with both choosers open, so the lower count afterwards covers them as well as the
    // window.
    const u32 blocks = [] {
        u32 n = 0;
        UMemory::GetBlockCount(&n);
        return n;
    }();
    // Only the window is disposed here. The buttons close the choosers they opened, and closing
    // them this way sends no answer.
    UView::DisposeWindow(&w_);
    EXPECT_TRUE(Until([&] { return Showing("Color Chooser") == 0 && Showing("Font Chooser") == 0; }));
    u32 after = 0;
    UMemory::GetBlockCount(&after);
    EXPECT_LT(after, blocks);
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(ChooserButtonsX11Test, TheFontButtonTakesWhateverFontComesBack) {
    Click(font_);
    SFontChooser* c = FontChooser();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->answerCommand, 1000u);
    EXPECT_FALSE(c->okButton->state & kViewEnabled);   // no font yet
    Click(font_);
    EXPECT_EQ(FontChooser(), c);
    EXPECT_EQ(Showing("Font Chooser"), 1);
    // Cancel: nothing.
    ClickIn(c->window.platformWindow, 150, 320);
    EXPECT_TRUE(Until([&] { return Showing("Font Chooser") == 0; }));
    EXPECT_EQ(FontChooser(), nullptr);
    EXPECT_TRUE(gMessages.empty());
    EXPECT_EQ(UView::GetFont(font_), 0u);

    // A family and OK: the button keeps the font and says so.
    Click(font_);
    c = FontChooser();
    ASSERT_NE(c, nullptr);
    // Rows count from 0, so this is the third family, Hollow Tide in the label below. No size is
    // picked, and the font comes back at 15.
    ClickRow(c->familyList, 2);
    ClickIn(c->window.platformWindow, 253, 320);
    EXPECT_TRUE(Until([&] { return Showing("Font Chooser") == 0; }));
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].command, kFontCommand);
    EXPECT_EQ(gMessages[0].code, 3u);
    // The colour button sends its colour in word7, but the font button sends 0, so a receiver has
    // to ask the button for the font.
    EXPECT_EQ(gMessages[0].word7, 0u);
    EXPECT_NE(font_->state & kViewChanged, 0);
    u8 text[64];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UFontButtonView::GetLabel(font_, text, sizeof text)),
              "Hollow Tide, 15");

    // The same family chosen again is still an answer; OK untouched answers nothing.
    font_->state &= u16(~kViewChanged);
    Click(font_);
    c = FontChooser();
    ASSERT_NE(c, nullptr);
    // The chooser opened again starts from the font the button holds, so its family is already
    // selected.
    EXPECT_EQ(UListModel::GetFirstSelectedRow(UListView::ListOf(c->familyList)), 2u);
    ClickIn(c->window.platformWindow, 253, 320);
    EXPECT_TRUE(Until([&] { return Showing("Font Chooser") == 0; }));
    // Still the one message from before: pressing OK without touching anything sends nothing.
    EXPECT_EQ(gMessages.size(), 1u);
    // Away and back to the same family: the font that comes back equals the old one, and is sent.
    Click(font_);
    c = FontChooser();
    ASSERT_NE(c, nullptr);
    // Leaving the row and coming back counts as a choice even though the resulting font is the
    // same. The colour button differs here: it stays silent when the colour is unchanged.
    ClickRow(c->familyList, 1);
    ClickRow(c->familyList, 2);
    ClickIn(c->window.platformWindow, 253, 320);
    EXPECT_TRUE(Until([&] { return Showing("Font Chooser") == 0; }));
    EXPECT_EQ(gMessages.size(), 2u);
    // The flag was cleared after the first answer, so finding it set shows that this second answer
    // set it again.
    EXPECT_NE(font_->state & kViewChanged, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UFontButtonView::GetLabel(font_, text, sizeof text)),
              "Hollow Tide, 15");
}

TEST_F(ChooserButtonsX11Test, Screenshot) {
    SPString family = Text("Brisket-lune");
    SFontDesc font = UFontDesc::NewFromFields(&family, nullptr, 15, 0, 0, 0);
    // Sets the font directly, with no chooser involved; the test's own font can be released
    // straight after because the button keeps one for itself.
    UView::SetFont(font_, font, false);
    UFontDesc::Release(&font);
    // Asks for a full repaint and then gives it time to reach the screen, since the picture is
    // read from the window itself.
    UWindow::InvalidateAll(w_->platformWindow);
    Until([] { return false; }, 300);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Window(w_->platformWindow->xWindow), &shot));
    ASSERT_TRUE(WriteScreenshot("chooser-buttons.png", shot));
    // The well's colour fills its middle.
    SRect content;
    UWindow::GetContentRect(w_->platformWindow, &content, nullptr, nullptr);
    // The picture includes the window's frame, so these offsets turn content positions into
    // picture positions.
    const int ox = content.left - w_->platformWindow->bounds.left, oy = content.top - w_->platformWindow->bounds.top;
    // (50, 35) is the middle of the colour button, and 200, 40, 40 is C8, 28, 28 in hex.
    EXPECT_EQ(shot.At(ox + 50, oy + 35), 0xC82828u);
    // The button starts at x = 20, so this is its fourth column, the inner white ring that the
    // drawing test finds at x = 3.
    EXPECT_EQ(shot.At(ox + 23, oy + 35), 0xFFFFFFu);
}

}  // namespace
