/*
 * Checks URect's rectangle arithmetic and its affine transforms against results worked out by hand
 * and, for edges at the limits of i32, against a model computed in 64 bits. Rectangles go through
 * a URect call and are compared edge by edge with Same, while points go through a transform with
 * Map. Transform results that involve trigonometry are compared within 1e-12 instead of exactly.
 * The tests share no state, so they can run in any order.
 */
#include "core/URect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/UMath.h"

namespace {

bool Same(const SRect& a, const SRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Rect, OverlapIntersectUnion) {
    struct Case { SRect a, b; bool overlaps; SRect meet; SRect join; bool joined; };
    // The zero rectangle in meet is what Intersect has to write when nothing is shared, and joined
    // is false only when both inputs are empty. In the fifth row one input has its right edge left
    // of its left edge and the other has zero width, so neither contributes to the union.
    constexpr Case kCases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}, {0, 0, 20, 10}, true},      // touching only
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}, {0, 0, 15, 15}, true},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}, {0, 0, 10, 10}, true},
        {{0, 0, 0, 10}, {2, 3, 4, 5}, false, {0, 0, 0, 0}, {2, 3, 4, 5}, true},            // empty a ignored
        {{5, 5, 1, 1}, {3, 3, 3, 9}, false, {0, 0, 0, 0}, {0, 0, 0, 0}, false},            // both empty
        {{-20, -20, -10, -10}, {-15, -30, 0, -12}, true, {-15, -20, -10, -12}, {-20, -30, 0, -10}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a.left << "," << c.a.top << " vs " << c.b.left << "," << c.b.top);
        EXPECT_EQ(URect::Overlaps(c.a, c.b), c.overlaps);
        // Overlap has to come out the same with the operands swapped.
        EXPECT_EQ(URect::Overlaps(c.b, c.a), c.overlaps);
        // The nines make a skipped write visible: where there is no overlap, Intersect must store
        // zeros, not just return false.
        SRect out{9, 9, 9, 9};
        EXPECT_EQ(URect::Intersect(&out, c.a, c.b), c.overlaps);
        EXPECT_TRUE(Same(out, c.meet));
        EXPECT_EQ(URect::Union(&out, c.a, c.b), c.joined);
        EXPECT_TRUE(Same(out, c.join));
    }
    // The output may be an operand.
    SRect a{0, 0, 10, 10};
    URect::Intersect(&a, a, SRect{5, 5, 20, 20});
    EXPECT_TRUE(Same(a, {5, 5, 10, 10}));
}

TEST(Rect, NormalizeClampCenterMove) {
    // Left 10 and right 0 trade places, as do top 20 and bottom 5.
    SRect r{10, 20, 0, 5};
    URect::Normalize(&r);
    EXPECT_TRUE(Same(r, {0, 5, 10, 20}));

    // Clamping moves each edge on its own and does not keep the size: -5 becomes 0, 50 becomes 40
    // and 200 becomes 100, while 3 is already within bounds.
    SRect c{-5, 3, 50, 200};
    URect::ClampToBounds(&c, SRect{0, 0, 40, 100});
    EXPECT_TRUE(Same(c, {0, 3, 40, 100}));

    SRect out;
    // Halving truncates toward zero: (-7 + 0 - 4) / 2 = -5, not -6.
    URect::CenterIn(&out, SRect{0, 0, 4, 3}, SRect{-7, 0, 0, 10});
    // Vertically (0 + 10 - 3) / 2 is 3, then the size 4 by 3 is added back for the right and
    // bottom edges.
    EXPECT_TRUE(Same(out, {-5, 3, -1, 6}));
    SRect h{100, 100, 110, 120};
    // Only the horizontal edges change here: (0 + 30 - 10) / 2 = 10. The vertical call below
    // starts from this result and gives (0 + 30 - 20) / 2 = 5.
    URect::CenterHorizontally(&h, SRect{0, 0, 30, 30});
    EXPECT_TRUE(Same(h, {10, 100, 20, 120}));
    URect::CenterVertically(&h, SRect{0, 0, 30, 30});
    EXPECT_TRUE(Same(h, {10, 5, 20, 25}));
    URect::MoveTo(&out, SRect{3, 4, 13, 24}, -1, -2);
    EXPECT_TRUE(Same(out, {-1, -2, 9, 18}));
}

