#pragma once
// Growable byte, word and bit arrays embedded by value; zero-initialised records are valid and empty.
// Byte and word storage follows one size-class rule, so growing or shrinking one element at a time
// reallocates only when the size crosses a class.
#include "core/Types.h"

struct SByteArray {
    u8* data = nullptr;
    u32 length = 0;
    u32 capacity = 0;   // bytes
};

// Words are pointer-wide so that a word can hold a pointer or a context.
struct SWordArray {
    uptr* data = nullptr;
    u32 count = 0;
    u32 capacity = 0;   // elements
};

// Bit i is in byte i >> 3 under 0x80 >> (i & 7); the capacity is a multiple of 32.
struct SBitArray {
    u8* bits = nullptr;
    u32 count = 0;
    u32 capacity = 0;   // bits
};

namespace UArray {
using WordCompare = int (*)(void* context, uptr a, uptr b);   // negative, 0 or positive
using WordFilter = bool (*)(void* context, uptr word);         // true keeps the word
using CompareAt = int (*)(void* context, u32 index);           // the key against element index

// The size class of a byte count: 0, 16..2048 by doubling, then multiples of 4096.
u64 SizeClass(u64 bytes);
void SetCapacity(SByteArray* array, u32 length);   // sizes the block to the class of length
void SetCapacity(SWordArray* array, u32 count);

// The one binary search over any sorted structure: true when found; *index is the match or the
// insertion position (the lower bound on a miss). Element 0 is compared first.
bool Search(u32 count, CompareAt compare, void* context, u32* index);
// The same search with the caller's tie rule; compare(context, i) is the key against element i.
enum SearchRule : u32 {
    kSearchFrontFirst,   // as above: element 0 first, then bisection of the rest; any equal element
    kSearchAny,          // bisection of all; the first equal element it probes
    kSearchFirst,        // the first element not below the key; found when it equals the key
    kSearchAfterLast,    // the position after the last element not above the key; found when that
                         // last element equals the key
};
bool Search(u32 count, CompareAt compare, void* context, u32* index, SearchRule rule);
template <class F>   // compare(i): the key against element i
bool SearchBy(u32 count, F compare, u32* index, SearchRule rule) {
    return Search(count, [](void* c, u32 i) { return (*static_cast<F*>(c))(i); }, &compare, index, rule);
}

// The one heap sort: in place, not stable, over any indexable structure. compare(context, i, j)
// orders elements i and j (only its sign counts), swap(context, i, j) exchanges them.
using CompareIndices = int (*)(void* context, u32 a, u32 b);
using SwapIndices = void (*)(void* context, u32 a, u32 b);
void HeapSortAt(u32 count, CompareIndices compare, SwapIndices swap, void* context);
template <class C, class S>   // compare(i, j) and swap(i, j)
void HeapSortBy(u32 count, C compare, S swap) {
    struct Both {
        C& compare;
        S& swap;
    } both{compare, swap};
    HeapSortAt(
        count, [](void* c, u32 a, u32 b) { return static_cast<Both*>(c)->compare(a, b); },
        [](void* c, u32 a, u32 b) { static_cast<Both*>(c)->swap(a, b); }, &both);
}
// The heap sort of pointer-wide words.
void HeapSort(uptr* words, u32 count, WordCompare compare, void* context);

// Byte arrays. A clamped offset beyond the length counts as the length; a clipped range ends at it.
void Init(SByteArray* array);
void InitCopy(SByteArray* array, const SByteArray* source);   // capacity = length
void InitFromCString(SByteArray* array, const char* text);
void InitFromPString(SByteArray* array, const SPString* text);
void InitFromBytes(SByteArray* array, const void* bytes, u32 count);
void Free(SByteArray* array);                      // null is ignored
void FreeFrom(SByteArray** ref);                   // clears *ref, then frees that array's data
void Truncate(SByteArray* array, u32 length);
void Reserve(SByteArray* array, u32 n);            // the rule applied to length + n
void Compact(SByteArray* array);
void SetBytes(SByteArray* array, const void* bytes, u32 count);   // grows, never shrinks
void Adopt(SByteArray* array, u8* data, u32 length, u32 capacity);
u32 ReadBytes(const SByteArray* array, u32 offset, void* out, u32 count);
u32 WriteBytes(SByteArray* array, u32 offset, const void* in, u32 count);
u32 InsertBytes(SByteArray* array, u32 offset, const void* in, u32 count);   // null in leaves a gap
u32 AppendBytes(SByteArray* array, const void* in, u32 count);               // returns the old length
u32 DeleteBytes(SByteArray* array, u32 offset, u32 count);
u32 RemoveBytes(SByteArray* array, u32 offset, u32 count);
u32 ReplaceBytes(SByteArray* array, u32 offset, u32 count, const void* in, u32 newCount);
u32 AppendByte(SByteArray* array, u8 byte);
u32 PushByte(SByteArray* array, u8 byte);
u32 InsertByte(SByteArray* array, u32 offset, u8 byte);
u32 InsertByteRun(SByteArray* array, u32 offset, u32 count, u8 byte);
u8 RemoveByte(SByteArray* array, u32 offset);      // 0 when out of range
u32 MoveBytes(SByteArray* array, u32 to, u32 from, u32 count);   // returns the final destination
void SwapBytes(SByteArray* array, u32 a, u32 b, u32 count);
u32 AppendSignedText(SByteArray* array, i32 value, u32 flags);
u32 AppendUnsignedText(SByteArray* array, u32 value, u32 flags);
u32 AppendByteSizeText(SByteArray* array, u64 count);
void SetSignedText(SByteArray* array, i32 value, u32 flags);
void SetUnsignedText(SByteArray* array, u32 value, u32 flags);
void SetByteSizeText(SByteArray* array, u64 count);

// Word arrays (indexes and counts in elements).
u32 AppendWord(SWordArray* array, uptr word);
void ReserveWords(SWordArray* array, u32 n);       // grows to hold count + n, never shrinks
void TruncateWords(SWordArray* array, u32 count);
u32 InsertWord(SWordArray* array, u32 index, uptr word);
u32 InsertWords(SWordArray* array, u32 index, const uptr* words, u32 n);   // zeros when null
i32 RemoveWordValue(SWordArray* array, uptr word);                         // former index or -1
uptr RemoveWordAt(SWordArray* array, u32 index);
bool RemoveWords(SWordArray* array, u32 index, u32 n);
bool RemoveWordsKeepCapacity(SWordArray* array, u32 index, u32 n);
u32 MoveWords(SWordArray* array, u32 to, u32 from, u32 n);
void SwapWords(SWordArray* array, u32 a, u32 b, u32 n);
void MoveWordLater(SWordArray* array, uptr word);
void MoveWordEarlier(SWordArray* array, uptr word);
void MoveWordToEnd(SWordArray* array, uptr word);     // an absent word is appended
void MoveWordToFront(SWordArray* array, uptr word);
void FreeWords(SWordArray* array);
void FreeWordsFrom(SWordArray** ref);
i32 IndexOfWord(const SWordArray* array, uptr word);
bool ContainsWord(const SWordArray* array, uptr word);
void SortWords(SWordArray* array, WordCompare compare, void* context);
// compare(context, key, word) over a sorted array.
bool SearchWords(const SWordArray* array, uptr key, u32* index, WordCompare compare, void* context);
u32 ResortWord(SWordArray* array, u32 index, WordCompare compare, void* context);
// A new block (free it with UMemory::Free) of the kept words, sorted when compare is given;
// null when none is kept.
uptr* FilterSortWords(const SWordArray* array, WordFilter filter, WordCompare compare, void* context,
                      u32* count);

// Bit arrays.
void AdoptBits(SBitArray* array, u8* bits, u32 count, u32 capacity);
void ReserveBits(SBitArray* array, u32 n);
void TruncateBits(SBitArray* array, u32 count);
void FreeBits(SBitArray* array);
u32 AppendBit(SBitArray* array, bool value);
u32 InsertBit(SBitArray* array, u32 index, bool value);
bool RemoveBit(SBitArray* array, u32 index);
void SetBit(SBitArray* array, u32 index, bool value);
bool GetBit(const SBitArray* array, u32 index);
void MoveBits(u8* bits, u32 to, u32 from, u32 n);   // overlapping runs move correctly
}  // namespace UArray
