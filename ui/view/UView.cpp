/*
 * Carries out the operations common to all views by calling through class tables. Calls about the
 * view itself check it and go to a slot of its own class. Requests for repainting, focus,
 * scrolling, position and messages go to a slot of its parent's class, and without a live parent
 * they do nothing or give a plain default. A view starts in BeginView, gets its class from its
 * creator and ends in DisposeView, which zeroes the magic that Check tests. Callbacks may dispose
 * the view they run for, so code that reads it afterwards holds it and looks at the magic again.
 */
#include "ui/view/UView.h"

#include <cstring>
#include <memory>

#include "core/UArray.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "graphics/UImage.h"
#include "platform/UWindowInput.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UPlaceholderView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UStandardIconView.h"
#include "ui/view/classes/UStaticLabelView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("V");

constexpr SViewClass kPlainClass = UView::PlainClassTable();

// The built-in classes, answered without the registry.
using ClassGetter = const SViewClass* (*)();
struct SBuiltinClass {
    u32 code;
    ClassGetter get;
};
const SViewClass* PlainClass() { return &kPlainClass; }
// Getters rather than descriptors, so each table stays in its own module and is fetched only when
// its code matches.
constexpr SBuiltinClass kBuiltinClasses[] = {
    {FourCC("KNTR"), &UContainerView::GetClass}, {FourCC("SIKN"), &UStandardIconView::GetClass},
    {FourCC("TXTS"), &UTextEditView::GetClass},  {FourCC("HOLD"), &UPlaceholderView::GetClass},
    {FourCC("BUTN"), &UButtonView::GetClass},    {FourCC("KLBL"), &UStaticLabelView::GetClass},
    {FourCC("LABL"), &ULabelView::GetClass},     {UView::kPlainCode, &PlainClass},
};

SWordArray gRegistry = {};

// Frees a block that BeginView has not handed out yet. Such a block goes straight back, without
// DisposeView, because it has no class.
struct FreeBlock {
    void operator()(u8* p) const { UMemory::Free(&p); }
};
using OwnedBlock = std::unique_ptr<u8, FreeBlock>;

[[noreturn]] void Raise(u32 code, u32 line) { UError::ThrowAt(code, kTag, line); }

// The class of the view's host, or null when there is no parent, the parent's magic is gone or its
// class is not set yet. Callers must still test the slot they want.
const SViewClass* ParentClass(const SView* view) {
    SView* p = view->parent;
    return p && p->magic == kViewMagic ? p->viewClass : nullptr;
}

// Stores the new state and tells the class; a throwing StateChanged leaves the old state.
void ChangeState(SView* view, u16 old, u16 now) {
    view->state = now;
    if (view->viewClass && view->viewClass->StateChanged) {
        // StateChanged may dispose the view, and the hold keeps its memory readable. The guard
        // below is declared after the hold, so it is destroyed first and writes the old state
        // while the view is still held.
        UView::Hold hold(view);
        UMemory::Guard restore([view, old] { view->state = old; });
        view->viewClass->StateChanged(view, old, now);
        restore.Dismiss();
    }
}

// Keeps the activation bits consistent: a hidden window is neither shown nor focused, and nothing
// is focused unless shown. Hidden with focused (0x5) becomes 0x1, focused alone (0x4) becomes 0,
// and shown with focused (0x6) stays.
u16 ApplyActivationRules(u16 s) {
    if (s & kViewWindowHidden) s &= u16(~(kViewWindowShown | kViewFocused));
    if (!(s & kViewWindowShown)) s &= u16(~kViewFocused);
    return s;
}

// For teardown steps: an error in one must not stop the steps after it, or a view would stay half
// disposed or in two hosts.
template <class F>
void Swallow(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

// Guards the callers that format into a stack buffer, which is gone once they return. A class
// without SetText passes, since SetText then does nothing.
void RequireCopyableText(const SView* view) {
    if (view->viewClass && view->viewClass->SetText && (view->viewClass->flags & kClassSetTextKeepsPointer))
        Raise(ErrCode::Unimplemented, __LINE__);
}

}  // namespace

