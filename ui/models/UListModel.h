#pragma once
// The rows model behind every list-like view: a vertical run of rows of one height inside a bounds
// rectangle, an optional item per row, one state byte per row, the selection and the state of mouse
// and key interaction. It owns no pixels: the owner installs callbacks and the model calls them to
// redraw, draw rows, report user actions, scroll a row into view, build a row menu and free items.
// Rows are u32 with 0xFFFFFFFF (-1) for none; geometry is in the bounds' coordinates.
#include "core/Types.h"
#include "core/UArray.h"
#include "core/UMemory.h"
#include "core/URect.h"

struct SImagePort;
struct SInputEvent;
struct SMenu;
struct SViewMessage;

constexpr u32 kListModelMagic = 0x8521b2d1;
constexpr u32 kNoRow = 0xFFFFFFFF;
constexpr u32 kMaxRowHeight = 0x100000;

// Flags word; other bits have no effect.
namespace ListFlag {
constexpr u32 Single = 0x001;          // a click selects only the clicked row
constexpr u32 Toggle = 0x002;          // a plain click toggles the clicked row
constexpr u32 PushButton = 0x004;      // a row is selected only while the button is held on it
constexpr u32 Hover = 0x008;           // the row under the pointer is the selected row (menus: 0x009)
constexpr u32 RowMenu = 0x010;         // a secondary click opens the row pop-up menu
constexpr u32 KeepSelection = 0x020;   // a press on a selected row keeps the selection (drag-ready)
constexpr u32 ReportChanges = 0x080;   // Notify code 3 for selection changes by mouse or keys
constexpr u32 ReportDouble = 0x100;    // Notify code 5 for double-clicks
constexpr u32 ClosingLine = 0x200;     // the content is one pixel taller than the rows
constexpr u32 NoSelection = 0x400;     // no selection by mouse or keys; keys ignored
}  // namespace ListFlag

// Row state byte.
constexpr u8 kRowSelected = 0x01;
constexpr u8 kRowDisabled = 0x02;      // drawn dim by the client; input does not consult it
constexpr u8 kRowClientFlags = 0xFC;
constexpr u32 kRowDrawActive = 0x100;  // added to the state DrawRow gets while the list is active

// Notify codes (message word 4).
namespace ListCode {
constexpr u32 Clicked = 1;             // push-button and hover lists: released on the row
constexpr u32 SelectionChanged = 3;
constexpr u32 DoubleClicked = 5;
constexpr u32 MenuCommand = 6;
constexpr u32 Return = 7;
}  // namespace ListCode

// Callbacks, in slot order; each gets its pair's context first. An unset callback is skipped.
using ListInvalidateProc = void (*)(void* context, const SRect* rect);
using ListDrawRowProc = void (*)(void* context, void* item, u32 row, u32 state, SImagePort* port,
                                 const SRect* rowRect, const SRect* updateRect);
using ListNotifyProc = void (*)(void* context, SViewMessage* message);
using ListRevealRectProc = void (*)(void* context, const SRect* rect, u32 alignFlags);
using ListBuildRowMenuProc = void (*)(void* context, void* item, u32 row, SMenu* menu, const SInputEvent* event);
// The offset from list coordinates to the screen's, where the row pop-up menu is placed.
using ListGetOriginProc = void (*)(void* context, i32* dx, i32* dy);
using ListDisposedProc = void (*)(void* context);
using ListDisposeItemProc = void (*)(void* context, void* item, u32 row);
// Whether a drop on the row (-1 with an all-zero rect: the list outside any row) would be taken.
using ListTrackRowProc = bool (*)(void* context, u32 row, const SRect* rowRect, const SInputEvent* drag);
using ListChooseRowProc = bool (*)(void* context, u32 row, const SInputEvent* drag, u32 reserved);
using ListReservedProc = void (*)(void* context);
using ListUnhandledKeyProc = void (*)(void* context, const SInputEvent* event);
using ListContentHeightProc = void (*)(void* context, u32 height);
// Item order for sorting and searching: negative, 0 or positive.
using ListItemCompare = UArray::WordCompare;

template <class Proc>
struct SListCallback {
    Proc proc;
    void* context;
};

struct SListCallbacks {
    SListCallback<ListInvalidateProc> invalidate;
    SListCallback<ListDrawRowProc> drawRow;
    SListCallback<ListNotifyProc> notify;
    SListCallback<ListRevealRectProc> revealRect;
    SListCallback<ListBuildRowMenuProc> buildRowMenu;
    SListCallback<ListGetOriginProc> getOrigin;
    SListCallback<ListDisposedProc> disposed;
    SListCallback<ListDisposeItemProc> disposeItem;
    SListCallback<ListTrackRowProc> trackRow;
    SListCallback<ListChooseRowProc> chooseRow;
    SListCallback<ListReservedProc> reserved;      // stored, never called
    SListCallback<ListUnhandledKeyProc> unhandledKey;
    SListCallback<ListContentHeightProc> contentHeight;
};

