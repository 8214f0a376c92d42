#pragma once
// The one row drawer of the client's lists and trees, so that every list looks alike: a selected row
// is filled with the selection colour while its list is active, else framed in it 2 pixels wide; each
// row is framed by a 1-pixel grid line that reaches one pixel below it, so neighbouring rows share
// their lines (lists set ListFlag::ClosingLine; trees leave HierFlag::Grid off); text is in the text
// colour, or the selected-text colour on a selected row of an active list; cells lie between the
// column header's edges, texts 6 pixels in, vertically centred and cut with an ellipsis on a
// character.
//
// A row drawer (a list's or tree's DrawRow callback, with its view as context) begins the row, then
// draws its cells; a caller with nothing more to show (a blank or malformed row) stops after Begin.
//
//   void DrawServerRow(void* view, void* item, u32, u32 state, SImagePort* port, const SRect* r, const SRect*) {
//       const SListRow row = BeginListRow(port, r, state, GetColumnEdges(view), gListFont);
//       DrawRowText(row, 0, name, nameLength, 0);
//       DrawRowNumber(row, 1, users, 0);
//   }
#include "core/Types.h"
#include "core/URect.h"
#include "graphics/UColor.h"
#include "graphics/UFontDesc.h"

struct SImagePort;

// Theme colours of the rows.
constexpr u32 kRowSelectionColor = 17;
constexpr u32 kRowTextColor = 16;
constexpr u32 kRowSelectedTextColor = 18;   // on a selected row of an active list
constexpr u32 kRowGridColor = 20;
constexpr u32 kRowStrikeColor = 8;
constexpr i32 kRowCellInset = 6;

// Cell flags, combined with |.
constexpr u32 kCellRight = 0x04;    // right-aligned, the inset from the right edge (numbers)
constexpr u32 kCellCentre = 0x10;   // centred between both insets
constexpr u32 kCellWhole = 0x100;   // drawn whole, never cut (texts known to fit)
constexpr u32 CellInset(u32 pixels) { return (pixels & 0xFF) << 16; }   // 0: kRowCellInset
// The text's theme colour instead of kRowTextColor, except on a selected row of an active list.
constexpr u32 CellColor(u32 themeColor) { return (themeColor & 0xFF) << 24; }

// What a row's cells are drawn with; made by BeginListRow.
struct SListRow {
    SImagePort* port;
    SRect rect;              // the row as the model gave it (a tree's starts at its indent)
    const i32* columnX;      // left and right per column (a column header's x table); null: one cell
    SFontDesc font;
    u32 state;               // the model's: bit 0x1 selected, 0x100 the list is active
};

// The selection and the grid. selectionLeft: the selection's inset from the row's left edge (1; more
// where the first column starts with a colour strip). columnX null: the row is the one cell, column 0.
SListRow BeginListRow(SImagePort* port, const SRect* rowRect, u32 state, const i32* columnX, SFontDesc font,
                      i32 selectionLeft = 1);
// The x table of a column list ("CLST") or column tree ("KHLS"), as a DrawRow's context is; 0x10019 else.
const i32* GetColumnEdges(const void* view);
bool IsRowSelectedActive(const SListRow& row);
// The cell of a column over the row, cut to the row; false when the column is hidden or not laid out.
bool GetRowCell(const SListRow& row, u32 column, SRect* out);

void DrawRowText(const SListRow& row, u32 column, const u8* text, u32 length, u32 flags);
void DrawRowNumber(const SListRow& row, u32 column, u64 value, u32 flags);   // decimal, right-aligned
// A theme picture in the row's state, its box from the inset to the cell's right, vertically
// centred (kCellCentre: centred in the cell).
void DrawRowPicture(const SListRow& row, u32 column, u32 picture, u32 flags);
// A colour strip or swatch from the cell's left + from to left + to, under the row's grid line.
void FillRowStrip(const SListRow& row, u32 column, i32 from, i32 to, SColor color);
void DrawRowProgress(const SListRow& row, u32 column, u64 value, u64 maximum);   // 4 pixels in
void StrikeRow(const SListRow& row);   // a line across the row through its middle (a deleted entry)
