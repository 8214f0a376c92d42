/*
 * Places integer rectangles and builds affine transforms. Rectangle positions are computed in 64
 * bits and stored through Place, whose saturated edges can shrink a size at the ends of the i32
 * range. Each transform builder derives a translation that holds a pivot still, and the form that
 * extends an existing transform makes such a step and appends it with ConcatTransforms.
 */
#include "core/URect.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/UMath.h"

namespace {

// Edges reach the whole i32 range (a parsed rectangle can span it): sizes and positions are worked
// out in 64 bits and the edges saturate.
i32 Saturate(i64 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : i32(v); }

// Start of a span of the given size centred in [lo, hi); the halving truncates toward zero.
i64 CenterStart(i64 lo, i64 hi, i64 size) { return (lo + hi - size) / 2; }

// One direction of Align: the start of the span [start, end) against [lo, hi).
i64 AlignSpan(i64 start, i64 end, i64 lo, i64 hi, u32 flags, u32 near, u32 far, u32 center, u32 inside) {
    i64 size = end - start;
    if (flags & near) return lo;
    if (flags & far) return hi - size;
    if (flags & center) return CenterStart(lo, hi, size);
    if (flags & inside) {
        // The low edge is checked first, and the max favours it for a span larger than the bounds:
        // in [0, 10), [8, 12) moves to 6, while [3, 15) gives max(-2, 0) = 0.
        if (start < lo) return lo;
        if (end <= hi) return start;
        return std::max(hi - size, lo);
    }
    return start;
}

i64 Width(const SRect& r) { return i64(r.right) - r.left; }
i64 Height(const SRect& r) { return i64(r.bottom) - r.top; }

// The span [start, start + size), saturated.
void Place(i32* lo, i32* hi, i64 start, i64 size) {
    *lo = Saturate(start);
    *hi = Saturate(start + size);
}
}  // namespace

