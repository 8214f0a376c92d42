/*
 * Fetches a server's settings, shows them in a paged window and sends the edited values back. A
 * request goes out first and the window is built when the reply arrives: its record is read into
 * the fields and two lists, and the window is then linked to the connection through
 * serverSettingsWindow. That link tells the handlers whether a window is open, and commands from
 * an unlinked window close it. List edits change the list models at once, but nothing reaches the
 * server until Save gathers fields and lists into a new record. The window then waits: a
 * confirmation closes it, a refusal gives the Save button back.
 */
#include "client/admin/ServerSettingsWindow.h"

#include <cstddef>

#include "client/admin/AdminFields.h"
#include "client/admin/AdminServers.h"
#include "client/admin/ServerSettingsRecord.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ClientListRows.h"
#include "client/core/Connections.h"
#include "client/core/RecordLists.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "platform/UWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UCheckBoxView.h"
#include "ui/view/classes/UColumnListView.h"
#include "ui/view/classes/UImageView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kLayout = FourCC("svrs");
// Command numbers of the window. kAddressRow serves both the address list itself and the Edit item
// of its row menu, so both end in the same case of SettingsCommand.
constexpr u32 kPage = 410, kSave = 411, kCancel = 412, kAddTracker = 413, kTrackerRow = 414, kAddAddress = 418,
              kAddressRow = 419, kDeleteRow = 423, kMoveTop = 424, kMoveUp = 425, kMoveDown = 426, kMoveBottom = 427;
constexpr u32 kGetSettings = 170, kSetSettings = 172;
constexpr u32 kTrackerOptions = 0x108, kTrackerPaneFlags = 2, kTrackerListFlags = 0x205;
constexpr u32 kAddressOptions = 0x10c, kAddressPaneFlags = 3, kAddressListFlags = 0x215;
constexpr u32 kRowHeight = 18;
constexpr u32 kDisabled = 0x040000;
constexpr SFontDesc kGreetingFont = 5, kRowFont = 0;
constexpr SPString kSaveTitle = UString::Literal("Save"), kSavingTitle = UString::Literal("Saving");

#define BIND(id, field) {FourCC(id), offsetof(SServerSettingsWindow, field)}
// Pairs a view's four-character id in the layout with the window member that receives it. The
// index in history[] is also the bit number in the history mask, so "hdtf" at history[4] stands
// for 0x10; reordering these would change the meaning of saved masks.
constexpr SViewBinding kBindings[] = {
    BIND("pmnu", pagePopup),    BIND("save", saveButton),       BIND("pag0", pages[0]),  BIND("pag1", pages[1]),
    BIND("pag2", pages[2]),     BIND("pag3", pages[3]),         BIND("pag4", pages[4]),  BIND("pag5", pages[5]),
    BIND("svrn", serverName),   BIND("svrd", description),      BIND("adrs", address),   BIND("svri", icon),
    BIND("eslm", speedLimitOn), BIND("slmt", speedLimit),       BIND("port", port),      BIND("aprt", alternatePort),
    BIND("fprt", transferPort), BIND("egrt", greetingOn),       BIND("gret", greeting),  BIND("adal", allowDenyHolder),
    BIND("hlgn", history[0]),   BIND("hdis", history[1]),       BIND("hdlf", history[2]), BIND("hulf", history[3]),
    BIND("hdtf", history[4]),   BIND("hgfl", history[5]),       BIND("hmsf", history[6]), BIND("hmac", history[7]),
    BIND("hmsa", history[8]),   BIND("hsvs", history[9]),       BIND("hmsc", history[10]), BIND("hsiz", historySize),
    BIND("trkl", trackerHolder), BIND("rjtr", registerOn),
};
#undef BIND

constexpr SPString kColumnTitles[] = {UString::Literal("Name"), UString::Literal("A/D"), UString::Literal("Address"),
                                      UString::Literal("Expiry")};
