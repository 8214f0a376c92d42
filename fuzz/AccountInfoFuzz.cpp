// "Account Info" (510): the record read whole or not at all, and written back within its size.
#include <cstring>

#include "client/admin/AccountRecords.h"
#include "core/UError.h"
#include "fuzz/RecordFuzz.h"

// Parses the input as one account record and, when that works, checks the text lengths against the
// input size, rebuilds the record and cleans its login.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    SAccountRecord record;
    if (!ReadsWholeOrNot([&](SAccountRecord* r) { ParseAccountInfo(data, u32(size), r); }, &record)) return 0;
    if (kAccountRecordHeader + record.login.len + record.name.len + record.comments.len + record.fourth.len > size)
        __builtin_trap();
    u8 out[kAccountRecordMax];
    const u32 n = BuildAccountRecord(record, out, sizeof out);
    // Only the first 32 bytes must come back as they were; the rest is held to its length alone.
    if (n < kAccountRecordHeader || n > sizeof out || std::memcmp(out, data, 32) != 0) __builtin_trap();
    u8 login[kAccountLoginMax];
    if (CleanAccountLogin(record.login.text, record.login.len, login) > kAccountLoginMax) __builtin_trap();
    return 0;
}
