/*
 * Runs the one window per connection that lists account classes, accounts and folder access, with
 * a single list showing at a time. Commands find the window through the connection, then switch
 * pages, send requests or open editors; replies and events fill the lists, and are dropped when
 * the window is closed. The account list keeps the server's entries apart from rows, an array of
 * entry indices in display order, which is rebuilt when entries, sort column or find text change.
 * Class arrays belong to the connection and are borrowed by the lists, so a new array must be
 * handed to both, and the window must close before the array is freed.
 */
#include "client/admin/AccountsWindow.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "client/admin/AccountClassWindow.h"
#include "client/admin/AccountWindow.h"
#include "client/admin/AdminWindows.h"
#include "client/admin/FolderAccessWindow.h"
#include "client/admin/OwnPasswordWindow.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ClientListRows.h"
#include "client/core/Connections.h"
#include "core/UError.h"
#include "core/UString.h"
#include "core/UVarArray.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UKeyboard.h"
#include "ui/models/UListModel.h"
#include "ui/view/UViewLayout.h"

namespace {

constexpr u32 kTag = ModuleTag("AKW");
constexpr u32 kLayout = FourCC("akts");
constexpr u32 kPaneFlags = 387;
constexpr u32 kListFlags = 532;
constexpr u32 kDateFlags = 0x3020;
constexpr u32 kSelectionLeft = 8;   // the selection clears the colour swatch
// The swatch ends at 8, where the selection begins, and names start at 13, so neither covers the
// other.
constexpr i32 kSwatchFrom = 1, kSwatchTo = 8;
constexpr u32 kNameInset = 13, kClassNameInset = 18;

constexpr SViewBinding kBindings[] = {
    {FourCC("kntr"), offsetof(SAccountsWindow, root)},
    {FourCC("show"), offsetof(SAccountsWindow, page)},
    {FourCC("crea"), offsetof(SAccountsWindow, create)},
    {FourCC("list"), offsetof(SAccountsWindow, holder)},
};

// Leads to the same command as the Refresh List menu items. CreateAccountsWindow gives the number
// of shortcuts as a literal 1.
constexpr SKeyShortcut kKeys[] = {{906, 'r', kModHotKey}};
constexpr SPString kWaiting = UString::Literal("Waiting for list...");

SPString Title(const char* text) { return UString::Literal(text); }

// The column specs take pointers to these titles, so they live as long as the program and not just
// for the call that makes a list.
const SPString kClassTitles[] = {Title("Name"), Title("Date Modified")};
const SPString kAccountTitles[] = {Title("Login"), Title("Account Class"), Title("Account Name"), Title("Last Login"),
                                   Title("Date Modified")};

// ---- the lists ----

SAccountListView* AccountFields(void* view) { return static_cast<SAccountListView*>(view); }
SAccountClassListView* ClassFields(void* view) { return static_cast<SAccountClassListView*>(view); }
SListModel* ModelOf(SView* view) { return UListView::ListOf(view); }
SColumnHeader* HeaderOf(SView* view) { return UColumnListView::HeaderOf(view); }

void SetNote(SView* list, bool waiting) { UColumnHeader::SetColumnNote(HeaderOf(list), 0, waiting ? &kWaiting : nullptr); }

// The type-to-find text while the field shows; none else.
u32 FindText(SView* list, u8* out, u32 capacity) {
    // The field may not exist, or may be hidden with text still in it. Both give length 0, which
    // RebuildAccountRows passes on as no filter.
    SView* field = reinterpret_cast<SListView*>(list)->findField;
    if (!field || !(field->state & kViewVisible)) return 0;
    return GetFieldText(field, out, capacity);
}

void DropAccountRows(SAccountListView* l) {
    // The model loses its rows before the index array is freed, so no row is left that would look
    // up a freed index. The entries themselves stay.
    UListModel::DeleteRows(l->columns.list.list, 0, UListModel::GetRowCount(l->columns.list.list));
    UMemory::Free(&l->rows);
    l->rowCount = 0;
}

// The list model goes with the view: the entries and the row index go with it.
void FreeAccountList(void* view) {
    // DropAccountRows is no use here, because it works on the list model, which is being disposed
    // of when this callback runs.
    SAccountListView* l = AccountFields(view);
    UMemory::Free(&l->rows);
    l->rowCount = 0;
    UVarArray::Dispose(&l->entries);
}

void AccountHeaderNotify(void* view, SViewMessage* message) {
    // The model does not sort by itself: a new sort column takes effect by building the row index
    // again in that order.
    if (message->code == kColumnSortChanged) RebuildAccountRows(static_cast<SView*>(view));
}

void BuildAccountRowMenu(void*, void*, u32 row, SMenu* menu, const SInputEvent*) {
    // A click beside the rows brings kNoRow, so the items that need an account are greyed, while
    // creating and refreshing stay available.
    const u32 disabled = row == kNoRow ? kMenuItemDisabled : 0;
    auto item = [&](u32 command, const char* text, u32 flags) {
        UMenu::AppendItemText(menu, command, reinterpret_cast<const u8*>(text), u32(std::strlen(text)), flags, 0, 0);
    };
    item(901, "Create Account...", 0);
    item(906, "Refresh List", 0);
    item(903, "Edit", disabled);
    UMenu::AppendSeparator(menu);
    item(960, "Delete", disabled);
}

void BuildClassRowMenu(void*, void*, u32 row, SMenu* menu, const SInputEvent*) {
    UMenu::AppendItemText(menu, 906, reinterpret_cast<const u8*>("Refresh List"), 12, 0, 0, 0);
    UMenu::AppendItemText(menu, 902, reinterpret_cast<const u8*>("Edit"), 4, row == kNoRow ? kMenuItemDisabled : 0, 0,
                          0);
}

SColumnSpec Spec(const SPString* title, u16 width, u16 min, u16 max, u32 flags, uptr id) {
    // The starting width fills two neighbouring fields of the spec; min and max bound it.
    return {title, 6, width, width, min, max, 0, flags, id};
}

SView* NewAccountList(SView* parent, const SRect* rect, u32 options) {
    // Each column's id is the address of its compare function, which RebuildAccountRows casts back
    // to sort. The order of the columns must match the column numbers used in DrawAccountRow.
    const SColumnSpec specs[kAccountColumnCount] = {
        Spec(&kAccountTitles[0], 150, 80, 500, ColumnFlag::InitialSort, uptr(kAccountOrders[0])),
        Spec(&kAccountTitles[1], 160, 120, 500, 0, uptr(kAccountOrders[1])),
        Spec(&kAccountTitles[2], 160, 125, 500, 0, uptr(kAccountOrders[2])),
        Spec(&kAccountTitles[3], 230, 120, 300, 0, uptr(kAccountOrders[3])),
        Spec(&kAccountTitles[4], 230, 120, 300, 0, uptr(kAccountOrders[4])),
    };
    // 903 is the list's command, so both opening a row and a changed find text arrive at
    // OpenAccountCommand.
    SView* view = UView::NewColumnListView(sizeof(SAccountListView), parent, rect, options, 903, kPaneFlags,
                                           kListFlags, specs, kAccountColumnCount);
    SAccountListView* l = AccountFields(view);
    l->entries = UVarArray::New();
    SListModel* list = ModelOf(view);
    // This callback also serves as the mark by which AccountListOf knows an account list, so it
    // must be set before anything that goes through that check.
    UListModel::SetDrawRowCallback(list, &DrawAccountRow, view);
    UListModel::SetRowMenuCallback(list, &BuildAccountRowMenu, view);
    UListModel::SetDisposedCallback(list, &FreeAccountList, view);
    UColumnHeader::SetNotifyCallback(HeaderOf(view), &AccountHeaderNotify, view);
    SetNote(view, true);
    return view;
}

SView* NewClassList(SView* parent, const SRect* rect, u32 options) {
    // Both columns are unsortable because the row number doubles as the class index, both when a
    // row is drawn and when command 902 asks for the class.
    const SColumnSpec specs[2] = {
        Spec(&kClassTitles[0], 180, 80, 500, ColumnFlag::InitialSort | ColumnFlag::Unsortable, 0),
        Spec(&kClassTitles[1], 270, 120, 300, ColumnFlag::Unsortable, 0),
    };
    SView* view = UView::NewColumnListView(sizeof(SAccountClassListView), parent, rect, options, 902, kPaneFlags,
                                           kListFlags, specs, 2);
    SListModel* list = ModelOf(view);
    UListModel::SetDrawRowCallback(list, &DrawAccountClassRow, view);
    UListModel::SetRowMenuCallback(list, &BuildClassRowMenu, view);
    SetNote(view, true);
    return view;
}

void SetClassListClasses(SView* view, const SAccountClass* classes, u32 count) {
    SAccountClassListView* l = ClassFields(view);
    SListModel* list = ModelOf(view);
    // Rows go before the array is swapped, so none of them can be drawn against a list of another
    // length. The array is borrowed, and a null one counts as empty whatever count says.
    UListModel::DeleteRows(list, 0, UListModel::GetRowCount(list));
    // The waiting note is cleared even for an empty list, so a caller that is still waiting has to
    // set it again afterwards.
    SetNote(view, false);
    l->classes = classes;
    l->classCount = classes ? count : 0;
    if (l->classCount) UListModel::InsertRows(list, 0, nullptr, l->classCount, kAccountRowHeight);
}

// ---- the window ----

SAccountsWindow* WindowOfMessage(SClientApp* app, const SViewMessage* m) {
    // Null when the message does not come from an accounts window, which each command tests.
    return AccountsWindowOf(ServerOfWindow(app, m, offsetof(SServerConn, accountsWindow)));
}

SView* VisibleList(SAccountsWindow* w) {
    for (SView* list : {w->classList, w->accountList, w->folderList})
        if (list->state & kViewVisible) return list;
    return nullptr;
}

void BuildWindowMenu(void* refcon, SMenu* menu) {
    auto* w = static_cast<SAccountsWindow*>(refcon);
    // Classes cannot be created from here, so the item is greyed on that page; CreateCommand
    // likewise does nothing there.
    const u32 classes = (w->classList->state & kViewVisible) ? kMenuItemDisabled : 0;
    UMenu::AppendItemText(menu, 910, reinterpret_cast<const u8*>("Create..."), 9, classes, 0, 0);
    UMenu::AppendItemText(menu, 906, reinterpret_cast<const u8*>("Refresh List"), 12, 0, 0, 'R');
}

void ZoomWindow(void* refcon, const SInputEvent*) {
    auto* w = static_cast<SAccountsWindow*>(refcon);
    if (SView* list = VisibleList(w)) UView::FitWindowToScroller(&w->window, list, 100, 100);
}

// A list whose find field was open goes back to its rows without filter.
void CloseFind(SView* list, void (*rebuild)(SView*)) {
    // Hiding comes first, because the rebuild reads the find text only from a visible field. A
    // list whose field was not open keeps its rows as they are.
    if (UView::HideListFindField(list)) rebuild(list);
}

void ShowOnly(SAccountsWindow* w, SView* shown) {
    // One pass both shows the wanted list and hides the other two, so no more than one is ever
    // left visible; VisibleList and the page tests rely on that.
    for (SView* list : {w->classList, w->accountList, w->folderList}) UView::SetVisible(list, list == shown);
    UView::SetFocus(shown);
}

void MakeLists(SAccountsWindow* w) {
    // All three lists get the place of the holder view, one on top of another, and ShowOnly picks
    // the one to be seen.
    const SRect r = w->holder->bounds;
    const u32 options = w->holder->anchors;
    SView* parent = w->holder->parent;
    w->classList = NewClassList(parent, &r, options);
    w->accountList = NewAccountList(parent, &r, options);
    w->folderList = NewFolderAccessListView(parent, &r, options);
    UView::ShowListFindField(w->accountList);
    UView::ShowListFindField(w->folderList);
}

SAccountsWindow* CreateAccountsWindow(SServerConn* server) {
    auto* w = reinterpret_cast<SAccountsWindow*>(UView::NewWindowFromResource(
        sizeof(SAccountsWindow), kLayout, kBindings, sizeof kBindings / sizeof kBindings[0], 0, nullptr));
    // Disposes of the window if a later step throws. The connection does not point to it yet, so
    // nothing else has to be undone.
    UMemory::Guard undo([&w] {
        SWindow* window = &w->window;
        UView::DisposeWindow(&window);
    });
    w->server = server;
    SMenu* pages = PopupMenuOf(w->page);
    // Each item carries its page number as its command, which PageCommand passes straight on. The
    // order here must match the item numbers 0, 1 and 2 that ShowAccountsWindowPage selects.
    for (const auto& [command, text] : {std::pair<u32, const char*>{AccountsPage::Classes, "Account Classes"},
                                        {AccountsPage::Accounts, "Accounts"},
                                        {AccountsPage::FolderAccess, "Folder Access"}})
        UMenu::AppendItemText(pages, command, reinterpret_cast<const u8*>(text), u32(std::strlen(text)), 0, 0, 0);
    MakeLists(w);
    w->window.keyShortcuts = kKeys;
    w->window.shortcutCount = 1;
    UWindow::SetBuildMenuHandler(w->window.platformWindow, &BuildWindowMenu);
    UWindow::SetZoomBoxHandler(w->window.platformWindow, &ZoomWindow);
    undo.Dismiss();
    return w;
}

// ---- commands ----

constexpr u32 OpenPageOf(u32 command) {
    // The commands that open the window are not page numbers themselves, so they are translated:
    // 907 gives accounts, 908 classes, and 2109, the remaining one, folder access.
    return command == 907 ? AccountsPage::Accounts : command == 908 ? AccountsPage::Classes : AccountsPage::FolderAccess;
}

void OpenCommand(SClientApp* app, const SViewMessage* m) {
    // These commands come from outside the window, so the connection is found by the value of the
    // item; if it is gone, nothing happens.
    if (SServerConn* server = FindServer(app, u32(m->itemValue))) OpenAccountsWindow(app, server, m->command);
}

void PageCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountsWindow* w = WindowOfMessage(app, m)) ShowAccountsWindowPage(w, m->command);
}

void RefreshCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountsWindow* w = WindowOfMessage(app, m)) RefreshAccountsWindowPage(w);
}

void CreateCommand(SClientApp* app, const SViewMessage* m) {
    SAccountsWindow* w = WindowOfMessage(app, m);
    if (!w) return;
    // The one button and menu item serve two pages, so the visible list decides what is created.
    if (w->accountList->state & kViewVisible) OpenNewAccountWindow(app, w);
    else if (w->folderList->state & kViewVisible) OpenNewFolderAccessWindow(app, w->server);
}

void CloseCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountsWindow* w = WindowOfMessage(app, m)) CloseAccountsWindow(w);
}

// 902: the class of a row, unless its window is open already.
void OpenClassCommand(SClientApp* app, const SViewMessage* m) {
    SAccountsWindow* w = WindowOfMessage(app, m);
    if (!w || m->word5 == kNoRow || m->code == kMessageFindChanged) return;
    if (BringClassWindowForward(w->server, m->word5)) return;
    // The row is the class index and is sent as a single byte.
    const u8 index = u8(m->word5);
    SendAdminRequest(w->server, AccountTransaction::GetClass, &index, 1);
}

// 903: a new find text rebuilds the rows; else the account of a row, unless its window is open.
void OpenAccountCommand(SClientApp* app, const SViewMessage* m) {
    SAccountsWindow* w = WindowOfMessage(app, m);
    if (!w) return;
    // Tested before the row, because a find message is about the whole list and must rebuild it
    // even when no row is selected.
    if (m->code == kMessageFindChanged) return RebuildAccountRows(w->accountList);
    if (m->word5 == kNoRow) return;
    u8 login[kAccountLoginMax];
    const u32 length = GetAccountRowLogin(w->accountList, m->word5, login, sizeof login);
    if (!length || BringAccountWindowForward(w->server, login, length)) return;
    // The row holds just a summary, so the full record is requested; the window opens in
    // HandleAccountInfo once the answer is there.
    SendAdminRequest(w->server, AccountTransaction::Get, login, length);
}

void NewAccountCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountsWindow* w = WindowOfMessage(app, m)) OpenNewAccountWindow(app, w);
}

void DeleteSelectedAccountCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountsWindow* w = WindowOfMessage(app, m)) ConfirmDeleteSelectedAccount(w, m->word5);
}

void FolderAccessListCommand(SClientApp* app, const SViewMessage* m) {
    SAccountsWindow* w = WindowOfMessage(app, m);
    if (!w) return;
    switch (m->command) {
        case 2100: return OpenNewFolderAccessWindow(app, w->server);
        case 2101: return OpenFolderAccessFromList(w, m->code, m->word5);
        case 2105: return ConfirmDeleteSelectedFolderAccess(w, m->word5);
    }
}

// The page numbers are command numbers as well, so choosing a page needs no table of its own. 906
// and 2102 both refresh whichever list is visible.
constexpr SCommandEntry kCommands[] = {
    {900, &CloseCommand},
    {901, &NewAccountCommand},
    {902, &OpenClassCommand},
    {903, &OpenAccountCommand},
    {AccountsPage::Classes, &PageCommand},
    {AccountsPage::Accounts, &PageCommand},
    {906, &RefreshCommand},
    {907, &OpenCommand},
    {908, &OpenCommand},
    {AccountsPage::FolderAccess, &PageCommand},
    {910, &CreateCommand},
    {960, &DeleteSelectedAccountCommand},
    {2100, &FolderAccessListCommand},
    {2101, &FolderAccessListCommand},
    {2102, &RefreshCommand},
    {2105, &FolderAccessListCommand},
    {2109, &OpenCommand},
};

