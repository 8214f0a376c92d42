/*
 * Shows and edits the information of one file or folder on a server. RequestFileInfo builds a
 * hidden window, sends the query and puts the window in the connection's fileInfoWindows list with
 * the request's id; ShowFileInfo finds it by that id, fills it and shows it. The view-changed
 * flags are cleared after filling, so that Save sends only what the user touched. However a window
 * closes, InfoDisposed takes it off the list and frees its path. Windows hold the connection's id
 * rather than a pointer, and look the connection up at each use.
 */
#include "client/files/FileInfoWindow.h"

#include <cstddef>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/ServerDispatcher.h"
#include "client/files/FileListings.h"
#include "client/files/FileRequests.h"
#include "core/UError.h"
#include "core/UFileType.h"
#include "core/UFlatStrings.h"
#include "core/UList.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UTime.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindow.h"
#include "platform/net/UTransport.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UStandardIconView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("FIW");
constexpr u32 kLayout = FourCC("finf");
constexpr u32 kDateFlags = 0x3020;
constexpr u32 kLabelMenuFlags = 7;

// Ties each view code of the layout to the struct field that receives the view. A new view needs
// an entry here and a place in the null check of RequestFileInfo.
constexpr SViewBinding kBindings[] = {
    {FourCC("icon"), offsetof(SFileInfoWindow, icon)},      {FourCC("kind"), offsetof(SFileInfoWindow, kind)},
    {FourCC("size"), offsetof(SFileInfoWindow, size)},      {FourCC("crea"), offsetof(SFileInfoWindow, created)},
    {FourCC("modi"), offsetof(SFileInfoWindow, modified)},  {FourCC("path"), offsetof(SFileInfoWindow, location)},
    {FourCC("kolr"), offsetof(SFileInfoWindow, label)},     {FourCC("name"), offsetof(SFileInfoWindow, name)},
    {FourCC("type"), offsetof(SFileInfoWindow, type)},      {FourCC("cmnt"), offsetof(SFileInfoWindow, comment)},
};

// Asking for the Server kind is what makes the cast valid. The result is null once the connection
// is gone, so callers test it each time and don't keep it.
SServerConn* ServerOf(SClientApp* app, u32 id) {
    return reinterpret_cast<SServerConn*>(FindConnection(app, id, ConnectionKind::Server));
}
SMenu* MenuOf(SView* popup) { return reinterpret_cast<SPopupMenuButtonView*>(popup)->menu; }
// Both window handlers pass their context through here: a pointer that isn't a window record of
// this size becomes null, and they return without touching it.
SFileInfoWindow* Live(void* window) {
    return UView::IsWindowRecord(window, sizeof(SFileInfoWindow)) ? static_cast<SFileInfoWindow*>(window) : nullptr;
}

void Unlink(SFileInfoWindow* w) {
    SServerConn* server = ServerOf(w->app, w->connectionId);
    if (!server) return;
    // The list reaches the next window through this offset, so it is set before the list is
    // changed.
    server->fileInfoWindows.linkOffset = offsetof(SFileInfoWindow, next);
    UList::Remove(&server->fileInfoWindows, w);
}

