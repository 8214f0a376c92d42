/*
 * Keeps private conversations, sends messages and shows the incoming ones. Conversations belong to
 * the user records; the messages window shows that of the first selected user, while send windows
 * hang in their connection's list and hold ids instead of pointers. Both ways of sending meet in
 * SendBytes, and sent and received text alike goes through AppendPrivateMessage, which updates the
 * record first and the window second. Handlers find the messages window through MessagesWindowOf,
 * because it may be gone. Broadcasts go into a conversation or into a small fixed set of windows.
 */
#include "client/core/MessagesWindow.h"

#include <cstddef>
#include <cstring>

#include "client/core/AboutWindow.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/MainWindow.h"
#include "client/core/MiniMonitor.h"
#include "client/core/PrivateMessages.h"
#include "client/core/SoundLists.h"
#include "client/core/UserLists.h"
#include "client/core/Users.h"
#include "core/UError.h"
#include "core/UList.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "platform/USound.h"
#include "platform/net/UTransport.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/models/UKeyboard.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UListView.h"
#include "ui/view/classes/USplitterView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("PMW");
// As an insert position this is beyond the end of the text, so AppendPrivateMessage uses it to
// append.
constexpr u32 kEnd = 0xFFFFFFFFu;
constexpr u32 kMessagesLayout = FourCC("pmsg");
constexpr u32 kSendLayout = FourCC("smsg");
constexpr SViewBinding kMessagesBindings[] = {{FourCC("titl"), offsetof(SPrivateMessagesWindow, title)}};
constexpr SViewBinding kSendBindings[] = {
    {FourCC("atsv"), offsetof(SSendMessageWindow, atServer)},
    {FourCC("viad"), offsetof(SSendMessageWindow, viaDcc)},
    {FourCC("svrn"), offsetof(SSendMessageWindow, serverLabel)},
    {FourCC("body"), offsetof(SSendMessageWindow, body)},
    {FourCC("send"), offsetof(SSendMessageWindow, sendButton)},
    {FourCC("myus"), offsetof(SSendMessageWindow, userHolder)},
};

namespace Command {
constexpr u32 OpenFromList = 5;        // the user rows' "Send Message..."
constexpr u32 DeleteFromRow = 11;      // the row menu's "Delete Messages"
constexpr u32 OpenFromTree = 13;
constexpr u32 ListNotify = 301;
constexpr u32 Delete = 302;
constexpr u32 OpenForSelected = 303;
constexpr u32 Activated = 304;
constexpr u32 Reply = 305;
constexpr u32 Send = 306;
constexpr u32 Cancel = 307;
constexpr u32 PasteIndented = 308;
constexpr u32 Hide = 203;
}  // namespace Command

constexpr SKeyShortcut kMessagesKeys[] = {
    {Command::OpenForSelected, 'r', kModHotKey},
    {Command::Delete, 0x2A, kShortcutKeyCode | kModHotKey},
    {Command::Hide, 'w', kModHotKey},
};
constexpr SKeyShortcut kSendKeys[] = {{Command::PasteIndented, 'v', kModHotKey | kModAlt}};

// The list's codes: 0x080 reports selection changes (3), 0x100 double-clicks (5).
constexpr u32 kListFlags = 0x181;
constexpr u32 kSelectionChanged = 3, kDoubleClick = 5;

SEditText* EditOf(SView* field) { return UTextEditView::EditOf(field); }

SListModel* ListModelOf(SPrivateMessagesWindow* w) { return UListView::ListOf(w->list); }

// With several rows selected, the first one counts. Null means no selection, and the callers have
// to test for it.
SUserRecord* SelectedUser(SPrivateMessagesWindow* w) {
    SListModel* m = ListModelOf(w);
    const u32 row = UListModel::GetFirstSelectedRow(m);
    return row == kNoRow ? nullptr : GetUserAtRow(w->list, row);
}

// True when the last line of the content is in view. With 208 visible of a content 508 high,
// position 300 is at the bottom and 299 is not; content shorter than the pane counts as being at
// the bottom. The sum is made in 64 bits, so it can't wrap and the signed height mixes correctly
// with the unsigned position.
bool IsAtBottom(SView* field) {
    SScrollPane* pane = UScrollerView::PaneOf(field);
    u32 x = 0, y = 0, width = 0, height = 0;
    i32 visibleWidth = 0, visibleHeight = 0;
    UScrollPane::GetScrollPos(pane, &x, &y);
    UScrollPane::GetContentSize(pane, &width, &height);
    UScrollPane::GetVisibleSize(pane, &visibleWidth, &visibleHeight);
    return i64(y) + visibleHeight >= i64(height);
}

