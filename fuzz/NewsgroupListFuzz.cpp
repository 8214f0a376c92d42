// "Newsgroup List" (606): the new groups whole, at most 1024, texts within their limits, each with an
// empty message list; or "Data is corrupt." with the previous groups kept.
#include "client/news/MessageStack.h"
#include "client/news/NewsRecords.h"
#include "core/UError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    SServerNews news = {};
    // One group, id 9, named "A".
    u8 one[4 + 28] = {0, 0, 0, 1};
    one[4 + 11] = 9;
    one[4 + 22] = 1;
    one[4 + 24] = 'A';
    const SRect bounds = {0, 0, 300, 200};
    SNewsgroupArray old = {};
    LoadNewsgroupList(&news, one, sizeof one, &bounds, 5, &old);
    SNewsgroupEntry* before = news.groups;
    try {
        LoadNewsgroupList(&news, data, u32(size), &bounds, 5, &old);
        if (old.entries != before || news.groupCount > kMaxNewsgroups) __builtin_trap();
        for (u32 i = 0; i < news.groupCount; ++i) {
            const SNewsgroupEntry& g = news.groups[i];
            if (g.kind != kNewsgroupKind || g.name.len > kNewsgroupNameMax ||
                g.description.len > kNewsgroupDescriptionMax || g.server != &news || !g.messages ||
                GetStackCount(g.messages) != 0)
                __builtin_trap();
        }
        FreeNewsgroups(&old);
    } catch (const SError& e) {
        if (e.code != 0x1000a || news.groups != before || news.groupCount != 1 || old.count != 0) __builtin_trap();
    }
    FreeServerNews(&news);
    return 0;
}
