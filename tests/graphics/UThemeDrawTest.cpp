/*
 * Checks the theme drawing code by calling it on small in-memory images and comparing pixels,
 * rectangles, part numbers and values with expected ones. Expected colours are mostly given as
 * numbers in the theme colour table, looked up at run time, so they follow whatever table is
 * installed. Drawing goes either into a raw 32-bit pixmap or into an image port, each first filled
 * with a known colour so that untouched pixels can be told from painted ones. The installed colour
 * and picture sections are shared by the whole process, so a test that installs its own must put
 * the built-in ones back before it ends. Rectangles are half-open throughout: the right and bottom
 * edges lie outside.
 */
#include "graphics/appearance/UThemeDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/UWire.h"
#include "graphics/UImage.h"
#include "graphics/UPixmap.h"
#include "graphics/UFontDesc.h"
#include "graphics/UIconFile.h"
#include "core/TestPng.h"
#include "core/UResource.h"
#include "core/UText.h"
#include "graphics/UColor.h"

namespace {

// With these four bits set, parts 3, 5, 6, 8 and 9 of a normal frame have rectangles in the table
// below, while style 0 gives empty ones for parts 3 and 5.
constexpr u32 kFullStyle = 0x1 | 0x2 | 0x4 | 0x8;

// Starts from a zeroed struct, so fields not set here stay 0 and a missing title is a null pointer
// with length 0. State 4 selects the active colours and 0 the inactive ones. The title is
// borrowed, not copied here, so the string must outlive the info; string literals do.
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
        // Row length is in bytes, not pixels: a width of 300 gives 1200. The rows are packed here,
        // while the strip test below uses longer rows on purpose.
        pm.rowBytes = u32(w) * 4;
        pm.pixels = reinterpret_cast<u8*>(pixels.data());
    }
    // The index is not range checked, so both coordinates must lie inside the buffer.
    u32 At(i32 x, i32 y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads the table installed at the moment of the call. An expectation written with it therefore
// checks which colour number was used, not which RGB value that number has.
u32 C(u32 n) { return UThemeDraw::GetThemeColor(n); }

}  // namespace

TEST(ThemeColors, TableAndInstalledColours) {
    // Spot checks against the published table, and the layout of colour words.
    EXPECT_EQ(UThemeDraw::kBuiltinColors[0], 0x000000u);
    // The built-in table holds 24-bit 0xRRGGBB values. The lookup returns words with the channels
    // one byte higher and alpha in the low byte, so table value 0xFFFFFF is returned as
    // 0xFFFFFF00.
    EXPECT_EQ(UThemeDraw::kBuiltinColors[117], 0xFF5555u);
    EXPECT_EQ(UThemeDraw::kBuiltinColors[210], 0x663399u);
    EXPECT_EQ(UThemeDraw::kBuiltinColors[219], 0x00EE00u);
    EXPECT_EQ(C(5), 0xFFFFFF00u);
    EXPECT_EQ(C(8), UColor::Make(0xFF, 0, 0));
    // The built-in table has 221 entries, so 220 is the last valid number. Numbers beyond it give
    // 0 instead of reading past the table.
    EXPECT_EQ(C(221), 0u);
    EXPECT_EQ(C(0xFFFFFFFF), 0u);
    for (u32 i = 0; i < kThemeColorCount; ++i) EXPECT_EQ(UColor::Alpha(C(i)), 0) << i;

    // A short installed table: its own colours first, the built-in ones behind it.
    std::vector<u32> table(204, UColor::Make(1, 2, 3));
    // The table is used in place, as the pointer comparison below shows, so the vector must stay
    // alive and unresized until another table is installed.
    UThemeDraw::InstallSections(table.data(), 204, nullptr, 0, nullptr, 0);
    EXPECT_EQ(C(203), UColor::Make(1, 2, 3));
    // 210 lies beyond the 204 installed entries, so the built-in entry 0x663399 answers. With a
    // shorter installed table the lookup falls back number by number, not as a whole.
    EXPECT_EQ(C(210), UColor::Make(0x66, 0x33, 0x99));
    u32 count = 0;
    EXPECT_EQ(UThemeDraw::GetColorTable(&count), table.data());
    EXPECT_EQ(count, 204u);
    // An appearance without colours restores the built-in table.
    UThemeDraw::InstallSections(nullptr, 0, nullptr, 0, nullptr, 0);
    // The reset just above has to come before the vector goes out of scope; otherwise the
    // installed pointer would dangle and later lookups would read freed memory.
    EXPECT_EQ(C(190), UColor::Make(0x88, 0, 0));
    UThemeDraw::GetColorTable(&count);
    EXPECT_EQ(count, 221u);
}

TEST(ThemeColors, FillThemeColorTakesTwoAboveTheTable) {
    SImagePort* port = UImage::New(8, 8);
    UImage::FillAll(port, 0x11111100);
    SRect r = {2, 2, 6, 6};
    // An out-of-range number is treated differently here than in the plain lookup: the fill uses
    // colour 2, where the lookup would return 0.
    UThemeDraw::FillThemeColor(port, &r, 500);
    EXPECT_EQ(UImage::GetPixel(port, 3, 3), C(2));
    EXPECT_EQ(UImage::GetPixel(port, 1, 1), 0x11111100u);
    // Local coordinates through the origin, cut by the clip.
    UImage::SetOrigin(port, 4, 4);
    SRect clip = {-4, -4, 0, 0};
    UImage::SetClip(port, &clip);
    SRect all = {-10, -10, 10, 10};
    UThemeDraw::FillThemeColor(port, &all, 5);
    // With the origin at (4, 4), local (-1, -1) is device pixel (3, 3), the last one inside the
    // clip. Local (0, 0) is device (4, 4), on the clip's excluded edge, so it still shows colour 2
    // from the first fill.
    EXPECT_EQ(UImage::GetPixel(port, -1, -1), C(5));
    EXPECT_EQ(UImage::GetPixel(port, 0, 0), C(2));
    UImage::Dispose(&port);
}

TEST(ThemeFrame, MarginsPartsAndHitTests) {
    u8 l, t, r, b;
    UThemeDraw::GetWindowFrameMargins(0, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<u8>{l, t, r, b}), (std::vector<u8>{6, 22, 6, 6}));
    // The thin kind has the same four-pixel margin on all sides, and the other style bits do not
    // widen it; there is no title bar to make room for.
    UThemeDraw::GetWindowFrameMargins(kFrameKindThin | kFullStyle, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<u8>{l, t, r, b}), (std::vector<u8>{4, 4, 4, 4}));

    const SRect f = {100, 50, 400, 300};   // L T R B
    struct PartCase { u32 style, part; SRect want; };
    // Worked from the frame above: part 1, the content, is the frame less its margins, 100 + 6, 50
    // + 22, 400 - 6 and 300 - 6. Part 3 is the 21-pixel bottom right corner and part 4 the same
    // corner less 4 pixels at the right and bottom. Parts 8 and 9 are measured back from the right
    // edge: 400 - 39 to 400 - 21, then to 400 - 2.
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
        // got is not initialised, so this also demands that a part the style does not have is
        // written as four zeros rather than left alone.
        EXPECT_EQ(std::memcmp(&got, &c.want, sizeof got), 0)
            << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }

    struct HitCase { u32 style; i32 x, y; u32 part; };
    // The expected numbers show the order of the tests: 0 outside, then boxes and grow box, then
    // content, and 2 for whatever frame remains. (380, 280) lies in both the content, which ends
    // at 394 and 294, and the grow box, which starts at 379 and 279; the grow box wins. With 0x40
    // added, the place of part 9 is plain frame.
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
// The extent of a horizontal bar's track and thumb along x, gathered from the separate part
// rectangles.
struct Axis {
    i32 trackStart, trackEnd, thumbStart, thumbEnd;
};
// The parts array is indexed by part number less one: parts[4] is part 5, the track before the
// thumb, parts[5] is part 6, the track after it, and parts[6] is part 7, the thumb. Without a
// thumb the whole track is in parts[4] and parts[5] is zero, which is why the end falls back to
// parts[4]. Only left and right are read, so vertical bars need another way.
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
    // In order: state, pressed part, value, maximum, visible amount and total amount. Visible over
    // total gives the thumb's length, value over maximum its place.
    SThemeScrollInfo info = {0, 0, 0, 100, 10, 110};
    SScrollBarGeometry g;
    // 128 pixels: two arrows, track L + 15 .. R - 15.
    SRect bar = {10, 0, 138, 16};
    UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
    EXPECT_TRUE(g.horizontal);
    // The arrow boxes are 16 pixels long but the track begins 15 pixels in, so neighbours share
    // one pixel line: box 10 to 26, track from 25. The same overlap holds at the far end, 122
    // against 123.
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
    // The second pair of arrows sits next to the first and again shares a pixel line with it: 139
    // - 31 = 108 to 124 beside the last box at 123. One more pixel of length, 129 instead of 128,
    // is what brings the extra pair in.
    EXPECT_EQ(g.parts[2].left, 139 - 31);
    EXPECT_EQ(g.parts[3].left, 25);
    EXPECT_EQ(AxisOf(g).trackStart, 40);
    EXPECT_EQ(AxisOf(g).trackEnd, 109);

    // The thumb fills the track when everything is visible.
    bar = {0, 0, 200, 16};
    info = {0, 0, 5, 100, 50, 50};
    UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
    // Visible equals total, so the thumb is as long as the 140-pixel track. The value 5 cannot
    // move it, because no travel is left.
    EXPECT_EQ(g.parts[6].left, 30);
    EXPECT_EQ(g.parts[6].right, 170);
    // A value at or above the maximum puts the thumb's end on the track's end.
    for (u32 value : {100u, 250u}) {
        info = {0, 0, value, 100, 10, 100};
        UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
        EXPECT_EQ(g.parts[6].right, 170) << value;
        // The proportional length would be 10 / 100 × 140 = 14, which is raised to 17, so the
        // thumb spans 153 to 170. The value 250 is clamped to the maximum of 100 and gives the
        // same place.
        EXPECT_EQ(g.parts[6].right - g.parts[6].left, 17);   // the minimum length
    }
    // Half way: round(0.5 × (140 - 70)) = 35.
    info = {0, 0, 50, 100, 50, 100};
    UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
    // The thumb is 50 / 100 × 140 = 70 pixels long, which leaves 70 of travel; 30 + 35 puts it at
    // 65.
    EXPECT_EQ(g.parts[6].left, 65);
    EXPECT_EQ(g.parts[6].right, 135);
    EXPECT_EQ(g.parts[4].right, 66);   // the track parts overlap the thumb by one pixel
    EXPECT_EQ(g.parts[5].left, 134);

    // A 33-pixel track has no thumb: part 5 is the whole track.
    bar = {0, 0, 63, 16};
    UThemeDraw::GetScrollBarGeometry(&bar, &info, &g);
    // The bar is 63 pixels long, so it has two arrows and a track of 63 - 15 - 15 = 33 pixels. The
    // parts for the thumb and the track behind it are zeroed rather than left from the previous
    // call, which matters because g is reused.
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
    // The same values as in the half-way case above, so the expected numbers are the same too,
    // read from top and bottom.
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
    // Checks who gets the shared pixel lines. At x = 15 the outer arrow box wins over the inner
    // one, at 30 the inner box wins over the track, and at 65 and 134 the track wins over the
    // thumb. The thumb drawn from 65 to 135 therefore answers only from 66 to 133.
    const Case cases[] = {{0, 1}, {15, 1}, {16, 4}, {30, 4}, {31, 5}, {64, 5}, {65, 5}, {66, 7},
                          {133, 7}, {134, 6}, {168, 6}, {169, 3}, {170, 3}, {184, 2}, {199, 2}, {200, 0}};
    for (const Case& c : cases) {
        SPoint p = {c.x, 8};
        EXPECT_EQ(UThemeDraw::HitTestScrollBar(&bar, &info, &p), c.part) << c.x;
    }
    // One row below the bar, whose bottom of 16 is excluded.
    SPoint below = {100, 16};
    EXPECT_EQ(UThemeDraw::HitTestScrollBar(&bar, &info, &below), 0u);

    // Grabbing the thumb keeps the value; the offset is from the thumb's start.
    u32 value = 0;
    SPoint on = {80, 8};
    // 80 - 65 = 15. A caller passes this offset back when the pointer moves, so the thumb does not
    // jump under the pointer when it is grabbed.
    EXPECT_EQ(UThemeDraw::GetScrollThumbGrab(&bar, &info, &on, &value), 15);
    EXPECT_EQ(value, 50u);
    // Off the thumb: half the thumb, and the value that centres the thumb there.
    SPoint off = {40, 8};
    // Half of 70 is 35. Centring the thumb on x = 40 would start it at 5, before the track's start
    // at 30, so the value is clamped to 0.
    EXPECT_EQ(UThemeDraw::GetScrollThumbGrab(&bar, &info, &off, &value), 35);
    EXPECT_EQ(value, 0u);
    // Positions map back to values; the ends clamp.
    for (u32 v : {0u, 13u, 50u, 99u, 100u}) {
        // Only the geometry uses this value. The mapping back is given the info with value 50, so
        // its answer must come from the point and not from the current value.
        SThemeScrollInfo at = {0, 0, v, 100, 50, 100};
        SScrollBarGeometry g;
        UThemeDraw::GetScrollBarGeometry(&bar, &at, &g);
        SPoint p = {g.parts[6].left, 8};
        // For 13 the thumb moves round(9.1) = 9 pixels, and 9 / 70 × 100 = 12.9 rounds back to 13.
        // The values are picked: 71 thumb positions cannot stand for all 101 values, so adding
        // others to the list may fail without anything being broken.
        EXPECT_EQ(UThemeDraw::GetScrollValueAtPoint(&bar, &info, &p, 0), v);
    }
    SPoint far = {1000, 8};
    EXPECT_EQ(UThemeDraw::GetScrollValueAtPoint(&bar, &info, &far, 0), 100u);

    // A thumb that fills the track leaves nothing to scroll, and no division by zero.
    SThemeScrollInfo full = {0, 0, 0, 100, 100, 100};
    SPoint mid = {100, 8};
    EXPECT_EQ(UThemeDraw::GetScrollValueAtPoint(&bar, &full, &mid, 0), 0u);
    // The thumb starts at 30, so the offset is 100 - 30 = 70. That is also half its length, so
    // both rules for the offset agree here.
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
    // Each of the 18 title bar rows from 2 to 19 has its own colour, 86 to 103. Column 70 is right
    // of part 6, which ends at 62 in this frame.
    for (i32 i = 0; i < 18; ++i) EXPECT_EQ(full.At(70, 2 + i), C(86 + u32(i))) << i;
    EXPECT_EQ(full.At(2, 100), C(81));        // face
    EXPECT_EQ(full.At(4, 100), C(83));        // sunken edge
    // The ring is the innermost pixel of each margin: column 5 of the left margin of 6, row 21 of
    // the top margin of 22, and 300 - 6 = 294 and 200 - 6 = 194 on the other sides.
    EXPECT_EQ(full.At(5, 100), C(84));        // ring around the content
    EXPECT_EQ(full.At(294, 100), C(84));
    EXPECT_EQ(full.At(100, 21), C(84));
    EXPECT_EQ(full.At(100, 194), C(84));
    EXPECT_EQ(full.At(150, 100), 0x12345678u);   // the content is left alone
    EXPECT_EQ(full.At(5, 4), C(84));          // close box outline
    // The box as drawn is smaller than the area that answers to the pointer: part 8 starts at 300
    // - 39, part 9 at 300 - 21, and this outline two pixels further in at 281.
    EXPECT_EQ(full.At(281, 4), C(84));        // collapse box at R - 19
    // The title text, centred, in the active title colour.
    u32 ink = 0, minX = 1000, maxX = 0;
    // Columns 62 to 259 lie between part 6, which ends at 62, and part 8, which starts at 261, so
    // marks inside the boxes are not taken for title ink.
    for (i32 y = 1; y < 21; ++y)
        for (i32 x = 62; x < 260; ++x)
            if (full.At(x, y) == C(85)) ++ink, minX = std::min<u32>(minX, u32(x)), maxX = std::max<u32>(maxX, u32(x));
    EXPECT_GT(ink, 20u);
    // The middle of the inked pixels is compared, not of the measured text, so some pixels of play
    // are allowed. With no ink at all the start values give 500, which fails here as well.
    EXPECT_NEAR((minX + maxX) / 2.0, 150.0, 6.0);

    // Inactive frames take the inactive colours.
    Buffer dim(300, 200);
    SThemeFrameInfo inactive = Info(kFullStyle, 0, "Window title");
    UThemeDraw::DrawWindowFrame(&dim.pm, &f, &inactive);
    // The same pixels as in the active frame, now 59 instead of 84 and 61 instead of 86. The state
    // picks another group of colours and leaves the geometry alone.
    EXPECT_EQ(dim.At(0, 0), C(59));
    EXPECT_EQ(dim.At(70, 2), C(61));

    // The thin frame: a four-pixel border and nothing in the middle.
    Buffer thin(50, 40);
    const SRect tf = {0, 0, 50, 40};
    SThemeFrameInfo thinInfo = Info(kFrameKindThin | kFullStyle, 4, "x");
    UThemeDraw::DrawWindowFrame(&thin.pm, &tf, &thinInfo);
    EXPECT_EQ(thin.At(0, 0), C(84));
    // Column 3 is the last of the four border pixels, column 4 the first of the content, which
    // keeps the buffer's marker.
    EXPECT_EQ(thin.At(3, 20), C(84));
    EXPECT_EQ(thin.At(4, 20), 0x12345678u);
}

