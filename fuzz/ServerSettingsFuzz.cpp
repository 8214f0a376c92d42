// Server settings records: any bytes are read or refused with the record's errors; what was read,
// written, read again and written again gives the same bytes.
#include <cstring>

#include "client/admin/ServerSettingsRecord.h"
#include "client/admin/TrackerEntry.h"
#include "core/UError.h"
#include "ui/models/UListModel.h"

namespace {

struct Settings {
    SListModel* trackers;
    SListModel* allowDeny;
    SServerSettings values;
    // Both lists need their dispose callbacks in place before InitServerSettings is handed them
    // and reading starts to fill them.
    Settings() {
        const SRect bounds{0, 0, 100, 100};
        trackers = UListModel::New(&bounds, 0);
        allowDeny = UListModel::New(&bounds, 0);
        UListModel::SetDisposeItemCallback(trackers, FreeTrackerListItem, nullptr);
        UListModel::SetDisposeItemCallback(allowDeny, FreeAllowDenyListItem, nullptr);
        InitServerSettings(&values, trackers, allowDeny);
    }
    // The values go first because they were set up with the two lists, which must still exist
    // while they are cleared.
    ~Settings() {
        ClearServerSettings(&values);
        UListModel::Dispose(&trackers);
        UListModel::Dispose(&allowDeny);
    }
};

// Builds a fresh Settings on each call, so the second pass knows only what the first one wrote
// out.
UMemory::Owned<u8> ReadThenWrite(const u8* data, u32 size, u32* length) {
    Settings s;
    ReadServerSettings(&s.values, data, size);
    return WriteServerSettings(&s.values, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x40000) return 0;
    UMemory::Owned<u8> first;
    u32 firstLength = 0;
    // Only the first pass is guarded. An SError from the second would leave the function uncaught,
    // so bytes the writer produced have to be readable.
    try {
        first = ReadThenWrite(data, u32(size), &firstLength);
    } catch (const SError& e) {
        if (e.code != 0x1000a && e.code != 0x10008) __builtin_trap();
        return 0;
    }
    u32 secondLength = 0;
    UMemory::Owned<u8> second = ReadThenWrite(first.get(), firstLength, &secondLength);
    // Lengths are compared first, so memcmp runs only when both blocks hold firstLength bytes.
    if (secondLength != firstLength || std::memcmp(first.get(), second.get(), firstLength) != 0) __builtin_trap();
    return 0;
}
