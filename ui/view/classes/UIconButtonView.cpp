/*
 * Turns mouse presses on an icon button into command messages, in three ways chosen by style bits.
 * A toggle button flips and reports on the press, a sticky one goes down and reports on the press,
 * and a plain one is tracked through UViewPress and reports on release. The pressed and dimmed
 * looks live in classFlags, which Draw hands to the theme. The setters at the end also serve the
 * pop-up icon button and redraw on a real change.
 */
#include "ui/view/classes/UIconButtonView.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VB");
constexpr u32 kPopupIconCode = FourCC("IPMN");

SIconButtonView* Fields(SView* view) { return reinterpret_cast<SIconButtonView*>(view); }
bool Latches(const SView* view) {
    return reinterpret_cast<const SIconButtonView*>(view)->style & (kIconStyleToggle | kIconStyleSticky);
}

void MouseDown(SView* view, const SInputEvent* event) {
    // The button bit is noted even if the view isn't live, and MouseUp clears it for latching
    // buttons.
    view->state |= UViewPress::ButtonBit(event);
    if (!UViewPress::IsLive(view)) return;
    SIconButtonView* b = Fields(view);
    if (b->style & kIconStyleToggle) {
        // The flag flips before the message goes out, so an owner that reads it in the handler
        // sees the new position. This path skips Press, as there is no release to track.
        view->classFlags ^= kViewFlagPressed;
        UViewPress::Invalidate(view);
        UViewPress::ElementState(kElementPressed);
        UView::SendMessage(view, view->command, 1, event->button, event->modifiers, 0, 0);
        return;
    }
    if (!UViewPress::Press(view, event)) return;
    // A plain button sends nothing yet; its message waits for MouseUp and a completed click.
    if (b->style & kIconStyleSticky) UView::SendMessage(view, view->command, 1, event->button, event->modifiers, 0, 0);
}

void MouseUp(SView* view, const SInputEvent* event) {
    // A latching button has already reported on the press, so its release clears the button bit
    // and leaves the pressed flag alone.
    if (Latches(view)) {
        view->state &= u16(~UViewPress::ButtonBit(event));
        return;
    }
    if (UViewPress::Clicked(view, event))
        UView::SendMessage(view, view->command, 1, event->button, event->modifiers, 0, 0);
}

void MouseEnter(SView* view, const SInputEvent*) {
    // Latching buttons note just the pointer, so that moving over them doesn't disturb a latched
    // press.
    if (Latches(view)) view->state |= kViewMouseOver;
    else UViewPress::Enter(view);
}

void MouseLeave(SView* view, const SInputEvent*) {
    if (Latches(view)) view->state &= u16(~kViewMouseOver);
    else UViewPress::Leave(view);
}

constexpr SViewClass MakeIconButtonClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UIconButtonView::kCode, sizeof(SIconButtonView));
    c.InitFromData = &UIconButtonView::InitFromData;
    c.Dispose = &UTitledView::Dispose;
    c.Draw = &UIconButtonView::Draw;
    c.MouseDown = &MouseDown;
    c.MouseUp = &MouseUp;
    c.MouseEnter = &MouseEnter;
    c.MouseLeave = &MouseLeave;
    c.StateChanged = &UIconButtonView::StateChanged;
    c.SetFont = &UTitledView::SetFont;
    c.GetFont = &UTitledView::GetFont;
    c.SetText = &UTitledView::SetText;
    c.GetText = &UTitledView::GetText;
    return c;
}

constexpr SViewClass kIconButtonClass = MakeIconButtonClass();

// The pop-up icon button is let through because its icon and style fields lie at the same offsets,
// which makes the cast valid for these two. A view without a class counts as code 0 and is
// refused.
SIconButtonView* CheckIconClass(SView* view) {
    UView::Check(view, kTag);
    const u32 code = view->viewClass ? view->viewClass->code : 0;
    if (code != UIconButtonView::kCode && code != kPopupIconCode) UError::ThrowAt(kErrUnknownViewClass, kTag, __LINE__);
    return Fields(view);
}

