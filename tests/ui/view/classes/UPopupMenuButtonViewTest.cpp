// The pop-up button: its menu from class data or a "MENU" resource, repaints on menu changes, the
// wheel over a choice list (one item per notch), forwarded choices, presses and the dimmed rule.
#include "ui/view/classes/UPopupMenuButtonView.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/UResource.h"
#include "core/UWire.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"
#include "support/UiTestSupport.h"

using namespace ZqwViewTest;

namespace {

const SRect kRect = {10, 20, 130, 40};

// The cast is unchecked, so this may be used only on views laid out as SPopupMenuButtonView.
SMenu* MenuOf(SView* v) { return reinterpret_cast<SPopupMenuButtonView*>(v)->menu; }

// A view as the layout reader makes it: class set, then the class data of exactly n bytes.
SView* FromData(Host& host, const u8* data, u32 n) {
    SView* v = UView::BeginView(sizeof(SPopupMenuButtonView), host.view(), &kRect, kViewOptVisible, 0);
    // BeginView leaves the class to the caller; it must be set before InitFromData can be reached
    // through it.
    v->viewClass = UPopupMenuButtonView::GetClass();
    std::vector<u8> copy(data, data + n);   // exactly n bytes: a read past them shows under ASan
    // If InitFromData raises, the guard disposes the half-made view while the error passes on.
    // After success Dismiss turns the guard off, and the caller owns the view.
    UMemory::Guard drop([&v] { UView::DisposeView(&v); });
    v->viewClass->InitFromData(v, copy.data(), n, 0);
    drop.Dismiss();
    return v;
}

// A choice list: A, B (disabled), C, D (its own command 215).
SView* NewChoiceButton(Host& host) {
    // The last argument is 0, which yields a choice list. The items get indexes 0 to 3 and values
    // 11 to 14, so a choice's value is 11 plus its index, a relation the wheel test relies on.
    SView* v = UView::NewPopupMenuButton(host.view(), &kRect, kViewOptVisible, 210, 0);
    SMenu* m = MenuOf(v);
    UMenu::AppendItemText(m, 0, reinterpret_cast<const u8*>("A"), 1, 0, 11, 0);
    UMenu::AppendItemText(m, 0, reinterpret_cast<const u8*>("B"), 1, kMenuItemDisabled, 12, 0);
    UMenu::AppendItemText(m, 0, reinterpret_cast<const u8*>("C"), 1, 0, 13, 0);
    UMenu::AppendItemText(m, 215, reinterpret_cast<const u8*>("D"), 1, 0, 14, 0);
    return v;
}

// Button 4 goes with a positive delta and button 5 with the others; a delta of 120 either way is
// one notch.
SInputEvent Wheel(i16 delta, bool release = false) {
    SInputEvent e = Mouse(kEventWheel, 5, 5, delta > 0 ? 4 : 5);
    e.wheelDelta = delta;
    e.wheelRelease = release;
    return e;
}

}  // namespace

TEST(UPopupMenuButtonView, ClassDataAtEveryLength) {
    // Stays in scope for the whole test, because two rows name a menu resource that is looked up
    // while the class data is read.
    ZqwUiTest::LayoutContainer container;
    UView::RegisterPopupMenuButton();
    ASSERT_EQ(UView::GetClassByCode(FourCC("BPMN")), UPopupMenuButtonView::GetClass());
    // The last two fields hold what all 12 bytes must give. Shorter data is ignored as a whole,
    // which leaves an empty choice list with flags 2.
    struct Row {
        const char* name;
        u8 data[12];
        u32 wholeFlags, wholeItems;
    } rows[] = {
        {"empty menu, flags 1", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0},
        {"empty menu, flags 0 is a choice list", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 0},
        {"the chos resource", {'c', 'h', 'o', 's', 0, 0, 0, 1, 0, 0, 0, 0}, 2, 4},
        {"a missing resource", {'n', 'o', 'p', 'e', 0, 0, 0, 2, 0, 0, 0, 0}, 1, 1},
    };
    for (const Row& r : rows) {
        for (u32 n = 0; n <= sizeof r.data; ++n) {
            Host host;
            SView* v = FromData(host, r.data, n);
            ASSERT_NE(MenuOf(v), nullptr) << r.name << " " << n;
            const bool whole = n == sizeof r.data;
            // The menu's flags need not match bytes 4 to 7 of the data: the "chos" row has 1 there
            // and expects 2, and the missing resource has 2 there and expects 1.
            EXPECT_EQ(UMenu::GetFlags(MenuOf(v)), whole ? r.wholeFlags : 2u) << r.name << " " << n;
            EXPECT_EQ(UMenu::GetItemCount(MenuOf(v)), whole ? r.wholeItems : 0u) << r.name << " " << n;
            UView::DisposeView(&v);
        }
    }
}

