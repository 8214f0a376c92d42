#pragma once
// UTF-8 text held as (pointer, byte length) without terminator: decoding, conversions, classes and
// case of the code points below 256, comparison in sort order, search, trimming, splitting, number
// and code formatting and parsing, key combinations and wildcards.
// Operations that write take a buffer and its size, never write more, add no terminator and return
// the number of bytes written.
#include "core/Types.h"
#include "core/URect.h"

// Number format flags, shared by every number formatter.
namespace NumFlag {
constexpr u32 WidthMask = 0x7F;
constexpr u32 SpacePad = 0x100;
constexpr u32 Group = 0x200;
constexpr u32 Binary = 0x400;
constexpr u32 DecimalOnly = 0x800;   // parsing only
constexpr u32 Hex = 0x1000;
constexpr u32 Prefix = 0x2000;
constexpr u32 Plus = 0x4000;
constexpr u32 Minus = 0x10000;       // set by the signed formatters; the signed flag of parsing
}  // namespace NumFlag

// Character class bits.
namespace CharClass {
constexpr u8 Lower = 0x01;
constexpr u8 Upper = 0x02;
constexpr u8 Digit = 0x04;
constexpr u8 Punctuation = 0x08;
constexpr u8 Symbol = 0x10;
constexpr u8 Space = 0x20;
constexpr u8 LineBreak = 0x40;
constexpr u8 Control = 0x80;
}  // namespace CharClass

struct STextField {
    const u8* text;
    u32 length;
};

namespace UText {
constexpr u32 kReplacementChar = 0xFFFD;

// Decoding, encoding and measuring. A malformed sequence decodes to U+FFFD and consumes its announced
// length (a cut one the rest of the text); surrogates and values from 0x110000 up are U+FFFD too.
u32 DecodeUtf8(const u8* text, u32 length, u32* consumed);
u32 EncodeUtf8(u32 codePoint, u8* out, u32 size);           // 0 when it does not fit whole
// The longest prefix of length bytes that ends after a whole character: a sequence cut short (or a
// byte no sequence starts with) is dropped, and so are continuation bytes after the last character.
u32 CutToCharBoundary(const u8* text, u32 length);
u32 CountChars(const u8* text, u32 length);
u32 MeasureChars(const u8* text, u32 length, u32 n, u32* counted);
u32 AnalyseText(const u8* text, u32 length);                // see the kText* bits

constexpr u32 kTextValid = 0x01;
constexpr u32 kTextInvalid = 0x02;
constexpr u32 kTextAscii = 0x04;
constexpr u32 kTextCutAtEnd = 0x08;
constexpr u32 kTextHasCR = 0x10;
constexpr u32 kTextHasCRLF = 0x20;

// Conversions; each stops at the first character that no longer fits whole.
u32 Utf16BEToUtf8(const void* source, u32 sourceBytes, u8* out, u32 size);
u32 Utf16ToUtf8(const void* source, u32 sourceBytes, u8* out, u32 size);
u32 Utf16BEToUtf8Composed(const void* source, u32 sourceBytes, u8* out, u32 size);   // CR/CRLF→LF, marks joined
u32 Utf16ToUtf8Composed(const void* source, u32 sourceBytes, u8* out, u32 size);
u32 Utf8ToUtf16BE(const u8* text, u32 length, void* out, u32 size);
u32 Utf8ToUtf16(const u8* text, u32 length, void* out, u32 size);
u32 Latin1ToUtf8(const u8* text, u32 length, u8* out, u32 size);   // CR/CRLF→LF
u32 Utf8ToLatin1(const u8* text, u32 length, u8* out, u32 size);   // above 255 → "*"
u32 ConvertLineEnds(const u8* text, u32 length, u8* out, u32 size);

// Classes and case of code points below 256; higher ones have class 0 and map to themselves.
bool IsLowerChar(u32 c);
bool IsUpperChar(u32 c);
bool IsDigitChar(u32 c);
bool IsHexDigitChar(u32 c);
bool IsPunctuationChar(u32 c);
bool IsSymbolChar(u32 c);
bool IsBlankChar(u32 c);
bool IsControlChar(u32 c);
bool IsLetterChar(u32 c);
bool IsAlphanumericChar(u32 c);
u8 GetCharClass(u32 c);
u32 ToUpperChar(u32 c);
u32 ToLowerChar(u32 c);
u32 MapChars(const u8* text, u32 length, u8* out, u32 size, const u8* table);   // table of 256 bytes
u32 ToLower(const u8* text, u32 length, u8* out, u32 size);
u32 ToUpper(const u8* text, u32 length, u8* out, u32 size);
u32 ComposeChar(u32 base, u32 mark);                         // U+00BF when the pair has no composition
const u8* LowerCaseTable();                                  // 256 bytes
const u8* UpperCaseTable();
const u8* SortWeightTable();

// Comparison, search and editing. Malformed bytes are compared and searched one byte at a time, so a
// bad lead byte never hides the byte after it.
int Compare(const u8* a, u32 aLength, const u8* b, u32 bLength, u32 flags);   // flags 0: case decides ties
bool Equal(const u8* a, u32 aLength, const u8* b, u32 bLength, bool ignoreCase);
const u8* FindChar(u32 codePoint, const u8* text, u32 length, bool ignoreCase, u32* matchLength);
const u8* FindAnyChar(const SPString* set, const u8* text, u32 length, u32 flags);   // 0x1 ignore case
const u8* Find(const u8* pattern, u32 patternLength, const u8* text, u32 length, bool ignoreCase);
const u8* FindBlank(const u8* text, u32 length);             // also the no-break space C2 A0
bool Trim(const u8** text, u32* length);                     // true when anything was removed
u32 GetTrimmedLength(const u8* text, u32 length);
bool FindWordBounds(const u8* text, u32 length, u32 offset, u32* start, u32* runLength);
u32 RemoveChars(const SPString* set, const u8* text, u32 length, u8* out, u32 size);
bool IsNumber(const u8* text, u32 length);
bool SplitTabFields(const u8** text, u32* length, STextField* fields, u32 fieldCount);
bool MatchWildcard(const u8* text, u32 length, const u8* pattern, u32 patternLength);

// Numbers, codes and names.
u32 FormatUnsigned(u32 value, u8* out, u32 size, u32 flags);
u32 FormatSigned(i32 value, u8* out, u32 size, u32 flags);
u32 FormatUnsigned64(u64 value, u8* out, u32 size, u32 flags);
u32 FormatSigned64(i64 value, u8* out, u32 size, u32 flags);
u32 FormatDouble(f64 value, u8* out, u32 size);
u32 FormatByteSize(u64 count, u8* out, u32 size);            // "1.5K"; at most 7 bytes
u32 FormatRect(const SRect& rect, u8* out, u32 size);
u32 FormatPoint(const SPoint& point, u8* out, u32 size);
u32 FormatFourCharCode(u32 code, u8* out, u32 size, u32 flags);   // 0x1 quotes, 0x2 always characters
u32 FormatHex(const u8* bytes, u32 count, u8* out, u32 size, u32 flags);
u32 FormatKeyCombo(u32 character, u32 keyCode, u32 modifiers, u8* out, u32 size, u32 flags);
u32 ParseInteger(const u8* text, u32 length, u32 flags);
i32 ParseSigned(const u8* text, u32 length, u32 flags);
void ParseRect(const u8* text, u32 length, SRect* rect);
void ParsePoint(const u8* text, u32 length, SPoint* point);
u32 ParseFourCharCode(const u8* text, u32 length);
u32 ParseHex(const u8* text, u32 length, u8* out, u32 size);
}  // namespace UText
