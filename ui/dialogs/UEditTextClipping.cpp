/*
 * Saves a piece of text as a text file, or the address found in it as an internet shortcut.
 * SaveClippingDialog builds the window with a proposed name, and WriteClippingFile receives both
 * its commands and the answer of the file chooser. A plain save goes to the "Clippings" folder
 * through WriteClippingContents; with Alt the window hides, a chooser opens, and WriteChosenFile
 * finishes the job when the answer comes. What is saved is read from the edit views at that
 * moment, not from the text first passed in. The dialog closes after a successful write, while a
 * failed one leaves it there for another try.
 */
#include "ui/dialogs/UEditTextClipping.h"

#include <cstring>
#include <memory>

#include "core/UError.h"
#include "core/UFileType.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/UFileSys.h"
#include "platform/UAppHooks.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "platform/net/UNetAddress.h"
#include "ui/dialogs/UFileDialog.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/models/UEditText.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/UStaticLabelView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("FC");

// The UTF-8 byte order mark, put in front of text clippings but not of shortcuts.
constexpr u8 kBom[3] = {0xEF, 0xBB, 0xBF};
constexpr char kShortcutHead[] = "[InternetShortcut]\r\nURL=";
constexpr u32 kShortcutHeadLength = sizeof kShortcutHead - 1;
// The 2 stands for the CR LF that BuildShortcut adds after the address: 24 bytes of head and 2 of
// tail.
static_assert(kShortcutHeadLength + 2 == kShortcutOverhead);

using UString::Literal;
constexpr SPString kLineBreaks = Literal("\r\n");
constexpr SPString kTxt = Literal("txt");
constexpr SPString kUrl = Literal("url");
constexpr SPString kTextPlain = Literal("text/plain");
constexpr SPString kUrlType = Literal("url");
constexpr SPString kClippings = Literal("Clippings");
constexpr SPString kTitle = Literal("Save Text Clipping");
constexpr SPString kNameLabel = Literal("File Name:");
constexpr SPString kSaveLabel = Literal("Save");
constexpr SPString kSaveUrlLabel = Literal("Save URL");
constexpr SPString kCancelLabel = Literal("Cancel");
constexpr SPString kNotUrl = Literal("The text does not seem to be a URL.");

SEditText* EngineOf(SView* view) { return view ? UTextEditView::EditOf(view) : nullptr; }