TEST(Rect, Align) {
    const SRect bounds{0, 0, 100, 50};
    // Flags are given as raw bits, so the rows also pin their values: 0x01, 0x04, 0x10 and 0x40
    // act horizontally, 0x02, 0x08, 0x20 and 0x80 vertically. For the 20 by 10 rectangle, right
    // and bottom alignment gives 100 - 20 = 80 and 50 - 10 = 40.
    struct Case { SRect rect; u32 flags; SRect want; };
    constexpr Case kCases[] = {
        {{10, 10, 30, 20}, 0x00, {10, 10, 30, 20}},
        {{10, 10, 30, 20}, 0x01 | 0x02, {0, 0, 20, 10}},
        {{10, 10, 30, 20}, 0x04 | 0x08, {80, 40, 100, 50}},
        {{10, 10, 30, 20}, 0x10 | 0x20, {40, 20, 60, 30}},
        {{10, 10, 30, 20}, 0x01 | 0x04 | 0x10, {0, 10, 20, 20}},          // left edges win
        {{-5, 45, 15, 55}, 0x40 | 0x80, {0, 40, 20, 50}},                 // pulled back inside
        {{90, 10, 110, 20}, 0x40, {80, 10, 100, 20}},
        {{20, 10, 40, 20}, 0x40 | 0x80, {20, 10, 40, 20}},                // already inside
        {{50, 0, 250, 10}, 0x40, {0, 0, 200, 10}},                        // wider than the bounds
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flags);
        SRect out;
        URect::Align(&out, c.rect, c.flags, bounds);
        EXPECT_TRUE(Same(out, c.want)) << out.left << "," << out.top << "," << out.right << "," << out.bottom;
    }
}

// TransformPoint overwrites the point it is given, so the input is built as a local and returned.
SFloatPoint Map(const SAffineTransform& t, f64 x, f64 y) {
    SFloatPoint p{x, y};
    URect::TransformPoint(t, &p);
    return p;
}

TEST(Rect, TransformsFixTheirPivot) {
    SAffineTransform scale, skew, rotate;
    URect::MakeScaleTransform(&scale, 2, 3, 10, 20);
    URect::MakeSkewTransform(&skew, 0.3, -0.2, 10, 20);
    URect::MakeRotateTransform(&rotate, UMath::Pi() / 2, 10, 20);
    for (const SAffineTransform* t : {&scale, &skew, &rotate}) {
        SFloatPoint p = Map(*t, 10, 20);
        EXPECT_NEAR(p.x, 10, 1e-12);
        EXPECT_NEAR(p.y, 20, 1e-12);
    }
    // One unit from the pivot in each direction becomes 2 and 3 units, giving 10 + 2 and 20 + 3.
    SFloatPoint p = Map(scale, 11, 21);
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 23);
    // A quarter turn about (10, 20) takes one step right to one step down (y grows downward).
    p = Map(rotate, 11, 20);
    EXPECT_NEAR(p.x, 10, 1e-12);
    EXPECT_NEAR(p.y, 21, 1e-12);
    // A point one unit below the pivot slides sideways by tan(0.3). Its y stays put because the
    // vertical skew acts on the horizontal distance from the pivot, which is 0 here.
    p = Map(skew, 10, 21);
    EXPECT_NEAR(p.x, 10 + std::tan(0.3), 1e-12);
    EXPECT_NEAR(p.y, 21, 1e-12);
}

TEST(Rect, ConcatAppliesFirstThenSecond) {
    // A rotation and a skew about different pivots do not commute, so a swapped multiplication
    // order would show up in the points below.
    SAffineTransform a, b, ab, chained;
    URect::MakeRotateTransform(&a, 0.7, 3, -4);
    URect::MakeSkewTransform(&b, 0.1, 0.4, -2, 5);
    URect::ConcatTransforms(&ab, a, b);
    URect::SkewTransform(&chained, a, 0.1, 0.4, -2, 5);
    // An affine map is fixed by its effect on three points that are not on one line. The first
    // three cover the offset and both axes, and the fourth is a further check.
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {-7.5, 12.25}}) {
        SFloatPoint want = Map(b, Map(a, x, y).x, Map(a, x, y).y);
        SFloatPoint got = Map(ab, x, y), got2 = Map(chained, x, y);
        EXPECT_NEAR(got.x, want.x, 1e-12);
        EXPECT_NEAR(got.y, want.y, 1e-12);
        EXPECT_NEAR(got2.x, want.x, 1e-12);
        EXPECT_NEAR(got2.y, want.y, 1e-12);
    }
    // In place: out may be the first operand.
    SAffineTransform t = a;
    // Turning back by the same angle about the same pivot undoes the first rotation, so (5, 6)
    // must return to itself.
    URect::RotateTransform(&t, t, -0.7, 3, -4);
    SFloatPoint back = Map(t, 5, 6);
    EXPECT_NEAR(back.x, 5, 1e-12);
    EXPECT_NEAR(back.y, 6, 1e-12);
    URect::ScaleTransform(&t, t, 2, 2, 0, 0);
    back = Map(t, 5, 6);
    EXPECT_NEAR(back.x, 10, 1e-12);
}

