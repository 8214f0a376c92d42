/*
 * Opens windows for writing a newsgroup message, sends what they hold and keeps each one in its
 * server's list. That list is the register of live windows: commands search it before they touch a
 * window, and the teardown empties it. Sending builds the post in a buffer, hands it to the
 * connection, closes the window and then adds to the statistics. A post that can't be built or
 * sent leaves the window open with its text.
 */
#include "client/news/PostWindow.h"

#include "client/core/AboutWindow.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/news/NewsWindow.h"
#include "core/UError.h"
#include "core/UList.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "ui/models/UEditText.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("NWP");
constexpr u32 kLayout = FourCC("nwpm");
constexpr SViewBinding kBindings[] = {
    {FourCC("grup"), offsetof(SPostWindow, groupLabel)},
    {FourCC("svrn"), offsetof(SPostWindow, serverLabel)},
    {FourCC("subj"), offsetof(SPostWindow, subject)},
    {FourCC("body"), offsetof(SPostWindow, body)},
};
constexpr u32 kSendCommand = 708;
constexpr u32 kCancelCommand = 709;
constexpr i32 kZoomWidth = 500, kZoomHeight = 600;
const u8 kTitle[] = "Message To: ";

// The post window a message came from: one a server's list still holds.
SPostWindow* PostWindowOf(SClientApp* app, const SViewMessage* m) {
    // The address is only compared with the listed windows, so a message from a closed window
    // finds nothing and is dropped.
    void* w = m ? reinterpret_cast<void*>(m->context) : nullptr;
    if (!w) return nullptr;
    for (auto* c = static_cast<SConnRecord*>(app->connections.head); c; c = c->next) {
        SServerNews* news = c->kind == ConnectionKind::Server ? ServerNewsOf(reinterpret_cast<SServerConn*>(c)) : nullptr;
        if (news && UList::Contains(&news->postWindows, w)) return static_cast<SPostWindow*>(w);
    }
    return nullptr;
}

const u8* TextOf(SView* field, u32* length) {
    u32 capacity = 0;
    return UEditText::GetTextPtr(UTextEditView::EditOf(field), length, &capacity);
}

void ZoomPostWindow(void* refcon, const SInputEvent*) {
    auto* w = static_cast<SPostWindow*>(refcon);
    if (UView::IsWindowRecord(w, sizeof(SPostWindow))) UView::SetWindowSize(&w->window, kZoomWidth, kZoomHeight, 0, nullptr);
}

void SendCommand(SClientApp* app, const SViewMessage* m) {
    if (SPostWindow* w = PostWindowOf(app, m)) SendPost(app, w);
}

void CancelCommand(SClientApp* app, const SViewMessage* m) {
    if (SPostWindow* w = PostWindowOf(app, m)) ClosePostWindow(w);
}

constexpr SCommandEntry kCommands[] = {
    {kSendCommand, &SendCommand},
    {kCancelCommand, &CancelCommand},
};

}  // namespace

SPostWindow* OpenPostWindow(SClientApp* app, SNewsgroupEntry* group, const u8* subject, u32 subjectLength,
                            const u8* body, u32 bodyLength) {
    SServerConn* server = group ? ServerOfNews(app, group->server) : nullptr;
    if (!server) return nullptr;
    SWindow* window = UView::NewWindowFromResource(sizeof(SPostWindow), kLayout, kBindings,
                                                   sizeof kBindings / sizeof kBindings[0], 0, nullptr);
    // Stays armed until the window is in the server's list. If the append throws, the window is
    // disposed and isn't left on screen where no command could find it.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SPostWindow*>(window);
    if (!w->groupLabel || !w->serverLabel || !w->subject || !w->body) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    u8 title[sizeof kTitle + kNewsgroupNameMax];
    // Leaves out the terminating zero: 12 bytes of lead text, so a group name of 5 bytes makes a
    // title of 17.
    const u32 prefix = sizeof kTitle - 1;
    UMemory::Copy(title, kTitle, prefix);
    UMemory::Copy(title + prefix, group->name.text, group->name.len);
    UWindow::SetTitleText(window->platformWindow, title, prefix + group->name.len);
    UView::SetFont(w->body, app->chatFont, false);
    // The news and the group's id are kept, not the group entry, so the window holds no pointer
    // into a group list that may change.
    w->news = group->server;
    w->groupId = group->groupId;
    UView::SetText(w->groupLabel, group->name.text, group->name.len);
    UView::SetText(w->serverLabel, server->head.name.text, server->head.name.len);
    if (subject && subjectLength) {
        UEditText::SetText(UTextEditView::EditOf(w->subject), subject, subjectLength);
        UView::SetFocus(w->body);
    }
    if (body && bodyLength) UEditText::SetText(UTextEditView::EditOf(w->body), body, bodyLength);
    UWindow::SetZoomBoxHandler(window->platformWindow, &ZoomPostWindow);
    UWindow::ShowHide(window->platformWindow, kWindowShowRaised);
    UList::Append(&group->server->postWindows, w);
    dispose.Dismiss();
    return w;
}

void SendPost(SClientApp* app, SPostWindow* w) {
    // Resolves the news to a server again, since the window can't tell by itself whether its
    // connection is still there.
    SServerConn* server = ServerOfNews(app, w->news);
    if (!server) return;
    u32 subjectLength = 0, bodyLength = 0;
    const u8* subject = TextOf(w->subject, &subjectLength);
    const u8* body = TextOf(w->body, &bodyLength);
    auto post = UMemory::AllocOwned<u8>(kPostMax);
    const u32 length = BuildPost(w->groupId, subject, subjectLength, body, bodyLength, post.get());
    // Length 0 means there is nothing to post; the window stays as it was.
    if (!length) {
        USound::Beep();
        return;
    }
    // A failed send keeps the window and its text for another try, and counts nothing.
    if (!SendNewsRequest(server, NewsTransaction::PostNewsMessage, post.get(), length)) return;
    // Taken from the finished post, so the statistics count the body as it was sent, which may
    // differ from bodyLength.
    const u32 sent = UWire::GetU16(post.get() + 12);   // the body's length
    ClosePostWindow(w);
    app->statistics.messagesSent += 1;
    app->statistics.bytesSent += sent;
    UpdateAboutStatistics(app);
}

void ClosePostWindow(SPostWindow* w) {
    if (!w) return;
    // The list's link lies inside the window record, so the window has to leave the list before
    // its memory goes.
    if (w->news) UList::Remove(&w->news->postWindows, w);
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

// Takes the head each time and so never follows a link out of a disposed window. The loop ends
// because ClosePostWindow removes the window from the list of its own news, the same list
// OpenPostWindow put it in.
void ClosePostWindows(SClientApp*, SServerNews* news) {
    while (news && news->postWindows.head) ClosePostWindow(static_cast<SPostWindow*>(news->postWindows.head));
}

void AddPostWindowCommands() { AppTables::Add(kCommands); }
