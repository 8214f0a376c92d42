/*
 * Checks the base view functions through small views built, used and disposed of inside each test.
 * A plain view usually does; where a callback matters, NewRecording makes a larger record and
 * switches its class to one whose slots write into that same record, which the test then reads.
 * Host plays the parent and collects the invalidated rectangles and messages that reach it.
 * Failure tests expect an error code, often together with unchanged state or an unchanged live
 * block count. Class descriptors are held by pointer, so those given to views or to the registry
 * have static storage.
 */
#include "ui/view/UView.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "core/UTime.h"
#include "graphics/UImage.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UPlaceholderView.h"
#include "ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

// 40 by 40, with right and bottom exclusive: the last pixel inside is 49, 59.
constexpr SRect kRect = {10, 20, 50, 60};

// The slots in their fixed order, as the descriptor lays them out.
static_assert(offsetof(SViewClass, InitFromData) == 16);
// Counted in pointers from the first slot: adding or removing a slot ahead of one of these stops
// the build before a descriptor can be read in the wrong order.
static_assert(offsetof(SViewClass, Validate) == offsetof(SViewClass, InitFromData) + 26 * sizeof(void*));
static_assert(offsetof(SViewClass, AddChild) == offsetof(SViewClass, InitFromData) + 31 * sizeof(void*));
static_assert(offsetof(SViewClass, FindChildById) == offsetof(SViewClass, InitFromData) + 41 * sizeof(void*));
static_assert(sizeof(SViewClass) == offsetof(SViewClass, InitFromData) + 46 * sizeof(void*));

// A run-time class that records what reaches it.
struct SRecordingView {
    // Must stay first, because AsRec casts between the view and this record.
    SView header;
    u16 lastOld, lastNew;
    // The tests read these counters without setting them, so they count on NewPlainView returning
    // zeroed memory.
    u32 stateCalls, boundsCalls;
    bool throwOnState;
    // Borrowed from the test, which must set it before any SetText call. NewPlainView knows only
    // the record's size and runs no constructor for these members, so a string held by value would
    // not be usable.
    std::string* text;
};
SRecordingView* AsRec(SView* v) { return reinterpret_cast<SRecordingView*>(v); }
void RecStateChanged(SView* v, u16 old, u16 now) {
    AsRec(v)->lastOld = old, AsRec(v)->lastNew = now, ++AsRec(v)->stateCalls;
    if (AsRec(v)->throwOnState) UError::ThrowAt(0x10003, ModuleTag("T"), __LINE__);
}
void RecBounds(SView* v, const SRect*, const SRect*) { ++AsRec(v)->boundsCalls; }
void RecSetText(SView* v, const u8* bytes, u32 n) { AsRec(v)->text->assign(reinterpret_cast<const char*>(bytes), n); }

SViewClass RecordingClass() {
    SViewClass c = UView::MakeClass(*UView::GetPlainViewClass(), FourCC("tsrv"), sizeof(SRecordingView));
    c.StateChanged = &RecStateChanged;
    c.BoundsChanged = &RecBounds;
    c.SetText = &RecSetText;
    return c;
}
const SViewClass kRecordingClass = RecordingClass();

SRecordingView* NewRecording(SView* parent, u32 options) {
    SView* v = UView::NewPlainView(sizeof(SRecordingView), parent, &kRect, options);
    // The class is switched only after creation, so anything creation itself calls goes to the
    // plain class's slots.
    v->viewClass = &kRecordingClass;
    return AsRec(v);
}

}  // namespace

TEST(View, CreationOptionsGiveStateFlagsAndAnchors) {
    struct Case { u32 options; u16 state; u8 classFlags; u8 anchors; };
    // Option 0x100 adds state 0x08 and 0x200 takes away 0x10, so 0x300 turns 0x11 into 0x09. 0x400
    // shows up as class flag 0x20. The low byte goes to the anchors unchanged: 0x1A5 gives 0xA5.
    constexpr Case kCases[] = {
        {0x000, 0x11, 0x00, 0x00}, {0x100, 0x19, 0x00, 0x00}, {0x300, 0x09, 0x00, 0x00},
        {0x200, 0x01, 0x00, 0x00}, {0x40C, 0x11, 0x20, 0x0C}, {0x1A5, 0x19, 0x00, 0xA5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.options);
        SView* v = UView::NewPlainView(0, nullptr, &kRect, c.options);
        EXPECT_EQ(v->state, c.state);
        EXPECT_EQ(v->classFlags, c.classFlags);
        EXPECT_EQ(v->anchors, c.anchors);
        EXPECT_EQ(v->magic, kViewMagic);
        EXPECT_EQ(UView::GetClassCode(v), FourCC("QAA!"));
        EXPECT_TRUE(SameRect(v->bounds, kRect));
        UView::DisposeView(&v);
        EXPECT_EQ(v, nullptr);
    }
}

