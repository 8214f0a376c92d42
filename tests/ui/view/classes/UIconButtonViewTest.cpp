/*
 * Plays short strings of mouse steps on icon buttons and compares the codes sent and the pressed
 * flag left behind. The style word decides both: a plain button reports on release, while styles
 * 0x40 and 0x80 report on the press and stay down. Other tests cover the setters, the class data
 * and the drawing, where style bit 0x20 changes how the icon word is read. The drawing test
 * compares pixels with an expected image it composes itself, and needs the resource container set
 * for as long as it runs.
 */
#include "ui/view/classes/UIconButtonView.h"

#include <fstream>
#include <iterator>

#include "core/UResource.h"
#include "graphics/UIconFile.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/view/classes/UIconPopupMenuButtonView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"
#include "support/UiTestSupport.h"

using namespace ZqwViewTest;

namespace {

const SRect kRect = {0, 0, 32, 32};

// One letter is one call: d down, u up, e enter, l leave. Each uses the same point, 5, 5, inside
// the button, so the view learns that the pointer left from MouseLeave and not from the position.
void Step(SView* v, char s, u32 mods = 0) {
    SInputEvent e = Mouse(kEventMouseDown, 5, 5, 1, mods);
    if (s == 'd') UView::MouseDown(v, &e);
    if (s == 'u') UView::MouseUp(v, &e);
    if (s == 'e') UView::MouseEnter(v, &e);
    if (s == 'l') UView::MouseLeave(v, &e);
}

// Returns only the codes sent by these steps, as older messages are dropped first. The view's own
// state is kept, so a second call goes on from where the first stopped.
std::vector<u32> Play(Host& host, SView* v, const char* steps) {
    host.messages.clear();
    for (const char* s = steps; *s; ++s) Step(v, *s);
    std::vector<u32> words;
    for (const SViewMessage& m : host.messages) words.push_back(m.code);
    return words;
}

}  // namespace

// style, steps, expected codes, pressed afterwards
TEST(UIconButtonView, StylesTable) {
    // Style 0 sends its code on release, and only inside: "edlu" sends nothing, "edleu" comes back
    // in time and sends 1. Style 0x40 toggles on each press, so "edued" sends twice and ends up
    // released. Style 0x80 goes down once, and a second press in "edudu" sends nothing more.
    struct Row {
        u32 style;
        const char* steps;
        std::vector<u32> codes;
        bool pressed;
    } table[] = {
        {0, "edu", {1}, false},         {0, "edlu", {}, false},       {0, "edleu", {1}, false},
        {0x40, "edu", {1}, true},       {0x40, "edued", {1, 1}, false}, {0x40, "edlu", {1}, true},
        {0x80, "ed", {1}, true},        {0x80, "edudu", {1}, true},   {0x80, "edlu", {1}, true},
    };
    for (const Row& r : table) {
        Host host;
        SView* v = UView::NewIconButton(host.view(), &kRect, kViewOptVisible, 7, nullptr, 130, r.style, 0);
        EXPECT_EQ(Play(host, v, r.steps), r.codes) << r.style << " " << r.steps;
        EXPECT_EQ(bool(v->classFlags & kViewFlagPressed), r.pressed) << r.style << " " << r.steps;
        UView::DisposeView(&v);
    }
}

// The modifier does not alter the code of an icon button; the owner tells the click apart by the
// modifiers alone. word5 carries the mouse button, here 1.
TEST(UIconButtonView, OptionClickIsCodeOneWithTheModifiers) {
    Host host;
    SView* v = UView::NewIconButton(host.view(), &kRect, kViewOptVisible, 7, nullptr, 130, 0, 0);
    Step(v, 'e');
    Step(v, 'd', kModAlt);
    Step(v, 'u', kModAlt);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].code, 1u);
    EXPECT_EQ(host.messages[0].modifiers & kModAlt, kModAlt);
    EXPECT_EQ(host.messages[0].word5, 1u);
    UView::DisposeView(&v);
}

