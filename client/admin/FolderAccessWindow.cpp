/*
 * Shows a server's folder access entries as a list and lets the user create, edit and delete them.
 * Opening a row asks for its record, and the answer builds the editor window. Saving sends the
 * record, then a list request, and hides the window until an answer settles it. The list's rows
 * are indices into an array that the connection holds, so the view must get a new array before the
 * old one goes. Editors hang on the connection's list and are found again by the name they were
 * opened with.
 */
#include "client/admin/FolderAccessWindow.h"

#include <cstddef>
#include <cstring>

#include "client/admin/AccountsWindow.h"
#include "client/admin/FolderRightsList.h"
#include "client/admin/AccountRecords.h"
#include "client/core/AppTables.h"
#include "client/core/ClientListRows.h"
#include "client/core/Connections.h"
#include "client/files/FileDialogs.h"
#include "core/UError.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UVarArray.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"
#include "ui/view/UViewLayout.h"

namespace {

constexpr u32 kTag = ModuleTag("FAW");
constexpr u32 kLayout = FourCC("fake");
constexpr u32 kDeleteLayout = FourCC("fakd");
constexpr u32 kPaneFlags = 387;
constexpr u32 kListFlags = 532;
constexpr u32 kRowHeight = 18;
constexpr u32 kTitleChars = 32;
constexpr u32 kPreviousMax = 127;

constexpr SViewBinding kBindings[] = {
    {FourCC("name"), offsetof(SFolderAccessWindow, name)},
    {FourCC("desc"), offsetof(SFolderAccessWindow, description)},
    {FourCC("olgn"), offsetof(SFolderAccessWindow, owner)},
    {FourCC("olfn"), offsetof(SFolderAccessWindow, ownerInName)},
    {FourCC("ikon"), offsetof(SFolderAccessWindow, icon)},
    {FourCC("akss"), offsetof(SFolderAccessWindow, holder)},
    {FourCC("dele"), offsetof(SFolderAccessWindow, deleteButton)},
};
constexpr SViewBinding kDeleteBindings[] = {
    {FourCC("objc"), offsetof(SFolderDeleteWindow, name)},
    {FourCC("svrn"), offsetof(SFolderDeleteWindow, serverName)},
};

constexpr SPString kWaiting = UString::Literal("Waiting for list...");
const SPString kTitles[kFolderColumnCount] = {UString::Literal("Name"), UString::Literal("Owner Login"),
                                              UString::Literal("Description")};

SFolderAccessListView* Fields(void* view) { return static_cast<SFolderAccessListView*>(view); }
SListModel* ModelOf(SFolderAccessListView* l) { return l->columns.list.list; }

// The model's rows, the index and the count go together: a row left in the model would be looked
// up through an index that is gone. The entries are not freed, since the view only borrows them
// from the connection.
void DropRows(SFolderAccessListView* l) {
    UListModel::DeleteRows(ModelOf(l), 0, UListModel::GetRowCount(ModelOf(l)));
    UMemory::Free(&l->rows);
    l->rowCount = 0;
}

// Runs when the model itself is disposed, so unlike DropRows it leaves the model alone.
void FreeRows(void* view) {
    UMemory::Free(&Fields(view)->rows);
    Fields(view)->rowCount = 0;
}

void HeaderNotify(void* view, SViewMessage* message) {
    if (message->code == kColumnSortChanged) RebuildFolderAccessRows(static_cast<SView*>(view));
}

void BuildRowMenu(void*, void*, u32 row, SMenu* menu, const SInputEvent*) {
    const u32 disabled = row == kNoRow ? kMenuItemDisabled : 0;
    auto item = [&](u32 command, const char* text, u32 flags) {
        UMenu::AppendItemText(menu, command, reinterpret_cast<const u8*>(text), u32(std::strlen(text)), flags, 0, 0);
    };
    item(2100, "Create Item...", 0);
    item(2102, "Refresh List", 0);
    item(2101, "Edit", disabled);
    UMenu::AppendSeparator(menu);
    item(2105, "Delete", disabled);
}

// The entry of a row; false for no row.
bool RowEntry(SFolderAccessListView* l, u32 row, SFolderAccessEntry* out) {
    // Goes from row to index to item. True says nothing about the texts, so callers test whole as
    // well; the texts point into the list's array and end with it.
    if (row >= l->rowCount || !l->entries) return false;
    u32 size;
    const u8* item = UVarArray::GetItem(l->entries, l->rows[row], &size);
    ReadFolderAccessEntry(item, size, out);
    return true;
}

// The cast, like the others from SAdminEditor, holds only while editor is the first member of
// SFolderAccessWindow.
SFolderAccessWindow* WindowOf(SClientApp* app, const SViewMessage* m) {
    return reinterpret_cast<SFolderAccessWindow*>(EditorOfMessage(app, m, offsetof(SServerConn, folderAccessWindows)));
}

SFolderDeleteWindow* QuestionOf(SClientApp* app, const SViewMessage* m) {
    SServerConn* server = ServerOfWindow(app, m, offsetof(SServerConn, folderAccessQuestion));
    return server ? reinterpret_cast<SFolderDeleteWindow*>(server->folderAccessQuestion) : nullptr;
}

// The rights list is not in the layout: it is made here in the place of the holder view, with its
// bounds and anchors. The window is not on the connection's list yet, so until Show the caller has
// to dispose it if a step raises.
SFolderAccessWindow* CreateWindow(SServerConn* server) {
    auto* w = reinterpret_cast<SFolderAccessWindow*>(UView::NewWindowFromResource(
        sizeof(SFolderAccessWindow), kLayout, kBindings, sizeof kBindings / sizeof kBindings[0], 0, nullptr));
    UMemory::Guard undo([&w] {
        SWindow* window = &w->editor.window;
        UView::DisposeWindow(&window);
    });
    w->editor.server = server;
    w->rights = NewFolderRightsList(w->holder->parent, &w->holder->bounds, kViewOptVisible | w->holder->anchors);
    undo.Dismiss();
    return w;
}

// The classes now, or a request for them (the list fills when they arrive).
void GiveClasses(SFolderAccessWindow* w, SServerConn* server) {
    // Without classes the window opens all the same; RefreshFolderAccessClassLists fills it later,
    // and SaveFolderAccess refuses until then.
    if (!server->accountClasses) RequestAccountClasses(server);
    else SetAccessListClasses(w->rights, server->accountClasses, server->accountClassCount);
}

void Show(SFolderAccessWindow* w, SServerConn* server) {
    AddEditor(&server->folderAccessWindows, &w->editor, server);
    BringWindowForward(&w->editor.window);
}

// Compares bytes, so case counts. A window for a new entry has an empty previousName and never
// matches, and the length test keeps memcmp within both names.
bool BringForward(SServerConn* server, const u8* name, u32 length) {
    for (auto* e = static_cast<SAdminEditor*>(server->folderAccessWindows.head); e; e = e->next) {
        auto* w = reinterpret_cast<SFolderAccessWindow*>(e);
        if (IsOpenEditor(e) && w->previousName.len && w->previousName.len == length &&
            std::memcmp(w->previousName.text, name, length) == 0) {
            BringWindowForward(&e->window);
            return true;
        }
    }
    return false;
}

// An earlier question closes first, as the connection has room for one. The name field is more
// than display: DeleteFolderAccess reads the name to delete back from it.
void OpenQuestion(SServerConn* server, const u8* name, u32 length, bool defaultEntry) {
    CloseFolderAccessDeleteQuestion(server);
    if (defaultEntry) return ShowAdminMessage("Cannot delete Default folder access item.");
    // The 2 is the number of entries in kDeleteBindings and has to follow it.
    auto* q = reinterpret_cast<SFolderDeleteWindow*>(UView::NewWindowFromResource(
        sizeof(SFolderDeleteWindow), kDeleteLayout, kDeleteBindings, 2, 0, nullptr));
    q->server = server;
    server->folderAccessQuestion = &q->window;
    SetFieldText(q->name, name, length);
    SetFieldText(q->serverName, server->head.name);
    BringWindowForward(&q->window);
    USound::Beep();
}

void EnableEntryFields(SFolderAccessWindow* w, bool enable) {
    for (SView* v : {w->name, w->owner, w->ownerInName, w->icon}) UView::SetEnabled(v, enable);
}

// ---- commands ----

void SaveCommand(SClientApp* app, const SViewMessage* m) {
    SFolderAccessWindow* w = WindowOf(app, m);
    if (w && IsOpenEditor(&w->editor)) SaveFolderAccess(w);
}
void CancelCommand(SClientApp* app, const SViewMessage* m) {
    if (SFolderAccessWindow* w = WindowOf(app, m)) CloseEditor(&w->editor.server->folderAccessWindows, &w->editor);
}
void DeleteEditedCommand(SClientApp* app, const SViewMessage* m) {
    if (SFolderAccessWindow* w = WindowOf(app, m)) ConfirmDeleteEditedFolderAccess(w);
}
void OwnerInNameCommand(SClientApp* app, const SViewMessage* m) {
    if (SFolderAccessWindow* w = WindowOf(app, m)) ToggleOwnerLoginInName(w);
}
// Both answers arrive here: 2107 deletes, 2108 just closes the question.
void QuestionCommand(SClientApp* app, const SViewMessage* m) {
    if (SFolderDeleteWindow* q = QuestionOf(app, m)) DeleteFolderAccess(q, m->command == 2107);
}

u32 SaveRefused(SClientApp*, SServerConn* server, const SError* error) {
    AnswerSavedEditor(&server->folderAccessWindows, error->extra, error->code);
    return error->extra;
}

constexpr SCommandEntry kCommands[] = {
    {2103, &SaveCommand},     {2104, &CancelCommand},   {2106, &DeleteEditedCommand},
    {2107, &QuestionCommand}, {2108, &QuestionCommand}, {2110, &OwnerInNameCommand},
};
constexpr SReplyHandler kReplies[] = {
    {FolderAccessTransaction::Info, &HandleFolderAccessInfo},
    {FolderAccessTransaction::List, &HandleFolderAccessList},
};
constexpr SEventHandler kEvents[] = {
    {FolderAccessTransaction::Deleted, &HandleFolderAccessDeleted},
};
constexpr SClassListStep kClassSteps[] = {
    {ClassListStep::FolderAccessLists, &RefreshFolderAccessClassLists},
};
constexpr SFailedRequest kFailed[] = {
    {FolderAccessTransaction::Create, &SaveRefused},
    {FolderAccessTransaction::Set, &SaveRefused},
};

}  // namespace

