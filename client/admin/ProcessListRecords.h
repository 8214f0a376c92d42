#pragma once
// The process monitor's lists ("Process List": a 32-byte head, then records) and the rows, bars,
// columns and texts the monitor window shows of them; the action request ("Exit/Terminate
// Process").
//
// Head, big-endian: u64 memory in use, u64 total memory, 12 unread, u32 record count. Record: u32
// process id, u32 a second word (sent back in actions), u64 launch time (0 unknown), u64 memory used
// (0 unknown), u64 memory limit (0 none), u32 CPU seconds (0xFFFFFFFF unknown), 4 unread, u8 CPU
// percentage, u8 memory percentage, 14 unread, the lengths of a fourth text, the user name, the
// process name and a second text at 56..59; from 60 the name, the second text, the user name and the
// fourth text; the record padded to a multiple of 4.
#include "core/Types.h"
#include "core/UArray.h"
#include "core/UTime.h"

struct SColumnHeader;
struct SColumnSpec;
struct SListModel;

constexpr u32 kProcessListHead = 32;
constexpr u32 kProcessRecordHead = 60;
constexpr u32 kProcessRowHeight = 19;
constexpr u32 kProcessActionSize = 12;
constexpr u32 kUnknownCpuTime = 0xFFFFFFFF;
constexpr u32 kProcessLaunchFlags = 0x3020;   // local time, day, short month, year, seconds

// Columns, by number.
enum : u32 {
    kProcessUser, kProcessName, kProcessCpu, kProcessCpuTime, kProcessUsedMemory, kProcessMemoryLimit,
    kProcessMemory, kProcessLaunchTime, kProcessColumnCount
};

// Actions of "Exit/Terminate Process".
constexpr u32 kProcessExit = 2;
constexpr u32 kProcessExitRestart = 6;
constexpr u32 kProcessTerminate = 1;
constexpr u32 kProcessTerminateRestart = 5;

template <u32 N>
struct SShortText {
    u8 len;
    u8 text[N];
};

// One process; allocated zero-filled, owned by the list's item array.
struct SProcessRow {
    u32 processId;
    u32 secondWord;
    STime launchTime;
    u64 memoryUsed;
    u64 memoryLimit;
    u32 cpuTime;
    SShortText<255> name;
    SShortText<63> user;
    SShortText<15> memoryUsedText;
    SShortText<15> memoryLimitText;
    SShortText<31> launchText;   // "-" for an unknown launch time
    u8 cpuPercent;
    u8 memoryPercent;
};

// How the "Memory" bars measure each row.
enum : u8 { kBarsOfLimit, kBarsOfLargest, kBarsPercent };

struct SProcessList {
    SListModel* list;            // the rows shown (the filter's and the sort's); items not disposed
    SWordArray rows;             // every row, owned
    u64 largestUsed;
    u8 barMode;
};

// What a list told beside its rows: the memory bar and status line, and whether the User column
// says "(empty)".
struct SProcessListSummary {
    bool read;                   // the head was there
    u64 memoryInUse;
    u64 totalMemory;
    u32 count;
    SShortText<63> status;       // "12.0M / 64.0M, 3 processes"
    bool empty;
};

const SColumnSpec* GetProcessColumns();

void InitProcessList(SProcessList* processes, SListModel* list);
void ClearProcessList(SProcessList* processes);    // the shown rows, then every row freed

// A whole list replaces the rows: records read up to the count, the bar mode chosen, the columns
// shown or hidden by what the server sent, the rows filtered by the find text and sorted.
void ReadProcessList(SProcessList* processes, SColumnHeader* header, const u8* data, u32 length,
                     const u8* find, u32 findLength, SProcessListSummary* summary);
// The rows whose name, user or launch text holds the find text (ignoring case), sorted by the
// header's sort column, replace the shown rows.
void RefillProcessRows(SProcessList* processes, SColumnHeader* header, const u8* find, u32 findLength);

// A cell's text; the memory bar column has none.
u32 FormatProcessCell(const SProcessRow* row, u32 column, u8* out, u32 size);
// The memory bar of a row: its value and maximum in the list's bar mode.
void GetProcessMemoryBar(const SProcessList* processes, const SProcessRow* row, u64* value, u64* maximum);

// The action of a row menu command (983..986), 0 for any other; its menu text.
u32 GetProcessAction(u32 command);
const char* GetProcessActionName(u32 action);
// The 12-byte request: action, process id, second word.
u32 BuildProcessAction(u32 action, const SProcessRow* row, u8* out, u32 capacity);
