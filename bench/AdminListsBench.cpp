// The administration lists under a busy server: history events into a full list, and whole
// connection monitor and process list snapshots read and sorted.
// "ratio" is the baseline's time over ours. History: events at the "User Name" sort (a search and
// an oldest-row scan each) against the "Date/Time" sort (row 0, the last row dropped). Snapshots:
// std::sort of the same row pointers with the same comparison, the floor of any sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "client/admin/ConnectionMonitorRecords.h"
#include "client/admin/ProcessListRecords.h"
#include "client/admin/ServerHistoryRecords.h"
#include "core/UArray.h"
#include "core/UWire.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"

namespace {

// Builds wire records in memory, high byte first: each wider write splits into two narrower ones,
// so U32(0x01020304) appends 1, 2, 3, 4. U8 keeps just the low 8 bits of what it is given.
struct Out {
    std::vector<u8> b;
    void U8(u32 v) { b.push_back(u8(v)); }
    void U16(u32 v) { U8(v >> 8), U8(v); }
    void U32(u32 v) { U16(v >> 16), U16(v); }
    void U64(u64 v) { U32(u32(v >> 32)), U32(u32(v)); }
    void Text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
    void Zeros(size_t n) { b.insert(b.end(), n, 0); }
    // Pads to a multiple of 4 counted from the start of the buffer: size 6 gets 2 zeros, and the
    // outer remainder makes size 8 get none instead of 4. Records joined in one buffer therefore
    // need an aligned start.
    void Pad4() { Zeros((4 - b.size() % 4) % 4); }
};

// Spreads the names so that neighbouring rows don't arrive in name order: i = 1 gives user2919 and
// i = 2 gives user838. As 7919 and 5000 share no factor, i from 0 to 4999 gives each name once.
std::string Name(u32 i) { return "user" + std::to_string((i * 7919u) % 5000u); }

// Appends one record: 70 bytes of fixed fields, six length bytes, then the texts in the order of
// their lengths. The fixed part comes to 76 bytes, and the padding after the texts leaves the next
// record aligned.
void HistoryRecord(Out* o, STime date, u32 i) {
    o->U64(date), o->U32(188), o->Zeros(8 + 46), o->U16(0), o->U16(0);
    const std::string user = Name(i), login = "login" + std::to_string(i % 97), object = "file" + std::to_string(i) + ".bin";
    o->U8(0), o->U8(u32(user.size())), o->U8(u32(login.size())), o->U8(u32(object.size())), o->U8(0), o->U8(0);
    o->Text(user), o->Text(login), o->Text(object), o->Pad4();
}

// A list model with a column header over the given columns, as a window's column list holds them.
struct ColumnList {
    SListModel* list;
    SColumnHeader* header;
    ColumnList(const SColumnSpec* specs, u32 count) {
        const SRect bounds{0, 0, 800, 600};
        list = UListModel::New(&bounds, 0);
        header = UColumnHeader::New(nullptr, specs, count, nullptr, nullptr);
    }
    // Also runs for HistoryList, whose rows must still be in the model at this point so that its
    // dispose callback can deal with them.
    ~ColumnList() {
        UListModel::Dispose(&list);
        UColumnHeader::Dispose(&header);
    }
};

// Starts with kHistoryMaxRows rows, so the measured events meet a list that is already full.
struct HistoryList : ColumnList {
    explicit HistoryList(u32 sortColumn) : ColumnList(GetHistoryColumns(), kHistoryColumnCount) {
        // Set before the first row goes in. The callback is a free function without a context, so
        // it is still valid when the base destructor disposes of the list.
        UListModel::SetDisposeItemCallback(list, FreeHistoryListItem, nullptr);
        UColumnHeader::SetSortColumn(header, sortColumn);
        Out join;
        // The joined records follow 8 leading bytes, which also keep them on a 4-byte boundary.
        join.Zeros(8);
        for (u32 i = 0; i < kHistoryMaxRows; ++i) HistoryRecord(&join, 1000 + i, i);
        AddHistoryRecords(list, header, join.b.data(), u32(join.b.size()));
        SortHistoryList(list, header);
    }
};

void BM_HistoryEventsByUserNameVsDate(benchmark::State& state) {
    constexpr u32 kEvents = 10000;
    // The events are encoded beforehand so that building them stays out of the timing.
    std::vector<std::vector<u8>> events(kEvents);
    for (u32 i = 0; i < kEvents; ++i) {
        Out o;
        // Event dates start at 100000 while the joined rows start at 1000, and the numbering goes
        // on from the last joined row.
        HistoryRecord(&o, 100000 + i, kHistoryMaxRows + i);
        events[i] = o.b;
    }
    HistoryList byName(kHistoryUserName), byDate(kHistoryDate);
    // Both lists get the same events in the same order. They keep their contents between
    // iterations, so later iterations feed the same events again.
    auto feed = [&](HistoryList& h) {
        for (const auto& e : events) AddHistoryEvent(h.list, h.header, e.data(), u32(e.size()));
    };
    // The sort by user name takes the place of ours and the sort by date that of the reference, so
    // the ratio compares two paths of the same code.
    BenchRatio::Measure(state, [&] { feed(byName); }, [&] { feed(byDate); });
    state.counters["rows"] = UListModel::GetRowCount(byName.list);
}

// Builds records with 104 bytes before the texts: 96 of fields, four length bytes, two zeros and
// the 16-bit size of the block that ends the record.
std::vector<u8> MonitorSnapshot(u32 count) {
    Out o;
    for (u32 i = 0; i < count; ++i) {
        const u32 task = i % 4 == 0 ? 0 : i % 4 == 1 ? 412 : i % 4 == 2 ? 415 : 900;
        // The first two values number the records in groups of three, so each pair is unique: i =
        // 7 gives 2 and 1.
        o.U32(i / 3), o.U32(i % 3), o.U64(1000000 + i), o.U64(2000000 + i), o.U64(3000000), o.U64(i * 10ULL);
        o.U64(i * 20ULL + 1), o.U32(i * 13u), o.U32(i), o.U32(0), o.U32(task), o.Zeros(32);
        const std::string user = Name(i), login = "l" + std::to_string(i), klass = "Users", address = "127.0.0.1:40000";
        const std::string file = "file" + std::to_string(i);
        o.U8(u32(user.size())), o.U8(u32(login.size())), o.U8(u32(klass.size())), o.U8(u32(address.size()));
        // The size covers the closing block: two 16-bit values, one length byte and the file name.
        // "file0" makes 5 + 5 = 10.
        o.U8(0), o.U8(0), o.U16(u32(5 + file.size()));
        o.Text(user), o.Text(login), o.Text(klass), o.Text(address);
        o.U16(1), o.U16(0), o.U8(u32(file.size())), o.Text(file), o.Pad4();
    }
    return o.b;
}

void BM_MonitorSnapshotVsStdSort(benchmark::State& state) {
    const std::vector<u8> snapshot = MonitorSnapshot(10000);
    ColumnList lists(GetMonitorColumns(), kMonitorColumnCount);
    SListModel* list = lists.list;
    SColumnHeader* header = lists.header;
    SMonitorRows rows;
    InitMonitorRows(&rows, list);
    // A first read fills the list before timing, so the measured reads replace an existing
    // snapshot.
    ReadMonitorSnapshot(&rows, header, snapshot.data(), u32(snapshot.size()));
    // The id of the sort column is itself the comparison function's address, so the reference
    // sorts by the same rule as the list.
    const auto compare = reinterpret_cast<UArray::WordCompare>(UColumnHeader::GetSortColumnId(header));
    u32 count = 0;
    void* const* items = UListModel::GetItems(list, &count);
    std::vector<uptr> pointers(reinterpret_cast<const uptr*>(items), reinterpret_cast<const uptr*>(items) + count);
    std::vector<uptr> scratch;
    BenchRatio::Measure(
        state, [&] { ReadMonitorSnapshot(&rows, header, snapshot.data(), u32(snapshot.size())); },
        [&] {
            // The rows the snapshot just made, reversed so that the sort has work to do.
            items = UListModel::GetItems(list, &count);
            scratch.assign(reinterpret_cast<const uptr*>(items), reinterpret_cast<const uptr*>(items) + count);
            std::reverse(scratch.begin(), scratch.end());
            // The comparison returns a signed result as in strcmp; std::sort needs a plain "comes
            // before", hence the test below 0.
            std::sort(scratch.begin(), scratch.end(), [&](uptr a, uptr b) { return compare(nullptr, a, b) < 0; });
            benchmark::DoNotOptimize(scratch.data());
        });
    state.counters["rows"] = UListModel::GetRowCount(list);
    // Must come before lists goes out of scope, as rows was set up on its list.
    DisposeMonitorRows(&rows);
}

std::vector<u8> ProcessSnapshot(u32 count) {
    Out o;
    // A 32-byte head whose last field is the number of records.
    o.U64(1ULL << 30), o.U64(4ULL << 30), o.Zeros(12), o.U32(count);
    for (u32 i = 0; i < count; ++i) {
        // The remainder scatters the large value, so it doesn't rise with i: i = 1 adds 7,919,000
        // to the base. The last value repeats every 500 records, which gives a sort on it many
        // ties.
        o.U32(i + 1), o.U32(0), o.U64(3000000000000ULL + (i * 7919ULL) % 100000 * 1000), o.U64((i % 500) * 4096ULL);
        o.U64(0), o.U32(i % 1000), o.Zeros(4), o.U8(i % 100), o.U8(i % 50), o.Zeros(14);
        // With 5,000 records and a modulus of 4999, the first and the last are both "process-0",
        // so even the names hold a tie.
        const std::string name = "process-" + std::to_string((i * 31u) % 4999u), user = Name(i);
        o.U8(0), o.U8(u32(user.size())), o.U8(u32(name.size())), o.U8(0);
        o.Text(name), o.Text(user), o.Pad4();
    }
    return o.b;
}

void BM_ProcessListVsStdSort(benchmark::State& state) {
    const std::vector<u8> snapshot = ProcessSnapshot(5000);
    ColumnList lists(GetProcessColumns(), kProcessColumnCount);
    SListModel* list = lists.list;
    SColumnHeader* header = lists.header;
    SProcessList processes;
    InitProcessList(&processes, list);
    SProcessListSummary summary;
    ReadProcessList(&processes, header, snapshot.data(), u32(snapshot.size()), nullptr, 0, &summary);
    const auto compare = reinterpret_cast<UArray::WordCompare>(UColumnHeader::GetSortColumnId(header));
    std::vector<uptr> scratch;
    BenchRatio::Measure(
        state, [&] { ReadProcessList(&processes, header, snapshot.data(), u32(snapshot.size()), nullptr, 0, &summary); },
        [&] {
            // Sorts a copy, so the order of the list's own rows is left alone. The copy is taken
            // anew because the preceding read may have rebuilt them.
            scratch.assign(processes.rows.data, processes.rows.data + processes.rows.count);
            std::sort(scratch.begin(), scratch.end(), [&](uptr a, uptr b) { return compare(nullptr, a, b) < 0; });
            benchmark::DoNotOptimize(scratch.data());
        });
    state.counters["rows"] = UListModel::GetRowCount(list);
    ClearProcessList(&processes);
}

}  // namespace

BENCHMARK(BM_HistoryEventsByUserNameVsDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonitorSnapshotVsStdSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessListVsStdSort)->Unit(benchmark::kMillisecond);
