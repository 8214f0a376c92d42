/*
 * Keeps a growing array of the windows that are collapsed and hides or shows them through UWindow.
 * Collapsing adds an entry and hides the window; restoring only shows it, and the entry goes when
 * RemoveWindow is called. gWindowPalette is non-null only while a list is in use, and the lookups
 * accept null as an empty list.
 */
#include "ui/UWindowPalette.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UWindow.h"

// The least form until the palette window lands: collapsed windows are hidden and listed, nothing
// more. The toolkit's start-up installs it in the window system (UToolkitHooks::Install).

namespace {
constexpr u32 kTag = ModuleTag("W");
}  // namespace

SWindowPalette* gWindowPalette = nullptr;

struct SWindowPalette {
    SPlatformWindow** windows;
    u32 count;
    u32 capacity;
};

namespace {
SWindowPalette gPaletteRecord = {};

// Sets *index only when it returns true, so callers must test the result before using it.
bool PaletteIndex(SWindowPalette* palette, const SPlatformWindow* w, u32* index) {
    if (!palette) return false;
    for (u32 i = 0; i < palette->count; ++i)
        if (palette->windows[i] == w) {
            *index = i;
            return true;
        }
    return false;
}
}  // namespace

namespace UWindowPalette {
bool RemoveWindow(SWindowPalette* palette, SPlatformWindow* window) {
    u32 i;
    if (!PaletteIndex(palette, window, &i)) return false;
    // Closes the gap and keeps the order: with 5 windows and i = 1, the 3 entries after it move
    // down one place.
    std::memmove(palette->windows + i, palette->windows + i + 1, (palette->count - i - 1) * sizeof(SPlatformWindow*));
    if (--palette->count == 0) {
        UMemory::Free(&palette->windows);
        palette->capacity = 0;
        // Only the shared pointer is reset; a different palette passed in leaves it alone.
        if (palette == gWindowPalette) gWindowPalette = nullptr;
    }
    return true;
}

void CollapseWindow(SPlatformWindow* window, const SPString*) {
    if (!window) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!gWindowPalette) gWindowPalette = &gPaletteRecord;
    SWindowPalette* p = gWindowPalette;
    u32 i;
    // A window already listed is not added twice, but it is still hidden below.
    if (!PaletteIndex(p, window, &i)) {
        if (p->count == p->capacity) {
            // Capacity runs 8, 16, 32 and so on, and starts at 8 again after the list has been
            // emptied.
            u32 capacity = p->capacity ? p->capacity * 2 : 8;
            p->windows = static_cast<SPlatformWindow**>(UMemory::Resize(p->windows, capacity * sizeof(SPlatformWindow*)));
            p->capacity = capacity;
        }
        p->windows[p->count++] = window;
    }
    UWindow::ShowHide(window, 0);
}

void RestoreWindow(SPlatformWindow* window) { UWindow::ShowHide(window, 0x10); }

bool IsCollapsed(SPlatformWindow* window) {
    if (!window) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u32 i;
    return PaletteIndex(gWindowPalette, window, &i);
}
}  // namespace UWindowPalette

