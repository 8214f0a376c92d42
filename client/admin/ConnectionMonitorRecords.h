#pragma once
// The connection monitor's snapshots ("Connection Monitor Info": records back to back) and the rows,
// counts, totals and texts the monitor window shows of them.
//
// Record, big-endian: u32 user id, u32 connection id (0: the user's main connection), u64 login
// time, u64 last activity (0: none), u64 the server's time, u64 bytes done, u64 total bytes, u32
// speed, u32 seconds left (0xFFFFFFFF unknown), u32 speed limit (0 none), u32 task (a transaction
// number), 32 unread, lengths of user name, login, account class, address and two unread texts at
// 96..101, u16 path length at 102; the texts and the path (a flattened string list) from 104; the
// record padded to a multiple of 4.
#include "core/Types.h"
#include "core/UText.h"
#include "core/UTime.h"

struct SColumnHeader;
struct SColumnSpec;
struct SListModel;
struct SMemArena;

constexpr u32 kMonitorRecordHead = 104;
constexpr u32 kMonitorRowHeight = 18;
constexpr u32 kMonitorLayoutSize = 64;      // the saved column layout
constexpr u32 kMonitorTimeFlags = 0x3040;   // local time, year/month/day, seconds
constexpr u32 kUnknownTimeLeft = 0xFFFFFFFF;
constexpr u32 kMonitorQueueLimit = 0x80000; // bytes waiting on the server socket that hold a tick back

// Tasks.
constexpr u32 kTaskNone = 0;
constexpr u32 kTaskDownload = 412;
constexpr u32 kTaskUpload = 415;
constexpr u32 kTaskViewDisplay = 900;
constexpr u32 kTaskFinishing = 144;

// Columns, by number.
enum : u32 {
    kMonitorUserName, kMonitorTask, kMonitorFileName, kMonitorSize, kMonitorProgress, kMonitorSpeed,
    kMonitorTimeLeft, kMonitorIdle, kMonitorColumnCount
};

// One row, allocated with its texts from the list's arena.
struct SMonitorRow {
    u32 userId;
    u32 connectionId;
    STime loginTime;
    STime lastActivity;
    STime serverTime;
    u64 done;
    u64 total;
    u32 speed;
    u32 timeLeft;
    u32 idleSeconds;             // 0 without a last activity
    u32 speedLimit;
    u32 task;
    u16 pathLength;
    STextField userName;
    STextField login;
    STextField accountClass;
    STextField address;
    const u8* path;              // a copy of the flattened path
    STextField fileName;         // the path's last item; empty without a path
};

// The rows of one snapshot: the list shows them, the arena holds them. Counts and sums are wide
// enough for any snapshot.
struct SMonitorRows {
    SListModel* list;            // the monitor's list; its rows are never given to dispose-item
    SMemArena* arena;            // owned; made at the first snapshot
    u32 downloads;
    u32 uploads;
    u32 users;
    u32 connections;
    u64 downloadSpeed;
    u64 uploadSpeed;
};

const SColumnSpec* GetMonitorColumns();

void InitMonitorRows(SMonitorRows* rows, SListModel* list);
void DisposeMonitorRows(SMonitorRows* rows);   // the arena; the list's rows are deleted first

// One record into a row from the arena; null when fewer than 104 bytes remain or the record runs
// past them. *size gets the record's size.
SMonitorRow* ReadMonitorRecord(SMemArena* arena, const u8* data, u32 remaining, u32* size);
// A snapshot replaces every row: records read until one does not fit, counted and summed, sorted
// by the header's sort column, and the row of the formerly selected (user id, connection id)
// selected again.
void ReadMonitorSnapshot(SMonitorRows* rows, SColumnHeader* header, const u8* data, u32 length);
void SortMonitorRows(SMonitorRows* rows, SColumnHeader* header);

// "1 download (1.5K/sec),  0 uploads (0/sec),  2 users,  3 connections".
void FormatMonitorTotals(const SMonitorRows* rows, SPString* out);
// A cell's text ("-" where the value does not apply); the progress column has none.
u32 FormatMonitorCell(const SMonitorRow* row, u32 column, u8* out, u32 size);
// Done as a percentage of the total, 0 for a total of 0.
u32 GetMonitorPercent(const SMonitorRow* row);
bool MonitorRowShowsTransfer(const SMonitorRow* row);   // size, progress, speed and time apply

// The details box of the selected row (null: every text "-").
struct SMonitorDetails {
    SPString user;               // "User:" name (login)
    SPString accountClass;
    SPString address;
    SPString loginTime;          // the time (the duration since, on the server's clock)
    SPString idleSince;
    SPString task;
    SPString status;
    bool hasPath;                // the path is a valid flattened list: the file popup lists it
};
void FormatMonitorDetails(const SMonitorRow* row, SMonitorDetails* out);

// Whether an auto-refresh tick asks for a snapshot: none outstanding, the list visible in a shown
// window (state bit 0x8 and not 0x1), the window not collapsed, and the server's send queue short.
bool ShouldRequestMonitorSnapshot(bool outstanding, u32 listState, bool collapsed, u64 queuedBytes);
