/*
 * Shows the newsgroups of connected servers as a two-level tree, shows the messages of one chosen
 * group, and ties both to the news transactions. User actions arrive as numbered commands that
 * find their row or the shown group and open a window or send a request; replies and events change
 * the SServerNews records first, then the rows and the message view are refreshed from them. Tree
 * rows and the shown field hold bare pointers to those records, so they must be let go or rebuilt
 * before the records are freed. The login step makes a server's news record and a teardown step
 * frees it. AddNewsCommands registers the tables through which these handlers are reached.
 */
#include "client/news/NewsWindow.h"

#include <cstddef>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ClientListRows.h"
#include "client/core/Connections.h"
#include "client/core/MainWindow.h"
#include "client/core/SoundLists.h"
#include "client/news/MessageStack.h"
#include "client/news/MessageView.h"
#include "client/news/NewsgroupWindow.h"
#include "client/news/PostWindow.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "platform/UWindow.h"
#include "platform/net/UTransport.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UHierList.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UColumnHierListView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/USplitterView.h"

namespace {

constexpr u32 kTag = ModuleTag("NWW");
constexpr u32 kLayout = FourCC("news");
// Pairs the layout's view codes with the pointer fields they fill. CreateNewsWindow refuses to go
// on when one of the five is still null, so a code changed here must change in the layout too.
constexpr SViewBinding kBindings[] = {
    {FourCC("grpl"), offsetof(SNewsWindow, groupHolder)},
    {FourCC("msgs"), offsetof(SNewsWindow, messageHolder)},
    {FourCC("hspr"), offsetof(SNewsWindow, dividerPlace)},
    {FourCC("sort"), offsetof(SNewsWindow, sortMenu)},
    {FourCC("post"), offsetof(SNewsWindow, postButton)},
};

namespace Command {
// The outline view is created with this number, so its selection, expand and collapse messages
// arrive through the command table like a menu choice.
constexpr u32 Outline = 700;
constexpr u32 Post = 701;
constexpr u32 Reply = 702;
constexpr u32 Delete = 705;
constexpr u32 Close = 707;
constexpr u32 CreateGroup = 712;
constexpr u32 DeleteFromOutline = 713;
constexpr u32 EditGroup = 715;
constexpr u32 Refresh = 718;
constexpr u32 Sort = 721;
constexpr u32 Show = 722;
constexpr u32 ShowForServer = 723;
}  // namespace Command

// The outline: the rows draw their own grid (the shared row drawer), so the tree's is off.
constexpr u32 kOutlinePaneFlags = kPaneHBar | kPaneVBar;
constexpr u32 kOutlineFlags = HierFlag::Single | HierFlag::ReportChanges;
constexpr u32 kOutlineIndent = 20;
constexpr u16 kRowWidth = 300, kRowHeight = 18;
constexpr i32 kSelectionLeft = 7;    // the unread strip stays visible beside the selection
// Equal to kSelectionLeft on purpose: the strip covers 0 to 7 and the selection starts at 7, so a
// change to one needs the same change to the other.
constexpr i32 kStripWidth = 7;
constexpr i32 kNameInset = 12;
constexpr u16 kDividerMin1 = 40, kDividerMin2 = 60, kDividerMax = 32767;
constexpr u32 kBadReply = 0x40074;
constexpr u16 kNoPaneSize = 0xFFFF;   // the settings hold no divider position

const SPString kNameTitle = UString::Literal("Name");
const SPString kCountTitle = UString::Literal("Count");
const SPString kDescriptionTitle = UString::Literal("Description");
// The order is a contract: CompareRows picks its key by these indexes (1 is the count, 2 the
// description, anything else the name), and DrawOutlineRow draws its cells by the same numbers.
const SColumnSpec kColumns[] = {
    {&kNameTitle, 6, 250, 250, 90, 800, 0, ColumnFlag::InitialSort, 0},
    {&kCountTitle, 6, 70, 70, 60, 100, 0, 0, 0},
    {&kDescriptionTitle, 6, 1000, 1000, 120, 2000, 0, 0, 0},
};

SHierList* TreeOf(SNewsWindow* w) { return UHierListView::TreeOf(w->outline); }

// A row's data is the address of a record whose first u32 tells its kind. That field is read
// before the type is known, so it must stay first in both record types.
bool IsServerData(uptr data) { return data && *reinterpret_cast<const u32*>(data) == ConnectionKind::Server; }
bool IsGroupData(uptr data) { return data && *reinterpret_cast<const u32*>(data) == kNewsgroupKind; }

SServerConn* ServerOfData(uptr data) { return IsServerData(data) ? reinterpret_cast<SServerConn*>(data) : nullptr; }

// A real group of a row (the placeholder is none).
SNewsgroupEntry* GroupOfData(SNewsWindow* w, uptr data) {
    // The placeholder carries the newsgroup kind so that it draws and sorts like a group; only its
    // address tells it apart. Leaving it out here keeps the editor, delete and show paths away
    // from it.
    if (!IsGroupData(data) || data == uptr(&w->placeholder)) return nullptr;
    return reinterpret_cast<SNewsgroupEntry*>(data);
}

// Commands carry node ids that may no longer exist, so the node is checked first. A result of 0
// fails both kind tests, and callers need no check of their own.
uptr NodeData(SHierList* t, SHierNodeId node) { return UHierList::NodeExists(t, node) ? UHierList::GetNodeData(t, node) : 0; }

SHierNodeId ServerNode(SNewsWindow* w, const SServerConn* server) {
    return UHierList::FindNodeByData(TreeOf(w), uptr(server), 0, false);
}

// The server a row belongs to: the row's own, or its parent's for a group or the placeholder.
SServerConn* ServerOfNode(SNewsWindow* w, SHierNodeId node) {
    SHierList* t = TreeOf(w);
    if (SServerConn* s = ServerOfData(NodeData(t, node))) return s;
    if (!UHierList::NodeExists(t, node)) return nullptr;
    // One step up is enough because the tree is two levels deep: servers at the top, groups or the
    // placeholder below them.
    return ServerOfData(NodeData(t, UHierList::GetParent(t, node)));
}

SNewsgroupEntry* GroupOfNode(SNewsWindow* w, SHierNodeId node) { return GroupOfData(w, NodeData(TreeOf(w), node)); }

// ---- sorting: siblings by the header's sort column, ties by name

const SPString* NameOf(uptr data) {
    if (SServerConn* s = ServerOfData(data)) return &s->head.name;
    // Whatever is not a server is read as a newsgroup entry, so the data must not be null;
    // CompareRows deals with null before it gets here.
    return &reinterpret_cast<SNewsgroupEntry*>(data)->name;
}

u32 CountOf(uptr data) {
    if (SServerConn* s = ServerOfData(data)) return s->news ? s->news->groupCount : 0;
    return reinterpret_cast<SNewsgroupEntry*>(data)->messageCount;
}

int CompareNames(uptr a, uptr b) {
    const SPString* x = NameOf(a);
    const SPString* y = NameOf(b);
    return UText::Compare(x->text, x->len, y->text, y->len, 0);
}

// Gives the order for the full sort, the sort of one server's children and the search for a new
// server's place. All three must use it, or a row inserted by search would land out of order.
int CompareRows(void* context, uptr a, uptr b) {
    auto* w = static_cast<SNewsWindow*>(context);
    // Null data sorts before any record, and two nulls are equal.
    if (!a || !b) return a == b ? 0 : a ? 1 : -1;
    switch (UColumnHeader::GetSortColumn(UColumnHierListView::HeaderOf(w->outline))) {
    case 1: {
        // Compared and not subtracted, because the counts are unsigned: 0 - 3000000000 wraps to
        // 1294967296, which as an int would put the smaller count last. Equal counts fall through
        // to the names.
        const u32 x = CountOf(a), y = CountOf(b);
        if (x != y) return x < y ? -1 : 1;
        break;
    }
    case 2: {
        // A server has no description, so two servers both get this empty string, tie, and are
        // ordered by name.
        static const SPString kNone = {};
        const SPString* x = IsGroupData(a) ? &reinterpret_cast<SNewsgroupEntry*>(a)->description : &kNone;
        const SPString* y = IsGroupData(b) ? &reinterpret_cast<SNewsgroupEntry*>(b)->description : &kNone;
        if (const int c = UText::Compare(x->text, x->len, y->text, y->len, 0)) return c;
        break;
    }
    default:
        break;
    }
    return CompareNames(a, b);
}

void SortOutline(SNewsWindow* w) {
    SHierList* t = TreeOf(w);
    // Starts at node 0, the root, so the servers are reordered as well as the groups below each of
    // them. The rows are brought up to date before the redraw so that it shows the new order.
    UHierList::SortSubtree(t, 0, &CompareRows, w);
    UHierList::UpdateRows(t);
    UView::InvalidateRect(w->outline, &w->outline->bounds);
}

void HeaderNotify(void* context, SViewMessage* message) {
    auto* w = static_cast<SNewsWindow*>(context);
    if (message && message->code == kColumnSortChanged && UView::IsWindowRecord(w, sizeof(SNewsWindow))) SortOutline(w);
}

// ---- drawing

void DrawOutlineRow(void* view, SHierNodeId, uptr data, u32 state, SImagePort* port, const SRect* rect, const SRect*) {
    const SListRow row =
        BeginListRow(port, rect, state, GetColumnEdges(view), UView::GetFont(static_cast<SView*>(view)), kSelectionLeft);
    const SPString* name = nullptr;
    u32 count = 0;
    bool unread = false;
    const SNewsgroupEntry* group = nullptr;
    if (SServerConn* s = ServerOfData(data)) {
        name = &s->head.name;
        count = s->news ? s->news->groupCount : 0;
        // This mark is kept on the news record and not worked out while drawing;
        // UpdateServerUnread has to run before the row is redrawn, as RedrawNewsgroupRow does.
        unread = s->news && s->news->unreadNews;
    } else if (IsGroupData(data)) {
        group = reinterpret_cast<const SNewsgroupEntry*>(data);
        name = &group->name;
        count = group->messageCount;
        unread = group->unread != 0;
    } else {
        // Data of neither kind leaves the row without strip or text, since name would still be
        // null below.
        return;
    }
    FillRowStrip(row, 0, 0, kStripWidth, unread ? UColor::Make(255, 0, 0) : UColor::Make(0, 0, 0));
    DrawRowText(row, 0, name->text, name->len, CellInset(kNameInset));
    // The placeholder has no count.
    if (!group || group->server) DrawRowNumber(row, 1, count, kCellRight);
    if (group) DrawRowText(row, 2, group->description.text, group->description.len, 0);
}

// ---- the row menu

void AppendMenuItem(SMenu* menu, u32 command, const char* text, bool enabled) {
    SPString t;
    UString::FromCString(&t, text, 255);
    const u32 item = UMenu::AppendItem(menu, command, &t, 0, 0, 0);
    UMenu::EnableItem(menu, item, enabled);
}

// Enables the items by the kind of row. A server row allows create and refresh, a real group
// allows all four items, and the placeholder or an empty spot allows none, since it is neither a
// group nor a server.
void BuildOutlineMenu(void* context, SHierNodeId node, uptr, SMenu* menu, const SInputEvent*) {
    auto* w = static_cast<SNewsWindow*>(context);
    const bool group = GroupOfNode(w, node) != nullptr;
    const bool real = group || ServerOfData(NodeData(TreeOf(w), node));
    AppendMenuItem(menu, Command::CreateGroup, "Create Newsgroup...", real);
    AppendMenuItem(menu, Command::EditGroup, "Edit Newsgroup", group);
    AppendMenuItem(menu, Command::Refresh, "Refresh Newsgroup List", real);
    UMenu::AppendSeparator(menu);
    AppendMenuItem(menu, Command::DeleteFromOutline, "Delete Newsgroup", group);
}

// ---- showing a group

bool IsActive(SNewsWindow* w) { return UWindow::GetState(w->window.platformWindow) == kWindowActive; }

void ShowIconOf(SNewsWindow* w) {
    // The owner is looked up through ServerOfNews, so a connection that has left the list gives no
    // icon instead of a stale pointer.
    SServerConn* s = w->shown ? ServerOfNews(w->app, w->shown->server) : nullptr;
    ShowServerIcon(w->app, s ? &s->head : nullptr);
}

// The message view lets go of the stack before the group is forgotten. Nothing is freed here,
// which lets callers detach first and free the entries afterwards.
void DetachShown(SNewsWindow* w) {
    if (!w->shown) return;
    SetMessageViewStack(w->messages, nullptr);
    w->shown = nullptr;
    UView::SetEnabled(w->postButton, false);
}

void ShowGroup(SNewsWindow* w, SNewsgroupEntry* g) {
    // Choosing the group that already shows does nothing, so it causes neither a second request
    // nor a reset of the message view.
    if (g == w->shown) return;
    SServerConn* server = ServerOfNews(w->app, g->server);
    // A group whose server is gone cannot be shown; the group shown until now stays.
    if (!server) return;
    // A font change is only noted on the group and carried out when the group is next shown.
    if (g->fontChanged) {
        SetMessageStackFont(g->messages, w->app->chatFont);
        g->fontChanged = 0;
    }
    UView::SetEnabled(w->postButton, g->messages && g->messages->mayPost);
    w->shown = g;
    SetMessageViewStack(w->messages, g->messages);
    // Cleared before the redraw because RedrawNewsgroupRow also updates the server's own unread
    // mark, which would otherwise still count this group.
    g->unread = 0;
    RedrawNewsgroupRow(w->app, g);
    if (!g->loaded) {
        // BuildGroupRequest fills this buffer while the arguments are evaluated and its result is
        // passed as the length, so the bytes are in place before the send starts.
        u8 request[4];
        const bool sent =
            SendNewsRequest(server, NewsTransaction::GetNewsMessages, request, BuildGroupRequest(g->groupId, request));
        SetStackState(g->messages, sent ? StackState::Downloading : StackState::Error);
        // Means that the messages were asked for, not that they have arrived. It holds back a
        // second request while the first is under way; a failed send leaves it 0, and
        // MessagesFailed puts it back to 0 when the server refuses.
        g->loaded = sent ? 1 : 0;
    }
    if (IsActive(w)) ShowIconOf(w);
}

void SelectionChanged(SNewsWindow* w) {
    // A server row, the placeholder and an empty selection all give null here, and then the group
    // shown until now is detached.
    SNewsgroupEntry* g = GroupOfNode(w, UHierList::GetSelectedNode(TreeOf(w)));
    if (g) {
        ShowGroup(w, g);
        return;
    }
    if (!w->shown) return;
    DetachShown(w);
    if (IsActive(w)) ShowServerIcon(w->app, nullptr);
}

// Expanding a server that has no rows yet fills them, or asks the server for its list.
void ExpandServer(SNewsWindow* w, SServerConn* server, SHierNodeId node) {
    SHierList* t = TreeOf(w);
    // When the node does not expand, known groups become rows at once. Otherwise the list is
    // requested, and HandleNewsgroupList later builds the rows and opens the node, so the row
    // stays closed until the reply comes.
    if (!UHierList::Expand(t, node)) {
        if (server->news && server->news->groupCount) RebuildServerRows(w->app, server, true);
        else SendNewsRequest(server, NewsTransaction::GetNewsgroupList, nullptr, 0);
    }
    UHierList::UpdateRows(t);
}

void OutlineEvent(SNewsWindow* w, const SViewMessage* m) {
    SHierList* t = TreeOf(w);
    switch (m->code) {
    case HierCode::SelectionChanged:
        SelectionChanged(w);
        break;
    case HierCode::ExpandClicked:
        // For the expand and collapse messages word5 is the node id. Data that is not a server is
        // ignored here.
        if (SServerConn* s = ServerOfData(NodeData(t, m->word5))) ExpandServer(w, s, m->word5);
        break;
    case HierCode::CollapseClicked:
        UHierList::Collapse(t, m->word5);
        UHierList::UpdateRows(t);
        break;
    default:
        break;
    }
}

void NewsWindowActivated(void* refcon, u32 state) {
    auto* w = static_cast<SNewsWindow*>(refcon);
    UView::HandleWindowActivated(&w->window);
    // The record is checked after the general handler has run and before its fields are read.
    if (UView::IsWindowRecord(w, sizeof(SNewsWindow)) && state == kWindowActive) ShowIconOf(w);
}

// ---- commands

SNewsWindow* SenderWindow(SClientApp* app, const SViewMessage* m) {
    // Accepts a message only if it was sent by the outline, the message view or the post button,
    // or if its context is this window. This matters because word5 is then read as a node of this
    // window's tree; from another sender it could mean something else.
    SNewsWindow* w = NewsWindowOf(app);
    return w && m && (m->sender == uptr(w->outline) || m->sender == uptr(w->messages) ||
                      m->sender == uptr(w->postButton) || m->context == uptr(w))
               ? w
               : nullptr;
}

void OutlineCommand(SClientApp* app, const SViewMessage* m) {
    if (SNewsWindow* w = SenderWindow(app, m)) OutlineEvent(w, m);
}

void PostCommand(SClientApp* app, const SViewMessage*) {
    SNewsWindow* w = NewsWindowOf(app);
    if (w && w->shown) OpenPostWindow(app, w->shown, nullptr, 0, nullptr, 0);
}

void ReplyCommand(SClientApp* app, const SViewMessage* m) {
    SNewsWindow* w = NewsWindowOf(app);
    if (!w || !w->shown || !w->shown->messages) return;
    u8 subject[kHeaderTextMax];
    // The result is the subject's length, which BuildReplySubject needs because the text is passed
    // as pointer and length.
    const u32 n = GetMessageSubject(w->shown->messages, m->word5, subject, sizeof subject);
    u8 reply[kReplySubjectRoom];
    OpenPostWindow(app, w->shown, reply, BuildReplySubject(subject, n, reply), nullptr, 0);
}

void DeleteMessageCommand(SClientApp* app, const SViewMessage* m) {
    SNewsWindow* w = NewsWindowOf(app);
    if (!w || !w->shown || !w->shown->messages) return;
    SServerConn* server = ServerOfNews(app, w->shown->server);
    const u32 id = GetStackMessageId(w->shown->messages, m->word5);
    // An id of 0 stands for no message, so nothing is sent for it.
    if (!server || !id) return;
    // The list changes only when the server announces the deletion.
    u8 request[8];
    SendNewsRequest(server, NewsTransaction::DeleteNewsMessage, request, BuildMessageRequest(w->shown->groupId, id, request));
}

void CloseCommand(SClientApp* app, const SViewMessage*) {
    if (SNewsWindow* w = NewsWindowOf(app)) UWindow::ShowHide(w->window.platformWindow, 0);
}

void CreateGroupCommand(SClientApp* app, const SViewMessage* m) {
    SNewsWindow* w = SenderWindow(app, m);
    // Works from a group row too: ServerOfNode climbs to the parent, and the new group is made on
    // that server.
    if (SServerConn* s = w ? ServerOfNode(w, m->word5) : nullptr) OpenNewNewsgroupWindow(app, s);
}

void EditGroupCommand(SClientApp* app, const SViewMessage* m) {
    SNewsWindow* w = SenderWindow(app, m);
    SNewsgroupEntry* g = w ? GroupOfNode(w, m->word5) : nullptr;
    // Unlike its neighbours, this command raises an error when no group is found. The row menu
    // enables it for real groups only, so the menu does not normally lead here.
    if (!g) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    OpenNewsgroupEditor(app, g);
}

void DeleteGroupCommand(SClientApp* app, const SViewMessage* m) {
    SNewsWindow* w = SenderWindow(app, m);
    // Passes the news record and the group id, not the entry: a newly arrived list replaces the
    // entries, while the news record stays.
    if (SNewsgroupEntry* g = w ? GroupOfNode(w, m->word5) : nullptr) AskDeleteNewsgroup(app, g->server, g->groupId);
}

void RefreshCommand(SClientApp* app, const SViewMessage* m) {
    SNewsWindow* w = SenderWindow(app, m);
    if (SServerConn* s = w ? ServerOfNode(w, m->word5) : nullptr)
        SendNewsRequest(s, NewsTransaction::GetNewsgroupList, nullptr, 0);
}

// The list keeps the order the server gave: the choice goes back to the first item.
void SortCommand(SClientApp* app, const SViewMessage*) {
    if (SNewsWindow* w = NewsWindowOf(app)) {
        UMenu::SetSelection(reinterpret_cast<SPopupMenuButtonView*>(w->sortMenu)->menu, 0);
        UView::InvalidateRect(w->sortMenu, &w->sortMenu->bounds);
    }
    UError::ThrowAt(ErrCode::Unimplemented, kTag, __LINE__);
}

void ShowCommand(SClientApp* app, const SViewMessage*) { ShowNewsWindow(app); }

void ShowForServerCommand(SClientApp* app, const SViewMessage* m) {
    // The menu item's value is looked up among the connections and must be a server; this is what
    // makes the cast below valid. An unknown value does nothing.
    SConnRecord* r = m ? FindConnection(app, m->itemValue, ConnectionKind::Server) : nullptr;
    if (r) ShowNewsForServer(app, reinterpret_cast<SServerConn*>(r));
}

void MakeNewsWindow(SClientApp* app) { CreateNewsWindow(app); }

// The divider and the outline's columns as the settings file remembers them.
void ApplyNewsSettings(SClientApp* app) {
    SNewsWindow* w = NewsWindowOf(app);
    if (!w) return;
    UColumnHeader::RestoreLayout(UColumnHierListView::HeaderOf(w->outline), app->newsColumns, sizeof app->newsColumns);
    // With 0xFFFF the divider stays where the layout put it.
    if (app->newsPaneSize != kNoPaneSize) UView::SetSplitterPosition(w->divider, app->newsPaneSize, false);
}

void TakeNewsSettings(SClientApp* app) {
    SNewsWindow* w = NewsWindowOf(app);
    if (!w) return;
    SColumnHeader* header = UColumnHierListView::HeaderOf(w->outline);
    // A layout too large for the settings field is not saved, and the columns saved earlier
    // remain.
    if (UColumnHeader::GetLayoutSize(header) <= sizeof app->newsColumns) {
        // Cleared first so that a layout shorter than the field leaves zeros behind it and not the
        // end of an older one.
        UMemory::Clear(app->newsColumns, sizeof app->newsColumns);
        UColumnHeader::SaveLayout(header, app->newsColumns, sizeof app->newsColumns);
    }
    // The divider is saved as the outline's height, for example bounds from 20 to 180 give 160.
    // ApplyNewsSettings hands that number back as the splitter position.
    app->newsPaneSize = u16(w->outline->bounds.bottom - w->outline->bounds.top);
}

// ---- replies and events

SRect NoBounds() { return {0, 0, 0, 0}; }

// Edit windows left on groups the new list dropped go with them.
void CloseDroppedEditors(SNewsgroupArray* old) {
    for (u32 i = 0; i < old->count; ++i) CloseNewsgroupEditor(&old->entries[i]);
}

void HandleNewsgroupList(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SServerNews* news = ServerNewsOf(server);
    if (!news) return;
    const SRect none = NoBounds();
    SNewsgroupArray old = {};
    LoadNewsgroupList(news, data, length, &none, app->chatFont, &old);
    // The old entries are freed when this function returns, also when a step below throws. Until
    // then the tree rows, the shown group and the editors may still point at them, so the steps
    // that let go of them must stay inside this scope. RebuildServerRows comes last and replaces
    // the rows.
    UMemory::Guard free([&old] { FreeNewsgroups(&old); });
    ForgetShownGroup(app, news);   // the shown group was one of the old entries
    CloseDroppedEditors(&old);
    CloseSavedNewsgroupEditors(app, news);
    UpdateServerUnread(news);
    RebuildServerRows(app, server, true);
}

void HandleNewsgroupInfo(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SNewsgroupRecord record;
    ReadNewsgroupInfo(data, length, &record);
    OpenNewsgroupEditorWith(app, server, &record);
}

// The group's list shows what came, also when a fault cut the reply short.
void AfterMessages(SClientApp* app, SNewsgroupEntry* g) {
    SNewsWindow* w = NewsWindowOf(app);
    // The message view and the post button change only when this group is the one shown; its row
    // in the outline is redrawn either way.
    if (w && w->shown == g) {
        UpdateMessageViewRange(w->messages);
        UView::SetEnabled(w->postButton, g->messages && g->messages->mayPost);
    }
    RedrawNewsgroupRow(app, g);
}

void HandleNewsMessages(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SServerNews* news = ServerNewsOf(server);
    if (!news) return;
    // The length is checked before the group id is read from the start of the data.
    if (!data || length < kNewsMessagesHeader) UError::ThrowAt(kBadReply, kTag, __LINE__);
    SNewsgroupEntry* g = FindNewsgroup(news, UWire::GetU32(data));
    // The group may have been dropped by a newer list while the request was under way; its
    // messages are then ignored.
    if (!g) return;
    try {
        LoadNewsMessages(g, data, length);
    } catch (const SError&) {
        AfterMessages(app, g);   // the messages read before the fault stay and show
        throw;
    }
    AfterMessages(app, g);
}

void HandleNewsMessage(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    if (SNewsgroupEntry* g = AddNewsMessage(ServerNewsOf(server), data, length)) AfterMessages(app, g);
}

void HandleMessagePosted(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SServerNews* news = ServerNewsOf(server);
    SNewsEvent e;
    if (!news || !ReadNewsEvent(news, data, length, &e) || !e.group) return;
    // A group whose messages were asked for fetches the new one, and HandleNewsMessage adds it
    // when the reply comes. For the others the event is applied to the record alone, since their
    // messages are requested when the group is first shown. An event for an unknown group has
    // already returned, without a sound.
    if (e.group->loaded) {
        u8 request[8];
        SendNewsRequest(server, NewsTransaction::GetNewsMessage, request, BuildMessageRequest(e.groupId, e.messageId, request));
    } else {
        ApplyNewsMessagePosted(news, e);
        RedrawNewsgroupRow(app, e.group);
    }
    PlaySoundSlot(app, SoundSlot::NewsArrived);
}

void HandleMessageDeleted(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SServerNews* news = ServerNewsOf(server);
    SNewsEvent e;
    if (!news || !ReadNewsEvent(news, data, length, &e) || !e.group) return;
    ApplyNewsMessageDeleted(e);
    AfterMessages(app, e.group);
}

// A refused "Get News Messages": the groups still waiting show "Error." and ask again when chosen.
u32 MessagesFailed(SClientApp* app, SServerConn* server, const SError* error) {
    SServerNews* news = ServerNewsOf(server);
    for (u32 i = 0; news && i < news->groupCount; ++i) {
        SNewsgroupEntry& g = news->groups[i];
        // The error is not matched to a group, so the waiting ones are found by their state. With
        // one group holding 12 messages, one downloading with none, and one never asked for, only
        // the second is reset.
        if (!g.loaded || !g.messages || g.messages->state != StackState::Downloading || GetStackCount(g.messages)) continue;
        g.loaded = 0;
        SetStackState(g.messages, StackState::Error);
        AfterMessages(app, &g);
    }
    return error->extra;
}

u32 SaveFailed(SClientApp* app, SServerConn* server, const SError* error) {
    // Counterpart of CloseSavedNewsgroupEditors in HandleNewsgroupList: the arriving list closes
    // the saved editors, a refused create or change shows them again.
    ShowSavedNewsgroupEditors(app, ServerNewsOf(server));
    return error->extra;
}

// ---- login and teardown

void NewsLoginStep(SClientApp* app, SServerConn* server, u8) {
    // A record that already exists is kept, so running this step again loses no groups. It must be
    // in place before the row is added, because sorting and drawing a server row read its news.
    if (!server->news) {
        auto* news = static_cast<SServerNews*>(UMemory::AllocClear(sizeof(SServerNews)));
        news->connection = server;
        news->postWindows.linkOffset = kPostWindowLinkOffset;
        server->news = news;
    }
    AddServerToNewsOutline(app, server);
}

// Takes the server's row out of the tree but keeps the news record, which NewsgroupsTeardownStep
// frees.
void NewsWindowTeardownStep(SClientApp* app, SServerConn* server, u8) { RemoveServerFromNews(app, server); }

void NewsgroupsTeardownStep(SClientApp* app, SServerConn* server, u8) {
    SServerNews* news = server->news;
    if (!news) return;
    // The message view, the post windows and the newsgroup windows belonging to this news are
    // dealt with before its contents are freed, and the record itself goes last. Moving
    // FreeServerNews up would leave them with pointers to freed memory.
    ForgetShownGroup(app, news);
    ClosePostWindows(app, news);
    CloseNewsgroupWindows(app, news);
    FreeServerNews(news);
    UMemory::Free(&server->news);
}

constexpr SCommandEntry kCommands[] = {
    {Command::Outline, &OutlineCommand},
    {Command::Post, &PostCommand},
    {Command::Reply, &ReplyCommand},
    {Command::Delete, &DeleteMessageCommand},
    {Command::Close, &CloseCommand},
    {Command::CreateGroup, &CreateGroupCommand},
    {Command::DeleteFromOutline, &DeleteGroupCommand},
    {Command::EditGroup, &EditGroupCommand},
    {Command::Refresh, &RefreshCommand},
    {Command::Sort, &SortCommand},
    {Command::Show, &ShowCommand},
    {Command::ShowForServer, &ShowForServerCommand},
};

// The news window is the fifth of the windows made hidden; the settings reach it once read.
constexpr SStartupStep kSteps[] = {
    {ConstructionStep(7) + 5, &MakeNewsWindow},
    {ConstructionStep(8) + 5, &ApplyNewsSettings},
    {kSettingsSaveStep + 5, &TakeNewsSettings},
};

constexpr SReplyHandler kReplies[] = {
    {NewsTransaction::NewsgroupInfo, &HandleNewsgroupInfo},
    {NewsTransaction::NewsgroupList, &HandleNewsgroupList},
    {NewsTransaction::NewsMessages, &HandleNewsMessages},
    {NewsTransaction::NewsMessage, &HandleNewsMessage},
};
constexpr SEventHandler kEvents[] = {
    {NewsTransaction::NewsMessagePosted, &HandleMessagePosted},
    {NewsTransaction::NewsMessageDeleted, &HandleMessageDeleted},
};
constexpr SFailedRequest kFailed[] = {
    {NewsTransaction::CreateNewsgroup, &SaveFailed},
    {NewsTransaction::SetNewsgroup, &SaveFailed},
    {NewsTransaction::GetNewsMessages, &MessagesFailed},
};
constexpr SLoginStep kLoginSteps[] = {{LoginStep::NewsOutline, &NewsLoginStep}};
constexpr STeardownStep kTeardownSteps[] = {
    {TeardownStep::NewsWindow, &NewsWindowTeardownStep},
    {TeardownStep::Newsgroups, &NewsgroupsTeardownStep},
};

}  // namespace

