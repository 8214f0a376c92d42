/*
 * Turns a process list from the server into owned SProcessRow records and decides how they are
 * shown. ReadProcessList frees the old rows, reads the new ones while noting which values occur,
 * picks the bar mode and the visible columns from that, and ends in RefillProcessRows, which
 * filters and sorts. The list model holds only borrowed pointers to rows owned by
 * SProcessList::rows, so shown rows must leave the model before their records are freed. The
 * remaining functions format cells, measure memory bars and pack the action request.
 */
#include "client/admin/ProcessListRecords.h"

#include <algorithm>
#include <cstring>

#include "client/core/RecordLists.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"

namespace {

constexpr u32 kTag = ModuleTag("PLR");

// What the filter and the comparisons share.
struct SProcessView {
    const SProcessList* processes;
    const u8* find;
    u32 findLength;
};

// Gives the padded record length: 74 becomes 76, and 76 stays 76.
u32 RoundUp4(u32 n) { return (n + 3u) & ~3u; }
const SProcessRow* Row(uptr word) { return reinterpret_cast<const SProcessRow*>(word); }
// Ascending order. The comparisons that want the largest value on top pass b before a.
template <class T>
int Order(T a, T b) { return a < b ? -1 : a > b ? 1 : 0; }
int CompareNames(const SProcessRow* a, const SProcessRow* b) {
    return UText::Compare(a->name.text, a->name.len, b->name.text, b->name.len, 0);
}
int ThenName(int c, const SProcessRow* a, const SProcessRow* b) { return c ? c : CompareNames(a, b); }
// An unknown CPU time counts below every known one.
i64 CpuRank(u32 seconds) { return seconds == kUnknownCpuTime ? -1 : i64(seconds); }

// Memory used as thousandths of the bar's maximum.
u64 BarPermille(const SProcessList* processes, const SProcessRow* row) {
    u64 value = 0, maximum = 0;
    GetProcessMemoryBar(processes, row, &value, &maximum);
    if (maximum == 0) return 0;
    return u64(std::min<unsigned __int128>((unsigned __int128)value * 1000u / maximum, ~u64(0)));
}

// Processes of one user stay together, the earliest launch first.
int CompareUser(void*, uptr a, uptr b) {
    const int c = UText::Compare(Row(a)->user.text, Row(a)->user.len, Row(b)->user.text, Row(b)->user.len, 0);
    return c ? c : Order(Row(a)->launchTime, Row(b)->launchTime);
}
int CompareName(void*, uptr a, uptr b) { return CompareNames(Row(a), Row(b)); }
// Busiest first; equal percentages are split by CPU time and then by name.
int CompareCpu(void*, uptr a, uptr b) {
    int c = Order(Row(b)->cpuPercent, Row(a)->cpuPercent);
    if (!c) c = Order(CpuRank(Row(b)->cpuTime), CpuRank(Row(a)->cpuTime));
    return ThenName(c, Row(a), Row(b));
}
int CompareCpuTime(void*, uptr a, uptr b) {
    return ThenName(Order(CpuRank(Row(b)->cpuTime), CpuRank(Row(a)->cpuTime)), Row(a), Row(b));
}
int CompareUsed(void*, uptr a, uptr b) { return ThenName(Order(Row(b)->memoryUsed, Row(a)->memoryUsed), Row(a), Row(b)); }
int CompareLimit(void*, uptr a, uptr b) {
    return ThenName(Order(Row(b)->memoryLimit, Row(a)->memoryLimit), Row(a), Row(b));
}
// Sorts by what the bars show, so the order depends on the list's bar mode as well as on the rows.
// Outside percent mode, equal permille values are split by the bytes used, which also orders rows
// whose bars have no maximum.
int CompareMemory(void* context, uptr a, uptr b) {
    const SProcessList* processes = static_cast<const SProcessView*>(context)->processes;
    int c;
    if (processes->barMode == kBarsPercent) {
        c = Order(Row(b)->memoryPercent, Row(a)->memoryPercent);
    } else {
        c = Order(BarPermille(processes, Row(b)), BarPermille(processes, Row(a)));
        if (!c) c = Order(Row(b)->memoryUsed, Row(a)->memoryUsed);
    }
    return ThenName(c, Row(a), Row(b));
}
int CompareLaunch(void*, uptr a, uptr b) { return Order(Row(a)->launchTime, Row(b)->launchTime); }

bool Holds(const SProcessView* view, const u8* text, u32 length) {
    return UText::Find(view->find, view->findLength, text, length, true) != nullptr;
}
// One match in the name, the user or the launch text keeps the row. RefillProcessRows installs
// this filter only when there is a find text.
bool KeepRow(void* context, uptr word) {
    const auto* view = static_cast<const SProcessView*>(context);
    const SProcessRow* row = Row(word);
    return Holds(view, row->name.text, row->name.len) || Holds(view, row->user.text, row->user.len) ||
           Holds(view, row->launchText.text, row->launchText.len);
}

// Titles, column specs and the kProcess... column numbers share one order; moving an entry in one
// of them means moving it in all three.
constexpr SPString kTitles[kProcessColumnCount] = {
    UString::Literal("User"),     UString::Literal("Name"),      UString::Literal("%CPU"),
    UString::Literal("CPU Time"), UString::Literal("Used Mem"),  UString::Literal("Mem Limit"),
    UString::Literal("Memory"),   UString::Literal("Launch Time"),
};

// A column's id is the address of its comparison function. RefillProcessRows casts the header's
// sort column id straight back and calls it, so each column needs a real WordCompare here.
template <UArray::WordCompare F>
constexpr uptr Id() { return reinterpret_cast<uptr>(F); }

const SColumnSpec kColumns[kProcessColumnCount] = {
    {&kTitles[0], 6, 120, 120, 70, 800, 0, 0, Id<CompareUser>()},
    {&kTitles[1], 6, 180, 180, 70, 2000, 0, 0, Id<CompareName>()},
    {&kTitles[2], -6, 60, 60, 20, 100, 0, 0, Id<CompareCpu>()},
    {&kTitles[3], -6, 88, 88, 30, 200, 0, 0, Id<CompareCpuTime>()},
    {&kTitles[4], -6, 88, 88, 88, 100, 0, 0, Id<CompareUsed>()},
    {&kTitles[5], -6, 88, 88, 88, 100, 0, 0, Id<CompareLimit>()},
    {&kTitles[6], 6, 150, 150, 80, 400, 0, 0, Id<CompareMemory>()},
    {&kTitles[7], 6, 230, 230, 120, 400, 0, ColumnFlag::InitialSort, Id<CompareLaunch>()},
};

template <u32 N>
void SetShort(SShortText<N>* out, const u8* text, u32 length) {
    out->len = u8(CutTextLength(text, length, N));
    if (out->len) std::memcpy(out->text, text, out->len);
}
template <u32 N>
void AppendShort(SShortText<N>* out, const char* text) {
    const u32 n = std::min<u32>(u32(std::strlen(text)), N - out->len);
    std::memcpy(out->text + out->len, text, n);
    out->len = u8(out->len + n);
}
template <u32 N>
void AppendByteSize(SShortText<N>* out, u64 count) {
    out->len = u8(out->len + UText::FormatByteSize(count, out->text + out->len, N - out->len));
}

// What the records of one list hold, for the columns and the bars.
struct SListTraits {
    bool anyLaunch = false, anyUsed = false, anyLimit = false, anyCpuTime = false, anyUser = false;
    bool cpuPercents = true, memoryPercents = true;   // every one at most 100
};

// Returns a new row that the caller owns, or null when the record does not fit in the remaining
// bytes; size is set on success only.
SProcessRow* ReadProcessRecord(const u8* data, u32 remaining, u32* size) {
    if (remaining < kProcessRecordHead) return nullptr;
    // The head check above makes bytes 56 to 59 readable. Text lengths of 3, 4, 7 and 0 give 60 +
    // 14 = 74, padded to 76. Four lengths of 255 give 1140, so the sum cannot overflow.
    const u32 need = RoundUp4(kProcessRecordHead + u32(data[56]) + data[57] + data[58] + data[59]);
    if (need > remaining) return nullptr;
    UWire::Reader in(data, need, kTag);
    UMemory::Owned<SProcessRow> row(static_cast<SProcessRow*>(UMemory::AllocClear(sizeof(SProcessRow))));
    SProcessRow* r = row.get();
    r->processId = in.U32();
    r->secondWord = in.U32();
    r->launchTime = in.U64();
    r->memoryUsed = in.U64();
    r->memoryLimit = in.U64();
    r->cpuTime = in.U32();
    in.Skip(4);
    r->cpuPercent = in.U8();
    r->memoryPercent = in.U8();
    in.Skip(14);
    // The lengths come in a different order from the texts: fourth, user, name, second here, but
    // name, second, user, fourth below.
    const u8 fourth = in.U8(), user = in.U8(), name = in.U8(), second = in.U8();
    // The reader moves on by the full length even where the stored text is cut, so the texts after
    // it are still found.
    SetShort(&r->name, in.Bytes(name), name);
    in.Skip(second);
    SetShort(&r->user, in.Bytes(user), user);
    in.Skip(fourth);
    AppendByteSize(&r->memoryUsedText, r->memoryUsed);
    AppendByteSize(&r->memoryLimitText, r->memoryLimit);
    r->launchText.len = u8(UTime::FormatTime(r->launchTime, r->launchText.text, 31, kProcessLaunchFlags));
    *size = need;
    return row.release();
}

void ShowColumnIf(SColumnHeader* header, u32 column, bool shown) {
    if (shown) UColumnHeader::ShowColumn(header, column, 0xFFFFFFFF);
    else UColumnHeader::HideColumn(header, column);
}

}  // namespace

