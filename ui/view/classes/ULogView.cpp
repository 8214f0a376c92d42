/*
 * Hosts one journal engine as the content of a scroll pane and keeps the two the same size. New
 * text enters through AppendLogLine, which grows the engine, lets Fit carry the new height to the
 * pane and the engine's bounds, then scrolls down if the pane stood at the bottom before. Drawing
 * and mouse events come back from the pane through the two part callbacks, while keys arrive
 * through the class slots. Whether the pane is at the bottom must be asked before anything changes
 * size, since the change itself can alter the answer.
 */
#include "ui/view/classes/ULogView.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UWindowInput.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UJournalView.h"

namespace {

constexpr u32 kTag = ModuleTag("VJ");

// Needs the exact class, so a view still being built, whose class is null, is refused as well.
SLogView* AsLog(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass != ULogView::GetClass()) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SLogView*>(v);
}
// The callbacks also run while the creator builds the view, before its class is set: null then.
SLogView* Building(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass && v->viewClass != ULogView::GetClass()) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return v->viewClass ? reinterpret_cast<SLogView*>(v) : nullptr;
}
// Unchecked, because the creator needs the fields before the class is set, when AsLog would raise.
SLogView* Field(SView* view) { return reinterpret_cast<SLogView*>(view); }

// The content follows the engine's height at the fixed width; the engine's bounds follow the content.
void Fit(SLogView* l, u32 options) {
    const u32 height = UJournalView::GetContentHeight(l->journal);
    // The engine's bounds move only when the pane answers true. A height of 480 then gives it {0,
    // 0, 1536, 480}.
    if (UScrollPane::SetContentSize(l->scroller.pane, kLogContentWidth, height, options)) {
        const SRect r = {0, 0, kLogContentWidth, i32(height)};
        UJournalView::SetBounds(l->journal, &r);
    }
}

// ---- operation slots

void Dispose(SView* view) {
    // The pane goes first, while the journal that its callbacks draw still exists. The creator's
    // guard also comes here, possibly before the journal was made.
    SLogView* l = Field(view);
    UScrollPane::Dispose(&l->scroller.pane);
    UJournalView::Dispose(&l->journal);
}

void BoundsChanged(SView* view, const SRect*, const SRect* now) {
    SLogView* l = Field(view);
    if (!l->scroller.pane || !l->journal) return;
    // Asked before the new bounds: with 1000 of content, a pane 200 high is at the bottom at 800,
    // but once it is 150 high the bottom lies at 850 and the test would fail.
    const bool atBottom = UScrollPane::IsAtBottom(l->scroller.pane);
    UScrollPane::SetBounds(l->scroller.pane, now);
    Fit(l, 0);
    if (atBottom) UScrollPane::ScrollToBottom(l->scroller.pane);
}

void KeyDown(SView* view, const SInputEvent* event) {
    SLogView* l = Field(view);
    if (!l->scroller.pane || !l->journal) return;
    // The pane has first call on a key; the journal sees just those it leaves unhandled.
    if (UScrollPane::HandleKey(l->scroller.pane, event)) return;
    UJournalView::HandleKey(l->journal, event);
}

void StateChanged(SView* view, u16 old, u16 now) {
    UScrollerView::StateChanged(view, old, now);
    SLogView* l = Field(view);
    // Focus alone is not enough: a focused view that becomes disabled deactivates its journal too.
    if (l->journal && !((now & kViewFocused) && (now & kViewEnabled))) UJournalView::Deactivate(l->journal);
}

constexpr SViewClass MakeLogClass() {
    SViewClass c = UView::MakeClass(UScrollerView::ClassTable(), ULogView::kCode, sizeof(SLogView));
    c.Dispose = &Dispose;
    c.BoundsChanged = &BoundsChanged;
    c.KeyDown = &KeyDown;
    c.KeyRepeat = &KeyDown;
    c.StateChanged = &StateChanged;
    return c;
}

// The table's address is the class's identity: AsLog, Building and AppendLogLine compare pointers,
// so an equal copy would not pass.
constexpr SViewClass kLogClass = MakeLogClass();

}  // namespace

