// The test layout with every layout-readable class, read under a detached container: each view
// gets its class and the fields its class items wrote.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/UResource.h"
#include "core/UWire.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/UCheckBoxView.h"
#include "ui/view/classes/UColorButtonView.h"
#include "ui/view/classes/UFontButtonView.h"
#include "ui/view/classes/UIconButtonView.h"
#include "ui/view/classes/UIconPopupMenuButtonView.h"
#include "ui/view/classes/UIconView.h"
#include "ui/view/classes/UInvisibleButtonView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UProgressBarView.h"
#include "ui/view/classes/USliderView.h"
#include "ui/view/classes/USplitterView.h"
#include "ui/view/classes/UStandardIconView.h"
#include "ui/menus/UMenu.h"
#include "ui/view/classes/UViewClasses.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"
#include "support/UiTestSupport.h"

using namespace ZqwViewTest;

namespace {

using Bytes = std::vector<u8>;

// Both tests build a whole view tree from the one 'clas' layout record, with no parent and no
// window, and then look views up by id to compare their fields with what the record holds.
// ClassesLayout copies the record out and leaves no resource container set, so the first test
// covers what the layout alone supplies, while the second sets the container again for menus and
// icons. The standard classes are registered before each build, and SBuilt owns the finished tree.
Bytes ClassesLayout() {
    const Bytes& all = ZqwUiTest::LayoutFixtures();
    UResource::SetContainer(all.data(), u32(all.size()));
    u32 size = 0;
    const auto* p = static_cast<const u8*>(UResource::Get(UView::kLayoutType, FourCC("clas"), &size));
    Bytes b(p, p + size);
    UResource::SetContainer(nullptr, 0);
    return b;
}

// Disposes of the tree at the end of the scope, also when a failed ASSERT leaves the test early.
// Find takes exactly four characters plus the terminator, so an id of another length does not
// compile, and it gives null if the root's class has no lookup.
struct SBuilt {
    SView* root = nullptr;
    ~SBuilt() { UView::DisposeView(&root); }
    SView* Find(const char (&id)[5]) {
        return root->viewClass->FindChildById ? root->viewClass->FindChildById(root, FourCC(id)) : nullptr;
    }
};

}  // namespace

TEST(ViewClassesLayout, EveryClassReadsItsClassItems) {
    UViewClasses::RegisterStandard();
    const Bytes b = ClassesLayout();
    // Guards the read at offset 28 and the step past the 48-byte header below.
    ASSERT_GT(b.size(), 48u);
    // The view records follow the header and a block whose length is stored at offset 28, rounded
    // up to a multiple of four. A length of 5 gives 53, so the records start at 56; a length of 4
    // gives 52, which stays.
    const u32 first = (48 + UWire::GetU32(b.data() + 28) + 3) & ~3u;
    SBuilt built;
    u32 used = 0;
    built.root = UView::BuildViewFromRecord(nullptr, b.data() + first, u32(b.size() - first), 0, nullptr, nullptr, 0, &used);
    ASSERT_NE(built.root, nullptr);
    u8 text[64];

    SView* butn = built.Find("butn");
    ASSERT_NE(butn, nullptr);
    EXPECT_EQ(UView::GetClassCode(butn), FourCC("BUTN"));
    EXPECT_EQ(UView::GetText(butn, text, sizeof text), 4u);
    EXPECT_EQ(butn->classFlags & kViewFlagAlternate, kViewFlagAlternate);

    SView* togl = built.Find("togl");
    ASSERT_NE(togl, nullptr);
    EXPECT_EQ(UView::GetIconButtonStyle(togl), 0x40u);
    EXPECT_EQ(reinterpret_cast<SIconButtonView*>(togl)->icon, 131u);

    SView* invb = built.Find("invb");
    ASSERT_NE(invb, nullptr);
    EXPECT_EQ(reinterpret_cast<SInvisibleButtonView*>(invb)->options, 7u);

    // 2 is the mixed state, 1 checked and 0 unchecked.
    EXPECT_EQ(UView::GetCheckBoxState(built.Find("tikb")), 2u);
    EXPECT_EQ(UView::GetCheckBoxState(built.Find("rad1")), 1u);
    EXPECT_EQ(built.Find("rad2")->classFlags & kViewFlagAlternate, kViewFlagAlternate);

    SView* kolr = built.Find("kolr");
    ASSERT_NE(kolr, nullptr);
    EXPECT_EQ(UView::GetClassCode(kolr), UColorButtonView::kCode);
    EXPECT_EQ(reinterpret_cast<SColorButtonView*>(kolr)->color, UColor::Make(255, 128, 0));
    EXPECT_EQ(kolr->command, 211u);
    EXPECT_EQ(UView::GetClassCode(built.Find("fntc")), UFontButtonView::kCode);
    EXPECT_EQ(UView::GetFont(built.Find("fntc")), 0u);

    SView* sldr = built.Find("sldr");
    ASSERT_NE(sldr, nullptr);
    EXPECT_EQ(UView::GetClassCode(sldr), USliderView::kCode);
    // The slider drag test on the X server works out its thumb position from the same 20 of 100,
    // so a change to the layout affects both.
    EXPECT_EQ(reinterpret_cast<SSliderView*>(sldr)->value, 20u);
    EXPECT_EQ(reinterpret_cast<SSliderView*>(sldr)->maximum, 100u);

    // Casting a null view keeps it null, so the check after the cast still catches a missing id.
    auto* sprz = reinterpret_cast<SSplitterView*>(built.Find("sprz"));
    ASSERT_NE(sprz, nullptr);
    EXPECT_EQ(sprz->flags, kSplitterFrame | kSplitterCollapse2);
    // The sides hold pointers to the very views in the tree, so they are compared with what the id
    // lookup finds.
    EXPECT_EQ(sprz->side1[0], built.Find("uppr"));
    EXPECT_EQ(sprz->side2[0], built.Find("lowr"));
    EXPECT_EQ(sprz->min1, 30);
    EXPECT_EQ(sprz->max2, 32767);

    auto* prgs = reinterpret_cast<SProgressBarView*>(built.Find("prgs"));
    ASSERT_NE(prgs, nullptr);
    // The progress bar's pixel test takes 25 of 100 as its starting value too.
    EXPECT_EQ(prgs->value, 25u);
    EXPECT_EQ(prgs->maximum, 100u);
}

