// The view scroller: one owned child, its size the content size, drags translated, the host slots.
#include "ui/view/classes/UViewScrollerView.h"

#include "core/UWire.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

// The tests build view scrollers under a temporary Host, attach plain views whose class table has
// been swapped, and check what the scroller passes on to its child and its scroll pane. A child's
// size becomes the pane's content size, the pane's scroll position shifts drag points, and state
// bits flow down to both. Pane and Child reach these parts by casting, so they only suit views
// that have the scroller's layout. The child's callbacks talk to the tests through gDragPoints and
// gValid, which outlive a single test and so are cleared or restored by the test that uses them.
SScrollPane* Pane(SView* v) { return reinterpret_cast<SScrollerView*>(v)->pane; }
SView* Child(SView* v) { return reinterpret_cast<SViewScrollerView*>(v)->child; }

// A child recording the drag points it is given.
std::vector<SPoint> gDragPoints;
bool gValid = true;
bool RecordDrag(SView*, const SInputEvent* e) {
    gDragPoints.push_back({e->x, e->y});
    return true;
}
bool ChildValidate(SView*) { return gValid; }
// Starts from the plain view's table and keeps its instance size, so a view allocated as
// SPlainView can take this class afterwards.
const SViewClass kChildClass = [] {
    SViewClass c = UView::MakeClass(*UView::GetPlainViewClass(), FourCC("tkid"), sizeof(SPlainView));
    c.DragEnter = &RecordDrag;
    c.DragOver = &RecordDrag;
    c.Drop = &RecordDrag;
    c.Validate = &ChildValidate;
    return c;
}();

// NewPlainView attaches the child to the scroller while it still has the plain class; the
// recording class is set only after that.
SView* NewChild(SView* scroller, const SRect& r, u32 id = 0) {
    SView* c = UView::NewPlainView(sizeof(SPlainView), scroller, &r, kViewOptVisible);
    c->viewClass = &kChildClass;
    c->viewId = id;
    return c;
}

}  // namespace

TEST(ViewScrollerView, ChildSizeIsTheContentSizeAndASecondChildReplacesTheFirst) {
    // Counted before the Host exists and compared after the inner block has destroyed it, so the
    // Host's own blocks cancel out.
    const u32 before = LiveBlocks();
    {
        Host host;
        SView* s = UView::NewViewScroller(0, host.view(), Rp({0, 0, 100, 80}), kViewOptVisible, kPaneVBar | kPaneHBar);
        EXPECT_EQ(UScrollPane::GetFlags(Pane(s)) & 0x1d00, 0x1d00u);
        SView* first = NewChild(s, {0, 0, 300, 400});
        EXPECT_EQ(Child(s), first);
        u32 w = 0, h = 0;
        UScrollPane::GetContentSize(Pane(s), &w, &h);
        EXPECT_EQ(w, 300u);
        EXPECT_EQ(h, 400u);
        EXPECT_EQ(first->state & kViewActivation, host.view()->state & kViewActivation);

        // Resizing the child directly must reach the pane without any call on the scroller.
        UView::SetBounds(first, Rp({0, 0, 320, 500}));
        UScrollPane::GetContentSize(Pane(s), &w, &h);
        EXPECT_EQ(h, 500u);

        // Taken while the first child is alive: one child disposed and one of the same kind
        // created must leave the count unchanged.
        const u32 withFirst = LiveBlocks();
        SView* second = NewChild(s, {0, 0, 50, 60});
        EXPECT_EQ(LiveBlocks(), withFirst) << "the first child is disposed";
        EXPECT_EQ(Child(s), second);
        UScrollPane::GetContentSize(Pane(s), &w, &h);
        EXPECT_EQ(w, 50u);

        SPlainView stranger = {};
        s->viewClass->RemoveChild(s, &stranger.header);
        EXPECT_EQ(Child(s), second) << "only the present child is removed";
        // Detaching hands the child back undisposed, so the test has to dispose of it itself
        // below.
        UView::SetParent(second, nullptr);
        EXPECT_EQ(Child(s), nullptr);
        UScrollPane::GetContentSize(Pane(s), &w, &h);
        EXPECT_EQ(w + h, 0u);
        UView::DisposeView(&second);
        EXPECT_EQ(ErrorOf([&] { s->viewClass->AddChild(s, nullptr); }), ErrCode::InvalidValue);
        // Left attached on purpose, so that disposing of the scroller has a child to take with it
        // in the block count.
        NewChild(s, {0, 0, 10, 10});
        UView::DisposeView(&s);
    }
    EXPECT_EQ(LiveBlocks(), before) << "the child and the pane go with the scroller";
}

