/*
 * Keeps user records on screen in three kinds of view: a flat list, a tree of servers with their
 * users, and a small view of one user. Each row, user node and icon view holds its own reference
 * to the record, taken when the user goes in and given back by a dispose callback or when the icon
 * view changes user. The create functions install callbacks for drawing, menus and disposal, and
 * the later calls recognise their views by the draw callback. Lists also keep a width per row,
 * from which the scrollable width is derived.
 */
#include "client/core/UserLists.h"

#include "client/core/ClientListRows.h"
#include "client/core/Connections.h"
#include "client/core/UserRows.h"
#include "client/core/Users.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"

namespace {

constexpr u32 kTag = ModuleTag("ULV");
constexpr u32 kIconViewCode = FourCC("MyUs");
constexpr u32 kServerMenu = FourCC("svrk");
constexpr u32 kServerNodeHeight = 18;
constexpr i32 kServerNameInset = 2;
constexpr i32 kServerFrame = 2;

SUserIconView* gIconViews = nullptr;   // every "MyUs" view

u32 RowHeight(bool small) { return small ? kSmallUserRowHeight : kUserRowHeight; }
u32 NodeHeight(bool small) { return small ? kSmallUserNodeHeight : kUserNodeHeight; }

SUserListView* ListViewOf(void* view) { return UserListOf(static_cast<SView*>(view)); }

// The copy is made before the old font is released, so a font that is the field's own current
// value is still valid while it is copied.
void SetFontCopy(SFontDesc* field, SFontDesc font) {
    const SFontDesc copy = UFontDesc::Copy(font);
    UFontDesc::Release(field);
    *field = copy;
}

// ---- the per-row widths: the largest is kept with its count, so a removal scans only when the
// last row of that width goes, and nothing is measured again.
void NoteWidth(SUserListView* v, u32 width) {
    // Widths 120, 150, 150 noted in turn leave widest at 150 and widestRows at 2.
    if (width > v->widest) {
        v->widest = width;
        v->widestRows = 1;
    } else if (width == v->widest) {
        ++v->widestRows;
    }
}

void RescanWidths(SUserListView* v) {
    v->widest = v->widestRows = 0;
    for (u32 i = 0; i < v->rowWidths.count; ++i) NoteWidth(v, u32(v->rowWidths.data[i]));
}

void ForgetWidth(SUserListView* v, u32 row) {
    // The word leaves the array before any rescan, so the rescan sees just the rows that remain.
    // With widths 120 and 150, removing the second brings widestRows to 0 and the rescan yields
    // 120 with a count of 1.
    const u32 width = u32(UArray::RemoveWordAt(&v->rowWidths, row));
    if (width == v->widest && --v->widestRows == 0) RescanWidths(v);
}

void ApplyWidth(SUserListView* v) {
    UView::SetListContentWidth(&v->list.scroller.header, v->widest > kUserListMinWidth ? v->widest : kUserListMinWidth);
}

// Gives back the reference taken in AddUserToListView or FillUserListView. It is the model's
// dispose-item callback, so code that deletes rows must not release the users a second time.
void ReleaseRowUser(void*, void* item, u32) {
    auto* user = static_cast<SUserRecord*>(item);
    ReleaseUserRecord(&user);
}

void ListDisposed(void* view) {
    auto* v = static_cast<SUserListView*>(view);
    UFontDesc::Release(&v->font);
    UArray::FreeWords(&v->rowWidths);
}

void AppendCommand(SMenu* menu, u32 command, const char* text, u32 flags = 0) {
    SPString t;
    UString::FromCString(&t, text, 255);
    UMenu::AppendItem(menu, command, &t, flags, 0, 0);
}

u32 IgnoreFlags(const SUserRecord* user) { return user->ignored ? kMenuItemChecked : kMenuItemDash; }

// ---- the tree
SHierList* TreeModel(void* view) { return UHierListView::TreeOf(&UserTreeOf(static_cast<SView*>(view))->tree.scroller.header); }

// Depth decides what a node is: a node whose parent is 0 is a server and carries a connection id,
// and one below it is a user and carries a record pointer. Test this before casting node data.
bool IsUserNode(SHierList* t, SHierNodeId node) {
    return node && UHierList::NodeExists(t, node) && UHierList::GetParent(t, node) != 0;
}

void ReleaseNodeUser(void* view, SHierNodeId node, uptr data) {
    SHierList* t = UHierListView::TreeOf(static_cast<SView*>(view));
    // A server node's data is a connection id, so it must not reach the cast below.
    if (UHierList::GetParent(t, node) == 0) return;
    auto* user = reinterpret_cast<SUserRecord*>(data);
    ReleaseUserRecord(&user);
}

u32 ServerNodeWidth(const SUserTreeView* v, const SConnRecord* connection) {
    return UFontDesc::MeasureText(v->font, connection->name.text, connection->name.len) + 5;
}

void TreeDisposed(void* view) { UFontDesc::Release(&static_cast<SUserTreeView*>(view)->font); }

void AddUserNode(SUserTreeView* v, SHierList* t, SHierNodeId server, SUserRecord* user) {
    CheckUser(user);
    const u32 width = MeasureUserRowWidth(user, v->font, v->smallIcons);
    RetainUserRecord(user);
    // The node's reference is taken before the node exists, and the guard returns it if AddNode
    // throws. After Dismiss the node owns it, and ReleaseNodeUser gives it back. Callers run
    // UpdateRows themselves, which lets ExpandServerNode add many users and update once.
    UMemory::Guard release([&] { ReleaseUserRecord(&user); });
    UHierList::AddNode(t, server, kNoRow, width, NodeHeight(v->smallIcons), uptr(user), 0);
    release.Dismiss();
}

// ---- "MyUs"
SUserIconView* IconViewOf(SView* view) {
    UView::Check(view, kTag);
    // The class code is compared before the cast, because another class of view would not have the
    // user and next fields.
    if (UView::GetClassCode(view) != kIconViewCode) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SUserIconView*>(view);
}

void DrawIconView(SView* view, SImagePort* port, const SRect*, uptr) {
    auto* v = reinterpret_cast<SUserIconView*>(view);
    if (!v->user) return;
    SRect clip;
    UImage::GetClip(port, &clip);
    UImage::IntersectClip(port, &view->bounds);
    // The port's clip is put back even when DrawUserRow throws, so what is drawn next is not cut
    // to this view's bounds.
    UMemory::Guard restore([&] { UImage::SetClip(port, &clip); });
    DrawUserRow(v->user, port, &view->bounds, 0, 0, false, false);
}

void InitIconView(SView* view, const u8*, u32, u8) {
    auto* v = reinterpret_cast<SUserIconView*>(view);
    // Linking in at the head lets RedrawUserIconViews find the view. DisposeIconView has to take
    // it out again, or the chain would lead to a dead view.
    v->next = gIconViews;
    gIconViews = v;
}

void DisposeIconView(SView* view) {
    auto* v = reinterpret_cast<SUserIconView*>(view);
    // Walking the address of each link instead of the views makes the head and the middle of the
    // chain the same case: the link that points at v is made to point past it.
    for (SUserIconView** at = &gIconViews; *at; at = &(*at)->next)
        if (*at == v) {
            *at = v->next;
            break;
        }
    ReleaseUserRecord(&v->user);
}

}  // namespace

