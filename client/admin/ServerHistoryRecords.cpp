/*
 * Turns history records from the server into list rows and keeps the list in order. NewHistoryRow
 * checks a record and builds a row that owns copies of its texts; ReadHistoryRecord inserts that
 * row at the place the header's sort column asks for. A join reply passes through it record by
 * record, while a single added event is followed by a trim. The comparison functions are the link
 * between header and list: each column's id is the address of its comparison, which serves both
 * for finding a place and for sorting everything again.
 */
#include "client/admin/ServerHistoryRecords.h"

#include <cstring>

#include "client/core/TransactionNames.h"
#include "core/UArray.h"
#include "core/UError.h"
#include "core/UFlatStrings.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"

namespace {

constexpr u32 kTag = ModuleTag("SHR");

// Rounds up to a multiple of 4: 101 becomes 104, and 104 stays.
u32 RoundUp4(u32 n) { return (n + 3u) & ~3u; }

const SHistoryRow* Row(uptr word) { return reinterpret_cast<const SHistoryRow*>(word); }

int Order(u64 a, u64 b) { return a < b ? -1 : a > b ? 1 : 0; }
// The arguments are swapped on purpose, so the later date comes first.
int NewestFirst(const SHistoryRow* a, const SHistoryRow* b) { return Order(b->date, a->date); }
int CompareTexts(const STextField& a, const STextField& b) { return UText::Compare(a.text, a.length, b.text, b.length, 0); }
// Rows with equal texts fall back to the date, newest first, so a group such as one user's events
// stays in time order.
int TextThenNewest(const STextField& a, const STextField& b, const SHistoryRow* x, const SHistoryRow* y) {
    const int c = CompareTexts(a, b);
    return c ? c : NewestFirst(x, y);
}

int CompareDate(void*, uptr a, uptr b) { return NewestFirst(Row(a), Row(b)); }
int CompareType(void*, uptr a, uptr b) { return TextThenNewest(Row(a)->eventName, Row(b)->eventName, Row(a), Row(b)); }
int CompareUserName(void*, uptr a, uptr b) { return TextThenNewest(Row(a)->userName, Row(b)->userName, Row(a), Row(b)); }
int CompareUserLogin(void*, uptr a, uptr b) {
    return TextThenNewest(Row(a)->userLogin, Row(b)->userLogin, Row(a), Row(b));
}
int CompareObjectName(void*, uptr a, uptr b) {
    return TextThenNewest(Row(a)->objectName, Row(b)->objectName, Row(a), Row(b));
}
int CompareError(void*, uptr a, uptr b) {
    // Codes compare as signed numbers.
    const i32 x = i32(Row(a)->errorCode), y = i32(Row(b)->errorCode);
    // The code 0xFFFFFFFF counts as -1 and so comes before 0.
    return x != y ? (x < y ? -1 : 1) : NewestFirst(Row(a), Row(b));
}

constexpr SPString kTitles[kHistoryColumnCount] = {
    UString::Literal("Date/Time"),  UString::Literal("Type"),        UString::Literal("User Name"),
    UString::Literal("User Login"), UString::Literal("Object Name"), UString::Literal("Error"),
};

// Makes a comparison's address usable as a column id; SortCompare casts it back, so an id in
// kColumns must be a WordCompare or 0.
template <UArray::WordCompare F>
constexpr uptr Id() { return reinterpret_cast<uptr>(F); }

// The order must match the kHistory column numbers, because SortedByDate and TrimHistoryList test
// the sort column by number.
const SColumnSpec kColumns[kHistoryColumnCount] = {
    {&kTitles[0], 6, 232, 232, 100, 400, 0, ColumnFlag::InitialSort, Id<CompareDate>()},
    {&kTitles[1], 6, 220, 220, 80, 400, 0, 0, Id<CompareType>()},
    {&kTitles[2], 6, 170, 170, 90, 800, 0, 0, Id<CompareUserName>()},
    {&kTitles[3], 6, 150, 150, 90, 800, 0, 0, Id<CompareUserLogin>()},
    {&kTitles[4], 6, 250, 250, 110, 800, 0, 0, Id<CompareObjectName>()},
    {&kTitles[5], 6, 100, 100, 60, 200, 0, 0, Id<CompareError>()},
};

UArray::WordCompare SortCompare(SColumnHeader* header) {
    return reinterpret_cast<UArray::WordCompare>(UColumnHeader::GetSortColumnId(header));
}

bool SortedByDate(SColumnHeader* header) {
    const u32 column = UColumnHeader::GetSortColumn(header);
    // A number past the last column means that no column is sorted, which is treated like date
    // order.
    return column == kHistoryDate || column >= kHistoryColumnCount;
}

}  // namespace

const SColumnSpec* GetHistoryColumns() { return kColumns; }

