#include "graphics/appearance/UThemeDraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/UWire.h"
#include "graphics/UImage.h"
#include "graphics/UPixmap.h"

namespace {

constexpr u32 kFullStyle = 0x1 | 0x2 | 0x4 | 0x8;

SThemeFrameInfo Info(u32 style, u32 state = 4, const char* title = nullptr) {
    SThemeFrameInfo info = {};
    info.state = state;
    info.style = style;
    if (title) {
        info.title = reinterpret_cast<const u8*>(title);
        info.titleLength = u32(std::strlen(title));
    }
    return info;
}

struct Buffer {
    i32 width, height;
    std::vector<u32> pixels;
    SPixmap pm;
    Buffer(i32 w, i32 h, u32 fill = 0x12345678) : width(w), height(h), pixels(size_t(w) * size_t(h), fill), pm{} {
        pm.width = w;
        pm.height = h;
        pm.depth = 32;
        pm.rowBytes = u32(w) * 4;
        pm.pixels = reinterpret_cast<u8*>(pixels.data());
    }
    u32 At(i32 x, i32 y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

u32 C(u32 n) { return UThemeDraw::GetThemeColor(n); }

}  // namespace

TEST(ThemeColors, TableAndInstalledColours) {
    // Spot checks against the published table, and the layout of colour words.
    EXPECT_EQ(UThemeDraw::kBuiltinColors[0], 0x000000u);
    EXPECT_EQ(UThemeDraw::kBuiltinColors[117], 0xFF5555u);
    EXPECT_EQ(UThemeDraw::kBuiltinColors[210], 0x663399u);
    EXPECT_EQ(UThemeDraw::kBuiltinColors[219], 0x00EE00u);
    EXPECT_EQ(C(5), 0xFFFFFF00u);
    EXPECT_EQ(C(8), UColor::Make(0xFF, 0, 0));
    EXPECT_EQ(C(221), 0u);
    EXPECT_EQ(C(0xFFFFFFFF), 0u);
    for (u32 i = 0; i < kThemeColorCount; ++i) EXPECT_EQ(UColor::Alpha(C(i)), 0) << i;

    // A short installed table: its own colours first, the built-in ones behind it.
    std::vector<u32> table(204, UColor::Make(1, 2, 3));
    UThemeDraw::InstallSections(table.data(), 204, nullptr, 0, nullptr, 0);
    EXPECT_EQ(C(203), UColor::Make(1, 2, 3));
    EXPECT_EQ(C(210), UColor::Make(0x66, 0x33, 0x99));
    u32 count = 0;
    EXPECT_EQ(UThemeDraw::GetColorTable(&count), table.data());
    EXPECT_EQ(count, 204u);
    // An appearance without colours restores the built-in table.
    UThemeDraw::InstallSections(nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(C(190), UColor::Make(0x88, 0, 0));
    UThemeDraw::GetColorTable(&count);
    EXPECT_EQ(count, 221u);
}

TEST(ThemeColors, FillThemeColorTakesTwoAboveTheTable) {
    SImagePort* port = UImage::New(8, 8);
    UImage::FillAll(port, 0x11111100);
    SRect r = {2, 2, 6, 6};
    UThemeDraw::FillThemeColor(port, &r, 500);
    EXPECT_EQ(UImage::GetPixel(port, 3, 3), C(2));
    EXPECT_EQ(UImage::GetPixel(port, 1, 1), 0x11111100u);
    // Local coordinates through the origin, cut by the clip.
    UImage::SetOrigin(port, 4, 4);
    SRect clip = {-4, -4, 0, 0};
    UImage::SetClip(port, &clip);
    SRect all = {-10, -10, 10, 10};
    UThemeDraw::FillThemeColor(port, &all, 5);
    EXPECT_EQ(UImage::GetPixel(port, -1, -1), C(5));
    EXPECT_EQ(UImage::GetPixel(port, 0, 0), C(2));
    UImage::Dispose(&port);
}

TEST(ThemeFrame, MarginsPartsAndHitTests) {
    u8 l, t, r, b;
    UThemeDraw::GetWindowFrameMargins(0, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<u8>{l, t, r, b}), (std::vector<u8>{6, 22, 6, 6}));
    UThemeDraw::GetWindowFrameMargins(kFrameKindThin | kFullStyle, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<u8>{l, t, r, b}), (std::vector<u8>{4, 4, 4, 4}));