// ---- the list ----

SView* NewFolderAccessListView(SView* parent, const SRect* rect, u32 options) {
    // Each column's sort id is the address of its comparator, which RebuildFolderAccessRows casts
    // back and passes to the sort; the list starts sorted by name.
    const SColumnSpec specs[kFolderColumnCount] = {
        {&kTitles[0], 6, 160, 160, 80, 500, 0, ColumnFlag::InitialSort, uptr(kFolderAccessOrders[0])},
        {&kTitles[1], 6, 150, 150, 80, 500, 0, 0, uptr(kFolderAccessOrders[1])},
        {&kTitles[2], 6, 600, 600, 80, 2000, 0, 0, uptr(kFolderAccessOrders[2])},
    };
    SView* view = UView::NewColumnListView(sizeof(SFolderAccessListView), parent, rect, options, 2101, kPaneFlags,
                                           kListFlags, specs, kFolderColumnCount);
    SListModel* list = UListView::ListOf(view);
    UListModel::SetDrawRowCallback(list, &DrawFolderAccessRow, view);
    UListModel::SetRowMenuCallback(list, &BuildRowMenu, view);
    UListModel::SetDisposedCallback(list, &FreeRows, view);
    UColumnHeader::SetNotifyCallback(UColumnListView::HeaderOf(view), &HeaderNotify, view);
    // Stays until SetFolderAccessListEntries takes it away, so a list still on its way differs
    // from one without entries.
    UColumnHeader::SetColumnNote(UColumnListView::HeaderOf(view), 0, &kWaiting);
    return view;
}