TEST(View, StateBitsFollowTheActivationRules) {
    struct Case { u16 before; u16 mask; u16 value; u16 after; bool changed; };
    // Replacing the masked bits of 0x19 by 0x4 alone would give 0x1C; 0x4 then falls for want of
    // 0x2, leaving 0x18. From 0x1E, clearing just 0x2 takes 0x4 with it. Asking 0x1E for 6 again
    // changes nothing and must not call StateChanged. The last case shows 0x1000 leaving the
    // activation bits alone.
    constexpr Case kCases[] = {
        {0x19, 7, 0x4, 0x18, true},    // 0x4 needs 0x2
        {0x18, 7, 0x5, 0x19, true},    // 0x1 clears the others
        {0x19, 7, 0x6, 0x1E, true},
        {0x19, 7, 0x2, 0x1A, true},
        {0x1E, 7, 0x2, 0x1A, true},
        {0x1E, 7, 0x6, 0x1E, false},
        {0x1E, 0x2, 0x0, 0x18, true},  // losing "shown" loses the focus too
        {0x1A, 0x1, 0x1, 0x19, true},  // hiding the window clears shown
        {0x19, 0x1000, 0x1000, 0x1019, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.before << " " << c.mask << " " << c.value);
        SRecordingView* r = NewRecording(nullptr, 0);
        // Written directly, so that preparing the case does not count as a StateChanged call.
        r->header.state = c.before;
        EXPECT_EQ(UView::SetStateBits(&r->header, c.mask, c.value), c.changed);
        EXPECT_EQ(r->header.state, c.after);
        EXPECT_EQ(r->stateCalls, c.changed ? 1u : 0u);
        if (c.changed) {
            EXPECT_EQ(r->lastOld, c.before);
            EXPECT_EQ(r->lastNew, c.after);
        }
        SView* v = &r->header;
        UView::DisposeView(&v);
    }
}

TEST(View, AThrowingStateChangedPutsTheOldStateBack) {
    SRecordingView* r = NewRecording(nullptr, 0x100);
    r->throwOnState = true;
    SView* v = &r->header;
    const u16 before = v->state;
    // The slot throws after being told the new state, so SetVisible must put the old bits back;
    // otherwise the view would stay changed while the caller got an error.
    EXPECT_EQ(ErrorCodeOf([&] { UView::SetVisible(v, false); }), 0x10003u);
    EXPECT_EQ(v->state, before);
    EXPECT_EQ(ErrorCodeOf([&] { UView::SetEnabled(v, false); }), 0x10003u);
    EXPECT_EQ(v->state, before);
    EXPECT_EQ(ErrorCodeOf([&] { UView::SetStateBits(v, 7, 6); }), 0x10003u);
    EXPECT_EQ(v->state, before);
    r->throwOnState = false;
    // The failed attempts left the view visible, so this first hide is a real change and the
    // second is not.
    EXPECT_TRUE(UView::SetVisible(v, false));
    EXPECT_FALSE(UView::SetVisible(v, false));
    EXPECT_EQ(v->state & kViewVisible, 0);
    UView::DisposeView(&v);
}

