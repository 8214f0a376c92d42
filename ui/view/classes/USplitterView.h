#pragma once
// "SPRZ", the splitter: a divider between two groups of sibling views (up to six a side, in the
// same container) that the user drags to share the space between them. The first view of each
// side leads: the gaps between it and the divider are kept, each side's size stays within its
// limits, and a side may collapse when the divider comes within 10 px of its far edge (its first
// view is hidden while the divider is visible). Its own bounds changing (anchor bit 0x40, always
// set) lays the sides out again, so a window resize keeps them in step and a collapsed side
// collapsed. Side views must be made (or come in the layout) before the splitter, so that its
// container has moved them by their anchors before the splitter lays them out.
// Class data: flags, side-1 minimum and maximum, side-2 minimum and maximum (a maximum of 0 is
// 32767), 8 reserved bytes, six view ids of side 1 and six of side 2 (0 none); at least 68
// bytes, else the fields stay 0. The ids name earlier siblings.
#include "ui/view/UView.h"

constexpr u32 kSplitterHorizontal = 0x00001;    // side 1 left, side 2 right; else side 1 above
constexpr u32 kSplitterCollapse1 = 0x00002;
constexpr u32 kSplitterCollapse2 = 0x00004;
constexpr u32 kSplitterFrame = 0x00008;         // a two-pixel frame in theme colour 3
constexpr u32 kSplitterCollapsed1 = 0x10000;
constexpr u32 kSplitterCollapsed2 = 0x20000;
constexpr u32 kSplitterSideViews = 6;
constexpr i32 kSplitterCollapseReach = 10;

struct SSplitterView {
    SView header;
    SView* side1[kSplitterSideViews];   // siblings, not owned; null none
    SView* side2[kSplitterSideViews];
    u32 flags;
    u16 min1, max1, min2, max2;
    i16 grabOffset;
    u8 layingOut;                       // set while it moves its own divider and the sides
};

namespace USplitterView {
constexpr u32 kCode = FourCC("SPRZ");
constexpr u32 kDataSize = 68;
const SViewClass* GetClass();
}  // namespace USplitterView

namespace UView {
void RegisterSplitter();
// The side views must be children of parent already (else 0x10002); AddSplitterSideView adds the
// further views of each side. A maximum of 0 is kept as given.
SView* NewSplitter(SView* parent, const SRect* rect, u32 options, SView* side1, SView* side2, u16 min1, u16 max1,
                   u16 min2, u16 max2, u32 flags);
// Adds view to side 1 or 2 (else 0x10002) in its first free slot; past six raises 0x1000e. The view
// must be a sibling made before the splitter and not on the other side (0x10002 otherwise); it
// takes its side's span along the splitter's axis at once, so the next layout moves nothing. A view
// already on that side is left as it is.
void AddSplitterSideView(SView* splitter, u32 side, SView* view);
// Sets side 1's size (or side 2's, from the far side) within the limits; nothing without both
// first views.
void SetSplitterPosition(SView* view, i32 size, bool fromFarSide);
}  // namespace UView