SNewsWindow* CreateNewsWindow(SClientApp* app) {
    SWindow* window = UView::NewWindowFromResource(sizeof(SNewsWindow), kLayout, kBindings,
                                                   sizeof kBindings / sizeof kBindings[0], 0, nullptr);
    // Disposes of the half-built window if a later step throws. It is dismissed just before the
    // window is stored in the application, so newsWindow does not point at an unfinished one.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    // Valid because SWindow is the first member and the window was allocated with the size of
    // SNewsWindow.
    auto* w = reinterpret_cast<SNewsWindow*>(window);
    w->app = app;
    SView* groups = w->groupHolder;
    SView* messages = w->messageHolder;
    SView* place = w->dividerPlace;
    if (!groups || !messages || !place || !w->sortMenu || !w->postButton)
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // The outline takes over its holder's parent, bounds and anchors, so the layout decides where
    // it sits and how it follows the window's size. The message view and the divider are made the
    // same way.
    w->outline = UView::NewColumnHierListView(0, groups->parent, &groups->bounds, kViewOptVisible | groups->anchors,
                                              Command::Outline, kOutlinePaneFlags, kOutlineFlags, kColumns,
                                              sizeof kColumns / sizeof kColumns[0]);
    SHierList* t = TreeOf(w);
    UHierList::SetIndent(t, kOutlineIndent);
    UHierList::SetDrawRowCallback(t, &DrawOutlineRow, w->outline);
    UHierList::SetRowMenuCallback(t, &BuildOutlineMenu, w);
    UColumnHeader::SetNotifyCallback(UColumnHierListView::HeaderOf(w->outline), &HeaderNotify, w);
    w->messages = NewMessageView(messages->parent, &messages->bounds, kViewOptVisible | messages->anchors, 0, 0);
    // Made after the outline and the message view because it takes both as its panes.
    w->divider = UView::NewSplitter(place->parent, &place->bounds, kViewOptVisible | place->anchors, w->outline,
                                    w->messages, kDividerMin1, kDividerMax, kDividerMin2, kDividerMax, 0);
    // No group is shown yet; ShowGroup enables the button when the group allows posting.
    UView::SetEnabled(w->postButton, false);
    UMenu::SetSelection(reinterpret_cast<SPopupMenuButtonView*>(w->sortMenu)->menu, 0);
    // One time in eight the placeholder says what its maker was up to.
    SNewsgroupEntry& p = w->placeholder;
    p.kind = kNewsgroupKind;
    UString::FromCString(&p.name, "(no newsgroups)", kNewsgroupNameMax);
    u8 dice = 0;
    UMemory::FillRandom(&dice, 1);
    // The low three bits are zero for 32 of the 256 byte values (0, 8, 16 up to 248), which is the
    // one in eight.
    if ((dice & 7) == 0) UString::FromCString(&p.description, "Programmin' the Night Away", kNewsgroupDescriptionMax);
    UWindow::SetActivateHandler(window->platformWindow, &NewsWindowActivated);
    dispose.Dismiss();
    app->newsWindow = window;
    return w;
}