SFolderAccessListView* FolderAccessListOf(SView* view) {
    SView* v = UView::Check(view, kTag);
    // The class alone would let other column lists through. The draw callback shows that the view
    // came from NewFolderAccessListView and so has the extra fields the cast relies on.
    if (v->viewClass != UColumnListView::GetClass() ||
        UListView::ListOf(v)->callbacks.drawRow.proc != &DrawFolderAccessRow)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Fields(v);
}

void EmptyFolderAccessList(SView* list) {
    SFolderAccessListView* l = FolderAccessListOf(list);
    DropRows(l);
    l->entries = nullptr;
}

void SetFolderAccessListEntries(SView* list, SVarArray* entries) {
    EmptyFolderAccessList(list);
    UColumnHeader::SetColumnNote(UColumnListView::HeaderOf(list), 0, nullptr);
    FolderAccessListOf(list)->entries = entries;
    RebuildFolderAccessRows(list);
}

void RebuildFolderAccessRows(SView* list) {
    SFolderAccessListView* l = FolderAccessListOf(list);
    DropRows(l);
    u8 find[256];
    SView* field = l->columns.list.findField;
    // A hidden find field filters nothing, even if it still holds text.
    const u32 findLength = field && (field->state & kViewVisible) ? GetFieldText(field, find, sizeof find) : 0;
    const auto order = reinterpret_cast<VarCompareProc>(UColumnHeader::GetSortColumnId(UColumnListView::HeaderOf(list)));
    u32 count = 0;
    // release() hands the index to the view, and DropRows or FreeRows frees it. Index and count
    // are set before the rows go in, because drawing a row looks it up through both.
    l->rows = BuildFolderAccessRows(l->entries, order, find, findLength, &count).release();
    l->rowCount = count;
    if (count) UListModel::InsertRows(ModelOf(l), 0, nullptr, count, kRowHeight);
}