struct SListModel {
    u32 magic;               // kListModelMagic while the model lives, 0 once disposed
    SRect bounds;            // row r: bounds.top + r × rowHeight, rowHeight tall
    u32 rowHeight;
    u32 flags;
    i32 pressRow;            // row under the last mouse-down
    i32 hoverRow;            // row under the pointer while inside
    i32 trackRow;            // drop-target row of a passing drag
    i32 anchorRow;           // fixed end of a Shift-extended selection
    u32 selectedCount;
    SByteArray rowStates;    // one state byte per row; its length is the row count
    SWordArray items;        // one item per row, or none at all
    SListCallbacks callbacks;
    SPoint pressPoint;       // where a drag-ready press went down
    u32 ownDragRef;          // the list starts no drags: always 0
    SMenu* rowMenu;          // the open row pop-up menu
    i32 rowMenuRow;
    u8 active;
    u8 trackMode;            // ListTrack*
    u8 mousePressed;
    u8 mouseInside;
    // Input operations may call out to owners that dispose the model: the record outlives them.
    SCallCount calls;
};

// Press-tracking modes: what happens while the pointer moves over rows with the button held.
namespace ListTrack {
constexpr u8 None = 0;
constexpr u8 SelectOnly = 1;
constexpr u8 Add = 2;
constexpr u8 Remove = 3;
constexpr u8 Extend = 4;     // anchorRow to the row become the only selected rows
constexpr u8 DragReady = 5;  // moving more than 3 pixels from the press point ends tracking
constexpr u8 RowMenu = 6;
constexpr u8 PushButton = 7; // the pressed row is selected only while the pointer is on it
}  // namespace ListTrack

