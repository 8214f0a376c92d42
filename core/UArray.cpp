/*
 * Implements growable arrays of bytes, pointer-sized words and single bits, along with a binary
 * search and a heap sort that work through callbacks. Each array is a block plus a used length and
 * a capacity, and the length must not exceed the capacity. Inserting, replacing and deleting in
 * byte and word arrays comes down to Splice, which moves the tail and has ApplySizeClass choose
 * the block size; bit arrays count their capacity in bits and resize separately. Bad arguments and
 * failed growth are thrown as SError, while a failed attempt to shrink is swallowed, because the
 * larger block still serves.
 */
#include "core/UArray.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"

namespace {
constexpr u32 kTag = ModuleTag("SA");
// Runs of up to this many bytes are moved by MoveRun through a stack buffer, without an
// allocation.
constexpr u32 kStackRun = 1024;

void Need(const void* p) {
    // Turns a null argument into a thrown InvalidValue before it is dereferenced.
    if (!p) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
}

// The one place that applies the size-class rule to a block; a failed resize leaves it untouched.
void ApplySizeClass(void** data, u32* capacity, u64 count, u32 elementSize) {
    // Computed in 64 bits, so a large count cannot wrap before the check below. Five 8-byte words
    // need 40 bytes, get a 64-byte block and so a capacity of 8.
    u64 bytes = UArray::SizeClass(count * elementSize);
    if (bytes > 0xFFFFFFFFu || count > 0xFFFFFFFFu) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
    u32 elements = u32(bytes / elementSize);
    // Most small edits stay within their size class and end here without touching the allocator.
    if (elements == *capacity) return;
    *data = UMemory::Resize(*data, u32(bytes));
    *capacity = elements;
}

// Shrinking is never worth failing over: keep the larger block.
void ShrinkQuietly(void** data, u32* capacity, u32 count, u32 elementSize) {
    // ApplySizeClass changes the pointer and capacity after the resize has succeeded, so
    // swallowing the error leaves a valid array.
    try {
        ApplySizeClass(data, capacity, count, elementSize);
    } catch (const SError&) {
    }
}

u32 CheckedSum(u32 a, u64 b) {
    // Adds in 64 bits and rejects a total that a 32-bit length could not hold, instead of letting
    // it wrap to a small one.
    u64 sum = u64(a) + b;
    if (sum > 0xFFFFFFFFu) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
    return u32(sum);
}

// The bytes of count elements for the allocator, which takes 32-bit sizes.
u32 ByteCount(u32 count, size_t size) {
    const u64 bytes = u64(count) * size;
    if (bytes > 0xFFFFFFFFu) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
    return u32(bytes);
}

// Replaces the clipped range [offset, offset + removed) by added elements copied from in (a gap when
// null). Input that lies inside the array itself is copied aside first: the block may move.
template <class T>
u32 Splice(T** data, u32* length, u32* capacity, u32 offset, u32 removed, const T* in, u32 added,
           bool zeroGap) {
    // An offset past the end becomes an append, and a removal that reaches too far stops at the
    // end. Callers get the clipped offset back.
    if (offset > *length) offset = *length;
    if (removed > *length - offset) removed = *length - offset;
    u32 newLength = CheckedSum(*length - removed, added);
    UMemory::Owned<T> aside;
    // Compares against the capacity rather than the length, so input from the unused end of the
    // block counts as inside too. The copy is made before any element moves.
    if (in && added && *data && in + added > *data && in < *data + *capacity) {
        aside.reset(static_cast<T*>(UMemory::AllocCopy(in, ByteCount(added, sizeof(T)))));
        in = aside.get();
    }
    u32 tail = *length - offset - removed;
    if (newLength > *length) {
        // Growing resizes first, because the shifted tail needs the room; a throw here leaves
        // elements and length as they were. With length 10, offset 3, 2 removed and 4 added, the 5
        // tail elements move from 5 to 7.
        ApplySizeClass(reinterpret_cast<void**>(data), capacity, newLength, sizeof(T));
        if (tail) std::memmove(*data + offset + added, *data + offset + removed, size_t(tail) * sizeof(T));
    } else {
        // Not growing reverses the order: the tail must move down before the block may be cut.
        // Replacing elements with an equal number also comes this way.
        if (tail) std::memmove(*data + offset + added, *data + offset + removed, size_t(tail) * sizeof(T));
        ShrinkQuietly(reinterpret_cast<void**>(data), capacity, newLength, sizeof(T));
    }
    if (added) {
        // With no input and zeroGap false the gap keeps whatever bytes were there, and the caller
        // has to fill it.
        if (in) std::memcpy(*data + offset, in, size_t(added) * sizeof(T));
        else if (zeroGap) std::memset(*data + offset, 0, size_t(added) * sizeof(T));
    }
    *length = newLength;
    return offset;
}

// Moves a run so that it starts at index to in the finished array, and returns that index, lowered
// if the run would pass the end. Moving 2 elements of ABCDEF from 1 to 3 gives ADEBCF. A source
// range outside the array throws.
template <class T>
u32 MoveRun(T* data, u32 length, u32 to, u32 from, u32 count) {
    if (from > length || count > length - from) UError::ThrowAt(ErrCode::OutOfRange, kTag, __LINE__);
    if (to > length - count) to = length - count;
    if (to == from || count == 0) return to;
    size_t bytes = size_t(count) * sizeof(T);
    u8 stack[kStackRun];
    UMemory::Owned<u8> heap;
    u8* scratch = stack;
    if (bytes > sizeof(stack)) {
        heap = UMemory::AllocOwned<u8>(ByteCount(count, sizeof(T)));
        scratch = heap.get();
    }
    // The run is saved first because the shift below overwrites its place; just the elements
    // between the old and new positions move.
    std::memcpy(scratch, data + from, bytes);
    if (to < from) std::memmove(data + to + count, data + to, size_t(from - to) * sizeof(T));
    else std::memmove(data + from, data + from + count, size_t(to - from) * sizeof(T));
    std::memcpy(data + to, scratch, bytes);
    return to;
}

// Exchanges two runs in ascending order, element by element. That order shows when they overlap: a
// 0, b 1 and count 2 turn ABC into BCA. Equal positions return before the range check.
template <class T>
void SwapRuns(T* data, u32 length, u32 a, u32 b, u32 count) {
    if (a == b) return;
    if (a > length || count > length - a || b > length || count > length - b)
        UError::ThrowAt(ErrCode::OutOfRange, kTag, __LINE__);
    for (u32 i = 0; i < count; ++i) {
        T t = data[a + i];
        data[a + i] = data[b + i];
        data[b + i] = t;
    }
}

u32 RoundUp32(u64 bits) {
    // Rounds up to whole 32-bit groups, so 33 becomes 64. 0xFFFFFFE0 is the largest multiple of 32
    // that fits the result.
    u64 r = (bits + 31) & ~u64(31);
    if (r > 0xFFFFFFE0u) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
    return u32(r);
}

void SetBitCapacity(SBitArray* array, u32 capacity) {
    // The capacity is in bits and callers pass multiples of 32, so the division is exact. It is
    // recorded after the resize, which may throw.
    array->bits = static_cast<u8*>(UMemory::Resize(array->bits, capacity / 8));
    array->capacity = capacity;
}

void ShrinkIdleBits(SBitArray* array) {
    // Tolerates up to 512 idle bits so that alternating inserts and removals do not resize each
    // time. With capacity 1024 and count 500, 524 are idle and the capacity drops to 512.
    if (array->capacity - array->count <= 512) return;
    try {
        SetBitCapacity(array, RoundUp32(array->count));
    } catch (const SError&) {
    }
}

// Bits are numbered from the highest bit of each byte: bit 10 is in byte 1 under mask 0x20.
bool ReadBit(const u8* bits, u32 i) { return (bits[i >> 3] & (0x80 >> (i & 7))) != 0; }
void WriteBit(u8* bits, u32 i, bool v) {
    if (v) bits[i >> 3] |= u8(0x80 >> (i & 7));
    else bits[i >> 3] &= u8(~(0x80 >> (i & 7)));
}

// Carries the key and the caller's comparison through the single context pointer that Search hands
// to its callback.
struct SWordKey {
    const uptr* words;
    uptr key;
    UArray::WordCompare compare;
    void* context;
};

int CompareWordAt(void* context, u32 index) {
    auto* k = static_cast<SWordKey*>(context);
    // The key is the left operand, so a positive result means it belongs after the element. Search
    // relies on this sign.
    return k->compare(k->context, k->key, k->words[index]);
}

void SiftDown(u32 root, u32 end, UArray::CompareIndices compare, UArray::SwapIndices swap, void* context) {
    for (;;) {
        // The child index is computed in 64 bits because doubling a large root would wrap. The
        // larger child is chosen and swapped up until the root is no smaller, which keeps the
        // largest element at the top.
        u64 child = u64(root) * 2 + 1;
        if (child >= end) return;
        if (child + 1 < end && compare(context, u32(child), u32(child + 1)) < 0) ++child;
        if (compare(context, root, u32(child)) >= 0) return;
        swap(context, root, u32(child));
        root = u32(child);
    }
}

// Scans from the front, so the first of several equal words is found. A null or empty array gives
// -1.
i32 FindWord(const SWordArray* array, uptr word) {
    if (!array || !array->data) return -1;
    for (u32 i = 0; i < array->count; ++i)
        if (array->data[i] == word) return i32(i);
    return -1;
}
}  // namespace

