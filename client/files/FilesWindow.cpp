/*
 * Runs the files windows: a tree of servers and folders beside a column list of one folder's
 * items, both filled from the listings that the server connections cache. Browsing gets a listing
 * that may still be waiting for its reply; the list view holds a reference to it and shows a note
 * until the listing hook refills the rows and tree nodes. List rows are pointers into the
 * listing's item block, so they must be rebuilt when that block is replaced. Messages from the
 * views, menus and keys arrive at FilesWindowCommand. The first window on the application's list
 * is special: closing only hides it, and new windows copy its place and layout.
 */
#include "client/files/FilesWindow.h"

#include <cstddef>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ClientListRows.h"
#include "client/core/Connections.h"
#include "client/core/MainWindow.h"
#include "client/files/FileDialogs.h"
#include "client/files/FileInfoWindow.h"
#include "core/UArray.h"
#include "core/UError.h"
#include "core/UFlatStrings.h"
#include "core/UList.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UEditText.h"
#include "ui/models/UHierList.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/UHierListView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UListView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/USplitterView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("FWN");
using UString::Literal;

constexpr u32 kStyle = 0x1000000B;           // centred, close and zoom boxes, resizable
// The style bits that choose where a window opens. CreateFilesWindow clears them when it has a
// rectangle of its own: 0x1000000B becomes 0x0000000B, and the window is not centred.
constexpr u32 kPlacementBits = 0xF8000000;
constexpr u32 kListFlags = 0x314;            // push-button release, row menu, double-clicks, closing line
constexpr u32 kTreeFlags = 0x105;            // single, push-button rows, double-clicks
constexpr u32 kPaneFlags = kPaneVBar | kPaneHBar;
constexpr u32 kServerNodeKind = 1236;
constexpr u32 kFolderNodeKind = 1242;
// The two placeholder bits share itemKind with the FileKind bits and must stay clear of them,
// since drawing, sorting and opening test for them there.
constexpr u32 kEmptyPlaceholder = 0x2000;
constexpr u32 kNoFoldersPlaceholder = 0x4000;
constexpr u32 kServerPicture = 92;
constexpr u32 kTreeRowHeight = 18;
constexpr u16 kTreeLineStep = 15;
constexpr u32 kOpenInNewWindow = 0x2;        // modifier bit of a message: Option
constexpr u16 kSplitterMin1 = 50, kSplitterMax1 = 5000, kSplitterMin2 = 100, kSplitterMax2 = 5000;

constexpr SPString kWaiting = Literal("Waiting for list...");
constexpr SPString kEmpty = Literal("(empty)");
constexpr SPString kNoFolders = Literal("(no folders)");
constexpr SPString kFilesTitle = Literal("Files");
constexpr SPString kTitlePrefix = Literal("Files @ ");
constexpr SPString kParent = Literal("Parent");
constexpr SPString kRefresh = Literal("Refresh");
constexpr SPString kNameTitle = Literal("Name");
constexpr SPString kSizeTitle = Literal("Size");
constexpr SPString kTypeTitle = Literal("Type");
constexpr SPString kDateTitle = Literal("Date Modified");
constexpr SPString kAliasSuffix = Literal(" (alias)");

// ---- tree nodes: a server (its connection) or a folder of a listing, or a placeholder.
struct SFolderNode {
    u32 kind;          // kServerNodeKind or kFolderNodeKind
    // An id and not a pointer, so a node can outlast its connection; ServerOf looks it up at the
    // time of use.
    u32 connectionId;
    u32 itemKind;      // folders: the item's kind, or a placeholder bit
    u16 icon;
    // Set by ExpandTreeNode while the listing is waiting, read by ListingChanged, and cleared once
    // FillFolderTreeNode has filled the node.
    u8 pending;        // expanding: filled when its listing comes
    SPString name;     // only len + 1 bytes are allocated
};

SFolderNode* NewNode(u32 kind, u32 connectionId, u32 itemKind, u16 icon, const u8* name, u32 length) {
    // The length is kept in one byte, so a longer name is cut to fit it.
    if (length > 255) length = 255;
    // The block ends right after the name's last byte: a 5-byte name takes the offset of name plus
    // 6. Copying the name as a whole SPString would read past the end, so use its text and length.
    auto* n = static_cast<SFolderNode*>(UMemory::AllocClear(u32(offsetof(SFolderNode, name)) + 1 + length));
    n->kind = kind;
    n->connectionId = connectionId;
    n->itemKind = itemKind;
    // Icon 0 stands for no icon given and becomes the folder category. Server and placeholder
    // nodes get it too, but DrawTreeRow does not draw it for them.
    n->icon = icon ? icon : kFolderCategory;
    n->name.len = u8(length);
    if (length) UMemory::Copy(n->name.text, name, length);
    return n;
}

SFolderNode* NodeOf(uptr data) { return reinterpret_cast<SFolderNode*>(data); }

// ---- helpers
SServerConn* ServerOf(SClientApp* app, u32 id) {
    // The cast relies on the connection record being the first part of SServerConn. Null means
    // that no server connection has this id now.
    return reinterpret_cast<SServerConn*>(FindConnection(app, id, ConnectionKind::Server));
}

SMenu* PopupMenuOf(SView* popup) { return reinterpret_cast<SPopupMenuButtonView*>(popup)->menu; }
SHierList* TreeOf(SFilesWindow* w) { return UHierListView::TreeOf(w->tree); }
SListModel* ListOf(SView* view) { return UListView::ListOf(view); }

void Append(SMenu* menu, u32 command, const SPString* text, u32 flags = 0, u32 value = 0) {
    UMenu::AppendItem(menu, command, text, flags, value, 0);
}

// The path shortened by n components: a new block, null for the root.
u8* ShortenPath(const u8* path, u32 pathLength, u32 n, u32* length) {
    *length = 0;
    // A missing, short or malformed path gives the same result as going up to the root: null and
    // length 0.
    if (!path || pathLength < UFlatStrings::kMinSize || !UFlatStrings::Validate(path, pathLength, nullptr)) return nullptr;
    const u32 count = u32(path[0]) << 8 | path[1];
    if (n >= count) return nullptr;
    // The start of the first dropped item is the end of the kept ones. For "a", "bc", "def" and n
    // = 1 that is 2 + 4 + 5 = 11 bytes, which hold "a" and "bc".
    const u32 end = UFlatStrings::GetItemOffset(path, count - n);
    u8* out = static_cast<u8*>(UMemory::Alloc(end));
    UMemory::Copy(out, path, end);
    // The copied count still tells the old number of items, so it is written again, high byte
    // first.
    out[0] = u8((count - n) >> 8);
    out[1] = u8(count - n);
    *length = end;
    return out;
}

// Reads the count alone and does not check the items behind it. Code that walks the items has to
// call Validate first.
u32 PathCount(const u8* path, u32 length) { return path && length >= 2 ? (u32(path[0]) << 8 | path[1]) : 0; }

// ---- the file list: rows, order, drawing

int CompareText(const SPString* a, const SPString* b) { return UText::Compare(a->text, a->len, b->text, b->len, 0); }
// Equal items are ordered by address, which is their order in the listing's block. A heap sort
// does not keep equal items in place, so without this they could change places from one refill to
// the next.
int Tie(uptr a, uptr b) { return a < b ? -1 : a > b ? 1 : 0; }
const SServerItem* Item(uptr word) { return reinterpret_cast<const SServerItem*>(word); }

