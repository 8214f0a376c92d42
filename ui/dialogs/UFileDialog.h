#pragma once
// The standard file dialogs: open a file, choose a file, a folder or any item, and save a file under
// a new name, with their Get Info window, the Create Folder prompt and the replace alert. They are
// modeless: an entry point shows the window and returns the dialog at once; confirming or
// cancelling hides the window and sends the Done callback a view message (word 0 the context,
// word 1 the dialog, word 3 the command, words 4 and 5 1 confirmed or 2 cancelled, word 6 the
// modifiers), or, without a Done callback, hands it to UAppHooks::ForwardCommand. The caller then
// takes the result (GetResult: one per confirmation) and disposes the dialog. Every dialog opens
// in the folder the last one finished in (gLastChooserFolder).
#include "core/Types.h"
#include "ui/dialogs/UFileChooser.h"
#include "ui/models/UKeyboard.h"
#include "ui/view/UViewWindow.h"

struct SFileRef;
struct SMenu;
struct SMessageWindow;
struct SContainerView;
struct SFileListView;
struct SFileInfoWindow;
struct SCreateFolderWindow;
struct SInputEvent;
struct SDrag;

constexpr u32 kFileDialogMagic = 0x3cfe7afe;

// Dialog kinds.
constexpr u32 kChooserOpenFile = 10000;
constexpr u32 kChooserChooseFile = 10001;
constexpr u32 kChooserChooseFolder = 10002;
constexpr u32 kChooserChooseItem = 10004;
constexpr u32 kChooserSaveFile = 10005;

// Commands inside the dialog windows.
namespace ChooserCommand {
constexpr u32 List = 1000;          // list message: word 4 the code (12 find text changed), word 5 the row
constexpr u32 PathPopup = 1001;     // word 5 the chosen item
constexpr u32 Confirm = 1002;
constexpr u32 Cancel = 1003;
constexpr u32 GoUp = 1004;          // HotKey-Up
constexpr u32 GetInfo = 1005;
constexpr u32 CloseInfo = 1006;
constexpr u32 Choose = 1007;
constexpr u32 OpenDefault = 1008;   // Return in an open-kind window
constexpr u32 NewFolder = 1009;
constexpr u32 CreateFolder = 1010;
constexpr u32 CloseCreateFolder = 1011;
constexpr u32 Replace = 1012;
constexpr u32 KeepExisting = 1013;
}  // namespace ChooserCommand

struct SFileDialog {
    SWindow window;
    u32 kind;
    u32 magic;                         // kFileDialogMagic while alive; set last
    SContainerView* root;
    SFileListView* list;
    SView* pathPopup;
    SView* nameField;                  // save window only
    SView* typeLabel;                  // save window only
    SFileInfoWindow* infoWindow;
    SCreateFolderWindow* createFolderWindow;
    SMessageWindow* replaceAlert;
    SFileRef* currentFolder;           // owned; null while the volumes are shown
    SFileRef* createdFile;             // owned until GetResult hands it over
    FileDoneProc done;
    void* doneContext;
    u32 userValue;
    u32 command;
    u32 openFlags;
    i32 chosenRow;
    u8 replaceConfirmed;
    u8 folderChosen;
    // Replace applies only to the name and folder the alert quoted.
    SPString replaceName;
    SFileRef* replaceFolder;           // owned
    SKeyShortcut shortcuts[1];
};

struct SFileInfoWindow {
    SWindow window;
    SView* iconView;
    SView* nameLabel;
    SView* typeLabel;
    SView* sizeLabel;
    SView* createdLabel;
    SView* modifiedLabel;
    SView* locationPopup;
    SView* commentsField;
    SFileDialog* dialog;
};

struct SCreateFolderWindow {
    SWindow window;
    SView* nameField;
    SFileDialog* dialog;
};

// The folder the next dialog shows first; owned, outlives every dialog.
extern SFileRef* gLastChooserFolder;

