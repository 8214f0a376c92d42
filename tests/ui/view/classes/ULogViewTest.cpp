// The journal view: the creator's pane and engine, the newest line kept in sight unless the user
// scrolled away, the content following the engine, keys, state changes, clearing and disposal.
#include "ui/view/classes/ULogView.h"

#include <string>

#include "ui/models/UScrollPane.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/classes/UJournalView.h"

using namespace ZqwViewTest;

namespace {

// The cast relies on the log view's record beginning with the scroller's. Nothing checks it, so
// pass only views that have a pane.
SScrollPane* Pane(SView* v) { return reinterpret_cast<SScrollerView*>(v)->pane; }

// Adds a line under the fixed source name "View". Both strings go in with explicit lengths, so the
// 4 leaves out the terminator. The view is passed on unchecked, which lets the tests below hand in
// null and dead views.
void Append(SView* v, const std::string& text) {
    UView::AppendLogLine(v, reinterpret_cast<const u8*>("View"), 4, reinterpret_cast<const u8*>(text.data()),
                         u32(text.size()));
}

u32 ScrollY(SView* v) {
    u32 x = 0, y = 0;
    UScrollPane::GetScrollPos(Pane(v), &x, &y);
    return y;
}

// The height is in pixels, so the tests compare it with multiples of the engine's line height.
u32 ContentHeight(SView* v) {
    u32 w = 0, h = 0;
    UScrollPane::GetContentSize(Pane(v), &w, &h);
    return h;
}

}  // namespace

TEST(LogView, CreatorSettings) {
    const u32 before = LiveBlocks();
    struct Case { u32 paneFlags, want; };
    // The creator adds 0x1c00 to the caller's flags: 0x83 becomes 0x1c83. Passing 0 selects a
    // default of 3 for the low bits, which gives 0x1c03.
    const Case kCases[] = {{0, 0x1c03}, {0x83, 0x1c83}, {kPaneVBar, 0x1c02}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.paneFlags);
        Host host(kViewWindowShown);
        SView* v = UView::NewLogView(host.view(), Rp({0, 0, 300, 120}), kViewOptVisible, 77, c.paneFlags, 0);
        EXPECT_EQ(UView::GetClassCode(v), ULogView::kCode);
        EXPECT_EQ(ULogView::GetClass()->instanceSize, sizeof(SLogView));
        EXPECT_TRUE(v->state & kViewFocusable);
        EXPECT_EQ(v->command, 77u);
        EXPECT_EQ(UScrollPane::GetFlags(Pane(v)), c.want);
        EXPECT_EQ(Pane(v)->border, kLogPaneBorder);
        EXPECT_EQ(UScrollPane::GetBackgroundIndex(Pane(v)), kLogBackground);
        SJournalView* j = ULogView::JournalOf(v);
        // A size of 0 asks for the default, which has room for 512 lines.
        EXPECT_EQ(j->lineCapacity, 512u) << "the default size";
        EXPECT_EQ(UScrollPane::GetLineStep(Pane(v)), j->lineHeight);
        u32 w = 0, h = 0;
        UScrollPane::GetContentSize(Pane(v), &w, &h);
        EXPECT_EQ(w, 1536u);
        // A new, empty journal is already one line high. This differs from a cleared one, whose
        // content height is 0 in ClearAndDeadViews.
        EXPECT_EQ(h, j->lineHeight);
        SRect b;
        UJournalView::GetBounds(j, &b);
        EXPECT_TRUE(SameRect(b, {0, 0, 1536, i32(j->lineHeight)}));
        UView::DisposeView(&v);
    }
    // The host and the view of each case are gone by now, so a higher count means that creating or
    // disposing left memory behind.
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(LogView, AFailedCreationLeavesNothing) {
    const u32 before = LiveBlocks();
    Host host(kViewWindowShown);
    SView* v = nullptr;
    // A size of 100 is refused. The error must leave no half-made view behind: the pointer stays
    // null, the host has no child and the block count is unchanged.
    EXPECT_EQ(ErrorOf([&] { v = UView::NewLogView(host.view(), Rp({0, 0, 300, 120}), 0, 0, 0, 100); }),
              ErrCode::InvalidValue);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(host.record.child, nullptr);
    EXPECT_EQ(LiveBlocks(), before);
    v = UView::NewLogView(host.view(), Rp({0, 0, 300, 120}), 0, 0, 0, 512);
    // A size of 512 is accepted and gives 16 lines, so the argument is not itself a number of
    // lines.
    EXPECT_EQ(ULogView::JournalOf(v)->lineCapacity, 16u);
    UView::DisposeView(&v);
}

