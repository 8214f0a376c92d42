// Users at scale, each against the plain list work it stands on, in one run ("ratio" is the
// reference's time over ours: above 1, ours is faster; near 1, the users add little):
// - the users window showing a server of 100,000 users against UListModel::InsertRows of as many
//   rows;
// - purging 10,000 departed users of 100,000 (the array, its index and the shown list) against
//   deleting 10,000 rows of a plain list of 100,000.
// Needs DISPLAY.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "client/Features.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/UserLists.h"
#include "client/core/Users.h"
#include "client/core/UsersWindow.h"
#include "core/UList.h"
#include "core/UString.h"
#include "platform/UWindow.h"
#include "ui/UToolkitHooks.h"
#include "ui/models/UListModel.h"

namespace {

// Divided by the next constant this gives 10, the step that both the departed flag and the
// reference's deletions use. The division must come out even, or the two sides would remove a
// different number of rows than kDeparting says.
constexpr u32 kUsers = 100000;
constexpr u32 kDeparting = 10000;

// Both benchmarks share one application, since a set mainWindow tells that it was already built.
// The feature tables are filled before ConstructApp.
SClientApp* App() {
    static SClientApp app = {};
    if (!app.mainWindow) {
        UToolkitHooks::Install();
        if (!UWindow::IsStarted()) UWindow::Startup();
        AddFeatures();
        ConstructApp(&app);
    }
    return &app;
}

// The records keep a pointer to the connection, so it must outlive them.
void Fill(SConnRecord* connection, SServerUsers* users) {
    for (u32 i = 0; i < kUsers; ++i) {
        SUserRecord* u = NewUserRecord();
        u->userId = i + 1;
        u->connection = connection;
        // Names come out distinct but not in id order: 1000003 is prime and larger than kUsers.
        // Record 1 is "User 7919", and record 127 wraps from 1005713 to "User 5710". The largest
        // product, 99999 * 7919, still fits in 32 bits.
        const std::string name = "User " + std::to_string(i * 7919 % 1000003);
        UString::AppendBytes(&u->name, name.data(), u32(name.size()));
        // One user in five gets a status text, so the list holds both kinds of row.
        UString::FromCString(&u->status, i % 5 ? "" : "away for a while", 127);
        AddServerUser(users, u);
    }
}

SListModel* PlainList(const std::vector<void*>& items) {
    const SRect bounds = {0, 0, 400, 33};
    SListModel* m = UListModel::New(&bounds, 0x315);
    UListModel::InsertRows(m, 0, items.data(), u32(items.size()), 33);
    return m;
}

void BM_ShowingAHundredThousandUsers(benchmark::State& state) {
    const char* d = std::getenv("DISPLAY");
    // Checked before App(), which starts the window system.
    if (!d || !*d) return state.SkipWithError("no X display");
    SClientApp* app = App();
    SUsersWindow* w = UsersWindowOf(app);
    SConnRecord connection = {};
    connection.kind = ConnectionKind::Server;
    SServerUsers users = {};
    Fill(&connection, &users);
    std::vector<void*> items(kUsers);
    // Gathered up front, so that looking up users is no part of the reference's work.
    for (u32 i = 0; i < kUsers; ++i) items[i] = GetServerUser(&users, i);
    BenchRatio::Measure(
        state, [&] { FillUserListView(w->list, &users); },
        [&] {
            SListModel* m = PlainList(items);
            UListModel::Dispose(&m);
        });
    // The window is shared and outlives this function, while the users and their connection are
    // local. Its list is emptied before the records go.
    ClearUserListView(w->list);
    DisposeServerUsers(&users);
}

void BM_PurgingTenThousandOfAHundredThousand(benchmark::State& state) {
    const char* d = std::getenv("DISPLAY");
    if (!d || !*d) return state.SkipWithError("no X display");
    SClientApp* app = App();
    SUsersWindow* w = UsersWindowOf(app);
    SConnRecord connection = {};
    connection.kind = ConnectionKind::Server;
    using Clock = std::chrono::steady_clock;
    double ours = 0, reference = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SServerUsers users = {};
        Fill(&connection, &users);
        FillUserListView(w->list, &users);
        std::vector<void*> items(kUsers);
        for (u32 i = 0; i < kUsers; ++i) {
            items[i] = GetServerUser(&users, i);
            // Flags 3, 13, 23 and so on up to 99993: 10,000 users spread evenly through the array.
            GetServerUser(&users, i)->departed = i % (kUsers / kDeparting) == 3;
        }
        SListModel* plain = PlainList(items);
        state.ResumeTiming();
        auto t0 = Clock::now();
        // The list lets go of the departed rows while their records still exist; the purge then
        // removes the records.
        RemoveDepartedUsersFromListView(w->list);
        PurgeDepartedServerUsers(&users, nullptr, nullptr);
        auto t1 = Clock::now();
        // Runs from the last row down, so a deletion shifts no row still to be visited. The test
        // comes before the decrement takes effect, so the unsigned counter ends after row 0.
        for (u32 row = kUsers; row-- > 0;)
            if (row % (kUsers / kDeparting) == 3) UListModel::DeleteRows(plain, row, 1);
        auto t2 = Clock::now();
        // The benchmark's own timer spans both halves, so each is also timed by hand and summed
        // over the passes for the ratio.
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
        state.PauseTiming();
        UListModel::Dispose(&plain);
        ClearUserListView(w->list);
        DisposeServerUsers(&users);
        state.ResumeTiming();
    }
    state.counters["ratio"] = ours > 0 ? reference / ours : 0;
}

BENCHMARK(BM_ShowingAHundredThousandUsers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PurgingTenThousandOfAHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
