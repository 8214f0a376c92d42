/*
 * Drives a password field through the generic view calls and checks the box model it owns. Key
 * events enter by UView::KeyDown, change the box's value and come out as messages and invalidated
 * rectangles collected by the host. View state and bounds take a second path, from the UView
 * setters into the box. The later tests make the view from class data, from a copied class and
 * from a compiled layout, and count live blocks to show that disposal frees what was made. A test
 * that makes its own view disposes it before the test ends.
 */
#include "ui/view/classes/UPasswordView.h"

#include <string>
#include <vector>

#include "core/UWire.h"
#include "tools/LayoutCompiler.h"
#include "ui/models/UPasswordBox.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UButtonBarView.h"
#include "ui/view/classes/UHotKeyView.h"
#include "ui/view/classes/UMenuBarView.h"
#include "ui/view/classes/UViewClasses.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

const SRect kRect = {10, 10, 110, 32};
constexpr u32 kKeypadNumLock = 0x53;

// The creator takes no command, so it is stored in the view afterwards; 0 makes a field that sends
// nothing.
SView* MakeField(Host& host, u32 command, u32 options = kViewOptVisible) {
    SView* v = UView::NewPasswordView(host.view(), &kRect, options);
    v->command = command;
    return v;
}

// Sends the key through the view rather than straight to the box, so the changed bit and the
// message are exercised along with the value.
void Type(SView* v, u32 keyCode, u32 character, u32 modifiers = 0) {
    const SInputEvent e = Key(keyCode, character, modifiers);
    UView::KeyDown(v, &e);
}

// The string is built from the length CopyValue returns, so the buffer needs no terminator and
// bytes above 0x7F compare exactly.
std::string Value(SView* v) {
    u8 buf[kPasswordMaxLength];
    const u32 n = UPasswordBox::CopyValue(UPasswordView::BoxOf(v), buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), n);
}

}  // namespace

TEST(UPasswordView, TakesTheFocusAndItsBoxFollowsTheBounds) {
    Host host;
    SView* v = MakeField(host, 0);
    EXPECT_TRUE(v->state & kViewFocusable);
    SPasswordBox* box = UPasswordView::BoxOf(v);
    SRect r;
    UPasswordBox::GetBounds(box, &r);
    EXPECT_TRUE(SameRect(r, kRect));
    const SRect moved = {20, 40, 150, 62};
    // Only the view is moved here; the box must take the new rectangle from that call alone.
    UView::SetBounds(v, &moved);
    UPasswordBox::GetBounds(box, &r);
    EXPECT_TRUE(SameRect(r, moved));
    UView::DisposeView(&v);
}

// Every key down marks the field changed and, with a command, sends (command, 3), whether or not
// the value changed.
TEST(UPasswordView, EveryKeyDownSendsTheCommandWithCodeThree) {
    // One field lives through the whole table, so value is the text built up so far: 'b' after 'a'
    // expects "ab", and the rows depend on their order.
    struct Row {
        const char* name;
        u32 keyCode, character, modifiers;
        const char* value;        // after the key
    };
    // 0x263A does not fit in one byte and is refused, while 0xE9 is stored as a single byte and
    // not as the two UTF-8 bytes used in that row's label.
    const Row rows[] = {
        {"a", 0x04, 'a', 0, "a"},
        {"b", 0x05, 'b', 0, "ab"},
        {"Return changes nothing", kKeyReturn, 13, 0, "ab"},
        {"a refused character", 0x1E, 0x263A, 0, "ab"},
        {"a shortcut", 0x06, 'c', kModHotKey, "ab"},
        {"\xC3\xA9 as its Latin-1 byte", 0x08, 0xE9, 0, "ab\xE9"},
    };
    Host host;
    SView* v = MakeField(host, 77);
    for (const Row& r : rows) {
        host.messages.clear();
        // The bit stays set from the previous row, so it is cleared first; otherwise the check
        // below would pass without this key having set it.
        v->state &= u16(~kViewChanged);
        Type(v, r.keyCode, r.character, r.modifiers);
        EXPECT_EQ(Value(v), r.value) << r.name;
        EXPECT_TRUE(v->state & kViewChanged) << r.name;
        // Stops the test unless exactly one message came, since the next line indexes the list.
        ASSERT_EQ(host.messages.size(), 1u) << r.name;
        const SViewMessage& m = host.messages[0];
        EXPECT_EQ(m.command, 77u) << r.name;
        EXPECT_EQ(m.code, 3u) << r.name;
        EXPECT_EQ(m.sender, uptr(v)) << r.name;
        // The OR of the four fields is 0 only when each of them is 0.
        EXPECT_EQ(m.word5 | m.modifiers | m.word7 | m.word8, 0u) << r.name;
    }
    // Without a command it only marks the change.
    Host quiet;
    SView* w = MakeField(quiet, 0);
    Type(w, 0x04, 'a');
    EXPECT_TRUE(w->state & kViewChanged);
    EXPECT_TRUE(quiet.messages.empty());
    EXPECT_EQ(Value(w), "a");
    UView::DisposeView(&v);
    UView::DisposeView(&w);
}

