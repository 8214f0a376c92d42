// "News Messages" (608): only the reply's errors, never more messages than the reply holds, the
// blocks laid out one under the other, the count following the list.
#include "client/news/MessageStack.h"
#include "client/news/NewsRecords.h"
#include "core/UError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    SNewsgroupEntry group = {};
    group.kind = kNewsgroupKind;
    const SRect bounds = {0, 0, 200, 100};
    group.messages = CreateMessageStack(&bounds, 0, nullptr, nullptr);
    try {
        LoadNewsMessages(&group, data, u32(size));
    } catch (const SError& e) {
        if (e.code != 0x40074 && e.code != 0x1000a) __builtin_trap();
    }
    SMessageStack* list = group.messages;
    const u32 count = GetStackCount(list);
    if (count > (size > 16 ? (size - 16) / 32 : 0) || group.messageCount != count) __builtin_trap();
    i32 y = 0;
    for (u32 i = 0; i < count; ++i) {
        if (GetStackBlockTop(list, i) != y || list->entries[i].height < list->headerHeight) __builtin_trap();
        y += list->entries[i].height;
    }
    if (count && list->contentHeight != u32(y)) __builtin_trap();
    FreeMessageStack(&group.messages);
    return 0;
}
