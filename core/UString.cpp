/*
 * Edits, compares and converts strings that carry their length in one byte. A null source is
 * swapped for a shared empty constant through Or, while writing functions check the destination
 * before they touch it. Byte appends go through Add and formatted ones through AppendFormatted:
 * both place new bytes behind the present text, limit them to Room and then raise the length.
 * Character work such as case mapping, trimming and sorting is handed to UText, and the changed
 * text is stored back with its new length.
 */
#include "core/UString.h"

#include <cstring>
#include <utility>

#include "core/UMemory.h"
#include "core/UText.h"

namespace {
constexpr u32 kMax = 255;
const SPString kEmpty{};

const SPString& Or(const SPString* s) { return s ? *s : kEmpty; }

u32 Room(const SPString* s) { return kMax - s->len; }

// Returns the new length, not the number of bytes added: with 250 held and 10 offered, 5 are taken
// and 255 comes back. The move tolerates overlap, so a string can be appended to itself.
u32 Add(SPString* dst, const void* bytes, u32 count) {
    if (!dst) return 0;
    u32 n = count < Room(dst) ? count : Room(dst);
    if (n) std::memmove(dst->text + dst->len, bytes, n);
    dst->len = u8(dst->len + n);
    return dst->len;
}

// The formatting appends write into the room behind the text and add what the formatter wrote.
template <class F>
u32 AppendFormatted(SPString* dst, F format) {
    if (!dst) return 0;
    // The formatter must return no more than the room it was given. The sum is narrowed to a byte,
    // so a larger count would wrap the length.
    dst->len = u8(dst->len + format(dst->text + dst->len, Room(dst)));
    return dst->len;
}

int Sign(int r) { return (r > 0) - (r < 0); }

void MapInPlace(SPString* s, u32 (*map)(const u8*, u32, u8*, u32)) {
    if (!s || !s->len) return;
    // The mapping reads its source while it writes, so it works into a separate buffer. Passing
    // the old length as the size limit keeps the result within both this buffer and the string.
    u8 out[kMax];
    u32 n = map(s->text, s->len, out, s->len);
    std::memcpy(s->text, out, n);
    s->len = u8(n);
}
}  // namespace

