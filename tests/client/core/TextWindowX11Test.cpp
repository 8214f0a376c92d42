// The read-only text window on a private X server, with and without a window manager: its size,
// limits, look and read-only text; Return, Escape, the close box and the manager's close reaching
// the application's command handler as the close command; the zoom box fitting the text.
#include "client/core/TextWindow.h"

#include <cstring>
#include <string>
#include <vector>

#include "ui/WindowManagerHost.h"
#include "ui/UToolkitHooks.h"
#include "ui/models/UEditText.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UTextEditView.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowHooks.h"

namespace {

using namespace ZqwUiX11;
using ZqwWindowTest::Text;

constexpr u32 kClose = 202;

// The application's command handler as the tests see it: every message, and the close command
// disposing its window as the application's does.
struct Commands {
    std::vector<SViewMessage> seen;
    bool dispose = false;
    u32 Count(u32 code) const {
        u32 n = 0;
        for (const SViewMessage& m : seen) n += m.command == kClose && m.code == code;
        return n;
    }
};
Commands gCommands;

u32 RecordCommand(void*, const SViewMessage* m) {
    gCommands.seen.push_back(*m);
    if (m->command == kClose && gCommands.dispose) {
        SWindow* w = reinterpret_cast<SWindow*>(m->context);
        UView::DisposeWindow(&w);
    }
    return 1;
}

std::string Lines(u32 count) {
    std::string s;
    for (u32 i = 1; i <= count; ++i) s += "Line " + std::to_string(i) + " of the greeting\n";
    return s;
}

const std::string kGreeting =
    "Welcome to the Harbour Lights server!\n\n"
    "Please read the rules before you post:\n"
    "1. Be kind to one another.\n"
    "2. Uploads go into the Uploads folder; the administrators sort them once a week.\n"
    "3. Ask in the Lobby chat when you need help.\n\n"
    "Have a good time.";

template <class Base>
class TextWindowFixture : public Base {
protected:
    static void SetUpTestSuite() {
        UToolkitHooks::Install();   // frames, shortcuts and the palette, as the program has them
        Base::SetUpTestSuite();
    }
    void SetUp() override {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        gCommands = {};
        UAppHooks::SetCommandHandler(&RecordCommand, nullptr);
    }
    void TearDown() override {
        for (unsigned long xw : windows_) {
            if (SPlatformWindow* pw = UWindow::FindByXWindow(xw)) {
                SWindow* w = static_cast<SWindow*>(UWindow::GetRefcon(pw));
                UView::DisposeWindow(&w);
            }
        }
        UAppHooks::SetCommandHandler(nullptr, nullptr);
        Base::TearDown();
    }
    SServerTextWindow* Open(const std::string& text) {
        const SPString title = Text("Harbour Lights");
        SServerTextWindow* w = OpenServerTextWindow(&title);
        windows_.push_back(w->window.platformWindow->xWindow);
        SetServerTextWindowText(w, reinterpret_cast<const u8*>(text.data()), u32(text.size()));
        UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
        this->Until([&] { return UWindow::GetState(w->window.platformWindow) == kWindowActive; });
        return w;
    }
    bool Alive(unsigned long xw) { return UWindow::FindByXWindow(xw) != nullptr; }
    static SEditText* Edit(SServerTextWindow* w) { return UTextEditView::EditOf(w->text); }
    static SScrollPane* Pane(SServerTextWindow* w) { return reinterpret_cast<SScrollerViewHead*>(w->text)->pane; }
    static SRect Content(SServerTextWindow* w) {
        SRect r;
        UWindow::GetContentRect(w->window.platformWindow, &r, nullptr, nullptr);
        return r;
    }
    static std::string TextOf(SServerTextWindow* w) {
        u32 length = 0, capacity = 0;
        const u8* p = UEditText::GetTextPtr(Edit(w), &length, &capacity);
        return std::string(reinterpret_cast<const char*>(p), length);
    }
    void Key(SServerTextWindow* w, const char* key) {
        this->FocusWindow(w->window.platformWindow);
        this->Run(std::string("key ") + key);
    }
    std::vector<unsigned long> windows_;
};

using TextWindowX11 = TextWindowFixture<X11Fixture>;
using TextWindowOpenboxX11 = UnderOpenbox<TextWindowFixture<X11Fixture>>;

TEST_F(TextWindowX11, ShowsReadOnlyTextAndItsCloseKeysSendTheCloseCommand) {
    SServerTextWindow* w = Open(kGreeting);
    SPlatformWindow* pw = w->window.platformWindow;
    const unsigned long xw = pw->xWindow;
    const SRect content = Content(w);
    EXPECT_EQ(content.right - content.left, 416);
    EXPECT_EQ(content.bottom - content.top, 280);
    u16 minW = 0, minH = 0, maxW = 0, maxH = 0;
    UWindow::GetSizeLimits(pw, &minW, &minH, &maxW, &maxH);
    EXPECT_EQ(minW, 200);
    EXPECT_EQ(minH, 100);
    EXPECT_EQ(maxW, 4000);   // the platform's ceiling for 32767
    EXPECT_EQ(maxH, 4000);
    EXPECT_EQ(UWindow::GetStyle(pw) & kWindowChangeableStyle, 0x0bu);
    EXPECT_EQ(UWindow::GetBackground(pw), 10u);
    EXPECT_EQ(UEditText::GetFont(Edit(w)), SFontDesc(5));
    u8 title[64];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title), UWindow::GetTitle(pw, title, sizeof title)), "Harbour Lights");

    // The window as the user sees it, for a person to judge; the text shows in the text colour.
    ZqwWindowTest::Settle(d_);
    Until([] { return false; }, 200);
    ZqwWindowTest::XwdImage shot;
    ASSERT_TRUE(ZqwWindowTest::ReadXwd(xw, &shot));
    EXPECT_TRUE(ZqwWindowTest::WriteScreenshot("client-text-window.png", shot));
    EXPECT_EQ(shot.width, pw->bounds.right - pw->bounds.left);

    // Typing changes nothing: the text is read-only.
    FocusWindow(pw);
    Run("type xyz");
    Until([] { return false; }, 100);
    EXPECT_EQ(TextOf(w), kGreeting);
    EXPECT_TRUE(gCommands.seen.empty());

    // Return and Escape send the close command as keys (code 11), with the window as context.
    Key(w, "Return");
    ASSERT_TRUE(Until([] { return gCommands.Count(11) == 1; }));
    Key(w, "Escape");
    ASSERT_TRUE(Until([] { return gCommands.Count(11) == 2; }));
    for (const SViewMessage& m : gCommands.seen) {
        EXPECT_EQ(m.command, kClose);
        EXPECT_EQ(m.context, uptr(w));
    }
    // Shifted, Return is another key; the close box is code 1 and, handled, disposes the window.
    Key(w, "shift+Return");
    Until([] { return false; }, 100);
    EXPECT_EQ(gCommands.Count(11), 2u);
    gCommands.dispose = true;
    Run("mousemove " + FramePartCentre(pw, kFramePartCloseBox) + " click 1");
    ASSERT_TRUE(Until([&] { return !Alive(xw); }));
    EXPECT_EQ(gCommands.Count(1), 1u);
}