    const SRect f = {100, 50, 400, 300};   // L T R B
    struct PartCase { u32 style, part; SRect want; };
    const PartCase parts[] = {
        {kFullStyle, 1, {106, 72, 394, 294}},
        {kFullStyle, 2, {0, 0, 0, 0}},
        {kFullStyle, 3, {379, 279, 400, 300}},
        {kFullStyle, 4, {379, 279, 396, 296}},
        {kFullStyle, 5, {103, 50, 119, 72}},
        {kFullStyle, 6, {123, 50, 162, 72}},
        {kFullStyle, 7, {127, 54, 159, 68}},
        {kFullStyle, 8, {361, 50, 379, 72}},
        {kFullStyle, 9, {379, 50, 398, 72}},
        {0x40, 9, {0, 0, 0, 0}},
        {0, 3, {0, 0, 0, 0}},
        {0, 5, {0, 0, 0, 0}},
        {kFrameKindThin | kFullStyle, 1, {104, 54, 396, 296}},
        {kFrameKindThin | kFullStyle, 5, {0, 0, 0, 0}},
    };
    for (const PartCase& c : parts) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " part " << c.part);
        SThemeFrameInfo info = Info(c.style);
        SRect got;
        UThemeDraw::GetWindowFramePartRect(&f, &info, c.part, &got);
        EXPECT_EQ(std::memcmp(&got, &c.want, sizeof got), 0)
            << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }

    struct HitCase { u32 style; i32 x, y; u32 part; };
    const HitCase hits[] = {
        {kFullStyle, 99, 60, 0},       // outside
        {kFullStyle, 400, 60, 0},      // right edge is outside
        {kFullStyle, 101, 150, 2},     // left border
        {kFullStyle, 250, 60, 2},      // title bar between the boxes
        {kFullStyle, 390, 290, 3},     // (R - 10, B - 10) with a grow box
        {0, 390, 290, 1},              // the same without one is content
        {kFullStyle, 380, 280, 3},     // the grow box reaches into the content's corner
        {kFullStyle, 200, 200, 1},
        {kFullStyle, 103, 60, 5},
        {kFullStyle, 118, 71, 5},
        {kFullStyle, 119, 60, 2},
        {kFullStyle, 123, 60, 6},
        {kFullStyle, 161, 60, 6},
        {kFullStyle, 361, 60, 8},
        {kFullStyle, 379, 60, 9},
        {kFullStyle, 397, 71, 9},
        {kFullStyle, 398, 60, 2},
        {kFullStyle | 0x40, 385, 60, 2},
        {0, 105, 60, 2},               // no close box
        {kFrameKindThin, 101, 51, 2},
        {kFrameKindThin, 104, 54, 1},
        {kFrameKindThin, 396, 200, 2},
    };
    for (const HitCase& c : hits) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " at " << c.x << "," << c.y);
        SThemeFrameInfo info = Info(c.style);
        SPoint p = {c.x, c.y};
        EXPECT_EQ(UThemeDraw::HitTestWindowFrame(&f, &info, &p), c.part);
    }
    // Without an appearance no box is a trackable part.
    EXPECT_FALSE(UThemeDraw::HasWindowFramePart(kFullStyle, 5));
}

namespace {
struct Axis {
    i32 trackStart, trackEnd, thumbStart, thumbEnd;
};
Axis AxisOf(const SScrollBarGeometry& g) {
    Axis a;
    a.trackStart = g.parts[4].left;
    a.trackEnd = g.parts[5].right > 0 ? g.parts[5].right : g.parts[4].right;
    a.thumbStart = g.parts[6].left;
    a.thumbEnd = g.parts[6].right;
    return a;
}
}  // namespace

