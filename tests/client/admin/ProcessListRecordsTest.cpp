/*
 * Builds process list replies byte by byte, reads them into a real column header and list, and
 * checks what a user would see. Reading a reply keeps the records, hides columns that have nothing
 * to show, chooses how the memory bars measure and writes the status line. Sorting and finding
 * then refill the rows from the kept records without a new reply. Most tests go through the
 * Processes fixture and identify rows by their process ids.
 */
#include "client/admin/ProcessListRecords.h"

#include <gtest/gtest.h>

#include "client/admin/AdminRecords.h"
#include "core/ClockFixture.h"
#include "ui/models/UColumnHeader.h"

namespace {

// 9 July 2004, 15:04:05 UTC, in milliseconds. 2208988800 is the number of seconds from 1900 to
// 1970, so times count from 1900.
constexpr STime kJuly9 = (1089385445ULL + 2208988800ULL) * 1000;

struct ProcessSpec {
    u32 pid = 1, word = 0xABCD;
    STime launch = kJuly9;
    u64 used = 0, limit = 0;
    u32 cpuTime = kUnknownCpuTime;
    u8 cpu = 0, mem = 0;
    std::string name = "proc", second = "2nd", user = "", fourth = "4";
};

// The fixed part is 60 bytes: 42 up to the two percentages, 14 zeros and four length bytes. The
// lengths go fourth, user, name, second, but the texts go name, second, user, fourth, so the two
// orders must not be mixed up.
std::vector<u8> ProcessRecord(const ProcessSpec& p) {
    Bytes r;
    r.U32(p.pid).U32(p.word).U64(p.launch).U64(p.used).U64(p.limit).U32(p.cpuTime).Zeros(4).U8(p.cpu).U8(p.mem);
    r.Zeros(14).U8(u32(p.fourth.size())).U8(u32(p.user.size())).U8(u32(p.name.size())).U8(u32(p.second.size()));
    return r.Text(p.name).Text(p.second).Text(p.user).Text(p.fourth).Pad4();
}

// The head is 32 bytes, with the count in its last four. 0xFFFFFFFF means the real number of
// records; another value lets a test send a count that does not match.
std::vector<u8> ProcessList(u64 inUse, u64 total, const std::vector<ProcessSpec>& specs, u32 count = 0xFFFFFFFF) {
    Bytes b;
    b.U64(inUse).U64(total).Zeros(12).U32(count == 0xFFFFFFFF ? u32(specs.size()) : count);
    for (const ProcessSpec& p : specs) b.Append(ProcessRecord(p));
    return b;
}

struct Processes : ListFixture {
    SProcessList processes;
    SProcessListSummary summary{};
    std::string find;
    // The base class makes the header and the list first, and the destructor below clears the
    // processes while both still exist.
    Processes() : ListFixture(GetProcessColumns(), kProcessColumnCount, kProcessRowHeight, nullptr) {
        InitProcessList(&processes, list);
    }
    ~Processes() { ClearProcessList(&processes); }
    void Read(const std::vector<u8>& b) {
        ReadProcessList(&processes, header, b.data(), u32(b.size()), reinterpret_cast<const u8*>(find.data()),
                        u32(find.size()), &summary);
    }
    const SProcessRow* At(u32 row) const { return Item<SProcessRow>(row); }
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (u32 place = 0; place < UColumnHeader::GetShownCount(header); ++place) out.push_back(S(*header->specs[header->order[place]].title));
        return out;
    }
    std::vector<u32> Pids() const {
        std::vector<u32> out;
        for (u32 r = 0; r < Rows(); ++r) out.push_back(At(r)->processId);
        return out;
    }
    // Refills with the current find text, so a test can change find and call this to filter again.
    void SortBy(u32 column) {
        UColumnHeader::SetSortColumn(header, column);
        RefillProcessRows(&processes, header, reinterpret_cast<const u8*>(find.data()), u32(find.size()));
    }
};

class ProcessTexts : public ClockTest {};

}  // namespace

TEST(ProcessList, ShowsOnlyTheColumnsTheServerFilled) {
    ProcessSpec bare;
    bare.used = 1000;
    ProcessSpec full = bare;
    full.user = "root";
    full.cpuTime = 5;
    full.limit = 4000;
    ProcessSpec hot = bare;
    hot.cpu = 101;
    // Launch time and used memory are 0 and the memory percentage is above 100, so those columns
    // go. A CPU percentage of 0 is still valid and keeps "%CPU".
    ProcessSpec noLaunch = bare;
    noLaunch.launch = 0;
    noLaunch.used = 0;
    noLaunch.mem = 200;
    struct Case {
        const char* what;
        std::vector<ProcessSpec> specs;
        std::vector<std::string> shown;
    } cases[] = {
        {"no users, CPU times or limits", {bare, bare}, {"Name", "%CPU", "Used Mem", "Memory", "Launch Time"}},
        {"every field", {full, bare}, {"User", "Name", "%CPU", "CPU Time", "Used Mem", "Mem Limit", "Memory", "Launch Time"}},
        {"a CPU percentage of 101", {bare, hot}, {"Name", "Used Mem", "Memory", "Launch Time"}},
        {"nothing but names", {noLaunch}, {"Name", "%CPU"}},
        {"every field again", {full}, {"User", "Name", "%CPU", "CPU Time", "Used Mem", "Mem Limit", "Memory", "Launch Time"}},
    };
    Processes p;   // one list through all of them: hidden columns come back at their own places
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.Read(ProcessList(0, 0, c.specs));
        EXPECT_EQ(p.Shown(), c.shown);
        EXPECT_EQ(p.Rows(), c.specs.size());
    }
}

