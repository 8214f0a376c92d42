/*
 * Runs an icon button that owns a pop-up menu, where a press may open the menu, act as a plain
 * button press, or close the menu again. MouseDown picks the case from the style bits and the
 * event's modifiers; pressMode then tells MouseUp, MouseEnter and MouseLeave whether a press is
 * being tracked. Menu choices return through HandleChoice, which releases the button, closes the
 * menu and passes the choice to the owner. The menu also holds the title, so it has to be made
 * before a title can be set.
 */
#include "ui/view/classes/UIconPopupMenuButtonView.h"

#include <cstddef>

#include "core/UMemory.h"
#include "core/UWire.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/view/classes/UIconButtonView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UTitledView.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VP");
constexpr u32 kFixedSize = 31;   // the title's length byte follows

SIconPopupMenuButtonView* Fields(SView* view) { return reinterpret_cast<SIconPopupMenuButtonView*>(view); }
bool Latches(const SView* view) {
    return reinterpret_cast<const SIconPopupMenuButtonView*>(view)->style & (kIconStyleToggle | kIconStyleSticky);
}
// With either style a button press sends messages of its own, so HandleChoice gives menu choices a
// separate code to keep the two apart.
bool ChoicesAsPresses(const SView* view) {
    return reinterpret_cast<const SIconPopupMenuButtonView*>(view)->style & (kIconStyleOptionPress | kIconStyleContextMenu);
}

// Changes the look and sends nothing; messages are up to the callers. An unchanged flag causes no
// redraw.
void SetPressed(SView* view, bool pressed) {
    const u8 flags = pressed ? u8(view->classFlags | kViewFlagPressed) : u8(view->classFlags & ~kViewFlagPressed);
    if (flags == view->classFlags) return;
    view->classFlags = flags;
    UViewPress::Invalidate(view);
}

void Open(SView* view, const SInputEvent* event) {
    const u8 mode = Fields(view)->placement;
    // Modes pair up by side: 1 and 2 left, 3 and 4 top, 5 and 6 right, and anything else, 0
    // included, bottom. The mode is passed along as well because the side alone can't tell the two
    // of a pair apart.
    const u8 side = mode == 1 || mode == 2 ? kAnchorLeft : mode == 3 || mode == 4 ? kAnchorTop
                  : mode == 5 || mode == 6 ? kAnchorRight : kAnchorBottom;
    UPopupMenuButtonView::OpenMenu(view, event, side, mode);
}

void HandleChoice(void* context, SViewMessage* message) {
    if (!context || static_cast<SView*>(context)->magic != kViewMagic || !message) return;
    auto* view = static_cast<SView*>(context);
    // A sticky button stays down after a choice until its owner releases it with
    // SetIconButtonPressed.
    if (!(Fields(view)->style & kIconStyleSticky)) SetPressed(view, false);
    UPopupMenuButtonView::CloseMenu(view);
    // Forwarding comes last: the owner's handler finds the button and menu already settled, and
    // nothing here touches the view after it returns.
    UPopupMenuButtonView::ForwardChoice(view, message, ChoicesAsPresses(view) ? kPopupChoiceCode : 0);
}

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    UViewPress::UpdateDimmed(view, view->state, false);
    SIconPopupMenuButtonView* b = Fields(view);
    u32 id = 0, flags = 0;
    if (data && length >= kFixedSize) {
        b->icon = UWire::GetU32(data);
        b->style = UWire::GetU32(data + 4);
        id = UWire::GetU32(data + 8);
        flags = UWire::GetU32(data + 12);
    }
    // The menu is made even without a usable record, since the title and the choices depend on it.
    // Missing or zero flags fall back to kMenuCommands.
    UPopupMenuButtonView::MakeMenu(view, id, flags ? flags : kMenuCommands, &HandleChoice);
    if (!data || length <= kFixedSize) return;
    const u32 n = data[kFixedSize];
    // The length is above 31 here, so the subtraction can't wrap. A 40-byte record leaves room for
    // 8 title bytes; a length byte of 9 would run past the end, and the title is then left unset.
    if (n <= length - kFixedSize - 1) UMenu::SetTitleText(b->menu, data + kFixedSize + 1, n);
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    SIconPopupMenuButtonView* b = Fields(view);
    u8 text[256];
    const u32 length = UPopupMenuButtonView::DisplayText(view, text);
    SThemeIconButtonInfo info = {};
    info.state = view->classFlags;
    info.icon = b->icon;
    info.font = b->font;
    // An empty text is passed as null. The buffer is on the stack, which is enough because the
    // text is needed just for this draw.
    info.text = length ? text : nullptr;
    info.length = length;
    info.style = b->style;
    UThemeDraw::DrawIconButton(image, &view->bounds, &info);
}

