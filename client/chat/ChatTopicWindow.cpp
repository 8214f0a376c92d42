/*
 * Lets the user edit the topic of a window's current chat and send it to the server. The chat
 * record and its topic window point at each other: OpenChatTopicWindow sets both links, Close
 * clears the chat's link before it disposes the window, and FindTopicWindow accepts a command only
 * while the two agree. The commands arrive through a table that AddChatTopicWindowCommands
 * registers, along with the hook that takes down a chat's topic and invite windows.
 */
#include "client/chat/ChatTopicWindow.h"

#include <cstring>

#include "client/chat/ChatInviteWindow.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/models/UEditText.h"
#include "ui/models/UKeyboard.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kStyle = 0x10000009;
constexpr u32 kChangedByUser = 0x1000;
// Return and Escape give the same commands as the Set and Cancel buttons.
constexpr SKeyShortcut kTopicKeys[] = {{1413, u16(kKeyReturn), kShortcutKeyCode}, {1414, u16(kKeyEscape), kShortcutKeyCode}};

// The topic window a command reached: one that a live chat names as its own.
SChatTopicWindow* FindTopicWindow(SClientApp* app, const SViewMessage* m) {
    if (!app || !m) return nullptr;
    auto* t = reinterpret_cast<SChatTopicWindow*>(m->context);
    // The context is a bare number, so it must prove to be a window record of this size before
    // anything is read through it.
    if (!t || !UView::IsWindowRecord(t, sizeof(SChatTopicWindow))) return nullptr;
    if (!t->chat || t->chat->kind != kChatRecordKind || t->chat->topicWindow != &t->window) return nullptr;
    return t;
}

// Returns the window still hidden and without its chat; the caller has to link the two.
SChatTopicWindow* Create(const SChatRecord* chat) {
    SPString title = {};
    const SPString* server = chat->connection ? &chat->connection->serverName : nullptr;
    u8 text[255];
    u32 n = 0;
    auto add = [&](const u8* p, u32 len) {
        // The title holds 255 bytes. After a name of 100 and the 3 of " @ ", a server name of 200
        // is cut to at most 152, at a character boundary, so n never passes 255 and fits the
        // length byte.
        const u32 take = len > 255 - n ? UText::CutToCharBoundary(p, 255 - n) : len;
        std::memcpy(text + n, p, take);
        n += take;
    };
    add(chat->name.text, chat->name.len);
    add(reinterpret_cast<const u8*>(" @ "), 3);
    if (server) add(server->text, server->len);
    title.len = u8(n);
    std::memcpy(title.text, text, n);
    const SRect content = {0, 0, 370, 166};
    SWindow* window = UView::NewWindow(sizeof(SChatTopicWindow), &content, kStyle, 0, &title);
    // Disposes the half-built window if a later step throws; Dismiss below hands it to the caller.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    // Window and record share one address because the window is the first member; the casts in
    // both directions depend on that.
    auto* t = reinterpret_cast<SChatTopicWindow*>(window);
    UWindow::SetSizeLimits(window->platformWindow, 370, 166, 32767, 32767);
    SContainerView* root = UContainerView::New(nullptr, &content, kViewOptVisible);
    UView::SetWindowRootView(window, &root->header, true);
    SView* r = &root->header;
    static const SPString kSetFor = UString::Literal("Set topic for:");
    static const SPString kSet = UString::Literal("Set");
    static const SPString kCancel = UString::Literal("Cancel");
    // "Set topic for:" takes 126 pixels in the built-in font.
    const SRect setFor = {10, 10, 140, 26}, nameRect = {10, 30, 360, 46}, field = {10, 60, 360, 120};
    const SRect setRect = {274, 130, 360, 156}, cancelRect = {170, 133, 250, 153};
    UView::NewLabel(r, &setFor, kViewOptVisible, &kSetFor, 0);
    SPString name = chat->name;
    t->nameLabel = UView::NewLabel(r, &nameRect, kViewOptVisible, &name, 0);
    t->topic = UView::NewTextEditView(r, &field, 0x10C, 0, 0x402, 0);
    UView::NewButton(r, &setRect, 0x50F, 1413, &kSet, 0);
    UView::NewButton(r, &cancelRect, 0x10F, 1414, &kCancel, 0);
    UContainerView::SetFocusChild(root, t->topic);
    window->closeCommand = 1414;
    window->keyShortcuts = kTopicKeys;
    window->shortcutCount = u8(sizeof kTopicKeys / sizeof kTopicKeys[0]);
    dispose.Dismiss();
    return t;
}