TEST(View, SameBoundsCallBoundsChangedOnlyWithTheReportAnchor) {
    // Anchor bit 0x40 asks for BoundsChanged even when the rectangle is the same. Without it the
    // counts run 0, 1; with it 1, 2. The return value still tells only whether the bounds changed.
    for (u32 anchors : {0x00u, 0x40u}) {
        SRecordingView* r = NewRecording(nullptr, anchors);
        SView* v = &r->header;
        EXPECT_FALSE(UView::SetBounds(v, &kRect));
        EXPECT_EQ(r->boundsCalls, anchors ? 1u : 0u);
        const SRect moved = {0, 0, 5, 5};
        EXPECT_TRUE(UView::SetBounds(v, &moved));
        EXPECT_EQ(r->boundsCalls, anchors ? 2u : 1u);
        EXPECT_TRUE(SameRect(v->bounds, moved));
        EXPECT_EQ(ErrorCodeOf([&] { UView::SetBounds(v, nullptr); }), 0x10002u);
        UView::DisposeView(&v);
    }
}

TEST(View, InvalidateOnlyAVisibleViewOfAShownWindow) {
    struct Case { u16 hostState; u32 options; bool reaches; };
    constexpr Case kCases[] = {
        {kViewWindowShown, 0x100, true},
        {kViewWindowShown | kViewFocused, 0x100, true},
        {0, 0x100, true},                      // no activation is not hidden
        {kViewWindowHidden, 0x100, false},     // the window is hidden
        {kViewWindowShown, 0x000, false},      // the view is hidden
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.hostState << " " << c.options);
        Host host(c.hostState);
        SView* v = UView::NewPlainView(0, host.view(), &kRect, c.options);
        // Cut against 10, 20, 50, 60 this leaves 10, 20, 30, 30, so the rectangle is in the same
        // coordinates as the bounds, not relative to the view.
        const SRect part = {0, 0, 30, 30};
        UView::InvalidateRect(v, &part);
        ASSERT_EQ(host.invalidated.size(), c.reaches ? 1u : 0u);
        if (c.reaches) {
            EXPECT_TRUE(SameRect(host.invalidated[0], (SRect{10, 20, 30, 30})));   // cut to the bounds
        }
        UView::DisposeView(&v);
    }
}

TEST(View, SetVisibleInvalidatesTheBoundsBothWays) {
    Host host(kViewWindowShown);
    SView* v = UView::NewPlainView(0, host.view(), &kRect, 0);
    EXPECT_TRUE(UView::SetVisible(v, true));
    // InvalidateRect passes nothing on for a hidden view, yet hiding must still ask for a repaint
    // of the area the view leaves; hence two rectangles.
    EXPECT_TRUE(UView::SetVisible(v, false));
    ASSERT_EQ(host.invalidated.size(), 2u);
    EXPECT_TRUE(SameRect(host.invalidated[1], kRect));
    UView::DisposeView(&v);
}

TEST(View, DisablingTheFocusedViewLeavesItsHostWithoutAFocusChild) {
    SContainerView* c = UContainerView::New(nullptr, &kRect, 0x100);
    // Makes the container active first, as the child is expected to show kViewFocused as soon as
    // it becomes the focus child.
    UView::SetStateBits(&c->header, 7, 6);
    SView* child = UView::NewPlainView(0, &c->header, &kRect, 0x100);
    child->state |= kViewFocusable;
    ASSERT_TRUE(UContainerView::SetFocusChild(c, child));
    EXPECT_EQ(child->state & kViewFocused, kViewFocused);
    EXPECT_TRUE(UView::SetEnabled(child, false));
    EXPECT_EQ(c->focusChild, nullptr);
    EXPECT_EQ(child->state & (kViewFocused | kViewEnabled), 0);
    SView* root = &c->header;
    UView::DisposeView(&root);
}

TEST(View, RegistryKeepsOneEntryAndBuiltinsNeedNone) {
    // The layout tests use this code as an unknown class too, so no test may register it.
    EXPECT_EQ(UView::GetClassByCode(FourCC("zzzz")), nullptr);
    EXPECT_EQ(UView::GetClassByCode(FourCC("KNTR")), UContainerView::GetClass());
    EXPECT_EQ(UView::GetClassByCode(FourCC("HOLD")), UPlaceholderView::GetClass());
    EXPECT_EQ(UView::GetClassByCode(FourCC("QAA!")), UView::GetPlainViewClass());
    static const SViewClass kMine = UView::MakeClass(*UView::GetPlainViewClass(), FourCC("tsrg"), 64);
    static const SViewClass kOther = UView::MakeClass(*UView::GetPlainViewClass(), FourCC("tsrg"), 72);
    UView::RegisterClass(&kMine);
    UView::RegisterClass(&kMine);
    // Same code, different descriptor: the lookup keeps answering with the one registered first,
    // and repeating that one changes nothing.
    UView::RegisterClass(&kOther);
    EXPECT_EQ(UView::GetClassByCode(FourCC("tsrg")), &kMine);   // registration order
    EXPECT_EQ(ErrorCodeOf([] { UView::RegisterClass(nullptr); }), 0x10002u);
}

