/*
 * Checks a scroll pane through its static functions, with an Owner record in place of the
 * surrounding program: callbacks write invalidated rectangles, mouse reports, scroll positions and
 * drawn parts into it, and tests compare them with the pane's own fields. Time is a variable that
 * the tests move, so press-and-hold repeats and auto-scroll can be checked to the millisecond.
 * Make wires a pane to the Owner, Advance runs the timers, and X and Y read the position back. The
 * Owner can also dispose the pane from within a report, which the pane has to survive.
 */
#include "ui/models/UScrollPane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/TestPng.h"
#include "core/UError.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UTimer.h"
#include "platform/UWindowInput.h"
#include "support/UiTestSupport.h"

namespace {

using ZqwUiTest::Raised;

u64 gNow = 0;   // microseconds
// Installed as the clock source of UTimer, so no timer falls due until a test moves gNow.
u64 ReadFake() { return gNow; }

bool Same(const SRect& a, const SRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// The draw test compares these strings literally, so the format matters beyond failure messages:
// commas without spaces, in the order left, top, right, bottom.
std::string Str(const SRect& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

// What the pane told its owner.
struct Owner {
    std::vector<SRect> invalid;
    std::vector<std::string> mouse;     // "part:type@x,y"
    std::vector<std::pair<u32, u32>> scrolled;
    // Runs parallel to scrolled: entry i of both comes from the same report.
    std::vector<SPoint> pointers;
    // Dispose clears this variable, so null here tells that the pane was disposed, even while a
    // report is still running.
    SScrollPane* pane = nullptr;
    // Dispose the pane inside this report (part, type), or inside Scrolled.
    u32 disposePart = 0, disposeType = 0;
    bool disposeOnScroll = false;
    std::vector<std::string> drawn;     // "part bounds update"
};

void OnInvalidate(void* ctx, const SRect* r) { static_cast<Owner*>(ctx)->invalid.push_back(*r); }
// The event arrives in the coordinates of the part, and the strings record them as they come.
// Recording precedes the disposal, so the last report is kept too. The types seen in these tests
// run from 9 to 13, so the default disposeType of 0 does not match.
void OnMouse(void* ctx, u32 part, u32 type, SInputEvent* e) {
    auto* o = static_cast<Owner*>(ctx);
    o->mouse.push_back(std::to_string(part) + ":" + std::to_string(type) + "@" + std::to_string(e->x) + "," +
                       std::to_string(e->y));
    if (part == o->disposePart && type == o->disposeType) UScrollPane::Dispose(&o->pane);
}
// Position and pointer are copied before the pane may be disposed, since the point need not
// outlive it.
void OnScrolled(void* ctx, u32 x, u32 y, const SPoint* at) {
    auto* o = static_cast<Owner*>(ctx);
    o->scrolled.push_back({x, y});
    o->pointers.push_back(*at);
    if (o->disposeOnScroll) UScrollPane::Dispose(&o->pane);
}
// Bounds and update are in the coordinates of the part. The red value follows the part number: 40
// for the content, 160 for the top header, while 40 * 9 = 360 wraps to 104 for the corner.
void OnDraw(void* ctx, u32 part, u8, SImagePort* port, const SRect* bounds, const SRect* update, void*) {
    auto* o = static_cast<Owner*>(ctx);
    o->drawn.push_back(std::to_string(part) + " " + Str(*bounds) + " " + Str(*update));
    // Paints the update rect in a colour of the part, through the port's origin and clip.
    UImage::FillRectColor(port, update, UColor::Make(u8(40 * part), 200, 0));
}

SInputEvent Mouse(u32 kind, i32 x, i32 y, u32 mods = 0, u8 button = 1) {
    SInputEvent e = {};
    e.kind = kind;
    e.modifiers = mods;
    e.x = x;
    e.y = y;
    e.button = button;
    return e;
}

SInputEvent Key(u32 code) {
    SInputEvent e = {};
    e.kind = kEventKeyDown;
    e.keyCode = code;
    return e;
}

// A pane of 121 x 121 with both bars: the content rectangle is {3, 3, 103, 103}, 100 x 100.
class PaneTest : public ::testing::Test {
protected:
    Owner owner;
    timeval wait{};
    // The fake source is installed before the clock is started, so that the start does not read
    // real time.
    void SetUp() override {
        gNow = 1000000000ull * 1000;
        UTimer::SetClockSource(&ReadFake);
        UTimer::StartMonotonicClock();
    }
    // The pane goes first, while the clock its timers were started on is still installed.
    void TearDown() override {
        UScrollPane::Dispose(&owner.pane);
        UTimer::SetClockSource(nullptr);
    }
    // Flags 3 are the two bars, 1 horizontal and 2 vertical. The last argument of SetContentSize
    // keeps that call from redrawing. owner.pane is overwritten, so a pane still held there must
    // be disposed before the next call.
    SScrollPane* Make(u32 flags = 3, SRect bounds = {0, 0, 121, 121}, u32 w = 1000, u32 h = 2000) {
        owner.pane = UScrollPane::New(&bounds, flags, 0, 0, &OnInvalidate, &owner);
        UScrollPane::SetPartMouseCallback(owner.pane, &OnMouse, &owner);
        UScrollPane::SetScrolledCallback(owner.pane, &OnScrolled, &owner);
        UScrollPane::SetDrawPartCallback(owner.pane, &OnDraw, &owner);
        UScrollPane::SetContentSize(owner.pane, w, h, 1);
        owner.invalid.clear();
        return owner.pane;
    }
    // Moves the fake clock on and runs every timer that falls due on the way, one at a time.
    void Advance(u64 ms) {
        const u64 end = gNow + ms * 1000;
        while (gNow < end) {
            // Going one millisecond at a time lets a repeating timer meet each of its due times:
            // Advance(140) gives four ticks of 35 ms, where a single jump could let them fall
            // together.
            gNow += 1000;
            // Goes on only while RunDue answers true and leaves a wait of zero, so timers due at
            // the same moment all run before the clock moves again.
            while (UTimer::RunDue(&wait, 1) && wait.tv_sec == 0 && wait.tv_usec == 0) {
            }
        }
    }
    // GetScrollPos accepts null for the axis that is not asked for.
    u32 Y() {
        u32 y = 0;
        UScrollPane::GetScrollPos(owner.pane, nullptr, &y);
        return y;
    }
    u32 X() {
        u32 x = 0;
        UScrollPane::GetScrollPos(owner.pane, &x, nullptr);
        return x;
    }
};

}  // namespace

TEST_F(PaneTest, RecordChecksAndDisposal) {
    // 0x10002 answers a missing argument; 0x10019 answers a pane that is null or lacks the magic,
    // and comes with the tag of the module.
    EXPECT_EQ(Raised([] { UScrollPane::New(nullptr, 3, 0, 0, nullptr, nullptr); }).first, 0x10002u);
    auto bad = Raised([] { UScrollPane::ScrollTo(nullptr, 0, 0); });
    EXPECT_EQ(bad.first, 0x10019u);
    EXPECT_EQ(bad.second, ModuleTag("SCR"));
    SScrollPane* p = Make();
    EXPECT_EQ(p->magic, kScrollPaneMagic);
    EXPECT_EQ(Raised([&] { UScrollPane::HitTest(p, nullptr); }).first, 0x10002u);
    SScrollPane fake = {};
    SScrollPane* ref = &fake;
    UScrollPane::Dispose(&ref);   // no magic: only the variable
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(Raised([&] { UScrollPane::GetFlags(&fake); }).first, 0x10019u);
    UScrollPane::Dispose(&owner.pane);
    EXPECT_EQ(owner.pane, nullptr);
    UScrollPane::Dispose(&owner.pane);
    UScrollPane::Dispose(nullptr);
    // At creation: background index 0 becomes 2, white colour, line 16, bars disabled until an update.
    const SRect b = {0, 0, 50, 50};
    SScrollPane* q = UScrollPane::New(&b, 3, 0, 0, nullptr, nullptr);
    EXPECT_EQ(UScrollPane::GetBackgroundIndex(q), 2u);
    EXPECT_EQ(UScrollPane::GetBackgroundColor(q), UColor::kWhite);
    EXPECT_EQ(UScrollPane::GetLineStep(q), 16);
    EXPECT_EQ(q->state & 3, 3u);
    UScrollPane::Dispose(&q);
}

TEST_F(PaneTest, FlagNormalisationAndForms) {
    // New gets in and GetFlags then reads created; SetFlags gets set and GetFlags then reads
    // setResult. Where small is true the pane was made small, and header sizes given to it read
    // back as 0.
    struct Case { u32 in; u32 created; u32 set; u32 setResult; bool small; };
    // Box flag 0x20 needs the vertical bar 0x02 and 0x40 the horizontal bar 0x01, or they are
    // dropped. The small flag 0x0400 is settled at creation: SetFlags neither adds nor removes it,
    // and a header flag such as 0x0004 given beside it at creation wins over it. In a small pane
    // 0x0027 keeps only the bars, which gives 0x0403.
    const Case cases[] = {
        {0x0020, 0x0000, 0, 0, false},                  // box without its bar
        {0x0040 | 0x0002, 0x0002, 0, 0, false},
        {0x0022, 0x0022, 0x0400, 0x0000, false},        // a full pane drops the small flag
        {0x0400 | 0x0004, 0x0004, 0x0400 | 0x0003, 0x0003, false},
        {0x0400 | 0x0003, 0x0403, 0x0004 | 0x0023, 0x0403, true},   // a small pane keeps it and loses headers
        {0x0400, 0x0400, 0x0000, 0x0400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const SRect b = {0, 0, 100, 100};
        SScrollPane* p = UScrollPane::New(&b, c.in, 0, 0, nullptr, nullptr);
        EXPECT_EQ(UScrollPane::GetFlags(p), c.created);
        UScrollPane::SetFlags(p, c.set);
        EXPECT_EQ(UScrollPane::GetFlags(p), c.setResult);
        // Starting at 9, so an output that was never written would not pass for 0.
        u16 h = 9, w = 9, v = 9, x = 9;
        UScrollPane::SetHeaderSizes(p, 20, 30, 10, 12);
        UScrollPane::GetHeaderSizes(p, &h, &w, &v, &x);
        EXPECT_EQ(h, c.small ? 0 : 20);
        EXPECT_EQ(x, c.small ? 0 : 12);
        UScrollPane::Dispose(&p);
    }
    const SRect b = {0, 0, 100, 100};
    SScrollPane* p = UScrollPane::New(&b, 0x3, 0, 0, nullptr, nullptr);
    // ChangeFlags takes a mask and the values for the bits in it. Mask 0x1 with value 0 turns 0x3
    // into 0x2. In the next call bit 0x2000 is set, while bit 0x0001 of the value lies outside the
    // mask and is ignored, so the result is 0x2002.
    EXPECT_EQ(UScrollPane::ChangeFlags(p, 0x1, 0), 0x2u);
    EXPECT_EQ(UScrollPane::ChangeFlags(p, 0x2000, 0x2001), 0x2002u);
    UScrollPane::Dispose(&p);
}

TEST_F(PaneTest, PartsLayout) {
    // One pane of 106 by 86 at (10, 20) is laid out for each case; an empty rectangle means that
    // the bar is missing.
    struct Case { u32 flags; u8 border; SRect content, hBar, vBar; };
    // The frame takes 2 pixels and a bar 16, so the vertical bar runs from 116 - 2 - 16 = 98 to
    // 114 and the content ends where it begins. Each bar reaches one pixel past the content at
    // both ends, 12 to 99 against 13 to 98. Without a vertical bar the content extends to 113. A
    // border of 4 moves each content edge in by 4 and leaves the bars where they were.
    const Case cases[] = {
        {0x0003, 0, {13, 23, 98, 88}, {12, 88, 99, 104}, {98, 22, 114, 89}},
        {0x0001, 0, {13, 23, 113, 88}, {12, 88, 114, 104}, {}},
        {0x0011, 0, {13, 23, 113, 88}, {12, 88, 99, 104}, {}},     // room for a grow box
        {0x0012, 0, {13, 23, 98, 103}, {}, {98, 22, 114, 89}},
        {0x0083, 0, {10, 20, 101, 91}, {9, 91, 102, 107}, {101, 19, 117, 92}},   // no frame: bars overlap by 1
        {0x0003, 4, {17, 27, 94, 84}, {12, 88, 99, 104}, {98, 22, 114, 89}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const SRect b = {10, 20, 116, 106};
        SScrollPane* p = UScrollPane::New(&b, c.flags, c.border, 0, nullptr, nullptr);
        EXPECT_TRUE(Same(p->contentRect, c.content)) << Str(p->contentRect);
        EXPECT_TRUE(Same(p->hBarRect, c.hBar)) << Str(p->hBarRect);
        EXPECT_TRUE(Same(p->vBarRect, c.vBar)) << Str(p->vBarRect);
        UScrollPane::Dispose(&p);
    }
    // Headers overlap the content by one pixel; boxes shorten their bars.
    const SRect b = {0, 0, 200, 150};
    SScrollPane* p = UScrollPane::New(&b, 0x3 | 0x4 | 0x8 | 0x20 | 0x40, 0, 0, nullptr, nullptr);
    // The sizes are the height of the top header, the width of the left header, the height of the
    // vertical bar's box and the width of the horizontal bar's box. The content thus starts at 2 +
    // 30 = 32 and 2 + 20 = 22. The vertical bar begins at 11, one pixel inside its box, which ends
    // at 12.
    UScrollPane::SetHeaderSizes(p, 20, 30, 10, 12);
    EXPECT_TRUE(Same(p->contentRect, {32, 22, 182, 132})) << Str(p->contentRect);
    EXPECT_TRUE(Same(p->topHeaderRect, {32, 2, 182, 22})) << Str(p->topHeaderRect);
    EXPECT_TRUE(Same(p->leftHeaderRect, {2, 22, 32, 132})) << Str(p->leftHeaderRect);
    EXPECT_TRUE(Same(p->cornerRect, {2, 2, 32, 22})) << Str(p->cornerRect);
    EXPECT_TRUE(Same(p->vBarBoxRect, {182, 2, 198, 12})) << Str(p->vBarBoxRect);
    EXPECT_TRUE(Same(p->vBarRect, {182, 11, 198, 133})) << Str(p->vBarRect);
    EXPECT_TRUE(Same(p->hBarBoxRect, {2, 132, 14, 148})) << Str(p->hBarBoxRect);
    EXPECT_TRUE(Same(p->hBarRect, {13, 132, 183, 148})) << Str(p->hBarRect);
    struct Hit { SPoint at; u32 part; };
    // The last two points lie on the frame, which belongs to no part and gives 0.
    const Hit hits[] = {{{50, 50}, 1}, {{50, 140}, 2}, {{190, 50}, 3}, {{50, 10}, 4}, {{10, 50}, 5},
                        {{190, 5}, 7}, {{5, 140}, 8}, {{5, 5}, 9}, {{0, 0}, 0}, {{199, 149}, 0}};
    for (const Hit& h : hits) EXPECT_EQ(UScrollPane::HitTest(p, &h.at), h.part) << h.at.x << "," << h.at.y;
    i32 x, y;
    // The content must be larger than what is visible, or ScrollTo would be held at 0 and the
    // origins below would not move.
    UScrollPane::SetContentSize(p, 1000, 1000, 1);
    UScrollPane::ScrollTo(p, 7, 9);
    // The origin is where coordinate 0 of a part falls. The content moves on both axes, the top
    // header with x alone and the left header with y alone. Part 9 answers 0 for x, not the 2 at
    // which cornerRect begins.
    UScrollPane::GetPartOrigin(p, 1, &x, &y);
    EXPECT_EQ(x, 32 - 7);
    EXPECT_EQ(y, 22 - 9);
    UScrollPane::GetPartOrigin(p, 4, &x, &y);
    EXPECT_EQ(x, 32 - 7);
    EXPECT_EQ(y, 2);
    UScrollPane::GetPartOrigin(p, 5, &x, &y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 22 - 9);
    UScrollPane::GetPartOrigin(p, 9, &x, &y);
    EXPECT_EQ(x, 0);
    UScrollPane::Dispose(&p);
}

// Visible 100 x 100, line 16.
TEST_F(PaneTest, ScrollCases) {
    // act runs on a fresh pane that stands at 0, and y is the vertical position expected after it.
    struct Case {
        const char* what;
        u32 contentH;
        u16 line;
        std::function<void(SScrollPane*)> act;
        u32 y;
    };
    // A page is the visible height less a line, in whole lines: 100 - 16 = 84 gives 80. With a
    // line of 60 only 40 would remain, so a page is one line; with 0 it is 99. Paging back from
    // the exact end, 1037 - 100 = 937, reaches 857 and is rounded down to 53 * 16 = 848. The wheel
    // counts whole notches of 120, so -60 does nothing and 240 moves two lines, from 40 to 8.
    const Case cases[] = {
        {"a page down from 0 lands on 80", 2000, 16, [](SScrollPane* p) { UScrollPane::ScrollByPage(p, 0, 1); }, 80},
        {"two pages", 2000, 16, [](SScrollPane* p) { UScrollPane::ScrollByPage(p, 0, 1); UScrollPane::ScrollByPage(p, 0, 1); }, 160},
        {"a page up from 50 is held at 0", 2000, 16, [](SScrollPane* p) { UScrollPane::ScrollTo(p, 0, 50); UScrollPane::ScrollByPage(p, 0, -1); }, 0},
        {"ScrollTo(-1, -1) reaches the exact end", 1037, 16, [](SScrollPane* p) { UScrollPane::ScrollTo(p, 0xFFFFFFFF, 0xFFFFFFFF); }, 937},
        {"paging at the end stays there", 1037, 16, [](SScrollPane* p) { UScrollPane::ScrollTo(p, 0, 900); UScrollPane::ScrollByPage(p, 0, 1); }, 937},
        {"paging back from the end rounds to a line", 1037, 16, [](SScrollPane* p) { UScrollPane::ScrollToBottom(p); UScrollPane::ScrollByPage(p, 0, -1); }, 848},
        {"a small page is a line", 2000, 60, [](SScrollPane* p) { UScrollPane::ScrollByPage(p, 0, 1); }, 60},
        {"line step 0 pages by the visible height", 2000, 0, [](SScrollPane* p) { UScrollPane::ScrollByPage(p, 0, 1); }, 99},
        {"a -120 wheel scrolls a line down", 2000, 16, [](SScrollPane* p) { SInputEvent e = {}; e.wheelDelta = -120; UScrollPane::HandleWheel(p, &e); }, 16},
        {"a -60 wheel does nothing", 2000, 16, [](SScrollPane* p) { SInputEvent e = {}; e.wheelDelta = -60; UScrollPane::HandleWheel(p, &e); }, 0},
        {"two notches back up", 2000, 16, [](SScrollPane* p) { UScrollPane::ScrollTo(p, 0, 40); SInputEvent e = {}; e.wheelDelta = 240; UScrollPane::HandleWheel(p, &e); }, 8},
        {"ScrollBy below 0 is held at 0", 2000, 16, [](SScrollPane* p) { UScrollPane::ScrollTo(p, 0, 10); UScrollPane::ScrollBy(p, 0, -0x7FFFFFFF); }, 0},
        {"ScrollBy past the end is held at the end", 2000, 16, [](SScrollPane* p) { UScrollPane::ScrollTo(p, 0, 10); UScrollPane::ScrollBy(p, 0, 0x7FFFFFFF); UScrollPane::ScrollBy(p, 0, 0x7FFFFFFF); }, 1900},
        {"content smaller than visible keeps 0", 60, 16, [](SScrollPane* p) { UScrollPane::ScrollTo(p, 0, 500); UScrollPane::ScrollByPage(p, 0, 1); }, 0},
        {"Page Down key", 2000, 16, [](SScrollPane* p) { SInputEvent k = Key(0x4E); UScrollPane::HandleKey(p, &k); }, 80},
        {"End key", 2000, 16, [](SScrollPane* p) { SInputEvent k = Key(0x4D); UScrollPane::HandleKey(p, &k); }, 1900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SScrollPane* p = Make(3, {0, 0, 121, 121}, 1000, c.contentH);
        i32 w, h;
        UScrollPane::GetVisibleSize(p, &w, &h);
        // The expected positions hold only for a visible height of 100, so a changed layout stops
        // the test here.
        ASSERT_EQ(h, 100);
        UScrollPane::SetLineStep(p, c.line);
        c.act(p);
        EXPECT_EQ(Y(), c.y);
        u32 mx, my;
        UScrollPane::GetMaxScrollPos(p, &mx, &my);
        // Content of 60 has a maximum of 0, so a pane standing at 0 is then at its bottom as well.
        EXPECT_EQ(UScrollPane::IsAtBottom(p), Y() == my);
        UScrollPane::Dispose(&owner.pane);
    }
}

TEST_F(PaneTest, ScrollToInvalidatesWhatMovedAndReportsThePointer) {
    SScrollPane* p = Make(3 | 0x4 | 0x8, {0, 0, 200, 150}, 1000, 1000);
    UScrollPane::SetHeaderSizes(p, 20, 30, 0, 0);
    owner.invalid.clear();
    // The pane keeps the last pointer position and hands it to Scrolled in content coordinates.
    // The content begins at (32, 22), so (60, 70) becomes (28, 53) once the pane stands at y = 5.
    SInputEvent move = Mouse(kEventMouseMove, 60, 70);
    UScrollPane::MouseMove(p, &move);
    UScrollPane::ScrollTo(p, 0, 5);
    ASSERT_EQ(owner.invalid.size(), 1u);
    SRect expect;
    // A vertical scroll reports one rectangle around all it moves: content, vertical bar and left
    // header. The horizontal scroll further down takes in the horizontal bar and the top header
    // instead.
    URect::Union(&expect, p->contentRect, p->vBarRect);
    URect::Union(&expect, expect, p->leftHeaderRect);
    EXPECT_TRUE(Same(owner.invalid[0], expect)) << Str(owner.invalid[0]);
    ASSERT_EQ(owner.scrolled.size(), 1u);
    EXPECT_EQ(owner.scrolled[0].second, 5u);
    EXPECT_EQ(owner.pointers[0].x, 60 - p->contentRect.left);
    EXPECT_EQ(owner.pointers[0].y, 70 - p->contentRect.top + 5);
    owner.invalid.clear();
    UScrollPane::ScrollTo(p, 3, 5);
    URect::Union(&expect, p->contentRect, p->hBarRect);
    URect::Union(&expect, expect, p->topHeaderRect);
    EXPECT_TRUE(Same(owner.invalid[0], expect)) << Str(owner.invalid[0]);
    owner.invalid.clear();
    UScrollPane::ScrollTo(p, 3, 5);   // no change: nothing at all
    EXPECT_TRUE(owner.invalid.empty());
    EXPECT_EQ(owner.scrolled.size(), 2u);
}

TEST_F(PaneTest, ContentSizeStripsAndUpdate) {
    struct Case { u32 flags; u32 w, h; SRect strip; bool whole; };
    // Content origin (3, 3); the content rectangle {3, 3, 103, 103}.
    const Case cases[] = {
        {0x0800, 60, 40, {3 + 50, 3, 3 + 60, 3 + 40}, false},        // width grows, height alike
        {0x0800, 50, 30, {}, true},                                  // height changed: whole bounds
        {0x1000, 50, 70, {3, 3 + 40, 3 + 50, 3 + 70}, false},
        {0x1800, 70, 20, {3, 3, 3 + 70, 3 + 40}, false},             // both strips enclosed
        {0x0000, 60, 40, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SScrollPane* p = Make(3 | c.flags, {0, 0, 121, 121}, 50, 40);
        EXPECT_FALSE(UScrollPane::SetContentSize(p, 50, 40, 0));
        EXPECT_TRUE(owner.invalid.empty());
        EXPECT_TRUE(UScrollPane::SetContentSize(p, c.w, c.h, 0));
        ASSERT_FALSE(owner.invalid.empty());
        if (c.whole) {
            EXPECT_TRUE(Same(owner.invalid.back(), {0, 0, 121, 121}));
        } else {
            EXPECT_TRUE(Same(owner.invalid.back(), c.strip)) << Str(owner.invalid.back());
        }
        owner.invalid.clear();
        EXPECT_TRUE(UScrollPane::SetContentSize(p, c.w + 1, c.h + 1, 1));   // no redraw
        EXPECT_TRUE(owner.invalid.empty());
        UScrollPane::Dispose(&owner.pane);
    }
    // A size that enables the vertical bar redraws just that bar.
    SScrollPane* p = Make(3 | 0x1000, {0, 0, 121, 121}, 50, 40);
    // State bits 0x1 and 0x2 disable the horizontal and the vertical bar. 50 x 40 fits into 100 x
    // 100, so both are set; a height of 400 clears only 0x2, and the bar is the first of the two
    // reports.
    EXPECT_EQ(p->state & 3, 3u);
    UScrollPane::SetContentSize(p, 50, 400, 0);
    EXPECT_EQ(p->state & 3, 1u);
    ASSERT_EQ(owner.invalid.size(), 2u);
    EXPECT_TRUE(Same(owner.invalid[0], p->vBarRect)) << Str(owner.invalid[0]);
    // Shrinking below the position clamps it and redraws the whole pane.
    UScrollPane::ScrollToBottom(p);
    owner.invalid.clear();
    // The position was 400 - 100 = 300, but a height of 150 allows only 50. Since the content
    // shifts, the strip of flag 0x1000 would not cover the change.
    UScrollPane::SetContentSize(p, 50, 150, 0);
    EXPECT_EQ(Y(), 50u);
    EXPECT_TRUE(Same(owner.invalid[0], {0, 0, 121, 121}));
}

TEST_F(PaneTest, RevealAndInvalidateContent) {
    SScrollPane* p = Make(3, {0, 0, 121, 121}, 1000, 2000);
    UScrollPane::ScrollTo(p, 100, 200);
    // Visible are x 100 to 200 and y 200 to 300, so the rectangle is already in view and the
    // position stays.
    const SRect inside = {120, 220, 150, 250};
    UScrollPane::RevealRect(p, &inside, 0x100);
    EXPECT_EQ(X(), 100u);
    EXPECT_EQ(Y(), 200u);
    // Least movement puts the bottom, 420, at the visible bottom: 420 - 100 = 320. Centring puts
    // the middle, 410, 50 below the top: 360. x stays at 100, because 120 to 150 is in view.
    const SRect below = {120, 400, 150, 420};
    UScrollPane::RevealRect(p, &below, 0);       // least movement: its bottom at the visible bottom
    EXPECT_EQ(Y(), 320u);
    EXPECT_EQ(X(), 100u);
    UScrollPane::RevealRect(p, &below, 0x20);    // centred vertically
    EXPECT_EQ(Y(), 360u);
    const SRect above = {0, 10, 10, 20};
    UScrollPane::RevealRect(p, &above, 0x100);
    EXPECT_EQ(Y(), 10u);
    EXPECT_EQ(X(), 0u);
    // Bringing the bottom edge, 15, to the visible bottom asks for 15 - 100 = -85.
    const SRect top = {0, 5, 10, 15};
    UScrollPane::RevealRect(p, &top, 0x8);       // bottom edge: held at 0 below
    EXPECT_EQ(Y(), 0u);

    owner.invalid.clear();
    UScrollPane::ScrollTo(p, 0, 100);
    owner.invalid.clear();
    // y 90 to 150 becomes 90 - 100 + 3 = -7 to 53 in the pane and is cut at the content's top, 3;
    // x is cut to the content's width. The next rectangle ends at 50, above the visible part, and
    // adds no report.
    const SRect r = {-20, 90, 5000, 150};
    UScrollPane::InvalidateContent(p, &r);
    ASSERT_EQ(owner.invalid.size(), 1u);
    EXPECT_TRUE(Same(owner.invalid[0], {3, 3, 103, 53})) << Str(owner.invalid[0]);
    const SRect gone = {0, 0, 10, 50};
    UScrollPane::InvalidateContent(p, &gone);
    EXPECT_EQ(owner.invalid.size(), 1u);
}

TEST_F(PaneTest, DrawsBackgroundPartsFrameAndBars) {
    SScrollPane* p = Make(3 | 0x4, {0, 0, 121, 141}, 1000, 2000);
    UScrollPane::SetHeaderSizes(p, 20, 0, 0, 0);
    UScrollPane::SetContentSize(p, 1000, 2000, 1);
    UScrollPane::ScrollTo(p, 10, 30);
    SImagePort* port = UImage::New(130, 150);
    // Zero marks what the pane has not painted; the checks of the outermost frame pixel and around
    // the small update rely on it.
    UImage::FillAll(port, 0);
    owner.drawn.clear();
    const SRect all = {0, 0, 130, 150};
    UScrollPane::Draw(p, port, &all, nullptr);
    ASSERT_EQ(owner.drawn.size(), 2u);
    // Content: bounds {0, 0, max(content, visible)}, the update in content coordinates.
    const SRect& c = p->contentRect;
    // The content starts at (3, 22) and is 100 x 101, so with the pane at (10, 30) the update
    // reads {10,30,110,131}, while the bounds keep the full 1000 x 2000.
    EXPECT_EQ(owner.drawn[0], "1 {0,0,1000,2000} {10,30," + std::to_string(10 + c.right - c.left) + "," +
                                  std::to_string(30 + c.bottom - c.top) + "}");
    EXPECT_EQ(owner.drawn[1].substr(0, 2), "4 ");
    // The owner's paint stays inside the content rectangle; the origin and clip come back.
    EXPECT_EQ(UImage::GetPixel(port, c.left, c.top), UColor::Make(40, 200, 0));
    EXPECT_EQ(UImage::GetPixel(port, c.right - 1, c.bottom - 1), UColor::Make(40, 200, 0));
    EXPECT_NE(UImage::GetPixel(port, c.right, c.top + 5), UColor::Make(40, 200, 0));
    // The owner paints with a shifted origin and a narrowed clip, so both have to be put back
    // before Draw returns, or later painting into the port would be displaced or cut.
    EXPECT_EQ(port->originX, 0);
    EXPECT_EQ(port->clip.right, 130);
    EXPECT_EQ(UImage::GetPixel(port, 30, p->topHeaderRect.top + 2), UColor::Make(160, 200, 0));
    // The frame: a sunken edge (colour 3 at 1 pixel in), no focus ring; the bars drawn.
    EXPECT_EQ(UImage::GetPixel(port, 0, 50), 0u);
    EXPECT_EQ(UImage::GetPixel(port, 1, 50), UThemeDraw::GetThemeColor(3));
    EXPECT_EQ(UImage::GetPixel(port, p->vBarRect.left + 8, p->vBarRect.top + 8), UThemeDraw::GetThemeColor(132));
    // An update inside the content draws only the content.
    owner.drawn.clear();
    UImage::FillAll(port, 0);
    // Lies wholly within the content, so the header gets no call and the frame is not drawn: pixel
    // (1, 50) keeps its 0.
    const SRect inner = {20, 40, 30, 50};
    UScrollPane::Draw(p, port, &inner, nullptr);
    EXPECT_EQ(owner.drawn.size(), 1u);
    EXPECT_EQ(UImage::GetPixel(port, 1, 50), 0u);
    // The background: the theme colour, or the explicit colour once set.
    UScrollPane::SetDrawPartCallback(p, nullptr, nullptr);
    UScrollPane::SetBackgroundColor(p, UColor::Make(1, 2, 3));
    UScrollPane::Draw(p, port, &inner, nullptr);
    EXPECT_EQ(UImage::GetPixel(port, 25, 45), UColor::Make(1, 2, 3));
    EXPECT_EQ(UImage::GetPixel(port, 19, 45), 0u);
    UImage::Dispose(&port);
}

// drawState 0x04 is the focus look only: the ring of the pressed colour well, bars that work.
// 0x02 disables both bars and the mouse.
TEST_F(PaneTest, DrawStateFocusLooksAndInactiveDisables) {
    SScrollPane* p = Make(3, {0, 0, 121, 121}, 1000, 2000);
    SImagePort* port = UImage::New(121, 121);
    const SRect all = {0, 0, 121, 121};
    // SetDrawState answers whether the state changed, so the same value a second time gives false.
    EXPECT_TRUE(UScrollPane::SetDrawState(p, kPaneFocused));
    EXPECT_FALSE(UScrollPane::SetDrawState(p, kPaneFocused));
    UScrollPane::Draw(p, port, &all, nullptr);
    EXPECT_EQ(UImage::GetPixel(port, 0, 50), UThemeDraw::GetThemeColor(9));
    EXPECT_EQ(UImage::GetPixel(port, 1, 50), UThemeDraw::GetThemeColor(9));
    EXPECT_EQ(UImage::GetPixel(port, p->vBarRect.left + 8, p->vBarRect.top + 8), UThemeDraw::GetThemeColor(132));
    // 8 pixels before the end of the bar lies its down arrow. One line of 16 shows that the
    // focused pane still scrolls.
    SInputEvent down = Mouse(kEventMouseDown, p->vBarRect.left + 8, p->vBarRect.bottom - 8);
    UScrollPane::MouseDown(p, &down);
    EXPECT_EQ(Y(), 16u);
    SInputEvent up = Mouse(kEventMouseUp, 0, 0);
    UScrollPane::MouseUp(p, &up);
    // No focus look with 0x200.
    UScrollPane::SetFlags(p, 3 | 0x200);
    // Passing through 0 makes the next call a real change of state.
    UScrollPane::SetDrawState(p, 0);
    UScrollPane::SetDrawState(p, kPaneFocused);
    UScrollPane::Draw(p, port, &all, nullptr);
    EXPECT_EQ(UImage::GetPixel(port, 1, 50), UThemeDraw::GetThemeColor(3));
    // Inactive: the disabled frame, both bars disabled, the mouse ignored.
    UScrollPane::SetDrawState(p, kPaneInactive | kPaneFocused);
    UScrollPane::Draw(p, port, &all, nullptr);
    EXPECT_EQ(UImage::GetPixel(port, 2, 50), UThemeDraw::GetThemeColor(6));
    EXPECT_EQ(UImage::GetPixel(port, p->vBarRect.left + 8, p->vBarRect.top + 8), UThemeDraw::GetThemeColor(157));
    EXPECT_EQ(UImage::GetPixel(port, p->hBarRect.left + 8, p->hBarRect.top + 8), UThemeDraw::GetThemeColor(157));
    // This press moved the pane to 16 earlier, and now it stays there. The empty list also shows
    // that presses on a bar, taken or not, are not passed to the part callback.
    UScrollPane::MouseDown(p, &down);
    UScrollPane::MouseUp(p, &up);
    SInputEvent content = Mouse(kEventMouseDown, 50, 50);
    UScrollPane::MouseDown(p, &content);
    EXPECT_EQ(Y(), 16u);
    EXPECT_TRUE(owner.mouse.empty());
    UImage::Dispose(&port);
}

TEST_F(PaneTest, ArrowRepeatsAfter200msThenEvery35ms) {
    SScrollPane* p = Make();
    SInputEvent down = Mouse(kEventMouseDown, p->vBarRect.left + 8, p->vBarRect.bottom - 8);   // down arrow
    // The first step comes with the press, and a timer repeats it. The checks stand one
    // millisecond before each due time and at it, so a change to either delay shows up.
    UScrollPane::MouseDown(p, &down);
    EXPECT_EQ(Y(), 16u);                 // at once
    EXPECT_EQ(p->vBarPart, 2);
    Advance(199);
    EXPECT_EQ(Y(), 16u);
    Advance(1);
    EXPECT_EQ(Y(), 32u);                 // after 200 ms
    Advance(34);
    EXPECT_EQ(Y(), 32u);
    Advance(1);
    EXPECT_EQ(Y(), 48u);                 // then every 35 ms
    Advance(35 * 4);
    EXPECT_EQ(Y(), 48u + 4 * 16);
    // The same part pressed again changes nothing.
    UScrollPane::MouseDown(p, &down);
    EXPECT_EQ(Y(), 112u);
    SInputEvent up = Mouse(kEventMouseUp, 0, 0);
    // The release lies at (0, 0), outside the bar, and still ends the press and its timer.
    UScrollPane::MouseUp(p, &up);
    EXPECT_EQ(p->timer, nullptr);
    EXPECT_EQ(p->vBarPart, 0);
    Advance(500);
    EXPECT_EQ(Y(), 112u);
    // The up arrow.
    SInputEvent upArrow = Mouse(kEventMouseDown, p->vBarRect.left + 8, p->vBarRect.top + 8);
    UScrollPane::MouseDown(p, &upArrow);
    EXPECT_EQ(Y(), 96u);
    UScrollPane::MouseUp(p, &up);
}

TEST_F(PaneTest, TrackClicksJumpOrPage) {
    SScrollPane* p = Make();
    // Track of the vertical bar: 17 to 89 (a bar 102 long); the thumb 72 * 100 / 2000 -> 17 long.
    SInputEvent click = Mouse(kEventMouseDown, p->vBarRect.left + 8, 70);
    // A plain click on the track becomes a thumb drag, part 7: the position jumps so that the
    // middle of the thumb comes under the pointer.
    UScrollPane::MouseDown(p, &click);
    EXPECT_EQ(p->vBarPart, 7);
    // Recomputes the geometry for the position just reached, with 2000 - 100 = 1900 as its
    // maximum. The thumb is part 7 but stands at index 6 of parts.
    const SThemeScrollInfo info = {0, 7, Y(), 1900, 100, 2000};
    SScrollBarGeometry g;
    UThemeDraw::GetScrollBarGeometry(&p->vBarRect, &info, &g);
    const i32 mid = (g.parts[6].top + g.parts[6].bottom) / 2;
    EXPECT_NEAR(mid, 70, 1);             // the thumb centred under the pointer
    SInputEvent move = Mouse(kEventMouseMove, p->vBarRect.left + 8, 80);
    UScrollPane::MouseMove(p, &move);
    const u32 followed = Y();
    EXPECT_GT(followed, info.value);
    // The drag goes on far outside the bar, and the position is held at the ends, 1900 and 0.
    move.y = 500;
    UScrollPane::MouseMove(p, &move);
    EXPECT_EQ(Y(), 1900u);               // dragged to the end
    move.y = -500;
    UScrollPane::MouseMove(p, &move);
    EXPECT_EQ(Y(), 0u);
    SInputEvent up = Mouse(kEventMouseUp, 0, 0);
    UScrollPane::MouseUp(p, &up);
    EXPECT_EQ(p->timer, nullptr);

    // Control-click and secondary-button click page towards the click and repeat.
    for (int way = 0; way < 2; ++way) {
        // At position 0 the thumb covers 17 to 34, so a click at 80 lies below it and pages down.
        // The repeats use the same 200 and 35 ms as the arrows and move by 80 each.
        UScrollPane::ScrollTo(p, 0, 0);
        SInputEvent page = way ? Mouse(kEventMouseDown, p->vBarRect.left + 8, 80, 0, 2)
                               : Mouse(kEventMouseDown, p->vBarRect.left + 8, 80, kModControl);
        UScrollPane::MouseDown(p, &page);
        EXPECT_EQ(Y(), 80u) << way;
        Advance(200);
        EXPECT_EQ(Y(), 160u) << way;
        Advance(35);
        EXPECT_EQ(Y(), 240u) << way;
        UScrollPane::MouseUp(p, &up);
        Advance(100);
        EXPECT_EQ(Y(), 240u) << way;
    }
    // Grabbing the thumb itself does not move the content.
    UScrollPane::ScrollTo(p, 0, 0);
    UThemeDraw::GetScrollBarGeometry(&p->vBarRect, &info, &g);
    const SThemeScrollInfo at0 = {0, 0, 0, 1900, 100, 2000};
    UThemeDraw::GetScrollBarGeometry(&p->vBarRect, &at0, &g);
    // The press is 3 pixels below the top of the thumb. thumbGrab keeps that distance, so the
    // thumb stays put instead of centring itself on the pointer.
    SInputEvent thumb = Mouse(kEventMouseDown, p->vBarRect.left + 8, g.parts[6].top + 3);
    UScrollPane::MouseDown(p, &thumb);
    EXPECT_EQ(Y(), 0u);
    EXPECT_EQ(p->thumbGrab, 3);
    UScrollPane::MouseUp(p, &up);
}

TEST_F(PaneTest, ContentPressGrabScrollAndAutoScroll) {
    SScrollPane* p = Make();
    UScrollPane::ScrollTo(p, 100, 100);
    SInputEvent down = Mouse(kEventMouseDown, 50, 50);
    // Pane coordinate 50, less the content's edge at 3, plus the scroll of 100, gives 147 on both
    // axes.
    UScrollPane::MouseDown(p, &down);
    ASSERT_EQ(owner.mouse.size(), 1u);
    EXPECT_EQ(owner.mouse[0], "1:9@147,147");    // content coordinates
    // Called while the content is pressed, it ties the scroll to the pointer. Moving by (-10, -20)
    // scrolls by (10, 20), so 40 - 3 + 110 and 30 - 3 + 120 both give 147 again.
    UScrollPane::BeginGrabScroll(p);
    SInputEvent move = Mouse(kEventMouseMove, 40, 30);
    UScrollPane::MouseMove(p, &move);
    EXPECT_EQ(X(), 110u);
    EXPECT_EQ(Y(), 120u);                        // the grabbed point stays under the pointer
    EXPECT_EQ(owner.mouse.back(), "1:13@147,147");
    SInputEvent up = Mouse(kEventMouseUp, 40, 30);
    UScrollPane::MouseUp(p, &up);
    EXPECT_EQ(owner.mouse.back(), "1:10@147,147");

    // Dragging out of the pane scrolls by a third of the distance outside every 35 ms.
    owner.mouse.clear();
    UScrollPane::ScrollTo(p, 100, 100);
    UScrollPane::MouseDown(p, &down);
    // The distance counts from the pane's edge, not the content's: 151 - 121 = 30, so each tick
    // moves 10. The first tick waits 200 ms, as with the arrows, and state bit 0x200 marks that
    // auto-scroll is on.
    SInputEvent leave = Mouse(kEventMouseLeave, 50, 121 + 30);   // 30 below the bottom
    UScrollPane::MouseLeave(p, &leave);
    EXPECT_NE(p->state & 0x200, 0u);
    Advance(199);
    EXPECT_EQ(Y(), 100u);
    Advance(1);
    EXPECT_EQ(Y(), 110u);
    Advance(35);
    EXPECT_EQ(Y(), 120u);
    // 9 left of the pane gives 3 per tick on x, 100 to 97, while y goes on by 10. The move does
    // not start the 200 ms delay anew: the next tick comes after 35.
    SInputEvent left = Mouse(kEventMouseMove, -9, 121 + 30);
    UScrollPane::MouseMove(p, &left);
    Advance(35);
    EXPECT_EQ(X(), 97u);
    EXPECT_EQ(Y(), 130u);
    // Scrolled tells where the pointer lies in the content.
    EXPECT_EQ(owner.pointers.back().y, 151 - 3 + 130);
    // Re-entering stops it.
    SInputEvent enter = Mouse(kEventMouseEnter, 50, 50);
    UScrollPane::MouseEnter(p, &enter);
    EXPECT_EQ(p->state & 0x200, 0u);
    EXPECT_EQ(p->timer, nullptr);
    Advance(100);
    EXPECT_EQ(Y(), 130u);
    UScrollPane::MouseUp(p, &up);
}

TEST_F(PaneTest, HoverEnterLeaveAndPressedParts) {
    SScrollPane* p = Make(3 | 0x4, {0, 0, 121, 141}, 1000, 2000);
    UScrollPane::SetHeaderSizes(p, 20, 0, 0, 0);
    SInputEvent m = Mouse(kEventMouseMove, 50, 10);     // top header
    UScrollPane::MouseMove(p, &m);
    m.y = 11;
    UScrollPane::MouseMove(p, &m);
    m.y = 60;                                          // into the content
    UScrollPane::MouseMove(p, &m);
    m.x = p->vBarRect.left + 4;                        // onto the bar: leaves the content
    UScrollPane::MouseMove(p, &m);
    // Type 11 is enter, 13 move and 12 leave, each in the coordinates of its own part. At y = 60
    // the header, whose top is 2, gets a leave at 58, then the content, whose top is 22, an enter
    // at 38. An enter replaces the move here, and the bar reports nothing.
    const std::vector<std::string> expect = {"4:11@47,8", "4:13@47,9", "4:12@47,58", "1:11@47,38", "1:12@104,38"};
    EXPECT_EQ(owner.mouse, expect);
    owner.mouse.clear();
    // A pressed part: hover only over it, every move reported to it.
    SInputEvent down = Mouse(kEventMouseDown, 50, 60);
    // While the content is pressed, the move at y = 10 still goes to it, as 10 - 22 = -12, and the
    // header hears nothing. Back over the content, an enter comes first and then the move.
    UScrollPane::MouseDown(p, &down);
    m = Mouse(kEventMouseMove, 50, 10);
    UScrollPane::MouseMove(p, &m);
    m.y = 61;
    UScrollPane::MouseMove(p, &m);
    const std::vector<std::string> pressed = {"1:9@47,38", "1:13@47,-12", "1:11@47,39", "1:13@47,39"};
    EXPECT_EQ(owner.mouse, pressed);
    SInputEvent leave = Mouse(kEventMouseLeave, 50, 61);
    SInputEvent up = Mouse(kEventMouseUp, 50, 61);
    // The release ends the press but not the hover, so the leave that follows is still reported to
    // the content.
    UScrollPane::MouseUp(p, &up);
    UScrollPane::MouseLeave(p, &leave);
    EXPECT_EQ(owner.mouse.back(), "1:12@47,39");
    EXPECT_EQ(p->hoverPart, 0);
}

TEST_F(PaneTest, DisposalInsideReports) {
    // Inside an enter report: deferred until it returns, the variable cleared at once.
    SScrollPane* p = Make();
    owner.disposePart = 1;
    owner.disposeType = kEventMouseEnter;
    SInputEvent m = Mouse(kEventMouseMove, 50, 50);
    UScrollPane::MouseMove(p, &m);
    EXPECT_EQ(owner.pane, nullptr);
    EXPECT_EQ(owner.mouse.size(), 1u);
    // Inside a leave report of MouseLeave.
    owner = Owner();
    // The fresh Owner clears the records and the disposal switches. The old one's pane was null by
    // then, so no pane is lost.
    p = Make();
    UScrollPane::MouseMove(p, &m);
    owner.disposePart = 1;
    owner.disposeType = kEventMouseLeave;
    SInputEvent leave = Mouse(kEventMouseLeave, 500, 500);
    UScrollPane::MouseLeave(p, &leave);
    EXPECT_EQ(owner.pane, nullptr);
    // Inside Scrolled from a repeat tick: the timer's owner goes, the pane touches nothing after.
    owner = Owner();
    p = Make();
    SInputEvent down = Mouse(kEventMouseDown, p->vBarRect.left + 8, p->vBarRect.bottom - 8);
    UScrollPane::MouseDown(p, &down);
    // Switched on after the press, so the immediate step passes and the tick at 200 ms disposes
    // the pane. That makes two reports, and the further 100 ms must add none.
    owner.disposeOnScroll = true;
    Advance(200);
    EXPECT_EQ(owner.pane, nullptr);
    Advance(100);                        // the timer went with the pane
    EXPECT_EQ(owner.scrolled.size(), 2u);
    // Inside Scrolled of an arrow press, and of a grab scroll.
    owner = Owner();
    p = Make();
    // Switched on before the press this time, so the immediate step already disposes the pane.
    // MouseDown must not leave a repeat timer behind for it; Advance(300) would run one.
    owner.disposeOnScroll = true;
    UScrollPane::MouseDown(p, &down);
    EXPECT_EQ(owner.pane, nullptr);
    Advance(300);
    owner = Owner();
    p = Make();
    SInputEvent content = Mouse(kEventMouseDown, 50, 50);
    UScrollPane::MouseDown(p, &content);
    UScrollPane::BeginGrabScroll(p);
    // The grab is already under way, so the move scrolls first and the pane is gone before the
    // move itself could be reported to the content.
    owner.disposeOnScroll = true;
    SInputEvent drag = Mouse(kEventMouseMove, 40, 40);
    UScrollPane::MouseMove(p, &drag);
    EXPECT_EQ(owner.pane, nullptr);
}

TEST_F(PaneTest, Keys) {
    struct Case { u32 flags; u32 key; bool handled; u32 x, y; };
    // From (400, 400) of a maximum (900, 1900).
    const Case cases[] = {
        {3, 0x4B, true, 400, 320},           {3, 0x4E, true, 400, 480},
        {3, 0x4A, true, 400, 0},             {3, 0x4D, true, 400, 1900},
        {3, 0x50, false, 400, 400},          {3 | 0x2000, 0x50, true, 384, 400},
        {3 | 0x2000, 0x4F, true, 416, 400},  {3 | 0x2000, 0x52, true, 400, 384},
        {3 | 0x2000, 0x51, true, 400, 416},  {3, 0x59, false, 400, 400},
        {3 | 0x4000, 0x59, true, 384, 416},  {3 | 0x4000, 0x5A, true, 400, 416},
        {3 | 0x4000, 0x5B, true, 416, 416},  {3 | 0x4000, 0x5C, true, 384, 400},
        {3 | 0x4000, 0x5E, true, 416, 400},  {3 | 0x4000, 0x5F, true, 384, 384},
        {3 | 0x4000, 0x60, true, 400, 384},  {3 | 0x4000, 0x61, true, 416, 384},
        {3 | 0x4000, 0x5D, true, 450, 950},  {3 | 0x6000, 0x28, false, 400, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " key " << c.key);
        SScrollPane* p = Make(c.flags);
        UScrollPane::ScrollTo(p, 400, 400);
        SInputEvent k = Key(c.key);
        EXPECT_EQ(UScrollPane::HandleKey(p, &k), c.handled);
        EXPECT_EQ(X(), c.x);
        EXPECT_EQ(Y(), c.y);
        UScrollPane::Dispose(&owner.pane);
    }
}

TEST_F(PaneTest, BackgroundAndHeaderInvalidation) {
    SScrollPane* p = Make(3 | 0x4 | 0x8, {0, 0, 200, 150}, 1000, 1000);
    UScrollPane::SetHeaderSizes(p, 20, 30, 0, 0);
    owner.invalid.clear();
    UScrollPane::SetBackgroundIndex(p, 2);   // the same: nothing
    EXPECT_TRUE(owner.invalid.empty());
    UScrollPane::SetBackgroundIndex(p, 15);
    EXPECT_EQ(owner.invalid.size(), 1u);
    // White is already the stored colour, yet this counts as a change because the call also turns
    // the index to 0, which puts the explicit colour in force. The same call again is silent.
    UScrollPane::SetBackgroundColor(p, UColor::kWhite);   // index not 0: stored, redrawn
    EXPECT_EQ(owner.invalid.size(), 2u);
    EXPECT_EQ(UScrollPane::GetBackgroundIndex(p), 0u);
    UScrollPane::SetBackgroundColor(p, UColor::kWhite);
    EXPECT_EQ(owner.invalid.size(), 2u);
    UScrollPane::ScrollTo(p, 40, 0);
    owner.invalid.clear();
    // The top header follows the x scroll: 0 to 60 less 40 is -40 to 20, cut at the header's left
    // edge to 20 pixels. The left header does not, so its rectangle starts at 0 and is cut to the
    // header's width of 30.
    const SRect r = {0, 0, 60, 10};
    UScrollPane::InvalidateTopHeader(p, &r);
    ASSERT_EQ(owner.invalid.size(), 1u);
    EXPECT_TRUE(Same(owner.invalid[0], {p->topHeaderRect.left, 2, p->topHeaderRect.left + 20, 12}))
        << Str(owner.invalid[0]);
    UScrollPane::InvalidateLeftHeader(p, &r);
    EXPECT_TRUE(Same(owner.invalid[1], {2, p->leftHeaderRect.top, 32, p->leftHeaderRect.top + 10}))
        << Str(owner.invalid[1]);
}

// Three panes side by side, plain, focused and inactive, with headers and a box, for a person to look at.
TEST_F(PaneTest, ScreenshotOfThreeStates) {
    SImagePort* port = UImage::New(3 * 170 + 20, 190);
    UImage::FillAll(port, UThemeDraw::GetThemeColor(2));
    const u8 states[3] = {0, kPaneFocused, kPaneInactive};
    for (int i = 0; i < 3; ++i) {
        // Panes are 160 wide with 10 between them, so the second, focused one begins at 180, the
        // column read at the end.
        const SRect b = {10 + 170 * i, 10, 170 + 170 * i, 180};
        SScrollPane* p = UScrollPane::New(&b, 3 | 0x4 | 0x8 | 0x20, 0, 15, nullptr, nullptr);
        UScrollPane::SetHeaderSizes(p, 18, 24, 12, 0);
        UScrollPane::SetContentSize(p, 400, 900, 0);
        UScrollPane::SetDrawPartCallback(p, &OnDraw, &owner);
        UScrollPane::SetDrawState(p, states[i]);
        UScrollPane::ScrollTo(p, 60, 300);
        UScrollPane::Draw(p, port, &b, nullptr);
        UScrollPane::Dispose(&p);
    }
    EXPECT_TRUE(ZqwUiTest::WritePortScreenshot("ScrollPanes.png", port, 530, 190));
    EXPECT_EQ(UImage::GetPixel(port, 180, 50), UThemeDraw::GetThemeColor(9));   // the focus ring
    UImage::Dispose(&port);
}
