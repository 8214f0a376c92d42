/*
 * Shows a font's name and size on a push button and lets the user pick another through a font
 * chooser. MouseUp raises the open chooser or starts one with the view as context; FontChosen
 * takes the font out of it, disposes of it and sends the view's command. GetLabel builds the text
 * anew at each draw, so a changed font needs only a repaint.
 */
#include "ui/view/classes/UFontButtonView.h"

#include "core/UError.h"
#include "core/UFileType.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "graphics/UFontDesc.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindow.h"
#include "ui/dialogs/UFontChooser.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VFB");
constexpr char kNone[] = "(none)";

SFontButtonView* Fields(SView* view) { return reinterpret_cast<SFontButtonView*>(view); }

bool ChooserOpen(const SFontButtonView* b) {
    return b->chooser && b->chooser->window.magic == kViewMagic && b->chooser->magic == kFontChooserMagic;
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    // Large enough for the longest label: a 255-byte family name, two bytes of separator and up to
    // five digits make 262.
    u8 text[300];
    SThemeLabelInfo info = {};
    info.state = view->classFlags;
    info.font = Fields(view)->titled.font;
    info.text = text;
    info.length = UFontButtonView::GetLabel(view, text, sizeof text);
    UThemeDraw::DrawPushButton(image, &view->bounds, &info);
}

void MouseUp(SView* view, const SInputEvent* event) {
    if (!UViewPress::Clicked(view, event)) return;
    SFontButtonView* b = Fields(view);
    if (ChooserOpen(b)) {
        UWindow::BringToFront(b->chooser->window.platformWindow);
        return;
    }
    b->chooser = UFontChooser::Run(&UFontButtonView::FontChosen, view, UFontButtonView::kChooserCommand,
                                   b->titled.font, nullptr);
}

void Dispose(SView* view) {
    SFontButtonView* b = Fields(view);
    UTitledView::Dispose(view);
    // The chooser would call back with this view as context, so it goes with the button. Its
    // pointer lives in the view, which must still be allocated after the titled part is disposed
    // of.
    UFontChooser::Dispose(&b->chooser);
}

constexpr SViewClass MakeFontButtonClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UFontButtonView::kCode, sizeof(SFontButtonView));
    c.Dispose = &Dispose;
    c.Draw = &Draw;
    c.MouseDown = &UViewPress::MouseDown;
    c.MouseUp = &MouseUp;
    c.MouseEnter = &UViewPress::MouseEnter;
    c.MouseLeave = &UViewPress::MouseLeave;
    c.StateChanged = &UViewPress::StateChanged;
    c.SetFont = &UTitledView::SetFont;
    c.GetFont = &UTitledView::GetFont;
    return c;
}

constexpr SViewClass kFontButtonClass = MakeFontButtonClass();

SFontButtonView* Checked(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass != &kFontButtonClass) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Fields(v);
}

}  // namespace

namespace UFontButtonView {

const SViewClass* GetClass() { return &kFontButtonClass; }

u32 GetLabel(SView* view, u8* out, u32 capacity) {
    const SFontDesc font = Checked(view)->titled.font;
    if (!font) {
        // The terminator is left out, so the caller must use the returned length: 6 for the whole
        // text, or 4 and "(non" when the capacity is 4.
        const u32 n = sizeof kNone - 1 < capacity ? u32(sizeof kNone - 1) : capacity;
        UMemory::Copy(out, kNone, n);
        return n;
    }
    SPString family = {};
    u16 size = 0;
    family.len = u8(UFontDesc::GetFamilyName(font, family.text, sizeof family.text, &size));
    // Done before the length is taken below, as it may change the name.
    UFileType::ReplaceExtension(&family, nullptr);
    u32 n = family.len < capacity ? family.len : capacity;
    UMemory::Copy(out, family.text, n);
    // Arial at size 12 gives "Arial, 12". With a capacity of 6 only the comma still fits, and
    // FormatUnsigned is left a capacity of 0.
    for (const char* p = ", "; *p && n < capacity; ++p) out[n++] = u8(*p);
    return n + UText::FormatUnsigned(size, out + n, capacity - n, 0);
}

void FontChosen(void* view, SViewMessage* message) {
    SFontButtonView* b = Checked(view);
    // The font is taken out before the chooser is disposed of and then belongs to the button.
    // Zero, from a missing chooser or no choice, keeps the old font.
    SFontDesc font = ChooserOpen(b) ? UFontChooser::TakeFont(b->chooser) : 0;
    UFontChooser::Dispose(&b->chooser);
    if (!font) return;
    // The button owns its font, so the old one is released before the field is overwritten.
    UFontDesc::Release(&b->titled.font);
    b->titled.font = font;
    SView* v = &b->titled.header;
    v->state |= kViewChanged;
    UViewPress::Invalidate(v);
    // The message does not carry the font; a receiver has to ask the button. It is sent even if
    // the same font was chosen again.
    UView::SendMessage(v, v->command, 3, 0, message ? message->modifiers : 0, 0, 0);
}

}  // namespace UFontButtonView

namespace UView {

void RegisterFontButton() { RegisterClass(&kFontButtonClass); }

SView* NewFontButton(SView* parent, const SRect* rect, u32 options, u32 command) {
    SView* view = BeginView(sizeof(SFontButtonView), parent, rect, options, kTag);
    view->command = command;
    view->viewClass = &kFontButtonClass;
    // Both bits must be set for the normal look: state 0x10 or 0x02 alone starts dimmed. The
    // colour button tests the enabled bit only.
    if ((view->state & 0x12) != 0x12) view->classFlags |= kViewFlagDimmed;
    return view;
}

}  // namespace UView
