/*
 * Keeps a record with its views for each open chat and turns chat transactions into changes of
 * member lists, logs and tabs. A record is in its connection's list, searched by chat id for
 * incoming messages, and in a list of all chats, searched by tab id for what the user does. When
 * the server ends or deletes the chat, the record leaves the first list but stays in the second,
 * so its log can still be read until the chat is disposed. Other windows are reached through hooks
 * that may be unset, and AddChatRecords puts the handlers into the application's tables.
 */
#include "client/chat/ChatRecords.h"

#include <cstddef>
#include <cstring>

#include "client/chat/ChatCommands.h"
#include "client/chat/ChatScrambler.h"
#include "client/core/AboutWindow.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/SoundLists.h"
#include "client/core/UserLists.h"
#include "client/core/Users.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "platform/USound.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "ui/appearance/UAppearance.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UButtonBar.h"
#include "ui/models/UEditText.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UButtonBarView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UScrollerView.h"
#include "ui/view/classes/USplitterView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("CH");
constexpr u32 kEnd = 0xFFFFFFFFu;           // InsertText at the end
constexpr u32 kMiniMonitorChat = 3, kMiniMonitorInvitation = 4;

SChatWindowHooks gHooks = {};
// Links through nextOfAll, while a connection's list links through next, so a record can be in
// both lists at once.
SLinkedList gAllChats = {nullptr, nullptr, u32(offsetof(SChatRecord, nextOfAll)), 0};
// One below the first id, since OpenChat increments before use: the first chat gets kFirstChatTab.
// The count is not lowered when a chat closes.
u32 gLastTab = kFirstChatTab - 1;

// ---- small texts
struct SLine {
    u8 bytes[kChatTopicLineMax];
    u32 length = 0;
    // Text beyond the buffer is dropped on a whole character, so callers may add pieces without
    // checking the room.
    void Add(const void* p, u32 n) {
        const u32 room = u32(sizeof bytes) - length;
        const u32 take = n > room ? UText::CutToCharBoundary(static_cast<const u8*>(p), room) : n;
        if (take) std::memcpy(bytes + length, p, take);
        length += take;
    }
    void Add(const char* s) { Add(s, u32(std::strlen(s))); }
    void Add(const SPString& s) { Add(s.text, s.len); }
    // The line's first max bytes, cut on a character.
    void Cut(u32 max) {
        if (length > max) length = UText::CutToCharBoundary(bytes, max);
    }
};

void AddNow(SLine& line, u32 flags) {
    u8 t[64];
    line.Add(t, UTime::FormatCurrentTime(t, sizeof t, flags));
}

// max may be at most 255, because the length is stored in one byte.
void CopyCut(SPString* to, const u8* text, u32 length, u32 max) {
    const u32 n = length > max ? UText::CutToCharBoundary(text, max) : length;
    to->len = u8(n);
    if (n) std::memcpy(to->text, text, n);
}

// A user's name as the chat's lines show it.
SPString NameOf(const SUserRecord* user) {
    // The name is returned as a copy, so it can still be used after the user has been taken off a
    // list.
    SPString s = {};
    static const char kUnknown[] = "unknown";
    if (user) {
        s = user->name;
    } else {
        s.len = sizeof kUnknown - 1;
        std::memcpy(s.text, kUnknown, s.len);
    }
    return s;
}

SButtonBar* BarOf(SChatWindow* window) {
    // Null for no window as well as for a window without a tab bar; the callers that test it need
    // no other check.
    return window && window->tabBar ? UButtonBarView::ButtonBarOf(window->tabBar) : nullptr;
}

void Play(SClientApp* app, const SChatRecord* chat, u32 slot) {
    if (chat->alerts) PlaySoundSlot(app, slot);
}

SEditText* EditOf(SView* view) { return UTextEditView::EditOf(view); }

void SetEntryText(SChatRecord* chat, const char* text) {
    SEditText* e = EditOf(chat->entryView);
    UEditText::SetText(e, reinterpret_cast<const u8*>(text), u32(std::strlen(text)));
    // The entry stops taking text, so the note stays and nothing more can be typed into a chat
    // that has no server.
    UEditText::SetEditable(e, false);
    UView::InvalidateRect(chat->entryView, nullptr);
}

// What a chat keeps of its server ends: requests, members and the windows that need it.
void CutFromServer(SChatRecord* chat, const char* entryText) {
    // DetachChatsFromServer takes the head of this list until it is empty, so its loop ends only
    // because the chat is removed here.
    if (chat->connection) UList::Remove(&chat->connection->chats, chat);
    chat->connection = nullptr;
    // Called while the record and its views are still whole, since the windows being closed refer
    // to the chat.
    if (gHooks.CloseChatWindows) gHooks.CloseChatWindows(chat);
    if (chat->userList) ClearUserListView(chat->userList);
    if (chat->topicButton) UView::SetEnabled(chat->topicButton, false);
    if (chat->entryView) SetEntryText(chat, entryText);
}

