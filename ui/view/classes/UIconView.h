#pragma once
// "IKON", the icon view: draws an "IKON" resource (a multi-size icon file in the resource
// container), the entry that suits the bounds best placed by the drawing flags (the alignment
// bits of URect::Align, 0x30 centred). An id the container lacks leaves the view empty: it draws
// a grey box framed in black saying "icon missing".
// Class data: the "IKON" id, the drawing flags (u16), 10 reserved bytes.
#include "ui/view/UView.h"

struct SIconView {
    SView header;
    const void* data;              // inside the resource container, not owned; null missing
    u32 size;                      // 0 missing
    u16 flags;
};

namespace UIconView {
constexpr u32 kCode = FourCC("IKON");
constexpr u32 kResourceType = FourCC("IKON");
constexpr u16 kCentred = 0x30;
const SViewClass* GetClass();
}  // namespace UIconView

namespace UView {
void RegisterIconView();
// Flags 0 become centred. A missing resource is no error; any other lookup error is raised.
SView* NewIconView(SView* parent, const SRect* rect, u32 options, u32 iconId, u16 flags);
}  // namespace UView
