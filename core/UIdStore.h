#pragma once
// A store of records keyed by unique, non-zero 32-bit ids kept in ascending order, with a
// counter that hands out fresh ids. Its flat form is big-endian: magic 0x38FDDB01, u32 count,
// u32 last assigned id, u32 0, the ids, (count + 1) u32 record offsets, the records, padded to 4.
#include "core/Types.h"

struct SIdStore;

using IdFilterProc = bool (*)(void* context, u32 id, const u8* data, u32 size);
using IdCompareProc = int (*)(void* context, u32 idA, const u8* a, u32 sizeA, u32 idB, const u8* b, u32 sizeB);

namespace UIdStore {
SIdStore* New();
void Dispose(SIdStore** ref);
u32 GetCount(const SIdStore* store);
bool IsValidIndex(const SIdStore* store, u32 index);
bool ContainsId(const SIdStore* store, u32 id);
u32 GetIdAt(const SIdStore* store, u32 index);
u32 GetIndexOf(const SIdStore* store, u32 id);

u32 Add(SIdStore* store, u32 id, const void* data, u32 size, u8** dataOut, i32* indexOut);   // id 0: a new id
u32 Put(SIdStore* store, u32 id, const void* data, u32 size, u8** dataOut, i32* indexOut);
u32 ChangeId(SIdStore* store, u32 oldId, u32 newId);         // the new index
bool Remove(SIdStore* store, u32 id, i32* formerIndex);
void RemoveAll(SIdStore* store);

u32 GetSize(const SIdStore* store, u32 id);
u8* SetSize(SIdStore* store, u32 id, u32 size);
void SetData(SIdStore* store, u32 id, const void* data, u32 size);
u8* GetData(const SIdStore* store, u32 id, u32* size, i32* index);
u8* FindData(const SIdStore* store, u32 id, u32* size, i32* index);   // null, 0, -1 when missing
u8* GetDataAt(const SIdStore* store, u32 index, u32* size, u32* id);
u32 ReplaceBytes(SIdStore* store, u32 id, u32 offset, u32 count, const void* data, u32 newCount);
u32 GetTotalSize(const SIdStore* store);
u32 GetLastId(const SIdStore* store);
u32* GetIds(const SIdStore* store, IdFilterProc filter, IdCompareProc compare, void* context, u32* countOut);

u32 GetFlatSize(const SIdStore* store);
u32 Flatten(const SIdStore* store, void* buffer, u32 size);
SIdStore* Unflatten(const void* buffer, u32 size);   // a bad blob raises and builds nothing
}  // namespace UIdStore
