/*
 * Puts a message list into a scroll pane within a view and passes work between the two. The pane's
 * draw and mouse callbacks go on to the list, and the list's own callbacks return with the view as
 * context, to repaint, scroll or run a command. The view borrows the list: attaching installs the
 * callbacks, and detaching clears them and stores the scroll position in the list. When the list's
 * height may have changed, Fit sets the pane's content size again, before any scrolling that
 * relies on it.
 */
#include "client/news/MessageView.h"

#include "client/news/MessageStack.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UEditTextClipping.h"
#include "ui/models/UScrollPane.h"

namespace {

constexpr u32 kTag = ModuleTag("NV");
constexpr u8 kPaneBorder = 2;
constexpr u32 kBackground = 10;

// Declared ahead: the checks below compare with the class table, which can only be built after the
// slot functions further down.
const SViewClass* Class();

SMessageView* Field(SView* view) { return reinterpret_cast<SMessageView*>(view); }

// The class must be exactly this one, compared by the table's address; any other raises before the
// cast could read a different view's memory as this struct.
SMessageView* AsMessageView(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass != Class()) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Field(v);
}
// The pane's callbacks also run while the creator builds the view, before its class is set.
SMessageView* Building(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass && v->viewClass != Class()) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    // Null tells DrawPart and PartMouse that there is nothing to draw or click yet.
    return v->viewClass ? Field(v) : nullptr;
}

bool IsActive(u16 state) {
    const u8 draw = UScrollerView::DrawStateOf(state);
    return (draw & kPaneFocused) && !(draw & kPaneInactive);
}

SRect VisibleRect(SMessageView* m) {
    i32 w = 0, h = 0;
    UScrollPane::GetVisibleSize(m->scroller.pane, &w, &h);
    // Negative sizes become 0, since Fit casts the width to u32, where -1 would turn into
    // 4294967295.
    return {0, 0, w > 0 ? w : 0, h > 0 ? h : 0};
}

// The pane's content: the visible width by the list's height.
void Fit(SMessageView* m, u32 options) {
    if (!m->scroller.pane) return;
    if (!m->stack) {
        UScrollPane::SetContentSize(m->scroller.pane, 0, 0, options);
        return;
    }
    const SRect visible = VisibleRect(m);
    UScrollPane::SetContentSize(m->scroller.pane, u32(visible.right), GetStackContentHeight(m->stack), options);
}

// ---- the attached list's callbacks, the view as context

void ListReveal(void* view, const SRect* rect, u32 flags) {
    SMessageView* m = AsMessageView(view);
    Fit(m, 0);   // a folded block's new height first, so that the position it scrolls to exists
    UView::RevealScrollerRect(view, rect, flags);
}

void ListCommand(void* view, SViewMessage* message) {
    SMessageView* m = AsMessageView(view);
    switch (message->command) {
    case StackCommand::Expand:
    case StackCommand::Collapse:
        // One call serves both commands: the comparison gives true for Expand and false for
        // Collapse.
        if (m->stack) SetMessageExpanded(m->stack, message->word5, message->command == StackCommand::Expand);
        Fit(m, 0);
        break;
    case StackCommand::SaveClipping:
        if (m->stack) SaveMessageAsClipping(m->stack, message->word5);
        break;
    default:
        UView::SendMessage(&m->scroller.header, message->command, message->code, message->word5, message->modifiers,
                           0, 0);
        break;
    }
}

void Detach(SMessageView* m) {
    SMessageStack* old = m->stack;
    if (!old) return;
    // Cleared first, so that a draw or mouse callback arriving during the steps below finds no
    // list.
    m->stack = nullptr;
    if (m->scroller.pane) {
        u32 x = 0, y = 0;
        UScrollPane::GetScrollPos(m->scroller.pane, &x, &y);
        old->savedScroll = y;
    }
    // The view is the context of these callbacks, and Dispose detaches too: left in place, they
    // would hand the list a view that is gone.
    SetStackInvalidateCallback(old, nullptr, nullptr);
    SetStackOriginCallback(old, nullptr, nullptr);
    SetStackCommandCallback(old, nullptr, nullptr);
    SetStackRevealCallback(old, nullptr, nullptr);
    SetStackActive(old, false);
}

// ---- operation slots

void Dispose(SView* view) {
    SMessageView* m = Field(view);
    // Must come before the pane is disposed of, because Detach still reads the scroll position
    // from it.
    Detach(m);
    UScrollPane::Dispose(&m->scroller.pane);
}

void BoundsChanged(SView* view, const SRect*, const SRect* now) {
    SMessageView* m = Field(view);
    if (!m->scroller.pane) return;
    // The order matters: VisibleRect asks the pane, so the pane is resized first, then the list to
    // the new visible area, and Fit last reads the height the list has by then.
    UScrollPane::SetBounds(m->scroller.pane, now);
    if (m->stack) {
        const SRect visible = VisibleRect(m);
        SetStackBounds(m->stack, &visible);
    }
    Fit(m, 0);
}

