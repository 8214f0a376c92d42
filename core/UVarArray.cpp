/*
 * Insertions, deletions and size changes all go through Splice, which opens or closes a gap in the
 * data and shifts the later offsets; inserting and deleting then also open or close the offset
 * table. Reorder, Sort and Unflatten build complete new buffers first and install them at the end,
 * so an error raised on the way leaves an existing array as it was. An empty array may have no
 * buffers at all, hence the null tests on data and offsets. Item pointers handed out point into
 * the live buffer and go stale once an edit shifts or resizes it.
 */
#include "core/UVarArray.h"

#include <cstring>

#include "core/UArray.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UWire.h"

// While count is above zero, offsets has count + 1 entries that never decrease, and the last
// equals dataLength. The capacities are the size class last requested or, after AdoptBuffers and
// Reorder, the exact size.
struct SVarArray {
    u32 magic;
    u8* data;
    u32* offsets;
    u32 count;
    u32 tableCapacity;   // bytes
    u32 dataLength;
    u32 dataCapacity;    // bytes
    uptr userValue;
};

namespace {
constexpr u32 kTag = ModuleTag("VA");
constexpr u32 kMagic = 0x3537D0D5;
constexpr u32 kFlatMagic = 0x47FDDB01;
// Keeps table sizes within 32 bits: 0x30000000 entries of 4 bytes take 0xC0000000 bytes.
constexpr u32 kMaxFlatCount = 0x30000000;

// The shared size class of a buffer, which must still fit a 32-bit size.
u32 SizeClass(u32 bytes) {
    u64 c = UArray::SizeClass(bytes);
    if (c > 0xFFFFFFFFu) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
    return u32(c);
}

// Raises on null or a wrong magic. It drops const so that readers and editors can share it.
SVarArray* Check(const SVarArray* a) {
    if (!a || a->magic != kMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return const_cast<SVarArray*>(a);
}

void CheckIndex(const SVarArray* a, u32 index) {
    if (index >= a->count) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
}

// Needs i below count; the closing offset makes this work for the last item too.
u32 ItemSize(const SVarArray* a, u32 i) { return a->offsets[i + 1] - a->offsets[i]; }

// Replaces removed bytes at position at by added (unwritten) bytes; offsets from firstShifted on
// move with the tail.
void Splice(SVarArray* a, u32 firstShifted, u32 at, u32 removed, u32 added) {
    u32 newLength = a->dataLength - removed + added;
    // Growth comes before any byte or offset changes, so a failure here leaves the array intact.
    // The 64-bit test also catches a newLength that wrapped.
    if (added > removed) {
        if (u64(a->dataLength) + (added - removed) > 0xFFFFF000u) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
        UVarArray::SetDataCapacity(a, newLength);
    }
    // With 10 bytes of data, replacing 2 bytes at 3 by 5 leaves a tail of 5 bytes, which moves
    // from 5 to 8, and a new length of 13.
    u32 tail = a->dataLength - at - removed;
    if (tail) std::memmove(a->data + at + added, a->data + at + removed, tail);
    // The loop includes entry count, so the closing offset keeps matching dataLength.
    for (u32 i = firstShifted; i <= a->count; ++i) a->offsets[i] = a->offsets[i] - removed + added;
    a->dataLength = newLength;
    if (removed > added) {
        try {
            UVarArray::SetDataCapacity(a, newLength);
        } catch (const SError&) {   // shrinking is only a saving
        }
    }
}

// Keeps magic and userValue, so the object stays usable as an empty array.
void FreeBuffers(SVarArray* a) {
    UMemory::Free(&a->data);
    UMemory::Free(&a->offsets);
    a->count = a->tableCapacity = a->dataLength = a->dataCapacity = 0;
}

}  // namespace

namespace UVarArray {

SVarArray* New() {
    // Zeroed memory is already a valid empty array, with null buffers and zero counts, so only the
    // magic remains to be set.
    auto* a = static_cast<SVarArray*>(UMemory::AllocClear(sizeof(SVarArray)));
    a->magic = kMagic;
    return a;
}

void Dispose(SVarArray** ref) {
    if (!ref || !*ref) return;
    SVarArray* a = *ref;
    *ref = nullptr;
    if (a->magic != kMagic) return;
    a->magic = 0;
    FreeBuffers(a);
    UMemory::Free(&a);
}

u32 GetCount(const SVarArray* array) { return Check(array)->count; }
bool IsValidIndex(const SVarArray* array, u32 index) { return index < Check(array)->count; }
u32 GetDataLength(const SVarArray* array) { return Check(array)->dataLength; }

// Changes the allocation but not dataLength, so bytes must not be less than the data in use. If
// SizeClass or Resize raises, neither field has been assigned.
void SetDataCapacity(SVarArray* array, u32 bytes) {
    SVarArray* a = Check(array);
    u32 cls = SizeClass(bytes);
    if (cls == a->dataCapacity) return;
    a->data = static_cast<u8*>(UMemory::Resize(a->data, cls));
    a->dataCapacity = cls;
}

void SetTableCapacity(SVarArray* array, u32 bytes) {
    SVarArray* a = Check(array);
    u32 cls = SizeClass(bytes);
    if (cls == a->tableCapacity) return;
    bool fresh = a->offsets == nullptr;
    a->offsets = static_cast<u32*>(UMemory::Resize(a->offsets, cls));
    a->tableCapacity = cls;
    // A new table needs its closing offset even without items: InsertItem reads it as the position
    // of the first one.
    if (fresh && a->offsets) a->offsets[0] = 0;
}

u32 InsertItem(SVarArray* array, u32 index, const void* data, u32 size, u8** itemOut) {
    SVarArray* a = Check(array);
    if (index > a->count) index = a->count;
    if (a->count >= kMaxFlatCount) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    // Room for the new entry and the closing offset is made before the data moves, so a failure
    // here changes no item.
    if (u64(a->count + 2) * 4 > a->tableCapacity) SetTableCapacity(a, (a->count + 2) * 4);
    u32 at = a->offsets[index];
    Splice(a, index, at, 0, size);
    // Inserting 4 bytes at index 1 into offsets 0, 2, 5: Splice makes them 0, 6, 9, this move
    // gives 0, 6, 6, 9, and storing at = 2 yields 0, 2, 6, 9.
    std::memmove(a->offsets + index + 1, a->offsets + index, (a->count + 1 - index) * 4);
    a->offsets[index] = at;
    ++a->count;
    // With null data the new bytes stay unwritten for the caller to fill through itemOut. data
    // must not point into this array, because Splice has already shifted the buffer.
    if (data && size) std::memcpy(a->data + at, data, size);
    if (itemOut) *itemOut = a->data ? a->data + at : nullptr;
    return index;
}

bool DeleteItems(SVarArray* array, u32 index, u32 n) {
    if (!array || array->magic != kMagic || index >= array->count || n == 0) return false;
    SVarArray* a = array;
    // Comparing with the remaining count avoids index + n, which could wrap for a large n.
    if (n > a->count - index) n = a->count - index;
    u32 from = a->offsets[index];
    u32 removed = a->offsets[index + n] - from;
    // Splice needs the old count and indices, so the table closes up only afterwards. Deleting
    // item 1 from 0, 2, 6, 9 gives 0, 2, 2, 5 here and 0, 2, 5 after the move.
    Splice(a, index + n, from, removed, 0);
    std::memmove(a->offsets + index, a->offsets + index + n, (a->count + 1 - index - n) * 4);
    a->count -= n;
    if (a->count == 0) {
        FreeBuffers(a);
        return true;
    }
    try {
        // The items are already gone, so failing to shrink the table does not fail the deletion.
        SetTableCapacity(a, (a->count + 1) * 4);
    } catch (const SError&) {
    }
    return true;
}

bool DeleteItem(SVarArray* array, u32 index) { return DeleteItems(array, index, 1); }

void Clear(SVarArray* array, bool wipe) {
    SVarArray* a = Check(array);
    if (a->count == 0 && !a->data && !a->offsets) return;
    if (wipe) {
        // Wipes the full capacity, since earlier deletions can leave old bytes beyond dataLength.
        if (a->data) UMemory::Wipe(a->data, a->dataCapacity);
        if (a->offsets) UMemory::Wipe(a->offsets, a->tableCapacity);
    }
    FreeBuffers(a);
}

u32 MoveItem(SVarArray* array, u32 to, u32 from) {
    SVarArray* a = Check(array);
    CheckIndex(a, from);
    // to is the item's index after the move, so the last valid value is count - 1.
    if (to >= a->count) to = a->count - 1;
    if (to == from) return to;
    u32 size = ItemSize(a, from);
    // The scratch copy is the only allocation and comes first: the move itself happens within the
    // buffers, so nothing can fail once the item has left its place.
    u8 stack[1024];
    u8* copy = size <= sizeof stack ? stack : static_cast<u8*>(UMemory::Alloc(size));
    if (size) std::memcpy(copy, a->data + a->offsets[from], size);
    u32* o = a->offsets;
    if (from < to) {
        // The items from + 1 .. to move down over it; it lands behind them.
        u32 span = o[to + 1] - o[from + 1];
        if (span) std::memmove(a->data + o[from], a->data + o[from + 1], span);
        // Moving item 0 to 2 in offsets 0, 2, 5, 9 gives 0, 3, 7, 9. Going upwards, each step
        // reads an entry not yet overwritten.
        for (u32 i = from; i < to; ++i) o[i + 1] = o[i + 2] - size;
    } else {
        // The items to .. from - 1 move up; it lands in front of them.
        u32 span = o[from] - o[to];
        if (span) std::memmove(a->data + o[to] + size, a->data + o[to], span);
        // Runs downwards for the same reason: moving item 2 to 0 in offsets 0, 2, 5, 9 gives 0, 4,
        // 6, 9.
        for (u32 i = from; i > to; --i) o[i] = o[i - 1] + size;
    }
    if (size) std::memcpy(a->data + o[to], copy, size);
    if (copy != stack) UMemory::Free(&copy);
    return to;
}

u32 GetItemSize(const SVarArray* array, u32 index) {
    const SVarArray* a = Check(array);
    CheckIndex(a, index);
    return ItemSize(a, index);
}

u8* ResizeItem(SVarArray* array, u32 index, u32 size) {
    SVarArray* a = Check(array);
    CheckIndex(a, index);
    u32 old = ItemSize(a, index);
    u32 end = a->offsets[index + 1];
    // Grows or cuts at the item's end, so its leading bytes survive; added bytes are unwritten.
    if (size > old) Splice(a, index + 1, end, 0, size - old);
    else if (size < old) Splice(a, index + 1, end - (old - size), old - size, 0);
    return a->data ? a->data + a->offsets[index] : nullptr;
}

void SetItem(SVarArray* array, u32 index, const void* data, u32 size) {
    u8* at = ResizeItem(array, index, size);
    if (data && size) std::memcpy(at, data, size);
}

u8* GetItem(const SVarArray* array, u32 index, u32* sizeOut) {
    const SVarArray* a = Check(array);
    CheckIndex(a, index);
    if (sizeOut) *sizeOut = ItemSize(a, index);
    return a->data ? a->data + a->offsets[index] : nullptr;
}

u32 ReplaceInItem(SVarArray* array, u32 index, u32 offset, u32 n, const void* data, u32 newCount) {
    SVarArray* a = Check(array);
    CheckIndex(a, index);
    u32 size = ItemSize(a, index);
    // An offset past the end becomes an append, and n is then cut to what the item still holds.
    // The offset actually used is returned.
    if (offset > size) offset = size;
    if (n > size - offset) n = size - offset;
    u32 at = a->offsets[index] + offset;
    Splice(a, index + 1, at, n, newCount);
    if (data && newCount) std::memcpy(a->data + at, data, newCount);
    return offset;
}

void AdoptBuffers(SVarArray* array, u8* data, u32 dataLength, u32* offsets, u32 offsetsSize) {
    SVarArray* a = Check(array);
    // Fewer than two entries cannot describe an item, so both buffers are freed and the array is
    // emptied. On every other path a raised error leaves the buffers with the caller, and
    // ownership passes only on success.
    if (offsetsSize < 8) {
        UMemory::Free(&data);
        UMemory::Free(&offsets);
        FreeBuffers(a);
        return;
    }
    // A 16-byte table has four entries and so describes three items.
    u32 n = offsetsSize / 4 - 1;
    for (u32 i = 0; i < n; ++i)
        if (offsets[i + 1] < offsets[i]) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (offsets[n] != dataLength) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (!data && dataLength) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // The old contents go only after the new buffers have passed the checks.
    FreeBuffers(a);
    a->data = data;
    a->dataLength = a->dataCapacity = dataLength;
    a->offsets = offsets;
    a->tableCapacity = offsetsSize;
    a->count = n;
}

u32 GetBuffers(const SVarArray* array, u8** data, u32* dataLength, u32** offsets, u32* tableSize) {
    const SVarArray* a = Check(array);
    if (data) *data = a->data;
    if (dataLength) *dataLength = a->dataLength;
    if (offsets) *offsets = a->offsets;
    // Reports the bytes in use, not tableCapacity.
    if (tableSize) *tableSize = a->offsets ? 4 * a->count + 4 : 0;
    return a->count;
}

u8* GetData(const SVarArray* array, u32* dataLength, u32** offsets) {
    const SVarArray* a = Check(array);
    if (dataLength) *dataLength = a->dataLength;
    if (offsets) *offsets = a->offsets;
    return a->data;
}

bool SearchItems(const SVarArray* array, const void* key, u32 keyLength, u32* index, VarCompareProc compare,
                 void* context) {
    const SVarArray* a = Check(array);
    if (!compare) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    return UArray::SearchBy(
        a->count,
        [&](u32 at) {
            // The key is passed first and the stored item second, each with its length.
            return compare(context, static_cast<const u8*>(key), keyLength, a->data + a->offsets[at], ItemSize(a, at));
        },
        index, UArray::kSearchAny);
    return false;
}

bool Reorder(SVarArray* array, const u32* list, u32 n) {
    SVarArray* a = Check(array);
    if (n == a->count) {
        bool same = true;
        for (u32 i = 0; i < n && same; ++i) same = list[i] == i;
        // False means the order was already as asked and nothing was touched, so pointers into the
        // data stay valid.
        if (same) return false;
    }
    if (n == 0) {
        FreeBuffers(a);
        return true;
    }
    u64 total = 0;
    for (u32 i = 0; i < n; ++i) {
        if (list[i] >= a->count) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
        total += ItemSize(a, list[i]);
    }
    // The list may drop or repeat items, but the result may not outgrow the present data. With
    // sizes 2, 3, 4, the list 0, 0, 0 needs 6 bytes and passes, while 2, 2, 2 needs 12 and raises.
    // The bound also makes the cast to u32 below lossless.
    if (total > a->dataLength) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (u64(n) * 4 + 4 > 0xFFFFF000u) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
    UMemory::Owned<u8> data(total ? static_cast<u8*>(UMemory::Alloc(u32(total))) : nullptr);
    auto offsets = UMemory::AllocOwned<u32>(4 * n + 4);
    u32 at = 0;
    for (u32 i = 0; i < n; ++i) {
        offsets.get()[i] = at;
        u32 s = ItemSize(a, list[i]);
        if (s) std::memcpy(data.get() + at, a->data + a->offsets[list[i]], s);
        at += s;
    }
    offsets.get()[n] = at;
    // The old buffers are the source of the copy above, so they can go only now.
    FreeBuffers(a);
    a->data = data.release();
    a->dataLength = a->dataCapacity = at;
    a->offsets = offsets.release();
    a->tableCapacity = 4 * n + 4;
    a->count = n;
    return true;
}

namespace {
void HeapSortIndices(const SVarArray* a, u32* idx, u32 n, VarCompareProc compare, void* context) {
    UArray::HeapSortBy(
        n,
        [&](u32 x, u32 y) {
            const u32 i = idx[x], j = idx[y];
            return compare(context, a->data + a->offsets[i], ItemSize(a, i), a->data + a->offsets[j], ItemSize(a, j));
        },
        [&](u32 x, u32 y) {
            u32 t = idx[x];
            idx[x] = idx[y];
            idx[y] = t;
        });
}
}  // namespace

void Sort(SVarArray* array, VarCompareProc compare, void* context) {
    SVarArray* a = Check(array);
    if (!compare) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (a->count < 2) return;
    // Only the indices are swapped while sorting, so compare sees items that stay in place.
    // Reorder then copies each item once, or not at all if they were already in order.
    auto idx = UMemory::AllocOwned<u32>(4 * a->count);
    for (u32 i = 0; i < a->count; ++i) idx.get()[i] = i;
    HeapSortIndices(a, idx.get(), a->count, compare, context);
    Reorder(a, idx.get(), a->count);
}

u32* FilterSortIndices(const SVarArray* array, VarFilterProc filter, VarCompareProc compare, void* context,
                       u32* countOut) {
    const SVarArray* a = Check(array);
    // Set first so that both null returns report zero.
    if (countOut) *countOut = 0;
    if (a->count == 0) return nullptr;
    u32* idx = static_cast<u32*>(UMemory::Alloc(4 * a->count));
    u32 n = 0;
    for (u32 i = 0; i < a->count; ++i)
        if (!filter || filter(context, a->data + a->offsets[i], ItemSize(a, i))) idx[n++] = i;
    if (n == 0) {
        UMemory::Free(&idx);
        return nullptr;
    }
    // Without compare the indices stay in ascending order.
    if (compare) HeapSortIndices(a, idx, n, compare, context);
    if (countOut) *countOut = n;
    return idx;
}

u32 GetFlatSize(const SVarArray* array) {
    const SVarArray* a = Check(array);
    // Magic, count and closing offset take 12 bytes, and the other 3 round up to a multiple of 4.
    // Two items with 5 bytes in total need 12 + 8 + 5 = 25, giving 28.
    return (a->dataLength + 4 * a->count + 15) & ~3u;
}

u32 Flatten(const SVarArray* array, void* buffer, u32 size) {
    const SVarArray* a = Check(array);
    u32 total = GetFlatSize(a);
    if (size < total || !buffer) UError::ThrowAt(ErrCode::BufferTooSmall, kTag, __LINE__);
    UWire::Writer out(buffer, size, kTag);
    out.U32(kFlatMagic);
    out.U32(a->count);
    // An empty array may have no table, so its closing offset is written as a literal.
    if (a->count == 0) out.U32(0);
    else
        for (u32 i = 0; i <= a->count; ++i) out.U32(a->offsets[i]);
    out.Bytes(a->data, a->dataLength);
    out.Zeros(total - out.Length());   // no stale memory in saved files
    return total;
}

SVarArray* Unflatten(const void* buffer, u32 size) {
    UWire::Reader in(buffer, size, kTag);
    if (size < 8) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (in.U32() != kFlatMagic) UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
    u32 n = in.U32();
    if (n >= kMaxFlatCount) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // Computed in 64 bits so that the comparisons with size cannot wrap.
    u64 tableEnd = 12 + 4 * u64(n);
    if (tableEnd > size) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (n == 0) return New();
    // Check every offset before anything is allocated.
    const u8* table = in.Bytes(4 * (u64(n) + 1));
    u32 dataLength = UWire::GetU32(table + 4 * u64(n));
    if (tableEnd + dataLength > size) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    for (u32 i = 0; i < n; ++i)
        if (UWire::GetU32(table + 4 * u64(i + 1)) < UWire::GetU32(table + 4 * u64(i)))
            UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    const u8* bytes = in.Bytes(dataLength);
    SVarArray* a = New();
    // Until dismissed, this disposes of the new array if an allocation or AdoptBuffers raises.
    UMemory::Guard undo([&] { Dispose(&a); });
    UMemory::Owned<u8> data(dataLength ? static_cast<u8*>(UMemory::AllocCopy(bytes, dataLength)) : nullptr);
    auto offsets = UMemory::AllocOwned<u32>(4 * (n + 1));
    for (u32 i = 0; i <= n; ++i) offsets.get()[i] = UWire::GetU32(table + 4 * u64(i));
    // n is at least 1 here, so the table has at least 8 bytes and AdoptBuffers cannot take the
    // path that frees buffers the two owners still hold.
    AdoptBuffers(a, data.get(), dataLength, offsets.get(), 4 * (n + 1));
    data.release();   // the array owns both now
    offsets.release();
    undo.Dismiss();
    return a;
}

void SetUserValue(SVarArray* array, uptr value) { Check(array)->userValue = value; }
uptr GetUserValue(const SVarArray* array) { return Check(array)->userValue; }

}  // namespace UVarArray
