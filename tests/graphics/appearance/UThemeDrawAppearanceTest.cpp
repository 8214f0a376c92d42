// The element image drawings and the appearance partners, over appearances written by zqw_vumc.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "graphics/UPixmap.h"
#include "graphics/appearance/UInterface.h"
#include "graphics/appearance/UThemeDraw.h"

namespace {

using Bytes = std::vector<u8>;

const Bytes& Fixture(const char* name) {
    static std::map<std::string, Bytes> files;
    Bytes& b = files[name];
    if (b.empty()) {
        std::ifstream in(std::string(ZQW_APPEARANCE_DIR) + "/" + name + ".vum", std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(in), {});
    }
    return b;
}

// Installs a fixture for the test's length; the built-in look again afterwards.
struct Installed {
    const Bytes& data;
    explicit Installed(const char* name) : data(Fixture(name)) {
        UInterface::SetAppearanceData(data.data(), u32(data.size()));
    }
    ~Installed() { UInterface::SetAppearanceData(nullptr, 0); }
    const u8* Record(u32 n) const {
        const u32 section = UWire::GetU32(data.data() + 52);
        return data.data() + section + UWire::GetU32(data.data() + section + 64 + 4 * n);
    }
};

struct Port {
    SImagePort* port;
    Port(i32 w, i32 h, u32 fill = 0xEEEEEE) : port(UImage::New(w, h)) { UImage::FillAll(port, ThemeRgb(fill)); }
    ~Port() { UImage::Dispose(&port); }
    u32 Rgb(i32 x, i32 y) const {
        const SColor c = UPixmap::GetPixelColor(&port->pixmap, x, y);
        return u32(UColor::Red(c)) << 16 | u32(UColor::Green(c)) << 8 | UColor::Blue(c);
    }
};

constexpr u32 kBack = 0xEEEEEE;

}  // namespace

TEST(ThemeElements, NoSectionMeansEveryPartnerAnswersFalse) {
    Port p(40, 40);
    const SRect r = {0, 0, 30, 20};
    SThemeLabelInfo label = {};
    SThemeScrollInfo scroll = {0, 0, 1, 10, 2, 10};
    SScrollBarGeometry g;
    u8 m[4];
    SRect out;
    EXPECT_FALSE(UThemeDraw::TryDrawPushButton(p.port, &r, &label));
    EXPECT_FALSE(UThemeDraw::TryGetCheckBoxRect(&r, &label, &out));
    EXPECT_FALSE(UThemeDraw::TryGetScrollBarGeometry(&r, &scroll, &g));
    EXPECT_FALSE(UThemeDraw::TryGetWindowFrameMargins(0xF, m, m + 1, m + 2, m + 3));
    EXPECT_FALSE(UThemeDraw::TryFillThemeColor(p.port, &r, 2));
    // An installed appearance without element images answers false as well.
    Installed colours("Colors816");
    EXPECT_FALSE(UThemeDraw::TryDrawPushButton(p.port, &r, &label));
    EXPECT_FALSE(UThemeDraw::TryGetCheckBoxRect(&r, &label, &out));
}

TEST(ThemeElements, GetThemeImageIsAViewIntoTheRecord) {
    Installed edges("Edges");
    const u8* record = edges.Record(10);
    SPixmap pm;
    UThemeDraw::GetThemeImage(record, &pm);
    EXPECT_EQ(pm.width, 5);
    EXPECT_EQ(pm.height, 5);
    EXPECT_EQ(pm.depth, 2u);
    EXPECT_EQ(pm.rowBytes, 4u);
    EXPECT_EQ(pm.colorCount, 3u);
    EXPECT_EQ(pm.flags, 0u);
    EXPECT_EQ(pm.pixels, record + 20 + 12);
    EXPECT_EQ(reinterpret_cast<const u8*>(pm.colors), record + 20);
    EXPECT_EQ(UPixmap::GetPixelValue(&pm, 0, 0), 1u);
    EXPECT_EQ(UPixmap::GetPixelValue(&pm, 2, 2), 0u);
}