// The list finds the next record by this offset, so it must be set before the list is used.
// Setting it again changes nothing.
void LinkChats(SServerConn* server) { server->chats.linkOffset = u32(offsetof(SChatRecord, next)); }

// The topic line: the topic without CR and LF, two blanks, "<", the setter, a blank, the time, ">".
void ShowTopicLine(SChatRecord* chat, const u8* topic, u32 topicLength, const u8* setter, u32 setterLength,
                   STime time) {
    static const SPString kLineEnds = {2, {'\r', '\n'}};
    SLine line;
    // The topic is written straight to the start of the line's buffer and its length set by hand;
    // the pieces that follow are added behind it.
    line.length = UText::RemoveChars(&kLineEnds, topic, topicLength, line.bytes, sizeof line.bytes);
    line.Add("  <");
    line.Add(setter, setterLength);
    line.Add(" ");
    u8 t[64];
    const u32 n = UTime::FormatTime(time, t, sizeof t, kChatTopicTimeFlags);
    line.Add(t, n);
    line.Add(">");
    // The time is the last thing before the closing ">", so its length is enough to find it again
    // in the label's text.
    chat->topicTimeLength = u8(n);
    if (chat->topicLabel) UView::SetText(chat->topicLabel, line.bytes, line.length);
}

// The 203 handling of a record read already.
void ApplyWindowInfo(SClientApp* app, SServerConn* server, SChatRecord* chat, const SChatWindowInfo& info) {
    (void)app;
    // The list is emptied and filled from the message, so members who left in the meantime don't
    // linger. An id without a user record on this connection is passed over.
    ClearUserListView(chat->userList);
    for (u32 i = 0; i < info.memberCount; ++i)
        if (SUserRecord* user = FindUser(&server->head, ChatMemberAt(&info, i))) AddUserToListView(chat->userList, user);
    CopyCut(&chat->name, info.name.text, info.name.length, kChatNameMax);
    // An empty topic leaves the topic line as it is.
    if (info.topic.length)
        ShowTopicLine(chat, info.topic.text, info.topic.length, info.setter.text, info.setter.length, info.topicTime);
    // Replaces the flags as a whole, so the bit set further down for an IRC chat has to come after
    // this.
    chat->flags = info.flags;
    // stand-in until voice chat exists: a voice chat opens no controls and asks for no addresses.
    u8 lower[256];
    chat->ircServer.len = u8(UText::ToLower(info.ircServer.text, info.ircServer.length, lower, kChatIrcServerMax));
    std::memcpy(chat->ircServer.text, lower, chat->ircServer.len);
    chat->ircChannel.len = u8(UText::ToLower(info.ircChannel.text, info.ircChannel.length, lower, kChatIrcChannelMax));
    std::memcpy(chat->ircChannel.text, lower, chat->ircChannel.len);
    // Server and channel count only as a pair: with one of them empty both are emptied, and the
    // rest of the code tests the server's length alone.
    if (!chat->ircServer.len || !chat->ircChannel.len) {
        chat->ircServer.len = chat->ircChannel.len = 0;
    } else {
        // stand-in until the IRC client exists: the gateway is not joined, and lines to it say so.
        chat->flags |= kChatFlagInterview;
    }
}

// The oldest whole lines go once the log passes its limit.
void TrimLog(SEditText* edit) {
    u32 length = 0, capacity = 0;
    const u8* text = UEditText::GetTextPtr(edit, &length, &capacity);
    if (length <= kChatLogLimit) return;
    // Starts where kChatLogKeep bytes would remain and moves forward to just after a newline. That
    // newline goes too, so the log then begins with the text of a line.
    u32 cut = length - kChatLogKeep;
    while (cut < length && text[cut - 1] != '\n') ++cut;
    UEditText::DeleteText(edit, 0, cut, false);
}

}  // namespace

SChatWindowHooks& ChatWindowHooks() { return gHooks; }

// Raises for null and for a record of another kind. The kind is set in OpenChat and zeroed when
// the chat is disposed.
SChatRecord* CheckChat(const void* chat) {
    const SChatRecord* c = static_cast<const SChatRecord*>(chat);
    if (!c || c->kind != kChatRecordKind) UError::ThrowAt(ErrCode::Unknown, kTag, __LINE__);
    return const_cast<SChatRecord*>(c);
}

// Searches the connection's own list, so a chat that was cut from its server is no longer found
// and messages for it are ignored.
SChatRecord* FindChatRecord(const SServerConn* server, u32 chatId) {
    if (!server) return nullptr;
    for (auto* c = static_cast<SChatRecord*>(server->chats.head); c; c = c->next)
        if (c->chatId == chatId) return c;
    return nullptr;
}

SChatRecord* FindChatByTab(u32 tabId) {
    // Smaller ids belong to tabs that are not chats, such as the chat list.
    if (tabId < kFirstChatTab) return nullptr;
    for (auto* c = static_cast<SChatRecord*>(gAllChats.head); c; c = c->nextOfAll)
        if (c->tabId == tabId) return c;
    return nullptr;
}

