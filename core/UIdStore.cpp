/*
 * Keeps records of varying size in two parallel arrays, a sorted word array of ids and a UVarArray
 * of the bytes, where a position in one belongs to the same position in the other. Calls that take
 * an id find its position by binary search and pass that to UVarArray, so an insertion, move or
 * removal has to be made in both arrays. Fresh ids come from a counter that removals do not lower.
 * Flatten writes both arrays and the counter to a buffer; Unflatten checks such a buffer before it
 * builds a store from it.
 */
#include "core/UIdStore.h"

#include <cstring>

#include "core/UArray.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UVarArray.h"
#include "core/UWire.h"

// Word i of ids names record i of records, and the ids ascend strictly with no zero among them.
// lastId is the last id the counter gave out, 0 in a new store.
struct SIdStore {
    u32 magic;
    SVarArray* records;
    SWordArray ids;
    u32 lastId;
};

namespace {
constexpr u32 kTag = ModuleTag("IVA");
constexpr u32 kMagic = 0x3837E0D7;
constexpr u32 kFlatMagic = 0x38FDDB01;
// Keeps the 32-bit sizes in Unflatten from overflowing: below this count 4 * (n + 1) is at most
// 0xC0000000.
constexpr u32 kMaxFlatCount = 0x30000000;

SIdStore* Check(const SIdStore* s) {
    if (!s || s->magic != kMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return const_cast<SIdStore*>(s);
}

// Position of id, or its insertion point.
bool Search(const SWordArray& w, u32 id, u32* at) {
    // The words are pointer-wide, so the callback compares them; a difference might not fit an
    // int.
    return UArray::SearchWords(
        &w, id, at, +[](void*, uptr key, uptr word) -> int { return key < word ? -1 : key > word ? 1 : 0; }, nullptr);
}

u32 IndexOrThrow(const SIdStore* s, u32 id) {
    u32 at;
    if (id == 0 || !Search(s->ids, id, &at)) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    return at;
}

// Inserts a record and its id at the id's sorted place; the counter is not touched.
u32 InsertRecord(SIdStore* s, u32 id, const void* data, u32 size, u8** dataOut, i32* indexOut) {
    u32 at;
    // The result is ignored because the callers have already found the id missing; only the
    // insertion point counts. With ids 10, 20, 40, id 30 gets position 2.
    Search(s->ids, id, &at);
    // Room for the id is made before the record goes in, so a failed allocation here happens while
    // both arrays still match.
    UArray::ReserveWords(&s->ids, 1);
    u8* item = nullptr;
    UVarArray::InsertItem(s->records, at, data, size, &item);
    UArray::InsertWord(&s->ids, at, id);   // cannot fail: room was made above
    if (dataOut) *dataOut = item;
    if (indexOut) *indexOut = i32(at);
    return id;
}

}  // namespace

namespace UIdStore {

SIdStore* New() {
    auto s = UMemory::AllocClearOwned<SIdStore>(sizeof(SIdStore));
    s->records = UVarArray::New();
    s->magic = kMagic;
    return s.release();
}

// The caller's pointer is cleared even when the magic is wrong, but such a block is left alone and
// not freed.
void Dispose(SIdStore** ref) {
    if (!ref || !*ref) return;
    SIdStore* s = *ref;
    *ref = nullptr;
    if (s->magic != kMagic) return;
    s->magic = 0;
    UArray::FreeWords(&s->ids);
    UVarArray::Dispose(&s->records);
    UMemory::Free(&s);
}

u32 GetCount(const SIdStore* store) { return Check(store)->ids.count; }
bool IsValidIndex(const SIdStore* store, u32 index) { return index < Check(store)->ids.count; }
bool ContainsId(const SIdStore* store, u32 id) {
    u32 at;
    return id != 0 && Search(Check(store)->ids, id, &at);
}

u32 GetIdAt(const SIdStore* store, u32 index) {
    const SIdStore* s = Check(store);
    if (index >= s->ids.count) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    return u32(s->ids.data[index]);
}

u32 GetIndexOf(const SIdStore* store, u32 id) { return IndexOrThrow(Check(store), id); }

// An explicit id must be unused and does not move the counter; id 0 asks for the next free id
// after lastId. With lastId 7 and ids 8 and 9 taken, the loop ends at 10.
u32 Add(SIdStore* store, u32 id, const void* data, u32 size, u8** dataOut, i32* indexOut) {
    SIdStore* s = Check(store);
    u32 at;
    if (id == 0) {
        // Past this test at least one non-zero id is free, so the loop below must end even if it
        // wraps from 0xFFFFFFFF to 1.
        if (s->ids.count == 0xFFFFFFFFu) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
        u32 next = s->lastId;
        do {
            next = next == 0xFFFFFFFFu ? 1 : next + 1;
        } while (Search(s->ids, next, &at));
        InsertRecord(s, next, data, size, dataOut, indexOut);
        // Stored only after the insertion, so an insertion that raises does not use up an id.
        s->lastId = next;
        return next;
    }
    if (Search(s->ids, id, &at)) UError::ThrowAt(ErrCode::DuplicateItem, kTag, __LINE__);
    return InsertRecord(s, id, data, size, dataOut, indexOut);
}

// Inserts a new id as Add does, but overwrites the record where Add would raise DuplicateItem. The
// position stays the same then, because the id does not change.
u32 Put(SIdStore* store, u32 id, const void* data, u32 size, u8** dataOut, i32* indexOut) {
    SIdStore* s = Check(store);
    if (id == 0) return Add(s, 0, data, size, dataOut, indexOut);
    u32 at;
    if (!Search(s->ids, id, &at)) return InsertRecord(s, id, data, size, dataOut, indexOut);
    u8* item = UVarArray::ResizeItem(s->records, at, size);
    // Null data with a size only resizes the record; the caller can fill it through dataOut.
    if (data && size) std::memcpy(item, data, size);
    if (dataOut) *dataOut = item;
    if (indexOut) *indexOut = i32(at);
    return id;
}

u32 ChangeId(SIdStore* store, u32 oldId, u32 newId) {
    SIdStore* s = Check(store);
    if (newId == 0) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u32 from = IndexOrThrow(s, oldId);
    u32 to;
    // Changing an id to itself also ends here, as a duplicate.
    if (Search(s->ids, newId, &to)) UError::ThrowAt(ErrCode::DuplicateItem, kTag, __LINE__);
    // Once the old id is gone, the insertion point shifts down by one when it lay above it.
    if (to > from) --to;
    // Record and id make the same move, which keeps the arrays parallel. With ids 10, 20, 30,
    // changing 10 to 25 gives from 0 and to 2, lowered to 1, and the ids become 20, 25, 30.
    UVarArray::MoveItem(s->records, to, from);
    UArray::MoveWords(&s->ids, to, from, 1);
    s->ids.data[to] = newId;
    return to;
}

// A bad store or a missing id gives false and does not raise. The counter stays: with lastId 5,
// removing 5 and adding with id 0 gives 6 if that is free.
bool Remove(SIdStore* store, u32 id, i32* formerIndex) {
    if (formerIndex) *formerIndex = -1;
    if (!store || store->magic != kMagic) return false;
    u32 at;
    if (id == 0 || !Search(store->ids, id, &at)) return false;
    UVarArray::DeleteItem(store->records, at);
    UArray::RemoveWordAt(&store->ids, at);   // a failed shrink is ignored there
    if (formerIndex) *formerIndex = i32(at);
    return true;
}

// lastId is kept, so new ids continue after the old ones and do not start again at 1.
void RemoveAll(SIdStore* store) {
    SIdStore* s = Check(store);
    UVarArray::Clear(s->records, false);
    UArray::FreeWords(&s->ids);
}

u32 GetSize(const SIdStore* store, u32 id) {
    const SIdStore* s = Check(store);
    return UVarArray::GetItemSize(s->records, IndexOrThrow(s, id));
}

u8* SetSize(SIdStore* store, u32 id, u32 size) {
    SIdStore* s = Check(store);
    return UVarArray::ResizeItem(s->records, IndexOrThrow(s, id), size);
}

void SetData(SIdStore* store, u32 id, const void* data, u32 size) {
    SIdStore* s = Check(store);
    UVarArray::SetItem(s->records, IndexOrThrow(s, id), data, size);
}

u8* GetData(const SIdStore* store, u32 id, u32* size, i32* index) {
    const SIdStore* s = Check(store);
    u32 at = IndexOrThrow(s, id);
    if (index) *index = i32(at);
    return UVarArray::GetItem(s->records, at, size);
}

u8* FindData(const SIdStore* store, u32 id, u32* size, i32* index) {
    const SIdStore* s = Check(store);
    u32 at;
    if (id == 0 || !Search(s->ids, id, &at)) {
        if (size) *size = 0;
        if (index) *index = -1;
        return nullptr;
    }
    if (index) *index = i32(at);
    return UVarArray::GetItem(s->records, at, size);
}

u8* GetDataAt(const SIdStore* store, u32 index, u32* size, u32* id) {
    const SIdStore* s = Check(store);
    if (index >= s->ids.count) {
        if (size) *size = 0;
        if (id) *id = 0;
        return nullptr;
    }
    if (id) *id = u32(s->ids.data[index]);
    return UVarArray::GetItem(s->records, index, size);
}

u32 ReplaceBytes(SIdStore* store, u32 id, u32 offset, u32 count, const void* data, u32 newCount) {
    SIdStore* s = Check(store);
    return UVarArray::ReplaceInItem(s->records, IndexOrThrow(s, id), offset, count, data, newCount);
}

u32 GetTotalSize(const SIdStore* store) { return UVarArray::GetDataLength(Check(store)->records); }
u32 GetLastId(const SIdStore* store) { return Check(store)->lastId; }

// Collects the ids in ascending order, drops those the filter refuses and, when compare is given,
// sorts the rest by it. The caller owns the returned block; if no id is left, the result is null
// and the count 0.
u32* GetIds(const SIdStore* store, IdFilterProc filter, IdCompareProc compare, void* context, u32* countOut) {
    const SIdStore* s = Check(store);
    if (countOut) *countOut = 0;
    u32 n = s->ids.count;
    if (UVarArray::GetCount(s->records) > n) UError::ThrowAt(ErrCode::Unknown, kTag, __LINE__);
    if (n == 0) return nullptr;
    auto out = UMemory::AllocOwned<u32>(4 * n);
    u32 kept = 0;
    for (u32 i = 0; i < n; ++i) {
        u32 size = 0;
        u8* data = UVarArray::GetItem(s->records, i, &size);
        u32 id = u32(s->ids.data[i]);
        if (!filter || filter(context, id, data, size)) out.get()[kept++] = id;
    }
    if (kept == 0) return nullptr;
    if (compare) {
        struct SKeyed {
            u32 id;
            const u8* data;
            u32 size;
            u32 order;   // the filtered position: equal entries keep it (a stable sort)
        };
        // The entries hold each record's address and size, which saves a lookup per comparison.
        // They must stay good for the whole sort, so compare must not change the store.
        auto keyed = UMemory::AllocOwned<SKeyed>(u32(sizeof(SKeyed)) * kept);
        SKeyed* k = keyed.get();
        for (u32 i = 0; i < kept; ++i) {
            k[i].id = out.get()[i];
            k[i].data = FindData(s, k[i].id, &k[i].size, nullptr);
            k[i].order = i;
        }
        UArray::HeapSortBy(
            kept,
            [&](u32 i, u32 j) {
                const int c = compare(context, k[i].id, k[i].data, k[i].size, k[j].id, k[j].data, k[j].size);
                if (c != 0) return c;
                return k[i].order < k[j].order ? -1 : k[i].order > k[j].order ? 1 : 0;
            },
            [&](u32 i, u32 j) { std::swap(k[i], k[j]); });
        for (u32 i = 0; i < kept; ++i) out.get()[i] = k[i].id;
    }
    if (countOut) *countOut = kept;
    return out.release();
}

u32 GetFlatSize(const SIdStore* store) {
    const SIdStore* s = Check(store);
    // 20 is the four header words plus the one extra offset, and each record adds 8 for its id and
    // offset. Three records with 10 bytes in all take 20 + 24 + 10 = 54, rounded up to 56.
    u64 total = 20 + 8 * u64(s->ids.count) + UVarArray::GetDataLength(s->records);
    // The limit is itself a multiple of 4, so the rounding below cannot leave the 32-bit range.
    if (total > 0xFFFFFFF0u) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    return u32((total + 3) & ~u64(3));
}

u32 Flatten(const SIdStore* store, void* buffer, u32 size) {
    const SIdStore* s = Check(store);
    u32 total = GetFlatSize(s);
    if (size < total || !buffer) UError::ThrowAt(ErrCode::BufferTooSmall, kTag, __LINE__);
    u32 n = s->ids.count;
    if (UVarArray::GetCount(s->records) != n) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    u32 dataLength = 0;
    u32* offsets = nullptr;
    const u8* data = UVarArray::GetData(s->records, &dataLength, &offsets);
    UWire::Writer out(buffer, size, kTag);
    out.U32(kFlatMagic);
    out.U32(n);
    out.U32(s->lastId);
    out.U32(0);
    for (u32 i = 0; i < n; ++i) out.U32(u32(s->ids.data[i]));
    // The table has one offset more than there are records, the last being the end of the data:
    // records of 3 and 7 bytes give 0, 3, 10. An empty store writes a single 0 and does not read
    // offsets.
    if (n == 0) out.U32(0);
    else
        for (u32 i = 0; i <= n; ++i) out.U32(offsets[i]);
    out.Bytes(data, dataLength);
    out.Zeros(total - out.Length());   // no stale memory in saved files
    return total;
}

SIdStore* Unflatten(const void* buffer, u32 size) {
    UWire::Reader in(buffer, size, kTag);
    if (size < 16) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (in.U32() != kFlatMagic) UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
    u32 n = in.U32();
    u32 lastId = in.U32();
    in.Skip(4);
    if (n >= kMaxFlatCount) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // Computed in 64 bits, so a large count cannot wrap round and pass the size test.
    u64 tableEnd = 20 + 8 * u64(n);
    if (tableEnd > size) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (n == 0) return New();
    // Everything is checked before the store is built: ids strictly ascending and non-zero (the
    // look-ups are binary searches), offsets never decreasing, the data inside the blob.
    const u8* ids = in.Bytes(4 * u64(n));
    const u8* table = in.Bytes(4 * (u64(n) + 1));
    u32 dataLength = UWire::GetU32(table + 4 * u64(n));
    if (tableEnd + dataLength > size) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    u32 previous = 0;
    for (u32 i = 0; i < n; ++i) {
        u32 id = UWire::GetU32(ids + 4 * u64(i));
        // With previous starting at 0, this one test refuses a zero id, a duplicate and a
        // descending id.
        if (id <= previous) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        previous = id;
        if (UWire::GetU32(table + 4 * u64(i + 1)) < UWire::GetU32(table + 4 * u64(i)))
            UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    }
    const u8* bytes = in.Bytes(dataLength);
    SIdStore* s = New();
    // Until Dismiss, anything that raises disposes of the half-built store.
    UMemory::Guard undo([&] { Dispose(&s); });
    UArray::SetCapacity(&s->ids, n);
    for (u32 i = 0; i < n; ++i) s->ids.data[i] = UWire::GetU32(ids + 4 * u64(i));
    s->ids.count = n;
    UMemory::Owned<u8> data(dataLength ? static_cast<u8*>(UMemory::AllocCopy(bytes, dataLength)) : nullptr);
    auto offsets = UMemory::AllocOwned<u32>(4 * (n + 1));
    for (u32 i = 0; i <= n; ++i) offsets.get()[i] = UWire::GetU32(table + 4 * u64(i));
    // The copies are released only after the hand-over, so if this call raises, their owners still
    // hold them.
    UVarArray::AdoptBuffers(s->records, data.get(), dataLength, offsets.get(), 4 * (n + 1));
    data.release();   // the array owns both now
    offsets.release();
    undo.Dismiss();
    s->lastId = lastId;
    return s;
}

}  // namespace UIdStore