TEST(LogView, TheNewestLineStaysInSightUnlessScrolledAway) {
    Host host(kViewWindowShown);
    SView* v = UView::NewLogView(host.view(), Rp({0, 0, 300, 120}), kViewOptVisible, 0, 0, 0);
    SJournalView* j = ULogView::JournalOf(v);
    const u32 lh = j->lineHeight;
    // Forty lines are more than a view 120 high can show, so the bottom lies away from the top and
    // the scroll checks mean something. The whole test adds 42 lines, far below the default
    // capacity of 512, so each one makes the content exactly one line taller.
    for (int i = 0; i < 40; ++i) Append(v, "line " + std::to_string(i));
    EXPECT_EQ(ContentHeight(v), 40 * lh);
    SRect b;
    UJournalView::GetBounds(j, &b);
    EXPECT_EQ(b.bottom, i32(40 * lh)) << "the engine's bounds follow the content";
    EXPECT_TRUE(UScrollPane::IsAtBottom(Pane(v)));
    EXPECT_GT(ScrollY(v), 0u);
    // Three lines from the top is well away from the bottom, so the next line must leave the
    // position alone.
    UScrollPane::ScrollTo(Pane(v), 0, 3 * lh);
    Append(v, "while away");
    EXPECT_EQ(ScrollY(v), 3 * lh) << "scrolled away: the view stays";
    UScrollPane::ScrollToBottom(Pane(v));
    // Read only after returning to the bottom, because the next line must move the view by exactly
    // one line height from here.
    const u32 y = ScrollY(v);
    Append(v, "back at the bottom");
    EXPECT_EQ(ScrollY(v), y + lh);
    EXPECT_TRUE(UScrollPane::IsAtBottom(Pane(v)));
    // A taller view at the bottom stays at the bottom.
    UView::SetBounds(v, Rp({0, 0, 300, 200}));
    EXPECT_TRUE(UScrollPane::IsAtBottom(Pane(v)));
    UScrollPane::ScrollTo(Pane(v), 0, 0);
    // The counterpart to the check above: a view that is not at the bottom keeps its position when
    // its height changes, here from 200 to 150.
    UView::SetBounds(v, Rp({0, 0, 300, 150}));
    EXPECT_EQ(ScrollY(v), 0u);
    UView::DisposeView(&v);
}