TEST(ProcessList, HidingTheSortColumnLeavesNoneAndSaysNothing) {
    Processes p;
    u32 notices = 0;
    UColumnHeader::SetNotifyCallback(
        p.header, [](void* c, SViewMessage*) { ++*static_cast<u32*>(c); }, &notices);
    EXPECT_EQ(UColumnHeader::GetSortColumn(p.header), kProcessLaunchTime);
    ProcessSpec a, b;
    // No process has a launch time, so that column is hidden while the list is sorted by it. The
    // header must drop the sort without calling back, or the count of notices would rise.
    a.pid = 2;
    a.launch = 0;
    b.launch = 0;
    p.Read(ProcessList(0, 0, {a, b}));
    EXPECT_EQ(UColumnHeader::GetSortColumn(p.header), 0xFFFFFFFFu);
    EXPECT_EQ(notices, 0u);
    EXPECT_EQ(p.Pids(), (std::vector<u32>{2, 1}));   // unsorted: the server's order
}

TEST(ProcessList, ChoosesHowTheMemoryBarsMeasure) {
    ProcessSpec small, big;
    small.pid = 1;
    small.used = 100;
    big.pid = 2;
    big.used = 400;
    Processes p;
    // With no limits and memory percentages of 0, each bar is measured against the largest use,
    // 400.
    p.Read(ProcessList(0, 0, {small, big}));
    EXPECT_EQ(p.processes.barMode, kBarsOfLargest);
    u64 value = 0, maximum = 0;
    GetProcessMemoryBar(&p.processes, p.At(0), &value, &maximum);
    EXPECT_EQ(maximum, 400u);

    small.limit = 1000;
    small.mem = 10;
    big.mem = 40;
    p.Read(ProcessList(0, 0, {small, big}));
    EXPECT_EQ(p.processes.barMode, kBarsPercent);
    GetProcessMemoryBar(&p.processes, p.At(0), &value, &maximum);
    EXPECT_EQ(maximum, 100u);

    // 250 is not a percentage, so the bars change to each process's own limit: 400 of 800 is 500 ‰
    // and 100 of 1000 is 100 ‰.
    big.mem = 250;
    big.limit = 800;
    p.Read(ProcessList(0, 0, {small, big}));
    EXPECT_EQ(p.processes.barMode, kBarsOfLimit);
    p.SortBy(kProcessMemory);
    EXPECT_EQ(p.Pids(), (std::vector<u32>{2, 1}));   // 500 ‰ of its limit before 100 ‰
    GetProcessMemoryBar(&p.processes, p.At(0), &value, &maximum);
    EXPECT_EQ(value, 400u);
    EXPECT_EQ(maximum, 800u);
}

TEST(ProcessList, StatusLineAndEmptyLists) {
    Processes p;
    p.Read(ProcessList(12 * 1048576ULL, 64 * 1048576ULL, {ProcessSpec{}, ProcessSpec{}, ProcessSpec{}}));
    EXPECT_TRUE(p.summary.read);
    EXPECT_EQ(Str(p.summary.status.text, p.summary.status.len), "12.0M / 64.0M, 3 processes");
    EXPECT_FALSE(p.summary.empty);
    // With nothing reported in use, the status shows the total alone.
    p.Read(ProcessList(0, 2048, {}));
    EXPECT_EQ(Str(p.summary.status.text, p.summary.status.len), "2.0K, 0 processes");
    EXPECT_TRUE(p.summary.empty);
    EXPECT_EQ(p.Rows(), 0u);
    // Shorter than its head: nothing, not even a status.
    const std::vector<u8> b = ProcessList(1, 2, {ProcessSpec{}});
    // One byte less than the 32-byte head. The summary was true from the read before, so it must
    // be reset as well.
    p.Read(std::vector<u8>(b.begin(), b.begin() + 31));
    EXPECT_FALSE(p.summary.read);
    EXPECT_EQ(p.Rows(), 0u);
    // A count above the records, and a record cut short, end the list quietly.
    std::vector<u8> cut = ProcessList(0, 0, {ProcessSpec{}, ProcessSpec{}}, 9);
    cut.pop_back();
    p.Read(cut);
    EXPECT_EQ(p.Rows(), 1u);
}