const SColumnSpec* GetProcessColumns() { return kColumns; }

// Overwrites the record without freeing anything, so it is meant for one that holds no rows yet.
void InitProcessList(SProcessList* processes, SListModel* list) {
    *processes = {};
    processes->list = list;
}

void ClearProcessList(SProcessList* processes) {
    // The model's rows point at the records freed below, so they go first.
    if (processes->list) UListModel::DeleteRows(processes->list, 0, UListModel::GetRowCount(processes->list));
    for (u32 i = 0; i < processes->rows.count; ++i) {
        auto* row = reinterpret_cast<SProcessRow*>(processes->rows.data[i]);
        UMemory::Free(&row);
    }
    UArray::FreeWords(&processes->rows);
    processes->largestUsed = 0;
}

void ReadProcessList(SProcessList* processes, SColumnHeader* header, const u8* data, u32 length,
                     const u8* find, u32 findLength, SProcessListSummary* summary) {
    ClearProcessList(processes);
    *summary = {};
    // A missing or short head leaves the list cleared and summary->read false, with the columns
    // and bar mode as they were.
    if (!data || length < kProcessListHead) return;
    UWire::Reader head(data, kProcessListHead, kTag);
    summary->read = true;
    summary->memoryInUse = head.U64();
    summary->totalMemory = head.U64();
    head.Skip(12);
    summary->count = head.U32();
    // An unknown use of 0 drops the first part, giving "64.0M, 3 processes".
    if (summary->memoryInUse) {
        AppendByteSize(&summary->status, summary->memoryInUse);
        AppendShort(&summary->status, " / ");
    }
    AppendByteSize(&summary->status, summary->totalMemory);
    AppendShort(&summary->status, ", ");
    summary->status.len =
        u8(summary->status.len + UText::FormatUnsigned(summary->count, summary->status.text + summary->status.len,
                                                       63 - summary->status.len, 0));
    AppendShort(&summary->status, " processes");
    summary->empty = summary->count == 0;

    SListTraits traits;
    u32 offset = kProcessListHead;
    // The count is the server's claim, so the loop also ends at the first record that does not
    // fit. Rows read before it are kept, while the status text still shows the claimed count.
    for (u32 i = 0; i < summary->count; ++i) {
        u32 size = 0;
        SProcessRow* row = ReadProcessRecord(data + offset, length - offset, &size);
        if (!row) break;
        // Holds the row until the array has taken it over, so an exception from AppendWord would
        // not leak it.
        UMemory::Owned<SProcessRow> held(row);
        UArray::AppendWord(&processes->rows, reinterpret_cast<uptr>(row));
        held.release();
        offset += size;
        processes->largestUsed = std::max(processes->largestUsed, row->memoryUsed);
        traits.anyLaunch |= row->launchTime != 0;
        traits.anyUsed |= row->memoryUsed != 0;
        traits.anyLimit |= row->memoryLimit != 0;
        traits.anyCpuTime |= row->cpuTime != kUnknownCpuTime;
        traits.anyUser |= row->user.len != 0;
        traits.cpuPercents &= row->cpuPercent <= 100;
        traits.memoryPercents &= row->memoryPercent <= 100;
    }

    // With usage but no limits, bars are scaled to the largest process: 30 and 120 used fill a
    // quarter and the whole. Otherwise percentages are used if all are at most 100, and one value
    // such as 255 switches the whole list to used against limit.
    processes->barMode = traits.anyUsed && !traits.anyLimit ? kBarsOfLargest
                         : traits.memoryPercents            ? kBarsPercent
                                                            : kBarsOfLimit;
    ShowColumnIf(header, kProcessUser, traits.anyUser);
    ShowColumnIf(header, kProcessName, true);
    ShowColumnIf(header, kProcessCpu, traits.cpuPercents);
    ShowColumnIf(header, kProcessCpuTime, traits.anyCpuTime);
    ShowColumnIf(header, kProcessUsedMemory, traits.anyUsed);
    ShowColumnIf(header, kProcessMemoryLimit, traits.anyLimit);
    ShowColumnIf(header, kProcessMemory, traits.memoryPercents || traits.anyUsed);
    ShowColumnIf(header, kProcessLaunchTime, traits.anyLaunch);
    // Comes last because the Memory comparison reads barMode and largestUsed, both of which are
    // settled only now.
    RefillProcessRows(processes, header, find, findLength);
}

