/*
 * Runs a modeless window that edits one RGB colour through three sliders, a hexadecimal field and
 * a decimal field, all kept in step. The current colour lives in the main swatch's newColor, and
 * the other controls are redrawn from it. Run builds the window with NewDialog, fills it and
 * writes the magic last; from then on HandleDialogEvent turns a change in one control into a full
 * colour and SyncFields spreads it to the others. OK and Cancel are passed to the owner through
 * UDialogAnswer, and the window stays until Dispose, unless the answer command is 0, in which case
 * it closes itself.
 */
#include "ui/dialogs/UColorChooser.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/UWindow.h"
#include "ui/dialogs/UDialogAnswer.h"
#include "ui/models/UEditText.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/UColorPickerView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/USliderView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("DCC");
constexpr u32 kHexDigits = NumFlag::Hex | 6;   // zero-filled to six digits
constexpr u32 kFieldTextLimit = 64;
constexpr u32 kStyle = 0x10000001 | kWindowDialog;   // centred on the screen, close box
constexpr u32 kShowInPlace = 1;

using UString::Literal;
constexpr SPString kTitle = Literal("Color Chooser");
constexpr SPString kDefaultPrompt = Literal("Please choose a color.");
constexpr SPString kOK = Literal("OK");
constexpr SPString kCancel = Literal("Cancel");

struct SLabelSpec {
    SRect rect;
    SPString text;
};
constexpr SLabelSpec kLabels[] = {
    {{10, 42, 80, 58}, Literal("Red:")},
    {{10, 72, 80, 88}, Literal("Green:")},
    {{10, 102, 80, 118}, Literal("Blue:")},
    {{10, 136, 120, 152}, Literal("Hexadecimal:")},
    {{10, 166, 85, 182}, Literal("Decimal:")},
    {{260, 136, 350, 152}, Literal("New Color:")},
    {{260, 166, 350, 182}, Literal("Old Color:")},
};

// One row per channel: slider, swatch and percent label.
struct SChannelRow {
    SRect slider, swatch, percent;
};
// Row i belongs to channel i (0 red, 1 green, 2 blue) and to the command kColorRedSlider + i, so
// the rows can't be reordered alone. They stand 30 pixels apart, in line with the first three
// entries of kLabels.
constexpr SChannelRow kRows[3] = {
    {{120, 36, 400, 64}, {410, 40, 430, 60}, {435, 42, 480, 58}},
    {{120, 66, 400, 94}, {410, 70, 430, 90}, {435, 72, 480, 88}},
    {{120, 96, 400, 124}, {410, 100, 430, 120}, {435, 102, 480, 118}},
};

constexpr SRect kContent = {0, 0, 480, 236};
constexpr SRect kPromptRect = {10, 10, 470, 26};
// The fields and the main swatch stand 7 pixels past their labels' text in the built-in font
// ("Hexadecimal:" and "New Color:" fill their label rectangles).
constexpr SRect kHexRect = {125, 130, 225, 156};
constexpr SRect kDecimalRect = {125, 160, 255, 186};
constexpr SRect kMainSwatchRect = {357, 130, 427, 186};
constexpr SRect kOKRect = {344, 200, 430, 226};
constexpr SRect kCancelRect = {240, 203, 320, 223};
constexpr u32 kVisible = kViewOptVisible;

// The size is tested before the magic, because in a smaller window record the magic would lie past
// the end. The magic then turns away a chooser that Run has not finished or that Dispose has
// already taken.
SColorChooser* Checked(void* chooser) {
    SWindow* w = UView::CheckWindow(chooser);
    auto* c = reinterpret_cast<SColorChooser*>(w);
    if (w->recordSize < sizeof(SColorChooser) || c->magic != kColorChooserMagic)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return c;
}