namespace ULogView {

const SViewClass* GetClass() { return &kLogClass; }

SJournalView* JournalOf(SView* view) { return AsLog(view)->journal; }

}  // namespace ULogView

namespace UView {

void RegisterLogView() { RegisterClass(&kLogClass); }

SView* NewLogView(SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 textSize) {
    SView* view = BeginView(sizeof(SLogView), parent, rect, options, kTag);
    // Dispose is called by hand because the class is still null here, which leaves DisposeView no
    // slot to reach the pane and journal through.
    UMemory::Guard undo([&view] {
        Dispose(view);
        UView::DisposeView(&view);
    });
    view->state |= kViewFocusable;
    view->command = command;
    SLogView* l = Field(view);
    l->scroller.pane = UScrollPane::New(&view->bounds, (paneFlags ? paneFlags : kPaneHBar | kPaneVBar) | kLogPaneFlags,
                                        kLogPaneBorder, kLogBackground, &ScrollerPaneInvalidated, view);
    // Full width but no height yet; Fit below supplies the height once the engine can report it.
    const SRect engine = {0, 0, kLogContentWidth, 0};
    l->journal = UJournalView::New(&engine, textSize, &InvalidateScrollerContent, view);
    UScrollPane::SetDrawPartCallback(l->scroller.pane, &DrawLogViewPart, view);
    UScrollPane::SetPartMouseCallback(l->scroller.pane, &LogViewPartMouse, view);
    UScrollPane::SetDrawState(l->scroller.pane, UScrollerView::DrawStateOf(view->state));
    // A wheel notch moves by whole lines.
    UScrollPane::SetLineStep(l->scroller.pane, l->journal->lineHeight);
    Fit(l, 1);
    // Set last: until this line Building hands the pane's callbacks null, so they neither draw nor
    // route the mouse.
    view->viewClass = &kLogClass;
    undo.Dismiss();
    return view;
}

void AppendLogLine(SView* view, const u8* source, u32 sourceLength, const u8* text, u32 textLength) {
    // A null, dead or foreign view is ignored here, where ClearLogView raises through AsLog.
    if (!view || view->magic != kViewMagic || view->viewClass != &kLogClass) return;
    SLogView* l = Field(view);
    if (!l->scroller.pane || !l->journal) return;
    const bool atBottom = UScrollPane::IsAtBottom(l->scroller.pane);
    UJournalView::AppendLine(l->journal, source, sourceLength, text, textLength);
    if (view->magic != kViewMagic || !l->scroller.pane) return;
    Fit(l, 0);
    if (atBottom) UScrollPane::ScrollToBottom(l->scroller.pane);
}

void ClearLogView(SView* view) {
    SLogView* l = AsLog(view);
    if (!l->journal || !l->scroller.pane) return;
    UJournalView::Clear(l->journal);
    // Bypasses Fit, so the content width drops to 0 too and the engine keeps its old bounds; the
    // Fit after the next line asks for 1536 again.
    UScrollPane::SetContentSize(l->scroller.pane, 0, 0, 0);
}

void DrawLogViewPart(void* view, u32 part, u8, SImagePort* port, const SRect*, const SRect* update, void*) {
    if (part != kPartContent) return;
    SLogView* l = Building(view);
    if (l && l->journal) UJournalView::Draw(l->journal, port, update);
}

void LogViewPartMouse(void* view, u32 part, u32 kind, SInputEvent* event) {
    if (part != kPartContent) return;
    SLogView* l = Building(view);
    SJournalView* j = l ? l->journal : nullptr;
    if (!j) return;
    switch (kind) {
    case kEventMouseDown: UJournalView::MouseDown(j, event); break;
    case kEventMouseUp: UJournalView::MouseUp(j, event); break;
    case kEventMouseEnter: UJournalView::MouseEnter(j, event); break;
    case kEventMouseLeave: UJournalView::MouseLeave(j, event); break;
    case kEventMouseMove: UJournalView::MouseMove(j, event); break;
    default: break;
    }
}

}  // namespace UView