// Null also when the tab in front is not a chat, so callers can tell "no chat here" by this alone.
SChatRecord* CurrentChat(SChatWindow* window) {
    SButtonBar* bar = BarOf(window);
    return bar ? FindChatByTab(UButtonBar::GetCurrentId(bar)) : nullptr;
}

SChatWindow* MainChatWindow(SClientApp* app) { return app ? static_cast<SChatWindow*>(app->chatWindows.head) : nullptr; }

// The public chat is titled with the server's name alone. "Private 12 Chat" on "Home" first loses
// " Chat", then has "Private " shortened, and gives "Prv12 @ Home". A chat without a name becomes
// "Chat @ Home".
void MakeChatTabTitle(u32 chatId, const SPString* name, const SPString* serverName, SPString* out) {
    SLine line;
    if (chatId == kPublicChatId) {
        if (serverName) line.Add(*serverName);
    } else {
        SPString n = {};
        if (name && name->len) n = *name;
        else CopyCut(&n, reinterpret_cast<const u8*>("Chat"), 4, 4);
        if (n.len >= 5 && std::memcmp(n.text + n.len - 5, " Chat", 5) == 0) n.len = u8(n.len - 5);
        // The upper limit allows three characters after "Private ". A longer name that starts the
        // same way is kept whole.
        if (n.len >= 8 && n.len <= 11 && std::memcmp(n.text, "Private ", 8) == 0) {
            line.Add("Prv");
            line.Add(n.text + 8, n.len - 8u);
        } else {
            line.Add(n);
        }
        line.Add(" @ ");
        if (serverName) line.Add(*serverName);
    }
    // The title's length is one byte, while the name and the server name together may be longer.
    line.Cut(255);
    out->len = u8(line.length);
    std::memcpy(out->text, line.bytes, line.length);
}

void BuildChatPanes(SClientApp* app, SView* parent, SChatRecord* chat) {
    const SRect all = {0, 0, 550, 298};
    SView* panes = &UContainerView::New(parent, &all, 0)->header;
    // Stored before the other views are made, so that OpenChat's guard can dispose of panes that
    // are only half built.
    chat->panes = panes;
    const SRect logRect = {4, 4, 340, 208}, entryRect = {4, 214, 340, 264}, membersRect = {346, 4, 546, 264};
    chat->textView = UView::NewTextEditView(panes, &logRect, 0x10C, 0, 0x402, 0);
    UEditText::SetEditable(EditOf(chat->textView), false);
    chat->entryView = UView::NewTextEditView(panes, &entryRect, 0x10E, 1407, 0x402, 0x14);
    chat->userList = CreateUserListView(panes, &membersRect, 0x10D, 1411, 0x103, 0);
    UserListOf(chat->userList)->chatMenu = 1;
    // The splitters fill the gaps between the panes: 208 to 214 between log and entry, 340 to 346
    // between those and the members.
    const SRect entrySplit = {4, 208, 340, 214}, memberSplit = {340, 4, 346, 264};
    chat->entrySplitter = UView::NewSplitter(panes, &entrySplit, 0x10E, chat->textView, chat->entryView, 23, 10000, 23,
                                             150, 4);
    chat->memberSplitter = UView::NewSplitter(panes, &memberSplit, 0x10D, chat->textView, chat->userList, 100, 10000,
                                              50, 10000, 5);
    // The entry and its splitter end at the same right edge as the log, so the member splitter
    // must move them along with it.
    UView::AddSplitterSideView(chat->memberSplitter, 1, chat->entryView);
    UView::AddSplitterSideView(chat->memberSplitter, 1, chat->entrySplitter);
    static const SPString kTopic = {6, {'T', 'o', 'p', 'i', 'c', ':'}};
    // "Topic:" needs 66 pixels in the built-in font with the button's margins; the label starts after it.
    const SRect buttonRect = {4, 267, 70, 287}, labelRect = {74, 265, 546, 297};
    chat->topicButton = UView::NewButton(panes, &buttonRect, 0x10A, 1410, &kTopic, 0);
    chat->topicLabel = UView::NewLabel(panes, &labelRect, 0x10E, nullptr, 0);
    UContainerView::SetFocusChild(reinterpret_cast<SContainerView*>(panes), chat->entryView);
    if (app) {
        UView::SetFont(chat->textView, app->chatFont, true);
        UView::SetFont(chat->entryView, app->chatFont, true);
        SetUserListViewStyle(chat->userList, app->userListFont, IsAppOptionOn(app, AppOption::SmallUserIcons));
        // 0xFFFF stands for no stored position and leaves the splitter where the layout put it.
        if (app->chatPaneSizes[0] != 0xFFFF) UView::SetSplitterPosition(chat->entrySplitter, app->chatPaneSizes[0], true);
        if (app->chatPaneSizes[1] != 0xFFFF) UView::SetSplitterPosition(chat->memberSplitter, app->chatPaneSizes[1], true);
    }
}

