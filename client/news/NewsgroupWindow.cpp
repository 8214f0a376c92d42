/*
 * Opens, fills, saves and disposes the newsgroup editors of a server, and puts the question that
 * comes before a deletion. A command's context is looked up among the windows that the connected
 * servers hold, then acted on. An existing group opens in two steps: a request goes out, and the
 * record in its reply builds the window. A save sends the record, then hides and marks the editor;
 * whichever comes next, the list or a refusal, disposes it or raises it again. The pointers kept
 * in the server's news and its group entries register the open editors, so disposal has to clear
 * them.
 */
#include "client/news/NewsgroupWindow.h"

#include <cstddef>
#include <cstring>

#include "client/core/AccountClasses.h"
#include "client/core/AppTables.h"
#include "client/core/ClassAccessList.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/news/NewsWindow.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/models/UKeyboard.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/models/UEditText.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("NWG");
constexpr u32 kLayout = FourCC("nwsg");
// Pairs each view id of the layout with the offset of the record field it fills; MakeEditor
// refuses the window if one of the six stays null.
constexpr SViewBinding kBindings[] = {
    {FourCC("svrn"), offsetof(SNewsgroupWindow, serverLabel)},
    {FourCC("naam"), offsetof(SNewsgroupWindow, name)},
    {FourCC("desk"), offsetof(SNewsgroupWindow, description)},
    {FourCC("arks"), offsetof(SNewsgroupWindow, archive)},
    {FourCC("akss"), offsetof(SNewsgroupWindow, accessHolder)},
    {FourCC("dele"), offsetof(SNewsgroupWindow, deleteButton)},
};
constexpr u32 kDeleteCommand = 714;
constexpr u32 kSaveCommand = 716;
constexpr u32 kCancelCommand = 717;
constexpr u32 kDeleteConfirmed = 719;
constexpr u32 kDeleteCancelled = 720;
constexpr u16 kAccessWidth = 180;
constexpr u16 kZoomMinWidth = 390, kZoomMinHeight = 150;
// Indexes into the maps of the access list, in the order of kNewsAccessScheme's prefixes: read
// first, then post.
constexpr u32 kReadMap = 0, kPostMap = 1;
constexpr u32 kTitleMax = 255;

SEditText* FieldOf(SView* field) { return UTextEditView::EditOf(field); }

SServerNews* NewsOfRecord(SConnRecord* c) {
    // The cast holds for server records alone, so other kinds of connection give null and the
    // loops below pass over them.
    return c->kind == ConnectionKind::Server ? ServerNewsOf(reinterpret_cast<SServerConn*>(c)) : nullptr;
}

// The editor a message came from: one a server still holds.
SNewsgroupWindow* EditorOf(SClientApp* app, const SViewMessage* m) {
    // Until a slot matches, the context is a bare address that is compared and never read. A
    // message that outlives its editor therefore gives null instead of a stale record.
    void* w = m ? reinterpret_cast<void*>(m->context) : nullptr;
    if (!w) return nullptr;
    for (auto* c = static_cast<SConnRecord*>(app->connections.head); c; c = c->next) {
        SServerNews* news = NewsOfRecord(c);
        if (!news) continue;
        if (news->newGroupWindow == w) return static_cast<SNewsgroupWindow*>(w);
        for (u32 i = 0; i < news->groupCount; ++i)
            if (news->groups[i].editWindow == w) return static_cast<SNewsgroupWindow*>(w);
    }
    return nullptr;
}

// Where the editor is kept: the server's new-group slot or its group's.
SWindow** SlotOf(SNewsgroupWindow* w) {
    if (!w->news) return nullptr;
    // Group id 0 marks a new group, which has no entry in the group list yet.
    if (!w->groupId) return &w->news->newGroupWindow;
    SNewsgroupEntry* g = FindNewsgroup(w->news, w->groupId);
    // A group that has left the list has no slot any more; Dispose then just frees the window.
    return g ? &g->editWindow : nullptr;
}

