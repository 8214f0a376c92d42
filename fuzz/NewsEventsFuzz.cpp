// "News Message" (610), "News Message Posted" (613) and "News Message Deleted" (614), the first byte
// choosing, on a server with two groups: ignored when short, else applied to the named group only.
#include "client/news/MessageStack.h"
#include "client/news/NewsRecords.h"
#include "core/UError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 17) return 0;
    SServerNews news = {};
    // Groups 1 and 2, without names.
    u8 two[4 + 2 * 24] = {0, 0, 0, 2};
    two[4 + 11] = 1;
    two[4 + 24 + 11] = 2;
    const SRect bounds = {0, 0, 300, 200};
    SNewsgroupArray old = {};
    LoadNewsgroupList(&news, two, sizeof two, &bounds, 5, &old);
    if (news.groupCount != 2) __builtin_trap();
    const u8* p = data + 1;
    const u32 n = u32(size - 1);
    SNewsEvent event;
    switch (data[0] % 3) {
    case 0: {
        SNewsgroupEntry* g = AddNewsMessage(&news, p, n);
        if (g && (GetStackCount(g->messages) != 1 || g->messageCount != 1)) __builtin_trap();
        if (!g && (GetStackCount(news.groups[0].messages) || GetStackCount(news.groups[1].messages))) __builtin_trap();
        if (g) RemoveStackMessage(g->messages, 0);
        break;
    }
    case 1:
        if (ReadNewsEvent(&news, p, n, &event)) {
            if (n < 12) __builtin_trap();
            ApplyNewsMessagePosted(&news, event);
            if (!news.unreadNews || (event.group && !event.group->unread)) __builtin_trap();
        } else if (n >= 12) {
            __builtin_trap();
        }
        break;
    default:
        if (ReadNewsEvent(&news, p, n, &event)) {
            ApplyNewsMessageDeleted(event);
            if (event.group && event.group->messageCount != event.count) __builtin_trap();
        }
        break;
    }
    FreeServerNews(&news);
    return 0;
}
