/*
 * Drives a hot key field through its view and checks what reaches the control inside it: keys,
 * menu choices, clicks, state and bounds. A change made by the user runs from the view to the
 * control and comes back as the changed bit and a message with code 3, while the owner's direct
 * calls on the control stay silent. The tests watch the host's recorded messages and invalidated
 * rectangles, clearing them before each step they measure. The last tests cover class data of each
 * length and disposal of an instance that was never set up.
 */
#include "ui/view/classes/UHotKeyView.h"

#include <vector>

#include "ui/menus/UMenu.h"
#include "ui/models/UHotKeyControl.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

const SRect kRect = {10, 10, 200, 34};
constexpr u32 kKeyF5 = 0x3E;

// NewHotKeyView takes no command, so it is set here; with command 0 the field would send no
// messages. The caller disposes the view.
SView* MakeField(Host& host, u32 options = kViewOptVisible) {
    SView* v = UView::NewHotKeyView(host.view(), &kRect, options);
    v->command = 31;
    return v;
}

}  // namespace

// Key downs go to the control's HandleKey: modifier keys alone are ignored. Each change the user
// makes sets the changed bit and sends (command, 3), as every other field does; a key that changes
// nothing sends nothing, and neither does the owner setting the key.
TEST(UHotKeyView, KeyDownsRecordTheCombinationAndReportEachChange) {
    // The want fields give the whole combination held after the key, not just what the key itself
    // brought, since the rows share one control.
    struct Row {
        const char* name;
        u32 keyCode, character, modifiers;
        u32 wantCode, wantChar, wantModifiers;
        bool reported;
    };
    // The order matters: each row starts from the key the row before left. A modifier key alone
    // keeps the old combination, so Shift alone still finds Shift-F5. Characters are stored in
    // upper case beyond ASCII too: 0xE9 becomes 0xC9.
    const Row rows[] = {
        {"Shift-F5", kKeyF5, 0, kModShift, kKeyF5, 0, kModShift, true},
        {"Shift-F5 again", kKeyF5, 0, kModShift, kKeyF5, 0, kModShift, false},
        {"Shift alone", 0xE1, 0, kModShift, kKeyF5, 0, kModShift, false},
        {"right Command alone", 0xE7, 0, kModCommand, kKeyF5, 0, kModShift, false},
        {"Control-k upper-cased", 0x0E, 'k', kModControl, 0x0E, 'K', kModControl, true},
        {"left Control alone", 0xE0, 0, kModControl, 0x0E, 'K', kModControl, false},
        {"a character without a key code", 0, 0xE9, 0, 0, 0xC9, 0, true},
    };
    Host host;
    SView* v = MakeField(host);
    SHotKeyControl* c = UHotKeyView::ControlOf(v);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.messages.clear();
        // The bit stays set until someone clears it, so without this a row that reports nothing
        // would see the change of an earlier row.
        v->state &= u16(~kViewChanged);
        const SInputEvent e = Key(r.keyCode, r.character, r.modifiers);
        UView::KeyDown(v, &e);
        u32 ch = 0, code = 0, mods = 0;
        UHotKeyControl::GetHotKey(c, &ch, &code, &mods);
        EXPECT_EQ(code, r.wantCode);
        EXPECT_EQ(ch, r.wantChar);
        EXPECT_EQ(mods, r.wantModifiers);
        EXPECT_EQ(bool(v->state & kViewChanged), r.reported);
        // Stops the test when no message came, because the next lines index the first one.
        ASSERT_EQ(host.messages.size(), r.reported ? 1u : 0u);
        if (r.reported) {
            EXPECT_EQ(host.messages[0].command, 31u);
            EXPECT_EQ(host.messages[0].code, UHotKeyView::kMessageChanged);
            EXPECT_EQ(host.messages[0].code, 3u);
        }
    }
    host.messages.clear();
    v->state &= u16(~kViewChanged);
    // Both calls really change the key: the last row left the character 0xC9, SetHotKey replaces
    // it with 'A' and Clear removes that. The silence checked below is therefore not for want of a
    // change.
    EXPECT_TRUE(UHotKeyControl::SetHotKey(c, 'A', 0x04, kModControl));   // the owner's, not the user's
    EXPECT_TRUE(UHotKeyControl::Clear(c));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(v->state & kViewChanged);
    // Without a command the bit is still set, and nothing is sent.
    v->command = 0;
    // The control was just cleared, so F5 counts as a change and must set the bit.
    const SInputEvent f5 = Key(kKeyF5, 0, 0);
    UView::KeyDown(v, &f5);
    EXPECT_TRUE(v->state & kViewChanged);
    EXPECT_TRUE(host.messages.empty());
    UView::DisposeView(&v);
}

