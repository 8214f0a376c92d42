/*
 * Turns an error into an entry of a linked list and shows one entry at a time in a single window.
 * The two Report functions go through Queue, which makes the window on first use and keeps it in
 * app->errorWindow, then play a sound. AddErrorEntry fills and numbers the entry, and
 * ShowErrorEntry writes its texts and picks the buttons. Commands 240 to 242 close the window or
 * move window->shown along the list. Closing hides the window and frees its entries, so the next
 * report reuses the window and counts from 1 again.
 */
#include "client/core/ErrorWindow.h"

#include <cstddef>
#include <cstring>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/SoundLists.h"
#include "client/core/TransactionNames.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/USound.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "ui/view/UViewLayout.h"

namespace {

constexpr u32 kLayout = FourCC("erro");
constexpr u32 kShortMessage = 50;
constexpr u32 kTimeFormat = 0x3420;   // date and time

// Pairs each view of the layout with the field that receives it. ShowErrorEntry uses these fields
// without testing them, so a new view needs an entry here as well as a field.
constexpr SViewBinding kBindings[] = {
    {FourCC("intr"), offsetof(SErrorWindow, intro)},     {FourCC("mesg"), offsetof(SErrorWindow, message)},
    {FourCC("oper"), offsetof(SErrorWindow, operation)}, {FourCC("svrn"), offsetof(SErrorWindow, server)},
    {FourCC("time"), offsetof(SErrorWindow, time)},      {FourCC("okay"), offsetof(SErrorWindow, okay)},
    {FourCC("prev"), offsetof(SErrorWindow, previous)},  {FourCC("next"), offsetof(SErrorWindow, next)},
    {FourCC("nxto"), offsetof(SErrorWindow, nextOk)},
};

// The codes of a lost connection.
bool IsLostConnection(u32 code) { return code == 0x4006a || code == 0x4006d || code == 0x640002; }

void Sound(SClientApp* app, u32 slot) {
    if (!PlaySoundSlot(app, slot)) USound::Beep();
}

// A copy of text cut to max bytes on a character.
void CopyCut(SPString* out, const SPString* text, u32 max) {
    // Emptied first, so that a null text gives an empty string.
    out->len = 0;
    if (!text) return;
    // With max 95, a 96-byte name that ends in a two-byte character keeps 94 bytes, not half of
    // that character.
    const u32 n = text->len > max ? UText::CutToCharBoundary(text->text, max) : text->len;
    UString::AppendBytes(out, text->text, n);
}

// The window made on the first report, shown raised and with the keyboard; the queue's entry.
SErrorWindow* Queue(SClientApp* app, const SError* error, u32 type, const SPString* serverName,
                    const SPString* label, u8 serverError) {
    if (!app->errorWindow) app->errorWindow = CreateErrorWindow();
    SErrorWindow* w = app->errorWindow;
    // Past the cap the queue grows no more (and no number wraps): the report only sounds.
    if (w->entries.count >= kErrorQueueMax) return w;
    // Added before the window is shown, so that it never appears without the entry's texts.
    AddErrorEntry(w, error, type, serverName, label, serverError);
    UWindow::ShowHide(w->window.platformWindow, 0x10);
    return w;
}

void SetText(SView* view, const u8* text, u32 length) { UView::SetText(view, text, length); }
void SetText(SView* view, const SPString& text) { UView::SetText(view, text.text, text.len); }

// The error window of the message, or null when the message comes from another (or a window
// that went while its command was on its way).
SErrorWindow* Target(SClientApp* app, const SViewMessage* m) {
    // Compares pointer values only and never follows the context, which may belong to a window
    // that is gone.
    return app && app->errorWindow && m->context == uptr(app->errorWindow) ? app->errorWindow : nullptr;
}

void CloseCommand(SClientApp* app, const SViewMessage* m) {
    if (SErrorWindow* w = Target(app, m)) CloseErrorWindow(w);
}
void NextCommand(SClientApp* app, const SViewMessage* m) {
    if (SErrorWindow* w = Target(app, m)) ShowNextError(w);
}
void PreviousCommand(SClientApp* app, const SViewMessage* m) {
    if (SErrorWindow* w = Target(app, m)) ShowPreviousError(w);
}

constexpr SCommandEntry kCommands[] = {
    {240, &CloseCommand},
    {241, &NextCommand},
    {242, &PreviousCommand},
};

}  // namespace

void ReportLocalError(SClientApp* app, const SError* error, u32 type, const SPString* serverName,
                      const SPString* label, u32 soundSlot) {
    if (!error || (error->flags & kErrorSilent)) return;
    Queue(app, error, type, serverName, label, 0);
    // A slot given by the caller wins. With slot 0, code 0x4006a plays 6 and any code outside the
    // lost connection list plays 2.
    Sound(app, soundSlot ? soundSlot : IsLostConnection(error->code) ? 6 : 2);
}

void ReportServerError(SClientApp* app, const SError* error, const SPString* serverName) {
    if (!error) return;
    // The type travels in the error's extra field, and with no label the operation shown is that
    // type's transaction name.
    Queue(app, error, error->extra, serverName, nullptr, 1);
    Sound(app, error->code == 0x10014 ? 3 : 2);
}

SErrorWindow* CreateErrorWindow() {
    auto* w = reinterpret_cast<SErrorWindow*>(UView::NewWindowFromResource(
        sizeof(SErrorWindow), kLayout, kBindings, sizeof kBindings / sizeof kBindings[0], 0, nullptr));
    // The list has to know where an entry keeps its links before the first append.
    w->entries.linkOffset = u32(offsetof(SErrorEntry, next));
    return w;
}

