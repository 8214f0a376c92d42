// Process lists: any bytes become rows or end the reading; the columns, bars, cells and a find
// over the rows never reach past a row.
#include "client/admin/ProcessListRecords.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes are options, the sort column and the find length, so at least two are
    // needed; the record bytes after them may be empty.
    if (size > 0x40000 || size < 2) return 0;
    const SRect bounds{0, 0, 100, 100};
    SListModel* list = UListModel::New(&bounds, 0);
    SColumnHeader* header = UColumnHeader::New(nullptr, GetProcessColumns(), kProcessColumnCount, nullptr, nullptr);
    UColumnHeader::SetSortColumn(header, data[0] % (kProcessColumnCount + 1));
    const u32 findLength = data[1] % 4;
    SProcessList processes;
    InitProcessList(&processes, list);
    SProcessListSummary summary;
    const u8* rest = data + 2;
    const u32 restLength = u32(size - 2);
    // The find text is the start of the record bytes themselves, which makes a match likelier. It
    // is dropped unless shorter than them: with one byte left, a length of 3 becomes 0.
    ReadProcessList(&processes, header, rest, restLength, rest, findLength < restLength ? findLength : 0, &summary);
    for (u32 r = 0; r < UListModel::GetRowCount(list); ++r) {
        const auto* row = static_cast<const SProcessRow*>(UListModel::GetItem(list, r));
        u8 cell[256];
        for (u32 c = 0; c < kProcessColumnCount; ++c) FormatProcessCell(row, c, cell, sizeof cell);
        u64 value = 0, maximum = 0;
        GetProcessMemoryBar(&processes, row, &value, &maximum);
    }
    // A find may leave records out of the list, so fewer rows than records is fine, but more is
    // not.
    if (UListModel::GetRowCount(list) > processes.rows.count) __builtin_trap();
    // Cleared while the list still exists, because processes was set up with that list.
    ClearProcessList(&processes);
    UListModel::Dispose(&list);
    UColumnHeader::Dispose(&header);
    return 0;
}