TEST(ViewScrollerView, WithoutAChildValidatesAndIgnoresDrags) {
    Host host;
    SView* s = UView::NewViewScroller(0, host.view(), Rp({0, 0, 100, 80}), kViewOptVisible, 0);
    SInputEvent e = Mouse(kEventDragEnter, 5, 5);
    EXPECT_TRUE(UView::Validate(s));
    EXPECT_FALSE(UView::DragEnter(s, &e));
    // The drag-over bit marks that a drag is above the scroller, even though DragEnter returned
    // false; Drop clears it.
    EXPECT_TRUE(s->state & kViewDragOver);
    EXPECT_FALSE(UView::DragOver(s, &e));
    EXPECT_FALSE(UView::Drop(s, &e));
    EXPECT_FALSE(s->state & kViewDragOver);
    EXPECT_EQ(s->viewClass->FindChildById(s, FourCC("none")), nullptr);
    UView::DisposeView(&s);
}

TEST(ViewScrollerView, DragsAreTranslatedByTheContentOrigin) {
    Host host;
    SView* s = UView::NewViewScroller(0, host.view(), Rp({10, 20, 110, 100}), kViewOptVisible, kPaneVBar);
    NewChild(s, {0, 0, 80, 1000}, FourCC("kidd"));
    // The origin is read after this scroll because scrolling moves it. With the content's top at
    // t, cy is t - 300, so a drag at y = 50 reaches the child at 350 - t.
    UScrollPane::ScrollTo(Pane(s), 0, 300);
    i32 cx = 0, cy = 0;
    UScrollPane::GetContentOrigin(Pane(s), &cx, &cy);
    gDragPoints.clear();
    // One event serves all three calls, so a translation left behind in it would show up as a
    // shifted second or third point.
    SInputEvent e = Mouse(kEventDragEnter, 40, 50);
    EXPECT_TRUE(UView::DragEnter(s, &e));
    EXPECT_TRUE(UView::DragOver(s, &e));
    EXPECT_TRUE(UView::Drop(s, &e));
    ASSERT_EQ(gDragPoints.size(), 3u);
    for (const SPoint& p : gDragPoints) {
        EXPECT_EQ(p.x, 40 - cx);
        EXPECT_EQ(p.y, 50 - cy);
    }
    SRect content;
    UScrollPane::GetContentRect(Pane(s), &content);
    EXPECT_EQ(cy, content.top - 300) << "the content origin moves with the scroll";
    // The scroller's answer must now be its child's; the flag is set back afterwards for later
    // tests.
    gValid = false;
    EXPECT_FALSE(UView::Validate(s));
    gValid = true;
    EXPECT_EQ(s->viewClass->FindChildById(s, FourCC("kidd")), Child(s));

    // The child's origin: the scroller's screen origin plus the content origin.
    i32 ox = 0, oy = 0;
    UView::GetOrigin(Child(s), &ox, &oy);
    EXPECT_EQ(ox, 1000 + cx);
    EXPECT_EQ(oy, 2000 + cy);
    UView::DisposeView(&s);
}

TEST(ViewScrollerView, ChildFollowsTheActivationBits) {
    Host host(kViewWindowShown);
    SView* s = UView::NewViewScroller(0, host.view(), Rp({0, 0, 100, 80}), kViewOptVisible, 0);
    SView* c = NewChild(s, {0, 0, 10, 10});
    // The second argument is the mask and the third the new value. The child already has the
    // window-shown bit from the host, so it must end up with both.
    UView::SetStateBits(s, kViewFocused, kViewFocused);
    EXPECT_EQ(c->state & kViewActivation, kViewWindowShown | kViewFocused);
    EXPECT_EQ(UScrollPane::GetDrawState(Pane(s)), kPaneFocused);
    UView::DisposeView(&s);
}

TEST(ViewScrollerView, ClassDataGivesThePaneFlags) {
    UView::RegisterViewScroller();
    EXPECT_EQ(UView::GetClassByCode(UViewScrollerView::kCode), UView::GetViewScrollerClass());
    // The length is what InitFromData is told, whatever the buffer holds; the flags are the data's
    // first four bytes.
    struct Case { u32 length; u32 flags; u32 expected; };
    constexpr Case kCases[] = {
        {16, kPaneVBar, kPaneVBar | 0x1d00},
        {20, kPaneHBar, kPaneHBar | 0x1d00},
        {15, kPaneVBar, 0x1d00},   // short data reads as zeros
        {0, 0, 0x1d00},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.length);
        Host host;
        u8 data[20] = {};
        UWire::PutU32(data, c.flags);
        // Allocated with the scroller's size but as a plain view, so InitFromData has room for its
        // fields once the class is swapped in.
        SView* s = UView::NewPlainView(sizeof(SViewScrollerView), host.view(), Rp({0, 0, 50, 50}), kViewOptVisible);
        s->viewClass = UView::GetViewScrollerClass();
        s->viewClass->InitFromData(s, c.length ? data : nullptr, c.length, 0);
        EXPECT_EQ(UScrollPane::GetFlags(Pane(s)), c.expected);
        EXPECT_TRUE(s->state & kViewFocusable);
        UView::DisposeView(&s);
    }
}
