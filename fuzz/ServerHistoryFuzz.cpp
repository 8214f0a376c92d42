// Server history replies and events: any bytes add rows or end the reading; the list stays within
// its bound after each event, whatever the sort column.
#include "client/admin/ServerHistoryRecords.h"
#include "core/UError.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x40000 || size < 1) return 0;
    const SRect bounds{0, 0, 100, 100};
    SListModel* list = UListModel::New(&bounds, 0);
    UListModel::SetDisposeItemCallback(list, FreeHistoryListItem, nullptr);
    SColumnHeader* header = UColumnHeader::New(nullptr, GetHistoryColumns(), kHistoryColumnCount, nullptr, nullptr);
    UColumnHeader::SetSortColumn(header, data[0] % (kHistoryColumnCount + 1));
    try {
        AddHistoryRecords(list, header, data + 1, u32(size - 1));
    } catch (const SError& e) {
        if (e.code != 0x1000a) __builtin_trap();
    }
    // The same bytes as events, one record after another.
    for (size_t at = 1; at < size;) {
        const u32 before = UListModel::GetRowCount(list);
        const u32 used = ReadHistoryRecord(list, header, data + at, u32(size - at));
        if (!used) break;
        TrimHistoryList(list, header);
        if (UListModel::GetRowCount(list) > before && before >= kHistoryMaxRows) __builtin_trap();
        at += used;
    }
    SortHistoryList(list, header);
    UListModel::Dispose(&list);
    UColumnHeader::Dispose(&header);
    return 0;
}