void Close(SChatTopicWindow* t) {
    // The link goes first so that the chat never names a disposed window. After Close, t must not
    // be used.
    if (t->chat && t->chat->topicWindow == &t->window) t->chat->topicWindow = nullptr;
    SWindow* window = &t->window;
    UView::DisposeWindow(&window);
}

}  // namespace

void OpenChatTopicWindow(SChatWindow* w) {
    SChatRecord* chat = CurrentChat(w);
    if (!chat || !chat->connection) return;
    // A chat has one topic window at most, and raising it keeps what the user has already typed.
    if (chat->topicWindow) {
        UWindow::ShowHide(chat->topicWindow->platformWindow, kWindowShowRaised);
        return;
    }
    SChatTopicWindow* t = Create(chat);
    t->chat = chat;
    chat->topicWindow = &t->window;
    u8 text[kChatTopicLineMax];
    u32 n = UView::GetText(chat->topicLabel, text, sizeof text);
    // Less the blank and the time before the closing ">".
    const u32 cut = chat->topicTimeLength ? chat->topicTimeLength + 1u : 0;
    // Moves the closing ">" over the blank before the time. "<Lunch 12:30>" has 13 bytes and a
    // time of 5, so cut is 6, the ">" goes to index 6 and "<Lunch>" remains. A text too short for
    // this stays whole.
    if (cut && n >= cut + 1) {
        std::memmove(text + n - 1 - cut, text + n - 1, 1);
        n -= cut;
    }
    SEditText* edit = UTextEditView::EditOf(t->topic);
    UEditText::SetText(edit, text, n);
    // Selects the whole topic, so typing replaces it.
    UEditText::SetSelection(edit, 0, n);
    UWindow::ShowHide(t->window.platformWindow, kWindowShowRaised);
}

void SendTopicFromWindow(SChatTopicWindow* t) {
    if (!(t->topic->state & kChangedByUser)) return Close(t);
    u8 topic[kChatTopicMax];
    u32 length = 0, capacity = 0;
    const u8* p = UEditText::GetTextPtr(UTextEditView::EditOf(t->topic), &length, &capacity);
    const u32 n = length > kChatTopicMax ? UText::CutToCharBoundary(p, kChatTopicMax) : length;
    // The text and the chat pointer are taken out before Close, which disposes the field and the
    // record they come from.
    std::memcpy(topic, p, n);
    SChatRecord* chat = t->chat;
    // The window is closed by now in either case; a chat that lost its connection simply drops the
    // topic.
    Close(t);
    // stand-in until the IRC client exists: a gateway chat's topic goes nowhere.
    if (chat->connection && !chat->ircServer.len) SendChatTopic(chat->connection->head.transport, chat->chatId, topic, n);
}

void CloseChatTopicWindow(SChatTopicWindow* t) { Close(t); }

// Must run while the chat record is still alive, since Close reads and writes it.
void CloseChatWindowsOf(SChatRecord* chat) {
    if (chat->topicWindow) Close(reinterpret_cast<SChatTopicWindow*>(chat->topicWindow));
    if (chat->inviteWindow) CloseChatInviteWindow(reinterpret_cast<SChatInviteWindow*>(chat->inviteWindow));
}

namespace {

void OpenCommand(SClientApp* app, const SViewMessage* m) {
    if (!m) return;
    // The context is only compared with the addresses of listed windows, never read through, so
    // one that matches none opens nothing.
    for (SChatWindow* w = MainChatWindow(app); w; w = w->next)
        if (uptr(w) == m->context) return OpenChatTopicWindow(w);
}
void SetCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatTopicWindow* t = FindTopicWindow(app, m)) SendTopicFromWindow(t);
}
void CancelCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatTopicWindow* t = FindTopicWindow(app, m)) CloseChatTopicWindow(t);
}

constexpr SCommandEntry kTopicCommands[] = {{1410, &OpenCommand}, {1413, &SetCommand}, {1414, &CancelCommand}};

}  // namespace

void AddChatTopicWindowCommands() {
    AppTables::Add(kTopicCommands);
    // Through this hook the invite window is closed too, although its commands are not registered
    // here.
    ChatWindowHooks().CloseChatWindows = &CloseChatWindowsOf;
}