// Every operation but New and Dispose raises 0x10019 for a null or disposed model; a row that must
// exist and does not raises 0x1000c; a null required pointer 0x10002.
namespace UListModel {
// Life cycle, geometry and flags.
SListModel* New(const SRect* bounds, u32 flags);             // active, no rows, no callbacks
void Dispose(SListModel** ref);                              // items to DisposeItem, then Disposed
void SetBounds(SListModel* m, const SRect* bounds);          // redraws nothing
void GetBounds(SListModel* m, SRect* out);
i32 GetWidth(SListModel* m);
u32 GetContentHeight(SListModel* m);                         // rows × height, + 1 with ClosingLine
void SetFlags(SListModel* m, u32 flags);
u32 GetFlags(SListModel* m);
bool SetRowHeight(SListModel* m, u32 height);                // false when unchanged; above 0x100000: 0x1000e
u32 GetRowHeight(SListModel* m);
bool SetActive(SListModel* m, bool active);                  // redraws the selected span on a change
bool IsActive(SListModel* m);

// Rows and items. All rows share one height; either every row has an item or none has.
// Height above 0x100000: 0x1000e; another height than the rows': 0x10004; mixing rows with and
// without items: 0x10002; more than 0x7FFFFFFF rows: 0x1000e. Returns the row the run went in at.
u32 InsertRows(SListModel* m, u32 row, void* const* items, u32 count, u32 height);
bool DeleteRows(SListModel* m, u32 row, u32 count);          // items go to DisposeItem first
bool DeleteRow(SListModel* m, u32 row, void** itemOut);
bool DeleteItem(SListModel* m, void* item, u32* rowOut);
void MoveRows(SListModel* m, u32 to, u32 from, u32 count);   // the state bytes travel with the rows
void SwapRows(SListModel* m, u32 a, u32 b, u32 count);
// The selection stays on row positions; false for a list without items.
bool SortItems(SListModel* m, ListItemCompare compare, void* context);
bool SearchItems(SListModel* m, void* key, u32* indexOut, ListItemCompare compare, void* context);
u32 ResortRow(SListModel* m, u32 row, ListItemCompare compare, void* context);   // the new row
u32 GetRowCount(SListModel* m);
bool IsValidRow(SListModel* m, u32 row);
bool FindItem(SListModel* m, void* item, u32* rowOut);
void SetItem(SListModel* m, u32 row, void* item);            // nothing disposed or redrawn
void* GetItemChecked(SListModel* m, u32 row);
void* GetItem(SListModel* m, u32 row);                       // null without one
u32 GetItemRow(SListModel* m, void* item);
void* const* GetItems(SListModel* m, u32* countOut);

// Row state and selection. Changes of many rows are redrawn as one rectangle.
bool SetRowSelected(SListModel* m, u32 row, bool selected);
bool IsRowSelected(SListModel* m, u32 row);
bool IsItemSelected(SListModel* m, void* item);
bool SelectOnlyRow(SListModel* m, u32 row);
bool SelectOnlyRows(SListModel* m, u32 first, u32 count);    // first past the end: nothing
bool SelectOnlyRange(SListModel* m, u32 a, u32 b);
bool SetRowsSelected(SListModel* m, u32 first, u32 count, bool selected);   // count -1: to the end
bool SetRangeSelected(SListModel* m, u32 a, u32 b, bool selected);
u32 GetFirstSelectedRow(SListModel* m);
u32 GetLastSelectedRow(SListModel* m);
void* GetFirstSelectedItem(SListModel* m);
void* GetLastSelectedItem(SListModel* m);
u32 GetSelectedCount(SListModel* m);
// Walks: start from -1 (or the row count backwards); each step answers whether a row was found.
bool GetNextRow(SListModel* m, u32* row, void** itemOut, u8* selectedOut);
bool GetPrevRow(SListModel* m, u32* row, void** itemOut, u8* selectedOut);
bool GetNextSelectedRow(SListModel* m, u32* row, void** itemOut);
bool GetPrevSelectedRow(SListModel* m, u32* row, void** itemOut);
// The selected rows, or the given row once when nothing is selected: the rows a command acts on.
bool GetNextSelectedOrGivenRow(SListModel* m, u32 given, u32* row, void** itemOut);
bool GetPrevSelectedOrGivenRow(SListModel* m, u32 given, u32* row, void** itemOut);
bool GetSelectionBounds(SListModel* m, SRect* out);
u32 GetSelectedRowRects(SListModel* m, SRect* rects, u32 max, SRect* unionOut);   // runs written
bool SetRowEnabled(SListModel* m, u32 row, bool enabled);
bool IsRowEnabled(SListModel* m, u32 row);                   // true out of range
bool SetRowFlags(SListModel* m, u32 row, u32 flags, u32 redraw);   // only the 0xFC bits
bool ChangeRowFlags(SListModel* m, u32 row, u32 mask, u32 values, u32 redraw);
u8 GetRowState(SListModel* m, u32 row);                      // 0 out of range

// Geometry, invalidation and drawing, all by arithmetic on the one row height.
void GetRowRect(SListModel* m, u32 row, SRect* out);
u32 GetRowAtPoint(SListModel* m, const SPoint* point);       // -1 when no row is there
bool InvalidateRow(SListModel* m, u32 row);
bool InvalidateItem(SListModel* m, void* item);
bool InvalidateRows(SListModel* m, u32 first, u32 count);
bool InvalidateRange(SListModel* m, u32 a, u32 b);
bool InvalidateRowPart(SListModel* m, u32 row, const SRect* part);   // part relative to the row
bool InvalidateItemPart(SListModel* m, void* item, const SRect* part);
void RevealRow(SListModel* m, u32 row, u32 alignFlags);
void Draw(SListModel* m, SImagePort* port, const SRect* updateRect);  // DrawRow for each row touched
void DrawRowNow(SListModel* m, u32 row, SImagePort* port, const SRect* rowRect, const SRect* updateRect);
bool IsPopupMenuOpen(SListModel* m);

// Callback setters, one per slot.
void SetInvalidateCallback(SListModel* m, ListInvalidateProc proc, void* context);
void SetDrawRowCallback(SListModel* m, ListDrawRowProc proc, void* context);
void SetNotifyCallback(SListModel* m, ListNotifyProc proc, void* context);
void SetRevealRectCallback(SListModel* m, ListRevealRectProc proc, void* context);
void SetRowMenuCallback(SListModel* m, ListBuildRowMenuProc proc, void* context);
void SetGetOriginCallback(SListModel* m, ListGetOriginProc proc, void* context);
void SetDisposedCallback(SListModel* m, ListDisposedProc proc, void* context);
void SetDisposeItemCallback(SListModel* m, ListDisposeItemProc proc, void* context);
void SetTrackRowCallback(SListModel* m, ListTrackRowProc proc, void* context);
void SetChooseRowCallback(SListModel* m, ListChooseRowProc proc, void* context);
void SetReservedCallback(SListModel* m, ListReservedProc proc, void* context);
void SetUnhandledKeyCallback(SListModel* m, ListUnhandledKeyProc proc, void* context);
void SetContentHeightCallback(SListModel* m, ListContentHeightProc proc, void* context);

// Input, in list coordinates. Exceptions of Notify, BuildRowMenu, GetOrigin, TrackRow, ChooseRow and
// UnhandledKey reach the caller.
void HandleMouse(SListModel* m, u32 eventType, const SInputEvent* event);   // 9..13
void MouseDown(SListModel* m, const SInputEvent* event);
void MouseUp(SListModel* m, const SInputEvent* event);
void MouseEnter(SListModel* m, const SInputEvent* event);
void MouseMove(SListModel* m, const SInputEvent* event);
void MouseLeave(SListModel* m, const SInputEvent* event);
void HandleKey(SListModel* m, const SInputEvent* event);
bool TrackPressedRow(SListModel* m, u32 row, const SInputEvent* event);   // true: selection changed
// A drag of the window system passing over the rows; the row under an accepted drag is selected.
bool StartHoverTracking(SListModel* m, const SInputEvent* drag);
bool TrackMouse(SListModel* m, const SInputEvent* drag);
void ClearHover(SListModel* m);
bool ReleaseHover(SListModel* m, const SInputEvent* drag);   // ChooseRow's answer
bool IsMousePressed(SListModel* m);
bool IsMouseInside(SListModel* m);
bool IsOwnDrag(SListModel* m, u32 dragRef);
// The row pop-up menu's selection handler; context is the model.
void HandleRowMenu(void* model, SViewMessage* message);
}  // namespace UListModel
