// The pop-up icon button: when a click opens the menu and when it is a button press, the codes of
// presses and choices by style, its class data and the icon setters it shares.
#include "ui/view/classes/UIconPopupMenuButtonView.h"

#include <fstream>
#include <iterator>
#include <string>

#include "core/UResource.h"
#include "core/UString.h"
#include "ui/menus/UMenu.h"
#include "ui/view/classes/UIconButtonView.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"
#include "support/UiTestSupport.h"

using namespace ZqwViewTest;

namespace {

const SRect kRect = {0, 0, 32, 32};

// The cast is valid only for views made by NewIconPopupMenuButton or with an instance of that
// type.
SIconPopupMenuButtonView* Fields(SView* v) { return reinterpret_cast<SIconPopupMenuButtonView*>(v); }

// Alpha has the command 301 and the value 21. Beta has the command 0 and the value 22, so choosing
// it falls back on the button's own 212. Bit 0x20 is added to the style because 78 is meant as a
// theme picture.
SView* NewButton(Host& host, u32 style) {
    SView* v = UView::NewIconPopupMenuButton(host.view(), &kRect, kViewOptVisible, 212, nullptr, 78, style | 0x20, 0);
    UMenu::AppendItemText(Fields(v)->menu, 301, reinterpret_cast<const u8*>("Alpha"), 5, 0, 21, 0);
    UMenu::AppendItemText(Fields(v)->menu, 0, reinterpret_cast<const u8*>("Beta"), 4, 0, 22, 0);
    return v;
}

// Steps: e enter, l leave, d down, u up, o Option down, O Option up, c context down, C context up.
void Step(SView* v, char s) {
    // A capital letter is the release of its small one, and both need the same button and
    // modifier, or the release would not match the press.
    const bool option = s == 'o' || s == 'O', context = s == 'c' || s == 'C';
    SInputEvent e = Mouse(kEventMouseDown, 5, 5, context ? 2 : 1,
                          option ? kModAlt : context ? kModRightButton : 0);
    if (s == 'd' || s == 'o' || s == 'c') UView::MouseDown(v, &e);
    if (s == 'u' || s == 'O' || s == 'C') UView::MouseUp(v, &e);
    if (s == 'e') UView::MouseEnter(v, &e);
    if (s == 'l') UView::MouseLeave(v, &e);
}

}  // namespace

// style, steps, codes sent, pressed afterwards, press mode afterwards
TEST(UIconPopupMenuButtonView, ClicksTable) {
    // Codes are gathered over the whole run. Press mode 2 remains after a click handled as a
    // button press, and 0 after one that opened the menu or latched the button. With 0x100, "edu"
    // opens the menu and leaves it pressed without a message, while "eoO" is a press that ends
    // released with code 2.
    struct Row {
        u32 style;
        const char* steps;
        std::vector<u32> codes;
        bool pressed;
        u8 pressMode;
    } table[] = {
        {0x200, "edu", {1}, false, 2},       // a plain click is a press, reported on release
        {0x200, "edlu", {}, false, 2},       // released outside
        {0x200, "edleu", {1}, false, 2},     // back over the view while held
        {0x200, "ecC", {}, true, 0},         // a context click opens the menu
        {0x100, "eoO", {2}, false, 2},       // Option-click: a press with code 2
        {0x100, "edu", {}, true, 0},         // a plain click opens the menu
        {0x100, "edud", {}, false, 0},       // the next click closes it
        {0, "eoO", {}, true, 0},             // without 0x100 Option opens the menu too
        {0x140, "eoO", {1}, true, 0},        // toggle: reports on the press
        {0x140, "eoOoO", {1, 1}, false, 0},
        {0x180, "eoOoO", {1}, true, 0},      // sticky: once
        {0x80, "edu", {1}, true, 0},         // a sticky menu press reports too
        {0x80, "edud", {1}, true, 0},        // and stays pressed when the menu closes
    };
    for (const Row& r : table) {
        SCOPED_TRACE(std::to_string(r.style) + " " + r.steps);
        // A new host and button for each row, because an open menu or a latched press would change
        // what the next row's first click does.
        Host host;
        SView* v = NewButton(host, r.style);
        for (const char* s = r.steps; *s; ++s) Step(v, *s);
        std::vector<u32> codes;
        for (const SViewMessage& m : host.messages) {
            codes.push_back(m.code);
            // Neither item is chosen here, so each message must carry the button's command and not
            // an item's.
            EXPECT_EQ(m.command, 212u);
        }
        EXPECT_EQ(codes, r.codes);
        EXPECT_EQ(bool(v->classFlags & kViewFlagPressed), r.pressed);
        EXPECT_EQ(Fields(v)->pressMode, r.pressMode);
        UView::DisposeView(&v);
    }
}

