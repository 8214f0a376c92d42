#include "ui/view/UPlaceholderView.h"

#include "core/UWire.h"

namespace {

// Hidden first, whatever the record's flags: a placeholder is never drawn and never hit.
void InitFromData(SView* view, const u8* data, u32 length, u8) {
    view->state &= u16(~kViewVisible);
    if (!data || length < 8) return;
    auto* p = reinterpret_cast<SPlaceholderView*>(view);
    p->ownerWords[0] = UWire::GetU32(data);
    p->ownerWords[1] = UWire::GetU32(data + 4);
}

constexpr SViewClass MakePlaceholderClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UPlaceholderView::kCode, sizeof(SPlaceholderView));
    c.InitFromData = &InitFromData;
    return c;
}

constexpr SViewClass kPlaceholderClass = MakePlaceholderClass();

}  // namespace

namespace UPlaceholderView {
const SViewClass* GetClass() { return &kPlaceholderClass; }
}  // namespace UPlaceholderView
