/*
 * Shows the latest event that came while the program was inactive, with running counts.
 * AddMiniMonitorEvent makes the window on first need, raises the counts and replaces the
 * description and text, so just the last event can be read. The state lives in the window record,
 * found through the application's miniMonitorWindow. Activation, both commands and
 * ResetMiniMonitor end in Hide, which zeroes that state, so a value needed afterwards must be
 * copied first.
 */
#include "client/core/MiniMonitor.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/MessagesWindow.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "platform/UProcess.h"
#include "platform/UWindow.h"
#include "ui/models/UEditText.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("MMN");
constexpr u32 kLayout = FourCC("minm");
constexpr SViewBinding kBindings[] = {
    {FourCC("text"), offsetof(SMiniMonitorWindow, text)},
    {FourCC("desc"), offsetof(SMiniMonitorWindow, desc)},
};
constexpr u32 kNameChars = 15, kServerChars = 40;
constexpr u32 kCloseCommand = 320, kOpenCommand = 321;
const u8 kEllipsis[] = {0xE2, 0x80, 0xA6};

// The other prefixes end in an opening bracket that FormatMiniMonitorLine closes after the name.
// Chat has a second form without it, so a chat event without a source reads "Chat @ Home:".
const char* Prefix(u32 kind, bool named) {
    switch (kind) {
    case MiniMonitorKind::Message: return "Msg from <";
    case MiniMonitorKind::Broadcast: return "Broadcast from <";
    case MiniMonitorKind::Chat: return named ? "Chat from <" : "Chat";
    case MiniMonitorKind::Invitation: return "Invitation from <";
    case MiniMonitorKind::Warning: return "Warning from <";
    case MiniMonitorKind::Disconnected: return "Disconnected by <";
    default: return "";
    }
}

// At most n characters; a longer text ends in "…".
void PutCut(UWire::Writer& w, const SPString* text, u32 n) {
    // The limit counts characters but lengths are bytes, so MeasureChars converts between them.
    // The ellipsis comes on top of n: a name of 16 characters becomes its first 15 and the
    // ellipsis.
    u32 counted = 0;
    const u32 bytes = UText::MeasureChars(text->text, text->len, n, &counted);
    w.Bytes(text->text, bytes);
    if (bytes < text->len) w.Bytes(kEllipsis, sizeof kEllipsis);
}

// ASCII case is ignored, so "PUBLIC CHAT" matches too. The length must be exactly 11, which keeps
// the loop inside both strings.
bool IsPublicChat(const SPString* chat) {
    const char kPublic[] = "public chat";
    if (chat->len != sizeof kPublic - 1) return false;
    for (u32 i = 0; i < chat->len; ++i) {
        u8 c = chat->text[i];
        if (c >= 'A' && c <= 'Z') c = u8(c + 32);
        if (c != u8(kPublic[i])) return false;
    }
    return true;
}

void Empty(SMiniMonitorWindow* m) {
    UEditText::Clear(UTextEditView::EditOf(m->text));
    UView::SetText(m->desc, nullptr, 0);
    m->messages = m->chats = m->kinds = m->lastKind = 0;
}

void Hide(SMiniMonitorWindow* m) {
    UWindow::ShowHide(m->window.platformWindow, 0);
    Empty(m);
}

// The program became active: what the monitor collected is seen.
void ProgramActivated(void* context, u8 active) {
    auto* app = static_cast<SClientApp*>(context);
    SMiniMonitorWindow* m = MiniMonitorOf(app);
    if (active && m && m->kinds) Hide(m);
}

SMiniMonitorWindow* CreateMiniMonitor(SClientApp* app) {
    SWindow* window = UView::NewWindowFromResource(sizeof(SMiniMonitorWindow), kLayout, kBindings,
                                                   sizeof kBindings / sizeof kBindings[0], 0, nullptr);
    // Disposes the window if a later step throws. The application's pointer is set only after the
    // dismissal, so a failed creation leaves it as it was.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* m = reinterpret_cast<SMiniMonitorWindow*>(window);
    if (!m->text || !m->desc) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    m->app = app;
    UView::SetFont(m->text, app->chatFont, true);
    const SRect& place = app->windowPlaces[3];
    if (place.right > place.left && place.bottom > place.top) UView::SetWindowBounds(window, &place, 0x100, nullptr);
    UWindow::SetActivationHandler(&ProgramActivated, app);
    dispose.Dismiss();
    app->miniMonitorWindow = window;
    return m;
}

void CloseCommand(SClientApp* app, const SViewMessage*) {
    if (SMiniMonitorWindow* m = MiniMonitorOf(app)) Hide(m);
}