int ByName(void*, uptr a, uptr b) {
    const int c = CompareText(Item(a)->name, Item(b)->name);
    return c ? c : Tie(a, b);
}
// Equal types fall back to the name, and equal names to the address, so two different rows do not
// compare as equal.
int ByType(void* context, uptr a, uptr b) {
    const int c = CompareText(Item(a)->typeText, Item(b)->typeText);
    return c ? c : ByName(context, a, b);
}
// Files before folders; files largest first; folders by name.
int BySize(void* context, uptr a, uptr b) {
    const bool fa = IsFolderLike(Item(a)->kind), fb = IsFolderLike(Item(b)->kind);
    if (fa != fb) return fa ? 1 : -1;
    // Sizes count between files only; folder-like items go straight to the name. An unknown size
    // is all ones, so such a file comes before the others.
    if (!fa && Item(a)->size != Item(b)->size) return Item(a)->size > Item(b)->size ? -1 : 1;
    return ByName(context, a, b);
}
int ByDate(void* context, uptr a, uptr b) {
    // The newest comes first; equal times fall back to the name.
    if (Item(a)->time != Item(b)->time) return Item(a)->time > Item(b)->time ? -1 : 1;
    return ByName(context, a, b);
}

void DrawFileListRow(void* view, void* item, u32, u32 state, SImagePort* port, const SRect* rowRect, const SRect*);
void BuildFileRowMenu(void* view, void* item, u32 row, SMenu* menu, const SInputEvent* event);

SFileListView* FileListField(void* view) { return static_cast<SFileListView*>(view); }

void FileListDisposed(void* view) {
    SFileListView* v = FileListField(view);
    UFontDesc::Release(&v->font);
    // The reference goes with the view; the connection may be gone already.
    if (v->listing) {
        SServerConn* server = v->app ? ServerOf(v->app, v->connectionId) : nullptr;
        if (server) ReleaseFolderListing(server, v->listing);
        v->listing = nullptr;
    }
}

void SortChanged(void* view, SViewMessage* message) {
    // The rows are sorted while they are being refilled, so a new sort column needs a full refill.
    if (message && message->code == kColumnSortChanged) RefreshFileListView(static_cast<SView*>(view));
}

u32 RowHeight(const SFileListView* v) { return v->smallIcons ? 18 : 34; }

const u8* FindText(SFileListView* v, u32* length) {
    *length = 0;
    SView* field = v->columns.list.findField;
    // The field is used only while its record still bears the view magic.
    if (!field || field->magic != kViewMagic) return nullptr;
    const u8* text = UEditText::GetTextPtr(UTextEditView::EditOf(field), length, nullptr);
    // An empty find text comes back as null, which RefreshFileListView takes as no filter.
    return *length ? text : nullptr;
}

void SetNote(SFileListView* v, const SPString* text) {
    UColumnHeader::SetColumnNote(v->columns.header, FileColumn::Name, text);
}

// ---- the window

SFilesWindow* Live(void* window) {
    // Takes an untyped pointer, such as a message context, and gives null unless it is a window
    // record of this window's size. Callers test the result before they use a field.
    return UView::IsWindowRecord(window, sizeof(SFilesWindow)) ? static_cast<SFilesWindow*>(window) : nullptr;
}

void SetCount(SFilesWindow* w, const SServerListing* l) {
    u8 text[16];
    u32 n = 0;
    // With no listing or a waiting one n stays 0, which clears the label instead of leaving the
    // last folder's count. 42 items show as "[42]"; the text needs at most 1 + 12 + 1 of the 16
    // bytes.
    if (l && !l->waiting) {
        text[n++] = '[';
        n += UText::FormatUnsigned(l->itemCount, text + n, 12, 0);
        text[n++] = ']';
    }
    UView::SetText(w->countLabel, text, n);
}

void FillPathPopup(SFilesWindow* w, SServerConn* server, const u8* path, u32 pathLength) {
    SMenu* menu = PopupMenuOf(w->pathPopup);
    UMenu::RemoveAllItems(menu);
    if (!server) return UView::InvalidateRect(w->pathPopup, &w->pathPopup->bounds);
    if (PathCount(path, pathLength) && UFlatStrings::Validate(path, pathLength, nullptr))
        UFlatStrings::AddItemsToMenu(path, pathLength, menu, false);
    // The server's name stands for the root and must come last, because GoUp takes the chosen row
    // number as the number of levels. With three folders in the path the server is row 3, and
    // choosing it goes up 3 levels. Row 0 is the folder shown now.
    Append(menu, 0, &server->head.name);
    UMenu::SetSelection(menu, 0);
    UView::InvalidateRect(w->pathPopup, &w->pathPopup->bounds);
}

void SetWindowTitleFor(SFilesWindow* w, SServerConn* server) {
    SPString title = kTitlePrefix;
    if (server) UString::Append(&title, &server->head.name);
    else title = kFilesTitle;
    UWindow::SetTitle(w->window.platformWindow, &title);
}

void ShowBannerIfActive(SFilesWindow* w) {
    // A window in the background can browse without changing the server icon on show;
    // FilesWindowActivated sets the icon when the window becomes active.
    if (UWindow::GetState(w->window.platformWindow) == kWindowActive)
        ShowServerIcon(w->app, FindConnection(w->app, w->connectionId));
}

// ---- the tree

u32 NodeWidth(SFilesWindow* w, const SPString* name) {
    // DrawTreeRow starts the text 20 in, to make room for the picture; the 24 covers that and
    // leaves 4 after the text.
    return UFontDesc::MeasureText(UView::GetFont(w->tree), name->text, name->len) + 24;
}

SHierNodeId FindServerNode(SFilesWindow* w, u32 connectionId) {
    SHierList* t = TreeOf(w);
    for (u32 i = 0;; ++i) {
        uptr data = 0;
        // Servers are the top-level nodes, the children of node 0, and the search stays on that
        // level. Folder nodes carry a connection id too and would match if the search went deeper.
        const SHierNodeId node = UHierList::GetChild(t, 0, i, &data);
        if (!node) return 0;
        if (NodeOf(data)->connectionId == connectionId) return node;
    }
}

// The node of the path under the server's node; 0 when it is not in the tree.
SHierNodeId FindFolderTreeNode(SFilesWindow* w, u32 connectionId, const u8* path, u32 pathLength) {
    SHierNodeId node = FindServerNode(w, connectionId);
    const u32 count = PathCount(path, pathLength);
    // The root path has no items and is the server's own node. A malformed path finds nothing.
    if (!node || (count && !UFlatStrings::Validate(path, pathLength, nullptr))) return count ? 0 : node;
    SHierList* t = TreeOf(w);
    // Skips the count. An item is two zero bytes, a length byte and the name, so for "ab", "c" the
    // first length is at byte 4, the name at 5, and the next item starts at 2 + 3 + 2 = 7.
    u32 at = 2;
    for (u32 c = 0; c < count && node; ++c) {
        const u8 length = path[at + 2];
        const u8* name = path + at + 3;
        at += 3 + length;
        SHierNodeId found = 0;
        for (u32 i = 0;; ++i) {
            uptr data = 0;
            const SHierNodeId child = UHierList::GetChild(t, node, i, &data);
            if (!child) break;
            const SFolderNode* n = NodeOf(data);
            // Names must match byte for byte, as paths do elsewhere, so a difference in case is
            // another folder.
            if (n->kind == kFolderNodeKind && n->name.len == length && UMemory::Equal(n->name.text, name, length)) {
                found = child;
                break;
            }
        }
        // When no child matches, node becomes 0 and the walk ends. That is the usual outcome below
        // a collapsed folder, since collapsing removes the children.
        node = found;
    }
    return node;
}

