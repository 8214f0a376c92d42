/*
 * Runs the dialogs that create a folder and delete items on a server, both opened from a files
 * window. Opening copies what the request will need into the dialog's own record, so the later
 * answer doesn't depend on the files window or its listing. OK finds the server again by id, sends
 * the request, asks again for the folder if it is cached, and closes the dialog. Each server holds
 * at most one dialog of each kind; its pointer is cleared by the dispose handler, and a teardown
 * step closes both. The delete dialog shows its items in a list of variable-sized rows built at
 * the end.
 */
#include "client/files/FileDialogs.h"

#include <cstddef>

#include "client/admin/FolderAccessWindow.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ClientListRows.h"
#include "client/core/Connections.h"
#include "client/files/FileListings.h"
#include "client/files/FileRequests.h"
#include "client/files/FilesWindow.h"
#include "core/UError.h"
#include "core/UFlatStrings.h"
#include "core/UMemory.h"
#include "core/URandom.h"
#include "core/UResource.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/UWindow.h"
#include "platform/net/UTransport.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UListView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("FDL");
using UString::Literal;

constexpr u32 kCreateFolderLayout = FourCC("crfl");
constexpr u32 kDeleteLayout = FourCC("delf");
constexpr u32 kNoteResource = FourCC("dlfl");
constexpr u32 kNameListRowHeight = 35;
constexpr u32 kNameListPaneFlags = 2;
constexpr u32 kNameListFlags = 0x600;   // no selection, a closing line

constexpr SPString kBase = Literal("base");
constexpr SPString kAlias = Literal("(alias)");
constexpr SPString kQuestion = Literal("Are you sure you want to delete these items from the server?");

// Each pair says which view of the layout goes into which member. The opening functions treat
// every one of them as required, here and in the table below, and throw if one is missing.
constexpr SViewBinding kCreateBindings[] = {
    {FourCC("name"), offsetof(SCreateFolderWindow, name)},
    {FourCC("prnt"), offsetof(SCreateFolderWindow, parentLabel)},
    {FourCC("svrn"), offsetof(SCreateFolderWindow, serverLabel)},
    {FourCC("facc"), offsetof(SCreateFolderWindow, access)},
    {FourCC("ownr"), offsetof(SCreateFolderWindow, owner)},
};
constexpr SViewBinding kDeleteBindings[] = {
    {FourCC("msg "), offsetof(SDeleteWindow, message)},
    {FourCC("fldn"), offsetof(SDeleteWindow, folderLabel)},
    {FourCC("svrn"), offsetof(SDeleteWindow, serverLabel)},
    {FourCC("list"), offsetof(SDeleteWindow, holder)},
};

SServerConn* ServerOf(SClientApp* app, u32 id) {
    // Asking for the Server kind is what makes the cast valid. Dialogs keep the id and not a
    // pointer, so a server that has gone is found missing and not followed.
    return reinterpret_cast<SServerConn*>(FindConnection(app, id, ConnectionKind::Server));
}

// The folder's last name, or "base" for the root.
void SetFolderName(SView* label, const u8* path, u32 length) {
    // One byte more than the 255 that may be written. A path from which no last name can be read
    // also shows "base".
    u8 name[256];
    const u32 n = length ? UFlatStrings::GetLastItem(path, length, name, 255, nullptr) : 0;
    if (n) UView::SetText(label, name, n);
    else UView::SetText(label, kBase.text, kBase.len);
}

void SetLabel(SView* label, const SPString* text) { UView::SetText(label, text->text, text->len); }

SPString FieldText(SView* field) {
    SPString s{};
    u32 length = 0;
    const u8* text = UEditText::GetTextPtr(UTextEditView::EditOf(field), &length, nullptr);
    // The length has to fit one byte, so a text of 300 bytes is cut to 255. For an empty field the
    // text pointer is not touched.
    s.len = u8(length < 255 ? length : 255);
    if (s.len) UMemory::Copy(s.text, text, s.len);
    return s;
}

// Asks again for a folder the cache holds, after the server changed it.
void RefreshCached(SServerConn* server, const u8* path, u32 length) {
    if (SServerListing* l = FindCachedListing(server, path, length)) RefreshFolderListing(server, l);
}

