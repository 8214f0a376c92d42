/*
 * Drives push buttons with made-up mouse events and checks what comes out: the messages the host
 * records, the element-state code, the class flags and the stored title. Gestures are written as
 * short strings that Play turns into direct calls on the view, so no window system takes part. The
 * element-state code is kept outside the view and outlives it, so the table test resets it before
 * each row. Buttons created on a host are disposed before that host goes out of scope.
 */
#include "ui/view/classes/UButtonView.h"

#include "core/UString.h"
#include "platform/UWindowInput.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

const SRect kRect = {10, 10, 90, 30};

SView* MakeButton(Host& host, u32 options = kViewOptVisible) {
    SPString title = {};
    UString::FromCString(&title, "OK", 255);
    return UView::NewButton(host.view(), &kRect, options, 42, &title, 0);
}

// One gesture per row: the steps, then the messages' codes and the last element-state code.
struct SGesture {
    const char* name;
    const char* steps;        // d down, u up, e enter, l leave, a and A down and up with Option
    std::vector<u32> codes;
    u32 element;
};

// Every step uses the point (20, 20), inside kRect, and an event of the mouse-down kind. Which
// handler is called, not the position or the kind, tells a press from a release and entering from
// leaving. A letter outside the set does nothing.
void Play(SView* v, const char* steps) {
    for (const char* s = steps; *s; ++s) {
        SInputEvent e = Mouse(kEventMouseDown, 20, 20, 1, (*s == 'a' || *s == 'A') ? kModAlt : 0);
        switch (*s) {
        case 'd': case 'a': UView::MouseDown(v, &e); break;
        case 'u': case 'A': UView::MouseUp(v, &e); break;
        case 'e': UView::MouseEnter(v, &e); break;
        case 'l': UView::MouseLeave(v, &e); break;
        }
    }
}

}  // namespace

TEST(UButtonView, PressTrackingTable) {
    const SGesture table[] = {
        {"click", "edu", {1}, kElementClicked},
        {"option click", "eaA", {2}, kElementClicked},
        {"leave then release", "edlu", {}, kElementLeft},
        {"leave, come back, release", "edleu", {1}, kElementClicked},
        {"enter while held presses again", "edle", {}, kElementRepressed},
        {"enter without a button held", "le", {}, 0},
        {"release without press", "eu", {}, 0},
    };
    for (const SGesture& g : table) {
        Host host;
        SView* v = MakeButton(host);
        // Without this reset a row that expects 0 could read the code of the row before it: "le"
        // follows "edle", which ends on kElementRepressed.
        UViewPress::ElementState(0);
        Play(v, g.steps);
        std::vector<u32> codes;
        for (const SViewMessage& m : host.messages) codes.push_back(m.code);
        EXPECT_EQ(codes, g.codes) << g.name;
        EXPECT_EQ(UViewPress::LastElementState(), g.element) << g.name;
        for (const SViewMessage& m : host.messages) {
            EXPECT_EQ(m.command, 42u) << g.name;
            EXPECT_EQ(m.sender, uptr(v)) << g.name;
            EXPECT_EQ(m.word7, 1u) << g.name;   // the mouse button
        }
        UView::DisposeView(&v);
    }
}

TEST(UButtonView, PressedLookFollowsTheMouse) {
    Host host;
    SView* v = MakeButton(host);
    Play(v, "ed");
    EXPECT_TRUE(v->classFlags & kViewFlagPressed);
    Play(v, "l");
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);
    // The button was never released between these calls, so coming back over the view presses it
    // again.
    Play(v, "e");
    EXPECT_TRUE(v->classFlags & kViewFlagPressed);
    UView::DisposeView(&v);
}