TEST(ThemeElements, NineSliceEdgeCases) {
    Installed edges("Edges");
    {   // Insets 0: one box of the pixel at (0, 0).
        Port p(30, 20);
        const SRect r = {2, 3, 25, 17};
        UThemeDraw::DrawThemeImage(p.port, &r, edges.Record(9));
        for (const SPoint at : {SPoint{2, 3}, SPoint{24, 16}, SPoint{12, 9}}) EXPECT_EQ(p.Rgb(at.x, at.y), 0xAA0000u);
        EXPECT_EQ(p.Rgb(1, 3), kBack);
        EXPECT_EQ(p.Rgb(25, 16), kBack);
    }
    {   // Keyed: a transparent centre and transparent sample rows and columns leave the port alone.
        Port p(30, 20);
        const SRect r = {0, 0, 20, 14};
        UThemeDraw::DrawThemeImage(p.port, &r, edges.Record(10));
        EXPECT_EQ(p.Rgb(10, 0), 0x102030u);    // top edge, row 0
        EXPECT_EQ(p.Rgb(10, 1), kBack);        // top edge, row 1 sampled transparent
        EXPECT_EQ(p.Rgb(0, 7), 0x102030u);     // left edge, column 0
        EXPECT_EQ(p.Rgb(1, 7), kBack);         // left edge, column 1 transparent
        EXPECT_EQ(p.Rgb(10, 7), kBack);        // centre left untouched
        EXPECT_EQ(p.Rgb(19, 13), 0x102030u);   // bottom-right corner
        EXPECT_EQ(p.Rgb(18, 7), kBack);        // right edge, inner column transparent
    }
    {   // Keyed with an opaque centre pixel: the centre is filled with its palette colour.
        Port p(30, 20);
        const SRect r = {0, 0, 20, 14};
        UThemeDraw::DrawThemeImage(p.port, &r, edges.Record(21));
        EXPECT_EQ(p.Rgb(10, 7), 0xC00000u);
        EXPECT_EQ(p.Rgb(1, 7), kBack);
    }
    {   // Narrower than L + R: no top or bottom edge, the corners still draw and overlap.
        Port p(30, 20);
        const SRect r = {5, 5, 8, 15};
        UThemeDraw::DrawThemeImage(p.port, &r, edges.Record(11));
        EXPECT_EQ(p.Rgb(5, 5), 0x204060u);    // top-left (0, 0)
        EXPECT_EQ(p.Rgb(6, 5), 0x204060u);    // top-right corner's (2, 0) drawn over the left's (1, 0)
        EXPECT_EQ(p.Rgb(8, 5), kBack);        // the top-right corner's last column lies right of r
        EXPECT_EQ(p.Rgb(5, 10), 0x204060u);   // the left edge sampled at (0, 2)
    }
}

TEST(ThemeElements, CheckBoxFlagsChooseTheElement) {
    Installed edges("Edges");
    const struct {
        u32 flags;
        u32 colour;
    } cases[] = {{0x00, 0x410000}, {0x01, 0x420000}, {0x02, 0x430000}, {0x03, 0x410000}, {0x08, 0x450000},
                 {0x09, 0x460000}, {0x0a, 0x470000}, {0x10, 0x490000}, {0x18, 0x410000}, {0x38, 0x410000},
                 {0x20, 0x530000}, {0x28, 0x570000}, {0x30, 0x610000}, {0x40, 0x410000}};
    for (const auto& c : cases) {
        Port p(40, 20);
        SThemeLabelInfo info = {c.flags, 0, nullptr, 0, 0};
        const SRect r = {0, 0, 40, 20};
        ASSERT_TRUE(UThemeDraw::TryDrawCheckBox(p.port, &r, &info));
        EXPECT_EQ(p.Rgb(2, 9), c.colour) << std::hex << c.flags;
        EXPECT_EQ(p.Rgb(1, 9), kBack);
    }
    SRect out;
    const SRect r = {3, 4, 50, 20};
    ASSERT_TRUE(UThemeDraw::TryGetCheckBoxRect(&r, nullptr, &out));
    EXPECT_EQ(out.left, 3); EXPECT_EQ(out.right, 50);
}

TEST(ThemeElements, PopupWidthChoosesTheBody) {
    Installed edges("Edges");
    const struct {
        i32 width;
        u32 body;
    } cases[] = {{28, 0x770000}, {29, 0x730000}, {38, 0x730000}};
    for (const auto& c : cases) {
        Port p(60, 20);
        SThemeLabelInfo info = {0, 0, nullptr, 0, 0};
        const SRect r = {0, 0, c.width, 20};
        ASSERT_TRUE(UThemeDraw::TryDrawPopupButton(p.port, &r, &info));
        EXPECT_EQ(p.Rgb(1, 1), c.body) << c.width;
    }
}