// The user cannot bring a sticky button up, so the owner does it. The setter returns whether the
// flag changed, which makes the second release false.
TEST(UIconButtonView, StickyStaysUntilTheOwnerReleases) {
    Host host;
    SView* v = UView::NewIconButton(host.view(), &kRect, kViewOptVisible, 7, nullptr, 130, 0x80, 0);
    Play(host, v, "edu");
    EXPECT_TRUE(v->classFlags & kViewFlagPressed);
    EXPECT_TRUE(UView::SetIconButtonPressed(v, false));
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);
    EXPECT_FALSE(UView::SetIconButtonPressed(v, false));
    UView::DisposeView(&v);
}

TEST(UIconButtonView, DisablingKeepsAToggledPress) {
    for (u32 style : {0u, 0x40u}) {
        Host host;
        SView* v = UView::NewIconButton(host.view(), &kRect, kViewOptVisible, 7, nullptr, 130, style, 0);
        // Style 0 is left with the button still held, as a release would end its press anyway;
        // style 0x40 has been released and is latched.
        Play(host, v, style ? "edu" : "ed");
        UView::SetEnabled(v, false);
        // Disabling drops a press that is only being held, but keeps one that is the button's
        // lasting state.
        EXPECT_EQ(bool(v->classFlags & kViewFlagPressed), style == 0x40) << style;
        EXPECT_TRUE(v->classFlags & kViewFlagDimmed);
        UView::DisposeView(&v);
    }
}

// The first half passes an ordinary button, which each of these calls must refuse by its class.
// The second half follows the style word and the returned values on a real icon button.
TEST(UIconButtonView, SettersTakeIconButtonsOnly) {
    Host host;
    SView* b = UView::NewButton(host.view(), &kRect, kViewOptVisible, 1, nullptr, 0);
    EXPECT_EQ(ErrorOf([&] { UView::SetIconButtonColor(b, 0); }), 0x10017u);
    EXPECT_EQ(ErrorOf([&] { UView::SetIconButtonIcon(b, 1); }), 0x10017u);
    EXPECT_EQ(ErrorOf([&] { UView::SetIconButtonStyle(b, 1); }), 0x10017u);
    EXPECT_EQ(ErrorOf([&] { UView::GetIconButtonStyle(b); }), 0x10017u);
    EXPECT_EQ(ErrorOf([&] { UView::SetIconButtonPressed(b, true); }), 0x10017u);
    UView::DisposeView(&b);
    Host h2;
    SView* v = UView::NewIconButton(h2.view(), &kRect, kViewOptVisible, 7, nullptr, 130, 0, 0);
    // Setting a colour turns style bit 0x20 on, and setting an icon turns it off again: 0, 0x20,
    // 0. The same colour a second time changes nothing and returns false.
    EXPECT_TRUE(UView::SetIconButtonColor(v, 0x11223300));
    EXPECT_EQ(UView::GetIconButtonStyle(v), 0x20u);
    EXPECT_FALSE(UView::SetIconButtonColor(v, 0x11223300));
    EXPECT_TRUE(UView::SetIconButtonIcon(v, 130));
    EXPECT_EQ(UView::GetIconButtonStyle(v), 0u);
    EXPECT_FALSE(UView::SetIconButtonPressed(v, true));   // plain style
    UView::DisposeView(&v);
}

// Bytes 0 to 3 are the icon 130, bytes 4 to 7 the style 0x40, and byte 19 the title length 2
// before "OK". The data is taken whole or not at all: with 21 of the 22 bytes the icon and the
// style both stay 0.
TEST(UIconButtonView, ClassDataAtEveryLength) {
    const u8 data[] = {0, 0, 0, 130, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 'O', 'K'};
    UView::RegisterIconButton();
    ASSERT_EQ(UView::GetClassByCode(FourCC("IBTN")), UIconButtonView::GetClass());
    for (u32 n = 0; n <= sizeof data; ++n) {
        ReadView read(sizeof(SIconButtonView), UIconButtonView::GetClass(), kRect, data, n);
        SView* v = read.v;
        const bool whole = n == sizeof data;
        EXPECT_EQ(reinterpret_cast<SIconButtonView*>(v)->icon, whole ? 130u : 0u) << n;
        EXPECT_EQ(UView::GetIconButtonStyle(v), whole ? 0x40u : 0u) << n;
        UView::DisposeView(&v);
    }
}