// The node's server path (a new block; null for a server node) and its connection.
u8* GetFolderTreeNodePath(SFilesWindow* w, SHierNodeId node, u32* connectionId, u32* length) {
    SHierList* t = TreeOf(w);
    *length = 0;
    SHierNodeId chain[UFlatStrings::kMaxItems];
    u32 depth = 0;
    // Climbs from the node to its server, so chain holds the deepest folder first. The connection
    // id is written only when a server node is reached, so callers set it to 0 beforehand.
    for (SHierNodeId n = node; n; n = UHierList::GetParent(t, n)) {
        const SFolderNode* f = NodeOf(UHierList::GetNodeData(t, n));
        if (f->kind == kServerNodeKind) {
            *connectionId = f->connectionId;
            break;
        }
        // The chain has a fixed size. The check comes before the write, and nothing has been
        // allocated yet when it throws.
        if (depth == UFlatStrings::kMaxItems) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
        chain[depth++] = n;
    }
    // No folder on the way means the node is the server itself, whose path is the root: null and
    // length 0.
    if (!depth) return nullptr;
    u32 bytes = 2;
    // The size is found first so that one block is enough. Under a server, "a" and then "bc" give
    // 2 + 4 + 5 = 11 bytes.
    for (u32 i = 0; i < depth; ++i) bytes += 3 + NodeOf(UHierList::GetNodeData(t, chain[i]))->name.len;
    u8* path = static_cast<u8*>(UMemory::Alloc(bytes));
    path[0] = u8(depth >> 8);
    path[1] = u8(depth);
    u32 at = 2;
    // Goes through the chain backwards, because a path is written from the root down.
    for (u32 i = depth; i-- > 0;) {
        const SPString& name = NodeOf(UHierList::GetNodeData(t, chain[i]))->name;
        path[at] = path[at + 1] = 0;
        path[at + 2] = name.len;
        UMemory::Copy(path + at + 3, name.text, name.len);
        at += 3 + name.len;
    }
    *length = bytes;
    return path;
}

int CompareNodes(void*, uptr a, uptr b) {
    const SFolderNode* x = NodeOf(a);
    const SFolderNode* y = NodeOf(b);
    const bool px = (x->itemKind & (kEmptyPlaceholder | kNoFoldersPlaceholder)) != 0;
    const bool py = (y->itemKind & (kEmptyPlaceholder | kNoFoldersPlaceholder)) != 0;
    // A placeholder sorts after real folders, whatever its name.
    if (px != py) return px ? 1 : -1;
    return UText::Compare(x->name.text, x->name.len, y->name.text, y->name.len, 0);
}

void AddTreeNode(SFilesWindow* w, SHierNodeId parent, SFolderNode* node, bool expandable) {
    // Takes over the node at once: if measuring or adding throws, the node is freed here. After
    // the release the tree owns it and frees it through DisposeNode, so callers must not free it
    // in either case.
    UMemory::Owned<SFolderNode> owned(node);
    const SPString* label = node->itemKind & kEmptyPlaceholder ? &kEmpty
                            : node->itemKind & kNoFoldersPlaceholder ? &kNoFolders : &node->name;
    UHierList::AddNode(TreeOf(w), parent, kNoRow, NodeWidth(w, label), kTreeRowHeight, uptr(node),
                       expandable ? HierNode::ShowExpander : 0);
    owned.release();
}

void FillFolderTreeNode(SFilesWindow* w, SHierNodeId node, const SServerListing* l, u32 connectionId) {
    SHierList* t = TreeOf(w);
    // Old children go first, together with everything open below them, so refilling an expanded
    // folder closes its subfolders.
    UHierList::RemoveChildren(t, node);
    // A throw halfway removes the children added so far. The node is then left empty rather than
    // with part of its folders, and its pending mark is unchanged.
    UMemory::Guard undo([&] { UHierList::RemoveChildren(t, node); });
    u32 folders = 0;
    for (u32 i = 0; i < l->itemCount; ++i) {
        const SServerItem& item = l->items[i];
        if (!(item.kind & FileKind::Openable)) continue;
        AddTreeNode(w, node, NewNode(kFolderNodeKind, connectionId, item.kind, item.icon, item.name->text, item.name->len),
                    true);
        ++folders;
    }
    // The item count chooses the text: a folder with 3 files and no folders gets "(no folders)",
    // one without items "(empty)". The placeholder has no expander and does not react to opening.
    if (!folders)
        AddTreeNode(w, node, NewNode(kFolderNodeKind, connectionId, l->itemCount ? kNoFoldersPlaceholder : kEmptyPlaceholder,
                                     0, nullptr, 0), false);
    UHierList::SortChildren(t, node, &CompareNodes, nullptr);
    undo.Dismiss();
    NodeOf(UHierList::GetNodeData(t, node))->pending = 0;
    UHierList::Expand(t, node);
    UHierList::UpdateRows(t);
}

void DisposeNode(void*, SHierNodeId, uptr data) {
    // The tree calls this with a node's word when the node goes. It is the other end of the
    // ownership that AddTreeNode hands over.
    auto* n = NodeOf(data);
    UMemory::Free(&n);
}

void DrawTreeRow(void* view, SHierNodeId, uptr data, u32 state, SImagePort* port, const SRect* rowRect, const SRect*) {
    const SFolderNode* n = NodeOf(data);
    const SListRow r = BeginListRow(port, rowRect, state, nullptr, UView::GetFont(static_cast<SView*>(view)));
    if (n->kind == kServerNodeKind) {
        DrawRowPicture(r, 0, kServerPicture, CellInset(1));
        DrawRowText(r, 0, n->name.text, n->name.len, CellInset(20));
        return;
    }
    // Placeholders store no name. Their text comes from the itemKind bit and is drawn further
    // left, as there is no picture.
    if (n->itemKind & (kEmptyPlaceholder | kNoFoldersPlaceholder)) {
        const SPString* text = n->itemKind & kEmptyPlaceholder ? &kEmpty : &kNoFolders;
        DrawRowText(r, 0, text->text, text->len, CellInset(2));
        return;
    }
    const SItemDisplayName d = GetItemDisplayName(n->name.text, n->name.len, n->itemKind);
    DrawRowPicture(r, 0, n->icon, CellInset(1));
    if (!d.blank) DrawRowText(r, 0, d.text, d.length, CellInset(20) | CellColor(d.color));
}

SView* CreateFolderTree(SView* parent, const SRect* rect, u32 options) {
    SView* view = UView::NewHierListView(sizeof(SHierListView), parent, rect, options, FilesCommand::Tree, kPaneFlags,
                                         kTreeFlags);
    UMemory::Guard drop([&] { UView::DisposeView(&view); });
    SHierList* t = UHierListView::TreeOf(view);
    UHierList::SetDisposeNodeCallback(t, &DisposeNode, view);
    UHierList::SetDrawRowCallback(t, &DrawTreeRow, view);
    UHierList::SetIndents(t, 20, 1);
    UScrollPane::SetLineStep(UScrollerView::PaneOf(view), kTreeLineStep);
    drop.Dismiss();
    return view;
}