// For a column whose width cannot change: the A/D column gives 55 as its minimum and maximum too.
// The address columns are unsortable because the order of the rows is the user's own and belongs
// to the settings.
constexpr u32 kFixed = ColumnFlag::Unsortable | ColumnFlag::Fixed;
// DrawAddressRow draws its cells by column index, so a change of order here needs the same change
// there.
const SColumnSpec kAddressColumns[] = {
    {&kColumnTitles[0], 6, 155, 155, 70, 800, 0, ColumnFlag::Unsortable, 0},
    {&kColumnTitles[1], 6, 55, 55, 55, 55, 0, kFixed, 0},
    {&kColumnTitles[2], 6, 170, 170, 90, 800, 0, ColumnFlag::Unsortable, 0},
    {&kColumnTitles[3], 6, 250, 250, 70, 300, 0, ColumnFlag::Unsortable, 0},
};

// The connection stores a plain SWindow pointer. The cast back relies on the window being the
// first member of SServerSettingsWindow; null stays null.
SServerSettingsWindow* SettingsOf(SServerConn* server) {
    return reinterpret_cast<SServerSettingsWindow*>(server->serverSettingsWindow);
}
SListModel* TrackerModel(SServerSettingsWindow* w) { return UListView::ListOf(w->trackerList); }
SListModel* AddressModel(SServerSettingsWindow* w) { return UListView::ListOf(w->allowDenyList); }
bool Checked(SView* box) { return UView::GetCheckBoxState(box) == 1; }
void Check(SView* box, bool on) { UView::SetCheckBoxState(box, on ? 1 : 0); }

// ---- rows

void DrawTrackerRow(void*, void* item, u32, u32 state, SImagePort* port, const SRect* rect, const SRect*) {
    const SListRow row = BeginListRow(port, rect, state, nullptr, kRowFont);
    if (const auto* t = static_cast<const STrackerEntryItem*>(item))
        DrawRowText(row, 0, t->displayName.text, t->displayName.len, CellInset(10));
}

// The context is the column list view, not the settings window, because the column edges are read
// from it at each draw.
void DrawAddressRow(void* view, void* item, u32, u32 state, SImagePort* port, const SRect* rect, const SRect*) {
    const SListRow row = BeginListRow(port, rect, state, GetColumnEdges(view), kRowFont);
    const auto* e = static_cast<const SAllowDenyItem*>(item);
    if (!e) return;
    // The sizes count the closing zero byte, hence the - 1 when drawing: "Allow" takes 6 bytes and
    // 5 are drawn.
    static const u8 kAllow[] = "Allow", kDeny[] = "Deny";
    DrawRowText(row, 0, e->name.text, e->name.len, 0);
    if (e->allow & 1) DrawRowText(row, 1, kAllow, sizeof kAllow - 1, 0);
    else DrawRowText(row, 1, kDeny, sizeof kDeny - 1, 0);
    DrawRowText(row, 2, e->address.text, e->address.len, 0);
    DrawRowText(row, 3, e->expiryText.text, e->expiryText.len, 0);
}

void BuildAddressMenu(void*, void* item, u32, SMenu* menu, const SInputEvent*) {
    static const SPString kNew = UString::Literal("New..."), kEdit = UString::Literal("Edit"),
                          kTop = UString::Literal("Move To Top"), kUp = UString::Literal("Move Up"),
                          kDown = UString::Literal("Move Down"), kBottom = UString::Literal("Move To Bottom"),
                          kDelete = UString::Literal("Delete");
    // Without an item under the menu just New... stays enabled, since the other commands act on a
    // row.
    const u32 onRow = item ? 0 : kDisabled;
    UMenu::AppendItem(menu, kAddAddress, &kNew, 0, 0, 0);
    UMenu::AppendItem(menu, kAddressRow, &kEdit, onRow, 0, 0);
    UMenu::InsertSeparator(menu, UMenu::GetItemCount(menu));
    UMenu::AppendItem(menu, kMoveTop, &kTop, onRow, 0, 0);
    UMenu::AppendItem(menu, kMoveUp, &kUp, onRow, 0, 0);
    UMenu::AppendItem(menu, kMoveDown, &kDown, onRow, 0, 0);
    UMenu::AppendItem(menu, kMoveBottom, &kBottom, onRow, 0, 0);
    UMenu::InsertSeparator(menu, UMenu::GetItemCount(menu));
    UMenu::AppendItem(menu, kDeleteRow, &kDelete, onRow, 0, 0);
}

