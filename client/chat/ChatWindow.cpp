/*
 * Runs the chat windows. Each has a tab bar with the chat list as its first tab and one tab for
 * each chat it holds; selecting a tab calls HandleChatTabChanged, which hides the old content,
 * then sizes and shows the new. The windows are linked in a list in the app, and the main one is
 * hidden on closing where the others are disposed. Window commands carry the window's address,
 * which ChatWindowOfMessage matches against that list before a handler uses it. A chat's tab,
 * panes and window field belong together, and MoveChatToWindow moves all three.
 */
#include "client/chat/ChatWindow.h"

#include <cstddef>
#include <cstring>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/MainWindow.h"
#include "client/core/MiniMonitor.h"
#include "client/core/MessagesWindow.h"
#include "client/core/UserLists.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/USound.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/models/UButtonBar.h"
#include "ui/models/UEditText.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UKeyboard.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UButtonBarView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("CW");
constexpr u32 kStyle = 0x1000000F;
constexpr u32 kTabBarHeight = 32;
// Given to AddItem as the index, it puts the new tab after the existing ones.
constexpr u32 kEnd = 0xFFFFFFFFu;
constexpr SPString kMainTitle = {8, {'Z', 'Q', 'W', ' ', 'C', 'h', 'a', 't'}};
constexpr SPString kChatListTitle = {9, {'C', 'h', 'a', 't', ' ', 'L', 'i', 's', 't'}};
// Ctrl+Backspace clears the current chat's log.
constexpr SKeyShortcut kChatKeys[] = {{1412, 0x2A, kShortcutKeyCode | 0x20}};

// The callbacks get their window as an untyped pointer; this throws InvalidObject if it is not a
// chat window record, before any field is read.
SChatWindow* Checked(void* refcon) {
    auto* w = static_cast<SChatWindow*>(refcon);
    if (!UView::IsWindowRecord(w, sizeof(SChatWindow))) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return w;
}

SButtonBar* Bar(SChatWindow* w) { return UButtonBarView::ButtonBarOf(w->tabBar); }

void ContentSize(SChatWindow* w, i32* width, i32* height) {
    // The default size stands in while there is no platform window to ask.
    SRect r = {0, 0, i32(kChatWindowWidth), i32(kChatWindowHeight)};
    if (w->window.platformWindow) UWindow::GetContentRect(w->window.platformWindow, &r, nullptr, nullptr);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
}

void SetTitleFor(SChatWindow* w, u32 tab) {
    if (!w->window.platformWindow) return;
    // The chat list, and a bar with no current tab (id 0), show the plain title. Others show the
    // tab's title after a prefix of 6 bytes, so a tab "Lobby" gives "Chat: Lobby".
    if (tab == kChatListTab || tab == 0) return UWindow::SetTitle(w->window.platformWindow, &kMainTitle);
    u8 title[6 + 256];
    std::memcpy(title, "Chat: ", 6);
    const u32 n = UButtonBar::GetItemTitle(Bar(w), tab, title + 6, 256);
    UWindow::SetTitleText(w->window.platformWindow, title, 6 + n);
}

void HandleTabChanged(void* context, u32 oldId, u32 newId, u8) {
    HandleChatTabChanged(static_cast<SChatWindow*>(context), oldId, newId);
}

// The panes start below the bar, so a change in its height moves all that lies under it.
void HandleTabBarHeight(void* context, u32) { LayoutChatWindow(Checked(context)); }

void HandleBlink(void* refcon, STimer*) { HandleChatBlinkTimer(static_cast<SChatWindow*>(refcon)); }

void HandleBounds(void* refcon) {
    SChatWindow* w = Checked(refcon);
    LayoutChatWindow(w);
    UView::HandleWindowMoved(&w->window);
}

void HandleActivate(void* refcon, u32 state) {
    SChatWindow* w = Checked(refcon);
    if (state == 4) {
        SChatRecord* chat = CurrentChat(w);
        // The icon follows the current chat of this window; without a chat or a connection it is
        // set to none.
        ShowServerIcon(w->app, chat && chat->connection ? &chat->connection->head : nullptr);
    }
    UView::HandleWindowActivated(&w->window);
}