constexpr SReplyHandler kReplies[] = {
    {AccountTransaction::List, &HandleAccountList},
};
constexpr SEventHandler kEvents[] = {
    {AccountTransaction::Deleted, &HandleAccountDeleted},
};
constexpr SClassListStep kClassSteps[] = {
    {ClassListStep::AccountsWindow, &RefreshAccountsWindowClasses},
};
constexpr STeardownStep kTeardown[] = {
    {TeardownStep::AccountWindows, &CloseAccountWindows},
};

}  // namespace

SAccountsWindow* AccountsWindowOf(SServerConn* server) {
    // Accepts a null connection so that WindowOfMessage can pass on a failed lookup. The cast
    // needs window to be the first member of SAccountsWindow.
    return server ? reinterpret_cast<SAccountsWindow*>(server->accountsWindow) : nullptr;
}

SAccountsWindow* OpenAccountsWindow(SClientApp*, SServerConn* server, u32 command) {
    // A connection has one such window; a second request turns it to the wanted page and brings it
    // forward.
    if (SAccountsWindow* w = AccountsWindowOf(server)) {
        ShowAccountsWindowPage(w, OpenPageOf(command));
        BringWindowForward(&w->window);
        return w;
    }
    RequestAccountClasses(server);
    SAccountsWindow* w = CreateAccountsWindow(server);
    server->accountsWindow = &w->window;
    // Classes the connection already holds are shown at once. Otherwise the lists keep their
    // waiting note or blank class column until RefreshAccountsWindowClasses runs.
    if (server->accountClasses) {
        SetClassListClasses(w->classList, server->accountClasses, server->accountClassCount);
        SetAccountListClasses(w->accountList, server->accountClasses, server->accountClassCount);
    }
    ShowAccountsWindowPage(w, OpenPageOf(command));
    BringWindowForward(&w->window);
    return w;
}