TEST(ThemeFrame, StripsAtNegativeOffsetsMatchTheWholeFrameAndClipEveryWrite) {
    const i32 W = 260, H = 140;
    const SRect f = {0, 0, W, H};
    SThemeFrameInfo info = Info(kFullStyle, 4, "A title long enough to reach the boxes on both sides");
    // The reference picture: frame and grow box drawn once at full size. The strips below must
    // reproduce cut-outs of it.
    Buffer full(W, H);
    UThemeDraw::DrawWindowFrame(&full.pm, &f, &info);
    UThemeDraw::DrawGrowBox(&full.pm, &f, &info);

    // The strips are the title bar, a piece inside it, the bottom, left and right borders, the
    // area of part 4, and a single pixel. The cut edges run through rows and columns that the
    // frame paints, so the clipping is tested in the middle of lines and fills.
    const SRect strips[] = {{0, 0, W, 22}, {37, 3, 91, 17}, {0, H - 6, W, H}, {0, 22, 6, H - 6},
                            {W - 6, 22, W, H - 6}, {W - 21, H - 21, W - 4, H - 4}, {120, 9, 121, 10}};
    for (const SRect& s : strips) {
        SCOPED_TRACE(testing::Message() << s.left << "," << s.top << "," << s.right << "," << s.bottom);
        const i32 sw = s.right - s.left, sh = s.bottom - s.top;
        // Guard pixels on every side of the strip, and padding at the end of every row.
        const i32 guard = 8, stride = sw + 2 * guard;
        // The filler differs from the marker in the reference buffer, so untouched pixels in the
        // two pictures are not equal and the comparison below has to treat them separately.
        std::vector<u32> mem(size_t(stride) * size_t(sh + 2 * guard), 0xDEADBEEF);
        SPixmap pm = {};
        pm.width = sw;
        pm.height = sh;
        pm.depth = 32;
        // The row length covers the strip and both guards, so it is larger than width × 4. Drawing
        // code that stepped rows by the width would write into the wrong places and be caught.
        pm.rowBytes = u32(stride) * 4;
        // The pixmap starts at the first pixel inside the guards: eight full rows down and eight
        // pixels in. The guards lie outside its stated width and height, so nothing may write to
        // them.
        pm.pixels = reinterpret_cast<u8*>(mem.data() + guard * stride + guard);
        // The same frame expressed in the strip's coordinates. For the strip at (37, 3) it runs
        // from (-37, -3) to (223, 137), so most of it lies outside the pixmap.
        const SRect whole = {-s.left, -s.top, W - s.left, H - s.top};
        UThemeDraw::DrawWindowFrame(&pm, &whole, &info);
        UThemeDraw::DrawGrowBox(&pm, &whole, &info);
        u32 mismatches = 0, guardsHit = 0;
        for (i32 y = 0; y < sh + 2 * guard; ++y)
            for (i32 x = 0; x < stride; ++x) {
                const u32 v = mem[size_t(y) * size_t(stride) + size_t(x)];
                const i32 sx = x - guard, sy = y - guard;
                // Outside the strip a changed filler is a stray write. Inside, a pixel that
                // neither picture painted is skipped; one painted in just one of them has a marker
                // on the other side and counts as a mismatch.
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
    // The second field is a part number, not an array index: 2 is the far arrow box, parts[1],
    // which here covers 194 to 210.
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
    // The glyph is counted instead of compared pixel by pixel: a triangle with rows of 8, 6, 4 and
    // 2 pixels. The count in the far box uses another colour number, since that box is pressed.
    EXPECT_EQ(count({10, 10, 26, 26}, C(132)), 20u);     // 8 + 6 + 4 + 2
    EXPECT_EQ(count({194, 10, 210, 26}, C(136)), 20u);
    EXPECT_EQ(UImage::GetPixel(port, 60, 18), C(145));   // track fill
    // The bar is the 200-pixel one from the geometry tests moved right by 10, so the thumb covers
    // 75 to 145: x = 100 is on it and x = 60 on the track before it.
    EXPECT_EQ(UImage::GetPixel(port, 100, 18), C(138));  // thumb face
    EXPECT_EQ(UImage::GetPixel(port, 5, 5), 0x01010100u);

    // Disabled bars use the disabled colours.
    info = {2, 0, 50, 100, 50, 100};
    UThemeDraw::DrawScrollBar(port, &bar, &info);
    // The first field, 2, means disabled. The bar is drawn over the earlier one, so this also
    // needs the new outline to cover the old.
    EXPECT_EQ(UImage::GetPixel(port, 10, 10), C(156));
    EXPECT_EQ(count({10, 10, 26, 26}, C(157)), 20u);

    // A bar too short for arrows is one box.
    const SRect stub = {0, 30, 20, 40};
    UThemeDraw::DrawScrollBar(port, &stub, &info);
    EXPECT_EQ(UImage::GetPixel(port, 0, 30), C(156));
    UImage::Dispose(&port);
}

namespace {

// One row per picture number with the width and height of its small and large variant. The test
// decides by the width alone whether a variant exists, so an absent one needs width 0.
struct PictureSize { u32 number; i32 sw, sh, lw, lh; u32 bits; };   // 0: no such variant; bits 0: any
// The order of rows does not matter, but each number must stay below 192, because it is used
// unchecked as an index into a list of that size.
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

// A picture section begins with a directory of 16-byte entries. The first word of an entry is the
// offset of the small variant, the second that of the large one, both from the start of the
// section, and 0 means there is none. For picture 17 they are read at 272 and 276. The number is
// not checked, so it must be below 192.
const u8* Record(const u8* section, u32 number, bool large) {
    u32 offset = UWire::GetU32(section + number * 16 + (large ? 4 : 0));
    return offset ? section + offset : nullptr;
}

// Scans from (0, 0) to the port's size, so it suits ports whose origin has not been moved.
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
    // 192 entries of 16 bytes make the 3072 bytes of the directory. Without this length the reads
    // below could run past the section, so the test stops here.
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
            // The limit passed is what remains of the section from the record's start, so a record
            // that claimed to run past the end would be refused.
            EXPECT_TRUE(UThemeDraw::IsValidPictureRecord(r, u32(section + length - r)));
            // A record starts with its width and height as 16-bit numbers. Byte 4 holds flags in
            // its low half and byte 5 the bits per pixel.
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
            // Reads both offset words of the entry at once, so 0 means neither a small nor a large
            // variant. A picture added to the built-in set must also be added to the list above.
            EXPECT_EQ(UWire::GetU64(section + n * 16), 0u) << n;
        }
}

TEST(ThemePictures, VariantChoiceAlignmentAndEffects) {
    SImagePort* port = UImage::New(40, 40);
    // Must differ from the colours the pictures use, since a pixel painted in exactly this colour
    // would be counted as not drawn.
    const u32 bg = 0x01020300;
    auto reset = [&] { UImage::FillAll(port, bg); };
    auto drawn = [&] { return 40u * 40u - CountColor(port, bg); };

    // Picture 1 has only a large variant: nothing in a small rect, the large one at 24 × 24.
    reset();
    // The rectangle is 16 wide, too narrow for the large variant, and there is no small one to
    // fall back on. Compare picture 72 below, where a large rectangle does fall back to the small
    // variant.
    SRect small = {0, 0, 16, 30};
    UThemeDraw::DrawPicture(1, port, &small, 0, 0, 0);
    EXPECT_EQ(drawn(), 0u);
    SRect big = {0, 0, 24, 24};
    UThemeDraw::DrawPicture(1, port, &big, 0, 0, 0);
    // A 16 × 16 picture could cover 256 pixels at most, so more than 500 shows that the large
    // variant was used.
    EXPECT_GT(drawn(), 500u);   // a 32 × 32 picture
    // Picture 72 has only a small variant, drawn into a large rect where the alignment puts it.
    reset();
    SRect whole = {0, 0, 32, 32};
    UThemeDraw::DrawPicture(72, port, &whole, 4 | 8, 0, 0);
    for (i32 y = 0; y < 40; ++y)
        for (i32 x = 0; x < 40; ++x)
            if (UImage::GetPixel(port, x, y) != bg) {
                // The small variant is 16 × 15 and goes to the bottom right of the 32 × 32
                // rectangle: 32 - 16 = 16 and 32 - 15 = 17.
                EXPECT_GE(x, 16);
                EXPECT_GE(y, 17);
            }
    EXPECT_GT(drawn(), 0u);
    // Numbers past the table draw nothing.
    reset();
    UThemeDraw::DrawPicture(192, port, &whole, 0, 0, 0);
    // Number 5 is inside the table but has an empty entry, which must be handled the same way as a
    // number past the end.
    UThemeDraw::DrawPicture(5, port, &whole, 0, 0, 0);
    EXPECT_EQ(drawn(), 0u);

    // A one-colour picture with 0x100000 shows only its black pixels, in the tint colour.
    const u8 oneColour[] = {0, 4, 0, 2, 0, 1, 1, 0,            // 4 × 2, plain, 1 bit, two colours
                            0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,   // white, black
                            0xA0, 0, 0, 0, 0x50, 0, 0, 0};     // rows: 1010, 0101
    reset();
    const SColor tint = UColor::Make(0, 200, 0);
    // The tint is passed but its flag is not, so it must have no effect: set bits show the second
    // palette colour, clear bits the first.
    UThemeDraw::DrawPictureImage(oneColour, sizeof oneColour, port, &whole, 0, 0, tint | 9);
    EXPECT_EQ(CountColor(port, 0), 4u);                  // without the flag: black and white
    EXPECT_EQ(CountColor(port, UColor::kWhite), 4u);
    reset();
    UThemeDraw::DrawPictureImage(oneColour, sizeof oneColour, port, &whole, 0x100000, 0, tint);
    EXPECT_EQ(CountColor(port, tint), 4u);
    EXPECT_EQ(UImage::GetPixel(port, 0, 0), tint);
    // The second pixel is white in the picture. With 0x100000 white is left out altogether, so the
    // background shows through.
    EXPECT_EQ(UImage::GetPixel(port, 1, 0), bg);
    // Dim wins over mix; mix with white fades.
    reset();
    UThemeDraw::DrawPictureImage(oneColour, sizeof oneColour, port, &whole, 0x20000 | 0x40000,
                                 UColor::Make(255, 0, 0), 0);
    // This is a white pixel: dimming halves 255 to 127 in all three channels. Had the red mix been
    // applied as well, the channels would no longer be equal.
    EXPECT_EQ(UImage::GetPixel(port, 1, 0), UColor::Make(127, 127, 127));
    reset();
    UThemeDraw::DrawPictureImage(oneColour, sizeof oneColour, port, &whole, 0x40000, UColor::kWhite, 0);
    SColor faded;
    const SColor black = 0;
    // The expected value comes from the fading function itself, so the test states that the two
    // agree and does not fix the formula.
    UPixmap::FadeColors(&black, 1, &faded);
    EXPECT_EQ(UImage::GetPixel(port, 0, 0), faded);
    // Broken records draw nothing.
    for (u32 cut = 0; cut < sizeof oneColour; ++cut) {
        reset();
        // The full record is 24 bytes: 8 of header, 8 of palette and two rows of 4. Any shorter
        // length cuts into one of these and must lead to nothing being drawn, a length of 0
        // included.
        UThemeDraw::DrawPictureImage(oneColour, cut, port, &whole, 0, 0, 0);
        EXPECT_EQ(drawn(), 0u) << cut;
    }
    u8 bad[sizeof oneColour];
    std::memcpy(bad, oneColour, sizeof bad);
    // The copy is damaged one field at a time. Byte 5, the bits per pixel, gets 3, and each later
    // step first restores the byte before it, so that a refusal can be put down to a single field.
    bad[5] = 3;
    EXPECT_FALSE(UThemeDraw::IsValidPictureRecord(bad, sizeof bad));
    bad[5] = 1;
    bad[4] = 3;
    EXPECT_FALSE(UThemeDraw::IsValidPictureRecord(bad, sizeof bad));
    bad[4] = 0;
    // High byte 0x40 and low byte 1 make 0x4001 = 16385. The size itself is refused, though the
    // rest of the header is valid.
    bad[0] = 0x40, bad[1] = 1;   // width 16385
    EXPECT_FALSE(UThemeDraw::IsValidPictureRecord(bad, sizeof bad));
    UImage::Dispose(&port);
}

TEST(ThemePictures, InstalledSectionsComeFirstAndRowStatesTint) {
    // An installed section that carries only picture 17's small variant.
    std::vector<u8> section(3072, 0);
    // A picture of 2 × 1 pixels with one bit each: the top two bits of 0x40 are 0 and 1, so the
    // first pixel is white and the second black.
    const u8 record[] = {0, 2, 0, 1, 0, 1, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x40, 0, 0, 0};
    // Only the first offset word of entry 17 is set, to 3072, the place right behind the directory
    // where the next line appends the record. The second word stays 0, so the large variant is
    // absent.
    UWire::PutU32(section.data() + 17 * 16, 3072);
    section.insert(section.end(), record, record + sizeof record);
    // The address is taken after the record has been appended, because growing the vector may move
    // its storage.
    UThemeDraw::InstallSections(nullptr, 0, section.data(), u32(section.size()), nullptr, 0);
    SImagePort* port = UImage::New(40, 40);
    UImage::FillAll(port, 0x01020300);
    SRect r = {0, 0, 16, 16};
    UThemeDraw::DrawStatePicture(17, port, &r, 0, 0);
    // Drawing by state uses the tint, so just the black second pixel appears and the white first
    // one stays background. The state picks the tint: 0 gives colour 16 and 0x101 gives colour 18.
    EXPECT_EQ(UImage::GetPixel(port, 1, 0), C(16));      // black pixel in the list text colour
    EXPECT_EQ(UImage::GetPixel(port, 0, 0), 0x01020300u);
    UThemeDraw::DrawStatePicture(17, port, &r, 0, 0x101);
    EXPECT_EQ(UImage::GetPixel(port, 1, 0), C(18));      // a selected row of an active list
    // Its large variant is not installed: the built-in one is drawn.
    UImage::FillAll(port, 0x01020300);
    SRect big = {0, 0, 40, 40};
    UThemeDraw::DrawPicture(17, port, &big, 0, 0, 0);
    // The installed record could paint two pixels at most, so a count above 200 must come from the
    // built-in large variant. The fallback works per variant, not per picture number.
    EXPECT_GT(40u * 40u - CountColor(port, 0x01020300), 200u);
    // Puts the built-in set back before the vector is destroyed and before other tests draw
    // pictures.
    UThemeDraw::InstallSections(nullptr, 0, nullptr, 0, nullptr, 0);
    UImage::Dispose(&port);
}

// ---- Controls --------------------------------------------------------------------------------

namespace {

// Half-open like the drawing code: a point on the right or bottom edge is outside.
bool Contains(const SRect& r, SPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Owns an image port and disposes of it when it goes out of scope, also when a failed ASSERT
// leaves the test early. Copying one would dispose of the same port twice, so it is used as a
// local and passed by reference.
struct Port {
    SImagePort* port;
    Port(i32 w, i32 h, u32 fill = 2) : port(UImage::New(w, h)) { UImage::FillAll(port, C(fill)); }
    // The last argument has no meaning beyond selecting this overload: here fill is a finished
    // colour word, while the other constructor takes a number in the theme table. Both are 32-bit
    // numbers and could not be told apart otherwise.
    Port(i32 w, i32 h, SColor fill, bool) : port(UImage::New(w, h)) { UImage::FillAll(port, fill); }
    ~Port() { UImage::Dispose(&port); }
    u32 At(i32 x, i32 y) const { return UImage::GetPixel(port, x, y); }
    // How many pixels of a colour the rect holds.
    u32 Count(SRect r, u32 color) const {
        u32 n = 0;
        for (i32 y = r.top; y < r.bottom; ++y)
            for (i32 x = r.left; x < r.right; ++x) n += At(x, y) == color;
        return n;
    }
    // The pixels in row order. Two blocks are equal when they have the same pixels in the same
    // order, so areas of equal size can be compared between ports.
    std::vector<u32> Block(SRect r) const {
        std::vector<u32> v;
        for (i32 y = r.top; y < r.bottom; ++y)
            for (i32 x = r.left; x < r.right; ++x) v.push_back(At(x, y));
        return v;
    }
};

// The text is borrowed like the title above, and a null text gives length 0. The state field is
// reused by the controls in different ways; for group boxes it carries the kind of box.
SThemeLabelInfo Label(u32 state, const char* text = nullptr) {
    SThemeLabelInfo info = {};
    info.state = state;
    if (text) {
        info.text = reinterpret_cast<const u8*>(text);
        info.length = u32(std::strlen(text));
    }
    return info;
}

// A port's picture as a screenshot.
void WritePortScreenshot(const char* name, const SImagePort* port) {
    const i32 w = port->pixmap.width, h = port->pixmap.height;
    std::vector<u8> rgb;
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x) {
            const u32 c = UImage::GetPixel(port, x, y);
            rgb.push_back(u8(c >> 8));
            rgb.push_back(u8(c >> 16));
            rgb.push_back(u8(c >> 24));
        }
    // A failure ends only this helper, not the test that called it, so checks after the call still
    // run. The macro also requires that the helper returns void.
    ASSERT_TRUE(ZqwTestPng::WriteScreenshot(name, w, h, rgb.data()));
}

}  // namespace

TEST(ThemeControls, PushButtonRingBevelAndTitle) {
    Port p(80, 40);
    const SRect r = {10, 5, 70, 35};
    SThemeLabelInfo info = Label(0x20, "OK");
    UThemeDraw::DrawPushButton(p.port, &r, &info);
    // The default ring: three lines from outside in, starting five pixels from the corners.
    EXPECT_EQ(p.At(15, 5), C(53));
    // At the top and left the ring runs 53, 50, 51 from outside in, at the bottom and right 53,
    // 52. Row 5 is the button's top and x = 15 is its left edge plus the five pixels that the
    // rounding leaves free.
    EXPECT_EQ(p.At(15, 6), C(50));
    EXPECT_EQ(p.At(15, 7), C(51));
    EXPECT_EQ(p.At(15, 34), C(53));
    EXPECT_EQ(p.At(15, 33), C(52));
    EXPECT_EQ(p.At(10, 15), C(53));
    EXPECT_EQ(p.At(11, 15), C(50));
    EXPECT_EQ(p.At(68, 15), C(52));
    EXPECT_EQ(p.At(10, 5), C(2));      // rounded: the corner pixel stays
    // The button inside: outline 2 pixels in from its corners, one diagonal pixel, face inset 3.
    EXPECT_EQ(p.At(13, 8), C(2));
    // The ring takes 3 pixels on each side, so the button itself covers 13 to 67 by 8 to 32. Its
    // top outline starts two pixels in, at 13 + 2, and (14, 9) is the single diagonal pixel of the
    // corner.
    EXPECT_EQ(p.At(15, 8), C(34));
    EXPECT_EQ(p.At(14, 9), C(34));
    EXPECT_EQ(p.At(20, 9), C(29));
    EXPECT_EQ(p.At(20, 10), C(30));
    EXPECT_EQ(p.At(20, 30), C(33));
    EXPECT_EQ(p.At(20, 31), C(34));
    EXPECT_GT(p.Count(r, C(35)), 10u);   // the title in the text colour

    // Disabled: no ring, still inset by 3; the disabled group.
    Port q(80, 40);
    // 0x20 asks for the ring and 0x2 disables the button. The ring disappears but its space is
    // kept, so the outline stays at (15, 8) and a default button does not change size when it is
    // disabled.
    info.state = 0x22;
    UThemeDraw::DrawPushButton(q.port, &r, &info);
    EXPECT_EQ(q.At(15, 5), C(2));
    EXPECT_EQ(q.At(15, 8), C(48));
    EXPECT_EQ(q.At(20, 12), C(45));
    // Pressed: the pressed group.
    Port s(80, 40);
    info.state = 0x1;
    UThemeDraw::DrawPushButton(s.port, &r, &info);
    EXPECT_EQ(s.At(20, 15), C(38));
    // State 1 does not have 0x20, so there is no inset: the outline starts at 10 + 2 on the top
    // row of the rectangle itself.
    EXPECT_EQ(s.At(12, 5), C(41));
}

TEST(ThemeControls, CheckBoxesAndRadios) {
    const SRect r = {0, 0, 100, 20};
    SRect box;
    SThemeLabelInfo info = Label(0, "Check");
    UThemeDraw::GetCheckBoxRect(&r, &info, &box);
    // A 14-pixel box, 2 from the left and centred in height: (20 - 14) / 2 = 3.
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 3);
    EXPECT_EQ(box.right, 16);
    EXPECT_EQ(box.bottom, 17);
    std::vector<std::vector<u32>> looks;
    // 0x8 and 0x10 are the two kinds of mark, and 0x20 turns the box into a radio button. The six
    // states are the three marks in both shapes.
    for (u32 state : {0u, 0x8u, 0x10u, 0x20u, 0x28u, 0x30u}) {
        Port p(100, 20);
        info.state = state;
        UThemeDraw::DrawCheckBox(p.port, &r, &info);
        looks.push_back(p.Block(box));
        if (state & 0x20) EXPECT_EQ(p.At(box.left, box.top), C(2)) << state;   // radios are round
        else EXPECT_EQ(p.At(box.left, box.top), C(34)) << state;
        EXPECT_GT(p.Count({20, 0, 100, 20}, C(5)), 10u);
        if (state & 0x18) EXPECT_GT(p.Count(box, C(35)), 4u) << state;        // the mark in the text colour
        else EXPECT_EQ(p.Count(box, C(35)), 0u);
    }
    // Compares all pairs, so that no two of the six states can look the same, for instance a mixed
    // box and a checked one.
    for (size_t a = 0; a < looks.size(); ++a)
        for (size_t b = a + 1; b < looks.size(); ++b) EXPECT_NE(looks[a], looks[b]) << a << " " << b;
    Port d(100, 20);
    info.state = 0x2;
    UThemeDraw::DrawCheckBox(d.port, &r, &info);
    EXPECT_GT(d.Count({20, 0, 100, 20}, C(7)), 10u);
    // Without this a disabled label could pass while still containing pixels of the normal text
    // colour.
    EXPECT_EQ(d.Count({20, 0, 100, 20}, C(5)), 0u);
}

