/*
 * Joins a scroll pane and a text-edit object into one field and keeps their sizes in step. Build
 * makes both and connects them: changes in the edit object reach TextEditChanged, which refits the
 * content and reveals the caret, while the pane calls back to draw its content and pass on mouse
 * events. Keys are offered to the relay, the pane, the Return message and then the edit object.
 * CheckText applies the validation rules and words the first failure, which ValidateTextEdit
 * shows.
 */
#include "ui/view/classes/UTextEditView.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/models/UEditText.h"
#include "ui/models/UScrollPane.h"

namespace {

constexpr u32 kTag = ModuleTag("VTX");
constexpr u32 kDataSize = 28;
constexpr u8 kTextBorder = 2;
constexpr u32 kTextBackground = 10;
constexpr u32 kPlainDecimal = 0x800;
constexpr u32 kSignedDecimal = 0x4800;   // a plus sign on non-negative values
constexpr char kExampleAddress[] = "someone@example.org";

STextEditView* AsText(void* view) {
    SView* v = UView::Check(view, kTag);
    // Check alone does not tell a text field from other views, so the class is compared before the
    // cast that the public functions rely on.
    if (v->viewClass != UTextEditView::GetClass()) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<STextEditView*>(v);
}
// The callbacks also run while the creator builds the field, before its class is set: null then.
STextEditView* Building(void* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass && v->viewClass != UTextEditView::GetClass()) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return v->viewClass ? reinterpret_cast<STextEditView*>(v) : nullptr;
}
// The slots run on a field whose class is set; a half-built one may have no pane or edit yet.
STextEditView* Field(SView* view) { return reinterpret_cast<STextEditView*>(view); }

i32 VisibleWidth(STextEditView* t, i32* height) {
    i32 w = 0, h = 0;
    UScrollPane::GetVisibleSize(t->scroller.pane, &w, &h);
    if (height) *height = h;
    return w;
}
u32 LayoutWidth(STextEditView* t, i32 visible) {
    // A negative width becomes 0 before the unsigned comparison, where it would otherwise count as
    // huge. With a minimum of 300, a visible width of 200 gives 300 and one of 400 gives 400.
    const u32 v = visible > 0 ? u32(visible) : 0;
    return v > t->minContentWidth ? v : t->minContentWidth;
}

// The text laid out at the field's width and its content size given to the pane.
void Layout(STextEditView* t) {
    i32 vh = 0;
    const u32 width = LayoutWidth(t, VisibleWidth(t, &vh));
    SRect r = {0, 0, i32(width), vh};
    // The bounds are set twice: first with the final width, so that the height is measured for
    // text wrapped at that width, then with the measured height as the bottom.
    UEditText::SetBounds(t->edit, &r);
    const u32 height = UEditText::GetContentHeight(t->edit);
    r.bottom = i32(height);
    UEditText::SetBounds(t->edit, &r);
    UScrollPane::SetContentSize(t->scroller.pane, width, height, 1);
}

// The pane and the edit object with their callbacks; the caller disposes the view on a failure.
void Build(SView* view, u32 paneFlags, u32 editOptions) {
    STextEditView* t = Field(view);
    t->scroller.pane = UScrollPane::New(&view->bounds, paneFlags | kTextPaneFlags, kTextBorder, kTextBackground,
                                        &UView::ScrollerPaneInvalidated, view);
    i32 vh = 0;
    const i32 vw = VisibleWidth(t, &vh);
    const SRect r = {0, 0, vw, vh};
    // The upper half of the options is dropped here, so bits above 0xffff have no effect.
    t->edit = UEditText::New(&r, editOptions & 0xffff);
    UEditText::SetInvalidateCallback(t->edit, &UView::InvalidateScrollerContent, view);
    UEditText::SetGetOriginCallback(t->edit, &UView::GetScrollerContentOrigin, view);
    UEditText::SetChangedCallback(t->edit, &UView::TextEditChanged, view);
    UScrollPane::SetDrawPartCallback(t->scroller.pane, &UView::DrawTextEditPart, view);
    UScrollPane::SetPartMouseCallback(t->scroller.pane, &UView::TextEditPartMouse, view);
    // Gives the new pane the view's present state; later changes arrive through StateChanged.
    UScrollPane::SetDrawState(t->scroller.pane, UScrollerView::DrawStateOf(view->state));
    // Comes last because it needs both objects. It also settles the content size itself, as
    // TextEditChanged does nothing while the view has no class.
    Layout(t);
}