TEST(ThemeScrollBar, Geometry) {
    SThemeScrollInfo info = {0, 0, 0, 100, 10, 110};
    SScrollBarGeometry g;
    // 128 pixels: two arrows, track L + 15 .. R - 15.
    SRect bar = {10, 0, 138, 16};
    UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
    EXPECT_TRUE(g.horizontal);
    EXPECT_EQ(g.parts[0].left, 10);
    EXPECT_EQ(g.parts[0].right, 26);
    EXPECT_EQ(g.parts[1].left, 122);
    EXPECT_EQ(g.parts[2].right, 0);
    EXPECT_EQ(g.parts[3].right, 0);
    EXPECT_EQ(AxisOf(g).trackStart, 25);
    EXPECT_EQ(AxisOf(g).trackEnd, 123);
    // 129 pixels: four arrows, track L + 30 .. R - 30.
    bar = {10, 0, 139, 16};
    UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
    EXPECT_EQ(g.parts[2].left, 139 - 31);
    EXPECT_EQ(g.parts[3].left, 25);
    EXPECT_EQ(AxisOf(g).trackStart, 40);
    EXPECT_EQ(AxisOf(g).trackEnd, 109);

    // The thumb fills the track when everything is visible.
    bar = {0, 0, 200, 16};
    info = {0, 0, 5, 100, 50, 50};
    UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
    EXPECT_EQ(g.parts[6].left, 30);
    EXPECT_EQ(g.parts[6].right, 170);
    // A value at or above the maximum puts the thumb's end on the track's end.
    for (u32 value : {100u, 250u}) {
        info = {0, 0, value, 100, 10, 100};
        UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
        EXPECT_EQ(g.parts[6].right, 170) << value;
        EXPECT_EQ(g.parts[6].right - g.parts[6].left, 17);   // the minimum length
    }
    // Half way: round(0.5 × (140 - 70)) = 35.
    info = {0, 0, 50, 100, 50, 100};
    UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
    EXPECT_EQ(g.parts[6].left, 65);
    EXPECT_EQ(g.parts[6].right, 135);
    EXPECT_EQ(g.parts[4].right, 66);   // the track parts overlap the thumb by one pixel
    EXPECT_EQ(g.parts[5].left, 134);

    // A 33-pixel track has no thumb: part 5 is the whole track.
    bar = {0, 0, 63, 16};
    UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
    EXPECT_EQ(g.parts[4].left, 15);
    EXPECT_EQ(g.parts[4].right, 48);
    EXPECT_EQ(g.parts[6].right, 0);
    EXPECT_EQ(g.parts[5].right, 0);
    // Too short: nothing at all.
    bar = {0, 0, 30, 16};
    UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
    for (const SRect& p : g.parts) EXPECT_EQ(p.right, 0);

    // Vertical bars are the same with x and y exchanged.
    SRect vbar = {5, 0, 21, 200};
    info = {0, 0, 50, 100, 50, 100};
    UThemeDraw::GetScrollBarGeometry(&vbar, &info, &g);
    EXPECT_FALSE(g.horizontal);
    EXPECT_EQ(g.parts[0].top, 0);
    EXPECT_EQ(g.parts[0].bottom, 16);
    EXPECT_EQ(g.parts[0].left, 5);
    EXPECT_EQ(g.parts[6].top, 65);
    EXPECT_EQ(g.parts[6].bottom, 135);
}

