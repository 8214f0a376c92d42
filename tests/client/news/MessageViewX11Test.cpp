// The message view on a private X server: a folded body under its expand box and the click that
// unfolds it, the block menu offering "Collapse Message" then, text dragged over and copied to the
// clipboard (read back with xclip), each list's scroll position kept while another is shown, the
// focused look only in an active window, and the list's other commands reaching the window.
#include "client/news/MessageView.h"

#include <string>
#include <vector>

#include "client/news/MessageStack.h"
#include "ui/WindowManagerHost.h"
#include "ui/UToolkitHooks.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "platform/UAppHooks.h"

namespace {

using namespace ZqwUiX11;
using ZqwWindowTest::Text;

constexpr i32 kWidth = 450, kHeight = 300;
constexpr u32 kViewCommand = 700;

const u8* B(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

std::string Lines(u32 n, const char* word) {
    std::string s;
    for (u32 i = 1; i <= n; ++i) s += (i > 1 ? "\n" : "") + std::string(word) + " " + std::to_string(i);
    return s;
}

std::vector<SViewMessage> gSeen;
void Record(void*, SViewMessage* m) { gSeen.push_back(*m); }

template <class Base>
class MessageViewFixture : public Base {
protected:
    static void SetUpTestSuite() {
        UToolkitHooks::Install();
        Base::SetUpTestSuite();
    }
    void SetUp() override {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        gSeen.clear();
        const SRect content = {0, 0, kWidth, kHeight};
        const SPString title = Text("Messages");
        window_ = UView::NewWindow(sizeof(SWindow), &content, 0x10000009, 0, &title);
        UWindow::SetMessageHandler(window_->platformWindow, &Record, nullptr);
        SContainerView* root = UContainerView::New(nullptr, &content, kViewOptVisible);
        UView::SetWindowRootView(window_, &root->header, true);
        view_ = NewMessageView(&root->header, &content, kViewOptVisible | 0x0c, kViewCommand, kPaneVBar);
        UContainerView::SetFocusChild(root, view_);
        const SRect bounds = {0, 0, 0, 0};
        first_ = CreateMessageStack(&bounds, 0, nullptr, nullptr);
        second_ = CreateMessageStack(&bounds, 0, nullptr, nullptr);
        Add(first_, 1, "Welcome", "Ann", "ann", "Short and sweet.");
        Add(first_, 2, "Eleven lines", "Cy", "CY", Lines(11, "eleven"));
        Add(first_, 3, "Nine lines", "Bob", "bobby", Lines(9, "nine"));
        Add(first_, 4, "Rules", "Dee", "", Lines(30, "rule"));
        for (u32 i = 0; i < 12; ++i) Add(second_, 10 + i, "Second list " + std::to_string(i), "Eve", "", Lines(3, "line"));
    }
    void TearDown() override {
        UView::DisposeWindow(&window_);
        FreeMessageStack(&first_);
        FreeMessageStack(&second_);
        Base::TearDown();
    }
    static void Add(SMessageStack* list, u32 id, const std::string& subject, const std::string& name,
                    const std::string& login, const std::string& body) {
        AddStackMessage(list, GetStackCount(list), id, 3900000000000ULL + id * 86400000ULL, B(name), u32(name.size()),
                        B(login), u32(login.size()), B(subject), u32(subject.size()), B(body), u32(body.size()));
    }
    SPlatformWindow* Platform() { return window_->platformWindow; }
    SScrollPane* Pane() { return reinterpret_cast<SScrollerViewHead*>(view_)->pane; }
    void Show() {
        UWindow::ShowHide(Platform(), kWindowShowRaised);
        ASSERT_TRUE(this->Until([&] { return UWindow::GetState(Platform()) == kWindowActive; }));
        this->Until([] { return false; }, 150);
    }
    // A content point of the attached list as a point of the window's content, for xdotool.
    std::string AtList(i32 x, i32 y) {
        SRect c;
        UScrollPane::GetContentRect(Pane(), &c);
        u32 sx = 0, sy = 0;
        UScrollPane::GetScrollPos(Pane(), &sx, &sy);
        return this->At(Platform(), c.left + x - i32(sx), c.top + y - i32(sy));
    }
    u32 ScrollY() {
        u32 x = 0, y = 0;
        UScrollPane::GetScrollPos(Pane(), &x, &y);
        return y;
    }
    i32 Bottom(SMessageStack* list, u32 i) { return GetStackBlockTop(list, i) + list->entries[i].height; }
    ZqwWindowTest::XwdImage Shot(const char* name) {
        this->Until([] { return false; }, 200);
        ZqwWindowTest::XwdImage shot;
        EXPECT_TRUE(ZqwWindowTest::ReadXwd(Platform()->xWindow, &shot));
        if (name) {
            EXPECT_TRUE(ZqwWindowTest::WriteScreenshot(name, shot));
        }
        return shot;
    }
    // The pixel at a content point of the list, as 0xRRGGBB, from a shot of the window.
    u32 Pixel(const ZqwWindowTest::XwdImage& shot, i32 x, i32 y) {
        SRect content, c;
        UWindow::GetContentRect(Platform(), &content, nullptr, nullptr);
        UScrollPane::GetContentRect(Pane(), &c);
        const i32 fx = content.left - Platform()->bounds.left, fy = content.top - Platform()->bounds.top;
        const i32 sx = fx + c.left + x, sy = fy + c.top + y - i32(ScrollY());
        EXPECT_TRUE(sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height) << x << "," << y;
        return sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height ? shot.At(sx, sy) : 0xFFFFFFFF;
    }
    SWindow* window_ = nullptr;
    SView* view_ = nullptr;
    SMessageStack* first_ = nullptr;
    SMessageStack* second_ = nullptr;
};

using MessageViewX11 = MessageViewFixture<X11Fixture>;
using MessageViewOpenboxX11 = UnderOpenbox<MessageViewFixture<X11Fixture>>;

u32 Rgb(u32 themeColour) { return ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(themeColour)); }

TEST_F(MessageViewX11, FoldsLongBodiesUnfoldsOnTheBoxAndThenOffersCollapse) {
    SetMessageViewStack(view_, first_);
    Show();
    SMessageStack* l = first_;
    i32 vw = 0, vh = 0;
    UScrollPane::GetVisibleSize(Pane(), &vw, &vh);
    EXPECT_EQ(l->bounds.right, vw);   // the list takes the visible width
    EXPECT_EQ(l->bounds.bottom, vh);
    EXPECT_FALSE(l->entries[2].foldable);   // nine lines show whole
    ASSERT_TRUE(l->entries[1].foldable);
    ASSERT_FALSE(l->entries[1].expanded);
    u32 w = 0, h = 0;
    UScrollPane::GetContentSize(Pane(), &w, &h);
    EXPECT_EQ(h, l->contentHeight);
    const ZqwWindowTest::XwdImage shot = Shot("news-message-list.png");
    // The header band, the body's background and the box behind the expand box, as drawn.
    EXPECT_EQ(Pixel(shot, l->bounds.right - 3, 2), Rgb(2));
    EXPECT_EQ(Pixel(shot, l->bounds.right - 3, l->headerHeight + 3), Rgb(10));
    EXPECT_EQ(Pixel(shot, 11, Bottom(l, 1) - 29), Rgb(2));

    // A click on the expand box unfolds the block; the pane's range grows with it.
    this->Run("mousemove " + AtList(22, Bottom(l, 1) - 20) + " click 1");
    ASSERT_TRUE(this->Until([&] { return l->entries[1].expanded != 0; }));
    UScrollPane::GetContentSize(Pane(), &w, &h);
    EXPECT_EQ(h, l->contentHeight);
    Shot("news-message-expanded.png");
    // Its menu then offers "Collapse Message".
    this->Run("mousemove " + AtList(100, GetStackBlockTop(l, 1) + 60) + " click 3");
    ASSERT_TRUE(this->Until([&] { return l->menu && UMenu::IsOpen(l->menu); }));
    u8 text[64];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UMenu::GetItemText(l->menu, 2, text, sizeof text)),
              "Collapse Message");
    EXPECT_EQ(UMenu::GetItemCommand(l->menu, 2), 704u);
    this->Until([] { return false; }, 150);
    ZqwWindowTest::XwdImage screen;
    ASSERT_TRUE(ZqwWindowTest::ReadXwd(DefaultRootWindow(this->d_), &screen));
    EXPECT_TRUE(ZqwWindowTest::WriteScreenshot("news-message-menu.png", screen));
    // Escape closes it and sends nothing.
    this->Run("key Escape");
    ASSERT_TRUE(this->Until([&] { return !UMenu::IsOpen(l->menu); }));
    EXPECT_TRUE(gSeen.empty());
    EXPECT_TRUE(l->entries[1].expanded);
    // Chosen from the menu, "Collapse Message" folds it again, handled by the view itself.
    this->Run("mousemove " + AtList(100, GetStackBlockTop(l, 1) + 60) + " click 3");
    ASSERT_TRUE(this->Until([&] { return l->menu && UMenu::IsOpen(l->menu); }));
    UMenu::ChooseItem(l->menu, 2, 0);
    ASSERT_TRUE(this->Until([&] { return l->entries[1].expanded == 0; }));
    EXPECT_TRUE(gSeen.empty());
    // "Delete This Message" goes to the window, with the block's position.
    this->Run("mousemove " + AtList(100, GetStackBlockTop(l, 2) + 5) + " click 3");
    ASSERT_TRUE(this->Until([&] { return l->menu && UMenu::IsOpen(l->menu); }));
    UMenu::ChooseItem(l->menu, 5, 0);
    ASSERT_TRUE(this->Until([] { return !gSeen.empty(); }));
    EXPECT_EQ(gSeen[0].command, 705u);
    EXPECT_EQ(gSeen[0].word5, 2u);
    EXPECT_EQ(gSeen[0].sender, uptr(view_));
}