TEST_F(ProcessTexts, FindKeepsRowsWhoseNameUserOrLaunchTextHoldIt) {
    // Launch texts depend on the time zone, so it is fixed before the list is read.
    SetZone("UTC0");
    ProcessSpec a, b, c;
    a.pid = 1;
    a.name = "Alpha";
    b.pid = 2;
    b.name = "beta";
    b.user = "ALFRED";
    b.launch = kJuly9 + 86400000;   // 10 Jul
    c.pid = 3;
    c.name = "gamma";
    Processes p;
    p.find = "al";
    p.Read(ProcessList(0, 0, {a, b, c}));
    EXPECT_EQ(p.Pids(), (std::vector<u32>{1, 2}));
    // The third process was filtered out before, but its record is kept: the empty find text
    // further down brings all three back.
    p.find = "10 jul";
    p.SortBy(kProcessLaunchTime);
    EXPECT_EQ(p.Pids(), (std::vector<u32>{2}));
    EXPECT_EQ(Str(p.At(0)->launchText.text, p.At(0)->launchText.len), "10 Jul 2004, 03:04:05 PM");
    p.find = "";
    p.SortBy(kProcessName);
    EXPECT_EQ(p.Pids(), (std::vector<u32>{1, 2, 3}));
}

TEST(ProcessList, ColumnsSortByTheirOrders) {
    std::vector<ProcessSpec> specs(4);
    const char* names[] = {"d", "c", "b", "a"};
    const char* users[] = {"x", "y", "x", "w"};
    const u8 cpu[] = {10, 50, 10, 0};
    const u32 cpuTime[] = {5, 1, 7, kUnknownCpuTime};
    const u64 used[] = {100, 300, 300, 0}, limit[] = {0, 1000, 500, 9};
    for (u32 i = 0; i < 4; ++i) {
        specs[i].pid = i + 1;
        specs[i].name = names[i];
        specs[i].user = users[i];
        specs[i].cpu = cpu[i];
        specs[i].cpuTime = cpuTime[i];
        specs[i].used = used[i];
        specs[i].limit = limit[i];
        // Each later process started one second earlier, so launch order is the reverse of the ids
        // and also settles ties between users.
        specs[i].launch = kJuly9 - i * 1000;
    }
    Processes p;
    p.Read(ProcessList(0, 0, specs));
    EXPECT_EQ(p.Pids(), (std::vector<u32>{4, 3, 2, 1}));   // launch time, earlier first
    struct Case {
        u32 column;
        std::vector<u32> pids;
    } cases[] = {
        {kProcessUser, {4, 3, 1, 2}},          // w, x (earlier launch first), y
        {kProcessName, {4, 3, 2, 1}},
        {kProcessCpu, {2, 3, 1, 4}},           // 50, then 10 with more CPU time, then 0
        {kProcessCpuTime, {3, 1, 2, 4}},       // unknown last
        {kProcessUsedMemory, {3, 2, 1, 4}},    // ties by name
        {kProcessMemoryLimit, {2, 3, 4, 1}},
        {kProcessMemory, {4, 3, 2, 1}},        // percentages: all 0, so by name
        {kProcessLaunchTime, {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        p.SortBy(c.column);
        EXPECT_EQ(p.Pids(), c.pids);
    }
}

TEST(ProcessList, CellsAndActions) {
    ProcessSpec s;
    s.pid = 77;
    s.word = 0x01020304;
    s.cpu = 12;
    s.cpuTime = 3725;
    s.used = 1536;
    s.limit = 0;
    s.user = std::string(70, 'u');
    Processes p;
    p.Read(ProcessList(0, 0, {s}));
    // Formats one cell of the only row. 3725 seconds are 1 hour, 2 minutes and 5 seconds, and 1536
    // bytes are 1.5K; the 70-character user name comes back with 63.
    auto cell = [&](u32 column) {
        u8 out[64];
        return Str(out, FormatProcessCell(p.At(0), column, out, sizeof out));
    };
    EXPECT_EQ(cell(kProcessUser), std::string(63, 'u'));
    EXPECT_EQ(cell(kProcessName), "proc");
    EXPECT_EQ(cell(kProcessCpu), "12");
    EXPECT_EQ(cell(kProcessCpuTime), "1:02:05");
    EXPECT_EQ(cell(kProcessUsedMemory), "1.5K");
    EXPECT_EQ(cell(kProcessMemoryLimit), "0");
    EXPECT_EQ(cell(kProcessMemory), "");

    struct Case {
        u32 command, action;
        const char* name;
    } cases[] = {{983, 2, "Exit Process"}, {984, 6, "Exit & Restart Process"}, {985, 1, "Terminate Process"},
                 {986, 5, "Terminate & Restart Process"}, {982, 0, ""}};
    // 982 is no process command: it gives action 0, whose name is empty and not null.
    for (const Case& c : cases) {
        EXPECT_EQ(GetProcessAction(c.command), c.action);
        EXPECT_STREQ(GetProcessActionName(c.action), c.name);
    }
    u8 out[kProcessActionSize];
    EXPECT_EQ(BuildProcessAction(kProcessTerminate, p.At(0), out, sizeof out), 12u);
    // Three big-endian words: the action, 1 for terminate, then the process id 77, then the word
    // that came with the record, sent back unchanged.
    EXPECT_EQ(std::vector<u8>(out, out + 12), (std::vector<u8>{0, 0, 0, 1, 0, 0, 0, 77, 1, 2, 3, 4}));
}