SNewsWindow* NewsWindowOf(SClientApp* app) {
    SWindow* w = app ? app->newsWindow : nullptr;
    // Callers get either null or a checked window of the full size, so the cast holds and a null
    // test is all they need.
    return UView::IsWindowRecord(w, sizeof(SNewsWindow)) ? reinterpret_cast<SNewsWindow*>(w) : nullptr;
}

SServerNews* ServerNewsOf(SServerConn* server) {
    return server && server->head.kind == ConnectionKind::Server ? server->news : nullptr;
}

SServerConn* ServerOfNews(SClientApp* app, SServerNews* news) {
    // The connection is looked for in the application's list before it is read, since a news
    // record could still hold the address of one that has gone.
    if (!news || !news->connection || !IsListedConnection(app, news->connection)) return nullptr;
    SServerConn* s = news->connection;
    // The link must hold in both directions: the connection has to name this same news record as
    // its own.
    return s->head.kind == ConnectionKind::Server && s->news == news ? s : nullptr;
}

u32 SendNewsRequest(SServerConn* server, u32 type, const u8* data, u32 length) {
    u32 id = 0;
    // A failed send is caught and reported here, so no error leaves this function. The id then
    // keeps its 0, which ShowGroup takes as not sent.
    UError::RunCaught([&] { id = UTransport::Send(server->head.transport, type, 0, data, length); },
                      [&](const SError& e) { ReportConnectionError(server->head.app, &e, type, &server->head.name, nullptr); });
    return id;
}

