#pragma once
// The scrolling model behind every view that shows more than fits. The pane divides its bounds into
// a content rectangle, up to two 16-pixel scroll bars, optional header strips along the top and the
// left that scroll with the content in one direction, a corner box between the headers and two small
// boxes beside the bars. It keeps the content size and the scroll position, draws its background,
// frame and bars, runs the bars itself (arrows with auto-repeat, paging, thumb dragging), scrolls by
// keys, and hands drawing and mouse events of the content, headers and boxes to its owner through
// callbacks, in each part's own coordinates. It owns no pixels and no window.
#include "core/Types.h"
#include "core/URect.h"
#include "graphics/UColor.h"

struct SImagePort;
struct SInputEvent;
struct STimer;

constexpr u32 kScrollPaneMagic = 0xfdb6d01a;

// Flags.
constexpr u32 kPaneHBar = 0x0001;
constexpr u32 kPaneVBar = 0x0002;
constexpr u32 kPaneTopHeader = 0x0004;       // scrolls horizontally with the content
constexpr u32 kPaneLeftHeader = 0x0008;      // scrolls vertically with the content
constexpr u32 kPaneGrowRoom = 0x0010;        // with one bar, 15 pixels free at its end
constexpr u32 kPaneVBarBox = 0x0020;         // box above the vertical bar
constexpr u32 kPaneHBarBox = 0x0040;         // box left of the horizontal bar
constexpr u32 kPaneNoFrame = 0x0080;         // no frame, no frame inset, no focus look, no background
constexpr u32 kPaneNoBackground = 0x0100;
constexpr u32 kPaneNoFocusLook = 0x0200;
constexpr u32 kPaneSmall = 0x0400;           // no header strips or boxes; fixed at creation
constexpr u32 kPaneWidthStrip = 0x0800;      // a width change redraws only the strip it uncovers
constexpr u32 kPaneHeightStrip = 0x1000;     // likewise for the height
constexpr u32 kPaneArrowKeys = 0x2000;       // arrow keys scroll by a line
constexpr u32 kPaneKeypad = 0x4000;          // keypad 1 to 9 scroll by a line, 5 centres

// drawState bits.
constexpr u8 kPaneInactive = 0x02;           // bars disabled, mouse ignored
constexpr u8 kPaneFocused = 0x04;            // the frame shows the focus look

// Parts.
constexpr u32 kPartNone = 0;
constexpr u32 kPartContent = 1;
constexpr u32 kPartHBar = 2;
constexpr u32 kPartVBar = 3;
constexpr u32 kPartTopHeader = 4;
constexpr u32 kPartLeftHeader = 5;
constexpr u32 kPartVBarBox = 7;
constexpr u32 kPartHBarBox = 8;
constexpr u32 kPartCorner = 9;

using PaneInvalidateProc = void (*)(void* context, const SRect* rect);   // pane coordinates
using PaneDrawPartProc = void (*)(void* context, u32 part, u8 drawState, SImagePort* port, const SRect* partBounds,
                                  const SRect* update, void* ownerArgument);
// Event types 9 down, 10 up, 11 enter, 12 leave, 13 move; the point in the part's coordinates.
using PaneMouseProc = void (*)(void* context, u32 part, u32 eventType, SInputEvent* event);
// After every change of the scroll position; the last pointer position in content coordinates.
using PaneScrolledProc = void (*)(void* context, u32 scrollX, u32 scrollY, const SPoint* lastPointer);

template <typename Proc>
struct SPaneCallback {
    Proc proc;
    void* context;
};

struct SScrollPane {
    u32 magic;
    SRect bounds;                  // in the host's coordinates
    u32 contentWidth, contentHeight;
    u32 scrollX, scrollY;          // the content point at the content rectangle's top-left corner
    u32 maxScrollX, maxScrollY;
    u32 flags;
    u8 border;                     // extra inset of the content rectangle
    u8 drawState;
    u8 hoverPart;
    u8 trackPart;                  // where a PartMouse press went down
    u8 hBarPart, vBarPart;         // pressed bar part: 1 to 4 arrows, 5 and 6 paging track, 7 thumb
    i16 thumbGrab;
    u16 lineStep;
    STimer* timer;                 // auto-repeat or auto-scroll
    SPoint grabPoint;              // content point under a content press
    SPoint lastPointer;            // pane coordinates
    u32 state;                     // run-time bits
    SPaneCallback<PaneInvalidateProc> invalidate;
    SPaneCallback<PaneDrawPartProc> drawPart;
    SPaneCallback<PaneMouseProc> partMouse;
    SPaneCallback<PaneScrolledProc> scrolled;
    u32 backgroundIndex;           // theme colour; 0: backgroundColor
    SColor backgroundColor;
    SRect contentRect, hBarRect, vBarRect;
    // The small form ends here.
    SRect topHeaderRect, leftHeaderRect, cornerRect, vBarBoxRect, hBarBoxRect;
    u16 topHeaderHeight, leftHeaderWidth, vBarBoxHeight, hBarBoxWidth;
};

