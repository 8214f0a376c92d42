#pragma once
// The palette of collapsed windows: a collapsed window is hidden but not closed and listed as a
// 22-pixel row in one small floating window, from which a click brings it back. Rows can stand
// under group titles. The palette window exists while a window is collapsed; its last position is
// kept (and saved with the settings). The window system reaches it through its hooks
// (UToolkitHooks::Install): collapse boxes, showing a window again, disposing one.
#include "core/Types.h"
#include "core/UArray.h"
#include "core/URect.h"

struct SInputEvent;
struct SPlatformWindow;

// One row: a collapsed window, or a group title (window null).
struct SWindowPaletteRow {
    SPlatformWindow* window;
    const u8* text;                // points at title.text
    SPString title;                // the window's title when it collapsed (at most 63 bytes), or the group's
};

struct SWindowPalette {
    SPlatformWindow* window;       // the palette's own window while it exists
    i32 savedLeft, savedTop;       // where it was last
    u32 width;                     // 200
    i32 highlighted;               // the row drawn pressed, -1 none
    SWordArray rows;               // SWindowPaletteRow*, in display order
    u8 tracking;                   // a button went down in the palette and is held
    u8 hasSavedPosition;
};

extern SWindowPalette* gWindowPalette;   // null until first used

namespace UWindowPalette {
constexpr i32 kRowHeight = 22;
constexpr i32 kWidth = 200;
constexpr u32 kTitleLimit = 63;
constexpr u32 kPaletteStyle = 0x50;      // shown at once, raised; no collapse box

void CollapseWindow(SPlatformWindow* window, const SPString* groupTitle);   // lists and hides it
void RestoreWindow(SPlatformWindow* window);                            // shows it, which unlists it
bool RemoveWindow(SWindowPalette* palette, SPlatformWindow* window);    // false when not listed
bool IsCollapsed(SPlatformWindow* window);
void GetBounds(SRect* rect, u32* word);      // on screen, or at the saved position, or zero
void SetSavedPosition(const SRect* rect);    // kept when left < right

// The palette window's handlers (public for the tests that drive them).
void HandleUpdate(void* palette);
void HandleMouse(void* palette, const SInputEvent* event);
}  // namespace UWindowPalette