void OpenCommand(SClientApp* app, const SViewMessage*) {
    SMiniMonitorWindow* m = MiniMonitorOf(app);
    if (!m) return;
    // Copied first, because Hide sets them to zero.
    const u32 kinds = m->kinds, last = m->lastKind, messages = m->messages;
    Hide(m);
    USystem::NotifyWindowDismissed();
    const u32 talk = (1u << MiniMonitorKind::Message) | (1u << MiniMonitorKind::Chat);
    // Goes on only when no other kind than Message and Chat was seen: the mask is 2 | 8 = 10, so
    // one broadcast (bit value 4) among them ends the command here.
    if (!kinds || (kinds & ~talk) || (last != MiniMonitorKind::Message && last != MiniMonitorKind::Chat)) return;
    // One private message is enough to choose the messages window, even if a chat came last. With
    // chats alone, a chat window comes forward only when exactly one is open.
    if (messages) {
        ShowMessagesWindow(app);
    } else if (app->chatWindows.count == 1) {
        // Every chat window record begins with its window object.
        auto* chat = static_cast<SWindow*>(app->chatWindows.head);
        if (UView::IsWindowRecord(chat, sizeof(SWindow))) UWindow::ShowHide(chat->platformWindow, kWindowShowRaised);
    }
}

constexpr SCommandEntry kCommands[] = {{kCloseCommand, &CloseCommand}, {kOpenCommand, &OpenCommand}};

}  // namespace

SMiniMonitorWindow* MiniMonitorOf(SClientApp* app) {
    SWindow* w = app ? app->miniMonitorWindow : nullptr;
    return UView::IsWindowRecord(w, sizeof(SMiniMonitorWindow)) ? reinterpret_cast<SMiniMonitorWindow*>(w) : nullptr;
}

// A Chat event from Bob in "Lounge" on Home gives "Chat from <Bob> in Lounge @ Home:"; for "Public
// Chat" the middle part falls away. An empty source or chat counts as a null one.
u32 FormatMiniMonitorLine(u32 kind, const SPString* source, const SPString* chat, const SPString* server, u8* out,
                          u32 size) {
    UWire::Writer w(out, size, kTag);
    const bool named = source && source->len;
    const char* prefix = Prefix(kind, named);
    w.Bytes(prefix, std::strlen(prefix));
    if (named) {
        PutCut(w, source, kNameChars);
        w.U8('>');
    }
    if (chat && chat->len && !IsPublicChat(chat)) {
        w.Bytes(" in ", 4);
        PutCut(w, chat, kNameChars);
    }
    w.Bytes(" @ ", 3);
    if (server) PutCut(w, server, kServerChars);
    w.U8(':');
    return u32(w.Length());
}

void AddMiniMonitorEvent(SClientApp* app, u32 kind, const SPString* source, const SPString* chat,
                         const SPString* server, const u8* text, u32 length) {
    if (!app || kind < MiniMonitorKind::Message || kind > MiniMonitorKind::Disconnected) return;
    if (IsAppOptionOn(app, AppOption::RequestAttention)) USystem::NotifyIncomingEvent();
    // The notice above depends on its own option alone. From here on the program must be inactive:
    // an event that comes during use is neither counted nor shown.
    if (!IsAppOptionOn(app, AppOption::MiniMonitorMessages) || UWindow::IsApplicationActive()) return;
    SMiniMonitorWindow* m = MiniMonitorOf(app);
    if (!m) m = CreateMiniMonitor(app);
    if (kind == MiniMonitorKind::Chat || kind == MiniMonitorKind::Invitation) ++m->chats;
    else ++m->messages;
    m->kinds |= 1u << kind;
    m->lastKind = kind;
    char title[64];
    // Two counts of ten digits make 41 characters, so the title fits and t is its real length.
    const int t = std::snprintf(title, sizeof title, "ZQW Mini-Monitor [%u, %u]", m->messages, m->chats);
    UWindow::SetTitleText(m->window.platformWindow, reinterpret_cast<const u8*>(title), u32(t));
    u8 line[256];
    UView::SetText(m->desc, line, FormatMiniMonitorLine(kind, source, chat, server, line, sizeof line));
    // The range shrinks from both ends without changing the text: "  hi\r\n" gives 2 and 4, so two
    // bytes are shown. A text of blanks ends as length 0, and null starts as an empty range.
    u32 from = 0, to = text ? length : 0;
    while (from < to && (text[from] == ' ' || text[from] == '\t' || text[from] == '\r' || text[from] == '\n')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t' || text[to - 1] == '\r' || text[to - 1] == '\n'))
        --to;
    UEditText::SetText(UTextEditView::EditOf(m->text), text ? text + from : nullptr, to - from);
    UView::InvalidateRect(m->text, nullptr);
    UWindow::ShowHide(m->window.platformWindow, kWindowShowRaised);
}

void ResetMiniMonitor(SClientApp* app) {
    if (SMiniMonitorWindow* m = MiniMonitorOf(app)) Hide(m);
}

void AddMiniMonitorCommands() { AppTables::Add(kCommands); }