void AddServerToNewsOutline(SClientApp* app, SServerConn* server) {
    SNewsWindow* w = NewsWindowOf(app);
    // A server already in the outline is left alone, so both the login step and ShowNewsForServer
    // can call this without making a second row.
    if (!w || !server || ServerNode(w, server)) return;
    SHierList* t = TreeOf(w);
    u32 at = 0;
    // Finds the insertion index with the comparison the outline is sorted by, so the new row needs
    // no full sort.
    UHierList::SearchChildren(t, 0, uptr(server), &at, &CompareRows, w);
    UHierList::AddNode(t, 0, at, kRowWidth, kRowHeight, uptr(server), HierNode::ShowExpander);
    UHierList::UpdateRows(t);
}

void RemoveServerFromNews(SClientApp* app, SServerConn* server) {
    SNewsWindow* w = NewsWindowOf(app);
    if (!w || !server) return;
    // Errors while removing the row are swallowed so that the shown group is detached in any case.
    UError::RunCaught([&] {
        if (const SHierNodeId node = ServerNode(w, server)) UHierList::RemoveNode(TreeOf(w), node, true);
    }, UError::kSwallowErrors);
    ForgetShownGroup(app, server->news);
}

void ShowNewsWindow(SClientApp* app) {
    bool any = false;
    // Stops at the first server connection; one is enough to open the window.
    for (auto* c = static_cast<SConnRecord*>(app->connections.head); c && !any; c = c->next)
        any = c->kind == ConnectionKind::Server;
    if (!any) {
        static const SPString kTitle = UString::Literal("Not Connected");
        static const SPString kText = UString::Literal("There is no News because you are not connected to any servers.");
        UMessageWindow::ShowMessage(1, 1, &kTitle, &kText, 0);
        return;
    }
    SNewsWindow* w = NewsWindowOf(app);
    if (!w) w = CreateNewsWindow(app);
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
}

