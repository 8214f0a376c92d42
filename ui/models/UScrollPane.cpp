/*
 * Shows a window onto content larger than itself: it lays out bars and headers, keeps the scroll
 * position in range and turns mouse, wheel and key input into scrolling. LayoutParts derives the
 * part rectangles from bounds, flags and header sizes; Update must follow it, because the scroll
 * limits depend on the content rectangle. Input, timers and RevealRect move the position through
 * ScrollTo, which clamps it, asks for a redraw and then tells the owner. The owner paints through
 * DrawPart and gets mouse events in part coordinates through PartMouse. Callbacks may dispose the
 * pane, so they come last or run under the kInEnterLeave mark that delays the disposal.
 */
#include "ui/models/UScrollPane.h"

#include <cstddef>

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UTimer.h"
#include "platform/UWindowInput.h"

namespace {

constexpr u32 kTag = ModuleTag("SCR");

// Run-time state bits.
constexpr u32 kHBarDisabled = 0x001;
constexpr u32 kVBarDisabled = 0x002;
// Set by Update for a focused, active pane that has a frame and does not refuse the look.
constexpr u32 kFocusLook = 0x004;
constexpr u32 kRepeating = 0x008;        // the auto-repeat has passed its first delay
constexpr u32 kInactive = 0x010;
constexpr u32 kInEnterLeave = 0x020;     // a PartMouse enter or leave report is running
// Dispose was called while kInEnterLeave was set; whoever set that mark frees the pane after the
// callback returns.
constexpr u32 kDisposeLater = 0x040;
// The pressed bar part steps by pages instead of lines.
constexpr u32 kArrowPages = 0x080;
// Pointer moves drag the content along, until MouseUp.
constexpr u32 kGrabScroll = 0x100;
// The timer runs AutoScrollTick because a press in the content was dragged out of the pane.
constexpr u32 kAutoScroll = 0x200;

constexpr u32 kFirstDelayMs = 200;
constexpr u32 kRepeatMs = 35;

// The small form ends after the vertical bar's rectangle.
constexpr u32 kSmallSize = u32(offsetof(SScrollPane, topHeaderRect));

SScrollPane* Check(SScrollPane* pane) {
    if (!pane || pane->magic != kScrollPaneMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return pane;
}

// A small pane's block ends before topHeaderRect. Code that reads or writes a field from there on
// must ask this first, or it leaves the allocation.
bool IsSmall(const SScrollPane* p) { return p->flags & kPaneSmall; }

u32 Normalize(u32 flags, bool small) {
    // A box sits at the end of its bar, so without the bar its flag is dropped. The small form
    // loses both headers and both boxes, for which it has no fields.
    if (!(flags & kPaneVBar)) flags &= ~kPaneVBarBox;
    if (!(flags & kPaneHBar)) flags &= ~kPaneHBarBox;
    if (small) flags = (flags | kPaneSmall) & ~(kPaneTopHeader | kPaneLeftHeader | kPaneVBarBox | kPaneHBarBox);
    else flags &= ~kPaneSmall;
    return flags;
}

i32 Width(const SRect& r) { return r.right - r.left; }
i32 Height(const SRect& r) { return r.bottom - r.top; }
// Never negative, even when bounds too small for the frame and bars turn the content rectangle
// inside out. Update and BarInfo rely on this when they cast the result to u32.
i32 VisibleWidth(const SScrollPane* p) { return Width(p->contentRect) > 0 ? Width(p->contentRect) : 0; }
i32 VisibleHeight(const SScrollPane* p) { return Height(p->contentRect) > 0 ? Height(p->contentRect) : 0; }

bool Inside(const SRect& r, const SPoint& pt) {
    return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

SRect Outset(const SRect& r, i32 d) { return {r.left - d, r.top - d, r.right + d, r.bottom + d}; }

// Empty rectangles and a missing callback are filtered here, so callers can pass on whatever their
// cutting left.
void Invalidate(SScrollPane* p, const SRect& r) {
    if (p->invalidate.proc && !URect::IsEmpty(r)) p->invalidate.proc(p->invalidate.context, &r);
}

// Works from two rectangles: c shrinks to the content, while e is the edge along which bars and
// headers lie. With a frame and no border e is one pixel outside c, so a 16 pixel bar costs the
// content just 15. For bounds from 0 to 200 with a horizontal bar, c ends at 200 - 3 - 15 = 182
// and the bar covers 182 to 198.
void LayoutParts(SScrollPane* p) {
    const SRect& b = p->bounds;
    const u32 f = p->flags;
    const i32 inset = (f & kPaneNoFrame) ? p->border : p->border + 3;
    SRect c = {b.left + inset, b.top + inset, b.right - inset, b.bottom - inset};
    const SRect e = (f & kPaneNoFrame) ? SRect{b.left - 1, b.top - 1, b.right + 1, b.bottom + 1}
                                       : SRect{b.left + 2, b.top + 2, b.right - 2, b.bottom - 2};
    SRect h = {}, v = {};
    if (f & kPaneHBar) {
        c.bottom -= 15;
        h = {e.left, e.bottom - 16, e.right, e.bottom};
    }
    if (f & kPaneVBar) {
        c.right -= 15;
        v = {e.right - 16, e.top, e.right, e.bottom};
    }
    // Two bars leave the bottom right corner square free. With a single bar the square is kept
    // free only if kPaneGrowRoom asks for it.
    if ((f & kPaneHBar) && (f & kPaneVBar)) {
        h.right -= 15;
        v.bottom -= 15;
    } else if (f & kPaneGrowRoom) {
        if (f & kPaneHBar) h.right -= 15;
        if (f & kPaneVBar) v.bottom -= 15;
    }
    if (!IsSmall(p)) {
        const i32 H = p->topHeaderHeight, W = p->leftHeaderWidth, V = p->vBarBoxHeight, X = p->hBarBoxWidth;
        // Reset first, so that a part whose flag was taken away keeps no old rectangle that Hit
        // could still find.
        p->topHeaderRect = p->leftHeaderRect = p->cornerRect = p->vBarBoxRect = p->hBarBoxRect = {};
        if (f & kPaneTopHeader) {
            c.top += H - 1;
            p->topHeaderRect = {e.left + 1, e.top, e.right - 1, e.top + H};
            if (f & kPaneVBar) p->topHeaderRect.right -= 15;
        }
        if (f & kPaneLeftHeader) {
            c.left += W - 1;
            p->leftHeaderRect = {e.left, e.top + 1, e.left + W, e.bottom - 1};
            if (f & kPaneHBar) p->leftHeaderRect.bottom -= 15;
        }
        // With both headers the corner takes the place where they would cross: the top header then
        // starts at e.left + W and the left one at e.top + H, right where the corner ends.
        if ((f & kPaneTopHeader) && (f & kPaneLeftHeader)) {
            p->topHeaderRect.left += W - 1;
            p->leftHeaderRect.top += H - 1;
            p->cornerRect = {e.left, e.top, e.left + W, e.top + H};
        }
        // The box takes the top end of the vertical bar. V - 1 instead of V lets the two share one
        // line; Hit asks for the bar first, so a point on that line belongs to the bar.
        if (f & kPaneVBarBox) {
            v.top += V - 1;
            p->vBarBoxRect = {e.right - 16, e.top, e.right, e.top + V};
        }
        if (f & kPaneHBarBox) {
            h.left += X - 1;
            p->hBarBoxRect = {e.left, e.bottom - 16, e.left + X, e.bottom};
        }
    }
    p->contentRect = c;
    p->hBarRect = h;
    p->vBarRect = v;
}

// Recomputes limits and state bits after a change of size, flags or draw state, then redraws as
// little as it can if asked to. A content width of 500 in a visible 200 gives a limit of 300, and
// a position of 350 is pulled back to it. That correction is not reported through Scrolled. With
// redraw false the caller has to invalidate.
void Update(SScrollPane* p, bool redraw) {
    const i32 vw = VisibleWidth(p), vh = VisibleHeight(p);
    const u32 oldMaxX = p->maxScrollX, oldMaxY = p->maxScrollY, oldState = p->state;
    const u32 oldX = p->scrollX, oldY = p->scrollY;
    p->maxScrollX = p->contentWidth > u32(vw) ? p->contentWidth - u32(vw) : 0;
    p->maxScrollY = p->contentHeight > u32(vh) ? p->contentHeight - u32(vh) : 0;
    if (p->scrollX > p->maxScrollX) p->scrollX = p->maxScrollX;
    if (p->scrollY > p->maxScrollY) p->scrollY = p->maxScrollY;
    const bool inactive = p->drawState & kPaneInactive;
    // Only the four derived bits are rebuilt; the marks for timers, grabbing and pending disposal
    // must survive.
    u32 s = p->state & ~(kHBarDisabled | kVBarDisabled | kFocusLook | kInactive);
    if (inactive) s |= kInactive;
    if (!inactive && (p->drawState & kPaneFocused) && !(p->flags & (kPaneNoFrame | kPaneNoFocusLook))) s |= kFocusLook;
    if (inactive || p->maxScrollX == 0) s |= kHBarDisabled;
    if (inactive || p->maxScrollY == 0) s |= kVBarDisabled;
    p->state = s;
    if (!redraw || !p->invalidate.proc) return;
    const bool sameLook = ((oldState ^ s) & (kFocusLook | kInactive)) == 0;
    // If look and position are the same, just the bars can differ: one is redrawn when it was
    // enabled or disabled or when its range changed, since the range shapes the thumb. Otherwise
    // the whole pane is redrawn.
    if (sameLook && oldX == p->scrollX && oldY == p->scrollY) {
        SRect r = {};
        if ((p->flags & kPaneHBar) && (((oldState ^ s) & kHBarDisabled) || oldMaxX != p->maxScrollX))
            URect::Union(&r, r, p->hBarRect);
        if ((p->flags & kPaneVBar) && (((oldState ^ s) & kVBarDisabled) || oldMaxY != p->maxScrollY))
            URect::Union(&r, r, p->vBarRect);
        Invalidate(p, r);
    } else {
        Invalidate(p, p->bounds);
    }
}

// Collects what the theme needs to draw or hit-test one bar. Draw and the mouse code both take it
// from here, so a point is tested against the thumb as it is painted.
SThemeScrollInfo BarInfo(const SScrollPane* p, bool horizontal) {
    SThemeScrollInfo info = {};
    if (horizontal) {
        info = {u32(p->state & kHBarDisabled ? 2 : 0), p->hBarPart, p->scrollX, p->maxScrollX, u32(VisibleWidth(p)),
                p->contentWidth};
    } else {
        info = {u32(p->state & kVBarDisabled ? 2 : 0), p->vBarPart, p->scrollY, p->maxScrollY, u32(VisibleHeight(p)),
                p->contentHeight};
    }
    return info;
}

// Gives the host coordinates of a part's own zero point. Content moves with both scroll positions,
// the top header just sideways and the left header just up and down; the remaining parts get 0,0
// and so keep host coordinates. With the content at x 20 and scrollX 50 the origin is -30, and
// host x 25 is content x 55.
void PartOrigin(const SScrollPane* p, u32 part, i32* x, i32* y) {
    i32 ox = 0, oy = 0;
    if (part == kPartContent) {
        ox = p->contentRect.left - i32(p->scrollX);
        oy = p->contentRect.top - i32(p->scrollY);
    } else if (part == kPartTopHeader && !IsSmall(p)) {
        ox = p->topHeaderRect.left - i32(p->scrollX);
        oy = p->topHeaderRect.top;
    } else if (part == kPartLeftHeader && !IsSmall(p)) {
        ox = p->leftHeaderRect.left;
        oy = p->leftHeaderRect.top - i32(p->scrollY);
    }
    if (x) *x = ox;
    if (y) *y = oy;
}

// The order decides who gets a shared pixel: bars come before the boxes that touch them. A small
// pane must leave before the header rectangles are read.
u32 Hit(const SScrollPane* p, const SPoint& pt) {
    if (Inside(p->contentRect, pt)) return kPartContent;
    if ((p->flags & kPaneHBar) && Inside(p->hBarRect, pt)) return kPartHBar;
    if ((p->flags & kPaneVBar) && Inside(p->vBarRect, pt)) return kPartVBar;
    if (IsSmall(p)) return kPartNone;
    if (Inside(p->topHeaderRect, pt)) return kPartTopHeader;
    if (Inside(p->leftHeaderRect, pt)) return kPartLeftHeader;
    if (Inside(p->vBarBoxRect, pt)) return kPartVBarBox;
    if (Inside(p->hBarBoxRect, pt)) return kPartHBarBox;
    if (Inside(p->cornerRect, pt)) return kPartCorner;
    return kPartNone;
}

// The parts whose mouse events go to the owner.
u32 OwnerPart(const SScrollPane* p, const SPoint& pt) {
    const u32 part = Hit(p, pt);
    return part == kPartHBar || part == kPartVBar ? kPartNone : part;
}

// Copies the event, leaving the caller's untouched, and moves the copy into the part's
// coordinates. The kind is set anew because one pointer move can lead to leave, enter and move
// reports.
SInputEvent InPart(const SScrollPane* p, u32 part, const SInputEvent& e, u32 kind) {
    SInputEvent moved = e;
    i32 ox, oy;
    PartOrigin(p, part, &ox, &oy);
    moved.kind = kind;
    moved.x = e.x - ox;
    moved.y = e.y - oy;
    return moved;
}

void Free(SScrollPane* p) {
    // Zeroed first, so that the magic test in a timer tick or in Dispose turns the record away.
    p->magic = 0;
    UTimer::Dispose(&p->timer);
    UMemory::Free(&p);
}

// An enter or leave report: a disposal inside it is carried out once it returns. False when the
// pane is gone.
bool CallPartMouse(SScrollPane* p, u32 part, u32 kind, const SInputEvent& e) {
    if (!p->partMouse.proc || !part) return true;
    SInputEvent moved = InPart(p, part, e, kind);
    // Only the outermost report may clear the mark and free the pane. A nested one just answers
    // whether disposal is pending, since its callers further up still hold the pointer.
    const bool outer = !(p->state & kInEnterLeave);
    p->state |= kInEnterLeave;
    p->partMouse.proc(p->partMouse.context, part, kind, &moved);
    if (!outer) return !(p->state & kDisposeLater);
    p->state &= ~kInEnterLeave;
    if (p->state & kDisposeLater) {
        Free(p);
        return false;
    }
    return true;
}

void StopTimer(SScrollPane* p) { UTimer::Dispose(&p->timer); }

// Whether a pressed bar part scrolls towards the start.
bool Decreasing(u8 barPart) { return barPart == 1 || barPart == 3 || barPart == 5; }

void RepeatTick(void* refcon, STimer*);
void AutoScrollTick(void* refcon, STimer*);

// The pane has one timer for both arrow repeat and auto-scroll, so the previous one is dropped
// before another procedure is started.
void StartTimer(SScrollPane* p, TimerProc proc) {
    UTimer::Dispose(&p->timer);
    p->timer = UTimer::NewStarted(proc, p, kFirstDelayMs, 1);
}

// Scrolls the pressed arrow one step; the pane's last act (Scrolled may dispose it).
void StepPressedArrow(SScrollPane* p) {
    // Part 7 is the thumb, which follows the pointer and has no steps; it does not count as a
    // pressed arrow on either bar.
    const bool horizontal = p->hBarPart != 0 && p->hBarPart != 7;
    const u8 part = horizontal ? p->hBarPart : p->vBarPart;
    if (!part || part == 7) return;
    const i32 dir = Decreasing(part) ? -1 : 1;
    if (p->state & kArrowPages) {
        if (horizontal) UScrollPane::ScrollByPage(p, dir, 0);
        else UScrollPane::ScrollByPage(p, 0, dir);
    } else {
        const i32 line = dir * i32(p->lineStep);
        if (horizontal) UScrollPane::ScrollBy(p, line, 0);
        else UScrollPane::ScrollBy(p, 0, line);
    }
}

void RepeatTick(void* refcon, STimer*) {
    auto* p = static_cast<SScrollPane*>(refcon);
    if (!p || p->magic != kScrollPaneMagic) return;
    // The first tick comes after 200 ms and switches the timer to 35 ms; kRepeating keeps later
    // ticks from starting it again. This happens before the step, because the step may end the
    // pane.
    if (!(p->state & kRepeating)) {
        p->state |= kRepeating;
        UTimer::Start(p->timer, kRepeatMs, 1);
    }
    StepPressedArrow(p);
}

void AutoScrollTick(void* refcon, STimer*) {
    auto* p = static_cast<SScrollPane*>(refcon);
    if (!p || p->magic != kScrollPaneMagic) return;
    if (!(p->state & kRepeating)) {
        p->state |= kRepeating;
        UTimer::Start(p->timer, kRepeatMs, 1);
    }
    const SPoint& at = p->lastPointer;
    const SRect& b = p->bounds;
    // The distance outside the pane sets the speed: 30 pixels past the right edge scroll by 10 per
    // tick, while less than 3 pixels divide to 0 and scroll nothing. MouseMove and MouseLeave keep
    // lastPointer current, so the speed follows the pointer.
    const i32 dx = at.x < b.left ? at.x - b.left : at.x >= b.right ? at.x - b.right : 0;
    const i32 dy = at.y < b.top ? at.y - b.top : at.y >= b.bottom ? at.y - b.bottom : 0;
    UScrollPane::ScrollBy(p, dx / 3, dy / 3);
}

void InvalidateBar(SScrollPane* p, bool horizontal) { Invalidate(p, horizontal ? p->hBarRect : p->vBarRect); }

}  // namespace

namespace UScrollPane {

SScrollPane* New(const SRect* bounds, u32 flags, u8 border, u32 backgroundIndex, PaneInvalidateProc invalidate,
                 void* context) {
    if (!bounds) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // A header or box asked for makes the full form whatever the small flag says.
    const bool isSmall = (flags & kPaneSmall) && !(flags & (kPaneTopHeader | kPaneLeftHeader | kPaneVBarBox | kPaneHBarBox));
    // The form is settled here for good, as it decides the size of the block; SetFlags later keeps
    // to it.
    flags = Normalize(flags, isSmall);
    auto* p = static_cast<SScrollPane*>(UMemory::AllocClear(isSmall ? kSmallSize : u32(sizeof(SScrollPane))));
    p->bounds = *bounds;
    p->flags = flags;
    p->border = border;
    // The content is still 0 by 0, so there is nothing to scroll and both bars start disabled.
    p->state = kHBarDisabled | kVBarDisabled;
    // Index 0 means that backgroundColor is used, so it cannot be asked for here;
    // SetBackgroundColor switches to a plain colour afterwards.
    p->backgroundIndex = backgroundIndex ? backgroundIndex : 2;
    p->backgroundColor = UColor::kWhite;
    p->lineStep = 16;
    p->invalidate = {invalidate, context};
    LayoutParts(p);
    p->magic = kScrollPaneMagic;
    return p;
}

void Dispose(SScrollPane** ref) {
    if (!ref || !*ref) return;
    SScrollPane* p = *ref;
    *ref = nullptr;
    if (p->magic != kScrollPaneMagic) return;
    // A report is still running on this pane and will read it again. The caller's variable is
    // already null; the record lives until the outermost report returns.
    if (p->state & kInEnterLeave) {
        p->state |= kDisposeLater;
        return;
    }
    Free(p);
}

// Asks for no redraw: the caller has to repaint both the old and the new place. The position is
// pulled back if the larger view leaves less to scroll.
void SetBounds(SScrollPane* pane, const SRect* bounds) {
    SScrollPane* p = Check(pane);
    if (!bounds) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    p->bounds = *bounds;
    LayoutParts(p);
    Update(p, false);
}

void GetBounds(SScrollPane* pane, SRect* bounds) {
    SScrollPane* p = Check(pane);
    if (!bounds) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    *bounds = p->bounds;
}

bool SetContentSize(SScrollPane* pane, u32 width, u32 height, u32 options) {
    SScrollPane* p = Check(pane);
    const u32 oldW = p->contentWidth, oldH = p->contentHeight;
    if (oldW == width && oldH == height) return false;
    p->contentWidth = width;
    p->contentHeight = height;
    // Option bit 1 takes the new size silently, for callers that redraw by themselves.
    if (!p->invalidate.proc || (options & 1)) {
        Update(p, false);
        return true;
    }
    // Taken from the position before Update. If Update has to move the position it invalidates the
    // whole pane itself, so the strips matter only when this origin still holds.
    const i64 ox = i64(p->contentRect.left) - p->scrollX, oy = i64(p->contentRect.top) - p->scrollY;
    // What lies between the old and the new size is the area that changed, whether the content
    // grew or shrank: widths of 100 and 120 give a strip from 100 to 120 both ways.
    const i64 minW = oldW < width ? oldW : width, maxW = oldW < width ? width : oldW;
    const i64 minH = oldH < height ? oldH : height, maxH = oldH < height ? height : oldH;
    // Strips in 64 bits, cut to the content rectangle before they become pane coordinates.
    auto strip = [&](i64 l, i64 t, i64 r, i64 b) {
        const SRect& c = p->contentRect;
        if (l < c.left) l = c.left;
        if (t < c.top) t = c.top;
        if (r > c.right) r = c.right;
        if (b > c.bottom) b = c.bottom;
        if (r <= l || b <= t) return SRect{};
        return SRect{i32(l), i32(t), i32(r), i32(b)};
    };
    const u32 f = p->flags;
    // The strip flags promise that content already shown stays as it is when the size changes
    // along that axis. Both edges are redrawn up to the larger size, so the corner where they meet
    // is included.
    if ((f & kPaneWidthStrip) && (f & kPaneHeightStrip)) {
        Update(p, true);
        SRect r;
        URect::Union(&r, strip(ox + minW, oy, ox + maxW, oy + maxH), strip(ox, oy + minH, ox + maxW, oy + maxH));
        Invalidate(p, r);
    } else if ((f & kPaneWidthStrip) && oldH == height) {
        Update(p, true);
        Invalidate(p, strip(ox + minW, oy, ox + maxW, oy + height));
    } else if ((f & kPaneHeightStrip) && oldW == width) {
        Update(p, true);
        Invalidate(p, strip(ox, oy + minH, ox + width, oy + maxH));
    } else {
        // A changed axis without its strip flag may have altered anything, so all is redrawn.
        Update(p, false);
        Invalidate(p, p->bounds);
    }
    return true;
}

void GetContentSize(SScrollPane* pane, u32* width, u32* height) {
    SScrollPane* p = Check(pane);
    if (width) *width = p->contentWidth;
    if (height) *height = p->contentHeight;
}

void SetHeaderSizes(SScrollPane* pane, u16 topHeight, u16 leftWidth, u16 vBarBoxHeight, u16 hBarBoxWidth) {
    SScrollPane* p = Check(pane);
    // The four sizes have no room in a small pane, so the call does nothing there; GetHeaderSizes
    // answers zeros.
    if (IsSmall(p)) return;
    p->topHeaderHeight = topHeight;
    p->leftHeaderWidth = leftWidth;
    p->vBarBoxHeight = vBarBoxHeight;
    p->hBarBoxWidth = hBarBoxWidth;
    LayoutParts(p);
    Update(p, false);
    Invalidate(p, p->bounds);
}

void GetHeaderSizes(SScrollPane* pane, u16* topHeight, u16* leftWidth, u16* vBarBoxHeight, u16* hBarBoxWidth) {
    SScrollPane* p = Check(pane);
    const bool small = IsSmall(p);
    if (topHeight) *topHeight = small ? 0 : p->topHeaderHeight;
    if (leftWidth) *leftWidth = small ? 0 : p->leftHeaderWidth;
    if (vBarBoxHeight) *vBarBoxHeight = small ? 0 : p->vBarBoxHeight;
    if (hBarBoxWidth) *hBarBoxWidth = small ? 0 : p->hBarBoxWidth;
}

bool SetDrawState(SScrollPane* pane, u8 drawState) {
    SScrollPane* p = Check(pane);
    if (p->drawState == drawState) return false;
    p->drawState = drawState;
    // Update turns the draw state into bar and focus bits and invalidates just what looks
    // different.
    Update(p, true);
    return true;
}

u8 GetDrawState(SScrollPane* pane) { return Check(pane)->drawState; }

void SetFlags(SScrollPane* pane, u32 flags) {
    SScrollPane* p = Check(pane);
    // Normalized before the comparison, so that asking for a box without its bar is no change and
    // causes no redraw.
    flags = Normalize(flags, IsSmall(p));
    if (flags == p->flags) return;
    p->flags = flags;
    LayoutParts(p);
    Update(p, false);
    Invalidate(p, p->bounds);
}

u32 ChangeFlags(SScrollPane* pane, u32 mask, u32 values) {
    SScrollPane* p = Check(pane);
    // Bits outside the mask are kept: flags 5 with mask 6 and values 2 become 3, before
    // normalizing. The result returned is the normalized one and may lack bits that were asked
    // for.
    SetFlags(p, (p->flags & ~mask) | (values & mask));
    return p->flags;
}

u32 GetFlags(SScrollPane* pane) { return Check(pane)->flags; }

// Gives the raw extent of the content rectangle, which can be negative for very small bounds,
// unlike the clamped values the scroll limits use.
void GetVisibleSize(SScrollPane* pane, i32* width, i32* height) {
    SScrollPane* p = Check(pane);
    if (width) *width = Width(p->contentRect);
    if (height) *height = Height(p->contentRect);
}

void GetContentRect(SScrollPane* pane, SRect* out) {
    SScrollPane* p = Check(pane);
    if (!out) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    *out = p->contentRect;
}

void GetContentOrigin(SScrollPane* pane, i32* x, i32* y) { PartOrigin(Check(pane), kPartContent, x, y); }

void GetPartOrigin(SScrollPane* pane, u32 part, i32* x, i32* y) { PartOrigin(Check(pane), part, x, y); }

void SetBackgroundColor(SScrollPane* pane, SColor color) {
    SScrollPane* p = Check(pane);
    if (p->backgroundIndex == 0 && p->backgroundColor == color) return;
    // Index 0 makes Draw use the colour; a theme index left in place would win over it.
    p->backgroundIndex = 0;
    p->backgroundColor = color;
    // The border around the content is painted with the background as well, so the area is widened
    // by it.
    Invalidate(p, Outset(p->contentRect, p->border));
}

void SetBackgroundIndex(SScrollPane* pane, u32 index) {
    SScrollPane* p = Check(pane);
    if (p->backgroundIndex == index) return;
    p->backgroundIndex = index;
    Invalidate(p, Outset(p->contentRect, p->border));
}

SColor GetBackgroundColor(SScrollPane* pane) { return Check(pane)->backgroundColor; }
u32 GetBackgroundIndex(SScrollPane* pane) { return Check(pane)->backgroundIndex; }
void SetLineStep(SScrollPane* pane, u16 step) { Check(pane)->lineStep = step; }
u16 GetLineStep(SScrollPane* pane) { return Check(pane)->lineStep; }

// The single place where scrolling happens on request. Values past the end are cut to the limit,
// so 0xFFFFFFFF means the far end, and a position that does not change causes neither a redraw nor
// a report. The new position is stored before the callbacks, which can thus read it.
void ScrollTo(SScrollPane* pane, u32 x, u32 y) {
    SScrollPane* p = Check(pane);
    if (x > p->maxScrollX) x = p->maxScrollX;
    if (y > p->maxScrollY) y = p->maxScrollY;
    const bool dx = x != p->scrollX, dy = y != p->scrollY;
    if (!dx && !dy) return;
    p->scrollX = x;
    p->scrollY = y;
    if (p->invalidate.proc) {
        SRect r = p->contentRect;
        // A sideways move shifts the top header and the horizontal thumb but leaves the left
        // header and the vertical bar alone; for dy it is the other way round.
        if (dx) {
            if (p->flags & kPaneHBar) URect::Union(&r, r, p->hBarRect);
            if (!IsSmall(p) && (p->flags & kPaneTopHeader)) URect::Union(&r, r, p->topHeaderRect);
        }
        if (dy) {
            if (p->flags & kPaneVBar) URect::Union(&r, r, p->vBarRect);
            if (!IsSmall(p) && (p->flags & kPaneLeftHeader)) URect::Union(&r, r, p->leftHeaderRect);
        }
        Invalidate(p, r);
    }
    // The owner may dispose the pane in Scrolled: nothing is touched after it.
    if (p->scrolled.proc) {
        // The owner gets the content point now under the pointer, which lets it extend a selection
        // while auto-scrolling. Pointer x 120, content left 20 and scroll x 300 give 400.
        const SPoint at = {p->lastPointer.x - p->contentRect.left + i32(x), p->lastPointer.y - p->contentRect.top + i32(y)};
        p->scrolled.proc(p->scrolled.context, x, y, &at);
    }
}

}  // namespace UScrollPane

namespace {

u32 Moved(u32 from, i64 delta) {
    // Worked out in 64 bits and held at the ends instead of wrapping: 10 moved by -16 is 0, not a
    // huge position.
    const i64 to = i64(from) + delta;
    if (to < 0) return 0;
    if (to > 0xFFFFFFFFll) return 0xFFFFFFFFu;
    return u32(to);
}

// One page along an axis, rounded to a multiple of the line step (a step of 0 pages by 1).
u32 Paged(u32 from, i32 direction, i32 visible, u16 lineStep) {
    // An axis that does not move is returned as it is, without rounding, or paging down would also
    // shift the content sideways.
    if (!direction) return from;
    const i64 step = lineStep ? lineStep : 1;
    // One line of the old page stays in view, and a tiny pane still moves by a full step. With 200
    // visible and a step of 16 the page is 184: from 100 it goes to 284, rounded to 288.
    i64 page = i64(visible) - step;
    if (page < step) page = step;
    i64 to = direction < 0 ? i64(from) - page : i64(from) + page;
    if (to < 0) to = 0;
    to = (to + step / 2) / step * step;
    return to > 0xFFFFFFFFll ? 0xFFFFFFFFu : u32(to);
}

}  // namespace

namespace UScrollPane {

void ScrollBy(SScrollPane* pane, i32 dx, i32 dy) {
    SScrollPane* p = Check(pane);
    ScrollTo(p, Moved(p->scrollX, dx), Moved(p->scrollY, dy));
}

void ScrollByPage(SScrollPane* pane, i32 xDirection, i32 yDirection) {
    SScrollPane* p = Check(pane);
    // Only the sign counts, so a direction of 5 is still one page.
    const i32 xd = xDirection < 0 ? -1 : xDirection > 0 ? 1 : 0, yd = yDirection < 0 ? -1 : yDirection > 0 ? 1 : 0;
    ScrollTo(p, Paged(p->scrollX, xd, VisibleWidth(p), p->lineStep), Paged(p->scrollY, yd, VisibleHeight(p), p->lineStep));
}

void ScrollToLeft(SScrollPane* pane) { ScrollTo(pane, 0, Check(pane)->scrollY); }
void ScrollToTop(SScrollPane* pane) { ScrollTo(pane, Check(pane)->scrollX, 0); }
// The oversized value relies on ScrollTo to cut it to the limit; the other axis gets its current
// position and stays.
void ScrollToRight(SScrollPane* pane) { ScrollTo(pane, 0xFFFFFFFFu, Check(pane)->scrollY); }
void ScrollToBottom(SScrollPane* pane) { ScrollTo(pane, Check(pane)->scrollX, 0xFFFFFFFFu); }

void GetScrollPos(SScrollPane* pane, u32* x, u32* y) {
    SScrollPane* p = Check(pane);
    if (x) *x = p->scrollX;
    if (y) *y = p->scrollY;
}

void GetMaxScrollPos(SScrollPane* pane, u32* x, u32* y) {
    SScrollPane* p = Check(pane);
    if (x) *x = p->maxScrollX;
    if (y) *y = p->maxScrollY;
}

bool IsAtRight(SScrollPane* pane) {
    SScrollPane* p = Check(pane);
    // Also true when the content fits, as the limit and the position are then both 0.
    return p->maxScrollX <= p->scrollX;
}

bool IsAtBottom(SScrollPane* pane) {
    SScrollPane* p = Check(pane);
    return p->maxScrollY <= p->scrollY;
}

void RevealRect(SScrollPane* pane, const SRect* contentRect, u32 alignFlags) {
    SScrollPane* p = Check(pane);
    if (!contentRect) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const SRect& r = *contentRect;
    const i64 vx = p->scrollX, vy = p->scrollY;
    const i64 vr = vx + VisibleWidth(p), vb = vy + VisibleHeight(p);
    // With bit 0x100 a rectangle already in full view causes no movement.
    if ((alignFlags & 0x100) && r.left >= vx && r.top >= vy && r.right <= vr && r.bottom <= vb) return;
    // Placed in the visible rectangle taken at the origin, so that the arithmetic stays in range.
    const SRect visible = {0, 0, VisibleWidth(p), VisibleHeight(p)};
    const SRect local = {i32(r.left - vx), i32(r.top - vy), i32(r.right - vx), i32(r.bottom - vy)};
    SRect placed;
    URect::Align(&placed, local, (alignFlags & 0xFF) | AlignFlag::InsideH | AlignFlag::InsideV, visible);
    // Turns the placement back into a scroll position. With scroll 100 and 200 visible, a
    // rectangle from 350 to 380 is at 250 locally; if Align puts it at 170, the new position is
    // 350 - 170 = 180.
    const i64 nx = i64(r.left) - placed.left, ny = i64(r.top) - placed.top;
    ScrollTo(p, nx < 0 ? 0 : u32(nx > 0xFFFFFFFFll ? 0xFFFFFFFFll : nx), ny < 0 ? 0 : u32(ny > 0xFFFFFFFFll ? 0xFFFFFFFFll : ny));
}

void InvalidateContent(SScrollPane* pane, const SRect* contentRect) {
    SScrollPane* p = Check(pane);
    if (!contentRect) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!p->invalidate.proc) return;
    // Content smaller than the view does not limit the redraw: the empty area beside it belongs to
    // the content part as well.
    const i64 limitW = i64(p->contentWidth) > VisibleWidth(p) ? i64(p->contentWidth) : VisibleWidth(p);
    const i64 limitH = i64(p->contentHeight) > VisibleHeight(p) ? i64(p->contentHeight) : VisibleHeight(p);
    i64 l = contentRect->left < 0 ? 0 : contentRect->left, t = contentRect->top < 0 ? 0 : contentRect->top;
    i64 r = contentRect->right < limitW ? contentRect->right : limitW;
    i64 b = contentRect->bottom < limitH ? contentRect->bottom : limitH;
    const i64 ox = i64(p->contentRect.left) - p->scrollX, oy = i64(p->contentRect.top) - p->scrollY;
    // From content to host coordinates, in 64 bits because the scroll position may exceed the
    // range of i32. After the cut to the visible rectangle the values fit again.
    l += ox, r += ox, t += oy, b += oy;
    const SRect& c = p->contentRect;
    if (l < c.left) l = c.left;
    if (t < c.top) t = c.top;
    if (r > c.right) r = c.right;
    if (b > c.bottom) b = c.bottom;
    if (r > l && b > t) Invalidate(p, {i32(l), i32(t), i32(r), i32(b)});
}

}  // namespace UScrollPane

namespace {

void InvalidateHeader(SScrollPane* p, u32 part, const SRect* r) {
    if (!r) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // A small pane has no header rectangles to read, hence the test before them.
    if (IsSmall(p) || !p->invalidate.proc) return;
    const u32 flag = part == kPartTopHeader ? kPaneTopHeader : kPaneLeftHeader;
    if (!(p->flags & flag)) return;
    i32 ox, oy;
    PartOrigin(p, part, &ox, &oy);
    // The rectangle comes in header coordinates, so it is shifted by the header's origin, which
    // follows the scroll position along one axis, and then cut to the part that shows.
    const SRect moved = {r->left + ox, r->top + oy, r->right + ox, r->bottom + oy};
    SRect cut;
    if (URect::Intersect(&cut, moved, part == kPartTopHeader ? p->topHeaderRect : p->leftHeaderRect)) Invalidate(p, cut);
}

// Draws one part through DrawPart with the port's clip cut to it and its origin at the part's.
void DrawOwnerPart(SScrollPane* p, SImagePort* port, u32 part, const SRect& rect, const SRect& bounds, const SRect& u,
                   void* arg) {
    SRect cut;
    if (!URect::Intersect(&cut, u, rect)) return;
    // Clip and origin are changed for the callback and put back after it, so that the next part
    // does not start from shifted values.
    const SRect savedClip = port->clip;
    const i32 savedX = port->originX, savedY = port->originY;
    i32 ox, oy;
    PartOrigin(p, part, &ox, &oy);
    UImage::IntersectClip(port, &rect);
    UImage::OffsetOrigin(port, ox, oy);
    // The owner works in the part's coordinates, so the area to update is moved there too: a host
    // x of 25 with an origin of -30 becomes 55.
    const SRect update = {cut.left - ox, cut.top - oy, cut.right - ox, cut.bottom - oy};
    p->drawPart.proc(p->drawPart.context, part, p->drawState, port, &bounds, &update, arg);
    port->originX = savedX;
    port->originY = savedY;
    port->clip = savedClip;
}

}  // namespace

namespace UScrollPane {

void InvalidateTopHeader(SScrollPane* pane, const SRect* headerRect) {
    InvalidateHeader(Check(pane), kPartTopHeader, headerRect);
}

void InvalidateLeftHeader(SScrollPane* pane, const SRect* headerRect) {
    InvalidateHeader(Check(pane), kPartLeftHeader, headerRect);
}

u32 HitTest(SScrollPane* pane, const SPoint* point) {
    SScrollPane* p = Check(pane);
    if (!point) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    return Hit(p, *point);
}

void Draw(SScrollPane* pane, SImagePort* port, const SRect* update, void* ownerArgument) {
    SScrollPane* p = Check(pane);
    if (!port) return;
    const SRect u = update ? *update : p->bounds;   // null: the whole pane
    const u32 f = p->flags;
    // A frameless pane paints no background either; what lies behind it stays visible until the
    // owner draws.
    if (!(f & (kPaneNoFrame | kPaneNoBackground))) {
        SRect fill;
        if (URect::Intersect(&fill, u, p->border ? Outset(p->contentRect, p->border) : p->contentRect)) {
            if (p->backgroundIndex) UThemeDraw::FillThemeColor(port, &fill, p->backgroundIndex);
            else UImage::FillRectColor(port, &fill, p->backgroundColor);
        }
    }
    const u32 cw = p->contentWidth, ch = p->contentHeight;
    const i32 vw = VisibleWidth(p), vh = VisibleHeight(p);
    // Content is drawn before the frame, bars and headers. The bounds passed on are at least as
    // large as the view and are capped at 0x7FFFFFFF, because SRect holds signed 32-bit values.
    if (p->drawPart.proc && URect::Overlaps(u, p->contentRect)) {
        const SRect bounds = {0, 0, i32(cw > u32(vw) ? (cw > 0x7FFFFFFF ? 0x7FFFFFFF : cw) : u32(vw)),
                              i32(ch > u32(vh) ? (ch > 0x7FFFFFFF ? 0x7FFFFFFF : ch) : u32(vh))};
        DrawOwnerPart(p, port, kPartContent, p->contentRect, bounds, u, ownerArgument);
    }
    const SRect& c = p->contentRect;
    // An update that stays within the content, as content invalidation usually gives, cannot touch
    // any of the parts below.
    if (u.left >= c.left && u.top >= c.top && u.right <= c.right && u.bottom <= c.bottom) return;
    if (!(f & kPaneNoFrame)) {
        const u32 well = p->state & kInactive ? 2 : p->state & kFocusLook ? 4 : 0;
        UThemeDraw::DrawColorWell(port, &p->bounds, well, 0, 0);
    }
    for (int h = 1; h >= 0; --h) {
        const SRect& bar = h ? p->hBarRect : p->vBarRect;
        if (!(f & (h ? kPaneHBar : kPaneVBar)) || !URect::Overlaps(u, bar)) continue;
        const SThemeScrollInfo info = BarInfo(p, h);
        UThemeDraw::DrawScrollBar(port, &bar, &info);
    }
    if (IsSmall(p) || !p->drawPart.proc) return;
    if (f & kPaneTopHeader) {
        // The header's drawing bounds are as wide as the content, or as the header if that is
        // wider, so its columns can line up with the content while scrolling.
        const i32 w = Width(p->topHeaderRect);
        const SRect bounds = {0, 0, i32(u32(w) > cw ? u32(w) : (cw > 0x7FFFFFFF ? 0x7FFFFFFF : cw)), Height(p->topHeaderRect)};
        DrawOwnerPart(p, port, kPartTopHeader, p->topHeaderRect, bounds, u, ownerArgument);
    }
    if (f & kPaneLeftHeader) {
        const i32 hh = Height(p->leftHeaderRect);
        const SRect bounds = {0, 0, Width(p->leftHeaderRect), i32(u32(hh) > ch ? u32(hh) : (ch > 0x7FFFFFFF ? 0x7FFFFFFF : ch))};
        DrawOwnerPart(p, port, kPartLeftHeader, p->leftHeaderRect, bounds, u, ownerArgument);
    }
    const struct {
        u32 part;
        const SRect* rect;
    } boxes[3] = {{kPartVBarBox, &p->vBarBoxRect}, {kPartHBarBox, &p->hBarBoxRect}, {kPartCorner, &p->cornerRect}};
    // Boxes and corner do not scroll. They are drawn in host coordinates without a change of
    // origin or clip, and the callback gets the cut rectangle to keep to.
    for (const auto& box : boxes) {
        SRect cut;
        if (URect::Intersect(&cut, u, *box.rect))
            p->drawPart.proc(p->drawPart.context, box.part, p->drawState, port, box.rect, &cut, ownerArgument);
    }
}

void MouseDown(SScrollPane* pane, const SInputEvent* event) {
    SScrollPane* p = Check(pane);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (p->drawState & kPaneInactive) return;
    const SPoint at = {event->x, event->y};
    p->lastPointer = at;
    const u32 part = Hit(p, at);
    if (part == kPartNone) return;
    if (part != kPartHBar && part != kPartVBar) {
        // Without a PartMouse callback trackPart stays 0, so neither auto-scroll nor grab-scroll
        // can start from this press.
        if (!p->partMouse.proc) return;
        SInputEvent moved = InPart(p, part, *event, kEventMouseDown);
        // Stored before the callback, so that the owner can call BeginGrabScroll from inside it;
        // that call looks at trackPart. The grab point is in content coordinates.
        p->trackPart = u8(part);
        if (part == kPartContent) p->grabPoint = {moved.x, moved.y};
        p->partMouse.proc(p->partMouse.context, part, kEventMouseDown, &moved);
        return;
    }
    const bool horizontal = part == kPartHBar;
    if (p->state & (horizontal ? kHBarDisabled : kVBarDisabled)) return;
    const SRect& bar = horizontal ? p->hBarRect : p->vBarRect;
    const SThemeScrollInfo info = BarInfo(p, horizontal);
    u8& pressed = horizontal ? p->hBarPart : p->vBarPart;
    const u32 barPart = UThemeDraw::HitTestScrollBar(&bar, &info, &at);
    // 0 is a miss, and a second press on the part already held changes nothing.
    if (barPart == 0 || barPart == pressed) return;
    // Control or button 2 asks for pages: on the track it replaces the jump to the point, on an
    // arrow it replaces the line step.
    const bool paging = (event->modifiers & kModControl) || event->button == 2;
    if (barPart == 7 || ((barPart == 5 || barPart == 6) && !paging)) {
        // On the thumb it is grabbed where it is; on the track it jumps to centre on the point.
        u32 value = 0;
        p->thumbGrab = i16(UThemeDraw::GetScrollThumbGrab(&bar, &info, &at, &value));
        // Marks the thumb as held before ScrollTo runs. From here on MouseMove drags it by
        // thumbGrab, whether it was hit directly or brought over by a click on the track.
        pressed = 7;
        InvalidateBar(p, horizontal);
        if (barPart != 7) {
            if (horizontal) ScrollTo(p, value, p->scrollY);
            else ScrollTo(p, p->scrollX, value);
        }
        return;
    }
    // A new press starts with the long delay again and with its own choice of line or page.
    p->state &= ~(kRepeating | kArrowPages);
    if (paging) p->state |= kArrowPages;
    pressed = u8(barPart);
    if (p->timer) {
        UTimer::Start(p->timer, kFirstDelayMs, 1);
    } else {
        p->timer = UTimer::NewStarted(&RepeatTick, p, kFirstDelayMs, 1);
    }
    InvalidateBar(p, horizontal);
    StepPressedArrow(p);   // last: Scrolled may dispose the pane
}

void MouseUp(SScrollPane* pane, const SInputEvent* event) {
    SScrollPane* p = Check(pane);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (p->drawState & kPaneInactive) return;
    p->state &= ~kGrabScroll;
    // Releasing the button ends the auto-scroll as well, since it lasts only as long as the drag.
    if (p->state & kAutoScroll) {
        p->state &= ~kAutoScroll;
        StopTimer(p);
    }
    for (int h = 1; h >= 0; --h) {
        u8& pressed = h ? p->hBarPart : p->vBarPart;
        if (!pressed) continue;
        // A held thumb started no timer of its own, so there is just the arrow repeat to stop.
        if (pressed != 7) StopTimer(p);
        pressed = 0;
        InvalidateBar(p, h);
    }
    if (p->trackPart) {
        const u32 part = p->trackPart;
        // Cleared before the callback, which may dispose the pane; the press is over for any call
        // the owner makes from inside it. The release goes to the part that was pressed, wherever
        // the pointer is now.
        p->trackPart = 0;
        if (p->partMouse.proc) {
            SInputEvent moved = InPart(p, part, *event, kEventMouseUp);
            p->partMouse.proc(p->partMouse.context, part, kEventMouseUp, &moved);
        }
    }
}

void MouseMove(SScrollPane* pane, const SInputEvent* event) {
    SScrollPane* p = Check(pane);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (p->drawState & kPaneInactive) return;
    const SPoint at = {event->x, event->y};
    p->lastPointer = at;
    if (p->state & kGrabScroll) {
        // Keeps the grabbed content point under the pointer. Grabbed at content x 300 with the
        // pointer now 50 pixels into the content rectangle, the position becomes 250; a negative
        // result stops at 0.
        const i64 x = i64(p->grabPoint.x) - (at.x - p->contentRect.left);
        const i64 y = i64(p->grabPoint.y) - (at.y - p->contentRect.top);
        // The reports below still need the pane: a disposal in Scrolled waits for them.
        const bool outer = !(p->state & kInEnterLeave);
        p->state |= kInEnterLeave;
        ScrollTo(p, x < 0 ? 0 : u32(x > 0xFFFFFFFFll ? 0xFFFFFFFFll : x), y < 0 ? 0 : u32(y > 0xFFFFFFFFll ? 0xFFFFFFFFll : y));
        if (outer) p->state &= ~kInEnterLeave;
        // Disposed during the scroll. Only the call that set the mark frees the pane, a nested one
        // just leaves.
        if (p->state & kDisposeLater) {
            if (outer) Free(p);
            return;
        }
    }
    // While a thumb is held the pointer belongs to the bar: the parts hear nothing, even if the
    // pointer passes over them.
    if (p->hBarPart == 7 || p->vBarPart == 7) {
        const bool horizontal = p->hBarPart == 7;
        const SRect& bar = horizontal ? p->hBarRect : p->vBarRect;
        const SThemeScrollInfo info = BarInfo(p, horizontal);
        const u32 value = UThemeDraw::GetScrollValueAtPoint(&bar, &info, &at, p->thumbGrab);
        if (horizontal) ScrollTo(p, value, p->scrollY);
        else ScrollTo(p, p->scrollX, value);
        return;
    }
    if (!p->partMouse.proc) return;
    const u32 over = OwnerPart(p, at);
    if (!p->trackPart) {
        // No button down and still over the same part: a plain move. Bars and empty areas count as
        // part 0 and report nothing.
        if (over == p->hoverPart) {
            if (over) {
                SInputEvent moved = InPart(p, over, *event, kEventMouseMove);
                p->partMouse.proc(p->partMouse.context, over, kEventMouseMove, &moved);
            }
            return;
        }
        const u32 old = p->hoverPart;
        // Stored before the reports, so that a callback which feeds in another event finds the new
        // state. The old part hears its leave before the new one hears its enter.
        p->hoverPart = u8(over);
        if (old && !CallPartMouse(p, old, kEventMouseLeave, *event)) return;
        if (over) CallPartMouse(p, over, kEventMouseEnter, *event);
        return;
    }
    const u32 pressedPart = p->trackPart;
    // During a press only the pressed part can be entered or left; other parts stay silent until
    // the release.
    const u32 hover = over == pressedPart ? pressedPart : 0;
    if (hover != p->hoverPart) {
        const u32 old = p->hoverPart;
        p->hoverPart = u8(hover);
        if (old && !CallPartMouse(p, old, kEventMouseLeave, *event)) return;
        if (hover && !CallPartMouse(p, hover, kEventMouseEnter, *event)) return;
    }
    // The pressed part keeps getting moves when the pointer is outside it, with coordinates that
    // may be negative or past its end.
    SInputEvent moved = InPart(p, pressedPart, *event, kEventMouseMove);
    p->partMouse.proc(p->partMouse.context, pressedPart, kEventMouseMove, &moved);
}

void MouseEnter(SScrollPane* pane, const SInputEvent* event) {
    SScrollPane* p = Check(pane);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (p->drawState & kPaneInactive) return;
    // The pointer is back, so the drag goes on by ordinary moves, the first being this event.
    if (p->state & kAutoScroll) {
        p->state &= ~kAutoScroll;
        StopTimer(p);
    }
    MouseMove(p, event);
}

void MouseLeave(SScrollPane* pane, const SInputEvent* event) {
    SScrollPane* p = Check(pane);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (p->drawState & kPaneInactive) return;
    const SPoint at = {event->x, event->y};
    p->lastPointer = at;
    // Auto-scroll needs a press that began in the content and a pointer truly outside the bounds.
    // A held bar or a grab already steers the position, so it is ruled out then.
    if (p->trackPart == kPartContent && !Inside(p->bounds, at) && !p->hBarPart && !p->vBarPart &&
        !(p->state & kGrabScroll)) {
        // With kRepeating cleared, the first tick comes after the long delay and then switches to
        // the short one.
        p->state &= ~(kRepeating | kArrowPages | kAutoScroll);
        StartTimer(p, &AutoScrollTick);
        p->state |= kAutoScroll;
    }
    if (p->hoverPart) {
        const u32 old = p->hoverPart;
        // Cleared first, as CallPartMouse may free the pane and nothing may be written after it.
        p->hoverPart = 0;
        CallPartMouse(p, old, kEventMouseLeave, *event);
    }
}

bool HandleKey(SScrollPane* pane, const SInputEvent* event) {
    SScrollPane* p = Check(pane);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const i32 line = p->lineStep;
    i32 dx = 0, dy = 0;
    // These four keys work whatever the flags say and count as used even at the end of the
    // content, where nothing moves.
    switch (event->keyCode) {
    case 0x4B: ScrollByPage(p, 0, -1); return true;
    case 0x4E: ScrollByPage(p, 0, 1); return true;
    case 0x4A: ScrollTo(p, p->scrollX, 0); return true;
    case 0x4D: ScrollTo(p, p->scrollX, 0xFFFFFFFFu); return true;
    default: break;
    }
    if (p->flags & kPaneArrowKeys) {
        switch (event->keyCode) {
        case 0x50: dx = -line; break;
        case 0x4F: dx = line; break;
        case 0x52: dy = -line; break;
        case 0x51: dy = line; break;
        default: break;
        }
    }
    // Keypad keys can set both directions for a diagonal step, and 0x5D goes to the middle of the
    // range.
    if (p->flags & kPaneKeypad) {
        switch (event->keyCode) {
        case 0x59: dx = -line, dy = line; break;
        case 0x5A: dy = line; break;
        case 0x5B: dx = line, dy = line; break;
        case 0x5C: dx = -line; break;
        case 0x5E: dx = line; break;
        case 0x5F: dx = -line, dy = -line; break;
        case 0x60: dy = -line; break;
        case 0x61: dx = line, dy = -line; break;
        case 0x5D: ScrollTo(p, p->maxScrollX / 2, p->maxScrollY / 2); return true;
        default: break;
        }
    }
    // Either the key is not one of ours or the line step is 0; the event is left to others.
    if (!dx && !dy) return false;
    ScrollBy(p, dx, dy);
    return true;
}

void HandleWheel(SScrollPane* pane, const SInputEvent* event) {
    SScrollPane* p = Check(pane);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // A positive delta scrolls towards the top. 240 gives two lines up, 180 gives one, and below
    // 120 nothing happens, because the rest of the division is dropped.
    const i32 lines = -i32(event->wheelDelta) / 120;
    if (lines) ScrollBy(p, 0, lines * i32(p->lineStep));
}

void BeginGrabScroll(SScrollPane* pane) {
    SScrollPane* p = Check(pane);
    // Meant for the owner while it handles a press in the content. A running timer means that
    // something else is already scrolling, so the grab is refused without notice.
    if (p->trackPart == kPartContent && !p->timer) p->state |= kGrabScroll;
}

// With a null procedure the pane still scrolls and reports, but asks for no redraws.
void SetInvalidateCallback(SScrollPane* pane, PaneInvalidateProc proc, void* context) {
    Check(pane)->invalidate = {proc, context};
}
void SetDrawPartCallback(SScrollPane* pane, PaneDrawPartProc proc, void* context) {
    Check(pane)->drawPart = {proc, context};
}
void SetPartMouseCallback(SScrollPane* pane, PaneMouseProc proc, void* context) {
    Check(pane)->partMouse = {proc, context};
}
void SetScrolledCallback(SScrollPane* pane, PaneScrolledProc proc, void* context) {
    Check(pane)->scrolled = {proc, context};
}

}  // namespace UScrollPane
