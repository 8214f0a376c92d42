/*
 * Checks check boxes alone and linked into radio rings: how a click moves the state, which message
 * goes out, what is repainted and how class data is read. Events go straight to the view's mouse
 * handlers, and the results are read from the host's records and the view's state. Ring members
 * find each other through their nextRadio links, so picking one clears the others by following
 * those links. The ring tests put the members in a container and dispose that container last.
 */
#include "ui/view/classes/UCheckBoxView.h"

#include "platform/UWindowInput.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

const SRect kRect = {10, 10, 110, 30};

// A whole gesture at a fixed point. The handlers are called directly, so the point need not lie
// inside the view: the ring member at y 40 to 58 is clicked with y = 15 too. Ending with a leave
// means the next click starts with the mouse away from the view.
void Click(SView* v) {
    SInputEvent e = Mouse(kEventMouseDown, 15, 15, 1, 0);
    UView::MouseEnter(v, &e);
    UView::MouseDown(v, &e);
    UView::MouseUp(v, &e);
    UView::MouseLeave(v, &e);
}

}  // namespace

TEST(UCheckBoxView, MixedUncheckedChecked) {
    Host host;
    // Starts in state 2, mixed. The clicks then give 0, 1 and 0, so mixed goes to unchecked first
    // and does not come back by clicking.
    SView* v = UView::NewCheckBox(host.view(), &kRect, kViewOptVisible, 5, nullptr, 2, 0);
    const u32 expect[] = {0, 1, 0};
    for (u32 want : expect) {
        host.messages.clear();
        Click(v);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].code, 3u);
        // Here word7 carries the new state, where a push button puts the mouse button.
        EXPECT_EQ(host.messages[0].word7, want);
        EXPECT_EQ(UView::GetCheckBoxState(v), want);
        EXPECT_TRUE(v->state & kViewChanged);
    }
    UView::DisposeView(&v);
}

TEST(UCheckBoxView, PressAndReleaseRepaintOnlyTheBox) {
    Host host;
    SView* v = UView::NewCheckBox(host.view(), &kRect, kViewOptVisible, 5, nullptr, 0, 0);
    SRect box;
    UCheckBoxView::GetBoxRect(v, &box);
    EXPECT_EQ(box.right - box.left, 14);
    host.invalidated.clear();
    SInputEvent e = Mouse(kEventMouseDown, 15, 15);
    // The mouse-over bit is set directly instead of through MouseEnter, so the rectangles counted
    // below come from the press and the release alone.
    v->state |= kViewMouseOver;
    UView::MouseDown(v, &e);
    EXPECT_EQ(UViewPress::LastElementState(), kElementBoxPressed);
    UView::MouseUp(v, &e);
    EXPECT_EQ(UViewPress::LastElementState(), kElementBoxReleased);
    ASSERT_EQ(host.invalidated.size(), 2u);
    for (const SRect& r : host.invalidated) EXPECT_TRUE(SameRect(r, box));
    UView::DisposeView(&v);
}

TEST(UCheckBoxView, ReleasedAwayFromTheViewChangesNothing) {
    Host host;
    SView* v = UView::NewCheckBox(host.view(), &kRect, kViewOptVisible, 5, nullptr, 0, 0);
    SInputEvent e = Mouse(kEventMouseDown, 15, 15);
    UView::MouseEnter(v, &e);
    UView::MouseDown(v, &e);
    UView::MouseLeave(v, &e);
    EXPECT_EQ(UViewPress::LastElementState(), kElementBoxLeft);
    // The mouse is no longer over the view, so this release ends the press without a toggle or a
    // message.
    UView::MouseUp(v, &e);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(UView::GetCheckBoxState(v), 0u);
    UView::DisposeView(&v);
}