// Replaces the whole shown text with the user's stored conversation, scrolls to its end and sets
// the title. A null user leaves both the text and the title empty.
void ShowConversation(SPrivateMessagesWindow* w, SUserRecord* user) {
    SEditText* edit = EditOf(w->conversation);
    if (user) UEditText::SetText(edit, user->messages.data, user->messages.length);
    else UEditText::Clear(edit);
    UView::InvalidateRect(w->conversation, nullptr);
    UScrollPane::ScrollToBottom(UScrollerView::PaneOf(w->conversation));
    UpdateConversationTitle(w, user);
}

// Code 3: the first selected user's conversation shows and is read.
void SelectionChanged(SPrivateMessagesWindow* w) {
    SUserRecord* user = SelectedUser(w);
    // The row's mark and the unread field say the same thing, so they are cleared together.
    if (user && user->unread) SetUserRowMarked(w->list, user, false);
    if (user) user->unread = 0;
    ShowConversation(w, user);
    // The banner follows the selected user's server. A user whose server is gone has a null
    // connection, which ShowServerIcon turns into the default picture.
    if (user) ShowServerIcon(w->app, user->connection);
}

void StopLight(SClientApp* app) {
    if (app->messagesButton) SetMessagesLight(app->messagesButton, 0);
}

void MessagesWindowActivated(void* refcon, u32 state) {
    auto* w = static_cast<SPrivateMessagesWindow*>(refcon);
    // The view code's own handling comes first and runs for every state. The record is checked
    // after it, and only a window that has become active goes on to stop the light.
    UView::HandleWindowActivated(&w->window);
    if (!UView::IsWindowRecord(w, sizeof(SPrivateMessagesWindow)) || state != kWindowActive) return;
    StopLight(w->app);
    if (SUserRecord* user = SelectedUser(w)) ShowServerIcon(w->app, user->connection);
}

// The common end of both ways of sending: it builds the message, sends it, adds it to the
// conversation, plays the sound and counts it. The caller must have a connection with a transport.
void SendBytes(SClientApp* app, SConnRecord* connection, u32 userId, const u8* text, u32 length) {
    u8 data[kPrivateMessageHead + kPrivateMessageMax];
    const u32 n = BuildPrivateMessage(userId, text, length, data, sizeof data);
    UTransport::Send(connection->transport, MessageTransaction::SendPrivate, 0, data, n);
    // The conversation gets the text out of the built message, not the caller's, so it shows what
    // was really sent, including any cut to the size limit.
    AppendPrivateMessage(app, connection, userId, true, data + kPrivateMessageHead, n - kPrivateMessageHead, false);
    PlaySoundSlot(app, SoundSlot::MessageSent);
    app->statistics.messagesSent += 1;
    // Counts the bytes of the text alone, without the message head.
    app->statistics.bytesSent += n - kPrivateMessageHead;
    UpdateAboutStatistics(app);
}

void AppendPlain(SByteArray* out, const char* text) { UArray::AppendBytes(out, text, u32(std::strlen(text))); }

// ---- the send window

SSendMessageWindow* SendWindowOf(SClientApp* app, const SViewMessage* m) {
    void* w = m ? reinterpret_cast<void*>(m->context) : nullptr;
    for (auto* c = static_cast<SConnRecord*>(app->connections.head); c; c = c->next) {
        for (auto* s = static_cast<SSendMessageWindow*>(c->sendWindows.head); s; s = s->next)
            if (s == w || (!w && UWindow::GetState(s->window.platformWindow) == kWindowActive)) return s;
    }
    return nullptr;
}

void BuildSendMenu(void* refcon, SMenu* menu) {
    (void)refcon;
    const char kText[] = "Paste Indented";
    // The length leaves out the terminating zero: sizeof is 15, the text 14.
    UMenu::AppendItemText(menu, Command::PasteIndented, reinterpret_cast<const u8*>(kText), sizeof kText - 1, 0, 0, 'V');
}

// ---- commands

void ListNotifyCommand(SClientApp* app, const SViewMessage* m) {
    SPrivateMessagesWindow* w = MessagesWindowOf(app);
    // The sender must be this window's own list, since the command number alone doesn't tell which
    // list reported.
    if (!w || !m || m->sender != uptr(w->list)) return;
    if (m->code == kSelectionChanged) SelectionChanged(w);
    else if (m->code == kDoubleClick)
        if (SUserRecord* user = UserOfMessage(m)) OpenSendMessageWindow(app, user);
}

void DeleteCommand(SClientApp* app, const SViewMessage*) { DeleteSelectedConversations(app); }