void ShowNewsForServer(SClientApp* app, SServerConn* server) {
    SNewsWindow* w = NewsWindowOf(app);
    if (!w) w = CreateNewsWindow(app);
    if (!server) return;
    // Adds the row if it is missing, so that the lookup on the next line can find it.
    AddServerToNewsOutline(app, server);
    const SHierNodeId node = ServerNode(w, server);
    // A row already open is left as it is, which avoids asking for the list again each time the
    // window is opened for this server.
    if (node && !UHierList::IsExpanded(TreeOf(w), node)) ExpandServer(w, server, node);
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
}

void RebuildServerRows(SClientApp* app, SServerConn* server, bool expand) {
    SNewsWindow* w = NewsWindowOf(app);
    const SHierNodeId node = w ? ServerNode(w, server) : 0;
    if (!node) return;
    SHierList* t = TreeOf(w);
    // The old rows hold addresses of newsgroup entries, so they go before new ones are made from
    // the current array.
    UHierList::RemoveChildren(t, node);
    SServerNews* news = ServerNewsOf(server);
    if (news && news->groupCount) {
        for (u32 i = 0; i < news->groupCount; ++i)
            UHierList::AddNode(t, node, 0xFFFFFFFF, kRowWidth, kRowHeight, uptr(&news->groups[i]), 0);
        // The groups were appended in array order and are sorted once here, which is simpler than
        // finding a place for each.
        UHierList::SortChildren(t, node, &CompareRows, w);
    } else {
        // Servers without groups share this one placeholder, so its address cannot tell whose row
        // it is; ServerOfNode asks the parent node instead.
        UHierList::AddNode(t, node, 0xFFFFFFFF, kRowWidth, kRowHeight, uptr(&w->placeholder), 0);
    }
    if (expand) UHierList::Expand(t, node);
    UHierList::UpdateRows(t);
    UHierList::InvalidateNode(t, node);
}

void RedrawNewsgroupRow(SClientApp* app, SNewsgroupEntry* group) {
    SNewsWindow* w = NewsWindowOf(app);
    if (!w || !group) return;
    SHierList* t = TreeOf(w);
    UHierList::InvalidateNodeOfData(t, uptr(group));
    // The server's row shows its groups' unread mark and count.
    UpdateServerUnread(group->server);
    if (SServerConn* server = ServerOfNews(app, group->server)) UHierList::InvalidateNodeOfData(t, uptr(server));
}

void ForgetShownGroup(SClientApp* app, SServerNews* news) {
    SNewsWindow* w = NewsWindowOf(app);
    // Reads the shown entry to learn its server, so it has to be called while that entry still
    // exists, before its list is freed.
    if (w && news && w->shown && w->shown->server == news) DetachShown(w);
}

// The tables have static storage, so they stay valid for as long as the program runs.
void AddNewsCommands() {
    AppTables::Add(kCommands);
    AppTables::Add(kSteps);
    AppTables::Add(kReplies);
    AppTables::Add(kEvents);
    AppTables::Add(kFailed);
    AppTables::Add(kLoginSteps);
    AppTables::Add(kTeardownSteps);
}
