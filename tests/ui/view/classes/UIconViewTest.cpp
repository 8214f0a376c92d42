// The icon view: the resource looked up once, a missing id drawn as the grey "icon missing" box,
// the best entry placed by the drawing flags.
#include "ui/view/classes/UIconView.h"

#include <fstream>
#include <iterator>

#include "core/UResource.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "graphics/UIconFile.h"
#include "graphics/UImage.h"
#include "ui/view/ViewTestSupport.h"
#include "support/UiTestSupport.h"

using namespace ZqwViewTest;

namespace {

// Left, top, right, bottom: a view 100 wide and 40 high at the origin.
const SRect kRect = {0, 0, 100, 40};

// Owns an image filled with (1, 2, 3), a colour the tests treat as untouched: a pixel that still
// has it counts as not drawn on.
struct Port {
    SImagePort* p;
    Port(i32 w, i32 h) : p(UImage::New(w, h)) { UImage::FillAll(p, UColor::Make(1, 2, 3)); }
    ~Port() { UImage::Dispose(&p); }
    SColor At(i32 x, i32 y) const { return UImage::GetPixel(p, x, y); }
};

// The cast relies on the SView header lying at the very start of SIconView.
SIconView* Fields(SView* v) { return reinterpret_cast<SIconView*>(v); }

}  // namespace

TEST(UIconView, ClassDataAtEveryLength) {
    ZqwUiTest::LayoutContainer container;
    UView::RegisterIconView();
    ASSERT_EQ(UView::GetClassByCode(FourCC("IKON")), UIconView::GetClass());
    // Four id bytes, then the flags high byte first, so 0, 0x30 reads as 0x0030. The other ten
    // bytes are zero.
    const u8 data[16] = {'s', 'm', 'i', 'l', 0, 0x30};
    // Only the full 16 bytes are taken. A record of 0 to 15 bytes leaves data, size and flags at
    // zero, even when the id and flags are already complete at 6 bytes.
    for (u32 n = 0; n <= sizeof data; ++n) {
        SCOPED_TRACE(n);
        ReadView read(sizeof(SIconView), UIconView::GetClass(), kRect, data, n);
        SView* v = read.v;
        const bool whole = n == sizeof data;
        EXPECT_EQ(Fields(v)->data != nullptr, whole);
        EXPECT_EQ(Fields(v)->size != 0, whole);
        EXPECT_EQ(Fields(v)->flags, whole ? 0x30u : 0u);
        UView::DisposeView(&v);
    }
}

TEST(UIconView, AMissingIdIsNoError) {
    ZqwUiTest::LayoutContainer container;
    Host host;
    SView* v = UView::NewIconView(host.view(), &kRect, kViewOptVisible, FourCC("none"), 0);
    EXPECT_EQ(Fields(v)->data, nullptr);
    EXPECT_EQ(Fields(v)->size, 0u);
    EXPECT_EQ(Fields(v)->flags, 0x30u);   // flags 0 centre the icon
    UView::DisposeView(&v);
}

TEST(UIconView, OtherLookupErrorsPassOnFromTheCreator) {
    u8 broken[24] = {'%', 'R', 'E', 'Z', 0, 1, 0, 0, 0, 0, 0, 24};
    // The last four of the 24 bytes now say 1000, more than the container holds, so the lookup
    // fails with an error other than a plain missing id.
    UWire::PutU32(broken + 20, 1000);
    UResource::SetContainer(broken, sizeof broken);
    // Counted after SetContainer, so that only blocks left behind by the failed creator can change
    // the number.
    const u32 before = LiveBlocks();
    Host host;
    EXPECT_EQ(ErrorOf([&] { UView::NewIconView(host.view(), &kRect, kViewOptVisible, FourCC("smil"), 0); }), 0x1000Au);
    EXPECT_EQ(LiveBlocks(), before);
    // The array is on the stack, so the container must be let go before the test returns.
    UResource::SetContainer(nullptr, 0);
}

