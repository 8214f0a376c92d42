/*
 * Implements the check box and, through the nextRadio links, the radio button. A view without a
 * link toggles by itself; linked views form a circular list in which choosing one clears the
 * others. MouseDown marks the press, MouseLeave cancels it, and MouseUp settles the new marks and
 * sends the message. LinkRadioRing builds the ring, Dispose closes the gap a member leaves, and
 * SetCheckBoxState changes the marks from code without sending a message.
 */
#include "ui/view/classes/UCheckBoxView.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VB");
constexpr u32 kLooseRingLimit = 256;   // members outside a container

SCheckBoxView* Fields(SView* view) { return reinterpret_cast<SCheckBoxView*>(view); }

void InvalidateBox(SView* view) {
    SRect box;
    UCheckBoxView::GetBoxRect(view, &box);
    UView::InvalidateRect(view, &box);
}

// A broken ring cannot loop: no walk takes more steps than the parent has children.
u32 RingLimit(SView* view) {
    SView* p = view->parent;
    // The parent's class code is tested before its record is read as a container.
    if (p && p->magic == kViewMagic && p->viewClass && p->viewClass->code == UContainerView::kCode)
        return UContainerView::CountChildren(reinterpret_cast<SContainerView*>(p));
    return kLooseRingLimit;
}

SView* NextMember(SView* view) {
    SView* next = Fields(view)->nextRadio;
    // A dead neighbour reads as the end of the ring, so the walks stop there.
    return next && next->magic == kViewMagic ? next : nullptr;
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    SThemeLabelInfo info = {};
    info.state = view->classFlags;
    info.font = Fields(view)->font;
    info.text = UTitledView::TitleText(view, &info.length);
    UThemeDraw::DrawCheckBox(image, &view->bounds, &info);
}

void MouseDown(SView* view, const SInputEvent* event) {
    // The button bit is recorded even when the view is not live; MouseUp clears it just as
    // unconditionally.
    view->state |= UViewPress::ButtonBit(event);
    if (!UViewPress::IsLive(view)) return;
    view->classFlags |= kViewFlagPressed;
    InvalidateBox(view);
    UViewPress::ElementState(kElementBoxPressed);
}

void MouseUp(SView* view, const SInputEvent* event) {
    view->state &= u16(~UViewPress::ButtonBit(event));
    // Without a press there is nothing to settle, for instance after MouseLeave dropped the flag.
    if (!(view->classFlags & kViewFlagPressed)) return;
    UViewPress::ElementState(kElementBoxReleased);
    const u8 marks = kViewFlagChecked | kViewFlagMixed;
    // Released outside the view: the press ends, the marks stay and no message goes out.
    if (!(view->state & kViewMouseOver)) {
        view->classFlags &= u8(~kViewFlagPressed);
        InvalidateBox(view);
        return;
    }
    if (!Fields(view)->nextRadio) {
        // A clear box becomes checked; a checked or mixed one becomes clear, so a click does not
        // produce the mixed state. The message carries the new state, 1 or 0.
        const bool check = !(view->classFlags & marks);
        view->classFlags &= u8(~(kViewFlagPressed | marks));
        if (check) view->classFlags |= kViewFlagChecked;
        view->state |= kViewChanged;
        InvalidateBox(view);
        UView::SendMessage(view, view->command, 3, 0, event->modifiers, check ? 1 : 0, 0);
        return;
    }
    // A member that is already marked stays so: a click cannot leave the ring with no choice, and
    // no message is sent.
    if (view->classFlags & marks) {
        view->classFlags &= u8(~kViewFlagPressed);
        InvalidateBox(view);
        return;
    }
    const u32 limit = RingLimit(view);
    SView* other = NextMember(view);
    // In a ring A, B, C a click on B visits C, then A, and stops on coming back to B. Only members
    // whose marks really changed get kViewChanged.
    for (u32 steps = 0; other && other != view && steps < limit; ++steps) {
        if (UView::SetCheckBoxState(other, 0)) other->state |= kViewChanged;
        other = NextMember(other);
    }
    view->classFlags = u8((view->classFlags & ~(kViewFlagPressed | marks)) | kViewFlagChecked);
    view->state |= kViewChanged;
    InvalidateBox(view);
    // Sent last, so the handler finds the whole ring updated. The argument is 0 here, not the new
    // state a lone box passes.
    UView::SendMessage(view, view->command, 3, 0, event->modifiers, 0, 0);
}

void MouseLeave(SView* view, const SInputEvent*) {
    view->state &= u16(~kViewMouseOver);
    if (!(view->classFlags & kViewFlagPressed)) return;
    view->classFlags &= u8(~kViewFlagPressed);
    InvalidateBox(view);
    UViewPress::ElementState(kElementBoxLeft);
}