TEST(ThemeScrollBar, HitTestAndThumbTracking) {
    const SRect bar = {0, 0, 200, 16};
    SThemeScrollInfo info = {0, 0, 50, 100, 50, 100};   // thumb 65..135
    struct Case { i32 x; u32 part; };
    const Case cases[] = {{0, 1}, {15, 1}, {16, 4}, {30, 4}, {31, 5}, {64, 5}, {65, 5}, {66, 7},
                          {133, 7}, {134, 6}, {168, 6}, {169, 3}, {170, 3}, {184, 2}, {199, 2}, {200, 0}};
    for (const Case& c : cases) {
        SPoint p = {c.x, 8};
        EXPECT_EQ(UThemeDraw::HitTestScrollBar(&bar, &info, &p), c.part) << c.x;
    }
    SPoint below = {100, 16};
    EXPECT_EQ(UThemeDraw::HitTestScrollBar(&bar, &info, &below), 0u);

    // Grabbing the thumb keeps the value; the offset is from the thumb's start.
    u32 value = 0;
    SPoint on = {80, 8};
    EXPECT_EQ(UThemeDraw::GetScrollThumbGrab(&bar, &info, &on, &value), 15);
    EXPECT_EQ(value, 50u);
    // Off the thumb: half the thumb, and the value that centres the thumb there.
    SPoint off = {40, 8};
    EXPECT_EQ(UThemeDraw::GetScrollThumbGrab(&bar, &info, &off, &value), 35);
    EXPECT_EQ(value, 0u);
    // Positions map back to values; the ends clamp.
    for (u32 v : {0u, 13u, 50u, 99u, 100u}) {
        SThemeScrollInfo at = {0, 0, v, 100, 50, 100};
        SScrollBarGeometry g;
        UThemeDraw::GetScrollBarGeometry(&bar, &at, &g);
        SPoint p = {g.parts[6].left, 8};
        EXPECT_EQ(UThemeDraw::GetScrollValueAtPoint(&bar, &info, &p, 0), v);
    }
    SPoint far = {1000, 8};
    EXPECT_EQ(UThemeDraw::GetScrollValueAtPoint(&bar, &info, &far, 0), 100u);

    // A thumb that fills the track leaves nothing to scroll, and no division by zero.
    SThemeScrollInfo full = {0, 0, 0, 100, 100, 100};
    SPoint mid = {100, 8};
    EXPECT_EQ(UThemeDraw::GetScrollValueAtPoint(&bar, &full, &mid, 0), 0u);
    EXPECT_EQ(UThemeDraw::GetScrollThumbGrab(&bar, &full, &mid, &value), 70);
    EXPECT_EQ(value, 0u);
}

TEST(ThemeFrame, DrawsTheFrameItsColoursAndTitle) {
    Buffer full(300, 200);
    const SRect f = {0, 0, 300, 200};
    SThemeFrameInfo info = Info(kFullStyle, 4, "Window title");
    UThemeDraw::DrawWindowFrame(&full.pm, &f, &info);
    EXPECT_EQ(full.At(0, 0), C(84));          // outline
    EXPECT_EQ(full.At(299, 199), C(84));
    EXPECT_EQ(full.At(1, 100), C(79));        // light
    EXPECT_EQ(full.At(298, 100), C(83));      // shadow
    for (i32 i = 0; i < 18; ++i) EXPECT_EQ(full.At(70, 2 + i), C(86 + u32(i))) << i;
    EXPECT_EQ(full.At(2, 100), C(81));        // face
    EXPECT_EQ(full.At(4, 100), C(83));        // sunken edge
    EXPECT_EQ(full.At(5, 100), C(84));        // ring around the content
    EXPECT_EQ(full.At(294, 100), C(84));
    EXPECT_EQ(full.At(100, 21), C(84));
    EXPECT_EQ(full.At(100, 194), C(84));
    EXPECT_EQ(full.At(150, 100), 0x12345678u);   // the content is left alone
    EXPECT_EQ(full.At(5, 4), C(84));          // close box outline
    EXPECT_EQ(full.At(281, 4), C(84));        // collapse box at R - 19
    // The title text, centred, in the active title colour.
    u32 ink = 0, minX = 1000, maxX = 0;
    for (i32 y = 1; y < 21; ++y)
        for (i32 x = 62; x < 260; ++x)
            if (full.At(x, y) == C(85)) ++ink, minX = std::min<u32>(minX, u32(x)), maxX = std::max<u32>(maxX, u32(x));
    EXPECT_GT(ink, 20u);
    EXPECT_NEAR((minX + maxX) / 2.0, 150.0, 6.0);

    // Inactive frames take the inactive colours.
    Buffer dim(300, 200);
    SThemeFrameInfo inactive = Info(kFullStyle, 0, "Window title");
    UThemeDraw::DrawWindowFrame(&dim.pm, &f, &inactive);
    EXPECT_EQ(dim.At(0, 0), C(59));
    EXPECT_EQ(dim.At(70, 2), C(61));

    // The thin frame: a four-pixel border and nothing in the middle.
    Buffer thin(50, 40);
    const SRect tf = {0, 0, 50, 40};
    SThemeFrameInfo thinInfo = Info(kFrameKindThin | kFullStyle, 4, "x");
    UThemeDraw::DrawWindowFrame(&thin.pm, &tf, &thinInfo);
    EXPECT_EQ(thin.At(0, 0), C(84));
    EXPECT_EQ(thin.At(3, 20), C(84));
    EXPECT_EQ(thin.At(4, 20), 0x12345678u);
}