namespace UView {

// ---- defaults of "QAA!"

void DefaultDraw(SView* view, SImagePort* image, const SRect*, uptr) {
    const SRect& b = view->bounds;
    UImage::SetPenColor(image, UColor::Make(0, 0, 0));
    UImage::FrameRect(image, &b, 1);
    UImage::DrawLine(image, b.left, b.top, b.right, b.bottom, 1);
    // Mirrors the first diagonal: column x becomes left + right - 1 - x. With left 0 and right 10
    // the first line runs from 0 to 10 and this one from 9 to -1.
    UImage::DrawLine(image, b.right - 1, b.top, b.left - 1, b.bottom, 1);
}

namespace {
// A null event counts as button 0 and gives no bit, so the mouse handlers below then leave the
// state as it was.
u16 ButtonBit(const SInputEvent* event) {
    switch (event ? event->button : 0) {
    case 1: return kViewButton1;
    case 2: return kViewButton2;
    case 3: return kViewButton3;
    default: return 0;
    }
}
}  // namespace

// The default handlers write the state directly, not through ChangeState, so StateChanged is not
// called for button, mouse-over or drag-over bits.
void DefaultMouseDown(SView* view, const SInputEvent* event) { view->state |= ButtonBit(event); }
void DefaultMouseUp(SView* view, const SInputEvent* event) { view->state &= u16(~ButtonBit(event)); }
void DefaultMouseEnter(SView* view, const SInputEvent*) { view->state |= kViewMouseOver; }
void DefaultMouseLeave(SView* view, const SInputEvent*) { view->state &= u16(~kViewMouseOver); }
bool DefaultIsOwnDrag(SView*, const void*) { return false; }
bool DefaultDragEnter(SView* view, const SInputEvent*) {
    view->state |= kViewDragOver;
    return false;
}
bool DefaultDragOver(SView*, const SInputEvent*) { return false; }
void DefaultDragLeave(SView* view, const SInputEvent*) { view->state &= u16(~kViewDragOver); }
bool DefaultDrop(SView*, const SInputEvent*) { return false; }

void DefaultGetSize(SView* view, i32* width, i32* height) {
    if (width) *width = view->bounds.right - view->bounds.left;
    if (height) *height = view->bounds.bottom - view->bounds.top;
}

// Left and top are inside, right and bottom are not, so views sharing an edge never both claim a
// point. With left 10 and right 20, x 10 and 19 hit and 20 misses. A null point misses.
bool DefaultHitTest(SView* view, const SPoint* p) {
    const SRect& b = view->bounds;
    return p && p->x >= b.left && p->x < b.right && p->y >= b.top && p->y < b.bottom;
}

// ---- checks and classes

SView* Check(const void* view, u32 tag) {
    auto* v = static_cast<SView*>(const_cast<void*>(view));
    if (!v || v->magic != kViewMagic) UError::ThrowAt(ErrCode::InvalidObject, tag, __LINE__);
    return v;
}

void RegisterClass(const SViewClass* viewClass) {
    if (!viewClass) Raise(ErrCode::InvalidValue, __LINE__);
    // The list keeps the pointer, not a copy, so the descriptor must stay in place as long as
    // classes are looked up. Duplicates are found by address, not by code.
    if (!UArray::ContainsWord(&gRegistry, uptr(viewClass))) UArray::AppendWord(&gRegistry, uptr(viewClass));
}

const SViewClass* GetClassByCode(u32 code) {
    // Built-ins are searched first, so a registered class with a built-in's code is not found
    // here. Among registered classes sharing a code, the earliest wins.
    for (const SBuiltinClass& b : kBuiltinClasses)
        if (b.code == code) return b.get();
    for (u32 i = 0; i < gRegistry.count; ++i) {
        auto* c = reinterpret_cast<const SViewClass*>(gRegistry.data[i]);
        if (c->code == code) return c;
    }
    return nullptr;
}

const SViewClass* GetPlainViewClass() { return &kPlainClass; }

u32 GetClassCode(const SView* view) {
    const SView* v = Check(view);
    return v->viewClass ? v->viewClass->code : 0;
}

// ---- creating and disposing

SView* BeginView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 tag) {
    if (!rect) UError::ThrowAt(ErrCode::InvalidValue, tag, __LINE__);
    if (instanceSize < sizeof(SView)) instanceSize = sizeof(SView);
    // Owns the block until the last line, so an error from the checks on the host or from AddChild
    // frees it.
    OwnedBlock block(static_cast<u8*>(UMemory::AllocClear(instanceSize)));
    auto* view = reinterpret_cast<SView*>(block.get());
    view->magic = kViewMagic;
    view->bounds = *rect;
    // Starts in a hidden window, so no invalidation goes out until the activation bits change.
    // Options 0x105 give state 0x0019 (window hidden, visible, enabled) and anchors 0x05 (left and
    // right edges move).
    view->state = kViewWindowHidden;
    if (options & kViewOptVisible) view->state |= kViewVisible;
    if (!(options & kViewOptDisabled)) view->state |= kViewEnabled;
    if (options & kViewOptAlternate) view->classFlags = kClassFlagAlternate;
    view->anchors = u8(options);
    if (parent) {
        SView* host = Check(parent, tag);
        if (!host->viewClass || !host->viewClass->AddChild) UError::ThrowAt(ErrCode::InvalidValue, tag, __LINE__);
        // AddChild sees a child whose class and parent are both still null, so it must not call
        // the child's slots. The parent is set only once the host has accepted the child.
        host->viewClass->AddChild(host, view);
        view->parent = host;
    }
    return reinterpret_cast<SView*>(block.release());
}

