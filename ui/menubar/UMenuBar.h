#pragma once
// The menu bar engine: a row of menu titles drawn from bounds left + 5, each as wide as its title
// with two blanks on either side in font 0, over the bar's full height. A click on a title opens
// its menu below it; while one is open, moving across the titles opens the one under the pointer
// and a click closes it. The bar owns no menus: BuildMenu fills a fresh one every time a title
// opens, and the chosen item goes to the Choice callback with word 5 the title's index.
// Rectangles and points are in the host's coordinates (the bar's bounds are given in them);
// GetOrigin gives the offset from them to the screen, where menus are placed.
//
// Every operation but New and Dispose checks the bar (0x10019 "MB"); a missing rect, title or
// event raises 0x10002, a 33rd title 0x1000e. Title indexes are u32; -1 means none.
#include "core/Types.h"
#include "core/UMemory.h"
#include "core/URect.h"

struct SImagePort;
struct SInputEvent;
struct SMenu;
struct SViewMessage;

constexpr u32 kMenuBarMagic = 0x455e0fd3;
constexpr u32 kMenuBarMaxTitles = 32;
constexpr u8 kMenuBarNone = 255;            // no title highlighted
constexpr i32 kMenuBarInset = 5;            // the first title's left edge from the bounds' left
constexpr u32 kMenuBarPlacement = 7;        // below the anchor, left edges aligned

using MenuBarInvalidateProc = void (*)(void* context, const SRect* rect);
using MenuBarGetOriginProc = void (*)(void* context, i32* x, i32* y);
using MenuBarBuildMenuProc = void (*)(void* context, u32 titleIndex, SMenu* menu, u32 modifiers);
using MenuBarChoiceProc = void (*)(void* context, SViewMessage* message);

// One title, allocated with room for its text only.
struct SMenuBarTitle {
    u32 width;                  // pixels; a whole word, so a long title cannot wrap onto the next
    const u8* text;             // title.text
    SPString title;
};

struct SMenuBar {
    u32 magic;                  // 0 after Dispose
    SRect bounds;
    u32 totalWidth;             // the sum of the title widths
    MenuBarInvalidateProc invalidate;
    void* invalidateContext;
    MenuBarGetOriginProc getOrigin;
    void* getOriginContext;
    MenuBarBuildMenuProc buildMenu;
    void* buildMenuContext;
    MenuBarChoiceProc choice;
    void* choiceContext;
    SMenu* openMenu;            // owned; null when none is shown
    u8 highlighted;             // the open title, kMenuBarNone none
    u8 titleCount;
    SMenuBarTitle* titles[kMenuBarMaxTitles];   // left to right
    SCallCount calls;           // operations running (UMemory::CallHold)
};

namespace UMenuBar {
SMenuBar* New(const SRect* bounds);
void Dispose(SMenuBar** ref);               // null or not a bar: only the variable is cleared
void SetBounds(SMenuBar* bar, const SRect* rect);   // no redraw
void GetBounds(SMenuBar* bar, SRect* rect);
bool GetTitleRect(SMenuBar* bar, u32 index, SRect* rect);   // false and a zero rect past the titles
// Before index (clamped to the count); the index used. The highlighted title keeps its highlight.
u32 InsertTitle(SMenuBar* bar, u32 index, const SPString* title);
u32 AppendTitle(SMenuBar* bar, const SPString* title);
bool RemoveTitle(SMenuBar* bar, u32 index);  // false past the titles; an open menu of it closes
u32 GetTitleCount(SMenuBar* bar);
u32 GetTitleWidth(SMenuBar* bar, u32 index); // 0 past the titles
u32 GetHighlightedTitle(SMenuBar* bar);      // -1 none
void SetInvalidateCallback(SMenuBar* bar, MenuBarInvalidateProc proc, void* context);
void SetGetOriginCallback(SMenuBar* bar, MenuBarGetOriginProc proc, void* context);
void SetBuildMenuCallback(SMenuBar* bar, MenuBarBuildMenuProc proc, void* context);
void SetChoiceCallback(SMenuBar* bar, MenuBarChoiceProc proc, void* context);
i32 TitleAtPoint(SMenuBar* bar, const SPoint* point);   // -1 outside the bounds or past the titles
// Highlights the title and opens its menu (with BuildMenu and GetOrigin set); past the titles closes.
void SelectTitle(SMenuBar* bar, u32 index, const SInputEvent* event);
void HandleMenuChoice(void* context, SViewMessage* message);   // the open menu's selection handler
void Draw(SMenuBar* bar, SImagePort* image, const SRect* clip);  // nothing without image or clip
// A press that closed pop-ups (0x80000) is ignored; else it opens the title under it, or closes
// the open one.
void MouseDown(SMenuBar* bar, const SInputEvent* event);
void MouseMove(SMenuBar* bar, const SInputEvent* event);   // also for the mouse entering
void MouseUp(SMenuBar* bar, const SInputEvent* event);     // nothing
void MouseLeave(SMenuBar* bar, const SInputEvent* event);  // nothing
}  // namespace UMenuBar
