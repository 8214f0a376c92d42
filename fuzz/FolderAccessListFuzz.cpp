// "Folder Access List" (1107) replies and their rows: a new array or an error, and a row index that
// names each kept entry once.
#include "client/admin/FolderAccessRecords.h"
#include "core/UError.h"
#include "core/UVarArray.h"
#include "fuzz/RecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1 << 20) return 0;
    const u32 column = data[0] % 4, findLength = data[1] % 3;
    SVarArray* entries = nullptr;
    try {
        entries = ParseFolderAccessList(data + 3, u32(size - 3));
    } catch (const SError& e) {
        if (e.code != 0x1000a) __builtin_trap();
        return 0;
    }
    const u32 count = UVarArray::GetCount(entries);
    u32 rows = 0;
    const VarCompareProc order = column < kFolderColumnCount ? kFolderAccessOrders[column] : nullptr;
    UMemory::Owned<u32> index = BuildFolderAccessRows(entries, order, data + 1, findLength, &rows);
    CheckRowIndex(index.get(), rows, count, findLength == 0);
    MarkFolderAccessEntryDeleted(entries, data + 1, findLength);
    UVarArray::Dispose(&entries);
    return 0;
}
