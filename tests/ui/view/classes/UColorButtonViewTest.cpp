// The colour and font buttons without a window: dimming, pressing, class data, drawing, labels.
#include "ui/view/classes/UColorButtonView.h"

#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/view/classes/UFontButtonView.h"
#include "ui/view/classes/UViewClasses.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"

#include <string>

using namespace ZqwViewTest;

namespace {

const SRect kRect = {0, 0, 40, 24};

// One row gives the activation bits and enabled option for both buttons, with a separate expected
// result for each class. The hidden-window row is the one where they differ.
struct DimCase {
    const char* name;
    u16 activation;
    bool disabled;
    bool colourDimmed;
    bool fontDimmed;
};

TEST(UColorButtonView, OnlyTheEnabledBitDimsTheWellWhileTheFontButtonAlsoNeedsAShownWindow) {
    const DimCase cases[] = {
        {"active", kViewWindowShown | kViewFocused, false, false, false},
        {"shown but inactive", kViewWindowShown, false, false, false},
        {"hidden window", kViewWindowHidden, false, false, true},
        {"disabled", kViewWindowShown | kViewFocused, true, true, true},
    };
    for (const DimCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.activation);
        const u32 options = kViewOptVisible | (c.disabled ? kViewOptDisabled : 0);
        SView* colour = UView::NewColorButton(host.view(), &kRect, options, 5, UColor::Make(1, 2, 3));
        SView* font = UView::NewFontButton(host.view(), &kRect, options, 6);
        // Puts exactly the row's activation bits on both views, so the flags checked below answer
        // to the bits under test.
        UView::SetStateBits(colour, kViewActivation, c.activation);
        UView::SetStateBits(font, kViewActivation, c.activation);
        EXPECT_EQ(bool(colour->classFlags & kViewFlagDimmed), c.colourDimmed);
        EXPECT_EQ(bool(font->classFlags & kViewFlagDimmed), c.fontDimmed);
        UView::DisposeView(&colour);
        UView::DisposeView(&font);
    }
}

TEST(UColorButtonView, DisablingWhilePressedReleasesAndInvalidatesOnlyOnAChange) {
    Host host;
    SView* v = UView::NewColorButton(host.view(), &kRect, kViewOptVisible, 5, 0);
    SInputEvent down = Mouse(kEventMouseDown, 5, 5, 1, 0);
    UView::MouseEnter(v, &down);
    UView::MouseDown(v, &down);
    EXPECT_TRUE(v->classFlags & kViewFlagPressed);
    host.invalidated.clear();
    UView::SetEnabled(v, false);
    EXPECT_EQ(v->classFlags & (kViewFlagPressed | kViewFlagDimmed), kViewFlagDimmed);
    // Releasing and dimming happen together but cost one repaint, not two.
    EXPECT_EQ(host.invalidated.size(), 1u);
    host.invalidated.clear();
    UView::SetStateBits(v, kViewActivation, kViewWindowShown);   // no flag changes: nothing drawn
    EXPECT_TRUE(host.invalidated.empty());
    UView::SetEnabled(v, true);
    EXPECT_EQ(v->classFlags & kViewFlagDimmed, 0);
    // A press that leaves before the release opens nothing and sends nothing.
    UView::MouseDown(v, &down);
    UView::MouseLeave(v, &down);
    UView::MouseUp(v, &down);
    // The chooser opens on a completed click, so a release away from the button must leave this
    // pointer null.
    EXPECT_EQ(reinterpret_cast<SColorButtonView*>(v)->chooser, nullptr);
    EXPECT_TRUE(host.messages.empty());
    UView::DisposeView(&v);
}

TEST(UColorButtonView, ClassDataAtEveryLength) {
    // Bytes 1 to 3 hold red, green and blue. The reader wants 8 bytes before it takes them, so at
    // n = 4 to 7 the colour stays 0 although its bytes are present. The 9s at the end must not
    // affect the result.
    const u8 data[12] = {0x00, 0xFF, 0x80, 0x01, 0, 0, 0, 0, 9, 9, 9, 9};
    for (u32 n = 0; n <= sizeof data; ++n) {
        SCOPED_TRACE(n);
        Host host;
        // The view is put together by hand so that InitFromData can be called directly with a
        // chosen length.
        SView* v = UView::BeginView(sizeof(SColorButtonView), host.view(), &kRect, kViewOptVisible, 0);
        v->viewClass = UColorButtonView::GetClass();
        std::vector<u8> exact(data, data + n);   // exactly n bytes, so a read past them is caught
        UColorButtonView::InitFromData(v, exact.data(), n, 0);
        EXPECT_EQ(reinterpret_cast<SColorButtonView*>(v)->color, n >= 8 ? UColor::Make(0xFF, 0x80, 0x01) : 0u);
        UView::DisposeView(&v);
    }
}

