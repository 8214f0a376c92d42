#include "ui/view/classes/UHotKeyView.h"

#include <vector>

#include "ui/menus/UMenu.h"
#include "ui/models/UHotKeyControl.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

const SRect kRect = {10, 10, 200, 34};
constexpr u32 kKeyF5 = 0x3E;

SView* MakeField(Host& host, u32 options = kViewOptVisible) {
    SView* v = UView::NewHotKeyView(host.view(), &kRect, options);
    v->command = 31;   // it still sends nothing
    return v;
}

}  // namespace

// Key downs go to the control's HandleKey: modifier keys alone are ignored, and nothing is sent.
TEST(UHotKeyView, KeyDownsRecordTheCombinationAndSendNothing) {
    struct Row {
        const char* name;
        u32 keyCode, character, modifiers;
        u32 wantCode, wantChar, wantModifiers;
    };
    const Row rows[] = {
        {"Shift-F5", kKeyF5, 0, kModShift, kKeyF5, 0, kModShift},
        {"Shift alone", 0xE1, 0, kModShift, kKeyF5, 0, kModShift},
        {"right Command alone", 0xE7, 0, kModCommand, kKeyF5, 0, kModShift},
        {"Control-k upper-cased", 0x0E, 'k', kModControl, 0x0E, 'K', kModControl},
        {"left Control alone", 0xE0, 0, kModControl, 0x0E, 'K', kModControl},
        {"a character without a key code", 0, 0xE9, 0, 0, 0xC9, 0},
    };
    Host host;
    SView* v = MakeField(host);
    SHotKeyControl* c = UHotKeyView::ControlOf(v);
    for (const Row& r : rows) {
        const SInputEvent e = Key(r.keyCode, r.character, r.modifiers);
        UView::KeyDown(v, &e);
        u32 ch = 0, code = 0, mods = 0;
        UHotKeyControl::GetHotKey(c, &ch, &code, &mods);
        EXPECT_EQ(code, r.wantCode) << r.name;
        EXPECT_EQ(ch, r.wantChar) << r.name;
        EXPECT_EQ(mods, r.wantModifiers) << r.name;
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(v->state & kViewChanged);
    UView::DisposeView(&v);
}

// A mouse down sets its button bit and reaches ShowMenu, which opens the key menu only for a
// context click, placed through the view's origin (the screen's).
TEST(UHotKeyView, OnlyAContextClickShowsTheKeyMenu) {
    Host host;
    SView* v = MakeField(host);
    SHotKeyControl* c = UHotKeyView::ControlOf(v);
    const SInputEvent left = Mouse(kEventMouseDown, 30, 20, 1);
    UView::MouseDown(v, &left);
    EXPECT_TRUE(v->state & kViewButton1);
    EXPECT_EQ(c->menu, nullptr);
    const SInputEvent up = Mouse(kEventMouseUp, 30, 20, 1);
    UView::MouseUp(v, &up);
    EXPECT_FALSE(v->state & kViewButton1);
    const SInputEvent context = Mouse(kEventMouseDown, 30, 20, 2, kModRightButton);
    UView::MouseDown(v, &context);
    EXPECT_TRUE(v->state & kViewButton2);
    ASSERT_NE(c->menu, nullptr);
    EXPECT_GT(UMenu::GetItemCount(c->menu), 10u);
    EXPECT_EQ(c->menu->popPoint.x, 30 + 1000);   // the host's origin
    EXPECT_EQ(c->menu->popPoint.y, 20 + 2000);
    EXPECT_TRUE(host.messages.empty());
    UView::DisposeView(&v);                       // the open menu goes with the view
}

// The view's disabled and focused states reach the control through SetState: 0x2 and 0x4.
TEST(UHotKeyView, DisabledAndFocusedBecomeTheControlState) {
    Host host(kViewWindowShown);
    SView* v = MakeField(host);
    SHotKeyControl* c = UHotKeyView::ControlOf(v);
    EXPECT_EQ(UHotKeyControl::GetState(c), 0u);
    host.invalidated.clear();
    UView::SetStateBits(v, kViewActivation, kViewWindowShown | kViewFocused);
    EXPECT_EQ(UHotKeyControl::GetState(c), 0x04u);
    EXPECT_EQ(host.invalidated.size(), 1u);
    UView::SetEnabled(v, false);
    EXPECT_EQ(UHotKeyControl::GetState(c), 0x02u);
    SView* off = MakeField(host, kViewOptVisible | kViewOptDisabled);
    EXPECT_EQ(UHotKeyControl::GetState(UHotKeyView::ControlOf(off)), 0x02u);
    UView::DisposeView(&v);
    UView::DisposeView(&off);
}

TEST(UHotKeyView, TheControlFollowsTheBoundsAndRedrawsThroughTheView) {
    Host host;
    SView* v = MakeField(host);
    SHotKeyControl* c = UHotKeyView::ControlOf(v);
    const SRect moved = {0, 0, 120, 24};
    UView::SetBounds(v, &moved);
    SRect r;
    UHotKeyControl::GetBounds(c, &r);
    EXPECT_TRUE(SameRect(r, moved));
    host.invalidated.clear();
    const SInputEvent e = Key(kKeyF5, 0, 0);
    UView::KeyDown(v, &e);
    ASSERT_EQ(host.invalidated.size(), 1u);
    EXPECT_TRUE(SameRect(host.invalidated[0], moved));
    UView::DisposeView(&v);
}

TEST(UHotKeyView, ClassDataAtEveryLength) {
    const u8 data[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1};
    for (u32 n = 0; n <= sizeof data; ++n) {
        ReadView read(sizeof(SHotKeyView), UHotKeyView::GetClass(), kRect, data, n);
        SView* v = read.v;
        SHotKeyControl* c = UHotKeyView::ControlOf(v);
        EXPECT_EQ(UHotKeyControl::GetKeyCode(c), 0u) << n;
        EXPECT_TRUE(v->state & kViewFocusable) << n;
        UView::DisposeView(&v);
    }
}

TEST(UHotKeyView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    SView* v = UView::BeginView(sizeof(SHotKeyView), nullptr, &kRect, 0, 0);
    static const SViewClass copy = UView::MakeClass(*UHotKeyView::GetClass(), FourCC("xHKY"), sizeof(SHotKeyView) + 8);
    v->viewClass = &copy;
    UView::DisposeView(&v);
    EXPECT_EQ(LiveBlocks(), before);
    SView* plain = UView::NewPlainView(0, nullptr, &kRect, 0);
    EXPECT_EQ(ErrorOf([&] { UHotKeyView::ControlOf(plain); }), ErrCode::InvalidObject);
    UView::DisposeView(&plain);
}
