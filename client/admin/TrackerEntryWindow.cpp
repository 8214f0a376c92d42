/*
 * Runs the editor windows of a tracker list. OpenTrackerEntryEditor builds and fills a window and
 * notes it in a slot, either the row's editor field or the list's newEntryEditor, and that slot is
 * what makes a second opening find the first window. TrackerEntryWindowCommand then takes the
 * buttons: saving gathers the fields for SaveTrackerEdit and closes the window if they were
 * accepted. Row and editor point at each other, so whichever goes first has to clear or close the
 * other.
 */
#include "client/admin/TrackerEntryWindow.h"

#include <cstddef>
#include <cstring>

#include "client/admin/AdminFields.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "platform/UWindow.h"
#include "ui/models/UListModel.h"
#include "ui/models/UPasswordBox.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UPasswordView.h"

namespace {

constexpr u32 kLayout = FourCC("svst");
constexpr u32 kSave = 415, kCancel = 416, kDelete = 417;

constexpr SViewBinding kBindings[] = {
    {FourCC("name"), offsetof(STrackerEntryWindow, name)},
    {FourCC("cmnt"), offsetof(STrackerEntryWindow, comments)},
    {FourCC("adrs"), offsetof(STrackerEntryWindow, address)},
    {FourCC("lgin"), offsetof(STrackerEntryWindow, login)},
    {FourCC("pass"), offsetof(STrackerEntryWindow, password)},
    {FourCC("grps"), offsetof(STrackerEntryWindow, groups)},
    {FourCC("dele"), offsetof(STrackerEntryWindow, deleteButton)},
};

SWindow** SlotOf(STrackerEntryWindow* editor) {
    return editor->item ? &editor->item->editor : &editor->trackers->newEntryEditor;
}

void Fill(STrackerEntryWindow* w, const STrackerEntryItem* item) {
    SPasswordBox* box = UPasswordView::BoxOf(w->password);
    // A new entry has no row to delete, so the button goes, and only the groups can start with a
    // text.
    if (!item) {
        UView::SetVisible(w->deleteButton, false);
        if (w->trackers->newGroups) SetFieldText(w->groups, w->trackers->newGroups);
        return;
    }
    // A row listed under its address has no name of its own.
    if (!UString::Equal(&item->displayName, &item->address)) SetFieldText(w->name, item->displayName);
    SetFieldText(w->comments, item->comments);
    SetFieldText(w->address, item->address);
    SetFieldText(w->login, item->login);
    SetFieldText(w->groups, item->groups, item->groupsLength);
    // With the empty passphrase's key the box stays an ordinary empty one, and saving makes that
    // same key again.
    if (!UEncrypt::IsEmptyPassphraseKey(&item->key)) UPasswordBox::MarkUnset(box);
}

void Save(STrackerEntryWindow* w) {
    if (!UView::ValidateWindow(&w->window)) return;
    STrackerEdit edit{};
    edit.name = GetFieldText(w->name);
    edit.comments = GetFieldText(w->comments);
    edit.address = GetFieldText(w->address);
    edit.login = GetFieldText(w->login);
    edit.groups = GetFieldText(w->groups);
    SPasswordBox* box = UPasswordView::BoxOf(w->password);
    edit.passwordSet = !UPasswordBox::IsUnset(box);
    // While the box is unset, edit keeps its zeroed password and SaveTrackerEdit leaves the key
    // alone.
    if (edit.passwordSet) edit.password.text = UPasswordBox::GetValuePtr(box, &edit.password.length);
    STrackerEntryItem* saved = nullptr;
    // A refusal leaves the window open with everything typed still in it.
    if (!SaveTrackerEdit(w->trackers->list, w->item, &edit, &saved)) {
        ShowAdminMessage("You must enter an address.");
        return;
    }
    CloseTrackerEntryEditor(w);
}

}  // namespace

// The list and its editors keep the address of trackers, so it must stay where it is for as long
// as they are in use.
void InitTrackerList(STrackerList* trackers, SListModel* list, const char* newGroups) {
    *trackers = {list, nullptr, newGroups};
    UListModel::SetDisposeItemCallback(list, FreeTrackerRowWithEditor, trackers);
}

void FreeTrackerRowWithEditor(void* context, void* item, u32 row) {
    auto* entry = static_cast<STrackerEntryItem*>(item);
    // Closed while the row still exists, because closing reads the row through SlotOf to clear its
    // editor field.
    if (entry->editor) CloseTrackerEntryEditor(reinterpret_cast<STrackerEntryWindow*>(entry->editor));
    FreeTrackerListItem(context, item, row);
}

STrackerEntryWindow* OpenTrackerEntryEditor(STrackerList* trackers, STrackerEntryItem* item) {
    SWindow* open = item ? item->editor : trackers->newEntryEditor;
    if (open) {
        UWindow::ShowHide(open->platformWindow, kWindowShowRaised);
        return reinterpret_cast<STrackerEntryWindow*>(open);
    }
    auto* w = reinterpret_cast<STrackerEntryWindow*>(
        UView::NewWindowFromResource(sizeof(STrackerEntryWindow), kLayout, kBindings, std::size(kBindings), 0, nullptr));
    SWindow* window = &w->window;
    // Until the slot holds the window, a throw while filling it disposes it, and the slot never
    // names a dead window.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    w->trackers = trackers;
    w->item = item;
    Fill(w, item);
    UWindow::SetMessageHandler(window->platformWindow, TrackerEntryWindowCommand, w);
    UView::SetFocus(w->name);
    *SlotOf(w) = window;
    dispose.Dismiss();
    UWindow::ShowHide(window->platformWindow, kWindowShowRaised);
    return w;
}

void CloseTrackerEntryEditor(STrackerEntryWindow* editor) {
    if (!editor) return;
    SWindow** slot = SlotOf(editor);
    if (*slot == &editor->window) *slot = nullptr;
    SWindow* window = &editor->window;
    UView::DisposeWindow(&window);
}

void CloseTrackerEditors(STrackerList* trackers) {
    u32 count = 0;
    void* const* items = UListModel::GetItems(trackers->list, &count);
    // Closing an editor clears its slot but removes no row, so the items array stays good through
    // the loop.
    for (u32 i = 0; i < count; ++i)
        if (auto* item = static_cast<STrackerEntryItem*>(items[i]); item && item->editor)
            CloseTrackerEntryEditor(reinterpret_cast<STrackerEntryWindow*>(item->editor));
    CloseTrackerEntryEditor(reinterpret_cast<STrackerEntryWindow*>(trackers->newEntryEditor));
}

void TrackerEntryWindowCommand(void* context, SViewMessage* message) {
    auto* w = static_cast<STrackerEntryWindow*>(context);
    switch (message->command) {
    case kSave: Save(w); break;
    case kCancel: CloseTrackerEntryEditor(w); break;
    case kDelete:
        if (STrackerEntryItem* item = w->item) {
            // The row goes without closing this editor from inside its own deletion.
            item->editor = nullptr;
            // Both links are cut before DeleteItem, whose callback FreeTrackerRowWithEditor then
            // finds no editor to close and frees the row. An editor of a new entry has no item and
            // ignores the command.
            w->item = nullptr;
            UListModel::DeleteItem(w->trackers->list, item, nullptr);
            SWindow* window = &w->window;
            UView::DisposeWindow(&window);
        }
        break;
    default: break;
    }
}
