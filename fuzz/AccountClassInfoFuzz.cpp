// "Account Class Info" (503): the record read whole or not at all, and written back within its size.
#include <cstring>

#include "client/admin/AccountRecords.h"
#include "core/UError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    SAccountClassRecord record;
    std::memset(&record, 0xA5, sizeof record);
    const SAccountClassRecord before = record;
    try {
        ParseAccountClassInfo(data, u32(size), &record);
    } catch (const SError& e) {
        if ((e.code != 0x40074 && e.code != 0x1000a) || std::memcmp(&record, &before, sizeof record) != 0)
            __builtin_trap();
        return 0;
    }
    if (kClassRecordHeader + record.name.len + record.comments.len + record.modifiedBy.len > size) __builtin_trap();
    u8 out[kClassRecordMax];
    const u32 n = BuildAccountClassRecord(record, out, sizeof out);
    if (n < kClassRecordHeader || n > sizeof out || std::memcmp(out, data, 16) != 0) __builtin_trap();
    return 0;
}