void OpenForSelectedCommand(SClientApp* app, const SViewMessage*) {
    SPrivateMessagesWindow* w = MessagesWindowOf(app);
    SUserRecord* user = w ? SelectedUser(w) : nullptr;
    if (user) OpenSendMessageWindow(app, user);
    else USound::Beep();
}

void ActivatedCommand(SClientApp* app, const SViewMessage*) {
    StopLight(app);
    SPrivateMessagesWindow* w = MessagesWindowOf(app);
    if (SUserRecord* user = w ? SelectedUser(w) : nullptr) ShowServerIcon(app, user->connection);
}

void ReplyCommand(SClientApp* app, const SViewMessage* m) {
    // Only the field's Return code sends. The modifiers go along because Alt turns the reply into
    // an emote.
    if (m && m->code == kMessageReturn) SendReplyFromMessagesWindow(app, m->modifiers);
}

void OpenFromRowCommand(SClientApp* app, const SViewMessage* m) {
    if (SUserRecord* user = UserOfMessage(m)) OpenSendMessageWindow(app, user);
}

void SendCommand(SClientApp* app, const SViewMessage* m) {
    if (SSendMessageWindow* w = SendWindowOf(app, m)) SendPrivateMessage(app, w);
}

void CancelCommand(SClientApp* app, const SViewMessage* m) {
    if (SSendMessageWindow* w = SendWindowOf(app, m)) CloseSendMessageWindow(w);
}

void PasteIndentedCommand(SClientApp* app, const SViewMessage* m) {
    SSendMessageWindow* w = SendWindowOf(app, m);
    if (!w) return;
    u32 length = 0;
    u8* text = UWindow::GetClipboardText(0, &length);
    // The clipboard text belongs to this function, and the guard frees it on both ways out.
    UMemory::Guard free([&] { UMemory::Free(&text); });
    if (text && length) PasteIndented(w, text, length);
}

void MakeMessagesWindow(SClientApp* app) { CreateMessagesWindow(app); }

// A server that goes closes its send windows; the conversations stay with their users, whose
// title now says the server is gone.
void DetachSendWindowsStep(SClientApp* app, SServerConn* server, u8) {
    SLinkedList* list = &server->head.sendWindows;
    // A window is taken off the list before it is closed, so the list gets shorter with each pass
    // and the loop ends when it is empty.
    while (auto* s = static_cast<SSendMessageWindow*>(UList::RemoveFirst(list))) {
        // With connectionId 0, CloseSendMessageWindow skips its own lookup and doesn't try to
        // remove a window that is already off the list.
        s->userId = 0;
        s->connectionId = 0;
        s->next = nullptr;
        CloseSendMessageWindow(s);
    }
    if (SPrivateMessagesWindow* w = MessagesWindowOf(app)) UpdateConversationTitle(w, SelectedUser(w));
}

void ReceiveEvent(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length) {
    ReceivePrivateMessage(app, server, id, data, length);
}

void BroadcastEvent(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length) {
    ReceiveBroadcast(app, server, id, data, length);
}

// The broadcast windows open now: each one's done callback disposes it and takes it out.
SMessageWindow* gBroadcasts[kBroadcastWindowsMax] = {};

// Counts the slots in use; a slot is free when it is null.
u32 CountBroadcasts() {
    u32 n = 0;
    for (SMessageWindow* b : gBroadcasts) n += b != nullptr;
    return n;
}

// Runs when a broadcast window is done. The slot is found by address and emptied before
// DefaultDone, so the table doesn't keep a pointer to a disposed window and the slot can be used
// again.
void BroadcastClosed(void* context, SViewMessage* message) {
    for (SMessageWindow*& b : gBroadcasts)
        if (message && uptr(b) == message->sender) b = nullptr;
    UMessageWindow::DefaultDone(context, message);
}

constexpr SCommandEntry kCommands[] = {
    {Command::OpenFromList, &OpenFromRowCommand},
    {Command::DeleteFromRow, &DeleteCommand},
    {Command::OpenFromTree, &OpenFromRowCommand},
    {Command::ListNotify, &ListNotifyCommand},
    {Command::Delete, &DeleteCommand},
    {Command::OpenForSelected, &OpenForSelectedCommand},
    {Command::Activated, &ActivatedCommand},
    {Command::Reply, &ReplyCommand},
    {Command::Send, &SendCommand},
    {Command::Cancel, &CancelCommand},
    {Command::PasteIndented, &PasteIndentedCommand},
};
// The private messages window is the second of the windows made hidden.
constexpr SStartupStep kSteps[] = {{ConstructionStep(7) + 2, &MakeMessagesWindow}};
constexpr SEventHandler kEvents[] = {{MessageTransaction::Broadcast, &BroadcastEvent},
                                     {MessageTransaction::IncomingPrivate, &ReceiveEvent}};