SHistoryRow* NewHistoryRow(const u8* data, u32 remaining, u32* size) {
    // Set first, so that every refusal reports a size of 0.
    if (size) *size = 0;
    if (!data || remaining < kHistoryRecordHead) return nullptr;
    UWire::Reader in(data, remaining, kTag);
    const STime date = in.U64();
    const u32 type = in.U32();
    in.Skip(4);
    const u32 error = in.U32();
    in.Seek(66);
    const u16 listLength = in.U16();
    in.Skip(2);
    u8 lengths[6];
    in.Copy(lengths, 6);
    // Adds up in 32 bits without overflow, as the list is at most 65535 bytes and each text 255.
    // With a list of 10 bytes and texts of 15 in all, 76 + 10 + 15 = 101, padded to 104.
    u32 need = kHistoryRecordHead + listLength;
    for (u8 n : lengths) need += n;
    need = RoundUp4(need);
    // Checked before any text is read; the padding counts too, so a last record lacking its pad
    // bytes is refused.
    if (need > remaining) return nullptr;
    const u8* texts[6];
    for (u32 i = 0; i < 6; ++i) texts[i] = in.Bytes(lengths[i]);
    const u8* list = in.Bytes(listLength);

    // The object's name: text 4; else the string list's last item (the file or folder of a path);
    // else, for a login without a list, text 1.
    u8 lastItem[255];
    const u8* object = texts[3];
    u32 objectLength = lengths[3];
    if (objectLength == 0) {
        if (listLength) {
            u32 valid = 0;
            // A list that fails validation leaves the object name empty but doesn't reject the
            // record.
            if (UFlatStrings::Validate(list, listLength, &valid)) {
                objectLength = UFlatStrings::GetLastItem(list, listLength, lastItem, sizeof lastItem, nullptr);
                object = lastItem;
            }
        } else if (type == kHistoryLoginEvent) {
            object = texts[0];
            objectLength = lengths[0];
        }
    }

    u8 dateText[kHistoryDateTextMax];
    const u32 dateLength = UTime::FormatTime(date, dateText, sizeof dateText, kHistoryDateFlags);
    u8 errorText[kHistoryErrorTextMax];
    // Error 0 is shown as the single character "0"; other codes are replaced by their formatted
    // ID.
    u32 errorLength = 1;
    errorText[0] = '0';
    if (error) {
        SError e;
        e.code = error;
        errorLength = UError::FormatId(&e, errorText, sizeof errorText);
    }

    const SPString eventName = TransactionName(type);
    const u32 textBytes = eventName.len + dateLength + lengths[1] + lengths[2] + objectLength + errorLength;
    // The row and its texts share one block, so one free releases everything and the fields must
    // not outlive the row. textBytes has to count exactly what the put calls below copy.
    auto* row = static_cast<SHistoryRow*>(UMemory::Alloc(u32(sizeof(SHistoryRow)) + textBytes));
    u8* at = reinterpret_cast<u8*>(row + 1);
    // Appends a text behind the row and points the field at it. An empty text skips the copy, and
    // its field has length 0.
    auto put = [&at](STextField* field, const u8* text, u32 length) {
        if (length) std::memcpy(at, text, length);
        *field = {at, length};
        at += length;
    };
    row->date = date;
    row->errorCode = error;
    row->eventType = type;
    put(&row->eventName, eventName.text, eventName.len);
    put(&row->dateText, dateText, dateLength);
    put(&row->userName, texts[1], lengths[1]);
    put(&row->userLogin, texts[2], lengths[2]);
    put(&row->objectName, object, objectLength);
    put(&row->errorText, errorText, errorLength);
    if (size) *size = need;
    return row;
}

void FreeHistoryRow(SHistoryRow** ref) { UMemory::Free(ref); }

void FreeHistoryListItem(void*, void* item, u32) {
    auto* row = static_cast<SHistoryRow*>(item);
    FreeHistoryRow(&row);
}

u32 ReadHistoryRecord(SListModel* list, SColumnHeader* header, const u8* data, u32 remaining) {
    u32 size = 0;
    // Owns the row until the list has taken it, so a throw from the search or the insertion frees
    // it.
    UMemory::Owned<SHistoryRow> row(NewHistoryRow(data, remaining, &size));
    if (!row) return 0;
    // In date order the record goes on top without comparing dates, so records must come oldest
    // first: 10, 20, 30 end up as 30, 20, 10.
    u32 at = 0;
    if (!SortedByDate(header))
        UListModel::SearchItems(list, row.get(), &at, SortCompare(header), nullptr);
    void* one = row.get();
    UListModel::InsertRows(list, at, &one, 1, kHistoryRowHeight);
    // From here on the row belongs to the list, so this must follow the insertion.
    row.release();
    return size;
}

u32 AddHistoryRecords(SListModel* list, SColumnHeader* header, const u8* data, u32 length) {
    if (!data || length < kHistoryJoinHead) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    u32 offset = kHistoryJoinHead, added = 0;
    while (offset < length) {
        const u32 used = ReadHistoryRecord(list, header, data + offset, length - offset);
        // A bad record ends the reading, since without its size the start of the next is unknown.
        // A good one is at least 76 bytes, so the loop always advances.
        if (used == 0) break;
        offset += used;
        ++added;
    }
    return added;
}

void TrimHistoryList(SListModel* list, SColumnHeader* header) {
    const u32 rows = UListModel::GetRowCount(list);
    if (rows <= kHistoryMaxRows) return;
    // In date order the last row is taken as the oldest, which saves the scan.
    u32 victim = rows - 1;
    if (UColumnHeader::GetSortColumn(header) != kHistoryDate) {
        u32 count = 0;
        void* const* items = UListModel::GetItems(list, &count);
        // Under another order the oldest can be anywhere. The strict comparison below keeps the
        // first of equal dates.
        victim = 0;
        for (u32 r = 1; r < count; ++r)
            if (static_cast<const SHistoryRow*>(items[r])->date < static_cast<const SHistoryRow*>(items[victim])->date)
                victim = r;
    }
    UListModel::DeleteRows(list, victim, 1);
}

void AddHistoryEvent(SListModel* list, SColumnHeader* header, const u8* data, u32 length) {
    // One row in, at most one out, so a list at its limit stays there. A record that doesn't parse
    // must not cost an old row.
    if (ReadHistoryRecord(list, header, data, length)) TrimHistoryList(list, header);
}

void SortHistoryList(SListModel* list, SColumnHeader* header) {
    const UArray::WordCompare compare = SortCompare(header);
    // A null comparison means there is no sort column, and the rows stay as they are.
    if (compare) UListModel::SortItems(list, compare, nullptr);
}
