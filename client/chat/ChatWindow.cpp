#include "client/chat/ChatWindow.h"

#include <cstddef>
#include <cstring>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/MainWindow.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UAppHooks.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/models/UButtonBar.h"
#include "ui/models/UEditText.h"
#include "ui/models/UKeyboard.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UButtonBarView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("CW");
constexpr u32 kStyle = 0x1000000F;
constexpr u32 kTabBarHeight = 32;
constexpr u32 kEnd = 0xFFFFFFFFu;
constexpr SPString kMainTitle = {8, {'Z', 'Q', 'W', ' ', 'C', 'h', 'a', 't'}};
constexpr SPString kChatListTitle = {9, {'C', 'h', 'a', 't', ' ', 'L', 'i', 's', 't'}};
// Ctrl+Backspace clears the current chat's log.
constexpr SKeyShortcut kChatKeys[] = {{1412, 0x2A, kShortcutKeyCode | 0x20}};

SChatWindow* Checked(void* refcon) {
    auto* w = static_cast<SChatWindow*>(refcon);
    if (!UView::IsWindowRecord(w, sizeof(SChatWindow))) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return w;
}

SButtonBar* Bar(SChatWindow* w) { return UButtonBarView::ButtonBarOf(w->tabBar); }

void ContentSize(SChatWindow* w, i32* width, i32* height) {
    SRect r = {0, 0, i32(kChatWindowWidth), i32(kChatWindowHeight)};
    if (w->window.platformWindow) UWindow::GetContentRect(w->window.platformWindow, &r, nullptr, nullptr);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
}

void SetTitleFor(SChatWindow* w, u32 tab) {
    if (!w->window.platformWindow) return;
    if (tab == kChatListTab || tab == 0) return UWindow::SetTitle(w->window.platformWindow, &kMainTitle);
    u8 title[6 + 256];
    std::memcpy(title, "Chat: ", 6);
    const u32 n = UButtonBar::GetItemTitle(Bar(w), tab, title + 6, 256);
    UWindow::SetTitleText(w->window.platformWindow, title, 6 + n);
}

void HandleTabChanged(void* context, u32 oldId, u32 newId, u8) {
    SChatWindow* w = Checked(context);
    if (oldId == kChatListTab) {
        UView::SetVisible(w->chatList, false);
    } else if (SChatRecord* old = FindChatByTab(oldId)) {
        if (old->window == w) UView::SetVisible(old->panes, false);
    }
    auto* root = reinterpret_cast<SContainerView*>(w->root);
    if (newId == kChatListTab) {
        UView::SetVisible(w->chatList, true);
        UContainerView::SetFocusChild(root, w->chatList);
        SetTitleFor(w, newId);
        ShowServerIcon(w->app, nullptr);
        return;
    }
    SChatRecord* chat = FindChatByTab(newId);
    if (!chat) return;
    CheckChat(chat);
    LayoutChatWindow(w);
    UView::SetVisible(chat->panes, true);
    UContainerView::SetFocusChild(root, chat->panes);
    SetTitleFor(w, newId);
    ShowServerIcon(w->app, chat->connection ? &chat->connection->head : nullptr);
    UButtonBar::SetItemData(Bar(w), newId, ChatTabData::Read, 2);
}

void HandleTabBarHeight(void* context, u32) { LayoutChatWindow(Checked(context)); }

void HandleBlink(void* refcon, STimer*) {
    SChatWindow* w = Checked(refcon);
    SButtonBar* bar = Bar(w);
    for (u32 i = 0, n = UButtonBar::GetItemCount(bar); i < n; ++i) {
        u32 state = 0;
        if (UButtonBar::GetItemDataAt(bar, i, &state) == ChatTabData::Unread)
            UButtonBar::SetItemDataAt(bar, i, ChatTabData::Blinked, 2);
    }
}

void HandleBounds(void* refcon) {
    SChatWindow* w = Checked(refcon);
    LayoutChatWindow(w);
    UView::HandleWindowMoved(&w->window);
}

void HandleActivate(void* refcon, u32 state) {
    SChatWindow* w = Checked(refcon);
    if (state == 4) {
        SChatRecord* chat = CurrentChat(w);
        ShowServerIcon(w->app, chat && chat->connection ? &chat->connection->head : nullptr);
    }
    UView::HandleWindowActivated(&w->window);
}

void HandleWillDispose(void* refcon) {
    SChatWindow* w = static_cast<SChatWindow*>(refcon);
    UTimer::Dispose(&w->blinkTimer);
    UList::Remove(&w->app->chatWindows, w);
}

void HandleZoom(void* refcon, const SInputEvent*) {
    SChatWindow* w = Checked(refcon);
    UView::SetWindowSize(&w->window, 750, 450, 0x8000000, nullptr);
    LayoutChatWindow(w);
}