// Moves one row, clamped to the list. With 4 rows, Move Down on row 2 gives 3, while on row 3 it
// gives 3 again and the list is left alone.
void MoveAddressRow(SServerSettingsWindow* w, u32 command, u32 row) {
    SListModel* list = AddressModel(w);
    const u32 rows = UListModel::GetRowCount(list);
    // Also turns away an empty list, so rows - 1 below cannot wrap around.
    if (row >= rows) return;
    u32 to = row;
    switch (command) {
    case kMoveTop: to = 0; break;
    case kMoveUp: to = row ? row - 1 : 0; break;
    case kMoveDown: to = row + 1 < rows ? row + 1 : row; break;
    case kMoveBottom: to = rows - 1; break;
    default: return;
    }
    if (to != row) UListModel::MoveRows(list, to, row, 1);
}

// ---- the record and the fields

void SetTexts(SServerSettingsWindow* w, const SServerSettings& s) {
    Check(w->registerOn, s.flags & kSettingsRegisterWithTrackers);
    Check(w->greetingOn, s.flags & kSettingsGreetingEnabled);
    SetFieldNumber(w->port, s.port);
    // Zero means no such port, and the extra argument lets the field stay empty instead of showing
    // 0. The speed limit below passes it just while its box is unchecked.
    SetFieldNumber(w->alternatePort, s.alternatePort, true);
    SetFieldNumber(w->transferPort, s.transferPort, true);
    SetFieldText(w->serverName, s.name);
    SetFieldText(w->description, s.description);
    SetFieldText(w->address, s.address);
    Check(w->speedLimitOn, s.speedLimitOn);
    SetFieldNumber(w->speedLimit, s.speedLimitKB, !s.speedLimitOn);
    // Box b shows bit b: a mask of 0x401 checks boxes 0 and 10. GetTexts builds the mask back the
    // same way.
    for (u32 b = 0; b < kHistoryEventCount; ++b) Check(w->history[b], s.historyMask & (1u << b));
    SetFieldNumber(w->historySize, s.historySizeKB);
    SetFieldText(w->greeting, s.greeting, s.greetingLength);
}

// Collects the fields for one immediate write. The lists are not touched here, as
// InitServerSettings has already pointed the record at the live models.
void GetTexts(SServerSettingsWindow* w, SServerSettings* s) {
    s->flags = (Checked(w->registerOn) ? kSettingsRegisterWithTrackers : 0) | (Checked(w->greetingOn) ? kSettingsGreetingEnabled : 0);
    s->port = GetFieldNumber(w->port);
    s->alternatePort = GetFieldNumber(w->alternatePort);
    s->transferPort = GetFieldNumber(w->transferPort);
    auto copy = [](SView* field, SPString* out) {
        const STextField t = GetFieldText(field);
        // AppendBytes adds to what is there, so the length is reset first; the text is cut to at
        // most 255 bytes.
        out->len = 0;
        UString::AppendBytes(out, t.text, CutTextLength(t.text, t.length, 255));
    };
    copy(w->serverName, &s->name);
    copy(w->description, &s->description);
    copy(w->address, &s->address);
    s->speedLimitOn = Checked(w->speedLimitOn);
    s->speedLimitKB = GetFieldNumber(w->speedLimit);
    s->historyMask = 0;
    for (u32 b = 0; b < kHistoryEventCount; ++b) s->historyMask |= Checked(w->history[b]) ? 1u << b : 0;
    s->historySizeKB = GetFieldNumber(w->historySize);
    const STextField greeting = GetFieldText(w->greeting);
    // The pointer still belongs to the edit view. ClearServerSettings must therefore not be called
    // on a record filled here: it would free the view's text.
    s->greeting = const_cast<u8*>(greeting.text);   // read-only here: the record is written at once
    s->greetingLength = greeting.length;
}