// Escape, Delete, Forward Delete and keypad Num Lock empty the whole value.
TEST(UPasswordView, EraseKeysEmptyTheWholeValue) {
    // Each key gets a new host and field, so one erase cannot hide the failure of the next.
    for (u32 key : {kKeyEscape, kKeyDelete, kKeyForwardDelete, kKeypadNumLock}) {
        Host host;
        SView* v = MakeField(host, 5);
        // The same key code goes with all six letters: the stored text comes from the character,
        // not from the key code.
        for (char c : std::string("secret")) Type(v, 0x04, u32(c));
        ASSERT_EQ(Value(v), "secret");
        host.messages.clear();
        Type(v, key, 0);
        EXPECT_EQ(Value(v), "") << key;
        EXPECT_EQ(UPasswordBox::GetLength(UPasswordView::BoxOf(v)), 0u) << key;
        // Six characters go in one key press, yet one message is sent, as for any other key down.
        EXPECT_EQ(host.messages.size(), 1u) << key;
        UView::DisposeView(&v);
    }
}

// The view's disabled and focused states reach the box through SetState: 0x2 and 0x4.
TEST(UPasswordView, DisabledAndFocusedBecomeTheBoxDrawBits) {
    Host host(kViewWindowShown);
    SView* v = MakeField(host, 0);
    SPasswordBox* box = UPasswordView::BoxOf(v);
    EXPECT_EQ(UPasswordBox::GetState(box), 0u);
    // Drops whatever was invalidated while the field was made, so the count below covers the focus
    // change alone.
    host.invalidated.clear();
    // The second argument masks the bits to replace and the third holds their new values, so the
    // window stays shown and the focus is added.
    UView::SetStateBits(v, kViewActivation, kViewWindowShown | kViewFocused);
    EXPECT_EQ(UPasswordBox::GetState(box), kPasswordFocused);
    ASSERT_EQ(host.invalidated.size(), 1u);   // the box repaints itself
    EXPECT_TRUE(SameRect(host.invalidated[0], kRect));
    UView::SetEnabled(v, false);              // disabling drops the focus too
    EXPECT_EQ(UPasswordBox::GetState(box), kPasswordDisabled);
    UView::SetEnabled(v, true);
    // Enabling does not bring back the focus that disabling dropped, so the state is 0 and not
    // kPasswordFocused.
    EXPECT_EQ(UPasswordBox::GetState(box), 0u);
    // A field made disabled starts with the bit.
    SView* off = MakeField(host, 0, kViewOptVisible | kViewOptDisabled);
    // The bit must be there straight from the creator, with no SetEnabled call to pass it on.
    EXPECT_EQ(UPasswordBox::GetState(UPasswordView::BoxOf(off)), kPasswordDisabled);
    UView::DisposeView(&v);
    UView::DisposeView(&off);
}

TEST(UPasswordView, TypingRedrawsOnlyTheNewDotInsideTheView) {
    Host host;
    SView* v = MakeField(host, 0);
    host.invalidated.clear();
    Type(v, 0x04, 'a');
    ASSERT_EQ(host.invalidated.size(), 1u);
    // With kRect.left at 10, the first dot's strip runs from 18 to 24: six pixels wide, starting
    // eight inside the left edge.
    EXPECT_EQ(host.invalidated[0].left, kRect.left + 8);
    EXPECT_EQ(host.invalidated[0].right, kRect.left + 14);
    UView::DisposeView(&v);
}

