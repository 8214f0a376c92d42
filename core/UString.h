#pragma once
// Operations on SPString, the length-prefixed text of at most 255 bytes. A null source reads as the
// empty string; a null destination makes an operation do nothing and return 0 or null. Every write
// keeps the length at or below 255: appends are cut there, without regard to characters.
#include "core/Types.h"
#include "core/UTime.h"

namespace UString {
// A C literal as an SPString, for constant tables; text past 255 bytes is cut.
constexpr SPString Literal(const char* text) {
    SPString s{};
    while (s.len < 255 && text[s.len]) {
        s.text[s.len] = u8(text[s.len]);
        ++s.len;
    }
    return s;
}

u32 Copy(SPString* dst, const SPString* src);
u32 CopyMax(SPString* dst, const SPString* src, u32 max);
u32 Append(SPString* dst, const SPString* src);
u32 AppendMax(SPString* dst, const SPString* src, u32 max);
u32 AppendBytes(SPString* dst, const void* bytes, u32 count);
u32 AppendUnsigned(SPString* dst, u32 value, u32 flags);
u32 AppendSigned(SPString* dst, i32 value, u32 flags);
u32 AppendUnsigned64(SPString* dst, u64 value, u32 flags);
u32 AppendSigned64(SPString* dst, i64 value, u32 flags);
u32 AppendByteSize(SPString* dst, u64 count);                  // "1.5K"
u32 AppendDuration(SPString* dst, u32 seconds, u32 flags);
u32 AppendChar(SPString* dst, u8 byte);                        // dropped when the string is full
u32 AppendCodePoint(SPString* dst, u32 codePoint);             // whole or not at all
u32 AppendFourCharCode(SPString* dst, u32 code, u32 flags);
u32 AppendTime(SPString* dst, STime time, u32 flags);
// The text, or its first maxChars characters followed by "…" when it has more.
u32 AppendTruncated(SPString* dst, const u8* text, u32 length, u32 maxChars);

bool Equal(const SPString* a, const SPString* b);              // null equals empty
bool EqualText(const SPString* a, const SPString* b, bool ignoreCase);
int Compare(const SPString* a, const SPString* b);             // bytes unsigned; a prefix sorts first
int CompareMax(const SPString* a, const SPString* b, u32 n);
int CompareForSort(const SPString* a, const SPString* b);      // letters folded, accents ignored
const u8* FindChar(const SPString* s, u8 byte);
const u8* FindLastChar(const SPString* s, u8 byte);
bool StartsWith(const SPString* s, const SPString* prefix);
bool EndsWith(const SPString* s, const SPString* suffix);
void Reverse(SPString* s);                                     // bytes, not characters
u32 CopyToBuffer(const SPString* s, void* buffer, u32 size);   // no terminator
u32 CopyFromBuffer(SPString* dst, const void* bytes, u32 count);
SPString* NewFromBuffer(const void* bytes, u32 count);         // counted block; count 0 gives null
SPString* Duplicate(const SPString* s);                        // null or empty gives null
void ToLower(SPString* s);
void ToUpper(SPString* s);
void Trim(SPString* s);
SPString* FromCString(SPString* dst, const char* text, u32 max);
// Writes min(length, size) bytes and a NUL: the buffer must hold size + 1 bytes.
char* ToCString(char* buffer, const SPString* s, u32 size);
}  // namespace UString