TEST(ViewClassesLayout, PopupButtonsAndIconsReadTheirClassItems) {
    UViewClasses::RegisterStandard();
    // This has to come before the container is set below, because ClassesLayout ends by setting
    // the container to null.
    const Bytes b = ClassesLayout();
    const Bytes& all = ZqwUiTest::LayoutFixtures();
    UResource::SetContainer(all.data(), u32(all.size()));
    const u32 first = (48 + UWire::GetU32(b.data() + 28) + 3) & ~3u;
    SBuilt built;
    u32 used = 0;
    built.root = UView::BuildViewFromRecord(nullptr, b.data() + first, u32(b.size() - first), 0, nullptr, nullptr, 0, &used);
    ASSERT_NE(built.root, nullptr);

    SView* chos = built.Find("chos");
    ASSERT_NE(chos, nullptr);
    EXPECT_EQ(UView::GetClassCode(chos), FourCC("BPMN"));
    SMenu* choices = reinterpret_cast<SPopupMenuButtonView*>(chos)->menu;
    EXPECT_EQ(UMenu::GetFlags(choices), 2u);
    EXPECT_EQ(UMenu::GetItemCount(choices), 4u);
    // Items are counted from zero, so this is the second of the four.
    EXPECT_FALSE(UMenu::IsItemEnabled(choices, 1));

    // This button still gets a menu, holding a single disabled item. The count is asserted first
    // because the next line reads item 0.
    SMenu* missing = reinterpret_cast<SPopupMenuButtonView*>(built.Find("nomn"))->menu;
    ASSERT_EQ(UMenu::GetItemCount(missing), 1u);
    EXPECT_FALSE(UMenu::IsItemEnabled(missing, 0));

    auto* ipmn = reinterpret_cast<SIconPopupMenuButtonView*>(built.Find("ipmn"));
    ASSERT_NE(ipmn, nullptr);
    EXPECT_EQ(ipmn->icon, 73u);
    EXPECT_EQ(ipmn->style, 0x220u);
    EXPECT_EQ(UMenu::GetItemCount(ipmn->menu), 2u);
    u8 text[16];
    EXPECT_EQ(UView::GetText(&ipmn->header, text, sizeof text), 7u);   // "Actions"

    // The view is built even though it has no icon data; 'ikon' below is the case where the data
    // is found.
    EXPECT_EQ(reinterpret_cast<SIconView*>(built.Find("ikmx"))->data, nullptr);
    auto* ikon = reinterpret_cast<SIconView*>(built.Find("ikon"));
    EXPECT_NE(ikon->data, nullptr);
    EXPECT_EQ(ikon->flags, 0x30u);
    EXPECT_EQ(reinterpret_cast<SStandardIconView*>(built.Find("sikn"))->picture, 78u);
    // Disposed of by hand so that the views go while the container is still set; the destructor of
    // built runs only after the container is removed.
    UView::DisposeView(&built.root);
    UResource::SetContainer(nullptr, 0);
}
