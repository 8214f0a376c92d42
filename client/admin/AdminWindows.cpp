/*
 * Tracks the editor windows of each server in linked lists and carries them through a save.
 * HideSavedEditor marks and hides an editor while its request is pending; AnswerSavedEditor then
 * closes it or shows it again, and DisposeSavedEditors closes those that a later list reply has
 * covered. Window messages are matched to live editors and servers by address. The remaining
 * functions build titles and read or fill text, popup, color and check box views.
 */
#include "client/admin/AdminWindows.h"

#include <cstddef>
#include <cstring>

#include "client/core/AccountClasses.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "core/UError.h"
#include "core/UList.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/net/UTransport.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/view/classes/UCheckBoxView.h"
#include "ui/view/classes/UColorButtonView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {
constexpr u32 kTag = ModuleTag("ADW");
// One counter serves the editors of every list; it is incremented before use, so the first save
// gets 1.
u32 gSaveOrder = 0;
constexpr i32 kZoomHeight = 750;

// Picks the pending editor with the lowest savedOrder: with two saves of one type numbered 4 and
// 7, the first reply goes to 4 and the next to 7.
SAdminEditor* OldestSaved(SLinkedList* list, u32 type) {
    SAdminEditor* oldest = nullptr;
    for (auto* e = static_cast<SAdminEditor*>(list->head); e; e = e->next)
        if (e->savedType == type && (!oldest || e->savedOrder < oldest->savedOrder)) oldest = e;
    return oldest;
}
}  // namespace

void AddEditor(SLinkedList* list, SAdminEditor* editor, SServerConn* server) {
    // The list finds its links through this offset, so it is set before the append.
    list->linkOffset = u32(offsetof(SAdminEditor, next));
    editor->server = server;
    UList::Append(list, editor);
}

bool RemoveEditor(SLinkedList* list, SAdminEditor* editor) { return UList::Remove(list, editor); }

void CloseEditor(SLinkedList* list, SAdminEditor* editor) {
    // Unlinked first, so the list never points at a disposed window.
    RemoveEditor(list, editor);
    SWindow* w = &editor->window;
    UView::DisposeWindow(&w);
}

// Reads the head afresh on each pass, because CloseEditor disposes the current one; the loop ends
// only because closing also unlinks.
void CloseEditors(SLinkedList* list) {
    while (auto* e = static_cast<SAdminEditor*>(list->head)) CloseEditor(list, e);
}

// The message's context is only compared with the addresses of listed editors, not followed, so a
// message for an editor no longer listed gives null. listOffset is the byte offset of the editor
// list within the server record, which is why other kinds of connection are skipped before it is
// applied.
SAdminEditor* EditorOfMessage(SClientApp* app, const SViewMessage* message, u32 listOffset) {
    if (!app || !message || !message->context) return nullptr;
    for (auto* r = static_cast<SConnRecord*>(app->connections.head); r; r = r->next) {
        if (r->kind != ConnectionKind::Server) continue;
        auto* list = reinterpret_cast<SLinkedList*>(reinterpret_cast<u8*>(r) + listOffset);
        for (auto* e = static_cast<SAdminEditor*>(list->head); e; e = e->next)
            if (uptr(e) == message->context) return e;
    }
    return nullptr;
}

// The type must not be 0, since a savedType of 0 marks an open editor. The editor stays in its
// list with its contents, ready to be shown again; with a listRequest of 0, DisposeSavedEditors
// leaves it alone.
void HideSavedEditor(SAdminEditor* editor, u32 type, u32 listRequest) {
    editor->savedType = type;
    editor->savedOrder = ++gSaveOrder;
    editor->listRequest = listRequest;
    UWindow::ShowHide(editor->window.platformWindow, 0);
}

// Code 0 closes the editor that has waited longest for this type; another code clears its saved
// state and brings it back. False means that no editor was waiting.
bool AnswerSavedEditor(SLinkedList* list, u32 type, u32 code) {
    SAdminEditor* e = OldestSaved(list, type);
    if (!e) return false;
    if (code == 0) {
        CloseEditor(list, e);
        return true;
    }
    e->savedType = 0;
    e->savedOrder = 0;
    e->listRequest = 0;
    UWindow::ShowHide(e->window.platformWindow, 0x10);
    return true;
}

// A listRequest of 0xFFFFFFFE and a replyTo of 3 differ by 5, so the editor closes; a listRequest
// of 10 and a replyTo of 8 give -2, so it stays for a later reply.
void DisposeSavedEditors(SLinkedList* list, u32 replyTo) {
    for (auto* e = static_cast<SAdminEditor*>(list->head); e;) {
        // Taken before CloseEditor can dispose e and its link.
        auto* next = e->next;
        // Transaction ids count up and may wrap: "at or before" is a signed difference.
        if (e->savedType && e->listRequest && i32(replyTo - e->listRequest) >= 0) CloseEditor(list, e);
        e = next;
    }
}

