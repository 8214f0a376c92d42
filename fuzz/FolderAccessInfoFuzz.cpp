// "Folder Access Info" (1104): read whole or not at all; every rights word summarised, every menu
// choice applied, and the record written back padded within its size.
#include "client/admin/FolderAccessRecords.h"
#include "core/UError.h"
#include "fuzz/RecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    SFolderAccessRecord record;
    if (!ReadsWholeOrNot([&](SFolderAccessRecord* r) { ParseFolderAccessInfo(data, u32(size), r); }, &record)) return 0;
    for (SFolderAccessRights& rights : record.rights) {
        SPString summary;
        FormatFolderRights(rights, &summary);
        if (summary.len == 0 || summary.len > 40) __builtin_trap();
        const u32 value = rights.bytes[3] % 2 ? rights.bytes[2] % 32 : 98 + rights.bytes[2] % 8;
        ChooseFolderRight(&rights, value, GetCompleteFolderGroups(rights));
    }
    record.previousName = record.name;
    u8 out[kFolderRecordMax];
    const u32 n = BuildFolderAccessRecord(record, out, sizeof out);
    if (n % 4 || n < kFolderRecordHeader || n > sizeof out) __builtin_trap();
    return 0;
}
