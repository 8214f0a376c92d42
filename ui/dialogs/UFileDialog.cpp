/*
 * Lets the user pick a file, folder or volume, or name a new file to save, in a window with a
 * list, a path popup and buttons. An opener builds the window, shows a starting folder and sets
 * the dialog's magic last; from then on view messages reach one of two handlers, which move
 * between folders or confirm. Confirming hides the window and calls the Done callback; the
 * receiver then takes the result with GetResult and ends with Dispose. A null currentFolder means
 * the volumes are listed. Info window, folder prompt and replace alert send their messages back
 * through the dialog's own handler, and the last folder used is shared by all dialogs.
 */
#include "ui/dialogs/UFileDialog.h"

#include <cstring>

#include "core/UError.h"
#include "core/UFileType.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UDragDrop.h"
#include "platform/UFileSys.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UDialogAnswer.h"
#include "ui/dialogs/UFileListView.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UStandardIconView.h"
#include "ui/view/classes/UStaticLabelView.h"
#include "ui/view/classes/UTextEditView.h"

// Owned here and separate from the references the dialogs hold. Null until a dialog is confirmed
// with a folder shown or RememberFolder is called.
SFileRef* gLastChooserFolder = nullptr;

namespace {

constexpr u32 kTag = ModuleTag("FC");
constexpr u32 kOpenStyle = 0x1000000b | kWindowDialog;
constexpr u32 kInfoStyle = 0x10000001 | kWindowDialog;
constexpr u32 kParentFlags = 0x21;          // read, and null past the root
// GetResult passes on just these bits of the caller's openFlags when it opens the chosen item; the
// save path uses openFlags unmasked.
constexpr u32 kResultFlagsMask = 0x401f;
// Bytes of the file name quoted in the replace question; a longer name is cut at or before this
// point, on a character boundary.
constexpr u32 kReplaceNameCut = 40;
constexpr u32 kNewFolderFlags = 0x81;
constexpr u32 kNoFolderError = 0x3006b;     // the item is not a folder
// Raised when the name to create already exists; SaveFile turns it into the replace question.
constexpr u32 kNameTaken = 0x30073;

using UString::Literal;
constexpr SPString kCancel = Literal("Cancel");
constexpr SPString kSave = Literal("Save");
constexpr SPString kSaveTitle = Literal("Save File");
constexpr SPString kSavePrompt = Literal("Save file as:");
constexpr SPString kNameLabel = Literal("Name:");
constexpr SPString kTypeLabel = Literal("Type:");
constexpr SPString kNewFolderLabel = Literal("New Folder...");
constexpr SPString kVolumes = Literal("Volumes");
constexpr SPString kReplace = Literal("Replace");
constexpr SPString kCreateTitle = Literal("Create Folder");
constexpr SPString kCreatePrompt = Literal("Create new folder named:");
constexpr SPString kCreate = Literal("Create");
constexpr SPString kSizeLabel = Literal("Size:");
constexpr SPString kCreatedLabel = Literal("Created:");
constexpr SPString kModifiedLabel = Literal("Modified:");
constexpr SPString kLocationLabel = Literal("Location:");
constexpr SPString kCommentsLabel = Literal("Comments:");
constexpr SPString kAliasInfo = Literal("Alias Info");
constexpr SPString kFolderInfo = Literal("Folder Info");
constexpr SPString kFileInfo = Literal("File Info");

struct SKindText {
    u32 kind;
    SPString title, confirm, prompt;
};
// Texts for the kinds OpenKind can build. The prompt is a default that the caller's own prompt
// overrides; the save dialog has its own constants above.
constexpr SKindText kKinds[] = {
    {kChooserOpenFile, Literal("Open File"), Literal("Open"), Literal("Choose a file to open:")},
    {kChooserChooseFile, Literal("Choose File"), Literal("Choose"), Literal("Choose a file:")},
    {kChooserChooseFolder, Literal("Choose Folder"), Literal("Choose"), Literal("Choose a folder:")},
    {kChooserChooseItem, Literal("Choose Item"), Literal("Choose"), Literal("Choose an item:")},
};

const SChooserDragOps kPlatformDrag = {&UDragDrop::DragHasFiles, &UDragDrop::GetDroppedFiles, &UDragDrop::AcceptDrop,
                                       &UDragDrop::RefuseDrop};
// HandleDrag reaches the drag layer through this pointer alone, so SetDragOps can swap the whole
// set of calls at once.
const SChooserDragOps* gDrag = &kPlatformDrag;

using FileRefOwner = std::unique_ptr<SFileRef, void (*)(SFileRef*)>;
// Disposes the reference at scope end, also when an error is thrown. A null reference is fine,
// since unique_ptr doesn't call its deleter for null.
FileRefOwner Own(SFileRef* ref) {
    return FileRefOwner(ref, [](SFileRef* r) { UFileSys::DisposeRef(&r); });
}

// Opening a folder with no name below it yields a second reference to the same folder, which the
// caller must dispose.
SFileRef* CopyFolder(SFileRef* folder) { return UFileSys::OpenFolder(folder, nullptr, 0, nullptr, 0); }

// The enclosing folder; the file layer gives items directly in the root no parent, but the
// dialogs show "/" above them.
SFileRef* ParentOf(SFileRef* item) {
    // The result is a new reference owned by the caller. For "/usr" the file layer gives null, the
    // path is longer than "/", and so the root is returned; for "/" itself the result is null,
    // which is what ends the loops that climb with this function.
    if (SFileRef* p = UFileSys::GetParentFolder(item, kParentFlags)) return p;
    u32 n = 0;
    const char* path = UFileSys::GetPath(item, &n);
    if (n == 0 || (n == 1 && path[0] == '/')) return nullptr;
    return CopyFolder(RootFolder());
}

void SetLastFolder(SFileRef* folder) {
    // The copy comes before the disposal, so a failing copy keeps the old remembered folder.
    // Taking a copy also lets the dialog dispose its own reference independently.
    SFileRef* copy = CopyFolder(folder);
    UFileSys::DisposeRef(&gLastChooserFolder);
    gLastChooserFolder = copy;
}

SView* ListView(SFileDialog* d) { return &d->list->list.scroller.header; }
SListModel* ListModel(SFileDialog* d) { return d->list->list.list; }

u32 ReadText(SView* field, u8* out, u32 max) {
    // A missing or disposed field reads as empty text, which the callers answer with a beep. The
    // cut below keeps a text that fills the buffer from ending in half a character.
    if (!field || field->magic != kViewMagic) return 0;
    const u32 n = UEditText::GetText(UTextEditView::EditOf(field), out, max);
    return UText::CutToCharBoundary(out, n);
}

void SetViewText(SView* view, const SPString* text) { UView::SetText(view, text->text, text->len); }

SMenu* MenuOf(SView* popup) { return reinterpret_cast<SPopupMenuButtonView*>(popup)->menu; }

void SetPicture(SView* view, u32 picture) {
    auto* icon = reinterpret_cast<SStandardIconView*>(view);
    // Avoids a redraw when the picture is unchanged.
    if (icon->picture == picture) return;
    icon->picture = picture;
    UView::InvalidateRect(view, &view->bounds);
}

// True between the end of opening and the start of disposal. The callbacks of the secondary
// windows and the alert use it to drop messages instead of raising an error as CheckDialog does.
bool Alive(const SFileDialog* d) { return d && d->window.magic == kViewMagic && d->magic == kFileDialogMagic; }

void SendDone(SFileDialog* d, u32 result, u32 modifiers) {
    // Hidden but not disposed: the receiver still needs the dialog for GetResult. The callback may
    // dispose it, so every caller returns after this without touching the dialog again.
    UWindow::ShowHide(d->window.platformWindow, 0);
    UDialogAnswer::Send(d->done, d->doneContext, d, d->command, result, result, modifiers);
}

void DisposeInfoWindow(SFileDialog* d) {
    SFileInfoWindow* info = d->infoWindow;
    // Both links are cut before the window goes, so InfoWillDispose, which runs during the
    // disposal, finds no dialog to update.
    d->infoWindow = nullptr;
    if (!info) return;
    info->dialog = nullptr;
    SWindow* w = &info->window;
    UView::DisposeWindow(&w);
}

void DisposeCreateFolder(SFileDialog* d) {
    SCreateFolderWindow* p = d->createFolderWindow;
    // Same order as for the info window: unlinked on both sides first, then disposed.
    d->createFolderWindow = nullptr;
    if (!p) return;
    p->dialog = nullptr;
    SWindow* w = &p->window;
    UView::DisposeWindow(&w);
}

void DisposeReplaceAlert(SFileDialog* d) { UMessageWindow::Dispose(&d->replaceAlert); }

// Drops the confirmation together with the name and folder it was given for, so the next save of
// an existing name asks again.
void ForgetReplace(SFileDialog* d) {
    d->replaceConfirmed = 0;
    d->replaceName.len = 0;
    UFileSys::DisposeRef(&d->replaceFolder);
}

// The dialog a handler's context names, also while its entry point is still building it.
SFileDialog* Building(void* dialog) {
    SWindow* w = UView::CheckWindow(dialog);
    if (w->recordSize != sizeof(SFileDialog)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SFileDialog*>(w);
}

SFileListItem* RowItem(SFileDialog* d, u32 row) { return UFileChooser::GetListItem(ListView(d), row); }

// The folder a row names: a volume's, or the item opened by name in the current folder.
SFileRef* OpenRowFolder(SFileDialog* d, const SFileListItem* item) {
    // A non-zero value is the volume's reference, which stays with the row; ShowFolder takes
    // ownership of what it is given, so it must get a copy.
    if (item->value) return CopyFolder(reinterpret_cast<SFileRef*>(item->value));
    return UFileSys::OpenFolder(d->currentFolder, nullptr, 0, item->name, 0);
}

void ShowRowFolder(SFileDialog* d, const SFileListItem* item) {
    // Without a volume reference the row can only be opened by name, and that needs a current
    // folder.
    if (!item->value && !d->currentFolder) return USound::Beep();
    UFileChooser::ShowFolder(d, OpenRowFolder(d, item));
}

// Root container with the window's default and cancel commands; the window closes as cancel.
SContainerView* NewRoot(SWindow* w, const SRect* content, u32 defaultCommand, u32 cancelCommand) {
    SContainerView* root = UContainerView::New(nullptr, content, kViewOptVisible);
    UView::SetWindowRootView(w, &root->header, true);
    root->defaultCommand = defaultCommand;
    root->cancelCommand = cancelCommand;
    w->closeCommand = cancelCommand;
    return root;
}

// Shared by the open and save windows. It runs before the views are built, so ReleaseDialog is
// already in place if a later step fails.
void InstallDialogHandlers(SFileDialog* d) {
    SPlatformWindow* pw = d->window.platformWindow;
    UWindow::SetWillDisposeHandler(pw, &UFileChooser::ReleaseDialog);
    UWindow::SetDragHandler(pw, &UFileChooser::HandleDrag);
    UWindow::SetZoomBoxHandler(pw, &UFileChooser::ZoomDialog);
    d->shortcuts[0] = {ChooserCommand::GoUp, u16(kKeyUp), u16(kShortcutKeyCode | kModHotKey)};
    // The window is handed a pointer to the array, which is why the shortcuts are kept in the
    // dialog record and not in a local.
    d->window.keyShortcuts = d->shortcuts;
    d->window.shortcutCount = 1;
    // No row chosen; 0 would name the first row.
    d->chosenRow = -1;
}

SFileDialog* NewWindowRecord(const SRect* content, const SPString* title) {
    SWindow* w = UView::NewWindow(sizeof(SFileDialog), content, kOpenStyle, 0, title);
    return reinterpret_cast<SFileDialog*>(w);
}

// Cleanup for a dialog whose opening fails. UFileChooser::Dispose would not do, since it merely
// clears the handle while the magic is unset.
void DisposeHalfBuilt(SFileDialog* d) {
    SWindow* w = &d->window;
    UView::DisposeWindow(&w);
}

// Common path of the four open and choose dialogs. The kind must be one listed in kKinds, because
// the texts are taken from the matching entry without a fallback.
SFileDialog* OpenKind(u32 kind, FileDoneProc done, void* context, u32 command, u32 openFlags, const SPString* prompt) {
    const SKindText* k = nullptr;
    for (const SKindText& t : kKinds)
        if (t.kind == kind) k = &t;
    SFileDialog* d = UFileChooser::NewDialog(&k->title, &k->confirm, prompt ? prompt : &k->prompt);
    // NewDialog has dismissed its own guard by now, so this one covers the remaining steps, such
    // as listing the first folder.
    UMemory::Guard dispose([&d] { DisposeHalfBuilt(d); });
    d->done = done;
    d->doneContext = context;
    d->command = command;
    d->kind = kind;
    d->openFlags = openFlags;
    UFileChooser::ShowLastFolder(d);
    UWindow::ShowHide(d->window.platformWindow, kWindowShowRaised);
    // Set last: until here CheckDialog and Alive reject the dialog, so no message can confirm one
    // that is half set up.
    d->magic = kFileDialogMagic;
    dispose.Dismiss();
    return d;
}

// Save: creates the file in the current folder. A confirmed replace makes the new file beside the
// old one before the old one goes into the trash, so no failure (a full disk, a trash that will
// not take it) leaves the old file anywhere but where it was.
void SaveFile(SFileDialog* d, u32 modifiers) {
    SPString name{};
    if (d->currentFolder) name.len = u8(ReadText(d->nameField, name.text, 255));
    // While the volumes are listed there is no folder to save in. A pending confirmation is
    // dropped too, so it can't apply to a later attempt.
    if (!d->currentFolder || name.len == 0) {
        ForgetReplace(d);
        return USound::Beep();
    }
    // Replace holds for one attempt, and only for the name and folder the alert quoted.
    const bool replace = d->replaceConfirmed && UString::Equal(&name, &d->replaceName) && d->replaceFolder &&
                         UFileSys::IsSameItem(d->replaceFolder, d->currentFolder);
    // Cleared before anything below can fail: if creating the file raises an error, the next Save
    // has to ask again.
    ForgetReplace(d);
    SetLastFolder(d->currentFolder);
    // The type is read back from the label in which SaveDialog placed the caller's type name, at
    // most 63 bytes.
    SPString type{};
    if (d->typeLabel) type.len = u8(UText::CutToCharBoundary(type.text, UView::GetText(d->typeLabel, type.text, 63)));
    // A file from an earlier save that GetResult never collected is released before the field is
    // reused.
    UFileSys::DisposeRef(&d->createdFile);
    bool inPlace = false;
    if (replace) {
        // The file may have gone since the alert was shown; null then leads to a plain CreateFile.
        if (SFileRef* old = UFileSys::OpenItem(d->currentFolder, nullptr, 0, &name, kOpenMissingGivesNull)) {
            FileRefOwner owner = Own(old);
            // A folder of that name is not replaced: CreateFile reports it below. A link goes into
            // the trash itself; nothing of it is lost when the new file cannot be made.
            const u32 kind = UFileSys::GetKind(old);
            // Only an exact kItemFile is replaced in place. A link carries another kind value and
            // is moved to the trash first, while a folder is left alone and its name stays taken.
            inPlace = kind == kItemFile;
            if (!inPlace && !(kind & kItemFolder)) UFileSys::MoveToTrash(old);
        }
    }
    const u32 flags = d->openFlags | (replace ? kCreateReplace : 0);
    try {
        d->createdFile = inPlace ? UFileSys::CreateInPlaceOf(d->currentFolder, &name, d->openFlags)
                                 : UFileSys::CreateFile(d->currentFolder, nullptr, 0, &name, flags, &type);
    } catch (const SError& e) {
        // After a confirmed replace a taken name is a real error, for instance a folder of that
        // name, and goes to the caller; asking again would loop.
        if (e.code != kNameTaken || replace) throw;
        DisposeReplaceAlert(d);
        // Name and folder are kept with the question because the user can edit the name or change
        // folder before answering; SaveFile compares both when the answer comes.
        d->replaceName = name;
        d->replaceFolder = CopyFolder(d->currentFolder);
        u8 text[kMessageMaxText];
        SMessageDesc desc{};
        desc.flags = MessageFlag::NoDefaultKeys;
        desc.icon = 3;
        desc.beep = 1;
        desc.title = &kReplace;
        desc.labels[0] = &kReplace;
        desc.labels[1] = &kCancel;
        desc.commands[0] = ChooserCommand::Replace;
        desc.commands[1] = ChooserCommand::KeepExisting;
        // Escape is bound to the Cancel button, so it answers KeepExisting.
        desc.keys[1] = {u16(kKeyEscape), kShortcutKeyCode};
        desc.messageText = text;
        desc.messageLength = UFileChooser::FormatReplaceQuestion(&name, text, sizeof text);
        // No result is sent yet and the dialog stays open. The answer comes through
        // ReplaceAlertDone to HandleSaveMessage, which calls SaveFile a second time for Replace.
        d->replaceAlert = UMessageWindow::New(&UFileChooser::ReplaceAlertDone, d, &desc);
        return;
    }
    SendDone(d, 1, modifiers);
}

void OpenInfoFor(SFileDialog* d, u32 row) {
    // A dialog has at most one info window, so the previous one goes first, even if the new row
    // turns out to have no item.
    DisposeInfoWindow(d);
    SFileListItem* item = RowItem(d, row);
    if (!item) return;
    SFileRef* ref = item->value ? UFileSys::OpenItem(reinterpret_cast<SFileRef*>(item->value), nullptr, 0, nullptr, 1)
                                : UFileSys::OpenItem(d->currentFolder, nullptr, 0, item->name, 1);
    FileRefOwner owner = Own(ref);
    SFileInfoWindow* info = UFileChooser::NewInfoWindow();
    UMemory::Guard dispose([&info] {
        SWindow* w = &info->window;
        UView::DisposeWindow(&w);
    });
    UFileChooser::ShowInfoWindow(info, ref);
    UWindow::ShowHide(info->window.platformWindow, kWindowShowRaised);
    dispose.Dismiss();
    // Linked both ways after the last step that can fail, so an error above leaves the dialog
    // without a pointer to a disposed window.
    info->dialog = d;
    d->infoWindow = info;
}

void OpenCreateFolder(SFileDialog* d) {
    DisposeCreateFolder(d);
    // A folder can't be made in the list of volumes.
    if (!d->currentFolder) return USound::Beep();
    SCreateFolderWindow* p = UFileChooser::CreateFolderDialog();
    p->dialog = d;
    d->createFolderWindow = p;
}

void CreateFolder(SFileDialog* d) {
    SPString name{};
    if (d->createFolderWindow) name.len = u8(ReadText(d->createFolderWindow->nameField, name.text, 255));
    if (name.len == 0 || !d->currentFolder) return USound::Beep();
    // The name was copied out above, since the field is disposed with its window. An empty name
    // returns earlier and leaves the prompt open for another try.
    DisposeCreateFolder(d);
    // The dialog moves into the new folder, so a following Save puts the file there. ShowFolder
    // takes over the returned reference.
    UFileChooser::ShowFolder(d, UFileSys::CreateFolder(d->currentFolder, nullptr, 0, &name, kNewFolderFlags));
}

// The messages both kinds take alike; false for the others.
bool HandleCommon(SFileDialog* d, SViewMessage* m) {
    switch (m->command) {
    case ChooserCommand::PathPopup:
        // Item 0 is the place already shown.
        if (m->word5 == 0) return true;
        // The last item is Volumes, the ones between are parents. For "/usr/lib" the menu holds
        // lib, usr, /, Volumes, so the count is 4: word 5 of 3 shows the volumes, 1 goes to usr
        // and 2 to the root.
        if (m->word5 + 1 >= UMenu::GetItemCount(MenuOf(d->pathPopup))) UFileChooser::ShowVolumes(d);
        else UFileChooser::GoUp(d, m->word5);
        return true;
    case ChooserCommand::GoUp: UFileChooser::GoUp(d, 0); return true;
    case ChooserCommand::Cancel: SendDone(d, 2, m->modifiers); return true;
    case ChooserCommand::GetInfo: OpenInfoFor(d, m->word5); return true;
    case ChooserCommand::CloseInfo: DisposeInfoWindow(d); return true;
    default: return false;
    }
}

// Appends at most what fits and returns the new end. With capacity 10 and 8 bytes used, a 5-byte
// text adds at most 2 bytes, fewer if a character would be split. No terminating zero is written.
u32 Put(u8* out, u32 at, u32 capacity, const u8* text, u32 length) {
    if (at >= capacity) return at;
    if (length > capacity - at) length = UText::CutToCharBoundary(text, capacity - at);
    std::memcpy(out + at, text, length);
    return at + length;
}
u32 PutC(u8* out, u32 at, u32 capacity, const char* text) {
    return Put(out, at, capacity, reinterpret_cast<const u8*>(text), u32(std::strlen(text)));
}

void SetLabel(SView* label, const u8* text, u32 length) { UView::SetText(label, text, length); }

// Runs whenever the info window goes. The dialog's pointer is cleared only if it still names this
// window, so a newer one would not be forgotten by mistake.
void InfoWillDispose(void* refcon) {
    auto* info = static_cast<SFileInfoWindow*>(refcon);
    if (info->dialog && info->dialog->infoWindow == info) info->dialog->infoWindow = nullptr;
    info->dialog = nullptr;
}

// Counterpart of InfoWillDispose for the new-folder prompt; it keeps the dialog from holding a
// pointer to a window that is gone.
void CreateFolderWillDispose(void* refcon) {
    auto* p = static_cast<SCreateFolderWindow*>(refcon);
    if (p->dialog && p->dialog->createFolderWindow == p) p->dialog->createFolderWindow = nullptr;
    p->dialog = nullptr;
}

}  // namespace

namespace UFileChooser {

// Raises InvalidObject for null, for a dialog still being opened and for one being disposed, as
// both magics must match. Functions needed during opening use Building instead.
SFileDialog* CheckDialog(const void* dialog) {
    auto* d = static_cast<SFileDialog*>(const_cast<void*>(dialog));
    if (!d || d->magic != kFileDialogMagic || d->window.magic != kViewMagic)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return d;
}

u32 FormatReplaceQuestion(const SPString* name, u8* out, u32 capacity) {
    u32 at = PutC(out, 0, capacity, "A file named \"");
    // A 60-byte name contributes its first 40 bytes or slightly fewer; a null name leaves the
    // quotes empty.
    if (name) at = Put(out, at, capacity, name->text, UText::CutToCharBoundary(name->text, name->len < kReplaceNameCut ? name->len : kReplaceNameCut));
    return PutC(out, at, capacity, "\" already exists.  Replace the existing file with this one?");
}

u32 FormatInfoSize(u64 size, u8* out, u32 capacity) {
    // The same scratch buffer serves the short size and then the exact number in parentheses; Put
    // has copied the first before the second overwrites it.
    u8 part[64];
    u32 at = Put(out, 0, capacity, part, UText::FormatByteSize(size, part, sizeof part));
    at = PutC(out, at, capacity, " (");
    at = Put(out, at, capacity, part, UText::FormatUnsigned64(size, part, sizeof part, 0xa00));
    return PutC(out, at, capacity, ")");
}

u32 DefaultNameSelection(const SPString* name) {
    if (!name) return 0;
    for (u32 i = name->len; i > 0; --i)
        if (name->text[i - 1] == '.') return name->len - (i - 1) < 6 ? i - 1 : name->len;
    return name->len;
}

// ---- building

SFileDialog* NewDialog(const SPString* title, const SPString* confirmLabel, const SPString* prompt) {
    const SRect content = {0, 0, 370, 380};
    SFileDialog* d = NewWindowRecord(&content, title);
    UMemory::Guard dispose([&d] { DisposeHalfBuilt(d); });
    SPlatformWindow* pw = d->window.platformWindow;
    UWindow::SetSizeLimits(pw, 300, 200, 32767, 32767);
    UWindow::SetMessageHandler(pw, &HandleOpenMessage, d);
    InstallDialogHandlers(d);
    // The default command differs from the Confirm button: it opens the selected row, so a
    // selected folder is entered, whereas Confirm takes the selection as the answer.
    d->root = NewRoot(&d->window, &content, ChooserCommand::OpenDefault, ChooserCommand::Cancel);
    SView* root = &d->root->header;
    const SRect promptRect = {10, 7, 370, 23}, popupRect = {10, 30, 290, 50}, listRect = {10, 60, 360, 338};
    UView::NewLabel(root, &promptRect, 0x104, prompt, 0);
    d->pathPopup = UView::NewPopupMenuButton(root, &popupRect, 0x100, ChooserCommand::PathPopup, kMenuChoice);
    d->list = NewFileListView(root, &listRect, 0x10c, ChooserCommand::List);
    UView::ShowListFindField(ListView(d));
    const SRect confirmRect = {254, 347, 340, 373}, cancelRect = {150, 350, 230, 370};
    UView::NewButton(root, &confirmRect, 0x50f, ChooserCommand::Confirm, confirmLabel, 0);
    UView::NewButton(root, &cancelRect, 0x10f, ChooserCommand::Cancel, &kCancel, 0);
    UContainerView::SetFocusChild(d->root, ListView(d));
    dispose.Dismiss();
    return d;
}

// Like NewDialog it returns the window hidden and without its magic, which SaveFileAs sets.
SFileDialog* SaveDialog(const SPString* typeName, const SPString* prompt) {
    const SRect content = {0, 0, 370, 400};
    SFileDialog* d = NewWindowRecord(&content, &kSaveTitle);
    UMemory::Guard dispose([&d] { DisposeHalfBuilt(d); });
    SPlatformWindow* pw = d->window.platformWindow;
    UWindow::SetSizeLimits(pw, 370, 300, 32767, 32767);
    UWindow::SetMessageHandler(pw, &HandleSaveMessage, d);
    UWindow::SetMouseHandler(pw, &HandleSaveMouse);
    InstallDialogHandlers(d);
    d->kind = kChooserSaveFile;
    // Here the default command is the same as the Save button, as the answer is the typed name and
    // not a row.
    d->root = NewRoot(&d->window, &content, ChooserCommand::Confirm, ChooserCommand::Cancel);
    SView* root = &d->root->header;
    const SRect promptRect = {10, 7, 410, 23}, popupRect = {10, 30, 290, 50}, listRect = {10, 60, 360, 300};
    UView::NewLabel(root, &promptRect, 0x100, prompt ? prompt : &kSavePrompt, 0);
    d->pathPopup = UView::NewPopupMenuButton(root, &popupRect, 0x100, ChooserCommand::PathPopup, kMenuChoice);
    d->list = NewFileListView(root, &listRect, 0x10c, ChooserCommand::List);
    d->list->noChoose = 1;
    UView::ShowListFindField(ListView(d));
    const SRect nameLabel = {10, 314, 80, 330}, nameRect = {80, 310, 360, 336};
    UView::NewStaticLabel(root, &nameLabel, 0x10a, &kNameLabel, 0);
    d->nameField = UView::NewTextEditView(root, &nameRect, 0x10e, 0, 0, 0);
    const SRect typeLabel = {10, 340, 80, 356}, typeRect = {80, 340, 420, 356};
    UView::NewStaticLabel(root, &typeLabel, 0x10a, &kTypeLabel, 0);
    const SPString empty{};
    // More than decoration: SaveFile reads this label back to get the type of the file it creates.
    d->typeLabel = UView::NewLabel(root, &typeRect, 0x10e, typeName ? typeName : &empty, 0);
    // "New Folder..." with the buttons' padding is wider than the classic 110 px in the built-in font.
    const SRect saveRect = {260, 366, 346, 392}, cancelRect = {166, 369, 246, 389}, folderRect = {10, 369, 150, 389};
    UView::NewButton(root, &saveRect, 0x50f, ChooserCommand::Confirm, &kSave, 0);
    UView::NewButton(root, &cancelRect, 0x10f, ChooserCommand::Cancel, &kCancel, 0);
    UView::NewButton(root, &folderRect, 0x10a, ChooserCommand::NewFolder, &kNewFolderLabel, 0);
    UContainerView::SetFocusChild(d->root, d->nameField);
    dispose.Dismiss();
    return d;
}

SFileDialog* OpenFile(FileDoneProc done, void* context, u32 command, u32 openFlags, const SPString* prompt) {
    return OpenKind(kChooserOpenFile, done, context, command, openFlags, prompt);
}
SFileDialog* ChooseFile(FileDoneProc done, void* context, u32 command, u32 openFlags, const SPString* prompt) {
    return OpenKind(kChooserChooseFile, done, context, command, openFlags, prompt);
}
SFileDialog* ChooseFolder(FileDoneProc done, void* context, u32 command, u32 openFlags, const SPString* prompt) {
    return OpenKind(kChooserChooseFolder, done, context, command, openFlags, prompt);
}
SFileDialog* ChooseItem(FileDoneProc done, void* context, u32 command, u32 openFlags, const SPString* prompt) {
    return OpenKind(kChooserChooseItem, done, context, command, openFlags, prompt);
}

SFileDialog* SaveFileAs(FileDoneProc done, void* context, u32 command, const SPString* typeName,
                        const SPString* defaultName, const SPString* prompt, u32, u32 openFlags) {
    SFileDialog* d = SaveDialog(typeName, prompt);
    UMemory::Guard dispose([&d] { DisposeHalfBuilt(d); });
    if (defaultName) {
        SEditText* e = UTextEditView::EditOf(d->nameField);
        UEditText::SetText(e, defaultName->text, defaultName->len);
        // The base name is selected, so typing replaces it and keeps a short extension such as
        // ".txt".
        UEditText::SetSelection(e, 0, DefaultNameSelection(defaultName));
    }
    d->done = done;
    d->doneContext = context;
    d->command = command;
    d->openFlags = openFlags;
    ShowLastFolder(d);
    UWindow::ShowHide(d->window.platformWindow, kWindowShowRaised);
    d->magic = kFileDialogMagic;
    dispose.Dismiss();
    return d;
}

SFileInfoWindow* NewInfoWindow() {
    const SRect content = {0, 0, 320, 270};
    SWindow* w = UView::NewWindow(sizeof(SFileInfoWindow), &content, kInfoStyle, 0, nullptr);
    UMemory::Guard dispose([&w] { UView::DisposeWindow(&w); });
    auto* info = reinterpret_cast<SFileInfoWindow*>(w);
    UWindow::SetMessageHandler(w->platformWindow, &HandleInfoMessage, info);
    UWindow::SetWillDisposeHandler(w->platformWindow, &InfoWillDispose);
    // Default, cancel and close all send CloseInfo. HandleInfoMessage passes it to the dialog,
    // which disposes the window.
    SContainerView* c = NewRoot(w, &content, ChooserCommand::CloseInfo, ChooserCommand::CloseInfo);
    SView* root = &c->header;
    const SPString empty{};
    const SRect icon = {10, 10, 42, 42}, name = {50, 20, 320, 36};
    info->iconView = UView::NewStandardIconView(root, &icon, 0x100, 0);
    info->nameLabel = UView::NewLabel(root, &name, 0x100, &empty, 0);
    // One line of the window: a fixed caption, and the place in the info record that receives the
    // value label filled later by ShowInfoWindow.
    struct Row {
        SRect label;
        const SPString* text;
        SRect value;
        SView** field;
    };
    // The labels are wider than the classic 70 px so "Modified:" and "Location:" show whole in the
    // built-in font; the values start after them and still fit a full date and time.
    const Row rows[] = {
        {{10, 50, 96, 66}, &kTypeLabel, {100, 50, 318, 66}, &info->typeLabel},
        {{10, 70, 96, 86}, &kSizeLabel, {100, 70, 318, 86}, &info->sizeLabel},
        {{10, 90, 96, 106}, &kCreatedLabel, {100, 90, 318, 106}, &info->createdLabel},
        {{10, 110, 96, 126}, &kModifiedLabel, {100, 110, 318, 126}, &info->modifiedLabel},
    };
    for (const Row& r : rows) {
        UView::NewStaticLabel(root, &r.label, 0x100, r.text, 0);
        *r.field = UView::NewLabel(root, &r.value, 0x100, &empty, 0);
    }
    const SRect locLabel = {10, 132, 96, 148}, locRect = {100, 130, 310, 150};
    UView::NewStaticLabel(root, &locLabel, 0x100, &kLocationLabel, 0);
    info->locationPopup = UView::NewPopupMenuButton(root, &locRect, 0x100, 0, kMenuCommands);
    const SRect commentsLabel = {10, 160, 100, 176}, commentsRect = {10, 180, 310, 260};
    UView::NewStaticLabel(root, &commentsLabel, 0x100, &kCommentsLabel, 0);
    info->commentsField = UView::NewTextEditView(root, &commentsRect, 0x100, 0, 0x402, 0);
    UEditText::SetEditable(UTextEditView::EditOf(info->commentsField), false);
    dispose.Dismiss();
    return info;
}

void ShowInfoWindow(SFileInfoWindow* info, SFileRef* item) {
    if (!info || !item) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SPString name{}, type{}, comment{};
    SFileInfo fi{};
    // GetInfo writes its texts through these pointers, so the three strings must stay in scope for
    // as long as fi is used.
    fi.name = &name;
    fi.typeName = &type;
    fi.comment = &comment;
    UFileSys::GetInfo(item, &fi);
    SPlatformWindow* pw = info->window.platformWindow;
    // The link bit is tested first, so an item carrying both the link and the folder bit is titled
    // Alias Info.
    UWindow::SetTitle(pw, (fi.kind & kItemLink) ? &kAliasInfo : (fi.kind & kItemFolder) ? &kFolderInfo : &kFileInfo);
    SetPicture(info->iconView, UFileType::GetCategory(type.text, type.len));
    SetViewText(info->nameLabel, &name);
    SetViewText(info->typeLabel, &type);
    u8 text[128];
    SetLabel(info->sizeLabel, text, FormatInfoSize(fi.size, text, 64));
    SetLabel(info->createdLabel, text, UTime::FormatTime(fi.statusChanged, text, sizeof text, 0x3020));
    SetLabel(info->modifiedLabel, text, UTime::FormatTime(fi.modified, text, sizeof text, 0x3020));
    FillLocationPopup(info, item);
    UEditText::SetText(UTextEditView::EditOf(info->commentsField), comment.text, comment.len);
}

void FillLocationPopup(SFileInfoWindow* info, SFileRef* item) {
    UMenu::RemoveAllItems(MenuOf(info->locationPopup));
    SFileRef* folder = ParentOf(item);
    // An item with no parent, such as the root, leaves the menu empty.
    if (!folder) return;
    u8 name[256];
    bool first = true;
    while (folder) {
        // The reference stays alive to the end of the round, because ParentOf below still reads it
        // after the name has been added.
        FileRefOwner owner = Own(folder);
        const u32 n = UFileSys::GetName(folder, name, 255);
        UMenu::AppendItemText(MenuOf(info->locationPopup), 0, name, n, 0, 0, 0);
        // The popup shows the nearest folder. For "/usr/lib/x" it reads lib, and the menu lists
        // lib, usr and the root.
        if (first) UView::SetText(info->locationPopup, name, n);
        first = false;
        folder = ParentOf(folder);
    }
    UMenu::SetSelection(MenuOf(info->locationPopup), 0);
}

// Builds and shows the prompt but knows no dialog; OpenCreateFolder links the two afterwards, and
// until then HandleCreateFolderMessage ignores its messages.
SCreateFolderWindow* CreateFolderDialog() {
    const SRect content = {0, 0, 270, 102};
    SWindow* w = UView::NewWindow(sizeof(SCreateFolderWindow), &content, kInfoStyle, 0, &kCreateTitle);
    UMemory::Guard dispose([&w] { UView::DisposeWindow(&w); });
    auto* p = reinterpret_cast<SCreateFolderWindow*>(w);
    UWindow::SetMessageHandler(w->platformWindow, &HandleCreateFolderMessage, p);
    UWindow::SetWillDisposeHandler(w->platformWindow, &CreateFolderWillDispose);
    SContainerView* c = NewRoot(w, &content, ChooserCommand::CreateFolder, ChooserCommand::CloseCreateFolder);
    SView* root = &c->header;
    const SRect label = {10, 7, 260, 23}, field = {10, 30, 260, 56}, create = {174, 66, 260, 92},
                cancel = {70, 69, 150, 89};
    UView::NewStaticLabel(root, &label, 0x100, &kCreatePrompt, 0);
    p->nameField = UView::NewTextEditView(root, &field, 0x100, 0, 0, 0);
    UView::NewButton(root, &create, 0x500, ChooserCommand::CreateFolder, &kCreate, 0);
    UView::NewButton(root, &cancel, 0x100, ChooserCommand::CloseCreateFolder, &kCancel, 0);
    UContainerView::SetFocusChild(c, p->nameField);
    UWindow::ShowHide(w->platformWindow, kWindowShowRaised);
    dispose.Dismiss();
    return p;
}

// ---- folders

void ShowFolder(SFileDialog* dialog, SFileRef* folder) {
    // Ownership is taken before any check, so the caller must not dispose the folder even if this
    // function raises an error.
    FileRefOwner owner = Own(folder);
    SFileDialog* d = Building(dialog);
    if (!folder) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u32 size = 0;
    // Listed first: a folder that cannot be read leaves the dialog as it was.
    UMemory::Owned<u8> listing(static_cast<u8*>(UFileSys::ListFolder(folder, 0, &size)));
    SView* list = ListView(d);
    ClearListItems(list);
    UView::HideListFindField(list);
    // The listing starts with 8 bytes whose second u32 is the record count; the records follow. An
    // absent or shorter listing counts as empty.
    const u32 count = listing && size >= 8 ? reinterpret_cast<const u32*>(listing.get())[1] : 0;
    // The count must fit the bytes received, or the loop would read past the block. With a size of
    // exactly 8, any count above 0 is refused.
    if (count > (size - 8) / sizeof(SFileInfo)) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    const auto* records = reinterpret_cast<const SFileInfo*>(listing.get() + 8);
    for (u32 i = 0; i < count; ++i) {
        const SFileInfo& f = records[i];
        const u16 category = UFileType::GetCategory(f.typeName->text, f.typeName->len);
        AddListItem(list, category, f.kind, f.name, 0);
    }
    RebuildListRows(list);
    FillPathPopup(d, folder);
    // Swapped after the steps that can fail, so currentFolder never refers to a disposed folder.
    // The release hands the new reference to the dialog.
    UFileSys::DisposeRef(&d->currentFolder);
    d->currentFolder = owner.release();
    // Row numbers of the previous list mean nothing in the new one.
    d->chosenRow = -1;
}

void ShowVolumes(SFileDialog* dialog) {
    SFileDialog* d = Building(dialog);
    u32 size = 0;
    UMemory::Owned<u8> listing(static_cast<u8*>(UFileSys::ListVolumes(0, &size)));
    SView* list = ListView(d);
    ClearListItems(list);
    UView::HideListFindField(list);
    const u32 count = listing && size >= 8 ? reinterpret_cast<const u32*>(listing.get())[1] : 0;
    if (count > (size - 8) / sizeof(SVolumeInfo)) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    const auto* records = reinterpret_cast<const SVolumeInfo*>(listing.get() + 8);
    for (u32 i = 0; i < count; ++i)
        AddListItem(list, u16(records[i].category), records[i].itemKind, records[i].name, uptr(records[i].ref));
    // Null from here on marks the volume list: saving and creating a folder beep, and GoUp does
    // nothing.
    UFileSys::DisposeRef(&d->currentFolder);
    d->chosenRow = -1;
    RebuildListRows(list);
    UMenu::RemoveAllItems(MenuOf(d->pathPopup));
    UMenu::AppendItem(MenuOf(d->pathPopup), 0, &kVolumes, 0, 0, 0);
    UMenu::SetSelection(MenuOf(d->pathPopup), 0);
    SetViewText(d->pathPopup, &kVolumes);
}

// The order is fixed by HandleCommon and GoUp: the folder itself at 0, each parent at the number
// of levels it lies above, Volumes last.
void FillPathPopup(SFileDialog* dialog, SFileRef* folder) {
    SFileDialog* d = Building(dialog);
    UMenu::RemoveAllItems(MenuOf(d->pathPopup));
    u8 name[256];
    u32 n = UFileSys::GetName(folder, name, 255);
    UMenu::AppendItemText(MenuOf(d->pathPopup), 0, name, n, 0, 0, 0);
    UView::SetText(d->pathPopup, name, n);
    SFileRef* parent = ParentOf(folder);
    while (parent) {
        FileRefOwner owner = Own(parent);
        n = UFileSys::GetName(parent, name, 255);
        UMenu::AppendItemText(MenuOf(d->pathPopup), 0, name, n, 0, 0, 0);
        parent = ParentOf(parent);
    }
    UMenu::AppendItem(MenuOf(d->pathPopup), 0, &kVolumes, 0, 0, 0);
    UMenu::SetSelection(MenuOf(d->pathPopup), 0);
}

void GoUp(SFileDialog* dialog, u32 levels) {
    SFileDialog* d = Building(dialog);
    if (!d->currentFolder) return;
    SFileRef* p = ParentOf(d->currentFolder);
    // The first parent is taken before the loop, so 0 and 1 both go up one level. With 3 the loop
    // runs twice, three steps in all.
    for (u32 i = 1; p && i < levels; ++i) {
        FileRefOwner owner = Own(p);
        p = ParentOf(p);
    }
    // Climbing past the root ends at the volumes.
    if (!p) return ShowVolumes(d);
    ShowFolder(d, p);
}

// The remembered folder, else the home folder, else "/", else the volumes: a folder that has gone
// or cannot be read never leaves the new dialog empty.
void ShowLastFolder(SFileDialog* dialog) {
    SFileDialog* d = Building(dialog);
    // Tries one starting folder and tells whether it was shown. An error while opening or listing
    // is swallowed and, like a null folder, returns false so that the next choice is tried.
    auto attempt = [d](auto open) {
        bool shown = false;
        UError::RunCaught(
            [&] {
                if (SFileRef* folder = open()) {
                    ShowFolder(d, folder);
                    shown = true;
                }
            },
            UError::kSwallowErrors);
        return shown;
    };
    if (gLastChooserFolder && attempt([] { return CopyFolder(gLastChooserFolder); })) return;
    if (gLastChooserFolder && attempt([] {
            u8 home[1024];
            const u32 n = UFileSys::GetHomeFolder(home, sizeof home);
            if (n == 0) return static_cast<SFileRef*>(nullptr);
            FileRefOwner ref = Own(CopyFolder(RootFolder()));
            UFileSys::SetPath(ref.get(), home, n);
            return CopyFolder(ref.get());
        }))
        return;
    if (attempt([] { return CopyFolder(RootFolder()); })) return;
    // Called outside the attempts, so an error here reaches the opener, whose guard disposes the
    // dialog.
    ShowVolumes(d);
}

void RememberFolder(SFileDialog* dialog) {
    SFileDialog* d = CheckDialog(dialog);
    // While the volumes are listed, the folder remembered before is kept.
    if (d->currentFolder) SetLastFolder(d->currentFolder);
}

void ShowDroppedItem(SFileDialog* dialog, SFileRef* item) {
    SFileDialog* d = CheckDialog(dialog);
    try {
        ShowFolder(d, UFileSys::OpenFolder(item, nullptr, 0, nullptr, 0));
    } catch (const SError& e) {
        // Any item is first tried as a folder. This one error means it is something else, so its
        // enclosing folder is shown with the item selected; other errors go on to the caller.
        if (e.code != kNoFolderError) throw;
        SPString name{};
        name.len = u8(UFileSys::GetName(item, name.text, 255));
        SFileRef* parent = ParentOf(item);
        // With no folder to show instead, the original error is raised again.
        if (!parent) throw;
        ShowFolder(d, parent);
        SelectListItemByName(ListView(d), &name);
    }
}

// ---- rows and confirmation

void OpenRow(SFileDialog* dialog, u32 code, u32 row, u32 modifiers) {
    SFileDialog* d = CheckDialog(dialog);
    // The list reports a changed find text under the same command; no row is opened then, the rows
    // are just rebuilt.
    if (code == kMessageFindChanged) return RebuildListRows(ListView(d));
    SFileListItem* item = RowItem(d, row);
    if (!item) return;
    // Volumes and folders are entered and the dialog stays open; a file goes on to ConfirmOpen.
    if (item->value || IsFolderLike(item)) return ShowRowFolder(d, item);
    // A folder dialog takes no file: it would close confirmed with nothing to give.
    if (d->kind == kChooserChooseFolder) return USound::Beep();
    d->chosenRow = i32(row);
    ConfirmOpen(d, modifiers);
}

void ConfirmOpen(SFileDialog* dialog, u32 modifiers) {
    SFileDialog* d = CheckDialog(dialog);
    // A row set by OpenRow or the Choose command takes precedence; the Confirm button arrives
    // without one and uses the first selected row.
    if (d->chosenRow < 0) {
        const u32 first = UListModel::GetFirstSelectedRow(ListModel(d));
        if (first != kNoRow) d->chosenRow = i32(first);
    }
    if (d->chosenRow < 0) {
        // A file chooser with no file chosen has nothing to give: Open and Return do nothing.
        if (d->kind == kChooserChooseFile || d->kind == kChooserOpenFile || !d->currentFolder) return USound::Beep();
        // Nothing is selected in a folder or item chooser, so the folder being shown is the
        // answer. GetResult reads this mark.
        d->folderChosen = 1;
    } else if (d->kind == kChooserChooseFolder) {
        const SFileListItem* item = RowItem(d, u32(d->chosenRow));
        if (!item || !(item->value || IsFolderLike(item))) {
            // Reset so that the next Confirm looks at the selection again instead of this refused
            // row.
            d->chosenRow = -1;
            return USound::Beep();
        }
    }
    // Remembered on confirming, not on cancelling, so a cancelled dialog doesn't change where the
    // next one starts.
    if (d->currentFolder) SetLastFolder(d->currentFolder);
    SendDone(d, 1, modifiers);
}

void HandleOpenMessage(void* dialog, SViewMessage* message) {
    if (!message) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SFileDialog* d = CheckDialog(dialog);
    if (HandleCommon(d, message)) return;
    switch (message->command) {
    case ChooserCommand::List: OpenRow(d, message->code, message->word5, message->modifiers); break;
    case ChooserCommand::Confirm: ConfirmOpen(d, message->modifiers); break;
    case ChooserCommand::Choose:
        // Takes the row itself as the answer, even a folder, where the List command would enter
        // it.
        d->chosenRow = i32(message->word5);
        ConfirmOpen(d, 0);
        break;
    case ChooserCommand::OpenDefault: {
        const u32 row = UListModel::GetFirstSelectedRow(ListModel(d));
        // With a selection the default command acts like opening that row; without one it acts
        // like the Confirm button.
        if (row != kNoRow) OpenRow(d, message->code, row, message->modifiers);
        else ConfirmOpen(d, message->modifiers);
        break;
    }
    default: break;
    }
}

void HandleSaveMessage(void* dialog, SViewMessage* message) {
    if (!message) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SFileDialog* d = CheckDialog(dialog);
    if (HandleCommon(d, message)) return;
    switch (message->command) {
    case ChooserCommand::List: {
        if (message->code == kMessageFindChanged) return RebuildListRows(ListView(d));
        SFileListItem* item = RowItem(d, message->word5);
        if (!item) return;
        if (item->value || IsFolderLike(item)) return ShowRowFolder(d, item);
        // Opening a file row doesn't save: its name is put in the field, and Save then asks before
        // replacing it.
        SEditText* e = UTextEditView::EditOf(d->nameField);
        UEditText::SetText(e, item->name->text, item->name->len);
        // The end lies past any name, whose length is at most 255, so the whole text is selected
        // and typing replaces it.
        UEditText::SetSelection(e, 0, 65535);
        UContainerView::SetFocusChild(d->root, d->nameField);
        break;
    }
    case ChooserCommand::Confirm: SaveFile(d, message->modifiers); break;
    case ChooserCommand::NewFolder: OpenCreateFolder(d); break;
    case ChooserCommand::CreateFolder: CreateFolder(d); break;
    case ChooserCommand::CloseCreateFolder: DisposeCreateFolder(d); break;
    case ChooserCommand::Replace:
        DisposeReplaceAlert(d);
        // Permission for the one attempt that follows. If the field or folder no longer matches
        // what the alert quoted, SaveFile ignores it and treats this as a new save.
        d->replaceConfirmed = 1;
        SaveFile(d, message->modifiers);
        break;
    case ChooserCommand::KeepExisting:
        DisposeReplaceAlert(d);
        ForgetReplace(d);
        break;
    default: break;
    }
}

void HandleSaveMouse(void* dialog, const SInputEvent* event) {
    SFileDialog* d = Building(dialog);
    // A click in the dialog withdraws the question. The stored name and folder may remain, but
    // without replaceConfirmed they have no effect.
    if (event && event->kind == kEventMouseDown) DisposeReplaceAlert(d);
    UView::HandleWindowMouse(&d->window, event);
}

void HandleDrag(void* dialog, const SInputEvent* event) {
    SFileDialog* d = CheckDialog(dialog);
    if (!event) return;
    SPlatformWindow* pw = d->window.platformWindow;
    switch (event->kind) {
    // The window looks active only while the drag over it carries files.
    case kEventDragEnter: UWindow::ShowAsActive(pw, gDrag->hasFiles(nullptr) ? 1 : 0); break;
    case kEventDragLeave: UWindow::ShowAsActive(pw, 0); break;
    case kEventDrop: {
        SFileRef* item = gDrag->droppedFiles(nullptr);
        if (!item) return gDrag->refuse(nullptr);
        FileRefOwner owner = Own(item);
        ShowDroppedItem(d, item);
        // Accepted after the item has been shown; if that raises an error, this call isn't
        // reached. The reference to the item is disposed in both cases.
        gDrag->accept(nullptr);
        break;
    }
    default: break;
    }
}

// Null restores the platform's calls. Only the pointer is kept, so the table must outlive its use.
void SetDragOps(const SChooserDragOps* ops) { gDrag = ops ? ops : &kPlatformDrag; }

void ZoomDialog(void* dialog, const SInputEvent*) {
    SFileDialog* d = Building(dialog);
    UView::SetWindowSize(&d->window, 420, 700, 0x8000000, nullptr);
}

// Runs when the platform window is about to go, whichever way that starts, including a failed
// opening; therefore it must not require the magic.
void ReleaseDialog(void* dialog) {
    auto* d = static_cast<SFileDialog*>(dialog);
    // Cleared first, so a message sent while the other windows are being disposed is dropped by
    // Alive.
    d->magic = 0;
    UFileSys::DisposeRef(&d->currentFolder);
    DisposeInfoWindow(d);
    DisposeCreateFolder(d);
    // Still set if the receiver never called GetResult; the reference is released, while the file
    // itself is not deleted here.
    UFileSys::DisposeRef(&d->createdFile);
    DisposeReplaceAlert(d);
    ForgetReplace(d);
}

void HandleInfoMessage(void* info, SViewMessage* message) {
    auto* i = static_cast<SFileInfoWindow*>(info);
    SFileDialog* d = i ? i->dialog : nullptr;
    // Forwarding may dispose this info window, as CloseInfo does, so the dialog is read beforehand
    // and the window isn't touched afterwards.
    if (!Alive(d)) return;
    if (d->kind == kChooserSaveFile) HandleSaveMessage(d, message);
    else HandleOpenMessage(d, message);
}

void HandleCreateFolderMessage(void* prompt, SViewMessage* message) {
    auto* p = static_cast<SCreateFolderWindow*>(prompt);
    // The prompt is opened from the save handler alone, so its messages always go back there.
    if (p && Alive(p->dialog)) HandleSaveMessage(p->dialog, message);
}

void ReplaceAlertDone(void* dialog, SViewMessage* message) {
    auto* d = static_cast<SFileDialog*>(dialog);
    if (Alive(d)) HandleSaveMessage(d, message);
}

// ---- results and the handle

SFileRef* GetResult(SFileDialog* dialog, SPString* nameOut, u32* kindOut) {
    // Each confirmed choice can be collected once, since the state behind it is cleared as it is
    // read. The returned reference belongs to the caller.
    SFileDialog* d = CheckDialog(dialog);
    if (nameOut) nameOut->len = 0;
    if (kindOut) *kindOut = 0;
    if (d->kind == kChooserSaveFile) {
        if (!d->createdFile) return nullptr;
        if (nameOut) nameOut->len = u8(ReadText(d->nameField, nameOut->text, 255));
        if (kindOut) *kindOut = kItemFile;
        SFileRef* r = d->createdFile;
        // Ownership moves to the caller; otherwise ReleaseDialog would dispose the reference as
        // well.
        d->createdFile = nullptr;
        return r;
    }
    const u32 flags = d->openFlags & kResultFlagsMask;
    if (d->folderChosen) {
        d->folderChosen = 0;
        if (!d->currentFolder) return nullptr;
        // The popup's text is the name of the current folder, put there by FillPathPopup.
        if (nameOut) nameOut->len = u8(UText::CutToCharBoundary(nameOut->text, UView::GetText(d->pathPopup, nameOut->text, 255)));
        if (kindOut) *kindOut = kItemFolder;
        return UFileSys::OpenFolder(d->currentFolder, nullptr, 0, nullptr, flags);
    }
    const i32 row = d->chosenRow;
    d->chosenRow = -1;
    SFileListItem* item = row >= 0 ? RowItem(d, u32(row)) : nullptr;
    if (!item) return nullptr;
    const bool fileKinds = d->kind == kChooserOpenFile || d->kind == kChooserChooseFile;
    if (item->value) {
        // A file chooser gives no volume, and further down no folder, as its result.
        if (fileKinds) return nullptr;
        if (nameOut) UString::Copy(nameOut, item->name);
        if (kindOut) *kindOut = kItemFolder;
        return UFileSys::OpenFolder(reinterpret_cast<SFileRef*>(item->value), nullptr, 0, nullptr, flags);
    }
    // Volumes were handled above; any other row is opened by name inside the current folder.
    if (!d->currentFolder) return nullptr;
    if (IsFolderLike(item)) {
        if (fileKinds) return nullptr;
        if (nameOut) UString::Copy(nameOut, item->name);
        if (kindOut) *kindOut = item->kind;
        return UFileSys::OpenFolder(d->currentFolder, nullptr, 0, item->name, flags);
    }
    if (d->kind == kChooserChooseFolder) return nullptr;
    if (nameOut) UString::Copy(nameOut, item->name);
    if (kindOut) *kindOut = item->kind;
    return UFileSys::OpenFile(d->currentFolder, nullptr, 0, item->name, flags);
}

void Dispose(SFileDialog** ref) {
    if (!ref || !*ref) return;
    SFileDialog* d = *ref;
    *ref = nullptr;
    // As the handle is already cleared, a second call through it does nothing, and an object with
    // another magic is left alone.
    if (d->magic != kFileDialogMagic) return;
    d->magic = 0;
    SWindow* w = &d->window;
    // ReleaseDialog runs as part of this and frees the folder, the uncollected file and the
    // secondary windows.
    UView::DisposeWindow(&w);
}

bool BringToFront(SFileDialog* dialog) { return UWindow::BringToFront(CheckDialog(dialog)->window.platformWindow); }
void SetUserValue(SFileDialog* dialog, u32 value) { CheckDialog(dialog)->userValue = value; }
u32 GetUserValue(SFileDialog* dialog) { return CheckDialog(dialog)->userValue; }

SPlatformWindow* GetWindow(SFileDialog* dialog) {
    // Null gives null here, while the three functions above raise an error for it.
    if (!dialog) return nullptr;
    return CheckDialog(dialog)->window.platformWindow;
}

}  // namespace UFileChooser