void AddErrorEntry(SErrorWindow* window, const SError* error, u32 type, const SPString* serverName,
                   const SPString* label, u8 serverError) {
    UView::CheckWindow(window);
    if (!error) UError::ThrowAt(ErrCode::InvalidValue, ModuleTag("ERW"), __LINE__);
    if (window->entries.count >= kErrorQueueMax) return;
    auto* e = static_cast<SErrorEntry*>(UMemory::AllocClear(sizeof(SErrorEntry)));
    e->error = *error;
    e->type = type;
    CopyCut(&e->serverName, serverName, kErrorServerNameMax);
    CopyCut(&e->label, label, kErrorLabelMax);
    e->time = UTimer::GetCurrentTime();
    e->serverError = serverError;
    UList::AppendDouble(&window->entries, e);
    // The count after the append is the position. It stays right because entries are never removed
    // singly, only all together on closing.
    e->sequence = u16(window->entries.count);
    // The shown entry is drawn again because the count has changed: a lone "Local Error" becomes
    // "Error 1 of 2", and its OK gives way to Prev and Next.
    ShowErrorEntry(window, window->shown ? window->shown : e);
}

void MakeErrorEntryTexts(const SErrorEntry* entry, u32 count, SErrorEntryTexts* out) {
    UString::FromCString(&out->intro, entry->serverError ? "The Server indicated an error:" : "A local error occurred:",
                         255);

    u32 n = UError::FormatMessage(&entry->error, 0, out->message, kErrorMessageMax);
    // The length returned may not exceed the buffer, whatever FormatMessage reports; the cut after
    // it then drops a character split at the end.
    if (n > kErrorMessageMax) n = kErrorMessageMax;
    n = UText::CutToCharBoundary(out->message, n);
    // Done last and in place: the break never lengthens the text, so it still fits the buffer.
    out->messageLength = BreakBeforeLastParenthesis(out->message, n);

    // The caller's label goes before the name derived from the type.
    if (entry->label.len) out->operation = entry->label;
    else out->operation = TransactionName(entry->type);

    out->title.len = 0;
    if (count <= 1) {
        UString::FromCString(&out->title, entry->serverError ? "Server Error" : "Local Error", 255);
    } else {
        UString::FromCString(&out->title, "Error ", 255);
        UString::AppendUnsigned(&out->title, entry->sequence, 0);
        static const u8 kOf[] = " of ";
        UString::AppendBytes(&out->title, kOf, sizeof kOf - 1);
        UString::AppendUnsigned(&out->title, count, 0);
    }
}

// Example: "Refused (12)" has its "(" at index 8, so the space at 7 becomes the line feed and the
// length stays 12. Were that space a three-byte character, its first byte would become the line
// feed, the tail would move left by two and the length would drop by 2.
u32 BreakBeforeLastParenthesis(u8* text, u32 n) {
    if (n >= kShortMessage) return n;
    u8* open = nullptr;
    for (u32 i = n; i-- > 0;)
        if (text[i] == '(') {
            open = text + i;
            break;
        }
    // Without a "(", or with the last one at the very start, there is no character to replace.
    if (!open || open == text) return n;
    // The whole character before the "(" goes, however many bytes it has.
    u8* start = open - 1;
    while (start > text && (*start & 0xC0) == 0x80) --start;
    *start = '\n';
    // The ranges can overlap, hence memmove.
    std::memmove(start + 1, open, size_t(text + n - open));
    return n - u32(open - start - 1);
}

void ShowErrorEntry(SErrorWindow* window, SErrorEntry* entry) {
    UView::CheckWindow(window);
    if (!entry) return;
    // Next and Previous start from this entry.
    window->shown = entry;
    SErrorEntryTexts t;
    MakeErrorEntryTexts(entry, window->entries.count, &t);
    SetText(window->intro, t.intro);
    SetText(window->message, t.message, t.messageLength);
    SetText(window->operation, t.operation);
    SetText(window->server, entry->serverName);
    UView::SetTextToTime(window->time, entry->time, kTimeFormat);
    UWindow::SetTitle(window->window.platformWindow, &t.title);

    // A single entry has only OK. Among several, Prev stays visible but is disabled on the first,
    // while Next and the second OK exclude each other: entry 1 of 2 shows Next, entry 2 of 2 shows
    // OK.
    const bool single = window->entries.count <= 1;
    UView::SetVisible(window->okay, single);
    UView::SetVisible(window->previous, !single);
    UView::SetEnabled(window->previous, entry->previous != nullptr);
    UView::SetVisible(window->next, !single && entry->next);
    UView::SetVisible(window->nextOk, !single && !entry->next);
}

void CloseErrorWindow(SErrorWindow* window) {
    UView::CheckWindow(window);
    UWindow::ShowHide(window->window.platformWindow, 0);
    // Cleared so that it does not point at a freed entry, and so that the next report shows its
    // own entry.
    window->shown = nullptr;
    while (auto* e = static_cast<SErrorEntry*>(UList::RemoveFirstDouble(&window->entries))) UMemory::Free(&e);
}

void ShowNextError(SErrorWindow* window) {
    UView::CheckWindow(window);
    // Closes also when nothing is shown.
    if (window->shown && window->shown->next) ShowErrorEntry(window, window->shown->next);
    else CloseErrorWindow(window);
}

void ShowPreviousError(SErrorWindow* window) {
    UView::CheckWindow(window);
    // On the first entry nothing happens and the window stays open.
    if (window->shown && window->shown->previous) ShowErrorEntry(window, window->shown->previous);
}

void AddErrorWindowCommands() { AppTables::Add(kCommands); }
