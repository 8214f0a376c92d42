/*
 * Keeps the tracker rows of a list model and turns them into and out of their record form. An
 * entry arrives either from a record, through ReadTrackerEntry, or from an editor, through
 * SaveTrackerEdit; both build a new item fully, then hand it to InsertTrackerEntrySorted, after
 * which the list owns it. Rows are kept in display name order, which the insertion search relies
 * on, so a rename must be followed by ResortTrackerEntry. For writing, GetTrackerEntrySize gives
 * the room a record needs and WriteTrackerEntry fills it, both splitting the groups text the same
 * way.
 */
#include "client/admin/TrackerEntry.h"

#include <cstring>

#include "client/core/RecordLists.h"
#include "core/UArray.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "ui/models/UListModel.h"

namespace {

constexpr u32 kTag = ModuleTag("TKE");
constexpr SPString kLineFeed = UString::Literal("\n");

u32 RoundUp4(u32 n) { return (n + 3u) & ~3u; }

// The group names of a groups text: runs of line feeds count as one; at most six, each ≤ 255 bytes.
struct SGroupNames {
    const u8* text[kTrackerGroupCount];
    u8 length[kTrackerGroupCount];
    u32 count;
};

// The names in out point into item->groups, so they hold only while the item lives and its groups
// text is unchanged.
void SplitGroups(const STrackerEntryItem* item, SGroupNames* out) {
    *out = {};
    STokenizer tokens;
    UMemory::InitTokenizer(&tokens, item->groups, item->groupsLength, &kLineFeed, kTokenSkipRuns);
    u32 length = 0;
    u8 delimiter = 0;
    while (out->count < kTrackerGroupCount) {
        const u8* name = UMemory::NextToken(&tokens, &length, &delimiter);
        if (!name) break;
        out->text[out->count] = name;
        out->length[out->count] = u8(CutTextLength(name, length, 255));
        ++out->count;
    }
}

}  // namespace

STrackerEntryItem* NewTrackerEntryItem() {
    // Cleared memory already means empty texts, no groups and no editor; only the key is left to
    // make.
    auto* item = static_cast<STrackerEntryItem*>(UMemory::AllocClear(sizeof(STrackerEntryItem)));
    UEncrypt::MakePassphraseKey(nullptr, 0, &item->key);
    return item;
}

void FreeTrackerEntryItem(STrackerEntryItem** ref) {
    if (!ref || !*ref) return;
    UMemory::Wipe(&(*ref)->key, sizeof(SPassphraseKey));
    UMemory::Free(ref);
}

void FreeTrackerListItem(void*, void* item, u32) {
    auto* entry = static_cast<STrackerEntryItem*>(item);
    FreeTrackerEntryItem(&entry);
}

int CompareTrackerEntries(void*, uptr a, uptr b) {
    const auto* x = reinterpret_cast<const STrackerEntryItem*>(a);
    const auto* y = reinterpret_cast<const STrackerEntryItem*>(b);
    return UText::Compare(x->displayName.text, x->displayName.len, y->displayName.text, y->displayName.len, 0);
}

u32 InsertTrackerEntrySorted(SListModel* list, STrackerEntryItem* item) {
    u32 count = 0;
    void* const* items = UListModel::GetItems(list, &count);
    u32 row = 0;
    // The search lands past entries that compare equal: with rows Alpha, Beta, Beta, Gamma, a new
    // Beta goes in at row 3.
    UArray::SearchBy(
        count, [&](u32 i) { return CompareTrackerEntries(nullptr, uptr(item), uptr(items[i])); }, &row,
        UArray::kSearchAfterLast);
    void* one = item;
    return UListModel::InsertRows(list, row, &one, 1, UListModel::GetRowHeight(list));
}

u32 ResortTrackerEntry(SListModel* list, STrackerEntryItem* item) {
    u32 row = 0;
    if (!UListModel::FindItem(list, item, &row)) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    return UListModel::ResortRow(list, row, CompareTrackerEntries, nullptr);
}

void SetTrackerGroups(STrackerEntryItem* item, const u8* text, u32 length) {
    const u32 n = text ? CutTextLength(text, length, kTrackerGroupsMax) : 0;
    if (n) std::memcpy(item->groups, text, n);
    item->groupsLength = u16(n);
}

// An empty address and a row missing from the list are both found before the item is touched, so
// neither leaves a half-applied edit.
bool SaveTrackerEdit(SListModel* list, STrackerEntryItem* item, const STrackerEdit* edit, STrackerEntryItem** saved) {
    const u8* address = edit->address.text;
    u32 addressLength = address ? edit->address.length : 0;
    if (addressLength) UText::Trim(&address, &addressLength);
    addressLength = CutTextLength(address, addressLength, 255);
    if (addressLength == 0) return false;

    SPString display;
    if (edit->name.length) SetCutText(&display, edit->name.text, edit->name.length, kTrackerDisplayNameMax);
    else SetCutText(&display, address, addressLength, kTrackerDisplayNameMax);
    STrackerEntryItem* fresh = nullptr;
    UMemory::Guard freeFresh([&] { FreeTrackerEntryItem(&fresh); });   // wipes a key already made
    if (item) {
        u32 row = 0;
        if (!UListModel::FindItem(list, item, &row)) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    } else {
        fresh = NewTrackerEntryItem();
        item = fresh;
    }
    // Compared before the new name is stored; afterwards the two would be equal and the row would
    // not move.
    const bool renamed = !UString::Equal(&item->displayName, &display);
    item->displayName = display;
    SetCutText(&item->address, address, addressLength, kTrackerAddressMax);
    SetCutText(&item->comments, edit->comments.text, edit->comments.length, kTrackerCommentsMax);
    SetCutText(&item->login, edit->login.text, edit->login.length, kTrackerLoginMax);
    SetTrackerGroups(item, edit->groups.text, edit->groups.length);
    if (edit->passwordSet)
        UEncrypt::MakePassphraseKey(edit->password.text, edit->password.length, &item->key);
    if (fresh) {
        // The display name must be in place by now, as it decides the row. The guard is dismissed
        // only after the insertion, so a throw there still frees the new item.
        InsertTrackerEntrySorted(list, item);
        freeFresh.Dismiss();
    } else if (renamed) {
        ResortTrackerEntry(list, item);
    } else {
        UListModel::InvalidateItem(list, item);
    }
    if (saved) *saved = item;
    return true;
}

