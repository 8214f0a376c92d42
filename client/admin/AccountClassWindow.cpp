/*
 * Runs the editor of one account class from the server's answer to the save. A 503 reply is parsed
 * first; then an open window of that class comes forward, or a new one is built, filled and added
 * to the server's classWindows. Saving gathers the fields into a record, sends it as 504, asks for
 * the class list again and hides the window under both requests. A refused 504 is passed back to
 * the waiting editor with its error code.
 */
#include "client/admin/AccountClassWindow.h"

#include <cstddef>

#include "client/admin/AccountRecords.h"
#include "client/admin/PrivilegeListView.h"
#include "client/core/AppTables.h"
#include "client/core/Connections.h"
#include "core/UError.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kLayout = FourCC("aktc");
constexpr u32 kDateFlags = 0x3020;
constexpr u32 kTitleChars = 32;
constexpr u32 kNumberFlags = 0x800;

// Pairs a view's id in the layout with the member that receives its pointer. The privilege list is
// absent because CreateWindow makes it in code.
constexpr SViewBinding kBindings[] = {
    {FourCC("naam"), offsetof(SAccountClassWindow, name)},
    {FourCC("kmnt"), offsetof(SAccountClassWindow, comments)},
    {FourCC("kolr"), offsetof(SAccountClassWindow, color)},
    {FourCC("spdt"), offsetof(SAccountClassWindow, speedLimited)},
    {FourCC("spdv"), offsetof(SAccountClassWindow, speed)},
    {FourCC("flod"), offsetof(SAccountClassWindow, flood)},
    {FourCC("aksl"), offsetof(SAccountClassWindow, holder)},
    {FourCC("modd"), offsetof(SAccountClassWindow, modified)},
    {FourCC("modu"), offsetof(SAccountClassWindow, modifiedBy)},
};

// The cast holds because the editor is the first member of SAccountClassWindow; keep it there.
// Callers must check for null.
SAccountClassWindow* WindowOf(SClientApp* app, const SViewMessage* m) {
    return reinterpret_cast<SAccountClassWindow*>(EditorOfMessage(app, m, offsetof(SServerConn, classWindows)));
}

SAccountClassWindow* CreateWindow() {
    auto* w = reinterpret_cast<SAccountClassWindow*>(UView::NewWindowFromResource(
        sizeof(SAccountClassWindow), kLayout, kBindings, sizeof kBindings / sizeof kBindings[0], 0, nullptr));
    // Disposes of the half-built window if a later step throws. Once dismissed, the caller owns
    // the window.
    UMemory::Guard undo([&w] {
        SWindow* window = &w->editor.window;
        UView::DisposeWindow(&window);
    });
    // Takes the holder's parent, bounds and anchors, so the list sits and resizes where the layout
    // put the holder.
    w->privileges =
        CreatePrivilegeListView(w->holder->parent, &w->holder->bounds, kViewOptVisible | w->holder->anchors);
    PrivilegeMapsOf(w->privileges)->classMode = 1;
    UWindow::SetZoomBoxHandler(w->editor.window.platformWindow, &ZoomEditorWindow);
    undo.Dismiss();
    return w;
}

void Fill(SAccountClassWindow* w, const SAccountClassRecord& r, const SServerConn* server) {
    SetServerTitle(&w->editor.window, "Class: ", r.name.text, r.name.len, kTitleChars, server);
    SetFieldText(w->name, r.name);
    SetFieldText(w->comments, r.comments);
    SetColorButton(w->color, r.color);
    u8 date[40];
    SetFieldText(w->modified, date, UTime::FormatTime(r.modified, date, sizeof date, kDateFlags));
    if (r.modifiedBy.len) SetFieldText(w->modifiedBy, r.modifiedBy);
    else SetFieldText(w->modifiedBy, reinterpret_cast<const u8*>("-"), 1);
    w->classIndex = r.classIndex;
    // The map is written straight into the list's state, so the list has to be told to redraw.
    PrivilegeMapsOf(w->privileges)->classMap = r.privileges;
    RedrawPrivilegeList(w->privileges);
    // A limit of 0 means none and leaves the new window's box and number as the layout made them.
    // A limit of 50 checks the box and enters 50.
    if (r.speedLimit) {
        SetChecked(w->speedLimited, true);
        UEditText::SetNumber(UTextEditView::EditOf(w->speed), r.speedLimit, 0);
    }
    // The choice is set on the menu rather than the view, hence the explicit invalidation.
    UMenu::SelectItemByValue(PopupMenuOf(w->flood), r.flood);
    UView::InvalidateRect(w->flood, &w->flood->bounds);
}

