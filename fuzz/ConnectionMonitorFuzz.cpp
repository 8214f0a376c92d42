// Connection monitor snapshots: any bytes become rows or end the reading; every row's cells and
// details can be written, twice over one arena.
#include "client/admin/ConnectionMonitorRecords.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"

// Reads the bytes after the first as a snapshot into list rows, then formats every cell, the
// details and the totals. The second pass reads the same bytes into the rows the first one filled,
// with row 0 selected if there was one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x40000 || size < 1) return 0;
    const SRect bounds{0, 0, 100, 100};
    SListModel* list = UListModel::New(&bounds, 0);
    SColumnHeader* header = UColumnHeader::New(nullptr, GetMonitorColumns(), kMonitorColumnCount, nullptr, nullptr);
    // The modulus also lets through kMonitorColumnCount itself, one past the last column index.
    UColumnHeader::SetSortColumn(header, data[0] % (kMonitorColumnCount + 1));
    SMonitorRows rows;
    InitMonitorRows(&rows, list);
    for (int pass = 0; pass < 2; ++pass) {
        ReadMonitorSnapshot(&rows, header, data + 1, u32(size - 1));
        if (UListModel::GetRowCount(list)) UListModel::SelectOnlyRow(list, 0);
        for (u32 r = 0; r < UListModel::GetRowCount(list); ++r) {
            const auto* row = static_cast<const SMonitorRow*>(UListModel::GetItem(list, r));
            u8 cell[256];
            for (u32 c = 0; c < kMonitorColumnCount; ++c) FormatMonitorCell(row, c, cell, sizeof cell);
            SMonitorDetails details;
            FormatMonitorDetails(row, &details);
        }
        SPString totals;
        FormatMonitorTotals(&rows, &totals);
    }
    // The rows were set up over the list, so they go before it.
    DisposeMonitorRows(&rows);
    UListModel::Dispose(&list);
    UColumnHeader::Dispose(&header);
    return 0;
}
