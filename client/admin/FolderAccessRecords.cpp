/*
 * Converts folder access between the server's bytes and what the client shows: it changes and
 * words a set of rights, reads and writes a single record, and reads, filters and sorts the list.
 * The group functions share kGroups, so menu, summary and text agree on what a group holds. List
 * entries stay raw in their array, and ReadFolderAccessEntry decodes one on demand for the filter
 * and the comparators. Record reader and writer follow one byte layout and have to change
 * together.
 */
#include "client/admin/FolderAccessRecords.h"

#include <cstring>

#include "client/core/AccountClasses.h"
#include "client/core/RecordLists.h"
#include "core/UError.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UVarArray.h"
#include "core/UWire.h"

namespace {
constexpr u32 kTag = ModuleTag("FAR");
constexpr SRecordListShape kFolderShape = {kFolderEntryHeader, {17, 18, 19}, 3, kMaxFolderAccessEntries};

// Each of the rights 1 to 14 stands in exactly one group and 0 in none, so FormatFolderRights can
// tell full access by counting. Both texts end in a comma and a space, which it cuts at the end.
struct SFolderGroup {
    const char* full;      // the group complete
    const char* partial;   // some of its rights
    u8 bits[5];
    u8 bitCount;
};
// In the order of the summary and of the group values 100..103.
constexpr SFolderGroup kGroups[kFolderGroupCount] = {
    {"Add, ", "~Add, ", {3, 4, 5, 7, 9}, 5},
    {"Remove, ", "~Remove, ", {11, 6}, 2},
    {"Read, ", "~Read, ", {1, 2, 8, 10}, 4},
    {"Modify, ", "~Modify, ", {12, 13, 14}, 3},
};

u32 CountGroupBits(const SFolderAccessRights& rights, const SFolderGroup& group) {
    u32 n = 0;
    for (u32 i = 0; i < group.bitCount; ++i) n += IsFolderRightSet(rights, group.bits[i]);
    return n;
}

void Append(SPString* out, const char* text) { UString::AppendBytes(out, text, u32(std::strlen(text))); }
}  // namespace

bool IsFolderRightSet(const SFolderAccessRights& rights, u32 bit) { return bit < 32 && TestMapBit(rights.bytes, bit); }

bool IsFolderGroupComplete(const SFolderAccessRights& rights, u32 group) {
    return group < kFolderGroupCount && CountGroupBits(rights, kGroups[group]) == kGroups[group].bitCount;
}

u8 GetCompleteFolderGroups(const SFolderAccessRights& rights) {
    u8 summary = 0;
    for (u32 g = 0; g < kFolderGroupCount; ++g)
        if (IsFolderGroupComplete(rights, g)) summary |= u8(8 >> g);
    return summary;
}

// Group values go by the summary passed in, not by the rights. With 101 and a summary of 4, 8 >> 1
// matches, so bits 11 and 6 are cleared and bit 0 stays; with a summary of 0 both are set, and bit
// 0 too.
bool ChooseFolderRight(SFolderAccessRights* rights, u32 value, u8 completeGroups) {
    if (value < 32) {
        SetMapBit(rights->bytes, value, !TestMapBit(rights->bytes, value));
        return true;
    }
    const u32 g = value - kFolderGroupFirst;
    // A value of 32 to 99 wraps in the subtraction, so both tests must pass before g is used as an
    // index.
    if (value < kFolderGroupFirst || g >= kFolderGroupCount) return false;
    const bool wasComplete = (completeGroups & (8 >> g)) != 0;
    for (u32 i = 0; i < kGroups[g].bitCount; ++i) SetMapBit(rights->bytes, kGroups[g].bits[i], !wasComplete);
    if (!wasComplete) SetMapBit(rights->bytes, kSeeFolder, true);
    return true;
}

void FormatFolderRights(const SFolderAccessRights& rights, SPString* out) {
    out->len = 0;
    // Bits 15 to 31 count here: rights with only bit 20 set are not empty and read as "Hide".
    if (UWire::GetU32(rights.bytes) == 0) return Append(out, "(No Access)");
    u32 complete = IsFolderRightSet(rights, kSeeFolder);
    Append(out, complete ? "See, " : "Hide, ");
    for (const SFolderGroup& group : kGroups) {
        const u32 n = CountGroupBits(rights, group);
        if (n == group.bitCount) {
            Append(out, group.full);
            ++complete;
        } else if (n) {
            Append(out, group.partial);
        }
    }
    // Bit 0 and the four groups make five. Otherwise, bits 0, 1, 6 and 11 give "See, Remove,
    // ~Read, ", which loses its last two bytes; See or Hide is always there, so the length can't
    // drop below zero.
    if (complete == 1 + kFolderGroupCount) {
        out->len = 0;
        return Append(out, "Full Access");
    }
    out->len = u8(out->len - 2);
}

// ---- folder access record ----

void ParseFolderAccessInfo(const u8* data, u32 length, SFolderAccessRecord* out) {
    // The fields read below add up to the 184 header bytes: 4 + 4 + 4 + 136 of rights + 25 + 5 +
    // 6.
    if (!data || length < kFolderRecordHeader) UError::ThrowAt(kBadReply, kTag, __LINE__);
    UWire::Reader in(data, length, kTag);
    SFolderAccessRecord r{};
    in.Skip(4);
    r.flags = in.U32();
    r.icon = in.U32();
    in.Copy(r.rights, sizeof r.rights);
    in.Skip(25);
    u8 lengths[5];
    in.Copy(lengths, sizeof lengths);
    in.Skip(6);
    // All five texts must fit although three are copied. The result reaches out only at the end,
    // so a raise leaves the caller's record as it was.
    in.Need(u32(lengths[0]) + lengths[1] + lengths[2] + lengths[3] + lengths[4]);
    SPString* texts[3] = {&r.name, &r.owner, &r.description};
    for (u32 i = 0; i < 3; ++i) {
        texts[i]->len = lengths[i];
        in.Copy(texts[i]->text, lengths[i]);
    }
    *out = r;
}