// ---- user list views

SView* CreateUserListView(SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 listFlags) {
    u32 flags = listFlags;
    // A Toggle list has its rows drawn in the active state at all times; DrawUserListItem adds
    // that bit when alwaysActive is set.
    const bool alwaysActive = (listFlags & ListFlag::Toggle) != 0;
    if (!alwaysActive) flags |= (listFlags & ListFlag::ReportChanges) ? 0x210 : 0x315;
    else flags |= ListFlag::ClosingLine;
    SView* view = UView::NewListView(sizeof(SUserListView), parent, rect, options, command, paneFlags | kPaneNoBackground,
                                     flags);
    // Until Dismiss, an error in the set-up below disposes of the half-prepared view.
    UMemory::Guard drop([&] { UView::DisposeView(&view); });
    auto* v = reinterpret_cast<SUserListView*>(view);
    v->alwaysActive = alwaysActive ? 1 : 0;
    SListModel* m = UListView::ListOf(view);
    UListModel::SetDisposedCallback(m, &ListDisposed, view);
    UListModel::SetDisposeItemCallback(m, &ReleaseRowUser, view);
    // This callback with the view as its context also serves as the mark of a user list, which
    // UserListOf tests. Replacing either makes the functions that go through UserListOf throw for
    // this view.
    UListModel::SetDrawRowCallback(m, &DrawUserListItem, view);
    UListModel::SetRowMenuCallback(m, &UserListItemMenu, view);
    UListModel::SetRowHeight(m, kUserRowHeight);
    UScrollPane::SetLineStep(UScrollerView::PaneOf(view), u16(kUserRowHeight));
    UView::SetListContentWidth(view, kUserListMinWidth);
    drop.Dismiss();
    return view;
}

