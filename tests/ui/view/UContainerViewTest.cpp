/*
 * Exercises UContainerView through a root container that sits in a recording host and holds probe
 * children. Tests send events, state bits or bounds to the root with the UView calls, and the
 * container routes them on to its children. What reaches a child is written to a log shared by the
 * fixture's probes, while messages and invalidated rects that travel upwards end up in the host.
 * Comparing the log as one string checks order, target and local coordinates at once. Points sent
 * to the root are in the space of its own bounds; the children see them relative to the root's top
 * left corner.
 */
#include "ui/view/UContainerView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UDebug.h"
#include "graphics/UImage.h"
#include "ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

// A child that records the events reaching it, in one log shared by all children.
struct SProbe {
    // Must stay the first member: P casts a view pointer straight to SProbe.
    SView header;
    char name;
    bool failDraw;
    // The state as it was when the mouse-down handler ran, which shows whether the focus had moved
    // by then.
    u16 stateAtMouseDown;
    std::vector<std::string>* log;
};
SProbe* P(SView* v) { return reinterpret_cast<SProbe*>(v); }
// Writes entries such as "b:enter@60,10" or "a:repeat+r". The point is added only for event kinds
// from kEventMouseDown upwards, so keys show none; the leave handlers pass a null event and log
// the bare name.
void Log(SView* v, const char* what, const SInputEvent* e) {
    std::string s = std::string(1, P(v)->name) + ":" + what;
    if (e && e->kind >= kEventMouseDown) s += "@" + std::to_string(e->x) + "," + std::to_string(e->y);
    if (e && (e->modifiers & kModKeyRepeat)) s += "+r";
    P(v)->log->push_back(s);
}
void ProbeDown(SView* v, const SInputEvent* e) {
    P(v)->stateAtMouseDown = v->state;
    Log(v, "down", e);
}
void ProbeUp(SView* v, const SInputEvent* e) { Log(v, "up", e); }
void ProbeEnter(SView* v, const SInputEvent* e) { Log(v, "enter", e); }
void ProbeMove(SView* v, const SInputEvent* e) { Log(v, "move", e); }
void ProbeLeave(SView* v, const SInputEvent*) { Log(v, "leave", nullptr); }
void ProbeWheel(SView* v, const SInputEvent* e) { Log(v, "wheel", e); }
void ProbeKey(SView* v, const SInputEvent* e) { Log(v, "key", e); }
void ProbeKeyUp(SView* v, const SInputEvent* e) { Log(v, "keyup", e); }
void ProbeRepeat(SView* v, const SInputEvent* e) { Log(v, "repeat", e); }
bool ProbeDragEnter(SView* v, const SInputEvent* e) {
    Log(v, "dragenter", e);
    // Only the probe named 'a' accepts a drag, so a test picks an accepting or refusing child by
    // its letter.
    return P(v)->name == 'a';
}
bool ProbeDragOver(SView* v, const SInputEvent* e) {
    Log(v, "dragover", e);
    return P(v)->name == 'a';
}
void ProbeDragLeave(SView* v, const SInputEvent*) { Log(v, "dragleave", nullptr); }
bool ProbeDrop(SView* v, const SInputEvent* e) {
    Log(v, "drop", e);
    return true;
}
void ProbeDraw(SView* v, SImagePort* image, const SRect* clip, uptr) {
    // Throws before painting and logging, so a failed draw leaves no entry in the log.
    if (P(v)->failDraw) UError::ThrowAt(0x10003, ModuleTag("T"), 7);
    // The red channel is the probe's letter, which lets a pixel tell who painted it. The fill
    // covers the whole bounds and ignores the clip argument, so any clipping seen in a test comes
    // from the image itself.
    UImage::FillRectColor(image, &v->bounds, UColor::Make(u8(P(v)->name), 0, 0));
    Log(v, "draw", nullptr);
    (void)clip;
}

constexpr SViewClass MakeProbeClass() {
    // Starts from the plain view's table, so an entry not replaced below keeps the plain
    // behaviour.
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), FourCC("prob"), sizeof(SProbe));
    c.MouseDown = &ProbeDown;
    c.MouseUp = &ProbeUp;
    c.MouseEnter = &ProbeEnter;
    c.MouseMove = &ProbeMove;
    c.MouseLeave = &ProbeLeave;
    c.MouseWheel = &ProbeWheel;
    c.KeyDown = &ProbeKey;
    c.KeyUp = &ProbeKeyUp;
    c.KeyRepeat = &ProbeRepeat;
    c.DragEnter = &ProbeDragEnter;
    c.DragOver = &ProbeDragOver;
    c.DragLeave = &ProbeDragLeave;
    c.Drop = &ProbeDrop;
    c.Draw = &ProbeDraw;
    return c;
}
constexpr SViewClass kProbeClass = MakeProbeClass();

