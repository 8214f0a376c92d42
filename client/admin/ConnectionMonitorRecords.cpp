/*
 * Turns the server's connection snapshots into list rows and formats them for display.
 * ReadMonitorSnapshot empties the list, reuses one arena for the new rows, reads record after
 * record with ReadMonitorRecord, and then sorts and reselects. The rows and their texts live in
 * that arena, so a row pointer is good only until the next snapshot or DisposeMonitorRows. The
 * sort order comes from the column header, whose column ids are the addresses of the compare
 * functions here. The Format functions only read the rows and counts.
 */
#include "client/admin/ConnectionMonitorRecords.h"

#include <algorithm>
#include <cstring>

#include "client/core/TransactionNames.h"
#include "core/UArray.h"
#include "core/UFlatStrings.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"

namespace {

constexpr u32 kTag = ModuleTag("CMR");
constexpr u32 kArenaSlack = 2048;
constexpr u32 kStateVisible = 0x8;
constexpr u32 kStateHidden = 0x1;

// Rounds up to the next multiple of 4: 137 becomes 140, and 140 stays 140.
u32 RoundUp4(u32 n) { return (n + 3u) & ~3u; }
const SMonitorRow* Row(uptr word) { return reinterpret_cast<const SMonitorRow*>(word); }

int Order(u64 a, u64 b) { return a < b ? -1 : a > b ? 1 : 0; }
// Breaks ties by login time, earliest first, so that rows with equal values keep a steady order
// from one snapshot to the next.
int ThenLogin(int c, const SMonitorRow* a, const SMonitorRow* b) { return c ? c : Order(a->loginTime, b->loginTime); }
int CompareTexts(const STextField& a, const STextField& b) { return UText::Compare(a.text, a.length, b.text, b.length, 0); }
// Connections without a task rank as 10000, which puts them after the task numbers named in the
// header, such as 412 and 900.
u32 TaskRank(u32 task) { return task == kTaskNone ? 10000 : task; }

int CompareUserName(void*, uptr a, uptr b) { return ThenLogin(CompareTexts(Row(a)->userName, Row(b)->userName), Row(a), Row(b)); }
int CompareTask(void*, uptr a, uptr b) { return ThenLogin(Order(TaskRank(Row(a)->task), TaskRank(Row(b)->task)), Row(a), Row(b)); }
int CompareFileName(void*, uptr a, uptr b) { return ThenLogin(CompareTexts(Row(a)->fileName, Row(b)->fileName), Row(a), Row(b)); }
// The arguments are swapped to put the largest first. Progress, speed and time left do the same,
// while names, tasks and idle time run upwards.
int CompareSize(void*, uptr a, uptr b) { return ThenLogin(Order(Row(b)->total, Row(a)->total), Row(a), Row(b)); }
int CompareProgress(void*, uptr a, uptr b) {
    // Whole percentages tie easily, so the bytes done decide next: 1 of 3 and 33 of 100 are both
    // 33 percent, and the row with 33 bytes done comes first.
    int c = Order(GetMonitorPercent(Row(b)), GetMonitorPercent(Row(a)));
    if (!c) c = Order(Row(b)->done, Row(a)->done);
    return ThenLogin(c, Row(a), Row(b));
}
int CompareSpeed(void*, uptr a, uptr b) { return ThenLogin(Order(Row(b)->speed, Row(a)->speed), Row(a), Row(b)); }
// An unknown time left is the largest u32, so with the longest time first those rows lead the
// list.
int CompareTimeLeft(void*, uptr a, uptr b) { return ThenLogin(Order(Row(b)->timeLeft, Row(a)->timeLeft), Row(a), Row(b)); }
int CompareIdle(void*, uptr a, uptr b) { return ThenLogin(Order(Row(a)->idleSeconds, Row(b)->idleSeconds), Row(a), Row(b)); }

constexpr SPString kTitles[kMonitorColumnCount] = {
    UString::Literal("User Name"), UString::Literal("Task"),  UString::Literal("File Name"), UString::Literal("Size"),
    UString::Literal("Progress"),  UString::Literal("Speed"), UString::Literal("ETR"),       UString::Literal("Idle"),
};

template <UArray::WordCompare F>
constexpr uptr Id() { return reinterpret_cast<uptr>(F); }

// The entries must stand in the order of the column numbers, because the cells are formatted and
// drawn by that number. The last value of each is its compare function as a column id, which
// SortMonitorRows casts back. The task column is the one marked for the initial sort.
const SColumnSpec kColumns[kMonitorColumnCount] = {
    {&kTitles[0], 6, 100, 100, 100, 800, 0, 0, Id<CompareUserName>()},
    {&kTitles[1], 6, 100, 100, 50, 300, 0, ColumnFlag::InitialSort, Id<CompareTask>()},
    {&kTitles[2], 6, 150, 150, 100, 800, 0, 0, Id<CompareFileName>()},
    {&kTitles[3], 6, 80, 80, 50, 200, 0, 0, Id<CompareSize>()},
    {&kTitles[4], 6, 130, 130, 80, 800, 0, 0, Id<CompareProgress>()},
    {&kTitles[5], 6, 100, 100, 70, 200, 0, 0, Id<CompareSpeed>()},
    {&kTitles[6], 6, 120, 120, 50, 200, 0, 0, Id<CompareTimeLeft>()},
    {&kTitles[7], 6, 120, 120, 50, 200, 0, 0, Id<CompareIdle>()},
};

void Append(SPString* out, const char* text) { UString::AppendBytes(out, text, u32(std::strlen(text))); }
void Append(SPString* out, const STextField& text) { UString::AppendBytes(out, text.text, text.length); }
void AppendDuration(SPString* out, u32 seconds) { UString::AppendDuration(out, seconds, 0); }
void AppendTime(SPString* out, STime time) { UString::AppendTime(out, time, kMonitorTimeFlags); }

// "1 download (" or "n downloads (".
void AppendCount(SPString* out, u32 count, const char* one, const char* many) {
    // Only exactly 1 takes the singular text, which already contains its number; 0 is written as a
    // number with the plural text.
    if (count == 1) {
        Append(out, one);
        return;
    }
    UString::AppendUnsigned(out, count, 0);
    Append(out, many);
}

void AppendSpeed(SPString* out, const SMonitorRow* row) {
    UString::AppendByteSize(out, row->speed);
    Append(out, "/sec");
    if (row->speedLimit) {
        Append(out, " (Lmt ");
        UString::AppendByteSize(out, row->speedLimit);
        Append(out, ")");
    }
}

// Times count in milliseconds and the remainder is dropped: from 1000 to 4500 gives 3. An end at
// or before the start gives 0 instead of wrapping around, and a very long span stops at the
// largest u32.
u32 SecondsBetween(STime from, STime to) { return to > from ? u32(std::min<u64>((to - from) / 1000u, 0xFFFFFFFFu)) : 0; }

u32 CopyOut(const SPString& text, u8* out, u32 size) {
    // A text longer than the buffer is cut, and no terminating zero is written; the caller must
    // use the returned length.
    const u32 n = std::min<u32>(text.len, size);
    if (n) std::memcpy(out, text.text, n);
    return n;
}

}  // namespace

