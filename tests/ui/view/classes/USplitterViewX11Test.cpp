// Splitters in real windows, driven by xdotool: dragging to the limits, collapsing and coming
// back, a set position, resizing with `xdotool windowsize` while a side is collapsed, and the
// nested panes of a chat (a log over an entry, both left of a member list) following resizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/UString.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/classes/UGroupBoxView.h"
#include "ui/view/classes/USplitterView.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/ViewX11Support.h"

using namespace ZqwViewX11;
using ZqwViewTest::Rp;

namespace {

// Makes a titled group box; the title is copied into a zeroed SPString first, with 255 as its
// limit.
SView* Box(SView* parent, const SRect& r, u32 options, const char* title) {
    SPString t = {};
    UString::FromCString(&t, title, 255);
    return UView::NewGroupBox(parent, &r, options, 0, &t, 0);
}

SSplitterView* S(SView* v) { return reinterpret_cast<SSplitterView*>(v); }
i32 Height(const SView* v) { return v->bounds.bottom - v->bounds.top; }
i32 Width(const SView* v) { return v->bounds.right - v->bounds.left; }

// The panes of one chat in a 550 x 298 container: side views first, then the splitters.
struct ChatPanes {
    // Plain pointers into the container given to Build; whoever disposes that container ends their
    // life too.
    SView* log;
    SView* entry;
    SView* members;
    SView* entrySplit;
    SView* memberSplit;
    // All five views must be built in this order. The second splitter takes the entry and the
    // first splitter as side views, and those have to be earlier siblings.
    void Build(SView* c) {
        log = Box(c, {4, 4, 340, 208}, 0x10C, "Log");
        entry = Box(c, {4, 214, 340, 264}, 0x10E, "Entry");
        members = Box(c, {346, 4, 546, 264}, 0x10D, "Members");
        entrySplit = UView::NewSplitter(c, Rp({4, 208, 340, 214}), 0x10E, log, entry, 23, 10000, 23, 150, 4);
        memberSplit = UView::NewSplitter(c, Rp({340, 4, 346, 264}), 0x10D, log, members, 100, 10000, 50, 10000, 5);
        // The log leads side 1. The entry and its divider join it, so moving the member divider
        // gives all three the same left and right edge.
        S(memberSplit)->side1[1] = entry;
        S(memberSplit)->side1[2] = entrySplit;
    }
    // The order here is what the index in a failure message of ExpectSettled refers to.
    std::vector<SRect> All() const {
        return {log->bounds, entry->bounds, members->bounds, entrySplit->bounds, memberSplit->bounds};
    }
    // The panes tile the container less its 4-px margins and the 34-px strip at the bottom.
    void ExpectTiled(i32 w, i32 h) const {
        EXPECT_EQ(log->bounds.top, 4);
        EXPECT_EQ(log->bounds.bottom, entrySplit->bounds.top);
        EXPECT_EQ(entrySplit->bounds.bottom, entry->bounds.top);
        EXPECT_EQ(entry->bounds.bottom, h - 34);
        EXPECT_EQ(members->bounds.bottom, h - 34);
        EXPECT_EQ(memberSplit->bounds.bottom, h - 34);
        // These three share side 1 of the member divider. A view left out of its slots would keep
        // its old right edge and fail here.
        for (const SView* v : {log, entry, entrySplit}) {
            EXPECT_EQ(v->bounds.left, 4);
            EXPECT_EQ(v->bounds.right, memberSplit->bounds.left);
        }
        EXPECT_EQ(memberSplit->bounds.right, members->bounds.left);
        EXPECT_EQ(members->bounds.right, w - 4);
        // The log is the first side of both dividers, so its minimums of 23 and 100 are checked
        // even at the smallest sizes.
        EXPECT_GE(Height(log), 23);
        EXPECT_GE(Width(log), 100);
    }
    // Laying every splitter out once more moves nothing: one pass settled them.
    void ExpectSettled(SView* container) const {
        const std::vector<SRect> before = All();
        UView::SetBounds(entrySplit, &entrySplit->bounds);
        UView::SetBounds(memberSplit, &memberSplit->bounds);
        UView::SetBounds(container, &container->bounds);
        const std::vector<SRect> after = All();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(std::memcmp(&before[i], &after[i], sizeof(SRect)), 0) << "view " << i;
    }
};

}  // namespace