// Drag and drop as the dialog reaches it; tests put a fake in its place (null: the platform's).
struct SChooserDragOps {
    bool (*hasFiles)(SDrag* drag);
    SFileRef* (*droppedFiles)(SDrag* drag);
    void (*accept)(SDrag* drag);
    void (*refuse)(SDrag* drag);
};

namespace UFileChooser {
// Every operation that takes a dialog raises 0x10019 ("FC") for null or a dead one.
SFileDialog* OpenFile(FileDoneProc done, void* context, u32 command, u32 openFlags, const SPString* prompt);
SFileDialog* ChooseFile(FileDoneProc done, void* context, u32 command, u32 openFlags, const SPString* prompt);
SFileDialog* ChooseFolder(FileDoneProc done, void* context, u32 command, u32 openFlags, const SPString* prompt);
SFileDialog* ChooseItem(FileDoneProc done, void* context, u32 command, u32 openFlags, const SPString* prompt);
SFileDialog* SaveFileAs(FileDoneProc done, void* context, u32 command, const SPString* typeName,
                        const SPString* defaultName, const SPString* prompt, u32 unused, u32 openFlags);
// The chosen item, owned by the caller; null when nothing fits the kind or it was taken already.
SFileRef* GetResult(SFileDialog* dialog, SPString* nameOut, u32* kindOut);
void Dispose(SFileDialog** ref);
bool BringToFront(SFileDialog* dialog);
void SetUserValue(SFileDialog* dialog, u32 value);
u32 GetUserValue(SFileDialog* dialog);
// The dialog's window, not owned: null for null; hidden once the dialog is confirmed or cancelled.
SPlatformWindow* GetWindow(SFileDialog* dialog);
SFileDialog* CheckDialog(const void* dialog);

// The steps, open for tests.
SFileDialog* NewDialog(const SPString* title, const SPString* confirmLabel, const SPString* prompt);
SFileDialog* SaveDialog(const SPString* typeName, const SPString* prompt);
void HandleOpenMessage(void* dialog, SViewMessage* message);
void HandleSaveMessage(void* dialog, SViewMessage* message);
void HandleSaveMouse(void* dialog, const SInputEvent* event);
void HandleDrag(void* dialog, const SInputEvent* event);
void ZoomDialog(void* dialog, const SInputEvent* event);
void ReleaseDialog(void* dialog);
void ShowFolder(SFileDialog* dialog, SFileRef* folder);      // the reference passes to the dialog
void ShowVolumes(SFileDialog* dialog);
void GoUp(SFileDialog* dialog, u32 levels);                  // 0 and 1 both go up one
void ShowLastFolder(SFileDialog* dialog);
void RememberFolder(SFileDialog* dialog);
void ShowDroppedItem(SFileDialog* dialog, SFileRef* item);
void FillPathPopup(SFileDialog* dialog, SFileRef* folder);
void OpenRow(SFileDialog* dialog, u32 code, u32 row, u32 modifiers);
void ConfirmOpen(SFileDialog* dialog, u32 modifiers);
SFileInfoWindow* NewInfoWindow();
void ShowInfoWindow(SFileInfoWindow* info, SFileRef* item);
void FillLocationPopup(SFileInfoWindow* info, SFileRef* item);
void HandleInfoMessage(void* info, SViewMessage* message);
SCreateFolderWindow* CreateFolderDialog();
void HandleCreateFolderMessage(void* prompt, SViewMessage* message);
void ReplaceAlertDone(void* dialog, SViewMessage* message);
void SetDragOps(const SChooserDragOps* ops);

// Texts: the replace alert's message (the name cut to 40 bytes on a character) and Get Info's size
// ("1.5K (1,536)").
u32 FormatReplaceQuestion(const SPString* name, u8* out, u32 capacity);
u32 FormatInfoSize(u64 size, u8* out, u32 capacity);
// The part of a default name selected in the name field: its stem when the extension with its dot
// is under 6 bytes, else the whole name.
u32 DefaultNameSelection(const SPString* name);
}  // namespace UFileChooser