constexpr STeardownStep kTeardown[] = {{TeardownStep::PrivateMessages, &DetachSendWindowsStep}};

}  // namespace

// Builds the window in code around the title, the one view bound from the layout. The app may be
// null: the window then keeps its default fonts and sizes and isn't recorded. Until Dismiss, a
// throw disposes what has been built.
SPrivateMessagesWindow* CreateMessagesWindow(SClientApp* app) {
    SWindow* window = UView::NewWindowFromResource(sizeof(SPrivateMessagesWindow), kMessagesLayout, kMessagesBindings,
                                                   1, 0, nullptr);
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SPrivateMessagesWindow*>(window);
    w->app = app;
    if (!w->title) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    SView* root = window->root;
    // The panes and splitters fit together without gaps: the list ends at x = 150, the side
    // splitter fills 150 to 156, and the conversation starts at 156. In the same way the reply
    // splitter fills y = 230 to 236. A changed edge has to be changed in its neighbour too.
    const SRect listRect = {4, 4, 150, 292}, textRect = {156, 22, 546, 230}, replyRect = {156, 236, 546, 292};
    const SRect sideSplit = {150, 4, 156, 292}, replySplit = {156, 230, 546, 236};
    w->list = CreateUserListView(root, &listRect, kViewOptVisible | kAnchorBottom, Command::ListNotify, 0x103,
                                 kListFlags);
    SUserListView* list = UserListOf(w->list);
    list->showUnread = 1;
    list->deleteItem = 1;
    w->conversation = UView::NewTextEditView(root, &textRect, 0x10E, 0, 0x402, 0);
    UEditText::SetEditable(EditOf(w->conversation), false);
    // The reply field carries the command Reply, so Return in it arrives at ReplyCommand.
    w->reply = UView::NewTextEditView(root, &replyRect, 0x10E, Command::Reply, 0x402, kTextReturnSends);
    w->replySplitter = UView::NewSplitter(root, &replySplit, 0x10E, w->conversation, w->reply, 23, 10000, 23, 150, 4);
    w->sideSplitter = UView::NewSplitter(root, &sideSplit, 0x10D, w->list, w->conversation, 50, 10000, 100, 10000, 5);
    // The side splitter is made with the conversation alone on its second side. The reply field,
    // the reply splitter and the title are added there, or they would stay behind when the list is
    // made wider.
    UView::AddSplitterSideView(w->sideSplitter, 2, w->reply);
    UView::AddSplitterSideView(w->sideSplitter, 2, w->replySplitter);
    UView::AddSplitterSideView(w->sideSplitter, 2, w->title);
    if (app) {
        UView::SetFont(w->conversation, app->chatFont, true);
        UView::SetFont(w->reply, app->chatFont, true);
        SetUserListViewStyle(w->list, app->userListFont, IsAppOptionOn(app, AppOption::SmallUserIcons));
        // 0xFFFF stands for no saved size, and the splitter then stays where it was made. Entry 0
        // belongs to the reply splitter, entry 1 to the side splitter.
        if (app->messagesPaneSizes[0] != 0xFFFF) UView::SetSplitterPosition(w->replySplitter, app->messagesPaneSizes[0], true);
        if (app->messagesPaneSizes[1] != 0xFFFF) UView::SetSplitterPosition(w->sideSplitter, app->messagesPaneSizes[1], false);
    }
    // The reply field has the focus from the start, so typing goes there and not into the list.
    UContainerView::SetFocusChild(reinterpret_cast<SContainerView*>(root), w->reply);
    window->keyShortcuts = kMessagesKeys;
    window->shortcutCount = u8(sizeof kMessagesKeys / sizeof kMessagesKeys[0]);
    UWindow::SetActivateHandler(window->platformWindow, &MessagesWindowActivated);
    dispose.Dismiss();
    // Recorded last, when nothing can throw any more, so the app doesn't point to a half-built
    // window.
    if (app) app->messagesWindow = window;
    return w;
}

// The stored pointer is checked as a live record of the right size at each call and not taken on
// trust. Null means there is no window, and callers either stop or make a new one.
SPrivateMessagesWindow* MessagesWindowOf(SClientApp* app) {
    SWindow* w = app ? app->messagesWindow : nullptr;
    return UView::IsWindowRecord(w, sizeof(SPrivateMessagesWindow)) ? reinterpret_cast<SPrivateMessagesWindow*>(w)
                                                                      : nullptr;
}

