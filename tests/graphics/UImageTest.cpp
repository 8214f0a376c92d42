/*
 * Exercises image ports from creation and clipping through drawing, copying and scaling, then
 * compares flood fill with Pillow and lines, boxes and a polygon with an X server. A local Port
 * owns its image and reads pixels straight from memory, so results are checked without going
 * through the clip or origin code under test. Drawing calls take local coordinates, to which the
 * port adds its origin, while the clip is stored in buffer coordinates. Much of the arithmetic in
 * the expectations comes from that difference. The two reference tests share one random sequence,
 * which each reseeds before use.
 */
#include "graphics/UImage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ErrorCode.h"

namespace {
using UColor::Make;

// A port that frees itself.
struct Port {
    SImagePort* p;
    // The fill is stored as given, A byte included, rather than blended. The blending tests depend
    // on this to start from a known A value.
    Port(i32 w, i32 h, SColor fill = 0) : p(UImage::New(w, h)) { UPixmap::FillAll(&p->pixmap, fill); }
    ~Port() { UImage::Dispose(&p); }
    operator SImagePort*() const { return p; }
    // No bounds check here, so x and y must lie inside the pixmap. The row step is rowBytes, not
    // width * 4, because rows can carry padding.
    u32 At(i32 x, i32 y) const {   // buffer coordinates, whatever the origin
        u32 v;
        std::memcpy(&v, p->pixmap.pixels + size_t(y) * p->pixmap.rowBytes + 4 * size_t(x), 4);
        return v;
    }
    // One character per pixel: '#' for the colour, '.' for the background, '?' otherwise.
    std::vector<std::string> Grid(SColor ink, SColor bg = 0) const {
        std::vector<std::string> rows;
        for (i32 y = 0; y < p->pixmap.height; ++y) {
            std::string r;
            // The ink is compared first, so a pixel prints '#' even if ink and background are the
            // same colour.
            for (i32 x = 0; x < p->pixmap.width; ++x) r += At(x, y) == ink ? '#' : At(x, y) == bg ? '.' : '?';
            rows.push_back(r);
        }
        return rows;
    }
};

// A rectangle argument that outlives the call.
const SRect* Tmp(SRect r) {
    // One static shared by all calls: the next Tmp overwrites it, so two Tmp results cannot be
    // used as different rectangles at the same time.
    static SRect s;
    s = r;
    return &s;
}

const SColor kRed = Make(255, 0, 0), kWhite = UColor::kWhite, kInk = Make(10, 20, 30);
}  // namespace

// ----- ports -------------------------------------------------------------------------------------