SChatWindow* NewChatWindowForRecords(SClientApp* app) { return CreateChatWindow(app, nullptr, true); }

}  // namespace

SChatWindow* CreateChatWindow(SClientApp* app, const SPString* title, bool show) {
    app->chatWindows.linkOffset = u32(offsetof(SChatWindow, next));
    if (SChatWindow* first = MainChatWindow(app); first && first->window.platformWindow)
        UWindow::GetContentRect(first->window.platformWindow, &app->windowPlaces[1], nullptr, nullptr);
    const SRect content = {0, 0, i32(kChatWindowWidth), i32(kChatWindowHeight)};
    SWindow* window = UView::NewWindow(sizeof(SChatWindow), &content, kStyle, 0, title ? title : &kMainTitle);
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SChatWindow*>(window);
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
    UButtonBar::SelectItem(bar, kChatListTab);
    UButtonBar::SetCurrentChangedCallback(bar, &HandleTabChanged, w);
    UButtonBar::SetHeightChangedCallback(bar, &HandleTabBarHeight, w);
    // stand-in until the chat list exists: its place shows nothing.
    const SRect listRect = {4, 36, i32(kChatWindowWidth) - 4, i32(kChatWindowHeight) - 4};
    w->chatList = UView::NewLabel(w->root, &listRect, kViewOptVisible | 0x0E, nullptr, 0);
    UContainerView::SetFocusChild(root, w->chatList);
    w->blinkTimer = UTimer::New(&HandleBlink, w);
    UWindow::SetBoundsChangedHandler(pw, &HandleBounds);
    UWindow::SetActivateHandler(pw, &HandleActivate);
    UWindow::SetWillDisposeHandler(pw, &HandleWillDispose);
    UWindow::SetZoomBoxHandler(pw, &HandleZoom);
    const SRect& place = app->windowPlaces[1];
    if (place.right > place.left && place.bottom > place.top) UView::SetWindowBounds(window, &place, 0x100, nullptr);
    LayoutChatWindow(w);
    UList::Append(&app->chatWindows, w);
    dispose.Dismiss();
    if (show) UWindow::ShowHide(pw, kWindowShowRaised);
    return w;
}

void LayoutChatWindow(SChatWindow* w) {
    i32 width = 0, height = 0;
    ContentSize(w, &width, &height);
    const i32 b = i32(UButtonBar::GetContentHeight(Bar(w)));
    const SRect bar = {0, 0, width, b};
    UView::SetBounds(w->tabBar, &bar);
    const SRect list = {4, b + 4, width - 4, height - 4};
    UView::SetBounds(w->chatList, &list);
    if (SChatRecord* chat = CurrentChat(w)) {
        const SRect panes = {0, b, width, height};
        UView::SetBounds(chat->panes, &panes);
    }
}

void ShowChatWindow(SClientApp* app, u32 modifiers) {
    SChatWindow* main = MainChatWindow(app);
    if ((modifiers & kModAlt) || !main) {
        CreateChatWindow(app, nullptr, true);
        return;
    }
    UWindow::ShowHide(main->window.platformWindow, kWindowShowRaised);
}

SChatWindow* ChatWindowOfMessage(SClientApp* app, const SViewMessage* message) {
    if (!app || !message) return nullptr;
    for (auto* w = MainChatWindow(app); w; w = w->next)
        if (reinterpret_cast<uptr>(w) == message->context) return w;
    return nullptr;
}

void CloseChatWindow(SClientApp* app, SChatWindow* w) {
    if (w == MainChatWindow(app)) {
        UWindow::ShowHide(w->window.platformWindow, 0);
        return;
    }
    if (UButtonBar::GetItemCount(Bar(w)) <= 1) {
        SWindow* window = &w->window;
        UView::DisposeWindow(&window);
    }
    // stand-in until "Leave All?" is asked: a window with chats stays open.
}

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
    app->chatPaneSizes[0] = u16(chat->entryView->bounds.bottom - chat->entryView->bounds.top);
    app->chatPaneSizes[1] = u16(chat->userList->bounds.right - chat->userList->bounds.left);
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
void AlertsCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatWindow* w = ChatWindowOfMessage(app, m)) ToggleChatAlerts(w);
}

constexpr SCommandEntry kChatWindowCommands[] = {
    {1400, &JoinPublicCommand}, {1401, &ShowCommand},  {1407, &SendCommand},      {1408, &CloseCommand},  {1409, &LeaveCommand},
    {1412, &ClearCommand}, {1430, &SavePanesCommand}, {1431, &AlertsCommand},
};

}  // namespace

void AddChatWindowCommands() {
    AppTables::Add(kChatWindowCommands);
    ChatWindowHooks().CreateChatWindow = &NewChatWindowForRecords;
}