// Opens a chat once per connection: a second call brings the existing tab forward. The record and
// its panes are owned locally until it is in both lists; from then on the lists hold it and
// DisposeChatRecord ends it.
SChatRecord* OpenChat(SClientApp* app, SServerConn* server, u32 chatId, u32 joinWord, const SPString* name,
                      SChatWindow* window, bool sendJoin) {
    if (!app || !server || !chatId) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    LinkChats(server);
    app->chatWindows.linkOffset = u32(offsetof(SChatWindow, next));
    // Returns before the join, so no join is sent for a chat already open, even when sendJoin is
    // set.
    if (SChatRecord* open = FindChatRecord(server, chatId)) {
        UButtonBar::SelectItem(BarOf(open->window), open->tabId);
        if (open->window->window.platformWindow) UWindow::ShowHide(open->window->window.platformWindow, kWindowShowRaised);
        return open;
    }
    // Takes the window given, else the first chat window, else a new one from the hook. Without
    // any of them it raises before anything has been allocated.
    if (!window) window = MainChatWindow(app);
    if (!window && gHooks.CreateChatWindow) window = gHooks.CreateChatWindow(app);
    if (!window) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SPString title;
    MakeChatTabTitle(chatId, name, &server->serverName, &title);

    UMemory::Owned<SChatRecord> owned(static_cast<SChatRecord*>(UMemory::AllocClear(sizeof(SChatRecord))));
    SChatRecord* chat = owned.get();
    chat->kind = kChatRecordKind;
    chat->alerts = 1;
    chat->chatId = chatId;
    if (name) CopyCut(&chat->name, name->text, name->len, kChatNameMax);
    chat->lastLineTime = UTimer::GetCurrentTime();
    // Declared after the owner of the record and so run before it: if something raises, the panes
    // are disposed while the record that points to them still exists.
    UMemory::Guard panes([chat] { UView::DisposeView(&chat->panes); });
    BuildChatPanes(app, window->root, chat);
    chat->tabId = ++gLastTab;
    chat->window = window;
    chat->connection = server;
    // The record is listed before its tab is selected, because CurrentChat finds the chat in front
    // by looking its tab id up in the list of all chats.
    UList::Append(&server->chats, chat);
    UList::Append(&gAllChats, chat);
    panes.Dismiss();
    owned.release();
    SButtonBar* bar = BarOf(window);
    UButtonBar::AddItem(bar, kEnd, chat->tabId, &title, ChatTabData::Read, 2);
    UButtonBar::SelectItem(bar, chat->tabId);
    if (window->window.platformWindow) UWindow::ShowHide(window->window.platformWindow, kWindowShowRaised);
    // Sent last: the answer is looked up by chat id in the connection's list and would be ignored
    // if the record were not there.
    if (sendJoin) SendJoinChat(server->head.transport, chatId, joinWord);
    return chat;
}

void JoinPublicChat(SClientApp* app, u32 connectionId) {
    SConnRecord* r = FindConnection(app, connectionId, ConnectionKind::Server);
    // The connection is looked up by id and may be gone by now; then nothing happens.
    if (r) OpenChat(app, reinterpret_cast<SServerConn*>(r), kPublicChatId, 0, nullptr, nullptr, true);
}

void AddChatLogLine(SChatRecord* chat, const u8* text, u32 length, bool keepNewline) {
    if (!chat->textView || !length) return;
    SEditText* edit = EditOf(chat->textView);
    // Log lines start with a newline rather than end with one, so the very first would leave an
    // empty line on top. keepNewline leaves it in.
    if (!keepNewline && text[0] == '\n' && UEditText::IsEmpty(edit)) ++text, --length;
    UEditText::InsertText(edit, kEnd, text, length, false);
    TrimLog(edit);
    // While the log has the focus it is left where it is, so new lines don't pull the text away
    // from someone reading or selecting in it.
    if (!(chat->textView->state & kViewFocused)) UScrollPane::ScrollToBottom(UScrollerView::PaneOf(chat->textView));
}

void MarkChatUnread(SChatRecord* chat) {
    SButtonBar* bar = BarOf(chat->window);
    // The tab in front is being read already and is not marked.
    if (!bar || UButtonBar::IsCurrentId(bar, chat->tabId)) return;
    UButtonBar::SetItemData(bar, chat->tabId, ChatTabData::Unread, 2);
    if (chat->window->blinkTimer) UTimer::Start(chat->window->blinkTimer, 500, 0);
}

