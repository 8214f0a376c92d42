// The standard icon view: built in, reads its picture number, and draws the picture centred with
// its one-colour pictures in theme colour 5.
#include "ui/view/classes/UStandardIconView.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "core/UResource.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/view/ViewTestSupport.h"
#include "support/UiTestSupport.h"

using namespace ZqwViewTest;

namespace {

const SRect kRect = {4, 4, 36, 36};
constexpr u32 kOneColourPicture = 78;   // the fixtures' black-and-white 16 x 12 picture
const SColor kBack = UColor::Make(1, 2, 3);

struct Port {
    SImagePort* p;
    Port() : p(UImage::New(40, 40)) { UImage::FillAll(p, kBack); }
    ~Port() { UImage::Dispose(&p); }
    SColor At(i32 x, i32 y) const { return UImage::GetPixel(p, x, y); }
};

// Theme colour 5 replaced by a colour no picture uses, for as long as the object lives.
struct DistinctTextColour {
    std::vector<u32> table;
    const u32* previous = nullptr;
    u32 previousCount = 0;
    DistinctTextColour() {
        u32 count = 0;
        const u32* now = UThemeDraw::GetColorTable(&count);
        table.assign(now, now + count);
        table[5] = UColor::Make(0x12, 0x9A, 0x34);
        previous = UThemeDraw::ReplaceColorTable(table.data(), count, &previousCount);
    }
    ~DistinctTextColour() { UThemeDraw::ReplaceColorTable(previous, previousCount, &previousCount); }
};

}  // namespace

TEST(UStandardIconView, IsBuiltInAndReadsFourBytes) {
    EXPECT_EQ(UView::GetClassByCode(FourCC("SIKN")), UStandardIconView::GetClass());
    const u8 data[4] = {0, 0, 0, 78};
    for (u32 n = 0; n <= sizeof data; ++n) {
        ReadView read(sizeof(SStandardIconView), UStandardIconView::GetClass(), kRect, data, n);
        SView* v = read.v;
        EXPECT_EQ(reinterpret_cast<SStandardIconView*>(v)->picture, n == 4 ? 78u : 0u) << n;
        UView::DisposeView(&v);
    }
}

// The fifth argument of DrawPicture is the effect colour and the sixth the tint: the view passes
// the theme's text colour as the tint, so a one-colour picture comes out in colour 5. The same
// colour handed as the effect instead leaves the picture black.
TEST(UStandardIconView, AOneColourPictureReadsBackInColourFive) {
    ZqwUiTest::LayoutContainer container;
    DistinctTextColour colour;
    const SColor five = UThemeDraw::GetThemeColor(5);
    Host host;
    SView* v = UView::NewStandardIconView(host.view(), &kRect, kViewOptVisible, kOneColourPicture);
    Port got, swapped;
    UView::Draw(v, got.p, &kRect, 0);
    UThemeDraw::DrawPicture(kOneColourPicture, swapped.p, &kRect, 0x100030, five, 0);
    u32 tinted = 0, black = 0, outside = 0, swappedTinted = 0;
    for (i32 y = 0; y < 40; ++y)
        for (i32 x = 0; x < 40; ++x) {
            const SColor c = got.At(x, y);
            const bool in = x >= kRect.left && x < kRect.right && y >= kRect.top && y < kRect.bottom;
            if (!in && c != kBack) ++outside;
            tinted += c == five;
            black += c == UColor::Make(0, 0, 0);
            swappedTinted += swapped.At(x, y) == five;
        }
    EXPECT_GT(tinted, 30u);
    EXPECT_EQ(black, 0u);
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(swappedTinted, 0u);
    // Centred: the picture's corner at (4 + 8, 4 + 10); its white pixels are left out.
    EXPECT_EQ(got.At(12, 14), five);
    EXPECT_EQ(got.At(27, 25), five);
    EXPECT_EQ(got.At(11, 14), kBack);
    EXPECT_EQ(got.At(14, 15), kBack);
    EXPECT_EQ(got.At(13, 15), five);
    UView::DisposeView(&v);
}