TEST(UPopupMenuButtonView, AMissingMenuShowsOneDisabledNotice) {
    ZqwUiTest::LayoutContainer container;
    // The eight bytes not listed are zero, so the flags asked for are 0 and only the name matters.
    const u8 data[12] = {'n', 'o', 'p', 'e'};
    Host host;
    SView* v = FromData(host, data, sizeof data);
    SMenu* m = MenuOf(v);
    ASSERT_EQ(UMenu::GetItemCount(m), 1u);
    u8 text[64];
    const u32 n = UMenu::GetItemText(m, 0, text, sizeof text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), n), "Missing menu resource!");
    // Compares the whole flag word, so the notice must be disabled and carry no other flag; with
    // command 0 it has nothing of its own to send.
    EXPECT_EQ(UMenu::GetItemFlags(m, 0), kMenuItemDisabled);
    EXPECT_EQ(UMenu::GetItemCount(m), 1u);
    EXPECT_EQ(UMenu::GetItemCommand(m, 0), 0u);
    UView::DisposeView(&v);
}

TEST(UPopupMenuButtonView, OtherResourceErrorsPassOnAndLeaveNothing) {
    // A container whose directory claims more entries than it holds.
    u8 broken[24] = {'%', 'R', 'E', 'Z', 0, 1, 0, 0, 0, 0, 0, 24};
    // The count of 1000 fills the last four of the 24 bytes, so not one of the claimed entries is
    // present.
    UWire::PutU32(broken + 20, 1000);
    UResource::SetContainer(broken, sizeof broken);
    // Taken after the container is set, so the comparison covers only the blocks of the failed
    // view.
    const u32 before = LiveBlocks();
    const u8 data[12] = {'c', 'h', 'o', 's'};
    Host host;
    // The error comes out of InitFromData inside FromData, whose guard disposes the view.
    // DisposeView in the lambda runs only if nothing was raised, and then the code comparison
    // fails.
    EXPECT_EQ(ErrorOf([&] {
                  SView* v = FromData(host, data, sizeof data);
                  UView::DisposeView(&v);
              }),
              0x1000Au);
    EXPECT_EQ(LiveBlocks(), before);
    // Takes the container away before the local array it was set from goes out of scope, so later
    // tests do not meet it.
    UResource::SetContainer(nullptr, 0);
}

TEST(UPopupMenuButtonView, MenuChangesRepaintTheWholeButton) {
    Host host;
    SView* v = NewChoiceButton(host);
    EXPECT_EQ(UMenu::GetFlags(MenuOf(v)), 2u);
    // The changes the menu reports: what the button shows.
    const std::function<void(SMenu*)> changes[] = {
        [](SMenu* m) { UMenu::SetSelection(m, 0); },
        [](SMenu* m) { UMenu::SetTitleText(m, reinterpret_cast<const u8*>("T"), 1); },
        [](SMenu* m) { UMenu::SetItemText(m, 0, reinterpret_cast<const u8*>("Y"), 1); },
        [](SMenu* m) { UMenu::RemoveItem(m, 0); },
    };
    for (const auto& change : changes) {
        host.invalidated.clear();
        change(MenuOf(v));
        ASSERT_FALSE(host.invalidated.empty());
        // Looks at the last rectangle because one change may invalidate more than once.
        EXPECT_TRUE(SameRect(host.invalidated.back(), kRect));
    }
    UView::DisposeView(&v);
}

TEST(UPopupMenuButtonView, TextSlotsAreTheTitleAndTheChoice) {
    Host host;
    SView* v = NewChoiceButton(host);
    // SetText writes the menu's title, and GetText returns it while nothing is chosen. Once an
    // item is selected, GetText gives that item's text instead, here "C" at index 2.
    UView::SetText(v, reinterpret_cast<const u8*>("Colour"), 6);
    u8 text[16];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UView::GetText(v, text, sizeof text)), "Colour");
    UMenu::SetSelection(MenuOf(v), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UView::GetText(v, text, sizeof text)), "C");
    UView::DisposeView(&v);
}