TEST(View, RunTimeCopiesKeepEverySlotTheyDoNotReplace) {
    const SViewClass* base = UContainerView::GetClass();
    SViewClass copy = UView::MakeClass(*base, FourCC("MyBB"), 200);
    copy.Draw = nullptr;
    EXPECT_EQ(copy.instanceSize, 200u);
    const auto* a = reinterpret_cast<const u8*>(base);
    const auto* b = reinterpret_cast<const u8*>(&copy);
    // Used to compare the slots before Draw and those after it. The fields ahead of InitFromData
    // are left out, since code and size differ on purpose.
    const size_t first = offsetof(SViewClass, InitFromData), draw = offsetof(SViewClass, Draw);
    EXPECT_EQ(std::memcmp(a + first, b + first, draw - first), 0);
    EXPECT_EQ(std::memcmp(a + draw + sizeof(void*), b + draw + sizeof(void*), sizeof(SViewClass) - draw - sizeof(void*)), 0);
    EXPECT_EQ(UView::MakeClass(*base, 1, 4).instanceSize, u32(sizeof(SContainerView)));   // never below the base
    EXPECT_EQ(UView::MakeClass(SViewClass{}, 1, 4).instanceSize, u32(sizeof(SView)));
}

TEST(View, DisposeIgnoresNullAndDeadAndSwallowsSlotErrors) {
    SView* none = nullptr;
    UView::DisposeView(&none);
    UView::DisposeView(nullptr);
    // All zero, so without the magic, and on the stack: DisposeView must clear the caller's
    // pointer and free nothing.
    SView fake = {};
    SView* dead = &fake;
    UView::DisposeView(&dead);
    EXPECT_EQ(dead, nullptr);

    static SViewClass throwing = UView::MakeClass(*UView::GetPlainViewClass(), FourCC("tsth"), 0);
    throwing.Dispose = [](SView*) { UError::ThrowAt(0x10003, ModuleTag("T"), __LINE__); };
    throwing.RemoveChild = [](SView*, SView*) { UError::ThrowAt(0x10003, ModuleTag("T"), __LINE__); };
    // Needed for the child below, because a parent without AddChild is refused. It stores nothing,
    // so the parent never learns of the child and the child has to be disposed of separately.
    throwing.AddChild = [](SView*, SView*) -> u32 { return 0; };
    const u32 before = LiveBlocks();
    SView* parent = UView::NewPlainView(0, nullptr, &kRect, 0);
    parent->viewClass = &throwing;
    SView* child = UView::NewPlainView(0, parent, &kRect, 0);
    child->viewClass = &throwing;
    EXPECT_NO_THROW(UView::DisposeView(&child));
    EXPECT_NO_THROW(UView::DisposeView(&parent));
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(View, CreatorChecksTheParentAndLeavesNothingBehind) {
    const u32 before = LiveBlocks();
    SView* plain = UView::NewPlainView(0, nullptr, &kRect, 0);   // no AddChild
    EXPECT_EQ(ErrorCodeOf([&] { UView::NewPlainView(0, plain, &kRect, 0); }), 0x10002u);
    SView dead = {};
    EXPECT_EQ(ErrorCodeOf([&] { UView::NewPlainView(0, &dead, &kRect, 0); }), 0x10019u);
    // Caught by hand because the tag is wanted, not just the code; if New did not throw, the
    // zeroed tag would fail the check.
    SError e = {};
    try {
        UContainerView::New(plain, &kRect, 0);
    } catch (const SError& error) {
        e = error;
    }
    EXPECT_EQ(e.tag, ModuleTag("VC"));
    UView::DisposeView(&plain);
    EXPECT_EQ(LiveBlocks(), before);
    EXPECT_EQ(ErrorCodeOf([] { UView::SetVisible(nullptr, true); }), 0x10019u);
}

TEST(View, SetParentMovesAndRestoresOnFailure) {
    Host a, b;
    SView* v = UView::NewPlainView(0, a.view(), &kRect, 0);
    EXPECT_EQ(a.record.child, v);
    UView::SetParent(v, b.view());
    EXPECT_EQ(v->parent, b.view());
    EXPECT_EQ(a.record.child, nullptr);
    EXPECT_EQ(b.record.child, v);
    SView* plain = UView::NewPlainView(0, nullptr, &kRect, 0);
    // plain has no AddChild, so the move fails when v may already have left b; v must end up under
    // b again.
    EXPECT_EQ(ErrorCodeOf([&] { UView::SetParent(v, plain); }), 0x10002u);
    EXPECT_EQ(v->parent, b.view());
    UView::SetParent(v, nullptr);
    EXPECT_EQ(v->parent, nullptr);
    EXPECT_EQ(b.record.child, nullptr);
    UView::DisposeView(&plain);
    UView::DisposeView(&v);
}

TEST(View, MessagesCarryTheSenderAndItsWords) {
    SView* lone = UView::NewPlainView(0, nullptr, &kRect, 0);
    // With no parent there is nobody to receive it, and that is not an error.
    EXPECT_NO_THROW(UView::SendMessage(lone, 5, 1, 0, 0, 0, 0));
    UView::DisposeView(&lone);

    Host host;
    SView* v = UView::NewPlainView(0, host.view(), &kRect, 0);
    v->viewId = FourCC("okay");
    // Six different numbers, so two swapped fields cannot go unnoticed.
    UView::SendMessage(v, 1234, 3, 5, 6, 7, 8);
    ASSERT_EQ(host.messages.size(), 1u);
    const SViewMessage& m = host.messages[0];
    EXPECT_EQ(m.context, 0u);
    EXPECT_EQ(m.sender, uptr(v));
    EXPECT_EQ(m.senderId, FourCC("okay"));
    EXPECT_EQ(m.command, 1234u);
    EXPECT_EQ(m.code, 3u);
    EXPECT_EQ(m.word5, 5u);
    EXPECT_EQ(m.modifiers, 6u);
    EXPECT_EQ(m.word7, 7u);
    EXPECT_EQ(m.word8, 8u);
    EXPECT_EQ(m.itemIndex, 0u);
    EXPECT_EQ(m.itemValue, 0u);
    EXPECT_EQ(ErrorCodeOf([&] { UView::SendMessageRecord(v, nullptr); }), 0x10002u);
    i32 x = 0, y = 0;
    // The view's own left and top of 10 and 20 are not part of the expected result.
    UView::GetOrigin(v, &x, &y);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 2000);
    UView::DisposeView(&v);
}