void AddServerNode(SFilesWindow* w, SConnRecord* connection) {
    // Both the building of a window and the login step add servers, so a second call for the same
    // connection must do nothing.
    if (FindServerNode(w, connection->id)) return;
    AddTreeNode(w, 0, NewNode(kServerNodeKind, connection->id, 0, 0, connection->name.text, connection->name.len), true);
    UHierList::UpdateRows(TreeOf(w));
}

// Message 8: the node fills from its listing now, or when the listing comes.
void ExpandTreeNode(SFilesWindow* w, SHierNodeId node) {
    SHierList* t = TreeOf(w);
    // The message may name a node that is gone by now, so it is looked up first. An expanded node
    // is left as it is, since filling it again would close its subfolders.
    if (!UHierList::NodeExists(t, node) || UHierList::IsExpanded(t, node)) return;
    u32 id = 0, length = 0;
    UMemory::Owned<u8> path(GetFolderTreeNodePath(w, node, &id, &length));
    SServerConn* server = ServerOf(w->app, id);
    if (!server) return;
    // Gives the cached listing or sends a request for it. The tree takes no reference: NewNode
    // copies the names, so the listing is needed only while the node is being filled.
    SServerListing* l = GetFolderListing(server, path.get(), length, nullptr);
    if (l->waiting) NodeOf(UHierList::GetNodeData(t, node))->pending = 1;
    else FillFolderTreeNode(w, node, l, id);
}

void CollapseTreeNode(SFilesWindow* w, SHierNodeId node) {
    SHierList* t = TreeOf(w);
    if (!UHierList::NodeExists(t, node)) return;
    // The children are removed, not just hidden. The next expansion builds them again from the
    // listing as it is then.
    UHierList::RemoveChildren(t, node);
    UHierList::Collapse(t, node);
    UHierList::UpdateRows(t);
}

bool IsOpeningCode(SClientApp* app, u32 code) {
    // With the option on, a single click does not open and a double-click does; with it off it is
    // the other way round. Return opens in both cases.
    const bool doubleClick = IsAppOptionOn(app, AppOption::ListsNeedDoubleClick);
    return (code == ListCode::Clicked && !doubleClick) || (code == ListCode::DoubleClicked && doubleClick) ||
           code == ListCode::Return;
}

void OpenTreeNode(SFilesWindow* w, SHierNodeId node, u32 modifiers) {
    SHierList* t = TreeOf(w);
    if (!UHierList::NodeExists(t, node)) return;
    const SFolderNode* n = NodeOf(UHierList::GetNodeData(t, node));
    // Placeholder nodes have no folder behind them, so there is no path to browse.
    if (n->itemKind & (kEmptyPlaceholder | kNoFoldersPlaceholder)) return;
    u32 id = 0, length = 0;
    UMemory::Owned<u8> path(GetFolderTreeNodePath(w, node, &id, &length));
    SServerConn* server = ServerOf(w->app, id);
    if (!server) return;
    if (modifiers & kOpenInNewWindow) OpenFilesWindow(w->app, server, path.get(), length, nullptr);
    else BrowseFolder(w->app, w, server, path.get(), length, nullptr);
    ShowServerIcon(w->app, &server->head);
}

void TreeMessage(SFilesWindow* w, const SViewMessage* m) {
    const SHierNodeId node = m->word5;
    switch (m->code) {
    case HierCode::ExpandClicked: return ExpandTreeNode(w, node);
    case HierCode::CollapseClicked: return CollapseTreeNode(w, node);
    default:
        if (m->code == HierCode::Clicked || m->code == HierCode::DoubleClicked) {
            const bool doubleClick = IsAppOptionOn(w->app, AppOption::ListsNeedDoubleClick);
            // Opens when exactly one of the two is true: a single click with the option off, or a
            // double-click with it on. A single click with the option on gives true on both sides
            // and does nothing.
            if ((m->code == HierCode::Clicked) != doubleClick) OpenTreeNode(w, node, m->modifiers);
        }
    }
}

// ---- browsing

SServerListing* ShownListing(SFilesWindow* w) { return FileListOf(w->list)->listing; }

void ShowListing(SFilesWindow* w, SServerConn* server, SServerListing* l) {
    SetFileListViewListing(w->list, server, l);
    SetCount(w, l);
    FillPathPopup(w, server, l ? l->path : nullptr, l ? l->pathLength : 0);
}

void GoUp(SFilesWindow* w, u32 levels) {
    SServerListing* l = ShownListing(w);
    SServerConn* server = ServerOf(w->app, w->connectionId);
    // Level 0 is the popup's own first row, the folder shown now. From the root there is nowhere
    // to go up.
    if (!l || !server || levels == 0 || PathCount(l->path, l->pathLength) == 0) return;
    u32 length = 0;
    // A block of its own and not a pointer into the listing, because BrowseFolder gives up the
    // view's reference to that listing.
    UMemory::Owned<u8> path(ShortenPath(l->path, l->pathLength, levels, &length));
    BrowseFolder(w->app, w, server, path.get(), length, nullptr);
}

void Refresh(SFilesWindow* w) {
    SServerListing* l = ShownListing(w);
    SServerConn* server = ServerOf(w->app, w->connectionId);
    if (!l || !server || l->waiting) return;
    u32 x = 0;
    // The position must be saved before the rows go. RefreshFileListView scrolls back to it once
    // the new items are in; x is read but not kept.
    UScrollPane::GetScrollPos(UScrollerView::PaneOf(w->list), &x, &l->scrollPosition);
    RefreshFolderListing(server, l);
    // The listing is waiting now, so this empties the list and shows the waiting note until the
    // reply refills it.
    RefreshFileListView(w->list);
    SetCount(w, l);
}

// Opening a row: a folder-like row is browsed, here or in a new window with Option.
void OpenRow(SFilesWindow* w, u32 row, u32 modifiers) {
    const SServerItem* item = GetFileListItem(w->list, row);
    SServerListing* l = ShownListing(w);
    SServerConn* server = ServerOf(w->app, w->connectionId);
    if (!item || !l || !server) return;
    if (!(item->kind & FileKind::Openable)) {
        // stand-in until the transfers exist: a file row is queued for download there.
        UError::ThrowAt(ErrCode::Unimplemented, kTag, __LINE__);
    }
    // The name is copied because it lies in the listing's block, whose reference the view gives up
    // while browsing. Only its own bytes are copied, since no full string record is stored there.
    SPString name;
    name.len = item->name->len;
    UMemory::Copy(name.text, item->name->text, name.len);
    if (modifiers & kOpenInNewWindow) OpenFilesWindow(w->app, server, l->path, l->pathLength, &name);
    else BrowseFolder(w->app, w, server, l->path, l->pathLength, &name);
}

void ListMessage(SFilesWindow* w, const SViewMessage* m) {
    // The find text filters the rows while they are filled, so a change of it needs a refill.
    if (m->code == kMessageFindChanged) return RefreshFileListView(w->list);
    if (IsOpeningCode(w->app, m->code)) {
        // Return acts on the selection, so the first selected row is opened; for clicks the
        // message tells the row.
        const u32 row = m->code == ListCode::Return ? UListModel::GetFirstSelectedRow(ListOf(w->list)) : m->word5;
        OpenRow(w, row, m->modifiers);
    }
}

