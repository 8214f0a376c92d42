// "Account List" (513) replies and the rows built from them: entries that fit or an empty list, and a
// row index that names each kept entry once, whatever the find text, sort column and class array.
#include "client/admin/AccountRecords.h"
#include "core/UError.h"
#include "core/UVarArray.h"
#include "fuzz/RecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 1 << 20) return 0;
    const u32 column = data[0] % 6, findLength = data[1] % 4;
    const u8* find = data + 2;
    SAccountClass classes[3] = {};
    for (u32 i = 0; i < 3; ++i) classes[i].name.len = u8(data[3] % 5);
    SVarArray* entries = UVarArray::New();
    try {
        LoadAccountEntries(entries, data + 4, u32(size - 4));
    } catch (const SError& e) {
        if (e.code != 0x1000a || UVarArray::GetCount(entries) != 0) __builtin_trap();
    }
    const u32 count = UVarArray::GetCount(entries);
    for (u32 i = 0; i < count; ++i) {
        u32 itemSize;
        const u8* item = UVarArray::GetItem(entries, i, &itemSize);
        SAccountEntry e;
        ReadAccountEntry(item, itemSize, &e);
        if (!e.whole) __builtin_trap();
    }
    u32 rows = 0;
    const VarCompareProc order = column < kAccountColumnCount ? kAccountOrders[column] : nullptr;
    UMemory::Owned<u32> index = BuildAccountRows(entries, classes, data[3] % 4, order, find, findLength, &rows);
    CheckRowIndex(index.get(), rows, count, findLength == 0);
    MarkAccountEntryDeleted(entries, find, findLength);
    UVarArray::Dispose(&entries);
    return 0;
}