// selection before (-1 none), wheel delta, expected index chosen (-1 nothing sent)
TEST(UPopupMenuButtonView, WheelTable) {
    // A negative delta moves down the list and a positive one up, skipping the disabled B at index
    // 1: from 0 down gives 2, and from 2 up gives 0. With no selection the wheel starts from an
    // end, 0 going down and 3 going up. At either end a further notch does nothing, as the list
    // does not wrap.
    struct Row {
        i32 before;
        i16 delta;
        i32 chosen;
    } rows[] = {
        {-1, -120, 0}, {-1, 120, 3}, {0, -120, 2},  {2, -120, 3}, {3, -120, -1},
        {3, 120, 2},   {2, 120, 0},  {0, 120, -1},  {1, -120, 2}, {1, 120, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.before) + " " + std::to_string(r.delta));
        Host host;
        SView* v = NewChoiceButton(host);
        // Code may select the disabled item 1 even though the wheel never lands on it; those rows
        // show that leaving it works both ways.
        if (r.before >= 0) UMenu::SetSelection(MenuOf(v), u32(r.before));
        // Clears what the setup may have sent, so the messages counted are the wheel's.
        host.messages.clear();
        const SInputEvent e = Wheel(r.delta);
        UView::MouseWheel(v, &e);
        if (r.chosen < 0) {
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ(UMenu::GetSelection(MenuOf(v)), r.before);
            EXPECT_FALSE(v->state & kViewChanged);
        } else {
            ASSERT_EQ(host.messages.size(), 1u);
            const SViewMessage& m = host.messages[0];
            EXPECT_EQ(m.word5, u32(r.chosen));
            EXPECT_EQ(m.word7, u32(11 + r.chosen));
            // An item's own command replaces the button's: D sends 215, while the items made with
            // command 0 send the button's 210.
            EXPECT_EQ(m.command, r.chosen == 3 ? 215u : 210u);
            EXPECT_EQ(m.code, 1u);
            EXPECT_EQ(m.sender, uptr(v));
            // The message and the stored selection must agree; for index 2 word5 is 2, word7 is 13
            // and the selection is 2.
            EXPECT_EQ(UMenu::GetSelection(MenuOf(v)), r.chosen);
            EXPECT_TRUE(v->state & kViewChanged);
        }
        UView::DisposeView(&v);
    }
}

TEST(UPopupMenuButtonView, WheelLeavesCommandMenusAlone) {
    Host host;
    // kMenuCommands makes a menu of commands, where a turn of the wheel must not set one off, even
    // though A is enabled.
    SView* v = UView::NewPopupMenuButton(host.view(), &kRect, kViewOptVisible, 5, kMenuCommands);
    UMenu::AppendItemText(MenuOf(v), 0, reinterpret_cast<const u8*>("A"), 1, 0, 0, 0);
    const SInputEvent e = Wheel(-120);
    UView::MouseWheel(v, &e);
    EXPECT_TRUE(host.messages.empty());
    UView::DisposeView(&v);
}

// One notch comes as a press and a release with the same delta: a choice list moves one item, a
// scroll pane keeps its two line steps.
TEST(UPopupMenuButtonView, OneNotchMovesOneItemWhileAPaneScrollsTwoLines) {
    const SInputEvent notch[2] = {Wheel(-120, false), Wheel(-120, true)};
    Host host;
    SView* v = NewChoiceButton(host);
    // Only one of the two events may move the selection: it goes from none to 0. If both counted,
    // it would end on 2 with two messages.
    for (const SInputEvent& e : notch) UView::MouseWheel(v, &e);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(UMenu::GetSelection(MenuOf(v)), 0);
    for (const SInputEvent& e : notch) UView::MouseWheel(v, &e);
    EXPECT_EQ(host.messages.size(), 2u);
    // The second notch goes from 0 to 2, past the disabled B.
    EXPECT_EQ(UMenu::GetSelection(MenuOf(v)), 2);
    UView::DisposeView(&v);

    // The pane is given the same two events as the button, to show that the rule of ignoring half
    // a notch belongs to the choice list and not to the event.
    SScrollPane* pane = UScrollPane::New(Rp({0, 0, 100, 100}), 0, 0, 0, nullptr, nullptr);
    UScrollPane::SetContentSize(pane, 100, 2000, 0);
    UScrollPane::SetLineStep(pane, 16);
    for (const SInputEvent& e : notch) UScrollPane::HandleWheel(pane, &e);
    u32 x = 0, y = 0;
    UScrollPane::GetScrollPos(pane, &x, &y);
    // Both events count here: 2 events of one 16-pixel line step make 32, far from the end of the
    // 2000-pixel content.
    EXPECT_EQ(y, 32u);
    UScrollPane::Dispose(&pane);
}