u32 ReadTrackerEntry(SListModel* list, const u8* data, u32 remaining) {
    if (!data || remaining < kTrackerEntryHead) return 0;
    const u8* lengths = data + 20;
    u32 size = kTrackerEntryHead;
    // The twelve length bytes are added up and checked against remaining before a field is read.
    // Lengths 5, 0, 9, 0 and 32 with no groups give 32 + 46 = 78, rounded to 80, so the padding
    // must be there too.
    for (u32 i = 0; i < 12; ++i) size += lengths[i];
    size = RoundUp4(size);
    if (size > remaining) return 0;

    UWire::Reader in(data, size, kTag);
    in.Skip(kTrackerEntryHead);
    const u8* name = in.Bytes(lengths[0]);
    const u8* comments = in.Bytes(lengths[1]);
    const u8* address = in.Bytes(lengths[2]);
    const u8* login = in.Bytes(lengths[3]);
    const u8* key = in.Bytes(lengths[4]);
    in.Skip(lengths[5]);

    // Owned before the guard is set up, so when a throw unwinds, the guard wipes the key first and
    // the memory goes back after it.
    UMemory::Owned<STrackerEntryItem> item(NewTrackerEntryItem());
    // The owner of a half-built item still wipes its key on the way out.
    UMemory::Guard wipe([&] { if (item) UMemory::Wipe(&item->key, sizeof(SPassphraseKey)); });
    STrackerEntryItem* e = item.get();
    if (lengths[0]) SetCutText(&e->displayName, name, lengths[0], kTrackerDisplayNameMax);
    else SetCutText(&e->displayName, address, lengths[2], kTrackerDisplayNameMax);
    SetCutText(&e->comments, comments, lengths[1], kTrackerCommentsMax);
    SetCutText(&e->address, address, lengths[2], kTrackerAddressMax);
    SetCutText(&e->login, login, lengths[3], kTrackerLoginMax);
    // A key of another length is passed over, leaving the empty passphrase's key.
    if (lengths[4] == kTrackerKeyLength) std::memcpy(&e->key, key, kTrackerKeyLength);

    // The non-empty names, each ended by a line feed, cut at 384 bytes in all.
    u8 groups[kTrackerGroupCount * 256];
    // Six names of 255 bytes with a line feed each take 1536 bytes, just what the buffer holds;
    // the cut to 384 comes in SetTrackerGroups.
    u32 used = 0;
    for (u32 g = 0; g < kTrackerGroupCount; ++g) {
        const u32 n = lengths[6 + g];
        const u8* text = in.Bytes(n);
        if (n == 0) continue;
        std::memcpy(groups + used, text, n);
        used += n;
        groups[used++] = '\n';
    }
    SetTrackerGroups(e, groups, used);

    InsertTrackerEntrySorted(list, e);
    item.release();
    wipe.Dismiss();
    return size;
}

// Counts the split names, not groupsLength: the line feeds are not written, so "a\n\nb\n" adds 2
// bytes, not 5.
u32 GetTrackerEntrySize(const STrackerEntryItem* item) {
    SGroupNames names;
    SplitGroups(item, &names);
    u32 size = kTrackerEntryHead + item->displayName.len + item->comments.len + item->address.len + item->login.len +
               kTrackerKeyLength;
    for (u32 g = 0; g < names.count; ++g) size += names.length[g];
    return RoundUp4(size);
}

u32 WriteTrackerEntry(const STrackerEntryItem* item, u8* out, u32 capacity) {
    SGroupNames names;
    SplitGroups(item, &names);
    const u32 size = GetTrackerEntrySize(item);
    UWire::Writer w(out, capacity, kTag);
    w.Zeros(20);
    w.U8(item->displayName.len);
    w.U8(item->comments.len);
    w.U8(item->address.len);
    w.U8(item->login.len);
    w.U8(u8(kTrackerKeyLength));
    w.U8(0);
    for (u32 g = 0; g < kTrackerGroupCount; ++g) w.U8(g < names.count ? names.length[g] : 0);
    // An entry listed under its address is written with that text as its name.
    w.Bytes(item->displayName.text, item->displayName.len);
    w.Bytes(item->comments.text, item->comments.len);
    w.Bytes(item->address.text, item->address.len);
    w.Bytes(item->login.text, item->login.len);
    w.Bytes(&item->key, kTrackerKeyLength);
    for (u32 g = 0; g < names.count; ++g) w.Bytes(names.text[g], names.length[g]);
    // Pads with 0 to 3 zero bytes up to the size worked out above, so 78 bytes written get 2 more.
    w.Zeros(size - w.Length());
    return size;
}