// Disposing runs InfoDisposed, which unlinks the window and frees its path; the caller must not
// use w afterwards.
void Close(SFileInfoWindow* w) {
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

void InfoDisposed(void* refcon) {
    SFileInfoWindow* w = Live(refcon);
    if (!w) return;
    Unlink(w);
    UMemory::Free(&w->itemPath);
}

void SetText(SView* view, const SPString* text) { UView::SetText(view, text->text, text->len); }

void SetField(SView* field, const SPString* text, bool editable) {
    SEditText* edit = UTextEditView::EditOf(field);
    UEditText::SetText(edit, text->text, text->len);
    UEditText::SetOptions(edit, editable ? 0 : u8(EditOption::ReadOnly));
    UView::SetEnabled(field, editable);
    // Filling the field must not count as an edit, or Save would send the server's own text back
    // to it.
    field->state &= ~kViewChanged;
}

// A field's text when the user changed it, else null.
const SPString* Changed(SView* field, SPString* text) {
    if (!(field->state & kViewChanged)) return nullptr;
    u32 length = 0;
    const u8* bytes = UEditText::GetTextPtr(UTextEditView::EditOf(field), &length, nullptr);
    // The length is one byte, so it is capped before the cast: 300 bytes of text give 255, where a
    // bare cast would give 44. An emptied field still returns its text, with length 0, which
    // differs from the null of an untouched one.
    text->len = u8(length < 255 ? length : 255);
    if (text->len) UMemory::Copy(text->text, bytes, text->len);
    return text;
}

void Save(SFileInfoWindow* w) {
    if (!UView::ValidateWindow(&w->window)) return;
    SServerConn* server = ServerOf(w->app, w->connectionId);
    SPString name, type, comment;
    const SPString* n = Changed(w->name, &name);
    const SPString* t = Changed(w->type, &type);
    const SPString* c = Changed(w->comment, &comment);
    // -1 stands for an untouched label, since 0 is a real choice: "None".
    const i32 label = (w->label->state & kViewChanged) ? i32(UMenu::GetSelectedValue(MenuOf(w->label))) : -1;
    u32 size = 0;
    // A null request means there is nothing to send. The window closes in that case too, and also
    // when the connection has gone.
    UMemory::Owned<u8> request(BuildSetFileInfo(w->itemPath, w->itemPathLength, n, t, c, label, &size));
    if (request && server && server->head.transport)
        UTransport::Send(server->head.transport, kSetFileInfoType, 0, request.get(), size);
    Close(w);
}

void InfoMessage(void* context, SViewMessage* m) {
    SFileInfoWindow* w = Live(context);
    if (!w || !m) return;
    if (m->command == FileInfoCommand::Save) return Save(w);
    if (m->command == FileInfoCommand::Cancel) return Close(w);
}

// The failed id is matched against the waiting windows. A volume's query made no window here, so
// its failure closes nothing.
u32 InfoFailed(SClientApp*, SServerConn* server, const SError*) {
    CloseFileInfoRequest(server, FailedRequestId());
    return kGetFileInfoType;
}

void CloseInfoWindowsStep(SClientApp*, SServerConn* server, u8) {
    // Each window leaves the list before it is closed, so the loop moves on even if the dispose
    // handler can't find the connection by its id any more.
    while (auto* w = static_cast<SFileInfoWindow*>(server->fileInfoWindows.head)) {
        server->fileInfoWindows.linkOffset = offsetof(SFileInfoWindow, next);
        UList::Remove(&server->fileInfoWindows, w);
        Close(w);
    }
}

constexpr SReplyHandler kReplies[] = {{kFileInfoReplyType, &ShowFileInfo}};
constexpr SFailedRequest kFailed[] = {{kGetFileInfoType, &InfoFailed}};
// With the other file information windows, before the IRC windows of the same step.
constexpr STeardownStep kTeardown[] = {{TeardownStep::FileInfoAndIrcWindows + 1, &CloseInfoWindowsStep}};

}  // namespace

SFileInfoWindow* FindFileInfoWindow(SServerConn* server, u32 requestId) {
    // Answered windows keep a request id of 0, so an id of 0 must match none of them.
    if (!server || !requestId) return nullptr;
    for (auto* w = static_cast<SFileInfoWindow*>(server->fileInfoWindows.head); w; w = w->next)
        if (w->requestId == requestId) return w;
    return nullptr;
}