void DrawFolderAccessRow(void* view, void*, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                         const SRect*) {
    const SListRow r = BeginListRow(port, rowRect, state, GetColumnEdges(view), 0);
    SFolderAccessEntry e;
    if (!RowEntry(Fields(view), row, &e) || !e.whole) return;
    DrawRowText(r, 0, e.name, e.nameLength, 0);
    static constexpr SPString kInName = UString::Literal("[In Folder Name]");
    if (e.flags & kFolderOwnerInName) DrawRowText(r, 1, kInName.text, kInName.len, 0);
    else DrawRowText(r, 1, e.owner, e.ownerLength, 0);
    DrawRowText(r, 2, e.description, e.descriptionLength, 0);
    // A deleted entry stays in the list, struck out, until a new list arrives.
    if (e.flags & kFolderEntryDeleted) StrikeRow(r);
}

// ---- the windows ----

void OpenNewFolderAccessWindow(SClientApp*, SServerConn* server) {
    // previousName stays empty, and that marks the entry as new: the save goes out as Create.
    SFolderAccessWindow* w = CreateWindow(server);
    UMemory::Guard undo([&w] {
        SWindow* window = &w->editor.window;
        UView::DisposeWindow(&window);
    });
    SetServerTitle(&w->editor.window, "New Folder Access", nullptr, 0, 0, server);
    UView::SetVisible(w->deleteButton, false);
    UView::SetFocus(w->name);
    SelectPopupItem(w->icon, 0);
    GiveClasses(w, server);
    // The guard ends just before Show puts the window on the connection's list; from then on it is
    // closed through CloseEditor.
    undo.Dismiss();
    Show(w, server);
}

void OpenFolderAccessFromList(SAccountsWindow* accounts, u32 code, u32 row) {
    if (code == kMessageFindChanged) return RebuildFolderAccessRows(accounts->folderList);
    SFolderAccessEntry e;
    if (row == kNoRow || !RowEntry(FolderAccessListOf(accounts->folderList), row, &e) || !e.whole) return;
    // An entry already being edited comes forward as it is instead of being fetched again.
    if (BringForward(accounts->server, e.name, e.nameLength)) return;
    SendAdminRequest(accounts->server, FolderAccessTransaction::Get, e.name, e.nameLength);
}

