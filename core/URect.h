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
