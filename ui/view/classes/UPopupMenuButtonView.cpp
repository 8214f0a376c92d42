/*
 * Shows a button that displays its menu's current text and opens the menu when pressed. MakeMenu
 * ties the menu to the view with two callbacks: a choice runs HandleChoice, which releases the
 * button, closes the menu and forwards the message to the owner, and a change of the menu repaints
 * the button. kViewFlagPressed records that the button has opened its menu, so a second press
 * closes it. The functions in the named namespace take the handler, anchor sides and message code
 * as arguments, so other button classes can share them.
 */
#include "ui/view/classes/UPopupMenuButtonView.h"

#include <cstddef>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/view/classes/UTitledView.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VP");
constexpr u32 kDataSize = 12;

SPopupMenuButtonView* Fields(SView* view) { return reinterpret_cast<SPopupMenuButtonView*>(view); }
// The menu's callbacks hold the view as a bare context pointer, so they test it here before using
// it.
bool IsLiveView(const void* view) { return view && static_cast<const SView*>(view)->magic == kViewMagic; }

void Repaint(void* view) {
    if (IsLiveView(view)) UViewPress::Invalidate(static_cast<SView*>(view));
}

void HandleChoice(void* context, SViewMessage* message) {
    if (!IsLiveView(context) || !message) return;
    auto* view = static_cast<SView*>(context);
    // Button and menu are reset before the forward, because the owner may dispose of the view on
    // the message. This happens even when ForwardChoice then drops the message.
    view->classFlags &= u8(~kViewFlagPressed);
    UViewPress::Invalidate(view);
    UPopupMenuButtonView::CloseMenu(view);
    UPopupMenuButtonView::ForwardChoice(view, message, 0);
}

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    UViewPress::UpdateDimmed(view, view->state, false);
    u32 id = 0, flags = 0;
    // A record under 12 bytes counts as none and leaves id and flags 0, which gives an empty
    // kMenuChoice menu.
    if (data && length >= kDataSize) {
        id = UWire::GetU32(data);
        flags = UWire::GetU32(data + 4);
    }
    UPopupMenuButtonView::MakeMenu(view, id, flags ? flags : kMenuChoice, &HandleChoice);
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    u8 text[256];
    const u32 length = UPopupMenuButtonView::DisplayText(view, text);
    // An empty text is passed as null, not as a pointer to the unfilled buffer.
    const SThemeLabelInfo info = {view->classFlags, Fields(view)->font, length ? text : nullptr, length, 0};
    UThemeDraw::DrawPopupButton(image, &view->bounds, &info);
}

void MouseDown(SView* view, const SInputEvent* event) {
    // The mouse button is recorded even when the press is then ignored.
    view->state |= UViewPress::ButtonBit(event);
    // A press that has already dismissed a popup stops here; otherwise the click that closed this
    // menu would open it again.
    if ((event->modifiers & kModDismissedPopups) || !UViewPress::IsLive(view)) return;
    if (view->classFlags & kViewFlagPressed) {
        view->classFlags &= u8(~kViewFlagPressed);
        UViewPress::Invalidate(view);
        UPopupMenuButtonView::CloseMenu(view);
        return;
    }
    view->classFlags |= kViewFlagPressed;
    UViewPress::Invalidate(view);
    UPopupMenuButtonView::OpenMenu(view, event, kAnchorTop | kAnchorBottom, 0);
}

// X sends a press and a release for every notch; the selection moves on the press alone, so one
// notch moves one item.
void MouseWheel(SView* view, const SInputEvent* event) {
    SMenu* menu = Fields(view)->menu;
    if (!menu || event->wheelRelease || !(UMenu::GetFlags(menu) & kMenuChoice) || !event->wheelDelta) return;
    const i32 selected = UMenu::GetSelection(menu);
    u32 index = 0;
    bool found = false;
    if (selected < 0) {
        const u32 count = UMenu::GetItemCount(menu);
        // With nothing selected, a negative delta starts at the first item and a positive one at
        // the last. For an empty menu count - 1 wraps around, but found stays false and the index
        // is not used.
        index = event->wheelDelta < 0 ? 0 : count - 1;
        found = count > 0;
    } else {
        index = u32(selected);
        // The search skips disabled items: from item 3 with 4 disabled, a negative delta lands on
        // 5. At the end of the list nothing is found and the selection stays.
        found = event->wheelDelta < 0 ? UMenu::FindNextEnabledItem(menu, &index)
                                      : UMenu::FindPreviousEnabledItem(menu, &index);
    }
    if (found && UMenu::IsValidIndex(menu, index)) UMenu::ChooseItem(menu, index, 0);
}

void StateChanged(SView* view, u16, u16 now) {
    UViewPress::UpdateDimmed(view, now, false);
    // An open menu must not outlast a button that is disabled or whose window is hidden.
    if (!((now & kViewEnabled) && (now & kViewWindowShown))) UPopupMenuButtonView::CloseMenu(view);
}

constexpr SViewClass MakePopupClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UPopupMenuButtonView::kCode, sizeof(SPopupMenuButtonView));
    c.InitFromData = &InitFromData;
    c.Dispose = &UPopupMenuButtonView::Dispose;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseWheel = &MouseWheel;
    c.StateChanged = &StateChanged;
    c.SetFont = &UTitledView::SetFont;   // the font sits where the titled classes keep theirs
    c.GetFont = &UTitledView::GetFont;
    c.SetText = &UPopupMenuButtonView::SetText;
    c.GetText = &UPopupMenuButtonView::GetText;
    return c;
}

constexpr SViewClass kPopupClass = MakePopupClass();