TEST(ImagePort, LifeCycle) {
    EXPECT_EQ(ErrorCodeOf([] { UImage::New(0, 5); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([] { UImage::New(5, -1); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([] { UImage::New(kImageMaxSide + 1, 1); }), ErrCode::OutOfRange);
    EXPECT_EQ(ErrorCodeOf([] { UImage::New(kImageMaxSide, kImageMaxSide); }), ErrCode::OutOfRange);   // 4 GiB
    u32 before;
    // Counted before the first allocation and again after the port and its clone are disposed;
    // equal counts show that neither left a block behind.
    UMemory::GetBlockCount(&before);
    SImagePort* p = UImage::New(3, 2);
    // Three pixels need 12 bytes but the row takes 16, so code that walks an image must step by
    // rowBytes.
    EXPECT_EQ(p->pixmap.rowBytes, 16u);
    EXPECT_EQ(p->pixmap.depth, 32u);
    EXPECT_TRUE(p->clip.left == 0 && p->clip.right == 3 && p->clip.bottom == 2);
    UImage::SetPenColor(p, kRed);
    UImage::SetOrigin(p, 1, 1);
    // With the origin at (1, 1) this writes buffer pixel (1, 1). Reading 42 back from the clone at
    // local (0, 0) needs both the pixels and the origin to have been copied.
    UImage::PutPixel(p, 0, 0, 42);
    SImagePort* c = UImage::Clone(p);
    EXPECT_EQ(c->pen, kRed);
    EXPECT_EQ(c->originX, 1);
    EXPECT_EQ(UImage::GetPixel(c, 0, 0), 42u);
    UImage::Dispose(&c);
    UImage::Dispose(&p);
    EXPECT_EQ(p, nullptr);
    u32 after;
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(before, after);
    UImage::Dispose(&p);   // null: nothing
    // Zeroed and on the stack, so Dispose must recognise that it is not a port and must not free
    // it. Checked calls answer the same object with InvalidObject.
    SImagePort fake{};
    SImagePort* ref = &fake;
    UImage::Dispose(&ref);   // wrong magic: only the pointer goes
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { UImage::SetPenColor(&fake, 0); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorCodeOf([&] { UImage::FillAll(nullptr, 0); }), ErrCode::InvalidObject);
    // The unchecked ones treat null as nothing.
    UImage::PutPixel(nullptr, 0, 0, 1);
    UImage::DrawHLine(nullptr, 0, 0, 5);
    EXPECT_EQ(UImage::GetPixel(nullptr, 0, 0), 0u);
}

// The caller owns both parts of a wrapped port: the vector holds the pixels and the storage array
// holds the port itself. Nothing is passed to Dispose here. Storage one byte too small and a depth
// other than 32 are both refused with OutOfRange.
TEST(ImagePort, WrapPixmap) {
    std::vector<u32> pixels(4 * 3, 0);
    SPixmap pm{4, 3, 32, 16, 0, 0, reinterpret_cast<u8*>(pixels.data()), nullptr};
    // The port is built inside these bytes, so they need the alignment of SImagePort as well as
    // its size.
    alignas(SImagePort) u8 storage[sizeof(SImagePort)];
    EXPECT_EQ(ErrorCodeOf([&] { UImage::WrapPixmap(&pm, storage, sizeof(storage) - 1); }), ErrCode::OutOfRange);
    SPixmap p16 = pm;
    p16.depth = 16;
    EXPECT_EQ(ErrorCodeOf([&] { UImage::WrapPixmap(&p16, storage, sizeof(storage)); }), ErrCode::OutOfRange);
    SImagePort* port = UImage::WrapPixmap(&pm, storage, sizeof(storage));
    UImage::SetPenColor(port, kRed);
    UImage::SetPixel(port, 3, 2);
    // Row 2, column 3 of a 4-pixel-wide image is word 2 * 4 + 3 = 11. The pen has A = 0, so the
    // word is stored unchanged.
    EXPECT_EQ(pixels[11], kRed);
    i32 w, h;
    UImage::GetSize(port, &w, &h);
    EXPECT_TRUE(w == 4 && h == 3);
}

// Follows one clip through origin changes. SetClip converts local to buffer coordinates with the
// origin of that moment, and GetClip converts back with the current one. Buffer 5..15 therefore
// reads as -5..5 once the origin is 10. Right and bottom edges are exclusive throughout.
TEST(ImagePort, OriginAndClip) {
    Port p(20, 20);
    UImage::SetClip(p, Tmp({5, 5, 15, 15}));
    UImage::SetOrigin(p, 10, 10);
    UImage::PutPixel(p, 0, 0, 7);
    EXPECT_EQ(p.At(10, 10), 7u);
    SRect c;
    UImage::GetClip(p, &c);
    EXPECT_TRUE(c.left == -5 && c.top == -5 && c.right == 5 && c.bottom == 5);
    EXPECT_TRUE(p.p->clip.left == 5 && p.p->clip.right == 15);   // the buffer clip stays put
    UImage::PutPixel(p, 6, 0, 7);                                 // buffer 16: outside the clip
    EXPECT_EQ(p.At(16, 10), 0u);
    EXPECT_EQ(UImage::GetPixel(p, 6, 0), 0u);
    // Written directly into the buffer because PutPixel would be stopped by the clip here. Setting
    // the lowest byte of a zero word gives 9 on a little-endian machine.
    p.p->pixmap.pixels[4 * 16 + 10 * p.p->pixmap.rowBytes] = 9;   // GetPixel ignores the clip
    EXPECT_EQ(UImage::GetPixel(p, 6, 0), 9u);
    // Local 10 is buffer column 20, one past the last, and local -11 is buffer column -1. Both
    // read as 0.
    EXPECT_EQ(UImage::GetPixel(p, 10, 0), 0u);                    // outside the image
    EXPECT_EQ(UImage::GetPixel(p, -11, 0), 0u);
    // Adds to the origin, bringing it back to (0, 0), so the following rectangles are in buffer
    // coordinates too.
    UImage::OffsetOrigin(p, -10, -10);
    const SRect right{30, 0, 40, 10};
    UImage::SetClip(p, &right);
    // A rectangle wholly beside the image leaves an empty clip, not the old one, and the fill
    // below then changes nothing.
    EXPECT_EQ(p.p->clip.left, p.p->clip.right);
    UImage::FillAll(p, kRed);
    EXPECT_EQ(p.At(19, 0), 0u);
    UImage::ResetClip(p);
    const SRect a{2, 2, 8, 8}, disjoint{10, 10, 12, 12}, inner{4, -3, 6, 5};
    UImage::SetClip(p, &a);
    UImage::IntersectClip(p, &inner);
    // Each edge is the tighter of the two: left max(2, 4), top max(2, -3), right min(8, 6), bottom
    // min(8, 5).
    EXPECT_TRUE(p.p->clip.left == 4 && p.p->clip.top == 2 && p.p->clip.right == 6 && p.p->clip.bottom == 5);
    UImage::IntersectClip(p, &disjoint);
    // Rectangles that do not meet give all zeros rather than a rectangle with crossed edges.
    EXPECT_TRUE(p.p->clip.left == 0 && p.p->clip.right == 0 && p.p->clip.bottom == 0);
    UImage::ResetClip(p);
    UImage::SetOrigin(p, 3, 4);
    SRect big{-100, -100, 100, 100};
    UImage::ClampRectToImage(p, &big);
    // The image seen from origin (3, 4) spans -3..17 by -4..16, so clamping works in local
    // coordinates.
    EXPECT_TRUE(big.left == -3 && big.top == -4 && big.right == 17 && big.bottom == 16);
    UImage::SetClip(p, Tmp({0, 0, 2, 2}));
    SRect r{-5, 1, 9, 9};
    UImage::ClampRectToClip(p, &r);
    EXPECT_TRUE(r.left == 0 && r.top == 1 && r.right == 2 && r.bottom == 2);
}

// The A byte is a transparency: 0 is opaque and 255 invisible. In between, each channel becomes
// new + (old - new) * A / 255 and the old A byte stays.
TEST(ImagePort, BlendingRule) {
    Port p(4, 1, UColor::WithAlpha(kWhite, 77));
    UImage::SetPixelColor(p, 0, 0, Make(255, 0, 0, 128));
    // Green: 0 + (255 - 0) * 128 / 255 = 128. The 77 is the destination's own A byte.
    EXPECT_EQ(p.At(0, 0), Make(255, 128, 128, 77));
    UImage::SetPixelColor(p, 1, 0, Make(1, 2, 3, 255));
    EXPECT_EQ(p.At(1, 0), Make(255, 255, 255, 77));
    UImage::SetPixelColor(p, 2, 0, Make(1, 2, 3, 0));
    // An opaque colour replaces the whole word, so 77 is lost here. SetKeepTransparency changes
    // just that, as the next pixel shows.
    EXPECT_EQ(p.At(2, 0), Make(1, 2, 3, 0));
    UImage::SetKeepTransparency(p, 1);
    UImage::SetPixelColor(p, 3, 0, Make(1, 2, 3, 0));
    EXPECT_EQ(p.At(3, 0), Make(1, 2, 3, 77));
    // Signed truncation toward zero when the new colour is brighter than the old.
    Port q(1, 1, Make(0, 100, 200));
    UImage::FillBoxColor(q, 0, 0, 1, 1, Make(255, 50, 0, 100));
    // Red 255 + (0 - 255) * 100 / 255 = 155, green 50 + 50 * 100 / 255 = 50 + 19 = 69, blue 0 +
    // 200 * 100 / 255 = 78.
    EXPECT_EQ(q.At(0, 0), Make(155, 69, 78));
}

TEST(ImagePort, PenFromThemeAndFont) {
    Port p(1, 1);
    EXPECT_EQ(UImage::SetPenThemeColor(p, 12), SColor(UThemeDraw::GetThemeColor(12)));
    EXPECT_EQ(UImage::GetPenColor(p), SColor(UThemeDraw::GetThemeColor(12)));
    // Fonts: built-in numbers change nothing, objects only when their colour flag is set; a theme
    // colour index wins over the text colour; a dead object is refused.
    UImage::SetPenColor(p, kRed);
    UImage::SetPenColorFromFont(p, 100);
    EXPECT_EQ(UImage::GetPenColor(p), kRed);
    SFontDesc font = UFontDesc::NewFromFields(nullptr, nullptr, 12, 0, 1, Make(0, 0, 0x10));
    UImage::SetPenColorFromFont(p, font);
    EXPECT_EQ(UImage::GetPenColor(p), kRed);
    // The same font object left the pen red a moment ago; with this flag set its text colour is
    // taken.
    UFontDesc::SetFlags(font, 0x1000);
    UImage::SetPenColorFromFont(p, font);
    EXPECT_EQ(UImage::GetPenColor(p), Make(0, 0, 0x10));
    UFontDesc::SetThemeColorIndex(font, 60);
    UImage::SetPenColorFromFont(p, font);
    EXPECT_EQ(UImage::GetPenColor(p), SColor(UThemeDraw::GetThemeColor(60)));
    SFontObject dead{};
    EXPECT_EQ(ErrorCodeOf([&] { UImage::SetPenColorFromFont(p, reinterpret_cast<SFontDesc>(&dead)); }), ErrCode::InvalidObject);
    UFontDesc::Release(&font);
    // Starts at a value that is neither 0 nor 1, so the check proves that the call wrote it. The 5
    // passed in comes back as 1.
    u8 flag = 9;
    UImage::SetTransparentColor(p, kRed, 5);
    EXPECT_EQ(UImage::GetTransparentColor(p, &flag), kRed);
    EXPECT_EQ(flag, 1);
}

// ----- drawing -----------------------------------------------------------------------------------

TEST(ImageDraw, Lines) {
    Port p(5, 4);
    UImage::SetPenColor(p, kInk);
    UImage::DrawLine(p, 0, 0, 3, 0, 1);
    // Covers (0, 1), (1, 2) and (2, 3); the end point is left out, as column 3 is for the
    // horizontal line above. The line after this one has width 0 and draws nothing, so column 4
    // stays empty.
    UImage::DrawLine(p, 0, 1, 3, 4, 1);
    UImage::DrawLine(p, 4, 0, 4, 4, 0);
    EXPECT_EQ(p.Grid(kInk), (std::vector<std::string>{"###..", "#....", ".#...", "..#.."}));
    // The same with the origin moved and negative local coordinates; the clip still holds.
    Port q(5, 4);
    UImage::SetPenColor(q, kInk);
    UImage::SetOrigin(q, 10, 10);
    UImage::SetClip(q, Tmp({-10, -10, -6, -6}));   // buffer (0, 0, 4, 4)
    UImage::DrawLine(q, -10, -10, -7, -10, 1);
    UImage::DrawLine(q, -10, -9, -7, -6, 1);
    UImage::DrawLine(q, -6, -10, -6, -6, 1);   // column 4 is outside the clip
    EXPECT_EQ(q.Grid(kInk), p.Grid(kInk));
    // Sloped lines store the pen as it is, horizontal ones blend.
    Port r(4, 2, kWhite);
    UImage::SetPenColor(r, Make(0, 0, 0, 128));
    UImage::DrawLine(r, 0, 0, 2, 1, 1);
    EXPECT_EQ(r.At(0, 0), Make(0, 0, 0, 128));
    UImage::DrawLine(r, 0, 1, 1, 1, 1);
    // 0 + 255 * 128 / 255 = 128 for each channel, with the A byte of the white background kept.
    EXPECT_EQ(r.At(0, 1), Make(128, 128, 128));
}

TEST(ImageDraw, WideAndSmoothLines) {
    Port p(12, 5);
    UImage::SetPenColor(p, kInk);
    // Width 3 is centred on y = 2 and covers rows 1 to 3. Columns run from 1 to 8, since the end x
    // is exclusive.
    UImage::DrawLine(p, 1, 2, 9, 2, 3);
    EXPECT_EQ(p.Grid(kInk), (std::vector<std::string>{"............", ".########...", ".########...",
                                                      ".########...", "............"}));
    EXPECT_EQ(ErrorCodeOf([] { UImage::DrawLine(nullptr, 0, 0, 5, 5, 4); }), ErrCode::InvalidObject);
    Port s(6, 6, kWhite);
    UImage::SetPenColor(s, Make(0, 0, 0, 99));
    UImage::DrawSmoothLine(s, 0, 0, 5, 5, 1);
    // An exact diagonal meets every pixel centre, so each pixel gets the full pen colour and the
    // pen's A of 99 plays no part. Unlike DrawLine, the end point (5, 5) is drawn.
    for (i32 i = 0; i < 6; ++i) EXPECT_EQ(s.At(i, i), Make(0, 0, 0)) << i;   // weight 0, A = 0
    UImage::DrawSmoothLine(s, 0, 5, 3, 0, 1);   // steep: pairs of weights
    int touched = 0;
    for (i32 y = 0; y < 6; ++y)
        for (i32 x = 0; x < 6; ++x) touched += s.At(x, y) != kWhite;
    // The diagonal accounts for 6 pixels. The steep line crosses 6 rows, so more than 6 new pixels
    // means that some row received two.
    EXPECT_GT(touched, 6 + 6);
}

TEST(ImageDraw, BoxesAndFrames) {
    Port p(8, 6);
    UImage::SetPenColor(p, kInk);
    UImage::FrameBox(p, 1, 1, 7, 5, 1);
    EXPECT_EQ(p.Grid(kInk), (std::vector<std::string>{"........", ".######.", ".#....#.", ".#....#.",
                                                      ".######.", "........"}));
    Port f(20, 7);
    UImage::SetPenColor(f, kInk);
    // The top and bottom bands of 3 rows meet exactly in a height of 6, leaving no interior.
    UImage::FrameBox(f, 0, 0, 20, 6, 3);   // 6 <= 2 * 3: the whole box
    EXPECT_EQ(f.Grid(kInk)[5], std::string(20, '#'));
    EXPECT_EQ(f.Grid(kInk)[3], std::string(20, '#'));
    Port g(20, 7);
    UImage::SetPenColor(g, kInk);
    // At height 7 the bands take rows 0..2 and 4..6, so row 3 alone is hollow, with 20 - 2 * 3 =
    // 14 empty columns.
    UImage::FrameBox(g, 0, 0, 20, 7, 3);   // four bands
    EXPECT_EQ(g.Grid(kInk)[3], "###..............###");
    EXPECT_EQ(g.Grid(kInk)[4], std::string(20, '#'));
    UImage::FrameBox(g, 5, 5, 5, 9, 1);   // empty: nothing
    Port b(4, 4);
    UImage::SetOrigin(b, -1, -1);
    // Local 0..3 becomes buffer -1..2, of which columns 0 and 1 are in the image. The bottom edge
    // reaches past the image and is cut off.
    UImage::FillBoxColor(b, 0, 0, 3, 9, kRed);
    EXPECT_EQ(b.Grid(kRed), (std::vector<std::string>{"##..", "##..", "##..", "##.."}));
    UImage::FillBoxColor(b, 0, 0, 9, 9, Make(9, 9, 9, 255));
    EXPECT_EQ(b.At(3, 3), 0u);
    const SRect half{2, 2, 9, 9};
    // Local (2, 2) is buffer (1, 1). Only the A byte is replaced; the colour channels stay, even
    // where nothing has been drawn.
    UImage::SetRectTransparency(b, &half, 200);
    EXPECT_EQ(b.At(0, 0), kRed);
    EXPECT_EQ(b.At(1, 1), UColor::WithAlpha(kRed, 200));
    EXPECT_EQ(b.At(3, 3), UColor::WithAlpha(0, 200));
}

// The ramp divides by the width, not by width - 1, so the second colour is approached but never
// reached: the last of 256 columns is 255 * 255 / 256 = 254.
TEST(ImageDraw, Gradient) {
    Port p(256, 2);
    const SRect r{0, 0, 256, 2};
    UImage::FillGradient(p, &r, UColor::kBlack, kWhite);
    for (i32 x = 0; x < 256; ++x) {
        const u8 g = u8(255 * x / 256);
        ASSERT_EQ(p.At(x, 1), Make(g, g, g)) << x;
    }
    EXPECT_EQ(p.At(255, 0), Make(254, 254, 254));
    // The clip cuts the columns but not the ramp.
    Port q(10, 1);
    UImage::SetClip(q, Tmp({5, 0, 10, 1}));
    const SRect wide{0, 0, 10, 1};
    UImage::FillGradient(q, &wide, Make(0, 0, 0), Make(100, 200, 10));
    EXPECT_EQ(q.At(4, 0), 0u);
    // Column 5 of 10 is half way: 100 * 5 / 10, 200 * 5 / 10 and 10 * 5 / 10. Starting the ramp at
    // the clip edge would give black here.
    EXPECT_EQ(q.At(5, 0), Make(50, 100, 5));
}

// Tiles are anchored at local (0, 0), not at the corner of the filled rectangle. The origins used
// make some local coordinates negative, where a plain remainder would break the pattern.
TEST(ImageDraw, PatternTilesWithoutGapsLeftOfTheOrigin) {
    std::vector<SColor> tile = {Make(1, 0, 0), Make(2, 0, 0), Make(3, 0, 0), Make(4, 0, 0), Make(5, 0, 0),
                                Make(6, 0, 0)};
    SPixmap pat{3, 2, 32, 12, 0, 0, reinterpret_cast<u8*>(tile.data()), nullptr};
    for (SPoint origin : {SPoint{0, 0}, SPoint{7, 5}, SPoint{-2, -1}}) {
        SCOPED_TRACE(testing::Message() << origin.x << "," << origin.y);
        Port p(12, 9);
        UImage::SetOrigin(p, origin.x, origin.y);
        // Chosen so that each origin fills the same buffer area, columns 1..10 and rows 1..7.
        const SRect r{-origin.x + 1, -origin.y + 1, -origin.x + 11, -origin.y + 8};
        UImage::FillPattern(p, &r, &pat);
        for (i32 y = 0; y < 9; ++y)
            for (i32 x = 0; x < 12; ++x) {
                const bool in = x >= 1 && x < 11 && y >= 1 && y < 8;
                const i32 lx = x - origin.x, ly = y - origin.y;
                // C++ remainders take the sign of the dividend: -1 % 3 is -1, and adding 3 before
                // a second % gives tile column 2, the right neighbour of column 0.
                const i32 tx = ((lx % 3) + 3) % 3, ty = ((ly % 2) + 2) % 2;
                ASSERT_EQ(p.At(x, y), in ? tile[ty * 3 + tx] : 0u) << x << "," << y;
            }
        EXPECT_TRUE(p.p->clip.right == 12 && p.p->clip.left == 0);   // the clip comes back
    }
    // One pixel wide: rows blend and follow the row phase, negative rows too.
    std::vector<SColor> col = {Make(10, 0, 0), Make(20, 0, 0), Make(30, 0, 0)};
    SPixmap stripe{1, 3, 32, 4, 0, 0, reinterpret_cast<u8*>(col.data()), nullptr};
    Port s(2, 6);
    UImage::SetOrigin(s, 0, 4);
    const SRect all{0, -4, 2, 2};
    UImage::FillPattern(s, &all, &stripe);
    // Buffer row 0 is local row -4: -4 % 3 = -1, and -1 + 3 = 2, so the fill starts with the third
    // colour.
    for (i32 y = 0; y < 6; ++y) EXPECT_EQ(s.At(1, y), col[size_t(((y - 4) % 3 + 3) % 3)]) << y;
}

TEST(ImageDraw, PolygonAndFloodFill) {
    Port p(6, 5);
    UImage::SetPenColor(p, kInk);
    const SPoint tri[] = {{0, 0}, {4, 4}, {0, 4}};
    // The two numbers before the points shift the shape, here by one column. Row y holds y pixels,
    // and the bottom row at y = 4 is excluded like the right edge.
    EXPECT_TRUE(UImage::FillPolygon(p, 1, 0, tri, 3));
    EXPECT_EQ(p.Grid(kInk), (std::vector<std::string>{"......", ".#....", ".##...", ".###..", "......"}));
    EXPECT_FALSE(UImage::FillPolygon(p, 0, 0, tri, 2));
    // Flood fill: seed outside the clip, then a bordered area with the origin moved.
    Port f(7, 5);
    UImage::SetPenColor(f, kInk);
    UImage::FrameBox(f, 0, 0, 7, 5, 1);
    // Placed while the origin is still (0, 0): an island at buffer (3, 2) that the fill has to go
    // round.
    UImage::PutPixel(f, 3, 2, kInk);
    UImage::SetOrigin(f, 1, 0);
    // Nonzero on entry, so the checks prove that a failed fill clears the rectangle.
    SRect b{1, 1, 1, 1};
    UImage::SetClip(f, Tmp({-1, 0, 2, 5}));   // buffer columns 0 and 1, 2
    EXPECT_FALSE(UImage::FloodFill(f, 4, 2, kRed, &b));
    EXPECT_TRUE(b.left == 0 && b.right == 0 && b.bottom == 0);
    UImage::ResetClip(f);
    // Seed local (0, 1) is buffer (1, 1), just inside the frame. The reported bounds are the
    // frame's interior, 1..6 by 1..4, with exclusive right and bottom, and are not shifted by the
    // origin.
    EXPECT_TRUE(UImage::FloodFill(f, 0, 1, kRed, &b));
    EXPECT_TRUE(b.left == 1 && b.top == 1 && b.right == 6 && b.bottom == 4);   // buffer coordinates
    EXPECT_EQ(f.Grid(kInk, kRed)[2], "#..#..#");
    EXPECT_EQ(f.Grid(kInk, kRed)[1], "#.....#");
    EXPECT_EQ(f.At(3, 2), kInk);
    EXPECT_EQ(f.At(1, 1), kRed);
    EXPECT_EQ(f.At(5, 3), kRed);
    // The clip bounds the region.
    Port c(6, 1);
    UImage::SetClip(c, Tmp({1, 0, 4, 1}));
    EXPECT_TRUE(UImage::FloodFill(c, 2, 0, kRed, &b));
    EXPECT_EQ(c.Grid(kRed)[0], ".###..");
}

TEST(ImageDraw, CopiesBetweenPorts) {
    Port a(6, 4), b(6, 4);
    // Each pixel gets a value that tells its place, y * 10 + x + 1, so a copied value shows where
    // it came from.
    for (i32 y = 0; y < 4; ++y)
        for (i32 x = 0; x < 6; ++x) UImage::PutPixel(a, x, y, u32(y * 10 + x + 1));
    UImage::SetClip(b, Tmp({0, 0, 4, 4}));
    const SPoint to{2, 1}, from{0, 0};
    UImage::CopyImage(b, &to, a, &from, 6, 6);
    EXPECT_EQ(b.At(2, 1), 1u);
    // Buffer (3, 3) comes from source (1, 2), which holds 2 * 10 + 1 + 1 = 22. The 6 x 6 request
    // exceeds both images and is cut to fit.
    EXPECT_EQ(b.At(3, 3), 22u);
    EXPECT_EQ(b.At(4, 1), 0u);   // the clip
    // Within one port, overlapping, both directions.
    UImage::CopyImage(a, &to, a, &from, 4, 3);
    EXPECT_EQ(a.At(2, 1), 1u);
    // Must be the old value of (3, 2). Copying rows from the top down would already have
    // overwritten that pixel with the 12 from (1, 1), so the order has to suit the direction of
    // the move.
    EXPECT_EQ(a.At(5, 3), 24u);
    const SPoint back{0, 0}, src2{1, 1};
    UImage::CopyImage(a, &back, a, &src2, 5, 3);
    EXPECT_EQ(a.At(1, 0), 1u);
    // Keyed copies skip the key word.
    Port k(3, 1), d(3, 1, kWhite);
    UImage::PutPixel(k, 0, 0, kRed);
    UImage::PutPixel(k, 1, 0, 5);
    UImage::PutPixel(k, 2, 0, kRed);
    // A null point stands for (0, 0), in the source and in the destination.
    UImage::CopyImageKeyed(d, nullptr, k, nullptr, 3, 1, kRed);
    EXPECT_EQ(d.At(0, 0), kWhite);
    EXPECT_EQ(d.At(1, 0), 5u);
    EXPECT_EQ(ErrorCodeOf([&] { UImage::CopyImage(d, nullptr, nullptr, nullptr, 1, 1); }), ErrCode::InvalidObject);
}

// Conversions in both directions between the 32-bit port and other depths. A missing pixmap or a
// depth of 12 is InvalidValue, whichever side the pixmap is on.
TEST(ImageDraw, PixmapsInAndOut) {
    Port p(4, 2);
    EXPECT_EQ(ErrorCodeOf([&] { UImage::DrawPixmap(p, nullptr, nullptr, nullptr, 1, 1); }), ErrCode::InvalidValue);
    u8 bytes[64] = {};
    SPixmap bad{2, 2, 12, 8, 0, 0, bytes, nullptr};
    EXPECT_EQ(ErrorCodeOf([&] { UImage::DrawPixmap(p, nullptr, &bad, nullptr, 1, 1); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { UImage::CopyToPixmap(&bad, nullptr, p, nullptr, 1, 1); }), ErrCode::InvalidValue);
    SColor table[] = {kRed, kWhite, Make(0, 0, 255)};
    // 8 bits a pixel, 4 bytes a row and 3 colours in the table, so the index 5 stored below has no
    // entry.
    SPixmap indexed8{3, 1, 8, 4, 3, 0, bytes, table};
    bytes[0] = 2;
    bytes[1] = 5;
    bytes[2] = 1;
    UImage::SetOrigin(p, -1, 0);
    const SPoint at{1, 1};
    UImage::DrawPixmap(p, &at, &indexed8, nullptr, 3, 1);
    EXPECT_EQ(p.At(0, 1), Make(0, 0, 255));
    EXPECT_EQ(p.At(1, 1), 0u);   // index beyond the table
    EXPECT_EQ(p.At(2, 1), kWhite);
    // For an indexed source the key's top byte is the index to skip. The low part is not an index:
    // the pixel with index 1 is still drawn.
    const SColor key = (5u << 24) | 1;   // index 5 is the key
    UImage::FillAll(p, kRed);
    UImage::DrawPixmapKeyed(p, &at, &indexed8, nullptr, 3, 1, key);
    EXPECT_EQ(p.At(1, 1), kRed);
    EXPECT_EQ(p.At(2, 1), kWhite);
    // Out of the port: the nearest entry for indexed pixmaps, packed forms otherwise.
    UImage::ResetOrigin(p);
    UImage::PutPixel(p, 0, 0, Make(250, 240, 245));
    UImage::PutPixel(p, 1, 0, Make(10, 10, 240));
    // The 9s show which bytes were written. The near-white pixel maps to entry 1 and the near-blue
    // one to entry 2, while the bytes after the two copied pixels stay 9.
    u8 out8[4] = {9, 9, 9, 9};
    SPixmap o8{4, 1, 8, 4, 3, 0, out8, table};
    UImage::CopyToPixmap(&o8, nullptr, p, nullptr, 2, 1);
    EXPECT_EQ(out8[0], 1);
    EXPECT_EQ(out8[1], 2);
    EXPECT_EQ(out8[2], 9);
    u8 out24[6];
    SPixmap o24{2, 1, 24, 6, 0, 0, out24, nullptr};
    UImage::CopyToPixmap(&o24, nullptr, p, nullptr, 2, 1);
    // Bytes are in red, green, blue order: byte 0 is the first pixel's red and byte 5 the second
    // pixel's blue.
    EXPECT_EQ(out24[0], 250);
    EXPECT_EQ(out24[5], 240);
    u16 out16[2] = {7, 7};
    SPixmap o16{2, 1, 16, 4, 0, 0, reinterpret_cast<u8*>(out16), nullptr};
    UImage::CopyToPixmapKeyed(&o16, nullptr, p, nullptr, 2, 1, Make(10, 10, 240));
    EXPECT_EQ(out16[0], UColor::To555(Make(250, 240, 245)));
    EXPECT_EQ(out16[1], 7);
    u8 out4[1] = {0};
    SPixmap o4{2, 1, 4, 1, 3, 0, out4, table};
    // A keyed copy into a 4-bit pixmap is refused, though the plain copy that follows is accepted.
    EXPECT_EQ(ErrorCodeOf([&] { UImage::CopyToPixmapKeyed(&o4, nullptr, p, nullptr, 2, 1, 0); }), ErrCode::InvalidValue);
    UImage::CopyToPixmap(&o4, nullptr, p, nullptr, 2, 1);
    // Two pixels share the byte, the left one in the high half: entry 1, then entry 2.
    EXPECT_EQ(out4[0], 0x12);
}

TEST(ImageDraw, MagnifiedAndFlipped) {
    Port src(3, 3), dst(8, 8);
    for (i32 y = 0; y < 3; ++y)
        for (i32 x = 0; x < 3; ++x) UImage::PutPixel(src, x, y, u32(y * 3 + x + 1));
    EXPECT_EQ(ErrorCodeOf([&] { UImage::DrawMagnified(dst, nullptr, src, nullptr, 513); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { UImage::DrawMagnified(dst, nullptr, src, nullptr, 0); }), ErrCode::InvalidValue);
    const SPoint at{1, 1};
    UImage::DrawMagnified(dst, &at, src, nullptr, 2);
    for (i32 y = 0; y < 8; ++y)
        for (i32 x = 0; x < 8; ++x) {
            const bool in = x >= 1 && x < 7 && y >= 1 && y < 7;
            // Integer division maps each 2 x 2 block to one source pixel. For (4, 3): row 2 / 2 =
            // 1, column 3 / 2 = 1, value 1 * 3 + 1 + 1 = 5.
            ASSERT_EQ(dst.At(x, y), in ? u32(((y - 1) / 2) * 3 + (x - 1) / 2 + 1) : 0u) << x << "," << y;
        }
    // A part of the source, partly off the destination's left edge and through its clip.
    Port d2(5, 5);
    UImage::SetClip(d2, Tmp({0, 0, 5, 3}));
    const SRect part{1, 1, 3, 3};
    const SPoint left{-2, 0};
    // At factor 3 the 2 x 2 part becomes 6 x 6, starting at column -2. Its first source column
    // covers -2..0 and its second 1..3, so column 4 stays empty.
    UImage::DrawMagnified(d2, &left, src, &part, 3);
    EXPECT_EQ(d2.At(0, 0), 5u);   // source (1, 1), its third column
    EXPECT_EQ(d2.At(1, 0), 6u);
    EXPECT_EQ(d2.At(3, 2), 6u);
    EXPECT_EQ(d2.At(4, 2), 0u);
    EXPECT_EQ(d2.At(0, 3), 0u);   // clip
    // Factor 1 is a plain copy.
    Port d3(3, 3);
    UImage::DrawMagnified(d3, nullptr, src, nullptr, 1);
    EXPECT_EQ(d3.At(2, 2), 9u);
    // Flip: rows 0..4 become 4..0 and the middle row stays.
    Port f(2, 5);
    for (i32 y = 0; y < 5; ++y) UImage::PutPixel(f, 0, y, u32(y));
    const SRect r{0, 0, 1, 5};
    UImage::FlipVertical(f, &r);
    for (i32 y = 0; y < 5; ++y) EXPECT_EQ(f.At(0, y), u32(4 - y));
    // A null rectangle means the whole image. Flipping a second time restores the first order, so
    // row 0 holds 0 again.
    UImage::FlipVertical(f, nullptr);
    EXPECT_EQ(f.At(0, 0), 0u);
}

// ----- against outside references ----------------------------------------------------------------

namespace {
u32 gRandom = 2024;
// Both ends are included and hi must not be below lo. The u32 state wraps on overflow, which is
// well defined, and the low 8 bits are dropped because they repeat after short periods in such a
// generator.
i32 Rand(i32 lo, i32 hi) {
    gRandom = gRandom * 1664525 + 1013904223;
    return lo + i32((gRandom >> 8) % u32(hi - lo + 1));
}
}  // namespace

// Flood fill compared with Pillow's on the same random bitmaps (both 4-connected).
TEST(ImagePillow, FloodFillMatches) {
    if (access("/usr/bin/python3", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-pil is not installed";
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char dirTemplate[] = "/tmp/zqw-image-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    // A destructor does the removal, so the directory also goes when an ASSERT returns from the
    // test early.
    struct Cleanup {
        std::string dir;
        ~Cleanup() { std::system(("rm -rf '" + dir + "'").c_str()); }
    } cleanup{dir};
    constexpr i32 W = 40, H = 24;
    gRandom = 2024;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        Port p(W, H);
        std::string ppm = "P6 " + std::to_string(W) + " " + std::to_string(H) + " 255\n";
        for (i32 y = 0; y < H; ++y)
            for (i32 x = 0; x < W; ++x) {
                // Walls rise from 30 percent in the first round to 45 in the last, giving regions
                // from wide open to broken up.
                const bool wall = Rand(0, 99) < 30 + round * 3;
                UImage::PutPixel(p, x, y, wall ? UColor::kBlack : kWhite);
                ppm.append(3, wall ? '\0' : '\xff');
            }
        i32 sx, sy;
        // The seed must be on a white pixel, since the expected result is a white region turned
        // red.
        do {
            sx = Rand(0, W - 1);
            sy = Rand(0, H - 1);
        } while (p.At(sx, sy) != kWhite);
        const std::string in = dir + "/in.ppm", out = dir + "/out.ppm";
        FILE* f = std::fopen(in.c_str(), "wb");
        std::fwrite(ppm.data(), 1, ppm.size(), f);
        std::fclose(f);
        const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image, ImageDraw; im = Image.open('" + in +
                                "'); ImageDraw.floodfill(im, (" + std::to_string(sx) + ", " + std::to_string(sy) +
                                "), (255, 0, 0)); im.save('" + out + "')\"";
        ASSERT_EQ(0, std::system(cmd.c_str()));
        SRect bounds;
        ASSERT_TRUE(UImage::FloodFill(p, sx, sy, kRed, &bounds));
        std::vector<u8> theirs;
        if (FILE* g = std::fopen(out.c_str(), "rb")) {
            u8 buf[8192];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, g)) > 0) theirs.insert(theirs.end(), buf, buf + n);
            std::fclose(g);
        }
        ASSERT_GE(theirs.size(), size_t(W * H * 3));
        // The pixel data is the last 40 * 24 * 3 = 2880 bytes of the file, so counting from the
        // end avoids parsing the header Pillow wrote.
        const u8* px = theirs.data() + theirs.size() - size_t(W * H * 3);
        // Starts inside out, so the first red pixel sets all four edges. Right and bottom take x +
        // 1 and y + 1 to match the exclusive bounds from FloodFill.
        SRect seen{W, H, 0, 0};
        for (i32 y = 0; y < H; ++y)
            for (i32 x = 0; x < W; ++x) {
                const u8* q = px + size_t(y * W + x) * 3;
                const SColor t = UColor::Make(q[0], q[1], q[2]);
                ASSERT_EQ(p.At(x, y), t) << x << "," << y;
                if (t == kRed) seen = SRect{std::min(seen.left, x), std::min(seen.top, y), std::max(seen.right, x + 1),
                                            std::max(seen.bottom, y + 1)};
            }
        EXPECT_TRUE(bounds.left == seen.left && bounds.top == seen.top && bounds.right == seen.right &&
                    bounds.bottom == seen.bottom);
    }
}

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Lines, boxes and a rectilinear polygon drawn by a real X server into a pixmap; compared where
// the two rules agree: thin lines whose major length is odd (no ties), without their last point.
// The sequence is reseeded so the test draws the same shapes alone or after the others.
TEST(ImageXServer, LinesBoxesAndPolygonsMatch) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) GTEST_SKIP() << "cannot open the X display";
    constexpr i32 W = 64, H = 48;
    gRandom = 77;
    const int screen = DefaultScreen(dpy);
    const Pixmap pix = XCreatePixmap(dpy, RootWindow(dpy, screen), W, H, 24);
    XGCValues v{};
    // Width 0 selects X's thin lines, and CapNotLast leaves out the final point, as DrawLine does.
    v.line_width = 0;
    v.cap_style = CapNotLast;
    const GC gc = XCreateGC(dpy, pix, GCLineWidth | GCCapStyle, &v);
    Port p(W, H);
    UImage::SetPenColor(p, kWhite);
    // A new X pixmap has undefined contents, so it is cleared to match the zeroed port.
    XSetForeground(dpy, gc, 0);
    XFillRectangle(dpy, pix, gc, 0, 0, W, H);
    XSetForeground(dpy, gc, 0xFFFFFF);
    int lines = 0;
    while (lines < 60) {
        // End points may lie up to 10 pixels outside the image, so clipping is compared as well.
        i32 x0 = Rand(-10, W + 10), y0 = Rand(-10, H + 10), x1 = Rand(-10, W + 10), y1 = Rand(-10, H + 10);
        if (lines % 10 == 0) y1 = y0;   // enough straight runs to matter
        // Straight runs leave out their larger end, X its last point: draw them left to right.
        if ((x0 == x1 && y1 < y0) || (y0 == y1 && x1 < x0)) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const i32 major = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        // An even major length can put a pixel exactly half way between two rows or columns, for
        // example step 2 of a 4 by 1 line, where rounding may differ. Skipped lines are not
        // counted, so 60 are still drawn.
        if (major % 2 == 0) continue;
        ++lines;
        XDrawLine(dpy, pix, gc, x0, y0, x1, y1);
        UImage::DrawLine(p, x0, y0, x1, y1, 1);
    }
    for (int i = 0; i < 8; ++i) {
        const i32 x = Rand(-5, W), y = Rand(-5, H), w = Rand(1, 20), h = Rand(1, 20);
        XFillRectangle(dpy, pix, gc, x, y, u32(w), u32(h));
        // X takes a width and a height, FillBox the exclusive right and bottom edges, hence x + w
        // and y + h.
        UImage::FillBox(p, x, y, x + w, y + h);
    }
    const SPoint ell[] = {{40, 5}, {60, 5}, {60, 30}, {50, 30}, {50, 15}, {40, 15}};
    XPoint xell[6];
    for (int i = 0; i < 6; ++i) xell[i] = XPoint{short(ell[i].x), short(ell[i].y)};
    XFillPolygon(dpy, pix, gc, xell, 6, Complex, CoordModeOrigin);
    UImage::FillPolygon(p, 0, 0, ell, 6);
    // Waits for the server's reply, so the drawing requests queued before it are complete in the
    // image that comes back.
    XImage* img = XGetImage(dpy, pix, 0, 0, W, H, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    int lit = 0;
    for (i32 y = 0; y < H; ++y)
        for (i32 x = 0; x < W; ++x) {
            const bool theirs = (XGetPixel(img, x, y) & 0xFFFFFF) != 0;
            const bool ours = p.At(x, y) == kWhite;
            lit += theirs;
            EXPECT_EQ(ours, theirs) << x << "," << y;
        }
    // Two blank images would match too; this makes sure that something was drawn.
    EXPECT_GT(lit, 200);
    XDestroyImage(img);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pix);
    XCloseDisplay(dpy);
}

TEST(ImagePort, PixelBlocksStartOnA64ByteBoundary) {
    // Mixes odd widths, single pixels and large images, so that a matching address does not depend
    // on a convenient size.
    const i32 sizes[][2] = {{1, 1}, {3, 7}, {17, 5}, {640, 480}, {1601, 3}, {33, 1000}};
    for (const auto& size : sizes) {
        SImagePort* port = UImage::New(size[0], size[1]);
        EXPECT_EQ(uptr(port->pixmap.pixels) % 64, 0u) << size[0] << "x" << size[1];
        UImage::Dispose(&port);
    }
}
