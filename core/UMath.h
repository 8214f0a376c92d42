#pragma once
// Rounding with fixed modes, saturating conversions to integers, the platform's square root and
// trigonometry, and integer routines: gcd, powers, integer square root, logarithms, digits of π and e.
#include "core/Types.h"

namespace UMath {
constexpr f64 Pi() { return 3.141592653589793; }

f64 Round(f64 x);                 // nearest, ties to even
f64 Truncate(f64 x);              // toward zero
f64 Floor(f64 x);
f64 Ceiling(f64 x);

// Saturating: out-of-range values give the nearest bound; NaN gives 0.
i32 RoundToInt32(f64 x);
u32 RoundToUInt32(f64 x);
i64 RoundToInt64(f64 x);
u64 RoundToUInt64(f64 x);

f64 SquareRoot(f64 x);
f64 Tangent(f64 x);
f64 ArcTangent(f64 x);
f64 Cosine(f64 x);
f64 Sine(f64 x);

u32 GetGreatestCommonDivisor(u32 a, u32 b);   // gcd(a, 0) = a
f64 PowerOfDouble(f64 x, i32 n);              // a zero base gives 0, also for n = 0
u64 PowerOfInteger(u32 x, u32 n);             // all ones when it does not fit 64 bits; 0^n = 0
u32 ModularPower(u32 x, u32 n, u32 m);        // 1 when n is 0; 0 for m = 0
u32 IntegerSquareRoot(u32 x);                 // floor
f64 Logarithm(f64 x, f64 base);               // 0 for x ≤ 0, base ≤ 1 or NaN
f64 NaturalLogarithm(f64 x);

// n characters, no point: "31415..." and "27182...". Raise 0x1000a if the spigot falls short.
void GetPiDigits(u8* out, u32 n);
void GetEDigits(u8* out, u32 n);
}  // namespace UMath