void Send(SServerConn* server, u32 type, const u8* data, u32 length) {
    // Throwing keeps the caller from going on to close its dialog, so what the user entered stays
    // when there is no connection to send on.
    if (!server->head.transport) UError::ThrowAt(ErrCode::NotInitialized, kTag, __LINE__);
    UTransport::Send(server->head.transport, type, 0, data, length);
}

template <class T>
T* Record(void* window) {
    // Handlers receive an untyped pointer. It is used as a T only if it is a window record of that
    // size; otherwise the result is null and the handler does nothing.
    return UView::IsWindowRecord(window, sizeof(T)) ? static_cast<T*>(window) : nullptr;
}

template <class T>
void Close(T* w) {
    // DisposeWindow is given a local pointer, and the server's own pointer is cleared by the
    // dispose handler. The record is gone afterwards, so a caller must not use w again.
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

// ---- "crfl"

void CreateFolderDisposed(void* refcon) {
    auto* w = Record<SCreateFolderWindow>(refcon);
    if (!w) return;
    UMemory::Free(&w->parentPath);
    // The server may already be gone, hence the lookup. Its pointer is cleared only if it still
    // refers to this window, so a newer dialog is not forgotten by mistake.
    if (SServerConn* server = ServerOf(w->app, w->connectionId))
        if (server->createFolderWindow == &w->window) server->createFolderWindow = nullptr;
}

void CreateFolder(SCreateFolderWindow* w) {
    // If the fields are not accepted the dialog stays open for correction. If the server is gone
    // there is nobody to ask, and it just closes.
    if (!UView::ValidateWindow(&w->window)) return;
    SServerConn* server = ServerOf(w->app, w->connectionId);
    if (!server) return Close(w);
    const SPString name = FieldText(w->name);
    const SPString owner = FieldText(w->owner);
    // The first item is the server's default access: no name is sent for it.
    SMenu* menu = reinterpret_cast<SPopupMenuButtonView*>(w->access)->menu;
    // Stays empty for item 0. Any later item sends its text, of which at most 128 bytes are taken.
    SPString access{};
    if (UMenu::GetSelection(menu) > 0) access.len = u8(UPopupMenuButtonView::GetText(w->access, access.text, 128));
    u32 size = 0;
    // Owned frees the request on leaving, also when Send throws.
    UMemory::Owned<u8> request(BuildCreateFolder(&name, &access, &owner, w->parentPath, w->parentLength, &size));
    Send(server, kCreateFolderType, request.get(), size);
    // Comes after the request, so the folder is asked for again once the change has been sent, and
    // before Close, which frees parentPath.
    RefreshCached(server, w->parentPath, w->parentLength);
    Close(w);
}

void CreateFolderMessage(void* context, SViewMessage* m) {
    auto* w = Record<SCreateFolderWindow>(context);
    if (!w || !m) return;
    if (m->command == FileDialogCommand::CreateFolderOk) return CreateFolder(w);
    if (m->command == FileDialogCommand::CreateFolderCancel) return Close(w);
}

// ---- "delf"

struct SNameRow {
    // One row of the name list, in a single block that ends with the name.
    u16 icon;
    u32 kind;
    SPString name;   // len + 1 bytes allocated
};

void FreeNameRow(void*, void* item, u32) {
    auto* row = static_cast<SNameRow*>(item);
    // The name is part of the row's block, so one call frees both.
    UMemory::Free(&row);
}

void DrawNameRow(void* view, void* item, u32, u32 state, SImagePort* port, const SRect* rowRect, const SRect*) {
    const auto* row = static_cast<const SNameRow*>(item);
    const SFontDesc font = UView::GetFont(static_cast<SView*>(view));
    // Both kinds of alias get the mark. A null item counts as no alias.
    const bool alias = row && (row->kind & (FileKind::Alias | FileKind::FolderAlias));
    // Two cells: the icon and name, then "(alias)" at the right with 10 pixels before it.
    const i32 aliasWidth = alias ? i32(UFontDesc::MeasureText(font, kAlias.text, kAlias.len)) + 6 : 0;
    // The left and right edges of the two cells in turn. For a row from 0 to 300 and an "(alias)"
    // 40 wide, aliasWidth is 46 and the edges are 0, 244, 248 and 300. Without an alias the first
    // cell takes the whole row and the second is not drawn.
    const i32 edges[4] = {rowRect->left, rowRect->right - aliasWidth - (alias ? 10 : 0), rowRect->right - aliasWidth - 6,
                          rowRect->right};
    const SListRow r = BeginListRow(port, rowRect, state, edges, font);
    // The row is begun even without an item; only its picture and texts need one.
    if (!row) return;
    DrawRowPicture(r, 0, row->icon, CellInset(6));
    DrawRowText(r, 0, row->name.text, row->name.len, CellInset(44));
    if (alias) DrawRowText(r, 1, kAlias.text, kAlias.len, kCellRight | kCellWhole);
}

void DeleteDisposed(void* refcon) {
    auto* w = Record<SDeleteWindow>(refcon);
    if (!w) return;
    // The dialog owns the item set from OpenDeleteWindow on, and this is where it is freed. The
    // server's pointer is then handled as for the other dialog.
    UMemory::Free(&w->set);
    if (SServerConn* server = ServerOf(w->app, w->connectionId))
        if (server->deleteWindow == &w->window) server->deleteWindow = nullptr;
}

// The folder's path at the front of an item set: none for the root's 00 00.
u32 SetFolderLength(const u8* set, u32 size) {
    // The root has no name to store, only these two zero bytes, and its length of 0 is what the
    // cache lookup expects for it. For another folder Validate reports how many bytes its path
    // takes.
    if (size >= 2 && set[0] == 0 && set[1] == 0) return 0;
    u32 length = 0;
    UFlatStrings::Validate(set, size, &length);
    return length;
}

void DeleteItems(SDeleteWindow* w) {
    SServerConn* server = ServerOf(w->app, w->connectionId);
    if (!server) return Close(w);
    // The set was built when the dialog opened, so what is sent is what the dialog listed, even if
    // the files window has changed since. It is checked once more before it goes out.
    CheckItemSet(w->set, w->setLength);
    Send(server, kDeleteItemsType, w->set, w->setLength);
    // The folder's path is read from the front of the set, so this must come before Close frees
    // it.
    RefreshCached(server, w->set, SetFolderLength(w->set, w->setLength));
    Close(w);
}

void DeleteMessage(void* context, SViewMessage* m) {
    auto* w = Record<SDeleteWindow>(context);
    if (!w || !m) return;
    if (m->command == FileDialogCommand::DeleteOk) return DeleteItems(w);
    if (m->command == FileDialogCommand::DeleteCancel) return Close(w);
}

void CloseDialogsStep(SClientApp*, SServerConn* server, u8) {
    // Either pointer may be null, as a server often has no dialog open. The dispose handlers run
    // here while the server is being torn down and therefore look it up again.
    UView::DisposeWindow(&server->createFolderWindow);
    UView::DisposeWindow(&server->deleteWindow);
}

// After the user commands' disconnect dialog, which is step 200.
constexpr STeardownStep kTeardownSteps[] = {{TeardownStep::DisconnectDialog + 1, &CloseDialogsStep}};

}  // namespace