// The optional ports: empty, or a port number.
bool ValidateOptionalPort(SView* field) {
    // Blank text counts as empty and passes, meaning no port.
    const STextField text = GetFieldText(field);
    if (UText::GetTrimmedLength(text.text, text.length) == 0) return true;
    auto* t = reinterpret_cast<STextEditView*>(field);
    const u32 flags = t->validationFlags;
    const i32 minimum = t->minimum, maximum = t->maximum;
    // Borrows the view's own integer check by setting its rules for one call and then putting the
    // former ones back. A typed 0 fails against the minimum of 1 and 65536 against the maximum.
    // Leaving these rules on the view would impose them on later window validation, where the
    // field may be empty.
    t->validationFlags = flags | kValidateInteger;
    t->minimum = 1;
    t->maximum = 65535;
    const bool valid = UView::ValidateTextEdit(field);
    t->validationFlags = flags;
    t->minimum = minimum;
    t->maximum = maximum;
    return valid;
}

void Save(SServerSettingsWindow* w, SServerConn* server) {
    // Stops at the first check that fails, before anything is gathered or sent, so the window
    // stays open with the user's input.
    if (!UView::ValidateWindow(&w->window) || !ValidateOptionalPort(w->alternatePort) ||
        !ValidateOptionalPort(w->transferPort))
        return;
    SServerSettings s;
    InitServerSettings(&s, TrackerModel(w), AddressModel(w));
    GetTexts(w, &s);
    // Borrowed like the greeting, which is why this function has no ClearServerSettings guard.
    s.icon = reinterpret_cast<SImageView*>(w->icon)->image;   // the view keeps it
    u32 length = 0;
    UMemory::Owned<u8> record = WriteServerSettings(&s, &length);
    // The record holds the trackers' keys: wiped however the send ends.
    UMemory::Guard wipe([&] { UMemory::Wipe(record.get(), length); });
    SendToServer(server, kSetSettings, record.get(), length);
    // Done after the send, so an error thrown there leaves the button usable. While disabled it
    // prevents a second save before the server has answered.
    UView::SetEnabled(w->saveButton, false);
    SetFieldText(w->saveButton, kSavingTitle);
}