// Turns the window to a page: closes the find fields of the lists being left, shows one list, sets
// popup and title, and fetches data not yet asked for. An unknown page changes nothing.
void ShowAccountsWindowPage(SAccountsWindow* w, u32 page) {
    SServerConn* server = w->server;
    const char* title = nullptr;
    switch (page) {
        case AccountsPage::Classes:
            CloseFind(w->accountList, &RebuildAccountRows);
            CloseFind(w->folderList, &RebuildFolderAccessRows);
            ShowOnly(w, w->classList);
            SelectPopupItem(w->page, 0);
            title = "Account Classes @ ";
            break;
        case AccountsPage::Accounts:
            CloseFind(w->folderList, &RebuildFolderAccessRows);
            ShowOnly(w, w->accountList);
            SelectPopupItem(w->page, 1);
            title = "Accounts @ ";
            // Asked for once in the life of the window. Coming back to the page shows the entries
            // already loaded, and Refresh List fetches them anew.
            if (!w->accountListRequested) {
                SendAdminRequest(server, AccountTransaction::GetList, nullptr, 0);
                w->accountListRequested = 1;
            }
            break;
        case AccountsPage::FolderAccess:
            CloseFind(w->accountList, &RebuildAccountRows);
            // The folder list is kept on the connection and not in the window, so a reopened
            // window can show it without another request.
            if (!server->folderAccessList) RequestFolderAccessList(server);
            else SetFolderAccessListEntries(w->folderList, server->folderAccessList);
            ShowOnly(w, w->folderList);
            SelectPopupItem(w->page, 2);
            title = "Folder Access @ ";
            break;
        default: return;
    }
    SPString text{};
    // The title is the page's text followed by the server's name, as in "Accounts @ Home" for a
    // server called Home.
    UString::AppendBytes(&text, title, u32(std::strlen(title)));
    UString::Append(&text, &server->head.name);
    UWindow::SetTitle(w->window.platformWindow, &text);
    // Reads which list is visible, so it has to come after ShowOnly.
    UView::SetEnabled(w->create, !(w->classList->state & kViewVisible));
}

