#pragma once
// The palette of collapsed windows: hidden but not closed windows, listed until they are shown again.
#include "core/Types.h"

struct SPlatformWindow;
struct SWindowPalette;

extern SWindowPalette* gWindowPalette;   // null until a window is first collapsed

namespace UWindowPalette {
bool RemoveWindow(SWindowPalette* palette, SPlatformWindow* window);   // false when not listed
void CollapseWindow(SPlatformWindow* window, const SPString* groupTitle);   // lists and hides it
void RestoreWindow(SPlatformWindow* window);                            // shows it, which unlists it
bool IsCollapsed(SPlatformWindow* window);
}  // namespace UWindowPalette