void ShowMessagesWindow(SClientApp* app) {
    SPrivateMessagesWindow* w = MessagesWindowOf(app);
    // A window that has been disposed is made again. The conversations are in the user records, so
    // their texts don't go with it.
    if (!w) w = CreateMessagesWindow(app);
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
    StopLight(app);
}

// Returns true when the message was added to a conversation; the receivers play their sound only
// then. False means it held nothing but newlines, or its user is unknown or ignored. The ignore
// mark applies to incoming text only, so one can still write to an ignored user.
bool AppendPrivateMessage(SClientApp* app, SConnRecord* connection, u32 userId, bool outgoing, const u8* text,
                          u32 length, bool broadcast) {
    if (!connection) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // 1, 2: nothing to show, an unknown user, an ignored sender.
    if (IsOnlyNewlines(text, length)) return false;
    SUserRecord* user = FindUser(connection, userId);
    if (!user || (user->ignored && !outgoing)) return false;
    // 3: the user's conversation grows.
    const SPString& author = outgoing ? app->userName : user->name;
    SByteArray entry;
    UMemory::Guard freeEntry([&] { UArray::Free(&entry); });
    // The third argument before the author says whether this is the first entry of the
    // conversation, so it must be worked out before the entry is added.
    MakeMessageEntry(app->chatFont, user->messages.length == 0, broadcast, author.text, author.len, text, length, &entry);
    // The result is the number of bytes that fell off the front of the conversation to make room.
    // The shown text below has to lose the same number.
    const u32 dropped = AddToConversation(&user->messages, entry.data, entry.length);
    SPrivateMessagesWindow* w = MessagesWindowOf(app);
    if (!w) return true;
    // 4: a user new to the list.
    if (!FindUserInListView(w->list, user->userId) || !UListModel::FindItem(ListModelOf(w), user, nullptr)) {
        // Set before the row is added, and taken back at once if the new row is the only one and
        // gets selected.
        if (!outgoing) user->unread = 1;
        AddUserToListView(w->list, user);
        UScrollPane::ScrollToBottom(UScrollerView::PaneOf(w->list));
        SListModel* m = ListModelOf(w);
        // The first conversation in an empty list is selected and shown without a click.
        // SelectionChanged loads the whole stored text, which holds the new entry already, so
        // nothing is inserted here.
        if (UListModel::GetRowCount(m) == 1) {
            user->unread = 0;
            UListModel::SelectOnlyRow(m, 0);
            SelectionChanged(w);
        } else if (user->unread) {
            SetUserRowMarked(w->list, user, true);
        }
    } else if (SelectedUser(w) == user) {
        // 5: the shown conversation follows, and keeps its place unless it was at the end.
        const bool bottom = IsAtBottom(w->conversation);
        // The position was measured before the text changes, because the insert makes the content
        // higher and the old end would no longer count as the bottom.
        SEditText* edit = EditOf(w->conversation);
        // First the front is cut by the dropped bytes, then the entry goes to the end. In this way
        // the field stays equal to user->messages without loading the whole text again, which
        // would move the reader's place.
        if (dropped) UEditText::DeleteText(edit, 0, dropped, false);
        UEditText::InsertText(edit, kEnd, entry.data, entry.length, false);
        UView::InvalidateRect(w->conversation, nullptr);
        if (bottom) UScrollPane::ScrollToBottom(UScrollerView::PaneOf(w->conversation));
    } else {
        // The user's own message to someone not shown needs no unread mark.
        if (outgoing) return true;
        user->unread = 1;
        SetUserRowMarked(w->list, user, true);
    }
    // 6: an incoming message lights the Messages button while the window is not in front, and
    // reaches the mini-monitor.
    if (outgoing) return true;
    // A window in front is being read, so the light stays as it is. In any other state it blinks
    // until the window is activated or shown, or a reply is sent.
    if (UWindow::GetState(w->window.platformWindow) != kWindowActive && app->messagesButton)
        SetMessagesLight(app->messagesButton, 1);
    if (!broadcast)
        AddMiniMonitorEvent(app, MiniMonitorKind::Message, &user->name, nullptr, &connection->name, text, length);
    return true;
}