TEST(ThemeFrame, StripsAtNegativeOffsetsMatchTheWholeFrameAndClipEveryWrite) {
    const i32 W = 260, H = 140;
    const SRect f = {0, 0, W, H};
    SThemeFrameInfo info = Info(kFullStyle, 4, "A title long enough to reach the boxes on both sides");
    Buffer full(W, H);
    UThemeDraw::DrawWindowFrame(&full.pm, &f, &info);
    UThemeDraw::DrawGrowBox(&full.pm, &f, &info);

    const SRect strips[] = {{0, 0, W, 22}, {37, 3, 91, 17}, {0, H - 6, W, H}, {0, 22, 6, H - 6},
                            {W - 6, 22, W, H - 6}, {W - 21, H - 21, W - 4, H - 4}, {120, 9, 121, 10}};
    for (const SRect& s : strips) {
        SCOPED_TRACE(testing::Message() << s.left << "," << s.top << "," << s.right << "," << s.bottom);
        const i32 sw = s.right - s.left, sh = s.bottom - s.top;
        // Guard pixels on every side of the strip, and padding at the end of every row.
        const i32 guard = 8, stride = sw + 2 * guard;
        std::vector<u32> mem(size_t(stride) * size_t(sh + 2 * guard), 0xDEADBEEF);
        SPixmap pm = {};
        pm.width = sw;
        pm.height = sh;
        pm.depth = 32;
        pm.rowBytes = u32(stride) * 4;
        pm.pixels = reinterpret_cast<u8*>(mem.data() + guard * stride + guard);
        const SRect whole = {-s.left, -s.top, W - s.left, H - s.top};
        UThemeDraw::DrawWindowFrame(&pm, &whole, &info);
        UThemeDraw::DrawGrowBox(&pm, &whole, &info);
        u32 mismatches = 0, guardsHit = 0;
        for (i32 y = 0; y < sh + 2 * guard; ++y)
            for (i32 x = 0; x < stride; ++x) {
                const u32 v = mem[size_t(y) * size_t(stride) + size_t(x)];
                const i32 sx = x - guard, sy = y - guard;
                if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) guardsHit += v != 0xDEADBEEF;
                else if (v != 0xDEADBEEF || full.At(s.left + sx, s.top + sy) != 0x12345678u)
                    mismatches += v != full.At(s.left + sx, s.top + sy);
            }
        EXPECT_EQ(guardsHit, 0u);
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(ThemeScrollBar, DrawsBoxesArrowsTrackAndThumb) {
    SImagePort* port = UImage::New(220, 40);
    UImage::FillAll(port, 0x01010100);
    const SRect bar = {10, 10, 210, 26};
    SThemeScrollInfo info = {0, 2, 50, 100, 50, 100};   // second arrow pressed
    UThemeDraw::DrawScrollBar(port, &bar, &info);
    EXPECT_EQ(UImage::GetPixel(port, 10, 10), C(128));   // box outline
    EXPECT_EQ(UImage::GetPixel(port, 11, 11), C(129));   // arrow box light
    EXPECT_EQ(UImage::GetPixel(port, 203, 12), C(134));   // pressed second arrow face
    // Glyphs: 132 normally, 136 in the pressed box.
    auto count = [&](SRect r, u32 color) {
        u32 n = 0;
        for (i32 y = r.top; y < r.bottom; ++y)
            for (i32 x = r.left; x < r.right; ++x) n += UImage::GetPixel(port, x, y) == color;
        return n;
    };
    EXPECT_EQ(count({10, 10, 26, 26}, C(132)), 20u);     // 8 + 6 + 4 + 2
    EXPECT_EQ(count({194, 10, 210, 26}, C(136)), 20u);
    EXPECT_EQ(UImage::GetPixel(port, 60, 18), C(145));   // track fill
    EXPECT_EQ(UImage::GetPixel(port, 100, 18), C(138));  // thumb face
    EXPECT_EQ(UImage::GetPixel(port, 5, 5), 0x01010100u);

    // Disabled bars use the disabled colours.
    info = {2, 0, 50, 100, 50, 100};
    UThemeDraw::DrawScrollBar(port, &bar, &info);
    EXPECT_EQ(UImage::GetPixel(port, 10, 10), C(156));
    EXPECT_EQ(count({10, 10, 26, 26}, C(157)), 20u);

    // A bar too short for arrows is one box.
    const SRect stub = {0, 30, 20, 40};
    UThemeDraw::DrawScrollBar(port, &stub, &info);
    EXPECT_EQ(UImage::GetPixel(port, 0, 30), C(156));
    UImage::Dispose(&port);
}

namespace {

struct PictureSize { u32 number; i32 sw, sh, lw, lh; u32 bits; };   // 0: no such variant; bits 0: any
constexpr PictureSize kPictures[] = {
    {1, 0, 0, 32, 32, 0},   {2, 0, 0, 32, 32, 0},   {3, 0, 0, 32, 32, 0},   {4, 0, 0, 32, 32, 0},
    {10, 16, 16, 31, 31, 0}, {11, 16, 16, 32, 32, 0}, {16, 13, 16, 25, 32, 0}, {17, 13, 16, 25, 32, 0},
    {18, 13, 16, 25, 32, 0}, {19, 13, 16, 25, 32, 0}, {20, 13, 16, 25, 32, 0}, {22, 13, 16, 25, 32, 0},
    {24, 13, 16, 25, 32, 0}, {21, 10, 16, 20, 32, 0}, {23, 16, 16, 32, 31, 0}, {40, 16, 15, 32, 28, 0},
    {43, 16, 15, 32, 28, 0}, {44, 16, 15, 32, 28, 0}, {52, 16, 15, 32, 28, 0}, {53, 16, 15, 32, 28, 0},
    {60, 16, 15, 32, 28, 0}, {61, 16, 10, 32, 21, 0}, {62, 16, 13, 32, 26, 0}, {63, 16, 16, 32, 32, 0},
    {65, 15, 15, 30, 30, 0}, {91, 16, 15, 32, 30, 0}, {82, 0, 0, 32, 30, 0},  {72, 16, 15, 0, 0, 0},
    {73, 15, 16, 0, 0, 0},  {74, 16, 16, 0, 0, 2},  {75, 16, 16, 0, 0, 2},  {77, 16, 16, 0, 0, 2},
    {78, 16, 15, 0, 0, 0},  {81, 16, 16, 0, 0, 0},  {84, 16, 16, 0, 0, 0},  {85, 16, 16, 0, 0, 0},
    {87, 16, 16, 0, 0, 0},  {92, 16, 16, 0, 0, 0},  {86, 15, 16, 0, 0, 0},  {88, 16, 14, 0, 0, 0},
    {89, 16, 14, 0, 0, 0},  {90, 16, 14, 0, 0, 0},  {93, 13, 16, 0, 0, 0},  {94, 14, 13, 0, 0, 2},
    {95, 14, 13, 0, 0, 2},
};

const u8* Record(const u8* section, u32 number, bool large) {
    u32 offset = UWire::GetU32(section + number * 16 + (large ? 4 : 0));
    return offset ? section + offset : nullptr;
}

u32 CountColor(SImagePort* port, u32 color) {
    i32 w, h;
    UImage::GetSize(port, &w, &h);
    u32 n = 0;
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x) n += UImage::GetPixel(port, x, y) == color;
    return n;
}

}  // namespace