TEST(LogView, ClearAndDeadViews) {
    Host host(kViewWindowShown);
    SView* v = UView::NewLogView(host.view(), Rp({0, 0, 300, 120}), kViewOptVisible, 0, 0, 0);
    Append(v, "one");
    Append(v, "two");
    // Clearing empties both the engine and the pane's content size. The next line then counts as
    // the first, giving a height of one line.
    UView::ClearLogView(v);
    EXPECT_EQ(UJournalView::GetLineCount(ULogView::JournalOf(v)), 0u);
    EXPECT_EQ(ContentHeight(v), 0u);
    Append(v, "three");
    EXPECT_EQ(ContentHeight(v), ULogView::JournalOf(v)->lineHeight);
    // A live view of the wrong class: the magic is right but the class is not the journal's.
    // Clearing it raises InvalidObject, while appending to it is silently ignored.
    SPlainView plain = {};
    plain.header.magic = kViewMagic;
    plain.header.viewClass = UView::GetPlainViewClass();
    EXPECT_EQ(ErrorOf([&] { UView::ClearLogView(&plain.header); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorOf([&] { Append(&plain.header, "x"); }), 0u) << "only a live journal view takes lines";
    EXPECT_EQ(ErrorOf([&] { Append(nullptr, "x"); }), 0u);
    UView::DisposeView(&v);
    // The opposite case, with the right class but no magic. Together the two records show that
    // both marks are needed for a live journal view.
    SLogView gone = {};   // a disposed record: magic 0
    gone.scroller.header.viewClass = ULogView::GetClass();
    EXPECT_EQ(ErrorOf([&] { UView::ClearLogView(&gone.scroller.header); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorOf([&] { Append(&gone.scroller.header, "x"); }), 0u);
}

TEST(LogView, KeysAndStateChanges) {
    Host host(kViewWindowShown | kViewFocused);
    SView* v = UView::NewLogView(host.view(), Rp({0, 0, 300, 120}), kViewOptVisible, 0, 0, 0);
    SJournalView* j = ULogView::JournalOf(v);
    Append(v, "one");
    Append(v, "two");
    const SInputEvent all = Key(4, 'a', kModControl | kModHotKey);
    UView::KeyDown(v, &all);
    SJournalRange r;
    UJournalView::GetSelection(j, &r);
    EXPECT_EQ(r.end.line, 2u);
    // Focus and enabled keep the selection; losing either drops it.
    UView::SetStateBits(v, kViewFocused | kViewEnabled, kViewFocused | kViewEnabled);
    UJournalView::GetSelection(j, &r);
    EXPECT_EQ(r.end.line, 2u);
    UView::SetStateBits(v, kViewFocused, 0);
    UJournalView::GetSelection(j, &r);
    // An end line of 0 shows that the selection is gone. The pane must also lose its own focus
    // bit, since it keeps a separate draw state.
    EXPECT_EQ(r.end.line, 0u);
    EXPECT_EQ(Pane(v)->drawState & kPaneFocused, 0);
    UView::DisposeView(&v);
}

TEST(LogView, MouseInTheContentReachesTheEngine) {
    Host host(kViewWindowShown | kViewFocused);
    // The view sits away from the host's origin, so a mix-up between view and content coordinates
    // would select the wrong line.
    SView* v = UView::NewLogView(host.view(), Rp({20, 30, 320, 150}), kViewOptVisible, 0, 0, 0);
    UView::SetStateBits(v, kViewEnabled, kViewEnabled);
    SJournalView* j = ULogView::JournalOf(v);
    for (int i = 0; i < 3; ++i) Append(v, "row " + std::to_string(i));
    SRect content;
    UScrollPane::GetContentRect(Pane(v), &content);
    const i32 lh = j->lineHeight;
    SInputEvent e = Mouse(kEventMouseDown, content.left + 1, content.top + lh + 2);
    UView::MouseDown(v, &e);
    EXPECT_EQ(j->tracking, 1);
    e = Mouse(kEventMouseMove, content.left + 200, content.top + 2 * lh + 2);
    UView::MouseMove(v, &e);
    // The release reuses the move's position, so the end of the selection does not shift between
    // the two events.
    e.kind = kEventMouseUp;
    UView::MouseUp(v, &e);
    EXPECT_EQ(j->tracking, 0);
    SJournalRange r;
    UJournalView::GetSelection(j, &r);
    EXPECT_EQ(r.start.line, 1u);
    EXPECT_EQ(r.start.offset, 0u);
    EXPECT_EQ(r.end.line, 2u);
    EXPECT_GT(r.end.offset, 0u);
    UView::DisposeView(&v);
}

TEST(LogView, RegisteredByCode) {
    UView::RegisterLogView();
    // Registration makes the class available by its code, and the lookup must return the same
    // class object, not a copy.
    EXPECT_EQ(UView::GetClassByCode(ULogView::kCode), ULogView::GetClass());
    EXPECT_EQ(ULogView::GetClass()->InitFromData, nullptr) << "there is no class data";
}
