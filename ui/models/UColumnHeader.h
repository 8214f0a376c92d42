#pragma once
// The row of column titles above a column list: the columns (title, width and its limits, flags, the
// owner's id), the order they are shown in, which are hidden, the sort column and a short note shown
// in the list area. It draws the title cells, lays out the column edges for the rows below and paints
// the list's background with the sort column's stripe; it resizes a column by its right edge, sorts by
// a clicked title, moves columns through a context menu, and saves and restores the user's layout as
// a small record kept in the settings file.
//
// Columns are named by their number (their place in the specs given at creation); a place counts the
// shown columns left to right. -1 (0xFFFFFFFF) answers "none"; inside the record 255 does.
// Every operation but New and Dispose raises 0x10019 for a null or disposed header; a column that
// must exist and does not raises 0x1000c.
#include "core/Types.h"
#include "core/UMemory.h"
#include "core/URect.h"

struct SImagePort;
struct SInputEvent;
struct SMenu;
struct SViewMessage;

constexpr u32 kColumnHeaderMagic = 0x80a2bd05;
constexpr u32 kMaxColumns = 254;
constexpr u8 kNoColumn = 255;
constexpr u32 kColumnNoteMax = 63;
constexpr i32 kColumnListAll = 0x7FFFFFFF;   // list area bottom: every row
constexpr u32 kColumnSortChanged = 1;        // Notify code
constexpr u32 kColumnEdgeSlop = 3;           // pixels each side of an edge that grab it

// Column flags.
namespace ColumnFlag {
constexpr u32 InitialSort = 0x100;   // the last column with it is the sort column at creation
constexpr u32 Unsortable = 0x200;    // a click on the title does not sort
constexpr u32 Fixed = 0x400;         // the column menu cannot move it, nor move a column past it leftwards
}  // namespace ColumnFlag

// Column menu commands.
namespace ColumnMenu {
constexpr u32 FarLeft = 101;
constexpr u32 Left = 102;
constexpr u32 Right = 103;
constexpr u32 FarRight = 104;
}  // namespace ColumnMenu

struct SColumnSpec {
    const SPString* title;   // copied at creation; null: no title
    i16 titlePosition;       // 0 centred; > 0 from the left edge; < 0 right-aligned from the right edge
    u16 width;
    u16 defaultWidth;        // the owner's standard width, kept with the limits
    u16 minWidth, maxWidth;
    u16 reserved;
    u32 flags;               // ColumnFlag
    uptr id;                 // the owner's (a comparison function in the client)
};

// header: the cells in the header's coordinates, or null; list: x from the header's left edge, y
// from 0 to kColumnListAll for column changes, or the note's rectangle; null when only the header.
using ColumnInvalidateProc = void (*)(void* context, const SRect* header, const SRect* list);
using ColumnNotifyProc = void (*)(void* context, SViewMessage* message);
// The offset from header coordinates to the screen's, where the column menu is placed.
using ColumnGetOriginProc = void (*)(void* context, i32* dx, i32* dy);

// One allocation: this record, then the specs, the x table, the order and the titles.
struct SColumnHeader {
    u32 magic;                 // kColumnHeaderMagic while alive, 0 once disposed
    SRect bounds;              // in the host's coordinates
    ColumnInvalidateProc invalidate;
    void* invalidateContext;
    ColumnNotifyProc notify;
    void* notifyContext;
    ColumnGetOriginProc getOrigin;
    void* getOriginContext;
    SMenu* columnMenu;         // the open column menu
    SColumnSpec* specs;        // by column number
    i32* xTable;               // count pairs: left and right in list coordinates, as last laid out
    u8* order;                 // shown columns left to right, then one 255 per hidden column
    u8 count;                  // 1..254
    u8 sortColumn;             // 255 none; the header keeps no direction
    u8 resizeColumn;           // whose edge is being dragged, 255 none
    u8 menuColumn;             // the open menu's column
    u8 noteColumn;             // 255 none
    SPString note;             // at most 63 bytes used
    SCallCount calls;           // operations running (UMemory::CallHold)
};

