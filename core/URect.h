#pragma once
// Integer rectangles and points (half-open: right and bottom are outside) and affine transforms.
#include "core/Types.h"

struct SRect {
    i32 left, top, right, bottom;
};

struct SPoint {
    i32 x, y;
};

struct SFloatPoint {
    f64 x, y;
};

struct SAffineTransform {
    f64 scaleX, scaleY, shearX, shearY, translateX, translateY;
};

// Flags of URect::Align; in each direction the first flag present in this order wins.
namespace AlignFlag {
constexpr u32 Left = 0x01;
constexpr u32 Top = 0x02;
constexpr u32 Right = 0x04;
constexpr u32 Bottom = 0x08;
constexpr u32 CenterH = 0x10;
constexpr u32 CenterV = 0x20;
constexpr u32 InsideH = 0x40;
constexpr u32 InsideV = 0x80;
}  // namespace AlignFlag

namespace URect {
inline bool IsEmpty(const SRect& r) { return r.right <= r.left || r.bottom <= r.top; }
bool Overlaps(const SRect& a, const SRect& b);                 // touching edges do not overlap
bool Intersect(SRect* out, const SRect& a, const SRect& b);    // false and all zeros when empty
bool Union(SRect* out, const SRect& a, const SRect& b);        // empty operands are ignored
void ClampToBounds(SRect* rect, const SRect& bounds);
void Normalize(SRect* rect);                                   // swaps reversed edges
void CenterIn(SRect* out, const SRect& rect, const SRect& bounds);
void CenterHorizontally(SRect* rect, const SRect& bounds);
void CenterVertically(SRect* rect, const SRect& bounds);
void Align(SRect* out, const SRect& rect, u32 flags, const SRect& bounds);   // keeps the size
void MoveTo(SRect* out, const SRect& rect, i32 x, i32 y);

// Transforms: the "...Transform" forms apply the given transform first, then the new step.
void MakeScaleTransform(SAffineTransform* t, f64 sx, f64 sy, f64 px, f64 py);
void ScaleTransform(SAffineTransform* out, const SAffineTransform& t, f64 sx, f64 sy, f64 px, f64 py);
void MakeSkewTransform(SAffineTransform* t, f64 angleX, f64 angleY, f64 px, f64 py);
void SkewTransform(SAffineTransform* out, const SAffineTransform& t, f64 angleX, f64 angleY, f64 px, f64 py);
void MakeRotateTransform(SAffineTransform* t, f64 angle, f64 px, f64 py);   // radians
void RotateTransform(SAffineTransform* out, const SAffineTransform& t, f64 angle, f64 px, f64 py);
void ConcatTransforms(SAffineTransform* out, const SAffineTransform& first, const SAffineTransform& second);
void TransformPoint(const SAffineTransform& t, SFloatPoint* point);
void TransformPoints(const SAffineTransform& t, SFloatPoint* points, u32 count);
void TransformIntPoint(const SAffineTransform& t, SPoint* point);           // rounded, saturated
void TransformIntPoints(const SAffineTransform& t, SPoint* points, u32 count);
}  // namespace URect
