/*
 * Turns a reply of back-to-back, variable-length records into an array with one item per record,
 * and finds and flags records in it by their first text. The shape passed in says where each
 * record's length bytes stand, so loading and marking must use the same one. The text helpers cut
 * on character boundaries to fit the one-byte lengths.
 */
#include "client/core/RecordLists.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UVarArray.h"
#include "core/UWire.h"

namespace {
constexpr u32 kTag = ModuleTag("RL");

// The end before padding; the length bytes are read from the header, so the caller must know that
// much is present.
u32 TextsEnd(const u8* entry, const SRecordListShape& shape) {
    u32 end = shape.header;
    for (u32 i = 0; i < shape.lengthCount; ++i) end += entry[shape.lengthOffsets[i]];
    return end;
}
}  // namespace

// Rounds up to a multiple of 4: a header of 10 with texts of 5 and 2 bytes ends at 17 and takes
// 20.
u32 RecordEntrySize(const u8* entry, const SRecordListShape& shape) { return (TextsEnd(entry, shape) + 3) & ~3u; }

void LoadRecordList(SVarArray* entries, const u8* data, u32 length, const SRecordListShape& shape) {
    UVarArray::Clear(entries, false);
    UWire::Reader in(data, length, kTag);
    const u32 count = length > 4 ? in.U32() : 0;
    if (count == 0) return;
    // Each entry needs at least a header, so dividing bounds the count by the data present before
    // anything is allocated from it, with no product to overflow.
    if (count > shape.maxCount || count > in.Remaining() / shape.header)
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // One offset more than entries: the last is the total size, so entry i spans offset[i] to
    // offset[i + 1].
    auto offsets = UMemory::AllocOwned<u32>(4 * (count + 1));
    u32* offset = offsets.get();
    const u8* first = in.Here();
    offset[0] = 0;
    for (u32 i = 0; i < count; ++i) {
        // Must come before RecordEntrySize, which reads length bytes inside the header.
        in.Need(shape.header);
        const u32 size = RecordEntrySize(in.Here(), shape);
        in.Skip(size);
        offset[i + 1] = offset[i] + size;
    }
    UMemory::Owned<u8> copy(static_cast<u8*>(UMemory::AllocCopy(first, offset[count])));
    UVarArray::AdoptBuffers(entries, copy.get(), offset[count], offset, 4 * (count + 1));
    copy.release();   // the array owns both now
    offsets.release();
}

i32 MarkListEntry(SVarArray* entries, const SRecordListShape& shape, u32 flagsOffset, u32 flag, const u8* text,
                  u32 length) {
    const u32 count = entries ? UVarArray::GetCount(entries) : 0;
    for (u32 i = 0; i < count; ++i) {
        u32 size;
        u8* item = UVarArray::GetItem(entries, i, &size);
        // The size test comes first, because TextsEnd reads the header.
        if (size < shape.header || TextsEnd(item, shape) > size) continue;
        if (item[shape.lengthOffsets[0]] != length || std::memcmp(item + shape.header, text, length) != 0) continue;
        UWire::PutU32(item + flagsOffset, UWire::GetU32(item + flagsOffset) | flag);
        return i32(i);
    }
    return -1;
}

u8 CutTextLength(const SPString& text, u32 max) { return u8(CutTextLength(text.text, text.len, max)); }

u32 CutTextLength(const u8* text, u32 length, u32 max) {
    return length > max ? UText::CutToCharBoundary(text, max) : length;
}

u32 SetCutText(SPString* dst, const u8* text, u32 length, u32 max) {
    // The length is stored in one byte, hence the 255 ceiling whatever max says; a null text gives
    // an empty string.
    const u32 n = text ? CutTextLength(text, length, max < 255 ? max : 255) : 0;
    if (n) std::memcpy(dst->text, text, n);
    dst->len = u8(n);
    return n;
}