TEST(ThemePictures, TheBuiltInSetHasTheListedNumbersAndSizes) {
    u32 length = 0;
    const u8* section = UThemeDraw::GetBuiltinPictureSection(&length);
    ASSERT_NE(section, nullptr);
    ASSERT_GE(length, 3072u);
    EXPECT_EQ(sizeof kPictures / sizeof kPictures[0], 45u);
    std::vector<bool> listed(192, false);
    for (const PictureSize& p : kPictures) {
        SCOPED_TRACE(p.number);
        listed[p.number] = true;
        for (bool large : {false, true}) {
            const u8* r = Record(section, p.number, large);
            const i32 w = large ? p.lw : p.sw, h = large ? p.lh : p.sh;
            if (!w) {
                EXPECT_EQ(r, nullptr);
                continue;
            }
            ASSERT_NE(r, nullptr);
            EXPECT_TRUE(UThemeDraw::IsValidPictureRecord(r, u32(section + length - r)));
            EXPECT_EQ(UWire::GetU16(r), w);
            EXPECT_EQ(UWire::GetU16(r + 2), h);
            EXPECT_EQ(r[4] & 0xF, 1);   // a transparent palette entry
            if (p.bits) {
                EXPECT_EQ(r[5], p.bits);
            }
        }
    }
    for (u32 n = 0; n < 192; ++n)
        if (!listed[n]) {
            EXPECT_EQ(UWire::GetU64(section + n * 16), 0u) << n;
        }
}