// Runs for a window on its way out, whoever disposes it. The timer carries the window as its
// context and the question belongs to it, so both must go before the record does.
void HandleWillDispose(void* refcon) {
    SChatWindow* w = static_cast<SChatWindow*>(refcon);
    UTimer::Dispose(&w->blinkTimer);
    UMessageWindow::Dispose(&w->leaveAllQuestion);
    UList::Remove(&w->app->chatWindows, w);
}

void HandleZoom(void* refcon, const SInputEvent*) {
    SChatWindow* w = Checked(refcon);
    UView::SetWindowSize(&w->window, 750, 450, 0x8000000, nullptr);
    LayoutChatWindow(w);
}


void AppendText(SMenu* menu, u32 command, const char* text, u32 flags = 0, u16 key = 0) {
    UMenu::AppendItemText(menu, command, reinterpret_cast<const u8*>(text), u32(std::strlen(text)), flags, 0, key);
}

// "Last Chat:  " and the time of the chat's last line.
void AppendLastChat(SMenu* menu, const SChatRecord* chat) {
    u8 text[80];
    // Copies the 12 characters without the terminating zero, which leaves 68 of the 80 bytes for
    // the time.
    std::memcpy(text, "Last Chat:  ", 12);
    const u32 n = UTime::FormatTime(chat->lastLineTime, text + 12, sizeof text - 12, kChatTimeFlags | kTimeShowLocal);
    UMenu::AppendItemText(menu, 0, text, 12 + n, 0, 0, 0);
}

// "Clear Text" with its shortcut, Ctrl+Backspace.
void AppendClear(SMenu* menu) {
    const u32 index = UMenu::AppendItemText(menu, 1412, reinterpret_cast<const u8*>("Clear Text"), 10, 0, 0, 0);
    // Key and flags must stay the same as in kChatKeys, which is what the window itself acts on.
    UMenu::SetItemShortcut(menu, index, 0x2A, kShortcutKeyCode | 0x20);
}

void BuildTabMenu(void* context, u32 itemId, SMenu* menu, const SInputEvent*) {
    SChatWindow* w = Checked(context);
    SChatRecord* chat = FindChatByTab(itemId);
    // The chat list tab has no chat record, so its menu stays empty.
    if (!chat) return;
    if (!chat->connection) {
        AppendText(menu, 0, "Disconnected!", kMenuItemDisabled);
        // The same command as "Leave Chat" below; only the wording differs for a chat that has no
        // server any more.
        AppendText(menu, 1409, "Close Chat");
        return;
    }
    AppendText(menu, 8, "Invite Users To This Chat...");
    AppendText(menu, 1431, "Alerts Enabled", chat->alerts ? kMenuItemChecked : 0x400000);
    UMenu::AppendSeparator(menu);
    AppendText(menu, 1409, "Leave Chat");
    AppendClear(menu);
    UMenu::AppendSeparator(menu);
    // The count includes the chat list tab. With 2 items this chat is the only one, and moving it
    // out would just trade one window for another.
    AppendText(menu, 1426, "Move To New Window", UButtonBar::GetItemCount(Bar(w)) < 3 ? kMenuItemDisabled : 0);
    AppendText(menu, 1427, "Move To Main Window", w == MainChatWindow(w->app) ? kMenuItemDisabled : 0);
    UMenu::AppendSeparator(menu);
    AppendLastChat(menu, chat);
}

void BuildWindowMenu(void* refcon, SMenu* menu) {
    SChatWindow* w = Checked(refcon);
    SChatRecord* chat = CurrentChat(w);
    if (!chat) return AppendText(menu, 0, "(No Commands)", kMenuItemDisabled);
    if (!chat->connection) return AppendText(menu, 0, "Disconnected!", kMenuItemDisabled);
    AppendText(menu, 8, "Invite Users To This Chat...");
    UMenu::AppendSeparator(menu);
    AppendText(menu, 1409, "Leave Chat");
    AppendClear(menu);
    UMenu::AppendSeparator(menu);
    AppendText(menu, 1430, "Save Pane Sizes");
    UMenu::AppendSeparator(menu);
    AppendLastChat(menu, chat);
}