void Dispose(SNewsgroupWindow* w) {
    if (!w) return;
    // The slot is found from the record's own news and group id, so this has to come before the
    // window is freed. The comparison matters for an editor that fails during set-up: it was never
    // stored, and a slot that holds something else must be left alone.
    if (SWindow** slot = SlotOf(w); slot && *slot == &w->window) *slot = nullptr;
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

void Raise(SWindow* w) { UWindow::ShowHide(w->platformWindow, kWindowShowRaised); }

void ZoomEditor(void* refcon, const SInputEvent*) {
    auto* w = static_cast<SNewsgroupWindow*>(refcon);
    // The record is checked for being a live window of this size before its access field is read.
    if (UView::IsWindowRecord(w, sizeof(SNewsgroupWindow)))
        UView::FitWindowToScroller(&w->window, w->access, kZoomMinWidth, kZoomMinHeight);
}

void GiveClasses(SNewsgroupWindow* w, SServerConn* server) {
    // The class list may still be empty when an editor opens; RefreshNewsAccessLists runs this
    // again once the classes arrive.
    SetAccessListClasses(w->access, server->accountClasses, server->accountClassCount);
}

// The server's classes are asked for while it has none; their list fills the access lists
// (RefreshNewsAccessLists, a class list step).
void AskForClasses(SServerConn* server) {
    if (!server->accountClassCount) RequestAccountClasses(server);
}

void SetTitle(SNewsgroupWindow* w, const char* lead, const SPString* name, const SPString* server) {
    u8 title[kTitleMax];
    u32 n = 0;
    auto put = [&](const u8* p, u32 len) {
        // Cuts a piece to the room left, so an overlong title is shortened instead of refused.
        // With 253 bytes placed, the 3 bytes of " @ " become 2, and later pieces add nothing. As n
        // never passes 255, the subtraction can't wrap.
        if (len > kTitleMax - n) len = kTitleMax - n;
        UMemory::Copy(title + n, p, len);
        n += len;
    };
    put(reinterpret_cast<const u8*>(lead), u32(std::strlen(lead)));
    // A new group has no name to show, and its lead text already ends in " @ ".
    if (name) {
        put(name->text, name->len);
        put(reinterpret_cast<const u8*>(" @ "), 3);
    }
    put(server->text, server->len);
    UWindow::SetTitleText(w->window.platformWindow, title, n);
}

SNewsgroupWindow* MakeEditor(SServerConn* server, u32 groupId) {
    // Builds an editor that is neither shown nor registered: the caller fills it, stores it in its
    // slot and raises it.
    SWindow* window = UView::NewWindowFromResource(sizeof(SNewsgroupWindow), kLayout, kBindings,
                                                   sizeof kBindings / sizeof kBindings[0], 0, nullptr);
    // Covers the checks and the access list below, where a throw would otherwise leak the window.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SNewsgroupWindow*>(window);
    SView* holder = w->accessHolder;
    if (!holder || !w->serverLabel || !w->name || !w->description || !w->archive || !w->deleteButton)
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // The list copies the holder's parent, bounds and anchors, so the layout resource decides
    // where it sits and how it resizes.
    w->access = NewClassAccessList(0, holder->parent, &holder->bounds, kViewOptVisible | holder->anchors, kAccessWidth,
                                   &kAccessLevelKind, &kNewsAccessScheme);
    // SlotOf depends on these two fields, so they are set before the caller can call Dispose on
    // the editor.
    w->news = server->news;
    w->groupId = groupId;
    UView::SetText(w->serverLabel, server->head.name.text, server->head.name.len);
    UWindow::SetZoomBoxHandler(window->platformWindow, &ZoomEditor);
    dispose.Dismiss();
    return w;
}

void DeleteCommand(SClientApp* app, const SViewMessage* m) {
    SNewsgroupWindow* w = EditorOf(app, m);
    // A new group has nothing on the server to delete. For a listed one this only puts the
    // question, and the editor stays open meanwhile.
    if (w && w->groupId) AskDeleteNewsgroup(app, w->news, w->groupId);
}

void SaveCommand(SClientApp* app, const SViewMessage* m) {
    if (SNewsgroupWindow* w = EditorOf(app, m)) SaveNewsgroup(app, w);
}

void CancelCommand(SClientApp* app, const SViewMessage* m) { Dispose(EditorOf(app, m)); }

// The question's answer: the server that asked it, found by the question.
void DeleteAnswered(void* context, SViewMessage* message) {
    auto* app = static_cast<SClientApp*>(context);
    SServerNews* news = nullptr;
    // The question is recognised by its address, compared with the sender. An answer to a question
    // that has since been replaced matches no server and is dropped.
    for (auto* c = static_cast<SConnRecord*>(app->connections.head); c && !news; c = c->next)
        if (SServerNews* n = NewsOfRecord(c); n && uptr(n->deleteQuestion) == message->sender) news = n;
    if (!news) return;
    // Goes before the command is looked at, so a cancelled question is disposed as well.
    UMessageWindow::Dispose(&news->deleteQuestion);
    SServerConn* server = ServerOfNews(app, news);
    if (message->command != kDeleteConfirmed || !server) return;
    u8 request[4];
    // The list is asked for only when the deletion went out. The group id comes from the news,
    // where AskDeleteNewsgroup left it.
    if (SendNewsRequest(server, NewsTransaction::DeleteNewsgroup, request, BuildGroupRequest(news->deleteGroupId, request)))
        SendNewsRequest(server, NewsTransaction::GetNewsgroupList, nullptr, 0);
}

constexpr SCommandEntry kCommands[] = {
    {kDeleteCommand, &DeleteCommand},
    {kSaveCommand, &SaveCommand},
    {kCancelCommand, &CancelCommand},
};

}  // namespace