SUserListView* UserListOf(SView* view) {
    UListView::ListOf(view);   // a live list view
    auto* v = reinterpret_cast<SUserListView*>(view);
    SListModel* m = v->list.list;
    // Both the procedure and the context must match, so a list view of another kind is refused
    // before its extra fields are read.
    if (m->callbacks.drawRow.proc != &DrawUserListItem || m->callbacks.drawRow.context != view)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return v;
}

void AddUserToListView(SView* view, SUserRecord* user) {
    if (!user) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SUserListView* v = UserListOf(view);
    CheckUser(user);
    SListModel* m = v->list.list;
    const u32 width = MeasureUserRowWidth(user, v->font, v->smallIcons);
    // Room for the width is reserved before the row goes in, so that the append after InsertRows
    // does not have to grow the array. A failure between the two would leave a row without a
    // width, and word i must stay the width of row i.
    UArray::ReserveWords(&v->rowWidths, 1);
    RetainUserRecord(user);
    // If the insertion throws, the reference just taken is returned. Once the row is in,
    // ReleaseRowUser is responsible for it.
    UMemory::Guard release([&] { ReleaseUserRecord(&user); });
    void* item = user;
    UListModel::InsertRows(m, UListModel::GetRowCount(m), &item, 1, RowHeight(v->smallIcons));
    release.Dismiss();
    UArray::AppendWord(&v->rowWidths, width);
    const u32 before = v->widest;
    NoteWidth(v, width);
    // An added row can widen the content but never narrow it, so the view is told just when the
    // maximum grew. The count label stays as it was until UpdateUserCountLabel runs.
    if (v->widest > before) ApplyWidth(v);
}

bool RemoveUserFromListView(SView* view, SUserRecord* user) {
    SUserListView* v = UserListOf(view);
    u32 row = 0;
    if (!user || !UListModel::FindItem(v->list.list, user, &row)) return false;
    // This drops the row's reference, perhaps the last one, so user is not used after it. The
    // width at the same index must go too, to keep the array in step with the rows.
    UListModel::DeleteRows(v->list.list, row, 1);
    ForgetWidth(v, row);
    ApplyWidth(v);
    UpdateUserCountLabel(view);
    return true;
}

u32 RemoveDepartedUsersFromListView(SView* view) {
    SUserListView* v = UserListOf(view);
    SListModel* m = v->list.list;
    u32 removed = 0;
    // Going from the last row up means a deletion does not move rows still to be looked at. If
    // rows 2, 3 and 5 have departed, row 5 goes first, row 4 stays, then rows 2 and 3 go in one
    // call with first = 2 and count = 2.
    for (u32 row = UListModel::GetRowCount(m); row-- > 0;) {
        auto* user = static_cast<SUserRecord*>(UListModel::GetItem(m, row));
        if (!user || !user->departed) continue;
        // A run of departed rows goes at once.
        u32 first = row;
        while (first > 0) {
            auto* before = static_cast<SUserRecord*>(UListModel::GetItem(m, first - 1));
            if (!before || !before->departed) break;
            --first;
        }
        const u32 count = row - first + 1;
        UListModel::DeleteRows(m, first, count);
        // The widths about to go are counted off while they are still in the array. The rescan
        // waits until all the runs are gone, so it happens at most once.
        for (u32 i = first; i < first + count && i < v->rowWidths.count; ++i)
            if (u32(v->rowWidths.data[i]) == v->widest && v->widestRows) --v->widestRows;
        UArray::RemoveWords(&v->rowWidths, first, count);
        removed += count;
        // The loop's own decrement moves on to first - 1, which the inner loop found not departed,
        // or ends the loop when first is 0.
        row = first;
    }
    if (!removed) return 0;
    if (v->widestRows == 0) RescanWidths(v);
    ApplyWidth(v);
    UpdateUserCountLabel(view);
    return removed;
}

void ClearUserListView(SView* view) {
    SUserListView* v = UserListOf(view);
    SListModel* m = v->list.list;
    if (const u32 rows = UListModel::GetRowCount(m)) UListModel::DeleteRows(m, 0, rows);
    // Widths and their maximum are cleared along with the rows; ApplyWidth then falls back to
    // kUserListMinWidth.
    UArray::TruncateWords(&v->rowWidths, 0);
    v->widest = v->widestRows = 0;
    ApplyWidth(v);
    UpdateUserCountLabel(view);
}