void DisposeChatWindow(SClientApp* app, SChatWindow* w) {
    // Unlinked before it is disposed, so that a walk through the list cannot meet a dead window.
    UList::Remove(&app->chatWindows, w);
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

SChatWindow* NewChatWindowForRecords(SClientApp* app) { return CreateChatWindow(app, nullptr, true); }

}  // namespace

SChatWindow* CreateChatWindow(SClientApp* app, const SPString* title, bool show) {
    // Tells the list where the next pointer lies in the record; it has to be set before the first
    // Append.
    app->chatWindows.linkOffset = u32(offsetof(SChatWindow, next));
    // Notes where the main window is now, so that the new window opens at that place. Without a
    // main window the place already held in the app is used.
    if (SChatWindow* first = MainChatWindow(app); first && first->window.platformWindow)
        UWindow::GetContentRect(first->window.platformWindow, &app->windowPlaces[1], nullptr, nullptr);
    const SRect content = {0, 0, i32(kChatWindowWidth), i32(kChatWindowHeight)};
    SWindow* window = UView::NewWindow(sizeof(SChatWindow), &content, kStyle, 0, title ? title : &kMainTitle);
    // Until Dismiss, a throw from any step below disposes the window and what was attached to it.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SChatWindow*>(window);
    // Has to be set before the dispose handler is installed, since that handler reads the app.
    w->app = app;
    SPlatformWindow* pw = window->platformWindow;
    UWindow::SetSizeLimits(pw, 320, 150, 32767, 32767);
    window->keyShortcuts = kChatKeys;
    window->shortcutCount = 1;
    window->closeCommand = 1408;
    SContainerView* root = UContainerView::New(nullptr, &content, kViewOptVisible);
    root->keyOptions &= ~kContainerTabMovesFocus;
    UView::SetWindowRootView(window, &root->header, true);
    w->root = &root->header;
    const SRect barRect = {0, 0, i32(kChatWindowWidth), i32(kTabBarHeight)};
    w->tabBar = UView::NewButtonBarView(w->root, &barRect, kViewOptVisible);
    SButtonBar* bar = Bar(w);
    UButtonBar::AddItem(bar, kEnd, kChatListTab, &kChatListTitle, ChatTabData::ChatList, 1);
    // The first selection is made before the callback is set. HandleChatTabChanged would otherwise
    // run while chatList is still null.
    UButtonBar::SelectItem(bar, kChatListTab);
    UButtonBar::SetCurrentChangedCallback(bar, &HandleTabChanged, w);
    UButtonBar::SetHeightChangedCallback(bar, &HandleTabBarHeight, w);
    UButtonBar::SetItemMenuCallback(bar, &BuildTabMenu, w);
    // stand-in until the chat list exists: its place shows nothing.
    const SRect listRect = {4, 36, i32(kChatWindowWidth) - 4, i32(kChatWindowHeight) - 4};
    w->chatList = UView::NewLabel(w->root, &listRect, kViewOptVisible | 0x0E, nullptr, 0);
    UContainerView::SetFocusChild(root, w->chatList);
    w->blinkTimer = UTimer::New(&HandleBlink, w);
    UWindow::SetBoundsChangedHandler(pw, &HandleBounds);
    UWindow::SetActivateHandler(pw, &HandleActivate);
    UWindow::SetWillDisposeHandler(pw, &HandleWillDispose);
    UWindow::SetZoomBoxHandler(pw, &HandleZoom);
    UWindow::SetBuildMenuHandler(pw, &BuildWindowMenu);
    const SRect& place = app->windowPlaces[1];
    // An empty rectangle means that no place is known, and the window keeps its default size.
    if (place.right > place.left && place.bottom > place.top) UView::SetWindowBounds(window, &place, 0x100, nullptr);
    LayoutChatWindow(w);
    // Joins the list only when fully built, so commands and searches never find a window in parts.
    UList::Append(&app->chatWindows, w);
    dispose.Dismiss();
    if (show) UWindow::ShowHide(pw, kWindowShowRaised);
    return w;
}

