/*
 * Builds connection records byte by byte, feeds them to the client's reader and checks the rows,
 * totals, cell texts and details that come out. MonitorSpec holds the values of one connection,
 * MonitorRecord turns them into bytes, and the Monitor fixture reads a series of them as a
 * snapshot into a real list. Each snapshot replaces the one before, so several tests read more
 * than once to see what carries over: the selection does, the sums do not. The server's time
 * travels inside each record, so idle times do not depend on the machine's clock.
 */
#include "client/admin/ConnectionMonitorRecords.h"

#include <gtest/gtest.h>

#include "client/admin/AdminRecords.h"
#include "core/ClockFixture.h"
#include "core/UMemory.h"
#include "ui/models/UColumnHeader.h"

namespace {

// Milliseconds since 1900: 2208988800 is the number of seconds from 1900 to the Unix epoch of
// 1970.
constexpr STime kNow = (1089385445ULL + 2208988800ULL) * 1000;   // Fri 2004-07-09 15:04:05 UTC

// The defaults describe a main connection: connection 0, no task, logged in an hour ago.
struct MonitorSpec {
    u32 user = 1, connection = 0;
    // The server time minus the last activity is 65000 ms, which the tests see as 65 idle seconds
    // or "1:05".
    STime login = kNow - 3600000, last = kNow - 65000, server = kNow;
    u64 done = 0, total = 0;
    u32 speed = 0, left = kUnknownTimeLeft, limit = 0, task = 0;
    std::string name = "Bob", login_ = "bob", klass = "Admin", address = "127.0.0.1:5000";
    std::vector<u8> path;
};

// The fixed part takes 104 bytes, followed by the texts in the order of their length bytes, the
// path and padding to a multiple of 4. With the defaults the texts add 28 bytes, so the record is
// 132 long and needs no padding.
std::vector<u8> MonitorRecord(const MonitorSpec& m) {
    Bytes r;
    r.U32(m.user).U32(m.connection).U64(m.login).U64(m.last).U64(m.server).U64(m.done).U64(m.total);
    r.U32(m.speed).U32(m.left).U32(m.limit).U32(m.task).Zeros(32);
    r.U8(u32(m.name.size())).U8(u32(m.login_.size())).U8(u32(m.klass.size())).U8(u32(m.address.size()));
    // 2 and 1 are the lengths of the texts "e5" and "f" written below; change them together.
    r.U8(2).U8(1).U16(u32(m.path.size()));
    r.Text(m.name).Text(m.login_).Text(m.klass).Text(m.address).Text("e5").Text("f");
    return r.Append(m.path).Pad4();
}

struct Monitor : ListFixture {
    SMonitorRows rows;
    Monitor() : ListFixture(GetMonitorColumns(), kMonitorColumnCount, kMonitorRowHeight, nullptr) {
        InitMonitorRows(&rows, list);
    }
    // Runs before the base class is destroyed, so the list that rows was set up on still exists.
    ~Monitor() { DisposeMonitorRows(&rows); }
    // cut drops bytes from the end of the last record and must not exceed the total size, or the
    // unsigned subtraction wraps.
    void Read(const std::vector<MonitorSpec>& specs, size_t cut = 0) {
        Bytes b;
        for (const MonitorSpec& m : specs) b.Append(MonitorRecord(m));
        b.resize(b.size() - cut);
        ReadMonitorSnapshot(&rows, header, b.data(), b.size());
    }
    const SMonitorRow* At(u32 row) const { return Item<SMonitorRow>(row); }
    std::string Cell(u32 row, u32 column) const {
        u8 out[256];
        return Str(out, FormatMonitorCell(At(row), column, out, sizeof out));
    }
    std::string Totals() const {
        SPString t;
        FormatMonitorTotals(&rows, &t);
        return S(t);
    }
    std::vector<u32> Users() const {
        std::vector<u32> out;
        for (u32 r = 0; r < Rows(); ++r) out.push_back(At(r)->userId);
        return out;
    }
};

// Uses connection 1 so that the record is not taken for a user's main connection in the totals.
MonitorSpec Transfer(u32 user, u32 task, u64 done, u64 total, u32 speed) {
    MonitorSpec m;
    m.user = user;
    m.connection = 1;
    m.task = task;
    m.done = done;
    m.total = total;
    m.speed = speed;
    m.name = "U" + std::to_string(user);
    return m;
}

// The clock fixture is needed for SetZone; only the details show local times.
class MonitorTexts : public ClockTest {};

}  // namespace

