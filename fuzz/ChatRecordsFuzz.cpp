// The chat readers on any bytes, the first byte choosing: "Chat Window Info" (203) and "Create
// Private Chat (R)" (216) read whole or raise before anything changes, every text inside the data;
// the events (205, 206, 208, 210, 212, 221) answer false or point only inside; "Chat DCC
// Addresses" (223) walks forward inside the data and stops.
#include "RecordFuzz.h"
#include "client/chat/ChatProtocol.h"

namespace {

const u8* gBegin;
const u8* gEnd;
void Inside(const SChatText& t) {
    if (t.length && (t.text < gBegin || t.text + t.length > gEnd)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 17) return 0;
    const u8* p = data + 1;
    const u32 n = u32(size - 1);
    gBegin = p;
    gEnd = p + n;
    switch (data[0] % 8) {
    case 0:
    case 1: {
        SChatWindowInfo info;
        if (ReadsWholeOrNot([&](SChatWindowInfo* r) { ReadChatWindowInfo(p, n, data[0] % 8 == 1, r); }, &info)) {
            if (info.memberCount && (info.members < p || info.members + 4u * info.memberCount > gEnd)) __builtin_trap();
            for (const SChatText* t : {&info.name, &info.topic, &info.setter, &info.ircServer, &info.ircChannel}) Inside(*t);
            for (u32 i = 0; i < info.memberCount; ++i) (void)ChatMemberAt(&info, i);
        }
        break;
    }
    case 2: {
        SChatMemberEvent e;
        if (ReadChatMemberEvent(p, n, &e) != (n >= kChatEventMin)) __builtin_trap();
        break;
    }
    case 3: {
        SChatLine e;
        if (ReadChatLine(p, n, &e)) {
            if (n <= kChatEventMin || e.text.length != n - 12) __builtin_trap();
            Inside(e.text);
        }
        break;
    }
    case 4: {
        SChatTopicChange e;
        if (ReadChatTopicChange(p, n, &e)) Inside(e.topic), Inside(e.setter);
        break;
    }
    case 5: {
        SChatInvitationRecord e;
        if (ReadChatInvitation(p, n, &e)) Inside(e.message), Inside(e.name), Inside(e.topic);
        break;
    }
    case 6: {
        u32 chat = 0, by = 0;
        if (ReadChatDeleted(p, n, &chat, &by) != (n >= kChatDeletedMin)) __builtin_trap();
        break;
    }
    default: {
        u32 at = 0, records = 0;
        SChatDccAddress a;
        while (at < n) {
            const u32 next = ReadChatDccAddress(p, n, at, &a);
            if (!next) break;
            if (next <= at || next > n) __builtin_trap();
            Inside(a.address);
            at = next;
            ++records;
        }
        if (records > n / 16 + 1) __builtin_trap();   // a record takes 16 bytes at least
        break;
    }
    }
    return 0;
}
