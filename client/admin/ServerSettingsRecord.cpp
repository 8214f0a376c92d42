/*
 * Reads and writes the server settings record and manages the values it carries, including the
 * allow/deny list. The record has a head with a table of offset and length pairs, presence bytes
 * and a tracker count, followed by the sections. ReadServerSettings checks the head and then takes
 * each usable section by itself, adding list entries to the models that InitServerSettings was
 * given. WriteServerSettings appends the sections to a growing buffer and fills in the head last,
 * when the offsets are known. The settings own their greeting and icon, but not the two models.
 */
#include "client/admin/ServerSettingsRecord.h"

#include <algorithm>
#include <cstring>

#include "client/admin/ServerPicture.h"
#include "client/admin/TrackerEntry.h"
#include "client/core/RecordLists.h"
#include "core/UError.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "ui/models/UListModel.h"

namespace {

constexpr u32 kTag = ModuleTag("SST");
constexpr u32 kMagic = FourCC("%ZQW");
constexpr u32 kKind = FourCC("SSTG");
constexpr u16 kVersion = 1;

// Section pairs in header order; the fifth pair is unused.
enum Section : u32 { kGeneral, kTrackers, kAllowDeny, kGreeting, kUnused, kIcon, kSectionCount };
// Six pairs of 8 bytes fill 12 to 59, zeros follow up to 99, the presence bytes take 100 to 105,
// and the tracker count is the byte at 111.
constexpr u32 kPairsAt = 12;
constexpr u32 kPresenceAt = 100;
constexpr u32 kTrackerCountAt = 111;

constexpr u32 kInitialSize = 16384;
constexpr u32 kEntryRoom = 4096;     // free bytes wanted before each list entry
constexpr u32 kEntryGrowth = 8192;

u32 RoundUp4(u32 n) { return (n + 3u) & ~3u; }
u32 RoundUp4096(u32 n) { return (n + 4095u) & ~4095u; }

[[noreturn]] void Raise(u32 code, u32 line) { UError::ThrowAt(code, kTag, line); }

// The record being written: a zero-filled block that grows by copying, so that no tracker key is
// left behind in a block handed back to the allocator; everything is wiped if the write fails.
class GrowingRecord {
public:
    GrowingRecord() : data_(static_cast<u8*>(UMemory::AllocClear(kInitialSize))), capacity_(kInitialSize) {}
    ~GrowingRecord() {
        // After Release the pointer is empty and nothing is wiped; the finished record then
        // belongs to the caller.
        if (data_) UMemory::Wipe(data_.get(), capacity_);
    }
    void EnsureEntryRoom() {
        // With 13000 of 16384 bytes used, 3384 are free, which is under 4096, so the block grows
        // to 24576.
        if (Free() < kEntryRoom) Grow(kEntryGrowth);
    }
    void EnsureRoom(u32 need) {
        if (Free() < need) Grow(RoundUp4096(need));
    }
    // Points into the current block and is bounded by its free space. Growing replaces the block,
    // so room must be ensured before a writer is taken. Writing does not move the used count; the
    // caller does that with Advance.
    UWire::Writer Writer() { return UWire::Writer(data_.get() + used_, Free(), kTag); }
    void Advance(u32 n) { used_ += n; }
    void AlignTo4() { used_ = RoundUp4(used_); }   // pad bytes are already zero
    u32 Used() const { return used_; }
    u8* Base() { return data_.get(); }
    UMemory::Owned<u8> Release() { return std::move(data_); }

private:
    u32 Free() const { return capacity_ - used_; }
    void Grow(u32 by) {
        // Keeps the new capacity from wrapping around 32 bits, which would make the block smaller
        // than its contents.
        if (by > 0xFFFFFFFFu - capacity_) Raise(ErrCode::LimitExceeded, __LINE__);
        const u32 size = capacity_ + by;
        UMemory::Owned<u8> grown(static_cast<u8*>(UMemory::AllocClear(size)));
        std::memcpy(grown.get(), data_.get(), used_);
        // The old block is wiped before the assignment frees it.
        UMemory::Wipe(data_.get(), capacity_);
        data_ = std::move(grown);
        capacity_ = size;
    }
    UMemory::Owned<u8> data_;
    u32 capacity_;
    u32 used_ = 0;
};

// Turns kilobytes into the bytes the record stores and raises an error above the limit. The caller
// passes its own line, so the error points at the field that was out of range.
u32 Kilobytes(u32 kilobytes, u32 line) {
    if (kilobytes > kMaxSettingsKilobytes) Raise(ErrCode::OutOfRange, line);
    return kilobytes * 1024u;
}

void ReadGeneral(SServerSettings* s, const u8* data, u32 length) {
    // A section that is too short leaves the settings as they were, without an error.
    if (length < kServerSettingsGeneralHead) return;
    UWire::Reader in(data, length, kTag);
    in.Skip(16);
    const u32 transferPort = in.U32();
    const u32 alternatePort = in.U32();
    const u32 mask = in.U32();
    const u32 historySize = in.U32();
    const u32 flags = in.U32();
    const u32 port = in.U32();
    in.Skip(16);
    const u32 speedLimit = in.U32();
    in.Skip(22);
    // Lengths of name and description, then a skipped byte, then the length of the address.
    const u8 a = in.U8(), b = in.U8();
    in.Skip(1);
    const u8 c = in.U8();
    in.Skip(6);
    // Tested before the first assignment, so a section whose texts do not fit changes no setting
    // at all.
    if (u32(a) + b + c > in.Remaining()) return;
    // Only the two known flags are kept; WriteGeneral applies the same mask, so other bits are
    // lost when settings are read and saved.
    s->flags = flags & (kSettingsRegisterWithTrackers | kSettingsGreetingEnabled);
    s->port = port;
    s->alternatePort = alternatePort;
    s->transferPort = transferPort;
    SetCutText(&s->name, in.Bytes(a), a, kServerTextMax);
    SetCutText(&s->description, in.Bytes(b), b, kServerTextMax);
    SetCutText(&s->address, in.Bytes(c), c, kServerTextMax);
    s->speedLimitOn = speedLimit != 0;
    // The division drops any part below a kilobyte: 1536 bytes become 1.
    s->speedLimitKB = speedLimit / 1024u;
    s->historyMask = mask & kHistoryEventMask;
    s->historySizeKB = historySize / 1024u;
}

void WriteGeneral(GrowingRecord* record, const SServerSettings* s) {
    u8 address[kServerTextMax];
    // The address is formatted before the size is worked out, since a port added to it makes it
    // longer than the text in the settings.
    const u32 addressLength = FormatServerAddress(s->address.text, s->address.len, s->port, address, sizeof address);
    const u32 size = RoundUp4(kServerSettingsGeneralHead + s->name.len + s->description.len + addressLength);
    record->EnsureRoom(size);
    UWire::Writer w = record->Writer();
    w.Zeros(16);
    w.U32(s->transferPort);
    w.U32(s->alternatePort);
    w.U32(s->historyMask & kHistoryEventMask);
    w.U32(Kilobytes(s->historySizeKB, __LINE__));
    w.U32(s->flags & (kSettingsRegisterWithTrackers | kSettingsGreetingEnabled));
    w.U32(s->port);
    w.Zeros(16);
    w.U32(s->speedLimitOn ? Kilobytes(s->speedLimitKB, __LINE__) : 0);
    w.Zeros(22);
    w.U8(s->name.len);
    w.U8(s->description.len);
    w.U8(0);
    w.U8(u8(addressLength));
    w.Zeros(6);
    w.Bytes(s->name.text, s->name.len);
    w.Bytes(s->description.text, s->description.len);
    w.Bytes(address, addressLength);
    // Advances by the rounded size, not by what was written; the up to 3 bytes between are already
    // zero.
    record->Advance(size);
}

}  // namespace