TEST(ConnectionMonitor, ReadsARecordWithItsPathAndIdleTime) {
    MonitorSpec m;
    m.path = FlatList({"Files", "Music", "song.mp3"});
    const std::vector<u8> b = MonitorRecord(m);
    SMemArena* arena = UMemory::NewArena(0, 0);
    u32 size = 0;
    const SMonitorRow* row = ReadMonitorRecord(arena, b.data(), u32(b.size()), &size);
    ASSERT_TRUE(row);
    // The size includes the padding, because the snapshot reader has to step to the next record
    // with it.
    EXPECT_EQ(size, b.size());
    EXPECT_EQ(row->idleSeconds, 65u);
    EXPECT_EQ(Str(row->userName), "Bob");
    EXPECT_EQ(Str(row->login), "bob");
    EXPECT_EQ(Str(row->accountClass), "Admin");
    EXPECT_EQ(Str(row->address), "127.0.0.1:5000");
    // The file name is the last element of the path.
    EXPECT_EQ(Str(row->fileName), "song.mp3");
    EXPECT_EQ(std::vector<u8>(row->path, row->path + row->pathLength), m.path);

    // No last activity: idle 0; a clock behind the activity: idle 0.
    m.last = 0;
    auto c = MonitorRecord(m);
    EXPECT_EQ(ReadMonitorRecord(arena, c.data(), u32(c.size()), &size)->idleSeconds, 0u);
    // Activity 5 seconds ahead of the server's time must not wrap into a huge unsigned idle time.
    m.last = kNow + 5000;
    c = MonitorRecord(m);
    EXPECT_EQ(ReadMonitorRecord(arena, c.data(), u32(c.size()), &size)->idleSeconds, 0u);
    // One byte too few is refused, and so is 103, one less than the fixed part.
    EXPECT_EQ(ReadMonitorRecord(arena, c.data(), u32(c.size()) - 1, &size), nullptr);
    EXPECT_EQ(ReadMonitorRecord(arena, c.data(), 103, &size), nullptr);
    UMemory::DisposeArena(&arena);
}

TEST(ConnectionMonitor, CountsAndSumsEachSnapshot) {
    Monitor m;
    MonitorSpec one, two;
    two.user = 2;
    // Users are the records with connection 0 and no task, here two; the transfer counts as a
    // connection only. 1536 bytes per second print as 1.5K.
    m.Read({one, two, Transfer(1, kTaskDownload, 10, 100, 1536)});
    EXPECT_EQ(m.Totals(), "1 download (1.5K/sec),  0 uploads (0/sec),  2 users,  3 connections");
    m.Read({Transfer(1, kTaskUpload, 1, 2, 100), Transfer(1, kTaskUpload, 1, 2, 200), Transfer(3, kTaskDownload, 0, 0, 0),
            Transfer(3, kTaskDownload, 0, 0, 0)});
    EXPECT_EQ(m.Totals(), "2 downloads (0/sec),  2 uploads (300/sec),  0 users,  4 connections");
    MonitorSpec alone;
    m.Read({alone});
    EXPECT_EQ(m.Totals(), "0 downloads (0/sec),  0 uploads (0/sec),  1 user,  1 connection");
    // A cut record ends the snapshot.
    m.Read({one, two}, 1);
    // The first record, 132 bytes, is whole and stays; the second lacks its last byte and is
    // dropped.
    EXPECT_EQ(m.Rows(), 1u);
    m.Read({});
    EXPECT_EQ(m.Rows(), 0u);
}

TEST(ConnectionMonitor, ArenaIsReusedAcrossSnapshots) {
    Monitor m;
    std::vector<MonitorSpec> many(200, Transfer(1, kTaskDownload, 1, 2, 3));
    m.Read(many);
    u32 blocks = 0, again = 0;
    // Counted after the first read, when the memory for 200 rows is already in place; five more
    // snapshots of the same size must not add a block.
    UMemory::GetBlockCount(&blocks);
    for (int i = 0; i < 5; ++i) m.Read(many);
    UMemory::GetBlockCount(&again);
    EXPECT_EQ(again, blocks);
    EXPECT_EQ(m.Rows(), 200u);
}

