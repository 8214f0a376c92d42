// "Newsgroup Info" (603): the record read whole or not at all, and written back as the same header
// fields and texts.
#include <cstring>

#include "client/news/NewsRecords.h"
#include "core/UError.h"
#include "fuzz/RecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    SNewsgroupRecord record;
    if (!ReadsWholeOrNot([&](SNewsgroupRecord* r) { ReadNewsgroupInfo(data, u32(size), r); }, &record)) return 0;
    if (record.name.len > kNewsgroupNameMax || record.description.len > kNewsgroupDescriptionMax) __builtin_trap();
    u8 out[kNewsgroupRecordMax];
    const u32 n = BuildNewsgroupRecord(record, out, sizeof out);
    if (n != kNewsgroupRecordHeader + record.name.len + record.description.len) __builtin_trap();
    if (std::memcmp(out, data, 4) != 0 || std::memcmp(out + 24, data + 24, 8) != 0 ||
        std::memcmp(out + 50, data + 50, 2) != 0 || std::memcmp(out + 64, data + 64, record.name.len) != 0)
        __builtin_trap();
    return 0;
}