SInputEvent Translated(STextEditView* t, const SInputEvent* event) {
    SInputEvent e;
    // Works on a copy so that the caller's event keeps its coordinates. With the content origin at
    // y -30, an event at y 20 becomes y 50 in the text.
    std::memcpy(&e, event, sizeof e);
    i32 cx = 0, cy = 0;
    UScrollPane::GetContentOrigin(t->scroller.pane, &cx, &cy);
    e.x -= cx;
    e.y -= cy;
    return e;
}

void Fit(STextEditView* t) {
    const u32 width = LayoutWidth(t, VisibleWidth(t, nullptr));
    const u32 height = UEditText::GetContentHeight(t->edit);
    // Unlike Layout, this touches the edit object's bounds only when the pane reports true for the
    // new size, which spares work on each keystroke.
    if (UScrollPane::SetContentSize(t->scroller.pane, width, height, 0)) {
        const SRect r = {0, 0, i32(width), i32(height)};
        UEditText::SetBounds(t->edit, &r);
    }
}

void Reveal(STextEditView* t) {
    SRect caret;
    if (UEditText::GetCaretRect(t->edit, &caret)) UScrollPane::RevealRect(t->scroller.pane, &caret, 0xc0);
}

// ---- class data

struct SFieldData {
    u32 editOptions = 0, paneFlags = 0;
    i32 minimum = 0, maximum = 0;
    u16 flags = 0;
    const u8* text = nullptr;
    u32 textLength = 0;
    const u8* name = nullptr;        // length-prefixed, inside the record
    const u8* forbidden = nullptr;
};

// Every offset is checked against the record; anything out of place gives a field without rules.
SFieldData ReadFieldData(const u8* data, u32 length) {
    SFieldData d;
    if (!data || length < kDataSize) return d;
    // The offsets are summed in 64 bits so that no length in the record can make them wrap.
    const u64 n = UWire::GetU16(data + 26);
    const u64 nameAt = kDataSize + n;
    // The name's length byte must lie inside the record before the next line reads it.
    if (nameAt + 1 > length) return d;
    const u64 forbiddenAt = nameAt + 1 + data[nameAt];
    // The first test guards the read of data[forbiddenAt] in the second. With 5 bytes of text the
    // name starts at 33; a 4-byte name puts the forbidden characters at 38, so even an empty list
    // needs a record of 39 bytes.
    if (forbiddenAt + 1 > length || forbiddenAt + 1 + data[forbiddenAt] > length) return d;
    // Fields are filled only after all the checks, so a bad record yields the defaults and not a
    // mixture.
    d.editOptions = UWire::GetU32(data + 4);
    d.paneFlags = UWire::GetU32(data + 8);
    d.minimum = i32(UWire::GetU32(data + 16));
    d.maximum = i32(UWire::GetU32(data + 20));
    d.flags = UWire::GetU16(data + 24);
    d.text = data + kDataSize;
    d.textLength = u32(n);
    d.name = data + nameAt;
    d.forbidden = data + forbiddenAt;
    return d;
}

SPString* CopyText(const u8* prefixed) {
    // An empty text becomes null, which the forbidden-character check and SAlert both take as
    // none.
    return prefixed && prefixed[0] ? UString::NewFromBuffer(prefixed + 1, prefixed[0]) : nullptr;
}

// ---- operation slots

void InitFromData(SView* view, const u8* data, u32 length, u8 version) {
    if (version != 1) UError::ThrowAt(ErrCode::BadVersion, kTag, __LINE__);
    const SFieldData d = ReadFieldData(data, length);
    STextEditView* t = Field(view);
    view->state |= kViewFocusable;
    t->minimum = d.minimum;
    t->maximum = d.maximum;
    t->validationFlags = d.flags;
    t->fieldName = CopyText(d.name);
    t->forbidden = CopyText(d.forbidden);
    Build(view, d.paneFlags, d.editOptions);
    // Must follow Build, which creates the edit object. The name and rules were copied, but the
    // text goes straight from the record to the edit object.
    if (d.textLength) UEditText::SetText(t->edit, d.text, d.textLength);
}