void SendChatText(SClientApp* app, SChatWindow* window, bool emote) {
    SChatRecord* chat = CurrentChat(window);
    if (!chat || !chat->connection) return;
    SEditText* entry = EditOf(chat->entryView);
    u32 length = 0, capacity = 0;
    const u8* text = UEditText::GetTextPtr(entry, &length, &capacity);
    if (!length) return;
    // Leaves the typed text in the entry, since nothing was sent.
    if (chat->ircServer.len) {
        // stand-in until the IRC client exists: no gateway is ever connected.
        static const SPString kNoTitle = {0, {}};
        USound::Beep();
        ShowConnectionMessage(nullptr, 1, &kNoTitle, "Not connected to IRC server.");
        return;
    }
    u32 skip = 0;
    if (text[0] == '/' || text[0] == '\\') {
        // The parser gets a copy of at most 255 bytes, which it may rewrite. The entry itself
        // changes only in the branch below.
        SPString line = {};
        line.len = u8(length > 255 ? 255 : length);
        std::memcpy(line.text, text, line.len);
        if (ParseChatCommand(app, &line, &skip)) {
            emote = true;
            // A command with nothing to skip has put its result into line. It is shown selected in
            // the entry and not sent, so the user can change it or send it next.
            if (skip == 0) {
                UEditText::SetText(entry, line.text, line.len);
                UEditText::SetSelection(entry, 0, line.len);
                UView::InvalidateRect(chat->entryView, nullptr);
                return;
            }
        }
        // The pointer leads into the entry's own text and is fetched again now that the parser has
        // run.
        text = UEditText::GetTextPtr(entry, &length, &capacity);
    }
    // Keeps the subtraction below from wrapping. With 10 bytes typed and a skip of 4, the last 6
    // are sent.
    if (skip > length) skip = length;
    const u8* sent = text + skip;
    const u32 sentLength = length - skip;
    SServerConn* server = chat->connection;
    if (app->chatKey == 0) {
        SendChatLine(server->head.transport, chat->chatId, emote, sent, sentLength);
        if (HoldsPinkWord(sent, sentLength) && app->appearance) {
            // An error while the appearance is switched is caught here, because the line has gone
            // out already and the counting and clearing below must still happen.
            UError::RunCaught([&] {
                SMenu* menu = UMenu::New(nullptr, nullptr, 0);
                UMemory::Guard gone([&menu] { UMenu::Dispose(&menu); });
                UAppearance::FillMenu(app->appearance, menu);
                UAppearance::SelectFromMenu(app->appearance, menu, kSchemePink);
            });
            app->statistics.extrasFound |= 0x4;
        }
    } else {
        SendScrambledChat(app->chatKey, server->head.transport, chat->chatId, emote, sent, sentLength);
    }
    // Counts the text without the skipped command and without the request's header.
    app->statistics.messagesSent += 1;
    app->statistics.bytesSent += sentLength;
    // Only now, because sent points into the entry. If sending raises, this is not reached and the
    // user keeps the text.
    UEditText::Clear(entry);
    UView::InvalidateRect(chat->entryView, nullptr);
    PlaySoundSlot(app, ChatSound::Sent);
    UpdateAboutStatistics(app);
}

void DisposeChatRecord(SChatRecord** ref) {
    SChatRecord* chat = ref ? *ref : nullptr;
    // The caller's pointer is cleared first, so it can't be used again whatever happens below.
    if (ref) *ref = nullptr;
    // Null or a record whose kind is not a chat's is left alone.
    if (!chat || chat->kind != kChatRecordKind) return;
    // Already null for a chat cut from its server, which is then just in the list of all chats.
    if (chat->connection) UList::Remove(&chat->connection->chats, chat);
    chat->connection = nullptr;
    UList::Remove(&gAllChats, chat);
    if (gHooks.CloseChatWindows) gHooks.CloseChatWindows(chat);
    if (SButtonBar* bar = BarOf(chat->window)) {
        UButtonBar::RemoveItem(bar, chat->tabId);
        // With no tab selected after the removal, the chat list comes to the front, so the window
        // always shows something.
        if (UButtonBar::GetCurrentId(bar) == 0) UButtonBar::SelectItem(bar, kChatListTab);
    }
    UView::DisposeView(&chat->panes);
    chat->kind = 0;
    UMemory::Free(&chat);
}

void LeaveCurrentChat(SClientApp*, SChatWindow* window) {
    SChatRecord* chat = CurrentChat(window);
    if (!chat) return;
    // Sent before the dispose, since the transport and the chat id are read from the record. A
    // chat without a server is just closed.
    if (chat->connection) SendChatIdRequest(chat->connection->head.transport, ChatTransaction::LeaveChat, chat->chatId);
    DisposeChatRecord(&chat);
}

void DetachChatsFromServer(SClientApp*, SServerConn* server, bool deleteChats) {
    LinkChats(server);
    // Takes the head again on each pass, as both branches remove it from this list. Either the
    // chats go entirely or they stay with their logs and a note in the entry.
    while (auto* chat = static_cast<SChatRecord*>(server->chats.head)) {
        if (deleteChats) DisposeChatRecord(&chat);
        else CutFromServer(chat, "(disconnected)");
    }
    if (gHooks.CloseInvitations) gHooks.CloseInvitations(server);
}

void DisposeAllChats() {
    while (auto* chat = static_cast<SChatRecord*>(gAllChats.head)) DisposeChatRecord(&chat);
}

// ---- handlers