SCreateFolderWindow* OpenCreateFolderWindow(SFilesWindow* files) {
    SClientApp* app = files ? files->app : nullptr;
    SServerConn* server = app ? ServerOf(app, files->connectionId) : nullptr;
    const SServerListing* shown = files ? FileListOf(files->list)->listing : nullptr;
    // Without a server or a listing to take the folder from, nothing is opened and a dialog
    // already open stays.
    if (!server || !shown) return nullptr;
    // A server has one such dialog, so an earlier one is closed together with anything typed in
    // it.
    UView::DisposeWindow(&server->createFolderWindow);
    SWindow* window = UView::NewWindowFromResource(sizeof(SCreateFolderWindow), kCreateFolderLayout, kCreateBindings,
                                                   sizeof kCreateBindings / sizeof kCreateBindings[0], 0, nullptr);
    // A throw further down disposes the window. The server's pointer is set only after the guard
    // is dismissed.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SCreateFolderWindow*>(window);
    if (!w->name || !w->parentLabel || !w->serverLabel || !w->access || !w->owner)
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    w->app = app;
    w->connectionId = server->head.id;
    // The path is copied because the listing may change while the dialog is open. For the root
    // nothing is copied, and the request is then built with a length of 0.
    if (shown->pathLength) {
        w->parentPath = static_cast<u8*>(UMemory::AllocCopy(shown->path, shown->pathLength));
        w->parentLength = shown->pathLength;
    }
    SetFolderName(w->parentLabel, w->parentPath, w->parentLength);
    SetLabel(w->serverLabel, &server->head.name);
    // "Default" and the server's folder access entries; a list not asked for yet is asked for, and
    // its arrival refills the popup (HandleFolderAccessList).
    SMenu* menu = reinterpret_cast<SPopupMenuButtonView*>(w->access)->menu;
    FillFolderAccessMenu(server, menu);
    // Item 0 is "Default", for which CreateFolder sends no access name.
    UMenu::SetSelection(menu, 0);
    RequestFolderAccessList(server);
    SPlatformWindow* pw = window->platformWindow;
    UWindow::SetMessageHandler(pw, &CreateFolderMessage, w);
    UWindow::SetWillDisposeHandler(pw, &CreateFolderDisposed);
    dispose.Dismiss();
    server->createFolderWindow = window;
    UWindow::ShowHide(pw, kWindowShowRaised);
    // After the window is shown, so typing goes straight into the name.
    UView::SetFocus(w->name);
    return w;
}