// Goes by the record's size alone: a live window too small to be a clipping dialog is refused
// before its fields are read.
SClippingDialog* CheckedDialog(void* dialog) {
    SWindow* w = UView::CheckWindow(dialog);
    if (w->recordSize < sizeof(SClippingDialog)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SClippingDialog*>(w);
}

// The name field's text, at most 255 bytes; an extension is added when it has none.
bool ReadName(SClippingDialog* d, SPString* name) {
    SEditText* e = EngineOf(d->nameField);
    name->len = e ? u8(UEditText::GetText(e, name->text, 255)) : 0;
    // The 255-byte limit can fall inside a multi-byte character, so the end is moved back to a
    // whole one. An empty name gives false, which both save commands answer with a beep; the
    // extension is left to them.
    name->len = u8(UText::CutToCharBoundary(name->text, name->len));
    return name->len != 0;
}

// The zoom box fits the window to the text.
void ZoomToText(void* refcon, const SInputEvent*) {
    SClippingDialog* d = CheckedDialog(refcon);
    UView::FitWindowToScroller(&d->window, d->textView, 100, 100);
}

// The chooser answers to d, so it goes before the window that holds d. The caller must not use d
// afterwards.
void CloseDialog(SClippingDialog* d) {
    UFileChooser::Dispose(&d->chooser);
    SWindow* w = &d->window;
    UView::DisposeWindow(&w);
}

// With Alt the user picks the place in the save dialog; this one hides until the answer comes.
void OpenSaveDialog(SClippingDialog* d, const SPString* type, const SPString* name, bool url) {
    // A chooser that is still set means a save is already under way, and a second one would
    // overwrite the pointer to the first.
    if (d->chooser) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // The answer arrives at the same handler as the window's own commands, as kClippingChosen with
    // d as context.
    d->chooser = UFileChooser::SaveFileAs(&UEditText::WriteClippingFile, d, kClippingChosen, type, name, nullptr, 0,
                                          kOpenRead | kOpenWrite);
    // Remembered because WriteChosenFile runs later, when the button that was pressed is no longer
    // known.
    d->chooserIsUrl = url ? 1 : 0;
    UWindow::ShowHide(d->window.platformWindow, 0);
}

// The save dialog's answer: the chosen file gets the clipping and the dialog closes. A write that
// fails removes the half-written file and shows the dialog again, so the clipping is not lost.
void WriteChosenFile(SClippingDialog* d) {
    // The result is fetched before the chooser is disposed. Without a file, as after a cancelled
    // choice, the whole dialog closes and nothing is saved.
    SFileRef* file = d->chooser ? UFileChooser::GetResult(d->chooser, nullptr, nullptr) : nullptr;
    UFileChooser::Dispose(&d->chooser);
    if (!file) return CloseDialog(d);
    UMemory::Guard dropFile([&file] { UFileSys::DisposeRef(&file); });
    SEditText* e = EngineOf(d->textView);
    u32 length = 0;
    const u8* text = e ? UEditText::GetTextPtr(e, &length, nullptr) : nullptr;
    // A shortcut gets no mark, as its bytes must begin with the section head. Ten bytes of text
    // make a total of 13, ten bytes of shortcut stay 10.
    const u32 head = d->chooserIsUrl ? 0 : 3;
    const u32 total = length + head;
    try {
        if (total) {
            std::unique_ptr<u8, void (*)(u8*)> bytes(static_cast<u8*>(UMemory::Alloc(total)),
                                                     [](u8* p) { UMemory::Free(&p); });
            if (head) std::memcpy(bytes.get(), kBom, 3);
            if (length) std::memcpy(bytes.get() + head, text, length);
            UFileSys::WriteAt(file, 0, bytes.get(), total, 0);
        }
        // Cuts off what an older, longer file had beyond the new end: 100 bytes written over 500
        // would otherwise leave 400 old ones. With a total of 0 this alone empties the file.
        UFileSys::TruncateTo(file, total);
    } catch (const SError&) {
        // An error from the deletion is swallowed so that the one rethrown below is the failed
        // write.
        UError::RunCaught([&] { UFileSys::DeleteFile(file); }, UError::kSwallowErrors);
        UWindow::ShowHide(d->window.platformWindow, kWindowShowRaised);
        throw;
    }
    CloseDialog(d);
}

void SaveText(SClippingDialog* d, u32 modifiers) {
    SPString name{};
    SEditText* e = EngineOf(d->textView);
    u32 length = 0;
    const u8* text = e ? UEditText::GetTextPtr(e, &length, nullptr) : nullptr;
    if (!ReadName(d, &name) || length == 0) return USound::Beep();
    // An extension the user typed is kept: "notes" becomes "notes.txt", but "notes.md" stays as it
    // is.
    if (UFileType::GetExtensionLength(name.text, name.len) == 0) UFileType::ReplaceExtension(&name, &kTxt);
    // Leaves before any bytes are built, because WriteChosenFile reads the text view afresh once a
    // place is chosen.
    if (modifiers & kModAlt) return OpenSaveDialog(d, &kTextPlain, &name, false);
    // The bytes are copied first: the engine's buffer is the dialog's, and the write may fail.
    const u32 total = length + 3;
    std::unique_ptr<u8, void (*)(u8*)> bytes(static_cast<u8*>(UMemory::Alloc(total)),
                                             [](u8* p) { UMemory::Free(&p); });
    std::memcpy(bytes.get(), kBom, 3);
    std::memcpy(bytes.get() + 3, text, length);
    // If this throws, CloseDialog is not reached and the text stays in the window.
    UEditText::WriteClippingContents(&name, bytes.get(), total, &kTextPlain);
    CloseDialog(d);
}

void SaveUrl(SClippingDialog* d, u32 modifiers) {
    SPString name{};
    SEditText* e = EngineOf(d->textView);
    u32 length = 0;
    const u8* text = e ? UEditText::GetTextPtr(e, &length, nullptr) : nullptr;
    // Moves just the local pointer and length; the text in the view keeps its blanks. A text of
    // nothing but blanks ends up with length 0 and beeps below.
    if (text) UText::Trim(&text, &length);
    if (!ReadName(d, &name) || length == 0) return USound::Beep();
    u32 start = 0, urlLength = 0;
    // The dialog stays open behind the message, so the user can correct the text or save it as
    // plain text.
    if (!UEditText::FindClippingUrl(text, length, &start, &urlLength)) {
        SMessageDesc desc{};
        desc.beep = 1;
        desc.icon = 1;
        desc.message = &kNotUrl;
        UMessageWindow::New(nullptr, nullptr, &desc);
        return;
    }
    u8 shortcut[kShortcutMax];
    const u32 n = UEditText::BuildShortcut(text + start, urlLength, shortcut, sizeof shortcut);
    // Unlike SaveText this replaces an extension that is already there: the proposed "notes.txt"
    // becomes "notes.url".
    UFileType::ReplaceExtension(&name, &kUrl);
    if (modifiers & kModAlt) {
        // WriteChosenFile saves whatever the text view holds, so the finished shortcut has to be
        // put there first. It was built in its own buffer, so replacing the text the address came
        // from does no harm.
        UEditText::SetText(e, shortcut, n);
        return OpenSaveDialog(d, &kUrlType, &name, true);
    }
    UEditText::WriteClippingContents(&name, shortcut, n, &kUrlType);
    CloseDialog(d);
}

}  // namespace

