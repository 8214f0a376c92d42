/*
 * Keeps two groups of sibling views on either side of a movable divider. Mouse moves, bounds
 * changes and SetSplitterPosition are all turned into a pointer position on one axis and end in
 * Drag, which applies limits and collapsing, then moves the divider and both sides. The first view
 * of each side leads: its bounds give the side's outer edge, and the others get the same span.
 * Moving views can run foreign handlers, so layingOut blocks nested layouts and the view's magic
 * is checked between steps.
 */
#include "ui/view/classes/USplitterView.h"

#include <algorithm>
#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VSZ");
constexpr u8 kDragging = 0x01;
// Replaces a maximum of 0 read from class data; NewSplitter stores its limits as given.
constexpr u16 kNoMaximum = 32767;

SSplitterView* AsSplitter(SView* view) { return reinterpret_cast<SSplitterView*>(view); }

bool Horizontal(const SSplitterView* s) { return s->flags & kSplitterHorizontal; }
// With h the axis is x, so near is left and far is right; otherwise they are top and bottom. The
// 64-bit results keep sums and differences of 32-bit edges from overflowing.
i64 Near(const SRect& r, bool h) { return h ? r.left : r.top; }
i64 Far(const SRect& r, bool h) { return h ? r.right : r.bottom; }

// Saturates at the 32-bit limits, so an extreme position ends at the edge of the range and does
// not wrap.
i32 Narrow(i64 v) { return i32(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

void SetSpan(SRect* r, bool h, i64 from, i64 to) {
    if (h) {
        r->left = Narrow(from);
        r->right = Narrow(to);
    } else {
        r->top = Narrow(from);
        r->bottom = Narrow(to);
    }
}

// A side view counts only while it is still one of the splitter's siblings: a disposed or moved
// view drops out without being read.
bool IsSibling(SView* view, SView* other) {
    SView* parent = view->parent;
    if (!other || other == view || !parent || parent->magic != kViewMagic) return false;
    if (parent->viewClass && parent->viewClass->code == UContainerView::kCode) {
        auto* c = reinterpret_cast<SContainerView*>(parent);
        const u32 n = UContainerView::CountChildren(c);
        for (u32 i = 0; i < n; ++i)
            if (UContainerView::GetChild(c, i) == other) return true;
        return false;
    }
    return other->magic == kViewMagic && other->parent == parent;
}

// A side view added later must still come before the splitter among its container's children, so
// that a resize has moved it by its anchors before the splitter lays it out.
bool IsEarlierSibling(SView* view, SView* other) {
    SView* parent = view->parent;
    if (!IsSibling(view, other)) return false;
    if (!parent->viewClass || parent->viewClass->code != UContainerView::kCode) return true;
    auto* c = reinterpret_cast<SContainerView*>(parent);
    const u32 n = UContainerView::CountChildren(c);
    // Whichever of the two is met first decides. With children A, splitter, B, the view A is
    // accepted and B is refused.
    for (u32 i = 0; i < n; ++i) {
        SView* child = UContainerView::GetChild(c, i);
        if (child == other) return true;
        if (child == view) return false;
    }
    return false;
}

SView* Lead(SView* view, SView* const* side) { return IsSibling(view, side[0]) ? side[0] : nullptr; }

void SetSide(SView* view, SView* const* side, bool h, i64 from, i64 to) {
    // The magic is tested on every round because SetBounds can reach a handler that disposes the
    // splitter, and the array lies inside its record. Empty slots fail IsSibling and are skipped.
    for (u32 i = 0; i < kSplitterSideViews && view->magic == kViewMagic; ++i) {
        SView* v = side[i];
        if (!IsSibling(view, v)) continue;
        SRect r = v->bounds;
        SetSpan(&r, h, from, to);
        UView::SetBounds(v, &r);
    }
}

// The divider moves without its own BoundsChanged, which would lay the sides out again; its
// container still repaints both places.
void MoveDivider(SView* view, bool h, i64 from, i64 to) {
    const SRect old = view->bounds;
    SRect moved = old;
    SetSpan(&moved, h, from, to);
    if (std::memcmp(&moved, &old, sizeof moved) == 0) return;
    // Written straight into the record; the parent is then told by hand, with the old and new
    // rects.
    view->bounds = moved;
    SView* parent = view->parent;
    if (parent && parent->magic == kViewMagic && parent->viewClass && parent->viewClass->ChildBoundsChanged)
        parent->viewClass->ChildBoundsChanged(parent, view, &old, &moved);
}

// The divider follows a pointer at `pointer` along its axis, grabbed `grab` pixels from its near
// edge: both sides keep their gaps to it and their limits, or collapse near their far edges.
void Drag(SView* view, i64 pointer, i64 grab) {
    SSplitterView* s = AsSplitter(view);
    // Moving a side can lead back to BoundsChanged, and a second layout would work from half-moved
    // views.
    if (s->layingOut) return;
    SView* a = Lead(view, s->side1);
    SView* b = Lead(view, s->side2);
    if (!a || !b) return;
    const bool h = Horizontal(s);
    const SRect div = view->bounds;
    const i64 divNear = Near(div, h), divSize = Far(div, h) - divNear;
    const i64 aNear = Near(a->bounds, h), bFar = Far(b->bounds, h);
    // Both gaps are measured from the divider's near edge, so g2 includes the divider's size and
    // is normally negative. With side 1 at 0..100, the divider at 100..106 and side 2 at 106..300,
    // g1 is 0 and g2 is -6.
    const i64 g1 = divNear - Far(a->bounds, h), g2 = divNear - Near(b->bounds, h);
    // Each bound is a position of the divider's near edge, the tighter of what the two sides
    // allow. In that layout, min1 50, max1 200, min2 40 and max2 150 give low = max(50, 144) = 144
    // and high = min(200, 254) = 200.
    const i64 low = std::max(aNear + g1 + s->min1, bFar + g2 - s->max2);
    const i64 high = std::min(aNear + g1 + s->max1, bFar + g2 - s->min2);
    // Collapsing looks at the raw pointer, not the clamped divider position, so the pointer can
    // reach the collapse zone although the limits stop the divider earlier.
    const bool collapse2 = (s->flags & kSplitterCollapse2) &&
                           (h ? pointer > bFar - kSplitterCollapseReach : pointer >= bFar - kSplitterCollapseReach);
    const bool collapse1 = (s->flags & kSplitterCollapse1) && pointer < aNear + kSplitterCollapseReach;
    // Limits that cannot be met leave the divider where it is, but a side that collapses needs
    // none: a collapsed side stays collapsed however small its window gets.
    if (high < low && !collapse1 && !collapse2) return;
    i64 p = pointer - grab;
    // std::clamp needs low <= high, so it is skipped when only a collapse let the code get this
    // far.
    if (high >= low) p = std::clamp(p, low, high);

    s->layingOut = 1;
    // A handler the moves reach may close the window: the splitter is not touched once it is gone.
    auto gone = [view] { return view->magic != kViewMagic; };
    // Clears the flag on every way out, including an exception; otherwise later layouts would all
    // be ignored.
    UMemory::Guard done([s] { s->layingOut = 0; });
    // A hidden splitter still records the collapsed flags but leaves its sides' visibility alone.
    const bool shown = view->state & kViewVisible;
    if (s->flags & kSplitterCollapse2) {
        if (collapse2) {
            s->flags |= kSplitterCollapsed2;
            // Leaves side 2 with no extent: with bFar 300 and g2 -6 the divider goes to 294..300
            // and side 2 gets 300..300.
            p = bFar + g2;
        } else {
            s->flags &= ~kSplitterCollapsed2;
        }
        if (shown) UView::SetVisible(b, !collapse2);
    }
    if ((s->flags & kSplitterCollapse1) && !gone()) {
        if (collapse1) {
            s->flags |= kSplitterCollapsed1;
            p = aNear + g1;
        } else {
            s->flags &= ~kSplitterCollapsed1;
        }
        if (shown) UView::SetVisible(a, !collapse1);
    }
    // The outer edges and gaps were taken before anything moved, so these steps do not disturb
    // each other. With pointer 160 and grab 3, p is 157: the divider becomes 157..163, side 1
    // 0..157 and side 2 163..300.
    if (!gone()) MoveDivider(view, h, p, p + divSize);
    if (!gone()) SetSide(view, s->side1, h, aNear, p - g1);
    if (!gone()) SetSide(view, s->side2, h, p - g2, bFar);
    // The guard would write into the splitter's record, so it is dropped once the view is gone.
    if (gone()) done.Dismiss();
}

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    // Set before the data check, so a splitter without usable data has the flag too, just as one
    // from NewSplitter does.
    view->anchors |= kAnchorReportBounds;
    if (!data || length < USplitterView::kDataSize) return;
    UWire::Reader in(data, length, kTag);
    SSplitterView* s = AsSplitter(view);
    s->flags = in.U32();
    s->min1 = in.U16();
    s->max1 = in.U16();
    s->min2 = in.U16();
    s->max2 = in.U16();
    if (!s->max1) s->max1 = kNoMaximum;
    if (!s->max2) s->max2 = kNoMaximum;
    in.Skip(8);
    u32 ids[2 * kSplitterSideViews];
    for (u32& id : ids) id = in.U32();
    SView* parent = view->parent;
    if (!parent || parent->magic != kViewMagic || !parent->viewClass || !parent->viewClass->FindChildById) return;
    // The first half of the ids belongs to side 1 and the second to side 2. Views keep their slot
    // position, so a first id that is 0 or not found leaves that side without a lead, and Drag
    // then does nothing. Ids are looked up once, so side views must already be in the parent.
    for (u32 i = 0; i < 2 * kSplitterSideViews; ++i) {
        if (!ids[i]) continue;
        SView* found = parent->viewClass->FindChildById(parent, ids[i]);
        if (!found || found->parent != parent || found == view) continue;   // siblings only
        (i < kSplitterSideViews ? s->side1[i] : s->side2[i - kSplitterSideViews]) = found;
    }
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    if (!(AsSplitter(view)->flags & kSplitterFrame)) return;
    UImage::SetPenColor(image, UThemeDraw::GetThemeColor(3));
    UImage::FrameRect(image, &view->bounds, 2);
}

void BoundsChanged(SView* view, const SRect*, const SRect* now) {
    SSplitterView* s = AsSplitter(view);
    if (s->layingOut) return;
    const bool h = Horizontal(s);
    const i64 half = (Far(*now, h) - Near(*now, h)) / 2;
    // Passing the centre as pointer and half the size as grab makes Drag start from the present
    // place: for 100..106, 103 - 3 = 100. Limits are then applied to the new sizes.
    i64 pointer = Near(*now, h) + half;
    // For a collapsed side the pointer is put on that side's outer edge, inside the collapse zone,
    // so a resize does not open it again.
    if ((s->flags & kSplitterCollapsed1) && IsSibling(view, s->side1[0])) pointer = Near(s->side1[0]->bounds, h);
    if ((s->flags & kSplitterCollapsed2) && IsSibling(view, s->side2[0])) pointer = Far(s->side2[0]->bounds, h);
    Drag(view, pointer, half);
}

void MouseDown(SView* view, const SInputEvent* event) {
    SSplitterView* s = AsSplitter(view);
    const bool h = Horizontal(s);
    view->classFlags |= kDragging;
    // Distance from the divider's near edge to the pointer, clamped to fit the 16-bit field. Drag
    // subtracts it, so the divider does not jump when the first move arrives.
    s->grabOffset = i16(std::clamp<i64>((h ? event->x : event->y) - Near(view->bounds, h), INT16_MIN, INT16_MAX));
    UWindow::UpdateCursor(UWindow::GetCursorShape());
}

void MouseMove(SView* view, const SInputEvent* event) {
    if (!(view->classFlags & kDragging)) return;
    SSplitterView* s = AsSplitter(view);
    Drag(view, Horizontal(s) ? event->x : event->y, s->grabOffset);
}

void MouseUp(SView* view, const SInputEvent*) {
    view->classFlags &= u8(~kDragging);
    UWindow::UpdateCursor(UWindow::GetCursorShape());
}

constexpr SViewClass MakeSplitterClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), USplitterView::kCode, sizeof(SSplitterView));
    c.InitFromData = &InitFromData;
    c.BoundsChanged = &BoundsChanged;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseMove = &MouseMove;
    c.MouseUp = &MouseUp;
    return c;
}