void CopyNames(SFilesWindow* w, u32 pointerRow) {
    SListModel* m = ListOf(w->list);
    const u32 rows = UListModel::GetRowCount(m);
    // An empty list still asks for one word, so the allocations are not of zero bytes.
    UMemory::Owned<u32> selected = UMemory::AllocOwned<u32>((rows ? rows : 1) * u32(sizeof(u32)));
    UMemory::Owned<u32> chosen = UMemory::AllocOwned<u32>((rows ? rows : 1) * u32(sizeof(u32)));
    u32 count = 0;
    for (u32 r = 0; r < rows; ++r)
        if (UListModel::IsRowSelected(m, r)) selected.get()[count++] = r;
    const bool pointerOk = pointerRow < rows;
    // Throws when there is no row to take, so at least one name follows. A pointer row past the
    // end counts as no pointer row.
    const u32 n = ChooseItemRows(pointerOk ? pointerRow : kNoPointerRow, pointerOk && UListModel::IsRowSelected(m, pointerRow),
                                 selected.get(), count, chosen.get());
    u32 bytes = 0;
    // One byte more for each name leaves room for the line breaks, and one is left over: "ab" and
    // "c" reserve 5 bytes and use 4. The clipboard therefore gets the count written, not the size
    // reserved.
    for (u32 i = 0; i < n; ++i) bytes += GetFileListItem(w->list, chosen.get()[i])->name->len + 1;
    UMemory::Owned<u8> text = UMemory::AllocOwned<u8>(bytes);
    u32 at = 0;
    for (u32 i = 0; i < n; ++i) {
        const SPString* name = GetFileListItem(w->list, chosen.get()[i])->name;
        if (i) text.get()[at++] = '\n';
        UMemory::Copy(text.get() + at, name->text, name->len);
        at += name->len;
    }
    UWindow::SetClipboardText(text.get(), at);
}

// The row under the pointer, else the first selected row (the key).
void GetInfo(SFilesWindow* w, u32 row) {
    SListModel* m = ListOf(w->list);
    if (!UListModel::IsValidRow(m, row)) row = UListModel::GetFirstSelectedRow(m);
    const SServerItem* item = GetFileListItem(w->list, row);
    SServerListing* l = ShownListing(w);
    if (!item || !l) return;
    RequestFileInfo(w->app, ServerOf(w->app, w->connectionId), l->path, l->pathLength, item->name, item->kind);
}

void SortBy(SFilesWindow* w, u32 column) {
    SColumnHeader* h = FileListOf(w->list)->columns.header;
    // Choosing the column that is sorted already leaves the rows, the selection and the scroll
    // position alone.
    if (UColumnHeader::GetSortColumn(h) == column) return;
    UColumnHeader::SetSortColumn(h, column);
    RefreshFileListView(w->list);
}

void CloseFilesWindow(SFilesWindow* w) {
    SClientApp* app = w->app;
    // The first window is hidden and stays on the list with its folder and tree. ShowFilesWindow
    // brings it back, and new windows take their place and columns from it.
    if (FirstFilesWindow(app) == w) {
        UWindow::ShowHide(w->window.platformWindow, 0);
        return;
    }
    // The reference is given back while the view and its connection id are still there. The window
    // then leaves the list before it is disposed, so ListingChanged cannot reach a freed window.
    SetFileListViewListing(w->list, ServerOf(app, w->connectionId), nullptr);
    // The list links windows through their next field and finds it by this offset, so it is set
    // before the list is changed.
    app->fileBrowserWindows.linkOffset = offsetof(SFilesWindow, next);
    UList::Remove(&app->fileBrowserWindows, w);
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

void FilesWindowActivated(void* refcon, u32 state) {
    auto* w = static_cast<SFilesWindow*>(refcon);
    UView::HandleWindowActivated(&w->window);
    // The window is checked again after the general handler has run, before its fields are used.
    if (Live(w) && state == kWindowActive) ShowServerIcon(w->app, FindConnection(w->app, w->connectionId));
}

void ZoomFilesWindow(void* refcon, const SInputEvent*) {
    if (SFilesWindow* w = Live(refcon)) UView::SetWindowSize(&w->window, 800, 600, 0, nullptr);
}

// The listing hook: every window that shows the listing or has its folder in the tree.
void ListingChanged(SClientApp* app, SServerConn* server, SServerListing* listing) {
    for (auto* w = static_cast<SFilesWindow*>(app->fileBrowserWindows.head); w; w = w->next) {
        // The catch is around one window at a time: a failure is reported for it, and the
        // remaining windows are still updated.
        UError::RunCaught(
            [&] {
                // The rows point at the old item records, which the reply has replaced, so the
                // list must be refilled before it is used again.
                if (ShownListing(w) == listing) {
                    RefreshFileListView(w->list);
                    SetCount(w, listing);
                }
                const SHierNodeId node = FindFolderTreeNode(w, server->head.id, listing->path, listing->pathLength);
                // This return leaves the inner function only; the loop goes on with the next
                // window. An unanswered request leaves the tree node as it is.
                if (!node || listing->waiting) return;
                SHierList* t = TreeOf(w);
                // A collapsed node that did not ask for the listing stays closed. It is filled
                // from the cache when someone expands it.
                if (NodeOf(UHierList::GetNodeData(t, node))->pending || UHierList::IsExpanded(t, node))
                    FillFolderTreeNode(w, node, listing, server->head.id);
            },
            [&](const SError& e) {
                ReportConnectionError(app, &e, kFileListReplyType, &server->head.name, nullptr);
            });
    }
}

constexpr u16 kCmd = 0x20, kShift = 0x08;
constexpr SKeyShortcut kKeys[kFilesWindowKeys] = {
    {FilesCommand::SortByName, 'n', u16(kCmd | kShift)},
    {FilesCommand::SortByName + 1, 's', u16(kCmd | kShift)},
    {FilesCommand::SortByName + 2, 't', u16(kCmd | kShift)},
    {FilesCommand::SortByDate, 'd', u16(kCmd | kShift)},
    {FilesCommand::Refresh, 'r', kCmd},
    {FilesCommand::Parent, u16(kKeyUp), u16(kShortcutKeyCode | kCmd)},
    {FileInfoCommand::GetInfo, 'i', kCmd},
    {0, 0, 0},
    {0, 0, 0},
};

void DrawFileListRow(void* view, void* item, u32, u32 state, SImagePort* port, const SRect* rowRect, const SRect*) {
    const SFileListView* v = FileListField(view);
    const auto* it = static_cast<const SServerItem*>(item);
    const SListRow r = BeginListRow(port, rowRect, state, GetColumnEdges(view), v->font);
    if (!it) return;
    const SItemDisplayName d = GetItemDisplayName(it->name->text, it->name->len, it->kind);
    // A separator row gets neither a picture nor texts, only what BeginListRow has set up.
    if (d.blank) return;
    DrawRowPicture(r, FileColumn::Icon, it->icon, kCellCentre);
    DrawRowText(r, FileColumn::Name, d.text, d.length, CellColor(d.color) | (d.centred ? kCellCentre : 0));
    DrawRowText(r, FileColumn::Size, it->sizeText->text, it->sizeText->len, kCellRight);
    // Looks at the alias bits 0x04, 0x20 and 0x40 together. Kind 0x04 gets the suffix; a broken
    // alias (0x24) and a folder alias (0x44) keep their type text as it came.
    if ((it->kind & 0x64) == FileKind::Alias) {
        // The item's texts hold only their own bytes: copy them, never the whole string record.
        SPString type{};
        UString::AppendBytes(&type, it->typeText->text, it->typeText->len);
        UString::Append(&type, &kAliasSuffix);
        DrawRowText(r, FileColumn::Type, type.text, type.len, 0);
    } else {
        DrawRowText(r, FileColumn::Type, it->typeText->text, it->typeText->len, 0);
    }
    DrawRowText(r, FileColumn::Date, it->dateText->text, it->dateText->len, 0);
}

constexpr SPString kGetInfo = Literal("Get Info");
constexpr SPString kCopyName = Literal("Copy Name To Clipboard");
constexpr SPString kDownload = Literal("Download");
constexpr SPString kRefreshFolder = Literal("Refresh Folder");
constexpr SPString kCreateFolder = Literal("Create Folder...");
constexpr SPString kDelete = Literal("Delete");

void BuildFileRowMenu(void*, void* item, u32, SMenu* menu, const SInputEvent*) {
    // Without an item the menu was opened outside the rows. The row commands are then disabled,
    // while Refresh Folder and Create Folder still work on the folder itself.
    const u32 rowFlags = item ? 0 : kMenuItemDisabled;
    Append(menu, FileInfoCommand::GetInfo, &kGetInfo, rowFlags);
    Append(menu, FilesCommand::CopyNames, &kCopyName, rowFlags);
    Append(menu, FilesCommand::Download, &kDownload, rowFlags);
    UMenu::AppendSeparator(menu);
    Append(menu, FilesCommand::Refresh, &kRefreshFolder);
    Append(menu, FileDialogCommand::CreateFolder, &kCreateFolder);
    UMenu::AppendSeparator(menu);
    const u32 kind = item ? static_cast<const SServerItem*>(item)->kind : 0;
    // 0x47 takes in files, folders, aliases and folder aliases. A plain volume (0x08) cannot be
    // deleted, nor can anything when there is no item and kind is 0.
    Append(menu, FilesCommand::Delete, &kDelete, kind & 0x47 ? 0 : kMenuItemDisabled);
}

}  // namespace