void SendPress(SView* view, const SInputEvent* event, u32 code) {
    UView::SendMessage(view, view->command, code, event->button, event->modifiers, 0, 0);
}

void MouseDown(SView* view, const SInputEvent* event) {
    view->state |= UViewPress::ButtonBit(event);
    // A press with kModDismissedPopups stops here with its button bit noted, and neither opens the
    // menu nor sends a message.
    if (!UViewPress::IsLive(view) || (event->modifiers & kModDismissedPopups)) return;
    SIconPopupMenuButtonView* b = Fields(view);
    const bool pressed = view->classFlags & kViewFlagPressed;
    // Two cases make this a button press instead of a menu press: Alt with the option-press style,
    // or a press other than the right button with the context-menu style.
    const bool optionPress = (event->modifiers & kModAlt) && (b->style & kIconStyleOptionPress);
    const bool plainPress = (b->style & kIconStyleContextMenu) && !(event->modifiers & kModRightButton);
    if (!optionPress && !plainPress) {
        b->pressMode = 0;
        // A latched button can be down while its menu is closed, after a choice or because the
        // owner set it. Pressing it then opens the menu and leaves the latch down, and no message
        // is sent.
        if (pressed && Latches(view) && !(b->menu && UMenu::IsOpen(b->menu))) {
            SetPressed(view, true);
            Open(view, event);
        } else if (pressed) {
            // Any other press on a button that is down closes the menu; a sticky button keeps its
            // pressed look.
            if (!(b->style & kIconStyleSticky)) SetPressed(view, false);
            UPopupMenuButtonView::CloseMenu(view);
        } else {
            SetPressed(view, true);
            Open(view, event);
            // A sticky button reports going down even though the press also opened its menu. Other
            // styles stay silent until something is chosen.
            if (b->style & kIconStyleSticky) SendPress(view, event, 1);
        }
        return;
    }
    if (b->style & kIconStyleSticky) {
        // A sticky button that is already down ignores further presses, so the owner gets one
        // message for each time it goes down.
        if (pressed) return;
        b->pressMode = 0;
        SetPressed(view, true);
        SendPress(view, event, 1);
    } else if (b->style & kIconStyleToggle) {
        b->pressMode = 0;
        // The toggle flips from the value read at the start and reports both directions with code
        // 1.
        SetPressed(view, !pressed);
        SendPress(view, event, 1);
    } else {
        // Nothing is sent yet: MouseUp decides whether this becomes a click.
        b->pressMode = UIconPopupMenuButtonView::kPressTracked;
        SetPressed(view, true);
    }
}

void MouseUp(SView* view, const SInputEvent* event) {
    view->state &= u16(~UViewPress::ButtonBit(event));
    SIconPopupMenuButtonView* b = Fields(view);
    // Both tests are needed, because pressMode keeps its value after a release; the cleared
    // pressed flag is what stops a second release from sending again.
    if (b->pressMode != UIconPopupMenuButtonView::kPressTracked || !(view->classFlags & kViewFlagPressed)) return;
    SetPressed(view, false);
    // Letting go outside the button cancels the click: it comes up and no message is sent.
    if (!(view->state & kViewMouseOver)) return;
    UViewPress::ElementState(kElementClicked);
    // Code 2 marks a press on an option-press button, even if the context-menu style is set as
    // well; otherwise the code is 1.
    SendPress(view, event, b->style & kIconStyleOptionPress ? 2 : 1);
}