// The record while Run builds it: a live window of the chooser's size, magic or not.
SColorChooser* Building(void* chooser) {
    SWindow* w = UView::CheckWindow(chooser);
    if (w->recordSize < sizeof(SColorChooser)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SColorChooser*>(w);
}

// Clamps instead of wrapping: "300" gives 255, where a bare cast to u8 would give 44.
u8 Channel(const u8* text, u32 length) {
    const u32 v = UText::ParseInteger(text, length, NumFlag::DecimalOnly);
    return u8(v > 255 ? 255 : v);
}

u8 ChannelOf(SColor color, u32 i) {
    return i == 0 ? UColor::Red(color) : i == 1 ? UColor::Green(color) : UColor::Blue(color);
}

SColor WithChannel(SColor color, u32 i, u8 value) {
    u8 c[3] = {UColor::Red(color), UColor::Green(color), UColor::Blue(color)};
    c[i] = value;
    return UColor::Make(c[0], c[1], c[2]);
}

// Keeps channel i and blacks out the other two: (10, 200, 30) with i = 1 gives (0, 200, 0).
SColor PureChannel(SColor color, u32 i) { return WithChannel(UColor::kBlack, i, ChannelOf(color, i)); }

// Appends text within size; returns the new length.
u32 Append(u8* out, u32 at, u32 size, const char* text) {
    const u32 n = UMemory::CStringLength(text);
    // With at beyond size the unsigned subtraction would wrap to a huge room, so a full buffer
    // counts as 0 and the rest of the text is dropped.
    const u32 room = at < size ? size - at : 0;
    const u32 k = n < room ? n : room;
    UMemory::Copy(out + at, text, k);
    return at + k;
}

u32 AppendNumber(u8* out, u32 at, u32 size, u32 value) {
    return at + UText::FormatUnsigned(value, out + at, at < size ? size - at : 0, 0);
}

// The main swatch is the record of the chosen colour; GetColor and the event handler both read it
// here, so it has to be updated on each change.
SColor ShownColor(SColorChooser* c) {
    return reinterpret_cast<SColorPickerView*>(c->mainSwatch)->newColor;
}

void SetField(SView* field, const u8* text, u32 length) {
    UEditText::SetText(UTextEditView::EditOf(field), text, length);
}

u32 FieldText(SView* field, u8* out, u32 size) {
    return UEditText::GetText(UTextEditView::EditOf(field), out, size);
}

// The two flags spare the field the user is typing in. Typing "ff" reads as 0000FF, and writing
// that back would replace the text in the middle of the entry.
void ShowColor(SColorChooser* c, SColor color, bool fromHex, bool fromDecimal) {
    auto* main = reinterpret_cast<SColorPickerView*>(c->mainSwatch);
    // The old colour is read from the swatch and handed back, so the comparison half stays as Run
    // set it.
    UColorPickerView::SetColors(c->mainSwatch, color, main->oldColor);
    for (u32 i = 0; i < 3; ++i) {
        const SColor pure = PureChannel(color, i);
        UColorPickerView::SetColors(c->swatch[i], pure, pure);
        auto* s = reinterpret_cast<SSliderView*>(c->slider[i]);
        // The value is written straight into the slider's record, so the repaint has to be asked
        // for by hand. A slider already at the value, such as the one just dragged, is left alone.
        if (s->value != ChannelOf(color, i)) {
            s->value = ChannelOf(color, i);
            UView::InvalidateRect(c->slider[i], &c->slider[i]->bounds);
        }
        u8 text[16];
        const u32 n = UColorChooser::FormatPercent(ChannelOf(color, i), text, sizeof text);
        UView::SetText(c->percent[i], text, n);
    }
    // Roomy enough for the longest text, "255, 255, 255", which takes 13 bytes.
    u8 text[32];
    if (!fromHex) SetField(c->hexField, text, UColorChooser::FormatHexColor(color, text, sizeof text));
    if (!fromDecimal) SetField(c->decimalField, text, UColorChooser::FormatDecimalColor(color, text, sizeof text));
}

// The receiver may dispose the chooser during the call, so c must not be used once this returns.
void Answer(SColorChooser* c, u32 button, u32 modifiers) {
    UDialogAnswer::Send(c->callback, c->context, c, c->answerCommand, 0, button, modifiers);
}

SView* NewField(SView* root, const SRect* rect, u32 command) {
    return UView::NewTextEditView(root, rect, kVisible, command, 0, kTextSendsChanges);
}

}  // namespace