// Gives one of three forms: a server's user as "Guest @ Home", a direct connection's as "Guest
// (Via DCC)", and one without a connection as "Guest @ Home (disconnected)". The last takes the
// server's name from the user record, as there is no connection to ask. A null user empties the
// title.
void UpdateConversationTitle(SPrivateMessagesWindow* w, SUserRecord* user) {
    if (!w) return;
    SByteArray t;
    UMemory::Guard freeTitle([&] { UArray::Free(&t); });
    if (user) {
        UArray::AppendBytes(&t, user->name.text, user->name.len);
        SConnRecord* c = user->connection;
        if (c && c->kind == ConnectionKind::Direct) {
            AppendPlain(&t, " (Via DCC)");
        } else if (c) {
            AppendPlain(&t, " @ ");
            UArray::AppendBytes(&t, c->name.text, c->name.len);
        } else {
            AppendPlain(&t, " @ ");
            UArray::AppendBytes(&t, user->serverName.text, user->serverName.len);
            AppendPlain(&t, " (disconnected)");
        }
    }
    UView::SetText(w->title, t.data, t.length);
}

// Sends the reply field's text to the selected user. A line starting with a slash or backslash is
// first offered to the chat commands, which may replace it, turn it into an emote or leave it as
// plain text. The field is cleared only after sending, so a reply without a receiver stays there
// for another try.
void SendReplyFromMessagesWindow(SClientApp* app, u32 modifiers) {
    SPrivateMessagesWindow* w = MessagesWindowOf(app);
    if (!w) return;
    SEditText* edit = EditOf(w->reply);
    u32 length = 0, capacity = 0;
    const u8* text = UEditText::GetTextPtr(edit, &length, &capacity);
    if (!length) return;
    // The limit counts bytes, and the cut falls between characters, so the result may be a little
    // shorter than the limit.
    length = UText::CutToCharBoundary(text, length < kPrivateMessageMax ? length : kPrivateMessageMax);
    bool emote = (modifiers & kModAlt) != 0;
    u32 skip = 0;
    if (text[0] == '/' || text[0] == '\\') {
        SPString line = {};
        // An SPString holds its length in one byte, so the command line gets at most 255 bytes,
        // again cut on a character.
        line.len = u8(UText::CutToCharBoundary(text, length > 255 ? 255 : length));
        std::memcpy(line.text, text, line.len);
        if (AppTables::Services().ParseChatCommand(app, &line, &skip)) {
            // A command taken with skip 0 has left its result in line. It goes into the field,
            // selected, and nothing is sent. With a skip above 0, that many bytes of the field are
            // the command word and the rest becomes an emote.
            if (skip == 0) {
                UEditText::SetText(edit, line.text, line.len);
                UEditText::SetSelection(edit, 0, line.len);
                UView::InvalidateRect(w->reply, nullptr);
                return;
            }
            emote = true;
        }
        // The pointer and length are fetched again, since running the command may have changed the
        // field's text.
        text = UEditText::GetTextPtr(edit, &length, &capacity);
        length = UText::CutToCharBoundary(text, length < kPrivateMessageMax ? length : kPrivateMessageMax);
    }
    // Keeps length - skip from wrapping below zero: a skip of 4 on 2 bytes becomes 2 and leaves an
    // empty text.
    if (skip > length) skip = length;
    SUserRecord* user = SelectedUser(w);
    // Tested only after the chat commands, so a command that gives back a line works without a
    // selected user.
    if (!user || !user->connection || !user->connection->transport) {
        USound::Beep();
        return;
    }
    auto buffer = UMemory::AllocOwned<u8>(kPrivateMessageMax);
    const u8* sent = text + skip;
    u32 sentLength = length - skip;
    if (emote) {
        sentLength = MakeEmoteText(app->userName.text, app->userName.len, sent, sentLength, buffer.get(),
                                   kPrivateMessageMax);
    } else {
        // Fits, because length was cut to kPrivateMessageMax above and skip only makes it shorter.
        std::memcpy(buffer.get(), sent, sentLength);
    }
    SendBytes(app, user->connection, user->userId, buffer.get(), sentLength);
    // The window is looked up again after sending, and the reply field is touched only if it is
    // still there.
    if ((w = MessagesWindowOf(app)) == nullptr) return;
    UEditText::Clear(EditOf(w->reply));
    UView::InvalidateRect(w->reply, nullptr);
    StopLight(app);
}

// Deletes the conversations of the selected users, or all of them when none is selected. The user
// records stay; only their texts, unread marks and rows go. At the end the text and title are
// emptied, as the user they showed may be off the list.
void DeleteSelectedConversations(SClientApp* app) {
    SPrivateMessagesWindow* w = MessagesWindowOf(app);
    if (!w) return;
    SListModel* m = ListModelOf(w);
    if (UListModel::GetSelectedCount(m) == 0) {
        // The rows stay in place while the texts are freed, so the index remains right; the list
        // is emptied in one go afterwards.
        for (u32 row = 0; SUserRecord* user = GetUserAtRow(w->list, row); ++row) {
            UArray::Free(&user->messages);
            user->unread = 0;
        }
        ClearUserListView(w->list);
    } else {
        // Removing a row moves those below it, so the first selected user is asked for anew each
        // time. The loop depends on the removal taking the row out of the selection.
        while (SUserRecord* user = SelectedUser(w)) {
            UArray::Free(&user->messages);
            user->unread = 0;
            RemoveUserFromListView(w->list, user);
        }
    }
    ShowConversation(w, nullptr);
}