bool Store(SView* view, u32 icon, u32 style) {
    SIconButtonView* b = Fields(view);
    // Icon and style are compared together, so storing the same pair again costs no redraw and
    // answers false.
    if (b->icon == icon && b->style == style) return false;
    b->icon = icon;
    b->style = style;
    UViewPress::Invalidate(view);
    return true;
}

}  // namespace

namespace UIconButtonView {

const SViewClass* GetClass() { return &kIconButtonClass; }

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    // Done before the record is looked at, so a view with a missing or short record still gets its
    // dimmed look.
    UViewPress::UpdateDimmed(view, view->state, false);
    // Icon and style take 8 bytes and the reserved part 11, which puts the title's length byte at
    // 19 and the minimum at 20.
    if (!data || length < 20 || !UTitledView::ReadTitle(view, data, length, 19)) return;
    Fields(view)->icon = UWire::GetU32(data);
    Fields(view)->style = UWire::GetU32(data + 4);
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    SIconButtonView* b = Fields(view);
    SThemeIconButtonInfo info = {};
    info.state = view->classFlags;
    info.icon = b->icon;
    info.font = b->font;
    info.text = UTitledView::TitleText(view, &info.length);
    info.style = b->style;
    UThemeDraw::DrawIconButton(image, &view->bounds, &info);
}

void StateChanged(SView* view, u16, u16 now) { UViewPress::UpdateDimmed(view, now, Latches(view)); }

}  // namespace UIconButtonView

namespace UView {

void RegisterIconButton() { RegisterClass(&kIconButtonClass); }

SView* NewIconButton(SView* parent, const SRect* rect, u32 options, u32 command, const SPString* title, u32 icon,
                     u32 style, SFontDesc font) {
    SView* view = BeginView(sizeof(SIconButtonView), parent, rect, options, kTag);
    view->command = command;
    view->viewClass = &kIconButtonClass;
    UMemory::Guard drop([&view] { DisposeView(&view); });
    UTitledView::Adopt(view, title, font);
    drop.Dismiss();
    Fields(view)->icon = icon;
    Fields(view)->style = style;
    // Dimmed unless both bits of 0x12 are set: a state of 0x10 masks to 0x10, which differs from
    // 0x12, so the button starts dimmed.
    if ((view->state & 0x12) != 0x12) view->classFlags |= kViewFlagDimmed;
    return view;
}

bool SetIconButtonIcon(SView* view, u32 icon) {
    SIconButtonView* b = CheckIconClass(view);
    // The picture bit has to go, or the id would be read as a picture number: style 0x60 becomes
    // 0x40 and the toggle bit survives.
    return Store(view, icon, b->style & ~kIconStylePicture);
}

bool SetIconButtonColor(SView* view, SColor color) {
    SIconButtonView* b = CheckIconClass(view);
    return Store(view, u32(color), b->style | kIconStylePicture);
}

// Replaces the whole word, picture bit included, so the stored icon may be read differently
// afterwards.
bool SetIconButtonStyle(SView* view, u32 style) {
    SIconButtonView* b = CheckIconClass(view);
    return Store(view, b->icon, style);
}

u32 GetIconButtonStyle(SView* view) { return CheckIconClass(view)->style; }

// Sets the latch from code without sending a message, so an owner can call it while handling the
// button's own command. This is how a sticky button comes up again.
bool SetIconButtonPressed(SView* view, bool pressed) {
    SIconButtonView* b = CheckIconClass(view);
    if (!(b->style & (kIconStyleToggle | kIconStyleSticky))) return false;
    const u8 flags = pressed ? u8(view->classFlags | kViewFlagPressed) : u8(view->classFlags & ~kViewFlagPressed);
    if (flags == view->classFlags) return false;
    view->classFlags = flags;
    UViewPress::Invalidate(view);
    return true;
}

}  // namespace UView