// Called by the tab bar when its current tab changes, also when a tab is removed or a chat moves
// in. Either id may be one without a chat.
void HandleChatTabChanged(SChatWindow* w, u32 oldId, u32 newId) {
    if (oldId == kChatListTab) {
        UView::SetVisible(w->chatList, false);
    } else if (SChatRecord* old = FindChatByTab(oldId)) {
        // A chat that has just moved already names its new window here. Its panes are shown over
        // there, so the old window must not hide them.
        if (old->window == w) UView::SetVisible(old->panes, false);
    }
    auto* root = reinterpret_cast<SContainerView*>(w->root);
    if (newId == kChatListTab) {
        UView::SetVisible(w->chatList, true);
        UContainerView::SetFocusChild(root, w->chatList);
        SetTitleFor(w, newId);
        if (w->app) ShowServerIcon(w->app, nullptr);
        return;
    }
    SChatRecord* chat = FindChatByTab(newId);
    // With no chat under the new id, the old content is hidden and nothing replaces it.
    if (!chat) return;
    CheckChat(chat);
    // LayoutChatWindow sizes the current chat's panes only, so these may still have the size of an
    // earlier layout or of another window. Doing it before they are shown avoids a wrong first
    // drawing.
    LayoutChatWindow(w);
    UView::SetVisible(chat->panes, true);
    UContainerView::SetFocusChild(root, chat->panes);
    SetTitleFor(w, newId);
    if (w->app) ShowServerIcon(w->app, chat->connection ? &chat->connection->head : nullptr);
    // Showing a chat counts as reading it, which also takes its tab out of reach of the blink
    // timer.
    UButtonBar::SetItemData(Bar(w), newId, ChatTabData::Read, 2);
}

// Turns each Unread tab to Blinked. Tabs in another state are left alone, so a tab changes here
// once for each time it is marked Unread.
void HandleChatBlinkTimer(SChatWindow* w) {
    SButtonBar* bar = Bar(w);
    for (u32 i = 0, n = UButtonBar::GetItemCount(bar); i < n; ++i) {
        u32 state = 0;
        if (UButtonBar::GetItemDataAt(bar, i, &state) == ChatTabData::Unread)
            UButtonBar::SetItemDataAt(bar, i, ChatTabData::Blinked, 2);
    }
}

void LayoutChatWindow(SChatWindow* w) {
    i32 width = 0, height = 0;
    ContentSize(w, &width, &height);
    const i32 b = i32(UButtonBar::GetContentHeight(Bar(w)));
    const SRect bar = {0, 0, width, b};
    UView::SetBounds(w->tabBar, &bar);
    // In a window of 640 by 400 with a bar 32 high, the list gets 4, 36, 636, 396 and the panes
    // get 0, 32, 640, 400: the list keeps a margin of 4, the panes fill the space.
    const SRect list = {4, b + 4, width - 4, height - 4};
    UView::SetBounds(w->chatList, &list);
    if (SChatRecord* chat = CurrentChat(w)) {
        const SRect panes = {0, b, width, height};
        UView::SetBounds(chat->panes, &panes);
    }
}

void ShowChatWindow(SClientApp* app, u32 modifiers) {
    SChatWindow* main = MainChatWindow(app);
    // Alt asks for a further window even when the main one exists.
    if ((modifiers & kModAlt) || !main) {
        CreateChatWindow(app, nullptr, true);
        return;
    }
    UWindow::ShowHide(main->window.platformWindow, kWindowShowRaised);
}

SChatWindow* ChatWindowOfMessage(SClientApp* app, const SViewMessage* message) {
    if (!app || !message) return nullptr;
    // Compares addresses without reading through the context, so a message from a window that is
    // gone yields null.
    for (auto* w = MainChatWindow(app); w; w = w->next)
        if (reinterpret_cast<uptr>(w) == message->context) return w;
    return nullptr;
}

void CloseChatWindow(SClientApp* app, SChatWindow* w) {
    // The main window is only hidden, so its chats go on and ShowChatWindow can bring it back.
    if (w == MainChatWindow(app)) {
        UWindow::ShowHide(w->window.platformWindow, 0);
        return;
    }
    // A count of 1 is the chat list alone, so there is nothing to leave and no need to ask.
    if (UButtonBar::GetItemCount(Bar(w)) <= 1) return DisposeChatWindow(app, w);
    // Drops a question still open from an earlier attempt, so a window has at most one.
    UMessageWindow::Dispose(&w->leaveAllQuestion);
    static const SPString kTitle = UString::Literal("Leave All?");
    static const SPString kText = UString::Literal("Leave all chats in this window?");
    static const SPString kLeave = UString::Literal("Leave");
    static const SPString kCancel = UString::Literal("Cancel");
    SMessageDesc d = {};
    d.icon = 3;
    d.title = &kTitle;
    d.message = &kText;
    d.labels[0] = &kLeave;
    d.labels[1] = &kCancel;
    d.commands[0] = 1428;
    d.commands[1] = 1429;
    // Index 1 ties Escape to the Cancel label and to command 1429.
    d.keys[1] = {u16(kKeyEscape), kShortcutKeyCode};
    w->leaveAllQuestion = UMessageWindow::New(nullptr, w, &d);
}

