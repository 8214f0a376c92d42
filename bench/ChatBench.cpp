// Chat at scale, each against the plain work it stands on, in one run ("ratio" is the reference's
// time over ours: above 1, ours is faster):
// - appending lines to one chat log (1,000, 10,000 and 100,000 lines of 60 bytes, the 4 MiB trim
//   included at the largest) against appending the same bytes to a std::string; the cost per line
//   ("ns/line") should stay flat as the log grows;
// - a "Chat Window Info" of 5,000 members on a server of 100,000 users against the same ids looked
//   up in a std::unordered_map.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "client/Features.h"
#include "client/chat/ChatRecords.h"
#include "client/core/Connections.h"
#include "client/core/UserLists.h"
#include "client/core/Users.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "ui/UToolkitHooks.h"
#include "ui/view/UContainerView.h"

namespace {

constexpr u32 kServerUsers = 100000;
constexpr u32 kMembers = 5000;

void Install() {
    static bool done = false;
    if (done) return;
    UToolkitHooks::Install();
    done = true;
}

// One chat's panes in a container of their own, outside any window.
struct SBenchChat {
    SView* root = nullptr;
    SChatRecord chat = {};
    SBenchChat() {
        Install();
        const SRect r = {0, 0, 550, 298};
        root = &UContainerView::New(nullptr, &r, kViewOptVisible)->header;
        chat.kind = kChatRecordKind;
        BuildChatPanes(nullptr, root, &chat);
    }
    ~SBenchChat() { UView::DisposeView(&root); }
};

void BM_ChatLogAppend(benchmark::State& state) {
    const u32 lines = u32(state.range(0));
    const std::string line = "\n <Somebody> " + std::string(47, 'x');
    double ours = 0, reference = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        SBenchChat c;
        std::string plain;
        const auto t0 = Clock::now();
        for (u32 i = 0; i < lines; ++i)
            AddChatLogLine(&c.chat, reinterpret_cast<const u8*>(line.data()), u32(line.size()));
        const auto t1 = Clock::now();
        for (u32 i = 0; i < lines; ++i) plain.append(line);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(plain.data());
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = ours > 0 ? reference / ours : 0;
    state.counters["ns/line"] = ours * 1e9 / (double(lines) * double(state.iterations()));
}
BENCHMARK(BM_ChatLogAppend)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ChatWindowInfoMembers(benchmark::State& state) {
    Install();
    SServerConn* server = static_cast<SServerConn*>(UMemory::AllocClear(kConnectionRecordSize));
    server->head.kind = ConnectionKind::Server;
    std::unordered_map<u32, SUserRecord*> map;
    for (u32 i = 0; i < kServerUsers; ++i) {
        SUserRecord* u = NewUserRecord();
        u->userId = i + 1;
        u->connection = &server->head;
        const std::string name = "User " + std::to_string(i);
        UString::AppendBytes(&u->name, name.data(), u32(name.size()));
        AddServerUser(&server->users, u);
        map[u->userId] = u;
    }
    // 203: every 20th user a member.
    std::vector<u8> info(36 + 4 * kMembers + 11);
    UWire::PutU32(info.data() + 8, 1);
    UWire::PutU16(info.data() + 22, u16(kMembers));
    info[32] = 11;
    for (u32 m = 0; m < kMembers; ++m) UWire::PutU32(info.data() + 36 + 4 * m, 1 + m * 20);
    std::memcpy(info.data() + 36 + 4 * kMembers, "Public Chat", 11);
    SBenchChat c;
    c.chat.chatId = 1;
    c.chat.connection = server;
    server->chats.linkOffset = u32(offsetof(SChatRecord, next));
    UList::Append(&server->chats, &c.chat);
    u64 found = 0;
    BenchRatio::Measure(
        state, [&] { HandleChatWindowInfo(nullptr, server, 0, info.data(), u32(info.size())); },
        [&] {
            for (u32 m = 0; m < kMembers; ++m) found += map.count(UWire::GetU32(info.data() + 36 + 4 * m));
        });
    benchmark::DoNotOptimize(found);
    ClearUserListView(c.chat.userList);
    UList::Remove(&server->chats, &c.chat);
    DisposeServerUsers(&server->users);
    UMemory::Free(&server);
}
BENCHMARK(BM_ChatWindowInfoMembers)->Unit(benchmark::kMillisecond);

}  // namespace
