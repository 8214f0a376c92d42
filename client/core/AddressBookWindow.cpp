/*
 * Lists the saved entries in a sortable window and edits them in windows of their own. A list item
 * holds just an entry's id, so drawing, clicking and editing look the record up in the
 * application's store and decode it again through EntryOf. Commands 601 to 612 come in through
 * kCommands; their handlers find the row, entry or edit window from the message and call the
 * functions after the namespace. Opening an edit window copies an entry into its fields, and
 * saving builds a new record from them. Connecting hands the decoded entry to ConnectTo, or to the
 * Connect window when its key is zero. AddAddressBookCommands has to run first, since it registers
 * both the handlers and the step that builds the hidden list window.
 */
#include "client/core/AddressBookWindow.h"

#include <cstddef>
#include <cstring>

#include "client/core/AddressBook.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ClientListRows.h"
#include "client/core/ConnectWindow.h"
#include "client/core/Connections.h"
#include "client/core/RecordLists.h"
#include "client/core/SettingsFile.h"
#include "core/TransportConstants.h"
#include "core/UEncrypt.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "platform/net/UTransport.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UKeyboard.h"
#include "ui/models/UListModel.h"
#include "ui/models/UPasswordBox.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UCheckBoxView.h"
#include "ui/view/classes/UColumnListView.h"
#include "ui/view/classes/UListView.h"
#include "ui/view/classes/UPasswordView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"

namespace R = AddressBookRecord;