TEST(UCheckBoxView, RadioRingChecksOneAndSilencesTheChecked) {
    Host host;
    const SRect all = {0, 0, 200, 200};
    SContainerView* box = UContainerView::New(host.view(), &all, kViewOptVisible);
    std::vector<SView*> m;
    for (i32 i = 0; i < 3; ++i) {
        const SRect r = {0, i * 20, 100, i * 20 + 18};
        m.push_back(UView::NewCheckBox(&box->header, &r, kViewOptVisible, 20 + u32(i), nullptr, i == 0, 0));
        // The flag is not what makes the ring work: the broken-ring test below leaves it off and a
        // click still clears the other member.
        m.back()->classFlags |= kViewFlagAlternate;
    }
    UView::LinkRadioRing(m.data(), 3);
    Click(m[0]);   // the checked member: silent
    EXPECT_TRUE(host.messages.empty());
    // The order matters. Member 0 starts checked and a checked member stays silent, so picking it
    // first would fail the one-message check; in this order each pick lands on an unchecked
    // member.
    for (u32 pick : {2u, 1u, 0u}) {
        host.messages.clear();
        Click(m[pick]);
        ASSERT_EQ(host.messages.size(), 1u) << pick;
        EXPECT_EQ(host.messages[0].command, 20 + pick);
        // A radio pick sends 0 although the picked member's state becomes 1, unlike the plain
        // check box, which sends its new state.
        EXPECT_EQ(host.messages[0].word7, 0u);
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(UView::GetCheckBoxState(m[i]), i == pick ? 1u : 0u) << pick << i;
    }
    // A disposed member leaves its ring; the rest still work.
    UView::DisposeView(&m[1]);
    host.messages.clear();
    // Member 0 was the last one picked, so this click shows that clearing still reaches it past
    // the place member 1 left.
    Click(m[2]);
    EXPECT_EQ(UView::GetCheckBoxState(m[0]), 0u);
    EXPECT_EQ(UView::GetCheckBoxState(m[2]), 1u);
    EXPECT_EQ(reinterpret_cast<SCheckBoxView*>(m[2])->nextRadio, m[0]);
    EXPECT_EQ(reinterpret_cast<SCheckBoxView*>(m[0])->nextRadio, m[2]);
    SView* b = &box->header;
    UView::DisposeView(&b);
}

TEST(UCheckBoxView, ABrokenRingCannotLoop) {
    Host host;
    const SRect all = {0, 0, 200, 200};
    SContainerView* box = UContainerView::New(host.view(), &all, kViewOptVisible);
    std::vector<SView*> m;
    for (i32 i = 0; i < 3; ++i) {
        const SRect r = {0, i * 20, 100, i * 20 + 18};
        m.push_back(UView::NewCheckBox(&box->header, &r, kViewOptVisible, 1, nullptr, 0, 0));
    }
    // 0 -> 1 -> 2 -> 1: the walk from 0 never comes back to 0.
    reinterpret_cast<SCheckBoxView*>(m[0])->nextRadio = m[1];
    reinterpret_cast<SCheckBoxView*>(m[1])->nextRadio = m[2];
    reinterpret_cast<SCheckBoxView*>(m[2])->nextRadio = m[1];
    // Checked beforehand so that the walk has something to clear. A walk that stopped only on
    // returning to its start would go round 1 and 2 for good and hang the test.
    UView::SetCheckBoxState(m[1], 1);
    Click(m[0]);
    EXPECT_EQ(UView::GetCheckBoxState(m[0]), 1u);
    EXPECT_EQ(UView::GetCheckBoxState(m[1]), 0u);
    SView* b = &box->header;
    UView::DisposeView(&b);
}

TEST(UCheckBoxView, SetStateOnOtherClassesRaises) {
    Host host;
    SView* b = UView::NewButton(host.view(), &kRect, kViewOptVisible, 1, nullptr, 0);
    EXPECT_EQ(ErrorOf([&] { UView::SetCheckBoxState(b, 1); }), 0x10017u);
    UView::DisposeView(&b);
}

TEST(UCheckBoxView, SetStateValues) {
    Host host;
    SView* v = UView::NewCheckBox(host.view(), &kRect, kViewOptVisible, 5, nullptr, 0, 0);
    // The rows run in order on one view, so changed depends on the row before: 7 is stored as 1,
    // which is already the state, and the second 0 follows a 0.
    const struct { u32 in, out; bool changed; } table[] = {{1, 1, true}, {7, 1, false}, {2, 2, true}, {0, 0, true}, {0, 0, false}};
    for (const auto& r : table) {
        EXPECT_EQ(UView::SetCheckBoxState(v, r.in), r.changed) << r.in;
        EXPECT_EQ(UView::GetCheckBoxState(v), r.out) << r.in;
    }
    UView::DisposeView(&v);
}

TEST(UCheckBoxView, ClassDataAtEveryLength) {
    UView::RegisterCheckBox();
    const u8 data[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3, 1, 'A'};
    for (u32 n = 0; n <= sizeof data; ++n) {
        ReadView read(sizeof(SCheckBoxView), UView::GetClassByCode(FourCC("TIKB")), kRect, data, n);
        SView* v = read.v;
        const bool whole = n == sizeof data;
        // One byte short, the flag byte 0x3 is already present, yet neither flag is set; the
        // record counts only when its title is complete.
        EXPECT_EQ(v->classFlags & (kViewFlagAlternate | kViewFlagChecked), whole ? 0x28 : 0) << n;
        u8 t[4];
        EXPECT_EQ(UView::GetText(v, t, 4), whole ? 1u : 0u);
        UView::DisposeView(&v);
    }
}