void RefillProcessRows(SProcessList* processes, SColumnHeader* header, const u8* find, u32 findLength) {
    SProcessView view{processes, find, find ? findLength : 0};
    const auto compare = reinterpret_cast<UArray::WordCompare>(UColumnHeader::GetSortColumnId(header));
    u32 count = 0;
    // Owns just the array of pointers; the records remain with processes->rows, including those
    // filtered out.
    UMemory::Owned<uptr> shown(
        UArray::FilterSortWords(&processes->rows, view.findLength ? KeepRow : nullptr, compare, &view, &count));
    UListModel::DeleteRows(processes->list, 0, UListModel::GetRowCount(processes->list));
    if (count)
        UListModel::InsertRows(processes->list, 0, reinterpret_cast<void* const*>(shown.get()), count,
                               kProcessRowHeight);
}

// Returns the number of bytes written, without a terminator; copied texts are cut to size.
u32 FormatProcessCell(const SProcessRow* row, u32 column, u8* out, u32 size) {
    auto copy = [&](const u8* text, u32 length) {
        const u32 n = std::min(length, size);
        if (n) std::memcpy(out, text, n);
        return n;
    };
    switch (column) {
    case kProcessUser: return copy(row->user.text, row->user.len);
    case kProcessName: return copy(row->name.text, row->name.len);
    case kProcessCpu: return UText::FormatUnsigned(row->cpuPercent, out, size, 0);
    case kProcessCpuTime:
        if (row->cpuTime == kUnknownCpuTime) return copy(reinterpret_cast<const u8*>("-"), 1);
        return UTime::FormatDuration(row->cpuTime, out, size);
    case kProcessUsedMemory: return copy(row->memoryUsedText.text, row->memoryUsedText.len);
    case kProcessMemoryLimit: return copy(row->memoryLimitText.text, row->memoryLimitText.len);
    case kProcessLaunchTime: return copy(row->launchText.text, row->launchText.len);
    default: return 0;
    }
}