void HandleChatWindowInfo(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SChatWindowInfo info;
    ReadChatWindowInfo(data, length, false, &info);
    // Information on a chat that is not open is ignored; only an open record is updated.
    if (SChatRecord* chat = FindChatRecord(server, info.chatId)) ApplyWindowInfo(app, server, chat, info);
}

void HandleCreatePrivateChatReply(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length) {
    SChatWindowInfo info;
    ReadChatWindowInfo(data, length, true, &info);
    // Only a chat this connection asked for opens a window.
    SChatWindow* window = nullptr;
    // The request is known by connection and transaction id together, since a transaction id alone
    // could match a request on another server.
    for (auto* w = MainChatWindow(app); w; w = w->next)
        if (w->privateRequestConnection == server->head.id && w->privateRequestId == id) window = w;
    if (!window) return;
    // Cleared before the chat is opened, so a second reply with the same id finds no window and is
    // dropped.
    window->privateRequestConnection = window->privateRequestId = 0;
    SPString name = {};
    CopyCut(&name, info.name.text, info.name.length, kChatNameMax);
    // Passes false for sendJoin: this path sends no join request and fills the member list from
    // the reply itself.
    SChatRecord* chat = OpenChat(app, server, info.chatId, info.joinWord, &name, window, false);
    ApplyWindowInfo(app, server, chat, info);
    if (gHooks.OpenInviteWindow) gHooks.OpenInviteWindow(app, chat);
}

void HandleChatUserJoined(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SChatMemberEvent e;
    if (!ReadChatMemberEvent(data, length, &e)) return;
    SChatRecord* chat = FindChatRecord(server, e.chatId);
    if (!chat) return;
    SUserRecord* user = FindUser(&server->head, e.userId);
    // A member listed already keeps its one row.
    if (user && !FindUserInListView(chat->userList, e.userId)) AddUserToListView(chat->userList, user);
    // Tested after the list is updated, so a quiet join still shows in the member list but adds no
    // line, sound or unread mark.
    if ((e.value & kChatJoinQuiet) || (chat->flags & kChatFlagInterview)) return;
    SLine line;
    line.Add("\n +++ ");
    line.Add(NameOf(user));
    line.Add(" has joined the chat, ");
    AddNow(line, kChatTimeFlags);
    line.Cut(kChatLogLineMax);
    AddChatLogLine(chat, line.bytes, line.length);
    Play(app, chat, ChatSound::Joined);
    MarkChatUnread(chat);
}

void HandleChatUserDeparted(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SChatMemberEvent e;
    if (!ReadChatMemberEvent(data, length, &e)) return;
    SChatRecord* chat = FindChatRecord(server, e.chatId);
    if (!chat) return;
    SUserRecord* user = FindUserInListView(chat->userList, e.userId);
    // No line for someone who wasn't listed, so a repeated departure is reported once.
    if (!user) return;
    // Copied before the user is taken off the list, since the line is built after that.
    const SPString name = NameOf(user);
    RemoveUserFromListView(chat->userList, user);
    if (e.value == kChatDepartSilent || (chat->flags & kChatFlagInterview)) return;
    SLine line;
    line.Add("\n --- ");
    line.Add(name);
    line.Add(" has exited the chat, ");
    AddNow(line, kChatTimeFlags);
    line.Cut(kChatLogLineMax);
    AddChatLogLine(chat, line.bytes, line.length);
    Play(app, chat, ChatSound::Departed);
}