// A disposed member leaves its ring: the member naming it names its next instead.
void Dispose(SView* view) {
    // In a ring A, B, C disposing B starts at C and finds that A names B, so A is linked to C. In
    // a pair the survivor would name itself, so its link becomes null and it acts as a lone check
    // box.
    SView* next = NextMember(view);
    if (next) {
        const u32 limit = RingLimit(view);
        SView* member = next;
        for (u32 steps = 0; member && member != view && steps <= limit; ++steps) {
            if (Fields(member)->nextRadio == view) {
                Fields(member)->nextRadio = next == member ? nullptr : next;
                break;
            }
            member = NextMember(member);
        }
    }
    Fields(view)->nextRadio = nullptr;
    UTitledView::Dispose(view);
}

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    // 16 bytes is the least that holds the flags byte at offset 14 and the title's length byte at
    // 15.
    if (!data || length < 16 || !UTitledView::ReadTitle(view, data, length, 15)) return;
    const u8 f = data[14];
    if (f & 0x1) view->classFlags |= kViewFlagAlternate;
    // Checked wins over mixed: flags 0x6 give a checked box.
    if (f & 0x2) view->classFlags |= kViewFlagChecked;
    else if (f & 0x4) view->classFlags |= kViewFlagMixed;
}

constexpr SViewClass MakeCheckBoxClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UCheckBoxView::kCode, sizeof(SCheckBoxView));
    c.InitFromData = &InitFromData;
    c.Dispose = &Dispose;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseUp = &MouseUp;
    c.MouseEnter = &UViewPress::MouseEnter;
    c.MouseLeave = &MouseLeave;
    c.StateChanged = &UViewPress::StateChanged;
    c.SetFont = &UTitledView::SetFont;
    c.GetFont = &UTitledView::GetFont;
    c.SetText = &UTitledView::SetText;
    c.GetText = &UTitledView::GetText;
    return c;
}

constexpr SViewClass kCheckBoxClass = MakeCheckBoxClass();

SView* CheckBoxOf(SView* view) {
    UView::Check(view, kTag);
    // The code must match exactly, as the callers go on to use check box fields and flags.
    if (!view->viewClass || view->viewClass->code != UCheckBoxView::kCode) UError::ThrowAt(kErrUnknownViewClass, kTag, __LINE__);
    return view;
}

}  // namespace

namespace UCheckBoxView {

const SViewClass* GetClass() { return &kCheckBoxClass; }

void GetBoxRect(SView* view, SRect* out) { UThemeDraw::GetCheckBoxRect(&view->bounds, nullptr, out); }

}  // namespace UCheckBoxView

namespace UView {

void RegisterCheckBox() { RegisterClass(&kCheckBoxClass); }

SView* NewCheckBox(SView* parent, const SRect* rect, u32 options, u32 command, const SPString* title, u32 state,
                   SFontDesc font) {
    SView* view = BeginView(sizeof(SCheckBoxView), parent, rect, options, kTag);
    view->command = command;
    view->viewClass = &kCheckBoxClass;
    UMemory::Guard drop([&view] { DisposeView(&view); });
    UTitledView::Adopt(view, title, font);
    drop.Dismiss();
    // Any other value leaves the box clear, whereas SetCheckBoxState takes values above 2 as
    // checked.
    if (state == 1) view->classFlags |= kViewFlagChecked;
    else if (state == 2) view->classFlags |= kViewFlagMixed;
    return view;
}

bool SetCheckBoxState(SView* view, u32 state) {
    CheckBoxOf(view);
    u8 flags = u8(view->classFlags & ~(kViewFlagChecked | kViewFlagMixed));
    if (state == 2) flags |= kViewFlagMixed;
    else if (state != 0) flags |= kViewFlagChecked;
    // Only the two mark bits can differ here, so false means the state was already set and nothing
    // is repainted.
    if (flags == view->classFlags) return false;
    view->classFlags = flags;
    InvalidateBox(view);
    return true;
}

u32 GetCheckBoxState(SView* view) {
    CheckBoxOf(view);
    return view->classFlags & kViewFlagMixed ? 2 : view->classFlags & kViewFlagChecked ? 1 : 0;
}

void LinkRadioRing(SView* const* members, u32 count) {
    // All members are checked before the first link is written, so a bad one raises an error with
    // the old links intact.
    for (u32 i = 0; i < count; ++i) CheckBoxOf(members[i]);
    // With three members the links run 0 to 1, 1 to 2 and, as (2 + 1) % 3 is 0, 2 back to 0. A
    // single member gets null and toggles like a plain check box.
    for (u32 i = 0; i < count; ++i) Fields(members[i])->nextRadio = count > 1 ? members[(i + 1) % count] : nullptr;
}

}  // namespace UView