void Dispose(SView* view) {
    // Also runs from the undo guard in NewTextEditView, when Build may have stopped before making
    // the edit object.
    STextEditView* t = Field(view);
    UScrollPane::Dispose(&t->scroller.pane);
    UEditText::Dispose(&t->edit);
    UMemory::Free(&t->fieldName);
    UMemory::Free(&t->forbidden);
}

void BoundsChanged(SView* view, const SRect*, const SRect* now) {
    STextEditView* t = Field(view);
    if (!t->scroller.pane || !t->edit) return;
    // Asked before the bounds change, since the new size and layout can alter the answer. A field
    // that was showing its end goes on showing it after a resize.
    const bool atBottom = UScrollPane::IsAtBottom(t->scroller.pane);
    UScrollPane::SetBounds(t->scroller.pane, now);
    Layout(t);
    if (atBottom) UScrollPane::ScrollToBottom(t->scroller.pane);
}

// Return (or keypad Enter) that the field's options turn into code 7.
bool SendsReturn(STextEditView* t, const SInputEvent* event) {
    // With Control held, Return is not turned into a message and goes on to the edit object.
    if (event->modifiers & kModControl) return false;
    const u8 options = UEditText::GetOptions(t->edit);
    const bool returnKey = event->keyCode == kKeyReturn || event->keyCode == kKeyKeypadEnter;
    // kTextReturnSends covers both keys. With kTextEnterSends alone, the main Return key still
    // reaches the edit object.
    return (returnKey && (options & kTextReturnSends)) ||
           (event->keyCode == kKeyKeypadEnter && (options & kTextEnterSends));
}

void KeyDown(SView* view, const SInputEvent* event) {
    STextEditView* t = Field(view);
    if (!t->edit) return;
    // The order decides who wins a key: the relay can take even those the pane would use, and the
    // pane comes before the Return message and the editing.
    if (t->keyRelay && t->keyRelay(t->keyRelayContext, event)) return;
    if (UScrollPane::HandleKey(t->scroller.pane, event)) return;
    if (SendsReturn(t, event)) {
        UView::SendMessage(view, view->command, kMessageReturn, 0, event->modifiers, 0, 0);
        return;
    }
    UEditText::HandleKey(t->edit, event);
}

bool IsOwnDrag(SView* view, const void* drag) {
    STextEditView* t = Field(view);
    // The drag is identified by a number carried in the pointer argument, of which the low 32 bits
    // are used.
    return t->edit && UEditText::IsOwnDrag(t->edit, u32(uptr(drag)));
}

bool DragEnter(SView* view, const SInputEvent* event) {
    STextEditView* t = Field(view);
    // Set before the edit object is asked, so the bit is on even if the drag is refused; DragLeave
    // or Drop clears it.
    view->state |= kViewDragOver;
    if (!t->edit) return false;
    const SInputEvent e = Translated(t, event);
    return UEditText::DragEnter(t->edit, &e);
}

bool DragOver(SView* view, const SInputEvent* event) {
    STextEditView* t = Field(view);
    if (!t->edit) return false;
    const SInputEvent e = Translated(t, event);
    return UEditText::DragOver(t->edit, &e);
}

void DragLeave(SView* view, const SInputEvent*) {
    STextEditView* t = Field(view);
    view->state &= u16(~kViewDragOver);
    if (t->edit) UEditText::DragLeave(t->edit);
}

bool Drop(SView* view, const SInputEvent* event) {
    STextEditView* t = Field(view);
    // Cleared here as well as in DragLeave, whatever the edit object then answers.
    view->state &= u16(~kViewDragOver);
    if (!t->edit) return false;
    const SInputEvent e = Translated(t, event);
    return UEditText::Drop(t->edit, &e);
}