SView* NewPlainView(u32 instanceSize, SView* parent, const SRect* rect, u32 options) {
    if (instanceSize < sizeof(SPlainView)) instanceSize = sizeof(SPlainView);
    SView* view = BeginView(instanceSize, parent, rect, options, kTag);
    view->viewClass = &kPlainClass;
    return view;
}

SView* NewViewOfClass(const SViewClass* viewClass, SView* parent, const SRect* rect, u32 options, u32 tag) {
    SView* view = BeginView(viewClass->instanceSize, parent, rect, options, tag);
    view->viewClass = viewClass;
    // Set up after BeginView, which cleans up after itself. From here a failing InitFromData
    // disposes the view, which also takes it out of its parent. InitFromData must accept null data
    // with length 0.
    UMemory::Guard drop([&view] { DisposeView(&view); });
    if (viewClass->InitFromData) viewClass->InitFromData(view, nullptr, 0, 0);
    drop.Dismiss();
    return view;
}

void DisposeView(SView** ref) {
    if (!ref || !*ref) return;
    // The caller's pointer is cleared before anything calls out, so a callback that reaches the
    // same variable finds null and cannot dispose the view twice.
    SView* view = *ref;
    *ref = nullptr;
    if (view->magic != kViewMagic) return;
    // The host removes the child while its parent and class are still in place. Only then is the
    // parent cleared, so requests the class sends upward from Dispose reach no host.
    if (const SViewClass* pc = ParentClass(view); pc && pc->RemoveChild)
        Swallow([&] { pc->RemoveChild(view->parent, view); });
    view->parent = nullptr;
    if (view->viewClass && view->viewClass->Dispose) Swallow([&] { view->viewClass->Dispose(view); });
    // Zeroed before the release, so code still holding the view can tell that it is dead.
    view->magic = 0;
    UMemory::FreeWhenIdle(view);
}

void SetParent(SView* view, SView* host) {
    Check(view);
    SView* old = view->parent;
    if (host == old) return;
    // With no parent, requests the view sends while the new host adds it do not reach the old one.
    // If the add fails, the guard puts the old parent back, and the old host still lists the view.
    view->parent = nullptr;
    if (host) {
        UMemory::Guard restore([view, old] { view->parent = old; });
        SView* h = Check(host);
        if (!h->viewClass || !h->viewClass->AddChild) Raise(ErrCode::InvalidValue, __LINE__);
        h->viewClass->AddChild(h, view);
        view->parent = h;
        restore.Dismiss();
    }
    // The old host lets go last, once the new one has accepted the view. By now view->parent names
    // the new host, so RemoveChild must rely on its host argument.
    if (old && old->magic == kViewMagic && old->viewClass && old->viewClass->RemoveChild)
        Swallow([&] { old->viewClass->RemoveChild(old, view); });
}