TEST(ThemeElements, ProgressFill) {
    Installed edges("Edges");
    const SRect r = {0, 0, 60, 10};
    const struct {
        u64 value, maximum;
        i32 fillEnd;   // first column right of the fill, 0 none
    } cases[] = {{5, 0, 0}, {0, 10, 0}, {10, 10, 55}, {20, 10, 55}, {5, 10, 29}};
    for (const auto& c : cases) {
        Port p(70, 20);
        SThemeProgressInfo info = {0, 0, c.value, c.maximum};
        ASSERT_TRUE(UThemeDraw::TryDrawProgressBar(p.port, &r, &info));
        EXPECT_EQ(p.Rgb(2, 5), 0x950000u);
        if (c.fillEnd) {
            EXPECT_EQ(p.Rgb(3, 5), 0x960000u) << c.value;
            EXPECT_EQ(p.Rgb(c.fillEnd - 1, 5), 0x960000u) << c.value;
            EXPECT_EQ(p.Rgb(c.fillEnd, 5), 0x950000u) << c.value;
            EXPECT_EQ(p.Rgb(3, 1), 0x950000u);   // the fill keeps its top margin
        } else {
            EXPECT_EQ(p.Rgb(3, 5), 0x950000u) << c.value;
        }
        SRect out;
        u8 changed = 9;
        ASSERT_TRUE(UThemeDraw::TryGetProgressChangeRect(&r, &info, c.value, c.maximum, &out, &changed));
        EXPECT_EQ(changed, 0);
    }
    SThemeProgressInfo info = {0, 0, 6, 10};
    SRect out;
    u8 changed = 0;
    ASSERT_TRUE(UThemeDraw::TryGetProgressChangeRect(&r, &info, 5, 10, &out, &changed));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(out.right, 60);
}

TEST(ThemeElements, ExpandBoxWithoutItsMainElementUsesTheSmallVariant) {
    Installed edges("Edges");
    Port p(20, 20);
    const SRect r = {0, 0, 20, 20};
    EXPECT_TRUE(UThemeDraw::TryDrawExpandBox(p.port, &r, 0));
    EXPECT_EQ(p.Rgb(10, 10), 0xF70000u);
    EXPECT_EQ(p.Rgb(7, 7), 0xF70000u);
    EXPECT_EQ(p.Rgb(6, 6), kBack);
    EXPECT_FALSE(UThemeDraw::TryDrawExpandBox(p.port, &r, 1));   // neither 69 nor 251
}

