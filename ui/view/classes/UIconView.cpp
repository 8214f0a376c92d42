/*
 * Shows one icon looked up by id, or a labelled grey box when there is none to show. Both ways of
 * making the view, from class data and through the creator, end in the same lookup, which leaves a
 * borrowed pointer and a size in the view. Drawing goes by that pointer alone, so nothing is
 * searched for at paint time.
 */
#include "ui/view/classes/UIconView.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "graphics/UIconFile.h"
#include "graphics/UImage.h"

namespace {

constexpr u32 kTag = ModuleTag("VI");
constexpr u32 kDataSize = 16;
constexpr u32 kMissingResource = 0x10011;

SIconView* Fields(SView* view) { return reinterpret_cast<SIconView*>(view); }

// The fields are emptied before the search, so an absent id, an empty resource or an error passing
// through all leave the view marked as missing.
void Look(SView* view, u32 id) {
    SIconView* v = Fields(view);
    v->data = nullptr;
    v->size = 0;
    u32 size = 0;
    const void* data = nullptr;
    try {
        data = UResource::Get(UIconView::kResourceType, id, &size);
    } catch (const SError& e) {
        // Only a missing resource is forgiven; other errors go on to the caller.
        if (e.code != kMissingResource) throw;
        return;
    }
    if (!data || !size) return;
    v->data = data;
    v->size = size;
}

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    // Data under 16 bytes sets no flags and starts no lookup.
    if (!data || length < kDataSize) return;
    Fields(view)->flags = UWire::GetU16(data + 4);
    Look(view, UWire::GetU32(data));
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    SIconView* v = Fields(view);
    const SRect& r = view->bounds;
    if (v->data) {
        UIconFile::Draw(v->data, v->size, -1, image, &r, v->flags, 0, 0);
        return;
    }
    const SColor black = UColor::Make(0, 0, 0);
    UImage::FillRectColor(image, &r, UColor::Make(0xAA, 0xAA, 0xAA));
    UImage::SetPenColor(image, black);
    UImage::FrameRect(image, &r, 1);
    static const u8 kMissing[] = "icon missing";
    const SRect inside = {r.left + 3, r.top, r.right - 3, r.bottom};   // clear of the frame
    UImage::DrawTextTruncated(image, 0, &inside, kMissing, sizeof kMissing - 1, UImage::kTextCenter | UImage::kTextMiddle);
}

constexpr SViewClass MakeIconClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UIconView::kCode, sizeof(SIconView));
    c.InitFromData = &InitFromData;
    c.Draw = &Draw;
    return c;
}

constexpr SViewClass kIconClass = MakeIconClass();

}  // namespace

namespace UIconView {
const SViewClass* GetClass() { return &kIconClass; }
}  // namespace UIconView

namespace UView {

void RegisterIconView() { RegisterClass(&kIconClass); }

SView* NewIconView(SView* parent, const SRect* rect, u32 options, u32 iconId, u16 flags) {
    SView* view = BeginView(sizeof(SIconView), parent, rect, options, kTag);
    UMemory::Guard drop([&view] { DisposeView(&view); });
    Fields(view)->flags = flags ? flags : UIconView::kCentred;
    Look(view, iconId);
    drop.Dismiss();
    // The class is set only after the lookup, the step that can raise; until then the guard
    // disposes the view.
    view->viewClass = &kIconClass;
    return view;
}

}  // namespace UView