// FormatTime's flags: 0 gives empty text; 0x3400 the weekday and the local time.
TEST(View, SetTextToTimeFollowsTheFormatFlags) {
    // Starts non-empty so that the empty result proves SetText was called with no bytes.
    std::string text = "unchanged";
    SRecordingView* r = NewRecording(nullptr, 0);
    r->text = &text;
    SView* v = &r->header;
    // Milliseconds since 1900: 3913056000 seconds less the 2208988800 up to 1970 leave 1704067200,
    // the Unix time of that day.
    const STime time = 3913056000000ULL;   // 2024-01-01 00:00 UTC, a Monday
    UView::SetTextToTime(v, time, 0);
    EXPECT_EQ(text, "");
    UView::SetTextToTime(v, time, 0x3400);
    EXPECT_NE(text.find(':'), std::string::npos) << text;
    bool weekday = false;
    // Any weekday will do: the text is in local time, so west of UTC the same instant is still
    // Sunday.
    for (const char* d : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}) weekday |= text.find(d) != std::string::npos;
    EXPECT_TRUE(weekday) << text;
    UView::SetTextToSigned(v, -42, 0);
    EXPECT_EQ(text, "-42");
    UView::SetTextToUnsigned(v, 42, 0);
    EXPECT_EQ(text, "42");
    UView::DisposeView(&v);
}