// Needs an open editor, unlike Cancel, which closes whichever window the message leads to.
void SaveCommand(SClientApp* app, const SViewMessage* m) {
    SAccountClassWindow* w = WindowOf(app, m);
    if (w && IsOpenEditor(&w->editor)) SaveAccountClass(w);
}

void CancelCommand(SClientApp* app, const SViewMessage* m) {
    if (SAccountClassWindow* w = WindowOf(app, m)) CloseEditor(&w->editor.server->classWindows, &w->editor);
}

u32 ClassSaveRefused(SClientApp*, SServerConn* server, const SError* error) {
    AnswerSavedEditor(&server->classWindows, AccountTransaction::SetClass, error->code);
    return AccountTransaction::SetClass;
}

constexpr SCommandEntry kCommands[] = {
    {920, &SaveCommand},
    {921, &CancelCommand},
};
constexpr SReplyHandler kReplies[] = {
    {AccountTransaction::ClassInfo, &HandleAccountClassInfo},
};
constexpr SFailedRequest kFailed[] = {
    {AccountTransaction::SetClass, &ClassSaveRefused},
};

}  // namespace

void HandleAccountClassInfo(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    SAccountClassRecord r;
    // Parsing comes before any window work, so a malformed reply raises with nothing to undo.
    ParseAccountClassInfo(data, length, &r);
    // A second answer for a class whose window is open (two quick clicks) brings that one forward.
    if (BringClassWindowForward(server, r.classIndex)) return;
    SAccountClassWindow* w = CreateWindow();
    // Covers the filling, which may throw. It is dismissed before AddEditor, because from then on
    // the window belongs to the server's list and must not be disposed of here as well.
    UMemory::Guard undo([&w] {
        SWindow* window = &w->editor.window;
        UView::DisposeWindow(&window);
    });
    Fill(w, r, server);
    undo.Dismiss();
    AddEditor(&server->classWindows, &w->editor, server);
    BringWindowForward(&w->editor.window);
}

bool BringClassWindowForward(SServerConn* server, u32 classIndex) {
    for (auto* e = static_cast<SAdminEditor*>(server->classWindows.head); e; e = e->next) {
        auto* w = reinterpret_cast<SAccountClassWindow*>(e);
        // Both tests are needed: an editor that does not count as open is passed over even when
        // its class matches.
        if (IsOpenEditor(e) && w->classIndex == classIndex) {
            BringWindowForward(&e->window);
            return true;
        }
    }
    return false;
}

void SaveAccountClass(SAccountClassWindow* w) {
    if (!UView::ValidateWindow(&w->editor.window)) return;
    // Zeroed first, so the speed limit stays 0, meaning none, when its box is unchecked.
    SAccountClassRecord r{};
    r.privileges = PrivilegeMapsOf(w->privileges)->classMap;
    r.classIndex = w->classIndex;
    r.color = GetColorButton(w->color);
    r.flood = u8(UMenu::GetSelectedValue(PopupMenuOf(w->flood)));
    if (IsChecked(w->speedLimited)) r.speedLimit = u16(UEditText::GetNumber(UTextEditView::EditOf(w->speed), kNumberFlags));
    r.name.len = u8(GetFieldText(w->name, r.name.text, kClassRecordNameMax));
    r.comments.len = u8(GetFieldText(w->comments, r.comments.text, kCommentsMax));
    // An empty name is refused with a beep before anything is sent, and the window stays as it
    // was.
    if (r.name.len == 0) return USound::Beep();
    u8 record[kClassRecordMax];
    const u32 length = BuildAccountClassRecord(r, record, sizeof record);
    SServerConn* server = w->editor.server;
    SendAdminRequest(server, AccountTransaction::SetClass, record, length);
    // Asked for after the save has been sent, so the list can show the new values. The id it
    // returns goes to HideSavedEditor along with SetClass.
    const u32 list = RequestAccountClasses(server);
    HideSavedEditor(&w->editor, AccountTransaction::SetClass, list);
}

void AddAccountClassWindowParts() {
    AppTables::Add(kCommands);
    AppTables::Add(kReplies);
    AppTables::Add(kFailed);
}