// Two maps and four levels. A level's value adds up its rights, read as 1 and post as 2, so "Read
// & Post" is 3.
const SAccessScheme kNewsAccessScheme = {
    2, {"Read, ", "Post, ", nullptr}, 4, {{"No Access", 0}, {"Read Only", 1}, {"Post Only", 2}, {"Read & Post", 3}}};

void OpenNewNewsgroupWindow(SClientApp*, SServerConn* server) {
    SServerNews* news = ServerNewsOf(server);
    if (!news) return;
    // A second request raises the open editor and leaves what was typed in it untouched.
    if (news->newGroupWindow) {
        Raise(news->newGroupWindow);
        return;
    }
    SNewsgroupWindow* w = MakeEditor(server, 0);
    UMemory::Guard dispose([&] { Dispose(w); });
    SetTitle(w, "New Newsgroup @ ", nullptr, &server->head.name);
    // There is no group to delete yet.
    UView::SetVisible(w->deleteButton, false);
    UEditText::SetNumber(FieldOf(w->archive), kDefaultArchiveSize, 0);
    SClassAccessMap* maps = ClassAccessMapsOf(w->access);
    // Bit 0 is set in both maps, so a new group starts with read and post for that entry.
    SetMapBit(maps[kReadMap].bytes, 0, true);
    SetMapBit(maps[kPostMap].bytes, 0, true);
    // Asked for here because a new group sends no request of its own; OpenNewsgroupEditor does the
    // same for listed groups.
    AskForClasses(server);
    GiveClasses(w, server);
    UView::SetFocus(w->name);
    dispose.Dismiss();
    // Stored after the set-up has succeeded. If a step above throws, the slot stays null and the
    // next attempt builds a new editor.
    news->newGroupWindow = &w->window;
    Raise(&w->window);
}

void OpenNewsgroupEditor(SClientApp* app, SNewsgroupEntry* group) {
    SServerConn* server = group ? ServerOfNews(app, group->server) : nullptr;
    if (!server) return;
    if (group->editWindow) {
        Raise(group->editWindow);
        return;
    }
    // The two replies may be handled in either order: an editor that opens first gets its classes
    // from RefreshNewsAccessLists, and one that opens later takes those the server already has.
    AskForClasses(server);
    u8 request[4];
    SendNewsRequest(server, NewsTransaction::GetNewsgroup, request, BuildGroupRequest(group->groupId, request));
}