void ReceiveChatText(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SChatLine e;
    if (!ReadChatLine(data, length, &e)) return;
    SChatRecord* chat = FindChatRecord(server, e.chatId);
    if (!chat) return;
    // Looked up among the chat's members, not all the server's users, so a sender who is not
    // listed appears as "unknown".
    SUserRecord* user = FindUserInListView(chat->userList, e.senderId);
    // Returns before lastLineTime is set, so lines from ignored users don't hide a gap in the log.
    if (user && user->ignored) return;
    const SPString name = NameOf(user);
    const STime now = UTimer::GetCurrentTime();
    // The first test keeps a clock that was set back from giving a false gap through the
    // subtraction.
    if (now > chat->lastLineTime && now - chat->lastLineTime > kChatGapMs) {
        u8 before[64], after[64];
        const u32 a = UTime::FormatTime(chat->lastLineTime, before, sizeof before, kChatTimeFlags | kTimeShowLocal);
        const u32 b = UTime::FormatTime(now, after, sizeof after, kChatTimeFlags | kTimeShowLocal);
        // When both times start with the same five bytes, the second is shown without them, so the
        // shared part isn't repeated.
        const u32 drop = a >= 5 && b >= 5 && std::memcmp(before, after, 5) == 0 ? 5 : 0;
        SLine gap;
        gap.Add("\n     ");
        gap.Add(before, a);
        gap.Add(" ... ");
        gap.Add(after + drop, b - drop);
        AddChatLogLine(chat, gap.bytes, gap.length);
    }
    chat->lastLineTime = now;

    SPString sender = name;
    // Shortens the sender for the log alone; the full name still goes to the mini monitor.
    sender.len = u8(sender.len > kChatSenderMax ? UText::CutToCharBoundary(sender.text, kChatSenderMax) : sender.len);
    SLine prefix;
    const bool emote = e.flags & kChatTextEmote;
    if (emote) {
        prefix.Add("\n *** ");
        prefix.Add(sender);
        // A text that starts with an apostrophe joins the name: "'s away" from Ann reads "***
        // Ann's away", while "waves" reads "*** Ann waves".
        if (!e.text.length || e.text.text[0] != '\'') prefix.Add(" ");
    } else {
        prefix.Add("\n <");
        prefix.Add(sender);
        prefix.Add("> ");
    }
    UMemory::Owned<u8> quoted(static_cast<u8*>(UMemory::Alloc(kQuotedMax)));
    u32 n = 0;
    const u32 t = e.text.length;
    // A text is unscrambled only if a key is set and it ends in the two mark bytes with at least
    // one byte before them. The mark itself is not passed on. Other text is shown as it came.
    if (app->chatKey && t >= 3 && e.text.text[t - 2] == kScrambleMark[0] && e.text.text[t - 1] == kScrambleMark[1]) {
        const u32 room = length + 244 + t;
        UMemory::Owned<u8> plain(static_cast<u8*>(UMemory::Alloc(room)));
        const u32 m = UnscrambleChatText(app->chatKey, e.text.text, t - 2, plain.get(), room);
        n = QuoteLines(plain.get(), m, prefix.bytes, prefix.length, quoted.get(), kQuotedMax);
    } else {
        n = QuoteLines(e.text.text, t, prefix.bytes, prefix.length, quoted.get(), kQuotedMax);
    }
    AddChatLogLine(chat, quoted.get(), n);
    MarkChatUnread(chat);
    // The line and the unread mark are done by now; a chat with alerts off skips just the sound
    // and the mini monitor.
    if (!chat->alerts) return;
    PlaySoundSlot(app, emote ? ChatSound::Emote : ChatSound::Received);
    if (gHooks.MiniMonitorEvent)
        gHooks.MiniMonitorEvent(app, kMiniMonitorChat, &name, &chat->name, &server->serverName, e.text.text, e.text.length);
}

void HandleChatTopicChanged(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SChatTopicChange e;
    if (!ReadChatTopicChange(data, length, &e)) return;
    static const SPString kLineEnds = {2, {'\r', '\n'}};
    u8 topic[kChatTopicMax];
    // Line ends are removed so that the log entry stays on one line.
    const u32 topicLength = UText::RemoveChars(&kLineEnds, e.topic.text, e.topic.length, topic, sizeof topic);
    SChatRecord* chat = FindChatRecord(server, e.chatId);
    if (!chat) return;
    // The log names the setter from the member list, or "unknown", while the topic line further
    // down uses the name sent with the message.
    SPString name = NameOf(FindUserInListView(chat->userList, e.setterId));
    name.len = u8(name.len > kChatSetterMax ? UText::CutToCharBoundary(name.text, kChatSetterMax) : name.len);
    SLine line;
    line.Add("\n << ");
    line.Add(name);
    line.Add(" set the topic to \"");
    line.Add(topic, topicLength);
    line.Add("\" >>");
    AddChatLogLine(chat, line.bytes, line.length);
    ShowTopicLine(chat, topic, topicLength, e.setter.text, e.setter.length, e.time);
    Play(app, chat, ChatSound::TopicChanged);
    MarkChatUnread(chat);
}

void HandleChatInvitation(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SChatInvitationRecord e;
    if (!ReadChatInvitation(data, length, &e)) return;
    SUserRecord* inviter = FindUser(&server->head, e.inviterId);
    // Invitations from ignored users and from ids unknown on this connection are dropped without a
    // sound.
    if (!inviter || inviter->ignored || !gHooks.OpenInvitation) return;
    // Large enough for the worst case: a message of 255 bytes, the 15 of the topic heading and a
    // topic of 255 make 525, and the buffer has 526.
    u8 text[kChatMessageMax + 16 + kChatTopicMax];
    u32 n = 0;
    static const char kNoMessage[] = "(no message)", kTopic[] = "\n\nChat Topic:  ";
    auto add = [&](const void* p, u32 len) {
        std::memcpy(text + n, p, len);
        n += len;
    };
    if (e.message.length) add(e.message.text, e.message.length);
    else add(kNoMessage, sizeof kNoMessage - 1);
    if (e.topic.length) {
        add(kTopic, sizeof kTopic - 1);
        add(e.topic.text, e.topic.length);
    }
    // False means no window was opened, for instance because one for this chat or inviter is
    // showing already, so there is no second sound either.
    if (!gHooks.OpenInvitation(app, server, &e, inviter, text, n)) return;
    PlaySoundSlot(app, ChatSound::Invitation);
    if (gHooks.MiniMonitorEvent) {
        SPString chatName = {};
        CopyCut(&chatName, e.name.text, e.name.length, kChatNameMax);
        gHooks.MiniMonitorEvent(app, kMiniMonitorInvitation, &inviter->name, &chatName, &server->serverName, text, n);
    }
}

