/*
 * Runs a cache whose header, bucket heads and items lie in one block, linked by 16-bit indexes in
 * place of pointers. An item in use normally sits on two lists: a hash chain, through which Lookup
 * finds its key, and a recency list, which decides what Add replaces in a full cache. Unused items
 * wait on a free list that borrows the chain's link field. Find moves a hit to the newest end, so
 * Set, Contains, GetIndex and Unlock, which go through it, change the order too; Remove uses
 * Lookup directly.
 */
#include "core/UKaash.h"

#include <cstring>

#include "core/UDebug.h"
#include "core/UError.h"
#include "core/UMemory.h"

struct SKaash {
    u32 magic;
    u16* buckets;      // capacity chain heads
    u8* items;         // capacity items of itemSize bytes
    u16 itemSize;
    u16 keySize;
    u16 dataSize;
    u16 dataOffset;
    u16 capacity;
    u16 used;
    u16 freeHead;
    u16 oldest;
    u16 newest;
    void* userData;
};

namespace {
constexpr u32 kTag = ModuleTag("CSH");
constexpr u32 kMagic = 0xb5a50c39;
// Capacity stops at 65534, so the highest index is 65533 and this value cannot name an item.
constexpr u16 kNil = 0xFFFF;
constexpr u16 kLocked = 0x1;
constexpr u32 kLimit = 65534;

struct SKaashItem {
    u16 flags;
    u16 next;     // hash chain, or the free list
    u16 older;
    u16 newer;
};

// Stand-in until UMemory::ComputeFnvHash lands: FNV-1 (multiply, then XOR) from the given seed.
u32 ComputeFnvHash(const u8* bytes, u32 length, u32 seed) {
    u32 h = seed;
    for (u32 i = 0; i < length; ++i) h = (h * 16777619u) ^ bytes[i];
    return h;
}

u32 Round4(u32 n) { return (n + 3) & ~3u; }

SKaash* Check(SKaash* c) {
    if (!c || c->magic != kMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return c;
}

SKaashItem* Item(SKaash* c, u16 i) { return reinterpret_cast<SKaashItem*>(c->items + u32(i) * c->itemSize); }
u8* KeyOf(SKaash* c, u16 i) { return c->items + u32(i) * c->itemSize + sizeof(SKaashItem); }
u8* DataOf(SKaash* c, u16 i) { return c->items + u32(i) * c->itemSize + c->dataOffset; }

u16 BucketOf(SKaash* c, const u8* key) { return u16(ComputeFnvHash(key, c->keySize, 256) % c->capacity); }

// An end of the list moves only if it really is this item, so unlinking an item that is already
// off the list changes nothing.
void Unlink(SKaash* c, u16 i) {
    SKaashItem* it = Item(c, i);
    if (it->older != kNil) Item(c, it->older)->newer = it->newer;
    else if (c->oldest == i) c->oldest = it->newer;
    if (it->newer != kNil) Item(c, it->newer)->older = it->older;
    else if (c->newest == i) c->newest = it->older;
    it->older = it->newer = kNil;
}

void AppendNewest(SKaash* c, u16 i) {
    SKaashItem* it = Item(c, i);
    it->older = c->newest;
    it->newer = kNil;
    if (c->newest != kNil) Item(c, c->newest)->newer = i;
    else c->oldest = i;
    c->newest = i;
}

// An item that is off the recency list is put back by this: Unlink does nothing to it and
// AppendNewest adds it.
void Touch(SKaash* c, u16 i) {
    if (c->newest == i) return;
    Unlink(c, i);
    AppendNewest(c, i);
}

u16 Lookup(SKaash* c, const u8* key) {
    // Add puts items at the front of a chain, so of two items with equal keys the later one is
    // found, and removing it uncovers the other.
    for (u16 i = c->buckets[BucketOf(c, key)]; i != kNil; i = Item(c, i)->next)
        if (std::memcmp(KeyOf(c, i), key, c->keySize) == 0) return i;
    return kNil;
}

// Takes item i out of its chain; false when the chain does not hold it.
bool Unchain(SKaash* c, u16 i) {
    // at points to the link that leads to an item, either the bucket head or a next field, so the
    // first item needs no special case. The bucket is worked out from the stored key, which must
    // therefore not change while the item is chained.
    u16* at = &c->buckets[BucketOf(c, KeyOf(c, i))];
    // The step limit ends the walk if a damaged chain runs in a circle.
    for (u32 steps = 0; *at != kNil && steps <= c->capacity; ++steps) {
        if (*at == i) {
            *at = Item(c, i)->next;
            Item(c, i)->next = kNil;
            return true;
        }
        at = &Item(c, *at)->next;
    }
    return false;
}

}  // namespace

namespace UKaash {

SKaash* New(u32 keySize, u32 dataSize, u32 capacity) {
    if (keySize < 1 || keySize > kLimit || dataSize > kLimit || capacity < 1 || capacity > kLimit)
        UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // Key and data are each padded to 4 bytes: key 5 and data 6 give 8 + 8 + 8 = 24, with the data
    // at offset 16. The sum is tested before it is narrowed to 16 bits.
    u32 itemSize = u32(sizeof(SKaashItem)) + Round4(keySize) + Round4(dataSize);
    if (itemSize > kLimit) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u64 header = (sizeof(SKaash) + 7) & ~u64(7);
    // Padding keeps the items aligned: capacity 3 needs 6 bytes of bucket heads and gets 8.
    u64 bucketBytes = Round4(capacity * 2);
    u64 total = header + bucketBytes + u64(itemSize) * capacity;
    // A block the allocator cannot even be asked for is an allocation failure.
    if (total > 0xFFFFFFFFull) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);