TEST(SplitterNestedPanes, AResizeSettlesInOnePass) {
    SContainerView* root = UContainerView::New(nullptr, Rp({0, 0, 550, 298}), kViewOptVisible);
    ChatPanes p;
    p.Build(&root->header);
    // 80 lies between the entry's limits of 23 and 150, so the position is taken as given.
    UView::SetSplitterPosition(p.entrySplit, 80, true);
    UView::SetSplitterPosition(p.memberSplit, 150, true);
    EXPECT_EQ(Height(p.entry), 80);
    EXPECT_EQ(Width(p.members), 150);
    struct Size { i32 w, h; };
    // At 320 x 118 only 118 - 34 - 4 = 80 px remain for log, divider and entry, so the entry
    // cannot keep its 80. The sizes go up, down and back to the start, each from the state the
    // last one left.
    for (const Size& s : {Size{750, 450}, Size{400, 200}, Size{320, 118}, Size{900, 700}, Size{550, 298}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        UView::SetBounds(&root->header, Rp({0, 0, s.w, s.h}));
        p.ExpectTiled(s.w, s.h);
        p.ExpectSettled(&root->header);
    }
    SView* v = &root->header;
    UView::DisposeView(&v);
}

namespace {

// Fixture for one real window per test: Open builds it without showing it, the test adds its
// views, and Show maps it and waits. Drag and Resize need a shown window, as they act through
// xdotool.
class SplitterX11Test : public ViewX11Test {
protected:
    // The window goes first, before the base fixture takes down its own part.
    void TearDown() override {
        UView::DisposeWindow(&window_);
        ViewX11Test::TearDown();
    }
    // Returns the root view, to which the tests add their panes. They do not dispose it
    // themselves; TearDown disposes the window.
    SView* Open(i32 w, i32 h, const char* title) {
        const SRect content = {60, 60, 60 + w, 60 + h};
        SPString t = {};
        UString::FromCString(&t, title, 255);
        window_ = UView::NewWindow(sizeof(SWindow), &content, 0x1000000F, 0, &t);
        // The sizes used by the tests, such as 330 x 160, lie within these limits, so no resize is
        // cut short by them.
        UWindow::SetSizeLimits(window_->platformWindow, 200, 100, 2000, 2000);
        SContainerView* root = UContainerView::New(nullptr, Rp({0, 0, w, h}), kViewOptVisible);
        UView::SetWindowRootView(window_, &root->header, true);
        return &root->header;
    }
    void Show() {
        UWindow::ShowHide(Pw(), 0x10);
        // ASSERT_TRUE works only in a function returning void, and a failure leaves just this
        // function.
        ASSERT_TRUE(Until([&] { return UWindow::GetState(Pw()) == kWindowActive; }));
        Settle(d_);
        // The condition is never true, so this wait cannot end early and uses its full limit,
        // giving late events time to arrive.
        Until([] { return false; }, 2);
    }
    SPlatformWindow* Pw() { return window_->platformWindow; }
    // Drags the divider from its middle to a point of the content along its axis.
    void Drag(SView* split, i32 to) {
        const bool h = S(split)->flags & kSplitterHorizontal;
        // A 6-px divider at 200 to 206 has its middle at 203, so a drag again ends at the pointer
        // less 3.
        const i32 cx = (split->bounds.left + split->bounds.right) / 2, cy = (split->bounds.top + split->bounds.bottom) / 2;
        const i32 tx = h ? to : cx, ty = h ? cy : to;
        // One xdotool command holds the whole gesture. The stop half way gives the divider a
        // movement inside the drag before the final point.
        Run("mousemove " + At(Pw(), cx, cy) + " mousedown 1 mousemove " + At(Pw(), (cx + tx) / 2, (cy + ty) / 2) +
            " mousemove " + At(Pw(), tx, ty) + " mouseup 1");
        Until([] { return false; }, 2);
    }
    // Resizes the X window so that its content becomes w x h, and waits for the root to follow.
    bool Resize(i32 w, i32 h) {
        SPlatformWindow* pw = Pw();
        // The window size includes the margins around the content, so they are added to reach the
        // wanted content size.
        const i32 ww = w + pw->marginLeft + pw->marginRight, wh = h + pw->marginTop + pw->marginBottom;
        Tool("xdotool windowsize " + std::to_string(pw->xWindow) + " " + std::to_string(ww) + " " + std::to_string(wh));
        // The root's right and bottom equal w and h because it starts at 0, 0. The result is
        // returned so that the test can assert it.
        return Until([&] { return window_->root->bounds.right == w && window_->root->bounds.bottom == h; }, 30);
    }
    SWindow* window_ = nullptr;
};

}  // namespace

TEST_F(SplitterX11Test, TableOfLimitsCollapsePositionAndResize) {
    SView* root = Open(300, 400, "Splitter");
    SView* a = Box(root, {0, 0, 300, 200}, 0x10C, "Side 1");
    SView* b = Box(root, {0, 206, 300, 400}, 0x10E, "Side 2");
    SView* split = UView::NewSplitter(root, Rp({0, 200, 300, 206}), 0x10E, a, b, 50, 32767, 40, 32767,
                                      kSplitterCollapse2 | kSplitterFrame);
    Show();
    struct Row { const char* name; i32 to; i32 size1; bool collapsed; };
    // All rows share one window, so each drag starts where the last one ended, and the fourth row
    // depends on the collapse in the third. Pointer 385 is short of the collapse zone at 390 but
    // asks for 382, so side 2's minimum holds the divider at 354.
    const Row rows[] = {
        {"up to the limit: side 1 keeps 50", 5, 50, false},
        {"down: free", 250, 247, false},
        {"within 10 px of the bottom: side 2 collapses", 396, 394, true},
        {"back: side 2 returns", 150, 147, false},
        {"short of the bottom: side 2 keeps its 40", 385, 400 - 6 - 40, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Drag(split, r.to);
        EXPECT_EQ(Height(a), r.size1);
        EXPECT_EQ(bool(S(split)->flags & kSplitterCollapsed2), r.collapsed);
        EXPECT_EQ(bool(b->state & kViewVisible), !r.collapsed);
        // Holds for the collapsed row as well: side 2 then starts and ends at 400.
        EXPECT_EQ(b->bounds.top, split->bounds.bottom);
        EXPECT_EQ(b->bounds.bottom, 400);
    }

    UView::SetSplitterPosition(split, 120, false);
    Until([] { return false; }, 2);
    EXPECT_EQ(Height(a), 120);
    EXPECT_EQ(split->bounds.top, 120);
    // The divider's two-pixel frame in colour 3, hollow inside; the side boxes meet it.
    const u32 c3 = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(3));
    // The divider covers y 120 to 125. Rows 120, 121, 124 and 125 are frame, and row 122 is frame
    // only near the left edge, at x = 1, but not in the middle.
    EXPECT_EQ(Pixel(Pw(), 150, 120), c3);
    EXPECT_EQ(Pixel(Pw(), 150, 121), c3);
    EXPECT_EQ(Pixel(Pw(), 150, 124), c3);
    EXPECT_EQ(Pixel(Pw(), 150, 125), c3);
    EXPECT_EQ(Pixel(Pw(), 1, 122), c3);
    EXPECT_NE(Pixel(Pw(), 150, 122), c3);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Pw()->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("splitter-position-120.png", shot));

    // Asserted, not just expected: the resizes below mean nothing unless side 2 is collapsed.
    Drag(split, 398);
    ASSERT_TRUE(S(split)->flags & kSplitterCollapsed2);
    for (i32 h : {520, 300, 460}) {
        SCOPED_TRACE(h);
        ASSERT_TRUE(Resize(300, h));
        Until([] { return false; }, 2);
        EXPECT_TRUE(S(split)->flags & kSplitterCollapsed2);
        EXPECT_FALSE(b->state & kViewVisible);
        EXPECT_EQ(b->bounds.top, h);
        EXPECT_EQ(b->bounds.bottom, h);
        EXPECT_EQ(split->bounds.bottom, h);
        EXPECT_EQ(a->bounds.bottom, h - 6);
    }
    // The window is 460 high now and the divider is grabbed at 457, so side 1 becomes 200 - 3 =
    // 197 as it would from any other position.
    Drag(split, 200);
    EXPECT_TRUE(b->state & kViewVisible);
    EXPECT_EQ(Height(a), 197);
}