namespace UEditText {

// A given name takes precedence over the text. The source is trimmed, freed of line breaks,
// shortened, made fit for the file system and given ".txt": "Hello\r\nworld" becomes
// "Helloworld.txt", length 14 with a stem of 10. The stem length lets the caller select the name
// without its extension.
u32 ProposeClippingName(const u8* text, u32 length, const SPString* name, u8* out, u32 capacity, u32* stemLength) {
    if (stemLength) *stemLength = 0;
    // Below 4 there is no room for ".txt", and capacity - 4 further down would wrap.
    if (!out || capacity < 4) return 0;
    const u8* source = name ? name->text : text;
    u32 n = name ? name->len : (text ? (length < kClippingNameSource ? length : kClippingNameSource) : 0);
    // A cut through a character would leave a broken name: back to the last whole one.
    n = UText::CutToCharBoundary(source, n);
    UText::Trim(&source, &n);
    u8 buffer[255];
    n = UText::RemoveChars(&kLineBreaks, source, n, buffer, sizeof buffer);
    if (n > kClippingNameCut) n = UText::CutToCharBoundary(buffer, kClippingNameCut);
    n = UFileSys::SanitizeName(buffer, n);
    // Shortens the stem, not the extension: a capacity of 255 leaves it at most 251 bytes.
    if (n + 4 > capacity) n = UText::CutToCharBoundary(buffer, capacity - 4);
    std::memcpy(out, buffer, n);
    std::memcpy(out + n, ".txt", 4);
    if (stemLength) *stemLength = n;
    return n + 4;
}

// Tries each position that starts the text or follows a blank or line break, so an address is not
// looked for from the middle of a word. Trailing punctuation is cut off; a zero byte is tested
// separately there, because strchr also matches its own terminator. On failure both results stay
// 0.
bool FindClippingUrl(const u8* text, u32 length, u32* start, u32* urlLength) {
    if (start) *start = 0;
    if (urlLength) *urlLength = 0;
    if (!text) return false;
    for (u32 i = 0; i < length; ++i) {
        if (i > 0 && text[i - 1] != ' ' && text[i - 1] != '\t' && text[i - 1] != '\r' && text[i - 1] != '\n') continue;
        u32 from = 0, n = 0;
        if (!UNetAddress::FindUrlBounds(i, text, length, &from, &n)) continue;
        // "Go to example.com." keeps the address, not the full stop after it.
        while (n > 0 && std::strchr(".,;:!?", text[from + n - 1]) && text[from + n - 1] != 0) --n;
        if (n == 0 || !std::memchr(text + from, '.', n)) {
            const u32 next = from + (n ? n : 1);
            // One less than next, because the loop adds one: a candidate at 10 with 9 bytes sets i
            // to 18 and the search resumes at 19. Moving only forward keeps the loop from trying
            // the same place twice.
            if (next > i) i = next - 1;
            continue;
        }
        if (start) *start = from;
        if (urlLength) *urlLength = n;
        return true;
    }
    return false;
}

u32 BuildShortcut(const u8* url, u32 length, u8* out, u32 capacity) {
    // Asks for the full kShortcutMax even for a short address, so the copying below needs no
    // further checks against capacity.
    if (!out || capacity < kShortcutMax) return 0;
    std::memcpy(out, kShortcutHead, kShortcutHeadLength);
    u32 n = 0;
    u8* dest = out + kShortcutHeadLength;
    // Line feeds are left out, since one would end the URL line early, and they don't count
    // towards the limit because n counts the bytes kept. A null url gives a shortcut with an empty
    // address.
    for (u32 i = 0; url && i < length && n < kClippingUrlLimit; ++i)
        if (url[i] != '\n') dest[n++] = url[i];
    // The limit may have cut through a character, so the end moves back to the last whole one
    // before CR LF is added.
    n = UText::CutToCharBoundary(dest, n);
    dest[n] = '\r';
    dest[n + 1] = '\n';
    // For an address of 11 bytes this is 24 + 11 + 2 = 37. No terminating zero is written, so the
    // length is the caller's only bound.
    return kShortcutHeadLength + n + 2;
}

void WriteClippingContents(const SPString* name, const void* data, u32 length, const SPString* type) {
    if (!name || !data || length == 0 || !type) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SFileRef* folder = UFileSys::CreateFolder(ProgramFolder(), nullptr, 0, &kClippings, kCreateOpenExisting);
    UMemory::Guard dropFolder([&] { UFileSys::DisposeRef(&folder); });
    // An existing clipping of the same name is overwritten without asking, and it is outside the
    // clean-up below, which deletes only a newly created file.
    if (UFileSys::Exists(folder, nullptr, 0, name)) {
        SFileRef* file = UFileSys::OpenFile(folder, nullptr, 0, name, kOpenRead | kOpenWrite);
        UMemory::Guard dropFile([&] { UFileSys::DisposeRef(&file); });
        UFileSys::ReplaceContents(file, data, length, 0);
        return;
    }
    SFileRef* file = UFileSys::CreateFile(folder, nullptr, 0, name, kOpenRead | kOpenWrite, type);
    // Declared before removeFile because guards run in reverse order: after a failed write the
    // file is deleted while its reference is still held.
    UMemory::Guard dropFile([&] { UFileSys::DisposeRef(&file); });
    // A new file that could not be written whole is not left behind.
    UMemory::Guard removeFile([&] {
        try {
            // The guard runs while the write's error is already on its way up; a second exception
            // escaping here would end the program.
            UFileSys::DeleteFile(file);
        } catch (const SError&) {
        }
    });
    UFileSys::WriteAt(file, 0, data, length, 0);
    removeFile.Dismiss();
}

SEditText* GetClippingNameEdit(SClippingDialog* dialog) { return EngineOf(CheckedDialog(dialog)->nameField); }
SEditText* GetClippingTextEdit(SClippingDialog* dialog) { return EngineOf(CheckedDialog(dialog)->textView); }

SClippingDialog* SaveClippingDialog(const u8* text, u32 length, const SPString* name) {
    // Null text is accepted with length 0, which opens the dialog on an empty text.
    if (!text && length) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u8 proposed[255];
    u32 stem = 0;
    const u32 nameLength = ProposeClippingName(text, length, name, proposed, sizeof proposed, &stem);
    const SRect content = {0, 0, 400, 246};
    SWindow* w = UView::NewWindow(sizeof(SClippingDialog), &content, 0x1000000B | kWindowDialog, 0, &kTitle);
    // Covers each step up to the display of the window: an error while the views are built leaves
    // no half-made dialog behind.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&w); });
    auto* d = reinterpret_cast<SClippingDialog*>(w);
    SPlatformWindow* pw = w->platformWindow;
    UWindow::SetSizeLimits(pw, 280, 150, 32767, 32767);
    UWindow::SetMessageHandler(pw, &WriteClippingFile, d);
    UWindow::SetZoomBoxHandler(pw, &ZoomToText);
    SContainerView* root = UContainerView::New(nullptr, &content, kViewOptVisible);
    UView::SetWindowRootView(w, &root->header, true);
    // Return is taken from the default button so that it can enter line breaks in the text.
    root->keyOptions &= ~kContainerReturnIsDefault;
    root->defaultCommand = kClippingSave;
    root->cancelCommand = kClippingCancel;
    const SRect labelRect = {10, 15, 110, 31};
    UView::NewStaticLabel(&root->header, &labelRect, kViewOptVisible, &kNameLabel, 0);
    const SRect nameRect = {110, 10, 390, 36};
    d->nameField = UView::NewTextEditView(&root->header, &nameRect, 0x104, 0, 0, 0);
    UEditText::SetText(EngineOf(d->nameField), proposed, nameLength);
    // Selects the name without ".txt": for "Notes.txt" that is 0 to 5, so typing replaces the name
    // and keeps the extension.
    UEditText::SetSelection(EngineOf(d->nameField), 0, stem);
    const SRect textRect = {10, 40, 390, 200};
    d->textView = UView::NewTextEditView(&root->header, &textRect, 0x10C, 0, 0x0002, 0);
    UEditText::SetText(EngineOf(d->textView), text, length);
    UContainerView::SetFocusChild(root, d->nameField);
    const SRect saveRect = {270, 210, 366, 236}, urlRect = {160, 213, 250, 233}, cancelRect = {50, 213, 140, 233};
    UView::NewButton(&root->header, &saveRect, 0x50F, kClippingSave, &kSaveLabel, 0);   // 0x400: the default ring
    UView::NewButton(&root->header, &urlRect, 0x10F, kClippingSaveUrl, &kSaveUrlLabel, 0);
    UView::NewButton(&root->header, &cancelRect, 0x10F, kClippingCancel, &kCancelLabel, 0);
    w->closeCommand = kClippingCancel;
    UWindow::ShowHide(pw, kWindowShowRaised);
    dispose.Dismiss();
    return d;
}

SClippingDialog* ShowSaveClippingDialog(const u8* text, u32 length, const SPString* name) {
    return SaveClippingDialog(text, length, name);
}

// Serves as message handler for the window and as answer callback for the file chooser, with the
// dialog as context in both. Most branches can dispose the dialog, so nothing may use d after the
// switch.
void WriteClippingFile(void* dialog, SViewMessage* message) {
    if (!message) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SClippingDialog* d = CheckedDialog(dialog);
    switch (message->command) {
    case kClippingSave: SaveText(d, message->modifiers); break;
    case kClippingSaveUrl: SaveUrl(d, message->modifiers); break;
    case kClippingCancel: CloseDialog(d); break;
    case kClippingChosen: WriteChosenFile(d); break;
    default: break;
    }
}

}  // namespace UEditText