// ---- state, bounds, drawing

bool SetVisible(SView* view, bool show) {
    Check(view);
    const u16 old = view->state;
    if (bool(old & kViewVisible) == show) return false;
    const u16 now = show ? u16(old | kViewVisible) : u16(old & ~kViewVisible);
    // Visible for the moment of the invalidation, so a view being hidden repaints what it covered.
    view->state = now | kViewVisible;
    {
        // The guard is not dismissed: the old state returns whether or not the invalidation
        // throws, and ChangeState then makes the real change. Hiding a view in state 0x18
        // invalidates at 0x18, then stores 0x10.
        UMemory::Guard restore([view, old] { view->state = old; });
        InvalidateRect(view, &view->bounds);
    }
    ChangeState(view, old, now);
    return true;
}

bool SetEnabled(SView* view, bool enable) {
    Check(view);
    const u16 old = view->state;
    if (bool(old & kViewEnabled) == enable) return false;
    // Disabling also drops the focus bit, in the same StateChanged call. The old state is kept to
    // decide below whether the host must be told.
    const u16 now = enable ? u16(old | kViewEnabled) : u16(old & ~(kViewEnabled | kViewFocused));
    Hold hold(view);
    ChangeState(view, old, now);
    // StateChanged may have disposed the view, and its parent must not be used then. The change
    // still counts, so the answer is true.
    if (view->magic != kViewMagic) return true;
    if (!enable && (old & kViewFocused)) {
        if (const SViewClass* pc = ParentClass(view); pc && pc->SetFocusChild) pc->SetFocusChild(view->parent, view, false);
    }
    return true;
}

bool SetStateBits(SView* view, u16 mask, u16 value) {
    Check(view);
    const u16 old = view->state;
    // The rules run on the merged state, so a request they undo counts as no change. Setting
    // focused on state 0x19 gives 0x1D, the rules bring it back to 0x19, and the answer is false.
    const u16 now = ApplyActivationRules(u16((old & ~mask) | (value & mask)));
    if (now == old) return false;
    ChangeState(view, old, now);
    return true;
}

bool SetBounds(SView* view, const SRect* rect) {
    Check(view);
    if (!rect) Raise(ErrCode::InvalidValue, __LINE__);
    // Copied first, because the caller's rect may be the view's own bounds or may change during
    // the callbacks.
    const SRect r = *rect;
    Hold hold(view);
    if (std::memcmp(&r, &view->bounds, sizeof r) == 0) {
        if ((view->anchors & kAnchorReportBounds) && view->viewClass && view->viewClass->BoundsChanged)
            view->viewClass->BoundsChanged(view, &r, &r);
        return false;
    }
    const SRect old = view->bounds;
    view->bounds = r;
    // The host hears of the move before the view's own class does. Its callback may dispose the
    // view, so the magic is tested again before BoundsChanged.
    if (const SViewClass* pc = ParentClass(view); pc && pc->ChildBoundsChanged)
        pc->ChildBoundsChanged(view->parent, view, &old, &r);
    if (view->magic == kViewMagic && view->viewClass && view->viewClass->BoundsChanged)
        view->viewClass->BoundsChanged(view, &old, &r);
    return true;
}

void InvalidateRect(SView* view, const SRect* rect) {
    Check(view);
    // One comparison tests two bits: visible must be set and window hidden clear. Unlike
    // RedrawRectNow, a null rect does nothing here.
    if (!rect || !view->parent || (view->state & (kViewVisible | kViewWindowHidden)) != kViewVisible) return;
    SRect r;
    if (!URect::Intersect(&r, *rect, view->bounds)) return;
    if (const SViewClass* pc = ParentClass(view); pc && pc->InvalidateChildRect) pc->InvalidateChildRect(view->parent, view, &r);
}