void OpenNewsgroupEditorWith(SClientApp*, SServerConn* server, const SNewsgroupRecord* record) {
    // Looked up by id because the group may have left the list between the request and its reply.
    SNewsgroupEntry* group = FindNewsgroup(ServerNewsOf(server), record->groupId);
    if (!group) return;
    // Two requests can go out before the first reply. The second reply then raises the editor and
    // doesn't overwrite edits already made.
    if (group->editWindow) {
        Raise(group->editWindow);
        return;
    }
    SNewsgroupWindow* w = MakeEditor(server, group->groupId);
    UMemory::Guard dispose([&] { Dispose(w); });
    SetTitle(w, "Newsgroup: ", &record->name, &server->head.name);
    UEditText::SetText(FieldOf(w->name), record->name.text, record->name.len);
    UEditText::SetText(FieldOf(w->description), record->description.text, record->description.len);
    UEditText::SetNumber(FieldOf(w->archive), record->archiveSize, 0);
    SClassAccessMap* maps = ClassAccessMapsOf(w->access);
    // Both maps are copied whole, so the access of the classes is in place before the list of
    // classes is handed over.
    maps[kReadMap] = record->read;
    maps[kPostMap] = record->post;
    GiveClasses(w, server);
    UView::SetFocus(w->name);
    dispose.Dismiss();
    group->editWindow = &w->window;
    Raise(&w->window);
}

void SaveNewsgroup(SClientApp* app, SNewsgroupWindow* w) {
    // The editor's news pointer is resolved to a server again at each save; with no match nothing
    // is sent.
    SServerConn* server = ServerOfNews(app, w->news);
    if (!server) return;
    // Without the classes the access maps can't be shown or edited, so saving waits and the editor
    // stays open.
    if (!AccessListHasClasses(w->access)) {
        static const SPString kTitle = UString::Literal("Newsgroup");
        static const SPString kText =
            UString::Literal("Cannot save newsgroup without account class access list.  Wait for it.");
        UMessageWindow::ShowMessage(1, 1, &kTitle, &kText, 0);
        return;
    }
    SNewsgroupRecord r = {};
    r.groupId = w->groupId;
    // The fields trim and check themselves first (an archive size above 65,535 is refused there).
    if (!UView::ValidateWindow(&w->window)) return;
    r.name.len = u8(UEditText::GetText(FieldOf(w->name), r.name.text, kNewsgroupNameMax));
    // A name that is empty after trimming beeps and leaves the editor as it is.
    if (!r.name.len) {
        USound::Beep();
        return;
    }
    r.description.len = u8(UEditText::GetText(FieldOf(w->description), r.description.text, kNewsgroupDescriptionMax));
    // The narrowing loses nothing because validation has already refused larger sizes; 65,536
    // would become 0 here.
    r.archiveSize = u16(UEditText::GetNumber(FieldOf(w->archive), 0));
    const SClassAccessMap* maps = ClassAccessMapsOf(w->access);
    r.read = maps[kReadMap];
    r.post = maps[kPostMap];
    u8 record[kNewsgroupRecordMax];
    const u32 length = BuildNewsgroupRecord(r, record, sizeof record);
    // The group id alone tells a change from a creation.
    const u32 type = w->groupId ? NewsTransaction::SetNewsgroup : NewsTransaction::CreateNewsgroup;
    // If the send fails, the editor stays visible and unmarked, so the text can be sent again.
    if (!SendNewsRequest(server, type, record, length)) return;
    // Hidden until the list comes back: a refusal shows it again as typed.
    w->saved = 1;
    UWindow::ShowHide(w->window.platformWindow, 0);
    // The arrival of this list ends the wait, through CloseSavedNewsgroupEditors.
    SendNewsRequest(server, NewsTransaction::GetNewsgroupList, nullptr, 0);
}

void CloseNewsgroupEditor(SNewsgroupEntry* group) {
    if (!group || !group->editWindow) return;
    SWindow* w = group->editWindow;
    // Works on the entry in hand and not through SlotOf, so it needs no lookup by id. The slot is
    // cleared first, so nothing can reach the window while it goes.
    group->editWindow = nullptr;
    UView::DisposeWindow(&w);
}