struct Fixture {
    // Host, log and root depend on each other at the end: the destructor's body disposes the root
    // while the host and the log still exist, since members are destroyed only after it.
    Host host{kViewWindowShown | kViewFocused};
    std::vector<std::string> log;
    SContainerView* root = nullptr;
    Fixture(const SRect& r = {0, 0, 200, 100}) { root = UContainerView::New(host.view(), &r, 0x100); }
    ~Fixture() {
        SView* v = &root->header;
        UView::DisposeView(&v);
    }
    // In the options 0x100 makes the view visible, 0x200 disables it and the low byte holds the
    // anchors. The parent owns the probe, so tests dispose one only to see the removal.
    SView* Probe(char name, const SRect& r, u32 options = 0x100, bool focusable = false, SView* parent = nullptr) {
        SView* v = UView::BeginView(sizeof(SProbe), parent ? parent : &root->header, &r, options, ModuleTag("T"));
        P(v)->name = name;
        // Name and log are filled in before the probe class, so no probe handler can run without a
        // log to write to.
        P(v)->log = &log;
        if (focusable) v->state |= kViewFocusable;
        v->viewClass = &kProbeClass;
        return v;
    }
    std::string Log() const {
        std::string s;
        for (const std::string& e : log) s += (s.empty() ? "" : " ") + e;
        return s;
    }
};

}  // namespace

TEST(Container, NewContainerTakesKeysAndHasReturnAndTab) {
    Fixture f;
    EXPECT_EQ(f.root->keyOptions, 3u);
    EXPECT_TRUE(f.root->header.state & kViewFocusable);
    EXPECT_EQ(f.root->header.state & kViewActivation, kViewWindowShown | kViewFocused);   // from the host
    EXPECT_EQ(UView::GetClassCode(&f.root->header), FourCC("KNTR"));
    // 8 bytes are fewer than a container needs for its own fields, yet the view has to come out as
    // a complete container.
    SContainerView* big = UContainerView::NewOfSize(8, nullptr, &f.root->header.bounds, 0);
    EXPECT_EQ(big->keyOptions, 3u);
    SView* v = &big->header;
    UView::DisposeView(&v);
}

TEST(Container, ChildrenTakeTheActivationOfTheirHost) {
    Fixture f;
    SView* a = f.Probe('a', {0, 0, 10, 10});
    EXPECT_EQ(a->state & kViewActivation, kViewWindowShown);   // a focused host gives 0x2
    // The mask 7 covers the three activation bits: hidden is 0x1, shown 0x2 and focused 0x4. A
    // focused window's view therefore reads 0x6.
    UView::SetStateBits(&f.root->header, 7, kViewWindowShown);
    SContainerView* inner = UContainerView::New(&f.root->header, &f.root->header.bounds, 0x100);
    EXPECT_EQ(inner->header.state & kViewActivation, kViewWindowShown);
    UView::SetStateBits(&f.root->header, 7, kViewWindowHidden);
    SView* b = f.Probe('b', {0, 0, 10, 10});
    EXPECT_EQ(b->state & kViewActivation, kViewWindowHidden);
}

// The three activation cases of a container's StateChanged.
TEST(Container, ActivationIsHandedDown) {
    Fixture f;
    SView* a = f.Probe('a', {0, 0, 10, 10}, 0x100, true);
    SView* b = f.Probe('b', {10, 0, 20, 10}, 0x100, true);
    ASSERT_TRUE(UContainerView::SetFocusChild(f.root, b));
    struct Case { u16 to; u16 a; u16 b; };
    // The cases run in order on one fixture, and each starts from the state the one before left.
    // The root begins at 0x6, goes to 0x2, back to 0x6, then 0x1, 0x6 and 0, so reordering the
    // rows changes which path is tested.
    constexpr Case kCases[] = {
        {kViewWindowShown, 0x2, 0x2},                   // focus lost, still shown: only the focus child changes
        {kViewWindowShown | kViewFocused, 0x2, 0x6},    // from exactly 0x2: only the focus child
        {kViewWindowHidden, 0x1, 0x1},                  // everything else: every child gets the bits
        {kViewWindowShown | kViewFocused, 0x2, 0x6},    // from 0x1: all but the focus child 0x2, then it 0x6
        {0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.to);
        UView::SetStateBits(&f.root->header, 7, c.to);
        EXPECT_EQ(a->state & 7, c.a);
        EXPECT_EQ(b->state & 7, c.b);
    }
}