void StateChanged(SView* view, u16 old, u16 now) {
    UScrollerView::StateChanged(view, old, now);
    STextEditView* t = Field(view);
    // Both bits are needed: a focused field that becomes disabled counts as unfocused for the edit
    // object.
    if (t->edit) UEditText::SetFocused(t->edit, (now & kViewFocused) && (now & kViewEnabled));
}

// The edit object holds the font; the field keeps no copy that would have to follow.
void SetFont(SView* view, SFontDesc font, bool retain) { UEditText::SetFont(Field(view)->edit, font, retain); }
SFontDesc GetFont(SView* view) { return UEditText::GetFont(Field(view)->edit); }

constexpr SViewClass MakeTextClass() {
    // Slots not replaced below are the scroller's. They work on this view because STextEditView
    // begins with an SScrollerView.
    SViewClass c = UView::MakeClass(UScrollerView::ClassTable(), UTextEditView::kCode, sizeof(STextEditView));
    c.InitFromData = &InitFromData;
    c.Dispose = &Dispose;
    c.BoundsChanged = &BoundsChanged;
    c.KeyDown = &KeyDown;
    // Repeats share the KeyDown path, so a held key is offered to the relay and the pane each time
    // too.
    c.KeyRepeat = &KeyDown;
    c.IsOwnDrag = &IsOwnDrag;
    c.DragEnter = &DragEnter;
    c.DragOver = &DragOver;
    c.DragLeave = &DragLeave;
    c.Drop = &Drop;
    c.StateChanged = &StateChanged;
    c.SetFont = &SetFont;
    c.GetFont = &GetFont;
    c.Validate = &UView::ValidateTextEdit;
    return c;
}

constexpr SViewClass kTextClass = MakeTextClass();

// ---- validation

// The alert's text as it grows; longer than an alert holds so the cut is made once, on a boundary.
struct SAlert {
    u8 bytes[768];
    u32 length = 0;
    void Add(const void* p, u32 n) {
        // length never exceeds the array, so this cannot wrap. What does not fit is dropped: at
        // length 760, adding 20 bytes copies 8.
        const u32 room = u32(sizeof bytes) - length;
        if (n > room) n = room;
        std::memcpy(bytes + length, p, n);
        length += n;
    }
    void Add(const char* s) { Add(s, u32(std::strlen(s))); }
    void Add(const SPString* s) {
        // A null string adds nothing, so a field without a name appears as empty quotes in the
        // alert.
        if (s) Add(s->text, s->len);
    }
    void Number(i64 v, u32 flags) {
        u8 digits[32];
        // FormatSigned64 fills digits and returns the count while the arguments are evaluated,
        // before Add copies them.
        Add(digits, UText::FormatSigned64(v, digits, sizeof digits, flags));
    }
};

