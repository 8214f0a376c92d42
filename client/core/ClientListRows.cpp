/*
 * Paints the rows of column lists and trees, cell by cell. A row starts with BeginListRow, which
 * lays down the selection and grid and returns the SListRow that the other drawing calls take. The
 * cell drawers get their rectangle from GetRowCell and draw nothing when the column has no visible
 * room, while StrikeRow works on the whole row. The selection must come first, since an active one
 * is a solid fill that would cover cell contents.
 */
#include "client/core/ClientListRows.h"

#include "core/UError.h"
#include "core/UText.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/models/UHierList.h"
#include "ui/models/UListModel.h"
#include "ui/view/classes/UColumnHierListView.h"
#include "ui/view/classes/UColumnListView.h"

namespace {

constexpr u32 kTag = ModuleTag("CLR");

// Lists and trees give the same two bits, so one drawer serves both.
static_assert(kRowSelected == HierNode::Selected && kRowDrawActive == kHierRowDrawActive);
constexpr u32 kSelectedActive = kRowSelected | kRowDrawActive;
constexpr i32 kProgressInset = 4;

// Bits 16 to 23 of the flags carry the inset: 0x00060000 gives 6. Zero selects kRowCellInset, so a
// cell can't ask for no inset at all.
i32 InsetOf(u32 flags) {
    const u32 inset = (flags >> 16) & 0xFF;
    return inset ? i32(inset) : kRowCellInset;
}

}  // namespace

SListRow BeginListRow(SImagePort* port, const SRect* rowRect, u32 state, const i32* columnX, SFontDesc font,
                      i32 selectionLeft) {
    if (!port || !rowRect) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const SRect& r = *rowRect;
    if (state & kRowSelected) {
        const SRect selection = {r.left + selectionLeft, r.top + 1, r.right - 1, r.bottom};
        if (!URect::IsEmpty(selection)) {
            if (state & kRowDrawActive) {
                UThemeDraw::FillThemeColor(port, &selection, kRowSelectionColor);
            } else {
                // A selected row in an inactive list gets only a two-pixel frame, so its text
                // keeps its ordinary colour.
                UImage::SetPenThemeColor(port, kRowSelectionColor);
                UImage::FrameRect(port, &selection, 2);
            }
        }
    }
    // The bottom line lies on the next row's top line: rows share their grid.
    const SRect grid = {r.left, r.top, r.right, r.bottom + 1};
    UImage::SetPenThemeColor(port, kRowGridColor);
    UImage::FrameRect(port, &grid, 1);
    return {port, r, columnX, font, state};
}

const i32* GetColumnEdges(const void* view) {
    // The magic and class code are checked before the cast to a list type, because both views keep
    // their own columnXTable. Null or another class of view throws InvalidObject.
    const SView* v = static_cast<const SView*>(view);
    if (v && v->magic == kViewMagic && v->viewClass) {
        if (v->viewClass->code == UColumnListView::kCode) return static_cast<const SColumnListView*>(view)->columnXTable;
        if (v->viewClass->code == UColumnHierListView::kCode)
            return static_cast<const SColumnHierListView*>(view)->columnXTable;
    }
    UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
}

bool IsRowSelectedActive(const SListRow& row) { return (row.state & kSelectedActive) == kSelectedActive; }

bool GetRowCell(const SListRow& row, u32 column, SRect* out) {
    SRect cell = row.rect;
    if (row.columnX) {
        // The table holds a left and right edge per column, so column 2 reads entries 4 and 5; the
        // column must exist in it. Edges are clipped to the row: 150..260 in a row ending at 200
        // gives 150..200. Without a table the whole row is column 0.
        const i32 left = row.columnX[2 * column], right = row.columnX[2 * column + 1];
        if (left >= right) return false;
        if (left > cell.left) cell.left = left;
        if (right < cell.right) cell.right = right;
    } else if (column != 0) {
        return false;
    }
    *out = cell;
    // The rectangle is written even when clipping leaves it empty, so callers must go by the
    // result.
    return !URect::IsEmpty(cell);
}

void DrawRowText(const SListRow& row, u32 column, const u8* text, u32 length, u32 flags) {
    SRect cell;
    if (!text || !length || !GetRowCell(row, column, &cell)) return;
    const i32 inset = InsetOf(flags);
    if (!(flags & kCellRight)) cell.left += inset;
    if (flags & (kCellRight | kCellCentre)) cell.right -= inset;
    // The top byte of the flags is a text colour, with 0 for the default. An active selection
    // overrides both to stay readable on the fill.
    const u32 own = flags >> 24;
    UImage::SetPenThemeColor(row.port,
                             IsRowSelectedActive(row) ? kRowSelectedTextColor : own ? own : kRowTextColor);
    const u32 align = (flags & (kCellRight | kCellCentre)) | UImage::kTextMiddle;
    if (flags & kCellWhole) UImage::DrawText(row.port, row.font, &cell, text, length, align);
    else UImage::DrawTextTruncated(row.port, row.font, &cell, text, length, align);
}

void DrawRowNumber(const SListRow& row, u32 column, u64 value, u32 flags) {
    u8 digits[24];
    const u32 n = UText::FormatUnsigned64(value, digits, sizeof digits, 0);
    DrawRowText(row, column, digits, n, flags | kCellRight);
}

void DrawRowPicture(const SListRow& row, u32 column, u32 picture, u32 flags) {
    SRect box;
    if (!GetRowCell(row, column, &box)) return;
    const i32 inset = InsetOf(flags);
    box.left += inset;
    if (flags & kCellCentre) box.right -= inset;
    if (URect::IsEmpty(box)) return;
    const u32 align = (flags & kCellCentre ? AlignFlag::CenterH : AlignFlag::Left) | AlignFlag::CenterV;
    UThemeDraw::DrawStatePicture(picture, row.port, &box, align, row.state);
}

void FillRowStrip(const SListRow& row, u32 column, i32 from, i32 to, SColor color) {
    SRect cell;
    if (!GetRowCell(row, column, &cell)) return;
    auto at = [&](i32 offset) {
        // The sum is made in 64 bits so that a large offset can't overflow before clamping. In a
        // cell 100..180, offsets -5 and 500 become 100 and 180.
        const i64 x = i64(cell.left) + offset;
        return i32(x < cell.left ? cell.left : x > cell.right ? cell.right : x);
    };
    const SRect strip = {at(from), cell.top + 1, at(to), cell.bottom};
    if (!URect::IsEmpty(strip)) UImage::FillRectColor(row.port, &strip, color);
}

void DrawRowProgress(const SListRow& row, u32 column, u64 value, u64 maximum) {
    SRect bar;
    if (!GetRowCell(row, column, &bar)) return;
    // The inset applies on all four sides, so a cell 8 high or less shows no bar.
    bar = {bar.left + kProgressInset, bar.top + kProgressInset, bar.right - kProgressInset, bar.bottom - kProgressInset};
    if (URect::IsEmpty(bar)) return;
    const SThemeProgressInfo info = {0, 0, value, maximum};
    UThemeDraw::DrawProgressBar(row.port, &bar, &info);
}

void StrikeRow(const SListRow& row) {
    const SRect& r = row.rect;
    UImage::SetPenThemeColor(row.port, kRowStrikeColor);
    UImage::DrawHLine(row.port, r.left, r.top + (r.bottom - r.top) / 2, r.right);
}