// Editors go first, because they work on lists that belong to the window. The connection's link is
// not cleared here: callers with a linked window go through DetachAndClose.
void CloseSettingsWindow(SServerSettingsWindow* w) {
    CloseTrackerEditors(&w->trackers);
    CloseAllowDenyEditors(&w->entries);
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

void DetachAndClose(SServerConn* server) {
    SServerSettingsWindow* w = SettingsOf(server);
    if (!w) return;
    // Unlinked before disposal, so that code running meanwhile cannot find a window that is being
    // torn down. A repeated call finds null and does nothing.
    server->serverSettingsWindow = nullptr;
    CloseSettingsWindow(w);
}

void SettingsCommand(void* context, SViewMessage* message) {
    auto* w = static_cast<SServerSettingsWindow*>(context);
    // The connection is looked up by id for each message instead of being kept as a pointer, since
    // it may have ended in the meantime. A window whose connection is gone, or is linked to
    // another window, closes itself; w must not be used after that.
    SServerConn* server = FindServer(&gClientApp, w->connectionId);
    if (!server || server->serverSettingsWindow != &w->window) {
        CloseSettingsWindow(w);
        return;
    }
    const u32 row = message->word5;
    switch (message->command) {
    case kPage: ShowSettingsPage(w, message->word5); break;
    case kSave: Save(w, server); break;
    case kCancel: DetachAndClose(server); break;
    case kAddTracker: OpenTrackerEntryEditor(&w->trackers, nullptr); break;
    case kTrackerRow:
        // The test matters beyond avoiding a null item: a null passed to the editor means a new
        // entry, so a stale row number would otherwise open an empty editor. The address row below
        // follows the same rule.
        if (auto* item = static_cast<STrackerEntryItem*>(UListModel::GetItem(TrackerModel(w), row)))
            OpenTrackerEntryEditor(&w->trackers, item);
        break;
    case kAddAddress: OpenAllowDenyEditor(&w->entries, nullptr); break;
    case kAddressRow:
        if (auto* item = static_cast<SAllowDenyItem*>(UListModel::GetItem(AddressModel(w), row)))
            OpenAllowDenyEditor(&w->entries, item);
        break;
    case kDeleteRow:
        if (UListModel::IsValidRow(AddressModel(w), row)) UListModel::DeleteRows(AddressModel(w), row, 1);
        break;
    case kMoveTop:
    case kMoveUp:
    case kMoveDown:
    case kMoveBottom: MoveAddressRow(w, message->command, row); break;
    default: break;
    }
}

// ---- commands, handlers, teardown

void RequestCommand(SClientApp* app, const SViewMessage* m) { RequestServerSettings(app, u32(m->itemValue)); }
void CloseAtTeardown(SClientApp*, SServerConn* server, u8) { DetachAndClose(server); }

constexpr SCommandEntry kCommands[] = {{428, &RequestCommand}};
// Request 170 is answered by 171 and request 172 by 173. The failure table below is keyed by the
// request number, not by the reply.
constexpr SReplyHandler kReplies[] = {{171, &HandleServerSettingsInfo}, {173, &HandleServerSettingsSaved}};
constexpr SFailedRequest kFailed[] = {{kSetSettings, &HandleServerSettingsRefused}};
constexpr STeardownStep kTeardown[] = {{AdminTeardown::ServerSettings, &CloseAtTeardown}};

}  // namespace

SServerSettingsWindow* CreateServerSettingsWindow(const SPString* title) {
    auto* w = reinterpret_cast<SServerSettingsWindow*>(
        UView::NewWindowFromResource(sizeof(SServerSettingsWindow), kLayout, kBindings, std::size(kBindings), 0, title));
    SWindow* window = &w->window;
    // Until Dismiss, an error thrown while building closes the half-built window.
    UMemory::Guard dispose([&] { CloseSettingsWindow(w); });
    // The layout holds a placeholder where the list belongs. The new list takes over its parent
    // and bounds, so the placeholder can be disposed only afterwards; the address list is made the
    // same way.
    w->trackerList = UView::NewListView(0, w->trackerHolder->parent, &w->trackerHolder->bounds, kTrackerOptions,
                                        kTrackerRow, kTrackerPaneFlags, kTrackerListFlags);
    UView::DisposeView(&w->trackerHolder);
    SListModel* trackers = TrackerModel(w);
    UListModel::SetRowHeight(trackers, kRowHeight);
    UListModel::SetDrawRowCallback(trackers, &DrawTrackerRow, w->trackerList);
    InitTrackerList(&w->trackers, trackers, nullptr);
    w->allowDenyList = UView::NewColumnListView(0, w->allowDenyHolder->parent, &w->allowDenyHolder->bounds,
                                                kAddressOptions, kAddressRow, kAddressPaneFlags, kAddressListFlags,
                                                kAddressColumns, std::size(kAddressColumns));
    UView::DisposeView(&w->allowDenyHolder);
    SListModel* entries = AddressModel(w);
    UListModel::SetRowHeight(entries, kRowHeight);
    UListModel::SetDrawRowCallback(entries, &DrawAddressRow, w->allowDenyList);
    UListModel::SetRowMenuCallback(entries, &BuildAddressMenu, w);
    InitAllowDenyList(&w->entries, entries);
    UView::SetFont(w->greeting, kGreetingFont, false);
    // Commands arrive with the window as context. The caller must set connectionId and link the
    // window before they do, or SettingsCommand will close it.
    UWindow::SetMessageHandler(window->platformWindow, &SettingsCommand, w);
    ShowSettingsPage(w, 0);
    dispose.Dismiss();
    return w;
}