TEST(Container, LaterChildrenDrawOnTopAndTakeTheClicks) {
    Fixture f;
    // The two rects share the square from 40 to 60, so (50, 50) lies in both while (20, 20) lies
    // only in a.
    SView* a = f.Probe('a', {10, 10, 60, 60});
    SView* b = f.Probe('b', {40, 40, 90, 90});
    SImagePort* image = UImage::New(200, 100);
    UImage::FillAll(image, 0);
    const SRect all = {0, 0, 200, 100};
    UView::Draw(&f.root->header, image, &all, 0);
    EXPECT_EQ(f.Log(), "a:draw b:draw");
    EXPECT_EQ(UColor::Red(UImage::GetPixel(image, 50, 50)), 'b');
    EXPECT_EQ(UColor::Red(UImage::GetPixel(image, 20, 20)), 'a');
    const SPoint overlap = {50, 50};
    EXPECT_EQ(UContainerView::FindChildAt(f.root, &overlap), b);
    // A hidden child is passed over in the search, which uncovers the one below it.
    UView::SetVisible(b, false);
    EXPECT_EQ(UContainerView::FindChildAt(f.root, &overlap), a);
    UImage::Dispose(&image);
}

TEST(Container, DrawIsClippedAndOffsetByTheContainer) {
    Fixture f;
    // The probe fills its parent, so on the image it covers 100 to 200 across and 50 to 100 down.
    // All three pixels tested lie inside it, and only (130, 70) is also inside the clip of 120 to
    // 140 by 60 to 80.
    SContainerView* inner = UContainerView::New(&f.root->header, Rp({100, 50, 200, 100}), 0x100);
    f.Probe('c', {0, 0, 100, 50}, 0x100, false, &inner->header);
    SImagePort* image = UImage::New(200, 100);
    UImage::FillAll(image, 0);
    const SRect part = {120, 60, 140, 80};
    UView::Draw(&f.root->header, image, &part, 0);
    EXPECT_EQ(UColor::Red(UImage::GetPixel(image, 130, 70)), 'c');
    EXPECT_EQ(UImage::GetPixel(image, 110, 70), 0u);   // outside the clip
    EXPECT_EQ(UImage::GetPixel(image, 150, 90), 0u);
    SPoint origin;
    // The container shifts the image's origin for its children and has to put it back.
    UImage::GetOrigin(image, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    UImage::Dispose(&image);
}

// A failing child is reported once until it draws again, and the others still draw.
TEST(Container, AFailingChildIsReportedOnceAndDrawingGoesOn) {
    // Static, because the writer is a lambda without captures and can reach only variables of
    // static lifetime.
    static std::vector<std::string> lines;
    lines.clear();
    UDebug::SetWriter([](const u8* text, u32 n) { lines.emplace_back(reinterpret_cast<const char*>(text), n); });
    Fixture f;
    SView* a = f.Probe('a', {0, 0, 10, 10});
    f.Probe('b', {10, 0, 20, 10});
    P(a)->failDraw = true;
    SImagePort* image = UImage::New(200, 100);
    const SRect all = {0, 0, 200, 100};
    // The clip is left as the last child set it: each pass starts from the whole image.
    auto pass = [&] {
        UImage::ResetClip(image);
        UView::Draw(&f.root->header, image, &all, 0);
    };
    // Three failing passes give a single line, while b is drawn every time.
    for (int i = 0; i < 3; ++i) pass();
    EXPECT_EQ(f.Log(), "b:draw b:draw b:draw");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Error drawing view (ID ", 0), 0u) << lines[0];
    // One good draw ends the silence, so the failure after it is reported again and makes the
    // second line.
    P(a)->failDraw = false;
    pass();
    P(a)->failDraw = true;
    pass();
    EXPECT_EQ(lines.size(), 2u);
    // The writer is shared by the whole program, so it is taken out again for the tests that
    // follow.
    UDebug::SetWriter(nullptr);
    UImage::Dispose(&image);
}

TEST(Container, MouseDownMovesTheFocusBeforeTheChildRuns) {
    Fixture f;
    SView* a = f.Probe('a', {0, 0, 50, 50}, 0x100, true);
    SView* b = f.Probe('b', {50, 0, 100, 50}, 0x100, false);
    SView* c = f.Probe('c', {100, 0, 150, 50}, 0x300, true);   // disabled
    UContainerView::SetFocusChild(f.root, a);
    f.log.clear();
    SInputEvent e = Mouse(kEventMouseDown, 60, 10);
    // No move came first: the press itself makes the container send b its enter before the down.
    UView::MouseDown(&f.root->header, &e);
    EXPECT_EQ(f.root->focusChild, a);   // b cannot take the focus
    e = Mouse(kEventMouseUp, 60, 10);
    UView::MouseUp(&f.root->header, &e);
    e = Mouse(kEventMouseDown, 110, 10);
    UView::MouseDown(&f.root->header, &e);
    EXPECT_EQ(f.Log(), "b:enter@60,10 b:down@60,10 b:up@60,10 b:leave c:enter@110,10");   // no down when disabled
    // The disabled child is entered but not captured, so no later event is tied to it.
    EXPECT_EQ(f.root->captureChild[0], nullptr);
    UView::SetEnabled(c, true);
    UView::MouseDown(&f.root->header, &e);
    EXPECT_EQ(f.root->focusChild, c);
    // c already had the focus when its handler ran, and a had to give it up while staying shown.
    EXPECT_EQ(P(c)->stateAtMouseDown & kViewActivation, kViewWindowShown | kViewFocused);
    EXPECT_EQ(a->state & kViewActivation, kViewWindowShown);
    // The root keeps the button bit for as long as the button is held.
    EXPECT_TRUE(f.root->header.state & kViewButton1);
    UView::MouseUp(&f.root->header, &e);
    EXPECT_FALSE(f.root->header.state & kViewButton1);
    (void)b;
}

TEST(Container, ACapturedChildKeepsTheMovesOutsideIt) {
    Fixture f(SRect{5, 5, 205, 105});   // points arrive in the root's own bounds space
    f.Probe('a', {0, 0, 50, 50});
    f.Probe('b', {100, 0, 150, 50});
    // (15, 15) becomes (10, 10) for the children, as the root's corner is at (5, 5). The press
    // makes a the captured child.
    SInputEvent e = Mouse(kEventMouseDown, 15, 15);
    UView::MouseDown(&f.root->header, &e);
    f.log.clear();
    // The first two points lie over b, but b hears nothing: a gets a leave and then the moves. At
    // 25 the pointer is back over a, which is entered again.
    for (i32 x : {125, 135, 25}) {
        e = Mouse(kEventMouseMove, x, 15);
        UView::MouseMove(&f.root->header, &e);
    }
    EXPECT_EQ(f.Log(), "a:leave a:move@120,10 a:move@130,10 a:enter@20,10 a:move@20,10");
    EXPECT_EQ(f.root->hoverChild, f.root->captureChild[0]);
    e = Mouse(kEventMouseUp, 25, 15);
    UView::MouseUp(&f.root->header, &e);
    f.log.clear();
    // With the button released the same point now belongs to b. Two identical moves give one enter
    // and one move in total.
    e = Mouse(kEventMouseMove, 125, 15);
    UView::MouseMove(&f.root->header, &e);
    UView::MouseMove(&f.root->header, &e);
    e = Mouse(kEventWheel, 300, 300);
    UView::MouseWheel(&f.root->header, &e);   // nothing under it, no focus child: nothing
    e = Mouse(kEventMouseLeave, -1, -1);
    UView::MouseLeave(&f.root->header, &e);
    EXPECT_EQ(f.Log(), "a:leave b:enter@120,10 b:move@120,10 b:leave");
}

// Keys × key options × modifiers: which command and code the default and cancel keys send.
TEST(Container, DefaultAndCancelKeysTable) {
    // A command of 0 means that no message may be sent, and then the key must reach the child
    // instead. Code 1 is the plain key and 2 the key with Alt.
    struct Case { u32 keyOptions; u32 key; u32 character; u32 modifiers; u32 command; u32 code; bool toChild; };
    constexpr u32 kDefault = 700, kCancel = 701;
    constexpr Case kCases[] = {
        {3, kKeyKeypadEnter, 3, 0, kDefault, 1, false},
        {2, kKeyKeypadEnter, 3, 0, kDefault, 1, false},     // Enter needs no option
        {3, kKeyReturn, 13, 0, kDefault, 1, false},
        {2, kKeyReturn, 13, 0, 0, 0, true},                 // Return only with option 0x1
        {3, kKeyReturn, 13, kModAlt, kDefault, 2, false},
        {3, kKeyEscape, 27, 0, kCancel, 1, false},
        {3, kKeyEscape, 27, kModAlt, kCancel, 2, false},
        {3, 0x37, '.', kModCommand | kModHotKey, kCancel, 1, false},
        {3, 0x37, '.', kModControl | kModHotKey, 0, 0, true},   // Control-"." is no cancel key
        {3, 0x37, '.', 0, 0, 0, true},
        {3, 0x04, 'a', 0, 0, 0, true},
        {3, kKeyReturn, 13, kModKeyRepeat, kDefault, 1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.keyOptions << " " << c.key << " " << c.modifiers);
        // A new fixture for each row, so the message list and the log hold the result of this one
        // key.
        Fixture f;
        SView* a = f.Probe('a', {0, 0, 10, 10}, 0x100, true);
        UContainerView::SetFocusChild(f.root, a);
        f.root->defaultCommand = kDefault;
        f.root->cancelCommand = kCancel;
        f.root->keyOptions = c.keyOptions;
        const SInputEvent e = Key(c.key, c.character, c.modifiers);
        UView::KeyDown(&f.root->header, &e);
        if (c.command) {
            ASSERT_EQ(f.host.messages.size(), 1u);
            EXPECT_EQ(f.host.messages[0].command, c.command);
            EXPECT_EQ(f.host.messages[0].code, c.code);
            EXPECT_EQ(f.host.messages[0].modifiers, c.modifiers);
            EXPECT_EQ(f.host.messages[0].sender, uptr(&f.root->header));
        } else {
            EXPECT_TRUE(f.host.messages.empty());
        }
        EXPECT_EQ(f.log.size(), c.toChild ? 1u : 0u);
    }
}

TEST(Container, NoDefaultCommandLetsTheKeyThroughAndRepeatsAreMarked) {
    Fixture f;
    SView* a = f.Probe('a', {0, 0, 10, 10}, 0x100, true);
    UContainerView::SetFocusChild(f.root, a);
    // keyOptions allow the default key here, but defaultCommand was never set, so Enter goes on to
    // the focus child.
    SInputEvent e = Key(kKeyKeypadEnter, 3);
    UView::KeyDown(&f.root->header, &e);
    // Built with modifiers 0, yet the probe logs "+r": the repeat mark is added before the child
    // sees the event.
    e = Key(0x04, 'a', 0, kEventKeyRepeat);
    UView::KeyRepeat(&f.root->header, &e);
    e = Key(0x04, 'a', 0, kEventKeyUp);
    UView::KeyUp(&f.root->header, &e);
    EXPECT_EQ(f.Log(), "a:key a:repeat+r a:keyup");
    UView::SetStateBits(&f.root->header, 7, kViewWindowShown);   // not focused: keys stop
    UView::KeyDown(&f.root->header, &e);
    EXPECT_EQ(f.log.size(), 3u);
}

// Tab and Shift-Tab over focusable, disabled, hidden and unfocusable children.
TEST(Container, TabCyclesOnlyThroughFocusableChildren) {
    Fixture f;
    SView* kids[5] = {
        f.Probe('a', {0, 0, 10, 10}, 0x100, true),
        f.Probe('b', {10, 0, 20, 10}, 0x300, true),   // disabled
        f.Probe('c', {20, 0, 30, 10}, 0x000, true),   // hidden
        f.Probe('d', {30, 0, 40, 10}, 0x100, false),  // cannot take the focus
        f.Probe('e', {40, 0, 50, 10}, 0x100, true),
    };
    struct Step { u32 modifiers; char focus; };
    // Only a and e qualify. With no focus yet Tab picks a, then e, then wraps to a; Shift-Tab goes
    // backwards and wraps from a to e, so the steps end on e.
    constexpr Step kSteps[] = {{0, 'a'}, {0, 'e'}, {0, 'a'}, {kModShift, 'e'}, {kModShift, 'a'}, {kModShift, 'e'}};
    for (const Step& s : kSteps) {
        const SInputEvent e = Key(0x2B, 9, s.modifiers);
        UView::KeyDown(&f.root->header, &e);
        ASSERT_NE(f.root->focusChild, nullptr);
        EXPECT_EQ(P(f.root->focusChild)->name, s.focus);
        for (SView* k : kids)
            EXPECT_EQ(k->state & kViewFocused, k == f.root->focusChild ? kViewFocused : 0) << P(k)->name;
    }
    EXPECT_TRUE(f.log.empty());   // Tab goes no further
    UView::SetEnabled(kids[0], false);
    const SInputEvent e = Key(0x2B, 9);
    UView::KeyDown(&f.root->header, &e);
    EXPECT_EQ(P(f.root->focusChild)->name, 'e');   // the only one left keeps it
    // Bit 0x2 of the key options is Tab and 0x1 is Return, so 1 leaves only Return to the
    // container.
    f.root->keyOptions = 1;
    UView::KeyDown(&f.root->header, &e);
    EXPECT_EQ(f.Log(), "e:key");                   // without option 0x2 Tab reaches the child
}

// 200 x 100 to 260 x 130: each anchor byte against the rect it gives.
TEST(Container, AnchorsFollowASizeChange) {
    struct Case { u8 anchors; SRect after; };
    constexpr SRect kStart = {20, 10, 80, 40};
    // The size grows by 60 across and 30 down. Each bit moves one edge by that amount: 0x01 left,
    // 0x02 top, 0x04 right, 0x08 bottom. With 0x05 both 20 and 80 move by 60, giving 80 and 140,
    // so the view keeps its width.
    constexpr Case kCases[] = {
        {0x00, {20, 10, 80, 40}}, {0x01, {80, 10, 80, 40}}, {0x04, {20, 10, 140, 40}},
        {0x05, {80, 10, 140, 40}}, {0x0C, {20, 10, 140, 70}}, {0x0A, {20, 40, 80, 70}},
        {0x02, {20, 40, 80, 40}}, {0x08, {20, 10, 80, 70}}, {0x0F, {80, 40, 140, 70}},
    };
    Fixture f;
    std::vector<SView*> views;
    for (const Case& c : kCases) views.push_back(f.Probe('x', kStart, 0x100 | c.anchors));
    // Anchored right and bottom, so it grows from 100 x 50 to 160 x 80. The nested probe must then
    // move by the 60 its own parent gained, with no change down because it has no vertical anchor.
    SContainerView* inner = UContainerView::New(&f.root->header, Rp({0, 50, 100, 100}), 0x100 | 0x0C);
    SView* nested = f.Probe('n', {10, 10, 90, 40}, 0x100 | 0x05, false, &inner->header);
    const SRect moved = {7, 7, 207, 107};
    UView::SetBounds(&f.root->header, &moved);   // a pure move changes no child
    for (SView* v : views) EXPECT_TRUE(SameRect(v->bounds, kStart));
    const SRect grown = {7, 7, 267, 137};
    UView::SetBounds(&f.root->header, &grown);
    for (size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(int(kCases[i].anchors));
        EXPECT_TRUE(SameRect(views[i]->bounds, kCases[i].after));
    }
    EXPECT_TRUE(SameRect(inner->header.bounds, (SRect{0, 50, 160, 130})));
    EXPECT_TRUE(SameRect(nested->bounds, (SRect{70, 10, 150, 40})));   // laid out in turn
}

TEST(Container, BoundsChangesInvalidateTheUnionOrBothRects) {
    Fixture f(SRect{100, 100, 300, 200});
    SView* a = f.Probe('a', {0, 0, 10, 10});
    f.host.invalidated.clear();
    // Old and new rect overlap, so one union from 0 to 15 is invalidated, shifted by the root's
    // corner at (100, 100).
    SRect r = {5, 5, 15, 15};
    UView::SetBounds(a, &r);
    ASSERT_EQ(f.host.invalidated.size(), 1u);
    EXPECT_TRUE(SameRect(f.host.invalidated[0], (SRect{100, 100, 115, 115})));
    f.host.invalidated.clear();
    // These two do not overlap, so the old place and the new one are invalidated separately, the
    // old one first.
    r = {50, 50, 60, 60};
    UView::SetBounds(a, &r);
    ASSERT_EQ(f.host.invalidated.size(), 2u);
    EXPECT_TRUE(SameRect(f.host.invalidated[0], (SRect{105, 105, 115, 115})));
    EXPECT_TRUE(SameRect(f.host.invalidated[1], (SRect{150, 150, 160, 160})));
}

TEST(Container, RemovingAndDisposingChildren) {
    Fixture f(SRect{100, 100, 300, 200});
    SView* a = f.Probe('a', {0, 0, 10, 10}, 0x100, true);
    SView* b = f.Probe('b', {20, 0, 30, 10});
    UContainerView::SetFocusChild(f.root, a);
    SInputEvent e = Mouse(kEventMouseDown, 105, 105);
    // Makes a the hover and the captured child as well as the focus child, so that its disposal
    // has three pointers to clear.
    UView::MouseDown(&f.root->header, &e);
    f.host.invalidated.clear();
    UView::DisposeView(&a);
    EXPECT_EQ(f.root->focusChild, nullptr);
    EXPECT_EQ(f.root->hoverChild, nullptr);
    EXPECT_EQ(f.root->captureChild[0], nullptr);
    ASSERT_EQ(f.host.invalidated.size(), 1u);
    EXPECT_TRUE(SameRect(f.host.invalidated[0], (SRect{100, 100, 110, 110})));
    EXPECT_EQ(UContainerView::CountChildren(f.root), 1u);
    // Disposing the container disposes the rest without invalidating each child.
    f.Probe('c', {40, 0, 50, 10});
    f.host.invalidated.clear();
    const u32 before = LiveBlocks();
    SView* root = &f.root->header;
    UView::DisposeView(&root);
    // The fixture's destructor disposes f.root, so it needs a live container again. It has no
    // children and no array block yet, which is the + 1 in the count below.
    f.root = UContainerView::New(nullptr, Rp({0, 0, 1, 1}), 0);
    EXPECT_EQ(LiveBlocks(), before - 4 + 1);   // the container, its array block and both children freed
    EXPECT_TRUE(f.host.invalidated.empty());
    (void)b;
}

TEST(Container, MoveChildReordersAndChecksItsChild) {
    Fixture f;
    SView* a = f.Probe('a', {0, 0, 30, 30});
    SView* b = f.Probe('b', {10, 10, 40, 40});
    SView* c = f.Probe('c', {100, 0, 110, 10});
    f.host.invalidated.clear();
    // A position past the end is brought back to the last one, 2 with three children. Negative
    // positions all mean the front; -1 does not count from the end.
    EXPECT_EQ(UContainerView::MoveChild(f.root, a, 5), 2u);
    EXPECT_EQ(UContainerView::GetChild(f.root, 2), a);
    ASSERT_EQ(f.host.invalidated.size(), 1u);
    EXPECT_TRUE(SameRect(f.host.invalidated[0], (SRect{0, 0, 30, 30})));   // a with the part of b over it
    EXPECT_EQ(UContainerView::MoveChild(f.root, a, -9), 0u);
    EXPECT_EQ(UContainerView::MoveChild(f.root, a, -1), 0u);
    // Has no parent, so no container will dispose it and the test has to.
    SView* stranger = UView::NewPlainView(0, nullptr, Rp({0, 0, 1, 1}), 0);
    EXPECT_EQ(ErrorCodeOf([&] { UContainerView::MoveChild(f.root, stranger, 1); }), 0x1000Cu);
    EXPECT_EQ(ErrorCodeOf([&] { UContainerView::MoveChild(f.root, nullptr, 1); }), 0x10002u);
    // The same foreign view gives a different code here than in MoveChild.
    EXPECT_EQ(ErrorCodeOf([&] { UContainerView::SetFocusChild(f.root, stranger); }), 0x10002u);
    EXPECT_EQ(ErrorCodeOf([&] { UContainerView::FindChildAt(nullptr, nullptr); }), 0x10019u);
    UView::DisposeView(&stranger);
    (void)b, (void)c;
}

TEST(Container, FocusIsRememberedUntilTheContainerIsFocused) {
    Fixture f;
    // The container loses the focus first. A child chosen now is stored and stays merely shown
    // until the container is focused.
    UView::SetStateBits(&f.root->header, 7, kViewWindowShown);
    SView* a = f.Probe('a', {0, 0, 10, 10}, 0x100, true);
    SView* n = f.Probe('n', {0, 0, 10, 10}, 0x100, false);
    EXPECT_FALSE(UContainerView::SetFocusChild(f.root, n));   // cannot take the focus
    EXPECT_TRUE(UContainerView::SetFocusChild(f.root, a));
    EXPECT_EQ(a->state & kViewActivation, kViewWindowShown);
    // False because nothing changed: a is already the focus child.
    EXPECT_FALSE(UContainerView::SetFocusChild(f.root, a));
    UView::SetStateBits(&f.root->header, 7, kViewWindowShown | kViewFocused);
    EXPECT_EQ(a->state & kViewActivation, kViewWindowShown | kViewFocused);
    UView::SetFocus(a);
    // Clearing the focus counts as a change, and a loses its focus bit.
    EXPECT_TRUE(UContainerView::SetFocusChild(f.root, nullptr));
    EXPECT_EQ(a->state & kViewActivation, kViewWindowShown);
}

TEST(Container, FindChildByIdSearchesDepthFirst) {
    Fixture f;
    SContainerView* inner = UContainerView::New(&f.root->header, Rp({0, 0, 50, 50}), 0x100);
    SView* deep = f.Probe('d', {0, 0, 5, 5}, 0x100, false, &inner->header);
    SView* later = f.Probe('l', {0, 0, 5, 5});
    // Both share one id. The container comes first among the children, so its inner probe is found
    // before the later sibling: a subtree is searched to the end before the next child.
    deep->viewId = later->viewId = FourCC("same");
    inner->header.viewId = FourCC("innr");
    const SViewClass* k = UContainerView::GetClass();
    EXPECT_EQ(k->FindChildById(&f.root->header, FourCC("same")), deep);
    EXPECT_EQ(k->FindChildById(&f.root->header, FourCC("innr")), &inner->header);
    EXPECT_EQ(k->FindChildById(&f.root->header, FourCC("none")), nullptr);
}

TEST(Container, MessagesPassUpUnchangedAndOriginsAddUp) {
    Fixture f(SRect{10, 20, 210, 120});
    SContainerView* inner = UContainerView::New(&f.root->header, Rp({5, 6, 50, 50}), 0x100);
    SView* a = f.Probe('a', {0, 0, 5, 5}, 0x100, false, &inner->header);
    UView::SendMessage(a, 9, 1, 0, 0, 0, 0);
    ASSERT_EQ(f.host.messages.size(), 1u);
    // The sender is still the probe, although the message passed through two containers.
    EXPECT_EQ(f.host.messages[0].sender, uptr(a));
    i32 x, y;
    UView::GetOrigin(a, &x, &y);
    // The host's origin adds 1000 and 2000, followed by the root's corner and then the inner
    // container's.
    EXPECT_EQ(x, 1000 + 10 + 5);
    EXPECT_EQ(y, 2000 + 20 + 6);
}

TEST(Container, ClassDataSetsCommandsAndOptions) {
    SContainerView* c = UContainerView::New(nullptr, Rp({0, 0, 1, 1}), 0);
    // Big-endian: two 32-bit commands, where 0x02BC is 700 and 0x02BD is 701, then the key options
    // as 16 bits.
    const u8 data[12] = {0, 0, 0x02, 0xBC, 0, 0, 0x02, 0xBD, 0, 2, 0, 0};
    // Cleared by hand to show that even data too short to be read makes the container focusable
    // again.
    c->header.state &= u16(~kViewFocusable);
    UContainerView::GetClass()->InitFromData(&c->header, data, 11, 0);   // short: ignored
    EXPECT_EQ(c->defaultCommand, 0u);
    EXPECT_TRUE(c->header.state & kViewFocusable);
    UContainerView::GetClass()->InitFromData(&c->header, data, 12, 0);
    EXPECT_EQ(c->defaultCommand, 700u);
    EXPECT_EQ(c->cancelCommand, 701u);
    EXPECT_EQ(c->keyOptions, 2u);
    // The disposing mark never comes from a layout: a removed child would stay listed.
    const u8 marked[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    // Of 0xFFFF only the bits 0x1 and 0x2 are kept.
    UContainerView::GetClass()->InitFromData(&c->header, marked, 12, 0);
    EXPECT_EQ(c->keyOptions, 3u);
    SView* child = UView::NewPlainView(0, &c->header, Rp({0, 0, 1, 1}), 0);
    UView::DisposeView(&child);
    EXPECT_EQ(UContainerView::CountChildren(c), 0u);
    SView* v = &c->header;
    UView::DisposeView(&v);
}

TEST(Container, DragsAreRoutedWithLocalPoints) {
    Fixture f(SRect{10, 10, 210, 110});
    SView* a = f.Probe('a', {0, 0, 50, 50}, 0x100, true);
    f.Probe('b', {50, 0, 100, 50}, 0x100, true);
    // (20, 20) is (10, 10) for the child, since the root starts at (10, 10).
    SInputEvent e = Mouse(kEventDragEnter, 20, 20);
    EXPECT_TRUE(UView::DragEnter(&f.root->header, &e));
    EXPECT_EQ(f.root->focusChild, a);   // the accepting child takes the focus
    // The drag crosses from a to b within a single DragOver: a gets its leave and b an enter in
    // place of an over. b refuses, so the result is false and the focus that a gained is taken
    // away.
    e = Mouse(kEventDragMove, 70, 20);
    EXPECT_FALSE(UView::DragOver(&f.root->header, &e));
    EXPECT_EQ(f.root->focusChild, nullptr);
    e = Mouse(kEventDrop, 75, 25);
    EXPECT_TRUE(UView::Drop(&f.root->header, &e));
    EXPECT_FALSE(f.root->header.state & kViewDragOver);
    EXPECT_EQ(f.Log(), "a:dragenter@10,10 a:dragleave b:dragenter@60,10 b:drop@65,15");
    // The first drop ended the drag, so a second one has no child to go to.
    EXPECT_FALSE(UView::Drop(&f.root->header, &e));
}

TEST(Container, ValidateStopsAtTheFirstInvalidChild) {
    // Both are static: the lambda captures nothing, and the class must outlive the fixture whose
    // views point to it.
    static int calls = 0;
    static SViewClass invalid = UView::MakeClass(*UView::GetPlainViewClass(), FourCC("tsiv"), 0);
    invalid.Validate = [](SView*) {
        ++calls;
        return false;
    };
    Fixture f;
    f.Probe('a', {0, 0, 1, 1});
    SView* bad = UView::NewPlainView(0, &f.root->header, Rp({0, 0, 1, 1}), 0);
    bad->viewClass = &invalid;
    SView* bad2 = UView::NewPlainView(0, &f.root->header, Rp({0, 0, 1, 1}), 0);
    bad2->viewClass = &invalid;
    EXPECT_FALSE(UView::Validate(&f.root->header));
    // The probe passes, the first invalid view stops the walk, and the second is not asked;
    // otherwise the count would be 2.
    EXPECT_EQ(calls, 1);
}
