/*
 * Builds and runs the window in which a user picks people on a server and invites them to a chat.
 * Opening it lists the server's users who are not in the chat; sending reads the selected rows and
 * the message out of the views, closes the window and passes the copies to the chat protocol. The
 * chat record and the window point at each other, and the send and cancel commands act on a window
 * only while both pointers agree. Closing therefore clears the record's pointer before the window
 * is disposed.
 */
#include "client/chat/ChatInviteWindow.h"

#include <cstring>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/UserLists.h"
#include "client/core/Users.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/URandom.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/models/UEditText.h"
#include "ui/models/UKeyboard.h"
#include "ui/models/UListModel.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("CIW");
constexpr u32 kStyle = 0x10000009;
constexpr SFontDesc kMessageFont = 5;
// Escape sends 1416, the same command as the Cancel button and the close box, so these three ways
// out share one path.
constexpr SKeyShortcut kInviteKeys[] = {{1416, u16(kKeyEscape), kShortcutKeyCode}};

// The chat's pointer is cleared only if it still names this window, so closing one window can't
// unlink another. It is cleared before the dispose, which would otherwise leave the chat pointing
// at freed memory.
void Close(SChatInviteWindow* w) {
    if (w->chat && w->chat->inviteWindow == &w->window) w->chat->inviteWindow = nullptr;
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

// The message's context is just a number until it is proved to be a window. IsWindowRecord comes
// first, because w->chat may be read only from a live record of this size; then the chat must be a
// chat record that points back at this window. Null means the command is ignored.
SChatInviteWindow* InviteWindowOf(const SViewMessage* m) {
    auto* w = m ? reinterpret_cast<SChatInviteWindow*>(m->context) : nullptr;
    if (!w || !UView::IsWindowRecord(w, sizeof(SChatInviteWindow))) return nullptr;
    if (!w->chat || w->chat->kind != kChatRecordKind || w->chat->inviteWindow != &w->window) return nullptr;
    return w;
}

// Builds the views but neither links the window to the chat nor shows it. The caller does both, so
// it can still drop an unseen window when nobody is left to invite.
SChatInviteWindow* Create(SClientApp* app, const SChatRecord* chat) {
    static const SPString kTitle = UString::Literal("Invite To Chat");
    const SRect content = {0, 0, 300, 340};
    SWindow* window = UView::NewWindow(sizeof(SChatInviteWindow), &content, kStyle, 0, &kTitle);
    // If a later step raises, the guard disposes the half-built window and its views. It is
    // dismissed just before the return, when the caller takes over.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SChatInviteWindow*>(window);
    UWindow::SetSizeLimits(window->platformWindow, 280, 300, 32767, 32767);
    SContainerView* root = UContainerView::New(nullptr, &content, kViewOptVisible);
    UView::SetWindowRootView(window, &root->header, true);
    SView* r = &root->header;
    SPString name = {};
    u32 n = 0;
    // Appends to the label without passing the 255 bytes an SPString holds. A chat name of 63
    // bytes and the 3 of " @ " leave 189 for the server name; a longer one is cut on a whole
    // character.
    auto add = [&](const u8* p, u32 len) {
        const u32 take = len > 255 - n ? UText::CutToCharBoundary(p, 255 - n) : len;
        std::memcpy(name.text + n, p, take);
        n += take;
    };
    add(chat->name.text, chat->name.len);
    add(reinterpret_cast<const u8*>(" @ "), 3);
    if (chat->connection) add(chat->connection->serverName.text, chat->connection->serverName.len);
    name.len = u8(n);
    const SRect label = {10, 7, 290, 23}, list = {10, 30, 290, 234}, message = {10, 240, 290, 298};
    const SRect invite = {174, 306, 260, 332}, cancel = {60, 309, 140, 329};
    w->nameLabel = UView::NewLabel(r, &label, 0x104, &name, 0);
    w->list = CreateUserListView(r, &list, 0x10C, 0, 0x103, 2);
    SetUserListViewStyle(w->list, app->userListFont, IsAppOptionOn(app, AppOption::SmallUserIcons));
    w->message = UView::NewTextEditView(r, &message, 0x10E, 0, 0x402, 0);
    UView::SetFont(w->message, kMessageFont, false);
    // True when the low four bits are all zero, so about one window in sixteen opens with this
    // text already in the message. The user can edit or delete it like typed text.
    if ((URandom::GetUInt32() & 0xF) == 0) {
        static const char kParty[] = "It's a party and you're all invited!";
        UEditText::SetText(UTextEditView::EditOf(w->message), reinterpret_cast<const u8*>(kParty), sizeof kParty - 1);
    }
    static const SPString kInvite = UString::Literal("Invite");
    static const SPString kCancel = UString::Literal("Cancel");
    UView::NewButton(r, &invite, 0x50F, 1415, &kInvite, 0);
    UView::NewButton(r, &cancel, 0x10F, 1416, &kCancel, 0);
    UContainerView::SetFocusChild(root, w->message);
    window->closeCommand = 1416;
    window->keyShortcuts = kInviteKeys;
    window->shortcutCount = 1;
    dispose.Dismiss();
    return w;
}

}  // namespace