// A class that keeps the pointer SetText gets must never be handed a stack buffer.
TEST(View, SetTextToNumbersRefusesAClassThatKeepsThePointer) {
    std::string text;
    // A copy of its own, so the flag does not reach the shared recording class.
    static SViewClass keeping = RecordingClass();
    keeping.flags = kClassSetTextKeepsPointer;
    SRecordingView* r = NewRecording(nullptr, 0);
    r->header.viewClass = &keeping;
    r->text = &text;
    SView* v = &r->header;
    EXPECT_EQ(ErrorCodeOf([&] { UView::SetTextToSigned(v, 1, 0); }), 0x10004u);
    EXPECT_EQ(ErrorCodeOf([&] { UView::SetTextToUnsigned(v, 1, 0); }), 0x10004u);
    EXPECT_EQ(ErrorCodeOf([&] { UView::SetTextToTime(v, 1, 0x3400); }), 0x10004u);
    EXPECT_EQ(text, "");
    // Plain SetText is allowed, since the caller answers for how long the bytes live; a literal
    // lasts for the whole program.
    UView::SetText(v, reinterpret_cast<const u8*>("kept"), 4);
    EXPECT_EQ(text, "kept");
    UView::DisposeView(&v);
}

TEST(View, PlainViewDrawsAFrameAndBothDiagonals) {
    SImagePort* image = UImage::New(60, 70);
    UImage::FillAll(image, UColor::Make(255, 255, 255));
    SView* v = UView::NewPlainView(0, nullptr, &kRect, 0x100);
    const SRect all = {0, 0, 60, 70};
    UView::Draw(v, image, &all, 0);
    const u32 black = UColor::Make(0, 0, 0), white = UColor::Make(255, 255, 255);
    struct P { i32 x, y; bool ink; };
    // One diagonal has x - 10 = y - 20, which holds for 30,40 and 20,30; the other has x + y = 69,
    // which holds for 29,40 and 39,30. The point 25,30 lies on neither. The last three points sit
    // one pixel past the left, right and bottom edges.
    constexpr P kPixels[] = {
        {10, 20, true}, {49, 20, true}, {10, 59, true}, {49, 59, true},   // frame corners
        {30, 40, true}, {29, 40, true},                                     // both diagonals near the middle
        {20, 30, true}, {39, 30, true},
        {25, 30, false}, {9, 20, false}, {50, 40, false}, {30, 60, false},
    };
    for (const P& p : kPixels) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(UImage::GetPixel(image, p.x, p.y), p.ink ? black : white);
    }
    UView::DisposeView(&v);
    UImage::Dispose(&image);
}

TEST(View, DefaultMouseAndDragSlotsSetAndClearTheirBits) {
    SView* v = UView::NewPlainView(0, nullptr, &kRect, 0x100);
    for (u8 button : {1, 2, 3}) {
        const SInputEvent e = Mouse(kEventMouseDown, 0, 0, button);
        UView::MouseDown(v, &e);
        // Button n sets the bit n - 1 places above kViewButton1, so button 3 is shifted by two.
        EXPECT_EQ(v->state & (kViewButton1 << (button - 1)), kViewButton1 << (button - 1));
        UView::MouseUp(v, &e);
        EXPECT_EQ(v->state & 0x1C0, 0);
    }
    const SInputEvent e = Mouse(kEventMouseEnter, 0, 0);
    UView::MouseEnter(v, &e);
    EXPECT_TRUE(v->state & kViewMouseOver);
    UView::MouseLeave(v, &e);
    EXPECT_FALSE(v->state & kViewMouseOver);
    // The default refuses the drag but still marks the view, so DragLeave has a bit to clear.
    EXPECT_FALSE(UView::DragEnter(v, &e));
    EXPECT_TRUE(v->state & kViewDragOver);
    UView::DragLeave(v, &e);
    EXPECT_FALSE(v->state & kViewDragOver);
    EXPECT_FALSE(UView::Drop(v, &e));
    i32 w = 0, h = 0;
    UView::GetSize(v, &w, nullptr);
    UView::GetSize(v, nullptr, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 40);
    // x = 50 is the right edge, already outside, while the left and top edges count as inside.
    const SPoint in = {10, 20}, out = {50, 20};
    EXPECT_TRUE(UView::HitTest(v, &in));
    EXPECT_FALSE(UView::HitTest(v, &out));
    EXPECT_TRUE(UView::Validate(v));
    UView::DisposeView(&v);
}
