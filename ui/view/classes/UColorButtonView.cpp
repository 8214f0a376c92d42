/*
 * Shows one colour in a button and lets the user change it through a colour chooser. A completed
 * click in MouseUp raises the chooser already open or starts one with the view as callback
 * context. The answer comes back to ColorChosen, which disposes of the chooser, stores a changed
 * colour and then sends the view's command. The button's chooser pointer ties these steps
 * together.
 */
#include "ui/view/classes/UColorButtonView.h"

#include "core/UError.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindow.h"
#include "ui/dialogs/UColorChooser.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VKB");
constexpr u32 kWellLook = 0x40;

SColorButtonView* Fields(SView* view) { return reinterpret_cast<SColorButtonView*>(view); }

// A non-null pointer is not enough: the window's magic and the chooser's own must both match, or
// the button acts as if no chooser were open.
bool ChooserOpen(const SColorButtonView* b) {
    return b->chooser && b->chooser->window.magic == kViewMagic && b->chooser->magic == kColorChooserMagic;
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    const SRect& r = view->bounds;
    UThemeDraw::DrawColorWell(image, &r, view->classFlags | kWellLook, 0, 0);
    UImage::SetPenColor(image, UColor::kWhite);
    // With bounds 0,0,40,20 the white frame spans 2,2 to 38,18 and the colour 4,4 to 36,16. The
    // pressed look then draws a thinner black frame on the white one's rectangle.
    UImage::FrameBox(image, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2, 2);
    UImage::FillBoxColor(image, r.left + 4, r.top + 4, r.right - 4, r.bottom - 4, Fields(view)->color);
    if (view->classFlags & kViewFlagPressed) {
        UImage::SetPenColor(image, UColor::kBlack);
        UImage::FrameBox(image, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2, 1);
    }
}

void MouseUp(SView* view, const SInputEvent* event) {
    if (!UViewPress::Clicked(view, event)) return;
    SColorButtonView* b = Fields(view);
    if (ChooserOpen(b)) {
        UWindow::BringToFront(b->chooser->window.platformWindow);
        return;
    }
    b->chooser = UColorChooser::Run(&UColorButtonView::ColorChosen, view, UColorButtonView::kChooserCommand, b->color,
                                    b->color, nullptr);
}

// Only the enabled bit dims the well: an inactive window's button keeps its colour.
void StateChanged(SView* view, u16, u16 now) {
    const u8 old = view->classFlags;
    u8 flags = old;
    // Losing the enabled bit also drops the pressed flag, so a button disabled while held down is
    // not left drawn as pressed.
    if (now & kViewEnabled) flags &= u8(~kViewFlagDimmed);
    else flags = u8((flags | kViewFlagDimmed) & ~kViewFlagPressed);
    if (flags == old) return;
    view->classFlags = flags;
    UViewPress::Invalidate(view);
}

void Dispose(SView* view) {
    SColorButtonView* b = Fields(view);
    // The chooser holds this view as its callback context, so it must not outlive the button.
    UColorChooser::Dispose(&b->chooser);
}

constexpr SViewClass MakeColorButtonClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UColorButtonView::kCode, sizeof(SColorButtonView));
    c.InitFromData = &UColorButtonView::InitFromData;
    c.Dispose = &Dispose;
    c.Draw = &Draw;
    c.MouseDown = &UViewPress::MouseDown;
    c.MouseUp = &MouseUp;
    c.MouseEnter = &UViewPress::MouseEnter;
    c.MouseLeave = &UViewPress::MouseLeave;
    c.StateChanged = &StateChanged;
    return c;
}

constexpr SViewClass kColorButtonClass = MakeColorButtonClass();

SColorButtonView* Checked(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass != &kColorButtonClass) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Fields(v);
}

}  // namespace

namespace UColorButtonView {

const SViewClass* GetClass() { return &kColorButtonClass; }

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    // Comes before the length check so that the dimmed flag is set even without class data.
    StateChanged(view, 0, view->state);
    if (!data || length < 8) return;
    UWire::Reader in(data, length, kTag);
    const u32 v = in.U32();
    // The top byte goes last: 0x80FF0000 becomes Make(0xFF, 0, 0, 0x80).
    Fields(view)->color = UColor::Make(u8(v >> 16), u8(v >> 8), u8(v), u8(v >> 24));
}

void ColorChosen(void* view, SViewMessage* message) {
    if (!message || message->command != kChooserCommand) return;
    SColorButtonView* b = Checked(view);
    SColorChooser* chooser = b->chooser;
    // Read before Dispose takes the chooser away. With no open chooser the button's own colour is
    // used, which the test below treats as no change.
    const SColor color = ChooserOpen(b) ? UColorChooser::GetColor(chooser) : b->color;
    UColorChooser::Dispose(&b->chooser);
    if (message->word5 != 1 || color == b->color) return;
    b->color = color;
    SView* v = &b->header;
    UViewPress::Invalidate(v);
    v->state |= kViewChanged;
    // Sent last, so the receiver finds the new colour and the changed bit already in place.
    UView::SendMessage(v, v->command, 3, 0, message->modifiers, color, 0);
}

}  // namespace UColorButtonView

namespace UView {

void RegisterColorButton() { RegisterClass(&kColorButtonClass); }

SView* NewColorButton(SView* parent, const SRect* rect, u32 options, u32 command, SColor color) {
    SView* view = BeginView(sizeof(SColorButtonView), parent, rect, options, kTag);
    view->command = command;
    Fields(view)->color = color;
    view->viewClass = &kColorButtonClass;
    if (!(view->state & kViewEnabled)) view->classFlags |= kViewFlagDimmed;
    return view;
}

}  // namespace UView