// Opens a window for one message to this user, with its own copy of the ids it needs. Several may
// be open for the same user. A user who has left or has no connection only causes a beep, and null
// is returned.
SSendMessageWindow* OpenSendMessageWindow(SClientApp* app, SUserRecord* user) {
    SConnRecord* connection = user ? user->connection : nullptr;
    if (!connection || user->departed) {
        USound::Beep();
        return nullptr;
    }
    SWindow* window = UView::NewWindowFromResource(sizeof(SSendMessageWindow), kSendLayout, kSendBindings,
                                                   sizeof kSendBindings / sizeof kSendBindings[0], 0, nullptr);
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SSendMessageWindow*>(window);
    // The views are all used without further tests here or in the commands, so a layout that lacks
    // one is refused now.
    if (!w->atServer || !w->viaDcc || !w->serverLabel || !w->body || !w->sendButton || !w->userHolder)
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    w->app = app;
    const char kPrefix[] = "Message To: ";
    u8 title[sizeof kPrefix + 64];
    const u32 prefix = sizeof kPrefix - 1;
    std::memcpy(title, kPrefix, prefix);
    std::memcpy(title + prefix, user->name.text, user->name.len);
    UWindow::SetTitleText(window->platformWindow, title, prefix + user->name.len);
    SView* holder = w->userHolder;
    // The user's icon view takes the holder's place, with the same parent, bounds and anchors.
    w->userView = CreateUserIconView(holder->parent, &holder->bounds, kViewOptVisible | holder->anchors);
    SetUserIconViewUser(w->userView, user);
    UView::SetFont(w->body, app->chatFont, false);
    // Ids are kept instead of pointers, because the user or the connection may go while the window
    // is open. SendPrivateMessage looks the connection up again.
    w->userId = user->userId;
    w->connectionId = connection->id;
    if (connection->kind == ConnectionKind::Direct) {
        UView::SetVisible(w->atServer, false);
        UView::SetVisible(w->viaDcc, true);
    } else {
        UView::SetText(w->serverLabel, connection->name.text, connection->name.len);
    }
    window->keyShortcuts = kSendKeys;
    window->shortcutCount = u8(sizeof kSendKeys / sizeof kSendKeys[0]);
    UWindow::SetBuildMenuHandler(window->platformWindow, &BuildSendMenu);
    // The list links its windows through a field inside them, so it must know the offset of next
    // before Append writes to it.
    connection->sendWindows.linkOffset = u32(offsetof(SSendMessageWindow, next));
    UList::Append(&connection->sendWindows, w);
    // From here the connection's list leads to the window, and CloseSendMessageWindow is the way
    // to take it off and dispose it.
    dispose.Dismiss();
    UWindow::ShowHide(window->platformWindow, kWindowShowRaised);
    return w;
}

void SendPrivateMessage(SClientApp* app, SSendMessageWindow* w) {
    SConnRecord* connection = FindConnection(app, w->connectionId);
    // A userId of 0 is set by DisableSendToUser when the user can no longer be reached. The window
    // stays open, so its text isn't lost.
    if (!w->userId || !connection) return;
    u32 length = 0, capacity = 0;
    const u8* text = UEditText::GetTextPtr(EditOf(w->body), &length, &capacity);
    if (!length) {
        USound::Beep();
        return;
    }
    SendBytes(app, connection, w->userId, text, length);
    // The text pointer leads into the body field, so the window may be closed only after SendBytes
    // has used it.
    CloseSendMessageWindow(w);
}