// Style 0x20 means the icon word is a theme picture number, in the icon buttons as in the themed
// drawing; without it the word is an IKON id. Each button draws as its bevel alone with the
// picture or the icon drawn over it in the layout's icon rect.
TEST(UIconButtonView, StyleBitTwentyReadsAsAThemePicture) {
    const std::vector<u8>& fixtures = ZqwUiTest::LayoutFixtures();
    // The container is set for the whole program, not for one view, so it must be taken away again
    // at the end or later tests would find these resources.
    UResource::SetContainer(fixtures.data(), u32(fixtures.size()));
    const u32 smil = FourCC("smil");
    // The pop-up rows carry 0x200 besides the bit under test, so 0x220 is a picture and 0x200 an
    // icon.
    struct Row {
        const char* name;
        bool popup;
        u32 icon, style;
        bool picture;
    } rows[] = {
        {"IBTN picture", false, 73, 0x20, true},
        {"IBTN icon", false, smil, 0, false},
        {"IPMN picture", true, 73, 0x220, true},
        {"IPMN icon", true, smil, 0x200, false},
    };
    const SRect r = {0, 0, 40, 40};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Host host;
        auto make = [&](u32 icon, u32 style) {
            return row.popup ? UView::NewIconPopupMenuButton(host.view(), &r, kViewOptVisible, 1, nullptr, icon, style, 0)
                             : UView::NewIconButton(host.view(), &r, kViewOptVisible, 1, nullptr, icon, style, 0);
        };
        SView* v = make(row.icon, row.style);
        // The same style with icon 0 draws the bevel alone and serves as the background of the
        // expected image.
        SView* bare = make(0, row.style);
        SImagePort* got = UImage::New(40, 40);
        SImagePort* want = UImage::New(40, 40);
        UView::Draw(v, got, &r, 0);
        UView::Draw(bare, want, &r, 0);
        // Counted before the picture is added to want; afterwards the two images should be equal
        // and the count would be 0.
        u32 bevelOnly = 0;
        for (i32 y = 0; y < 40; ++y)
            for (i32 x = 0; x < 40; ++x) bevelOnly += UImage::GetPixel(got, x, y) != UImage::GetPixel(want, x, y);
        SThemeIconButtonInfo info = {};
        info.icon = row.icon;
        info.style = row.style;
        SRect bevel, title, iconRect;
        // The expected picture goes where the shared layout puts it for this icon and style, so
        // the test holds no coordinates of its own.
        UThemeDraw::LayoutIconButton(&r, &info, &bevel, &title, &iconRect);
        if (row.picture) {
            UThemeDraw::DrawPicture(row.icon, want, &iconRect, 0x100030, 0, 0);
        } else {
            u32 size = 0;
            const void* data = UResource::Get(FourCC("IKON"), row.icon, &size);
            UIconFile::Draw(data, size, -1, want, &iconRect, 0x100030, 0, 0);
        }
        u32 differ = 0;
        for (i32 y = 0; y < 40; ++y)
            for (i32 x = 0; x < 40; ++x) differ += UImage::GetPixel(got, x, y) != UImage::GetPixel(want, x, y);
        // Guards the comparison below: if the button drew no picture and the expected drawing
        // failed too, the images would still be equal.
        EXPECT_GT(bevelOnly, 20u);   // something was drawn over the bevel
        EXPECT_EQ(differ, 0u);
        UImage::Dispose(&got);
        UImage::Dispose(&want);
        UView::DisposeView(&v);
        UView::DisposeView(&bare);
    }
    UResource::SetContainer(nullptr, 0);
}
