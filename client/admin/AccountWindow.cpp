/*
 * Runs the windows that make or edit one account, and the question asked before an account is
 * deleted. A server answer is parsed into a record and filled into a new window. Saving runs the
 * other way, from the views through a check into a record that is sent, after which the window
 * hides to wait for the outcome. openedLogin decides the mode: empty means a new account,
 * otherwise it is the login the account was opened under. Account windows hang on the connection's
 * accountWindows list, where commands, new class lists and deletion look them up; the question has
 * one slot per connection.
 */
#include "client/admin/AccountWindow.h"

#include <cstddef>
#include <cstring>

#include "client/admin/AccountsWindow.h"
#include "client/admin/PrivilegeListView.h"
#include "client/core/AppTables.h"
#include "client/core/Connections.h"
#include "core/UError.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UListModel.h"
#include "ui/models/UEditText.h"
#include "ui/models/UPasswordBox.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UPasswordView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kLayout = FourCC("akte");
constexpr u32 kDeleteLayout = FourCC("aktd");
constexpr u32 kDateFlags = 0x3020;
constexpr u32 kTitleChars = 32;
constexpr u32 kDefaultClass = 2;   // a new account starts in the third class when there is one

// Ties view ids of the layout to pointer fields by byte offset. panels is an array, so the second
// panel's offset is that of the array plus one pointer.
constexpr SViewBinding kBindings[] = {
    {FourCC("pmnu"), offsetof(SAccountWindow, pageMenu)},
    {FourCC("pnl0"), offsetof(SAccountWindow, panels)},
    {FourCC("pnl1"), offsetof(SAccountWindow, panels) + sizeof(SView*)},
    {FourCC("naam"), offsetof(SAccountWindow, name)},
    {FourCC("lgin"), offsetof(SAccountWindow, login)},
    {FourCC("kmnt"), offsetof(SAccountWindow, comments)},
    {FourCC("daat"), offsetof(SAccountWindow, dates)},
    {FourCC("lmby"), offsetof(SAccountWindow, modifiedBy)},
    {FourCC("pas1"), offsetof(SAccountWindow, password1)},
    {FourCC("pas2"), offsetof(SAccountWindow, password2)},
    {FourCC("npas"), offsetof(SAccountWindow, emptyPassword)},
    {FourCC("kls2"), offsetof(SAccountWindow, classPopup2)},
    {FourCC("klas"), offsetof(SAccountWindow, classPopup)},
    {FourCC("kolr"), offsetof(SAccountWindow, color)},
    {FourCC("prvs"), offsetof(SAccountWindow, holder)},
    {FourCC("dele"), offsetof(SAccountWindow, deleteButton)},
};

// OpenQuestion passes the number of entries as a literal 2, so a new entry here needs that count
// raised as well.
constexpr SViewBinding kDeleteBindings[] = {
    {FourCC("objc"), offsetof(SAccountDeleteWindow, login)},
    {FourCC("svrn"), offsetof(SAccountDeleteWindow, serverName)},
};

SPasswordBox* Box1(SAccountWindow* w) { return UPasswordView::BoxOf(w->password1); }
SPasswordBox* Box2(SAccountWindow* w) { return UPasswordView::BoxOf(w->password2); }

// The offset names the connection's list in which the message's editor is sought. The cast needs
// editor to stay the first member of SAccountWindow. Callers test for null.
SAccountWindow* WindowOf(SClientApp* app, const SViewMessage* m) {
    return reinterpret_cast<SAccountWindow*>(EditorOfMessage(app, m, offsetof(SServerConn, accountWindows)));
}

// The window takes the random password off the clipboard as it goes.
void ForgetRandomPassword(void* refcon) { ReleaseRandomPassword(&static_cast<SAccountWindow*>(refcon)->random); }