void HandleFolderAccessInfo(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    SFolderAccessRecord r;
    ParseFolderAccessInfo(data, length, &r);
    // previousName keeps at most 127 bytes, cut at a character boundary, so the lookup uses the
    // same cut: a name of 200 bytes is compared by its first 127 or fewer.
    const u32 previous = r.name.len > kPreviousMax ? UText::CutToCharBoundary(r.name.text, kPreviousMax) : r.name.len;
    // A second answer for an entry whose window is open (two quick clicks) brings that one forward.
    if (BringForward(server, r.name.text, previous)) return;
    SFolderAccessWindow* w = CreateWindow(server);
    UMemory::Guard undo([&w] {
        SWindow* window = &w->editor.window;
        UView::DisposeWindow(&window);
    });
    SetServerTitle(&w->editor.window, "Folder Access: ", r.name.text, r.name.len, kTitleChars, server);
    w->previousName.len = u8(previous);
    std::memcpy(w->previousName.text, r.name.text, previous);
    SetFieldText(w->name, r.name);
    SetFieldText(w->description, r.description);
    SetFieldText(w->owner, r.owner);
    UMenu::SelectItemByValue(PopupMenuOf(w->icon), r.icon);
    UView::InvalidateRect(w->icon, &w->icon->bounds);
    if (r.flags & kFolderOwnerInName) {
        SetChecked(w->ownerInName, true);
        UView::SetEnabled(w->owner, false);
    }
    if (r.flags & kFolderDefaultEntry) {
        EnableEntryFields(w, false);
        w->defaultEntry = 1;
    }
    // All 34 words are copied, the unused one too, so that a save can return what the user did not
    // touch.
    std::memcpy(FolderRightsListOf(w->rights)->rights, r.rights, sizeof r.rights);
    GiveClasses(w, server);
    undo.Dismiss();
    Show(w, server);
}

void SaveFolderAccess(SFolderAccessWindow* w) {
    if (!UView::ValidateWindow(&w->editor.window)) return;
    if (!AccessListHasClasses(w->rights))
        return ShowAdminMessage("Cannot save Folder Access without account class access list.  Wait for it.");
    SFolderAccessRecord r{};
    r.flags = (w->defaultEntry ? kFolderDefaultEntry : 0) | (IsChecked(w->ownerInName) ? kFolderOwnerInName : 0);
    r.icon = UMenu::GetSelectedValue(PopupMenuOf(w->icon));
    std::memcpy(r.rights, FolderRightsListOf(w->rights)->rights, sizeof r.rights);
    r.name.len = u8(GetFieldText(w->name, r.name.text, kFolderNameMax));
    r.owner.len = u8(GetFieldText(w->owner, r.owner.text, kFolderOwnerMax));
    r.description.len = u8(GetFieldText(w->description, r.description.text, kFolderDescriptionMax));
    r.previousName = w->previousName;
    u8 record[kFolderRecordMax];
    const u32 length = BuildFolderAccessRecord(r, record, sizeof record);
    SServerConn* server = w->editor.server;
    const u32 type = FolderAccessRecordType(r);
    // The list is asked for after the record, so that its reply can include the change.
    // HideSavedEditor gets that request's id, and HandleFolderAccessList passes the id of its
    // reply to DisposeSavedEditors to finish with the window.
    SendAdminRequest(server, type, record, length);
    const u32 list = SendAdminRequest(server, FolderAccessTransaction::GetList, nullptr, 0);
    server->folderAccessRequested = 1;
    HideSavedEditor(&w->editor, type, list);
}

void ToggleOwnerLoginInName(SFolderAccessWindow* w) {
    const bool inName = IsChecked(w->ownerInName);
    UView::SetEnabled(w->owner, !inName);
    // An owner typed earlier must not be saved along with the flag; the emptied field goes out
    // with length 0.
    if (inName) SetFieldText(w->owner, nullptr, 0);
}

void ConfirmDeleteSelectedFolderAccess(SAccountsWindow* accounts, u32 row) {
    SFolderAccessEntry e;
    if (!RowEntry(FolderAccessListOf(accounts->folderList), row, &e) || !e.whole) return;
    OpenQuestion(accounts->server, e.name, e.nameLength, e.flags & kFolderDefaultEntry);
}

void ConfirmDeleteEditedFolderAccess(SFolderAccessWindow* w) {
    // A new entry has nothing to delete on the server. The name used is the one the window was
    // opened with, not what its name field says now.
    if (!w->previousName.len) return;
    OpenQuestion(w->editor.server, w->previousName.text, w->previousName.len, w->defaultEntry);
}

void DeleteFolderAccess(SFolderDeleteWindow* q, bool remove) {
    SServerConn* server = q->server;
    u8 name[255];
    // Name and server are taken before the question closes, because closing disposes q and its
    // fields.
    const u32 length = GetFieldText(q->name, name, sizeof name);
    CloseFolderAccessDeleteQuestion(server);
    if (!remove) return;
    SendAdminRequest(server, FolderAccessTransaction::Delete, name, length);
    // The entry's editor closes too, and the loop ends there, as e must not be followed after
    // CloseEditor. The row in the list stays until HandleFolderAccessDeleted marks it.
    for (auto* e = static_cast<SAdminEditor*>(server->folderAccessWindows.head); e; e = e->next) {
        auto* w = reinterpret_cast<SFolderAccessWindow*>(e);
        if (w->previousName.len == length && std::memcmp(w->previousName.text, name, length) == 0)
            return CloseEditor(&server->folderAccessWindows, e);
    }
}