const SColumnSpec* GetMonitorColumns() { return kColumns; }

void InitMonitorRows(SMonitorRows* rows, SListModel* list) {
    *rows = {};
    rows->list = list;
}

void DisposeMonitorRows(SMonitorRows* rows) {
    // Without an arena no snapshot has been read, so there are no rows to delete. Otherwise they
    // must leave the list before the memory they lie in goes.
    if (rows->list && rows->arena) UListModel::DeleteRows(rows->list, 0, UListModel::GetRowCount(rows->list));
    UMemory::DisposeArena(&rows->arena);
}

SMonitorRow* ReadMonitorRecord(SMemArena* arena, const u8* data, u32 remaining, u32* size) {
    if (size) *size = 0;
    // Checked first because the fixed head is read without further tests; *size is already 0 here,
    // so a failed read never reports a length.
    if (!data || remaining < kMonitorRecordHead) return nullptr;
    UWire::Reader in(data, remaining, kTag);
    SMonitorRow r{};
    r.userId = in.U32();
    r.connectionId = in.U32();
    r.loginTime = in.U64();
    r.lastActivity = in.U64();
    r.serverTime = in.U64();
    r.done = in.U64();
    r.total = in.U64();
    r.speed = in.U32();
    r.timeLeft = in.U32();
    r.speedLimit = in.U32();
    r.task = in.U32();
    in.Skip(32);
    u8 lengths[6];
    in.Copy(lengths, 6);
    r.pathLength = in.U16();
    // The texts are counted before any is read. Lengths 5, 5, 4, 9, 0 and 0 with a path of 10 need
    // 104 + 33 = 137, padded to 140; with only 139 bytes remaining the record is refused, padding
    // included. The sum cannot overflow, as six u8 and one u16 length are small beside a u32.
    u32 need = kMonitorRecordHead + r.pathLength;
    for (u8 n : lengths) need += n;
    need = RoundUp4(need);
    if (need > remaining) return nullptr;
    r.idleSeconds = r.lastActivity ? SecondsBetween(r.lastActivity, r.serverTime) : 0;

    const u8* texts[4];
    for (u32 i = 0; i < 4; ++i) texts[i] = in.Bytes(lengths[i]);
    // The two texts that are not shown still take up space before the path, so they must be
    // stepped over.
    in.Skip(u32(lengths[4]) + lengths[5]);
    const u8* path = in.Bytes(r.pathLength);
    u8 fileName[255];
    const u32 fileNameLength =
        r.pathLength ? UFlatStrings::GetLastItem(path, r.pathLength, fileName, sizeof fileName, nullptr) : 0;

    const u32 textBytes = u32(lengths[0]) + lengths[1] + lengths[2] + lengths[3] + r.pathLength + fileNameLength;
    // Row and texts share one allocation: the texts follow the struct directly and put moves the
    // write position along. textBytes must therefore count exactly what is put below, with the
    // file name as a second copy beside the path. Copying also frees the row from the reply's
    // buffer.
    auto* row = static_cast<SMonitorRow*>(UMemory::AllocFromArena(arena, u32(sizeof(SMonitorRow)) + textBytes));
    u8* at = reinterpret_cast<u8*>(row + 1);
    auto put = [&at](STextField* field, const u8* text, u32 length) {
        if (length) std::memcpy(at, text, length);
        *field = {at, length};
        at += length;
    };
    put(&r.userName, texts[0], lengths[0]);
    put(&r.login, texts[1], lengths[1]);
    put(&r.accountClass, texts[2], lengths[2]);
    put(&r.address, texts[3], lengths[3]);
    STextField pathCopy;
    put(&pathCopy, path, r.pathLength);
    r.path = pathCopy.text;
    put(&r.fileName, fileName, fileNameLength);
    *row = r;
    if (size) *size = need;
    return row;
}