void HandleMustJoinChat(SClientApp* app, SServerConn* server, u32, const u8*, u32) {
    // The message's data is not read. If the public chat is open already, this just brings it to
    // the front.
    OpenChat(app, server, kPublicChatId, 0, nullptr, nullptr, true);
}

void HandleChatDeleted(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    u32 chatId = 0, deleterId = 0;
    if (!ReadChatDeleted(data, length, &chatId, &deleterId)) return;
    SChatRecord* chat = FindChatRecord(server, chatId);
    if (!chat) return;
    SLine line;
    line.Add("\n <<<  Oh no! This chat has been DELETED by ");
    // Looked up among the server's users, since whoever deletes a chat need not be a member of it.
    line.Add(NameOf(FindUser(&server->head, deleterId)));
    line.Add(", ");
    AddNow(line, kChatTimeFlags);
    line.Add("  >>>");
    AddChatLogLine(chat, line.bytes, line.length, true);
    // Scrolls even while the log has the focus, which AddChatLogLine would not do, so the last
    // line of the chat is seen.
    UScrollPane::ScrollToBottom(UScrollerView::PaneOf(chat->textView));
    // Afterwards the chat has no connection, but its tab and log stay until the user closes it.
    CutFromServer(chat, "(deleted)");
    MarkChatUnread(chat);
}

namespace {

constexpr SEventHandler kChatEvents[] = {
    {ChatTransaction::ChatWindowInfo, &HandleChatWindowInfo},
    {ChatTransaction::ChatUserJoined, &HandleChatUserJoined},
    {ChatTransaction::ChatUserDeparted, &HandleChatUserDeparted},
    {ChatTransaction::ReceiveChatText, &ReceiveChatText},
    {ChatTransaction::ChatTopicChanged, &HandleChatTopicChanged},
    {ChatTransaction::ChatInvitation, &HandleChatInvitation},
    {ChatTransaction::MustJoinChat, &HandleMustJoinChat},
    {ChatTransaction::ChatDeleted, &HandleChatDeleted},
};
// Chat window information is in both tables, so it is handled the same way whether it comes by
// itself or as an answer.
constexpr SReplyHandler kChatReplies[] = {
    {ChatTransaction::ChatWindowInfo, &HandleChatWindowInfo},
    {ChatTransaction::CreatePrivateChatReply, &HandleCreatePrivateChatReply},
};

void DetachChatsStep(SClientApp* app, SServerConn* server, u8 deleteChats) {
    DetachChatsFromServer(app, server, deleteChats != 0);
}
constexpr STeardownStep kChatTeardown[] = {{TeardownStep::DetachChats, &DetachChatsStep}};

bool UpdateUserInChats(SClientApp*, SConnRecord* connection, SUserRecord* user, bool remeasure, const u8* line,
                       u32 length) {
    // The kind is tested before the cast, since only a server connection has a list of chats.
    if (!connection || connection->kind != ConnectionKind::Server) return false;
    bool any = false;
    for (auto* c = static_cast<SChatRecord*>(reinterpret_cast<SServerConn*>(connection)->chats.head); c; c = c->next) {
        if (!FindUserInListView(c->userList, user->userId)) continue;
        any = true;
        RefreshUserInListView(c->userList, user, remeasure);
        if (line && length) AddChatLogLine(c, line, length);
    }
    // Tells the caller whether at least one chat lists the user, even if no line was given to log.
    return any;
}

void RemoveUserFromChats(SClientApp*, SConnRecord* connection, SUserRecord* user, const u8* line, u32 length) {
    if (!connection || connection->kind != ConnectionKind::Server) return;
    // The removal's result decides about the line, so it is logged just in the chats the user was
    // in.
    for (auto* c = static_cast<SChatRecord*>(reinterpret_cast<SServerConn*>(connection)->chats.head); c; c = c->next)
        if (RemoveUserFromListView(c->userList, user) && line && length) AddChatLogLine(c, line, length);
}

void ApplyChatUserListStyle(SClientApp*, SFontDesc font, bool small) {
    // Goes through the list of all chats, so those cut from their server change their style as
    // well.
    for (auto* c = static_cast<SChatRecord*>(gAllChats.head); c; c = c->nextOfAll)
        SetUserListViewStyle(c->userList, font, small);
}

}  // namespace

void AddChatRecords() {
    AppTables::Add(kChatEvents);
    AppTables::Add(kChatReplies);
    AppTables::Add(kChatTeardown);
    // The services are function pointers, so code that changes users or fonts can reach the chats
    // without including them.
    SFeatureServices& s = AppTables::Services();
    s.UpdateUserInChats = &UpdateUserInChats;
    s.RemoveUserFromChats = &RemoveUserFromChats;
    s.ApplyChatUserListStyle = &ApplyChatUserListStyle;
}