// BoxOf checks the view's class before giving out a box, so a view of another class and a null
// view raise the same error.
TEST(UPasswordView, NotAPasswordFieldRaises) {
    Host host;
    SView* plain = UView::NewPlainView(0, host.view(), &kRect, kViewOptVisible);
    EXPECT_EQ(ErrorOf([&] { UPasswordView::BoxOf(plain); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorOf([&] { UPasswordView::BoxOf(nullptr); }), ErrCode::InvalidObject);
    UView::DisposeView(&plain);
}

// No class data is read: the box is made whatever the record holds.
TEST(UPasswordView, ClassDataAtEveryLength) {
    const u8 data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Runs from no data to all 12 bytes, 13 lengths in all; the box and the focusable bit must not
    // depend on the length.
    for (u32 n = 0; n <= sizeof data; ++n) {
        ReadView read(sizeof(SPasswordView), UPasswordView::GetClass(), kRect, data, n);
        SView* v = read.v;
        EXPECT_NE(UPasswordView::BoxOf(v), nullptr) << n;
        EXPECT_TRUE(v->state & kViewFocusable) << n;
        UView::DisposeView(&v);
    }
}

TEST(UPasswordView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    // InitFromData is not called, so no box is made, and disposal has to cope with a view that
    // lacks one.
    SView* v = UView::BeginView(sizeof(SPasswordView), nullptr, &kRect, 0, 0);
    // Static because views point at the class record, which must outlive them. The instance size
    // is 8 bytes larger, as for a class that adds fields of its own.
    static const SViewClass copy = UView::MakeClass(*UPasswordView::GetClass(), FourCC("xPSW"), sizeof(SPasswordView) + 8);
    v->viewClass = &copy;
    UView::DisposeView(&v);
    EXPECT_EQ(LiveBlocks(), before);
    Host host;
    // The size comes from the copy, so the block includes the 8 extra bytes its class declares.
    SView* w = UView::BeginView(copy.instanceSize, host.view(), &kRect, kViewOptVisible, 0);
    w->viewClass = &copy;
    // Makes the box from no data at all; a null pointer goes with the length 0.
    copy.InitFromData(w, nullptr, 0, 0);
    EXPECT_NE(UPasswordView::BoxOf(w), nullptr);   // the copy keeps the slots
    UView::DisposeView(&w);
    EXPECT_EQ(LiveBlocks(), before);
}

// The four classes made by code only are registered and can be read from a layout record too: each
// makes its model in InitFromData.
TEST(UPasswordView, TheFieldAndBarClassesReadFromALayout) {
    // The layout names its views by four-letter class codes, so the classes must be registered
    // before the record is built into views.
    UViewClasses::RegisterStandard();
    const std::string source =
        "window\n rect 0 0 300 200\n style 0x10000000\n title \"T\"\nend\n"
        "view KNTR\n bounds 0 0 300 200\n id root\n"
        " view PASW\n  bounds 10 10 110 30\n  id pasw\n  flags visible enabled\n end\n"
        " view HTKY\n  bounds 10 40 110 60\n  id htky\n  flags visible enabled\n end\n"
        " view MBAR\n  bounds 0 70 300 90\n  id mbar\n  flags visible enabled\n end\n"
        " view PBBR\n  bounds 0 100 300 130\n  id pbbr\n  flags visible enabled\n end\n"
        "end\n";
    std::string error;
    int line = 0;
    const std::vector<u8> b = LayoutCompiler::Compile(source, &error, &line);
    ASSERT_FALSE(b.empty()) << error << " line " << line;
    // The root view's record follows 48 bytes and a part whose length stands at offset 28, rounded
    // up to a multiple of 4. A length of 1 gives 48 + 1 + 3 = 52, which is already a multiple of
    // 4.
    const u32 first = (48 + UWire::GetU32(b.data() + 28) + 3) & ~3u;
    // Counted after registering and compiling, so blocks those steps keep are not taken for leaks
    // of the view tree.
    const u32 before = LiveBlocks();
    u32 used = 0;
    SView* root = UView::BuildViewFromRecord(nullptr, b.data() + first, u32(b.size() - first), 0, nullptr, nullptr, 0, &used);
    ASSERT_NE(root, nullptr);
    // The parameter is a reference to five characters, so only a four-letter id with its
    // terminator compiles.
    auto find = [&](const char (&id)[5]) { return root->viewClass->FindChildById(root, FourCC(id)); };
    SView* pasw = find("pasw");
    SView* htky = find("htky");
    SView* mbar = find("mbar");
    SView* pbbr = find("pbbr");
    // Ends the test if a view is missing, because the lines below read through all four pointers.
    ASSERT_TRUE(pasw && htky && mbar && pbbr);
    EXPECT_EQ(UView::GetClassCode(pasw), FourCC("PASW"));
    EXPECT_EQ(UView::GetClassCode(htky), FourCC("HTKY"));
    EXPECT_EQ(UView::GetClassCode(mbar), FourCC("MBAR"));
    EXPECT_EQ(UView::GetClassCode(pbbr), FourCC("PBBR"));
    EXPECT_NE(UPasswordView::BoxOf(pasw), nullptr);
    EXPECT_NE(UHotKeyView::ControlOf(htky), nullptr);
    EXPECT_NE(UMenuBarView::MenuBarOf(mbar), nullptr);
    EXPECT_NE(UButtonBarView::ButtonBarOf(pbbr), nullptr);
    EXPECT_TRUE(pasw->state & kViewFocusable);
    EXPECT_TRUE(htky->state & kViewFocusable);
    // Disposing the root has to free the four children and their models too; the block count then
    // returns to its earlier value.
    UView::DisposeView(&root);
    EXPECT_EQ(LiveBlocks(), before);
}
