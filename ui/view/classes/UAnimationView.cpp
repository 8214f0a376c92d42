/*
 * Counts animation frames on a timer and invalidates the view at each step, but paints nothing
 * itself, since its Draw slot is empty. NewAnimationView makes the view and its timer together,
 * with the view as the timer's context. Tick then advances the count, and Dispose gives back the
 * timer and the frames.
 */
#include "ui/view/classes/UAnimationView.h"

#include "core/UMemory.h"
#include "platform/UTimer.h"

namespace {

constexpr u32 kTag = ModuleTag("VI");

SAnimationView* Fields(SView* view) { return reinterpret_cast<SAnimationView*>(view); }

void Draw(SView*, SImagePort*, const SRect*, uptr) {}

void Dispose(SView* view) {
    SAnimationView* a = Fields(view);
    // The timer goes first, because its callback holds this view as context.
    UTimer::Dispose(&a->timer);
    UMemory::Free(&a->frames);
    a->frameCount = 0;
}

constexpr SViewClass MakeAnimationClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UAnimationView::kCode, sizeof(SAnimationView));
    c.Dispose = &Dispose;
    c.Draw = &Draw;
    return c;
}

constexpr SViewClass kAnimationClass = MakeAnimationClass();

}  // namespace

namespace UAnimationView {

const SViewClass* GetClass() { return &kAnimationClass; }

void Tick(void* context, STimer*) {
    auto* view = static_cast<SView*>(context);
    if (!view || view->magic != kViewMagic) return;
    // With frameCount 3 the count runs 0, 1, 2 and then 0 again, as 2 + 1 reaches frameCount.
    SAnimationView* a = Fields(view);
    // Without frames the count stays at frame 0.
    a->frame = a->frame + 1 >= a->frameCount ? 0 : a->frame + 1;
    UView::InvalidateRect(view, &view->bounds);
}

}  // namespace UAnimationView

namespace UView {

void RegisterAnimationView() { RegisterClass(&kAnimationClass); }

SView* NewAnimationView(SView* parent, const SRect* rect, u32 options) {
    SView* view = BeginView(sizeof(SAnimationView), parent, rect, options, kTag);
    // Until Dismiss, a throw while the timer is made disposes the new view.
    UMemory::Guard drop([&view] { DisposeView(&view); });
    SAnimationView* a = Fields(view);
    a->interval = UAnimationView::kInterval;
    a->timer = UTimer::New(&UAnimationView::Tick, view);
    drop.Dismiss();
    view->viewClass = &kAnimationClass;
    return view;
}

}  // namespace UView