void OpenChatInviteWindow(SClientApp* app, SChatWindow* window, SChatRecord* chat, SUserRecord* preselect) {
    if (!chat) {
        if (!window) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
        chat = CurrentChat(window);
        if (!chat) return;
    }
    // A window already open for this chat is replaced, not reused, so the list is built afresh.
    // This comes before the server check: a chat without a connection loses its old window and
    // then beeps.
    if (chat->inviteWindow) Close(reinterpret_cast<SChatInviteWindow*>(chat->inviteWindow));
    SServerConn* server = chat->connection;
    if (!server) return USound::Beep();
    SChatInviteWindow* w = Create(app, chat);
    w->chat = chat;
    chat->inviteWindow = &w->window;
    const SServerUsers* users = &server->users;
    for (u32 i = 0, n = CountServerUsers(users); i < n; ++i) {
        SUserRecord* u = GetServerUser(users, i);
        // Leaves out users who have departed and the user's own entry, whose id is the
        // connection's serverNumber.
        if (!u || u->departed || u->userId == server->head.serverNumber) continue;
        // The first lookup drops those already in the chat; the second keeps one row per user id
        // should the server list hold an id twice.
        if (FindUserInListView(chat->userList, u->userId) || FindUserInListView(w->list, u->userId)) continue;
        AddUserToListView(w->list, u);
    }
    // The rows are counted before the window is shown, so with nobody to invite the user sees just
    // the message.
    SListModel* model = UserListOf(w->list)->list.list;
    if (UListModel::GetRowCount(model) == 0) {
        Close(w);
        static const SPString kEveryone = UString::Literal("Everyone on this server is already in this chat!");
        static const SPString kNoTitle = {0, {}};
        UMessageWindow::ShowMessage(1, 1, &kNoTitle, &kEveryone, 0);
        return;
    }
    // The walk ends at the first row without a user. A preselected user who is already in the chat
    // has no row, so nothing gets selected.
    if (preselect)
        for (u32 row = 0; SUserRecord* u = GetUserAtRow(w->list, row); ++row)
            if (u == preselect) UListModel::SetRowSelected(model, row, true);
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
}

// Everything needed is copied to locals before Close, since the list, the text and w itself go
// with the window. With no row selected it returns earlier and the window stays as it was.
void SendChatInvite(SChatInviteWindow* w) {
    SListModel* model = UserListOf(w->list)->list.list;
    u32 ids[kChatInviteMax];
    u32 count = 0;
    // Counting stops at 64 ids, the size of the array and the most one request may name. Selected
    // rows after that are not invited.
    for (u32 row = 0, n = UListModel::GetRowCount(model); row < n && count < kChatInviteMax; ++row)
        if (UListModel::IsRowSelected(model, row))
            if (SUserRecord* u = GetUserAtRow(w->list, row)) ids[count++] = u->userId;
    if (!count) return USound::Beep();
    u8 message[kChatMessageMax];
    u32 length = 0, capacity = 0;
    // The pointer leads into the edit's own text, so the bytes must be copied out before the
    // window closes.
    const u8* p = UEditText::GetTextPtr(UTextEditView::EditOf(w->message), &length, &capacity);
    const u32 n = length > kChatMessageMax ? UText::CutToCharBoundary(p, kChatMessageMax) : length;
    std::memcpy(message, p, n);
    SChatRecord* chat = w->chat;
    Close(w);
    // The chat record outlives its invite window, so it can still be read here. If its connection
    // has ended, nothing is sent.
    if (chat->connection) SendChatInviteRequest(chat->connection->head.transport, chat->chatId, ids, count, message, n);
}

void CloseChatInviteWindow(SChatInviteWindow* w) { Close(w); }

namespace {

// From a chat window's menus (the window in word 0) or a member row's menu (the list in word 1).
void InviteCommand(SClientApp* app, const SViewMessage* m) {
    if (!m) return;
    SUserRecord* user = UserOfMessage(m);
    // The context is compared with the windows in the list and never dereferenced. One that
    // matches no chat window does nothing.
    for (SChatWindow* w = MainChatWindow(app); w; w = w->next)
        if (uptr(w) == m->context) return OpenChatInviteWindow(app, w, nullptr, user);
}
void SendCommand(SClientApp*, const SViewMessage* m) {
    if (SChatInviteWindow* w = InviteWindowOf(m)) SendChatInvite(w);
}
void CancelCommand(SClientApp*, const SViewMessage* m) {
    if (SChatInviteWindow* w = InviteWindowOf(m)) CloseChatInviteWindow(w);
}
void OpenAfterPrivateChat(SClientApp* app, SChatRecord* chat) { OpenChatInviteWindow(app, chat->window, chat, nullptr); }

constexpr SCommandEntry kInviteCommands[] = {{8, &InviteCommand}, {1415, &SendCommand}, {1416, &CancelCommand}};

}  // namespace

void AddChatInviteCommands() {
    AppTables::Add(kInviteCommands);
    // The chat records call this hook once a private chat has been created, so they need not know
    // this window.
    ChatWindowHooks().OpenInviteWindow = &OpenAfterPrivateChat;
}