    auto* block = static_cast<u8*>(UMemory::AllocClear(u32(total)));
    auto* c = reinterpret_cast<SKaash*>(block);
    c->buckets = reinterpret_cast<u16*>(block + header);
    c->items = block + header + bucketBytes;
    c->itemSize = u16(itemSize);
    c->keySize = u16(keySize);
    c->dataSize = u16(dataSize);
    c->dataOffset = u16(sizeof(SKaashItem) + Round4(keySize));
    c->capacity = u16(capacity);
    c->used = 0;
    c->oldest = c->newest = kNil;
    // Links the items into the free list in index order, so a new cache fills items 0, 1, 2 and so
    // on.
    for (u32 i = 0; i < capacity; ++i) {
        c->buckets[i] = kNil;
        SKaashItem* it = Item(c, u16(i));
        it->next = i + 1 < capacity ? u16(i + 1) : kNil;
        it->older = it->newer = kNil;
    }
    c->freeHead = 0;
    c->magic = kMagic;
    return c;
}

void Dispose(SKaash** ref) {
    if (!ref || !*ref) return;
    SKaash* c = *ref;
    *ref = nullptr;
    if (c->magic != kMagic) return;
    c->magic = 0;
    UMemory::Free(&c);
}

// Uses a free item if there is one, otherwise the oldest item that is not locked. The used count
// grows only in the first case, since a replacement leaves it unchanged.
u32 Add(SKaash* cache, const u8* key, const u8* data, u8 lock) {
    SKaash* c = Check(cache);
    if (!key || (!data && c->dataSize != 0)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u16 i;
    if (c->freeHead != kNil) {
        i = c->freeHead;
        c->freeHead = Item(c, i)->next;
        ++c->used;
    } else {
        i = c->oldest;
        while (i != kNil && (Item(c, i)->flags & kLocked)) i = Item(c, i)->newer;
        if (i == kNil) {
            static const char kLine[] = "UKaash - all items are locked!!";
            UDebug::WriteBytes(reinterpret_cast<const u8*>(kLine), sizeof kLine - 1);
            UError::ThrowAt(0x1000f, kTag, __LINE__);
        }
        // This has to come before the new key is copied in, because Unchain finds the bucket from
        // the old one.
        if (!Unchain(c, i)) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        Unlink(c, i);
    }
    SKaashItem* it = Item(c, i);
    it->flags = lock ? kLocked : 0;
    std::memcpy(KeyOf(c, i), key, c->keySize);
    if (c->dataSize) std::memcpy(DataOf(c, i), data, c->dataSize);
    u16* head = &c->buckets[BucketOf(c, key)];
    it->next = *head;
    *head = i;
    AppendNewest(c, i);
    return i;
}

u32 Set(SKaash* cache, const u8* key, const u8* data, u8 lock) {
    SKaash* c = Check(cache);
    if (!key || (!data && c->dataSize != 0)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u8* found = nullptr;
    // A zero lock leaves an existing lock in place; only Unlock, Remove or reuse of the item
    // clears it.
    u32 i = Find(c, key, &found, lock);
    if (i == kKaashNone) return Add(c, key, data, lock);
    if (c->dataSize) std::memcpy(found, data, c->dataSize);
    return i;
}

u32 Find(SKaash* cache, const u8* key, u8** data, u8 lock) {
    SKaash* c = Check(cache);
    if (data) *data = nullptr;
    if (!key) return kKaashNone;
    u16 i = Lookup(c, key);
    if (i == kNil) return kKaashNone;
    Touch(c, i);
    if (lock) Item(c, i)->flags |= kLocked;
    if (data) *data = DataOf(c, i);
    return i;
}

bool Contains(SKaash* cache, const u8* key) { return Find(cache, key, nullptr, 0) != kKaashNone; }

u32 GetIndex(SKaash* cache, const u8* key) { return Find(cache, key, nullptr, 0); }

// Unlocking counts as a use: the item becomes the newest, so it is now the last in line for
// replacement.
u32 Unlock(SKaash* cache, const u8* key, u8* wasLocked) {
    u32 i = Find(cache, key, nullptr, 0);
    if (wasLocked) *wasLocked = 0;
    if (i == kKaashNone) return i;
    SKaashItem* it = Item(cache, u16(i));
    if (wasLocked) *wasLocked = (it->flags & kLocked) ? 1 : 0;
    it->flags &= u16(~kLocked);
    return i;
}

u32 Remove(SKaash* cache, const u8* key) {
    if (!cache || !key || cache->magic != kMagic) return kKaashNone;
    SKaash* c = cache;
    u16 i = Lookup(c, key);
    if (i == kNil) return kKaashNone;
    Unchain(c, i);
    Unlink(c, i);
    SKaashItem* it = Item(c, i);
    it->flags = 0;
    // Wipes key, data and padding, so GetItemKey and GetItemData show zeros for the freed item
    // until it is reused.
    std::memset(KeyOf(c, i), 0, c->itemSize - sizeof(SKaashItem));
    it->next = c->freeHead;
    c->freeHead = i;
    --c->used;
    return i;
}

u32 GetCount(SKaash* cache) { return Check(cache)->used; }
u32 GetCapacity(SKaash* cache) { return Check(cache)->capacity; }

u8* GetItemKey(SKaash* cache, u32 index, u8** data) {
    SKaash* c = Check(cache);
    if (index >= c->capacity) {
        if (data) *data = nullptr;
        return nullptr;
    }
    if (data) *data = DataOf(c, u16(index));
    return KeyOf(c, u16(index));
}

u8* GetItemData(SKaash* cache, u32 index, u8** key) {
    SKaash* c = Check(cache);
    if (index >= c->capacity) {
        if (key) *key = nullptr;
        return nullptr;
    }
    if (key) *key = KeyOf(c, u16(index));
    return DataOf(c, u16(index));
}

// Each step follows the newer link of the item at *index. Calling Find on that item during the
// walk moves it to the newest end, and the next step then returns false early.
bool GetNextItem(SKaash* cache, u32* index, u8** key, u8** data) {
    SKaash* c = Check(cache);
    u16 next = kNil;
    if (index) {
        if (*index == kKaashNone) next = c->oldest;
        else if (*index < c->capacity) next = Item(c, u16(*index))->newer;
    }
    if (next == kNil) {
        if (key) *key = nullptr;
        if (data) *data = nullptr;
        return false;
    }
    *index = next;
    if (key) *key = KeyOf(c, next);
    if (data) *data = DataOf(c, next);
    return true;
}

void SetUserData(SKaash* cache, void* value) { Check(cache)->userData = value; }
void* GetUserData(SKaash* cache) { return Check(cache)->userData; }

// The item stays in its hash chain, so Find still reaches it and puts it back as the newest. Until
// then Add cannot pick it for replacement and GetNextItem passes it over.
void UnlinkItem(SKaash* cache, u32 index) {
    SKaash* c = Check(cache);
    if (index >= c->capacity) UError::ThrowAt(ErrCode::OutOfRange, kTag, __LINE__);
    Unlink(c, u16(index));
}

}  // namespace UKaash