namespace UString {

u32 Copy(SPString* dst, const SPString* src) { return CopyMax(dst, src, kMax); }

u32 CopyMax(SPString* dst, const SPString* src, u32 max) {
    if (!dst) return 0;
    const SPString& s = Or(src);
    u32 n = s.len < max ? s.len : max;
    if (n) std::memmove(dst->text, s.text, n);
    dst->len = u8(n);
    return n;
}

u32 Append(SPString* dst, const SPString* src) { return AppendMax(dst, src, kMax); }

u32 AppendMax(SPString* dst, const SPString* src, u32 max) {
    const SPString& s = Or(src);
    return Add(dst, s.text, s.len < max ? s.len : max);
}

u32 AppendBytes(SPString* dst, const void* bytes, u32 count) { return bytes ? Add(dst, bytes, count) : (dst ? dst->len : 0); }

u32 AppendUnsigned(SPString* dst, u32 value, u32 flags) {
    return AppendFormatted(dst, [&](u8* out, u32 room) { return UText::FormatUnsigned(value, out, room, flags); });
}

u32 AppendSigned(SPString* dst, i32 value, u32 flags) {
    return AppendFormatted(dst, [&](u8* out, u32 room) { return UText::FormatSigned(value, out, room, flags); });
}

u32 AppendUnsigned64(SPString* dst, u64 value, u32 flags) {
    return AppendFormatted(dst, [&](u8* out, u32 room) { return UText::FormatUnsigned64(value, out, room, flags); });
}

u32 AppendSigned64(SPString* dst, i64 value, u32 flags) {
    return AppendFormatted(dst, [&](u8* out, u32 room) { return UText::FormatSigned64(value, out, room, flags); });
}

u32 AppendByteSize(SPString* dst, u64 count) {
    return AppendFormatted(dst, [&](u8* out, u32 room) { return UText::FormatByteSize(count, out, room); });
}

u32 AppendDuration(SPString* dst, u32 seconds, u32) {
    return AppendFormatted(dst, [&](u8* out, u32 room) { return UTime::FormatDuration(seconds, out, room); });
}

u32 AppendChar(SPString* dst, u8 byte) { return Add(dst, &byte, 1); }

u32 AppendCodePoint(SPString* dst, u32 codePoint) {
    return AppendFormatted(dst, [&](u8* out, u32 room) { return UText::EncodeUtf8(codePoint, out, room); });
}

u32 AppendFourCharCode(SPString* dst, u32 code, u32 flags) {
    return AppendFormatted(dst, [&](u8* out, u32 room) { return UText::FormatFourCharCode(code, out, room, flags); });
}

u32 AppendTime(SPString* dst, STime time, u32 flags) {
    return AppendFormatted(dst, [&](u8* out, u32 room) { return UTime::FormatTime(time, out, room, flags); });
}

u32 AppendTruncated(SPString* dst, const u8* text, u32 length, u32 maxChars) {
    if (!dst) return 0;
    if (!text) length = 0;
    u32 counted = 0;
    u32 bytes = UText::MeasureChars(text, length, maxChars, &counted);
    // MeasureChars stops after maxChars characters, so reaching the end means nothing is left out.
    // For "abcdef" with a limit of 3 it gives 3 bytes, and "abc" plus the three-byte ellipsis is
    // appended.
    if (bytes >= length) return Add(dst, text, length);
    Add(dst, text, bytes);
    return Add(dst, "\xE2\x80\xA6", 3);
}

bool Equal(const SPString* a, const SPString* b) {
    const SPString &x = Or(a), &y = Or(b);
    return x.len == y.len && std::memcmp(x.text, y.text, x.len) == 0;
}

bool EqualText(const SPString* a, const SPString* b, bool ignoreCase) {
    const SPString &x = Or(a), &y = Or(b);
    return UText::Equal(x.text, x.len, y.text, y.len, ignoreCase);
}

int Compare(const SPString* a, const SPString* b) {
    const SPString &x = Or(a), &y = Or(b);
    return UMemory::CompareSized(x.text, x.len, y.text, y.len);
}

int CompareMax(const SPString* a, const SPString* b, u32 n) {
    const SPString &x = Or(a), &y = Or(b);
    return UMemory::CompareSized(x.text, x.len < n ? x.len : n, y.text, y.len < n ? y.len : n);
}

int CompareForSort(const SPString* a, const SPString* b) {
    const SPString &x = Or(a), &y = Or(b);
    // Flags of 0 let exact code points break the tie between texts that differ in case or accents
    // alone, which gives such texts a fixed order.
    return Sign(UText::Compare(x.text, x.len, y.text, y.len, 0));
}

const u8* FindChar(const SPString* s, u8 byte) { return s ? UMemory::FindByte(byte, s->text, s->len) : nullptr; }
const u8* FindLastChar(const SPString* s, u8 byte) { return s ? UMemory::FindLastByte(byte, s->text, s->len) : nullptr; }

bool StartsWith(const SPString* s, const SPString* prefix) {
    const SPString &x = Or(s), &p = Or(prefix);
    return p.len <= x.len && std::memcmp(x.text, p.text, p.len) == 0;
}

bool EndsWith(const SPString* s, const SPString* suffix) {
    const SPString &x = Or(s), &p = Or(suffix);
    return p.len <= x.len && std::memcmp(x.text + x.len - p.len, p.text, p.len) == 0;
}

void Reverse(SPString* s) {
    if (!s) return;
    // Here j is one past the byte to swap, so an empty string ends the loop at once instead of
    // wrapping below zero. With length 3, bytes 0 and 2 change places and the middle one stays.
    for (u32 i = 0, j = s->len; i + 1 < j; ++i, --j) std::swap(s->text[i], s->text[j - 1]);
}

u32 CopyToBuffer(const SPString* s, void* buffer, u32 size) {
    if (!buffer) return 0;
    const SPString& x = Or(s);
    u32 n = x.len < size ? x.len : size;
    if (n) std::memcpy(buffer, x.text, n);
    return n;
}

u32 CopyFromBuffer(SPString* dst, const void* bytes, u32 count) {
    if (!dst) return 0;
    dst->len = 0;
    return bytes ? Add(dst, bytes, count) : 0;
}

SPString* NewFromBuffer(const void* bytes, u32 count) {
    if (!bytes || count == 0) return nullptr;
    u32 n = count < kMax ? count : kMax;
    // The block holds the length byte and exactly n bytes of text, not a full 255. A string made
    // here must not be lengthened in place, because an append would write past its end.
    auto* s = static_cast<SPString*>(UMemory::Alloc(n + 1));
    s->len = u8(n);
    std::memcpy(s->text, bytes, n);
    return s;
}

SPString* Duplicate(const SPString* s) { return s ? NewFromBuffer(s->text, s->len) : nullptr; }

void ToLower(SPString* s) { MapInPlace(s, UText::ToLower); }
void ToUpper(SPString* s) { MapInPlace(s, UText::ToUpper); }

void Trim(SPString* s) {
    if (!s || !s->len) return;
    const u8* p = s->text;
    u32 n = s->len;
    UText::Trim(&p, &n);
    // UText::Trim moves only the local pointer and count, so the kept bytes still have to slide to
    // the front. Source and target may overlap, hence a move and not a copy.
    if (n) std::memmove(s->text, p, n);
    s->len = u8(n);
}

SPString* FromCString(SPString* dst, const char* text, u32 max) {
    if (!dst) return nullptr;
    // The limit also bounds the scan for the terminator, so text without a NUL is read no further
    // than this many bytes.
    u32 limit = max < kMax ? max : kMax;
    u32 n = text ? u32(strnlen(text, limit)) : 0;
    if (n) std::memmove(dst->text, text, n);
    dst->len = u8(n);
    return dst;
}

char* ToCString(char* buffer, const SPString* s, u32 size) {
    if (!buffer) return nullptr;
    u32 n = CopyToBuffer(s, buffer, size);
    buffer[n] = 0;
    return buffer;
}

}  // namespace UString