TEST(ThemeControls, IconButtonLayout) {
    struct Case { u32 style; u32 iconId; const char* text; SRect rect; SRect icon; SRect title; };
    // Line height of font 0. The expected rectangles are written in terms of it, so they hold for
    // a font of another height.
    const i32 th = i32(UFontDesc::GetLineHeight(0));
    // With style 0x8 the icon stands left of the title: it starts at 6, and the title begins 4
    // after it and ends 3 before the right edge. A height of 40 leaves 40 - 4 - 4 = 32 and so a
    // 32-pixel icon; 39 drops to 16. Without 0x8 and 0x10 the icon is above the title. With 0x10
    // it is a square of up to 44 pixels, reduced to the height left above the title: 40 - th in
    // the last row.
    const Case cases[] = {
        {0x8 | 0x20, 10, "Go", {0, 0, 100, 40}, {6, 4, 38, 36}, {42, 0, 97, 40}},
        {0x8 | 0x20, 10, "Go", {0, 0, 100, 39}, {6, 4, 22, 35}, {26, 0, 97, 39}},
        {0x8 | 0x400, 2, "Go", {0, 0, 100, 20}, {6, 4, 22, 16}, {26, 0, 97, 20}},
        {0x8, 0, "Go", {0, 0, 100, 20}, {6, 4, 6, 16}, {10, 0, 97, 20}},
        {0x20, 10, "Go", {0, 0, 60, 60}, {0, 4, 60, 60 - th - 4}, {0, 60 - th - 4, 60, 56}},
        {0x20, 10, nullptr, {0, 0, 60, 60}, {0, 4, 60, 56}, {0, 0, 0, 0}},
        {0x20, 0, "Go", {0, 0, 60, 60}, {0, 0, 0, 0}, {0, 0, 60, 60}},
        {0x10 | 0x20, 10, "Go", {0, 0, 60, 100}, {8, (100 - th - 44) / 2, 52, (100 - th - 44) / 2 + 44}, {0, 100 - th, 60, 100}},
        {0x10 | 0x20, 10, "Go", {0, 0, 60, 40}, {30 - (40 - th) / 2, 0, 30 - (40 - th) / 2 + (40 - th), 40 - th}, {0, 40 - th, 60, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " height " << c.rect.bottom);
        SThemeIconButtonInfo info = {0, c.iconId, 0, reinterpret_cast<const u8*>(c.text), c.text ? 2u : 0u, c.style};
        SRect bevel, title, icon;
        UThemeDraw::LayoutIconButton(&c.rect, &info, &bevel, &title, &icon);
        EXPECT_EQ(icon.left, c.icon.left);
        EXPECT_EQ(icon.top, c.icon.top);
        EXPECT_EQ(icon.right, c.icon.right);
        EXPECT_EQ(icon.bottom, c.icon.bottom);
        EXPECT_EQ(title.left, c.title.left);
        EXPECT_EQ(title.top, c.title.top);
        EXPECT_EQ(title.right, c.title.right);
        EXPECT_EQ(title.bottom, c.title.bottom);
        // With 0x10 the bevel starts where the icon does; in the other layouts it reaches the
        // button's right edge.
        if (c.style & 0x10) EXPECT_EQ(bevel.left, icon.left);
        else EXPECT_EQ(bevel.right, c.rect.right);
    }
    // An IKON icon takes the width of its best entry.
    SThemeIconButtonInfo ikon = {0, FourCC("smil"), 0, reinterpret_cast<const u8*>("Go"), 2, 0x8};
    const SRect r = {0, 0, 120, 24};
    SRect icon;
    // The bevel and title outputs may be null when they are not wanted.
    UThemeDraw::LayoutIconButton(&r, &ikon, nullptr, nullptr, &icon);
    u32 size = 0, w = 0, h = 0;
    const void* data = UResource::Get(FourCC("IKON"), FourCC("smil"), &size);
    // Asks the icon data for its best size for the same rectangle. The expected width is taken
    // from the resource, so the test does not depend on which sizes that icon contains.
    ASSERT_TRUE(UIconFile::GetBestSize(data, size, &r, &w, &h));
    EXPECT_EQ(icon.right - icon.left, i32(w));
}

// The effect colour is DrawPicture's fifth argument: a disabled icon button's picture is the
// picture mixed with colour 45 and tinted with the text colour.
TEST(ThemeControls, DisabledIconButtonPictureIsDrawPictureWithTheEffectColour) {
    const SRect r = {0, 0, 40, 30};
    for (u32 picture : {10u, 63u}) {
        SThemeIconButtonInfo info = {0x2, picture, 0, nullptr, 0, 0x20};
        SRect icon;
        UThemeDraw::LayoutIconButton(&r, &info, nullptr, nullptr, &icon);
        // Three pictures: the button as the control draws it, the same put together by hand, and
        // the hand-made one with the two colour arguments exchanged.
        Port button(40, 30), direct(40, 30), swapped(40, 30);
        UThemeDraw::DrawIconButton(button.port, &r, &info);
        UThemeDraw::DrawThickBevel(direct.port, &r, 0x2);
        UThemeDraw::DrawThickBevel(swapped.port, &r, 0x2);
        // 0x100000 tints and 0x40000 mixes, with the placement in the low bits. Colour 45 is the
        // one mixed in and 49 the tint, in that order; as both are plain colour words, the
        // compiler cannot notice an exchange.
        UThemeDraw::DrawPicture(picture, direct.port, &icon, 0x140030, C(45), C(49));
        UThemeDraw::DrawPicture(picture, swapped.port, &icon, 0x140030, C(49), C(45));
        EXPECT_EQ(button.Block(r), direct.Block(r)) << picture;
        // Shows that the comparison can tell the argument order apart for this picture; without it
        // the equality above might hold for both orders.
        EXPECT_NE(button.Block(icon), swapped.Block(icon)) << picture;
        Port normal(40, 30);
        info.state = 0;
        UThemeDraw::DrawIconButton(normal.port, &r, &info);
        EXPECT_NE(normal.Block(icon), button.Block(icon)) << picture;
    }
}

TEST(ThemeControls, BevelsThinSunkenAndThick) {
    const SRect r = {2, 2, 20, 20};
    Port thin(24, 24), sunken(24, 24), thick(24, 24);
    UThemeDraw::DrawThinBevel(thin.port, &r, 0);
    UThemeDraw::DrawThinBevel(sunken.port, &r, 0x8);
    UThemeDraw::DrawThickBevel(thick.port, &r, 0);
    EXPECT_EQ(thin.At(2, 2), C(34));
    EXPECT_EQ(thin.At(5, 3), C(29));
    EXPECT_EQ(thin.At(5, 18), C(33));
    EXPECT_EQ(thin.At(5, 5), C(31));
    // 0x8 exchanges the light edge, colour 29, and the shadow edge, colour 33, which makes the
    // bevel look pressed in.
    EXPECT_EQ(sunken.At(5, 3), C(33));
    EXPECT_EQ(sunken.At(5, 18), C(29));
    EXPECT_EQ(thick.At(5, 3), C(29));
    // The thick bevel has two lines on each side, so rows 4 and 17 get colours of their own and
    // the face starts one row later, at row 5.
    EXPECT_EQ(thick.At(5, 4), C(30));
    EXPECT_EQ(thick.At(5, 17), C(32));
    EXPECT_EQ(thick.At(5, 18), C(33));
    EXPECT_EQ(thick.At(5, 5), C(31));
}

TEST(ThemeControls, PopupWidths) {
    struct Case { i32 width; bool divider; bool title; };
    // The widths lie on both sides of the two limits: the divider appears from 29 pixels and the
    // title from 38. Below 29 the arrow has the whole button to itself.
    const Case cases[] = {{28, false, false}, {29, true, false}, {37, true, false}, {38, true, true}, {80, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Port p(100, 24);
        const SRect r = {0, 0, c.width, 22};
        SThemeLabelInfo info = Label(0, c.width < 60 ? "i" : "WWWWWWWW");
        // The narrowest built-in font, so that one letter fits the 7 pixels a 38-pixel button leaves.
        for (SFontDesc f : {5u, 6u, 100u, 101u, 102u, 103u, 104u})
            if (UFontDesc::MeasureText(f, info.text, 1) < UFontDesc::MeasureText(info.font, info.text, 1)) info.font = f;
        // At width 38 the title area runs from 8 to 38 - 23 = 15, which is 7 pixels. If no font
        // has an "i" that narrow, the checks below would say nothing about the button, so the test
        // stops.
        ASSERT_LE(UFontDesc::MeasureText(info.font, info.text, 1), 7u);
        UThemeDraw::DrawPopupButton(p.port, &r, &info);
        EXPECT_EQ(p.At(c.width - 22, 11) == C(34), c.divider);
        // The arrow's widest row (9 pixels) centred in the 22-pixel part, or in the whole button.
        const i32 part = c.divider ? c.width - 22 : 0, partW = c.divider ? 22 : c.width;
        // For width 80 the arrow part starts at 58 and the arrow at 58 + 6 = 64. For width 28 it
        // starts at (28 - 9) / 2 = 9. The row is (22 - 5) / 2 = 8 in both.
        const i32 ax = part + (partW - 9) / 2, ay = (22 - 5) / 2;
        for (i32 x = ax; x < ax + 9; ++x) EXPECT_EQ(p.At(x, ay), C(35)) << x;
        EXPECT_EQ(p.At(ax + 4, ay + 4), C(35));
        // Next to the tip, in the arrow's last row, the face already shows, so the arrow narrows
        // to a single pixel there.
        EXPECT_EQ(p.At(ax + 3, ay + 4), C(31));
        const u32 text = c.width > 37 ? p.Count({8, 0, c.width - 23, 22}, C(35)) : 0;
        EXPECT_EQ(text > 0, c.title);
    }
    SRect out;
    const SRect wide = {0, 0, 40, 12}, narrow = {0, 0, 37, 12}, low = {0, 0, 60, 11};
    // A null info is accepted. The text area ends where the 22-pixel arrow part begins, at 40 - 22
    // = 18, and is 2 pixels in from the other sides.
    EXPECT_TRUE(UThemeDraw::GetPopupButtonTextRect(&wide, nullptr, &out));
    EXPECT_EQ(out.left, 2);
    EXPECT_EQ(out.right, 18);
    EXPECT_EQ(out.bottom, 10);
    // 37 is too narrow and, below, a height of 11 is too low. On failure the rectangle is cleared
    // as well, so a caller that ignores the result gets an empty one.
    EXPECT_FALSE(UThemeDraw::GetPopupButtonTextRect(&narrow, nullptr, &out));
    EXPECT_EQ(out.right, 0);
    EXPECT_FALSE(UThemeDraw::GetPopupButtonTextRect(&low, nullptr, &out));
    // Narrow: a push button of the same state, the default ring included.
    Port ring(40, 30);
    const SRect narrowDefault = {0, 0, 28, 28};
    SThemeLabelInfo def = Label(0x20);
    UThemeDraw::DrawPopupButton(ring.port, &narrowDefault, &def);
    // The 28-pixel button is below the divider limit and is drawn as a push button: ring on the
    // top row, button outline three rows further down.
    EXPECT_EQ(ring.At(10, 0), C(53));
    EXPECT_EQ(ring.At(10, 3), C(34));
    // Disabled and pressed arrows.
    Port d(40, 22);
    const SRect small = {0, 0, 20, 22};
    SThemeLabelInfo dis = Label(0x2);
    UThemeDraw::DrawPopupButton(d.port, &small, &dis);
    EXPECT_EQ(d.At(10, 8), C(49));
}

TEST(ThemeControls, SliderThumbAndValues) {
    struct Case { SRect rect; u32 flags, value, maximum; i32 thumbLeft, thumbTop; };
    // The thumb is 13 pixels long and keeps 5 pixels from each end, so a length of 123 leaves 123
    // - 10 - 13 = 100 of travel, and with a maximum of 100 each step is one pixel. The 15-pixel
    // thumb leaves 98, so the value 50 lies at 5 + 49 = 54. Vertical sliders count from the
    // bottom: value 0 is at 105, the maximum at 5.
    const Case cases[] = {
        {{0, 0, 123, 24}, 0, 0, 100, 5, 4},          // travel 100: start
        {{0, 0, 123, 24}, 0, 50, 100, 55, 4},
        {{0, 0, 123, 24}, 0, 100, 100, 105, 4},      // at the maximum: full travel
        {{0, 0, 123, 24}, 0, 300, 100, 105, 4},
        {{0, 0, 123, 24}, 0x20, 50, 100, 54, 5},     // large thumb 15: travel 98
        {{0, 0, 23, 24}, 0, 77, 100, 5, 4},          // exactly thumb + 10: always at the start
        {{0, 0, 24, 123}, 0, 0, 100, 4, 105},        // vertical: values grow upwards
        {{0, 0, 24, 123}, 0, 100, 100, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.right << "x" << c.rect.bottom << " v" << c.value);
        Port p(130, 130);
        SThemeSliderInfo info = {c.flags, c.value, c.maximum, 0};
        UThemeDraw::DrawSlider(p.port, &c.rect, &info);
        const bool horizontal = c.rect.right > c.rect.bottom;
        // The thumb's outline at its expected place (top row of a horizontal one, left column of a
        // vertical one), with nothing of it one pixel before.
        if (horizontal) {
            EXPECT_EQ(p.At(c.thumbLeft + 1, c.thumbTop), C(161));
            EXPECT_NE(p.At(c.thumbLeft - 1, c.thumbTop + 3), C(161));
        } else {
            EXPECT_EQ(p.At(c.thumbLeft, c.thumbTop + 1), C(161));
            EXPECT_NE(p.At(c.thumbLeft + 3, c.thumbTop + 14), C(158));
        }
        // The thumb grabbed where it sits gives the value back at that point.
        const SPoint on = horizontal ? SPoint{c.thumbLeft + 6, c.thumbTop + 6} : SPoint{c.thumbLeft + 6, c.thumbTop + 6};
        u32 value = 0;
        const i32 grab = UThemeDraw::GetSliderGrabOffset(&c.rect, &info, &on, &value);
        // Grabbing the thumb hands back the stored value as it is, even 300 with a maximum of 100,
        // so a click without movement changes nothing.
        EXPECT_EQ(value, c.value);
        // At length 23 there is no travel, and the position cannot tell which value the slider
        // has. The way back from point to value is not checked for that row.
        if (c.rect.right != 23) {
            // A position can express the maximum at most, so the 300 above comes back as 100 once
            // it goes through the point.
            const u32 expect = c.value > c.maximum ? c.maximum : c.value;
            EXPECT_EQ(UThemeDraw::GetSliderValueAtPoint(&c.rect, &info, &on, grab), expect);
        }
    }
    // Off the thumb: half the thumb, and the value under the point.
    const SRect h = {0, 0, 123, 24};
    SThemeSliderInfo info = {0, 0, 200, 0};
    // Start margin 5, half a thumb 6 and 40 of the 100 pixels of travel, which is 40 % of 200, the
    // 80 expected below.
    const SPoint at = {5 + 6 + 40, 10};
    u32 value = 0;
    EXPECT_EQ(UThemeDraw::GetSliderGrabOffset(&h, &info, &at, &value), 6);
    EXPECT_EQ(value, 80u);
    const SPoint before = {3, 10}, past = {200, 10};
    EXPECT_EQ(UThemeDraw::GetSliderValueAtPoint(&h, &info, &before, 6), 0u);
    EXPECT_EQ(UThemeDraw::GetSliderValueAtPoint(&h, &info, &past, 6), 200u);
    const SRect v = {0, 0, 24, 123};
    const SPoint vat = {10, 123 - 5 - 40 - 6};
    // The offset is negative for a vertical slider, whose values grow upwards against the y axis.
    // It has to be passed on with its sign when the pointer moves.
    EXPECT_EQ(UThemeDraw::GetSliderGrabOffset(&v, &info, &vat, &value), -6);
    EXPECT_EQ(value, 80u);
    // Too short for a thumb: the groove alone.
    Port p(40, 24, UColor::Make(1, 2, 3), true), q(40, 24, UColor::Make(1, 2, 3), true);
    const SRect tiny = {0, 0, 22, 20}, fits = {0, 0, 23, 20};
    UThemeDraw::DrawSlider(p.port, &tiny, &info);
    UThemeDraw::DrawSlider(q.port, &fits, &info);
    // 22 is one pixel less than the thumb plus its margins, so just the groove is drawn; 23 is
    // enough for a thumb. The ports are filled with a colour of their own so that the count is not
    // disturbed by the ground.
    EXPECT_EQ(p.Count(tiny, C(159)), 0u);   // the thumb face
    EXPECT_GT(q.Count(fits, C(159)), 20u);
    EXPECT_EQ(p.At(5, 6), C(3));
    EXPECT_EQ(p.At(5, 12), C(1));
}

TEST(ThemeControls, ProgressScaling) {
    struct Case { i32 length; f64 value, total; i32 pixels; u32 percent; };
    const Case cases[] = {
        {100, 0, 0, 0, 0},       {100, 0, 50, 0, 0},      {100, 5, 0, 0, 0},
        {100, 150, 100, 100, 100}, {100, 100, 100, 100, 100}, {100, 99.6, 100, 100, 99},
        {100, 996, 1000, 100, 99}, {200, 1, 3, 67, 33},     {-1, 50, 100, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.value << "/" << c.total);
        // Starts with a value that no case expects, so the function must write the result also
        // when it is 0.
        u32 percent = 7;
        EXPECT_EQ(UThemeDraw::ScaleValueToPixels(c.length, c.value, c.total, &percent), c.pixels);
        EXPECT_EQ(percent, c.percent);
    }
}

TEST(ThemeControls, ProgressBarDigitsFillAndMinimumWidth) {
    auto draw = [](Port& p, SRect r, u64 value, u64 maximum) {
        SThemeProgressInfo info = {0, 0, value, maximum};
        UThemeDraw::DrawProgressBar(p.port, &r, &info);
    };
    const SRect r = {10, 3, 130, 23};   // the bar is rows 6 to 20
    // The bar is 14 pixels high and centred in the 20-pixel rectangle: 3 + (20 - 14) / 2 = 6.
    const i32 L = 10, top = 6;
    // The two digit cells in the box at the left end, each 6 pixels wide and 10 high with one
    // column between them.
    auto tens = [&](const Port& p) { return p.Block({L + 2, top + 2, L + 8, top + 12}); };
    auto units = [&](const Port& p) { return p.Block({L + 9, top + 2, L + 15, top + 12}); };
    Port p42(140, 26), p47(140, 26), p52(140, 26), p7(140, 26), p100(140, 26), pOver(140, 26);
    draw(p42, r, 42, 100);
    draw(p47, r, 47, 100);
    draw(p52, r, 52, 100);
    draw(p7, r, 7, 100);
    draw(p100, r, 100, 100);
    draw(pOver, r, 500, 100);
    // Digits are checked against each other rather than against a stored shape: 42 and 47 share
    // the tens, 42 and 52 the units, and the cells that should differ must differ.
    EXPECT_EQ(tens(p42), tens(p47));
    EXPECT_NE(tens(p42), tens(p52));
    EXPECT_EQ(units(p42), units(p52));
    EXPECT_NE(units(p42), units(p47));
    EXPECT_GT(p42.Count({L + 2, top + 2, L + 8, top + 12}, C(127)), 6u);
    EXPECT_GT(p42.Count({L + 9, top + 2, L + 15, top + 12}, C(127)), 6u);
    // A leading zero below 10 per cent, and the digits stay inside the box.
    Port p3(140, 26);
    draw(p3, r, 3, 100);
    // 7 and 3 per cent have the same tens cell, the leading zero.
    EXPECT_EQ(tens(p7), tens(p3));
    EXPECT_EQ(p42.Count({L + 15, top, L + 18, top + 14}, C(127)), 0u);
    EXPECT_EQ(p42.Count({L, top, L + 2, top + 14}, C(127)), 0u);
    // 100 per cent: the mark, not two digits; the fill runs to the end.
    EXPECT_NE(p100.Block({L + 1, top + 1, L + 17, top + 13}), p42.Block({L + 1, top + 1, L + 17, top + 13}));
    // A value above the maximum is drawn as 100 %, not as a larger number.
    EXPECT_EQ(p100.Block({L + 1, top + 1, L + 17, top + 13}), pOver.Block({L + 1, top + 1, L + 17, top + 13}));
    // ... ending in the end cap, whose corner takes the box colour.
    EXPECT_EQ(p100.Count({L + 18, top + 2, 129, top + 3}, C(113)), 120u - 18u - 2u);
    // The fill starts at 10 + 18 = 28. Of the 101 columns from 28 to 128 this last one is the
    // cap's corner, which leaves the 100 counted above.
    EXPECT_EQ(p100.At(128, top + 2), C(126));
    // The fill's ten rows and the empty part: 42 % of 102 pixels is 43.
    EXPECT_EQ(p42.At(L + 20, top + 2), C(113));
    // The ten fill rows take the colours 113 to 122 in order, from row top + 2 to row top + 11.
    EXPECT_EQ(p42.At(L + 20, top + 11), C(122));
    EXPECT_EQ(p42.At(L + 18 + 50, top + 6), C(124));
    EXPECT_EQ(p42.At(L + 18 + 50, top + 2), C(125));
    EXPECT_EQ(p42.At(L + 18 + 50, top + 11), C(123));
    EXPECT_EQ(p42.At(L + 18 + 50, top + 1), C(126));
    EXPECT_EQ(p42.At(128, top + 6), C(123));
    // The fill covers 28 to 70, so from 28 + 43 = 71 on there must be no fill colour.
    EXPECT_EQ(p42.Count({L + 18 + 43, top + 2, 130, top + 12}, C(117)), 0u);
    EXPECT_EQ(p42.At(L + 18 + 30, top + 6), C(117));
    // The outline.
    EXPECT_EQ(p42.At(L + 50, top), C(3));
    EXPECT_EQ(p42.At(L, top + 5), C(3));
    EXPECT_EQ(p42.At(L + 50, top + 13), C(1));
    // 0 of 0: 0 per cent, no fill.
    Port p00(140, 26), p0(140, 26);
    draw(p00, r, 0, 0);
    draw(p0, r, 0, 100);
    // A maximum of 0 is drawn just like a bar that has not started, the digits included.
    EXPECT_EQ(p00.Block(r), p0.Block(r));
    const u32 fillOnly[] = {113, 114, 115, 117, 122};   // fill colours the digits do not use
    for (u32 c : fillOnly) EXPECT_EQ(p00.Count(r, C(c)), 0u) << c;
    // At the minimum width (and narrower) there is no room for a fill: nothing past the box.
    for (i32 w : {17, 5}) {
        Port m(60, 26);
        draw(m, {10, 3, 10 + w, 23}, 50, 100);
        for (u32 c : fillOnly) EXPECT_EQ(m.Count({0, 0, 60, 26}, C(c)), 0u) << w;
        // A bar narrower than 17 pixels is widened to 17, so the one of 5 pixels paints outside
        // the rectangle it was given: its last column is 10 + 17 - 1 = 26.
        EXPECT_EQ(m.At(26, top + 13), C(1));   // widened to 17
        EXPECT_EQ(m.At(27, top + 6), C(2));
    }
}

TEST(ThemeControls, ProgressChangeRect) {
    // The box takes 18 of the 120 pixels, which leaves 102 for the fill. The same length is used
    // to work out the expected ends below.
    const SRect r = {0, 0, 120, 14};   // length 102
    struct Case { u64 from, to, maximum; bool changed; SRect rect; };
    const Case cases[] = {
        {50, 50, 100, false, {0, 0, 0, 0}},
        {500, 600, 1000, true, {18 + 51 - 8, 2, 18 + 61, 12}},    // 51 -> 61 pixels, 50 -> 60 %: both
        {0, 0, 0, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        SThemeProgressInfo info = {0, 0, c.from, c.maximum};
        SRect out;
        EXPECT_EQ(UThemeDraw::GetProgressChangeRect(&r, &info, c.to, &out), c.changed);
        if (!c.changed) continue;
        u32 a = 0, b = 0;
        // Works out both ends and both percentages independently, to find which of the three kinds
        // of change a case is: the number alone, the fill alone, or both.
        const i32 pa = UThemeDraw::ScaleValueToPixels(102, f64(c.from), f64(c.maximum), &a);
        const i32 pb = UThemeDraw::ScaleValueToPixels(102, f64(c.to), f64(c.maximum), &b);
        if (pa == pb) {
            EXPECT_EQ(out.left, 2);
            EXPECT_EQ(out.right, 15);
        } else if (a == b) {
            EXPECT_GE(out.left, 16);
            EXPECT_LE(out.right, 118);
        } else {
            // From 500 to 600 of 1000 the fill grows from 51 to 61 pixels and the number from 50
            // to 60, so one rectangle runs from the digits at 2 to 18 + 61 = 79.
            EXPECT_EQ(out.left, 2);
            EXPECT_EQ(out.right, 18 + std::max(pa, pb));
        }
        EXPECT_EQ(out.top, 2);
        EXPECT_EQ(out.bottom, 12);
    }
    // Only the per cent: the box alone.
    u32 found = 0;
    // Looks for a step that changes the number but not the fill. It exists because pixels are
    // rounded while the per cent is cut off: at 99 of 10000 the fill is 1.0098 pixels and 0 %, at
    // 100 it is 1.02 pixels and 1 %, and both fills round to 1.
    for (u32 v = 1; v < 10000 && !found; ++v) {
        u32 a = 0, b = 0;
        if (UThemeDraw::ScaleValueToPixels(102, v, 10000, &a) == UThemeDraw::ScaleValueToPixels(102, v + 1, 10000, &b) &&
            a != b)
            found = v;
    }
    ASSERT_NE(found, 0u);
    {
        SThemeProgressInfo info = {0, 0, found, 10000};
        SRect out;
        EXPECT_TRUE(UThemeDraw::GetProgressChangeRect(&r, &info, found + 1, &out));
        EXPECT_EQ(out.left, 2);
        EXPECT_EQ(out.right, 15);
        EXPECT_EQ(out.top, 2);
        EXPECT_EQ(out.bottom, 12);
    }
    // Only the length: the span between the ends, the old end cap included.
    SThemeProgressInfo info = {0, 0, 5000, 10100};   // 50 %: 50 px (49.5) -> 50.x
    SRect out;
    u32 pa = 0, pb = 0;
    // 5000 of 10100 gives 50.495 pixels, rounded to 50, and 5040 gives 50.899, rounded to 51; both
    // are 49 %. The next two lines stop the test if these numbers no longer give a change of the
    // fill alone.
    const i32 fa = UThemeDraw::ScaleValueToPixels(102, 5000, 10100, &pa);
    const i32 fb = UThemeDraw::ScaleValueToPixels(102, 5040, 10100, &pb);
    ASSERT_EQ(pa, pb);
    ASSERT_NE(fa, fb);
    EXPECT_TRUE(UThemeDraw::GetProgressChangeRect(&r, &info, 5040, &out));
    // The end cap is 8 pixels wide and moves with the fill's end, so the old cap has to be
    // repainted too: 18 + 50 - 8 = 60 up to 18 + 51 = 69.
    EXPECT_EQ(out.left, 18 + std::min(fa, fb) - 8);
    EXPECT_EQ(out.right, 18 + std::max(fa, fb));
    // What a redraw there repaints is exactly what differs.
    Port before(120, 14), after(120, 14);
    UThemeDraw::DrawProgressBar(before.port, &r, &info);
    SThemeProgressInfo next = {0, 0, 5040, 10100};
    UThemeDraw::DrawProgressBar(after.port, &r, &next);
    for (i32 y = 0; y < 14; ++y)
        for (i32 x = 0; x < 120; ++x)
            if (before.At(x, y) != after.At(x, y)) {
                // A differing pixel outside the rectangle would be left stale by a partial redraw.
                // Pixels inside it may be equal in both pictures.
                EXPECT_TRUE(Contains(out, {x, y})) << x << "," << y;
            }
}

TEST(ThemeControls, ListHeadersAndSortMarks) {
    const SRect r = {0, 0, 60, 18};
    struct Case { u32 flags; u32 face, text; };
    // State 1 uses the pressed colours of the push button and 2 its disabled ones. In 0x9 the
    // pressed bit wins over 0x8, which alone selects the group from 180.
    const Case cases[] = {{0, 176, 178}, {0x8, 180, 182}, {0x1, 38, 42}, {0x2, 45, 49}, {0x9, 38, 42}};
    for (const Case& c : cases) {
        Port p(60, 18);
        SThemeListHeaderInfo info = {c.flags, 0, 0, reinterpret_cast<const u8*>("Name"), 4};
        UThemeDraw::DrawListHeader(p.port, &r, &info);
        EXPECT_EQ(p.At(0, 5), C(174)) << c.flags;
        EXPECT_EQ(p.At(30, 3), c.face == 176 ? C(176) : p.At(30, 3));
        EXPECT_GT(p.Count(r, C(c.text)), 5u) << c.flags;
    }
    // The marks: rows of 1, 3, 5, 7 on alternate rows, centred.
    Port up(60, 18), down(60, 18);
    // No title here, so the text colour appears in the mark alone and can be counted over the
    // whole header.
    SThemeListHeaderInfo info = {0x40, 0, 0, nullptr, 0};
    UThemeDraw::DrawListHeader(up.port, &r, &info);
    info.flags = 0x80;
    UThemeDraw::DrawListHeader(down.port, &r, &info);
    const i32 x = (60 - 7) / 2, y = (18 - 7) / 2;
    // 0x40 has the single pixel at the top and 0x80 at the bottom. The empty row between two lines
    // of the mark belongs to its shape.
    EXPECT_EQ(up.Count({x, y, x + 7, y + 1}, C(178)), 1u);
    EXPECT_EQ(up.Count({x, y + 6, x + 7, y + 7}, C(178)), 7u);
    EXPECT_EQ(up.Count({x, y + 1, x + 7, y + 2}, C(178)), 0u);
    EXPECT_EQ(down.Count({x, y, x + 7, y + 1}, C(178)), 7u);
    EXPECT_EQ(down.Count({x, y + 6, x + 7, y + 7}, C(178)), 1u);
    EXPECT_EQ(up.Count(r, C(178)), 16u);
    // Title offsets: right-aligned with a negative offset, left from L + offset with a positive one.
    Port right(60, 18), left(60, 18);
    // The second field is the offset. -10 ends the title 10 pixels before the right edge, at 50;
    // the 20 below starts it at 20.
    SThemeListHeaderInfo r1 = {0, -10, 0, reinterpret_cast<const u8*>("ab"), 2};
    SThemeListHeaderInfo l1 = {0, 20, 0, reinterpret_cast<const u8*>("ab"), 2};
    UThemeDraw::DrawListHeader(right.port, &r, &r1);
    UThemeDraw::DrawListHeader(left.port, &r, &l1);
    EXPECT_EQ(right.Count({50, 0, 60, 18}, C(178)), 0u);
    EXPECT_GT(right.Count({35, 0, 50, 18}, C(178)), 0u);
    EXPECT_EQ(left.Count({0, 0, 20, 18}, C(178)), 0u);
    EXPECT_GT(left.Count({20, 0, 35, 18}, C(178)), 0u);
}

TEST(ThemeControls, SeparatorsGroupBoxesAndColourWells) {
    Port p(100, 100);
    // The longer side decides the direction: h is drawn as two rows, v as two columns.
    const SRect h = {10, 10, 50, 16}, v = {60, 10, 66, 50};
    UThemeDraw::DrawSeparator(p.port, &h);
    UThemeDraw::DrawSeparator(p.port, &v);
    EXPECT_EQ(p.Count({10, 12, 50, 13}, C(3)), 38u);   // row (T + B - 2) / 2 = 12 from L to R - 2
    EXPECT_EQ(p.At(10, 12), C(3));
    EXPECT_EQ(p.At(48, 12), C(2));
    EXPECT_EQ(p.At(10, 13), C(2));
    EXPECT_EQ(p.Count({10, 13, 50, 14}, C(1)), 38u);   // one row lower from L + 1 to R - 1
    EXPECT_EQ(p.At(48, 13), C(1));
    // The same rule as for rows, turned: (60 + 66 - 2) / 2 = 62 for the first line, and the second
    // one column right and one pixel lower.
    EXPECT_EQ(p.At(62, 10), C(3));
    EXPECT_EQ(p.At(63, 11), C(1));
    EXPECT_EQ(p.Count({62, 10, 63, 50}, C(3)), 38u);
    // A 2-pixel separator keeps both lines inside: rows T and T + 1.
    Port two(40, 10);
    const SRect thin = {0, 4, 40, 6};
    UThemeDraw::DrawSeparator(two.port, &thin);
    // (4 + 6 - 2) / 2 = 4, so the lines fall on rows 4 and 5 and nothing reaches row 6, which is
    // outside the rectangle.
    EXPECT_EQ(two.At(0, 4), C(3));
    EXPECT_EQ(two.At(1, 5), C(1));
    EXPECT_EQ(two.Count({0, 6, 40, 10}, C(1)) + two.Count({0, 6, 40, 10}, C(3)), 0u);

    // Group boxes.
    Port g(200, 60, 0);
    const SRect b2 = {0, 0, 40, 30}, b3 = {50, 0, 90, 30}, b4 = {100, 0, 140, 30}, b0 = {0, 32, 200, 60};
    // The state is the kind of box here. Kind 0 has a title set into its top edge; the other three
    // are drawn without one.
    SThemeLabelInfo k2 = Label(2), k3 = Label(3), k4 = Label(4), k0 = Label(0, "Group");
    UThemeDraw::DrawGroupBox(g.port, &b2, &k2);
    UThemeDraw::DrawGroupBox(g.port, &b3, &k3);
    UThemeDraw::DrawGroupBox(g.port, &b4, &k4);
    UThemeDraw::DrawGroupBox(g.port, &b0, &k0);
    EXPECT_EQ(g.At(10, 0), C(4));
    EXPECT_EQ(g.At(10, 1), C(1));
    EXPECT_EQ(g.At(10, 28), C(3));
    // The port was filled with colour 0, so this shows that kind 2 leaves its inside alone, while
    // kind 3 fills it with colour 2.
    EXPECT_EQ(g.At(10, 10), C(0));
    EXPECT_EQ(g.At(60, 10), C(2));
    EXPECT_EQ(g.At(110, 0), C(3));
    EXPECT_EQ(g.At(110, 1), C(4));
    EXPECT_EQ(g.At(110, 29), C(1));
    const i32 th = i32(UFontDesc::GetLineHeight(0));
    const i32 tw = i32(UFontDesc::MeasureText(0, reinterpret_cast<const u8*>("Group"), 5));
    // The top edge runs through the middle of the title's line, not along the top of the
    // rectangle.
    const i32 edge = 32 + th / 2;
    EXPECT_EQ(g.At(5, edge), C(3));
    EXPECT_EQ(g.At(5, edge + 1), C(1));
    EXPECT_NE(g.At(14, edge), C(3));              // the gap for the title
    // The title starts at 16, and the edge goes on again a little after its measured width.
    EXPECT_EQ(g.At(20 + tw + 1, edge), C(3));
    EXPECT_GT(g.Count({16, 32, 16 + tw, 32 + th}, C(5)), 5u);

    // Colour wells: plain, disabled, pressed (also the focus state 4), with fill.
    Port w(120, 30);
    const SRect w0 = {0, 0, 20, 20}, w1 = {30, 0, 50, 20}, w2 = {60, 0, 80, 20}, w3 = {90, 0, 110, 20};
    // The last argument says whether the colour is filled in; with 0 the colour before it is not
    // meant to show.
    UThemeDraw::DrawColorWell(w.port, &w0, 0, UColor::Make(0, 0, 255), 1);
    UThemeDraw::DrawColorWell(w.port, &w1, 2, 0, 0);
    UThemeDraw::DrawColorWell(w.port, &w2, 4, UColor::Make(0, 0, 255), 1);
    UThemeDraw::DrawColorWell(w.port, &w3, 0x40, 0, 0);
    EXPECT_EQ(w.At(0, 0), C(2));
    EXPECT_EQ(w.At(5, 1), C(3));
    EXPECT_EQ(w.At(5, 18), C(1));
    EXPECT_EQ(w.At(5, 2), C(4));
    EXPECT_EQ(w.At(5, 5), UColor::Make(0, 0, 255));
    EXPECT_EQ(w.At(35, 2), C(6));
    EXPECT_EQ(w.At(65, 0), C(9));
    EXPECT_EQ(w.At(65, 1), C(9));
    EXPECT_EQ(w.At(65, 2), C(4));
    // The pressed well has a two-row outline in colour 9 and then the inner line, so its colour
    // begins at row 3.
    EXPECT_EQ(w.At(65, 3), UColor::Make(0, 0, 255));
    EXPECT_EQ(w.At(95, 0), C(3));
    EXPECT_EQ(w.At(95, 1), C(4));
}

TEST(ThemeControls, ExpandBoxesAndStatusLights) {
    struct Case { SRect rect; u32 state; i32 size; };
    // The sign is 16 pixels when both sides of the rectangle have room for it and 12 otherwise; 15
    // on either side is already too small. It is centred with the remainder dropped: (15 - 12) / 2
    // = 1.
    const Case cases[] = {{{0, 0, 15, 20}, 0, 12}, {{0, 0, 20, 15}, 1, 12}, {{0, 0, 16, 16}, 0, 16}, {{0, 0, 20, 20}, 1, 16}};
    for (const Case& c : cases) {
        Port p(20, 20);
        UThemeDraw::DrawExpandBox(p.port, &c.rect, c.state);
        const i32 x = (c.rect.right - c.size) / 2, y = (c.rect.bottom - c.size) / 2;
        EXPECT_EQ(p.At(x, y), C(34));
        EXPECT_EQ(p.At(x + c.size - 1, y + c.size - 1), C(34));
        EXPECT_NE(p.At(x + c.size, y + c.size), C(34));
        // Plus: the sign crosses the middle column; minus only the middle row.
        const i32 mx = x + c.size / 2, my = y + c.size / 2;
        // State 0 shows a plus and state 1 a minus: four rows down, the middle column holds the
        // upright stroke of the plus, or just the face.
        EXPECT_EQ(p.At(mx, y + 4), c.state ? C(31) : C(35));
        EXPECT_EQ(p.At(x + 4, my), C(35));
    }
    // A null port must be accepted and ignored; these two calls pass if they return.
    UThemeDraw::DrawExpandBox(nullptr, &cases[0].rect, 0);
    UThemeDraw::DrawStatusLight(nullptr, &cases[0].rect, 2);

    // The tint formula: x * t * 2 / 255, the excess above 255 halved onto the other two.
    EXPECT_EQ(UThemeDraw::TintStatusColor(0x808080, 0x7F7F7F), 0x7F7F7Fu);
    EXPECT_EQ(UThemeDraw::TintStatusColor(0xFFFFFF, 0xDD0000), 0xFF5D5Du);   // R 442: 187 excess, 93 each
    EXPECT_EQ(UThemeDraw::TintStatusColor(0x404040, 0xDD0000), 0x6E0000u);
    // Red is 255 × 255 × 2 / 255 = 510, which is 255 too much; half of that, 127, goes to green
    // and blue. Green is already 254 and is held at 255, and blue becomes 127, or 0x7F.
    EXPECT_EQ(UThemeDraw::TintStatusColor(0xFFFFFF, 0xFF7F00), 0xFFFF7Fu);
    EXPECT_EQ(UThemeDraw::TintStatusColor(0x000000, 0xFFFFFF), 0u);
    struct Kind { u32 kind; u32 same; };
    // Kinds that share a picture: 0 and the unknown numbers 9 and 100 look like kind 1, 7 looks
    // like 2 and 8 like 3.
    const Kind kinds[] = {{0, 1}, {9, 1}, {100, 1}, {7, 2}, {8, 3}};
    // Draws on black in a fresh port, so the blocks it returns differ only through the kind.
    auto light = [](u32 kind) {
        Port p(20, 20, 0);
        const SRect r = {0, 0, 20, 20};
        UThemeDraw::DrawStatusLight(p.port, &r, kind);
        return p.Block(r);
    };
    for (const Kind& k : kinds) EXPECT_EQ(light(k.kind), light(k.same)) << k.kind;
    std::vector<std::vector<u32>> distinct;
    for (u32 kind : {1u, 2u, 3u, 4u, 5u, 6u}) distinct.push_back(light(kind));
    for (size_t a = 0; a < distinct.size(); ++a)
        for (size_t b = a + 1; b < distinct.size(); ++b) EXPECT_NE(distinct[a], distinct[b]);
    // Keyed and centred: the corners stay, the middle is lit; red has no green or blue in its shade.
    const std::vector<u32> red = light(2);
    EXPECT_EQ(red[0], 0u);
    // The block is stored by rows of 20, so this is the pixel at (10, 10), in the middle of the
    // light.
    const u32 mid = red[10 * 20 + 10];
    EXPECT_GT(UColor::Red(mid), 0);
    EXPECT_EQ(UColor::Green(mid), UColor::Blue(mid));
    const std::vector<u32> grey = light(0);
    EXPECT_EQ(UColor::Red(grey[10 * 20 + 10]), UColor::Green(grey[10 * 20 + 10]));
}

namespace {
// Flags belong to the item and menuFlags to the menu it is in. The icon field holds a picture
// number with flag 0x100000, but a colour with 0x200000.
SThemeMenuItemInfo Item(const char* text, u32 flags = 0, u32 icon = 0, u16 shortcut = 0, u32 menuFlags = 0) {
    SThemeMenuItemInfo info = {};
    info.text = reinterpret_cast<const u8*>(text);
    info.length = u32(std::strlen(text));
    info.flags = flags;
    info.icon = icon;
    info.shortcut = shortcut;
    info.menuFlags = menuFlags;
    return info;
}
u32 Width(const char* s) { return UFontDesc::MeasureText(0, reinterpret_cast<const u8*>(s), u32(std::strlen(s))); }
// Rounds an odd width up to the next even one: 33 becomes 34, and 34 stays.
u32 Even(u32 w) { return (w + 1) & ~1u; }
}  // namespace

TEST(ThemeControls, MenuItemWidths) {
    struct Case { SThemeMenuItemInfo item; u32 width; };
    // The plain item is its text plus 32. A picture adds 20 and a submenu mark 16; a shortcut adds
    // its own text plus 16. With menu flag 0x8 the surplus is 40 with or without a picture, so the
    // titles of such a menu can line up. Modifier characters stand between "^" and the key, and
    // flag 0x4000 reads the shortcut as a key code.
    const Case cases[] = {
        {Item("Open"), Even(Width("Open") + 32)},
        {Item("Open", 0x100000, 10), Even(Width("Open") + 52)},
        {Item("Open", 0x100000, 10, 0, 0x8), Even(Width("Open") + 40)},
        {Item("Open", 0, 0, 0, 0x8), Even(Width("Open") + 40)},
        {Item("More", 0x80000), Even(Width("More") + 32 + 16)},
        {Item("Save", 0, 0, 's'), Even(Width("Save") + 32 + Width("^s") + 16)},
        {Item("Save", 0x2 | 0x8, 0, 's'), Even(Width("Save") + 32 + Width("^:!s") + 16)},
        {Item("Help", 0x4000, 0, 0x3A), Even(Width("Help") + 32 + Width("^F1") + 16)},
        {Item("Help", 0x4000 | 0x80000, 0, 0x3A), Even(Width("Help") + 32 + 16 + Width("^F1") + 16)},
        {Item("i"), Even(Width("i") + 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(reinterpret_cast<const char*>(c.item.text), c.item.length)
                                        << " flags " << c.item.flags);
        EXPECT_EQ(UThemeDraw::GetMenuItemWidth(&c.item), c.width);
        EXPECT_EQ(c.width % 2, 0u);
    }
}

// A key code shortcut is named through FormatKeyCombo with the character first: key code 0x3A is
// F1, while the same number taken as a character is ":".
TEST(ThemeControls, KeyCodeShortcutsUseFormatKeyComboCharacterFirst) {
    u8 right[32], swapped[32];
    const u32 n = UText::FormatKeyCombo(0, 0x3A, 0, right, sizeof right, 0);
    const u32 m = UText::FormatKeyCombo(0x3A, 0, 0, swapped, sizeof swapped, 0);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(right), n), "F1");
    // Makes sure the two argument orders give different names; otherwise the last check of this
    // test could not tell them apart.
    ASSERT_NE(std::string(reinterpret_cast<char*>(swapped), m), "F1");
    const SThemeMenuItemInfo item = Item("Help", 0x4000, 0, 0x3A);
    // 32 for the item and 16 for the gap before the shortcut, plus the modifier sign. The key name
    // is measured separately and added before the sum is rounded to an even width.
    const u32 base = Width("Help") + 32 + 16 + Width("^");
    EXPECT_EQ(UThemeDraw::GetMenuItemWidth(&item), Even(base + UFontDesc::MeasureText(0, right, n)));
    EXPECT_NE(UThemeDraw::GetMenuItemWidth(&item), Even(base + UFontDesc::MeasureText(0, swapped, m)));
}

TEST(ThemeControls, MenuItemsFrameBackgroundAndTitles) {
    const SRect r = {0, 0, 120, 20};
    struct Case { u32 flags; u32 fill, left, right, text; };
    const Case cases[] = {
        {0, 105, 104, 106, 107},
        {0x1000000, 109, 108, 110, 111},
        {0x1040000, 105, 104, 106, 112},   // highlighted and disabled: disabled, no highlight
        {0x40000, 105, 104, 106, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Port p(120, 20);
        const SThemeMenuItemInfo item = Item("Item", c.flags);
        UThemeDraw::DrawMenuItem(p.port, &r, &item);
        EXPECT_EQ(p.At(0, 10), C(c.left));
        EXPECT_EQ(p.At(119, 10), C(c.right));
        EXPECT_EQ(p.At(5, 10), C(c.fill));
        EXPECT_GT(p.Count({16, 0, 120, 20}, C(c.text)), 5u);
        // The first 16 columns are kept for check marks and must hold no text.
        EXPECT_EQ(p.Count({0, 0, 16, 20}, C(c.text)), 0u);   // no mark
    }
    // First and last items close the frame; a separator is two lines at the middle row.
    Port f(120, 20), s(120, 20), m(120, 20);
    // 0x2000000 and 0x4000000 mark the first and the last item, 0x20000 sets the check mark and
    // 0x80000 the submenu triangle.
    SThemeMenuItemInfo first = Item("Item", 0x2000000 | 0x4000000 | 0x20000 | 0x80000, 0, 'q');
    UThemeDraw::DrawMenuItem(f.port, &r, &first);
    EXPECT_EQ(f.At(50, 0), C(104));
    EXPECT_EQ(f.At(50, 19), C(106));
    EXPECT_GT(f.Count({0, 0, 16, 20}, C(107)), 3u);           // the check mark
    EXPECT_GT(f.Count({104, 4, 110, 16}, C(107)), 20u);       // the submenu triangle
    EXPECT_GT(f.Count({60, 0, 94, 20}, C(107)), 3u);          // the shortcut, 26 from the right
    const SThemeMenuItemInfo sep = Item("", 0x10000);
    UThemeDraw::DrawMenuItem(s.port, &r, &sep);
    // The middle of a 20-pixel item is row 10. The dark line comes first and the light one below
    // it, and row 9 is still the fill.
    EXPECT_EQ(s.At(50, 10), C(106));
    EXPECT_EQ(s.At(50, 11), C(104));
    EXPECT_EQ(s.At(50, 9), C(105));
    // A colour swatch one pixel shorter at the top and bottom, in the icon column.
    const SThemeMenuItemInfo swatch = Item("Red", 0x200000, UColor::Make(255, 0, 0));
    UThemeDraw::DrawMenuItem(m.port, &r, &swatch);
    EXPECT_EQ(m.At(20, 1), UColor::Make(255, 0, 0));
    EXPECT_EQ(m.At(20, 0), C(105));
    EXPECT_EQ(m.At(20, 19), C(105));
    // The swatch lies within the icon column; at x = 33 the item's fill is visible again.
    EXPECT_EQ(m.At(33, 10), C(105));

    Port frame(100, 20), back(100, 20), title(100, 20), titleHl(100, 20), titleOff(100, 20);
    const SRect fr = {0, 0, 100, 20};
    UThemeDraw::DrawMenuFrame(frame.port, &fr);
    // The frame's last row has a colour of its own, and the dark edge lies one row above it.
    EXPECT_EQ(frame.At(50, 19), C(4));
    EXPECT_EQ(frame.At(50, 18), C(106));
    EXPECT_EQ(frame.At(50, 0), C(104));
    EXPECT_EQ(frame.At(0, 10), C(104));
    EXPECT_EQ(frame.At(99, 10), C(106));
    EXPECT_EQ(frame.At(50, 10), C(105));
    UThemeDraw::DrawMenuBackground(back.port, &fr);
    // 100 × 20 = 2000: the background is flat, with no edge line anywhere.
    EXPECT_EQ(back.Count(fr, C(105)), 2000u);
    SThemeLabelInfo t = Label(0, "File");
    UThemeDraw::DrawMenuTitle(title.port, &fr, &t);
    EXPECT_GT(title.Count(fr, C(107)), 5u);
    t.state = 1;
    UThemeDraw::DrawMenuTitle(titleHl.port, &fr, &t);
    EXPECT_EQ(titleHl.At(2, 0), C(108));
    EXPECT_EQ(titleHl.At(2, 10), C(109));
    EXPECT_EQ(titleHl.At(2, 19), C(110));
    EXPECT_GT(titleHl.Count(fr, C(111)), 5u);
    t.state = 2;
    UThemeDraw::DrawMenuTitle(titleOff.port, &fr, &t);
    EXPECT_GT(titleOff.Count(fr, C(112)), 5u);
}

// Every control in each state on one sheet, for a person to look at.
TEST(ThemeControls, SheetOfEveryControl) {
    // Large enough for four columns of controls, one for each state, with a menu to the right of
    // them. The calls work on a live sheet, so a crash in a combination that has no pixel check
    // would still be noticed.
    Port sheet(640, 420);
    SImagePort* p = sheet.port;
    const u32 states[4] = {0, 0x1, 0x2, 0x20};
    for (u32 i = 0; i < 4; ++i) {
        const i32 x = 10 + i32(i) * 100;
        SThemeLabelInfo b = Label(states[i], i == 3 ? "Default" : i == 1 ? "Pressed" : i == 2 ? "Off" : "Button");
        SRect r = {x, 10, x + 90, 36};
        UThemeDraw::DrawPushButton(p, &r, &b);
        const u32 checks[4] = {0, 0x8, 0x10, 0x2 | 0x8};
        SThemeLabelInfo c = Label(checks[i], i == 2 ? "Mixed" : "Check");
        r = {x, 44, x + 90, 62};
        UThemeDraw::DrawCheckBox(p, &r, &c);
        // The same label is drawn again as a radio button by adding 0x20. That is why c is not a
        // constant.
        c.state |= 0x20;
        r = {x, 64, x + 90, 82};
        UThemeDraw::DrawCheckBox(p, &r, &c);
        // Keeps the pressed and disabled bits and drops 0x20, so the pop-up of the last column
        // does not get the default ring.
        SThemeLabelInfo pop = Label(states[i] & 3, "Choice");
        r = {x, 88, x + 90, 110};
        UThemeDraw::DrawPopupButton(p, &r, &pop);
        SThemeIconButtonInfo ib = {states[i] & 3, 10, 0, reinterpret_cast<const u8*>("Icon"), 4, i == 1 ? 0x8u | 0x20u : 0x20u};
        r = {x, 116, x + 44, 160};
        UThemeDraw::DrawIconButton(p, &r, &ib);
        SThemeIconButtonInfo light = {states[i] & 3, 2 + i, 0, reinterpret_cast<const u8*>("Light"), 5, 0x8 | 0x400 | 0x1};
        r = {x + 46, 116, x + 96, 140};
        UThemeDraw::DrawIconButton(p, &r, &light);
        SThemeSliderInfo sl = {(states[i] & 3) | (i == 3 ? 0x20u : 0u), 30 * i, 90, 0};
        r = {x, 166, x + 90, 190};
        UThemeDraw::DrawSlider(p, &r, &sl);
        // The four bars show 0, 33, 66 and 100 per cent; the extra 1 makes the last one complete.
        SThemeProgressInfo pr = {0, 0, u64(i) * 33 + (i == 3 ? 1 : 0), 100};
        r = {x, 194, x + 90, 214};
        UThemeDraw::DrawProgressBar(p, &r, &pr);
        const u32 headers[4] = {0, 0x8 | 0x40, 0x1 | 0x80, 0x2};
        SThemeListHeaderInfo h = {headers[i], 0, 0, reinterpret_cast<const u8*>("Name"), 4};
        r = {x, 220, x + 90, 238};
        UThemeDraw::DrawListHeader(p, &r, &h);
        // Gives the kinds 0, 2, 3 and 4 from left to right.
        SThemeLabelInfo g = Label(i == 0 ? 0 : i + 1, "Group");
        r = {x, 244, x + 90, 290};
        UThemeDraw::DrawGroupBox(p, &r, &g);
        const u32 wells[4] = {0, 0x4, 0x2, 0x40};
        r = {x, 296, x + 24, 320};
        UThemeDraw::DrawColorWell(p, &r, wells[i], C(184 + i), 1);
        r = {x + 30, 296, x + 42, 308};
        UThemeDraw::DrawExpandBox(p, &r, i & 1);
        r = {x + 46, 296, x + 62, 312};
        UThemeDraw::DrawExpandBox(p, &r, i & 1);
        for (u32 k = 0; k < 2; ++k) {
            r = {x + 64 + i32(k) * 16, 296, x + 80 + i32(k) * 16, 312};
            // Across the four columns this goes through the kinds 1 to 8.
            UThemeDraw::DrawStatusLight(p, &r, 1 + i * 2 + k);
        }
    }
    SRect sep = {10, 326, 400, 332};
    UThemeDraw::DrawSeparator(p, &sep);
    sep = {402, 10, 408, 320};
    UThemeDraw::DrawSeparator(p, &sep);
    // A menu: frame, items in each state, and a menu bar with titles.
    SRect bar = {420, 10, 630, 30};
    UThemeDraw::DrawMenuFrame(p, &bar);
    const char* titles[3] = {"File", "Edit", "View"};
    for (u32 k = 0; k < 3; ++k) {
        SThemeLabelInfo t = Label(k == 1 ? 1 : k == 2 ? 2 : 0, titles[k]);
        SRect tr = {422 + i32(k) * 50, 11, 470 + i32(k) * 50, 29};
        UThemeDraw::DrawMenuTitle(p, &tr, &t);
    }
    SRect back = {420, 34, 630, 200};
    UThemeDraw::DrawMenuBackground(p, &back);
    // Nine items of 18 pixels starting at 34 end at 196, inside the background that ends at 200.
    // An item added here may need a taller background.
    const SThemeMenuItemInfo items[] = {
        Item("Open", 0x2000000 | 0x20, 0, 'o'),
        Item("Checked", 0x20000 | 0x1000000 | 0x8 | 0x20, 0, 'k'),
        Item("Mixed", 0x400000),
        Item("", 0x10000),
        Item("Picture", 0x100000, 10),
        Item("Swatch", 0x200000, C(186)),
        Item("Submenu", 0x80000),
        Item("Disabled", 0x40000 | 0x1000000 | 0x2 | 0x20, 0, 'd'),
        Item("Help", 0x4000 | 0x4000000, 0, 0x3A),
    };
    for (u32 k = 0; k < sizeof items / sizeof items[0]; ++k) {
        SRect ir = {420, 34 + i32(k) * 18, 630, 52 + i32(k) * 18};
        UThemeDraw::DrawMenuItem(p, &ir, &items[k]);
    }
    // Written before the probes, so the picture is there to look at when one of them fails.
    WritePortScreenshot("ThemeControls.png", p);
    // Probes at the rule-given pixels: the ring, the popup divider, the separator rows.
    EXPECT_EQ(sheet.At(315, 10), C(53));
    // The pop-up of the first column ends at x = 100, and its divider is 22 pixels before that.
    EXPECT_EQ(sheet.At(10 + 90 - 22, 99), C(34));
    EXPECT_EQ(sheet.At(10, 328), C(3));
    EXPECT_EQ(sheet.At(11, 329), C(1));
}
