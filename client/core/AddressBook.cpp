/*
 * Keeps the address book as packed records in an id store and turns them into a sorted, filtered
 * list and a menu. Writing goes from SAddressBookEntry through BuildAddressBookRecord into the
 * store; reading goes through DecodeAddressBookRecord, whose result points into the stored bytes
 * and so must be used before the store changes. The window's list and the Connect menu both take
 * their order from ListAddressBookIds, which hands out ids, not pointers. EncodeAddressBookRecord
 * and LoadAddressBook finish by rebuilding the list, while NoteSuccessfulConnect patches a record
 * in place.
 */
#include "client/core/AddressBook.h"

#include <cstring>

#include "client/core/ClientApp.h"
#include "client/core/RecordLists.h"
#include "core/TransportConstants.h"
#include "core/UArray.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "core/UWire.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/view/classes/UColumnListView.h"
#include "ui/view/classes/UListView.h"
#include "ui/view/classes/UTextEditView.h"

namespace R = AddressBookRecord;

namespace {

constexpr u32 kTag = ModuleTag("ADB");

// The largest record: the header and five texts of 255 bytes, padded.
constexpr u32 kMaxRecord = (R::kHeader + 5 * R::kTextMax + 3) & ~3u;

// The older stored form: an 84-byte header, three blocks that are skipped, seven texts.
constexpr u32 kOldHeader = 84;
constexpr u32 kOldKind = 0;
constexpr u32 kOldFlags = 12;
constexpr u32 kOldKey = 24;
constexpr u32 kOldBlockLengths = 56;   // three u16
constexpr u32 kOldTextLengths = 76;    // seven u8: name, description, comment, address, login, two more

u8 gDefaultAddress[256] = "zqw.example.net";
u32 gDefaultAddressLength = 15;

SEntryText Text(const char* s) { return {reinterpret_cast<const u8*>(s), u32(std::strlen(s))}; }

u32 Cut(const SEntryText& t) { return t.text ? CutTextLength(t.text, t.length, R::kTextMax) : 0; }

// The list view's id store rows hold record ids as their items.
void* RowItem(u32 id) { return reinterpret_cast<void*>(uptr(id)); }

// Brings a 64-bit comparison result down to -1, 0 or 1; a plain cast to int could drop the high
// bits and with them the sign.
int Sign(i64 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
int ByName(const SAddressBookEntry* a, const SAddressBookEntry* b) {
    return Sign(UText::Compare(a->name.text, a->name.length, b->name.text, b->name.length, 0));
}
int Newest(u64 a, u64 b) { return a > b ? -1 : a < b ? 1 : 0; }

bool Holds(const SEntryText& t, const u8* find, u32 length) {
    return UText::Find(find, length, t.text, t.length, true) != nullptr;
}

// The older records back to back, each added under a new id.
void LoadOldRecords(SIdStore* store, const u8* bytes, u32 length) {
    u32 at = 0;
    while (length - at >= kOldHeader) {
        const u8* h = bytes + at;
        u64 size = kOldHeader;
        // The size sums all three blocks and all seven texts, although only five texts are taken
        // over, because the next record starts after the whole of this one. Blocks of 10, 0 and 4
        // bytes and texts totalling 30 give 84 + 14 + 30 = 128.
        for (u32 i = 0; i < 3; ++i) size += UWire::GetU16(h + kOldBlockLengths + 2 * i);
        for (u32 i = 0; i < 7; ++i) size += h[kOldTextLengths + i];
        if (size > length - at) return;
        UWire::Reader in(h, u32(size), kTag);
        in.Skip(kOldHeader);
        for (u32 i = 0; i < 3; ++i) in.Skip(UWire::GetU16(h + kOldBlockLengths + 2 * i));
        SEntryText texts[5];
        for (u32 i = 0; i < 5; ++i) {
            texts[i].length = h[kOldTextLengths + i];
            texts[i].text = in.Bytes(texts[i].length);
        }
        SAddressBookEntry e = {};
        e.name = texts[0];
        e.description = texts[1];
        e.comment = texts[2];
        e.address = texts[3];
        e.login = texts[4];
        e.key = h + kOldKey;
        e.flags = UWire::GetU32(h + kOldFlags);
        // Old kind 2 becomes a tracker and every other value a server. Last connect, connect count
        // and label stay zero from the initializer, so the entry counts as never reached.
        e.type = h[kOldKind] == 2 ? AddressType::Tracker : AddressType::Server;
        u8 record[kMaxRecord];
        const u32 n = BuildAddressBookRecord(&e, record, sizeof record);
        UIdStore::Add(store, 0, record, n, nullptr, nullptr);
        at += u32((size + 3) & ~u64(3));
        // The last record may come without its padding: with 101 bytes left and a 101-byte record,
        // the step is 104 and passes the end by 3. Leaving here keeps length - at from wrapping to
        // a huge value in the loop condition.
        if (at > length) return;
    }
}

}  // namespace

u32 AddressBookRecordSize(u32 name, u32 description, u32 comment, u32 address, u32 login) {
    return (R::kHeader + name + description + comment + address + login + 3) & ~3u;
}

u32 BuildAddressBookRecord(const SAddressBookEntry* e, u8* out, u32 capacity) {
    const SEntryText texts[5] = {e->name, e->description, e->comment, e->address, e->login};
    u32 lengths[5];
    for (u32 i = 0; i < 5; ++i) lengths[i] = Cut(texts[i]);
    const u32 size = AddressBookRecordSize(lengths[0], lengths[1], lengths[2], lengths[3], lengths[4]);
    UWire::Writer w(out, capacity, kTag);
    // The fields are written in sequence to land on the AddressBookRecord offsets: 8 + 8 + 1 + 1 +
    // 2 + 4 + 4 = 28 for the key, 32 + 64 more reach 124 for the text lengths, and 5 + 3 complete
    // the 132-byte header. Changing one width shifts all that follow. The first eight bytes are
    // zero whatever the entry's reserved field holds.
    w.U64(0);
    w.U64(e->lastConnect);
    w.U8(e->type);
    w.U8(e->label);
    w.U16(0);
    w.U32(e->flags);
    w.U32(e->connectCount);
    if (e->key) w.Bytes(e->key, R::kKeySize);
    else w.Zeros(R::kKeySize);
    w.Zeros(64);
    for (u32 i = 0; i < 5; ++i) w.U8(u8(lengths[i]));
    w.Zeros(3);
    for (u32 i = 0; i < 5; ++i)
        if (lengths[i]) w.Bytes(texts[i].text, lengths[i]);
    // Adds zero to three bytes of padding: 18 bytes of text make 150, which rounds up to 152 and
    // leaves 2.
    w.Zeros(size - w.Length());
    return size;
}

bool DecodeAddressBookRecord(const u8* record, u32 size, SAddressBookEntry* entry) {
    std::memset(entry, 0, sizeof *entry);
    if (!record || size < R::kHeader) return false;
    const u8* lengths = record + R::kLengths;
    u32 total = R::kHeader;
    // The sum is at most 132 + 5 * 255 = 1407, so it cannot overflow. A record larger than its
    // total is accepted, since padding makes that normal.
    for (u32 i = 0; i < 5; ++i) total += lengths[i];
    if (total > size) return false;
    SEntryText* texts[5] = {&entry->name, &entry->description, &entry->comment, &entry->address, &entry->login};
    const u8* at = record + R::kHeader;
    for (u32 i = 0; i < 5; ++i) {
        *texts[i] = {at, lengths[i]};
        at += lengths[i];
    }
    entry->reserved = UWire::GetU64(record);
    entry->lastConnect = UWire::GetU64(record + R::kLastConnect);
    entry->type = record[R::kType];
    entry->label = record[R::kLabel];
    entry->flags = UWire::GetU32(record + R::kFlags);
    entry->connectCount = UWire::GetU32(record + R::kConnectCount);
    entry->key = record + R::kKey;
    return true;
}

SIdStore* GetAddressBookStore(SClientApp* app, SColumnHeader** header) {
    if (!app->addressBook) app->addressBook = UIdStore::New();
    if (header) *header = app->addressBookList ? UColumnListView::HeaderOf(app->addressBookList) : nullptr;
    return app->addressBook;
}

u32 EncodeAddressBookRecord(SClientApp* app, u32 id, const SAddressBookEntry* entry) {
    u8 record[kMaxRecord];
    const u32 size = BuildAddressBookRecord(entry, record, sizeof record);
    const u32 stored = UIdStore::Put(GetAddressBookStore(app, nullptr), id, record, size, nullptr, nullptr);
    // The local copy of the key is cleared only after Put has taken the record; wiping earlier
    // would store a zeroed key.
    UMemory::Wipe(record + R::kKey, R::kKeySize);
    RebuildAddressBookList(app);
    return stored;
}

void LoadAddressBook(SClientApp* app, const u8* bytes, u32 length, u32 format) {
    if (format == 2) {
        SIdStore* loaded = UIdStore::Unflatten(bytes, length);
        UIdStore::Dispose(&app->addressBook);
        app->addressBook = loaded;
    } else if (format == 1) {
        LoadOldRecords(GetAddressBookStore(app, nullptr), bytes, length);
    } else {
        UError::ThrowAt(ErrCode::BadVersion, kTag, __LINE__);
    }
    RebuildAddressBookList(app);
}

void SetDefaultServerAddress(const u8* text, u32 length) {
    // A longer text is cut to 255 bytes without regard to characters. No terminator is written;
    // AddDefaultAddressBookEntry relies on the separate length.
    if (length >= sizeof gDefaultAddress) length = sizeof gDefaultAddress - 1;
    std::memcpy(gDefaultAddress, text, length);
    gDefaultAddressLength = length;
}

void AddDefaultAddressBookEntry(SClientApp* app) {
    SIdStore* store = GetAddressBookStore(app, nullptr);
    if (UIdStore::GetCount(store) != 0) return;
    SAddressBookEntry e = {};
    e.name = Text("Official Telvor Server");
    e.comment = Text("Telvor's official ZQW server.");
    e.address = {gDefaultAddress, gDefaultAddressLength};
    e.type = AddressType::Server;
    e.flags = AddressFlag::ShowNews | AddressFlag::ShowChat | AddressFlag::ShowUserList;
    e.key = TransportConstants::kEmptyPassphraseKey;
    EncodeAddressBookRecord(app, 0, &e);
}

void NoteSuccessfulConnect(SClientApp* app, u32 id) {
    if (!app->addressBook || id == 0) return;
    u32 size = 0;
    u8* record = UIdStore::FindData(app->addressBook, id, &size, nullptr);
    SAddressBookEntry e;
    if (!record || !DecodeAddressBookRecord(record, size, &e)) return;
    // Both fields have fixed places and widths, so they are overwritten without encoding the
    // record again, and its size and id stay the same. The list is not sorted again here: under
    // the last connect or connects order the row keeps its place until the next rebuild.
    UWire::PutU64(record + R::kLastConnect, UTime::GetClockTime());
    UWire::PutU32(record + R::kConnectCount, e.connectCount + 1);
    if (app->addressBookList) UListModel::InvalidateItem(UListView::ListOf(app->addressBookList), RowItem(id));
}

u32* ListAddressBookIds(const SIdStore* store, const u8* findText, u32 findLength, EntryCompareProc compare, u32* count) {
    *count = 0;
    const u32 total = store ? UIdStore::GetCount(store) : 0;
    if (total == 0) return nullptr;
    if (!findText) findLength = 0;
    // Each record is decoded once; the sort moves indexes into the decoded entries.
    UMemory::Owned<SAddressBookEntry> entries = UMemory::AllocOwned<SAddressBookEntry>(total * u32(sizeof(SAddressBookEntry)));
    UMemory::Owned<u32> order = UMemory::AllocOwned<u32>(total * 4);
    SAddressBookEntry* e = entries.get();
    u32* at = order.get();
    // Doubles as the next free slot: a record that fails to decode or to match leaves it
    // unchanged, and the following one is decoded over the same entry.
    u32 kept = 0;
    for (u32 i = 0; i < total; ++i) {
        u32 size = 0, id = 0;
        const u8* record = UIdStore::GetDataAt(store, i, &size, &id);
        SAddressBookEntry& entry = e[kept];
        if (!DecodeAddressBookRecord(record, size, &entry)) continue;
        if (findLength && !Holds(entry.name, findText, findLength) && !Holds(entry.description, findText, findLength))
            continue;
        entry.id = id;
        at[kept] = kept;
        ++kept;
    }
    if (kept == 0) return nullptr;
    if (compare)
        UArray::HeapSortBy(
            kept,
            [&](u32 a, u32 b) {
                const int r = compare(nullptr, &e[at[a]], &e[at[b]]);
                // Ties fall back to the id, since a heap sort does not keep the input order of
                // equal items. Two entries of the same name with ids 7 and 3 come out as 3, 7 each
                // time.
                return r ? r : (e[at[a]].id < e[at[b]].id ? -1 : 1);
            },
            [&](u32 a, u32 b) {
                const u32 t = at[a];
                at[a] = at[b];
                at[b] = t;
            });
    UMemory::Owned<u32> ids = UMemory::AllocOwned<u32>(kept * 4);
    for (u32 i = 0; i < kept; ++i) ids.get()[i] = e[at[i]].id;
    *count = kept;
    return ids.release();
}

void RebuildAddressBookList(SClientApp* app) {
    SView* view = app->addressBookList;
    if (!view) return;
    SColumnHeader* header = UColumnListView::HeaderOf(view);
    // The sort column's id is the comparison function itself, stored as a number, so a sortable
    // column of this list must have an EntryCompareProc as its id. Zero becomes a null compare and
    // leaves the entries in store order.
    auto compare = reinterpret_cast<EntryCompareProc>(UColumnHeader::GetSortColumnId(header));
    const auto* list = reinterpret_cast<SListView*>(view);
    SEntryText find = {nullptr, 0};
    if (list->findField)   // emptied whenever it is hidden
        find.text = UEditText::GetTextPtr(UTextEditView::EditOf(list->findField), &find.length, nullptr);
    u32 count = 0;
    // The ids are gathered before the old rows are deleted, so an error raised while listing
    // leaves the rows as they were.
    UMemory::Owned<u32> ids(ListAddressBookIds(GetAddressBookStore(app, nullptr), find.text, find.length, compare, &count));
    SListModel* model = UListView::ListOf(view);
    UListModel::DeleteRows(model, 0, UListModel::GetRowCount(model));
    if (count == 0) return;
    UMemory::Owned<void*> items = UMemory::AllocOwned<void*>(count * sizeof(void*));
    for (u32 i = 0; i < count; ++i) items.get()[i] = RowItem(ids.get()[i]);
    UListModel::InsertRows(model, 0, items.get(), count, UListModel::GetRowHeight(model));
}

int CompareEntryNames(void*, const SAddressBookEntry* a, const SAddressBookEntry* b) { return ByName(a, b); }

int CompareEntryTypes(void*, const SAddressBookEntry* a, const SAddressBookEntry* b) {
    return a->type != b->type ? (a->type < b->type ? -1 : 1) : ByName(a, b);
}

int CompareEntryDescriptions(void*, const SAddressBookEntry* a, const SAddressBookEntry* b) {
    return Sign(UText::Compare(a->description.text, a->description.length, b->description.text, b->description.length, 0));
}

int CompareEntryLastConnects(void*, const SAddressBookEntry* a, const SAddressBookEntry* b) {
    return Newest(a->lastConnect, b->lastConnect);
}

int CompareEntryConnects(void*, const SAddressBookEntry* a, const SAddressBookEntry* b) {
    // Ten connects come before three; at equal counts the later last connect comes first, so an
    // entry with time 0 goes to the end of its group.
    if (a->connectCount != b->connectCount) return a->connectCount > b->connectCount ? -1 : 1;
    return Newest(a->lastConnect, b->lastConnect);
}

void FillConnectMenuWithEntries(SClientApp* app, SMenu* menu) {
    u32 count = 0;
    // The store may still be null here; the listing then answers null with a count of 0, and the
    // loop is skipped.
    UMemory::Owned<u32> ids(ListAddressBookIds(app->addressBook, nullptr, 0, &CompareEntryNames, &count));
    u32 shown = 0;
    for (u32 i = 0; i < count; ++i) {
        u32 size = 0;
        const u8* record = UIdStore::GetData(app->addressBook, ids.get()[i], &size, nullptr);
        SAddressBookEntry e;
        if (!DecodeAddressBookRecord(record, size, &e) || !(e.flags & AddressFlag::InConnectMenu)) continue;
        UMenu::AppendItemText(menu, 612, e.name.text, e.name.length, 0, ids.get()[i], 0);
        ++shown;
    }
    // The test is on shown, not count: a book whose entries all lack the InConnectMenu flag gets
    // the placeholder too.
    if (shown == 0) {
        static const u8 kNone[] = "(none)";
        UMenu::AppendItemText(menu, 0, kNone, sizeof kNone - 1, kMenuItemDisabled, 0, 0);
    }
}