bool IsOpenEditor(const SAdminEditor* editor) { return editor && editor->savedType == 0; }

SServerConn* ServerOfWindow(SClientApp* app, const SViewMessage* message, u32 fieldOffset) {
    if (!app || !message || !message->context) return nullptr;
    for (auto* r = static_cast<SConnRecord*>(app->connections.head); r; r = r->next) {
        if (r->kind != ConnectionKind::Server) continue;
        SWindow* w;
        // fieldOffset locates a window pointer inside the server record; it is null while that
        // window is not open, hence the test before comparing.
        std::memcpy(&w, reinterpret_cast<const u8*>(r) + fieldOffset, sizeof w);
        if (w && uptr(w) == message->context) return reinterpret_cast<SServerConn*>(r);
    }
    return nullptr;
}


u32 SendAdminRequest(SServerConn* server, u32 type, const void* data, u32 length) {
    // A null server throws here, before its transport is read.
    if (!server) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    return UTransport::Send(server->head.transport, type, 0, static_cast<const u8*>(data), length);
}

// Builds prefix, text, " @ " and server name: "Info: ", "bob" and a server "Home" give "Info: bob
// @ Home". A maxChars of 0 leaves the text uncut.
void SetServerTitle(SWindow* window, const char* prefix, const u8* text, u32 length, u32 maxChars,
                    const SServerConn* server) {
    SPString title{};
    UString::AppendBytes(&title, prefix, u32(std::strlen(prefix)));
    if (maxChars) UString::AppendTruncated(&title, text, length, maxChars);
    else UString::AppendBytes(&title, text, length);
    UString::AppendBytes(&title, " @ ", 3);
    UString::Append(&title, &server->head.name);
    UWindow::SetTitle(window->platformWindow, &title);
}

void BringWindowForward(SWindow* window) { UWindow::ShowHide(window->platformWindow, 0x10); }

void ZoomEditorWindow(void* refcon, const SInputEvent*) {
    auto* w = static_cast<SWindow*>(refcon);
    SRect content;
    UWindow::GetContentRect(w->platformWindow, &content, nullptr, nullptr);
    // The current width is passed back, so only the height changes.
    UView::SetWindowSize(w, content.right - content.left, kZoomHeight, 0, nullptr);
}

// Text fields keep their text in their edit model; labels and buttons take it through the view.
bool IsTextField(SView* view) { return UView::Check(view, kTag)->viewClass == UTextEditView::GetClass(); }

u32 GetFieldText(SView* view, u8* buffer, u32 capacity) {
    if (!IsTextField(view)) return UView::GetText(view, buffer, capacity);
    SEditText* edit = UTextEditView::EditOf(view);
    const u32 n = UEditText::GetText(edit, buffer, capacity);
    // A longer text is cut after a whole character.
    return UEditText::GetTextLength(edit) > capacity ? UText::CutToCharBoundary(buffer, n) : n;
}

SMenu* PopupMenuOf(SView* popup) {
    SView* v = UView::Check(popup, kTag);
    // The cast below is valid only for this class, so another view throws instead of being read as
    // a popup.
    if (v->viewClass != UPopupMenuButtonView::GetClass()) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SPopupMenuButtonView*>(v)->menu;
}

void SelectPopupItem(SView* popup, u32 index) {
    UMenu::SetSelection(PopupMenuOf(popup), index);
    // The selection changes in the menu, not in the view, so the popup has to be told to redraw.
    UView::InvalidateRect(popup, &popup->bounds);
}

u32 GetPopupSelection(SView* popup) { return u32(UMenu::GetSelection(PopupMenuOf(popup))); }

void FillClassPopup(SView* popup, const SAccountClass* classes, u32 count) {
    SMenu* menu = PopupMenuOf(popup);
    // Emptied first, so a refill replaces the old classes; a null array leaves the menu empty
    // whatever the count.
    UMenu::RemoveAllItems(menu);
    for (u32 i = 0; i < count && classes; ++i) UMenu::AppendItem(menu, 0, &classes[i].name, 0, i, 0);
    UView::InvalidateRect(popup, &popup->bounds);
}

SColor GetColorButton(SView* view) {
    SView* v = UView::Check(view, kTag);
    if (v->viewClass != UColorButtonView::GetClass()) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SColorButtonView*>(v)->color;
}

void SetColorButton(SView* view, SColor color) {
    // Called for its class check alone: it throws before the write below can touch another kind of
    // view.
    GetColorButton(view);
    reinterpret_cast<SColorButtonView*>(view)->color = color;
    UView::InvalidateRect(view, &view->bounds);
}

// A state other than 1 counts as unchecked.
bool IsChecked(SView* checkBox) { return UView::GetCheckBoxState(checkBox) == 1; }
void SetChecked(SView* checkBox, bool checked) { UView::SetCheckBoxState(checkBox, checked ? 1 : 0); }