SAccountWindow* CreateWindow(SServerConn* server) {
    auto* w = reinterpret_cast<SAccountWindow*>(UView::NewWindowFromResource(
        sizeof(SAccountWindow), kLayout, kBindings, sizeof kBindings / sizeof kBindings[0], 0, nullptr));
    // Until Dismiss, an exception in the steps below disposes of the half-built window.
    UMemory::Guard undo([&w] {
        SWindow* window = &w->editor.window;
        UView::DisposeWindow(&window);
    });
    w->editor.server = server;
    SMenu* pages = PopupMenuOf(w->pageMenu);
    UMenu::AppendItemText(pages, 0, reinterpret_cast<const u8*>("General"), 7, 0, 0, 0);
    UMenu::AppendItemText(pages, 0, reinterpret_cast<const u8*>("Access Privileges"), 17, 0, 1, 0);
    SelectPopupItem(w->pageMenu, 0);
    // Must agree with the popup item selected above, because SwitchAccountEditPage hides whatever
    // shownPanel names.
    w->shownPanel = w->panels[0];
    // The privilege list takes its parent, bounds and anchors from the holder view, so the layout
    // decides where it sits.
    w->privileges =
        CreatePrivilegeListView(w->holder->parent, &w->holder->bounds, kViewOptVisible | w->holder->anchors);
    // Both popups are filled from the same array, so an item number means the same class in either
    // and equals the class index.
    FillClassPopup(w->classPopup, server->accountClasses, server->accountClassCount);
    FillClassPopup(w->classPopup2, server->accountClasses, server->accountClassCount);
    UWindow::SetZoomBoxHandler(w->editor.window.platformWindow, &ZoomEditorWindow);
    UWindow::SetWillDisposeHandler(w->editor.window.platformWindow, &ForgetRandomPassword);
    undo.Dismiss();
    return w;
}

void ShowClassMap(SAccountWindow* w, u32 item) {
    const SServerConn* server = w->editor.server;
    const SAccountClass* c = GetAccountClass(server->accountClasses, server->accountClassCount, item);
    // An item without a class gives an empty map, so the map of the class chosen before does not
    // linger.
    PrivilegeMapsOf(w->privileges)->classMap = c ? c->privileges : SPrivilegeMap{};
    RedrawPrivilegeList(w->privileges);
}

void Show(SAccountWindow* w, SServerConn* server) {
    AddEditor(&server->accountWindows, &w->editor, server);
    BringWindowForward(&w->editor.window);
}

void Fill(SAccountWindow* w, const SAccountRecord& r, const SServerConn* server) {
    SetServerTitle(&w->editor.window, "Account: ", r.login.text, r.login.len, kTitleChars, server);
    SetFieldText(w->name, r.name);
    SetFieldText(w->login, r.login);
    SetFieldText(w->comments, r.comments);
    SetColorButton(w->color, r.color);
    // Three dates of at most 40 bytes and two line breaks. n is the running length: if the first
    // date takes 20 bytes, the break goes to index 20 and the second date starts at 21.
    u8 dates[3 * 40 + 2];
    u32 n = UTime::FormatTime(r.created, dates, 40, kDateFlags);
    dates[n++] = '\n';
    n += UTime::FormatTime(r.modified, dates + n, 40, kDateFlags);
    dates[n++] = '\n';
    n += UTime::FormatTime(r.lastLogin, dates + n, 40, kDateFlags);
    SetFieldText(w->dates, dates, n);
    if (r.fourth.len) SetFieldText(w->modifiedBy, r.fourth);
    else SetFieldText(w->modifiedBy, reinterpret_cast<const u8*>("-"), 1);
    // A login over the limit is cut at a character boundary, so no multi-byte character is split.
    // HandleAccountInfo cuts in the same way, which lets a second answer match this window byte
    // for byte.
    w->openedLogin.len = u8(r.login.len > kAccountLoginMax ? UText::CutToCharBoundary(r.login.text, kAccountLoginMax) : r.login.len);
    std::memcpy(w->openedLogin.text, r.login.text, w->openedLogin.len);
    if (r.hasPassword) {
        // Unset is not the same as empty: an unset box stands for a password that exists but was
        // not retyped, and neither SyncEmptyPasswordBox nor SaveAccount takes it for an emptied
        // one.
        UPasswordBox::MarkUnset(Box1(w));
        UPasswordBox::MarkUnset(Box2(w));
    } else {
        SetChecked(w->emptyPassword, true);
    }
    // With three classes, index 2 is selected, while 3 becomes kNoRow and leads to an empty class
    // map below.
    const u32 item = r.classIndex < server->accountClassCount ? r.classIndex : kNoRow;
    SelectPopupItem(w->classPopup, item);
    SelectPopupItem(w->classPopup2, item);
    SPrivilegeMaps* maps = PrivilegeMapsOf(w->privileges);
    // The account's own two maps go in before ShowClassMap, since that call redraws the list.
    maps->own = r.own;
    maps->override = r.override;
    ShowClassMap(w, item);
}

// ---- commands ----

void PageCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountWindow* w = WindowOf(app, m)) SwitchAccountEditPage(w, m->word5);
}
void SaveCommand(SClientApp* app, const SViewMessage* m) {
    SAccountWindow* w = WindowOf(app, m);
    // A saved window stays on the list while it is hidden; this test keeps it from being sent a
    // second time.
    if (w && IsOpenEditor(&w->editor)) SaveAccount(w);
}
void CancelCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountWindow* w = WindowOf(app, m)) CloseEditor(&w->editor.server->accountWindows, &w->editor);
}
void ClassCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountWindow* w = WindowOf(app, m)) SelectAccountClass(w, m->word5);
}
void EmptyPasswordCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountWindow* w = WindowOf(app, m)) ToggleEmptyPassword(w);
}
void PasswordChangedCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountWindow* w = WindowOf(app, m)) SyncEmptyPasswordBox(w);
}
void RandomCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountWindow* w = WindowOf(app, m)) FillAccountRandomPassword(w, m->modifiers);
}
void DeleteEditedCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountWindow* w = WindowOf(app, m)) ConfirmDeleteEditedAccount(w);
}

// Null when the message does not come from this connection's question. The cast needs window to
// stay the first member of SAccountDeleteWindow.
SAccountDeleteWindow* QuestionOf(SClientApp* app, const SViewMessage* m) {
    SServerConn* server = ServerOfWindow(app, m, offsetof(SServerConn, deleteAccountQuestion));
    return server ? reinterpret_cast<SAccountDeleteWindow*>(server->deleteAccountQuestion) : nullptr;
}
void DeleteCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountDeleteWindow* q = QuestionOf(app, m)) DeleteAccount(q);
}
void KeepCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountDeleteWindow* q = QuestionOf(app, m)) CloseAccountDeleteQuestion(q->server);
}

u32 AccountSaveRefused(SClientApp*, SServerConn* server, const SError* error) {
    // The number of the refused request is also what SaveAccount gave to HideSavedEditor, so it
    // leads back to the waiting window.
    const u32 type = error->extra;
    AnswerSavedEditor(&server->accountWindows, type, error->code);
    return type;
}

// Closes the former question first, since the connection has a single slot and would lose track of
// the old window. login is read after that, so it must not point into the old question.
void OpenQuestion(SServerConn* server, const u8* login, u32 length) {
    CloseAccountDeleteQuestion(server);
    auto* q = reinterpret_cast<SAccountDeleteWindow*>(UView::NewWindowFromResource(
        sizeof(SAccountDeleteWindow), kDeleteLayout, kDeleteBindings, 2, 0, nullptr));
    // The buttons reach this window through the connection's slot, so both links are set before it
    // is brought forward.
    q->server = server;
    server->deleteAccountQuestion = &q->window;
    SetFieldText(q->login, login, length);
    SetFieldText(q->serverName, server->head.name);
    BringWindowForward(&q->window);
    USound::Beep();
}

constexpr SCommandEntry kCommands[] = {
    {940, &PageCommand},          {941, &SaveCommand},          {942, &CancelCommand},
    {943, &ClassCommand},         {944, &EmptyPasswordCommand}, {945, &PasswordChangedCommand},
    {946, &RandomCommand},        {961, &DeleteEditedCommand},  {962, &DeleteCommand},
    {963, &KeepCommand},
};
constexpr SReplyHandler kReplies[] = {
    {AccountTransaction::Info, &HandleAccountInfo},
};
constexpr SClassListStep kClassSteps[] = {
    {ClassListStep::AccountWindows, &RefreshAccountWindowClasses},
};
// A window saves with one request or the other, depending on its mode, and a refusal of either is
// handled alike.
constexpr SFailedRequest kFailed[] = {
    {AccountTransaction::Create, &AccountSaveRefused},
    {AccountTransaction::Set, &AccountSaveRefused},
};

}  // namespace

// openedLogin is left empty, which makes SaveAccount treat the window as a new account and lets
// repeated commands open several such windows.
void OpenNewAccountWindow(SClientApp*, SAccountsWindow* accounts) {
    SServerConn* server = accounts->server;
    SAccountWindow* w = CreateWindow(server);
    UMemory::Guard undo([&w] {
        SWindow* window = &w->editor.window;
        UView::DisposeWindow(&window);
    });
    SetServerTitle(&w->editor.window, "New Account", nullptr, 0, 0, server);
    UView::SetEnabled(w->deleteButton, false);
    UView::SetFocus(w->name);
    // Index 2 exists only from three classes on; with two, no class is chosen here.
    if (server->accountClassCount > kDefaultClass) {
        SelectPopupItem(w->classPopup, kDefaultClass);
        SelectPopupItem(w->classPopup2, kDefaultClass);
        ShowClassMap(w, kDefaultClass);
    }
    // The guard ends before Show puts the window on the connection's list. From then on the window
    // is taken away through that list.
    undo.Dismiss();
    Show(w, server);
}

