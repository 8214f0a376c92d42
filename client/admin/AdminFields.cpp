/*
 * Moves text and numbers between the administration windows' fields and their code, and puts up
 * their messages. Numbers pass through the text routines in both directions, so a number field is
 * just a text field holding digits. A confirmation takes two steps: ConfirmAdminAction opens the
 * window and returns, and the done callback hands its message to AnswerOfConfirmation.
 */
#include "client/admin/AdminFields.h"

#include <cstring>

#include "core/UString.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/models/UEditText.h"
#include "ui/view/UView.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/models/UKeyboard.h"
#include "ui/view/classes/UTextEditView.h"

STextField GetFieldText(SView* field) {
    STextField out{nullptr, 0};
    out.text = UEditText::GetTextPtr(UTextEditView::EditOf(field), &out.length, nullptr);
    return out;
}

void SetFieldText(SView* view, const u8* text, u32 length) {
    // A text edit view's text goes into its edit model; other views, and one without a class, take
    // it through UView.
    if (view->viewClass && view->viewClass->code == UTextEditView::kCode)
        UEditText::SetText(UTextEditView::EditOf(view), text, length);
    else
        UView::SetText(view, text, length);
}

void SetFieldText(SView* view, const SPString& text) { SetFieldText(view, text.text, text.len); }

void SetFieldText(SView* view, const char* text) {
    SetFieldText(view, reinterpret_cast<const u8*>(text), u32(std::strlen(text)));
}

u32 GetFieldNumber(SView* field) {
    STextField text = GetFieldText(field);
    // Trimming can leave nothing, so a field of blanks gives 0 as an empty one does; " 42 " gives
    // 42.
    if (text.length) UText::Trim(&text.text, &text.length);
    // Plain decimal: "010" is ten, not a prefixed number.
    return text.length ? UText::ParseInteger(text.text, text.length, NumFlag::DecimalOnly) : 0;
}

void SetFieldNumber(SView* field, u32 value) { SetFieldNumber(field, value, false); }

void SetFieldNumber(SView* field, u32 value, bool emptyForZero) {
    u8 digits[12];
    // With emptyForZero a value of 0 gives n = 0 and clears the field, which GetFieldNumber reads
    // back as 0.
    const u32 n = emptyForZero && value == 0 ? 0 : UText::FormatUnsigned(value, digits, sizeof digits, 0);
    SetFieldText(field, digits, n);
}

void ShowAdminMessage(const char* text) {
    const SPString message = UString::Literal(text);
    UMessageWindow::ShowMessage(1, 1, nullptr, &message, 0);
}

SMessageWindow* ConfirmAdminAction(const SPString& title, const SPString& text, const char* action,
                                   MessageDoneProc done, void* context) {
    static const SPString kCancel = UString::Literal("Cancel");
    const SPString actionLabel = UString::Literal(action);
    SMessageDesc d = {};
    d.icon = 3;
    d.beep = 1;
    d.title = &title;
    d.message = &text;
    d.labels[0] = &kCancel;
    d.labels[1] = &actionLabel;
    // Return presses the first button by itself; Escape must be given to it once a second exists.
    d.keys[0] = {u16(kKeyEscape), kShortcutKeyCode};
    return UMessageWindow::New(done, context, &d);
}

bool AnswerOfConfirmation(SViewMessage* message) {
    auto* window = reinterpret_cast<SMessageWindow*>(message->sender);
    // Buttons count from 1, so labels[1], the action, answers as 2.
    const bool confirmed = message->word5 == 2;
    UMessageWindow::Dispose(&window);
    return confirmed;
}
