#pragma once
// The views that show users, each drawing a user's row alike (client/core/UserRows.h):
// - the user list view, a list of users ("LSTS" with the fields below): the users window, the
//   private messages window, chat windows and chat invitations;
// - the users tree ("HLST"): servers as nodes, their users under them once expanded;
// - the one-user icon view, class "MyUs": one user's row (send-message and user-info windows).
// Every row, node and icon view holds one reference of its user, released when it lets go. The
// row menus' commands go to the application's command handler with the view as the sender and
// the row (lists) or the node (trees) in word 5; UserOfMessage finds the user again.
#include "core/UArray.h"
#include "graphics/UFontDesc.h"
#include "ui/models/UHierList.h"
#include "ui/view/classes/UHierListView.h"
#include "ui/view/classes/UListView.h"

struct SClientApp;
struct SConnRecord;
struct SMenu;
struct SServerUsers;
struct SUserRecord;

constexpr u32 kUserListMinWidth = 32;

struct SUserListView {
    SListView list;
    SFontDesc font;                // names and status texts (an owned copy); 0 the default font
    u8 showUnread;                 // the strip shows red for unread messages, else black
    u8 chatMenu;                   // the list is a chat's: its row menu invites to the chat
    u8 alwaysActive;               // rows are drawn as in an active list even while inactive
    u8 deleteItem;                 // the row menu ends with "Delete Messages"
    u8 smallIcons;                 // 16-pixel icons and short rows
    SView* countLabel;             // shows the row count in square brackets, or null
    SWordArray rowWidths;          // each row's width as measured when it came or changed
    u32 widest;                    // the largest of them, and how many rows have it
    u32 widestRows;
};

struct SUserTreeView {
    SHierListView tree;
    SFontDesc font;                // an owned copy
    u8 smallIcons;
    SClientApp* app;               // server nodes hold connection ids, found again through it
};

struct SUserIconView {
    SView header;
    SUserRecord* user;             // one reference, or null
    SUserIconView* next;           // every icon view, in one list
};

// ---- user list views
// List flags without 0x02 get 0x210 with 0x080 (reporting changes), else 0x315 (push-button rows,
// double-clicks, the row menu, a closing line); with 0x02 they get 0x200 and the rows always look
// active. The pane gets 0x100 (no background). Rows are 33 pixels (19 with small icons).
SView* CreateUserListView(SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 listFlags);
SUserListView* UserListOf(SView* view);   // 0x10019 unless a live user list view
// A row at the end with one more reference; a null user raises 0x10002. The content widens to
// the row's width.
void AddUserToListView(SView* view, SUserRecord* user);
// The user's row goes (its reference released), the width and the count label follow; false when
// the user is not listed.
bool RemoveUserFromListView(SView* view, SUserRecord* user);
void ClearUserListView(SView* view);            // every row goes; the count label follows
// Every row of a departed user goes, in one walk from the last row; the width and the count
// label follow once. The number of rows removed.
u32 RemoveDepartedUsersFromListView(SView* view);
// The rows become the users of the array, in its order, each with one more reference; a failure
// leaves the list empty and is passed on. The count label follows.
void FillUserListView(SView* view, const SServerUsers* users);
SUserRecord* FindUserInListView(SView* view, u32 userId);   // the first row's with that id, or null
SUserRecord* GetUserAtRow(SView* view, u32 row);             // null without that row
void SetUserRowMarked(SView* view, SUserRecord* user, bool on);   // the unread mark, redrawn on a change
// A copy of the font; a new row height becomes the scroll step; widths are measured again.
void SetUserListViewStyle(SView* view, SFontDesc font, bool small);
void UpdateUserListWidth(SView* view);          // the widest row's width, at least 32
void UpdateUserCountLabel(SView* view);         // "[n]", nothing for no rows
// The user's rows are redrawn; with remeasure their widths are measured again.
void RefreshUserInListView(SView* view, SUserRecord* user, bool remeasure);
// The list's row callbacks (context: the view).
void DrawUserListItem(void* view, void* item, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                      const SRect* updateRect);
void UserListItemMenu(void* view, void* item, u32 row, SMenu* menu, const SInputEvent* event);

// ---- the users tree: server nodes hold the connection's id, user nodes a user
SView* CreateUserTreeView(SClientApp* app, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                          u32 treeFlags);
SUserTreeView* UserTreeOf(SView* view);   // 0x10019 unless a live users tree
// A copy of the font; every expanded server node is collapsed (its users go).
void SetUserTreeStyle(SView* view, SFontDesc font, bool small);
SHierNodeId FindServerNode(SView* view, u32 connectionId);   // 0 when absent
// At the end, the name's width + 5 wide, 18 high, with an expander; an existing node stays.
SHierNodeId AddServerNode(SView* view, const SConnRecord* connection);
bool RemoveServerNode(SView* view, u32 connectionId);        // with its users
// The node's users become the server's, in array order, and show.
void ExpandServerNode(SView* view, const SConnRecord* connection, const SServerUsers* users);
void CollapseServerNode(SView* view, u32 connectionId);      // its users go
bool IsServerNodeExpanded(SView* view, u32 connectionId);
// Under an expanded server node only.
void AddUserToServerNode(SView* view, u32 connectionId, SUserRecord* user);
bool RemoveUserNode(SView* view, u32 connectionId, SUserRecord* user);
// Every departed user under the server node goes; the number removed.
u32 RemoveDepartedUsersFromServerNode(SView* view, u32 connectionId);
void RefreshUserNode(SView* view, u32 connectionId, SUserRecord* user, bool remeasure);
SUserRecord* GetUserOfNode(SView* view, SHierNodeId node);   // null for a server node or a stale id
u32 GetConnectionOfNode(SView* view, SHierNodeId node);      // a server node's id; 0 otherwise
// The tree's callbacks (context: the view).
void DrawUserTreeRow(void* view, SHierNodeId node, uptr data, u32 state, SImagePort* port, const SRect* rowRect,
                     const SRect* updateRect);
void UserTreeItemMenu(void* view, SHierNodeId node, uptr data, SMenu* menu, const SInputEvent* event);

// The user a list's or tree's message names: its sender (word 1) and row or node (word 5); null
// when the sender is neither, went meanwhile or the row holds no user.
SUserRecord* UserOfMessage(const SViewMessage* message);

// ---- "MyUs": one user's row, drawn with large icons and the default font
SView* CreateUserIconView(SView* parent, const SRect* rect, u32 options);
void SetUserIconViewUser(SView* view, SUserRecord* user);   // swaps the reference and redraws
SUserRecord* GetUserIconViewUser(SView* view);
void RedrawUserIconViews(const SUserRecord* user);          // every icon view that shows the user
const SViewClass* UserIconViewClass();                       // registered on first use