void HandleAccountInfo(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    SAccountRecord r;
    ParseAccountInfo(data, length, &r);
    const u32 login = r.login.len > kAccountLoginMax ? UText::CutToCharBoundary(r.login.text, kAccountLoginMax) : r.login.len;
    // A second answer for an account whose window is open (two quick clicks) brings that one forward.
    if (BringAccountWindowForward(server, r.login.text, login)) return;
    SAccountWindow* w = CreateWindow(server);
    UMemory::Guard undo([&w] {
        SWindow* window = &w->editor.window;
        UView::DisposeWindow(&window);
    });
    Fill(w, r, server);
    UMemory::Wipe(&r, sizeof r);
    undo.Dismiss();
    Show(w, server);
}

// Compares the login the account was opened under, not what is now typed in the field, and does so
// byte for byte. New accounts are passed over even for a length of 0, as are saved windows that
// are hidden.
bool BringAccountWindowForward(SServerConn* server, const u8* login, u32 length) {
    for (auto* e = static_cast<SAdminEditor*>(server->accountWindows.head); e; e = e->next) {
        auto* w = reinterpret_cast<SAccountWindow*>(e);
        if (IsOpenEditor(e) && w->openedLogin.len && w->openedLogin.len == length &&
            std::memcmp(w->openedLogin.text, login, length) == 0) {
            BringWindowForward(&e->window);
            return true;
        }
    }
    return false;
}

void RefreshAccountWindowClasses(SClientApp*, SServerConn* server, u32) {
    for (auto* e = static_cast<SAdminEditor*>(server->accountWindows.head); e; e = e->next) {
        auto* w = reinterpret_cast<SAccountWindow*>(e);
        // The class is found by its position in the new list. The map is replaced and redrawn only
        // if its bytes differ, and the account's own and override maps stay as they are.
        const u32 item = GetPopupSelection(w->classPopup);
        const SAccountClass* c = GetAccountClass(server->accountClasses, server->accountClassCount, item);
        SPrivilegeMaps* maps = PrivilegeMapsOf(w->privileges);
        if (c && std::memcmp(&maps->classMap, &c->privileges, sizeof maps->classMap) != 0) {
            maps->classMap = c->privileges;
            RedrawPrivilegeList(w->privileges);
        }
    }
}

void SwitchAccountEditPage(SAccountWindow* w, u32 item) {
    // An item other than 0 or 1 has no panel: the shown one is hidden and nothing takes its place.
    SView* panel = item < 2 ? w->panels[item] : nullptr;
    if (panel == w->shownPanel) return;
    if (w->shownPanel) UView::SetVisible(w->shownPanel, false);
    w->shownPanel = panel;
    if (panel) {
        UView::SetVisible(panel, true);
        UView::SetFocus(panel);
    }
    SelectPopupItem(w->pageMenu, item);
}

// Either popup can bring the choice here, so both are set to keep the two pages in step. Just the
// class map changes; what the account overrides is kept.
void SelectAccountClass(SAccountWindow* w, u32 item) {
    ShowClassMap(w, item);
    SelectPopupItem(w->classPopup, item);
    SelectPopupItem(w->classPopup2, item);
}

void ToggleEmptyPassword(SAccountWindow* w) {
    // The box is read as the click left it. Unchecked means the user tried to take the mark off,
    // which only typing a password can do, so the mark is put back.
    if (!IsChecked(w->emptyPassword)) {
        SetChecked(w->emptyPassword, true);
        ShowAdminMessage("Type a password in the boxes.");
        return;
    }
    UPasswordBox::Clear(Box1(w));
    UPasswordBox::Clear(Box2(w));
}

// The mark shows when both boxes are equal, the first is empty and it is not unset. Typing one
// letter removes the mark, and deleting it again brings the mark back if the second box is empty.
void SyncEmptyPasswordBox(SAccountWindow* w) {
    SPasswordBox* first = Box1(w);
    SetChecked(w->emptyPassword, UPasswordBox::GetLength(first) == 0 && !UPasswordBox::IsUnset(first) &&
                                     UPasswordBox::IsEqual(first, Box2(w)));
}

void FillAccountRandomPassword(SAccountWindow* w, u32 modifiers) {
    SetChecked(w->emptyPassword, false);
    // random remembers the copy handed out, so that ForgetRandomPassword can release it when the
    // window goes.
    GenerateRandomPassword(Box1(w), Box2(w), modifiers, &w->random);
}

