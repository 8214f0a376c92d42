// "Account Class Info" (503): the record read whole or not at all, and written back within its size.
#include <cstring>

#include "client/admin/AccountRecords.h"
#include "core/UError.h"
#include "fuzz/RecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    SAccountClassRecord record;
    if (!ReadsWholeOrNot([&](SAccountClassRecord* r) { ParseAccountClassInfo(data, u32(size), r); }, &record))
        return 0;
    if (kClassRecordHeader + record.name.len + record.comments.len + record.modifiedBy.len > size) __builtin_trap();
    u8 out[kClassRecordMax];
    const u32 n = BuildAccountClassRecord(record, out, sizeof out);
    if (n < kClassRecordHeader || n > sizeof out || std::memcmp(out, data, 16) != 0) __builtin_trap();
    return 0;
}