// ---- values

void InitServerSettings(SServerSettings* settings, SListModel* trackers, SListModel* allowDeny) {
    *settings = {};
    settings->port = kDefaultServerPort;
    settings->trackers = trackers;
    settings->allowDeny = allowDeny;
}

// Frees only what the settings own. The list models stay with whoever passed them in, and their
// rows are left alone.
void ClearServerSettings(SServerSettings* settings) {
    UMemory::Free(&settings->greeting);
    settings->greetingLength = 0;
    UImage::Dispose(&settings->icon);
}

void SetServerGreeting(SServerSettings* settings, const u8* text, u32 length) {
    length = text ? std::min(length, kServerGreetingMax) : 0;
    // The copy is made before the old greeting is freed, so the text may be part of the old
    // greeting, and a failed allocation leaves the old one in place. A null or empty text removes
    // the greeting.
    u8* copy = length ? static_cast<u8*>(UMemory::AllocCopy(text, length)) : nullptr;
    UMemory::Free(&settings->greeting);
    settings->greeting = copy;
    settings->greetingLength = length;
}

// Takes ownership of the icon. Passing the one already held keeps it, where disposing first would
// leave a dangling pointer.
void SetServerIcon(SServerSettings* settings, SImagePort* icon) {
    if (settings->icon != icon) UImage::Dispose(&settings->icon);
    settings->icon = icon;
}