void ReadMonitorSnapshot(SMonitorRows* rows, SColumnHeader* header, const u8* data, u32 length) {
    SListModel* list = rows->list;
    bool reselect = false;
    u32 userId = 0, connectionId = 0;
    // The ids are copied out now, because the selected row's memory is reused below. Both are
    // needed to find it again, since one user can have several connections.
    if (const auto* selected = static_cast<const SMonitorRow*>(UListModel::GetFirstSelectedItem(list))) {
        reselect = true;
        userId = selected->userId;
        connectionId = selected->connectionId;
    }
    UListModel::DeleteRows(list, 0, UListModel::GetRowCount(list));
    if (rows->arena) {
        UMemory::ResetArena(rows->arena);
    } else {
        // The first snapshot sets the block size: its length plus 2048, with a ceiling of
        // 0x40000000. Later snapshots reset and reuse the same arena, even when they are longer.
        const u32 block = u32(std::min<u64>(u64(length) + kArenaSlack, 0x40000000u));
        rows->arena = UMemory::NewArena(block, block);
    }
    rows->downloads = rows->uploads = rows->users = rows->connections = 0;
    rows->downloadSpeed = rows->uploadSpeed = 0;

    SWordArray read{};
    UMemory::Guard freeWords([&] { UArray::FreeWords(&read); });
    u32 offset = 0;
    while (data && offset < length) {
        u32 used = 0;
        SMonitorRow* row = ReadMonitorRecord(rows->arena, data + offset, length - offset, &used);
        // A record that does not fit ends the reading, but the rows read before it are kept and
        // shown. A record that was read is at least 104 bytes long, so offset advances on each
        // pass.
        if (!row) break;
        offset += used;
        UArray::AppendWord(&read, reinterpret_cast<uptr>(row));
        ++rows->connections;
        // Each user has one main connection, with id 0, so counting those counts users while
        // connections counts every record.
        if (row->connectionId == 0) ++rows->users;
        if (row->task == kTaskDownload) {
            ++rows->downloads;
            rows->downloadSpeed += row->speed;
        } else if (row->task == kTaskUpload) {
            ++rows->uploads;
            rows->uploadSpeed += row->speed;
        }
    }
    if (read.count)
        UListModel::InsertRows(list, 0, reinterpret_cast<void* const*>(read.data), read.count, kMonitorRowHeight);
    // Sorted before the search below, because sorting changes the row numbers. If the formerly
    // selected connection has ended, no row is selected.
    SortMonitorRows(rows, header);
    if (!reselect) return;
    u32 count = 0;
    void* const* items = UListModel::GetItems(list, &count);
    for (u32 r = 0; r < count; ++r) {
        const auto* row = static_cast<const SMonitorRow*>(items[r]);
        if (row->userId == userId && row->connectionId == connectionId) {
            UListModel::SelectOnlyRow(list, r);
            break;
        }
    }
}