namespace UArray {

// Small blocks double from 16 bytes up to 2048, larger ones round up to 4096-byte steps: 17 gives
// 32, 2049 gives 4096 and 4097 gives 8192. Zero stays zero.
u64 SizeClass(u64 bytes) {
    if (bytes == 0) return 0;
    if (bytes > 2048) return (bytes + 4095) & ~u64(4095);
    u64 c = 16;
    while (c < bytes) c <<= 1;
    return c;
}

void SetCapacity(SByteArray* array, u32 length) {
    // Sets the capacity to the size class of length and leaves the array's own length alone. It
    // must therefore not be asked for less than is in use.
    Need(array);
    ApplySizeClass(reinterpret_cast<void**>(&array->data), &array->capacity, length, 1);
}

void SetCapacity(SWordArray* array, u32 count) {
    Need(array);
    ApplySizeClass(reinterpret_cast<void**>(&array->data), &array->capacity, count, sizeof(uptr));
}

bool Search(u32 count, CompareAt compare, void* context, u32* index) {
    return Search(count, compare, context, index, kSearchFrontFirst);
}

// Finds a key in sorted elements and returns whether it is there; index gets the match or the
// place to insert it. For key 20 in 10, 20, 20, 30, kSearchFirst gives 1, kSearchAfterLast gives 3
// and the other two stop at whichever match they meet, here 2.
bool Search(u32 count, CompareAt compare, void* context, u32* index, SearchRule rule) {
    u32 dummy;
    if (!index) index = &dummy;
    *index = 0;
    if (count == 0) return false;
    Need(reinterpret_cast<const void*>(compare));
    u32 low = 0, high = count;   // half-open [low, high)
    if (rule == kSearchFrontFirst) {
        // A key at or before the front is settled with one comparison, and index is already 0 for
        // both outcomes.
        int c = compare(context, 0);
        if (c == 0) return true;
        if (c < 0) return false;
        low = 1;   // element 0 is below the key: the answer lies in 1..count
    }
    const bool anyMatch = rule == kSearchFrontFirst || rule == kSearchAny;
    while (low < high) {
        // Written this way because low + high could exceed 32 bits.
        u32 mid = low + (high - low) / 2;
        int c = compare(context, mid);
        if (c == 0 && anyMatch) {
            *index = mid;
            return true;
        }
        // On equality kSearchAfterLast goes right and kSearchFirst goes left, so low ends at the
        // matching edge of the run of equals.
        if (c > 0 || (c == 0 && rule == kSearchAfterLast)) low = mid + 1;
        else high = mid;
    }
    *index = low;
    // The loop does not remember whether it met an equal element, so the neighbour of the final
    // position is compared once more.
    if (rule == kSearchFirst) return low < count && compare(context, low) == 0;
    if (rule == kSearchAfterLast) return low > 0 && compare(context, low - 1) == 0;
    return false;
}

void HeapSortAt(u32 count, CompareIndices compare, SwapIndices swap, void* context) {
    Need(reinterpret_cast<const void*>(compare));
    Need(reinterpret_cast<const void*>(swap));
    if (count < 2) return;
    // Builds the heap from the last parent back to the root. The loop after it swaps the largest
    // element behind the shrinking heap, so the result is ascending. It sorts in place and does
    // not keep the order of equal elements.
    for (u32 i = count / 2; i-- > 0;) SiftDown(i, count, compare, swap, context);
    for (u32 end = count - 1; end > 0; --end) {
        swap(context, 0, end);
        SiftDown(0, end, compare, swap, context);
    }
}

void HeapSort(uptr* words, u32 count, WordCompare compare, void* context) {
    Need(reinterpret_cast<const void*>(compare));
    // The sort works on indices, and these two lambdas turn them into accesses to words.
    HeapSortBy(
        count, [&](u32 a, u32 b) { return compare(context, words[a], words[b]); },
        [&](u32 a, u32 b) {
            uptr t = words[a];
            words[a] = words[b];
            words[b] = t;
        });
}

// ---- byte arrays ----

void Init(SByteArray* array) {
    Need(array);
    *array = SByteArray{};
}

void InitFromBytes(SByteArray* array, const void* bytes, u32 count) {
    // The old fields are overwritten without being freed, so the array must not own a block at
    // this point. The new capacity is exactly count, not a size class.
    Need(array);
    *array = SByteArray{};
    if (count == 0) return;
    Need(bytes);
    array->data = static_cast<u8*>(UMemory::AllocCopy(bytes, count));
    array->length = array->capacity = count;
}

void InitCopy(SByteArray* array, const SByteArray* source) {
    // Copies the used bytes; the source's spare capacity is not carried over.
    Need(source);
    InitFromBytes(array, source->data, source->length);
}

void InitFromCString(SByteArray* array, const char* text) {
    Need(text);
    InitFromBytes(array, text, u32(std::strlen(text)));
}

void InitFromPString(SByteArray* array, const SPString* text) {
    Need(text);
    InitFromBytes(array, text->text, text->len);
}

void Free(SByteArray* array) {
    if (!array) return;
    UMemory::Free(&array->data);
    // Leaves an empty array that can be filled again.
    array->length = array->capacity = 0;
}

void FreeFrom(SByteArray** ref) {
    if (!ref || !*ref) return;
    // The caller's pointer is cleared before the block is freed. The SByteArray record itself is
    // not released, just what it holds.
    SByteArray* array = *ref;
    *ref = nullptr;
    Free(array);
}

void Truncate(SByteArray* array, u32 length) {
    Need(array);
    // Shortens but does not extend. The new length is stored first, so it holds even if the block
    // cannot be shrunk.
    if (length >= array->length) return;
    array->length = length;
    ShrinkQuietly(reinterpret_cast<void**>(&array->data), &array->capacity, length, 1);
}

void Reserve(SByteArray* array, u32 n) {
    Need(array);
    // n counts bytes beyond the current length. The capacity is set outright, so a much larger one
    // comes down: length 10 and n 20 give 32.
    SetCapacity(array, CheckedSum(array->length, n));
}

// Still rounds up to a size class. For a null array the 0 merely avoids a dereference, and
// SetCapacity then throws.
void Compact(SByteArray* array) { SetCapacity(array, array ? array->length : 0); }

void SetBytes(SByteArray* array, const void* bytes, u32 count) {
    Need(array);
    if (count && !bytes) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (count > array->capacity) {
        // The input may lie in this array's own block, which the resize can move, so it is copied
        // aside first. When the capacity suffices, memmove copes with the overlap and the capacity
        // stays as it is.
        UMemory::Owned<u8> aside(static_cast<u8*>(UMemory::AllocCopy(bytes, count)));
        SetCapacity(array, count);
        std::memcpy(array->data, aside.get(), count);
    } else if (count) {
        std::memmove(array->data, bytes, count);
    }
    array->length = count;
}

void Adopt(SByteArray* array, u8* data, u32 length, u32 capacity) {
    Need(array);
    // The array takes ownership of data, so the block must be one that UMemory can free and
    // resize. Passing the block it already holds updates the sizes without freeing it.
    if (array->data != data) UMemory::Free(&array->data);
    array->data = data;
    array->length = length;
    array->capacity = capacity;
}

u32 ReadBytes(const SByteArray* array, u32 offset, void* out, u32 count) {
    if (!array || offset >= array->length) return 0;
    // Reads what exists and returns how much: at offset 8 of 10 bytes, a request for 5 copies 2.
    if (count > array->length - offset) count = array->length - offset;
    if (count) std::memcpy(out, array->data + offset, count);
    return count;
}

u32 WriteBytes(SByteArray* array, u32 offset, const void* in, u32 count) {
    Need(array);
    // Overwrites existing bytes and does not lengthen the array; what would pass the end is cut,
    // and the return value tells how much was written.
    if (offset >= array->length) return 0;
    if (count > array->length - offset) count = array->length - offset;
    if (count) std::memmove(array->data + offset, in, count);
    return count;
}

u32 ReplaceBytes(SByteArray* array, u32 offset, u32 count, const void* in, u32 newCount) {
    Need(array);
    // A null in with a nonzero newCount opens a gap of unset bytes, which InsertByteRun uses.
    return Splice(&array->data, &array->length, &array->capacity, offset, count,
                  static_cast<const u8*>(in), newCount, false);
}

u32 InsertBytes(SByteArray* array, u32 offset, const void* in, u32 count) {
    return ReplaceBytes(array, offset, 0, in, count);
}

u32 AppendBytes(SByteArray* array, const void* in, u32 count) {
    Need(array);
    return ReplaceBytes(array, array->length, 0, in, count);
}

u32 DeleteBytes(SByteArray* array, u32 offset, u32 count) {
    if (!array) return 0;
    // Nothing lies at or past the end, so this returns the length, where an empty deletion would
    // sit.
    if (offset >= array->length) return array->length;
    return ReplaceBytes(array, offset, count, nullptr, 0);
}

u32 RemoveBytes(SByteArray* array, u32 offset, u32 count) { return DeleteBytes(array, offset, count); }

u32 AppendByte(SByteArray* array, u8 byte) { return AppendBytes(array, &byte, 1); }
u32 PushByte(SByteArray* array, u8 byte) { return AppendByte(array, byte); }
u32 InsertByte(SByteArray* array, u32 offset, u8 byte) { return InsertBytes(array, offset, &byte, 1); }

u32 InsertByteRun(SByteArray* array, u32 offset, u32 count, u8 byte) {
    // Opens the gap first and then fills it. The offset is taken from the result because one past
    // the end is clipped.
    offset = InsertBytes(array, offset, nullptr, count);
    if (count) std::memset(array->data + offset, byte, count);
    return offset;
}

u8 RemoveByte(SByteArray* array, u32 offset) {
    // Returns 0 for an index out of range, which looks the same as removing a zero byte.
    if (!array || offset >= array->length) return 0;
    u8 b = array->data[offset];
    DeleteBytes(array, offset, 1);
    return b;
}

u32 MoveBytes(SByteArray* array, u32 to, u32 from, u32 count) {
    Need(array);
    return MoveRun(array->data, array->length, to, from, count);
}

void SwapBytes(SByteArray* array, u32 a, u32 b, u32 count) {
    Need(array);
    SwapRuns(array->data, array->length, a, b, count);
}

u32 AppendSignedText(SByteArray* array, i32 value, u32 flags) {
    u8 text[256];
    // Returns the offset at which the text begins in the array, not the number of bytes added. The
    // other two append functions do the same.
    return AppendBytes(array, text, UText::FormatSigned(value, text, sizeof(text), flags));
}

u32 AppendUnsignedText(SByteArray* array, u32 value, u32 flags) {
    u8 text[256];
    return AppendBytes(array, text, UText::FormatUnsigned(value, text, sizeof(text), flags));
}

u32 AppendByteSizeText(SByteArray* array, u64 count) {
    u8 text[16];
    return AppendBytes(array, text, UText::FormatByteSize(count, text, sizeof(text)));
}

void SetSignedText(SByteArray* array, i32 value, u32 flags) {
    u8 text[256];
    // Replaces the whole contents with the text, whereas the append variants keep what is there.
    SetBytes(array, text, UText::FormatSigned(value, text, sizeof(text), flags));
}

void SetUnsignedText(SByteArray* array, u32 value, u32 flags) {
    u8 text[256];
    SetBytes(array, text, UText::FormatUnsigned(value, text, sizeof(text), flags));
}

void SetByteSizeText(SByteArray* array, u64 count) {
    u8 text[16];
    SetBytes(array, text, UText::FormatByteSize(count, text, sizeof(text)));
}

// ---- word arrays ----

u32 AppendWord(SWordArray* array, uptr word) {
    Need(array);
    // The address of the by-value parameter is outside the array, so appending one of its own
    // words works.
    return Splice(&array->data, &array->count, &array->capacity, array->count, 0, &word, 1, true);
}

void ReserveWords(SWordArray* array, u32 n) {
    Need(array);
    u32 wanted = CheckedSum(array->count, n);
    // Grows when there is too little room but, unlike Reserve, does not bring a larger capacity
    // down.
    if (wanted > array->capacity) SetCapacity(array, wanted);
}

void TruncateWords(SWordArray* array, u32 count) {
    Need(array);
    if (count >= array->count) return;
    // As with bytes, the count is shortened first and a failed shrink is ignored.
    array->count = count;
    ShrinkQuietly(reinterpret_cast<void**>(&array->data), &array->capacity, count, sizeof(uptr));
}

u32 InsertWord(SWordArray* array, u32 index, uptr word) { return InsertWords(array, index, &word, 1); }

u32 InsertWords(SWordArray* array, u32 index, const uptr* words, u32 n) {
    Need(array);
    // A null words pointer opens a gap of n zero words.
    return Splice(&array->data, &array->count, &array->capacity, index, 0, words, n, true);
}

i32 RemoveWordValue(SWordArray* array, uptr word) {
    Need(array);
    i32 i = FindWord(array, word);
    // Removes the first occurrence alone and returns the index it had, or -1 if the word was
    // absent.
    if (i >= 0) RemoveWords(array, u32(i), 1);
    return i;
}

uptr RemoveWordAt(SWordArray* array, u32 index) {
    Need(array);
    // A 0 here means the index was out of range, or that the stored word was itself 0.
    if (index >= array->count) return 0;
    uptr w = array->data[index];
    RemoveWords(array, index, 1);
    return w;
}

bool RemoveWords(SWordArray* array, u32 index, u32 n) {
    Need(array);
    if (index >= array->count || n == 0) return false;
    // A run that reaches past the end is clipped by Splice; false means there was nothing to
    // remove.
    Splice(&array->data, &array->count, &array->capacity, index, n, static_cast<const uptr*>(nullptr), 0,
           false);
    return true;
}

bool RemoveWordsKeepCapacity(SWordArray* array, u32 index, u32 n) {
    Need(array);
    if (index >= array->count || n == 0) return false;
    if (n > array->count - index) n = array->count - index;
    // Closes the hole within the same block, so nothing is allocated or freed. This suits callers
    // that put the word straight back.
    std::memmove(array->data + index, array->data + index + n,
                 size_t(array->count - index - n) * sizeof(uptr));
    array->count -= n;
    return true;
}

u32 MoveWords(SWordArray* array, u32 to, u32 from, u32 n) {
    Need(array);
    return MoveRun(array->data, array->count, to, from, n);
}

void SwapWords(SWordArray* array, u32 a, u32 b, u32 n) {
    Need(array);
    SwapRuns(array->data, array->count, a, b, n);
}

void MoveWordLater(SWordArray* array, uptr word) {
    Need(array);
    i32 i = FindWord(array, word);
    // A word that is last or missing stays put, and no error is raised.
    if (i >= 0 && u32(i) + 1 < array->count) SwapRuns(array->data, array->count, u32(i), u32(i) + 1, 1);
}

void MoveWordEarlier(SWordArray* array, uptr word) {
    Need(array);
    i32 i = FindWord(array, word);
    // Greater than 0 covers both a missing word (-1) and one already at the front.
    if (i > 0) SwapRuns(array->data, array->count, u32(i), u32(i) - 1, 1);
}

void MoveWordToEnd(SWordArray* array, uptr word) {
    Need(array);
    i32 i = FindWord(array, word);
    // A word that is not in the array is added all the same, so these two functions double as
    // insert-if-missing.
    if (i >= 0) RemoveWordsKeepCapacity(array, u32(i), 1);
    AppendWord(array, word);
}

void MoveWordToFront(SWordArray* array, uptr word) {
    Need(array);
    i32 i = FindWord(array, word);
    if (i >= 0) RemoveWordsKeepCapacity(array, u32(i), 1);
    InsertWord(array, 0, word);
}

void FreeWords(SWordArray* array) {
    if (!array) return;
    UMemory::Free(&array->data);
    array->count = array->capacity = 0;
}

void FreeWordsFrom(SWordArray** ref) {
    if (!ref || !*ref) return;
    SWordArray* array = *ref;
    *ref = nullptr;
    FreeWords(array);
}

i32 IndexOfWord(const SWordArray* array, uptr word) { return FindWord(array, word); }
bool ContainsWord(const SWordArray* array, uptr word) { return FindWord(array, word) >= 0; }

void SortWords(SWordArray* array, WordCompare compare, void* context) {
    Need(array);
    HeapSort(array->data, array->count, compare, context);
}

bool SearchWords(const SWordArray* array, uptr key, u32* index, WordCompare compare, void* context) {
    // Handles an empty array before compare is checked, reporting position 0 as the place to
    // insert.
    if (!array || !array->data || array->count == 0) {
        if (index) *index = 0;
        return false;
    }
    Need(reinterpret_cast<const void*>(compare));
    SWordKey k{array->data, key, compare, context};
    // The array must already be in the order of this same compare. Among equal words the match
    // need not be the first.
    return Search(array->count, CompareWordAt, &k, index);
}

u32 ResortWord(SWordArray* array, u32 index, WordCompare compare, void* context) {
    Need(array);
    Need(reinterpret_cast<const void*>(compare));
    if (index >= array->count) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    // Puts one word back in order after its sort key has changed. It is taken out first so that
    // the search sees a sorted rest: if the first of 10, 20, 30 now counts as 25, it goes between
    // 20 and 30 and 1 is returned.
    uptr w = array->data[index];
    RemoveWordsKeepCapacity(array, index, 1);
    u32 at = 0;
    SearchWords(array, w, &at, compare, context);
    if (at > array->count) at = array->count;
    // The capacity still holds the word: this insert cannot fail.
    Splice(&array->data, &array->count, &array->capacity, at, 0, &w, 1, true);
    return at;
}

uptr* FilterSortWords(const SWordArray* array, WordFilter filter, WordCompare compare, void* context,
                      u32* count) {
    u32 dummy;
    if (!count) count = &dummy;
    *count = 0;
    if (!array || !array->data || array->count == 0) return nullptr;
    // Sized for the case that each word passes the filter; the source array is not changed.
    auto block = UMemory::AllocOwned<uptr>(u32(array->count * sizeof(uptr)));
    u32 kept = 0;
    for (u32 i = 0; i < array->count; ++i)
        if (!filter || filter(context, array->data[i])) block.get()[kept++] = array->data[i];
    // No match gives a null result with a count of 0, and the block frees itself.
    if (kept == 0) return nullptr;
    if (compare) HeapSort(block.get(), kept, compare, context);
    if (kept < array->count) {
        // If this throws, block still owns the original and releases it. On success ownership has
        // to be dropped before the new pointer is stored, or the old address would be freed again.
        auto* smaller = static_cast<uptr*>(UMemory::Resize(block.get(), u32(kept * sizeof(uptr))));
        block.release();   // Resize moved it
        block.reset(smaller);
    }
    *count = kept;
    // Ownership passes to the caller, who has to free the block.
    return block.release();
}

// ---- bit arrays ----

void AdoptBits(SBitArray* array, u8* bits, u32 count, u32 capacity) {
    Need(array);
    // The count and capacity given here are in bits, and the array owns the block from now on.
    if (array->bits != bits) UMemory::Free(&array->bits);
    array->bits = bits;
    array->count = count;
    array->capacity = capacity;
}

void ReserveBits(SBitArray* array, u32 n) {
    Need(array);
    // Comparing the spare room avoids the overflow that count + n could cause in 32 bits.
    if (array->capacity - array->count >= n) return;
    SetBitCapacity(array, RoundUp32(u64(array->count) + n));
}

void TruncateBits(SBitArray* array, u32 count) {
    Need(array);
    if (count >= array->count) return;
    array->count = count;
    // The block is cut only when more than 512 bits would lie idle.
    ShrinkIdleBits(array);
}

void FreeBits(SBitArray* array) {
    if (!array) return;
    UMemory::Free(&array->bits);
    array->count = array->capacity = 0;
}

u32 InsertBit(SBitArray* array, u32 index, bool value) {
    Need(array);
    // Grows before anything else changes, so a failed allocation leaves the array intact. Room is
    // added 128 bits at a time: a full array of 32 bits goes to 160.
    if (array->count == array->capacity) SetBitCapacity(array, RoundUp32(u64(array->count) + 128));
    if (index > array->count) index = array->count;
    u32 moved = array->count - index;
    ++array->count;
    // The bits from index on shift up by one to free the place, which is then written.
    if (moved) MoveBits(array->bits, index + 1, index, moved);
    WriteBit(array->bits, index, value);
    return index;
}

u32 AppendBit(SBitArray* array, bool value) {
    Need(array);
    return InsertBit(array, array->count, value);
}

bool RemoveBit(SBitArray* array, u32 index) {
    Need(array);
    if (index >= array->count) return false;
    // Read before the shift overwrites it. False is also returned for an index out of range.
    bool v = ReadBit(array->bits, index);
    u32 moved = array->count - index - 1;
    if (moved) MoveBits(array->bits, index, index + 1, moved);
    --array->count;
    ShrinkIdleBits(array);
    return v;
}

void SetBit(SBitArray* array, u32 index, bool value) {
    Need(array);
    // An index past the end is ignored; the array does not grow.
    if (index < array->count) WriteBit(array->bits, index, value);
}

bool GetBit(const SBitArray* array, u32 index) {
    // Bits that do not exist read as false.
    if (!array || !array->bits || index >= array->count) return false;
    return ReadBit(array->bits, index);
}

void MoveBits(u8* bits, u32 to, u32 from, u32 n) {
    if (!bits || n == 0 || to == from) return;
    // Copies bit by bit, in a direction that reads overlapping source bits before they are
    // overwritten. Moving 3 bits from 0 to 1 starts with bit 2 going to 3. Ranges are not checked,
    // so the caller must make sure both lie inside the block.
    if (to < from) {
        for (u32 i = 0; i < n; ++i) WriteBit(bits, to + i, ReadBit(bits, from + i));
    } else {
        for (u32 i = n; i-- > 0;) WriteBit(bits, to + i, ReadBit(bits, from + i));
    }
}

}  // namespace UArray