TEST(UIconPopupMenuButtonView, PressesCarryTheButtonAndTheModifiers) {
    Host host;
    SView* v = NewButton(host, 0x100);
    // Style 0x100 is needed for this: without it the Option press would open the menu and send
    // nothing.
    for (char s : {'e', 'o', 'O'}) Step(v, s);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].word5, 1u);
    EXPECT_EQ(host.messages[0].modifiers & kModAlt, kModAlt);
    // LastElementState takes no view, so it tells of the latest press anywhere and has to be read
    // before another click.
    EXPECT_EQ(UViewPress::LastElementState(), kElementClicked);
    UView::DisposeView(&v);
}

TEST(UIconPopupMenuButtonView, AClickThatClosedAMenuOpensNothing) {
    Host host;
    SView* v = NewButton(host, 0);
    // The modifier says that this very click has already closed a menu. Without that mark a plain
    // press on style 0 opens the menu, and clicking an open button would close it and open it
    // again.
    SInputEvent e = Mouse(kEventMouseDown, 5, 5, 1, kModDismissedPopups);
    UView::MouseDown(v, &e);
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);
    UView::DisposeView(&v);
}

// style, item chosen, expected code and command
TEST(UIconPopupMenuButtonView, ChoicesTable) {
    // A choice sends code 1 when a plain click opens the menu for styles 0 and 0x80, but 6 when
    // style bit 0x100 or 0x200 also allows presses, so the owner can tell a choice from a press.
    // Item 0 sends its own command 301, item 1 the button's 212. With 0x80 the button stays
    // pressed after the choice.
    struct Row {
        u32 style;
        u32 item;
        u32 code, command;
        bool pressedAfter;
    } table[] = {
        {0, 0, 1, 301, false},     {0, 1, 1, 212, false},     {0x200, 0, 6, 301, false}, {0x200, 1, 6, 212, false},
        {0x100, 1, 6, 212, false}, {0x80, 0, 1, 301, true},   {0x280, 1, 6, 212, true},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(std::to_string(r.style) + " " + std::to_string(r.item));
        Host host;
        SView* v = NewButton(host, r.style);
        Step(v, 'e');
        // With 0x200 a plain click would be a press, so only a context click opens the menu; the
        // other styles here open on a plain one.
        Step(v, r.style & 0x200 ? 'c' : 'd');
        // Opening a sticky button's menu sends a code of its own, which must not be counted as the
        // choice.
        host.messages.clear();
        UMenu::ChooseItem(Fields(v)->menu, r.item, 0);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].code, r.code);
        EXPECT_EQ(host.messages[0].command, r.command);
        // For a choice word5 is the index of the item, where for a press it is the mouse button.
        // word7 is the item's value, 21 or 22.
        EXPECT_EQ(host.messages[0].word5, r.item);
        EXPECT_EQ(host.messages[0].word7, 21 + r.item);
        EXPECT_EQ(host.messages[0].sender, uptr(v));
        EXPECT_TRUE(v->state & kViewChanged);
        EXPECT_EQ(bool(v->classFlags & kViewFlagPressed), r.pressedAfter);
        UView::DisposeView(&v);
    }
}

TEST(UIconPopupMenuButtonView, CreatorTitlesACommandMenu) {
    Host host;
    SPString* title = UString::NewFromBuffer(reinterpret_cast<const u8*>("Commands"), 8);
    SView* v = UView::NewIconPopupMenuButton(host.view(), &kRect, kViewOptVisible | kViewOptDisabled, 1, title, 0x49,
                                             0x20, 0);
    // Freed before the view is read, so the title found below must be the view's own copy.
    UMemory::Free(&title);
    EXPECT_EQ(UMenu::GetFlags(Fields(v)->menu), kMenuCommands);
    u8 text[16];
    // The string is built from the returned length, so the test does not depend on a terminating
    // zero in the buffer.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UView::GetText(v, text, sizeof text)), "Commands");
    EXPECT_TRUE(v->classFlags & kViewFlagDimmed);
    UView::DisposeView(&v);
}