void SortMonitorRows(SMonitorRows* rows, SColumnHeader* header) {
    const auto compare = reinterpret_cast<UArray::WordCompare>(UColumnHeader::GetSortColumnId(header));
    // A sort column id of 0 gives no compare function, and the rows then stay in the order the
    // server sent.
    if (compare && UListModel::GetRowCount(rows->list) > 1) UListModel::SortItems(rows->list, compare, nullptr);
}

void FormatMonitorTotals(const SMonitorRows* rows, SPString* out) {
    out->len = 0;
    AppendCount(out, rows->downloads, "1 download (", " downloads (");
    UString::AppendByteSize(out, rows->downloadSpeed);
    Append(out, "/sec),  ");
    AppendCount(out, rows->uploads, "1 upload (", " uploads (");
    UString::AppendByteSize(out, rows->uploadSpeed);
    Append(out, "/sec),  ");
    AppendCount(out, rows->users, "1 user,  ", " users,  ");
    AppendCount(out, rows->connections, "1 connection", " connections");
}

u32 GetMonitorPercent(const SMonitorRow* row) {
    if (row->total == 0) return 0;
    // The product is taken in 128 bits because done * 100 can overflow a u64. The result is not
    // held to 100: 150 done of 100 gives 150. The cap only makes it fit the return type.
    return u32(std::min<unsigned __int128>((unsigned __int128)row->done * 100u / row->total, 0xFFFFFFFFu));
}

bool MonitorRowShowsTransfer(const SMonitorRow* row) { return row->task != kTaskNone && row->task != kTaskViewDisplay; }