void FillUserListView(SView* view, const SServerUsers* users) {
    SUserListView* v = UserListOf(view);
    SListModel* m = v->list.list;
    if (const u32 rows = UListModel::GetRowCount(m)) UListModel::DeleteRows(m, 0, rows);
    UArray::TruncateWords(&v->rowWidths, 0);
    v->widest = v->widestRows = 0;
    const u32 n = CountServerUsers(users);
    // The old rows are already gone, so if measuring or inserting throws, the list stays empty,
    // and this guard brings the widths, content width and label in line with that.
    UMemory::Guard empty([&] {
        UArray::TruncateWords(&v->rowWidths, 0);
        v->widest = v->widestRows = 0;
        ApplyWidth(v);
        UpdateUserCountLabel(view);
    });
    if (n) {
        UArray::ReserveWords(&v->rowWidths, n);
        // Measuring comes before the references are taken, so an error here has no users to
        // release.
        for (u32 i = 0; i < n; ++i) {
            const u32 width = MeasureUserRowWidth(GetServerUser(users, i), v->font, v->smallIcons);
            UArray::AppendWord(&v->rowWidths, width);
            NoteWidth(v, width);
        }
        for (u32 i = 0; i < n; ++i) RetainUserRecord(GetServerUser(users, i));
        // The n references belong to this function until InsertRows succeeds; on an error each is
        // returned. This guard is declared after the other one and so runs before it.
        UMemory::Guard release([&] {
            for (u32 i = 0; i < n; ++i) {
                SUserRecord* user = GetServerUser(users, i);
                ReleaseUserRecord(&user);
            }
        });
        static_assert(sizeof(uptr) == sizeof(void*));
        // The server's array stores record pointers as integer words. It is passed on as an array
        // of pointers without a copy, which is why the two sizes are asserted equal.
        UListModel::InsertRows(m, 0, reinterpret_cast<void* const*>(users->users.data), n, RowHeight(v->smallIcons));
        release.Dismiss();
    }
    empty.Dismiss();
    ApplyWidth(v);
    UpdateUserCountLabel(view);
}

// Gives the first row with this id, or null. The pointer is borrowed from the row: a caller that
// keeps it past the row's removal must retain it.
SUserRecord* FindUserInListView(SView* view, u32 userId) {
    SUserListView* v = UserListOf(view);
    u32 count = 0;
    void* const* items = UListModel::GetItems(v->list.list, &count);
    for (u32 i = 0; i < count; ++i) {
        auto* user = static_cast<SUserRecord*>(items[i]);
        if (user && user->userId == userId) return user;
    }
    return nullptr;
}

SUserRecord* GetUserAtRow(SView* view, u32 row) {
    SUserListView* v = UserListOf(view);
    return UListModel::IsValidRow(v->list.list, row) ? static_cast<SUserRecord*>(UListModel::GetItem(v->list.list, row))
                                                     : nullptr;
}

void SetUserRowMarked(SView* view, SUserRecord* user, bool on) {
    SUserListView* v = UserListOf(view);
    CheckUser(user);
    // The mark is kept in the user record, not in the row, so other views of the same record share
    // it. Just this list is redrawn, and an unchanged mark causes no redraw.
    if (user->unread == (on ? 1 : 0)) return;
    user->unread = on ? 1 : 0;
    UListModel::InvalidateItem(v->list.list, user);
}

void SetUserListViewStyle(SView* view, SFontDesc font, bool small) {
    SUserListView* v = UserListOf(view);
    SetFontCopy(&v->font, font);
    SListModel* m = v->list.list;
    // The icon size follows only when the model reports true for the new height. The measuring
    // below therefore uses v->smallIcons, not the small argument.
    if (UListModel::SetRowHeight(m, RowHeight(small))) {
        UScrollPane::SetLineStep(UScrollerView::PaneOf(view), u16(RowHeight(small)));
        v->smallIcons = small ? 1 : 0;
    }
    u32 count = 0;
    void* const* items = UListModel::GetItems(m, &count);
    for (u32 i = 0; i < count && i < v->rowWidths.count; ++i)
        v->rowWidths.data[i] = MeasureUserRowWidth(static_cast<SUserRecord*>(items[i]), v->font, v->smallIcons);
    // Every stored width may have changed with the font or icon size, so the maximum and its count
    // are built anew.
    RescanWidths(v);
    ApplyWidth(v);
    UView::InvalidateRect(view, &view->bounds);
}

void UpdateUserListWidth(SView* view) {
    SUserListView* v = UserListOf(view);
    // Works from the stored widths and measures no text. It is needed after rowWidths has been
    // written in place, as RefreshUserInListView does, since the row that changed may have been
    // the widest.
    RescanWidths(v);
    ApplyWidth(v);
}