TEST(ThemePictures, VariantChoiceAlignmentAndEffects) {
    SImagePort* port = UImage::New(40, 40);
    const u32 bg = 0x01020300;
    auto reset = [&] { UImage::FillAll(port, bg); };
    auto drawn = [&] { return 40u * 40u - CountColor(port, bg); };

    // Picture 1 has only a large variant: nothing in a small rect, the large one at 24 × 24.
    reset();
    SRect small = {0, 0, 16, 30};
    UThemeDraw::DrawPicture(1, port, &small, 0, 0, 0);
    EXPECT_EQ(drawn(), 0u);
    SRect big = {0, 0, 24, 24};
    UThemeDraw::DrawPicture(1, port, &big, 0, 0, 0);
    EXPECT_GT(drawn(), 500u);   // a 32 × 32 picture
    // Picture 72 has only a small variant, drawn into a large rect where the alignment puts it.
    reset();
    SRect whole = {0, 0, 32, 32};
    UThemeDraw::DrawPicture(72, port, &whole, 4 | 8, 0, 0);
    for (i32 y = 0; y < 40; ++y)
        for (i32 x = 0; x < 40; ++x)
            if (UImage::GetPixel(port, x, y) != bg) {
                EXPECT_GE(x, 16);
                EXPECT_GE(y, 17);
            }
    EXPECT_GT(drawn(), 0u);
    // Numbers past the table draw nothing.
    reset();
    UThemeDraw::DrawPicture(192, port, &whole, 0, 0, 0);
    UThemeDraw::DrawPicture(5, port, &whole, 0, 0, 0);
    EXPECT_EQ(drawn(), 0u);

    // A one-colour picture with 0x100000 shows only its black pixels, in the tint colour.
    const u8 oneColour[] = {0, 4, 0, 2, 0, 1, 1, 0,            // 4 × 2, plain, 1 bit, two colours
                            0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,   // white, black
                            0xA0, 0, 0, 0, 0x50, 0, 0, 0};     // rows: 1010, 0101
    reset();
    const SColor tint = UColor::Make(0, 200, 0);
    UThemeDraw::DrawPictureImage(oneColour, sizeof oneColour, port, &whole, 0, 0, tint | 9);
    EXPECT_EQ(CountColor(port, 0), 4u);                  // without the flag: black and white
    EXPECT_EQ(CountColor(port, UColor::kWhite), 4u);
    reset();
    UThemeDraw::DrawPictureImage(oneColour, sizeof oneColour, port, &whole, 0x100000, 0, tint);
    EXPECT_EQ(CountColor(port, tint), 4u);
    EXPECT_EQ(UImage::GetPixel(port, 0, 0), tint);
    EXPECT_EQ(UImage::GetPixel(port, 1, 0), bg);
    // Dim wins over mix; mix with white fades.
    reset();
    UThemeDraw::DrawPictureImage(oneColour, sizeof oneColour, port, &whole, 0x20000 | 0x40000,
                                 UColor::Make(255, 0, 0), 0);
    EXPECT_EQ(UImage::GetPixel(port, 1, 0), UColor::Make(127, 127, 127));
    reset();
    UThemeDraw::DrawPictureImage(oneColour, sizeof oneColour, port, &whole, 0x40000, UColor::kWhite, 0);
    SColor faded;
    const SColor black = 0;
    UPixmap::FadeColors(&black, 1, &faded);
    EXPECT_EQ(UImage::GetPixel(port, 0, 0), faded);
    // Broken records draw nothing.
    for (u32 cut = 0; cut < sizeof oneColour; ++cut) {
        reset();
        UThemeDraw::DrawPictureImage(oneColour, cut, port, &whole, 0, 0, 0);
        EXPECT_EQ(drawn(), 0u) << cut;
    }
    u8 bad[sizeof oneColour];
    std::memcpy(bad, oneColour, sizeof bad);
    bad[5] = 3;
    EXPECT_FALSE(UThemeDraw::IsValidPictureRecord(bad, sizeof bad));
    bad[5] = 1;
    bad[4] = 3;
    EXPECT_FALSE(UThemeDraw::IsValidPictureRecord(bad, sizeof bad));
    bad[4] = 0;
    bad[0] = 0x40, bad[1] = 1;   // width 16385
    EXPECT_FALSE(UThemeDraw::IsValidPictureRecord(bad, sizeof bad));
    UImage::Dispose(&port);
}