TEST(UButtonView, DisablingClearsPressedAndDims) {
    Host host;
    SView* v = MakeButton(host);
    EXPECT_FALSE(v->classFlags & kViewFlagDimmed);
    Play(v, "ed");
    UView::SetEnabled(v, false);
    // Masking both flags and comparing with one of them shows in a single check that pressed went
    // off and dimmed came on.
    EXPECT_EQ(v->classFlags & (kViewFlagPressed | kViewFlagDimmed), kViewFlagDimmed);
    // The release arrives while the button is still disabled; the press was dropped by disabling,
    // so no click is sent.
    Play(v, "u");
    EXPECT_TRUE(host.messages.empty());
    UView::SetEnabled(v, true);
    EXPECT_FALSE(v->classFlags & kViewFlagDimmed);
    UView::DisposeView(&v);
}

TEST(UButtonView, DisabledOrHiddenWindowStartsDimmed) {
    Host hidden(kViewWindowHidden);
    SView* a = MakeButton(hidden);
    EXPECT_TRUE(a->classFlags & kViewFlagDimmed);
    Host shown;
    SView* b = MakeButton(shown, kViewOptVisible | kViewOptDisabled);
    EXPECT_TRUE(b->classFlags & kViewFlagDimmed);
    Play(b, "edu");
    EXPECT_TRUE(shown.messages.empty());
    UView::DisposeView(&a);
    UView::DisposeView(&b);
}

TEST(UButtonView, DefaultRingInvalidatesOnlyOnChange) {
    Host host;
    SView* v = MakeButton(host);
    host.invalidated.clear();
    UView::SetButtonDefault(v, true);
    EXPECT_EQ(v->classFlags & kViewFlagAlternate, kViewFlagAlternate);
    EXPECT_EQ(host.invalidated.size(), 1u);
    UView::SetButtonDefault(v, true);
    EXPECT_EQ(host.invalidated.size(), 1u);
    UView::DisposeView(&v);
}

TEST(UButtonView, TitleSlotsCutOnACharacterBoundary) {
    Host host;
    SView* v = MakeButton(host);
    u8 text[300];
    // Fills 300 bytes with 150 two-byte characters. A title slot holds at most 255 bytes, which
    // would split the 128th character, so 127 whole ones remain: 254 bytes.
    for (u32 i = 0; i + 1 < 300; i += 2) { text[i] = 0xC3; text[i + 1] = 0xA9; }   // "é" repeated
    UView::SetText(v, text, 300);
    u8 back[300] = {};
    EXPECT_EQ(UView::GetText(v, back, sizeof back), 254u);
    UView::SetText(v, nullptr, 0);
    EXPECT_EQ(UView::GetText(v, back, sizeof back), 0u);
    UView::DisposeView(&v);
}

// Class data: 10 reserved bytes, flags, title; anything short leaves the fields empty.
TEST(UButtonView, ClassDataAtEveryLength) {
    const u8 data[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1, 3, 'Y', 'e', 's'};
    for (u32 n = 0; n <= sizeof data; ++n) {
        ReadView read(sizeof(SButtonView), UButtonView::GetClass(), kRect, data, n);   // exactly n bytes: a read past them shows under ASan
        SView* v = read.v;
        u8 back[8] = {};
        const u32 got = UView::GetText(v, back, sizeof back);
        // Only the full 15 bytes count. At n = 14 the flag byte is there and the length says 3,
        // but just two letters follow, so neither the title nor the flag is taken.
        EXPECT_EQ(got, n == sizeof data ? 3u : 0u) << n;
        EXPECT_EQ(bool(v->classFlags & kViewFlagAlternate), n == sizeof data) << n;
        UView::DisposeView(&v);
    }
}

TEST(UButtonView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    // The button class never initialises this view, and its class pointer is then a copy with
    // another code and a size 8 bytes larger. Disposing must cope with zero fields and with a
    // class that is not the built-in object, and still give back every block.
    SView* v = UView::BeginView(sizeof(SButtonView), nullptr, &kRect, 0, 0);
    static const SViewClass copy = UView::MakeClass(*UButtonView::GetClass(), FourCC("xBTN"), sizeof(SButtonView) + 8);
    v->viewClass = &copy;
    UView::DisposeView(&v);
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(UButtonView, IsABuiltInClass) { EXPECT_EQ(UView::GetClassByCode(FourCC("BUTN")), UButtonView::GetClass()); }