u32 FormatServerAddress(const u8* text, u32 length, u32 port, u8* out, u32 size) {
    if (!text) length = 0;
    if (length) UText::Trim(&text, &length);
    size = std::min(size, kServerTextMax);
    u32 n = CutTextLength(text, length, size);
    if (n) std::memcpy(out, text, n);
    // No port is added to an empty address, to one that already contains a colon, or for the
    // default port.
    if (n == 0 || UMemory::FindByte(':', text, length) || port == kDefaultServerPort) return n;
    u8 digits[12];
    digits[0] = ':';
    const u32 count = 1 + UText::FormatUnsigned(port, digits + 1, sizeof digits - 1, 0);
    // The port goes whole or not at all.
    if (n + count > size) return n;
    std::memcpy(out + n, digits, count);
    return n + count;
}

// ---- allow/deny entries

SAllowDenyItem* NewAllowDenyItem() {
    // The item starts zeroed; the expiry is still set through its setter so that its text matches
    // the value from the start.
    auto* item = static_cast<SAllowDenyItem*>(UMemory::AllocClear(sizeof(SAllowDenyItem)));
    SetAllowDenyExpiry(item, 0);
    return item;
}

void FreeAllowDenyItem(SAllowDenyItem** ref) { UMemory::Free(ref); }

void FreeAllowDenyListItem(void*, void* item, u32) {
    auto* entry = static_cast<SAllowDenyItem*>(item);
    FreeAllowDenyItem(&entry);
}

// Value and shown text are set together here; writing to expiry directly would leave the list with
// an outdated text.
void SetAllowDenyExpiry(SAllowDenyItem* item, STime expiry) {
    item->expiry = expiry;
    item->expiryText.len =
        u8(UTime::FormatTime(expiry, item->expiryText.text, kAllowDenyExpiryTextMax, kAllowDenyExpiryFlags));
}