void UpdateUserCountLabel(SView* view) {
    SUserListView* v = UserListOf(view);
    if (!v->countLabel) return;
    const u32 rows = UListModel::GetRowCount(v->list.list);
    // Twelve rows give "[12]"; an empty list gives empty text, which clears an earlier count.
    SPString text = {};
    if (rows) {
        UString::AppendChar(&text, '[');
        UString::AppendUnsigned(&text, rows, 0);
        UString::AppendChar(&text, ']');
    }
    UView::SetText(v->countLabel, text.text, text.len);
}

void RefreshUserInListView(SView* view, SUserRecord* user, bool remeasure) {
    SUserListView* v = UserListOf(view);
    u32 count = 0;
    void* const* items = UListModel::GetItems(v->list.list, &count);
    bool widthChanged = false;
    for (u32 row = 0; row < count; ++row) {
        // The search goes on after a match, so a user present in several rows is refreshed in each
        // one.
        if (items[row] != user) continue;
        UListModel::InvalidateRow(v->list.list, row);
        // Without remeasure the row is just redrawn, which suits changes that leave the width
        // alone.
        if (!remeasure || row >= v->rowWidths.count) continue;
        const u32 width = MeasureUserRowWidth(user, v->font, v->smallIcons);
        if (width == u32(v->rowWidths.data[row])) continue;
        v->rowWidths.data[row] = width;
        widthChanged = true;
    }
    if (widthChanged) UpdateUserListWidth(view);
}

void DrawUserListItem(void* view, void* item, u32, u32 state, SImagePort* port, const SRect* rowRect, const SRect*) {
    SUserListView* v = ListViewOf(view);
    if (v->alwaysActive) state |= kRowDrawActive;
    // The grid line the rows share, then the user inside it.
    BeginListRow(port, rowRect, state & ~u32(kRowSelected), nullptr, v->font);
    if (!item) return;
    // A row of {0, 0, 200, 20} leaves {1, 1, 199, 20} for the user: one unit off the left, top and
    // right, none off the bottom.
    const SRect inside = {rowRect->left + 1, rowRect->top + 1, rowRect->right - 1, rowRect->bottom};
    DrawUserRow(static_cast<SUserRecord*>(item), port, &inside, v->font, state, v->smallIcons, v->showUnread);
}

void UserListItemMenu(void* view, void* item, u32, SMenu* menu, const SInputEvent*) {
    SUserListView* v = ListViewOf(view);
    auto* user = static_cast<SUserRecord*>(item);
    // With no user under the pointer the menu offers the chat invitation at most, and otherwise
    // stays empty.
    if (!user) {
        if (v->chatMenu) AppendCommand(menu, 8, "Invite Users To This Chat...");
        return;
    }
    CheckUser(user);
    // A record can outlive its connection, so the pointer is tested before its kind is read. Such
    // a user gets a single disabled line, which the delete item can still follow.
    if (!user->connection) {
        AppendCommand(menu, 0, "(Disconnected)", kMenuItemDisabled);
    } else if (user->connection->kind == ConnectionKind::Direct) {
        AppendCommand(menu, 5, "Send Message...");
        AppendCommand(menu, 12, "Voice Chat");
        AppendCommand(menu, 7, "Copy Description");
        UMenu::AppendSeparator(menu);
        AppendCommand(menu, 10, "Disconnect");
    } else {
        AppendCommand(menu, 5, "Send Message...");
        AppendCommand(menu, 6, "Get Info");
        AppendCommand(menu, 7, "Copy Description");
        UMenu::AppendSeparator(menu);
        if (v->chatMenu) {
            AppendCommand(menu, 8, "Invite Users To This Chat...");
            UMenu::AppendSeparator(menu);
        }
        AppendCommand(menu, 9, "Ignore", IgnoreFlags(user));
        AppendCommand(menu, 10, "Disconnect...");
    }
    if (v->deleteItem) AppendCommand(menu, 11, "Delete Messages");
}

// ---- the users tree