namespace URect {

bool Overlaps(const SRect& a, const SRect& b) {
    // An empty or reversed rectangle overlaps nothing, since its own edges already fail the test
    // on that axis.
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool Intersect(SRect* out, const SRect& a, const SRect& b) {
    SRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Disjoint inputs leave reversed edges here: [0, 4) and [6, 9) give left 6, right 4.
    if (IsEmpty(r)) r = SRect{};
    *out = r;
    return !IsEmpty(r);
}

bool Union(SRect* out, const SRect& a, const SRect& b) {
    bool ea = IsEmpty(a), eb = IsEmpty(b);
    if (ea && eb) {
        *out = SRect{};
        return false;
    }
    if (ea) *out = b;
    else if (eb) *out = a;
    else *out = SRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
    return true;
}

void ClampToBounds(SRect* r, const SRect& b) {
    // std::clamp needs low <= high, so reversed bounds collapse to their left or top edge. A
    // rectangle wholly outside ends up empty on the nearest edge: [20, 30) in [0, 10) becomes [10,
    // 10).
    r->left = std::clamp(r->left, b.left, std::max(b.left, b.right));
    r->right = std::clamp(r->right, b.left, std::max(b.left, b.right));
    r->top = std::clamp(r->top, b.top, std::max(b.top, b.bottom));
    r->bottom = std::clamp(r->bottom, b.top, std::max(b.top, b.bottom));
}

void Normalize(SRect* r) {
    if (r->left > r->right) std::swap(r->left, r->right);
    if (r->top > r->bottom) std::swap(r->top, r->bottom);
}

void CenterIn(SRect* out, const SRect& r, const SRect& b) {
    // out may be r or b, so the result is built aside. Width 4 in [0, 9) starts at (0 + 9 - 4) / 2
    // = 2.
    SRect o;
    Place(&o.left, &o.right, CenterStart(b.left, b.right, Width(r)), Width(r));
    Place(&o.top, &o.bottom, CenterStart(b.top, b.bottom, Height(r)), Height(r));
    *out = o;
}

void CenterHorizontally(SRect* r, const SRect& b) {
    i64 w = Width(*r);
    Place(&r->left, &r->right, CenterStart(b.left, b.right, w), w);
}

void CenterVertically(SRect* r, const SRect& b) {
    i64 h = Height(*r);
    Place(&r->top, &r->bottom, CenterStart(b.top, b.bottom, h), h);
}

void Align(SRect* out, const SRect& r, u32 flags, const SRect& b) {
    using namespace AlignFlag;
    // Each axis looks only at its own flags; with none set for it, the span keeps its position.
    i64 x = AlignSpan(r.left, r.right, b.left, b.right, flags, Left, Right, CenterH, InsideH);
    i64 y = AlignSpan(r.top, r.bottom, b.top, b.bottom, flags, Top, Bottom, CenterV, InsideV);
    SRect o;
    Place(&o.left, &o.right, x, Width(r));
    Place(&o.top, &o.bottom, y, Height(r));
    *out = o;
}

void MoveTo(SRect* out, const SRect& r, i32 x, i32 y) {
    SRect o;
    // Near the top of the range the far edge saturates: x = INT32_MAX - 5 with width 10 leaves
    // width 5.
    Place(&o.left, &o.right, x, Width(r));
    Place(&o.top, &o.bottom, y, Height(r));
    *out = o;
}

// The translation px - px * sx pins the pivot: with sx = 2 and px = 10 it is -10, so x = 10 stays
// at 10 and 12 goes to 14.
void MakeScaleTransform(SAffineTransform* t, f64 sx, f64 sy, f64 px, f64 py) {
    *t = SAffineTransform{sx, sy, 0, 0, px - px * sx, py - py * sy};
}

void ScaleTransform(SAffineTransform* out, const SAffineTransform& t, f64 sx, f64 sy, f64 px, f64 py) {
    SAffineTransform step;
    MakeScaleTransform(&step, sx, sy, px, py);
    ConcatTransforms(out, t, step);
}

void MakeSkewTransform(SAffineTransform* t, f64 angleX, f64 angleY, f64 px, f64 py) {
    // x shifts by (y - py) * tx, so points on y = py keep their x, and likewise for y along x =
    // px.
    f64 tx = UMath::Tangent(angleX), ty = UMath::Tangent(angleY);
    *t = SAffineTransform{1, 1, tx, ty, -py * tx, -px * ty};
}

void SkewTransform(SAffineTransform* out, const SAffineTransform& t, f64 angleX, f64 angleY, f64 px, f64 py) {
    SAffineTransform step;
    MakeSkewTransform(&step, angleX, angleY, px, py);
    ConcatTransforms(out, t, step);
}

void MakeRotateTransform(SAffineTransform* t, f64 angle, f64 px, f64 py) {
    // With c = 0, s = 1 and pivot (0, 0), the point (1, 0) goes to (0, 1).
    f64 c = UMath::Cosine(angle), s = UMath::Sine(angle);
    *t = SAffineTransform{c, c, -s, s, px - px * c + py * s, py - py * c - px * s};
}

void RotateTransform(SAffineTransform* out, const SAffineTransform& t, f64 angle, f64 px, f64 py) {
    SAffineTransform step;
    MakeRotateTransform(&step, angle, px, py);
    ConcatTransforms(out, t, step);
}

void ConcatTransforms(SAffineTransform* out, const SAffineTransform& a, const SAffineTransform& b) {
    // Built in a local first: out may be either operand.
    SAffineTransform r;
    // a acts before b, so a's translation passes through b: a shift of 5 followed by a scale of 2
    // gives translateX 10.
    r.scaleX = a.scaleX * b.scaleX + a.shearY * b.shearX;
    r.shearX = a.shearX * b.scaleX + a.scaleY * b.shearX;
    r.translateX = a.translateX * b.scaleX + a.translateY * b.shearX + b.translateX;
    r.shearY = a.scaleX * b.shearY + a.shearY * b.scaleY;
    r.scaleY = a.shearX * b.shearY + a.scaleY * b.scaleY;
    r.translateY = a.translateX * b.shearY + a.translateY * b.scaleY + b.translateY;
    *out = r;
}

void TransformPoint(const SAffineTransform& t, SFloatPoint* p) {
    // Both inputs are copied first because the second result still needs the old x.
    f64 x = p->x, y = p->y;
    p->x = x * t.scaleX + y * t.shearX + t.translateX;
    p->y = x * t.shearY + y * t.scaleY + t.translateY;
}

void TransformPoints(const SAffineTransform& t, SFloatPoint* points, u32 count) {
    for (u32 i = 0; points && i < count; ++i) TransformPoint(t, &points[i]);
}

void TransformIntPoint(const SAffineTransform& t, SPoint* p) {
    f64 x = p->x, y = p->y;
    p->x = UMath::RoundToInt32(x * t.scaleX + y * t.shearX + t.translateX);
    p->y = UMath::RoundToInt32(x * t.shearY + y * t.scaleY + t.translateY);
}

void TransformIntPoints(const SAffineTransform& t, SPoint* points, u32 count) {
    for (u32 i = 0; points && i < count; ++i) TransformIntPoint(t, &points[i]);
}

}  // namespace URect