// A colour as the port stores it.
u32 Word(SColor c) {
    // Drawing the colour and reading it back gives the expected value in the port's own pixel
    // form, so the drawing test need not know how a pixel is packed.
    SImagePort* one = UImage::New(1, 1);
    UImage::FillAll(one, c);
    const u32 w = UImage::GetPixel(one, 0, 0);
    UImage::Dispose(&one);
    return w;
}

TEST(UColorButtonView, DrawsTheColourInsideAWhiteFrameAndABlackOneWhenPressed) {
    Host host;
    const SColor tealColor = UColor::Make(0, 128, 128);
    const u32 teal = Word(tealColor), white = Word(UColor::kWhite), black = Word(UColor::kBlack);
    SView* v = UView::NewColorButton(host.view(), &kRect, kViewOptVisible, 5, tealColor);
    SImagePort* port = UImage::New(40, 24);
    for (int pressed = 0; pressed < 2; ++pressed) {
        SCOPED_TRACE(pressed);
        // The grey background differs from teal, white and black, so a pixel the button failed to
        // paint cannot pass by chance.
        UImage::FillAll(port, UColor::Make(7, 7, 7));
        // Replaces all the class flags, so the look depends on the pressed bit alone.
        v->classFlags = pressed ? kViewFlagPressed : 0;
        UView::Draw(v, port, &kRect, 0);
        // The view is 40 by 24 and the colour begins 4 pixels in from the edges, so its last
        // column is 35 and its last row 19. The next pixel out, x = 3 or y = 20, is white in both
        // states. The one after that, x = 2 or y = 21, turns black when pressed.
        EXPECT_EQ(UImage::GetPixel(port, 20, 12), teal);
        EXPECT_EQ(UImage::GetPixel(port, 4, 12), teal);
        EXPECT_EQ(UImage::GetPixel(port, 35, 19), teal);
        EXPECT_EQ(UImage::GetPixel(port, 3, 12), white);
        EXPECT_EQ(UImage::GetPixel(port, 20, 20), white);
        EXPECT_EQ(UImage::GetPixel(port, 2, 12), pressed ? black : white);
        EXPECT_EQ(UImage::GetPixel(port, 20, 21), pressed ? black : white);
    }
    UImage::Dispose(&port);
    UView::DisposeView(&v);
}

std::string Label(SView* v) {
    u8 text[300];
    // GetLabel fills the buffer and returns the length while the arguments are being evaluated,
    // before the string copies from it, so the text needs no terminator.
    return std::string(reinterpret_cast<char*>(text), UFontButtonView::GetLabel(v, text, sizeof text));
}

TEST(UFontButtonView, ShowsNoneOrTheFamilyWithoutItsExtensionAndTheSize) {
    Host host;
    SView* v = UView::NewFontButton(host.view(), &kRect, kViewOptVisible, 6);
    EXPECT_EQ(UView::GetFont(v), 0u);
    EXPECT_EQ(Label(v), "(none)");
    SPString family = {};
    family.len = 11;
    std::memcpy(family.text, "Hollow Tide", 11);
    SFontDesc font = UFontDesc::NewFromFields(&family, nullptr, 12, 0, 0, 0);
    host.invalidated.clear();
    UView::SetFont(v, font, false);
    // The invalidation list was cleared just before, so this counts the repaint caused by SetFont
    // alone.
    EXPECT_EQ(host.invalidated.size(), 1u);
    EXPECT_EQ(Label(v), "Hollow Tide, 12");
    // Changes the font the button holds, without another SetFont. The label follows because it is
    // built from that font when asked for, not stored as text.
    UFontDesc::SetSize(UView::GetFont(v), 15);
    EXPECT_EQ(Label(v), "Hollow Tide, 15");
    u8 small[8];
    // The full label is 15 characters. The whole 8-byte buffer is used for text, with no byte kept
    // for a terminator.
    EXPECT_EQ(UFontButtonView::GetLabel(v, small, sizeof small), 8u);   // cut to the room
    EXPECT_EQ(UFontButtonView::GetLabel(v, small, 0), 0u);
    UFontDesc::Release(&font);
    // The host's view is not a font button, so asking it for a label raises an error instead of
    // returning an empty one.
    EXPECT_EQ(ErrorOf([&] { UFontButtonView::GetLabel(host.view(), small, sizeof small); }), 0x10019u);
    // Counted after the test has released its own font, so the drop below comes from disposing the
    // button.
    const u32 blocks = LiveBlocks();
    UView::DisposeView(&v);   // releases its copy
    EXPECT_LT(LiveBlocks(), blocks);
}

TEST(UColorButtonView, BothAreRegisteredByCode) {
    UViewClasses::RegisterStandard();
    // Rules out a false match in the next check, where two null pointers would also compare equal.
    EXPECT_NE(UView::GetClassByCode(FourCC("KOLR")), nullptr);
    EXPECT_EQ(UView::GetClassByCode(FourCC("KOLR")), UColorButtonView::GetClass());
    EXPECT_EQ(UView::GetClassByCode(FourCC("FNTC")), UFontButtonView::GetClass());
}

}  // namespace
