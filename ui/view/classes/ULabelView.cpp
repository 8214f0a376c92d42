/*
 * Draws a block of text and lets the user copy or save it from a context menu. The class table
 * built here routes view calls to the local functions, which share the text, length and font kept
 * in the instance. Text changes go through Replace, an in-place overwrite or AppendLabelText, and
 * text and length must always change together. MouseDown opens the menu, and the choice comes back
 * later through HandleContextChoice, which works on the text as it is then.
 */
#include "ui/view/classes/ULabelView.h"

#include <algorithm>
#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UEditTextClipping.h"
#include "ui/menus/UMenu.h"
#include "ui/view/classes/UStaticLabelView.h"
#include "ui/view/classes/UTitledView.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VL");

SLabelView* Fields(SView* view) { return reinterpret_cast<SLabelView*>(view); }

// The new block is filled before the old one is freed, so bytes may point into the label's present
// text. Length 0 leaves a null text, the state that the other functions test for empty.
void Replace(SLabelView* l, const u8* bytes, u32 length) {
    u8* copy = nullptr;
    if (length) {
        copy = static_cast<u8*>(UMemory::Alloc(length));
        std::memcpy(copy, bytes, length);
    }
    UMemory::Free(&l->text);
    l->text = copy;
    l->length = length;
}

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    const u8* text = nullptr;
    u32 n = 0, flags = 0;
    // Data that cannot be read leaves the text and flags as they were.
    if (!ReadLabelData(data, length, &text, &n, &flags)) return;
    Replace(Fields(view), text, n);
    Fields(view)->drawFlags = flags;
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    SLabelView* l = Fields(view);
    DrawLabelText(image, &view->bounds, l->font, l->text, l->length, l->drawFlags);
}

void Dispose(SView* view) {
    SLabelView* l = Fields(view);
    UMemory::Free(&l->text);
    l->length = 0;
    UFontDesc::Release(&l->font);
    UMenu::Dispose(&l->contextMenu);
}

void SetFont(SView* view, SFontDesc font, bool retain) {
    UTitledView::ReplaceFont(view, &Fields(view)->font, font, retain);
}

SFontDesc GetFont(SView* view) { return Fields(view)->font; }

void SetText(SView* view, const u8* bytes, u32 length) {
    SLabelView* l = Fields(view);
    // Null bytes count as empty text. Clearing an empty label or setting identical text returns
    // before Invalidate, so repeated updates cause no redraw. A different text of the same length
    // reuses the block.
    if (!bytes) length = 0;
    if (!length) {
        if (!l->text) return;
        Replace(l, nullptr, 0);
    } else if (length == l->length) {
        if (std::memcmp(l->text, bytes, length) == 0) return;
        std::memmove(l->text, bytes, length);
    } else {
        Replace(l, bytes, length);
    }
    UViewPress::Invalidate(view);
}

// Returns the bytes copied, with no terminator added: 25 bytes of text and a capacity of 10 give
// the first 10.
u32 GetText(SView* view, u8* buffer, u32 capacity) {
    SLabelView* l = Fields(view);
    if (!buffer || !l->text) return 0;
    const u32 n = std::min(capacity, l->length);
    std::memcpy(buffer, l->text, n);
    return n;
}

void MouseDown(SView* view, const SInputEvent* event) {
    if (!(event->modifiers & kModControl) && event->button != 2) return;
    SLabelView* l = Fields(view);
    // A menu left from an earlier press goes first, since the field holds just one. This happens
    // even when the label has no text and no new menu follows.
    UMenu::Dispose(&l->contextMenu);
    if (!l->text) return;
    SMenu* menu = UMenu::New(&ULabelView::HandleContextChoice, view, 0);
    l->contextMenu = menu;
    static const u8 kCopy[] = "Copy Text To Clipboard";
    static const u8 kSave[] = "Save Text Clipping...";
    UMenu::AppendItemText(menu, ULabelView::kCopyCommand, kCopy, sizeof kCopy - 1, 0, 0, 0);
    UMenu::AppendItemText(menu, ULabelView::kSaveClippingCommand, kSave, sizeof kSave - 1, 0, 0, 0);
    i32 x = 0, y = 0;
    UView::GetOrigin(view, &x, &y);
    SInputEvent at = *event;
    at.x = x + event->x;   // events and the origin share the bounds' coordinates
    at.y = y + event->y;
    UMenu::PopUp(menu, &at, nullptr, 0);
}

constexpr SViewClass MakeLabelClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), ULabelView::kCode, sizeof(SLabelView));
    c.InitFromData = &InitFromData;
    c.Dispose = &Dispose;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseUp = nullptr;
    c.MouseEnter = nullptr;
    c.MouseLeave = nullptr;
    c.SetFont = &SetFont;
    c.GetFont = &GetFont;
    c.SetText = &SetText;
    c.GetText = &GetText;
    return c;
}

constexpr SViewClass kLabelClass = MakeLabelClass();

}  // namespace

namespace ULabelView {

const SViewClass* GetClass() { return &kLabelClass; }

void HandleContextChoice(void* label, SViewMessage* message) {
    auto* view = static_cast<SView*>(label);
    if (!view || view->magic != kViewMagic) return;
    SLabelView* l = Fields(view);
    // The menu is released whatever the outcome. The text is tested afterwards because it may have
    // been emptied while the menu was open.
    UMenu::Dispose(&l->contextMenu);
    if (!message || message->code == 10 || !l->text) return;
    if (message->command == kCopyCommand) {
        UWindow::SetClipboardText(l->text, l->length);
    } else if (message->command == kSaveClippingCommand) {
        UEditText::ShowSaveClippingDialog(l->text, l->length, nullptr);
    }
}

}  // namespace ULabelView

namespace UView {

SView* NewLabel(SView* parent, const SRect* rect, u32 options, const SPString* text, SFontDesc font) {
    SView* view = BeginView(sizeof(SLabelView), parent, rect, options, kTag);
    // Stored without a retain, yet Dispose releases it, so the caller's reference passes to the
    // label.
    Fields(view)->font = font;
    view->viewClass = &kLabelClass;
    UMemory::Guard drop([&view] { DisposeView(&view); });
    if (text && text->len) Replace(Fields(view), text->text, text->len);
    drop.Dismiss();
    return view;
}

void AppendLabelText(SView* view, const u8* bytes, u32 length) {
    Check(view, kTag);
    if (!view->viewClass || view->viewClass->code != ULabelView::kCode) UError::ThrowAt(kErrUnknownViewClass, kTag, __LINE__);
    if (!bytes || !length) return;
    SLabelView* l = Fields(view);
    // Tests the room left instead of the sum, which could wrap: at length 0xFFFFFFF0 up to 15 more
    // bytes fit and 16 raise LimitExceeded.
    if (length > 0xFFFFFFFFu - l->length) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    const u32 total = l->length + length;
    // The joined text is complete before the old block is freed, so bytes may be part of the
    // label's own text.
    u8* grown = static_cast<u8*>(UMemory::Alloc(total));
    if (l->length) std::memcpy(grown, l->text, l->length);
    std::memcpy(grown + l->length, bytes, length);
    UMemory::Free(&l->text);
    l->text = grown;
    l->length = total;
    UViewPress::Invalidate(view);
}

}  // namespace UView