SView* CreateUserTreeView(SClientApp* app, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                          u32 treeFlags) {
    SView* view = UView::NewHierListView(sizeof(SUserTreeView), parent, rect, options, command, paneFlags, treeFlags);
    UMemory::Guard drop([&] { UView::DisposeView(&view); });
    auto* v = reinterpret_cast<SUserTreeView*>(view);
    v->app = app;
    SHierList* t = UHierListView::TreeOf(view);
    UHierList::SetDisposedCallback(t, &TreeDisposed, view);
    UHierList::SetDisposeNodeCallback(t, &ReleaseNodeUser, view);
    // As with the list, this callback and its context are what UserTreeOf recognises the view by.
    UHierList::SetDrawRowCallback(t, &DrawUserTreeRow, view);
    UHierList::SetRowMenuCallback(t, &UserTreeItemMenu, view);
    UHierList::SetIndents(t, 20, 1);
    drop.Dismiss();
    return view;
}

SUserTreeView* UserTreeOf(SView* view) {
    SHierList* t = UHierListView::TreeOf(view);
    if (t->callbacks.drawRow.proc != &DrawUserTreeRow || t->callbacks.drawRow.context != view)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SUserTreeView*>(view);
}

void SetUserTreeStyle(SView* view, SFontDesc font, bool small) {
    SUserTreeView* v = UserTreeOf(view);
    SHierList* t = v->tree.tree;
    SetFontCopy(&v->font, font);
    v->smallIcons = small ? 1 : 0;
    for (u32 i = 0;; ++i) {
        uptr id = 0;
        const SHierNodeId server = UHierList::GetChild(t, 0, i, &id);
        if (!server) break;
        // A server whose connection can no longer be found keeps its old size.
        if (const SConnRecord* connection = FindConnection(v->app, u32(id)))
            UHierList::SetNodeSize(t, server, ServerNodeWidth(v, connection), kServerNodeHeight);
        if (!UHierList::IsExpanded(t, server)) continue;
        // User nodes were sized for the old font and icons, so they are removed instead of
        // measured again, and the server is collapsed to match. An ExpandServerNode call is needed
        // to show the users again.
        UHierList::RemoveChildren(t, server);
        UHierList::Collapse(t, server);
    }
    UHierList::UpdateRows(t);
    UView::InvalidateRect(view, &view->bounds);
}

SHierNodeId FindServerNode(SView* view, u32 connectionId) {
    SUserTreeView* v = UserTreeOf(view);
    // Server nodes carry the connection id as their data. An id of 0 stands for no connection and
    // is not searched for; 0 is also the answer when no node matches.
    return connectionId ? UHierList::FindNodeByData(v->tree.tree, connectionId, 0, false) : 0;
}

SHierNodeId AddServerNode(SView* view, const SConnRecord* connection) {
    SUserTreeView* v = UserTreeOf(view);
    if (!connection) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // Adding the same connection twice yields the node already there, so a server does not appear
    // twice.
    if (const SHierNodeId present = FindServerNode(view, connection->id)) return present;
    SHierList* t = v->tree.tree;
    const SHierNodeId node = UHierList::AddNode(t, 0, kNoRow, ServerNodeWidth(v, connection), kServerNodeHeight,
                                                connection->id, HierNode::ShowExpander);
    UHierList::UpdateRows(t);
    return node;
}

bool RemoveServerNode(SView* view, u32 connectionId) {
    const SHierNodeId node = FindServerNode(view, connectionId);
    if (!node) return false;
    SHierList* t = TreeModel(view);
    UHierList::RemoveNode(t, node, false);
    UHierList::UpdateRows(t);
    return true;
}

void ExpandServerNode(SView* view, const SConnRecord* connection, const SServerUsers* users) {
    SUserTreeView* v = UserTreeOf(view);
    const SHierNodeId node = connection ? FindServerNode(view, connection->id) : 0;
    if (!node) return;
    SHierList* t = v->tree.tree;
    // Old children go first, so calling this for an open server rebuilds its users instead of
    // doubling them.
    UHierList::RemoveChildren(t, node);
    // If adding one of the users throws, those added before it are removed again, so no partial
    // set stays under the server.
    UMemory::Guard undo([&] { UHierList::RemoveChildren(t, node); });
    for (u32 i = 0, n = CountServerUsers(users); i < n; ++i) AddUserNode(v, t, node, GetServerUser(users, i));
    undo.Dismiss();
    UHierList::Expand(t, node);
    UHierList::UpdateRows(t);
}

void CollapseServerNode(SView* view, u32 connectionId) {
    const SHierNodeId node = FindServerNode(view, connectionId);
    if (!node) return;
    SHierList* t = TreeModel(view);
    // Closing a server discards its user nodes and their references, rather than hiding them.
    // AddUserToServerNode relies on this.
    UHierList::RemoveChildren(t, node);
    UHierList::Collapse(t, node);
    UHierList::UpdateRows(t);
}

