/*
 * Keeps the list of collapsed windows and draws it in a small window of its own. CollapseWindow
 * adds a row, opens or grows the palette window and hides the collapsed one. A click only shows
 * that window again; its row goes when RemoveWindow is called, which also closes the palette once
 * no row is left. All state sits in one static record. A row's index alone gives its place on
 * screen, so a change to the list of an open palette must be followed by a resize and a repaint.
 */
#include "ui/palette/UWindowPalette.h"

#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"

SWindowPalette* gWindowPalette = nullptr;

namespace {

constexpr u32 kTag = ModuleTag("WP");
using UWindowPalette::kRowHeight;
using UWindowPalette::kWidth;

SWindowPalette gRecord = {};

// Fills the static record on the first call and returns the same one from then on. highlighted has
// to be set to -1 because the zeroed record would name row 0.
SWindowPalette* Palette() {
    if (!gWindowPalette) {
        gRecord.width = kWidth;
        gRecord.highlighted = -1;
        gWindowPalette = &gRecord;
    }
    return gWindowPalette;
}

u32 Count(const SWindowPalette* p) { return p->rows.count; }
// The array stores row pointers as plain words. i is not checked and must be below Count.
SWindowPaletteRow* Row(const SWindowPalette* p, u32 i) { return reinterpret_cast<SWindowPaletteRow*>(p->rows.data[i]); }
bool IsGroup(const SWindowPaletteRow* r) { return r->window == nullptr; }

i32 IndexOf(const SWindowPalette* p, const SPlatformWindow* w) {
    // A null window is refused because group titles have a null window too and would match.
    if (!p || !w) return -1;
    for (u32 i = 0; i < Count(p); ++i)
        if (Row(p, i)->window == w) return i32(i);
    return -1;
}

struct FreeRow {
    // Rows come from UMemory::AllocClear, so unique_ptr needs this deleter to give them back
    // through UMemory::Free.
    void operator()(SWindowPaletteRow* r) const { UMemory::Free(&r); }
};
using OwnedRow = std::unique_ptr<SWindowPaletteRow, FreeRow>;

// A row holding its own copy of the text, cut to the limit on a character boundary.
OwnedRow NewRow(SPlatformWindow* window, const u8* text, u32 length, u32 limit) {
    OwnedRow row(static_cast<SWindowPaletteRow*>(UMemory::AllocClear(sizeof(SWindowPaletteRow))));
    if (length > limit) length = UText::CutToCharBoundary(text, limit);
    row->window = window;
    // The length is kept in one byte, so limit must not exceed 255; the callers pass 63 and 255.
    row->title.len = u8(length);
    UMemory::Copy(row->title.text, text, length);
    // This points into the row itself, so a row must stay at its address. The array only shifts
    // pointers to rows.
    row->text = row->title.text;
    return row;
}

SRect Band(i32 row) { return {0, row * kRowHeight, kWidth, row * kRowHeight + kRowHeight}; }

void Repaint(SWindowPalette* p, const SRect& r) {
    if (p->window) UWindow::InvalidateRect(p->window, &r);
}

// Covers first down to the end of the current list, as rows above first have not moved. With 5
// rows and first 3 that is y 66 to 110.
void RepaintFrom(SWindowPalette* p, u32 first) {
    Repaint(p, {0, i32(first) * kRowHeight, kWidth, i32(Count(p)) * kRowHeight});
}

i32 RowAt(const SWindowPalette* p, i32 x, i32 y) {
    // Negative y is tested before the division, since -5 / 22 truncates to 0 and would hit the
    // first row.
    if (x < 0 || x >= kWidth || y < 0 || u32(y / kRowHeight) >= Count(p)) return -1;
    return y / kRowHeight;
}

void Highlight(SWindowPalette* p, i32 row) {
    // Group titles and rows out of range turn into -1, so a click on a title chooses nothing.
    if (row < 0 || u32(row) >= Count(p) || IsGroup(Row(p, u32(row)))) row = -1;
    if (row == p->highlighted) return;
    if (p->highlighted >= 0) Repaint(p, Band(p->highlighted));
    if (row >= 0) Repaint(p, Band(row));
    p->highlighted = row;
}

void Resize(SWindowPalette* p) {
    if (p->window) UWindow::SetContentSize(p->window, kWidth, i32(Count(p)) * kRowHeight, 0, nullptr);
}

void OpenWindow(SWindowPalette* p, SPlatformWindow* collapsing) {
    SRect content;
    // Without a saved position the palette opens at the top left of the window being collapsed.
    // Only left and top are used; the size comes from the rows, which already include the new one.
    if (p->hasSavedPosition) {
        content = {p->savedLeft, p->savedTop, 0, 0};
    } else {
        UWindow::GetContentRect(collapsing, &content, nullptr, nullptr);
    }
    content.right = content.left + kWidth;
    content.bottom = content.top + i32(Count(p)) * kRowHeight;
    SPlatformWindow* w = UWindow::New(p, &content, UWindowPalette::kPaletteStyle, 0, &gAppShortName);
    UWindow::SetUpdateHandler(w, &UWindowPalette::HandleUpdate);
    UWindow::SetMouseHandler(w, &UWindowPalette::HandleMouse);
    p->window = w;
}

// Where the window's row goes: after the ungrouped rows, or at the end of its group.
u32 AddRow(SWindowPalette* p, SPlatformWindow* window, const SPString* group, u32* firstChanged) {
    // The room past the limit lets an overlong title reach NewRow with more than 63 bytes, to be
    // cut there between characters.
    u8 title[UWindowPalette::kTitleLimit + 4];
    const u32 n = UWindow::GetTitle(window, title, sizeof title);
    OwnedRow row = NewRow(window, title, n, UWindowPalette::kTitleLimit);
    if (group && group->len) {
        i32 groupRow = -1;
        for (u32 i = 0; i < Count(p); ++i) {
            const SWindowPaletteRow* r = Row(p, i);
            // The lengths must agree as well as the bytes, so "Work" does not join a group named
            // "Works".
            if (IsGroup(r) && r->title.len == group->len && UMemory::Equal(r->title.text, group->text, group->len)) {
                groupRow = i32(i);
                break;
            }
        }
        if (groupRow < 0) {
            OwnedRow heading = NewRow(nullptr, group->text, group->len, 255);
            *firstChanged = UArray::AppendWord(&p->rows, uptr(heading.get()));
            // The array owns the row only once the append has returned; if it throws, the
            // unique_ptr still frees the row.
            heading.release();
            const u32 at = UArray::AppendWord(&p->rows, uptr(row.get()));
            row.release();
            return at;
        }
        // Stops at the next title or the end. For rows A, G1, B, G2 and group G1, at goes from 2
        // to 3, just before G2.
        u32 at = u32(groupRow) + 1;
        while (at < Count(p) && !IsGroup(Row(p, at))) ++at;
        *firstChanged = UArray::InsertWord(&p->rows, at, uptr(row.get()));
        row.release();
        return at;
    }
    // Ungrouped rows must stay above the first title, because a row belongs to the nearest title
    // above it.
    u32 at = 0;
    while (at < Count(p) && !IsGroup(Row(p, at))) ++at;
    *firstChanged = UArray::InsertWord(&p->rows, at, uptr(row.get()));
    row.release();
    return at;
}

void DrawRow(SWindowPalette* p, SImagePort* image, u32 i) {
    const SWindowPaletteRow* r = Row(p, i);
    SRect band = Band(i32(i));
    if (IsGroup(r)) {
        band.left = 8;
        UThemeDraw::FillThemeColor(image, &band, 2);
        UImage::SetPenThemeColor(image, 5);
        UImage::DrawTextTruncated(image, 0, &band, r->text, r->title.len, 0x21);
        return;
    }
    SThemeIconButtonInfo info = {};
    info.state = i32(i) == p->highlighted ? 1 : 0;
    info.text = r->text;
    info.length = r->title.len;
    info.style = 10;
    UThemeDraw::DrawIconButton(image, &band, &info);
}

// Frees the image if drawing throws. The port must be null after DrawImageAndDispose, or it would
// be disposed twice.
struct ImageGuard {
    SImagePort* port;
    ~ImageGuard() {
        if (port) UImage::Dispose(&port);
    }
};

}  // namespace