void LeaveAllChatsInWindow(SClientApp* app, SChatWindow* w, u32 command) {
    // The question goes whatever the answer was; any command but 1428 leaves the chats as they
    // are.
    UMessageWindow::Dispose(&w->leaveAllQuestion);
    if (command != 1428) return;
    SButtonBar* bar = Bar(w);
    while (UButtonBar::GetItemCount(bar) > 1) {
        // Index 0 is the chat list, so the chat to leave is always at index 1 and the rest move
        // down. The loop ends only because each pass removes that tab, which for a chat is left to
        // DisposeChatRecord. With two chats the count goes 3, 2, 1.
        SChatRecord* chat = FindChatByTab(UButtonBar::GetItemIdAt(bar, 1));
        if (!chat) {
            UButtonBar::RemoveItem(bar, UButtonBar::GetItemIdAt(bar, 1));
            continue;
        }
        // The server is told first, while the record still holds the connection and the chat id. A
        // disconnected chat is just disposed.
        if (chat->connection)
            SendChatIdRequest(chat->connection->head.transport, ChatTransaction::LeaveChat, chat->chatId);
        DisposeChatRecord(&chat);
    }
    DisposeChatWindow(app, w);
}

// Moves a chat with its tab and panes. The order matters, because removing and selecting tabs
// calls back into HandleChatTabChanged. A null target or the chat's own window changes nothing.
void MoveChatToWindow(SClientApp* app, SChatRecord* chat, SChatWindow* target) {
    SChatWindow* from = chat->window;
    if (!target || from == target) return;
    u8 title[256];
    const u32 n = UButtonBar::GetItemTitle(Bar(from), chat->tabId, title, sizeof title);
    SPString t = {};
    // The buffer takes 256 bytes but the length is a single byte, so the title is held to 255.
    t.len = u8(n > 255 ? 255 : n);
    std::memcpy(t.text, title, t.len);
    UView::SetVisible(chat->panes, false);
    UButtonBar::AddItem(Bar(target), kEnd, chat->tabId, &t, ChatTabData::Read, 2);
    UView::SetParent(chat->panes, target->root);
    // Set before the old tab is removed, so that the old window's tab callback sees the chat as
    // moved and leaves its panes alone.
    chat->window = target;
    UButtonBar::RemoveItem(Bar(from), chat->tabId);
    // Selecting the tab lets the target's callback size the panes to their new window and show
    // them.
    UButtonBar::SelectItem(Bar(target), chat->tabId);
    UWindow::ShowHide(target->window.platformWindow, kWindowShowRaised);
    // A secondary window left with only its chat list has no more use and is disposed; from must
    // not be touched after that. The main window stays even when it is empty.
    if (UButtonBar::GetItemCount(Bar(from)) < 2 && from != MainChatWindow(app)) {
        DisposeChatWindow(app, from);
    } else if (UButtonBar::GetCurrentId(Bar(from)) == 0) {
        UButtonBar::SelectItem(Bar(from), kChatListTab);
    }
}

void MoveChatToNewWindow(SClientApp* app, SChatWindow* w) {
    // The new window is created only once a chat is found, so the command does nothing on the chat
    // list tab.
    if (SChatRecord* chat = CurrentChat(w)) MoveChatToWindow(app, chat, CreateChatWindow(app, nullptr, true));
}

void MoveChatToMainWindow(SClientApp* app, SChatWindow* w) {
    if (SChatRecord* chat = CurrentChat(w)) MoveChatToWindow(app, chat, MainChatWindow(app));
}