u32 FormatDeleteTitle(u32 count, SPString* out) {
    static constexpr SPString kOne = Literal("Delete 1 FS Item");
    // One item has its own wording; other counts, 0 included, use the plural. For 3 the title is
    // "Delete 3 FS Items", and the value returned is its length, 17.
    if (count == 1) {
        *out = kOne;
        return out->len;
    }
    static constexpr SPString kItems = Literal(" FS Items");
    UString::FromCString(out, "Delete ", 255);
    UString::AppendUnsigned(out, count, 0);
    UString::Append(out, &kItems);
    return out->len;
}

// True when the low four bits are all zero, on average once in 16 random numbers: 32 passes, 33
// does not.
bool ShowsDeleteNote(u32 random) { return (random & 15) == 0; }

u32 GetDeleteNote(u8* out, u32 size) {
    u32 length = 0;
    const auto* stored = static_cast<const u8*>(UResource::Get(FourCC("TEXT"), kNoteResource, &length));
    // Without the resource the length is 0, and the caller's message is empty.
    if (!stored) return 0;
    if (length > size) length = size;
    // The text is stored with every bit inverted, so inverting again gives it back: 0xBE becomes
    // 0x41. At most size bytes are written, and no terminator follows them.
    for (u32 i = 0; i < length; ++i) out[i] = u8(~stored[i]);
    return length;
}