bool IsServerNodeExpanded(SView* view, u32 connectionId) {
    const SHierNodeId node = FindServerNode(view, connectionId);
    return node && UHierList::IsExpanded(TreeModel(view), node);
}

void AddUserToServerNode(SView* view, u32 connectionId, SUserRecord* user) {
    SUserTreeView* v = UserTreeOf(view);
    const SHierNodeId node = FindServerNode(view, connectionId);
    // A closed server has no user nodes, so the user is skipped; the next ExpandServerNode builds
    // the children from the full set of users.
    if (!node || !UHierList::IsExpanded(v->tree.tree, node)) return;
    AddUserNode(v, v->tree.tree, node, user);
    UHierList::UpdateRows(v->tree.tree);
}

bool RemoveUserNode(SView* view, u32 connectionId, SUserRecord* user) {
    const SHierNodeId server = FindServerNode(view, connectionId);
    if (!server || !user) return false;
    SHierList* t = TreeModel(view);
    // The node is found by record pointer among this server's children, so a different record with
    // the same user id does not match.
    const SHierNodeId node = UHierList::FindNodeByData(t, uptr(user), server, false);
    if (!node) return false;
    UHierList::RemoveNode(t, node, false);
    UHierList::UpdateRows(t);
    return true;
}

u32 RemoveDepartedUsersFromServerNode(SView* view, u32 connectionId) {
    const SHierNodeId server = FindServerNode(view, connectionId);
    if (!server) return 0;
    SHierList* t = TreeModel(view);
    u32 removed = 0;
    // Counting down keeps the indexes of the children not yet visited valid after a removal. The
    // departed flag is read before RemoveNode, which may release the last reference to the record.
    for (u32 i = UHierList::GetChildCount(t, server); i-- > 0;) {
        uptr data = 0;
        const SHierNodeId node = UHierList::GetChild(t, server, i, &data);
        if (!node || !reinterpret_cast<SUserRecord*>(data)->departed) continue;
        UHierList::RemoveNode(t, node, false);
        ++removed;
    }
    if (removed) UHierList::UpdateRows(t);
    return removed;
}

void RefreshUserNode(SView* view, u32 connectionId, SUserRecord* user, bool remeasure) {
    SUserTreeView* v = UserTreeOf(view);
    const SHierNodeId server = FindServerNode(view, connectionId);
    if (!server || !user) return;
    SHierList* t = v->tree.tree;
    const SHierNodeId node = UHierList::FindNodeByData(t, uptr(user), server, false);
    if (!node) return;
    if (remeasure) UHierList::SetNodeSize(t, node, MeasureUserRowWidth(user, v->font, v->smallIcons), NodeHeight(v->smallIcons));
    // Rows are updated before the node is invalidated, so the redraw uses the position that
    // follows from a changed size.
    UHierList::UpdateRows(t);
    UHierList::InvalidateNode(t, node);
}

SUserRecord* GetUserOfNode(SView* view, SHierNodeId node) {
    SHierList* t = TreeModel(view);
    return IsUserNode(t, node) ? reinterpret_cast<SUserRecord*>(UHierList::GetNodeData(t, node)) : nullptr;
}

u32 GetConnectionOfNode(SView* view, SHierNodeId node) {
    SHierList* t = TreeModel(view);
    // A user node gives 0 as well: its data is a pointer and must not be returned as a connection
    // id.
    if (!node || !UHierList::NodeExists(t, node) || UHierList::GetParent(t, node) != 0) return 0;
    return u32(UHierList::GetNodeData(t, node));
}

void DrawUserTreeRow(void* view, SHierNodeId node, uptr data, u32 state, SImagePort* port, const SRect* rowRect,
                     const SRect*) {
    SUserTreeView* v = UserTreeOf(static_cast<SView*>(view));
    SHierList* t = v->tree.tree;
    if (UHierList::GetParent(t, node) != 0) {
        DrawUserRow(reinterpret_cast<SUserRecord*>(data), port, rowRect, v->font, state, v->smallIcons, false);
        return;
    }
    const SRect& r = *rowRect;
    const bool active = (state & kHierRowDrawActive) != 0;
    // A selected server is filled in an active view and just framed otherwise. The selected text
    // colour below is used for the filled case alone, since framed text still stands on the plain
    // background.
    if (state & HierNode::Selected) {
        if (active) {
            UThemeDraw::FillThemeColor(port, rowRect, kRowSelectionColor);
        } else {
            UImage::SetPenThemeColor(port, kRowSelectionColor);
            UImage::FrameRect(port, rowRect, kServerFrame);
        }
    }
    // The node keeps an id instead of a pointer, so a connection that has gone simply leaves the
    // row without a name.
    const SConnRecord* connection = FindConnection(v->app, u32(data));
    if (!connection) return;
    UImage::SetPenThemeColor(port, (state & HierNode::Selected) && active ? kRowSelectedTextColor : kRowTextColor);
    const SRect text = {r.left + kServerNameInset, r.top, r.right, r.bottom};
    UImage::DrawTextTruncated(port, v->font, &text, connection->name.text, connection->name.len, UImage::kTextMiddle);
}