// Empties the log on this side only; nothing is sent to the server and the chat goes on.
void ClearChatText(SChatWindow* w) {
    if (SChatRecord* chat = CurrentChat(w)) {
        UEditText::Clear(UTextEditView::EditOf(chat->textView));
        UView::InvalidateRect(chat->textView, nullptr);
    }
}

void ToggleChatAlerts(SChatWindow* w) {
    if (SChatRecord* chat = CurrentChat(w)) chat->alerts = chat->alerts ? 0 : 1;
}

void SaveChatPaneSizes(SClientApp* app, SChatWindow* w) {
    SChatRecord* chat = CurrentChat(w);
    if (!chat) return;
    // The order is fixed: entry height first, user list width second. An entry field from 300 to
    // 380 stores 80.
    app->chatPaneSizes[0] = u16(chat->entryView->bounds.bottom - chat->entryView->bounds.top);
    app->chatPaneSizes[1] = u16(chat->userList->bounds.right - chat->userList->bounds.left);
    // Marks the settings as changed; the sizes are not written out here.
    app->settingsChanged = 1;
}

namespace {

void JoinPublicCommand(SClientApp* app, const SViewMessage* m) {
    if (m) JoinPublicChat(app, u32(m->itemValue));
}
void ShowCommand(SClientApp* app, const SViewMessage* m) { ShowChatWindow(app, m ? m->modifiers : 0); }
void SendCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatWindow* w = ChatWindowOfMessage(app, m)) SendChatText(app, w, (m->modifiers & kModAlt) != 0);
}
void CloseCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatWindow* w = ChatWindowOfMessage(app, m)) CloseChatWindow(app, w);
}
void LeaveCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatWindow* w = ChatWindowOfMessage(app, m)) LeaveCurrentChat(app, w);
}
void ClearCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatWindow* w = ChatWindowOfMessage(app, m)) ClearChatText(w);
}
void SavePanesCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatWindow* w = ChatWindowOfMessage(app, m)) SaveChatPaneSizes(app, w);
}
void LeaveAllCommand(SClientApp* app, const SViewMessage* m) {
    // Both answers arrive here, and the command number tells them apart.
    if (SChatWindow* w = ChatWindowOfMessage(app, m)) LeaveAllChatsInWindow(app, w, m->command);
}
void MoveToNewCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatWindow* w = ChatWindowOfMessage(app, m)) MoveChatToNewWindow(app, w);
}
void MoveToMainCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatWindow* w = ChatWindowOfMessage(app, m)) MoveChatToMainWindow(app, w);
}
// Opening a member (a click, or a double-click with "Lists Require Double-Click", or Return)
// writes to the member.
void MessageMemberCommand(SClientApp* app, const SViewMessage* m) {
    const bool doubleClick = IsAppOptionOn(app, AppOption::ListsNeedDoubleClick);
    // Just one of the codes 1 and 5 counts under either setting, so a double-click does not open
    // two windows; code 7 opens in both cases.
    const bool opening = m && ((m->code == 1 && !doubleClick) || (m->code == 5 && doubleClick) || m->code == 7);
    if (!opening) return;
    if (SUserRecord* user = UserOfMessage(m)) OpenSendMessageWindow(app, user);
}
void AlertsCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatWindow* w = ChatWindowOfMessage(app, m)) ToggleChatAlerts(w);
}

// 1428 and 1429 share a handler because Cancel, too, has to dispose the question.
constexpr SCommandEntry kChatWindowCommands[] = {
    {1400, &JoinPublicCommand}, {1401, &ShowCommand},  {1407, &SendCommand},      {1408, &CloseCommand},  {1409, &LeaveCommand},
    {1411, &MessageMemberCommand}, {1412, &ClearCommand}, {1426, &MoveToNewCommand},
    {1427, &MoveToMainCommand}, {1428, &LeaveAllCommand}, {1429, &LeaveAllCommand},
    {1430, &SavePanesCommand}, {1431, &AlertsCommand},
};

}  // namespace

void AddChatWindowCommands() {
    AppTables::Add(kChatWindowCommands);
    // Chat record code creates its windows through this hook, so it gets them with the default
    // title and already shown.
    ChatWindowHooks().CreateChatWindow = &NewChatWindowForRecords;
    ChatWindowHooks().MiniMonitorEvent = &AddMiniMonitorEvent;
}