// UTitledView's SetFont and GetFont are borrowed for this class and reach the font through
// STitledView's layout, so moving either field must fail the build.
static_assert(offsetof(SPopupMenuButtonView, font) == offsetof(STitledView, font));

}  // namespace

namespace UPopupMenuButtonView {

const SViewClass* GetClass() { return &kPopupClass; }

// Replaces the view's menu. The flags count only when resourceId is 0; a menu from a resource is
// made without them.
void MakeMenu(SView* view, u32 resourceId, u32 flags, void (*handler)(void*, SViewMessage*)) {
    SPopupMenuButtonView* b = Fields(view);
    UMenu::Dispose(&b->menu);
    SMenu* menu = nullptr;
    if (!resourceId) {
        menu = UMenu::New(handler, view, flags);
    } else {
        try {
            menu = UMenu::NewFromResource(handler, view, resourceId);
        } catch (const SError& e) {
            // Only a missing resource is tolerated and replaced by the one-line menu below; other
            // errors go on to the caller.
            if (e.code != kMissingMenuError) throw;
            menu = nullptr;
        }
        if (!menu) {
            menu = UMenu::New(handler, view, kMenuCommands);
            // The menu has no owner until b->menu takes it, so a failed append must free it here.
            UMemory::Guard drop([&menu] { UMenu::Dispose(&menu); });
            static const u8 kMissing[] = "Missing menu resource!";
            UMenu::AppendItemText(menu, 0, kMissing, sizeof kMissing - 1, kMenuItemDisabled, 0, 0);
            drop.Dismiss();
        }
    }
    b->menu = menu;
    UMenu::SetChangeCallback(menu, &Repaint, view);
}

void OpenMenu(SView* view, const SInputEvent* event, u8 shrink, u32 placement) {
    SMenu* menu = Fields(view)->menu;
    if (!menu) return;
    i32 x = 0, y = 0;
    UView::GetOrigin(view, &x, &y);
    // Bounds {10, 20, 110, 40} with origin (100, 50) become {110, 70, 210, 90}; shrinking top and
    // bottom, as MouseDown asks, gives {110, 71, 210, 89}.
    SRect anchor = {view->bounds.left + x, view->bounds.top + y, view->bounds.right + x, view->bounds.bottom + y};
    if (shrink & kAnchorLeft) anchor.left += 1;
    if (shrink & kAnchorTop) anchor.top += 1;
    if (shrink & kAnchorRight) anchor.right -= 1;
    if (shrink & kAnchorBottom) anchor.bottom -= 1;
    // A copy is shifted by the same origin as the anchor, so the two agree and the caller's event
    // stays as it was.
    SInputEvent at = *event;
    at.x = event->x + x;   // events and the origin share the bounds' coordinates
    at.y = event->y + y;
    UMenu::PopUp(menu, &at, &anchor, placement);
}

void ForwardChoice(SView* view, const SViewMessage* message, u32 code) {
    // Word 5 holding -1 means no item was chosen: the view is not marked changed and the owner
    // hears nothing.
    if (message->word5 == u32(-1)) return;
    view->state |= kViewChanged;
    SViewMessage out = *message;
    out.context = 0;
    out.sender = uptr(view);
    out.senderId = view->viewId;
    // The item's own command wins: with a view command of 7, an item command of 0 goes out as 7
    // and one of 9 stays 9. Likewise a code of 0 keeps the message's own.
    if (!out.command) out.command = view->command;
    if (code) out.code = code;
    UView::SendMessageRecord(view, &out);   // the window may dispose the view: nothing after this
}

void CloseMenu(SView* view) {
    if (SMenu* menu = Fields(view)->menu) UMenu::Close(menu);
}

// Sets the menu's title, while GetText returns its display text, so the two need not match.
void SetText(SView* view, const u8* bytes, u32 length) {
    if (SMenu* menu = Fields(view)->menu) UMenu::SetTitleText(menu, bytes, length);
}

u32 GetText(SView* view, u8* buffer, u32 capacity) {
    SMenu* menu = Fields(view)->menu;
    return menu && buffer ? UMenu::GetDisplayText(menu, buffer, capacity) : 0;
}

u32 DisplayText(SView* view, u8 (&buffer)[256]) {
    SMenu* menu = Fields(view)->menu;
    return menu ? UMenu::GetDisplayText(menu, buffer, sizeof buffer) : 0;
}

void Dispose(SView* view) {
    SPopupMenuButtonView* b = Fields(view);
    UMenu::Dispose(&b->menu);
    UFontDesc::Release(&b->font);
}

}  // namespace UPopupMenuButtonView

namespace UView {

void RegisterPopupMenuButton() { RegisterClass(&kPopupClass); }

SView* NewPopupMenuButton(SView* parent, const SRect* rect, u32 options, u32 command, u32 menuFlags) {
    SView* view = BeginView(sizeof(SPopupMenuButtonView), parent, rect, options, kTag);
    view->command = command;
    // The guard sets the class first because DisposeView finds Dispose through it, and without
    // that the menu would leak.
    UMemory::Guard drop([&view] {
        view->viewClass = &kPopupClass;   // Dispose frees what was made
        DisposeView(&view);
    });
    // This path does not use InitFromData, so the menu, the default flags and the dimming are set
    // up here.
    UPopupMenuButtonView::MakeMenu(view, 0, menuFlags ? menuFlags : kMenuChoice, &HandleChoice);
    drop.Dismiss();
    view->viewClass = &kPopupClass;
    UViewPress::UpdateDimmed(view, view->state, false);
    return view;
}

}  // namespace UView