namespace UWindowPalette {

void CollapseWindow(SPlatformWindow* window, const SPString* groupTitle) {
    if (!window) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SWindowPalette* p = Palette();
    // A window already listed keeps its row and group; it is only hidden again.
    if (IndexOf(p, window) < 0) {
        u32 first = 0;
        AddRow(p, window, groupTitle, &first);
        if (!p->window) {
            OpenWindow(p, window);
        } else {
            Resize(p);
            RepaintFrom(p, first);
            UWindow::BringToFront(p->window);
        }
    }
    UWindow::ShowHide(window, 0);
}

void RestoreWindow(SPlatformWindow* window) { UWindow::ShowHide(window, 0x10); }

bool RemoveWindow(SWindowPalette* palette, SPlatformWindow* window) {
    const i32 at = IndexOf(palette, window);
    if (at < 0) return false;
    SWindowPalette* p = palette;
    // Looks upward for the row's title, which keeps its index when the row below it is removed. An
    // ungrouped row ends at -1.
    i32 group = at - 1;
    while (group >= 0 && !IsGroup(Row(p, u32(group)))) --group;
    OwnedRow gone(reinterpret_cast<SWindowPaletteRow*>(UArray::RemoveWordAt(&p->rows, u32(at))));
    u32 first = u32(at);
    // A title with no row left under it goes too. Removing B from A, G, B leaves G at 1 with 2
    // rows, so 2 >= 2 holds and first becomes 1.
    if (group >= 0 && (u32(group) + 1 >= Count(p) || IsGroup(Row(p, u32(group) + 1)))) {
        OwnedRow title(reinterpret_cast<SWindowPaletteRow*>(UArray::RemoveWordAt(&p->rows, u32(group))));
        first = u32(group);
    }
    p->highlighted = -1;
    if (Count(p) == 0) {
        UArray::FreeWords(&p->rows);
        p->tracking = 0;
        if (SPlatformWindow* w = p->window) {
            SRect content;
            // The position has to be read while the window still exists; OpenWindow uses it next
            // time.
            UWindow::GetContentRect(w, &content, nullptr, nullptr);
            p->savedLeft = content.left;
            p->savedTop = content.top;
            p->hasSavedPosition = 1;
            p->window = nullptr;   // forgotten before it goes: disposing it calls back here
            UWindow::Dispose(&w);
        }
        return true;
    }
    Resize(p);
    RepaintFrom(p, first);
    return true;
}

bool IsCollapsed(SPlatformWindow* window) {
    if (!window) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // Reads the global directly, so asking does not set up the record; IndexOf answers -1 for
    // null.
    return IndexOf(gWindowPalette, window) >= 0;
}

void GetBounds(SRect* rect, u32* word) {
    if (!rect) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (word) *word = 0;
    const SWindowPalette* p = gWindowPalette;
    // With no window open only a corner is known, so the size is made up: a corner at 50, 60 gives
    // 50, 60, 250, 80.
    if (p && p->window) {
        UWindow::GetContentRect(p->window, rect, nullptr, nullptr);
    } else if (p && p->hasSavedPosition) {
        *rect = {p->savedLeft, p->savedTop, p->savedLeft + kWidth, p->savedTop + 20};
    } else {
        *rect = {0, 0, 0, 0};
    }
}

void SetSavedPosition(const SRect* rect) {
    // The zero rectangle GetBounds gives when nothing is known is ignored here, so handing it back
    // does not count as a saved position.
    if (!rect || rect->left >= rect->right) return;
    SWindowPalette* p = Palette();
    p->savedLeft = rect->left;
    p->savedTop = rect->top;
    p->hasSavedPosition = 1;
}

void HandleUpdate(void* palette) {
    auto* p = static_cast<SWindowPalette*>(palette);
    if (!p || !p->window) return;
    SRect rects[8];
    const u32 n = UWindow::TakeUpdateRect(p->window, rects, 8, nullptr, nullptr);
    for (u32 k = 0; k < n; ++k) {
        const SRect& r = rects[k];
        ImageGuard image = {UImage::New(r.right - r.left, r.bottom - r.top)};
        // Shifts the origin so rows draw at their palette coordinates: for a rectangle starting at
        // y 44, row 2 lands at the top of the image.
        UImage::SetOrigin(image.port, -r.left, -r.top);
        UThemeDraw::FillThemeColor(image.port, &r, 2);
        // Rounded up so that a partly covered row is drawn: bottom 50 gives 71 / 22 = 3, so rows
        // up to 2.
        const u32 last = u32((r.bottom + kRowHeight - 1) / kRowHeight);
        for (u32 i = u32(r.top > 0 ? r.top / kRowHeight : 0); i < last && i < Count(p); ++i) DrawRow(p, image.port, i);
        const SPoint at = {r.left, r.top};
        UWindow::DrawImageAndDispose(p->window, &at, &image.port);
    }
}

void HandleMouse(void* palette, const SInputEvent* event) {
    auto* p = static_cast<SWindowPalette*>(palette);
    if (!p || !event) return;
    const i32 row = RowAt(p, event->x, event->y);
    switch (event->kind) {
    case kEventMouseDown: {
        if (!(event->modifiers & kModRightButton)) {
            p->tracking = 1;
            Highlight(p, row);
            return;
        }
        if (row < 0 || (event->modifiers & kModDismissedPopups)) return;
        SPlatformWindow* w = Row(p, u32(row))->window;
        if (!w) return;
        void* refcon = nullptr;
        WindowEventProc menu = UWindow::GetMenuClickHandler(w, &refcon);
        if (!menu || !(UWindow::GetStyle(w) & kWindowMenuBox)) return;
        SRect content;
        UWindow::GetContentRect(p->window, &content, nullptr, nullptr);
        // The handler gets a copy moved from palette to content rectangle coordinates: x 10 with
        // the palette at 300 becomes 310.
        SInputEvent e = *event;
        e.x += content.left;
        e.y += content.top;
        menu(refcon, &e);   // the window's own menu, at the pointer
        return;
    }
    case kEventMouseEnter:
    case kEventMouseLeave:
    case kEventMouseMove:
        if (p->tracking) Highlight(p, row);
        return;
    case kEventMouseUp: {
        if (!p->tracking) return;
        // The release point decides: letting go outside the rows or on a title gives -1. The
        // choice is read before the highlight is cleared.
        Highlight(p, row);
        p->tracking = 0;
        const i32 chosen = p->highlighted;
        Highlight(p, -1);
        if (chosen < 0) return;
        // Showing it takes it off the palette, which may close the palette window: nothing after.
        if (SPlatformWindow* w = Row(p, u32(chosen))->window) UWindow::ShowHide(w, 0x10);
        return;
    }
    default:
        return;
    }
}

}  // namespace UWindowPalette