TEST(ConnectionMonitor, TheSelectedConnectionStaysSelected) {
    Monitor m;
    MonitorSpec a, b, c;
    a.user = 1;
    b.user = 2;
    b.connection = 7;
    c.user = 3;
    m.Read({a, b, c});
    u32 row = 0;
    // All three records tie on task and login time, so the row is searched for instead of assumed.
    for (; row < m.Rows(); ++row)
        if (m.At(row)->userId == 2) break;
    UListModel::SelectOnlyRow(m.list, row);
    MonitorSpec b2 = b;
    // One millisecond earlier is enough, as login time breaks the tie. The selection must
    // therefore follow the user and connection ids and not the row number.
    b2.login = a.login - 1;   // now it sorts first
    m.Read({a, c, b2});
    const auto* selected = static_cast<const SMonitorRow*>(UListModel::GetFirstSelectedItem(m.list));
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->userId, 2u);
    EXPECT_EQ(selected->connectionId, 7u);
    EXPECT_EQ(UListModel::GetSelectedCount(m.list), 1u);
    // Gone from the snapshot: nothing is selected.
    m.Read({a, c});
    EXPECT_EQ(UListModel::GetSelectedCount(m.list), 0u);
}

TEST(ConnectionMonitor, ColumnsSortByTheirOrders) {
    Monitor m;
    std::vector<MonitorSpec> specs;
    auto add = [&](u32 user, const char* name, u32 task, u64 done, u64 total, u32 speed, u32 left, STime last,
                   const char* file) {
        MonitorSpec s;
        s.user = user;
        s.name = name;
        s.task = task;
        s.done = done;
        s.total = total;
        s.speed = speed;
        s.left = left;
        s.last = last;
        s.login = kNow - user * 1000;   // ties go to the earlier login: the higher user id here
        if (*file) s.path = FlatList({"dir", file});
        specs.push_back(s);
    };
    add(1, "carol", kTaskDownload, 50, 100, 300, 10, kNow - 1000, "b.txt");
    add(2, "alice", kTaskNone, 0, 0, 0, kUnknownTimeLeft, 0, "");
    add(3, "bob", kTaskUpload, 90, 1000, 100, 99, kNow - 5000, "a.txt");
    add(4, "bob", kTaskDownload, 10, 20, 300, 10, kNow - 1000, "c.txt");
    m.Read(specs);
    // Size, speed and time left run from high to low, with an unknown time on top; names and idle
    // time run from low to high. By speed, users 4 and 1 tie at 300, and 4 comes first with the
    // earlier login.
    struct Case {
        u32 column;
        std::vector<u32> users;
    } cases[] = {
        {kMonitorTask, {4, 1, 3, 2}},        // the initial sort: 412, 412, 415, then none (10000)
        {kMonitorUserName, {2, 4, 3, 1}},
        {kMonitorFileName, {2, 3, 1, 4}},    // empty first
        {kMonitorSize, {3, 1, 4, 2}},
        {kMonitorProgress, {1, 4, 3, 2}},    // 50 %, 50 % (fewer bytes), 9 %, 0
        {kMonitorSpeed, {4, 1, 3, 2}},
        {kMonitorTimeLeft, {2, 3, 4, 1}},
        {kMonitorIdle, {2, 4, 1, 3}},        // no activity counts as 0 idle seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        UColumnHeader::SetSortColumn(m.header, c.column);
        // Setting the column does not sort the rows by itself. Each case starts from the order the
        // last one left, so the ties have to be settled by the rules alone.
        SortMonitorRows(&m.rows, m.header);
        EXPECT_EQ(m.Users(), c.users);
    }
}