void RedrawRectNow(SView* view, const SRect* rect) {
    Check(view);
    if (!view->parent || (view->state & (kViewVisible | kViewWindowHidden)) != kViewVisible) return;
    SRect r;
    if (!URect::Intersect(&r, rect ? *rect : view->bounds, view->bounds)) return;
    if (const SViewClass* pc = ParentClass(view); pc && pc->RedrawChildRect) pc->RedrawChildRect(view->parent, view, &r);
}

bool GetVisibleRect(SView* view, SRect* rect) {
    Check(view);
    if (!rect) Raise(ErrCode::InvalidValue, __LINE__);
    if (const SViewClass* pc = ParentClass(view); pc && pc->GetChildVisibleRect)
        return pc->GetChildVisibleRect(view->parent, view, rect);
    *rect = view->bounds;
    return false;
}

void GetOrigin(SView* view, i32* x, i32* y) {
    Check(view);
    if (const SViewClass* pc = ParentClass(view); pc && pc->GetChildOrigin) {
        pc->GetChildOrigin(view->parent, view, x, y);
        return;
    }
    if (x) *x = 0;
    if (y) *y = 0;
}

void ScrollRectIntoView(SView* view, const SRect* rect, u32 flags) {
    Check(view);
    if (const SViewClass* pc = ParentClass(view); pc && pc->ScrollChildRectIntoView)
        pc->ScrollChildRectIntoView(view->parent, view, rect, flags);
}

void SetFocus(SView* view) {
    Check(view);
    // Only asks the host, with take true; the focus bit is not touched here. SetEnabled uses the
    // same slot with take false to give the focus up.
    if (const SViewClass* pc = ParentClass(view); pc && pc->SetFocusChild) pc->SetFocusChild(view->parent, view, true);
}

void GetSize(SView* view, i32* width, i32* height) {
    Check(view);
    if (view->viewClass && view->viewClass->GetSize) view->viewClass->GetSize(view, width, height);
    else DefaultGetSize(view, width, height);
}

bool HitTest(SView* view, const SPoint* point) {
    Check(view);
    if (view->viewClass && view->viewClass->HitTest) return view->viewClass->HitTest(view, point);
    return false;
}

// ---- messages

void SendMessage(SView* view, u32 command, u32 code, u32 word5, u32 modifiers, u32 word7, u32 word8) {
    Check(view);
    SViewMessage m = {};
    // The record lives on this stack frame, so a host may use it only during the call.
    m.sender = uptr(view);
    m.senderId = view->viewId;
    m.command = command;
    m.code = code;
    m.word5 = word5;
    m.modifiers = modifiers;
    m.word7 = word7;
    m.word8 = word8;
    if (const SViewClass* pc = ParentClass(view); pc && pc->ChildMessage) pc->ChildMessage(view->parent, view, &m);
}

void SendMessageRecord(SView* view, SViewMessage* message) {
    Check(view);
    if (!message) Raise(ErrCode::InvalidValue, __LINE__);
    // The record goes up as it is, so the caller must have filled in the sender and its id, which
    // SendMessage does by itself.
    if (const SViewClass* pc = ParentClass(view); pc && pc->ChildMessage) pc->ChildMessage(view->parent, view, message);
}

// ---- text, font, validation

void SetFont(SView* view, SFontDesc font, bool retain) {
    Check(view);
    if (view->viewClass && view->viewClass->SetFont) view->viewClass->SetFont(view, font, retain);
}

void SetFontByDesc(SView* view, const SPString* family, const SPString* style, u16 size, u32 flags, u16 alignment,
                   SColor color) {
    Check(view);
    if (!view->viewClass || !view->viewClass->SetFont) return;
    SFontDesc font = UFontDesc::NewFromFields(family, style, size, flags, alignment, color);
    // Drops the reference made here even when the slot throws. The class is called with retain
    // true so that it takes its own.
    UMemory::Guard release([&font] { UFontDesc::Release(&font); });
    view->viewClass->SetFont(view, font, true);
}