// The failure message for the field's text, or null when it passes; forbidden is set for step 5.
const char* FirstFailure(STextEditView* t, SAlert* tail) {
    const u32 flags = t->validationFlags;
    u32 length = 0, capacity = 0;
    const u8* text = UEditText::GetTextPtr(t->edit, &length, &capacity);

    // The integer and e-mail rules trim too, even without kValidateTrim. This edits the field
    // itself, and the change stays when a later check fails.
    if (flags & (kValidateTrim | kValidateInteger | kValidateEmail)) {
        const u8* start = text;
        u32 kept = length;
        if (UText::Trim(&start, &kept)) {
            // For two blanks, "42" and one blank, length is 5 and kept is 2, so lead is 2 and
            // trail is 5 - 2 - 2 = 1.
            const u32 lead = u32(start - text);
            const u32 trail = length - lead - kept;
            // The end goes first because its offset counts the leading blanks; removing those
            // first would shift the text and make lead + kept wrong.
            if (trail) UEditText::DeleteText(t->edit, lead + kept, trail, false);
            if (lead) UEditText::DeleteText(t->edit, 0, lead, false);
            // Fetched again because the deletions changed the text and its length, and the old
            // pointer may no longer hold.
            text = UEditText::GetTextPtr(t->edit, &length, &capacity);
        }
    }
    if ((flags & (kValidateNoWhiteSpace | kValidateEmail)) && UText::FindBlank(text, length))
        return "cannot contain any white space characters.";
    if ((flags & kValidateSingleLine) && length &&
        (std::memchr(text, 10, length) || std::memchr(text, 13, length)))
        return "must contain a single line of text.";
    if (t->forbidden && t->forbidden->len &&
        UText::FindAnyChar(t->forbidden, text, length, flags & kValidateIgnoreCase ? 1 : 0)) {
        // The whole forbidden list follows the message, not just the character that was found.
        tail->Add(t->forbidden);
        return "cannot contain these characters:\n\n";
    }
    if (flags & kValidateInteger) {
        if (!UText::IsNumber(text, length)) return "must be a decimal integer.";
        // Two zero limits mean no range. Otherwise both apply, so -5 with 0 allows -5 to 0; a zero
        // maximum lifts the upper limit only in the length rule below.
        if (t->minimum || t->maximum) {
            const i32 v = UText::ParseSigned(text, length, kPlainDecimal);
            if (v < t->minimum || v > t->maximum) {
                // If either limit is negative both are written with signs, so -5 and 10 read "-5
                // to +10."
                const u32 numberFlags = t->minimum < 0 || t->maximum < 0 ? kSignedDecimal : kPlainDecimal;
                tail->Number(t->minimum, numberFlags);
                tail->Add(" to ");
                tail->Number(t->maximum, numberFlags);
                tail->Add(".");
                return "must be a decimal integer in the range ";
            }
        }
    } else if (i64(length) < t->minimum || (t->maximum != 0 && i64(length) > t->maximum)) {
        // A minimum of 1 can be missed only by an empty text, which gets a plainer message than a
        // byte count.
        if (i64(length) < t->minimum && t->minimum == 1) return "cannot be empty.";
        // The message is split around the number: 300 bytes with limits 0 and 255 reads "is 300
        // bytes in size but must be 0 to 255 bytes."
        tail->Number(length, kPlainDecimal);
        tail->Add(" bytes in size but must be ");
        tail->Number(t->minimum, kPlainDecimal);
        if (t->maximum != 0) {
            tail->Add(" to ");
            tail->Number(t->maximum, kPlainDecimal);
        } else {
            tail->Add(" or more");
        }
        tail->Add(" bytes.");
        return "is ";
    }
    // Asks for an @ and a dot somewhere in the text. An empty text passes, so an optional address
    // can be left blank.
    if ((flags & kValidateEmail) && length &&
        (!std::memchr(text, '@', length) || !std::memchr(text, '.', length))) {
        tail->Add(kExampleAddress);
        return "must be an e-mail address, for example:\n\n";
    }
    return nullptr;
}

}  // namespace

namespace UTextEditView {

const SViewClass* GetClass() { return &kTextClass; }

SEditText* EditOf(SView* view) { return AsText(view)->edit; }

void FitContent(SView* view) {
    STextEditView* t = AsText(view);
    if (t->edit && t->scroller.pane) Fit(t);
}

void RevealCaret(SView* view) {
    STextEditView* t = AsText(view);
    if (t->edit && t->scroller.pane) Reveal(t);
}

void SetKeyRelay(SView* view, TextKeyRelayProc proc, void* context) {
    STextEditView* t = AsText(view);
    // A null proc turns the relay off, since KeyDown tests it before calling.
    t->keyRelay = proc;
    t->keyRelayContext = context;
}

bool CheckText(SView* view, SPString* alert) {
    STextEditView* t = AsText(view);
    // Emptied first, so a valid field leaves an empty alert and not the caller's old text.
    if (alert) alert->len = 0;
    if (!t->edit) return true;
    // Kept apart from the message because FirstFailure finds the details before the opening words
    // are written; they are joined below as name, failure and tail.
    SAlert tail;
    const char* failure = FirstFailure(t, &tail);
    if (!failure) return true;
    if (alert) {
        SAlert whole;
        whole.Add("Text field \"");
        whole.Add(t->fieldName);
        whole.Add("\" ");
        whole.Add(failure);
        whole.Add(tail.bytes, tail.length);
        // The length of an SPString is stored as a u8, so the cut must come before the narrowing
        // below. It backs up to a character boundary instead of splitting a character.
        const u32 cut = UText::CutToCharBoundary(whole.bytes, whole.length < 255 ? whole.length : 255);
        alert->len = u8(cut);
        std::memcpy(alert->text, whole.bytes, cut);
    }
    return false;
}

}  // namespace UTextEditView