void MouseEnter(SView* view, const SInputEvent*) {
    // Outside a tracked press just the pointer bit changes, so the button keeps its look while the
    // pointer travels to an open menu.
    if (Fields(view)->pressMode == UIconPopupMenuButtonView::kPressTracked) UViewPress::Enter(view);
    else view->state |= kViewMouseOver;
}

void MouseLeave(SView* view, const SInputEvent*) {
    if (Fields(view)->pressMode == UIconPopupMenuButtonView::kPressTracked) UViewPress::Leave(view);
    else view->state &= u16(~kViewMouseOver);
}

void StateChanged(SView* view, u16, u16 now) {
    UViewPress::UpdateDimmed(view, now, Latches(view));
    // Losing either bit closes the menu, so it can't stay open for a disabled button or a hidden
    // window.
    if (!((now & kViewEnabled) && (now & kViewWindowShown))) UPopupMenuButtonView::CloseMenu(view);
}

constexpr SViewClass MakeIconPopupClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UIconPopupMenuButtonView::kCode,
                                    sizeof(SIconPopupMenuButtonView));
    c.InitFromData = &InitFromData;
    c.Dispose = &UPopupMenuButtonView::Dispose;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseUp = &MouseUp;
    c.MouseEnter = &MouseEnter;
    c.MouseLeave = &MouseLeave;
    c.StateChanged = &StateChanged;
    c.SetFont = &UTitledView::SetFont;
    c.GetFont = &UTitledView::GetFont;
    // Text goes through the pop-up slots because the menu keeps the title, while the font sits in
    // the view and uses the titled view's slots.
    c.SetText = &UPopupMenuButtonView::SetText;
    c.GetText = &UPopupMenuButtonView::GetText;
    return c;
}

constexpr SViewClass kIconPopupClass = MakeIconPopupClass();

// The shared plumbing and the icon button's setters read these fields in place.
static_assert(offsetof(SIconPopupMenuButtonView, menu) == offsetof(SPopupMenuButtonView, menu));
static_assert(offsetof(SIconPopupMenuButtonView, font) == offsetof(SPopupMenuButtonView, font));
static_assert(offsetof(SIconPopupMenuButtonView, icon) == offsetof(SIconButtonView, icon));
static_assert(offsetof(SIconPopupMenuButtonView, style) == offsetof(SIconButtonView, style));

}  // namespace

namespace UIconPopupMenuButtonView {
const SViewClass* GetClass() { return &kIconPopupClass; }
}  // namespace UIconPopupMenuButtonView

namespace UView {

void RegisterIconPopupMenuButton() { RegisterClass(&kIconPopupClass); }

SView* NewIconPopupMenuButton(SView* parent, const SRect* rect, u32 options, u32 command, const SPString* title,
                              u32 icon, u32 style, SFontDesc font) {
    SView* view = BeginView(sizeof(SIconPopupMenuButtonView), parent, rect, options, kTag);
    view->command = command;
    SIconPopupMenuButtonView* b = Fields(view);
    b->font = font;   // taken over: freed with the view from here on
    b->icon = icon;
    b->style = style;
    UMemory::Guard drop([&view] {
        // The class is normally set after the menu is made, so the guard sets it first; without it
        // DisposeView would have no slot to free the font and menu with.
        view->viewClass = &kIconPopupClass;
        DisposeView(&view);
    });
    UPopupMenuButtonView::MakeMenu(view, 0, kMenuCommands, &HandleChoice);
    if (title) UMenu::SetTitle(b->menu, title);
    drop.Dismiss();
    view->viewClass = &kIconPopupClass;
    UViewPress::UpdateDimmed(view, view->state, false);
    return view;
}

}  // namespace UView