namespace {

// Thrown with the source line when a window's layout lacks a view that the code needs.
constexpr u32 kTag = ModuleTag("ADW");
constexpr u32 kLayout = FourCC("adbk");
// Serves twice: it names the layout to load, and it is the value EditOf expects in an edit
// window's marker.
constexpr u32 kEditLayout = FourCC("adbe");
// The command the list sends its messages under; it has to match the row of kCommands that leads
// to ListNotifyCommand.
constexpr u32 kListCommand = 603;
constexpr u32 kRowHeight = 18;
constexpr u16 kZoomMinimum = 100;
constexpr u32 kAddressMax = 256;
// Push-button rows (code 1 on release), the row menu, double-clicks (code 5), the closing line.
constexpr u32 kListFlags = ListFlag::Single | ListFlag::PushButton | ListFlag::RowMenu | ListFlag::ReportDouble |
                           ListFlag::ClosingLine;
constexpr u32 kPaneFlags = kPaneVBar | kPaneHBar;

// Pairs a view's code in the layout with the offset of the pointer that receives it. Only the
// placeholder is bound, because the list itself is created in code.
constexpr SViewBinding kBindings[] = {{FourCC("list"), offsetof(SAddressBookWindow, listHolder)}};

// NewEditWindow goes through this table again after loading and throws if a pointer is still null,
// so the other functions use these views without testing them. A row added here needs a view of
// that code in the layout.
constexpr SViewBinding kEditBindings[] = {
    {FourCC("type"), offsetof(SAddressBookEditWindow, type)},
    {FourCC("naam"), offsetof(SAddressBookEditWindow, name)},
    {FourCC("adrs"), offsetof(SAddressBookEditWindow, address)},
    {FourCC("lgin"), offsetof(SAddressBookEditWindow, login)},
    {FourCC("pasw"), offsetof(SAddressBookEditWindow, password)},
    {FourCC("desc"), offsetof(SAddressBookEditWindow, description)},
    {FourCC("kmnt"), offsetof(SAddressBookEditWindow, comments)},
    {FourCC("kolr"), offsetof(SAddressBookEditWindow, label)},
    {FourCC("shim"), offsetof(SAddressBookEditWindow, inConnectMenu)},
    {FourCC("snws"), offsetof(SAddressBookEditWindow, showNews)},
    {FourCC("scht"), offsetof(SAddressBookEditWindow, showChat)},
    {FourCC("sfil"), offsetof(SAddressBookEditWindow, showFiles)},
    {FourCC("susr"), offsetof(SAddressBookEditWindow, showUsers)},
    {FourCC("skmn"), offsetof(SAddressBookEditWindow, showMonitor)},
    {FourCC("kasu"), offsetof(SAddressBookEditWindow, atStartup)},
    {FourCC("ency"), offsetof(SAddressBookEditWindow, encrypt)},
};

// Control-W hides the window; the close box does the same.
constexpr SKeyShortcut kBookKeys[] = {{203, 'w', kModHotKey}};

// The columns: title, widths and limits, and the order each sorts by.
constexpr SPString kNameTitle = UString::Literal("Name");
constexpr SPString kTypeTitle = UString::Literal("Type");
constexpr SPString kDescriptionTitle = UString::Literal("Description");
constexpr SPString kLastConnectTitle = UString::Literal("Last Connect");
constexpr SPString kConnectsTitle = UString::Literal("Connects");
// Indexes of the rows in ColumnSpecs, which DrawEntryRow also uses to place its cells: a column
// moved in one has to move in the other. kColumns comes last and so is the count, 5.
enum : u32 { kNameColumn, kTypeColumn, kDescriptionColumn, kLastConnectColumn, kConnectsColumn, kColumns };

// The comparison functions are stored as integers, a cast that a constexpr table does not allow,
// so the table is a static local built on the first call. The pointer returned stays good until
// the program ends.
const SColumnSpec* ColumnSpecs() {
    static const SColumnSpec specs[kColumns] = {
        {&kNameTitle, 6, 200, 200, 60, 500, 0, ColumnFlag::InitialSort, reinterpret_cast<uptr>(&CompareEntryNames)},
        {&kTypeTitle, 6, 100, 100, 60, 200, 0, 0, reinterpret_cast<uptr>(&CompareEntryTypes)},
        {&kDescriptionTitle, 6, 250, 250, 100, 1000, 0, 0, reinterpret_cast<uptr>(&CompareEntryDescriptions)},
        {&kLastConnectTitle, 6, 200, 200, 50, 300, 0, 0, reinterpret_cast<uptr>(&CompareEntryLastConnects)},
        {&kConnectsTitle, -6, 80, 80, 50, 300, 0, 0, reinterpret_cast<uptr>(&CompareEntryConnects)},
    };
    return specs;
}

// The position is the stored type number, 0 to 4, so the order here must not change.
constexpr const char* kTypeNames[] = {"Auto", "Server", "Client", "Tracker", "Brevanel"};

constexpr char kPlainTransfersWarning[] =
    "Disabling encryption will NOT improve performance unless your file transfers go at multi-megabyte "
    "speeds.  Also note you need access to do this.";
constexpr char kNoAddress[] = "Enter an address.";
constexpr char kEmailAddress[] =
    "The address that you have entered appears to be an e-mail address.  E-mail addresses cannot be used here, "
    "you must use an IP address only.  For more information, see the documentation or FAQ on the website.";

// The item pointer is the id itself in a pointer's clothing. It points at nothing, and must not be
// dereferenced or freed.
u32 IdOfItem(void* item) { return u32(reinterpret_cast<uptr>(item)); }

SPString Text(const char* text) {
    SPString s;
    UString::FromCString(&s, text, 255);
    return s;
}

void ShowNote(u32 icon, const char* text) {
    const SPString message = Text(text);
    UMessageWindow::ShowMessage(1, icon, nullptr, &message, 0);
}

// The entry of an id, decoded; false when there is no valid one.
bool EntryOf(SClientApp* app, u32 id, SAddressBookEntry* entry) {
    // With no book, the decoder gets a null record of size 0, so its one refusal covers a missing
    // book, an unknown id and a malformed record.
    u32 size = 0;
    const u8* record = app->addressBook ? UIdStore::FindData(app->addressBook, id, &size, nullptr) : nullptr;
    if (!DecodeAddressBookRecord(record, size, entry)) return false;
    entry->id = id;
    return true;
}

// The column list with the application it lists the entries of: its callbacks' context.
struct SAddressBookList {
    // Has to stay the first member: the list is created with this struct's size and handed around
    // as a view, and AppOfList casts that view pointer straight back to this struct.
    SColumnListView columns;
    SClientApp* app;
};
SClientApp* AppOfList(void* view) { return reinterpret_cast<SAddressBookList*>(view)->app; }

// The row of a list message, as its entry id; 0 for none.
u32 IdOfRow(SClientApp* app, u32 row) {
    // Id 0 is the common answer for no list, no row and a row outside the list, so callers have
    // one value to test or pass on.
    if (!app->addressBookList || row == kNoRow) return 0;
    SListModel* list = UListView::ListOf(app->addressBookList);
    return UListModel::IsValidRow(list, row) ? IdOfItem(UListModel::GetItem(list, row)) : 0;
}

// ---- the list

void DrawEntryRow(void* view, void* item, u32, u32 state, SImagePort* port, const SRect* rowRect, const SRect*) {
    const SListRow row = BeginListRow(port, rowRect, state, GetColumnEdges(view), 0);
    SAddressBookEntry e;
    // A row can outlast its record, as between the removal and the rebuild in DeleteEntryCommand;
    // such a row gets no text.
    if (!EntryOf(AppOfList(view), IdOfItem(item), &e)) return;
    // Labels 1 to 15 become colours 184 to 198, so label 3 gives 186. Label 0 and numbers above 15
    // fall back to the ordinary row colour.
    const u32 nameColour = e.label >= 1 && e.label <= 15 ? 183u + e.label : kRowTextColor;
    DrawRowText(row, kNameColumn, e.name.text, e.name.length, CellColor(nameColour));
    // A number outside the table is drawn as type 0: a stored 7 shows "Auto" instead of reading
    // past the last name.
    const char* type = kTypeNames[e.type >= 1 && e.type <= 4 ? e.type : 0];
    DrawRowText(row, kTypeColumn, reinterpret_cast<const u8*>(type), u32(std::strlen(type)), 0);
    DrawRowText(row, kDescriptionColumn, e.description.text, e.description.length, 0);
    u8 time[64];
    const u32 n = UTime::FormatTime(e.lastConnect, time, sizeof time, 0x2820);
    DrawRowText(row, kLastConnectColumn, time, n, 0);
    DrawRowNumber(row, kConnectsColumn, e.connectCount, kCellRight);
}

void AppendCommand(SMenu* menu, u32 command, const char* text, u32 flags, u32 value, u16 key = 0) {
    UMenu::AppendItemText(menu, command, reinterpret_cast<const u8*>(text), u32(std::strlen(text)), flags, value, key);
}

// A null item means the menu was opened away from the rows: "New..." still works, and the commands
// that need an entry are added disabled with value 0. Otherwise the id goes along as the item's
// value, which the handlers of 602, 604 and 605 prefer to the message's row.
void BuildRowMenu(void*, void* item, u32, SMenu* menu, const SInputEvent*) {
    const u32 off = item ? 0 : kMenuItemDisabled;
    const u32 id = item ? IdOfItem(item) : 0;
    AppendCommand(menu, 601, "New...", 0, 0);
    UMenu::AppendSeparator(menu);
    AppendCommand(menu, 602, "Edit", off, id);
    AppendCommand(menu, 604, "Connect...", off, id);
    UMenu::AppendSeparator(menu);
    AppendCommand(menu, 605, "Delete", off, id);
}

void BuildWindowMenu(void*, SMenu* menu) { AppendCommand(menu, 601, "New...", 0, 0, 'N'); }

// A click on a column's title sorts by it.
void HeaderChanged(void* view, SViewMessage* message) {
    if (message->code == 1) RebuildAddressBookList(AppOfList(view));
}

// The refcon has to pass as a window record of this size before its fields are used; one that does
// not is ignored.
void ZoomBook(void* refcon, const SInputEvent*) {
    auto* w = static_cast<SAddressBookWindow*>(refcon);
    if (UView::IsWindowRecord(w, sizeof(SAddressBookWindow)))
        UView::FitWindowToScroller(&w->window, w->list, kZoomMinimum, kZoomMinimum);
}

// ---- the edit window

SMenu* MenuOf(SView* popup) { return reinterpret_cast<SPopupMenuButtonView*>(popup)->menu; }

// The items' values are the type numbers, so the result does not depend on where an item stands in
// the menu.
u8 ChosenType(SAddressBookEditWindow* w) { return u8(UMenu::GetSelectedValue(MenuOf(w->type))); }

// Selects by value and not by position, the counterpart of ChosenType. The menu is changed behind
// the view's back, so the popup is invalidated here to show the new choice.
void Choose(SView* popup, u32 value) {
    SMenu* menu = MenuOf(popup);
    const u32 index = UMenu::FindItemByValue(menu, value);
    UMenu::SetSelection(menu, index);
    UView::InvalidateRect(popup, &popup->bounds);
}

void SetChecked(SView* box, bool checked) { UView::SetCheckBoxState(box, checked ? 1 : 0); }
// State 1 alone counts as checked; whatever else the box reports is saved as off.
bool IsChecked(SView* box) { return UView::GetCheckBoxState(box) == 1; }

void ShowText(SView* field, const SEntryText& text) { SetField(field, text.text, text.length); }

// A field's text, in place.
SEntryText TextOf(SView* field) {
    // The pointer leads into the field's own text, so it has to be used before that text changes
    // or the window goes. SaveAddressBookEditWindow relies on this and encodes the entry before it
    // disposes of the window.
    SEntryText t = {nullptr, 0};
    t.text = FieldText(field, &t.length);
    return t;
}

// The context is a bare number until proved to be a window. The order of the tests matters: the
// marker may be read only after IsWindowRecord has accepted the pointer. Anything else, a null
// message included, gives null, and the handlers then do nothing.
SAddressBookEditWindow* EditOf(const SViewMessage* m) {
    auto* w = reinterpret_cast<SAddressBookEditWindow*>(m ? m->context : 0);
    return UView::IsWindowRecord(w, sizeof(SAddressBookEditWindow)) && w->marker == kEditLayout ? w : nullptr;
}

// The key is wiped first, while the record that holds it still exists; after DisposeWindow it
// could no longer be reached.
void DisposeEdit(SAddressBookEditWindow* w) {
    UMemory::Wipe(w->keptKey, sizeof w->keptKey);
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

// The password box holds the kept key (unset) or, for the empty password's key, nothing.
void ShowKey(SAddressBookEditWindow* w, const u8* key) {
    SPasswordBox* box = UPasswordView::BoxOf(w->password);
    UPasswordBox::Clear(box);
    // Cleared before the null test, so that a null key leaves neither typed text in the box nor
    // the previous key in the window.
    std::memset(w->keptKey, 0, sizeof w->keptKey);
    if (!key) return;
    std::memcpy(w->keptKey, key, sizeof w->keptKey);
    // The mark decides what a later save stores: while the box is unset the save copies keptKey,
    // otherwise it derives a new key from the box's text.
    if (std::memcmp(key, TransportConstants::kEmptyPassphraseKey, 32) != 0) UPasswordBox::MarkUnset(box);
}

SAddressBookEditWindow* NewEditWindow(SClientApp* app, const SPString* title) {
    SWindow* window = UView::NewWindowFromResource(sizeof(SAddressBookEditWindow), kEditLayout, kEditBindings,
                                                   sizeof kEditBindings / sizeof kEditBindings[0], 0, title);
    // Owns the window until Dismiss, so the throw below for an unbound view does not leave a
    // half-made window behind.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SAddressBookEditWindow*>(window);
    for (const SViewBinding& b : kEditBindings)
        if (!*reinterpret_cast<SView**>(reinterpret_cast<u8*>(w) + b.offset)) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    w->app = app;
    w->marker = kEditLayout;
    dispose.Dismiss();
    return w;
}

// The address without blanks at either end, at most 256 bytes.
SEntryText TrimmedAddress(SView* field) {
    SEntryText t = TextOf(field);
    // Moves the local pointer and length inwards; the field goes on showing what was typed.
    UText::Trim(&t.text, &t.length);
    if (t.length > kAddressMax) t.length = CutTextLength(t.text, t.length, kAddressMax);
    return t;
}

// ---- commands

void NewEntryCommand(SClientApp* app, const SViewMessage*) { OpenAddressBookEditWindow(app, 0); }

void EditEntryCommand(SClientApp* app, const SViewMessage* m) {
    const u32 id = m->itemValue ? m->itemValue : IdOfRow(app, m->word5);
    SAddressBookEntry e;
    // This test has to come first: OpenAddressBookEditWindow takes an id it cannot decode for a
    // new entry, so without it Edit on a vanished entry would open a blank window instead of
    // beeping.
    if (!EntryOf(app, id, &e)) {
        USound::Beep();
        return;
    }
    OpenAddressBookEditWindow(app, id);
}

void ListNotifyCommand(SClientApp* app, const SViewMessage* m) {
    // Messages from other senders are dropped, since the row they carry would be looked up in the
    // wrong list.
    if (!app->addressBookList || m->sender != uptr(app->addressBookList)) return;
    // The option picks which of the two click codes connects, and the other is ignored. Were both
    // accepted, a double-click could connect the same entry more than once.
    const bool doubleClick = IsAppOptionOn(app, AppOption::ListsNeedDoubleClick);
    switch (m->code) {
    case kMessageFindChanged: RebuildAddressBookList(app); return;
    case ListCode::Clicked:
        if (doubleClick) return;
        break;
    case ListCode::DoubleClicked:
        if (!doubleClick) return;
        break;
    // These two connect whichever way the option is set.
    case ListCode::MenuCommand:
    case ListCode::Return: break;
    default: return;
    }
    SListModel* list = UListView::ListOf(app->addressBookList);
    u32 row = m->word5;
    // Return acts on the selection and not on the message's row. A result that is not a valid row
    // becomes id 0 in IdOfRow, and nothing connects.
    if (m->code == ListCode::Return) row = UListModel::GetFirstSelectedRow(list);
    if (const u32 id = IdOfRow(app, row)) ConnectAddressBookEntry(app, id);
}

// Unlike a click in the list, this connects nothing by itself: it fills the Connect window and
// leaves the rest to the user. An id of 0 needs no test, because the function called beeps for it.
void ConnectEntryCommand(SClientApp* app, const SViewMessage* m) {
    OpenConnectWindowForEntry(app, m->itemValue ? m->itemValue : IdOfRow(app, m->word5));
}

void DeleteEntryCommand(SClientApp* app, const SViewMessage* m) {
    const u32 id = m->itemValue ? m->itemValue : IdOfRow(app, m->word5);
    // Remove's result is the test for a valid id. When it fails, the list is not rebuilt and the
    // settings are not marked as changed.
    if (!app->addressBook || !UIdStore::Remove(app->addressBook, id, nullptr)) return;
    RebuildAddressBookList(app);
    MarkSettingsChanged(app);
}

// The edit window comes from the message and not from the application: each New or Edit opens
// another window, so several can be up at once.
void SaveEditCommand(SClientApp*, const SViewMessage* m) {
    if (SAddressBookEditWindow* w = EditOf(m)) SaveAddressBookEditWindow(w);
}

void CancelEditCommand(SClientApp*, const SViewMessage* m) {
    if (SAddressBookEditWindow* w = EditOf(m)) DisposeEdit(w);
}

void EncryptBoxCommand(SClientApp*, const SViewMessage* m) {
    if (SAddressBookEditWindow* w = EditOf(m)) WarnAboutPlainTransfers(w);
}

void ShowBookCommand(SClientApp* app, const SViewMessage*) { ShowAddressBookWindow(app); }

// The item's value is a connection's id here, not an entry's.
void AddServerCommand(SClientApp* app, const SViewMessage* m) { AddServerToAddressBook(app, m->itemValue); }

void TypeChangedCommand(SClientApp*, const SViewMessage* m) {
    if (SAddressBookEditWindow* w = EditOf(m)) UpdateAddressBookEditBoxes(w);
}

// A Connections menu item: the find field goes first, so the row found is the whole book's.
void ConnectMenuEntryCommand(SClientApp* app, const SViewMessage* m) {
    if (app->addressBookList && UView::HideListFindField(app->addressBookList)) RebuildAddressBookList(app);
    ConnectAddressBookEntry(app, m->itemValue);
}

void MakeBookWindow(SClientApp* app) { CreateAddressBookWindow(app); }

// The menu builders and kListCommand repeat some of these numbers as plain values, so a
// renumbering has to be made in both places.
constexpr SCommandEntry kCommands[] = {
    {601, &NewEntryCommand},       {602, &EditEntryCommand},  {603, &ListNotifyCommand},
    {604, &ConnectEntryCommand},   {605, &DeleteEntryCommand}, {606, &SaveEditCommand},
    {607, &CancelEditCommand},     {608, &EncryptBoxCommand}, {609, &ShowBookCommand},
    {610, &AddServerCommand},      {611, &TypeChangedCommand}, {612, &ConnectMenuEntryCommand},
};

// The address book window is the first of the windows made hidden at construction.
constexpr SStartupStep kSteps[] = {{ConstructionStep(7) + 1, &MakeBookWindow}};

}  // namespace

SAddressBookWindow* CreateAddressBookWindow(SClientApp* app) {
    SWindow* window = UView::NewWindowFromResource(sizeof(SAddressBookWindow), kLayout, kBindings,
                                                   sizeof kBindings / sizeof kBindings[0], 0, nullptr);
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SAddressBookWindow*>(window);
    w->app = app;
    SView* holder = w->listHolder;
    if (!holder) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // The list goes into the placeholder's parent with the placeholder's rectangle and anchors, so
    // the layout still decides where it sits and how it follows a resize. The size passed is that
    // of SAddressBookList, which leaves room for the application pointer behind the view.
    w->list = UView::NewColumnListView(sizeof(SAddressBookList), holder->parent, &holder->bounds,
                                       kViewOptVisible | holder->anchors, kListCommand, kPaneFlags, kListFlags,
                                       ColumnSpecs(), kColumns);
    // Set before the callbacks are installed, because drawing a row and sorting by a title both
    // reach the application through it.
    reinterpret_cast<SAddressBookList*>(w->list)->app = app;
    SListModel* list = UListView::ListOf(w->list);
    UListModel::SetRowHeight(list, kRowHeight);
    // One scroll step is thus one whole row, 18 units.
    UScrollPane::SetLineStep(UScrollerView::PaneOf(w->list), u16(kRowHeight));
    UListModel::SetDrawRowCallback(list, &DrawEntryRow, w->list);
    UListModel::SetRowMenuCallback(list, &BuildRowMenu, w->list);
    UColumnHeader::SetNotifyCallback(UColumnListView::HeaderOf(w->list), &HeaderChanged, w->list);
    UView::ShowListFindField(w->list);
    UView::SetVisible(holder, false);
    UContainerView::SetFocusChild(reinterpret_cast<SContainerView*>(window->root), w->list);
    window->keyShortcuts = kBookKeys;
    window->shortcutCount = u8(sizeof kBookKeys / sizeof kBookKeys[0]);
    UWindow::SetBuildMenuHandler(window->platformWindow, &BuildWindowMenu);
    UWindow::SetZoomBoxHandler(window->platformWindow, &ZoomBook);
    dispose.Dismiss();
    // Both pointers are stored before the rebuild, which is given nothing but the application. The
    // guard is already dismissed, so if the rebuild throws they still point to a window that
    // exists.
    app->addressBookWindow = window;
    app->addressBookList = w->list;
    RebuildAddressBookList(app);
    return w;
}

// Accepts a null application, and checks the stored pointer before casting it, so callers need to
// test only the result.
SAddressBookWindow* AddressBookWindowOf(SClientApp* app) {
    SWindow* w = app ? app->addressBookWindow : nullptr;
    return UView::IsWindowRecord(w, sizeof(SAddressBookWindow)) ? reinterpret_cast<SAddressBookWindow*>(w) : nullptr;
}

void ShowAddressBookWindow(SClientApp* app) {
    SAddressBookWindow* w = AddressBookWindowOf(app);
    // The start-up step normally has the window ready; this makes one if there is none.
    if (!w) w = CreateAddressBookWindow(app);
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
}

// Id 0 and an id that no longer decodes both give a window for a new entry. The window is filled
// while hidden and shown as the last step. Nothing is stored until SaveAddressBookEditWindow runs.
SAddressBookEditWindow* OpenAddressBookEditWindow(SClientApp* app, u32 id) {
    SAddressBookEntry e;
    const bool editing = id && EntryOf(app, id, &e);
    SPString title = Text(editing ? "Edit: " : "New Address Book Item");
    // The title holds 255 bytes at most, so after the 6 of "Edit: " there is room for 249 bytes of
    // the name.
    if (editing) UString::AppendBytes(&title, e.name.text, CutTextLength(e.name.text, e.name.length, 255 - title.len));
    SAddressBookEditWindow* w = NewEditWindow(app, &title);
    SWindow* window = &w->window;
    // Uses DisposeEdit and not DisposeWindow, because from here on the window may hold a key that
    // has to be wiped if a step throws.
    UMemory::Guard dispose([&] { DisposeEdit(w); });
    UThemeDraw::FillLabelColorMenu(MenuOf(w->label), editing ? e.label : 0, 0);
    UView::InvalidateRect(w->label, &w->label->bounds);
    if (editing) {
        w->id = id;
        Choose(w->type, e.type);
        ShowText(w->name, e.name);
        ShowText(w->address, e.address);
        // Cut to the same limit as on saving, so the field does not show more of a login than
        // would be stored.
        ShowText(w->login, {e.login.text, CutTextLength(e.login.text, e.login.length, kLoginMax)});
        ShowText(w->description, e.description);
        ShowText(w->comments, e.comment);
        ShowKey(w, e.key);
        SetChecked(w->atStartup, e.flags & AddressFlag::ConnectAtStartup);
        SetChecked(w->inConnectMenu, e.flags & AddressFlag::InConnectMenu);
        SetChecked(w->showNews, e.flags & AddressFlag::ShowNews);
        SetChecked(w->showChat, e.flags & AddressFlag::ShowChat);
        SetChecked(w->showFiles, e.flags & AddressFlag::ShowFiles);
        SetChecked(w->showUsers, e.flags & AddressFlag::ShowUserList);
        SetChecked(w->showMonitor, e.flags & AddressFlag::ShowConnectionMonitor);
        // The flag records the exception, plain transfers, while the box offers encryption. It is
        // turned round here and turned back on saving.
        SetChecked(w->encrypt, !(e.flags & AddressFlag::PlainTransfers));
    } else {
        Choose(w->type, AddressType::AutoDetect);
        ShowKey(w, TransportConstants::kEmptyPassphraseKey);
    }
    // Has to follow the choice of type, which it reads back from the menu.
    UpdateAddressBookEditBoxes(w);
    UView::SetFocus(w->name);
    dispose.Dismiss();
    UWindow::ShowHide(window->platformWindow, kWindowShowRaised);
    return w;
}

// Changes only which boxes can be used; their check marks are not touched here. It has to be
// called again whenever the type is set by code, as AddServerToAddressBook does.
void UpdateAddressBookEditBoxes(SAddressBookEditWindow* w) {
    const u8 type = ChosenType(w);
    const bool server = type == AddressType::AutoDetect || type == AddressType::Server;
    for (SView* box : {w->showNews, w->showChat, w->showFiles, w->showUsers, w->showMonitor}) UView::SetEnabled(box, server);
    UView::SetEnabled(w->encrypt, type != AddressType::Tracker);
}

void WarnAboutPlainTransfers(SAddressBookEditWindow* w) {
    if (IsChecked(w->encrypt)) return;
    const SEntryText a = TrimmedAddress(w->address);
    const u8* address = a.text;
    // The text has no terminator, so the length is tested before each comparison. The dot belongs
    // to the prefix: an address starting "10." passes, one starting "100." differs at the third
    // byte and gets the warning.
    const u32 n = a.length;
    // A LAN's own addresses need no warning: no one else sees those transfers.
    const bool lan = (n >= 8 && std::memcmp(address, "192.168.", 8) == 0) || (n >= 3 && std::memcmp(address, "10.", 3) == 0);
    if (!lan) ShowNote(3, kPlainTransfersWarning);
}

// The address is checked before anything is changed, so a refusal leaves the window and its key as
// they were. The entry is then put together from pointers into the fields and into local buffers,
// which is why it has to be encoded before DisposeEdit.
bool SaveAddressBookEditWindow(SAddressBookEditWindow* w) {
    SClientApp* app = w->app;
    const SEntryText trimmed = TrimmedAddress(w->address);
    const u8* address = trimmed.text;
    const u32 addressLength = trimmed.length;
    // The blanks are already gone, so an address of three spaces is refused as empty too.
    if (addressLength == 0) {
        ShowNote(1, kNoAddress);
        return false;
    }
    if (std::memchr(address, '@', addressLength)) {
        ShowNote(1, kEmailAddress);
        return false;
    }
    // The entry's login points into this buffer, so it is declared at function level to last until
    // the record is encoded.
    u8 lowered[kLoginMax + 1];
    SAddressBookEntry e = {};
    e.name = TextOf(w->name);
    // An entry without a name is listed under its address.
    if (e.name.length == 0) e.name = {address, addressLength};
    const SEntryText login = TextOf(w->login);
    e.login = {lowered, UText::ToLower(login.text, CutTextLength(login.text, login.length, kLoginMax), lowered,
                                       sizeof lowered)};
    e.description = TextOf(w->description);
    e.comment = TextOf(w->comments);
    e.address = {address, addressLength};
    e.type = ChosenType(w);
    e.label = u8(UMenu::GetSelectedValue(MenuOf(w->label)));

    u8 key[32];
    // If a step up to the encoding throws, neither copy of the key stays in memory.
    UMemory::Guard wipe([&] {
        UMemory::Wipe(key, sizeof key);
        UMemory::Wipe(w->keptKey, sizeof w->keptKey);
    });
    SPasswordBox* box = UPasswordView::BoxOf(w->password);
    // An unset box means the password was left alone, so the key goes back as it came. Otherwise a
    // key is derived from the box, and the typed text and the derived copy are wiped as soon as
    // the key is taken.
    if (UPasswordBox::IsUnset(box)) {
        std::memcpy(key, w->keptKey, sizeof key);
    } else {
        u8 password[64];
        const u32 n = UPasswordBox::CopyValue(box, password, sizeof password);
        SPassphraseKey derived;
        UEncrypt::MakePassphraseKey(password, n, &derived);
        std::memcpy(key, derived.words, sizeof key);
        UMemory::Wipe(password, sizeof password);
        UMemory::Wipe(&derived, sizeof derived);
    }
    e.key = key;

    // Built up from zero and not from the old record, so a flag survives a save only if it is set
    // here. A new flag needs a line both here and in OpenAddressBookEditWindow.
    u32 flags = 0;
    if (IsChecked(w->atStartup)) flags |= AddressFlag::ConnectAtStartup;
    if (!IsChecked(w->encrypt)) flags |= AddressFlag::PlainTransfers;
    if (IsChecked(w->inConnectMenu)) flags |= AddressFlag::InConnectMenu;
    // What opens after a login applies to servers alone.
    if (e.type == AddressType::Server) {
        if (IsChecked(w->showNews)) flags |= AddressFlag::ShowNews;
        if (IsChecked(w->showChat)) flags |= AddressFlag::ShowChat;
        if (IsChecked(w->showFiles)) flags |= AddressFlag::ShowFiles;
        if (IsChecked(w->showUsers)) flags |= AddressFlag::ShowUserList;
        if (IsChecked(w->showMonitor)) flags |= AddressFlag::ShowConnectionMonitor;
    }
    e.flags = flags;
    SAddressBookEntry old;
    // The history is read from the store now, not from when the window opened: if the count has
    // gone from 4 to 5 since then, 5 is kept. For a new entry, or one deleted in the meantime,
    // both values stay 0.
    if (w->id && EntryOf(app, w->id, &old)) {
        e.lastConnect = old.lastConnect;
        e.connectCount = old.connectCount;
    }
    EncodeAddressBookRecord(app, w->id, &e);
    // Dismissed before the window goes, because the guard would otherwise run at the return and
    // write to keptKey in a disposed window. The local key is wiped by hand instead, and
    // DisposeEdit wipes the other.
    wipe.Dismiss();
    UMemory::Wipe(key, sizeof key);
    DisposeEdit(w);
    MarkSettingsChanged(app);
    // An error in writing the settings is caught here: the entry is in the book and the window is
    // closed by now, so the save still returns true.
    UError::RunCaught([&] { SaveSettings(app); });
    return true;
}

bool ConnectAddressBookEntry(SClientApp* app, u32 id) {
    SAddressBookEntry e;
    if (!EntryOf(app, id, &e)) return false;
    // A key that could not be opened here asks for the password instead of failing the login.
    if (UEncrypt::IsZeroKey(reinterpret_cast<const SPassphraseKey*>(e.key))) {
        OpenConnectWindowForEntry(app, id);
        return true;
    }
    // Errors from ConnectTo end here, so the true below means that the entry was found, not that
    // the connection came up. ConnectStartupEntries depends on this to carry on after a failure.
    UError::RunCaught([&] {
        ConnectTo(app, e.name.text, e.name.length, e.address.text, e.address.length, e.type, e.login.text,
                  CutTextLength(e.login.text, e.login.length, kLoginMax), e.key, id, e.flags);
    });
    return true;
}

void OpenConnectWindowForEntry(SClientApp* app, u32 id) {
    SAddressBookEntry e;
    // Tested before the open Connect window is closed, so a bad id costs the user nothing already
    // typed there.
    if (!EntryOf(app, id, &e)) {
        USound::Beep();
        return;
    }
    // A window of another entry (or typed by hand) goes; this one opens anew.
    if (app->connectWindow) CloseConnectWindow(app);
    OpenConnectWindow(app);
    auto* c = reinterpret_cast<SConnectWindow*>(app->connectWindow);
    // The window is fetched back from the application, so it is checked before its fields are
    // filled.
    if (!UView::IsWindowRecord(c, sizeof(SConnectWindow))) return;
    Choose(c->type, e.type);
    ShowText(c->name, e.name);
    ShowText(c->address, e.address);
    ShowText(c->login, {e.login.text, CutTextLength(e.login.text, e.login.length, kLoginMax)});
    SPasswordBox* box = UPasswordView::BoxOf(c->password);
    UPasswordBox::Clear(box);
    // A zero key is one that is not known, and it is not copied into the window. A known key is
    // copied, but the box is marked unset only if there is a login as well; without one it stays
    // simply cleared.
    const bool known = !UEncrypt::IsZeroKey(reinterpret_cast<const SPassphraseKey*>(e.key));
    if (known) std::memcpy(c->storedKey, e.key, sizeof c->storedKey);
    if (known && e.login.length) UPasswordBox::MarkUnset(box);
    c->addressBookId = id;
    c->addressBookFlags = e.flags;
    // The password gets the focus when it is the one thing lacking: address and login are there
    // and the key is not known. Otherwise FocusConnectWindowField chooses.
    if (!known && e.address.length && e.login.length) UView::SetFocus(c->password);
    else FocusConnectWindowField(c);
}

// Stores nothing itself: it opens the window of a new entry and fills it from the connection, and
// the entry comes into being when the user saves.
void AddServerToAddressBook(SClientApp* app, u32 connectionId) {
    SConnRecord* record = FindConnection(app, connectionId, ConnectionKind::Server);
    if (!record) {
        USound::Beep();
        return;
    }
    auto* server = reinterpret_cast<SServerConn*>(record);
    SAddressBookEditWindow* w = OpenAddressBookEditWindow(app, 0);
    Choose(w->type, AddressType::Server);
    SetField(w->name, server->serverName.text, server->serverName.len);
    SetField(w->comments, server->serverDescription.text, server->serverDescription.len);
    const SPString& preferred = server->serverThirdText.len ? server->serverThirdText : record->address;
    u32 n = preferred.len;
    // This ending is dropped and other ports stay: "host:10700" has 10 bytes and is cut to the 4
    // of "host". The length test keeps a shorter text from being read before its start.
    if (n >= 6 && std::memcmp(preferred.text + n - 6, ":10700", 6) == 0) n -= 6;
    SetField(w->address, preferred.text, n);
    u8 login[256];
    // Zeroed because without a transport nothing fills it, and ShowKey reads all 32 bytes. The
    // login needs no such care, as its length is then 0.
    u8 key[32] = {};
    u32 loginLength = record->transport ? UTransport::GetIdentity(record->transport, login, sizeof login, key) : 0;
    // A guest login is entered as no login, so the field stays empty.
    if (loginLength == 5 && UText::Equal(login, 5, reinterpret_cast<const u8*>("guest"), 5, true)) loginLength = 0;
    SetField(w->login, login, CutTextLength(login, loginLength, kLoginMax));
    ShowKey(w, key);
    // ShowKey has made its own copy in the window, so this one is no longer needed.
    UMemory::Wipe(key, sizeof key);
    // Needed a second time: the boxes were set for AutoDetect when the window opened, and the type
    // has been changed to Server since.
    UpdateAddressBookEditBoxes(w);
}

void ConnectStartupEntries(SClientApp* app) {
    // Shift held at start-up: nothing connects. A modifier that cannot be read counts as none.
    u32 held = 0;
    UError::RunCaught([&] { held = UWindow::GetModifierKeys(); }, UError::kSwallowErrors);
    if (held & kModShift) return;
    u32 count = 0;
    // The ids are gathered into a list of their own before anything connects, so the loop does not
    // walk the store while connections start. Each entry is decoded in its turn, and an id that no
    // longer decodes is passed over.
    UMemory::Owned<u32> ids(ListAddressBookIds(app->addressBook, nullptr, 0, &CompareEntryNames, &count));
    for (u32 i = 0; i < count; ++i) {
        SAddressBookEntry e;
        // One entry that cannot connect is reported; the others still go.
        if (EntryOf(app, ids.get()[i], &e) && (e.flags & AddressFlag::ConnectAtStartup))
            ConnectAddressBookEntry(app, ids.get()[i]);
    }
}

// Both tables are constants that last as long as the program, so they can be registered without
// being copied.
void AddAddressBookCommands() {
    AppTables::Add(kCommands);
    AppTables::Add(kSteps);
}