TEST(UIconView, MissingDrawsTheGreyBoxWithItsText) {
    ZqwUiTest::LayoutContainer container;
    Host host;
    // Right and bottom are exclusive: the last column is 109 and the last row 34. The port is
    // larger, so drawing outside the bounds would show.
    const SRect r = {10, 5, 110, 35};
    SView* v = UView::NewIconView(host.view(), &r, kViewOptVisible, FourCC("none"), 0);
    Port port(120, 40);
    UView::Draw(v, port.p, &r, 0);
    const SColor grey = UColor::Make(0xAA, 0xAA, 0xAA), black = UColor::Make(0, 0, 0);
    EXPECT_EQ(port.At(10, 5), black);
    EXPECT_EQ(port.At(109, 34), black);
    EXPECT_EQ(port.At(60, 5), black);
    EXPECT_EQ(port.At(11, 6), grey);
    EXPECT_EQ(port.At(108, 33), grey);
    EXPECT_EQ(port.At(9, 5), UColor::Make(1, 2, 3));   // nothing outside the bounds
    EXPECT_EQ(port.At(110, 20), UColor::Make(1, 2, 3));
    // Only the inside of the black frame is scanned. Each pixel there must be pure black or pure
    // grey, so text with smoothed edges would fail.
    u32 text = 0, other = 0;
    for (i32 y = 6; y < 34; ++y)
        for (i32 x = 11; x < 109; ++x) {
            const SColor c = port.At(x, y);
            if (c == black) ++text;
            else if (c != grey) ++other;
        }
    EXPECT_GT(text, 40u);   // the words, in black
    EXPECT_EQ(other, 0u);
    UView::DisposeView(&v);
}

TEST(UIconView, DrawsTheBestEntryAtItsAlignment) {
    ZqwUiTest::LayoutContainer container;
    u32 size = 0;
    const void* data = UResource::Get(FourCC("IKON"), FourCC("smil"), &size);
    const SRect r = {0, 0, 60, 50};   // larger than every entry
    for (u16 flags : {u16(0), u16(0x30)}) {
        SCOPED_TRACE(flags);
        Host host;
        // Built by hand from a record, because NewIconView turns flags 0 into 0x30 and could not
        // give the top-left case.
        SView* v = UView::BeginView(sizeof(SIconView), host.view(), &r, kViewOptVisible, 0);
        v->viewClass = UIconView::GetClass();
        const u8 record[16] = {'s', 'm', 'i', 'l', u8(flags >> 8), u8(flags)};
        v->viewClass->InitFromData(v, record, sizeof record, 0);
        Port got(60, 50), want(60, 50);
        UView::Draw(v, got.p, &r, 0);
        // The reference is drawn straight from the resource with the same rectangle and flags, so
        // the view must match it pixel for pixel.
        UIconFile::Draw(data, size, -1, want.p, &r, flags, 0, 0);
        u32 differ = 0, drawn = 0;
        for (i32 y = 0; y < 50; ++y)
            for (i32 x = 0; x < 60; ++x) {
                differ += got.At(x, y) != want.At(x, y);
                drawn += got.At(x, y) != UColor::Make(1, 2, 3);
            }
        EXPECT_EQ(differ, 0u);
        // Two untouched ports would also be equal, so some pixel must really have been drawn.
        EXPECT_GT(drawn, 0u);
        // Top-left with 0: the 32-pixel entry starts at the corner; centred with 0x30 it does not.
        const bool cornerTouched = got.At(10, 1) != UColor::Make(1, 2, 3) || got.At(1, 10) != UColor::Make(1, 2, 3);
        // Centred in 60 by 50, a 32-pixel entry starts at (60 - 32) / 2 = 14 and (50 - 32) / 2 =
        // 9, which leaves both probed pixels outside it.
        EXPECT_EQ(cornerTouched, flags == 0);
        UView::DisposeView(&v);
    }
}

TEST(UIconView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    // InitFromData is not called, so disposal meets fields that are still zero.
    SView* v = UView::BeginView(sizeof(SIconView), nullptr, &kRect, 0, 0);
    // Static, because the view keeps a pointer to its class until it is disposed. The copy has
    // another address and code than UIconView::GetClass(), and disposal must work through it all
    // the same.
    static const SViewClass copy = UView::MakeClass(*UIconView::GetClass(), FourCC("xKON"), sizeof(SIconView) + 4);
    v->viewClass = &copy;
    UView::DisposeView(&v);
    EXPECT_EQ(LiveBlocks(), before);
}