u32 FormatMonitorCell(const SMonitorRow* row, u32 column, u8* out, u32 size) {
    SPString text{};
    const bool transfer = MonitorRowShowsTransfer(row);
    switch (column) {
    case kMonitorUserName: Append(&text, row->userName); break;
    case kMonitorTask:
        switch (row->task) {
        case kTaskNone: Append(&text, row->connectionId == 0 ? "Main" : "Idle"); break;
        case kTaskDownload: Append(&text, "Download"); break;
        case kTaskUpload: Append(&text, "Upload"); break;
        case kTaskViewDisplay: Append(&text, "View Display"); break;
        case kTaskFinishing: Append(&text, "Finishing"); break;
        default: Append(&text, "Unknown"); break;
        }
        break;
    case kMonitorFileName:
        if (row->fileName.length) Append(&text, row->fileName);
        else Append(&text, "-");
        break;
    case kMonitorSize:
        if (transfer) UString::AppendByteSize(&text, row->total);
        else Append(&text, "-");
        break;
    case kMonitorProgress:
        // A transfer leaves this text empty, because the window draws a progress bar in the cell
        // instead.
        if (!transfer) Append(&text, "-");
        break;
    case kMonitorSpeed:
        if (transfer) AppendSpeed(&text, row);
        else Append(&text, "-");
        break;
    case kMonitorTimeLeft:
        // An unknown time left has no duration to show either.
        if (transfer && row->timeLeft != kUnknownTimeLeft) AppendDuration(&text, row->timeLeft);
        else Append(&text, "-");
        break;
    case kMonitorIdle:
        // Tests the last activity and not idleSeconds, which is 0 both for a connection without
        // activity and for one active just now.
        if (row->lastActivity) AppendDuration(&text, row->idleSeconds);
        else Append(&text, "-");
        break;
    default: break;
    }
    return CopyOut(text, out, size);
}

void FormatMonitorDetails(const SMonitorRow* row, SMonitorDetails* out) {
    *out = {};
    SPString* all[] = {&out->user, &out->accountClass, &out->address, &out->loginTime,
                       &out->idleSince, &out->task, &out->status};
    if (!row) {
        // With no row every text gets a dash, and hasPath stays false from the reset above.
        for (SPString* s : all) Append(s, "-");
        return;
    }
    Append(&out->user, row->userName);
    Append(&out->user, " (");
    Append(&out->user, row->login);
    Append(&out->user, ")");
    Append(&out->accountClass, row->accountClass);
    Append(&out->address, row->address);

    AppendTime(&out->loginTime, row->loginTime);
    Append(&out->loginTime, " (");
    // Both times come from the server, so the duration does not depend on this machine's clock.
    AppendDuration(&out->loginTime, SecondsBetween(row->loginTime, row->serverTime));
    Append(&out->loginTime, ")");

    if (row->lastActivity) {
        AppendTime(&out->idleSince, row->lastActivity);
        Append(&out->idleSince, " (");
        AppendDuration(&out->idleSince, row->idleSeconds);
        Append(&out->idleSince, ")");
    } else {
        Append(&out->idleSince, "-");
    }

    if (row->task == kTaskNone) {
        Append(&out->task, row->connectionId == 0 ? "Main Connection" : "Idle");
    } else {
        const SPString name = TransactionName(row->task);
        UString::Append(&out->task, &name);
    }

    if (!MonitorRowShowsTransfer(row)) {
        Append(&out->status, "-");
    } else {
        AppendSpeed(&out->status, row);
        Append(&out->status, ", ");
        UString::AppendByteSize(&out->status, row->done);
        Append(&out->status, "/");
        UString::AppendByteSize(&out->status, row->total);
        if (row->timeLeft != kUnknownTimeLeft) {
            Append(&out->status, ", ");
            AppendDuration(&out->status, row->timeLeft);
        }
    }
    u32 valid = 0;
    // The path comes from the server as raw bytes, so it is validated as a flattened list before
    // the window builds menu items from it.
    out->hasPath = row->pathLength && UFlatStrings::Validate(row->path, row->pathLength, &valid);
}

bool ShouldRequestMonitorSnapshot(bool outstanding, u32 listState, bool collapsed, u64 queuedBytes) {
    return !outstanding && (listState & kStateVisible) && !(listState & kStateHidden) && !collapsed &&
           queuedBytes < kMonitorQueueLimit;
}