// The context menu's choices are the user's too: a key, a modifier toggled, "Clear HotKey".
TEST(UHotKeyView, MenuChoicesReportTheirChange) {
    // The value is a key code for the key command and a modifier bit for the modifier command; the
    // clear command gets 0.
    struct Row {
        const char* name;
        u32 command, value;
        bool reported;
    };
    // These rows build on each other as well: F5 is set, then repeated without effect, Shift is
    // added to it, and the first clear removes both. The second clear finds nothing to remove and
    // reports nothing.
    const Row rows[] = {
        {"a key", kHotKeyMenuKey, kKeyF5, true},
        {"the same key", kHotKeyMenuKey, kKeyF5, false},
        {"Shift toggled on", kHotKeyMenuModifier, kModShift, true},
        {"cleared", kHotKeyMenuClear, 0, true},
        {"cleared again", kHotKeyMenuClear, 0, false},
    };
    Host host;
    SView* v = MakeField(host);
    SHotKeyControl* c = UHotKeyView::ControlOf(v);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.messages.clear();
        v->state &= u16(~kViewChanged);
        SViewMessage choice = {};
        choice.command = r.command;
        choice.itemValue = r.value;
        // The choice is handed straight to the control, so no menu has to be open for it to reach
        // the view as a change.
        UHotKeyControl::HandleMenu(c, &choice);
        EXPECT_EQ(bool(v->state & kViewChanged), r.reported);
        ASSERT_EQ(host.messages.size(), r.reported ? 1u : 0u);
        if (r.reported) {
            EXPECT_EQ(host.messages[0].code, 3u);
        }
    }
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
    // The release clears the first button's bit, so the context press that follows starts with no
    // button held.
    UView::MouseUp(v, &up);
    EXPECT_FALSE(v->state & kViewButton1);
    // A context click is button 2 together with the right-button modifier.
    const SInputEvent context = Mouse(kEventMouseDown, 30, 20, 2, kModRightButton);
    UView::MouseDown(v, &context);
    EXPECT_TRUE(v->state & kViewButton2);
    ASSERT_NE(c->menu, nullptr);
    EXPECT_GT(UMenu::GetItemCount(c->menu), 10u);
    // The click at 30, 20 becomes 1030, 2020. The field's own corner at 10, 10 is not added, so
    // mouse points are in the host's coordinates and not relative to the field.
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
    // Shown and focused arrive in one call, and the field is invalidated once for both.
    UView::SetStateBits(v, kViewActivation, kViewWindowShown | kViewFocused);
    EXPECT_EQ(UHotKeyControl::GetState(c), 0x04u);
    EXPECT_EQ(host.invalidated.size(), 1u);
    // Disabling gives 0x02 and not 0x06: the focused bit leaves the control's state even though
    // the view had the focus.
    UView::SetEnabled(v, false);
    EXPECT_EQ(UHotKeyControl::GetState(c), 0x02u);
    // A field created disabled must have the state at once, without a later SetEnabled call.
    SView* off = MakeField(host, kViewOptVisible | kViewOptDisabled);
    EXPECT_EQ(UHotKeyControl::GetState(UHotKeyView::ControlOf(off)), 0x02u);
    UView::DisposeView(&v);
    UView::DisposeView(&off);
}

// The control keeps bounds of its own, which must follow the view's. The redraw after a key proves
// it: the invalidated rectangle is the moved one, not kRect.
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

// No length of this data yields a key: even with all eight bytes the key code is 0. The field must
// also be focusable at each length, including none.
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
    // No creator and no class data has run on this instance, so disposal meets a field whose
    // control was never made.
    SView* v = UView::BeginView(sizeof(SHotKeyView), nullptr, &kRect, 0, 0);
    // The view keeps a pointer to its class, so the copy has to outlive the view. It has another
    // code and a larger instance size, and disposal must still work through it.
    static const SViewClass copy = UView::MakeClass(*UHotKeyView::GetClass(), FourCC("xHKY"), sizeof(SHotKeyView) + 8);
    v->viewClass = &copy;
    UView::DisposeView(&v);
    EXPECT_EQ(LiveBlocks(), before);
    SView* plain = UView::NewPlainView(0, nullptr, &kRect, 0);
    // ControlOf checks the kind of view and raises an error for a plain one, instead of reading
    // fields that are not there.
    EXPECT_EQ(ErrorOf([&] { UHotKeyView::ControlOf(plain); }), ErrCode::InvalidObject);
    UView::DisposeView(&plain);
}