SFontDesc GetFont(SView* view) {
    Check(view);
    return view->viewClass && view->viewClass->GetFont ? view->viewClass->GetFont(view) : 0;
}

void SetText(SView* view, const u8* bytes, u32 length) {
    Check(view);
    if (!view->viewClass || !view->viewClass->SetText) return;
    Hold hold(view);
    view->viewClass->SetText(view, bytes, length);
}

u32 GetText(SView* view, u8* buffer, u32 capacity) {
    Check(view);
    return view->viewClass && view->viewClass->GetText ? view->viewClass->GetText(view, buffer, capacity) : 0;
}

void SetTextToSigned(SView* view, i32 value, u32 formatFlags) {
    Check(view);
    // Checked before formatting, so an unsuitable class raises an error with its text unchanged.
    RequireCopyableText(view);
    u8 text[256];
    const u32 n = UText::FormatSigned(value, text, sizeof text, formatFlags);
    SetText(view, text, n);
}

void SetTextToUnsigned(SView* view, u32 value, u32 formatFlags) {
    Check(view);
    RequireCopyableText(view);
    u8 text[256];
    const u32 n = UText::FormatUnsigned(value, text, sizeof text, formatFlags);
    SetText(view, text, n);
}

void SetTextToTime(SView* view, u64 time, u32 formatFlags) {
    Check(view);
    RequireCopyableText(view);
    u8 text[256];
    const u32 n = UTime::FormatTime(time, text, sizeof text, formatFlags);
    SetText(view, text, n);
}

bool Validate(SView* view) {
    Check(view);
    if (!view->viewClass || !view->viewClass->Validate) return true;
    Hold hold(view);
    return view->viewClass->Validate(view);
}

// ---- event delivery

#define ZQW_VIEW_EVENT(Name)                                                       \
    void Name(SView* view, const SInputEvent* event) {                             \
        Check(view);                                                               \
        if (!view->viewClass || !view->viewClass->Name) return;                     \
        Hold hold(view);                                                           \
        view->viewClass->Name(view, event);                                        \
    }
// Each line defines the function named after its slot. The hold lets a handler dispose its own
// view. The state bits are not looked at, so whoever routes events must leave out hidden or
// disabled views.
ZQW_VIEW_EVENT(MouseDown)
ZQW_VIEW_EVENT(MouseUp)
ZQW_VIEW_EVENT(MouseEnter)
ZQW_VIEW_EVENT(MouseMove)
ZQW_VIEW_EVENT(MouseLeave)
ZQW_VIEW_EVENT(MouseWheel)
ZQW_VIEW_EVENT(KeyDown)
ZQW_VIEW_EVENT(KeyUp)
ZQW_VIEW_EVENT(KeyRepeat)
ZQW_VIEW_EVENT(DragLeave)
#undef ZQW_VIEW_EVENT

#define ZQW_VIEW_ANSWER(Name)                                                                   \
    bool Name(SView* view, const SInputEvent* event) {                                          \
        Check(view);                                                                            \
        if (!view->viewClass || !view->viewClass->Name) return false;                          \
        Hold hold(view);                                                                        \
        return view->viewClass->Name(view, event);                                              \
    }
ZQW_VIEW_ANSWER(DragEnter)
ZQW_VIEW_ANSWER(DragOver)
ZQW_VIEW_ANSWER(Drop)
#undef ZQW_VIEW_ANSWER

void Draw(SView* view, SImagePort* image, const SRect* clip, uptr argument) {
    // Visibility is not tested and the clip is passed on as given; both are up to the caller. An
    // error from the slot passes through to it.
    Check(view);
    if (!view->viewClass || !view->viewClass->Draw) return;
    Hold hold(view);
    view->viewClass->Draw(view, image, clip, argument);
}

SView* GetChildHost(SView* view) {
    Check(view);
    return view->viewClass && view->viewClass->GetChildHost ? view->viewClass->GetChildHost(view) : nullptr;
}

}  // namespace UView
