// The user events at scale, each against a reference in the same run ("ratio" is the reference's
// time over ours: near 1, the events add little to what they stand on):
// - 100,000 users fed to a server record: a "User List" at the 1 MiB message cap, then "User
//   Joined" events until 100,000, against ParseUserRecord of the same bytes alone;
// - 10,000 "User Changed" and "User Departed" events on a server of 100,000 users against the same
//   burst on a server of 100 (a ratio near 1: a user is found by id, not by a walk).
// No display: the windows' hooks are left empty.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/UserEvents.h"
#include "client/core/Users.h"
#include "core/UList.h"

namespace {

constexpr u32 kUsers = 100000;
constexpr u32 kBurst = 10000;
constexpr u32 kMessageCap = 0x100000;

std::vector<u8> Record(u32 id, u8 flags = 0) {
    std::vector<u8> r(28, 0);
    r[0] = u8(id >> 24), r[1] = u8(id >> 16), r[2] = u8(id >> 8), r[3] = u8(id);
    r[17] = r[18] = r[19] = 0xE0;
    r[23] = flags;
    const std::string name = "User " + std::to_string(id);
    const std::string status = id % 5 ? "" : "away for a while";
    r[25] = u8(name.size());
    r[26] = u8(status.size());
    r.insert(r.end(), name.begin(), name.end());
    r.insert(r.end(), status.begin(), status.end());
    return r;
}

// A server record made by hand, in an application of its own.
struct Server {
    std::unique_ptr<SClientApp> app = std::make_unique<SClientApp>();
    std::unique_ptr<SServerConn> server = std::make_unique<SServerConn>();
    Server() {
        app->connections.linkOffset = u32(offsetof(SConnRecord, next));
        server->head.kind = ConnectionKind::Server;
        server->head.id = 1;
        server->head.app = app.get();
        UList::Append(&app->connections, &server->head);
    }
    ~Server() {
        ReleaseServerUsers(&server->users, nullptr);
        DisposeServerUsers(&server->users);
    }
};

// The list at the cap (records padded to 4) and the joins for the rest.
struct Feed {
    std::vector<u8> list;
    std::vector<std::vector<u8>> joins;
    Feed() {
        u32 id = 1;
        for (;; ++id) {
            std::vector<u8> r = Record(id);
            r.resize((r.size() + 3) & ~size_t(3), 0);
            if (list.size() + r.size() > kMessageCap) break;
            list.insert(list.end(), r.begin(), r.end());
        }
        for (; id <= kUsers; ++id) joins.push_back(Record(id));
    }
};

void BM_FeedingAHundredThousandUsers(benchmark::State& state) {
    static const Feed feed;
    BenchRatio::Measure(
        state,
        [&] {
            Server s;
            HandleUserList(s.app.get(), s.server.get(), 0, feed.list.data(), u32(feed.list.size()));
            for (const std::vector<u8>& j : feed.joins)
                HandleUserJoined(s.app.get(), s.server.get(), 0, j.data(), u32(j.size()));
            if (CountServerUsers(&s.server->users) != kUsers) state.SkipWithError("users missing");
        },
        [&] {
            SConnRecord connection = {};
            connection.kind = ConnectionKind::Server;
            SServerUsers users = {};
            ParseUserList(&connection, &users, feed.list.data(), u32(feed.list.size()));
            for (const std::vector<u8>& j : feed.joins)
                ParseUserRecord(&connection, &users, j.data(), u32(j.size()), nullptr);
            ReleaseServerUsers(&users, nullptr);
            DisposeServerUsers(&users);
        });
}

// A server of `size` users.
void Populate(Server& s, u32 size) {
    for (u32 id = 1; id <= size; ++id) {
        const std::vector<u8> r = Record(id);
        HandleUserJoined(s.app.get(), s.server.get(), 0, r.data(), u32(r.size()));
    }
}

// Changes, and departures with the user back at once, spread over the ids; the seconds taken.
double Burst(Server& s, u32 size) {
    std::vector<std::vector<u8>> records(kBurst);
    for (u32 i = 0; i < kBurst; ++i) records[i] = Record(1 + (i * 7919u) % size);
    const auto t0 = std::chrono::steady_clock::now();
    for (u32 i = 0; i < kBurst; ++i) {
        const std::vector<u8>& r = records[i];
        if (i % 2) {
            const u8 departed[8] = {r[0], r[1], r[2], r[3], 0, 0, 0, 0};
            HandleUserDeparted(s.app.get(), s.server.get(), 0, departed, sizeof departed);
            HandleUserJoined(s.app.get(), s.server.get(), 0, r.data(), u32(r.size()));
        } else {
            HandleUserChanged(s.app.get(), s.server.get(), 0, r.data(), u32(r.size()));
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ChangesAndDeparturesByServerSize(benchmark::State& state) {
    double ours = 0, reference = 0;
    for (auto _ : state) {
        Server large, small;
        Populate(large, kUsers);
        Populate(small, 100);
        ours += Burst(large, kUsers);
        reference += Burst(small, 100);
    }
    state.counters["ratio"] = ours > 0 ? reference / ours : 0;
}

BENCHMARK(BM_FeedingAHundredThousandUsers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChangesAndDeparturesByServerSize)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