TEST(UPopupMenuButtonView, PressOpensAndASecondPressCloses) {
    Host host;
    SView* v = NewChoiceButton(host);
    // The point (20, 30) lies inside kRect, which spans 10 to 130 across and 20 to 40 down.
    SInputEvent down = Mouse(kEventMouseDown, 20, 30);
    UView::MouseDown(v, &down);
    EXPECT_TRUE(v->classFlags & kViewFlagPressed);
    host.invalidated.clear();
    UView::MouseDown(v, &down);
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);
    EXPECT_FALSE(UMenu::IsOpen(MenuOf(v)));
    EXPECT_FALSE(host.invalidated.empty());
    EXPECT_TRUE(host.messages.empty());

    // A press marked kModDismissedPopups must leave the button up, unlike the plain press at the
    // same point that opened it.
    SInputEvent closing = Mouse(kEventMouseDown, 20, 30, 1, kModDismissedPopups);
    UView::MouseDown(v, &closing);
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);
    UView::SetEnabled(v, false);
    // The event that opened the menu before has no effect on a disabled button.
    UView::MouseDown(v, &down);
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);
    UView::DisposeView(&v);
}

TEST(UPopupMenuButtonView, DisablingAPressedButtonClosesAndDims) {
    Host host;
    SView* v = NewChoiceButton(host);
    SInputEvent down = Mouse(kEventMouseDown, 20, 30);
    UView::MouseDown(v, &down);
    ASSERT_TRUE(v->classFlags & kViewFlagPressed);
    // Disabling has to end the press as well as dim the button; enabling later removes the
    // dimming.
    UView::SetEnabled(v, false);
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);
    EXPECT_TRUE(v->classFlags & kViewFlagDimmed);
    UView::SetEnabled(v, true);
    EXPECT_FALSE(v->classFlags & kViewFlagDimmed);
    UView::DisposeView(&v);
}

TEST(UPopupMenuButtonView, ACancelSendsNothingAndKeepsTheChangedBit) {
    Host host;
    SView* v = NewChoiceButton(host);
    SInputEvent down = Mouse(kEventMouseDown, 20, 30);
    UView::MouseDown(v, &down);
    // A click outside closes the menu with no choice, so the button comes up without a message or
    // the changed bit.
    UMenu::HandleClickOutside(MenuOf(v));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(v->state & kViewChanged);
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);

    UView::MouseDown(v, &down);
    // The modifiers given with the choice travel on into the message, and choosing also releases
    // the button.
    UMenu::ChooseItem(MenuOf(v), 2, kModShift);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);
    EXPECT_EQ(host.messages[0].modifiers, kModShift);
    EXPECT_EQ(host.messages[0].senderId, v->viewId);
    EXPECT_EQ(host.messages[0].context, 0u);
    // The choice just made set the bit. It is cleared so that the click outside, which comes when
    // the menu is already closed, can be seen not to set it again.
    v->state &= u16(~kViewChanged);
    UMenu::HandleClickOutside(MenuOf(v));
    EXPECT_FALSE(v->state & kViewChanged);
    UView::DisposeView(&v);
}

TEST(UPopupMenuButtonView, CreatorDimsADisabledButton) {
    Host host;
    SView* v = UView::NewPopupMenuButton(host.view(), &kRect, kViewOptVisible | kViewOptDisabled, 1, 0);
    // The dimming must come from the creator itself, as no later SetEnabled call is made.
    EXPECT_TRUE(v->classFlags & kViewFlagDimmed);
    UView::DisposeView(&v);
}

TEST(UPopupMenuButtonView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    // Neither the creator nor InitFromData runs, so there is no menu when the view is disposed.
    SView* v = UView::BeginView(sizeof(SPopupMenuButtonView), nullptr, &kRect, 0, 0);
    v->viewClass = UPopupMenuButtonView::GetClass();
    UView::DisposeView(&v);
    static const SViewClass copy =
        UView::MakeClass(*UPopupMenuButtonView::GetClass(), FourCC("xPMN"), sizeof(SPopupMenuButtonView) + 8);
    Host host;
    SView* w = UView::NewPopupMenuButton(host.view(), &kRect, kViewOptVisible, 1, 0);
    w->viewClass = &copy;
    // The font call and the added item go through a view of the copied class, so its disposal has
    // to release what they allocate too.
    UView::SetFont(w, 3, true);
    UMenu::AppendItemText(MenuOf(w), 0, reinterpret_cast<const u8*>("A"), 1, 0, 0, 0);
    UView::DisposeView(&w);
    EXPECT_EQ(LiveBlocks(), before);
}