void SaveAccount(SAccountWindow* w) {
    SPasswordBox* first = Box1(w);
    // One byte more than comments may have, so that text over the limit shows up as a length the
    // check can refuse instead of being cut unnoticed.
    u8 login[255], comments[kCommentsMax + 1];
    const u32 loginLength = GetFieldText(w->login, login, sizeof login);
    const u32 commentsLength = GetFieldText(w->comments, comments, sizeof comments);
    const SAccountSaveCheck check = {UPasswordBox::IsEqual(first, Box2(w)),
                                     IsChecked(w->emptyPassword),
                                     UPasswordBox::GetLength(first) == 0 && !UPasswordBox::IsUnset(first),
                                     w->openedLogin.len == 0,
                                     login,
                                     loginLength,
                                     commentsLength};
    // With a message nothing has been sent or hidden, so the user can correct the fields and save
    // again.
    if (const char* message = CheckAccountSave(check)) return ShowAdminMessage(message);

    SAccountRecord r{};
    // The record will hold the password key, so it is wiped on every way out, exceptions included.
    UMemory::Guard wipe([&r] { UMemory::Wipe(&r, sizeof r); });
    const SPrivilegeMaps* maps = PrivilegeMapsOf(w->privileges);
    r.own = maps->own;
    r.override = maps->override;
    static constexpr u8 kNoPassword[1] = {};
    // The marked box gives the key of a password of length 0; the array just supplies a valid
    // pointer. Otherwise the key comes from the first box, which the check has compared with the
    // second.
    if (check.emptyPassword) UEncrypt::MakePassphraseKey(kNoPassword, 0, &r.digest);
    else MakeBoxKey(first, &r.digest);
    const u32 item = GetPopupSelection(w->classPopup);
    // The range test comes before narrowing to a byte; without it an item of 256 would turn into
    // class 0.
    r.classIndex = u8(item < w->editor.server->accountClassCount ? item : kNoClass);
    r.color = GetColorButton(w->color);
    r.login.len = u8(CleanAccountLogin(login, loginLength, r.login.text));
    r.name.len = u8(GetFieldText(w->name, r.name.text, kAccountNameMax));
    r.comments.len = u8(commentsLength);
    std::memcpy(r.comments.text, comments, commentsLength);
    // On the way in this field supplied the text for modifiedBy; on the way out it carries the
    // login the account was opened under, so a changed login can still be tied to its account.
    r.fourth = w->openedLogin;
    u8 record[kAccountRecordMax];
    UMemory::Guard wipeRecord([&record] { UMemory::Wipe(record, sizeof record); });
    const u32 length = BuildAccountRecord(r, record, sizeof record);
    const u32 type = AccountRecordType(r);
    SendAdminRequest(w->editor.server, type, record, length);
    // Hidden after sending, so an exception from the request leaves the window open with its
    // input.
    HideSavedEditor(&w->editor, type, 0);
}

void ConfirmDeleteSelectedAccount(SAccountsWindow* accounts, u32 row) {
    u8 login[256];
    const u32 length = GetAccountRowLogin(accounts->accountList, row, login, sizeof login);
    // A length of 0 means the row has no login, and then no question is asked.
    if (length) OpenQuestion(accounts->server, login, length);
}

void ConfirmDeleteEditedAccount(SAccountWindow* w) {
    // A new account has nothing to delete on the server, so the window simply closes.
    if (w->openedLogin.len == 0) return CloseEditor(&w->editor.server->accountWindows, &w->editor);
    OpenQuestion(w->editor.server, w->openedLogin.text, w->openedLogin.len);
}

void DeleteAccount(SAccountDeleteWindow* q) {
    SServerConn* server = q->server;
    u8 login[255];
    // The login has to be copied out before the question is closed, because q and its views are
    // gone after that.
    const u32 length = GetFieldText(q->login, login, sizeof login);
    CloseAccountDeleteQuestion(server);
    SendAdminRequest(server, AccountTransaction::Delete, login, length);
    for (auto* e = static_cast<SAdminEditor*>(server->accountWindows.head); e; e = e->next) {
        auto* w = reinterpret_cast<SAccountWindow*>(e);
        // Hidden windows count here too. The loop ends with the first match, since closing the
        // editor makes its next pointer unusable.
        if (w->openedLogin.len == length && std::memcmp(w->openedLogin.text, login, length) == 0)
            return CloseEditor(&server->accountWindows, e);
    }
}

void CloseAccountDeleteQuestion(SServerConn* server) {
    SWindow* q = server->deleteAccountQuestion;
    // The slot is emptied before disposal, so nothing finds the window while it goes. OpenQuestion
    // calls this without an open question too, and then q is null.
    server->deleteAccountQuestion = nullptr;
    UView::DisposeWindow(&q);
}

void AddAccountWindowParts() {
    AppTables::Add(kClassSteps);
    AppTables::Add(kCommands);
    AppTables::Add(kReplies);
    AppTables::Add(kFailed);
}