SDeleteWindow* OpenDeleteWindow(SFilesWindow* files, u32 pointerRow) {
    SClientApp* app = files ? files->app : nullptr;
    SServerConn* server = app ? ServerOf(app, files->connectionId) : nullptr;
    const SServerListing* shown = files ? FileListOf(files->list)->listing : nullptr;
    if (!server || !shown) return nullptr;
    // The rows and their items, then the set, before anything is shown.
    SListModel* m = UListView::ListOf(files->list);
    const u32 rows = UListModel::GetRowCount(m);
    // Each array can hold every row. The extra entry keeps the allocation from being empty when
    // the list has no rows.
    UMemory::Owned<u32> selected = UMemory::AllocOwned<u32>((rows + 1) * u32(sizeof(u32)));
    UMemory::Owned<u32> chosen = UMemory::AllocOwned<u32>((rows + 1) * u32(sizeof(u32)));
    u32 count = 0;
    for (u32 r = 0; r < rows; ++r)
        if (UListModel::IsRowSelected(m, r)) selected.get()[count++] = r;
    // A pointerRow past the last row means that no row was pointed at. The test also comes first
    // in the call below, so IsRowSelected is not asked about a row that doesn't exist.
    const bool overRow = pointerRow < rows;
    const u32 n = ChooseItemRows(overRow ? pointerRow : kNoPointerRow, overRow && UListModel::IsRowSelected(m, pointerRow),
                                 selected.get(), count, chosen.get());
    UMemory::Owned<const SPString*> names = UMemory::AllocOwned<const SPString*>(n * u32(sizeof(SPString*)));
    // These pointers borrow the names of the files window's items and serve only to build the set
    // right below.
    for (u32 i = 0; i < n; ++i) names.get()[i] = GetFileListItem(files->list, chosen.get()[i])->name;
    u32 setLength = 0;
    UMemory::Owned<u8> set(BuildItemSet(shown->path, shown->pathLength, names.get(), n, &setLength));

    // Only now is an earlier dialog closed: if choosing the rows or building the set had thrown,
    // it would still be open and intact.
    UView::DisposeWindow(&server->deleteWindow);
    SWindow* window = UView::NewWindowFromResource(sizeof(SDeleteWindow), kDeleteLayout, kDeleteBindings,
                                                   sizeof kDeleteBindings / sizeof kDeleteBindings[0], 0, nullptr);
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SDeleteWindow*>(window);
    if (!w->message || !w->folderLabel || !w->serverLabel || !w->holder) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    w->app = app;
    w->connectionId = server->head.id;
    SView* holder = w->holder;
    w->list = NewItemNameList(holder->parent, &holder->bounds, kViewOptVisible | holder->anchors);
    for (u32 i = 0; i < n; ++i) {
        const SServerItem* item = GetFileListItem(files->list, chosen.get()[i]);
        // AddFileNameRow copies the name, so the dialog's rows outlive those of the files window.
        AddFileNameRow(w->list, item->icon, item->kind, item->name);
    }
    SPString title;
    FormatDeleteTitle(n, &title);
    UWindow::SetTitle(window->platformWindow, &title);
    // About one dialog in 16 shows the stored note in place of the usual question.
    if (ShowsDeleteNote(URandom::GetUInt32())) {
        u8 note[64];
        // Arguments are evaluated before the call, so the note has been filled in when SetText
        // reads it.
        UView::SetText(w->message, note, GetDeleteNote(note, sizeof note));
    } else {
        SetLabel(w->message, &kQuestion);
    }
    SetFolderName(w->folderLabel, shown->path, shown->pathLength);
    SetLabel(w->serverLabel, &server->head.name);
    w->setLength = setLength;
    // Ownership passes to the window here. Up to this point Owned frees the set if something
    // throws; afterwards DeleteDisposed does.
    w->set = set.release();
    SPlatformWindow* pw = window->platformWindow;
    UWindow::SetMessageHandler(pw, &DeleteMessage, w);
    UWindow::SetWillDisposeHandler(pw, &DeleteDisposed);
    dispose.Dismiss();
    server->deleteWindow = window;
    UWindow::ShowHide(pw, kWindowShowRaised);
    return w;
}

SView* NewItemNameList(SView* parent, const SRect* rect, u32 options) {
    SView* view = UView::NewListView(sizeof(SListView), parent, rect, options, 0, kNameListPaneFlags, kNameListFlags);
    UMemory::Guard drop([&] { UView::DisposeView(&view); });
    SListModel* m = UListView::ListOf(view);
    // The view goes along as context because DrawNameRow takes its font from it.
    UListModel::SetDrawRowCallback(m, &DrawNameRow, view);
    UListModel::SetDisposeItemCallback(m, &FreeNameRow, view);
    UListModel::SetRowHeight(m, kNameListRowHeight);
    // One scroll step is as high as a row, so the list moves by whole rows.
    UScrollPane::SetLineStep(UScrollerView::PaneOf(view), u16(kNameListRowHeight));
    drop.Dismiss();
    return view;
}

void AddFileNameRow(SView* list, u16 icon, u32 kind, const SPString* name) {
    SListModel* m = UListView::ListOf(list);
    const u32 length = name ? name->len : 0;
    // Only the bytes in use are allocated: for a name of 12 bytes, the space before the name plus
    // 13, one of them for the length. A row is therefore shorter than an SNameRow and must not be
    // copied as one. A null name gives an empty one.
    UMemory::Owned<SNameRow> row(static_cast<SNameRow*>(UMemory::AllocClear(u32(offsetof(SNameRow, name)) + 1 + length)));
    row->icon = icon;
    row->kind = kind;
    row->name.len = u8(length);
    if (length) UMemory::Copy(row->name.text, name->text, length);
    void* item = row.get();
    UListModel::InsertRows(m, UListModel::GetRowCount(m), &item, 1, kNameListRowHeight);
    // Let go only after the row is in the list, so a failed insertion still frees it. From then on
    // the list frees it through FreeNameRow.
    row.release();
}

void AddFileDialogSteps() { AppTables::Add(kTeardownSteps); }