// ---- the file list view

SView* CreateFileListView(SView* parent, const SRect* rect, u32 options, u32 command) {
    // The order of these entries gives the column numbers that SortBy and the drawing code use.
    // The last value is the address of the compare function, which RefreshFileListView reads back
    // as the sort column's id. The icon column sorts by type.
    const SColumnSpec specs[FileColumn::Count] = {
        {nullptr, 0, 40, 40, 40, 40, 0, 0, uptr(&ByType)},
        {&kNameTitle, 6, 270, 270, 80, 1600, 0, ColumnFlag::InitialSort, uptr(&ByName)},
        {&kSizeTitle, -6, 80, 80, 80, 100, 0, 0, uptr(&BySize)},
        {&kTypeTitle, 6, 180, 180, 80, 800, 0, 0, uptr(&ByType)},
        {&kDateTitle, 6, 270, 270, 120, 400, 0, 0, uptr(&ByDate)},
    };
    // The size passed in makes room for the fields that SFileListView adds to a column list view;
    // FileListField's cast depends on it.
    SView* view = UView::NewColumnListView(sizeof(SFileListView), parent, rect, options, command, kPaneFlags, kListFlags,
                                           specs, FileColumn::Count);
    UMemory::Guard drop([&] { UView::DisposeView(&view); });
    SFileListView* v = FileListField(view);
    SListModel* m = UListView::ListOf(view);
    UListModel::SetDrawRowCallback(m, &DrawFileListRow, view);
    // This callback releases the view's font and its listing reference, so it is set before the
    // view can get either.
    UListModel::SetDisposedCallback(m, &FileListDisposed, view);
    UListModel::SetRowMenuCallback(m, &BuildFileRowMenu, view);
    UColumnHeader::SetNotifyCallback(v->columns.header, &SortChanged, view);
    UView::ShowListFindField(view);
    v->font = 0;
    v->smallIcons = 0;
    UListModel::SetRowHeight(m, RowHeight(v));
    drop.Dismiss();
    return view;
}

SFileListView* FileListOf(SView* view) {
    SListModel* m = UListView::ListOf(view);
    // A file list view is known by the draw callback that CreateFileListView set. Any other list
    // view raises here instead of being cast to the wrong type, so the callback must not be
    // replaced.
    if (m->callbacks.drawRow.proc != &DrawFileListRow || m->callbacks.drawRow.context != view)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return FileListField(view);
}

void SetFileListViewListing(SView* view, SServerConn* server, SServerListing* listing) {
    SFileListView* v = FileListOf(view);
    // The same listing needs no change of references, only new rows.
    if (v->listing == listing) return RefreshFileListView(view);
    if (v->listing) {
        u32 x = 0;
        // Saved into the old listing before it is released, because releasing may free it. Coming
        // back to that folder while it is cached then restores the position.
        UScrollPane::GetScrollPos(UScrollerView::PaneOf(view), &x, &v->listing->scrollPosition);
        SServerConn* old = v->app ? ServerOf(v->app, v->connectionId) : nullptr;
        SServerListing* released = v->listing;
        // The view forgets the listing before giving back the reference, so its field does not
        // point at a freed entry while the release runs.
        v->listing = nullptr;
        if (old) ReleaseFolderListing(old, released);
    }
    if (listing) HoldFolderListing(listing);
    v->listing = listing;
    // The id is what a later release finds the connection by, so it has to change together with
    // the listing.
    v->connectionId = listing && server ? server->head.id : 0;
    RefreshFileListView(view);
}

void RefreshFileListView(SView* view) {
    SFileListView* v = FileListOf(view);
    SListModel* m = UListView::ListOf(view);
    // The rows go first, whatever state the listing is in, so no row is left pointing at replaced
    // or released items.
    UListModel::DeleteRows(m, 0, UListModel::GetRowCount(m));
    const SServerListing* l = v->listing;
    // Three cases show no rows: no listing clears the note, a waiting one shows the waiting note,
    // and one without items shows "(empty)".
    if (!l) return SetNote(v, nullptr);
    if (l->waiting) return SetNote(v, &kWaiting);
    if (!l->itemCount) return SetNote(v, &kEmpty);
    SetNote(v, nullptr);
    u32 findLength = 0;
    const u8* find = FindText(v, &findLength);
    // Room for every item; a find text only makes count smaller. After that a row number is no
    // longer an item's index, so rows are turned into items through GetFileListItem.
    UMemory::Owned<uptr> rows = UMemory::AllocOwned<uptr>(l->itemCount * u32(sizeof(uptr)));
    u32 count = 0;
    for (u32 i = 0; i < l->itemCount; ++i) {
        const SServerItem& item = l->items[i];
        if (find && !UText::Find(find, findLength, item.name->text, item.name->len, true)) continue;
        rows.get()[count++] = uptr(&item);
    }
    // The sort column's id is the address of its compare function from CreateFileListView. An id
    // of 0 leaves the rows in listing order.
    if (const uptr compare = UColumnHeader::GetSortColumnId(v->columns.header))
        UArray::HeapSort(rows.get(), count, reinterpret_cast<UArray::WordCompare>(compare), nullptr);
    if (count) UListModel::InsertRows(m, 0, reinterpret_cast<void* const*>(rows.get()), count, RowHeight(v));
    // Comes last, as there is nothing to scroll before the rows are in. The position belongs to
    // the listing, so it goes with the folder and not with the window.
    UScrollPane::ScrollTo(UScrollerView::PaneOf(view), 0, l->scrollPosition);
}

