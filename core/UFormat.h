#pragma once
// Two formatters into a caller's buffer: caret templates ("^0".."^9", "^A".."^Z", "^a".."^z" pick
// parameters 0..61, "^^" is a caret) and a small printf whose "%#s" prints an SPString. Neither
// writes past the size or adds a terminating NUL; both return the number of bytes written.
#include <cstdarg>

#include "core/Types.h"

// Parameter types of a caret template.
namespace FormatType {
constexpr u32 CodePoint = 1;     // a: code point
constexpr u32 Utf8 = 2;          // a: pointer, b: byte length
constexpr u32 PString = 3;       // a: SPString*, b: byte limit, 0 = none
constexpr u32 CString = 4;       // a: NUL-terminated text, b: byte limit, 0 = none
constexpr u32 Unsigned = 5;      // a: number flags, b: value
constexpr u32 Signed = 6;
constexpr u32 Unsigned64 = 7;    // a: number flags, b: low word, c: high word
constexpr u32 Signed64 = 8;
constexpr u32 ByteSize = 9;      // b, c: the 64-bit count
constexpr u32 Time = 10;         // a: time flags, b, c: the STime
constexpr u32 Duration = 11;     // b: seconds
constexpr u32 Double = 12;       // b, c: the f64's bits
constexpr u32 FourCharCode = 13; // a: flags, b: code
}  // namespace FormatType

// One typed parameter. Fields are pointer-wide so that a and b can carry a text's address.
struct SFormatParam {
    u32 type;
    uptr a;
    uptr b;
    uptr c;
};

namespace UFormat {
u32 FormatTemplate(const SFormatParam* params, u32 count, const u8* templateText, u32 templateLength, u8* out,
                   u32 size);
// An upper bound of FormatTemplate's result for any output size.
u32 EstimateTemplateSize(const SFormatParam* params, u32 count, const u8* templateText, u32 templateLength);

// Conversions: % c d i u o x X p s n with the flags - + space # 0, width and precision (both may be
// "*") and the length letters h, l, L. Any other conversion ends the output. "%#s" takes an SPString*;
// "%p" is eight or more upper-case hex digits ("0p" with "#"); "#" with x and X prefixes 0 too.
u32 VSPrintf(va_list args, const char* format, u32 formatLength, u8* out, u32 size);
u32 SPrintf(u8* out, u32 size, const char* format, ...) __attribute__((format(printf, 3, 4)));
}  // namespace UFormat