// Meant for a newly created window: the reader appends rows to the live lists, so a second fill
// would duplicate them.
void FillServerSettingsWindow(SServerSettingsWindow* w, const u8* data, u32 length) {
    SServerSettings s;
    InitServerSettings(&s, TrackerModel(w), AddressModel(w));
    // Frees the greeting and a not yet handed over icon on return, and also when the reader
    // throws.
    UMemory::Guard clear([&] { ClearServerSettings(&s); });
    ReadServerSettings(&s, data, length);
    SetTexts(w, s);
    UView::SetImageViewImage(w->icon, s.icon);
    // The view has the icon now; clearing the pointer keeps the guard from freeing it as well.
    s.icon = nullptr;
}

void ShowSettingsPage(SServerSettingsWindow* w, u32 page) {
    if (page >= kSettingsPageCount) return;
    // The popup is set even when the page stays the same, so it agrees with the visible page
    // whoever asked for the change.
    UMenu::SetSelection(reinterpret_cast<SPopupMenuButtonView*>(w->pagePopup)->menu, page);
    UView::InvalidateRect(w->pagePopup, &w->pagePopup->bounds);
    if (page == w->page) return;
    UView::SetVisible(w->pages[w->page], false);
    UView::SetVisible(w->pages[page], true);
    w->page = u8(page);
}

void RequestServerSettings(SClientApp* app, u32 connectionId) {
    SServerConn* server = FindServer(app, connectionId);
    if (!server) return;
    // An open window is raised rather than loaded again, which keeps unsaved edits. Otherwise an
    // empty request is sent and the window appears with the reply.
    if (server->serverSettingsWindow) UWindow::ShowHide(server->serverSettingsWindow->platformWindow, kWindowShowRaised);
    else SendToServer(server, kGetSettings, nullptr, 0);
}

// Opens the window from the server's reply. Two requests sent before the first answer bring two
// replies; the second finds the window linked and is dropped.
void HandleServerSettingsInfo(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    // A short record is the reader's to refuse (0x1000a), reported like any other fault.
    if (server->serverSettingsWindow) return;
    SPString title = UString::Literal("Server Settings @ ");
    UString::Append(&title, &server->serverName);
    SServerSettingsWindow* w = CreateServerSettingsWindow(&title);
    // A record the reader refuses leaves no window behind and links nothing; its error is reported.
    UMemory::Guard dispose([&] { CloseSettingsWindow(w); });
    w->connectionId = server->head.id;
    FillServerSettingsWindow(w, data, length);
    // Linked after the fill has succeeded and shown last, so the window first appears with its
    // values in place.
    server->serverSettingsWindow = &w->window;
    dispose.Dismiss();
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
}

// Closes on confirmation. If the user cancelled while the save was under way, there is no window
// left and nothing happens.
void HandleServerSettingsSaved(SClientApp*, SServerConn* server, u32, const u8*, u32) { DetachAndClose(server); }

// Keeps the window and its edits, and undoes what Save did to the button so the user can try
// again. The window may already have been cancelled, hence the test.
u32 HandleServerSettingsRefused(SClientApp*, SServerConn* server, const SError*) {
    if (SServerSettingsWindow* w = SettingsOf(server)) {
        UView::SetEnabled(w->saveButton, true);
        SetFieldText(w->saveButton, kSaveTitle);
    }
    return kSetSettings;
}

// Registers the command, the reply and failure handlers and the teardown step; the app reaches
// them through these tables.
void AddServerSettingsParts() {
    AppTables::Add(kCommands);
    AppTables::Add(kReplies);
    AppTables::Add(kFailed);
    AppTables::Add(kTeardown);
}