void SetFileListViewStyle(SView* view, SFontDesc font, bool small) {
    SFileListView* v = FileListOf(view);
    // The new font is copied before the old one is released, so passing the view's own present
    // font works too.
    const SFontDesc copy = UFontDesc::Copy(font);
    UFontDesc::Release(&v->font);
    v->font = copy;
    v->smallIcons = small ? 1 : 0;
    SColumnHeader* h = v->columns.header;
    UColumnHeader::SetColumnWidth(h, FileColumn::Icon, small ? 24 : 40, small ? 24 : 40, small ? 24 : 40, small ? 24 : 40);
    UListModel::SetRowHeight(UListView::ListOf(view), RowHeight(v));
    // Rows are inserted with their height, so they are filled again at the new one: 18 with small
    // icons, else 34.
    RefreshFileListView(view);
}

const SServerItem* GetFileListItem(SView* view, u32 row) {
    SListModel* m = UListView::ListOf(view);
    // Null for a row that is not there, which covers an empty selection. The item lies in the
    // listing's block, so the pointer must not be kept past a refill.
    return UListModel::IsValidRow(m, row) ? static_cast<const SServerItem*>(UListModel::GetItem(m, row)) : nullptr;
}

// ---- windows

SFilesWindow* FilesWindowOf(const void* window) { return Live(const_cast<void*>(window)); }

SFilesWindow* FirstFilesWindow(SClientApp* app) {
    // The head of the list is the window that CloseFilesWindow only hides and CreateFilesWindow
    // takes as its model.
    return app ? Live(app->fileBrowserWindows.head) : nullptr;
}

SFilesWindow* CreateFilesWindow(SClientApp* app, const SPString* title, bool show) {
    // Set again for each new window, with the same function each time. It has to be in place
    // before a window asks for its first listing.
    FileListingHooks().ListingChanged = &ListingChanged;
    // At the first window's place, else at the saved place, else centred at the standard size.
    SRect content = {0, 0, i32(kFilesWindowWidth), i32(kFilesWindowHeight)};
    u32 style = kStyle;
    SFilesWindow* first = FirstFilesWindow(app);
    if (first) UWindow::GetContentRect(first->window.platformWindow, &content, nullptr, nullptr);
    else if (!URect::IsEmpty(app->windowPlaces[0])) content = app->windowPlaces[0];
    // The window has a place of its own here, and with the placement bits left on it would be
    // centred instead.
    if (first || !URect::IsEmpty(app->windowPlaces[0])) style &= ~kPlacementBits;
    SWindow* window = UView::NewWindow(sizeof(SFilesWindow), &content, style, 0, title);
    // Covers the building until Dismiss: a throw disposes the window with the views it has by
    // then. The window joins the application's list only just before that, so the list does not
    // get a half-built one.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SFilesWindow*>(window);
    w->app = app;
    SPlatformWindow* pw = window->platformWindow;
    UWindow::SetSizeLimits(pw, 150, 150, 32767, 32767);
    UWindow::SetMessageHandler(pw, &FilesWindowCommand, w);
    UWindow::SetActivateHandler(pw, &FilesWindowActivated);
    UWindow::SetZoomBoxHandler(pw, &ZoomFilesWindow);
    const i32 width = content.right - content.left, height = content.bottom - content.top;
    const SRect local = {0, 0, width, height};
    SContainerView* root = UContainerView::New(nullptr, &local, kViewOptVisible);
    UView::SetWindowRootView(window, &root->header, true);
    SView* r = &root->header;
    const SRect parentRect = {4, 4, 70, 24}, refreshRect = {76, 4, 150, 24}, popupRect = {156, 4, 436, 24};
    const SRect countRect = {443, 6, 493, 22};
    const SRect treeRect = {4, 28, 200, height - 4}, listRect = {206, 28, width - 4, height - 4};
    const SRect splitRect = {200, 28, 206, height - 4};
    UView::NewButton(r, &parentRect, 0x100, FilesCommand::Parent, &kParent, 0);
    UView::NewButton(r, &refreshRect, 0x100, FilesCommand::Refresh, &kRefresh, 0);
    w->pathPopup = UView::NewPopupMenuButton(r, &popupRect, 0x100, FilesCommand::PathPopup, kMenuChoice);
    const SPString none{};
    w->countLabel = UView::NewLabel(r, &countRect, 0x100, &none, 0);
    w->tree = CreateFolderTree(r, &treeRect, 0x108 | 0x02 | 0x01);
    w->list = CreateFileListView(r, &listRect, 0x10F, FilesCommand::List);
    // The view needs the application to find a listing's connection again. Without it,
    // SetFileListViewListing would drop a listing and not give back the reference.
    FileListOf(w->list)->app = app;
    w->pathPopup->viewId = FilesCommand::PathPopup;
    w->tree->viewId = FilesCommand::Tree;
    w->list->viewId = FilesCommand::List;
    w->splitter = UView::NewSplitter(r, &splitRect, 0x10B, w->tree, w->list, kSplitterMin1, kSplitterMax1, kSplitterMin2,
                                     kSplitterMax2, kSplitterHorizontal);
    SetFileListViewStyle(w->list, app->fileListFont, IsAppOptionOn(app, AppOption::SmallFileIcons));
    SColumnHeader* h = FileListOf(w->list)->columns.header;
    if (first) {
        // The first window's present columns pass through the application's saved layout, so that
        // copy is brought up to date as well. A result of 0 leaves the standard columns.
        const u32 n = UColumnHeader::SaveLayout(FileListOf(first->list)->columns.header, app->filesColumns,
                                                sizeof app->filesColumns);
        if (n) UColumnHeader::RestoreLayout(h, app->filesColumns, n);
        SRect tree = first->tree->bounds;
        UView::SetSplitterPosition(w->splitter, tree.right - tree.left, false);
    } else {
        UColumnHeader::RestoreLayout(h, app->filesColumns, sizeof app->filesColumns);
        // Neither 0 nor 0xFFFF is taken as a saved width; the tree then keeps the width of its
        // rectangle, 200 - 4 = 196.
        if (app->filesPaneSize != 0xFFFF && app->filesPaneSize) UView::SetSplitterPosition(w->splitter, app->filesPaneSize, false);
    }
    UContainerView::SetFocusChild(root, w->list);
    for (u32 i = 0; i < kFilesWindowKeys; ++i) w->keys[i] = kKeys[i];
    window->keyShortcuts = w->keys;
    // Counts the entries of kKeys that have a command. A further shortcut takes effect only when
    // this number is raised too.
    window->shortcutCount = 7;
    window->closeCommand = FilesCommand::Close;
    // Servers that are connected already go into the tree here; those that log in later are added
    // by AddServerStep.
    for (auto* c = static_cast<SConnRecord*>(app->connections.head); c; c = c->next)
        if (c->kind == ConnectionKind::Server) AddServerNode(w, c);
    app->fileBrowserWindows.linkOffset = offsetof(SFilesWindow, next);
    UList::Append(&app->fileBrowserWindows, w);
    dispose.Dismiss();
    if (show) UWindow::ShowHide(pw, kWindowShowRaised);
    return w;
}