void CloseSendMessageWindow(SSendMessageWindow* w) {
    if (!w) return;
    // The window leaves its connection's list before it is disposed, or the list would keep a dead
    // link. An id of 0 or of a connection that is gone means there is no list to leave.
    if (SConnRecord* c = w->connectionId ? FindConnection(w->app, w->connectionId) : nullptr)
        UList::Remove(&c->sendWindows, w);
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

// Makes the open send windows for this user unable to send, but leaves them and their text.
// Clearing userId matters as much as the disabled button, since SendPrivateMessage tests it
// however the command arrives.
void DisableSendToUser(SConnRecord* connection, u32 userId) {
    if (!connection) return;
    for (auto* s = static_cast<SSendMessageWindow*>(connection->sendWindows.head); s; s = s->next)
        if (s->userId == userId) {
            s->userId = 0;
            UView::SetEnabled(s->sendButton, false);
        }
}

// Puts a tab before each line and ends with one newline: lines a and b, with or without newlines
// after b, become tab, a, newline, tab, b, newline. The result replaces the selection, or goes in
// at the caret when nothing is selected.
void PasteIndented(SSendMessageWindow* w, const u8* text, u32 length) {
    // Trimmed first, because a newline at the end would otherwise add a last line holding just a
    // tab.
    length = TrimTrailingNewlines(text, length);
    SByteArray out;
    UMemory::Guard freeOut([&] { UArray::Free(&out); });
    UArray::AppendBytes(&out, "\t", 1);
    for (u32 i = 0; i < length; ++i) {
        UArray::AppendBytes(&out, text + i, 1);
        if (text[i] == '\n') UArray::AppendBytes(&out, "\t", 1);
    }
    UArray::AppendBytes(&out, "\n", 1);
    SEditText* edit = EditOf(w->body);
    u32 start = 0, end = 0;
    UEditText::GetSelection(edit, &start, &end);
    UEditText::ReplaceText(edit, start, end - start, out.data, out.length, true);
    UView::InvalidateRect(w->body, nullptr);
}

void ReceivePrivateMessage(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    u32 sender = 0, textLength = 0;
    const u8* text = nullptr;
    if (!server || !ReadIncomingMessage(data, length, &sender, &text, &textLength)) return;
    // The sound depends on the result, so messages from ignored or unknown users make no noise.
    if (AppendPrivateMessage(app, &server->head, sender, false, text, textLength, false))
        PlaySoundSlot(app, SoundSlot::MessageArrived);
}

// A broadcast from an ignored user is dropped. With the option on and a known sender, it becomes
// an entry in that user's conversation and the function ends there. Otherwise it is played,
// reported to the mini-monitor and shown in a window of its own. A message that can't be read does
// nothing.
void ReceiveBroadcast(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    u32 sender = 0, textLength = 0;
    const u8* text = nullptr;
    if (!server || !ReadIncomingMessage(data, length, &sender, &text, &textLength)) return;
    // A sender of 0 means the message names no user. A sender other than 0 may still be unknown
    // here, so user is tested separately from sender below.
    SUserRecord* user = sender ? FindUser(&server->head, sender) : nullptr;
    if (user && user->ignored) return;
    if (user && IsAppOptionOn(app, AppOption::BroadcastsToMessages)) {
        if (AppendPrivateMessage(app, &server->head, sender, false, text, textLength, true))
            PlaySoundSlot(app, SoundSlot::BroadcastArrived);
        return;
    }
    const bool played = PlaySoundSlot(app, SoundSlot::BroadcastArrived);
    AddMiniMonitorEvent(app, sender ? MiniMonitorKind::Broadcast : MiniMonitorKind::Warning,
                        user ? &user->name : nullptr, nullptr, &server->head.name, text, textLength);
    // Takes the first free slot: once slot is set, later free ones are passed over.
    SMessageWindow** slot = nullptr;
    for (SMessageWindow*& b : gBroadcasts)
        if (!b && !slot) slot = &b;
    // With all the slots taken no further window opens, which limits what a run of broadcasts can
    // put on the screen. The text has reached the mini-monitor already, and a beep stands in if no
    // sound was played.
    if (!slot) {
        if (!played) USound::Beep();
        return;
    }
    u8 title[kMessageHeaderMax];
    const u32 titleLength = FormatBroadcastTitle(sender, user ? &user->name : nullptr, &server->head.name, title,
                                                 sizeof title);
    u8 body[kBroadcastShownMax + 64];
    const u32 bodyLength = FormatBroadcastText(text, textLength, body, sizeof body);
    SPString t = {};
    t.len = u8(titleLength);
    std::memcpy(t.text, title, titleLength);
    SMessageDesc d = {};
    d.icon = 3;
    // The window beeps only when the sound slot stayed silent, so that one broadcast isn't heard
    // twice.
    d.beep = played ? 0 : 1;
    d.title = &t;
    d.messageText = body;
    d.messageLength = bodyLength;
    *slot = UMessageWindow::New(&BroadcastClosed, nullptr, &d);
}

u32 OpenBroadcastWindows() { return CountBroadcasts(); }

void CloseBroadcastWindows() {
    for (SMessageWindow*& b : gBroadcasts) UMessageWindow::Dispose(&b);
}

void AddMessagesWindowCommands() {
    AppTables::Add(kCommands);
    AppTables::Add(kSteps);
    AppTables::Add(kEvents);
    AppTables::Add(kTeardown);
}