TEST(Rect, IntPointsRoundTiesToEvenAndSaturate) {
    SAffineTransform half;
    URect::MakeScaleTransform(&half, 0.5, 0.5, 0, 0);
    SPoint pts[] = {{5, 7}, {-5, 3}, {2147483647, -2147483647 - 1}};
    URect::TransformIntPoints(half, pts, 3);
    EXPECT_EQ(pts[0].x, 2);    // 2.5
    EXPECT_EQ(pts[0].y, 4);    // 3.5
    EXPECT_EQ(pts[1].x, -2);   // -2.5
    // 2147483647 / 2 is 1073741823.5, a tie, and the even neighbour is the upper one.
    EXPECT_EQ(pts[2].x, 1073741824);
    SAffineTransform big;
    // 5000 times a million is 5e9, beyond i32 on either side. Converting such a double straight to
    // an integer is undefined in C++, so the limits have to be applied first.
    URect::MakeScaleTransform(&big, 1e6, -1e6, 0, 0);
    SPoint p{5000, 5000};
    URect::TransformIntPoint(big, &p);
    EXPECT_EQ(p.x, 2147483647);
    EXPECT_EQ(p.y, -2147483647 - 1);
}

// Edges anywhere in the i32 range (a parsed rectangle can hold them): positions and sizes are
// worked out in 64 bits and edges saturate, checked against a 64-bit model.
i32 Sat(i64 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : i32(v); }
// Integer division truncates toward zero, matching the rounding that CenterIn is held to above.
i64 Half(i64 lo, i64 hi, i64 size) { return (lo + hi - size) / 2; }

TEST(Rect, ExtremeEdgesSaturate) {
    const SRect rects[] = {
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {-5, -5, INT32_MAX, INT32_MAX},
        {INT32_MIN, 0, 10, INT32_MAX},
        {0, 0, 100, 100},
        {INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX},
    };
    const SPoint points[] = {{0, 0}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {-1, 1}};
    for (const SRect& r : rects) {
        // The widest rectangle spans 4294967295, which does not fit in an i32.
        const i64 w = i64(r.right) - r.left, h = i64(r.bottom) - r.top;
        for (const SRect& b : rects) {
            SRect out;
            // Centring that widest rectangle in {0, 0, 100, 100} puts left at -2147483597, which
            // fits, but right at 2147483698, which is held at INT32_MAX.
            URect::CenterIn(&out, r, b);
            const i64 x = Half(b.left, b.right, w), y = Half(b.top, b.bottom, h);
            EXPECT_TRUE(Same(out, SRect{Sat(x), Sat(y), Sat(x + w), Sat(y + h)})) << r.left << " " << b.left;
            SRect hz = r;
            URect::CenterHorizontally(&hz, b);
            EXPECT_TRUE(Same(hz, SRect{Sat(x), r.top, Sat(x + w), r.bottom}));
            SRect vt = r;
            URect::CenterVertically(&vt, b);
            EXPECT_TRUE(Same(vt, SRect{r.left, Sat(y), r.right, Sat(y + h)}));
            // The last row models staying inside: a left edge before the bounds moves to their
            // left edge, a rectangle that fits stays, and one past the right slides back, but not
            // beyond the bounds' left edge.
            const struct {
                u32 flags;
                i64 x, y;
            } aligns[] = {
                {AlignFlag::Left | AlignFlag::Top, b.left, b.top},
                {AlignFlag::Right | AlignFlag::Bottom, i64(b.right) - w, i64(b.bottom) - h},
                {AlignFlag::CenterH | AlignFlag::CenterV, x, y},
                {AlignFlag::InsideH | AlignFlag::InsideV,
                 r.left < b.left ? b.left : r.right <= b.right ? r.left : std::max(i64(b.right) - w, i64(b.left)),
                 r.top < b.top ? b.top : r.bottom <= b.bottom ? r.top : std::max(i64(b.bottom) - h, i64(b.top))},
            };
            for (const auto& a : aligns) {
                // The far edge comes from the unsaturated position. Right-aligning the widest
                // rectangle to 100 saturates left to INT32_MIN, yet right must be exactly 100.
                URect::Align(&out, r, a.flags, b);
                EXPECT_TRUE(Same(out, SRect{Sat(a.x), Sat(a.y), Sat(a.x + w), Sat(a.y + h)})) << a.flags;
            }
        }
        for (const SPoint& p : points) {
            SRect out;
            URect::MoveTo(&out, r, p.x, p.y);
            // The near corner is stored exactly and only the far edges can saturate, so a
            // rectangle moved to INT32_MAX collapses to zero width.
            EXPECT_TRUE(Same(out, SRect{p.x, p.y, Sat(i64(p.x) + w), Sat(i64(p.y) + h)}));
        }
    }
}

}  // namespace