void BrowseFolder(SClientApp* app, SFilesWindow* w, SServerConn* server, const u8* path, u32 pathLength,
                  const SPString* extra) {
    if (!w || !server) return;
    // Must come before ShowListing: path and extra may belong to the listing on show, which
    // ShowListing releases.
    SServerListing* l = GetFolderListing(server, path, pathLength, extra);
    // Compared before the id is replaced below; the title names only the server, so moving between
    // its folders leaves it alone.
    if (w->connectionId != server->head.id) SetWindowTitleFor(w, server);
    w->connectionId = server->head.id;
    ShowListing(w, server, l);
    (void)app;
    ShowBannerIfActive(w);
}

SFilesWindow* OpenFilesWindow(SClientApp* app, SServerConn* server, const u8* path, u32 pathLength,
                              const SPString* extra) {
    if (!server) return nullptr;
    SPString title = kTitlePrefix;
    UString::Append(&title, &server->head.name);
    // Created hidden and shown only after browsing, so the window appears with its title, path and
    // rows or waiting note in place.
    SFilesWindow* w = CreateFilesWindow(app, &title, false);
    BrowseFolder(app, w, server, path, pathLength, extra);
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
    return w;
}

void ShowFilesWindow(SClientApp* app, u32 flags, u32 code) {
    SFilesWindow* w = FirstFilesWindow(app);
    // Without flag 0x2 the first window is used again if there is one, also when it was only
    // hidden. With the flag a new window is made.
    if (w && !(flags & 0x2)) {
        // stand-in until the file search window exists: code 11 brings the window forward as well.
        (void)code;
        UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
        return;
    }
    w = CreateFilesWindow(app, &kFilesTitle, true);
    SHierList* t = TreeOf(w);
    // Counts the top-level nodes, which are the servers. With exactly one its root is opened at
    // once; with none or several the list stays empty until the user picks a folder.
    if (UHierList::GetChildCount(t, 0) == 1) {
        uptr data = 0;
        UHierList::GetChild(t, 0, 0, &data);
        if (SServerConn* server = ServerOf(app, NodeOf(data)->connectionId)) BrowseFolder(app, w, server, nullptr, 0, nullptr);
    }
}

void OpenFilesWindowById(SClientApp* app, u32 connectionId) {
    if (SServerConn* server = ServerOf(app, connectionId)) OpenFilesWindow(app, server, nullptr, 0, nullptr);
}

void AddServerToFolderTrees(SClientApp* app, SConnRecord* connection) {
    for (auto* w = static_cast<SFilesWindow*>(app->fileBrowserWindows.head); w; w = w->next) AddServerNode(w, connection);
}

void RemoveServerFromFolderTree(SFilesWindow* w, SConnRecord* connection) {
    if (!w || !connection) return;
    // The server's node leaves the tree whichever server the window is showing; the steps after it
    // concern only a window that shows this one.
    if (const SHierNodeId node = FindServerNode(w, connection->id)) {
        UHierList::RemoveNode(TreeOf(w), node, false);
        UHierList::UpdateRows(TreeOf(w));
    }
    if (w->connectionId != connection->id) return;
    // Has to run while the connection can still be found by its id, as the view's reference is
    // given back through it. The window's own id is cleared only afterwards.
    SetFileListViewListing(w->list, reinterpret_cast<SServerConn*>(connection), nullptr);
    w->connectionId = 0;
    SetCount(w, nullptr);
    FillPathPopup(w, nullptr, nullptr, 0);
    SetWindowTitleFor(w, nullptr);
}

void FilesWindowCommand(void* context, SViewMessage* m) {
    // The context is checked for each message, so one for a window that is gone is dropped.
    SFilesWindow* w = Live(context);
    if (!w || !m) return;
    switch (m->command) {
    case FilesCommand::List: return ListMessage(w, m);
    case FilesCommand::Tree: return TreeMessage(w, m);
    // The row chosen in the popup is the number of levels to go up; FillPathPopup orders the rows
    // for this.
    case FilesCommand::PathPopup: return GoUp(w, m->word5);
    case FilesCommand::Parent: return GoUp(w, 1);
    // The window may be freed by this call, so nothing may use w after it.
    case FilesCommand::Close: return CloseFilesWindow(w);
    case FilesCommand::CopyNames: return CopyNames(w, m->word5);
    case FilesCommand::Refresh: return Refresh(w);
    case FileDialogCommand::CreateFolder: OpenCreateFolderWindow(w); return;
    case FileInfoCommand::GetInfo: return GetInfo(w, m->word5);
    case FilesCommand::Delete: OpenDeleteWindow(w, m->word5); return;
    case FilesCommand::Download:
        // stand-in until the transfers exist: queuing a download raises 0x10004.
        UError::ThrowAt(ErrCode::Unimplemented, kTag, __LINE__);
    case FilesCommand::SortByName:
    case FilesCommand::SortByName + 1:
    case FilesCommand::SortByName + 2:
    // Turns the command into a column number: SortByName gives 1, the next gives 2 for the size
    // and the one after it 3 for the type. The icon column 0 has no command of its own.
    case FilesCommand::SortByDate: return SortBy(w, m->command - FilesCommand::SortByName + 1);
    default: UAppHooks::ForwardCommand(m);
    }
}

namespace {

void ShowCommand(SClientApp* app, const SViewMessage* m) { ShowFilesWindow(app, 0, m ? m->code : 0); }
void OpenByIdCommand(SClientApp* app, const SViewMessage* m) {
    if (m) OpenFilesWindowById(app, m->itemValue);
}

// The tree leaves of a server go at the teardown; the views let go of its listings first.
void RemoveServerStep(SClientApp* app, SServerConn* server, u8) {
    // Clearing a window's view does not take the window off the list, so its next link is still
    // good after the call.
    for (auto* w = static_cast<SFilesWindow*>(app->fileBrowserWindows.head); w; w = w->next)
        RemoveServerFromFolderTree(w, &server->head);
}
void AddServerStep(SClientApp* app, SServerConn* server, u8) { AddServerToFolderTrees(app, &server->head); }

constexpr SCommandEntry kCommands[] = {
    {FilesCommand::OpenById, &OpenByIdCommand},
    {FilesCommand::Show, &ShowCommand},
};
constexpr SLoginStep kLoginSteps[] = {{LoginStep::FolderTrees, &AddServerStep}};
constexpr STeardownStep kTeardownSteps[] = {{TeardownStep::FileBrowsers, &RemoveServerStep}};

}  // namespace

void AddFilesWindowCommands() {
    AppTables::Add(kCommands);
    AppTables::Add(kLoginSteps);
    AppTables::Add(kTeardownSteps);
    // The dialogs and the information window register their own steps and handlers here, so one
    // call sets up all the files windows.
    AddFileDialogSteps();
    AddFileInfoHandlers();
}