// The setters of the plain icon button work on this class too, and must leave the bit 0x200 alone:
// 0x220 becomes 0x200 when an icon replaces the picture.
TEST(UIconPopupMenuButtonView, IconSettersTakeIt) {
    Host host;
    SView* v = NewButton(host, 0x200);
    EXPECT_EQ(UView::GetIconButtonStyle(v), 0x220u);
    EXPECT_TRUE(UView::SetIconButtonIcon(v, 130));
    EXPECT_EQ(Fields(v)->icon, 130u);
    EXPECT_EQ(UView::GetIconButtonStyle(v), 0x200u);
    // The toggle bit 0x40 comes first, since a button that cannot latch refuses to be set pressed,
    // as the plain icon button does.
    EXPECT_TRUE(UView::SetIconButtonStyle(v, 0x240));
    EXPECT_TRUE(UView::SetIconButtonPressed(v, true));
    EXPECT_TRUE(v->classFlags & kViewFlagPressed);
    UView::DisposeView(&v);
}

TEST(UIconPopupMenuButtonView, DisablingKeepsALatchedPress) {
    // All three styles are pressed at this point, but for style 0 the press lasts only as long as
    // the open menu. Disabling ends that one and keeps the toggled and the sticky press.
    for (u32 style : {0u, 0x40u, 0x80u}) {
        SCOPED_TRACE(style);
        Host host;
        SView* v = NewButton(host, style);
        Step(v, 'e');
        Step(v, 'd');
        ASSERT_TRUE(v->classFlags & kViewFlagPressed);
        UView::SetEnabled(v, false);
        EXPECT_EQ(bool(v->classFlags & kViewFlagPressed), style != 0);
        EXPECT_TRUE(v->classFlags & kViewFlagDimmed);
        UView::DisposeView(&v);
    }
}

// Bytes 0 to 3 are the picture 0x4E, 4 to 7 the style 0x220, and 8 to 11 the code 'ipmn'. Byte 31
// is the title length 2, followed by "Go".
TEST(UIconPopupMenuButtonView, ClassDataAtEveryLength) {
    const std::vector<u8>& fixtures = ZqwUiTest::LayoutFixtures();
    UResource::SetContainer(fixtures.data(), u32(fixtures.size()));
    u8 data[34] = {0, 0, 0, 0x4E, 0, 0, 0x02, 0x20, 'i', 'p', 'm', 'n', 0, 0, 0, 0};
    data[31] = 2;
    data[32] = 'G';
    data[33] = 'o';
    UView::RegisterIconPopupMenuButton();
    ASSERT_EQ(UView::GetClassByCode(FourCC("IPMN")), UIconPopupMenuButtonView::GetClass());
    for (u32 n = 0; n <= sizeof data; ++n) {
        SCOPED_TRACE(n);
        ReadView read(sizeof(SIconPopupMenuButtonView), UIconPopupMenuButtonView::GetClass(), kRect, data, n);
        SView* v = read.v;
        // Unlike the plain icon button's data, this is taken in two parts. From 31 bytes on the
        // icon, the style and the menu are kept, even when the title is missing or cut, as at 33.
        const bool fixed = n >= 31;
        EXPECT_EQ(Fields(v)->icon, fixed ? 0x4Eu : 0u);
        EXPECT_EQ(Fields(v)->style, fixed ? 0x220u : 0u);
        // The two items are not in the data: they come from the container set above. Shorter data
        // still leaves a menu, with no items in it.
        EXPECT_EQ(UMenu::GetItemCount(Fields(v)->menu), fixed ? 2u : 0u);
        EXPECT_EQ(UMenu::GetFlags(Fields(v)->menu), 1u);
        u8 text[8];
        EXPECT_EQ(UView::GetText(v, text, sizeof text), n == sizeof data ? 2u : 0u);
        UView::DisposeView(&v);
    }
    UResource::SetContainer(nullptr, 0);
}

TEST(UIconPopupMenuButtonView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    // Disposal must cope with an instance that never got a menu or a title.
    SView* v = UView::BeginView(sizeof(SIconPopupMenuButtonView), nullptr, &kRect, 0, 0);
    v->viewClass = UIconPopupMenuButtonView::GetClass();
    UView::DisposeView(&v);
    static const SViewClass copy = UView::MakeClass(*UIconPopupMenuButtonView::GetClass(), FourCC("xIPM"),
                                                    sizeof(SIconPopupMenuButtonView) + 8);
    Host host;
    SView* w = NewButton(host, 0);
    // The class is swapped after creation, so the calls below meet a view whose class pointer and
    // code are unfamiliar. SetFont and disposal must work through what the copy took over from the
    // original class and still free the menu.
    w->viewClass = &copy;
    UView::SetFont(w, 2, true);
    UView::DisposeView(&w);
    EXPECT_EQ(LiveBlocks(), before);
}