// Appends one entry to the list and returns the bytes it took, or 0 when the data does not hold a
// whole entry, which ends the caller's loop.
u32 ReadAllowDenyEntry(SListModel* list, const u8* data, u32 remaining) {
    if (!data || remaining < kAllowDenyHead) return 0;
    // Bytes 24 to 27 are the lengths of the four texts. With a head of 28 bytes, lengths of 12, 5,
    // 0 and 0 give 45, rounded up to 48.
    const u32 size = RoundUp4(kAllowDenyHead + u32(data[24]) + data[25] + data[26] + data[27]);
    if (size > remaining) return 0;
    UWire::Reader in(data, size, kTag);
    UMemory::Owned<SAllowDenyItem> item(NewAllowDenyItem());
    SAllowDenyItem* e = item.get();
    const STime expiry = in.U64();
    in.Skip(8);
    e->allow = in.U16();
    // These values are not interpreted, only carried along, so that WriteAllowDenyEntry can put
    // them back.
    for (u16& k : e->kept) k = in.U16();
    const u8 a = in.U8(), b = in.U8(), c = in.U8(), d = in.U8();
    SetCutText(&e->address, in.Bytes(a), a, kAllowDenyAddressMax);
    SetCutText(&e->name, in.Bytes(b), b, kAllowDenyNameMax);
    SetCutText(&e->comment, in.Bytes(c), c, kAllowDenyCommentMax);
    // The fourth text is passed over and not stored; WriteAllowDenyEntry writes its length as 0.
    in.Skip(d);
    SetAllowDenyExpiry(e, expiry);
    void* one = e;
    UListModel::InsertRows(list, UListModel::GetRowCount(list), &one, 1, UListModel::GetRowHeight(list));
    // The list owns the item once the insert has succeeded; had it thrown, the owner would still
    // free it.
    item.release();
    return size;
}

u32 GetAllowDenyEntrySize(const SAllowDenyItem* item) {
    return RoundUp4(kAllowDenyHead + item->address.len + item->name.len + item->comment.len);
}

u32 WriteAllowDenyEntry(const SAllowDenyItem* item, u8* out, u32 capacity) {
    // Must give the same rounding as ReadAllowDenyEntry, which finds the next entry by adding this
    // size.
    const u32 size = GetAllowDenyEntrySize(item);
    UWire::Writer w(out, capacity, kTag);
    w.U64(item->expiry);
    w.Zeros(8);
    w.U16(item->allow);
    for (u16 k : item->kept) w.U16(k);
    w.U8(item->address.len);
    w.U8(item->name.len);
    w.U8(item->comment.len);
    w.U8(0);
    w.Bytes(item->address.text, item->address.len);
    w.Bytes(item->name.text, item->name.len);
    w.Bytes(item->comment.text, item->comment.len);
    // Pads to a multiple of 4, so the returned size is what was really written.
    w.Zeros(size - w.Length());
    return size;
}

// Applies an edit to an existing item, or appends a new one when item is null. It returns the
// item, which the list owns in both cases.
SAllowDenyItem* SaveAllowDenyEdit(SListModel* list, SAllowDenyItem* item, const SAllowDenyEdit* edit) {
    UMemory::Owned<SAllowDenyItem> fresh;
    if (item) {
        u32 row = 0;
        // The item may have left the list while it was being edited, so it is looked up by pointer
        // before any of its fields are touched.
        if (!UListModel::FindItem(list, item, &row)) Raise(ErrCode::NoSuchItem, __LINE__);
    } else {
        fresh.reset(NewAllowDenyItem());
        item = fresh.get();
    }
    const u8* address = edit->address.text;
    u32 addressLength = address ? edit->address.length : 0;
    if (addressLength) UText::Trim(&address, &addressLength);
    // An entry without a name shows its trimmed address as the name.
    if (edit->name.length) SetCutText(&item->name, edit->name.text, edit->name.length, kAllowDenyNameMax);
    else SetCutText(&item->name, address, addressLength, kAllowDenyNameMax);
    SetCutText(&item->address, address, addressLength, kAllowDenyAddressMax);
    SetCutText(&item->comment, edit->comment.text, edit->comment.length, kAllowDenyCommentMax);
    // An expiry of 0 stands for none, the same value a new item starts with.
    SetAllowDenyExpiry(item, edit->expires ? UTime::ParseTime(edit->expiry.text, edit->expiry.length, kTimeFromLocal) : 0);
    item->allow = edit->allow ? 1 : 0;
    if (fresh) {
        void* one = item;
        // The new item is inserted once its fields are complete, so the list never holds a
        // half-filled row.
        UListModel::InsertRows(list, UListModel::GetRowCount(list), &one, 1, UListModel::GetRowHeight(list));
        fresh.release();
    } else {
        UListModel::InvalidateItem(list, item);
    }
    return item;
}

