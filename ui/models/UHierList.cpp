/*
 * Keeps a tree of owner data in a growing slot table and flattens its visible part into rows that
 * are drawn and hit-tested. Edits to the tree change the nodes and set rowsDirty; UpdateRows then
 * rebuilds the rows, asks for a redraw and reports the content size, so drawing and mouse handling
 * work from the last build until it is called. Mouse input becomes selection changes, toggling, a
 * row menu or notices to the owner. Owner callbacks may dispose the tree, so the code that goes on
 * after one holds the record with Busy and tests Alive before using the tree again.
 */
#include "ui/models/UHierList.h"

#include <cstring>
#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"

namespace {
constexpr u32 kTag = ModuleTag("HL");
constexpr u32 kInitialSlots = 16;
constexpr u32 kGridColor = 20;
constexpr u32 kMenuDismissed = 10;
// Control is in both masks. MouseDown tests for a menu press first, so with a buildRowMenu
// callback Control takes the menu path, and without one it can toggle the selection.
constexpr u32 kModMenuPress = kModControl;
constexpr u32 kModToggle = kModControl | kModAlt | kModCommand;

// Gate of the public calls: null or a wrong magic throws. Dispose clears the magic, so a disposed
// tree whose record is still held by a running operation is refused too.
SHierList* Check(SHierList* t) {
    if (!t || t->magic != kHierListMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return t;
}

// Reads the record itself, so after a callback it is meaningful only while a Busy hold keeps the
// memory.
bool Alive(const SHierList* t) { return t->magic == kHierListMagic; }

// Frees the tables and the record but not the child lists inside the nodes; Dispose has released
// those by then.
void FreeRecord(SHierList* t) {
    UMemory::Free(&t->nodes);
    UMemory::Free(&t->rows);
    UMemory::Free(&t);
}

// Held by every operation that calls out to an owner who may dispose the tree meanwhile.
using Busy = UMemory::CallHold<SHierList, &FreeRecord>;

// Lets a unique_ptr own a menu while the owner fills it, so that an early return or an error
// disposes it.
struct MenuDisposer {
    void operator()(SMenu* menu) const { UMenu::Dispose(&menu); }
};
using OwnedMenu = std::unique_ptr<SMenu, MenuDisposer>;

// An id is a generation above kHierSlotBits and a slot index below. Id 0 gives slot 0, which is
// the root, so parent links of 0 need no special case.
u32 SlotOf(SHierNodeId id) { return id & kHierSlotMask; }

// The whole id is compared, not just the slot: when slot 5 is freed and used again its generation
// goes from 1 to 2, and an old id for it no longer matches.
bool Live(const SHierList* t, SHierNodeId id) {
    const u32 slot = SlotOf(id);
    return id != 0 && slot < t->capacity && t->nodes[slot].id == id;
}

// The pointer goes into the node table and is good only until AllocNode grows it. The caller
// passes its own line so that the error names the place of the call.
SHierNode* NodeAt(SHierList* t, SHierNodeId id, u32 line) {
    if (!Live(t, id)) UError::ThrowAt(ErrCode::NoSuchItem, kTag, line);
    return &t->nodes[SlotOf(id)];
}

// 0 names the root.
u32 SlotOrRoot(SHierList* t, SHierNodeId id, u32 line) {
    if (id == 0) return 0;
    NodeAt(t, id, line);
    return SlotOf(id);
}

bool Expanded(const SHierNode& n) { return n.flags & HierNode::Expanded; }

i32 Sat(i64 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : i32(v); }

u32 Grid(const SHierList* t) { return (t->flags & HierFlag::Grid) ? 1 : 0; }

// Clamps before narrowing: a plain cast to 16 bits would turn 65537 into 1.
u16 HeldSize(u32 v) { return u16(v > kHierMaxSize ? kHierMaxSize : v); }

// Marks the rows dirty when a change below the node can show: the node is expanded (the root always).
void DirtyBelow(SHierList* t, u32 slot) {
    // Only the node's own flag is tested, not its ancestors', so a change inside a collapsed
    // branch may cause a rebuild that gives the same rows.
    if (slot == 0 || Expanded(t->nodes[slot])) t->rowsDirty = 1;
}

// For notices sent while something is being torn down: an error from the owner is swallowed so
// that the release can run to its end.
template <class F>
void Dropping(F&& f) {
    UError::RunCaught(f, UError::kSwallowErrors);
}

// Takes a free slot, growing the table when none is left; the slot's id is set, nothing else.
u32 AllocNode(SHierList* t) {
    // No free slot lies below freeHint: taking a slot moves it just past that slot, and freeing
    // one lowers it again. The scan can therefore start there.
    for (u32 i = t->freeHint; i < t->capacity; ++i) {
        SHierNode& n = t->nodes[i];
        if (n.id != 0) continue;
        // A free slot keeps its last generation in height. It is counted up and wraps from 4095 to
        // 1, skipping 0; a slot not used before holds 0 and so starts at 1.
        u32 gen = (u32(n.height) + 1) % 4096;
        if (gen == 0) gen = 1;
        n.id = (gen << kHierSlotBits) | i;
        t->freeHint = i + 1;
        return i;
    }
    const u32 old = t->capacity;
    // The capacity goes 16, 32, 64, 128 and from there up in steps of 128: 256, 384 and so on. The
    // sum is made in 64 bits so that the limit test sees the true value.
    const u64 grown = old <= 16 ? 32 : old <= 32 ? 64 : old <= 64 ? 128 : u64(old) + 128;
    if (grown > kHierMaxSlots) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    // The table may move here, so no node reference or pointer taken before a call to AllocNode
    // may be used after it.
    t->nodes = static_cast<SHierNode*>(UMemory::Resize(t->nodes, u32(grown * sizeof(SHierNode))));
    // The new slots must be cleared: id 0 marks a slot as free, and height 0 gives it generation 1
    // on first use.
    for (u32 i = old; i < u32(grown); ++i) t->nodes[i] = SHierNode{};
    t->capacity = u32(grown);
    t->nodes[old].id = (1u << kHierSlotBits) | old;
    t->freeHint = old + 1;
    return old;
}

// Gives a slot back; its kept generation names the id the slot gives next.
void FreeSlot(SHierList* t, u32 slot) {
    SHierNode& n = t->nodes[slot];
    // The generation has to be saved before the id is cleared, or the next id of this slot could
    // equal one that callers still hold.
    n.height = u16(n.id >> kHierSlotBits);
    n.id = 0;
    n.data = 0;
    n.parent = 0;
    n.flags = 0;
    n.depth = 0;
    n.width = 0;
    UArray::FreeWords(&n.children);
    if (slot < t->freeHint) t->freeHint = slot;
}

// Retires one node: closes a row menu opened for it, tells the owner, forgets it as selected or
// pressed node and frees the slot. The caller must hold the tree, since the notice can dispose it.
void ReleaseNode(SHierList* t, u32 slot) {
    // Copied because the owner's callback may add nodes and so move the table.
    const SHierNodeId id = t->nodes[slot].id;
    const uptr data = t->nodes[slot].data;
    if (t->rowMenuNode == id) {
        UMenu::Dispose(&t->rowMenu);
        t->rowMenuNode = 0;
    }
    // An owner's failure must not leave the subtree half released: it is dropped and the walk goes on.
    if (t->callbacks.disposeNode.proc)
        Dropping([&] { t->callbacks.disposeNode.proc(t->callbacks.disposeNode.context, id, data); });
    // Done after the notice, when the node still counts as live: the owner could have selected it
    // from inside the callback.
    if (t->selectedNode == id) t->selectedNode = 0;
    if (t->pressNode == id) t->pressNode = 0;
    FreeSlot(t, slot);
}

// Releases every descendant of the slot in post-order, walking with each node's cursor instead of
// recursion; with `self` the slot itself goes last. The table is re-read after every call out.
void ReleaseSubtree(SHierList* t, u32 top, bool self) {
    t->nodes[top].cursor = 0;
    u32 cur = top;
    for (;;) {
        SHierNode& n = t->nodes[cur];
        // With children A and B under top, and A1 under A, the walk goes down to A1 and releases
        // A1, A and then B. Each cursor remembers the next child to visit.
        if (n.cursor < n.children.count) {
            const u32 child = SlotOf(SHierNodeId(n.children.data[n.cursor++]));
            t->nodes[child].cursor = 0;
            cur = child;
            continue;
        }
        if (cur == top) break;
        // Read before the release, which clears the parent link.
        const u32 up = SlotOf(n.parent);
        ReleaseNode(t, cur);
        // Dispose has already freed the child lists, so there is nothing left to walk.
        if (!Alive(t)) return;
        cur = up;
    }
    // Without self the top node stays, but its child list still names the released nodes and has
    // to go.
    if (self) ReleaseNode(t, top);
    else UArray::FreeWords(&t->nodes[top].children);
}

// Depth-first pre-order over the subtree below `top` (not `top` itself), at most 255 levels down.
// visit(slot, level) answers 1 to descend, 0 to skip the children, -1 to stop.
template <class F>
void Walk(SHierList* t, u32 top, F visit) {
    // One entry for each open level: the node and the index of its next child. The fixed array
    // replaces recursion and relies on the depth limit that AddNode enforces.
    struct Level {
        u32 slot, next;
    } stack[kHierMaxDepth + 1];
    u32 depth = 0;
    stack[0] = {top, 0};
    for (;;) {
        Level& l = stack[depth];
        const SHierNode& n = t->nodes[l.slot];
        if (l.next >= n.children.count) {
            if (depth == 0) return;
            --depth;
            continue;
        }
        // The index moves on before the visit, so coming back to this level continues with the
        // following sibling.
        const u32 child = SlotOf(SHierNodeId(n.children.data[l.next++]));
        const int r = visit(child, depth);
        if (r < 0) return;
        // Children of top are level 0. Below the root, the deepest level visited is kHierMaxDepth
        // - 1, which is tree depth kHierMaxDepth, the deepest AddNode allows.
        if (r > 0 && depth + 1 < kHierMaxDepth && t->nodes[child].children.count) stack[++depth] = {child, 0};
    }
}

struct SortContext {
    SHierList* t;
    HierCompare compare;
    void* context;
};

// The sorted words are node ids, but the owner's function compares the data of the nodes, so both
// ids are looked up first.
int CompareChildData(void* c, uptr a, uptr b) {
    auto* s = static_cast<SortContext*>(c);
    return s->compare(s->context, s->t->nodes[SlotOf(SHierNodeId(a))].data, s->t->nodes[SlotOf(SHierNodeId(b))].data);
}

// Reorders the child list only; marking the rows dirty is left to the callers.
void SortSlot(SHierList* t, u32 slot, HierCompare compare, void* context) {
    if (t->nodes[slot].children.count < 2) return;
    SortContext s = {t, compare, context};
    UArray::SortWords(&t->nodes[slot].children, &CompareChildData, &s);
}

void Invalidate(SHierList* t, const SRect& r) {
    if (t->callbacks.invalidate.proc && !URect::IsEmpty(r)) t->callbacks.invalidate.proc(t->callbacks.invalidate.context, &r);
}

// The receiver may dispose the tree, so a caller returns right after this or tests Alive. For a
// selection change node is 0.
void Notify(SHierList* t, u32 code, SHierNodeId node, u32 modifiers) {
    if (!t->callbacks.notify.proc) return;
    SViewMessage m = {};
    m.context = reinterpret_cast<uptr>(t->callbacks.notify.context);
    m.sender = reinterpret_cast<uptr>(t);
    m.code = code;
    m.word5 = node;
    m.modifiers = modifiers;
    t->callbacks.notify.proc(t->callbacks.notify.context, &m);
}

// The row of a live node when the last build listed it.
const SHierRow* RowOf(SHierList* t, SHierNodeId id) {
    // The stored index can be out of date: a node in a collapsed branch keeps the row it had
    // before, which may now belong to another node. Comparing ids catches this, and 0xFFFFFFFF
    // fails the range test.
    const u32 r = t->nodes[SlotOf(id)].row;
    return r < t->rowCount && t->rows[r].id == id ? &t->rows[r] : nullptr;
}

bool Toggle(SHierList* t, SHierNodeId n) {
    return UHierList::IsExpanded(t, n) ? UHierList::Collapse(t, n) : UHierList::Expand(t, n);
}

}  // namespace

namespace UHierList {

SHierList* New(const SRect* bounds, u32 flags) {
    if (!bounds) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    auto* t = static_cast<SHierList*>(UMemory::AllocClear(sizeof(SHierList)));
    t->nodes = static_cast<SHierNode*>(UMemory::AllocClear(kInitialSlots * sizeof(SHierNode)));
    t->capacity = kInitialSlots;
    // Slot 0 is the root. Its set id keeps it out of the free slots, and its Expanded flag makes
    // the top-level nodes visible.
    t->nodes[0].id = kHierRootId;
    t->nodes[0].flags = HierNode::Expanded;
    t->freeHint = 1;
    t->bounds = *bounds;
    t->flags = flags;
    t->levelIndent = t->leafIndent = 32;
    t->magic = kHierListMagic;
    return t;
}

// Null and an already cleared pointer are accepted, and a record with the wrong magic is left
// alone. The caller's pointer is cleared before any notice goes out.
void Dispose(SHierList** ref) {
    if (!ref || !*ref) return;
    SHierList* t = *ref;
    *ref = nullptr;
    if (t->magic != kHierListMagic) return;
    Busy disposing(t);   // the notices below may dispose it again: it is freed once, at the end
    // Goes through the slots in table order, so unlike ReleaseSubtree it may report a parent
    // before its children.
    for (u32 i = 0; i < t->capacity; ++i) {
        SHierNode& n = t->nodes[i];
        UArray::FreeWords(&n.children);
        if (i == 0 || n.id == 0 || !t->callbacks.disposeNode.proc) continue;
        const SHierNodeId id = n.id;
        const uptr data = n.data;
        Dropping([&] { t->callbacks.disposeNode.proc(t->callbacks.disposeNode.context, id, data); });
    }
    if (t->callbacks.disposed.proc) Dropping([&] { t->callbacks.disposed.proc(t->callbacks.disposed.context); });
    // Cleared only after the notices, so the owner's callbacks can still query the tree. From here
    // on Check refuses it and operations further up the stack see that it is gone.
    t->magic = 0;
    UMenu::Dispose(&t->rowMenu);
    t->calls.freeWhenIdle = 1;
}

// Row positions are relative to the top of the bounds, so moving or resizing needs no rebuild. No
// redraw is requested here.
void SetBounds(SHierList* t, const SRect* bounds) {
    Check(t);
    if (!bounds) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    t->bounds = *bounds;
}

void GetBounds(SHierList* t, SRect* out) {
    Check(t);
    if (out) *out = t->bounds;
}

// Answers whether the state changed and requests no redraw; Draw passes the state to drawRow as
// kHierRowDrawActive.
bool SetActive(SHierList* t, bool active) {
    Check(t);
    if (bool(t->active) == active) return false;
    t->active = active;
    return true;
}

bool IsActive(SHierList* t) { return Check(t)->active != 0; }

// Rows with an expander are inset by levelIndent, the others by leafIndent. The new values show
// after the next UpdateRows.
void SetIndents(SHierList* t, u32 levelIndent, u32 leafIndent) {
    Check(t);
    const u16 level = u16(levelIndent > kHierMaxIndent ? kHierMaxIndent : levelIndent);
    const u16 leaf = u16(leafIndent > kHierMaxIndent ? kHierMaxIndent : leafIndent);
    if (level == t->levelIndent && leaf == t->leafIndent) return;
    t->levelIndent = level;
    t->leafIndent = leaf;
    t->rowsDirty = 1;
}

void SetIndent(SHierList* t, u32 indent) { SetIndents(t, indent, indent); }

u16 GetIndents(SHierList* t, u32* levelIndent, u32* leafIndent) {
    Check(t);
    if (levelIndent) *levelIndent = t->levelIndent;
    if (leafIndent) *leafIndent = t->leafIndent;
    return t->levelIndent;
}

// Parent 0 means the root, and an index past the end appends. The new node gets its row at the
// next UpdateRows.
SHierNodeId AddNode(SHierList* t, SHierNodeId parent, u32 index, u32 width, u32 height, uptr data, u8 flags) {
    Check(t);
    // Taken before any node reference, because growing the table may move it.
    const u32 slot = AllocNode(t);
    // Until the node is linked in, a failure gives the slot back with its generation unchanged.
    struct Rollback {
        SHierList* t;
        u32 slot;
        bool armed = true;
        ~Rollback() {
            if (!armed) return;
            SHierNode& n = t->nodes[slot];
            n.id = 0;
            if (slot < t->freeHint) t->freeHint = slot;
        }
    } rollback{t, slot};
    // The slot's id is already set: a parent naming it is not a live node yet.
    if (parent != 0 && SlotOf(parent) == slot) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    const u32 up = SlotOrRoot(t, parent, __LINE__);
    // The root has depth 0, so top-level nodes have depth 1.
    const u32 depth = u32(t->nodes[up].depth) + 1;
    if (depth > kHierMaxDepth) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    SHierNode& p = t->nodes[up];
    UArray::InsertWord(&p.children, index > p.children.count ? p.children.count : index, t->nodes[slot].id);
    rollback.armed = false;
    DirtyBelow(t, up);
    // A first child gives a collapsed parent's row its expander.
    if (p.children.count == 1) t->rowsDirty = 1;
    SHierNode& n = t->nodes[slot];
    n.data = data;
    n.parent = parent;
    n.flags = flags;
    n.depth = u8(depth);
    n.width = HeldSize(width);
    n.height = HeldSize(height);
    n.children = {};
    // Matches no row until a build lists the node.
    n.row = 0xFFFFFFFF;
    return n.id;
}

// Answers false instead of throwing for a null tree or an unknown id. Without updateNow the old
// rows go on naming the released ids until the next build; Draw skips them because they are no
// longer live.
bool RemoveNode(SHierList* t, SHierNodeId id, bool updateNow) {
    if (!t || !Alive(t) || !Live(t, id)) return false;
    Busy busy(t);
    const u32 slot = SlotOf(id);
    const u32 up = SlotOf(t->nodes[slot].parent);
    // Unlinked first, so the parent no longer lists the node while the owner is told about the
    // subtree.
    UArray::RemoveWordValue(&t->nodes[up].children, id);
    DirtyBelow(t, up);
    // The last child takes a collapsed parent's expander with it.
    if (t->nodes[up].children.count == 0) t->rowsDirty = 1;
    ReleaseSubtree(t, slot, true);
    if (updateNow && Alive(t)) UpdateRows(t);
    return true;
}

bool RemoveChildren(SHierList* t, SHierNodeId id) {
    if (!t || !Alive(t) || (id != 0 && !Live(t, id))) return false;
    Busy busy(t);
    const u32 slot = SlotOf(id);
    // The node's own row changes as well, since it loses its expander, so what counts is whether
    // the parent is expanded and not the node.
    DirtyBelow(t, slot == 0 ? 0 : SlotOf(t->nodes[slot].parent));
    ReleaseSubtree(t, slot, false);
    // The emptied node becomes collapsed, so children added later stay hidden until Expand is
    // called.
    if (Alive(t) && slot != 0) t->nodes[slot].flags &= u8(~HierNode::Expanded);
    return true;
}

SHierNodeId GetParent(SHierList* t, SHierNodeId id) { return NodeAt(Check(t), id, __LINE__)->parent; }
uptr GetNodeData(SHierList* t, SHierNodeId id) { return NodeAt(Check(t), id, __LINE__)->data; }
bool NodeExists(SHierList* t, SHierNodeId id) { return Live(Check(t), id); }

u32 GetChildCount(SHierList* t, SHierNodeId id) {
    Check(t);
    return t->nodes[SlotOrRoot(t, id, __LINE__)].children.count;
}

// An index past the end gives 0 and zero data instead of an error, so a caller can count up until
// it gets 0.
SHierNodeId GetChild(SHierList* t, SHierNodeId id, u32 index, uptr* data) {
    Check(t);
    const SHierNode& n = t->nodes[SlotOrRoot(t, id, __LINE__)];
    if (index >= n.children.count) {
        if (data) *data = 0;
        return 0;
    }
    const SHierNodeId child = SHierNodeId(n.children.data[index]);
    if (data) *data = t->nodes[SlotOf(child)].data;
    return child;
}

void SortChildren(SHierList* t, SHierNodeId id, HierCompare compare, void* context) {
    Check(t);
    if (!compare) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const u32 slot = SlotOrRoot(t, id, __LINE__);
    if (t->nodes[slot].children.count < 2) return;
    SortSlot(t, slot, compare, context);
    DirtyBelow(t, slot);
}

void SortSubtree(SHierList* t, SHierNodeId id, HierCompare compare, void* context) {
    Check(t);
    if (!compare) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const u32 slot = SlotOrRoot(t, id, __LINE__);
    // A collapsed node hides everything below it, so its own flag decides for the whole subtree.
    DirtyBelow(t, slot);
    SortSlot(t, slot, compare, context);
    // Each child's children are sorted before the walk reaches them.
    Walk(t, slot, [&](u32 child, u32) {
        SortSlot(t, child, compare, context);
        return 1;
    });
}

// Expects the children to be in the order that compare defines, as SortChildren leaves them with
// the same function. The key is passed as its first value, and index is filled in even when
// nothing matches.
SHierNodeId SearchChildren(SHierList* t, SHierNodeId parent, uptr key, u32* index, HierCompare compare,
                           void* context) {
    Check(t);
    if (!compare) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const SHierNode& p = t->nodes[SlotOrRoot(t, parent, __LINE__)];
    u32 at = 0;
    const bool found = UArray::SearchBy(
        p.children.count,
        [&](u32 i) { return compare(context, key, t->nodes[SlotOf(SHierNodeId(p.children.data[i]))].data); }, &at,
        UArray::kSearchFrontFirst);
    if (index) *index = at;
    return found ? SHierNodeId(p.children.data[at]) : 0;
}

// The start node itself is not tested. Collapsed branches are searched too, and when several nodes
// hold the same data the first in pre-order is returned; without deep only direct children are
// looked at.
SHierNodeId FindNodeByData(SHierList* t, uptr data, SHierNodeId start, bool deep) {
    Check(t);
    const u32 slot = SlotOrRoot(t, start, __LINE__);
    SHierNodeId hit = 0;
    Walk(t, slot, [&](u32 child, u32) {
        if (t->nodes[child].data == data) {
            hit = t->nodes[child].id;
            return -1;
        }
        return deep ? 1 : 0;
    });
    return hit;
}

SHierNodeId FindNodeByDataAnywhere(SHierList* t, uptr data) { return FindNodeByData(t, data, 0, true); }

bool SetNodeSize(SHierList* t, SHierNodeId id, u32 width, u32 height) {
    SHierNode* n = NodeAt(Check(t), id, __LINE__);
    const u16 w = HeldSize(width), h = HeldSize(height);
    if (w == n->width && h == n->height) return true;
    n->width = w;
    n->height = h;
    // A hidden node takes up no space. Its new size is picked up when a branch above it is
    // expanded, since that marks the rows dirty.
    if (AreChildrenShown(t, n->parent)) t->rowsDirty = 1;
    return true;
}

bool IsExpanded(SHierList* t, SHierNodeId id) {
    Check(t);
    return Expanded(t->nodes[SlotOrRoot(t, id, __LINE__)]);
}

// True when the node and all its ancestors are expanded. Asked about a node's parent, it tells
// whether the node itself belongs in the rows.
bool AreChildrenShown(SHierList* t, SHierNodeId id) {
    Check(t);
    for (u32 guard = 0; id != 0 && guard <= kHierMaxDepth; ++guard) {
        const SHierNode* n = NodeAt(t, id, __LINE__);
        if (!Expanded(*n)) return false;
        id = n->parent;
    }
    return true;
}

bool Expand(SHierList* t, SHierNodeId id) {
    Check(t);
    if (id == 0) return false;
    SHierNode* n = NodeAt(t, id, __LINE__);
    if (!n->children.count || Expanded(*n)) return false;
    n->flags |= HierNode::Expanded;
    t->rowsDirty = 1;
    return true;
}

// Descendants keep their own Expanded flags, so expanding the node again brings back the branch as
// it was.
bool Collapse(SHierList* t, SHierNodeId id) {
    Check(t);
    if (id == 0) return false;
    SHierNode* n = NodeAt(t, id, __LINE__);
    if (!Expanded(*n)) return false;
    n->flags &= u8(~HierNode::Expanded);
    t->rowsDirty = 1;
    return true;
}

// Builds the new rows beside the old ones, so that the two can be compared and only the part from
// the first difference down is redrawn.
void UpdateRows(SHierList* t) {
    Check(t);
    if (!t->rowsDirty) return;
    Busy busy(t);
    const u32 g = Grid(t);
    // A node gives at most one row, so the table's capacity is always enough room.
    u32 room = t->capacity, count = 0;
    auto* rows = static_cast<SHierRow*>(UMemory::Alloc(room * u32(sizeof(SHierRow))));
    std::unique_ptr<SHierRow, void (*)(SHierRow*)> owned(rows, [](SHierRow* r) { UMemory::Free(&r); });
    u64 y = 0, width = 0;
    u32 firstDiff = 0xFFFFFFFF;
    Walk(t, 0, [&](u32 slot, u32 level) {
        SHierNode& n = t->nodes[slot];
        const bool kids = n.children.count != 0;
        // With grid lines and two rows of height 20 the tops are 1 and 22 and the content height
        // is 43: one line above each row and one below the last.
        y += g;
        const u32 kind = kids ? (Expanded(n) ? kHierRowExpanded : kHierRowCollapsed)
                              : (n.flags & HierNode::ShowExpander) ? kHierRowCollapsed : 0;
        // This is where the row's content begins. With indents of 32 for levels and 16 for leaves,
        // a leaf at level 1 starts at 48 and a node with an expander at 64, its box in the 32
        // before that.
        u64 x = u64(level) * t->levelIndent + (kind ? t->levelIndent : t->leafIndent);
        // The offset shares a word with the kind bits and must stay within the low 16 bits.
        if (x > 0xFFFF) x = 0xFFFF;
        if (x + n.width > width) width = x + n.width;
        const SHierRow row = {n.id, Sat(i64(y)), u32(x) | kind};
        // Finds the first row whose id, top or offset differs from the old build, or which the old
        // build did not have.
        if (firstDiff == 0xFFFFFFFF &&
            (count >= t->rowCount || t->rows[count].id != row.id || t->rows[count].top != row.top ||
             t->rows[count].x != row.x))
            firstDiff = count;
        rows[count] = row;
        n.row = count++;
        y += n.height;
        return Expanded(n) && kids ? 1 : 0;
    });
    const u64 height64 = y + g;
    const u32 height = height64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(height64);
    const u32 newWidth = width > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(width);
    const u32 oldHeight = t->contentHeight, oldWidth = t->contentWidth;
    // Resize may move the block, so the guard must give it up first or it would later free a stale
    // pointer.
    owned.release();
    rows = count ? static_cast<SHierRow*>(UMemory::Resize(rows, count * u32(sizeof(SHierRow)))) : (UMemory::Free(&rows), nullptr);
    UMemory::Free(&t->rows);
    t->rows = rows;
    t->rowCount = count;
    t->contentWidth = newWidth;
    t->contentHeight = height;
    // The new rows and sizes are in place before any callback runs, so an owner that calls back in
    // sees the finished state, and a change it makes marks the rows dirty again.
    t->rowsDirty = 0;
    const i64 top = t->bounds.top;
    const i64 bottom = t->bounds.bottom;
    // Works in 64 bits and cuts the area off at the bottom of the bounds. The end passed in is the
    // greater of the old and new heights, so space left by vanished rows is repainted.
    auto span = [&](i64 from, i64 to) {
        if (to > bottom) to = bottom;
        if (from < to) Invalidate(t, {t->bounds.left, Sat(from), t->bounds.right, Sat(to)});
    };
    // The gap line above a changed row belongs to its frame too.
    if (firstDiff != 0xFFFFFFFF) span(top + rows[firstDiff].top - g, top + (height > oldHeight ? height : oldHeight));
    else if (height < oldHeight) span(top + height, top + oldHeight);
    if (!Alive(t)) return;
    if ((height != oldHeight || newWidth != oldWidth) && t->callbacks.contentSize.proc)
        t->callbacks.contentSize.proc(t->callbacks.contentSize.context, newWidth, height);
}

u32 GetContentWidth(SHierList* t) { return Check(t)->contentWidth; }
u32 GetContentHeight(SHierList* t) { return Check(t)->contentHeight; }
u32 GetRowCount(SHierList* t) { return Check(t)->rowCount; }
// The array is replaced by the next rebuild, so the pointer must not be kept across UpdateRows.
const SHierRow* GetRows(SHierList* t) { return Check(t)->rows; }

// Gives the last row whose top is not below the offset. With tops 1 and 22, offset 21 gives row 0
// and 22 gives row 1; an offset above the first top gives 0. With no rows it also gives 0, so
// callers test rowCount first.
u32 FindRowByY(SHierList* t, i32 offset) {
    Check(t);
    u32 at = 0;
    UArray::SearchBy(
        t->rowCount, [&](u32 i) { return offset < t->rows[i].top ? -1 : offset > t->rows[i].top ? 1 : 0; }, &at,
        UArray::kSearchAfterLast);
    return at ? at - 1 : 0;
}

// False means only that the id is not live; a node without a row gives true and no redraw. The
// area starts at the row's content, so the expander is not included.
bool InvalidateNode(SHierList* t, SHierNodeId id) {
    Check(t);
    if (!Live(t, id)) return false;
    if (!t->callbacks.invalidate.proc) return true;
    const SHierRow* row = RowOf(t, id);
    if (!row) return true;
    const i64 top = i64(t->bounds.top) + row->top;
    Invalidate(t, {Sat(i64(t->bounds.left) + (row->x & 0xFFFF)), Sat(top), t->bounds.right,
                   Sat(top + t->nodes[SlotOf(id)].height)});
    return true;
}

// When no node holds the data the search gives 0, which is not live, so the answer is false.
bool InvalidateNodeOfData(SHierList* t, uptr data) { return InvalidateNode(t, FindNodeByDataAnywhere(t, data)); }

// Changes the flag of one node and answers whether it changed. Selecting here does not set
// selectedNode, so several nodes can carry the flag; only SelectNode moves the single selection.
bool SetNodeSelected(SHierList* t, SHierNodeId id, bool selected) {
    SHierNode* n = NodeAt(Check(t), id, __LINE__);
    if (bool(n->flags & HierNode::Selected) == selected) return false;
    n->flags ^= HierNode::Selected;
    if (!selected && t->selectedNode == id) t->selectedNode = 0;
    InvalidateNode(t, id);
    return true;
}

bool MarkNodeSelected(SHierList* t, SHierNodeId id) { return SetNodeSelected(t, id, true); }
bool DeselectNode(SHierList* t, SHierNodeId id) { return SetNodeSelected(t, id, false); }

bool SelectNode(SHierList* t, SHierNodeId id) {
    Check(t);
    if (id == t->selectedNode) return false;
    // Checked before anything changes, so a bad id throws with the old selection intact. Id 0
    // clears the selection.
    if (id) NodeAt(t, id, __LINE__);
    const SHierNodeId old = t->selectedNode;
    if (id) MarkNodeSelected(t, id);
    if (old && Live(t, old)) DeselectNode(t, old);
    // Must come last: deselecting the old node resets selectedNode to 0.
    t->selectedNode = id;
    return true;
}

bool IsNodeSelected(SHierList* t, SHierNodeId id) {
    return (NodeAt(Check(t), id, __LINE__)->flags & HierNode::Selected) != 0;
}

SHierNodeId GetSelectedNode(SHierList* t) { return Check(t)->selectedNode; }

SHierNodeId GetNodeAtPoint(SHierList* t, i32 x, i32 y, bool* onExpander) {
    Check(t);
    if (onExpander) *onExpander = false;
    const SRect& b = t->bounds;
    if (x < b.left || x >= b.right || y < b.top || y >= b.bottom || t->rowCount == 0) return 0;
    const SHierRow& row = t->rows[FindRowByY(t, Sat(i64(y) - b.top))];
    const i64 c = i64(b.left) + (row.x & 0xFFFF);
    const bool expander = (row.x & (kHierRowCollapsed | kHierRowExpanded)) != 0;
    // With content starting at 64 and a level indent of 32, x from 32 to 63 hits the expander and
    // anything left of 32 hits nothing. A row without an expander is hit only from 64 on.
    if (x < (expander ? c - t->levelIndent : c)) return 0;
    if (onExpander) *onExpander = x < c;
    return row.id;
}

void Draw(SHierList* t, SImagePort* port, const SRect* update) {
    Check(t);
    if (!port || !update || !t->callbacks.drawRow.proc || !t->rowCount) return;
    Busy busy(t);
    // Copied, so that what an owner does in drawRow cannot change the area halfway through.
    const SRect u = *update;
    const i32 g = i32(Grid(t));
    const i64 first = i64(u.top) - t->bounds.top;
    const i64 startY = first < 0 ? 0 : first;
    if (startY >= i64(t->contentHeight)) return;
    const i64 lastY = i64(u.bottom) - 1 - t->bounds.top;
    if (lastY < 0) return;
    // Through the row holding the update's last pixel line.
    const u32 from = FindRowByY(t, Sat(startY)), to = FindRowByY(t, Sat(lastY));
    for (u32 r = from; r <= to && r < t->rowCount; ++r) {
        // A copy, because drawRow may cause the rows to be rebuilt. For the same reason the loop
        // tests rowCount and the id again on each pass.
        const SHierRow row = t->rows[r];
        if (!Live(t, row.id)) continue;
        const SHierNode& n = t->nodes[SlotOf(row.id)];
        const i32 top = Sat(i64(t->bounds.top) + row.top), bottom = Sat(i64(top) + n.height);
        const i32 c = Sat(i64(t->bounds.left) + (row.x & 0xFFFF));
        if (g) {
            UImage::SetPenThemeColor(port, kGridColor);
            UImage::FrameBox(port, c - 1, top - 1, t->bounds.right, bottom + 1, 1);
        }
        if (row.x & (kHierRowCollapsed | kHierRowExpanded)) {
            const SRect box = {c - t->levelIndent, top + 2, c, bottom - 2};
            UThemeDraw::DrawExpandBox(port, &box, (row.x & kHierRowExpanded) ? 1 : 0);
        }
        if (c < t->bounds.right - g) {
            const SRect rr = {c, top, t->bounds.right - g, bottom};
            const u32 state = n.flags | (t->active ? kHierRowDrawActive : 0);
            t->callbacks.drawRow.proc(t->callbacks.drawRow.context, row.id, n.data, state, port, &rr, &u);
            if (!Alive(t)) return;
        }
    }
}

void HandleMouse(SHierList* t, u32 eventType, const SInputEvent* event) {
    Check(t);
    switch (eventType) {
    case kEventMouseDown: MouseDown(t, event); break;
    case kEventMouseUp: MouseUp(t, event); break;
    case kEventMouseEnter: MouseEnter(t, event); break;
    case kEventMouseLeave: MouseLeave(t, event); break;
    case kEventMouseMove: MouseMove(t, event); break;
    default: break;
    }
}

// The cases are tried in order: menu press, empty space, expander, then the mode flags
// NoSelection, PushButton and Single. The trackMode chosen here decides what MouseMove and MouseUp
// do until the button is released.
void MouseDown(SHierList* t, const SInputEvent* event) {
    Check(t);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    Busy busy(t);
    const u32 f = t->flags, mods = event->modifiers;
    t->mousePressed = 1;
    bool onExpander = false;
    const SHierNodeId n = GetNodeAtPoint(t, event->x, event->y, &onExpander);
    t->pressNode = n;
    bool changed = false;
    const bool menuPress = (mods & (kModMenuPress | kModRightButton)) || event->button == 2;
    // Without ReportDouble a double click is handled like an ordinary press.
    const bool doubleClick = (mods & kModDoubleClick) && (f & HierFlag::ReportDouble);
    if (t->callbacks.buildRowMenu.proc && menuPress) {
        t->trackMode = HierTrack::Menu;
        if (f & HierFlag::Single) changed = SelectNode(t, n);
        else if (n && !IsNodeSelected(t, n)) changed = MarkNodeSelected(t, n);
        if (t->callbacks.getOrigin.proc) {
            i32 dx = 0, dy = 0;
            t->callbacks.getOrigin.proc(t->callbacks.getOrigin.context, &dx, &dy);
            if (!Alive(t)) return;
            // The popup gets the shifted position, while the builder still receives the original
            // event.
            SInputEvent moved = *event;
            moved.x += dx;
            moved.y += dy;
            UMenu::Dispose(&t->rowMenu);
            t->rowMenuNode = 0;
            OwnedMenu menu(UMenu::New(&UHierList::HandleRowMenu, t, 0));
            // The node is tested again because the getOrigin callback may have removed it.
            const uptr data = Live(t, n) ? t->nodes[SlotOf(n)].data : 0;
            t->callbacks.buildRowMenu.proc(t->callbacks.buildRowMenu.context, Live(t, n) ? n : 0, data, menu.get(), event);
            if (!Alive(t) || UMenu::GetItemCount(menu.get()) == 0) return;
            // Both fields are set before the popup opens, since HandleRowMenu reads and clears
            // them when the choice arrives.
            t->rowMenu = menu.release();
            t->rowMenuNode = n;
            UMenu::PopUp(t->rowMenu, &moved, nullptr, 0);
            if (!Alive(t)) return;
        }
    } else if (n == 0) {
        t->trackMode = HierTrack::None;
        return;
    } else if (onExpander) {
        t->trackMode = HierTrack::None;
        // With ToggleOnClick the tree changes itself and rebuilds at once; otherwise it only
        // reports the click and leaves the change to the owner.
        if (f & HierFlag::ToggleOnClick) {
            Toggle(t, n);
            UpdateRows(t);
        } else {
            Notify(t, IsExpanded(t, n) ? HierCode::CollapseClicked : HierCode::ExpandClicked, n, mods);
        }
        return;
    } else if (f & HierFlag::NoSelection) {
        return;
    } else if (f & HierFlag::PushButton) {
        if (doubleClick) {
            Notify(t, HierCode::DoubleClicked, n, mods);
            return;
        }
        // The Selected flag serves as the pressed look here, so selectedNode is left alone.
        MarkNodeSelected(t, n);
        t->trackMode = HierTrack::PushButton;
        return;
    } else if (f & HierFlag::Single) {
        if (doubleClick) {
            Notify(t, HierCode::DoubleClicked, n, mods);
            if (!Alive(t)) return;
        } else if ((mods & kModToggle) && IsNodeSelected(t, n)) {
            changed = DeselectNode(t, n);
            // Tracking is off, so moving with the button held does not select the node again.
            t->trackMode = HierTrack::None;
        } else {
            // From here the selection follows the pointer until the button is released.
            t->trackMode = HierTrack::Follow;
            changed = SelectNode(t, n);
        }
    } else {
        return;
    }
    if ((f & HierFlag::ReportChanges) && changed) Notify(t, HierCode::SelectionChanged, 0, mods);
}

void MouseUp(SHierList* t, const SInputEvent* event) {
    Check(t);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    Busy busy(t);
    // The press is copied and reset before any callback, so the owner's handler finds the tree
    // ready for the next one.
    const u8 m = t->trackMode;
    const SHierNodeId p = t->pressNode;
    t->mousePressed = 0;
    t->pressNode = 0;
    t->trackMode = HierTrack::None;
    // DeselectNode answers true only if the node still had its pressed look, that is, the pointer
    // was on it at the last move. Releasing elsewhere therefore sends no Clicked.
    if (m == HierTrack::PushButton && Live(t, p) && DeselectNode(t, p) && (t->flags & HierFlag::PushButton))
        Notify(t, HierCode::Clicked, p, event->modifiers);
}

void MouseEnter(SHierList* t, const SInputEvent* event) { MouseMove(t, event); }

void MouseMove(SHierList* t, const SInputEvent* event) {
    Check(t);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!t->mousePressed) return;
    Busy busy(t);
    bool onExpander = false;
    SHierNodeId n = GetNodeAtPoint(t, event->x, event->y, &onExpander);
    // An expander counts as empty space while tracking.
    if (onExpander) n = 0;
    if (t->trackMode == HierTrack::PushButton) {
        if (Live(t, t->pressNode)) SetNodeSelected(t, t->pressNode, n == t->pressNode);
    } else if (t->trackMode == HierTrack::Follow) {
        // Over empty space n is 0, so dragging off the rows clears the selection.
        if (SelectNode(t, n) && (t->flags & HierFlag::ReportChanges))
            Notify(t, HierCode::SelectionChanged, 0, event->modifiers);
    }
}

void MouseLeave(SHierList* t, const SInputEvent* event) {
    Check(t);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // pressNode is kept, so coming back over the node with the button still down restores the
    // pressed look through MouseEnter.
    if (t->trackMode == HierTrack::PushButton && Live(t, t->pressNode)) DeselectNode(t, t->pressNode);
}

// Receives the row menu's result. The menu is closed and its node forgotten even when it was
// dismissed, but only a real choice reaches the owner.
void HandleRowMenu(void* tree, SViewMessage* message) {
    SHierList* t = Check(static_cast<SHierList*>(tree));
    if (!message) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    Busy busy(t);
    UMenu::Dispose(&t->rowMenu);
    const SHierNodeId m = t->rowMenuNode;
    t->rowMenuNode = 0;
    // The menu press had marked the node; in push button mode that look ends with the menu.
    if ((t->flags & HierFlag::PushButton) && Live(t, m)) DeselectNode(t, m);
    if (message->code == kMenuDismissed || !t->callbacks.notify.proc) return;
    SViewMessage out = {};
    out.context = reinterpret_cast<uptr>(t->callbacks.notify.context);
    out.sender = reinterpret_cast<uptr>(t);
    out.command = message->command;
    out.code = HierCode::MenuCommand;
    out.word5 = m;
    out.modifiers = message->modifiers;
    out.word7 = message->itemIndex;
    out.itemIndex = message->itemIndex;
    out.itemValue = message->itemValue;
    t->callbacks.notify.proc(t->callbacks.notify.context, &out);
}

// Each setter replaces proc and context together. A null proc switches the callback off, as the
// places that call it test for that first.
#define ZQW_HIER_SETTER(Name, field, Proc)               \
    void Name(SHierList* t, Proc proc, void* context) {  \
        Check(t)->callbacks.field = {proc, context};     \
    }
ZQW_HIER_SETTER(SetInvalidateCallback, invalidate, HierInvalidateProc)
ZQW_HIER_SETTER(SetDrawRowCallback, drawRow, HierDrawRowProc)
ZQW_HIER_SETTER(SetNotifyCallback, notify, HierNotifyProc)
ZQW_HIER_SETTER(SetContentSizeCallback, contentSize, HierContentSizeProc)
ZQW_HIER_SETTER(SetDisposedCallback, disposed, HierDisposedProc)
ZQW_HIER_SETTER(SetDisposeNodeCallback, disposeNode, HierDisposeNodeProc)
ZQW_HIER_SETTER(SetRowMenuCallback, buildRowMenu, HierBuildRowMenuProc)
ZQW_HIER_SETTER(SetGetOriginCallback, getOrigin, HierGetOriginProc)
#undef ZQW_HIER_SETTER

}  // namespace UHierList
