#pragma once
// What the window system asks of the layers above it, in one hook record whose defaults work alone:
// the frames and theme colours (the appearance, graphics/appearance), the clipboard's pictures
// (image ports, graphics), the shortcut rule (the keyboard, ui/models) and the palette of collapsed
// windows, the error alert and the debug notice (ui). Each layer installs its slots at its start-up: UGraphicsHooks::Install and
// UToolkitHooks::Install, which the program calls before the window system starts.
#include "core/Types.h"
#include "core/URect.h"
#include "platform/PixelRecords.h"

struct SError;
struct SInputEvent;
struct SKeyShortcut;
struct SPlatformWindow;

// Frame parts.
constexpr u32 kFramePartContent = 1;
constexpr u32 kFramePartDrag = 2;
constexpr u32 kFramePartGrowBox = 3;
constexpr u32 kFramePartGrowBoxSquare = 4;
constexpr u32 kFramePartCloseBox = 5;
constexpr u32 kFramePartMenuBox = 6;
constexpr u32 kFramePartMenuAnchor = 7;
constexpr u32 kFramePartZoomBox = 8;
constexpr u32 kFramePartCollapseBox = 9;

// The state a frame is painted, measured and hit-tested in.
struct SThemeFrameInfo {
    u32 state;            // 4 when the window is active; drawn active when state & 5
    u32 pressedPart;
    const u32* colors;    // the current theme colour table (null: the installed one)
    const u8* title;
    u32 titleLength;
    u32 style;
};

struct SWindowHooks {
    // Frames. Default: no frame at all: zero margins, nothing painted, every point of the window is
    // content, no frame parts, theme colours 0 and no colour table.
    void (*GetFrameMargins)(u32 style, u8* left, u8* top, u8* right, u8* bottom);
    void (*DrawFrame)(SPixmap* pixmap, const SRect* frame, const SThemeFrameInfo* info);
    void (*DrawGrowBox)(SPixmap* pixmap, const SRect* frame, const SThemeFrameInfo* info);
    u32 (*HitTestFrame)(const SRect* frame, const SThemeFrameInfo* info, const SPoint* point);   // 0 outside
    void (*GetFramePartRect)(const SRect* frame, const SThemeFrameInfo* info, u32 part, SRect* out);
    bool (*HasFramePart)(u32 style, u32 part);
    u32 (*GetThemeColor)(u32 number);
    const u32* (*GetColorTable)(u32* count);
    // Pictures. Default: no image ports: copies and new ports are null, drawing does nothing and
    // disposal only clears the reference.
    SImagePort* (*CopyPicture)(const SImagePort* port, const SRect* area);   // null area: the whole
                                                                               // port; empty area: null
    SImagePort* (*NewPicture)(i32 width, i32 height);
    void (*DrawPixmapInPicture)(SImagePort* port, const SPixmap* pixmap);     // at 0, 0, any depth
    void (*DisposePicture)(SImagePort** ref);
    // Shortcuts. Default: no key event matches a shortcut.
    u32 (*FindKeyShortcut)(const SInputEvent* event, const SKeyShortcut* table, u32 count);
    bool (*IsKeyShortcut)(const SInputEvent* event, u16 key, u16 modifiers);
    // The palette of collapsed windows. Default: none: collapsing hides the window and lists it
    // nowhere, restoring shows it, no window counts as collapsed.
    void (*CollapseWindow)(SPlatformWindow* window, const SPString* groupTitle);
    void (*RestoreWindow)(SPlatformWindow* window);
    bool (*IsCollapsed)(SPlatformWindow* window);
    void (*ForgetWindow)(SPlatformWindow* window);   // the window is shown again or disposed
    // The window-list menu (F1, Control-Shift-W). Default: none: the key does nothing more.
    void (*PopUpWindowList)();
    // The error alert and the debug notice, the platform's error and debug displays once the window
    // system runs (after standard error has shown the line). Default: no window: a fatal error ends
    // the process with status 1 after the at-exit hook; a debug line goes to the debug journal only.
    void (*ShowErrorAlert)(const SError* error, const SPString* prefix);
    void (*ShowDebugMessage)(const u8* text, u32 length);
};

namespace UWindowHooks {
void Install(const SWindowHooks* hooks);   // each non-null slot replaces the installed one
void Reset();                              // every slot back to its default
const SWindowHooks& Get();                 // every slot is set
}  // namespace UWindowHooks
