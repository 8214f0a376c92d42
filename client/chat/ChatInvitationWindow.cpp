/*
 * Shows chat invitations as windows and answers them. OpenChatInvitation fills a window and
 * appends it to the connection's invitationWindows list, where it stays until it is accepted,
 * cancelled or closed with the rest by CloseChatInvitations; all three end in Dispose, which
 * unlinks and destroys it. A command finds its window by searching those lists again through
 * InvitationOf. AddChatInvitationCommands has to run first, as it registers the two commands and
 * the chat hooks.
 */
#include "client/chat/ChatInvitationWindow.h"

#include <cstddef>
#include <cstring>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/UserLists.h"
#include "client/core/Users.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UTime.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "ui/models/UEditText.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kLayout = FourCC("civn");
constexpr SFontDesc kMessageFont = 5;

constexpr SViewBinding kBindings[] = {
    {FourCC("user"), offsetof(SChatInvitationWindow, userHolder)},
    {FourCC("chnm"), offsetof(SChatInvitationWindow, chatName)},
    {FourCC("svrn"), offsetof(SChatInvitationWindow, serverName)},
    {FourCC("usrc"), offsetof(SChatInvitationWindow, userCount)},
    {FourCC("usri"), offsetof(SChatInvitationWindow, invitedCount)},
    {FourCC("time"), offsetof(SChatInvitationWindow, time)},
    {FourCC("mesg"), offsetof(SChatInvitationWindow, message)},
};

// The list chains windows through their own next field, so the offset is set before each use of
// the list here; setting it again changes nothing.
void LinkInvitations(SServerConn* server) {
    server->invitationWindows.linkOffset = u32(offsetof(SChatInvitationWindow, next));
}

void Dispose(SChatInvitationWindow* w) {
    // Unlinked before the window is destroyed, so the list never holds a dead entry.
    if (w->connection) {
        LinkInvitations(w->connection);
        UList::Remove(&w->connection->invitationWindows, w);
    }
    w->connection = nullptr;
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

// The invitation window a command reached, when it is still one of a connection's.
SChatInvitationWindow* InvitationOf(SClientApp* app, const SViewMessage* m) {
    if (!m) return nullptr;
    for (auto* r = static_cast<SConnRecord*>(app->connections.head); r; r = r->next) {
        if (r->kind != ConnectionKind::Server) continue;
        auto* server = reinterpret_cast<SServerConn*>(r);
        LinkInvitations(server);
        // m->context is compared as a number and not followed, so a command for a window already
        // gone finds nothing.
        for (auto* w = static_cast<SChatInvitationWindow*>(server->invitationWindows.head); w; w = w->next)
            if (uptr(w) == m->context) return w;
    }
    return nullptr;
}

}  // namespace

bool OpenChatInvitation(SClientApp*, SServerConn* server, const SChatInvitationRecord* e, SUserRecord* inviter,
                        const u8* text, u32 length) {
    LinkInvitations(server);
    // One invitation per chat and per inviter: with chat 5 from user 9 open, chat 5 from user 12
    // and chat 8 from user 9 are both turned away.
    for (auto* w = static_cast<SChatInvitationWindow*>(server->invitationWindows.head); w; w = w->next)
        if (w->chatId == e->chatId || w->inviterId == e->inviterId) return false;
    SWindow* window = UView::NewWindowFromResource(sizeof(SChatInvitationWindow), kLayout, kBindings,
                                                   sizeof kBindings / sizeof kBindings[0], 0, nullptr);
    // Covers the filling below: a throw destroys the window, which is not yet in the list.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SChatInvitationWindow*>(window);
    // The holder marks the place: the icon view takes its parent and rectangle.
    w->userIcon = CreateUserIconView(w->userHolder->parent, &w->userHolder->bounds, 0x104);
    SetUserIconViewUser(w->userIcon, inviter);
    UView::SetText(w->chatName, e->name.text, e->name.length);
    UView::SetText(w->serverName, server->serverName.text, server->serverName.len);
    UView::SetTextToUnsigned(w->userCount, e->memberCount, 0);
    UView::SetTextToUnsigned(w->invitedCount, e->invitedCount, 0);
    u8 when[64];
    // FormatCurrentTime runs before SetText is entered, so when is filled by the time it is read.
    UView::SetText(w->time, when, UTime::FormatCurrentTime(when, sizeof when, kChatInvitationTimeFlags));
    UView::SetFont(w->message, kMessageFont, false);
    UEditText::SetText(UTextEditView::EditOf(w->message), text, length);
    w->inviterId = e->inviterId;
    w->chatId = e->chatId;
    w->joinWord = e->joinWord;
    w->connection = server;
    UList::Append(&server->invitationWindows, w);
    dispose.Dismiss();
    UWindow::ShowHide(window->platformWindow, kWindowShowRaised);
    return true;
}

void AcceptChatInvitation(SClientApp* app, SChatInvitationWindow* w) {
    u8 name[256];
    SPString chatName = {};
    // The limit of 255 lets the length fit the one-byte len.
    chatName.len = u8(UView::GetText(w->chatName, name, 255));
    std::memcpy(chatName.text, name, chatName.len);
    SServerConn* server = w->connection;
    // Taken out now because Dispose frees the window these fields live in.
    const u32 chatId = w->chatId, joinWord = w->joinWord;
    Dispose(w);
    if (server) OpenChat(app, server, chatId, joinWord, &chatName, nullptr, true);
}

void DismissChatInvitation(SChatInvitationWindow* w) { Dispose(w); }

void CloseChatInvitations(SServerConn* server) {
    // Dispose unlinks the head each time, which ends the loop; it relies on connection being set
    // in each listed window, as OpenChatInvitation does.
    LinkInvitations(server);
    while (auto* w = static_cast<SChatInvitationWindow*>(server->invitationWindows.head)) Dispose(w);
}

namespace {

void JoinCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatInvitationWindow* w = InvitationOf(app, m)) AcceptChatInvitation(app, w);
}
void CancelCommand(SClientApp* app, const SViewMessage* m) {
    if (SChatInvitationWindow* w = InvitationOf(app, m)) DismissChatInvitation(w);
}

constexpr SCommandEntry kInvitationCommands[] = {{1405, &JoinCommand}, {1406, &CancelCommand}};

}  // namespace

void AddChatInvitationCommands() {
    AppTables::Add(kInvitationCommands);
    // The hooks let other code open and close invitations without naming these functions.
    ChatWindowHooks().OpenInvitation = &OpenChatInvitation;
    ChatWindowHooks().CloseInvitations = &CloseChatInvitations;
}