TEST_F(SplitterX11Test, NestedChatPanesFollowWindowResizes) {
    SView* root = Open(550, 298, "Chat Panes");
    ChatPanes p;
    p.Build(root);
    // Both positions are set before the window is shown, so the first screenshot already has them.
    UView::SetSplitterPosition(p.entrySplit, 70, true);
    UView::SetSplitterPosition(p.memberSplit, 160, true);
    Show();
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Pw()->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("splitter-chat-panes-550x298.png", shot));
    struct Size { i32 w, h; };
    for (const Size& s : {Size{750, 450}, Size{330, 160}, Size{640, 380}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        ASSERT_TRUE(Resize(s.w, s.h));
        Until([] { return false; }, 2);
        p.ExpectTiled(s.w, s.h);
        p.ExpectSettled(root);
        // The exact sizes are checked only on the first, larger window; after that the tiling and
        // the log's minimums are what must hold.
        if (s.w == 750) {
            EXPECT_EQ(Height(p.entry), 70);
            EXPECT_EQ(Width(p.members), 160);
            ASSERT_TRUE(ReadXwd(Pw()->xWindow, &shot));
            EXPECT_TRUE(WriteScreenshot("splitter-chat-panes-750x450.png", shot));
        }
    }
    // The member list collapses at the right edge and stays so through a resize.
    Drag(p.memberSplit, 636);
    ASSERT_TRUE(S(p.memberSplit)->flags & kSplitterCollapsed2);
    ASSERT_TRUE(Resize(700, 400));
    Until([] { return false; }, 2);
    EXPECT_FALSE(p.members->state & kViewVisible);
    // 700 less the 4-px margin is 696. The 6-px divider sits against that edge, which leaves the
    // log and the entry ending at 690.
    EXPECT_EQ(p.memberSplit->bounds.right, 696);
    EXPECT_EQ(p.log->bounds.right, 690);
    EXPECT_EQ(p.entry->bounds.right, 690);
    ASSERT_TRUE(ReadXwd(Pw()->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("splitter-chat-members-collapsed.png", shot));
}