u32 BuildFolderAccessRecord(const SFolderAccessRecord& record, u8* out, u32 capacity) {
    UWire::Writer w(out, capacity, kTag);
    const u8 nameLength = CutTextLength(record.name, kFolderNameMax);
    const u8 ownerLength = CutTextLength(record.owner, kFolderOwnerMax);
    const u8 descriptionLength = CutTextLength(record.description, kFolderDescriptionMax);
    const u8 previousLength = CutTextLength(record.previousName, kFolderPreviousMax);
    w.Zeros(4);
    // The mask keeps the client's own deleted mark out of the record.
    w.U32(record.flags & (kFolderDefaultEntry | kFolderOwnerInName));
    w.U32(record.icon);
    w.Bytes(record.rights, sizeof record.rights);
    w.Zeros(25);
    w.U8(nameLength);
    w.U8(ownerLength);
    w.U8(descriptionLength);
    w.U8(0);
    w.U8(previousLength);
    w.Zeros(6);
    w.Bytes(record.name.text, nameLength);
    w.Bytes(record.owner.text, ownerLength);
    w.Bytes(record.description.text, descriptionLength);
    w.Bytes(record.previousName.text, previousLength);
    // A 5-byte name alone makes 189 bytes; 189 % 4 is 1, so three zeros follow. The outer % 4
    // turns 4 into 0 when the length already fits.
    w.Zeros((4 - w.Length() % 4) % 4);
    return u32(w.Length());
}

u32 FolderAccessRecordType(const SFolderAccessRecord& record) {
    return record.previousName.len ? FolderAccessTransaction::Set : FolderAccessTransaction::Create;
}

// ---- folder access list ----

void ReadFolderAccessEntry(const u8* item, u32 size, SFolderAccessEntry* out) {
    *out = SFolderAccessEntry{};
    if (!item || size < kFolderEntryHeader) return;
    out->flags = UWire::GetU32(item);
    const u32 nameLength = item[17], ownerLength = item[18], descriptionLength = item[19];
    // When this fails, the flags are set but the texts stay empty. The pointers set below lead
    // into item, so the entry is usable only as long as that memory is.
    if (kFolderEntryHeader + nameLength + ownerLength + descriptionLength > size) return;
    out->name = item + kFolderEntryHeader;
    out->nameLength = nameLength;
    out->owner = out->name + nameLength;
    out->ownerLength = ownerLength;
    out->description = out->owner + ownerLength;
    out->descriptionLength = descriptionLength;
    out->whole = true;
}

SVarArray* ParseFolderAccessList(const u8* data, u32 length) {
    SVarArray* entries = UVarArray::New();
    // Disposes the array if loading raises; on success the caller owns it.
    UMemory::Guard undo([&] { UVarArray::Dispose(&entries); });
    LoadRecordList(entries, data, length, kFolderShape);
    undo.Dismiss();
    return entries;
}

i32 MarkFolderAccessEntryDeleted(SVarArray* entries, const u8* name, u32 length) {
    return MarkListEntry(entries, kFolderShape, 0, kFolderEntryDeleted, name, length);
}

namespace {
struct SFolderFind {
    const u8* find;
    u32 findLength;
};

bool KeepFolderAccess(void* context, const u8* item, u32 size) {
    const SFolderFind& f = *static_cast<const SFolderFind*>(context);
    SFolderAccessEntry e;
    ReadFolderAccessEntry(item, size, &e);
    auto holds = [&](const u8* text, u32 n) { return UText::Find(f.find, f.findLength, text, n, true); };
    // An entry whose texts don't fit is dropped under a find text, but keeps its row without one,
    // since no filter runs then.
    return e.whole && (holds(e.name, e.nameLength) || holds(e.owner, e.ownerLength) ||
                       holds(e.description, e.descriptionLength));
}

// One text of two entries (a text an entry is too short for compares as empty); equal texts keep
// the server's order.
template <const u8* SFolderAccessEntry::*Text, u32 SFolderAccessEntry::*Length>
int CompareBy(void*, const u8* a, u32 aSize, const u8* b, u32 bSize) {
    SFolderAccessEntry x, y;
    ReadFolderAccessEntry(a, aSize, &x);
    ReadFolderAccessEntry(b, bSize, &y);
    const int result = UText::Compare(x.*Text, x.*Length, y.*Text, y.*Length, 0);
    return result ? result : a < b ? -1 : a > b ? 1 : 0;
}
}  // namespace

// Indexed by EFolderAccessColumn; the list window uses these addresses as its columns' sort ids.
const VarCompareProc kFolderAccessOrders[kFolderColumnCount] = {
    &CompareBy<&SFolderAccessEntry::name, &SFolderAccessEntry::nameLength>,
    &CompareBy<&SFolderAccessEntry::owner, &SFolderAccessEntry::ownerLength>,
    &CompareBy<&SFolderAccessEntry::description, &SFolderAccessEntry::descriptionLength>,
};

UMemory::Owned<u32> BuildFolderAccessRows(const SVarArray* entries, VarCompareProc order, const u8* find,
                                          u32 findLength, u32* countOut) {
    *countOut = 0;
    if (!entries) return nullptr;
    SFolderFind context = {find, findLength};
    const VarFilterProc filter = find && findLength ? KeepFolderAccess : nullptr;
    return UMemory::Owned<u32>(
        UVarArray::FilterSortIndices(entries, filter, order ? order : kFolderAccessOrders[0], &context, countOut));
}
