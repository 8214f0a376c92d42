// "Extra Server Info" replies: any bytes parse or are ignored; the texts stay within their limits.
#include "client/admin/ServerControlRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SExtraServerInfo info;
    if (!ParseExtraServerInfo(data, u32(size), &info)) return 0;
    if (info.system < data || info.system + info.systemLength > data + size) __builtin_trap();
    SExtraServerInfoTexts texts;
    FormatExtraServerInfo(&info, &texts);
    return 0;
}