// Geometry of the appearance's scroll bars, against the rules worked by hand.
TEST(ThemeElements, ScrollBarGeometry) {
    Installed edges("Edges");
    const SThemeScrollInfo half = {0, 0, 50, 100, 10, 100};
    SScrollBarGeometry g;
    {   // 127 pixels: element 147, parts 1 and 2 only.
        const SRect r = {0, 0, 127, 16};
        ASSERT_TRUE(UThemeDraw::TryGetScrollBarGeometry(&r, &half, &g));
        EXPECT_EQ(g.horizontal, 1);
        EXPECT_EQ(g.parts[0].right, 16);
        EXPECT_EQ(g.parts[1].left, 111);
        EXPECT_TRUE(URect::IsEmpty(g.parts[2]));
        EXPECT_TRUE(URect::IsEmpty(g.parts[3]));
        // Thumb area 16..111 (95); length max(9.5, 20) = 20; offset 75 / 2 = 37.
        EXPECT_EQ(g.parts[6].left, 16 + 37);
        EXPECT_EQ(g.parts[6].right, 16 + 37 + 20);
        EXPECT_EQ(g.parts[4].left, 16); EXPECT_EQ(g.parts[4].right, 53);
        EXPECT_EQ(g.parts[5].left, 73); EXPECT_EQ(g.parts[5].right, 111);
    }
    {   // 128 pixels, inset 33: the outer arrows 16, the inner ones 17.
        const SRect r = {0, 0, 128, 16};
        ASSERT_TRUE(UThemeDraw::TryGetScrollBarGeometry(&r, &half, &g));
        EXPECT_EQ(g.parts[0].left, 0); EXPECT_EQ(g.parts[0].right, 16);
        EXPECT_EQ(g.parts[3].left, 16); EXPECT_EQ(g.parts[3].right, 33);
        EXPECT_EQ(g.parts[2].left, 95); EXPECT_EQ(g.parts[2].right, 112);
        EXPECT_EQ(g.parts[1].left, 112); EXPECT_EQ(g.parts[1].right, 128);
    }
    {   // Thumb area under m + 10: no thumb, the whole area is part 5.
        const SRect r = {0, 0, 61, 16};   // area 16..45 = 29 < 30
        ASSERT_TRUE(UThemeDraw::TryGetScrollBarGeometry(&r, &half, &g));
        EXPECT_EQ(g.parts[4].left, 16); EXPECT_EQ(g.parts[4].right, 45);
        EXPECT_TRUE(URect::IsEmpty(g.parts[6]));
        const SRect r2 = {0, 0, 62, 16};  // area 30: a thumb
        ASSERT_TRUE(UThemeDraw::TryGetScrollBarGeometry(&r2, &half, &g));
        EXPECT_FALSE(URect::IsEmpty(g.parts[6]));
    }
    {   // visible >= total fills the area; value >= maximum puts the thumb at the end.
        const SRect r = {0, 0, 100, 16};
        const SThemeScrollInfo all = {0, 0, 3, 10, 100, 100};
        ASSERT_TRUE(UThemeDraw::TryGetScrollBarGeometry(&r, &all, &g));
        EXPECT_EQ(g.parts[6].left, 16); EXPECT_EQ(g.parts[6].right, 84);
        const SThemeScrollInfo end = {0, 0, 12, 10, 1, 100};
        ASSERT_TRUE(UThemeDraw::TryGetScrollBarGeometry(&r, &end, &g));
        EXPECT_EQ(g.parts[6].right, 84);
        EXPECT_EQ(g.parts[6].left, 64);
    }
    {   // Too short for element 147's insets: the record is cleared, the flag set.
        const SRect r = {0, 0, 31, 16};
        ASSERT_TRUE(UThemeDraw::TryGetScrollBarGeometry(&r, &half, &g));
        EXPECT_EQ(g.horizontal, 1);
        for (const SRect& part : g.parts) EXPECT_TRUE(URect::IsEmpty(part));
    }
    {   // The pressed thumb is not consulted: geometry measures with element 150 whatever is pressed.
        const SRect r = {0, 0, 100, 16};
        const SThemeScrollInfo pressed = {1, 7, 50, 100, 10, 100};
        SScrollBarGeometry g2;
        ASSERT_TRUE(UThemeDraw::TryGetScrollBarGeometry(&r, &pressed, &g2));
        ASSERT_TRUE(UThemeDraw::TryGetScrollBarGeometry(&r, &half, &g));
        EXPECT_EQ(g2.parts[6].left, g.parts[6].left);
        EXPECT_EQ(g2.parts[6].right, g.parts[6].right);
    }
}

// A 16 x 10 bar is measured as a horizontal bar but drawn as a vertical one.
TEST(ThemeElements, SixteenByTenBarMismatchIsKept) {
    Installed edges("Edges");
    const SRect r = {0, 0, 16, 10};
    const SThemeScrollInfo info = {0, 0, 0, 10, 1, 10};
    SScrollBarGeometry g;
    ASSERT_TRUE(UThemeDraw::TryGetScrollBarGeometry(&r, &info, &g));
    EXPECT_EQ(g.horizontal, 1);
    for (const SRect& part : g.parts) EXPECT_TRUE(URect::IsEmpty(part));   // too short for 147
    Port p(20, 20);
    ASSERT_TRUE(UThemeDraw::TryDrawScrollBar(p.port, &r, &info));
    EXPECT_EQ(p.Rgb(5, 2), 0x680000u);   // the vertical bar's too-short track, not 149
}

