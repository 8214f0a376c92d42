/*
 * Edits one row of the allow/deny list, or a new entry, in a window of its own.
 * OpenAllowDenyEditor builds and fills the window and records it in the row's editor field, or in
 * newEntryEditor for a new entry, so that a second open finds it and raises it. The buttons come
 * back through AllowDenyWindowCommand, which saves, cancels or deletes. Closing clears the
 * recorded pointer before the window is disposed, and a row that is freed closes its editor first.
 */
#include "client/admin/AllowDenyWindow.h"

#include <cstddef>

#include "client/admin/AdminFields.h"
#include "core/UMemory.h"
#include "platform/UWindow.h"
#include "ui/models/UListModel.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UCheckBoxView.h"

namespace {

constexpr u32 kLayout = FourCC("svsa");
constexpr u32 kSave = 420, kCancel = 421, kDelete = 422;

constexpr SViewBinding kBindings[] = {
    {FourCC("naam"), offsetof(SAllowDenyWindow, name)},    {FourCC("adrs"), offsetof(SAllowDenyWindow, address)},
    {FourCC("alow"), offsetof(SAllowDenyWindow, allow)},   {FourCC("deny"), offsetof(SAllowDenyWindow, deny)},
    {FourCC("expt"), offsetof(SAllowDenyWindow, expires)}, {FourCC("expi"), offsetof(SAllowDenyWindow, expiry)},
    {FourCC("kmnt"), offsetof(SAllowDenyWindow, comment)}, {FourCC("dele"), offsetof(SAllowDenyWindow, deleteButton)},
};

// Finds the pointer that keeps the rule of one editor per row and one for a new entry. It reads
// editor->item, so a row must still be alive when its editor is closed.
SWindow** SlotOf(SAllowDenyWindow* editor) {
    return editor->item ? &editor->item->editor : &editor->entries->newEntryEditor;
}

void Fill(SAllowDenyWindow* w, const SAllowDenyItem* item) {
    SView* ring[] = {w->allow, w->deny};
    UView::LinkRadioRing(ring, 2);
    u8 time[kAllowDenyExpiryTextMax];
    u32 timeLength = 0;
    // A new entry and a row without an expiry both start from the current time; the expires box
    // stays off for such a row, so the time is only a starting value.
    if (item && item->expiry) timeLength = UTime::FormatTime(item->expiry, time, sizeof time, kAllowDenyEditFlags);
    else timeLength = UTime::FormatCurrentTime(time, sizeof time, kAllowDenyEditFlags);
    SetFieldText(w->expiry, time, timeLength);
    if (!item) {
        UView::SetVisible(w->deleteButton, false);
        UView::SetCheckBoxState(w->deny, 1);
        return;
    }
    SetFieldText(w->name, item->name);
    SetFieldText(w->address, item->address);
    SetFieldText(w->comment, item->comment);
    UView::SetCheckBoxState(item->allow & 1 ? w->allow : w->deny, 1);
    UView::SetCheckBoxState(w->expires, item->expiry ? 1 : 0);
}

void Save(SAllowDenyWindow* w) {
    if (!UView::ValidateWindow(&w->window)) return;
    SAllowDenyEdit edit{};
    edit.name = GetFieldText(w->name);
    edit.address = GetFieldText(w->address);
    edit.comment = GetFieldText(w->comment);
    edit.expiry = GetFieldText(w->expiry);
    edit.allow = UView::GetCheckBoxState(w->allow) == 1;
    edit.expires = UView::GetCheckBoxState(w->expires) == 1;
    // Checked before the list is touched: on a problem the editor stays open with everything as
    // typed.
    if (const char* problem = GetAllowDenyAddressProblem(edit.address.text, edit.address.length)) {
        ShowAdminMessage(problem);
        return;
    }
    SaveAllowDenyEdit(w->entries->list, w->item, &edit);
    CloseAllowDenyEditor(w);
}

}  // namespace

void InitAllowDenyList(SAllowDenyList* entries, SListModel* list) {
    *entries = {list, nullptr};
    // The list keeps the address of entries as the callback's context, so entries must stay in
    // place while the list can still dispose rows.
    UListModel::SetDisposeItemCallback(list, FreeAllowDenyRowWithEditor, entries);
}

void FreeAllowDenyRowWithEditor(void* context, void* item, u32 row) {
    auto* entry = static_cast<SAllowDenyItem*>(item);
    // The editor goes before the row is freed, because closing it reads and clears the row's
    // editor field.
    if (entry->editor) CloseAllowDenyEditor(reinterpret_cast<SAllowDenyWindow*>(entry->editor));
    FreeAllowDenyListItem(context, item, row);
}

SAllowDenyWindow* OpenAllowDenyEditor(SAllowDenyList* entries, SAllowDenyItem* item) {
    SWindow* open = item ? item->editor : entries->newEntryEditor;
    if (open) {
        UWindow::ShowHide(open->platformWindow, kWindowShowRaised);
        return reinterpret_cast<SAllowDenyWindow*>(open);
    }
    auto* w = reinterpret_cast<SAllowDenyWindow*>(
        UView::NewWindowFromResource(sizeof(SAllowDenyWindow), kLayout, kBindings, std::size(kBindings), 0, nullptr));
    SWindow* window = &w->window;
    // Covers an early exit while the window is being filled: until Dismiss, leaving the function
    // disposes it.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    w->entries = entries;
    w->item = item;
    Fill(w, item);
    UWindow::SetMessageHandler(window->platformWindow, AllowDenyWindowCommand, w);
    UView::SetFocus(w->name);
    *SlotOf(w) = window;
    dispose.Dismiss();
    UWindow::ShowHide(window->platformWindow, kWindowShowRaised);
    return w;
}

void CloseAllowDenyEditor(SAllowDenyWindow* editor) {
    if (!editor) return;
    SWindow** slot = SlotOf(editor);
    // Cleared only if it still names this window, so closing one editor cannot forget another.
    if (*slot == &editor->window) *slot = nullptr;
    SWindow* window = &editor->window;
    UView::DisposeWindow(&window);
}

void CloseAllowDenyEditors(SAllowDenyList* entries) {
    u32 count = 0;
    void* const* items = UListModel::GetItems(entries->list, &count);
    for (u32 i = 0; i < count; ++i)
        if (auto* item = static_cast<SAllowDenyItem*>(items[i]); item && item->editor)
            CloseAllowDenyEditor(reinterpret_cast<SAllowDenyWindow*>(item->editor));
    CloseAllowDenyEditor(reinterpret_cast<SAllowDenyWindow*>(entries->newEntryEditor));
}

void AllowDenyWindowCommand(void* context, SViewMessage* message) {
    auto* w = static_cast<SAllowDenyWindow*>(context);
    switch (message->command) {
    case kSave: Save(w); break;
    case kCancel: CloseAllowDenyEditor(w); break;
    case kDelete:
        if (SAllowDenyItem* item = w->item) {
            // The row goes without closing this editor from inside its own deletion.
            item->editor = nullptr;
            w->item = nullptr;
            UListModel::DeleteItem(w->entries->list, item, nullptr);
            // Disposed directly, not through CloseAllowDenyEditor: the row that held the pointer
            // to this window is gone, and with item null SlotOf would look at the new entry's
            // slot.
            SWindow* window = &w->window;
            UView::DisposeWindow(&window);
        }
        break;
    default: break;
    }
}
