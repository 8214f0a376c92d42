/*
 * Lets a user type a new password twice and sends the key made from it to the server. The server's
 * record holds the window pointer: opening sets it, the commands find the window through it, and
 * closing clears it. After sending, the button stays disabled until the server's reply or refusal
 * closes the window. The window also carries a copy of a generated password, released when the
 * window is disposed of.
 */
#include "client/admin/OwnPasswordWindow.h"

#include <cstddef>

#include "client/admin/AdminWindows.h"
#include "client/core/AppTables.h"
#include "client/core/Connections.h"
#include "core/UError.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "platform/net/UTransport.h"
#include "ui/models/UPasswordBox.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UPasswordView.h"

namespace {

constexpr u32 kLayout = FourCC("chop");

constexpr SViewBinding kBindings[] = {
    {FourCC("svrn"), offsetof(SOwnPasswordWindow, serverName)},
    {FourCC("lgin"), offsetof(SOwnPasswordWindow, login)},
    {FourCC("pas1"), offsetof(SOwnPasswordWindow, password1)},
    {FourCC("pas2"), offsetof(SOwnPasswordWindow, password2)},
    {FourCC("butn"), offsetof(SOwnPasswordWindow, change)},
};

// The SWindow is the record's first member, so its pointer is also the record's. A null server, or
// one with no window open, gives null, and the commands then do nothing.
SOwnPasswordWindow* WindowOf(SServerConn* server) {
    return server ? reinterpret_cast<SOwnPasswordWindow*>(server->changePasswordWindow) : nullptr;
}

SOwnPasswordWindow* WindowOf(SClientApp* app, const SViewMessage* m) {
    return WindowOf(ServerOfWindow(app, m, offsetof(SServerConn, changePasswordWindow)));
}

// Runs at disposal, so the copy is released whether the window is cancelled, answered or refused.
void ForgetRandomPassword(void* refcon) { ReleaseRandomPassword(&static_cast<SOwnPasswordWindow*>(refcon)->random); }

void OpenCommand(SClientApp* app, const SViewMessage* m) { OpenChangePasswordWindow(app, u32(m->itemValue)); }
void ChangeCommand(SClientApp* app, const SViewMessage* m) {
    if (SOwnPasswordWindow* w = WindowOf(app, m)) ChangeOwnPassword(w);
}
void CancelCommand(SClientApp* app, const SViewMessage* m) {
    if (SOwnPasswordWindow* w = WindowOf(app, m)) CloseChangePasswordWindow(w->server);
}
void RandomCommand(SClientApp* app, const SViewMessage* m) {
    if (SOwnPasswordWindow* w = WindowOf(app, m))
        GenerateRandomPassword(UPasswordView::BoxOf(w->password1), UPasswordView::BoxOf(w->password2), m->modifiers,
                               &w->random);
}

// The refused window has its button disabled, so another try starts from a newly opened one.
u32 ChangeRefused(SClientApp*, SServerConn* server, const SError*) {
    CloseChangePasswordWindow(server);
    return AccountTransaction::ChangeOwnPassword;
}

constexpr SCommandEntry kCommands[] = {
    {970, &OpenCommand},
    {971, &ChangeCommand},
    {972, &CancelCommand},
    {973, &RandomCommand},
};
constexpr SReplyHandler kReplies[] = {
    {AccountTransaction::OwnPasswordChanged, &HandleOwnPasswordChanged},
};
constexpr SFailedRequest kFailed[] = {
    {AccountTransaction::ChangeOwnPassword, &ChangeRefused},
};

}  // namespace

SOwnPasswordWindow* OpenChangePasswordWindow(SClientApp* app, u32 serverId) {
    SServerConn* server = FindServer(app, serverId);
    if (!server) return nullptr;
    if (SOwnPasswordWindow* w = WindowOf(server)) {
        BringWindowForward(&w->window);
        return w;
    }
    auto* w = reinterpret_cast<SOwnPasswordWindow*>(UView::NewWindowFromResource(
        sizeof(SOwnPasswordWindow), kLayout, kBindings, sizeof kBindings / sizeof kBindings[0], 0, nullptr));
    w->server = server;
    UWindow::SetWillDisposeHandler(w->window.platformWindow, &ForgetRandomPassword);
    // From here a second open request for this server brings this window forward instead of making
    // another.
    server->changePasswordWindow = &w->window;
    SetFieldText(w->serverName, server->head.name);
    const SPString* own = UTransport::GetOwnNamePtr(server->head.transport);
    // A missing or empty own name is shown as guest; the 5 is that text's length without its
    // ending zero.
    if (own && own->len) SetFieldText(w->login, *own);
    else SetFieldText(w->login, reinterpret_cast<const u8*>("guest"), 5);
    UView::SetFocus(w->password1);
    BringWindowForward(&w->window);
    return w;
}

void ChangeOwnPassword(SOwnPasswordWindow* w) {
    SPasswordBox* first = UPasswordView::BoxOf(w->password1);
    // Compared before a key is made, so a mismatch sends nothing and leaves the window open for
    // correction.
    if (!UPasswordBox::IsEqual(first, UPasswordView::BoxOf(w->password2)))
        return ShowAdminMessage("Passwords do not match.  Type the same password in both boxes.");
    SPassphraseKey key;
    // Set up before the key is filled, so the key is wiped on the failing path as well as after
    // sending.
    UMemory::Guard wipe([&key] { UMemory::Wipe(&key, sizeof key); });
    if (!MakeBoxKey(first, &key)) return USound::Beep();
    static constexpr u8 kChanging[] = "Changing";
    SetFieldText(w->change, kChanging, sizeof kChanging - 1);
    // Keeps a second click from sending another request while the first is pending.
    UView::SetEnabled(w->change, false);
    SendAdminRequest(w->server, AccountTransaction::ChangeOwnPassword, key.words, sizeof key.words);
}

void CloseChangePasswordWindow(SServerConn* server) {
    SWindow* w = server->changePasswordWindow;
    // Cleared before disposal, so a lookup made while the window is going away doesn't find it.
    server->changePasswordWindow = nullptr;
    UView::DisposeWindow(&w);
}

void HandleOwnPasswordChanged(SClientApp*, SServerConn* server, u32, const u8*, u32) {
    CloseChangePasswordWindow(server);
}

void AddOwnPasswordWindowParts() {
    AppTables::Add(kCommands);
    AppTables::Add(kReplies);
    AppTables::Add(kFailed);
}