// Returns a message to show, or null when no problem was found. It only rejects empty text and
// letters; digits and dots are not checked for a proper address, so "999.1" passes.
const char* GetAllowDenyAddressProblem(const u8* text, u32 length) {
    if (!text) length = 0;
    if (length) UText::Trim(&text, &length);
    if (length == 0) return "You must enter an address.";
    for (u32 i = 0; i < length;) {
        u32 used = 0;
        const u32 c = UText::DecodeUtf8(text + i, length - i, &used);
        if (UText::IsLetterChar(c)) return "Invalid IP address, should be numerical like this:  135.10.200.14";
        // Moves on by at least one byte, so that a byte the decoder consumes nothing of cannot
        // stall the loop.
        i += used ? used : 1;
    }
    return nullptr;
}

// ---- the record

void ReadServerSettings(SServerSettings* settings, const u8* data, u32 length) {
    if (!data || length < kServerSettingsHead) Raise(ErrCode::Corrupt, __LINE__);
    UWire::Reader head(data, kServerSettingsHead, kTag);
    const u32 magic = head.U32(), kind = head.U32();
    const u16 version = head.U16();
    // Checked before the settings are touched, so a foreign record raises an error and changes
    // nothing.
    if (magic != kMagic || kind != kKind || version != kVersion) Raise(ErrCode::BadVersion, __LINE__);

    struct Part {
        const u8* data;
        u32 length;
        bool used;
    } parts[kSectionCount];
    head.Seek(kPairsAt);
    for (u32 i = 0; i < kSectionCount; ++i) {
        // Offset and size are read in this order, one after the other. Clamping both to the length
        // keeps data + offset inside the buffer even for a section that is not used.
        const u32 offset = std::min(head.U32(), length), size = std::min(head.U32(), length);
        // Added in 64 bits. In a record of 220 bytes, offset 200 with size 50 ends at 250, so that
        // section is ignored while the others are still read.
        const bool fits = u64(offset) + size <= length;
        parts[i] = {data + offset, size, fits && data[kPresenceAt + i] == 1 && i != kUnused};
    }
    const u32 trackerCount = data[kTrackerCountAt];

    if (parts[kGeneral].used) ReadGeneral(settings, parts[kGeneral].data, parts[kGeneral].length);
    if (parts[kTrackers].used) {
        const u8* p = parts[kTrackers].data;
        u32 left = parts[kTrackers].length;
        // Stops at the stored count or at the first entry that does not read, whichever comes
        // first; the entries read so far stay in the list.
        for (u32 i = 0; i < trackerCount; ++i) {
            const u32 used = ReadTrackerEntry(settings->trackers, p, left);
            if (used == 0) break;
            p += used;
            left -= used;
        }
    }
    if (parts[kAllowDeny].used) {
        const u8* p = parts[kAllowDeny].data;
        u32 left = parts[kAllowDeny].length;
        // The allow/deny section has no count, so its length alone ends the loop.
        while (left >= kAllowDenyHead) {
            const u32 used = ReadAllowDenyEntry(settings->allowDeny, p, left);
            if (used == 0) break;
            p += used;
            left -= used;
        }
    }
    if (parts[kGreeting].used && parts[kGreeting].length > 4)
        SetServerGreeting(settings, parts[kGreeting].data + 4, parts[kGreeting].length - 4);
    if (parts[kIcon].used && parts[kIcon].length) {
        SColor palette[kServerPicturePalette];
        SPixmap picture{};
        picture.colors = palette;
        // A picture that does not decode removes the present icon, while an absent or empty
        // section leaves it. The picture is drawn into a port here, before the local palette goes
        // away.
        SetServerIcon(settings, DecodeServerPicture(&picture, parts[kIcon].data, parts[kIcon].length)
                                    ? NewServerPicturePort(&picture)
                                    : nullptr);
    }
}