constexpr SViewClass kSplitterClass = MakeSplitterClass();

// Guards the public functions: the view must be live and of this class before its record is read
// as a splitter.
SView* SplitterOf(SView* view) {
    UView::Check(view, kTag);
    if (!view->viewClass || view->viewClass->code != USplitterView::kCode)
        UError::ThrowAt(kErrUnknownViewClass, kTag, __LINE__);
    return view;
}

}  // namespace

namespace USplitterView {
const SViewClass* GetClass() { return &kSplitterClass; }
}  // namespace USplitterView

namespace UView {

void RegisterSplitter() { RegisterClass(&kSplitterClass); }

SView* NewSplitter(SView* parent, const SRect* rect, u32 options, SView* side1, SView* side2, u16 min1, u16 max1,
                   u16 min2, u16 max2, u32 flags) {
    SView* view = BeginView(sizeof(SSplitterView), parent, rect, options, kTag);
    UMemory::Guard drop([&view] { DisposeView(&view); });
    // Either side may be null here and be filled later by AddSplitterSideView; until both have a
    // lead, no layout takes place. A refused side throws, and the guard above disposes the new
    // view.
    if ((side1 && !IsSibling(view, side1)) || (side2 && !IsSibling(view, side2)))
        UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    view->anchors |= kAnchorReportBounds;
    SSplitterView* s = AsSplitter(view);
    s->side1[0] = side1;
    s->side2[0] = side2;
    s->min1 = min1;
    s->max1 = max1;
    s->min2 = min2;
    s->max2 = max2;
    s->flags = flags;
    view->viewClass = &kSplitterClass;
    drop.Dismiss();
    return view;
}

void AddSplitterSideView(SView* splitter, u32 side, SView* view) {
    SSplitterView* s = AsSplitter(SplitterOf(splitter));
    if ((side != 1 && side != 2) || !IsEarlierSibling(splitter, view))
        UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SView** slots = side == 1 ? s->side1 : s->side2;
    SView** others = side == 1 ? s->side2 : s->side1;
    // A view on both sides would be given both spans in turn, so it is refused.
    for (u32 i = 0; i < kSplitterSideViews; ++i)
        if (others[i] == view) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SView** slot = nullptr;
    // Remembers the first free slot but keeps looking for the view itself. If slot 0 is free and
    // slot 1 already holds the view, slot 1 is used, so adding a view twice makes no duplicate. A
    // slot whose view is no longer a sibling counts as free.
    for (u32 i = 0; i < kSplitterSideViews && !(slot && *slot == view); ++i)
        if (slots[i] == view || (!slot && !IsSibling(splitter, slots[i]))) slot = &slots[i];   // its own, or free
    if (!slot) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    *slot = view;
    // The view takes its side's span at once, as the next layout would give it.
    SView* lead = Lead(splitter, slots);
    // A view that has just become the lead has no other span to copy and keeps its own bounds.
    if (lead && lead != view) {
        const bool h = Horizontal(s);
        SRect r = view->bounds;
        SetSpan(&r, h, Near(lead->bounds, h), Far(lead->bounds, h));
        UView::SetBounds(view, &r);
    }
}

void SetSplitterPosition(SView* view, i32 size, bool fromFarSide) {
    SSplitterView* s = AsSplitter(SplitterOf(view));
    SView* a = Lead(view, s->side1);
    SView* b = Lead(view, s->side2);
    if (!a || !b) return;
    const bool h = Horizontal(s);
    const i64 divNear = Near(view->bounds, h);
    const i64 g1 = divNear - Far(a->bounds, h), g2 = divNear - Near(b->bounds, h);
    // Finds the divider's near edge that gives the chosen side this size. With side 2 ending at
    // 300, g2 -6 and size 80 from the far side, it is 214, which leaves 220..300 for side 2. Drag
    // still applies the limits and collapse zones to it.
    const i64 at = fromFarSide ? Far(b->bounds, h) + g2 - size : Near(a->bounds, h) + g1 + size;
    Drag(view, at, 0);
}

}  // namespace UView
