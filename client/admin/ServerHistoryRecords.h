#pragma once
// The server's event history as the client shows it: the records of "Server History Join (R)"
// (an 8-byte head, then records) and "Server History Added" (one record), the rows they become and
// the rules that keep the list sorted and bounded.
//
// Record, big-endian: u64 date, u32 event type (a transaction number), 4 unread, u32 error code,
// 46 unread, u16 length of a flattened string list at 66, 2 unread, six text lengths at 70..75
// (text 2 the user's name, 3 the login, 4 the object's name; 5 and 6 not shown), the texts and the
// list; the record padded to a multiple of 4.
#include "core/Types.h"
#include "core/UText.h"
#include "core/UTime.h"

struct SColumnHeader;
struct SColumnSpec;
struct SListModel;

constexpr u32 kHistoryRecordHead = 76;
constexpr u32 kHistoryJoinHead = 8;
constexpr u32 kHistoryRowHeight = 18;
constexpr u32 kHistoryMaxRows = 2048;
constexpr u32 kHistoryDateFlags = 0x3440;    // local time, short weekday, year/month/day, seconds
constexpr u32 kHistoryDateTextMax = 127;
constexpr u32 kHistoryErrorTextMax = 63;
constexpr u32 kHistoryLoginEvent = 184;
constexpr u32 kHistoryLayoutSize = 32;       // the saved column layout

// Columns, by number.
enum : u32 {
    kHistoryDate, kHistoryType, kHistoryUserName, kHistoryUserLogin, kHistoryObjectName, kHistoryError,
    kHistoryColumnCount
};

// One row: a single block holding its texts.
struct SHistoryRow {
    STime date;
    u32 errorCode;
    u32 eventType;
    STextField eventName;        // the transaction table's name of the type
    STextField dateText;
    STextField userName;
    STextField userLogin;
    STextField objectName;
    STextField errorText;        // "0" for none, else the error's ID text
};

// The six columns; each sortable column's id is its comparison (UArray::WordCompare over rows).
const SColumnSpec* GetHistoryColumns();

// A new row from one record, or null when fewer than 76 bytes remain or the record runs past them;
// *size gets the record's size.
SHistoryRow* NewHistoryRow(const u8* data, u32 remaining, u32* size);
void FreeHistoryRow(SHistoryRow** ref);
void FreeHistoryListItem(void* context, void* item, u32 row);   // the list's dispose-item callback

// Adds one record: at row 0 when the list is sorted by date (or not sorted), else at its sorted
// place. Answers the record's size, 0 when it does not parse (nothing added).
u32 ReadHistoryRecord(SListModel* list, SColumnHeader* header, const u8* data, u32 remaining);
// The join reply: every record after the head until one does not parse; answers how many were
// added. Fewer than 8 bytes raise 0x1000a.
u32 AddHistoryRecords(SListModel* list, SColumnHeader* header, const u8* data, u32 length);
// Above 2048 rows, removes one: the last when sorted by date, else the oldest (the first of equal
// oldest dates).
void TrimHistoryList(SListModel* list, SColumnHeader* header);
// "Server History Added": the record added, then the list trimmed; a record that does not parse is
// dropped.
void AddHistoryEvent(SListModel* list, SColumnHeader* header, const u8* data, u32 length);
// Re-sorts every row by the header's sort column (nothing without one).
void SortHistoryList(SListModel* list, SColumnHeader* header);
