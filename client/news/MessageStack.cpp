/*
 * Stacks news messages as blocks in one column, each built from two read-only text objects, and
 * routes drawing, mouse and keys to them. A change to the blocks follows one path: note the old
 * content end, alter the entries, run LayoutMessageStack from the first affected position, then
 * invalidate from there down through the host's callback. Pressed, hovered and focused blocks are
 * held as indices, so inserting or removing an entry has to shift them. The expand box and the
 * block menu change nothing here themselves; they send commands to the host, which can answer with
 * calls such as SetMessageExpanded.
 */
#include "client/news/MessageStack.h"

#include <cstring>
#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"

namespace {

constexpr u32 kTag = ModuleTag("NM");
constexpr u32 kGrowBy = 8;
constexpr SFontDesc kDefaultFont = 5;
constexpr u32 kStateTextFlags = 3;

// Layout offsets inside a block.
constexpr i32 kTextInset = 10;          // texts from the left edge (bodies also from the right)
constexpr i32 kHeaderTextTop = 4;
constexpr i32 kBodyGap = 10;            // between the header band and the body
constexpr i32 kFoldRoom = 34;           // below a foldable body: the expand box row
constexpr i32 kBlockGap = 10;
constexpr i32 kBoxLeft = 10, kBoxRight = 34, kBoxTop = 30, kBoxBottom = 10;   // the box row, from the bottom
constexpr u8 kMaxLineHeightForHeader = 123;   // 2 lines + 8 must fit the header's u8

using OwnedEdit = std::unique_ptr<SEditText, void (*)(SEditText*)>;
void DisposeEdit(SEditText* e) { UEditText::Dispose(&e); }

// The magic is set near the end of creation and cleared at the start of freeing, so callbacks that
// arrive outside that span find the list not live and do nothing.
bool Live(const SMessageStack* l) { return l && l->magic == kMessageStackMagic; }

// Entry check of the operations that must have a list: null raises InvalidValue, a wrong magic
// raises InvalidObject. Callbacks and the tolerant operations test Live instead.
SMessageStack* Need(SMessageStack* l) {
    if (!l) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (l->magic != kMessageStackMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return l;
}

void Invalidate(SMessageStack* l, const SRect& r) {
    if (l->invalidate.proc && r.left < r.right && r.top < r.bottom) l->invalidate.proc(l->invalidate.context, &r);
}

// A block's top is not stored in its entry; it is derived from the header text's bounds, which
// LayoutBlock puts kHeaderTextTop below it. Moving a header text by other means would shift the
// block for hit tests, drawing and layout alike, and the top can't be read once the header is
// disposed.
i32 Top(const SMessageStack* l, u32 i) { return l->entries[i].header->bounds.top - kHeaderTextTop; }
i32 Bottom(const SMessageStack* l, u32 i) { return Top(l, i) + l->entries[i].height; }
i32 ContentEnd(const SMessageStack* l) { return l->bounds.top + i32(l->contentHeight); }

// From y down to whatever lies lower: the old end, the new end or the visible bottom.
void InvalidateBelow(SMessageStack* l, i32 y, i32 oldEnd) {
    // The lowest of the three ends wins so that vacated space is repainted too: with an old end of
    // 500, a new end of 400 and a visible bottom of 300, the area reaches down to 500.
    i32 end = ContentEnd(l);
    if (oldEnd > end) end = oldEnd;
    if (l->bounds.bottom > end) end = l->bounds.bottom;
    Invalidate(l, {l->bounds.left, y, l->bounds.right, end});
}

// Shared by drawing and SetStackState so that both cover the same area. It ends 26 below the top,
// within the 30 that GetStackContentHeight reports for an empty list.
SRect StateRect(const SMessageStack* l) {
    return {l->bounds.left + 10, l->bounds.top + 10, l->bounds.left + 180, l->bounds.top + 26};
}

const char* StateText(u8 state) {
    switch (state) {
    case StackState::Downloading: return "Downloading news...";
    case StackState::Empty: return "(empty)";
    case StackState::Error: return "Error.";
    case StackState::PostOnly: return "Post Only. No read access.";
    default: return nullptr;
    }
}

// Derives the sizes that layout, hit tests and drawing use from the font, so it must run after
// each font change and before the next layout. A line height of 12 gives a fold threshold of 120,
// a folded height of 72 and a header of 32.
void SetMetrics(SMessageStack* l) {
    u32 h = UFontDesc::GetLineHeight(l->font);
    if (h == 0) h = 1;
    // The cap of 6553 keeps ten line heights within a u16: 10 * 6553 is 65530.
    l->lineHeight = u16(h > 0xFFFF / 10 ? 0xFFFF / 10 : h);
    l->foldThreshold = u16(10 * l->lineHeight);
    l->foldedHeight = u16(6 * l->lineHeight);
    const u32 forHeader = h > kMaxLineHeightForHeader ? kMaxLineHeightForHeader : h;
    // The largest result is 2 * 123 + 8 = 254; a line height of 124 would give 256 and wrap to 0.
    l->headerHeight = u8(2 * forHeader + 8);
}

// The edit objects report in content coordinates, which are the list's own.
void EditInvalidated(void* context, const SRect* area) {
    SMessageStack* l = static_cast<SMessageStack*>(context);
    if (Live(l) && area) Invalidate(l, *area);
}
// Reads the host's callback at the time of the call, so a later SetStackOriginCallback also takes
// effect for texts that already exist. Without a callback the origin is (0, 0).
void EditOrigin(void* context, i32* dx, i32* dy) {
    SMessageStack* l = static_cast<SMessageStack*>(context);
    i32 x = 0, y = 0;
    if (Live(l) && l->getOrigin.proc) l->getOrigin.proc(l->getOrigin.context, &x, &y);
    if (dx) *dx = x;
    if (dy) *dy = y;
}

// Builds a header or body text that the caller owns until it calls release(), so an exception
// before the entry is stored still disposes it.
OwnedEdit NewText(SMessageStack* l, const SRect& bounds, u8 colorIndex, const u8* text, u32 length) {
    OwnedEdit e(UEditText::New(&bounds, EditOption::ReadOnly), &DisposeEdit);
    UEditText::SetFocused(e.get(), false);   // a new engine starts focused
    UEditText::SetFont(e.get(), l->font, true);
    UEditText::SetTextColorIndex(e.get(), colorIndex);
    if (length) UEditText::SetText(e.get(), text, length);
    // Connected last: setting the font, colour and text above can't reach the host with redraws
    // for a block that isn't in the list yet.
    UEditText::SetInvalidateCallback(e.get(), &EditInvalidated, l);
    UEditText::SetGetOriginCallback(e.get(), &EditOrigin, l);
    return e;
}

void FreeEntry(SNewsMessageEntry* e) {
    UEditText::Dispose(&e->header);
    UEditText::Dispose(&e->body);
}

// Grows the array, never shrinks it, and moves it, so pointers and references to entries don't
// survive the call. The clamp makes the last step shorter: 65528 + 8 becomes 65535.
void Reserve(SMessageStack* l, u32 capacity) {
    if (capacity > kMaxStackMessages) capacity = kMaxStackMessages;
    if (capacity <= l->capacity) return;
    void* grown = UMemory::Resize(l->entries, u32(capacity * sizeof(SNewsMessageEntry)));
    l->entries = static_cast<SNewsMessageEntry*>(grown);
    l->capacity = capacity;
}

// Lays out one block at y; its height follows.
void LayoutBlock(SMessageStack* l, SNewsMessageEntry* e, i32 y) {
    const i32 hh = l->headerHeight;
    const SRect header = {l->bounds.left + kTextInset, y + kHeaderTextTop, kHeaderRight, y + hh};
    UEditText::SetBounds(e->header, &header);
    const i32 left = l->bounds.left + kTextInset;
    const i32 right = l->bounds.right - kTextInset > left ? l->bounds.right - kTextInset : left;
    SRect body = {left, y + hh + kBodyGap, right, e->body->bounds.bottom};
    // The width has to be in place before the content height is asked for, since wrapping decides
    // the height. The bottom is still the old one here and is corrected below.
    UEditText::SetBounds(e->body, &body);   // re-wraps only when the width changed
    u32 h = UEditText::GetContentHeight(e->body);
    if (h > kBodyHeightMax) h = kBodyHeightMax;
    body.bottom = body.top + i32(h);
    UEditText::SetBounds(e->body, &body);
    i32 bottom;
    // With a header of 32 and a threshold of 120, a body of 60 gives a block of 32 + 10 + 60 + 10
    // = 112. A body of 200 is foldable: folded it takes 32 + 34 + 72 + 10 = 148, expanded 32 + 34
    // + 200 + 10 = 276. The text's own bounds keep the full 200 either way; drawing clips it.
    if (h > l->foldThreshold) {
        e->foldable = 1;
        bottom = y + hh + kFoldRoom + i32(e->expanded ? h : l->foldedHeight);
    } else {
        e->foldable = 0;
        // A body that no longer needs folding forgets that it was expanded, so if a narrower width
        // or another font makes it foldable again it starts folded.
        e->expanded = 0;
        bottom = body.bottom;
    }
    e->height = bottom + kBlockGap - y;
}

// Keeps an index on the same block when the array changes. An insert at 2 turns 2 into 3 and
// leaves 1 alone; a removal at 2 turns 3 into 2 and 2 itself into -1, with its part cleared as
// well so that the pair stays consistent.
void ShiftIndex(i32* index, u8* part, u32 position, bool inserted) {
    if (*index < 0 || u32(*index) < position) return;
    if (inserted) {
        ++*index;
    } else if (u32(*index) == position) {
        *index = -1;
        if (part) *part = StackPart::None;
    } else {
        --*index;
    }
}

void ShiftIndices(SMessageStack* l, u32 position, bool inserted) {
    ShiftIndex(&l->downIndex, &l->downPart, position, inserted);
    ShiftIndex(&l->hoverIndex, &l->hoverPart, position, inserted);
    ShiftIndex(&l->focusedIndex, nullptr, position, inserted);
}

// Copies text into out without CR and LF, at most max bytes, cut after a whole character.
u32 CleanInto(const u8* text, u32 length, u32 max, u8* out) {
    u32 n = 0;
    // max counts the bytes kept, so skipped line breaks use up no room. Dropping them also means
    // that the first line feed in a finished header ends the subject, which GetMessageSubject
    // relies on.
    for (u32 i = 0; i < length && n < max; ++i)
        if (text[i] != '\r' && text[i] != '\n') out[n++] = text[i];
    return UText::CutToCharBoundary(out, n);
}

// ---- pieces of a block as the mouse and keys reach them

SEditText* TextOf(SMessageStack* l, i32 index, u8 part) {
    // Null stands for no text: a bad index, no part or the expand box. Deliver accepts null, so
    // callers pass the result on unchecked.
    if (index < 0 || u32(index) >= l->count) return nullptr;
    if (part == StackPart::Header) return l->entries[index].header;
    if (part == StackPart::Body) return l->entries[index].body;
    return nullptr;
}

void ClearSelection(SEditText* e) {
    u32 start = 0, end = 0;
    UEditText::GetSelection(e, &start, &end);
    // Collapses to the selection's start instead of jumping to the beginning of the text.
    if (start != end) UEditText::SetSelection(e, start, start);
}

void Deliver(SEditText* e, u32 kind, const SInputEvent* event) {
    if (!e) return;
    switch (kind) {
    case kEventMouseDown: UEditText::MouseDown(e, event); break;
    case kEventMouseUp: UEditText::MouseUp(e, event); break;
    case kEventMouseEnter: UEditText::MouseEnter(e, event); break;
    case kEventMouseLeave: UEditText::MouseLeave(e, event); break;
    case kEventMouseMove: UEditText::MouseMove(e, event); break;
    default: break;
    }
}

void SendCommand(SMessageStack* l, u32 command, u32 position, u32 modifiers) {
    if (!l->command.proc) return;
    SViewMessage m = {};
    m.command = command;
    m.code = 1;
    m.word5 = position;
    m.modifiers = modifiers;
    l->command.proc(l->command.context, &m);
}

void HandleMenuChoice(void* context, SViewMessage* message) {
    SMessageStack* l = static_cast<SMessageStack*>(context);
    if (!Live(l) || !message) return;
    // The menu is only closed here, since this runs as its own callback; OpenBlockMenu disposes it
    // before building the next one, and FreeMessageStack does so at the end.
    if (l->menu) UMenu::Close(l->menu);
    if (message->code != kMenuChosen) return;
    // The menu belongs to the focused block, and ShiftIndices keeps that index on the block when
    // others are inserted or removed. If the block itself has gone, -1 is sent as 0xFFFFFFFF,
    // which SetMessageExpanded and CopyMessageClipping treat as out of range.
    SendCommand(l, message->command, u32(l->focusedIndex), message->modifiers);
}

// Expects focusedIndex to name a valid block, which MouseDown ensures by calling FocusBlock first.
// The menu is rebuilt for each press because its items depend on the block's fold state and on
// mayPost.
void OpenBlockMenu(SMessageStack* l, const SInputEvent* event) {
    const SNewsMessageEntry& e = l->entries[l->focusedIndex];
    i32 dx = 0, dy = 0;
    if (l->getOrigin.proc) l->getOrigin.proc(l->getOrigin.context, &dx, &dy);
    if (!Live(l)) return;
    UMenu::Dispose(&l->menu);
    l->menu = UMenu::New(&HandleMenuChoice, l, 0);
    const u32 post = l->mayPost ? 0 : kMenuItemDisabled;
    auto add = [&](u32 command, const char* text, u32 flags) {
        UMenu::AppendItemText(l->menu, command, reinterpret_cast<const u8*>(text), u32(std::strlen(text)), flags, 0, 0);
    };
    add(StackCommand::Post, "Post Message...", post);
    add(StackCommand::Reply, "Reply To Message", post);
    if (!e.foldable) add(StackCommand::Expand, "Expand Message", kMenuItemDisabled);
    else if (e.expanded) add(StackCommand::Collapse, "Collapse Message", 0);
    else add(StackCommand::Expand, "Expand Message", 0);
    add(StackCommand::SaveClipping, "Save Message As Clipping...", 0);
    UMenu::AppendSeparator(l->menu);
    add(StackCommand::Delete, "Delete This Message", 0);
    SInputEvent at = *event;
    // The event is in content coordinates and the menu is placed on the screen: with an origin of
    // (100, 200), a press at (30, 40) opens it at (130, 240).
    at.x += dx;
    at.y += dy;
    UMenu::PopUp(l->menu, &at, nullptr, 0);
}

// A press gives its block the focus; the other block's texts lose their selections.
void FocusBlock(SMessageStack* l, i32 index) {
    // A press in the block that already has the focus leaves its selection alone here, so a right
    // click doesn't lose selected text.
    if (index == l->focusedIndex) return;
    if (l->focusedIndex >= 0 && u32(l->focusedIndex) < l->count) {
        SNewsMessageEntry& old = l->entries[l->focusedIndex];
        ClearSelection(old.header);
        ClearSelection(old.body);
        UEditText::SetFocused(old.header, false);
        UEditText::SetFocused(old.body, false);
    }
    l->focusedIndex = index;
}

void MouseDown(SMessageStack* l, const SInputEvent* event) {
    const SPoint p = {event->x, event->y};
    u8 part = StackPart::None;
    const i32 index = HitTestMessageStack(l, &p, &part);
    if (index < 0) return;
    // Comes before the button test so that a right click also picks its block: the menu and the
    // command it sends work on focusedIndex.
    FocusBlock(l, index);
    if (event->modifiers & kModRightButton) {
        OpenBlockMenu(l, event);
        return;
    }
    SNewsMessageEntry& e = l->entries[index];
    if (part == StackPart::ExpandBox) {
        // The box only asks the host; the fold state stays as it is until SetMessageExpanded is
        // called. Nothing after the call touches the entry, which the host may have moved or
        // removed by then. No press is recorded, so the release goes to no text.
        SendCommand(l, e.expanded ? StackCommand::Collapse : StackCommand::Expand, u32(index), event->modifiers);
        return;
    }
    SEditText* clicked = part == StackPart::Header ? e.header : e.body;
    SEditText* other = part == StackPart::Header ? e.body : e.header;
    // At most one text of a block should show a selection after a press, which lets
    // MessageStackKey tell by the selection where a key belongs.
    ClearSelection(other);
    UEditText::SetFocused(other, false);
    UEditText::SetFocused(clicked, l->active != 0);
    // Recording the press captures the mouse: until the release, TrackHover sends moves to this
    // text even when the pointer is over another block or outside the list.
    l->downIndex = index;
    l->downPart = part;
    UEditText::MouseDown(clicked, event);
}

// Moves the hover to the text under the pointer (the pressed one while a button is held).
void TrackHover(SMessageStack* l, const SInputEvent* event) {
    i32 index = -1;
    u8 part = StackPart::None;
    if (l->downIndex >= 0) {
        index = l->downIndex;
        part = l->downPart;
    } else if (l->hoverActive) {
        const SPoint p = {event->x, event->y};
        index = HitTestMessageStack(l, &p, &part);
        // The expand box has no text object to hover, so it counts as nothing.
        if (part == StackPart::ExpandBox) part = StackPart::None;
        if (part == StackPart::None) index = -1;
    }
    if (index != l->hoverIndex || part != l->hoverPart) {
        // The old text is looked up before the indices change, and the new state is stored before
        // either text hears of it. If the old block was removed meanwhile, ShiftIndices has set
        // its index to -1 and no leave is sent.
        SEditText* old = TextOf(l, l->hoverIndex, l->hoverPart);
        l->hoverIndex = index;
        l->hoverPart = part;
        Deliver(old, kEventMouseLeave, event);
        Deliver(TextOf(l, index, part), kEventMouseEnter, event);
    }
    Deliver(TextOf(l, index, part), kEventMouseMove, event);
}

}  // namespace

// The pieces can't overrun kHeaderTextMax, which is 328: 128 for the subject, twice 64 for the
// names and 8 for the punctuation make 264, which leaves at least 64 bytes for the date.
u32 BuildMessageHeader(STime date, const u8* name, u32 nameLength, const u8* login, u32 loginLength,
                       const u8* subject, u32 subjectLength, u8* out) {
    u32 n = CleanInto(subject, subjectLength, kHeaderSubjectMax, out);
    auto put = [&](const char* text) {
        const u32 length = u32(std::strlen(text));
        std::memcpy(out + n, text, length);
        n += length;
    };
    put("\n<");
    n += CleanInto(name, nameLength, kHeaderNameMax, out + n);
    put("> ");
    // Compares the texts as they were passed in, before cleaning and cutting.
    if (loginLength && !UText::Equal(login, loginLength, name, nameLength, true)) {
        put("(");
        n += CleanInto(login, loginLength, kHeaderNameMax, out + n);
        put(") ");
    }
    put(" ");
    n += UTime::FormatTime(date, out + n, kHeaderTextMax - n, kStackMessageTime);
    return n;
}

SMessageStack* CreateMessageStack(const SRect* bounds, u32 capacity, StackInvalidateProc invalidate, void* context) {
    if (!bounds) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    UMemory::Owned<SMessageStack> l(static_cast<SMessageStack*>(UMemory::AllocClear(sizeof(SMessageStack))));
    l->bounds = *bounds;
    l->invalidate = {invalidate, context};
    // The cleared memory would make these 0, which names the first block; -1 is what stands for
    // none.
    l->downIndex = l->hoverIndex = l->focusedIndex = -1;
    l->font = kDefaultFont;
    // Needs the font set above, and has to come before the first message, whose layout uses these
    // sizes.
    SetMetrics(l.get());
    l->magic = kMessageStackMagic;
    Reserve(l.get(), capacity);
    return l.release();
}

void FreeMessageStack(SMessageStack** ref) {
    if (!ref) return;
    SMessageStack* l = *ref;
    *ref = nullptr;
    if (!Live(l)) return;
    // Cleared before the texts go, so that a redraw or origin request made while they are disposed
    // is ignored instead of reaching the host.
    l->magic = 0;
    for (u32 i = 0; i < l->count; ++i) FreeEntry(&l->entries[i]);
    UMenu::Dispose(&l->menu);
    UFontDesc::Release(&l->font);
    UMemory::Free(&l->entries);
    UMemory::Free(&l);
}

u32 AddStackMessage(SMessageStack* list, u32 position, u32 messageId, STime date, const u8* name, u32 nameLength,
                    const u8* login, u32 loginLength, const u8* subject, u32 subjectLength, const u8* body,
                    u32 bodyLength) {
    SMessageStack* l = Need(list);
    // Makes room before the position is clamped: in a full list, a request for position 65535
    // becomes 65534, the new end. It also keeps the Reserve below able to provide one more entry.
    if (l->count == kMaxStackMessages) RemoveStackMessage(l, l->count - 1);
    if (position > l->count) position = l->count;
    if (l->count == l->capacity) Reserve(l, l->capacity + kGrowBy);
    u8 header[kHeaderTextMax];
    const u32 headerLength =
        BuildMessageHeader(date, name, nameLength, login, loginLength, subject, subjectLength, header);
    // Both texts start where the block will be so that the body wraps once, at its width.
    const i32 y = position == 0 ? l->bounds.top : Bottom(l, position - 1);
    const i32 hh = l->headerHeight;
    const i32 left = l->bounds.left + kTextInset;
    const i32 right = l->bounds.right - kTextInset > left ? l->bounds.right - kTextInset : left;
    OwnedEdit headerText = NewText(l, {left, y + kHeaderTextTop, kHeaderRight, y + hh}, 5, header, headerLength);
    OwnedEdit bodyText = NewText(l, {left, y + hh + kBodyGap, right, y + hh + kBodyGap}, 11, body, bodyLength);
    const i32 oldEnd = ContentEnd(l);
    std::memmove(l->entries + position + 1, l->entries + position, (l->count - position) * sizeof(SNewsMessageEntry));
    // Both texts are handed over to the entry, which FreeEntry disposes later. The height of 32 is
    // a placeholder that LayoutMessageStack replaces before anything reads it.
    l->entries[position] = {headerText.release(), bodyText.release(), messageId, 32, 0, 0};
    ++l->count;
    ShiftIndices(l, position, true);
    LayoutMessageStack(l, position);
    InvalidateBelow(l, y, oldEnd);
    return position;
}

void RemoveStackMessage(SMessageStack* list, u32 position) {
    if (!Live(list) || position >= list->count) return;
    SMessageStack* l = list;
    // Both values must be read first: the top comes from the header text, which is about to be
    // disposed, and the content end changes with the layout.
    const i32 y = Top(l, position);
    const i32 oldEnd = ContentEnd(l);
    FreeEntry(&l->entries[position]);
    std::memmove(l->entries + position, l->entries + position + 1, (l->count - position - 1) * sizeof(SNewsMessageEntry));
    --l->count;
    ShiftIndices(l, position, false);
    LayoutMessageStack(l, position);
    InvalidateBelow(l, y, oldEnd);
}

// Empties the list for reuse: bounds, font, callbacks and permissions stay, and so does the array,
// which Reserve enlarges if capacity asks for more.
void ResetMessageStack(SMessageStack* list, u32 capacity) {
    if (!Live(list)) return;
    SMessageStack* l = list;
    if (l->menu) UMenu::Close(l->menu);
    const i32 oldEnd = ContentEnd(l);
    for (u32 i = 0; i < l->count; ++i) FreeEntry(&l->entries[i]);
    l->count = 0;
    l->contentHeight = 0;
    l->state = StackState::None;
    l->downIndex = l->hoverIndex = l->focusedIndex = -1;
    l->downPart = l->hoverPart = StackPart::None;
    Reserve(l, capacity);
    InvalidateBelow(l, l->bounds.top, oldEnd);
}

// Searches from the top, so if an id occurs twice the upper block is found.
i32 FindStackMessage(SMessageStack* list, u32 messageId) {
    SMessageStack* l = Need(list);
    for (u32 i = 0; i < l->count; ++i)
        if (l->entries[i].messageId == messageId) return i32(i);
    return -1;
}

u32 GetStackMessageId(SMessageStack* list, u32 position) {
    SMessageStack* l = Need(list);
    return position < l->count ? l->entries[position].messageId : 0;
}

u32 GetStackCount(SMessageStack* list) { return Need(list)->count; }

u32 GetMessageSubject(SMessageStack* list, u32 position, u8* buffer, u32 size) {
    SMessageStack* l = Need(list);
    if (position >= l->count || !buffer) return 0;
    u32 length = 0, capacity = 0;
    const u8* text = UEditText::GetTextPtr(l->entries[position].header, &length, &capacity);
    // An empty text is not searched, as its pointer may not be usable.
    const u8* lineEnd = length ? static_cast<const u8*>(std::memchr(text, '\n', length)) : nullptr;
    u32 n = lineEnd ? u32(lineEnd - text) : length;
    // A buffer smaller than the subject gets as many whole characters as fit. No terminating zero
    // is written; the returned length is the only end mark.
    if (n > size) n = UText::CutToCharBoundary(text, size);
    if (n) std::memcpy(buffer, text, n);
    return n;
}

bool SetMessageExpanded(SMessageStack* list, u32 position, bool expanded) {
    SMessageStack* l = Need(list);
    if (position >= l->count) return false;
    SNewsMessageEntry& e = l->entries[position];
    if (!e.foldable || bool(e.expanded) == expanded) return false;
    // Read before the layout, because folding shortens the content and the strip it gives up needs
    // a redraw as well.
    const i32 oldEnd = ContentEnd(l);
    e.expanded = expanded;
    LayoutMessageStack(l, position);
    const i32 y = Top(l, position);
    InvalidateBelow(l, y, oldEnd);
    // Folding pulls the content below upwards, by 128 when a block goes from 276 to 148, so the
    // block may end up outside the visible part. The rectangle uses the height after the layout.
    if (!expanded && l->reveal.proc) {
        const SRect block = {l->bounds.left, y, l->bounds.right, y + e.height};
        l->reveal.proc(l->reveal.context, &block, 0xc0);
    }
    return true;
}

void SetStackState(SMessageStack* list, u8 state) {
    SMessageStack* l = Need(list);
    l->state = state;
    // The state text is drawn only while the list is empty. A state set while there are messages
    // is kept and appears once the last one is removed.
    if (l->count == 0) Invalidate(l, StateRect(l));
}

void SetStackPermissions(SMessageStack* list, bool mayPost, bool mayDelete) {
    SMessageStack* l = Need(list);
    l->mayPost = mayPost;
    l->mayDelete = mayDelete;
}

void SetMessageStackFont(SMessageStack* list, SFontDesc font) {
    SMessageStack* l = Need(list);
    // The new font is retained before the old one is released, so passing the font already in use
    // can't drop its last reference in between.
    SFontDesc kept = UFontDesc::Retain(font);
    for (u32 i = 0; i < l->count; ++i) {
        UEditText::SetFont(l->entries[i].header, kept, true);
        UEditText::SetFont(l->entries[i].body, kept, true);
    }
    UFontDesc::Release(&l->font);
    l->font = kept;
    // The texts already have the new font here; with the metrics updated too, the layout below
    // measures bodies and fold limits against the same font.
    SetMetrics(l);
    const i32 oldEnd = ContentEnd(l);
    LayoutMessageStack(l, 0);
    InvalidateBelow(l, l->bounds.top, oldEnd);
}

void SetStackBounds(SMessageStack* list, const SRect* rect) {
    SMessageStack* l = Need(list);
    if (!rect) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const SRect old = l->bounds;
    if (old.left == rect->left && old.top == rect->top && old.right == rect->right && old.bottom == rect->bottom)
        return;
    l->bounds = *rect;
    // Block positions and wrapping depend on the left, top and right edges only, so a new visible
    // height needs no layout.
    if (old.left == rect->left && old.top == rect->top && old.right == rect->right) return;   // only the height
    const i32 oldEnd = ContentEnd(l);
    LayoutMessageStack(l, 0);
    InvalidateBelow(l, l->bounds.top, oldEnd);
}

// The focused index survives deactivation, so the same block gets the focus back when the view
// becomes active again.
void SetStackActive(SMessageStack* list, bool active) {
    SMessageStack* l = Need(list);
    l->active = active;
    if (l->focusedIndex < 0 || u32(l->focusedIndex) >= l->count) return;
    SNewsMessageEntry& e = l->entries[l->focusedIndex];
    UEditText::SetFocused(e.header, active);
    UEditText::SetFocused(e.body, active);
}

u32 GetStackContentHeight(SMessageStack* list) {
    if (!Live(list)) return 0;
    return list->contentHeight ? list->contentHeight : kEmptyContentHeight;
}

void SetStackInvalidateCallback(SMessageStack* list, StackInvalidateProc proc, void* context) {
    Need(list)->invalidate = {proc, context};
}
void SetStackOriginCallback(SMessageStack* list, StackGetOriginProc proc, void* context) {
    Need(list)->getOrigin = {proc, context};
}
void SetStackCommandCallback(SMessageStack* list, StackCommandProc proc, void* context) {
    Need(list)->command = {proc, context};
}
void SetStackRevealCallback(SMessageStack* list, StackRevealProc proc, void* context) {
    Need(list)->reveal = {proc, context};
}

// Places the blocks one under another without gaps, trusting those above position to be laid out
// already. With position equal to the count the loop does nothing and only the content height is
// renewed, as after removing the last block. Redrawing is left to the caller.
void LayoutMessageStack(SMessageStack* list, u32 position) {
    SMessageStack* l = Need(list);
    if (position > l->count) position = l->count;
    i32 y = position == 0 ? l->bounds.top : Bottom(l, position - 1);
    for (u32 i = position; i < l->count; ++i) {
        LayoutBlock(l, &l->entries[i], y);
        y += l->entries[i].height;
    }
    l->contentHeight = l->count ? u32(y - l->bounds.top) : 0;
}

i32 GetStackBlockTop(SMessageStack* list, u32 position) {
    SMessageStack* l = Need(list);
    if (position >= l->count) return ContentEnd(l);
    return Top(l, position);
}

i32 HitTestMessageStack(SMessageStack* list, const SPoint* point, u8* part) {
    SMessageStack* l = Need(list);
    if (part) *part = StackPart::None;
    if (!point || l->count == 0) return -1;
    const SPoint p = *point;
    if (p.x < l->bounds.left || p.x >= l->bounds.right || p.y < l->bounds.top || p.y >= ContentEnd(l)) return -1;
    // The last block whose top is at or above the point.
    u32 low = 0, high = l->count;
    while (high - low > 1) {
        const u32 mid = low + (high - low) / 2;
        if (Top(l, mid) <= p.y) low = mid;
        else high = mid;
    }
    const SNewsMessageEntry& e = l->entries[low];
    const i32 top = Top(l, low), bottom = top + e.height;
    if (p.y < top || p.y >= bottom) return -1;
    // Whatever is neither header band nor expand box counts as body, including the side margins
    // and the gap under the text, so a click there still reaches the body.
    u8 hit = StackPart::Body;
    if (p.y < top + l->headerHeight) hit = StackPart::Header;
    else if (e.foldable && p.x >= l->bounds.left + kBoxLeft && p.x < l->bounds.left + kBoxRight &&
             p.y >= bottom - kBoxTop && p.y < bottom - kBoxBottom)
        hit = StackPart::ExpandBox;
    if (part) *part = hit;
    return i32(low);
}

void DrawMessageStack(SMessageStack* list, SImagePort* port, const SRect* update) {
    SMessageStack* l = Need(list);
    if (!port) return;
    const SRect area = update ? *update : l->bounds;
    const SRect savedClip = port->clip;
    if (l->count == 0) {
        const char* text = StateText(l->state);
        if (!text) return;
        const SRect r = StateRect(l);
        UImage::SetPenThemeColor(port, 5);
        UImage::DrawText(port, l->font, &r, reinterpret_cast<const u8*>(text), u32(std::strlen(text)), kStateTextFlags);
        return;
    }
    // When the header band and the body background have the same colour, a frame is what sets the
    // band apart.
    const bool framed = UThemeDraw::GetThemeColor(2) == UThemeDraw::GetThemeColor(10);
    const SPoint first = {l->bounds.left, area.top > l->bounds.top ? area.top : l->bounds.top};
    u8 ignored;
    i32 i = HitTestMessageStack(l, &first, &ignored);
    // A point below the last block gives the count, so the loop draws nothing.
    if (i < 0) i = first.y < l->bounds.top ? 0 : i32(l->count);
    const i32 left = l->bounds.left, right = l->bounds.right, hh = l->headerHeight;
    for (u32 n = u32(i); n < l->count; ++n) {
        const SNewsMessageEntry& e = l->entries[n];
        const i32 top = Top(l, n), bottom = top + e.height;
        if (top >= area.bottom) break;
        const SRect band = {left, top, right, top + hh};
        UThemeDraw::FillThemeColor(port, &band, 2);
        if (framed) {
            UImage::SetPenThemeColor(port, 4);
            UImage::FrameRect(port, &band, 1);
        }
        UImage::IntersectClip(port, &band);
        UEditText::Draw(e.header, port);
        // IntersectClip can only narrow the clip, so it is restored after each text; otherwise the
        // next area would be cut down to the previous one.
        port->clip = savedClip;
        const SRect rest = {left, top + hh, right, bottom};
        UThemeDraw::FillThemeColor(port, &rest, 10);
        // This clip is what hides the folded part of a body. In a folded block of 148 with a
        // header of 32, the text starts at 42 and is cut at 148 - 34 = 114, which shows exactly
        // the folded height of 72; the box follows from 118 to 138.
        const SRect bodyClip = {left + kTextInset, top + hh, right - kTextInset,
                                bottom - (e.foldable ? kFoldRoom : kBlockGap)};
        UImage::IntersectClip(port, &bodyClip);
        UEditText::Draw(e.body, port);
        port->clip = savedClip;
        if (e.foldable) {
            const SRect box = {left + kBoxLeft, bottom - kBoxTop, left + kBoxRight, bottom - kBoxBottom};
            UThemeDraw::FillThemeColor(port, &box, 2);
            // The 16 by 16 symbol is centred in the 24 by 20 box, 4 in from the sides and 2 from
            // the top and bottom.
            const SRect expander = {left + 14, bottom - 28, left + 30, bottom - 12};
            UThemeDraw::DrawExpandBox(port, &expander, e.expanded ? 0x1 : 0);
        }
    }
}

void MessageStackMouse(SMessageStack* list, u32 kind, const SInputEvent* event) {
    SMessageStack* l = Need(list);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    switch (kind) {
    case kEventMouseDown: MouseDown(l, event); break;
    case kEventMouseUp: {
        // The pressed text is fetched before the press is cleared, and it gets the release
        // wherever the pointer is now. The hover catches up on the next move.
        SEditText* e = TextOf(l, l->downIndex, l->downPart);
        l->downIndex = -1;
        l->downPart = StackPart::None;
        Deliver(e, kEventMouseUp, event);
        break;
    }
    case kEventMouseEnter:
        l->hoverActive = 1;
        TrackHover(l, event);
        break;
    case kEventMouseMove: TrackHover(l, event); break;
    case kEventMouseLeave: {
        // A press in progress is not ended by leaving: downIndex stays, and the next move enters
        // the pressed text again.
        l->hoverActive = 0;
        SEditText* e = TextOf(l, l->hoverIndex, l->hoverPart);
        l->hoverIndex = -1;
        l->hoverPart = StackPart::None;
        Deliver(e, kEventMouseLeave, event);
        break;
    }
    default: break;
    }
}

bool MessageStackKey(SMessageStack* list, const SInputEvent* event) {
    SMessageStack* l = Need(list);
    if (!event || l->focusedIndex < 0 || u32(l->focusedIndex) >= l->count) return false;
    SNewsMessageEntry& e = l->entries[l->focusedIndex];
    u32 start = 0, end = 0;
    UEditText::GetSelection(e.header, &start, &end);
    // Keys go to the header only while it has a selection, for instance to copy it; otherwise the
    // body handles them.
    return UEditText::HandleKey(start != end ? e.header : e.body, event);
}

u8* CopyMessageClipping(SMessageStack* list, u32 position, u32* length, SPString* title) {
    SMessageStack* l = Need(list);
    if (length) *length = 0;
    if (position >= l->count) return nullptr;
    const SNewsMessageEntry& e = l->entries[position];
    u32 headerLength = 0, bodyLength = 0, capacity = 0;
    const u8* header = UEditText::GetTextPtr(e.header, &headerLength, &capacity);
    const u8* body = UEditText::GetTextPtr(e.body, &bodyLength, &capacity);
    // The two line feeds keep the size above zero even when both texts are empty. A header of 40
    // bytes and a body of 100 make 142, with the body starting at 42.
    const u32 total = headerLength + 2 + bodyLength;
    u8* out = static_cast<u8*>(UMemory::Alloc(total));
    if (headerLength) std::memcpy(out, header, headerLength);
    out[headerLength] = '\n';
    out[headerLength + 1] = '\n';
    if (bodyLength) std::memcpy(out + headerLength + 2, body, bodyLength);
    // The limit of 255 keeps the length within the u8 it is cast to.
    if (title) title->len = u8(GetMessageSubject(l, position, title->text, 255));
    if (length) *length = total;
    return out;
}