TEST(ThemeElements, FrameTitleSpanBoxesAndHitTest) {
    Installed edges("Edges");
    std::vector<u32> buffer(200 * 100, ThemeRgb(kBack));
    SPixmap pm = {200, 100, 32, 800, 0, 0, reinterpret_cast<u8*>(buffer.data()), nullptr};
    auto at = [&](i32 x, i32 y) {
        const SColor c = UPixmap::GetPixelColor(&pm, x, y);
        return u32(UColor::Red(c)) << 16 | u32(UColor::Green(c)) << 8 | UColor::Blue(c);
    };
    const SRect f = {10, 10, 190, 90};
    // No close box in the style: element 210 is drawn in its place.
    SThemeFrameInfo info = {4, 0, nullptr, nullptr, 0, 0x2 | 0x4 | 0x8 | 0x40};
    ASSERT_TRUE(UThemeDraw::TryDrawWindowFrame(&pm, &f, &info));
    EXPECT_EQ(at(13, 15), 0x210000u);     // 210 at (l + 2, t + 4)
    EXPECT_EQ(at(180, 15), 0x218000u);    // zoom at r - 12 - 2
    EXPECT_EQ(at(27, 15), 0x223000u);     // active menu box at l + 16
    EXPECT_EQ(at(100, 12), 0x205000u);    // active title band
    info.state = 0;
    ASSERT_TRUE(UThemeDraw::TryDrawWindowFrame(&pm, &f, &info));
    EXPECT_EQ(at(100, 12), 0x204000u);
    EXPECT_EQ(at(13, 15), 0x210000u);
    // Margins from element 204's bytes 16 to 19.
    u8 m[4];
    ASSERT_TRUE(UThemeDraw::TryGetWindowFrameMargins(0xF, m, m + 1, m + 2, m + 3));
    EXPECT_EQ(m[0], 4); EXPECT_EQ(m[1], 20); EXPECT_EQ(m[2], 4); EXPECT_EQ(m[3], 4);
    // The menu box is never a trackable part, even where it is drawn.
    u8 present = 9;
    ASSERT_TRUE(UThemeDraw::TryHasWindowFramePart(0xF, 6, &present));
    EXPECT_EQ(present, 0);
    ASSERT_TRUE(UThemeDraw::TryHasWindowFramePart(0xF, 5, &present));
    EXPECT_EQ(present, 0);   // 209 absent
    ASSERT_TRUE(UThemeDraw::TryHasWindowFramePart(kFrameKindThin, 1, &present));
    EXPECT_EQ(present, 0);
    // Hit test in the Part's order: the grow area (14 x 14 at r - 15, b - 15) beats the content.
    const struct {
        SPoint p;
        u32 style, part;
    } hits[] = {
        {{9, 50}, 0xF, 0},      {{190, 50}, 0xF, 0},   {{176, 76}, 0xF | 0x8, 3}, {{176, 76}, 0x7, 1},
        {{100, 50}, 0xF, 1},    {{11, 50}, 0xF, 2},    {{14, 16}, 0x1 | 0x4, 5},  {{14, 16}, 0x4, 2},
        {{28, 16}, 0x4, 6},     {{176, 16}, 0x2, 8},   {{100, 12}, 0xF, 2},       {{188, 89}, 0x8, 3},
    };
    info.state = 4;
    for (const auto& h : hits) {
        info.style = h.style;
        u32 part = 99;
        ASSERT_TRUE(UThemeDraw::TryHitTestWindowFrame(&f, &info, &h.p, &part));
        EXPECT_EQ(part, h.part) << h.p.x << "," << h.p.y << " style " << h.style;
    }
    SRect out;
    info.style = 0x8 | 0x1;
    ASSERT_TRUE(UThemeDraw::TryGetWindowFramePartRect(&f, &info, 3, &out));
    EXPECT_EQ(out.left, 175); EXPECT_EQ(out.top, 75); EXPECT_EQ(out.right, 190); EXPECT_EQ(out.bottom, 90);
    ASSERT_TRUE(UThemeDraw::TryGetWindowFramePartRect(&f, &info, 4, &out));
    EXPECT_EQ(out.right, 189); EXPECT_EQ(out.bottom, 89);
    ASSERT_TRUE(UThemeDraw::TryGetWindowFramePartRect(&f, &info, 5, &out));
    EXPECT_EQ(out.left, 12); EXPECT_EQ(out.top, 14); EXPECT_EQ(out.right, 24);
    ASSERT_TRUE(UThemeDraw::TryGetWindowFramePartRect(&f, &info, 2, &out));
    EXPECT_TRUE(URect::IsEmpty(out));
}