// The maximum can be 0, for a row without a limit or a list whose largest use is 0, so callers
// must not divide by it unchecked.
void GetProcessMemoryBar(const SProcessList* processes, const SProcessRow* row, u64* value, u64* maximum) {
    switch (processes->barMode) {
    case kBarsOfLargest:
        *value = row->memoryUsed;
        *maximum = processes->largestUsed;
        break;
    case kBarsPercent:
        *value = row->memoryPercent;
        *maximum = 100;
        break;
    default:
        *value = row->memoryUsed;
        *maximum = row->memoryLimit;
        break;
    }
}

// The 0 for an unknown command is what makes AskAction stop before it asks anything.
u32 GetProcessAction(u32 command) {
    switch (command) {
    case 983: return kProcessExit;
    case 984: return kProcessExitRestart;
    case 985: return kProcessTerminate;
    case 986: return kProcessTerminateRestart;
    default: return 0;
    }
}

const char* GetProcessActionName(u32 action) {
    switch (action) {
    case kProcessExit: return "Exit Process";
    case kProcessExitRestart: return "Exit & Restart Process";
    case kProcessTerminate: return "Terminate Process";
    case kProcessTerminateRestart: return "Terminate & Restart Process";
    default: return "";
    }
}

// The three words fill exactly kProcessActionSize bytes. The second word goes back as it was
// received.
u32 BuildProcessAction(u32 action, const SProcessRow* row, u8* out, u32 capacity) {
    UWire::Writer w(out, capacity, kTag);
    w.U32(action);
    w.U32(row->processId);
    w.U32(row->secondWord);
    return u32(w.Length());
}