namespace UView {

SView* NewTextEditView(SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 editOptions) {
    SView* view = BeginView(sizeof(STextEditView), parent, rect, options, kTag);
    UMemory::Guard undo([&view] {
        // viewClass is still unset if Build throws, so DisposeView has no class slot to release
        // the field's own objects; they go first, while the view's memory still exists.
        Dispose(view);
        UView::DisposeView(&view);
    });
    view->state |= kViewFocusable;
    view->command = command;
    Build(view, paneFlags, editOptions);
    // Set only after Build, so that callbacks fired during it get null from Building and return.
    // The guard is dismissed once the view is complete.
    view->viewClass = &kTextClass;
    undo.Dismiss();
    return view;
}

void SetTextEditMinWidth(SView* view, u32 width) {
    STextEditView* t = AsText(view);
    if (t->minContentWidth == width) return;
    t->minContentWidth = width;
    if (t->scroller.pane && t->edit) Layout(t);
}

bool ValidateTextEdit(SView* view) {
    SPString alert;
    // Checking may trim the field's text, so calling this is not free of effects even when it
    // returns true.
    if (UTextEditView::CheckText(view, &alert)) return true;
    SPString title;
    UString::FromCString(&title, "Validation Error", 255);
    UMessageWindow::ShowMessage(1, 1, &title, &alert, 0);
    return false;
}

void TextEditChanged(void* view, bool byUser, bool selectionOnly) {
    STextEditView* t = Building(view);
    if (!t || !t->edit || !t->scroller.pane) return;
    // Moving the caret or selection leaves the text as it was, so there is nothing to refit, mark
    // or report.
    if (byUser && selectionOnly) {
        Reveal(t);
        return;
    }
    Fit(t);
    // A change made by the program resizes the content, but does not scroll to the caret, mark the
    // view changed or send a message.
    if (!byUser) return;
    Reveal(t);
    t->scroller.header.state |= kViewChanged;
    // Sent last, when size, scroll position and the changed bit are already up to date for whoever
    // receives it.
    if (UEditText::GetOptions(t->edit) & kTextSendsChanges)
        SendMessage(&t->scroller.header, t->scroller.header.command, kMessageTextChanged, 0, 0, 0, 0);
}

void DrawTextEditPart(void* view, u32 part, u8, SImagePort* port, const SRect*, const SRect*, void*) {
    if (part != kPartContent) return;
    STextEditView* t = Building(view);
    if (!t || !t->edit) return;
    // What the field shows, in the text's coordinates.
    u32 x = 0, y = 0;
    UScrollPane::GetScrollPos(t->scroller.pane, &x, &y);
    i32 w = 0, h = 0;
    UScrollPane::GetVisibleSize(t->scroller.pane, &w, &h);
    // Scrolled down by 40 in a field 100 high, this covers y 40 to 140 of the text.
    const SRect shown = {i32(x), i32(y), i32(x) + w, i32(y) + h};
    UEditText::Draw(t->edit, port, &shown);
}

void TextEditPartMouse(void* view, u32 part, u32 kind, SInputEvent* event) {
    if (part != kPartContent) return;
    STextEditView* t = Building(view);
    // Events from the pane are passed on as they come; it is the drag slots, called on the view,
    // that go through Translated.
    SEditText* edit = t ? t->edit : nullptr;
    if (!edit) return;
    switch (kind) {
    case kEventMouseDown: UEditText::MouseDown(edit, event); break;
    case kEventMouseUp: UEditText::MouseUp(edit, event); break;
    case kEventMouseEnter: UEditText::MouseEnter(edit, event); break;
    case kEventMouseLeave: UEditText::MouseLeave(edit, event); break;
    case kEventMouseMove: UEditText::MouseMove(edit, event); break;
    default: break;
    }
}

}  // namespace UView