SFileInfoWindow* RequestFileInfo(SClientApp* app, SServerConn* server, const u8* folderPath, u32 folderLength,
                                 const SPString* name, u32 kind) {
    if (!server || !server->head.transport) return nullptr;
    u32 pathLength = 0;
    UMemory::Owned<u8> path(UFlatStrings::Concatenate(folderPath, folderLength, nullptr, 0, name, &pathLength));
    if (kind & FileKind::Volume) {
        UTransport::Send(server->head.transport, kGetFileInfoType, 0, path.get(), pathLength);
        return nullptr;
    }
    SWindow* window = UView::NewWindowFromResource(sizeof(SFileInfoWindow), kLayout, kBindings,
                                                   sizeof kBindings / sizeof kBindings[0], 0, nullptr);
    // Disposes the half-built window if a step below throws; dismissed only once the window is in
    // the connection's list.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SFileInfoWindow*>(window);
    // A layout lacking one of these views is refused here, which lets the rest of the code use
    // them without null checks.
    for (SView* v : {w->icon, w->kind, w->size, w->created, w->modified, w->location, w->label, w->name, w->type, w->comment})
        if (!v) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    w->app = app;
    w->connectionId = server->head.id;
    // The folders from the deepest up (an item named by its own path shows its parent), then the server.
    SMenu* location = MenuOf(w->location);
    if (folderLength >= UFlatStrings::kMinSize) UFlatStrings::AddItemsToMenu(folderPath, folderLength, location, !name || !name->len);
    UMenu::AppendItem(location, 0, &server->head.name, 0, 0, 0);
    UMenu::SetSelection(location, 0);
    UThemeDraw::FillLabelColorMenu(MenuOf(w->label), 0, kLabelMenuFlags);
    SPlatformWindow* pw = window->platformWindow;
    UWindow::SetMessageHandler(pw, &InfoMessage, w);
    UWindow::SetWillDisposeHandler(pw, &InfoDisposed);
    w->requestId = UTransport::Send(server->head.transport, kGetFileInfoType, 0, path.get(), pathLength);
    w->itemPathLength = pathLength;
    // The path passes to the window only after the send has read it; InfoDisposed frees it.
    w->itemPath = path.release();
    server->fileInfoWindows.linkOffset = offsetof(SFileInfoWindow, next);
    UList::Append(&server->fileInfoWindows, w);
    dispose.Dismiss();
    return w;
}

void ShowFileInfo(SClientApp*, SServerConn* server, u32 id, const u8* data, u32 length) {
    SFileInfoWindow* w = FindFileInfoWindow(server, id);
    if (!w) return;
    // Cleared before parsing, so a second reply with the same id finds no window.
    w->requestId = 0;
    SFileInfoReply r;
    {
        // A short reply leaves nothing waiting for it: the hidden window goes.
        UMemory::Guard drop([&] { Close(w); });
        ReadFileInfo(data, length, &r);
        drop.Dismiss();
    }
    SPString text;
    FormatInfoSize(r.kind, r.itemCount, r.size, &text);
    SetText(w->size, &text);
    UString::FromCString(&text, InfoKindText(r.kind), 255);
    SetText(w->kind, &text);
    text.len = u8(UTime::FormatTime(r.modified, text.text, 255, kDateFlags));
    SetText(w->modified, &text);
    text.len = u8(UTime::FormatTime(r.created, text.text, 255, kDateFlags));
    SetText(w->created, &text);
    SetField(w->name, &r.name, r.rights & InfoRight::Name);
    SetField(w->type, &r.typeName, r.rights & InfoRight::Type);
    SetField(w->comment, &r.comment, r.rights & InfoRight::Comment);
    auto* icon = reinterpret_cast<SStandardIconView*>(w->icon);
    // A folder gets the folder picture whatever its type name says; for a file the type name
    // decides. The view is redrawn only when the picture differs.
    const u32 picture = IsFolderLike(r.kind) ? kFolderCategory : UFileType::GetCategory(r.typeName.text, r.typeName.len);
    if (icon->picture != picture) {
        icon->picture = picture;
        UView::InvalidateRect(w->icon, &w->icon->bounds);
    }
    FormatInfoTitle(r.kind, &r.name, &text);
    UWindow::SetTitle(w->window.platformWindow, &text);
    // Label 0 is "None", label n the item after the separator.
    const u32 labelNumber = LabelOfKind(r.kind);
    // The separator takes one place, so label 3 selects item 4, while label 0 selects item 0.
    UMenu::SetSelection(MenuOf(w->label), labelNumber ? labelNumber + 1 : 0);
    UView::SetEnabled(w->label, (r.rights & InfoRight::Label) != 0);
    // Cleared after the selection is set, so that only a later choice by the user reaches Save as
    // a label.
    w->label->state &= ~kViewChanged;
    // The window stays hidden up to here, so it first appears with its fields filled.
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
}

void CloseFileInfoRequest(SServerConn* server, u32 requestId) {
    if (SFileInfoWindow* w = FindFileInfoWindow(server, requestId)) Close(w);
}

void AddFileInfoHandlers() {
    AppTables::Add(kReplies);
    AppTables::Add(kFailed);
    AppTables::Add(kTeardown);
}