namespace {
// The callback may dispose the editor it gets: its slot is read before the call and not again
// after it. It must not add or remove groups, since the loop walks that array by index.
template <class F>
void ForEachEditor(SServerNews* news, F f) {
    if (!news) return;
    if (news->newGroupWindow) f(reinterpret_cast<SNewsgroupWindow*>(news->newGroupWindow));
    for (u32 i = 0; i < news->groupCount; ++i)
        if (news->groups[i].editWindow) f(reinterpret_cast<SNewsgroupWindow*>(news->groups[i].editWindow));
}
}  // namespace

void CloseSavedNewsgroupEditors(SClientApp*, SServerNews* news) {
    ForEachEditor(news, [](SNewsgroupWindow* w) {
        // Editors that are still being edited keep their windows when a list arrives.
        if (w->saved) Dispose(w);
    });
}

void ShowSavedNewsgroupEditors(SClientApp*, SServerNews* news) {
    ForEachEditor(news, [](SNewsgroupWindow* w) {
        if (!w->saved) return;
        // Without this reset, the next list would dispose an editor the user is correcting.
        w->saved = 0;
        Raise(&w->window);
    });
}

void CloseNewsgroupWindows(SClientApp*, SServerNews* news) {
    if (!news) return;
    ForEachEditor(news, [](SNewsgroupWindow* w) { Dispose(w); });
    UMessageWindow::Dispose(&news->deleteQuestion);
}

void AskDeleteNewsgroup(SClientApp* app, SServerNews* news, u32 groupId) {
    SNewsgroupEntry* group = FindNewsgroup(news, groupId);
    if (!group) return;
    // One question per server: an earlier one goes first, and its answer can no longer match in
    // DeleteAnswered.
    UMessageWindow::Dispose(&news->deleteQuestion);
    static const SPString kTitle = UString::Literal("Delete Newsgroup");
    static const SPString kDelete = UString::Literal("Delete");
    static const SPString kCancel = UString::Literal("Cancel");
    static const char kLead[] = "Delete newsgroup \"";
    static const char kTail[] = "\" and all messages inside it?";
    // Both sizeof terms count a terminating zero that isn't copied, so the longest name fits with
    // two bytes to spare. A name of 5 bytes gives 18 + 5 + 29 = 52.
    u8 text[sizeof kLead + kNewsgroupNameMax + sizeof kTail];
    u32 n = 0;
    UMemory::Copy(text, kLead, sizeof kLead - 1);
    n += sizeof kLead - 1;
    UMemory::Copy(text + n, group->name.text, group->name.len);
    n += group->name.len;
    UMemory::Copy(text + n, kTail, sizeof kTail - 1);
    n += sizeof kTail - 1;
    SMessageDesc d = {};
    d.icon = 3;
    d.beep = 1;
    d.title = &kTitle;
    d.messageText = text;
    d.messageLength = n;
    d.labels[0] = &kDelete;
    d.labels[1] = &kCancel;
    d.commands[0] = kDeleteConfirmed;
    d.commands[1] = kDeleteCancelled;
    // Index 1 is the Cancel button, so Escape answers no.
    d.keys[1] = {u16(kKeyEscape), kShortcutKeyCode};
    // The id is kept and not the entry, because the group list may change while the question is
    // open.
    news->deleteGroupId = groupId;
    news->deleteQuestion = UMessageWindow::New(&DeleteAnswered, app, &d);
}

void RefreshNewsAccessLists(SClientApp*, SServerConn* server, u32) {
    // Reaches the hidden, saved editors too, so one that shows again after a refusal has the
    // current classes.
    ForEachEditor(ServerNewsOf(server), [server](SNewsgroupWindow* w) { GiveClasses(w, server); });
}

constexpr SClassListStep kClassSteps[] = {{ClassListStep::NewsAccessLists, &RefreshNewsAccessLists}};

void AddNewsgroupWindowCommands() {
    AppTables::Add(kCommands);
    AppTables::Add(kClassSteps);
}
