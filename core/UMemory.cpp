/*
 * Supplies heap blocks with a live count, operations on byte ranges, words and bit maps, a
 * tokenizer, search and sort of records, checksums, and arenas. Heap failures raise errors instead
 * of giving null, so the helpers built on Alloc use its result unchecked. The tokenizer fixes its
 * scanning routine at set-up and then hands out pointers into the caller's text, copying nothing.
 * An arena carves 8-byte-rounded pieces from its current block and keeps its blocks in a used and
 * a free list; a reset moves them to the free list, and only disposal gives them back to the heap.
 */
#include "core/UMemory.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/UArray.h"
#include "core/UError.h"
#include "core/URandom.h"

namespace {
constexpr u32 kTag = ModuleTag("MSC");
constexpr u32 kBytesTag = ModuleTag("M");
// Goes up in Alloc and AllocAligned and down in FreeBlock; Resize leaves it alone when one block
// replaces another.
u32 gLiveBlockCount = 0;
u32 gRandomState = 0;

constexpr u32 kArenaMagic = 0x5A10CA70;
constexpr u32 kArenaPage = 4096;

// The header in front of every arena block's usable bytes.
struct SArenaBlock {
    // Must stay the first field: the arena's lists use link offset 0, and AllocFromArena walks the
    // free list through it directly.
    SArenaBlock* next;
    u32 usable;
    u32 reserved;
};
constexpr u32 kBlockHeader = sizeof(SArenaBlock);

// Slicing by eight: table k gives the remainder of a byte followed by k zero bytes.
constexpr auto kCrcTables = [] {
    struct { u32 v[8][256]; } t{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i << 24;
        // The top bit leaves first. For i = 1 the bit reaches the top after seven shifts, and the
        // eighth turns it into the polynomial, so v[0][1] is 0x04C11DB7.
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t.v[0][i] = c;
    }
    // Each table comes from the one before by pushing one more zero byte through table 0, so the
    // tables must be built in rising order.
    for (u32 k = 1; k < 8; ++k)
        for (u32 i = 0; i < 256; ++i) t.v[k][i] = (t.v[k - 1][i] << 8) ^ t.v[0][t.v[k - 1][i] >> 24];
    return t;
}();

// Bit 0 of a byte is its lowest here, while BitAt counts from the highest; the two kinds of map
// can't be exchanged.
bool InSet(const STokenizer* t, u8 b) { return t->delimiters[b >> 3] & (1u << (b & 7)); }

bool BitAt(const u8* map, u32 i) { return map[i >> 3] & (0x80u >> (i & 7)); }

// Counts equal bits from first, up to maximum. A null map gives 0.
u32 MeasureRun(const u8* map, u32 first, u32 maximum, bool set) {
    u32 n = 0;
    if (!map) return 0;
    // Whole bytes at a time once the run is byte-aligned.
    while (n < maximum) {
        u32 i = first + n;
        // A whole byte is taken only if at least 8 bits are still wanted, so the result can't
        // exceed maximum; a mixed byte falls through to the single-bit test, which finds the exact
        // end.
        if ((i & 7) == 0 && maximum - n >= 8 && map[i >> 3] == (set ? 0xFF : 0x00)) {
            n += 8;
            continue;
        }
        if (BitAt(map, i) != set) break;
        ++n;
    }
    return n;
}

// Round up to a multiple of a power of two; 0 when the result would not fit 32 bits.
u32 RoundUp(u32 value, u32 unit) {
    // Tested before adding, because the sum would wrap. Callers must tell this 0 from the 0 that a
    // zero value gives.
    if (value > 0xFFFFFFFFu - (unit - 1)) return 0;
    return (value + unit - 1) & ~(unit - 1);
}

// Entry check of the arena calls that work on an existing arena, apart from DisposeArena, which
// returns quietly instead of raising.
SMemArena* CheckArena(SMemArena* arena) {
    if (!arena) UError::ThrowAt(ErrCode::InvalidValue, kBytesTag, __LINE__);
    if (arena->magic != kArenaMagic) UError::ThrowAt(ErrCode::InvalidObject, kBytesTag, __LINE__);
    return arena;
}

u8* BlockBytes(SArenaBlock* b) { return reinterpret_cast<u8*>(b) + kBlockHeader; }

// A new block of the given allocation size (a multiple of the page), not yet in a list.
SArenaBlock* NewBlock(u32 allocationSize) {
    // Size 0 is how callers pass on a rounding that did not fit 32 bits, so it is reported as out
    // of memory.
    if (allocationSize == 0) UError::ThrowAt(ErrCode::OutOfMemory, kBytesTag, __LINE__);
    auto* b = static_cast<SArenaBlock*>(UMemory::Alloc(allocationSize));
    b->next = nullptr;
    // Excludes the header. With 8-byte pointers the header takes 16 bytes, so a 4096-byte block
    // offers 4080.
    b->usable = allocationSize - kBlockHeader;
    b->reserved = 0;
    return b;
}

void MakeCurrent(SMemArena* a, SArenaBlock* b) {
    a->current = BlockBytes(b);
    a->left = b->usable;
}

// RemoveFirst reads a block's link before the block is freed, so no freed memory is followed.
void FreeList(SLinkedList* list) {
    while (void* b = UList::RemoveFirst(list)) UMemory::FreeBlock(&b);
}

// With words set, size must be a multiple of 4, or the last step would run past both records; Sort
// makes sure of that.
void SwapRecords(u8* a, u8* b, u32 size, bool words) {
    if (words) {
        for (u32 i = 0; i < size; i += 4) {
            u32 x, y;
            std::memcpy(&x, a + i, 4);
            std::memcpy(&y, b + i, 4);
            std::memcpy(a + i, &y, 4);
            std::memcpy(b + i, &x, 4);
        }
        return;
    }
    for (u32 i = 0; i < size; ++i) {
        u8 t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}
}  // namespace

namespace UMemory {

void* Alloc(u32 size) {
    // A zero size is an error here, not an empty block; Resize alone gives it a meaning.
    if (size == 0) UError::Throw(0x10002);
    void* p = std::malloc(size);
    if (!p) UError::ThrowAt(0x20065, kTag, __LINE__);
    ++gLiveBlockCount;
    return p;
}

void* AllocAligned(u32 size) {
    if (size == 0) UError::Throw(0x10002);
    // Copies between blocks that differ in their place within a cache line run several times
    // slower, so every picture starts on one.
    void* p = std::aligned_alloc(64, (size_t(size) + 63) & ~size_t(63));
    if (!p) UError::ThrowAt(0x20065, kTag, __LINE__);
    ++gLiveBlockCount;
    return p;
}

void* AllocCopy(const void* source, u32 size) {
    void* p = Alloc(size);
    // With a null source the block is still returned, its contents left unset.
    if (source) std::memcpy(p, source, size);
    return p;
}

void* AllocClear(u32 size) {
    void* p = Alloc(size);
    std::memset(p, 0, size);
    return p;
}

void FreeBlock(void** ref) {
    if (!ref || !*ref) return;
    // The caller's pointer is cleared before the block is freed, so a second call with the same
    // reference does nothing.
    void* p = *ref;
    *ref = nullptr;
    std::free(p);
    --gLiveBlockCount;
}

// Null with a size allocates, a block with size 0 frees, and null with 0 gives null. The caller
// must replace its pointer with the result, as the block may have moved or gone. The 64-byte start
// given by AllocAligned is not kept by realloc.
void* Resize(void* block, u32 size) {
    if (!block) return size ? Alloc(size) : nullptr;
    if (size == 0) {
        FreeBlock(&block);
        return nullptr;
    }
    void* p = std::realloc(block, size);
    // A failed realloc leaves the old block allocated, so the caller still owns it when this
    // raises.
    if (!p) UError::ThrowAt(0x20065, kTag, __LINE__);
    return p;
}

void GetBlockCount(u32* out) {
    if (out) *out = gLiveBlockCount;
}

// ---- Ranges and arrays ----

u32 Copy(void* destination, const void* source, u32 count) {
    // The ranges may overlap, which memmove allows. The count is returned unchanged.
    if (count) std::memmove(destination, source, count);
    return count;
}

void Fill(void* p, u32 count, u8 value) {
    if (count) std::memset(p, value, count);
}

void FillSpan(void* p, u32 count, u8 value) { Fill(p, count, value); }

void Fill16(void* p, u32 count, u16 value) {
    // Count is in elements, not bytes. Writing through memcpy lets the destination start at an odd
    // address.
    u8* d = static_cast<u8*>(p);
    for (u32 i = 0; i < count; ++i) std::memcpy(d + 2 * size_t(i), &value, 2);
}

void Fill32(void* p, u32 count, u32 value) {
    u8* d = static_cast<u8*>(p);
    for (u32 i = 0; i < count; ++i) std::memcpy(d + 4 * size_t(i), &value, 4);
}

void Fill32Span(void* p, u32 count, u32 value) { Fill32(p, count, value); }

void Clear(void* p, u32 count) { Fill(p, count, 0); }

void Wipe(void* p, u32 count) {
    // A plain memset of memory that is not read again may be dropped by the optimizer;
    // explicit_bzero is not.
    if (p && count) explicit_bzero(p, count);
}

void FillRandom(void* p, u32 count) {
    if (!p || count == 0) return;
    // State 0 stands for not yet seeded, so the seed is drawn on first use and again should the
    // state ever come back to 0.
    if (gRandomState == 0) gRandomState = URandom::GetUInt32();
    auto step = [] { return gRandomState = gRandomState * 1103515245u + 12345u; };
    u8* d = static_cast<u8*>(p);
    u8* end = d + count;
    while (d < end && (reinterpret_cast<uptr>(d) & 3)) *d++ = u8(step());
    // The leading bytes have been written one by one up to a 4-byte boundary, so each step here
    // fills an aligned word; the remaining 0 to 3 bytes follow singly.
    while (end - d >= 4) {
        u32 w = step();
        std::memcpy(d, &w, 4);
        d += 4;
    }
    while (d < end) *d++ = u8(step());
    gRandomState += u32(reinterpret_cast<uptr>(end) & gRandomState) % count;
}

void Swap(void* a, void* b, u32 count) {
    if (a == b || count == 0) return;
    // Works in pieces of up to 256 bytes, so any count needs only this much stack. The two ranges
    // must not partly overlap.
    u8 buffer[256];
    u8* x = static_cast<u8*>(a);
    u8* y = static_cast<u8*>(b);
    while (count) {
        u32 n = count < sizeof buffer ? count : u32(sizeof buffer);
        std::memcpy(buffer, x, n);
        std::memcpy(x, y, n);
        std::memcpy(y, buffer, n);
        x += n;
        y += n;
        count -= n;
    }
}

bool Equal(const void* a, const void* b, u32 count) {
    // Comes before the null test, so two null or empty ranges are equal, while null against a real
    // range of non-zero length is not.
    if (count == 0 || a == b) return true;
    if (!a || !b) return false;
    return std::memcmp(a, b, count) == 0;
}

int Compare(const void* a, const void* b, u32 count) {
    if (count == 0 || a == b) return 0;
    int r = std::memcmp(a, b, count);
    // memcmp promises only a sign; this narrows it to -1, 0 or 1.
    return (r > 0) - (r < 0);
}

int CompareSized(const void* a, u32 aLength, const void* b, u32 bLength) {
    int r = Compare(a, b, aLength < bLength ? aLength : bLength);
    if (r) return r;
    // Reached only when the common part is equal, so the shorter one sorts first: "ab" before
    // "abc" gives -1.
    return (aLength > bLength) - (aLength < bLength);
}

const u8* Search(const void* pattern, u32 patternLength, const void* buffer, u32 length) {
    const u8* pat = static_cast<const u8*>(pattern);
    const u8* buf = static_cast<const u8*>(buffer);
    if (!pat || !buf || patternLength == 0 || length == 0 || patternLength > length) return nullptr;
    if (patternLength == 1) return FindByte(pat[0], buf, length);
    if (patternLength == 2) {
        u32 want = (u32(pat[0]) << 8) | pat[1];
        // Holds the last two bytes read. A match is seen on its second byte at i, so it starts at
        // i - 1.
        u32 window = buf[0];
        for (u32 i = 1; i < length; ++i) {
            window = ((window << 8) | buf[i]) & 0xFFFF;
            if (window == want) return buf + i - 1;
        }
        return nullptr;
    }
    // Quick search: on a mismatch, shift by the byte just past the window.
    u32 shift[256];
    // A byte absent from the pattern lets the window jump wholly past it. For "abc" the shifts are
    // a 3, b 2, c 1 and all others 4.
    for (u32& s : shift) s = patternLength + 1;
    // Going left to right lets the last occurrence of a repeated byte win, which gives the
    // smallest shift and skips no match.
    for (u32 i = 0; i < patternLength; ++i) shift[pat[i]] = patternLength - i;
    u32 last = length - patternLength;
    for (u32 at = 0;;) {
        if (Equal(buf + at, pat, patternLength)) return buf + at;
        // Must precede the next read: at the last position the byte past the window lies outside
        // the buffer.
        if (at == last) return nullptr;
        u32 step = shift[buf[at + patternLength]];
        // Compared as a distance, so at can't wrap or pass last. For "abc" in "xxabc", last is 2;
        // the byte after the first window is b, the shift is 2, and the match is found at 2.
        if (step > last - at) return nullptr;
        at += step;
    }
}

const u8* FindByte(u8 value, const void* p, u32 count) {
    return count ? static_cast<const u8*>(std::memchr(p, value, count)) : nullptr;
}

const u8* FindLastByte(u8 value, const void* p, u32 count) {
    return count ? static_cast<const u8*>(memrchr(p, value, count)) : nullptr;
}

const u8* FindOtherByte(u8 value, const void* p, u32 count) {
    const u8* b = static_cast<const u8*>(p);
    for (u32 i = 0; i < count; ++i)
        if (b[i] != value) return b + i;
    return nullptr;
}

u32 CountByte(u8 value, const void* p, u32 count) {
    const u8* b = static_cast<const u8*>(p);
    u32 n = 0;
    for (u32 i = 0; i < count; ++i) n += b[i] == value;
    return n;
}

const u16* FindU16(u16 value, const u16* array, u32 count) {
    for (u32 i = 0; i < count; ++i)
        if (array[i] == value) return array + i;
    return nullptr;
}

const u16* FindLastU16(u16 value, const u16* array, u32 count) {
    // The test sees i before the decrement and the body after it, so the unsigned index runs from
    // count - 1 to 0 and a zero count ends at once.
    for (u32 i = count; i-- > 0;)
        if (array[i] == value) return array + i;
    return nullptr;
}

const u32* FindU32(u32 value, const u32* array, u32 count) {
    for (u32 i = 0; i < count; ++i)
        if (array[i] == value) return array + i;
    return nullptr;
}

const u32* FindLastU32(u32 value, const u32* array, u32 count) {
    for (u32 i = count; i-- > 0;)
        if (array[i] == value) return array + i;
    return nullptr;
}

u32 CStringLength(const char* text) { return text ? u32(std::strlen(text)) : 0; }

// ---- Bit maps ----

void SetBits(u8* map, u32 first, u32 count, bool value) {
    for (u32 i = first; count; ++i, --count) {
        // For first 3 and count 14, bits 3 to 7 go singly, then one whole byte covers 8 to 15, and
        // bit 16 is set alone.
        if ((i & 7) == 0 && count >= 8) {
            u32 bytes = count / 8;
            std::memset(map + (i >> 3), value ? 0xFF : 0, bytes);
            // One less than the bits done, here and in the count, because the loop's own step adds
            // the last one.
            i += bytes * 8 - 1;
            count -= bytes * 8 - 1;
            continue;
        }
        u8 mask = u8(0x80u >> (i & 7));
        if (value) map[i >> 3] |= mask;
        else map[i >> 3] &= u8(~mask);
    }
}

u32 MeasureSetBitRun(const u8* map, u32 first, u32 maximum) { return MeasureRun(map, first, maximum, true); }
u32 MeasureClearBitRun(const u8* map, u32 first, u32 maximum) { return MeasureRun(map, first, maximum, false); }
u32 CountBits(u32 value) { return u32(std::popcount(value)); }
u32 CountLeadingZeros(u32 value) { return u32(std::countl_zero(value)); }

// ---- Tokenizer ----

void InitTokenizer(STokenizer* t, const void* text, u32 length, const SPString* delimiters, u32 flags) {
    if (!t) UError::ThrowAt(ErrCode::InvalidValue, kBytesTag, __LINE__);
    t->position = static_cast<const u8*>(text);
    // Null text leaves position null, which every scanner takes as the end. The text must outlive
    // the tokenizer and its tokens.
    t->end = text ? t->position + length : t->position;
    t->flags = flags;
    std::memset(t->delimiters, 0, sizeof t->delimiters);
    if (delimiters)
        for (u32 i = 0; i < delimiters->len; ++i) t->delimiters[delimiters->text[i] >> 3] |= u8(1u << (delimiters->text[i] & 7));
    // Picks the treatment of delimiters. For "a,,b" split at commas, without bit 1 the tokens are
    // "a", ",", ",", "b"; with bit 1 alone "a", "b"; with bits 1 and 2 "a", "", "b".
    if (!(flags & 1)) t->scan = ScanWithDelimiters;
    else if (!(flags & 2)) t->scan = ScanSkipRuns;
    else t->scan = ScanSplit;
}

const u8* NextToken(STokenizer* t, u32* length, u8* delimiter) {
    if (!t || !t->scan) UError::ThrowAt(ErrCode::InvalidValue, kBytesTag, __LINE__);
    return t->scan(t, length, delimiter);
}

void SetTokenizerPosition(STokenizer* t, const void* position) {
    if (!t) UError::ThrowAt(ErrCode::InvalidValue, kBytesTag, __LINE__);
    const u8* p = static_cast<const u8*>(position);
    // Only the upper end is clamped. A position may lie before the current one to scan again, but
    // it must belong to the same text.
    t->position = p > t->end ? t->end : p;
}

const u8* ScanWithDelimiters(STokenizer* t, u32* length, u8* delimiter) {
    *length = 0;
    *delimiter = 0;
    const u8* start = t->position;
    // The end is told by a null result, not by the length.
    if (!start || start >= t->end) return nullptr;
    if (InSet(t, *start)) {
        *delimiter = *start;
        *length = 1;
        t->position = start + 1;
        return start;
    }
    const u8* p = start;
    while (p < t->end && !InSet(t, *p)) ++p;
    // Stops on the delimiter without consuming it, so the next call returns it as its own token.
    t->position = p;
    *length = u32(p - start);
    return start;
}

const u8* ScanSkipRuns(STokenizer* t, u32* length, u8* delimiter) {
    *length = 0;
    *delimiter = 0;
    const u8* p = t->position;
    if (!p) return nullptr;
    while (p < t->end && InSet(t, *p)) ++p;
    // Trailing delimiters produce no token; the position moves to the end so that later calls stop
    // at once.
    if (p >= t->end) {
        t->position = t->end;
        return nullptr;
    }
    const u8* start = p;
    while (p < t->end && !InSet(t, *p)) ++p;
    t->position = p;
    *length = u32(p - start);
    return start;
}

const u8* ScanSplit(STokenizer* t, u32* length, u8* delimiter) {
    *length = 0;
    *delimiter = 0;
    const u8* start = t->position;
    if (!start || start >= t->end) return nullptr;
    const u8* p = start;
    while (p < t->end && !InSet(t, *p)) ++p;
    *length = u32(p - start);
    // Steps over exactly one delimiter, so two in a row give an empty token with a non-null
    // pointer. One at the very end gives none: "a," yields just "a".
    t->position = p < t->end ? p + 1 : p;
    return start;
}

// ---- Records ----

const void* BinarySearch(const void* key, const void* base, u32 count, u32 recordSize, RecordCompareProc compare,
                         void* context) {
    // Missing arguments count as not found. The comparison receives the key first and the record
    // second, and the records must already be sorted by that same order.
    if (!key || !base || !count || !recordSize || !compare) return nullptr;
    const u8* b = static_cast<const u8*>(base);
    u32 i;
    const bool found = UArray::SearchBy(
        count, [&](u32 at) { return compare(context, key, b + size_t(at) * recordSize); }, &i, UArray::kSearchAny);
    return found ? b + size_t(i) * recordSize : nullptr;
}

bool SearchSortedWords(u32 key, const u32* sorted, u32 count, u32* index) {
    // A null array is searched as an empty one, so it is never read.
    return UArray::SearchBy(
        sorted ? count : 0, [&](u32 at) { return key < sorted[at] ? -1 : key > sorted[at] ? 1 : 0; }, index,
        UArray::kSearchFirst);
}

void Sort(void* base, u32 count, u32 recordSize, RecordCompareProc compare, void* context) {
    if (!base || !compare || recordSize == 0 || count < 2) return;
    u8* b = static_cast<u8*>(base);
    // Whole-word swaps need both a size divisible by 4 and an aligned base; then every record is
    // aligned too.
    bool words = recordSize % 4 == 0 && (reinterpret_cast<uptr>(base) & 3) == 0;
    auto at = [&](u32 i) { return b + size_t(i) * recordSize; };
    UArray::HeapSortBy(
        count, [&](u32 i, u32 j) { return compare(context, at(i), at(j)); },
        [&](u32 i, u32 j) { SwapRecords(at(i), at(j), recordSize, words); });
}

// ---- Checksums ----

u32 ComputeCrc32(const void* p, u32 count, u32 value) {
    // Neither an initial nor a final inversion is applied; a variant that needs them leaves them
    // to the caller. Passing a result back as value continues the sum over the next piece.
    const u8* b = static_cast<const u8*>(p);
    const auto& t = kCrcTables.v;
    for (; count >= 8; count -= 8, b += 8) {
        // The running value is folded into the first four bytes. The first byte has seven more
        // after it and so uses table 7, the last uses table 0; the outcome equals eight rounds of
        // the single-byte loop below.
        u32 x = value ^ (u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3]);
        value = t[7][x >> 24] ^ t[6][(x >> 16) & 0xFF] ^ t[5][(x >> 8) & 0xFF] ^ t[4][x & 0xFF] ^ t[3][b[4]] ^
                t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
    }
    for (u32 i = 0; i < count; ++i) value = (value << 8) ^ t[0][b[i] ^ (value >> 24)];
    return value;
}

u32 ComputeAdler32(const void* p, u32 count, u32 value) {
    constexpr u32 kBase = 65521, kRun = 5552;   // 5552 bytes cannot overflow the 32-bit sums
    const u8* b = static_cast<const u8*>(p);
    // The low half is the plain sum and the high half the sum of those sums. From the usual start
    // value 1, the single byte 97 makes both 98, giving 0x00620062.
    u32 low = value & 0xFFFF, high = value >> 16;
    while (count) {
        u32 n = count < kRun ? count : kRun;
        count -= n;
        for (; n >= 16; n -= 16, b += 16) {
            for (int k = 0; k < 16; ++k) {
                low += b[k];
                high += low;
            }
        }
        while (n--) {
            low += *b++;
            high += low;
        }
        // The costly remainder is taken once a run, and both sums must be reduced before the next
        // run starts.
        low %= kBase;
        high %= kBase;
    }
    return (high << 16) | low;
}

u32 ComputeFnvHash(const void* p, u32 count, u32 seed) {
    const u8* b = static_cast<const u8*>(p);
    // Multiplies before the xor; swapping the two would change every hash. The caller gives the
    // start value, and a former result continues a hash.
    for (u32 i = 0; i < count; ++i) seed = (seed * 16777619u) ^ b[i];
    return seed;
}

// ---- Arena ----

SMemArena* NewArena(u32 initialSize, u32 blockSize) {
    u32 block = RoundUp(blockSize ? blockSize : kArenaPage, kArenaPage);
    if (block == 0) UError::ThrowAt(ErrCode::OutOfRange, kBytesTag, __LINE__);
    // An initial size is a whole allocation, header included, so it is raised to hold at least one
    // 8-byte piece and then rounded to pages. Zero means no block until the first request.
    u32 initial = initialSize ? RoundUp(initialSize < kBlockHeader + 8 ? kBlockHeader + 8 : initialSize, kArenaPage) : 0;
    if (initialSize && initial == 0) UError::ThrowAt(ErrCode::OutOfMemory, kBytesTag, __LINE__);
    auto a = AllocClearOwned<SMemArena>(sizeof(SMemArena));
    a->used.linkOffset = a->free.linkOffset = 0;
    a->blockSize = block;
    if (initial) {
        SArenaBlock* b = NewBlock(initial);
        UList::Append(&a->used, b);
        MakeCurrent(a.get(), b);
    }
    // Set last, once the lists and the first block are in place; the other arena calls refuse an
    // arena without it.
    a->magic = kArenaMagic;
    return a.release();
}

void DisposeArena(SMemArena** ref) {
    if (!ref || !*ref) return;
    SMemArena* a = *ref;
    *ref = nullptr;
    if (a->magic != kArenaMagic) return;
    // Cleared before the memory goes back, so the arena no longer passes as a live one.
    a->magic = 0;
    FreeList(&a->used);
    FreeList(&a->free);
    Free(&a);
}

void ResetArena(SMemArena* arena) {
    SMemArena* a = CheckArena(arena);
    while (auto* b = static_cast<SArenaBlock*>(UList::RemoveFirst(&a->used))) {
        UList::Append(&a->free, b);
        // freeBytes is the sum of usable over the free list and must change whenever a block
        // enters or leaves it. A block counts in full again here, which ends the life of every
        // piece handed out from it.
        a->freeBytes += b->usable;
    }
    a->current = nullptr;
    a->left = 0;
}

void ReserveArena(SMemArena* arena, u32 bytes) {
    SMemArena* a = CheckArena(arena);
    if (bytes == 0) UError::ThrowAt(ErrCode::InvalidValue, kBytesTag, __LINE__);
    // Added in 64 bits, as the two counts together may exceed 32.
    u64 have = u64(a->freeBytes) + a->left;
    if (have >= bytes) return;
    // The header is added so that the usable part covers the shortfall. For 10000 bytes with
    // nothing left and a 16-byte header, 10016 rounds to 12288, which leaves 12272 usable.
    u64 want = u64(bytes) - have + kBlockHeader;
    if (want < a->blockSize) want = a->blockSize;
    u32 size = want > 0xFFFFFFFFu ? 0 : RoundUp(u32(want), kArenaPage);
    SArenaBlock* b = NewBlock(size);
    // The new block waits in the free list; the current block stays in use until a request no
    // longer fits it.
    UList::Append(&a->free, b);
    a->freeBytes += b->usable;
}

void* AllocFromArena(SMemArena* arena, u32 size) {
    SMemArena* a = CheckArena(arena);
    if (size == 0) UError::ThrowAt(ErrCode::InvalidValue, kBytesTag, __LINE__);
    u32 s = RoundUp(size, 8);
    if (s == 0) UError::ThrowAt(ErrCode::OutOfMemory, kBytesTag, __LINE__);
    // Only a request that doesn't fit changes the block. What is left of the old one stays unused
    // until ResetArena.
    if (s > a->left) {
        SArenaBlock* found = nullptr;
        // Takes the first free block that is large enough, not the best fitting one.
        for (auto* b = static_cast<SArenaBlock*>(a->free.head); b; b = b->next)
            if (b->usable >= s) {
                found = b;
                break;
            }
        if (found) {
            // A block has one link for both lists, so it must leave the free list before it is
            // appended to the used one.
            UList::Remove(&a->free, found);
            a->freeBytes -= found->usable;
        } else {
            u32 need = s > 0xFFFFFFFFu - kBlockHeader ? 0 : RoundUp(s + kBlockHeader, kArenaPage);
            // An oversized request gets a block of its own size. A need of 0 marks an overflow and
            // goes on to NewBlock, which raises.
            found = NewBlock(a->blockSize >= need && need ? a->blockSize : need);
        }
        UList::Append(&a->used, found);
        MakeCurrent(a, found);
    }
    void* p = a->current;
    // Advancing by the rounded size keeps the pieces at multiples of 8 from the block's first
    // usable byte: a request for 5 bytes takes 8.
    a->current += s;
    a->left -= s;
    return p;
}

void* AllocCopyFromArena(SMemArena* arena, const void* source, u32 size) {
    void* p = AllocFromArena(arena, size);
    if (source) std::memcpy(p, source, size);
    return p;
}

void* AllocClearFromArena(SMemArena* arena, u32 size) {
    void* p = AllocFromArena(arena, size);
    // Clears the padding too; AllocFromArena reserved the same rounded size, so this stays within
    // the piece.
    std::memset(p, 0, RoundUp(size, 8));
    return p;
}

}  // namespace UMemory