TEST_F(MessageViewX11, TextDraggedOverIsCopiedToTheClipboard) {
    SetMessageViewStack(view_, first_);
    Show();
    SMessageStack* l = first_;
    const i32 bodyTop = l->headerHeight + 10;
    this->Run("mousemove " + AtList(10, bodyTop + 4) + " mousedown 1 mousemove " + AtList(80, bodyTop + 6) +
              " mousemove " + AtList(400, bodyTop + 8) + " mouseup 1");
    u32 s = 0, e = 0;
    ASSERT_TRUE(this->Until([&] {
        UEditText::GetSelection(l->entries[0].body, &s, &e);
        return e > s;
    }));
    EXPECT_TRUE(UEditText::IsFocused(l->entries[0].body));   // the focused look in an active window
    Shot("news-message-selection.png");
    this->Run("key ctrl+c");
    this->Until([] { return false; }, 100);
    Child clip("xclip -o -selection clipboard");
    ASSERT_TRUE(clip.Finish());
    EXPECT_EQ(clip.text, "Short and sweet.");
}

TEST_F(MessageViewX11, EachListKeepsItsScrollPosition) {
    SetMessageViewStack(view_, first_);
    Show();
    UScrollPane::ScrollTo(Pane(), 0, 140);
    ASSERT_EQ(ScrollY(), 140u);
    SetMessageViewStack(view_, second_);
    EXPECT_EQ(ScrollY(), 0u);
    u32 w = 0, h = 0;
    UScrollPane::GetContentSize(Pane(), &w, &h);
    EXPECT_EQ(h, second_->contentHeight);
    this->Run("mousemove " + AtList(200, 40) + " click 5 click 5");   // the wheel: down two notches
    ASSERT_TRUE(this->Until([&] { return ScrollY() > 0; }));
    const u32 secondAt = ScrollY();
    SetMessageViewStack(view_, first_);
    EXPECT_EQ(ScrollY(), 140u);
    SetMessageViewStack(view_, second_);
    EXPECT_EQ(ScrollY(), secondAt);
    SetMessageViewStack(view_, nullptr);
    UScrollPane::GetContentSize(Pane(), &w, &h);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(second_->invalidate.proc, nullptr);   // a detached list draws nowhere
    Shot("news-message-none.png");
}

