#include "core/UMath.h"

#include <cfenv>
#include <cmath>

#include "core/UError.h"
#include "core/UMemory.h"

namespace {
constexpr u32 kTag = ModuleTag("MTH");

// One rounding under a fixed mode; the caller's mode is restored afterwards.
f64 RoundWithMode(f64 x, int mode) {
    int saved = std::fegetround();
    std::fesetround(mode);
    f64 r = std::nearbyint(x);
    std::fesetround(saved);
    return r;
}

// Scratch words for the spigots, freed on every path.
struct Words {
    u32* p = nullptr;
    explicit Words(u64 count) {
        if (count > 0xFFFFFFFFu / 4) UError::ThrowAt(ErrCode::OutOfRange, kTag, __LINE__);
        p = static_cast<u32*>(UMemory::Alloc(u32(count * 4)));
    }
    ~Words() { UMemory::Free(&p); }
};
}  // namespace

namespace UMath {

f64 Round(f64 x) { return RoundWithMode(x, FE_TONEAREST); }
f64 Truncate(f64 x) { return RoundWithMode(x, FE_TOWARDZERO); }
f64 Floor(f64 x) { return RoundWithMode(x, FE_DOWNWARD); }
f64 Ceiling(f64 x) { return RoundWithMode(x, FE_UPWARD); }

i32 RoundToInt32(f64 x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return i32(Round(x));
}

u32 RoundToUInt32(f64 x) {
    if (std::isnan(x) || x <= 0) return 0;
    if (x >= 4294967295.0) return 4294967295u;
    return u32(Round(x));
}

i64 RoundToInt64(f64 x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775808.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return i64(Round(x));
}

u64 RoundToUInt64(f64 x) {
    if (std::isnan(x) || x <= 0) return 0;
    if (x >= 18446744073709551616.0) return UINT64_MAX;
    return u64(Round(x));
}

f64 SquareRoot(f64 x) { return std::sqrt(x); }
f64 Tangent(f64 x) { return std::tan(x); }
f64 ArcTangent(f64 x) { return std::atan2(x, 1.0); }
f64 Cosine(f64 x) { return std::cos(x); }
f64 Sine(f64 x) { return std::sin(x); }

u32 GetGreatestCommonDivisor(u32 a, u32 b) {
    while (b) {
        u32 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

f64 PowerOfDouble(f64 x, i32 n) {
    if (x == 0) return 0;
    u32 e = n < 0 ? u32(0) - u32(n) : u32(n);
    f64 base = n < 0 ? 1.0 / x : x;
    f64 result = 1;
    while (e) {
        if (e & 1) result *= base;
        e >>= 1;
        if (e) base *= base;
    }
    return result;
}

u64 PowerOfInteger(u32 x, u32 n) {
    if (x == 0) return 0;
    u64 result = 1, base = x;
    while (n) {
        if ((n & 1) && __builtin_mul_overflow(result, base, &result)) return UINT64_MAX;
        n >>= 1;
        if (n && __builtin_mul_overflow(base, base, &base)) return UINT64_MAX;
    }
    return result;
}

u32 ModularPower(u32 x, u32 n, u32 m) {
    if (n == 0) return 1;
    if (m == 0) return 0;
    // Products are taken in 64 bits so that every modulus works, not only those below 2^16.
    u64 result = 1, base = x % m;
    while (n) {
        if (n & 1) result = result * base % m;
        n >>= 1;
        if (n) base = base * base % m;
    }
    return u32(result);
}

u32 IntegerSquareRoot(u32 x) {
    u32 root = 0, bit = 1u << 30;
    for (int step = 0; step < 16; ++step, bit >>= 2) {
        if (x >= root + bit) {
            x -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

f64 Logarithm(f64 x, f64 base) {
    // Outside the domain the answer is 0, so no caller can loop or divide by zero on it.
    if (!(x > 0) || !(base > 1)) return 0;
    return std::log(x) / std::log(base);
}

f64 NaturalLogarithm(f64 x) { return Logarithm(x, 2.718281828459045); }

namespace {
// One step of the spigot over the first `length` entries: the next predigit times 10 plus the carry
// (0..10 after the division by 10). W is wide enough for 40 × length.
template <class W>
u32 PiStep(u32* a, u64 length) {
    W q = 0;
    for (W i = W(length); i >= 1; --i) {
        W x = 10 * W(a[i - 1]) + q * i;
        a[i - 1] = u32(x % (2 * i - 1));
        q = x / (2 * i - 1);
    }
    a[0] = u32(q % 10);
    return u32(q / 10);
}
}  // namespace

void GetPiDigits(u8* out, u32 n) {
    if (!out || n == 0) return;
    // A few digits past the last one: the digit held back at the end is written only once a
    // later step shows whether a carry reaches it.
    constexpr u32 kGuard = 20;
    const u64 steps = u64(n) + kGuard;
    u64 length = steps * 10 / 3 + 1;
    Words a(length);
    for (u64 i = 0; i < length; ++i) a.p[i] = 2;
    u32 written = 0, nines = 0;
    int held = -1;   // the digit kept back until the next one shows whether a carry reaches it
    auto put = [&](u32 digit) {
        if (written < n) out[written] = u8('0' + digit);
        ++written;
    };
    for (u64 j = 0; j < steps && written < n; ++j) {
        // Each digit out needs about 10/3 fewer entries for the digits still to come.
        const u64 used = (steps - j) * 10 / 3 + 1;
        const u32 q = used < (u64(1) << 26) ? PiStep<u32>(a.p, used) : PiStep<u64>(a.p, used);
        if (q == 9) {
            ++nines;
        } else if (q == 10) {
            put(u32(held + 1));
            for (; nines; --nines) put(0);
            held = 0;
        } else {
            if (held >= 0) put(u32(held));
            held = int(q);
            for (; nines; --nines) put(9);
        }
    }
    if (written < n) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
}

void GetEDigits(u8* out, u32 n) {
    if (!out || n == 0) return;
    // The fraction of e in factorial base is 0.111... with radices 2, 3, 4, ...
    u64 length = u64(n) + 10;
    Words a(length);
    for (u64 i = 0; i < length; ++i) a.p[i] = 1;
    out[0] = '2';
    u32 written = 1;
    while (written < n) {
        u64 carry = 0;
        for (u64 i = length; i >= 1; --i) {
            u64 x = u64(a.p[i - 1]) * 100000 + carry;
            a.p[i - 1] = u32(x % (i + 1));
            carry = x / (i + 1);
        }
        char five[5];
        for (int k = 4; k >= 0; --k, carry /= 10) five[k] = char('0' + carry % 10);
        for (int k = 0; k < 5 && written < n; ++k) out[written++] = u8(five[k]);
    }
}

}  // namespace UMath