TEST(ThemePictures, InstalledSectionsComeFirstAndRowStatesTint) {
    // An installed section that carries only picture 17's small variant.
    std::vector<u8> section(3072, 0);
    const u8 record[] = {0, 2, 0, 1, 0, 1, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x40, 0, 0, 0};
    UWire::PutU32(section.data() + 17 * 16, 3072);
    section.insert(section.end(), record, record + sizeof record);
    UThemeDraw::InstallSections(nullptr, 0, section.data(), u32(section.size()), nullptr, 0);
    SImagePort* port = UImage::New(40, 40);
    UImage::FillAll(port, 0x01020300);
    SRect r = {0, 0, 16, 16};
    UThemeDraw::DrawStatePicture(17, port, &r, 0, 0);
    EXPECT_EQ(UImage::GetPixel(port, 1, 0), C(16));      // black pixel in the list text colour
    EXPECT_EQ(UImage::GetPixel(port, 0, 0), 0x01020300u);
    UThemeDraw::DrawStatePicture(17, port, &r, 0, 0x101);
    EXPECT_EQ(UImage::GetPixel(port, 1, 0), C(18));      // a selected row of an active list
    // Its large variant is not installed: the built-in one is drawn.
    UImage::FillAll(port, 0x01020300);
    SRect big = {0, 0, 40, 40};
    UThemeDraw::DrawPicture(17, port, &big, 0, 0, 0);
    EXPECT_GT(40u * 40u - CountColor(port, 0x01020300), 200u);
    UThemeDraw::InstallSections(nullptr, 0, nullptr, 0, nullptr, 0);
    UImage::Dispose(&port);
}
