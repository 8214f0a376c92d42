/*
 * Puts a menu bar engine inside a view. InitFromData makes the engine and gives it three callbacks
 * with the view as context; from then on the slots pass bounds, drawing and mouse events down,
 * while repaint requests, origin queries and choices travel up through UViewRelay. The slots hand
 * over the engine pointer untested, so InitFromData has to run before them.
 */
#include "ui/view/classes/UMenuBarView.h"

#include "core/UError.h"
#include "ui/menubar/UMenuBar.h"
#include "ui/view/UViewRelay.h"

namespace {

constexpr u32 kTag = ModuleTag("VMB");

SMenuBarView* Fields(SView* view) { return reinterpret_cast<SMenuBarView*>(view); }

// The engine's context word names the view, which owners already have as the sender.
void Forward(void* context, SViewMessage* message) {
    // Works on a copy, so the engine's own message keeps its context word.
    SViewMessage m = *message;
    m.context = 0;
    UViewRelay::Forward(context, &m);
}

void InitFromData(SView* view, const u8*, u32, u8) {
    SMenuBarView* f = Fields(view);
    // A second call keeps the existing bar, along with whatever titles and callbacks its owner has
    // given it.
    if (f->bar) return;
    f->bar = UMenuBar::New(&view->bounds);
    UMenuBar::SetInvalidateCallback(f->bar, &UViewRelay::Invalidate, view);
    UMenuBar::SetGetOriginCallback(f->bar, &UViewRelay::GetOrigin, view);
    UMenuBar::SetChoiceCallback(f->bar, &Forward, view);
}

void Dispose(SView* view) { UMenuBar::Dispose(&Fields(view)->bar); }

void BoundsChanged(SView* view, const SRect*, const SRect* now) { UMenuBar::SetBounds(Fields(view)->bar, now); }

void Draw(SView* view, SImagePort* image, const SRect* clip, uptr) {
    // A null clip means the whole view is drawn.
    UMenuBar::Draw(Fields(view)->bar, image, clip ? clip : &view->bounds);
}

void MouseDown(SView* view, const SInputEvent* event) { UMenuBar::MouseDown(Fields(view)->bar, event); }
void MouseUp(SView* view, const SInputEvent* event) { UMenuBar::MouseUp(Fields(view)->bar, event); }
void MouseMove(SView* view, const SInputEvent* event) { UMenuBar::MouseMove(Fields(view)->bar, event); }
void MouseLeave(SView* view, const SInputEvent* event) { UMenuBar::MouseLeave(Fields(view)->bar, event); }

constexpr SViewClass MakeMenuBarClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UMenuBarView::kCode, sizeof(SMenuBarView));
    c.InitFromData = &InitFromData;
    c.Dispose = &Dispose;
    c.BoundsChanged = &BoundsChanged;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseUp = &MouseUp;
    // Entering counts as a move, so the bar learns the pointer's position at once.
    c.MouseEnter = &MouseMove;
    c.MouseMove = &MouseMove;
    c.MouseLeave = &MouseLeave;
    return c;
}

constexpr SViewClass kMenuBarClass = MakeMenuBarClass();

}  // namespace

namespace UMenuBarView {

const SViewClass* GetClass() { return &kMenuBarClass; }

SMenuBar* MenuBarOf(SView* view) {
    UView::Check(view, kTag);
    // Compares the Dispose slot, not the table's address, so another class table that keeps this
    // Dispose is accepted too. The bar returned still belongs to the view.
    if (!view->viewClass || view->viewClass->Dispose != &Dispose || !Fields(view)->bar)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Fields(view)->bar;
}

}  // namespace UMenuBarView

namespace UView {

void RegisterMenuBarView() { RegisterClass(&kMenuBarClass); }

SView* NewMenuBarView(SView* parent, const SRect* rect, u32 options) {
    return NewViewOfClass(&kMenuBarClass, parent, rect, options, kTag);
}

}  // namespace UView