namespace UScrollPane {
SScrollPane* New(const SRect* bounds, u32 flags, u8 border, u32 backgroundIndex, PaneInvalidateProc invalidate,
                 void* context);
// Null: nothing; inside a PartMouse enter or leave report the pane is freed when that report returns.
void Dispose(SScrollPane** ref);

void SetBounds(SScrollPane* pane, const SRect* bounds);   // lays out, no redraw (the host redraws)
void GetBounds(SScrollPane* pane, SRect* bounds);
// Options bit 0: no redraw. False when the size is the same.
bool SetContentSize(SScrollPane* pane, u32 width, u32 height, u32 options);
void GetContentSize(SScrollPane* pane, u32* width, u32* height);
void SetHeaderSizes(SScrollPane* pane, u16 topHeight, u16 leftWidth, u16 vBarBoxHeight, u16 hBarBoxWidth);
void GetHeaderSizes(SScrollPane* pane, u16* topHeight, u16* leftWidth, u16* vBarBoxHeight, u16* hBarBoxWidth);
bool SetDrawState(SScrollPane* pane, u8 drawState);        // true when it changed
u8 GetDrawState(SScrollPane* pane);
void SetFlags(SScrollPane* pane, u32 flags);
u32 ChangeFlags(SScrollPane* pane, u32 mask, u32 values);  // the flags after the change
u32 GetFlags(SScrollPane* pane);
void GetVisibleSize(SScrollPane* pane, i32* width, i32* height);
void GetContentRect(SScrollPane* pane, SRect* out);
void GetContentOrigin(SScrollPane* pane, i32* x, i32* y);
void GetPartOrigin(SScrollPane* pane, u32 part, i32* x, i32* y);
void SetBackgroundColor(SScrollPane* pane, SColor color);
void SetBackgroundIndex(SScrollPane* pane, u32 index);
SColor GetBackgroundColor(SScrollPane* pane);
u32 GetBackgroundIndex(SScrollPane* pane);
void SetLineStep(SScrollPane* pane, u16 step);             // 0 is taken; paging then steps by 1
u16 GetLineStep(SScrollPane* pane);

// Scrolling; positions are clamped to the maxima, so 0xFFFFFFFF means the far end.
void ScrollTo(SScrollPane* pane, u32 x, u32 y);
void ScrollBy(SScrollPane* pane, i32 dx, i32 dy);
void ScrollByPage(SScrollPane* pane, i32 xDirection, i32 yDirection);   // -1, 0 or +1
void ScrollToLeft(SScrollPane* pane);
void ScrollToTop(SScrollPane* pane);
void ScrollToRight(SScrollPane* pane);
void ScrollToBottom(SScrollPane* pane);
void GetScrollPos(SScrollPane* pane, u32* x, u32* y);
void GetMaxScrollPos(SScrollPane* pane, u32* x, u32* y);
bool IsAtRight(SScrollPane* pane);
bool IsAtBottom(SScrollPane* pane);
// Brings a content rect into view; align flags as URect::Align (0 moves least), 0x100 leaves a
// rect already visible alone.
void RevealRect(SScrollPane* pane, const SRect* contentRect, u32 alignFlags);

void InvalidateContent(SScrollPane* pane, const SRect* contentRect);
void InvalidateTopHeader(SScrollPane* pane, const SRect* headerRect);    // header coordinates
void InvalidateLeftHeader(SScrollPane* pane, const SRect* headerRect);
u32 HitTest(SScrollPane* pane, const SPoint* point);       // pane coordinates → part, 0 none

void Draw(SScrollPane* pane, SImagePort* port, const SRect* update, void* ownerArgument);   // null update: all

// Mouse events in pane coordinates; all ignored while inactive.
void MouseDown(SScrollPane* pane, const SInputEvent* event);
void MouseUp(SScrollPane* pane, const SInputEvent* event);
void MouseEnter(SScrollPane* pane, const SInputEvent* event);
void MouseMove(SScrollPane* pane, const SInputEvent* event);
void MouseLeave(SScrollPane* pane, const SInputEvent* event);
bool HandleKey(SScrollPane* pane, const SInputEvent* event);   // true when handled
// The hosts' wheel rule: ScrollBy(0, (-delta / 120) * lineStep), the division truncating, so a
// notch towards the user scrolls down a line and half a notch nothing.
void HandleWheel(SScrollPane* pane, const SInputEvent* event);
// While the content part is pressed and no timer runs: pointer moves drag the content.
void BeginGrabScroll(SScrollPane* pane);

void SetInvalidateCallback(SScrollPane* pane, PaneInvalidateProc proc, void* context);
void SetDrawPartCallback(SScrollPane* pane, PaneDrawPartProc proc, void* context);
void SetPartMouseCallback(SScrollPane* pane, PaneMouseProc proc, void* context);
void SetScrolledCallback(SScrollPane* pane, PaneScrolledProc proc, void* context);
}  // namespace UScrollPane