void RefreshAccountsWindowPage(SAccountsWindow* w) {
    if (w->accountList->state & kViewVisible) {
        // Loading nothing empties the list but also clears its note, so the waiting note is set
        // after it. The class page below follows the same order.
        LoadAccountList(w->accountList, nullptr, 0);
        SetNote(w->accountList, true);
        SendAdminRequest(w->server, AccountTransaction::GetList, nullptr, 0);
    } else if (w->classList->state & kViewVisible) {
        SetClassListClasses(w->classList, nullptr, 0);
        SetNote(w->classList, true);
        RequestAccountClasses(w->server);
    } else if (w->folderList->state & kViewVisible) {
        EmptyFolderAccessList(w->folderList);
        SetNote(w->folderList, true);
        SendAdminRequest(w->server, FolderAccessTransaction::GetList, nullptr, 0);
    }
}

void CloseAccountsWindow(SAccountsWindow* w) {
    // The connection forgets the window first, so a reply or a new open command cannot reach it
    // while it is being disposed of.
    w->server->accountsWindow = nullptr;
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

// ---- the account list ----

SAccountListView* AccountListOf(SView* view) {
    SView* v = UView::Check(view, kTag);
    // Account and class lists are both column list views, so the view class alone does not tell
    // them apart; the draw callback does. Without this test a class list's memory would be read as
    // account fields.
    if (v->viewClass != UColumnListView::GetClass() || ModelOf(v)->callbacks.drawRow.proc != &DrawAccountRow)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return AccountFields(v);
}

void SetAccountListClasses(SView* list, const SAccountClass* classes, u32 count) {
    SAccountListView* l = AccountListOf(list);
    // The array is borrowed from the connection and must outlive its use here. The rows are
    // repainted in place, without a rebuild.
    l->classes = classes;
    l->classCount = classes ? count : 0;
    UListModel::InvalidateRows(l->columns.list.list, 0, l->rowCount);
}

void LoadAccountList(SView* list, const u8* data, u32 length) {
    SAccountListView* l = AccountListOf(list);
    // The rows hold indices into the entries, so they go before the entries are cleared. With
    // length 0 the list ends up empty.
    DropAccountRows(l);
    UVarArray::Clear(l->entries, false);
    SetNote(list, false);
    if (length) LoadAccountEntries(l->entries, data, length);
    RebuildAccountRows(list);
}

void RebuildAccountRows(SView* list) {
    SAccountListView* l = AccountListOf(list);
    // Starts from the entries each time. If a find text matches just entries 1 and 4 and the sort
    // puts 4 first, rows becomes {4, 1}: row 0 shows entry 4 and row 1 shows entry 1.
    DropAccountRows(l);
    u8 find[256];
    const u32 findLength = FindText(list, find, sizeof find);
    // The id of the sort column is the compare function's address that NewAccountList stored
    // there.
    const auto order = reinterpret_cast<VarCompareProc>(UColumnHeader::GetSortColumnId(HeaderOf(list)));
    u32 count = 0;
    // release hands the array over to the view, and DropAccountRows or FreeAccountList frees it
    // later.
    l->rows = BuildAccountRows(l->entries, l->classes, l->classCount, order, find, findLength, &count).release();
    l->rowCount = count;
    // Comes last, so that rows and rowCount are in place when the model draws the new rows.
    if (count) UListModel::InsertRows(l->columns.list.list, 0, nullptr, count, kAccountRowHeight);
}

bool MarkAccountDeleted(SView* list, const u8* login, u32 length) {
    SAccountListView* l = AccountListOf(list);
    const i32 index = MarkAccountEntryDeleted(l->entries, login, length);
    // A negative index means the login is not in the list. After this test the cast to unsigned
    // below is sound.
    if (index < 0) return false;
    // The entry stays and is merely marked, so the row is found by entry index and redrawn struck
    // through. An entry the find text hides has no row, but the result is still true.
    for (u32 r = 0; r < l->rowCount; ++r)
        if (l->rows[r] == u32(index)) UListModel::InvalidateRow(l->columns.list.list, r);
    return true;
}

u32 GetAccountRowLogin(SView* list, u32 row, u8* out, u32 capacity) {
    SAccountListView* l = AccountListOf(list);
    // Stops before the index array is read, so a row past the end yields length 0, which callers
    // take as no account.
    if (row >= l->rowCount) return 0;
    u32 size;
    const u8* item = UVarArray::GetItem(l->entries, l->rows[row], &size);
    SAccountEntry e;
    ReadAccountEntry(item, size, &e);
    // The login is copied without a closing zero and cut to the buffer, so callers must use the
    // returned length.
    const u32 n = e.loginLength > capacity ? capacity : e.loginLength;
    if (n) std::memcpy(out, e.login, n);
    return n;
}

void DrawAccountRow(void* view, void*, u32 row, u32 state, SImagePort* port, const SRect* rowRect, const SRect*) {
    SAccountListView* l = AccountFields(view);
    const SListRow r = BeginListRow(port, rowRect, state, GetColumnEdges(view), 0, kSelectionLeft);
    // The row's background has been drawn by now, so a row without an entry stays blank.
    if (row >= l->rowCount) return;
    u32 size;
    const u8* item = UVarArray::GetItem(l->entries, l->rows[row], &size);
    SAccountEntry e;
    ReadAccountEntry(item, size, &e);
    // An entry whose data did not read as whole keeps its background but shows no text.
    if (!e.whole) return;
    FillRowStrip(r, 0, kSwatchFrom, kSwatchTo, e.color);
    DrawRowText(r, 0, e.login, e.loginLength, CellInset(kNameInset));
    // A class index that is not in the list leaves the column blank. The mark sits at the cell's
    // start and the name is inset by 18 to leave room for it.
    if (const SAccountClass* c = GetAccountClass(l->classes, l->classCount, e.classIndex)) {
        const char* mark = AccountPrivilegeMark(e.flags);
        DrawRowText(r, 1, reinterpret_cast<const u8*>(mark), u32(std::strlen(mark)), 0);
        DrawRowText(r, 1, c->name.text, c->name.len, CellInset(kClassNameInset));
    }
    DrawRowText(r, 2, e.name, e.nameLength, 0);
    // One buffer serves both dates, as the first has been drawn by the time the second is written
    // over it.
    u8 date[40];
    DrawRowText(r, 3, date, UTime::FormatTime(e.lastLogin, date, sizeof date, kDateFlags), 0);
    DrawRowText(r, 4, date, UTime::FormatTime(e.modified, date, sizeof date, kDateFlags), 0);
    // Comes last so that the line runs over the finished text.
    if (e.flags & kAccountDeleted) StrikeRow(r);
}

void DrawAccountClassRow(void* view, void*, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                         const SRect*) {
    SAccountClassListView* l = ClassFields(view);
    const SListRow r = BeginListRow(port, rowRect, state, GetColumnEdges(view), 0, kSelectionLeft);
    // The row number is used directly as the class index, which holds because this list cannot be
    // sorted.
    const SAccountClass* c = GetAccountClass(l->classes, l->classCount, row);
    if (!c) return;
    FillRowStrip(r, 0, kSwatchFrom, kSwatchTo, c->color);
    DrawRowText(r, 0, c->name.text, c->name.len, CellInset(kNameInset));
    DrawRowText(r, 1, c->dateText.text, c->dateText.len, kCellWhole);
}

// ---- the handlers ----

void RefreshAccountsWindowClasses(SClientApp*, SServerConn* server, u32 replyTo) {
    // The class list that follows a save answers it.
    DisposeSavedEditors(&server->classWindows, replyTo);
    // Saved class windows are answered above even when this window is closed. Both lists are given
    // the connection's current array, so neither keeps pointing at the former one.
    if (SAccountsWindow* w = AccountsWindowOf(server)) {
        SetAccountListClasses(w->accountList, server->accountClasses, server->accountClassCount);
        SetClassListClasses(w->classList, server->accountClasses, server->accountClassCount);
    }
}

void HandleAccountList(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    // The answer can arrive after the window was closed, and then it is dropped.
    if (SAccountsWindow* w = AccountsWindowOf(server)) LoadAccountList(w->accountList, data, length);
}

void HandleAccountDeleted(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    // The data of the event is the bare login, without any field around it.
    if (SAccountsWindow* w = AccountsWindowOf(server)) MarkAccountDeleted(w->accountList, data, length);
}

void CloseAccountWindows(SClientApp*, SServerConn* server, u8) {
    // Everything that shows or borrows the connection's data is closed first, and the data is
    // freed afterwards. Freeing the classes earlier would leave open lists with pointers to freed
    // memory.
    CloseEditors(&server->classWindows);
    CloseEditors(&server->accountWindows);
    CloseEditors(&server->folderAccessWindows);
    CloseAccountDeleteQuestion(server);
    CloseFolderAccessDeleteQuestion(server);
    if (SAccountsWindow* w = AccountsWindowOf(server)) CloseAccountsWindow(w);
    CloseChangePasswordWindow(server);
    FreeAccountClasses(server);
    UVarArray::Dispose(&server->folderAccessList);
    // Cleared along with the list, so the connection no longer counts it as requested.
    server->folderAccessRequested = 0;
}

void AddAccountsWindowParts() {
    AppTables::Add(kCommands);
    AppTables::Add(kReplies);
    AppTables::Add(kEvents);
    AppTables::Add(kTeardown);
    AppTables::Add(kClassSteps);
}