void UserTreeItemMenu(void* view, SHierNodeId node, uptr data, SMenu* menu, const SInputEvent*) {
    SUserTreeView* v = UserTreeOf(static_cast<SView*>(view));
    SHierList* t = v->tree.tree;
    if (!node || !UHierList::NodeExists(t, node)) return;
    if (UHierList::GetParent(t, node) == 0) {
        UMenu::SetFlags(menu, kMenuCommands | kMenuTallRows);
        u32 count = 0;
        const u32 first = UMenu::InsertItemsFromResource(menu, kNoRow, kServerMenu, &count);
        // Each item from the resource gets the connection id as its value, which ties a chosen
        // command to this server.
        if (count) UMenu::SetItemValues(menu, first, count, u32(data));
        return;
    }
    auto* user = CheckUser(reinterpret_cast<SUserRecord*>(data));
    if (!user->connection) {
        AppendCommand(menu, 0, "(Disconnected)", kMenuItemDisabled);
        return;
    }
    // Users on a direct connection get no menu items in the tree.
    if (user->connection->kind == ConnectionKind::Direct) return;
    // The numbers 13 to 17 differ from those UserListItemMenu uses for the same actions, so a
    // command tells whether it came from the tree or a list.
    AppendCommand(menu, 13, "Send Message...");
    AppendCommand(menu, 14, "Get Info");
    AppendCommand(menu, 15, "Copy Description");
    UMenu::AppendSeparator(menu);
    AppendCommand(menu, 16, "Ignore", IgnoreFlags(user));
    AppendCommand(menu, 17, "Disconnect...");
}

SUserRecord* UserOfMessage(const SViewMessage* message) {
    if (!message) return nullptr;
    auto* view = reinterpret_cast<SView*>(message->sender);
    // The sender is taken for a view only if its magic value and class pointer are in place.
    if (!view || view->magic != kViewMagic || !view->viewClass) return nullptr;
    SUserRecord* user = nullptr;
    // A list or tree that is not a user view makes UserListOf or UserTreeOf throw. The error is
    // swallowed, user stays null, and the caller sees a message without a user.
    UError::RunCaught(
        [&] {
            const u32 code = UView::GetClassCode(view);
            if (code == UListView::kCode) user = GetUserAtRow(view, message->word5);
            else if (code == UHierListView::kCode) user = GetUserOfNode(view, message->word5);
        },
        UError::kSwallowErrors);
    return user;
}

// ---- "MyUs"

const SViewClass* UserIconViewClass() {
    // The static initialiser runs once, on the first call, so the class is registered a single
    // time. The class record is static as well, because its address stays in use after the lambda
    // returns.
    static const SViewClass* registered = [] {
        static SViewClass c = UView::MakeClass(*UView::GetPlainViewClass(), kIconViewCode, sizeof(SUserIconView));
        c.InitFromData = &InitIconView;
        c.Draw = &DrawIconView;
        c.Dispose = &DisposeIconView;
        UView::RegisterClass(&c);
        return &c;
    }();
    return registered;
}

SView* CreateUserIconView(SView* parent, const SRect* rect, u32 options) {
    return UView::NewViewOfClass(UserIconViewClass(), parent, rect, options, kTag);
}

void SetUserIconViewUser(SView* view, SUserRecord* user) {
    SUserIconView* v = IconViewOf(view);
    // The new user is retained before the old one is released. When both are the same record and
    // this view holds its last reference, the other order would free it before it is stored again.
    if (user) RetainUserRecord(user);
    ReleaseUserRecord(&v->user);
    v->user = user;
    UView::InvalidateRect(view, &view->bounds);
}

SUserRecord* GetUserIconViewUser(SView* view) { return IconViewOf(view)->user; }

void RedrawUserIconViews(const SUserRecord* user) {
    // The walk does not stop at a match, as several views may show the same user.
    for (SUserIconView* v = gIconViews; v; v = v->next)
        if (v->user == user) UView::InvalidateRect(&v->header, &v->header.bounds);
}
