/*
 * Shows a value out of a maximum through the theme's progress drawing. Both numbers live in the
 * view record: class data or NewProgressBar fills them first and SetProgress replaces them later.
 * InfoOf packs them for each theme call, so painting and measuring a change work from the same
 * state.
 */
#include "ui/view/classes/UProgressBarView.h"

#include "core/UError.h"
#include "core/UWire.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VPG");

SProgressBarView* AsBar(SView* view) { return reinterpret_cast<SProgressBarView*>(view); }

SThemeProgressInfo InfoOf(SView* view) { return {0, 0, AsBar(view)->value, AsBar(view)->maximum}; }

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    if (!data || length < UProgressBarView::kDataSize) return;
    UWire::Reader in(data, length, kTag);
    AsBar(view)->value = in.U64();
    AsBar(view)->maximum = in.U64();
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    const SThemeProgressInfo info = InfoOf(view);
    UThemeDraw::DrawProgressBar(image, &view->bounds, &info);
}

// Starts from the plain class table and replaces two slots. The table is built at compile time, so
// it is ready before any registration code runs.
constexpr SViewClass MakeProgressClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UProgressBarView::kCode, sizeof(SProgressBarView));
    c.InitFromData = &InitFromData;
    c.Draw = &Draw;
    return c;
}

constexpr SViewClass kProgressClass = MakeProgressClass();

}  // namespace

namespace UProgressBarView {
const SViewClass* GetClass() { return &kProgressClass; }
}  // namespace UProgressBarView

namespace UView {

void RegisterProgressBar() { RegisterClass(&kProgressClass); }

SView* NewProgressBar(SView* parent, const SRect* rect, u32 options) {
    SView* view = BeginView(sizeof(SProgressBarView), parent, rect, options, kTag);
    AsBar(view)->maximum = 1000;
    view->viewClass = &kProgressClass;
    return view;
}

void SetProgress(SView* view, u64 value, u64 maximum) {
    Check(view, kTag);
    // The cast below reads bar fields past the common header, so a view of another class has to be
    // stopped here.
    if (!view->viewClass || view->viewClass->code != UProgressBarView::kCode)
        UError::ThrowAt(kErrUnknownViewClass, kTag, __LINE__);
    SProgressBarView* bar = AsBar(view);
    if (value == bar->value && maximum == bar->maximum) return;
    // The change rect measures against the stored maximum; a new maximum moves everything.
    const SThemeProgressInfo old = InfoOf(view);
    SRect changed;
    const bool partial = maximum == bar->maximum;
    // The rect is filled only when the maximum stays the same. Going from 0 to 250 of 1000 may
    // repaint a part; going on to 250 of 500 skips the measurement and repaints the whole bounds.
    const bool any = !partial || UThemeDraw::GetProgressChangeRect(&view->bounds, &old, value, &changed);
    // Stored even when nothing visible changes, so that the next call measures from the true
    // value.
    bar->value = value;
    bar->maximum = maximum;
    if (!any) return;
    InvalidateRect(view, partial ? &changed : &view->bounds);
}

}  // namespace UView
