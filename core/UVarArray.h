#pragma once
// An ordered array of byte items of different lengths: one data buffer with the items back to
// back and an offset table of count + 1 entries. Its flat form is big-endian:
// magic 0x47FDDB01, u32 count, (count + 1) u32 offsets, the data, padded to 4.
#include "core/Types.h"

struct SVarArray;

using VarCompareProc = int (*)(void* context, const u8* a, u32 aLength, const u8* b, u32 bLength);
using VarFilterProc = bool (*)(void* context, const u8* item, u32 length);

namespace UVarArray {
SVarArray* New();
void Dispose(SVarArray** ref);                 // null-safe; a stale object only nulls the handle
u32 GetCount(const SVarArray* array);
bool IsValidIndex(const SVarArray* array, u32 index);
u32 GetDataLength(const SVarArray* array);

u32 InsertItem(SVarArray* array, u32 index, const void* data, u32 size, u8** itemOut);   // index clamped
bool DeleteItem(SVarArray* array, u32 index);  // false for a bad object or index
bool DeleteItems(SVarArray* array, u32 index, u32 count);
void Clear(SVarArray* array, bool wipe);
u32 MoveItem(SVarArray* array, u32 to, u32 from);
u32 GetItemSize(const SVarArray* array, u32 index);
u8* ResizeItem(SVarArray* array, u32 index, u32 size);
void SetItem(SVarArray* array, u32 index, const void* data, u32 size);
u8* GetItem(const SVarArray* array, u32 index, u32* sizeOut);
u32 ReplaceInItem(SVarArray* array, u32 index, u32 offset, u32 count, const void* data, u32 newCount);
void AdoptBuffers(SVarArray* array, u8* data, u32 dataLength, u32* offsets, u32 offsetsSize);
u32 GetBuffers(const SVarArray* array, u8** data, u32* dataLength, u32** offsets, u32* tableSize);
u8* GetData(const SVarArray* array, u32* dataLength, u32** offsets);
void SetDataCapacity(SVarArray* array, u32 bytes);    // the size class of the byte count
void SetTableCapacity(SVarArray* array, u32 bytes);

bool SearchItems(const SVarArray* array, const void* key, u32 keyLength, u32* index, VarCompareProc compare,
                 void* context);
bool Reorder(SVarArray* array, const u32* indices, u32 count);
void Sort(SVarArray* array, VarCompareProc compare, void* context);
u32* FilterSortIndices(const SVarArray* array, VarFilterProc filter, VarCompareProc compare, void* context,
                       u32* countOut);          // caller frees; null when none

u32 GetFlatSize(const SVarArray* array);
u32 Flatten(const SVarArray* array, void* buffer, u32 size);
SVarArray* Unflatten(const void* buffer, u32 size);   // a bad blob raises and builds nothing

void SetUserValue(SVarArray* array, uptr value);
uptr GetUserValue(const SVarArray* array);
}  // namespace UVarArray