TEST_F(TextWindowX11, TheZoomBoxFitsTheHeightToTheTextAndAppendingShowsTheEnd) {
    SServerTextWindow* w = Open(Lines(7));
    SPlatformWindow* pw = w->window.platformWindow;
    const u32 textHeight = UEditText::GetContentHeight(Edit(w));
    ASSERT_GT(textHeight, 20u);
    Run("mousemove " + FramePartCentre(pw, kFramePartZoomBox) + " click 1");
    ASSERT_TRUE(Until([&] { return Content(w).bottom - Content(w).top < 280; }));
    EXPECT_EQ(Content(w).right - Content(w).left, 416);
    // The height is the text's and the pane's frame: the whole text shows, nothing is left to scroll.
    i32 visibleWidth = 0, visibleHeight = 0;
    u32 paneWidth = 0, paneHeight = 0;
    UScrollPane::GetVisibleSize(Pane(w), &visibleWidth, &visibleHeight);
    UScrollPane::GetContentSize(Pane(w), &paneWidth, &paneHeight);
    EXPECT_EQ(visibleHeight, i32(paneHeight));
    EXPECT_EQ(paneHeight, textHeight);
    u32 maxX = 0, maxY = 0;
    UScrollPane::GetMaxScrollPos(Pane(w), &maxX, &maxY);
    EXPECT_EQ(maxY, 0u);
    Until([] { return false; }, 200);
    ZqwWindowTest::XwdImage shot;
    ASSERT_TRUE(ZqwWindowTest::ReadXwd(pw->xWindow, &shot));
    EXPECT_TRUE(ZqwWindowTest::WriteScreenshot("client-text-window-zoomed.png", shot));

    // A text longer than the screen: the zoom stops at the size limits and the text scrolls.
    SetServerTextWindowText(w, reinterpret_cast<const u8*>(Lines(600).data()), u32(Lines(600).size()));
    Run("mousemove " + FramePartCentre(pw, kFramePartZoomBox) + " click 1");
    Until([] { return false; }, 200);
    EXPECT_EQ(Content(w).bottom - Content(w).top, 4000);
    u32 x = 0, y = 1;
    UScrollPane::GetScrollPos(Pane(w), &x, &y);
    EXPECT_EQ(y, 0u);   // a new text starts at the top

    // Appended lines keep what was there and scroll to the end (a journal).
    const std::string more = "The last line\n";
    AppendServerTextWindowText(w, reinterpret_cast<const u8*>(more.data()), u32(more.size()));
    EXPECT_EQ(TextOf(w), Lines(600) + more);
    UScrollPane::GetMaxScrollPos(Pane(w), &maxX, &maxY);
    UScrollPane::GetScrollPos(Pane(w), &x, &y);
    EXPECT_GT(maxY, 0u);
    EXPECT_EQ(y, maxY);
}

TEST_F(TextWindowOpenboxX11, UnderAManagerItsCloseAndEscapeSendTheCloseCommand) {
    gCommands.dispose = true;
    SServerTextWindow* first = Open(kGreeting);
    const unsigned long xw = first->window.platformWindow->xWindow;
    Until([] { return false; }, 300);
    ZqwWindowTest::XwdImage screen;
    ASSERT_TRUE(ZqwWindowTest::ReadXwd(DefaultRootWindow(d_), &screen));
    EXPECT_TRUE(ZqwWindowTest::WriteScreenshot("client-text-window-openbox.png", screen));
    ASSERT_TRUE(ZqwWindowTest::SendDelete(xw));
    ASSERT_TRUE(Until([&] { return !Alive(xw); }));
    EXPECT_EQ(gCommands.Count(1), 1u);

    SServerTextWindow* second = Open(kGreeting);
    const unsigned long xw2 = second->window.platformWindow->xWindow;
    FocusWindow(second->window.platformWindow);
    Run("key Escape");
    ASSERT_TRUE(Until([&] { return !Alive(xw2); }));
    EXPECT_EQ(gCommands.Count(11), 1u);
}

}  // namespace