TEST_F(MessageViewOpenboxX11, TheFocusedLookFollowsTheWindowsActivation) {
    SetMessageViewStack(view_, first_);
    Show();
    this->FocusWindow(Platform());
    this->Run("mousemove " + AtList(12, 10) + " click 1");
    ASSERT_TRUE(this->Until([&] { return first_->focusedIndex == 0; }));
    ASSERT_TRUE(this->Until([&] { return first_->active != 0; }));
    UEditText::SetSelection(first_->entries[0].header, 0, 7);
    EXPECT_TRUE(UEditText::IsFocused(first_->entries[0].header));
    Shot("news-message-active-openbox.png");
    // Another window takes the keyboard: the list is no longer active, its texts lose the look.
    const SRect content = {820, 660, 1000, 750};   // clear of the list, for the shots
    const SPString title = Text("Other");
    SWindow* other = UView::NewWindow(sizeof(SWindow), &content, 0x10000009, 0, &title);
    UWindow::ShowHide(other->platformWindow, kWindowShowRaised);
    this->FocusWindow(other->platformWindow);
    EXPECT_TRUE(this->Until([&] { return first_->active == 0; }));
    EXPECT_FALSE(UEditText::IsFocused(first_->entries[0].header));
    Shot("news-message-inactive-openbox.png");
    UView::DisposeWindow(&other);
}

}  // namespace