UMemory::Owned<u8> WriteServerSettings(SServerSettings* settings, u32* length) {
    GrowingRecord record;
    u32 offsets[kSectionCount] = {}, lengths[kSectionCount] = {};
    // Leaves room for the head, which is written at the end; the bytes are zero until then.
    record.Advance(kServerSettingsHead);

    offsets[kGeneral] = record.Used();
    WriteGeneral(&record, settings);
    lengths[kGeneral] = record.Used() - offsets[kGeneral];

    offsets[kTrackers] = record.Used();
    // The count is stored in a single byte of the head, so rows past the limit are left out
    // instead of making the count wrong.
    const u32 trackerRows = std::min(UListModel::GetRowCount(settings->trackers), kMaxTrackerEntries);
    for (u32 row = 0; row < trackerRows; ++row) {
        // Must come before the writer is taken, since growing moves the block.
        record.EnsureEntryRoom();
        auto* item = static_cast<const STrackerEntryItem*>(UListModel::GetItemChecked(settings->trackers, row));
        UWire::Writer w = record.Writer();
        record.Advance(WriteTrackerEntry(item, w.Here(), u32(w.Remaining())));
    }
    lengths[kTrackers] = record.Used() - offsets[kTrackers];

    offsets[kAllowDeny] = record.Used();
    const u32 allowDenyRows = UListModel::GetRowCount(settings->allowDeny);
    for (u32 row = 0; row < allowDenyRows; ++row) {
        record.EnsureEntryRoom();
        auto* item = static_cast<const SAllowDenyItem*>(UListModel::GetItemChecked(settings->allowDeny, row));
        UWire::Writer w = record.Writer();
        record.Advance(WriteAllowDenyEntry(item, w.Here(), u32(w.Remaining())));
    }
    lengths[kAllowDeny] = record.Used() - offsets[kAllowDeny];

    const u32 greetingLength = std::min(settings->greetingLength, kServerGreetingMax);
    // Asks for the rounded size, so that the alignment step after the greeting stays inside the
    // block.
    record.EnsureRoom(RoundUp4(4 + greetingLength));
    offsets[kGreeting] = record.Used();
    {
        UWire::Writer w = record.Writer();
        w.U32(0);
        w.Bytes(settings->greeting, greetingLength);
        record.Advance(u32(w.Length()));
    }
    // The pair holds the length without padding: a greeting of 5 bytes is recorded as 9, while the
    // next section starts 12 bytes further on.
    lengths[kGreeting] = 4 + greetingLength;
    record.AlignTo4();

    u32 iconLength = 0;
    // Encoding clears the transparency of the stored icon's top-left part, which is why the
    // settings are not passed as const. Without an icon, or without colours in it, the result is
    // null and the section stays empty.
    UMemory::Owned<u8> icon = EncodeServerPicture(settings->icon, &iconLength);
    record.EnsureRoom(iconLength);
    offsets[kIcon] = record.Used();
    if (icon) {
        UWire::Writer w = record.Writer();
        w.Bytes(icon.get(), iconLength);
        record.Advance(iconLength);
    }
    lengths[kIcon] = iconLength;

    // Base is asked for only now, because earlier growth may have moved the block.
    UWire::Writer head(record.Base(), kServerSettingsHead, kTag);
    head.U32(kMagic);
    head.U32(kKind);
    head.U16(kVersion);
    head.U16(0);
    for (u32 i = 0; i < kSectionCount; ++i) {
        head.U32(offsets[i]);
        head.U32(lengths[i]);
    }
    head.Zeros(kPresenceAt - kPairsAt - 8 * kSectionCount);
    // The unused section is marked absent and its pair stays 0, 0; the icon is marked present only
    // if one was encoded.
    for (u32 i = 0; i < kSectionCount; ++i) head.U8(i == kUnused ? 0 : i == kIcon ? u8(icon != nullptr) : 1);
    head.Zeros(kTrackerCountAt - kPresenceAt - kSectionCount);
    head.U8(u8(trackerRows));

    // Read before Release hands the buffer to the caller; the buffer itself is usually larger than
    // this length.
    if (length) *length = record.Used();
    return record.Release();
}
