/*
 * Shows a 16 by 16 grid of characters in its own window and reports the one picked, or a cancel,
 * through a notify procedure. Mouse events go through HitTest, which keeps hotCell and marks
 * changed cells for redrawing; HandleUpdate later paints those areas with DrawGrid. Picks and
 * cancels end in Send, whose receiver may dispose the palette, so a handler must do nothing with
 * it after that call. One palette can be opened and closed repeatedly, with one window at a time.
 */
#include "ui/dialogs/UCharPalette.h"

#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"

namespace {

constexpr u32 kTag = ModuleTag("PCM");
constexpr u32 kColorLight = 104;
constexpr u32 kColorFace = 105;
constexpr u32 kColorDark = 106;
constexpr u32 kColorText = 107;
constexpr u32 kColorHotFill = 109;
constexpr u32 kColorHotText = 111;
constexpr u32 kColorDimText = 112;

// Runs at compile time, so a change to the character table that does not match the stated count
// stops the build.
constexpr u32 CountFilled() {
    u32 n = 0;
    for (u16 c : UCharPalette::kCodePoints) n += c != 0;
    return n;
}
static_assert(CountFilled() == kCharPaletteFilled);
// HitTest divides by the cell size, so the cells must fill the palette exactly; with a remainder,
// a point near the edge would give a column or row of 16.
static_assert(kCharCellWidth * 16 == kCharPaletteWidth && kCharCellHeight * 16 == kCharPaletteHeight);

SCharPalette* Check(SCharPalette* palette) {
    if (!palette || palette->magic != kCharPaletteMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return palette;
}

void Need(const void* p) {
    if (!p) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
}

// The receiver disposes the palette inside this call: nothing of it is touched afterwards.
void Send(SCharPalette* p, u32 code, i32 cell, u32 modifiers) {
    if (!p->notify) return;
    SViewMessage m = {};
    m.context = reinterpret_cast<uptr>(p->notifyContext);
    m.sender = reinterpret_cast<uptr>(p);
    m.code = code;
    // A cancel passes cell -1, which becomes 0xFFFFFFFF here and in itemIndex, with an item value
    // of 0.
    m.word5 = u32(cell);
    m.modifiers = modifiers;
    m.itemIndex = u32(cell);
    m.itemValue = cell >= 0 ? UCharPalette::kCodePoints[cell] : 0;
    p->notify(p->notifyContext, &m);
}

void InvalidateCell(SCharPalette* p, i32 cell) {
    // Lets HitTest pass "no cell" (-1) and run while no window is open.
    if (cell < 0 || !p->window) return;
    SRect r;
    UCharPalette::GetCellRect(u32(cell), &r);
    UWindow::InvalidateRect(p->window, &r);
}

struct SDisposePort {
    void operator()(SImagePort* port) const { UImage::Dispose(&port); }
};

}  // namespace

namespace UCharPalette {

SCharPalette* New(CharPaletteNotifyProc notify, void* context, SFontDesc font, const u8* disabled) {
    auto* p = static_cast<SCharPalette*>(UMemory::AllocClear(sizeof(SCharPalette)));
    p->notify = notify;
    p->notifyContext = context;
    // The cleared block would otherwise make cell 0 hot.
    p->hotCell = -1;
    // The table is copied, so the caller need not keep its own. Without one, the zeros leave all
    // filled cells enabled.
    if (disabled) UMemory::Copy(p->disabled, disabled, sizeof p->disabled);
    p->font = UFontDesc::Retain(font);
    p->magic = kCharPaletteMagic;
    return p;
}

void Dispose(SCharPalette** ref) {
    if (!ref || !*ref) return;
    SCharPalette* p = *ref;
    *ref = nullptr;
    if (p->magic != kCharPaletteMagic) return;
    // Cleared before the window goes, so a handler called during its disposal would be stopped by
    // Check.
    p->magic = 0;
    UWindow::Dispose(&p->window);
    UFontDesc::Release(&p->font);
    UMemory::Free(&p);
}

void Open(SCharPalette* palette, const SRect* place, u32) {
    SCharPalette* p = Check(palette);
    Need(place);
    // Opening again replaces the window, and the reset below drops a hot cell left from the last
    // time.
    UWindow::Dispose(&p->window);
    p->hotCell = -1;
    // Only the top left corner of place is used; the size is fixed.
    const SRect content = {place->left, place->top, place->left + kCharPaletteWidth, place->top + kCharPaletteHeight};
    // The palette is given as the window's context and comes back as refcon in the handlers, so
    // the window must not outlive it.
    SPlatformWindow* w = UWindow::New(p, &content, kCharPaletteStyle, 0, nullptr);
    SPlatformWindowHandlers handlers = {};
    handlers.Update = &UCharPalette::HandleUpdate;
    handlers.Key = &UCharPalette::HandleKey;
    handlers.Mouse = &UCharPalette::HandleMouse;
    handlers.ClickOutside = &UCharPalette::HandleClickOutside;
    UWindow::SetHandlers(w, &handlers);
    p->window = w;
}

void Close(SCharPalette* palette) { UWindow::Dispose(&Check(palette)->window); }

bool IsOpen(SCharPalette* palette) { return Check(palette)->window != nullptr; }

// Disabled characters are kept as one bit each, highest bit first, for codes below 256: "A" (65)
// is byte 8, mask 0x40. Higher codes cannot be disabled, and empty cells are never enabled.
bool IsCellEnabled(const SCharPalette* palette, u32 cell) {
    if (cell >= kCharPaletteCells) return false;
    const u32 c = kCodePoints[cell];
    if (c == 0) return false;
    return c >= 256 || !(palette->disabled[c / 8] & (0x80 >> (c % 8)));
}

void GetCellRect(u32 cell, SRect* out) {
    Need(out);
    // Cell 17 is column 1, row 1. The right and bottom edges are those of the next cell, so
    // neighbours share no pixels.
    const i32 x = kCharCellWidth * i32(cell % 16), y = kCharCellHeight * i32(cell / 16);
    *out = {x, y, x + kCharCellWidth, y + kCharCellHeight};
}

void DrawGrid(SCharPalette* palette, SImagePort* port) {
    SCharPalette* p = Check(palette);
    Need(port);
    const i32 W = kCharPaletteWidth, H = kCharPaletteHeight;
    UImage::FillBoxColor(port, 1, 1, W - 1, H - 1, UThemeDraw::GetThemeColor(kColorFace));
    const SColor light = UThemeDraw::GetThemeColor(kColorLight), dark = UThemeDraw::GetThemeColor(kColorDark),
                 face = UThemeDraw::GetThemeColor(kColorFace);
    // The light lines cover the top and left, the dark ones the bottom and right. They leave out
    // the top right and bottom left corners, which take the face colour.
    UImage::DrawHLineColor(port, 0, 0, W - 1, light);
    UImage::DrawVLineColor(port, 0, 0, H - 1, light);
    UImage::DrawHLineColor(port, 1, H - 1, W, dark);
    UImage::DrawVLineColor(port, W - 1, 1, H, dark);
    UImage::SetPixelColor(port, W - 1, 0, face);
    UImage::SetPixelColor(port, 0, H - 1, face);
    for (u32 n = 0; n < kCharPaletteCells; ++n) {
        const u32 c = kCodePoints[n];
        if (c == 0) continue;
        SRect r;
        GetCellRect(n, &r);
        u32 color = kColorText;
        // Being hot is tested before being disabled; HitTest makes only enabled cells hot, so the
        // two do not meet in normal use.
        if (i32(n) == p->hotCell) {
            UImage::FillRectColor(port, &r, UThemeDraw::GetThemeColor(kColorHotFill));
            color = kColorHotText;
        } else if (!IsCellEnabled(p, n)) {
            color = kColorDimText;
        }
        u8 text[8];
        const u32 length = UText::EncodeUtf8(c, text, sizeof text);
        UImage::SetPenThemeColor(port, color);
        UImage::DrawText(port, p->font, &r, text, length, UImage::kTextCenter | UImage::kTextMiddle);
    }
}

i32 HitTest(SCharPalette* palette, i32 x, i32 y) {
    SCharPalette* p = Check(palette);
    i32 cell = -1;
    // Negative values must be ruled out before dividing: -1 divided by the cell width is 0 and
    // would count as the first column.
    if (x >= 0 && y >= 0 && x < kCharPaletteWidth && y < kCharPaletteHeight) {
        const i32 n = (y / kCharCellHeight) * 16 + x / kCharCellWidth;
        if (IsCellEnabled(p, u32(n))) cell = n;
    }
    if (cell != p->hotCell) {
        // Both the old and the new cell need redrawing, one to lose the highlight and one to gain
        // it. Moving within the same cell causes no redraw.
        InvalidateCell(p, p->hotCell);
        InvalidateCell(p, cell);
        p->hotCell = cell;
    }
    return cell;
}

void HandleMouse(void* refcon, const SInputEvent* event) {
    SCharPalette* p = Check(static_cast<SCharPalette*>(refcon));
    Need(event);
    switch (event->kind) {
        case kEventMouseDown:
            // The press finds its own cell, so a pick works even if no move event came before it.
            // The pick is sent on the press, not on the release.
            HitTest(p, event->x, event->y);
            if (p->hotCell >= 0) Send(p, kCharPalettePicked, p->hotCell, event->modifiers);
            return;
        case kEventMouseUp:
        case kEventMouseEnter:
        case kEventMouseMove:
            HitTest(p, event->x, event->y);
            return;
        case kEventMouseLeave:
            // A point outside the grid, which clears the hot cell.
            HitTest(p, -4, -4);
            return;
        default:
            return;
    }
}

void HandleKey(void* refcon, const SInputEvent* event) {
    SCharPalette* p = Check(static_cast<SCharPalette*>(refcon));
    Need(event);
    if (event->kind == kEventKeyDown && event->keyCode == kKeyEscape) Send(p, kCharPaletteCancelled, -1, 0);
}

void HandleClickOutside(void* refcon) { Send(Check(static_cast<SCharPalette*>(refcon)), kCharPaletteCancelled, -1, 0); }

void HandleUpdate(void* refcon) {
    SCharPalette* p = Check(static_cast<SCharPalette*>(refcon));
    if (!p->window) return;
    SRect areas[8];
    const u32 n = UWindow::TakeUpdateRect(p->window, areas, 8, nullptr, nullptr);
    for (u32 i = 0; i < n; ++i) {
        const SRect& a = areas[i];
        if (URect::IsEmpty(a)) continue;
        // Each area is drawn in an image of its own size, with the origin moved to match: an area
        // from (40, 60) to (56, 80) gives a 16 by 20 image in which grid point (40, 60) is the
        // first pixel.
        std::unique_ptr<SImagePort, SDisposePort> port(UImage::New(a.right - a.left, a.bottom - a.top));
        UImage::SetOrigin(port.get(), -a.left, -a.top);
        DrawGrid(p, port.get());
        const SPoint at = {a.left, a.top};
        // Until here the smart pointer frees the image if drawing throws. It must let go now,
        // because the next call disposes the image itself.
        SImagePort* pushed = port.release();
        UWindow::DrawImageAndDispose(p->window, &at, &pushed);
    }
}

}  // namespace UCharPalette