namespace UColumnHeader {
// Null specs, count 0 or above 254: 0x10002. Null bounds: {0, 0, sum of the widths, 20}.
SColumnHeader* New(const SRect* bounds, const SColumnSpec* specs, u32 count, ColumnInvalidateProc invalidate,
                   void* context);
void Dispose(SColumnHeader** ref);   // null-safe; a stale header is only forgotten
void SetNotifyCallback(SColumnHeader* h, ColumnNotifyProc proc, void* context);
void SetGetOriginCallback(SColumnHeader* h, ColumnGetOriginProc proc, void* context);
void SetBounds(SColumnHeader* h, const SRect* bounds);   // no redraw
void GetBounds(SColumnHeader* h, SRect* out);

// Geometry, in the header's coordinates.
u32 GetTotalWidth(SColumnHeader* h);                     // of the shown columns
u32 GetShownCount(SColumnHeader* h);
u32 GetColumnAtX(SColumnHeader* h, i32 x);
// Seven pixels around each right edge grab it; the three right of an edge still name the left column.
u32 HitTestColumn(SColumnHeader* h, const SPoint* point, bool* onEdge);
bool GetColumnRect(SColumnHeader* h, u32 column, SRect* out);   // hidden or out of range: zeros, false
u16 GetColumnWidth(SColumnHeader* h, u32 column);               // 0 out of range
bool ResizeColumn(SColumnHeader* h, u32 column, i32 width);     // held within the column's limits
bool SetColumnWidth(SColumnHeader* h, u32 column, i32 width, u16 defaultWidth, u16 minWidth, u16 maxWidth);
u32 GetColumnPosition(SColumnHeader* h, u32 column);            // -1 when hidden
// Places are held at the shown count − 1; a move leftwards stops right of the last fixed column
// before the column.
bool SetColumnPosition(SColumnHeader* h, u32 column, u32 place);
u32 MoveColumnBy(SColumnHeader* h, u32 column, i32 delta);      // → the place asked for, held
bool SetSortColumn(SColumnHeader* h, u32 column);               // out of range: none
u32 GetSortColumn(SColumnHeader* h);
uptr GetSortColumnId(SColumnHeader* h);                         // 0 when none
bool HideColumn(SColumnHeader* h, u32 column);                  // redraws; notifies nothing
bool ShowColumn(SColumnHeader* h, u32 column, u32 place);       // place ≥ count: the column's number

// The layout record: C7 01, count, sort column (255 none), 0 0, the widths (u16 big-endian) in column
// order, then the order bytes. SaveLayout answers 0 when the buffer is too small, else the size.
u32 GetLayoutSize(SColumnHeader* h);
u32 SaveLayout(SColumnHeader* h, u8* buffer, u32 size);
// False when the record does not match (nothing changes). An order that repeats a column, names a
// column past the count or shows a column after a 255 is ignored while the rest applies; a sort
// column the order hides becomes none.
bool RestoreLayout(SColumnHeader* h, const u8* data, u32 size);

// Null or empty text, or a column out of range: the note goes. At most 63 bytes are kept.
void SetColumnNote(SColumnHeader* h, u32 column, const SPString* text);

// Drawing: the title cells, and the list area's background (the sort stripe and the note). The x table
// is count pairs by column number.
void Draw(SColumnHeader* h, SImagePort* port, const SRect* update);
const i32* LayoutColumns(SColumnHeader* h, SImagePort* port, const SRect* listRect, const SRect* update);
const i32* GetColumnXTable(SColumnHeader* h);

// Mouse, with kEventMouse* types and events in header coordinates. The owner may be disposed by its
// Notify; the header touches nothing after it.
void TrackMouse(SColumnHeader* h, u32 eventType, const SInputEvent* event);
void ShowColumnMenu(SColumnHeader* h, u32 column, const SInputEvent* event);
void MoveColumn(void* header, SViewMessage* message);   // the column menu's selection handler
}  // namespace UColumnHeader
