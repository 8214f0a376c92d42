// "File/Folder Info" replies from any bytes: read whole or refused with 0x1000a, the record left
// as it was; what is read gives its texts within their limits.
#include "RecordFuzz.h"
#include "client/files/FileRequests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    SFileInfoReply r;
    if (!ReadsWholeOrNot([&](SFileInfoReply* out) { ReadFileInfo(data, u32(size), out); }, &r)) return 0;
    SPString text;
    FormatInfoSize(r.kind, r.itemCount, r.size, &text);
    FormatInfoTitle(r.kind, &r.name, &text);
    if (u32(r.name.len) + r.typeName.len + r.comment.len + 64 > size) __builtin_trap();
    return 0;
}