namespace UColorChooser {

SColorChooser* NewDialog() {
    SWindow* w = UView::NewWindow(sizeof(SColorChooser), &kContent, kStyle, 0, &kTitle);
    // Disposes the half-built window if a later step throws; it is dismissed once the last button
    // is in place.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&w); });
    auto* c = reinterpret_cast<SColorChooser*>(w);
    // HandleDialogEvent gets c back as its first argument and refuses it until the magic has been
    // written.
    UWindow::SetMessageHandler(w->platformWindow, &HandleDialogEvent, c);
    c->root = UContainerView::New(nullptr, &kContent, kVisible);
    UView::SetWindowRootView(w, &c->root->header, true);
    SView* root = &c->root->header;
    c->root->defaultCommand = kColorOK;
    c->root->cancelCommand = kColorCancel;
    // The close box sends the same command as the Cancel button, so both take one path through the
    // handler.
    w->closeCommand = kColorCancel;
    c->prompt = UView::NewLabel(root, &kPromptRect, kVisible, &kDefaultPrompt, 0);
    for (const SLabelSpec& l : kLabels) UView::NewLabel(root, &l.rect, kVisible, &l.text, 0);
    for (u32 i = 0; i < 3; ++i) {
        // The three slider commands must stay consecutive: the handler gets the channel back by
        // subtracting kColorRedSlider.
        c->slider[i] = UView::NewSlider(root, &kRows[i].slider, kVisible, kColorRedSlider + i, 0, 255);
        c->swatch[i] = NewPickerView(root, &kRows[i].swatch, kVisible);
        c->percent[i] = UView::NewLabel(root, &kRows[i].percent, kVisible, nullptr, 0);
    }
    c->hexField = NewField(root, &kHexRect, kColorHexField);
    c->decimalField = NewField(root, &kDecimalRect, kColorDecimalField);
    c->mainSwatch = NewPickerView(root, &kMainSwatchRect, kVisible);
    UView::NewButton(root, &kOKRect, kVisible | kViewOptAlternate, kColorOK, &kOK, 0);
    UView::NewButton(root, &kCancelRect, kVisible, kColorCancel, &kCancel, 0);
    dispose.Dismiss();
    return c;
}

SColorChooser* Run(ColorChooserProc callback, void* context, u32 answerCommand, SColor color, SColor oldColor,
                   const SPString* prompt) {
    SColorChooser* c = NewDialog();
    SWindow* w = &c->window;
    // NewDialog has dismissed its own guard by now, so this one takes over until the chooser is
    // complete.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&w); });
    c->callback = callback;
    c->context = context;
    c->answerCommand = answerCommand;
    // Goes before ShowColor, which reads the old colour back from the swatch. The 0 passed as new
    // colour is replaced by that next call.
    UColorPickerView::SetColors(c->mainSwatch, 0, oldColor);
    // Every field is filled, also for colour 0, which the fresh swatch already holds.
    ShowColor(c, color, false, false);
    const SPString* text = prompt && prompt->len ? prompt : &kDefaultPrompt;
    UView::SetText(c->prompt, text->text, text->len);
    // The first field takes the keyboard: the user can type a colour at once.
    UContainerView::SetFocusChild(c->root, c->hexField);
    UWindow::ShowHide(w->platformWindow, kShowInPlace);
    // Written last, so a chooser whose set-up failed is not accepted by Checked.
    c->magic = kColorChooserMagic;
    dispose.Dismiss();
    return c;
}

SColor GetColor(SColorChooser* chooser) { return ShownColor(Checked(chooser)); }

bool BringToFront(SColorChooser* chooser) { return UWindow::BringToFront(Checked(chooser)->window.platformWindow); }

// The caller's pointer is cleared before the record is examined, so a second call through the same
// variable does nothing.
void Dispose(SColorChooser** ref) {
    if (!ref || !*ref) return;
    SColorChooser* c = *ref;
    *ref = nullptr;
    // IsWindowRecord goes first: the magic may be read just from a live record of sufficient size.
    if (!UView::IsWindowRecord(c, sizeof(SColorChooser)) || c->magic != kColorChooserMagic) return;
    // With the magic gone, Checked and a further Dispose refuse the record while it is being torn
    // down.
    c->magic = 0;
    SWindow* w = &c->window;
    UView::DisposeWindow(&w);
}

void SyncFields(SColorChooser* chooser, SColor color, bool fromHex, bool fromDecimal) {
    SColorChooser* c = Building(chooser);
    // Text that reads as the colour already shown changes nothing: with 0000FF on display,
    // shortening the hexadecimal field to "ff" leaves the other controls untouched.
    if (color == ShownColor(c)) return;
    ShowColor(c, color, fromHex, fromDecimal);
}

void HandleDialogEvent(void* chooser, SViewMessage* message) {
    if (!message) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SColorChooser* c = Checked(chooser);
    const SColor shown = ShownColor(c);
    switch (message->command) {
    case kColorRedSlider:
    case kColorGreenSlider:
    case kColorBlueSlider: {
        const u32 i = message->command - kColorRedSlider;
        // Takes the keyboard away from the text fields, since both are about to be rewritten from
        // the slider.
        UContainerView::SetFocusChild(c->root, nullptr);
        c->slider[i]->state &= u16(~kViewChanged);
        const u32 value = reinterpret_cast<SSliderView*>(c->slider[i])->value;
        // The other two channels come from the shown colour: (10, 20, 30) with the green slider at
        // 200 becomes (10, 200, 30).
        SyncFields(c, WithChannel(shown, i, u8(value > 255 ? 255 : value)), false, false);
        break;
    }
    case kColorHexField: {
        c->hexField->state &= u16(~kViewChanged);
        u8 text[kFieldTextLimit];
        // The field is read at each change, so half-typed text counts too: "12" shows 000012, a
        // dark blue. Text beyond kFieldTextLimit bytes is not read.
        SyncFields(c, ParseHexColor(text, FieldText(c->hexField, text, sizeof text)), true, false);
        break;
    }
    case kColorDecimalField: {
        c->decimalField->state &= u16(~kViewChanged);
        u8 text[kFieldTextLimit];
        SyncFields(c, ParseNumberList(text, FieldText(c->decimalField, text, sizeof text)), false, true);
        break;
    }
    case kColorOK:
    case kColorCancel:
        // Nobody hears a chooser without an answer command, so nobody else would close it.
        if (!c->answerCommand) {
            // This clears the local c along with the window, so the case must end without touching
            // it again.
            Dispose(&c);
            break;
        }
        Answer(c, message->command == kColorOK ? 1 : 2, message->modifiers);
        break;
    default: break;
    }
}

// Channels start at 0 and are filled from the left: "255,128" gives (255, 128, 0), and "300/20"
// gives (255, 20, 0) after clamping.
SColor ParseNumberList(const u8* text, u32 length) {
    u8 channels[3] = {};
    if (text && length) {
        SPString delimiters = {};
        delimiters.len = 5;
        UMemory::Copy(delimiters.text, ",. /-", 5);
        STokenizer tokenizer;
        UMemory::InitTokenizer(&tokenizer, text, length, &delimiters, 0);
        u32 found = 0;
        // Only number tokens advance found, so the comma and the space in "12, 34" use up no
        // channel. A fourth number is never reached.
        while (found < 3) {
            u32 n = 0;
            u8 delimiter = 0;
            const u8* token = UMemory::NextToken(&tokenizer, &n, &delimiter);
            if (!token) break;
            if (delimiter) continue;   // the separators come back as tokens of their own
            channels[found++] = Channel(token, n);
        }
    }
    return UColor::Make(channels[0], channels[1], channels[2]);
}

// The value is split as a number, not by digit position: "FF8000" gives (255, 128, 0), but "F80"
// is read as 000F80 and gives (0, 15, 128). Bits above the low 24 are dropped.
SColor ParseHexColor(const u8* text, u32 length) {
    const u32 v = text ? UText::ParseInteger(text, length, NumFlag::Hex) : 0;
    return UColor::Make(u8(v >> 16), u8(v >> 8), u8(v));
}

u32 FormatHexColor(SColor color, u8* out, u32 size) {
    // Packs red into the top byte of the three, the reverse of ParseHexColor: (0, 0, 255) becomes
    // 0x0000FF, and the zero fill turns it into "0000FF" instead of "FF".
    const u32 v = u32(UColor::Red(color)) << 16 | u32(UColor::Green(color)) << 8 | UColor::Blue(color);
    u8 digits[16];
    u32 n = UText::FormatUnsigned(v, digits, sizeof digits, kHexDigits);
    for (u32 i = 0; i < n; ++i)
        if (digits[i] >= 'a' && digits[i] <= 'f') digits[i] = u8(digits[i] - 'a' + 'A');
    // A short buffer gets the leading digits and the returned length shrinks with it; no
    // terminating zero is written.
    if (n > size) n = size;
    UMemory::Copy(out, digits, n);
    return n;
}

// Each step returns the new length, which is where the next one starts: (255, 128, 0) grows from
// "255" to "255, " and ends as "255, 128, 0".
u32 FormatDecimalColor(SColor color, u8* out, u32 size) {
    u32 n = AppendNumber(out, 0, size, UColor::Red(color));
    n = Append(out, n, size, ", ");
    n = AppendNumber(out, n, size, UColor::Green(color));
    n = Append(out, n, size, ", ");
    return AppendNumber(out, n, size, UColor::Blue(color));
}

u32 FormatPercent(u8 channel, u8* out, u32 size) {
    // 20 / 51 is 100 / 255 in lowest terms, and the division rounds down: 128 gives 2560 / 51 =
    // 50, 254 gives 99, so 100 appears for 255 alone.
    const u32 n = AppendNumber(out, 0, size, u32(channel) * 20 / 51);
    return Append(out, n, size, "%");
}

}  // namespace UColorChooser