TEST(ConnectionMonitor, CellsShowDashesWhereAValueDoesNotApply) {
    Monitor m;
    MonitorSpec main, idle, view, unknown;
    idle.user = 2;
    idle.connection = 3;
    idle.last = 0;
    // Has sizes and a speed on purpose: a display view must show dashes in spite of them, while
    // the unknown task 999 below does show its own.
    view = Transfer(3, kTaskViewDisplay, 5, 10, 1000);
    unknown = Transfer(4, 999, 1, 2, 3);
    MonitorSpec limited = Transfer(5, kTaskDownload, 512, 2048, 2048);
    limited.limit = 4096;
    limited.left = 125;
    limited.path = FlatList({"f.bin"});
    m.Read({main, idle, view, unknown, limited});
    struct Case {
        u32 user;
        std::vector<std::string> cells;   // task, file, size, progress, speed, ETR, idle
    } cases[] = {
        {1, {"Main", "-", "-", "-", "-", "-", "1:05"}},
        {2, {"Idle", "-", "-", "-", "-", "-", "-"}},
        {3, {"View Display", "-", "-", "-", "-", "-", "1:05"}},
        {4, {"Unknown", "-", "2", "", "3/sec", "-", "1:05"}},
        {5, {"Download", "f.bin", "2.0K", "", "2.0K/sec (Lmt 4.0K)", "2:05", "1:05"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        u32 row = 0;
        while (m.At(row)->userId != c.user) ++row;
        // The cells start at the task column, which is column 1, hence col - 1. Progress gives an
        // empty text where it applies and a dash where it does not.
        for (u32 col = kMonitorTask; col <= kMonitorIdle; ++col) EXPECT_EQ(m.Cell(row, col), c.cells[col - 1]) << col;
    }
}

TEST_F(MonitorTexts, DetailsDescribeTheSelectedConnection) {
    // One hour ahead of UTC, as the sign in such a zone text is reversed. 15:04:05 UTC becomes
    // 16:04:05, so the login an hour earlier reads 03:04:05 PM and the activity 65 seconds earlier
    // 04:03:00 PM.
    SetZone("CET-1");
    Monitor m;
    MonitorSpec limited = Transfer(5, kTaskDownload, 512, 2048, 2048);
    limited.limit = 4096;
    limited.left = 125;
    limited.name = "Bob";
    limited.path = FlatList({"dir", "f.bin"});
    MonitorSpec main;
    main.name = "Ann";
    main.last = 0;
    main.path = {0, 1, 0};   // not a valid path
    m.Read({limited, main});
    // Sorted by name, Ann is row 0 and Bob row 1, which the checks below rely on.
    UColumnHeader::SetSortColumn(m.header, kMonitorUserName);
    SortMonitorRows(&m.rows, m.header);

    SMonitorDetails d;
    FormatMonitorDetails(m.At(1), &d);
    EXPECT_EQ(S(d.user), "Bob (bob)");
    EXPECT_EQ(S(d.accountClass), "Admin");
    EXPECT_EQ(S(d.address), "127.0.0.1:5000");
    EXPECT_EQ(S(d.loginTime), "04/07/09 03:04:05 PM (1:00:00)");
    EXPECT_EQ(S(d.idleSince), "04/07/09 04:03:00 PM (1:05)");
    EXPECT_EQ(S(d.task), "Download File");
    EXPECT_EQ(S(d.status), "2.0K/sec (Lmt 4.0K), 512/2.0K, 2:05");
    EXPECT_TRUE(d.hasPath);

    FormatMonitorDetails(m.At(0), &d);
    EXPECT_EQ(S(d.task), "Main Connection");
    EXPECT_EQ(S(d.idleSince), "-");
    EXPECT_EQ(S(d.status), "-");
    EXPECT_FALSE(d.hasPath);

    // d still holds Ann's texts, so this also shows that a null row overwrites every field.
    FormatMonitorDetails(nullptr, &d);
    for (const SPString* s : {&d.user, &d.accountClass, &d.address, &d.loginTime, &d.idleSince, &d.task, &d.status})
        EXPECT_EQ(S(*s), "-");
}

TEST(ConnectionMonitor, TicksOnlyWhenTheWindowCanShowTheAnswer) {
    // Each refusing case changes a single input of the first one. State 0x8 passes, but neither 0
    // nor 0x9 does, and the queue may hold up to 0x7FFFF: 524287 still sends, 524288 does not.
    struct Case {
        bool outstanding;
        u32 state;
        bool collapsed;
        u64 queued;
        bool send;
    } cases[] = {
        {false, 0x8, false, 0, true},
        {true, 0x8, false, 0, false},
        {false, 0x0, false, 0, false},
        {false, 0x9, false, 0, false},
        {false, 0x8, true, 0, false},
        {false, 0x8, false, 0x7FFFF, true},
        {false, 0x8, false, 0x80000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldRequestMonitorSnapshot(c.outstanding, c.state, c.collapsed, c.queued), c.send)
            << c.outstanding << " " << c.state << " " << c.collapsed << " " << c.queued;
}
