#pragma once
// A fixed-capacity cache of items with a key and a data part of fixed sizes, in one block.
// Keys are found through chained hash buckets; items in use are also kept in recency order, so
// adding to a full cache replaces the least recently used item that is not locked.
#include "core/Types.h"

struct SKaash;

constexpr u32 kKaashNone = 0xFFFFFFFF;   // "no item" result of the index operations

namespace UKaash {
// keySize 1..65534, dataSize 0..65534, capacity 1..65534 (and the item size at most 65534).
SKaash* New(u32 keySize, u32 dataSize, u32 capacity);
void Dispose(SKaash** ref);                               // null-safe; clears *ref

// Add does not look for an existing item with the same key; Set does.
u32 Add(SKaash* cache, const u8* key, const u8* data, u8 lock);
u32 Set(SKaash* cache, const u8* key, const u8* data, u8 lock);
// A hit makes the item the newest (and locks it with lock); *data is null on a miss.
u32 Find(SKaash* cache, const u8* key, u8** data, u8 lock);
bool Contains(SKaash* cache, const u8* key);
u32 GetIndex(SKaash* cache, const u8* key);
u32 Unlock(SKaash* cache, const u8* key, u8* wasLocked);
u32 Remove(SKaash* cache, const u8* key);                 // never raises

u32 GetCount(SKaash* cache);
u32 GetCapacity(SKaash* cache);
// Any index below the capacity, in use or not; otherwise null (and the other pointer null).
u8* GetItemKey(SKaash* cache, u32 index, u8** data);
u8* GetItemData(SKaash* cache, u32 index, u8** key);
// Oldest to newest: start with *index = kKaashNone; false past the newest.
bool GetNextItem(SKaash* cache, u32* index, u8** key, u8** data);

void SetUserData(SKaash* cache, void* value);
void* GetUserData(SKaash* cache);

void UnlinkItem(SKaash* cache, u32 index);                // out of the recency order only
}  // namespace UKaash