void KeyDown(SView* view, const SInputEvent* event) {
    SMessageView* m = Field(view);
    if (!m->scroller.pane) return;
    // A key the pane has handled stops here, so that one press doesn't both scroll and act on the
    // list.
    if (UScrollPane::HandleKey(m->scroller.pane, event)) return;
    if (m->stack) MessageStackKey(m->stack, event);
}

void StateChanged(SView* view, u16 old, u16 now) {
    UScrollerView::StateChanged(view, old, now);
    SMessageView* m = Field(view);
    if (m->stack) SetStackActive(m->stack, IsActive(now));
}

void DrawPart(void* view, u32 part, u8, SImagePort* port, const SRect*, const SRect* update, void*) {
    if (part != kPartContent) return;
    SMessageView* m = Building(view);
    if (m && m->stack) DrawMessageStack(m->stack, port, update);
}

void PartMouse(void* view, u32 part, u32 kind, SInputEvent* event) {
    if (part != kPartContent) return;
    SMessageView* m = Building(view);
    if (m && m->stack) MessageStackMouse(m->stack, kind, event);
}

constexpr SViewClass MakeMessageViewClass() {
    SViewClass c = UView::MakeClass(UScrollerView::ClassTable(), UMessageView::kCode, sizeof(SMessageView));
    c.Dispose = &Dispose;
    c.BoundsChanged = &BoundsChanged;
    c.KeyDown = &KeyDown;
    // A held key repeats what its first press did.
    c.KeyRepeat = &KeyDown;
    c.StateChanged = &StateChanged;
    return c;
}

constexpr SViewClass kMessageViewClass = MakeMessageViewClass();

const SViewClass* Class() { return &kMessageViewClass; }

}  // namespace

namespace UMessageView {
const SViewClass* GetClass() { return &kMessageViewClass; }
}  // namespace UMessageView

SView* NewMessageView(SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags) {
    SView* view = UView::BeginView(sizeof(SMessageView), parent, rect, options, kTag);
    // If a step below raises, this releases the pane and the half-built view. Dispose is called
    // directly because the view has no class yet to find it through.
    UMemory::Guard undo([&view] {
        Dispose(view);
        UView::DisposeView(&view);
    });
    view->state |= kViewFocusable;
    view->command = command;
    SMessageView* m = Field(view);
    m->scroller.pane = UScrollPane::New(&view->bounds, paneFlags ? paneFlags : kPaneVBar, kPaneBorder, kBackground,
                                        &UView::ScrollerPaneInvalidated, view);
    UScrollPane::SetDrawPartCallback(m->scroller.pane, &DrawPart, view);
    UScrollPane::SetPartMouseCallback(m->scroller.pane, &PartMouse, view);
    UScrollPane::SetDrawState(m->scroller.pane, UScrollerView::DrawStateOf(view->state));
    UScrollPane::SetContentSize(m->scroller.pane, 0, 0, 1);
    // Set last: until then Building returns null to the pane's callbacks and AsMessageView refuses
    // the view.
    view->viewClass = &kMessageViewClass;
    undo.Dismiss();
    return view;
}

void SetMessageViewStack(SView* view, SMessageStack* list) {
    SMessageView* m = AsMessageView(view);
    // Attaching the list already shown changes nothing, so its scroll position stays.
    if (m->stack == list || !m->scroller.pane) return;
    Detach(m);
    if (list) {
        const SRect visible = VisibleRect(m);
        // The list is sized before its callbacks are set, so this layout doesn't call into the
        // view.
        SetStackBounds(list, &visible);
        m->stack = list;
        SetStackInvalidateCallback(list, &UView::InvalidateScrollerContent, view);
        SetStackOriginCallback(list, &UView::GetScrollerContentOrigin, view);
        SetStackCommandCallback(list, &ListCommand, view);
        SetStackRevealCallback(list, &ListReveal, view);
        SetStackActive(list, IsActive(view->state));
        UScrollPane::SetLineStep(m->scroller.pane, list->lineHeight);
    }
    Fit(m, 1);
    // Follows Fit, because a saved position of 300, say, exists only once the content is tall
    // enough for it.
    if (list) UScrollPane::ScrollTo(m->scroller.pane, 0, list->savedScroll);
    UView::InvalidateRect(view, &view->bounds);
}

SMessageStack* GetMessageViewStack(SView* view) { return AsMessageView(view)->stack; }

void UpdateMessageViewRange(SView* view) { Fit(AsMessageView(view), 0); }

void SaveMessageAsClipping(SMessageStack* list, u32 position) {
    u32 length = 0;
    SPString title{};
    UMemory::Owned<u8> text(CopyMessageClipping(list, position, &length, &title));
    if (!text) return;
    // The text belongs to this function and is freed when it returns; an empty title is passed as
    // null.
    UEditText::ShowSaveClippingDialog(text.get(), length, title.len ? &title : nullptr);
}