void CloseFolderAccessDeleteQuestion(SServerConn* server) {
    SWindow* q = server->folderAccessQuestion;
    // Cleared before the window goes, so QuestionOf can't hand out one that is being disposed.
    server->folderAccessQuestion = nullptr;
    UView::DisposeWindow(&q);
}

void FillFolderAccessMenu(SServerConn* server, SMenu* menu) {
    UMenu::RemoveAllItems(menu);
    UMenu::AppendItemText(menu, 0, reinterpret_cast<const u8*>("Default"), 7, 0, 0, 0);
    UMenu::AppendSeparator(menu);
    const u32 count = server->folderAccessList ? UVarArray::GetCount(server->folderAccessList) : 0;
    for (u32 i = 0; i < count; ++i) {
        u32 size;
        const u8* item = UVarArray::GetItem(server->folderAccessList, i, &size);
        SFolderAccessEntry e;
        ReadFolderAccessEntry(item, size, &e);
        // The default entry is skipped, as it already stands at the top under a fixed text.
        if (e.whole && !(e.flags & kFolderDefaultEntry)) UMenu::AppendItemText(menu, 0, e.name, e.nameLength, 0, 0, 0);
    }
}

void RequestFolderAccessList(SServerConn* server) {
    // Nothing is sent when a list is there or was asked for. The flag is set after sending, so a
    // request that raises can be tried again. SaveFolderAccess goes past this test because it
    // needs a fresh list.
    if (server->folderAccessList || server->folderAccessRequested) return;
    SendAdminRequest(server, FolderAccessTransaction::GetList, nullptr, 0);
    server->folderAccessRequested = 1;
}

void RefreshFolderAccessClassLists(SClientApp*, SServerConn* server, u32) {
    for (auto* e = static_cast<SAdminEditor*>(server->folderAccessWindows.head); e; e = e->next)
        SetAccessListClasses(reinterpret_cast<SFolderAccessWindow*>(e)->rights, server->accountClasses,
                             server->accountClassCount);
}

void HandleFolderAccessList(SClientApp*, SServerConn* server, u32 id, const u8* data, u32 length) {
    // Parsing comes first: a malformed reply raises here, and the old list stays in use.
    SVarArray* entries = ParseFolderAccessList(data, length);
    SVarArray* old = server->folderAccessList;
    server->folderAccessList = entries;
    // The view switches to the new array before the old one is disposed; the other way round, its
    // rows would be drawn from freed memory.
    if (SAccountsWindow* w = AccountsWindowOf(server)) SetFolderAccessListEntries(w->folderList, entries);
    UVarArray::Dispose(&old);
    if (server->createFolderWindow) {
        SView* popup = reinterpret_cast<SCreateFolderWindow*>(server->createFolderWindow)->access;
        FillFolderAccessMenu(server, PopupMenuOf(popup));
        SelectPopupItem(popup, 0);
        UView::SetEnabled(popup, true);
    }
    DisposeSavedEditors(&server->folderAccessWindows, id);
}

void HandleFolderAccessDeleted(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    SAccountsWindow* w = AccountsWindowOf(server);
    if (!w) return;
    SFolderAccessListView* l = FolderAccessListOf(w->folderList);
    const i32 index = MarkFolderAccessEntryDeleted(l->entries, data, length);
    // Rows are sorted and filtered, so the entry's row has to be searched: with rows {4, 0, 7},
    // entry 7 is row 2. An entry hidden by the find text has no row to redraw, and -1 skips the
    // loop.
    for (u32 r = 0; index >= 0 && r < l->rowCount; ++r)
        if (l->rows[r] == u32(index)) UListModel::InvalidateRow(ModelOf(l), r);
}

void AddFolderAccessWindowParts() {
    AppTables::Add(kCommands);
    AppTables::Add(kReplies);
    AppTables::Add(kEvents);
    AppTables::Add(kFailed);
    AppTables::Add(kClassSteps);
}
