/*
 * Builds, checks and takes apart the flat string blocks that hold server paths. Validate,
 * GetLastItem, Concatenate, Join and AddItemsToMenu all go through ForEachItem, which holds every
 * bounds check, while Concatenate and Split size the result first and then fill one block through
 * PutItem. GetItemOffset does without those checks, so Validate has to accept the list before it
 * is called. The only shared state is the path encoder pointer, which must be installed before
 * AddPathToMenu can add anything.
 */
#include "core/UFlatStrings.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UMenuOps.h"
#include "core/UWire.h"

namespace {
constexpr u32 kTag = ModuleTag("FS");

struct SItem {
    const u8* lengthByte;
    const u8* text;
    u32 length;
};

// Walks the items that lie wholly inside the block; false when one runs past it. The walk never
// reads beyond size, whatever the count and lengths say.
template <class Visit>
bool ForEachItem(const u8* list, u32 size, Visit visit) {
    if (!list || size < 2) return false;
    UWire::Reader in(list, size, kTag);
    u32 count = in.U16();
    for (u32 i = 0; i < count; ++i) {
        // Three bytes are the item's header, a u16 word and the length byte; testing for them
        // first keeps the reads below inside the block.
        if (in.Remaining() < 3) return false;
        in.Skip(2);
        const u8* lengthByte = in.Here();
        u32 n = in.U8();
        if (in.Remaining() < n) return false;
        const u8* text = in.Bytes(n);
        // A visitor that returns false ends the walk by choice, which is not a damaged block, so
        // the result is still true. Callers that need to know whether every item was seen must
        // count for themselves.
        if (!visit(SItem{lengthByte, text, n})) return true;
    }
    return true;
}

// The length is stored in one byte, so n must not exceed 255. Split checks this before it writes;
// items taken from a list or an SPString already have a byte-sized length.
void PutItem(UWire::Writer& out, const u8* text, u32 n) {
    out.U16(0);
    out.U8(u8(n));
    out.Bytes(text, n);
}

}  // namespace

namespace {
UFlatStrings::PathEncoderProc gPathEncoder = nullptr;
}  // namespace

namespace UFlatStrings {

bool Validate(const u8* list, u32 size, u32* length) {
    if (length) *length = 0;
    if (!list || size < kMinSize) return false;
    u32 count = UWire::GetU16(list);
    if (count == 0 || count > kMaxItems) return false;
    u32 seen = 0, end = 2;
    bool whole = ForEachItem(list, size, [&](const SItem& item) {
        // An empty item stops the walk before it is counted, so seen falls short of count and the
        // list is refused below.
        if (item.length == 0) return false;
        ++seen;
        end = u32(item.text + item.length - list);
        return true;
    });
    // Bytes after the last item are accepted; length then tells the caller where the list really
    // ends.
    if (!whole || seen != count) return false;
    if (length) *length = end;
    return true;
}

u32 GetLastItem(const u8* list, u32 size, u8* out, u32 max, const u8** lengthByte) {
    if (!list || size < kMinSize || UWire::GetU16(list) == 0) return 0;
    SItem last{};
    // Items can only be reached by stepping over those before them, so the whole list is walked
    // and the last one seen is kept.
    if (!ForEachItem(list, size, [&](const SItem& item) { return last = item, true; })) return 0;
    u32 n = last.length < max ? last.length : max;
    if (n && out) std::memcpy(out, last.text, n);
    else n = 0;
    // This points at the stored length even when the copied text was cut to max, so the two can
    // differ.
    if (lengthByte) *lengthByte = last.lengthByte;
    return n;
}

u32 GetItemOffset(const u8* list, u32 n) {
    if (!list) return 0;
    u32 count = UWire::GetU16(list), offset = 2;
    // For the items "ab" and "c" the offsets are 2 for n = 0, 7 for n = 1 (2 + 3 + 2) and 11 for n
    // = 2 or more.
    for (u32 i = 0; i < n && i < count; ++i) offset += 3 + list[offset + 2];
    return offset;
}

u8* Concatenate(const u8* a, u32 sizeA, const u8* b, u32 sizeB, const SPString* extra, u32* sizeOut) {
    u32 dummy;
    if (!sizeOut) sizeOut = &dummy;
    *sizeOut = 0;
    u64 count = 0, bytes = 2;
    // The tally and the copy below must visit the same items, or the block would not match its
    // size. A damaged list contributes its whole items up to the break in both passes.
    auto tally = [&](const SItem& item) { return ++count, bytes += 3 + item.length, true; };
    if (a && sizeA >= kMinSize) ForEachItem(a, sizeA, tally);
    if (b && sizeB >= kMinSize) ForEachItem(b, sizeB, tally);
    bool withExtra = extra && extra->len;
    if (withExtra) tally(SItem{nullptr, extra->text, extra->len});
    if (count == 0) return nullptr;
    // The limit is what the u16 count can hold, not kMaxItems, so a longer result may still be
    // refused by Validate.
    if (count > 0xFFFF) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    u8* block = static_cast<u8*>(UMemory::Alloc(u32(bytes)));
    UWire::Writer out(block, bytes, kTag);
    out.U16(u16(count));
    auto copy = [&](const SItem& item) { return PutItem(out, item.text, item.length), true; };
    if (a && sizeA >= kMinSize) ForEachItem(a, sizeA, copy);
    if (b && sizeB >= kMinSize) ForEachItem(b, sizeB, copy);
    if (withExtra) PutItem(out, extra->text, extra->len);
    *sizeOut = u32(bytes);
    return block;
}

u8* Split(u8 delimiter, const u8* text, u32 length, u32* sizeOut) {
    u32 dummy;
    if (!sizeOut) sizeOut = &dummy;
    *sizeOut = 0;
    // Bytes below 0x80 never occur inside a multi-byte UTF-8 character, so an ASCII delimiter
    // cannot split one.
    if (delimiter >= 0x80) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!text) return nullptr;
    u32 start = 0, end = length;
    while (start < end && text[start] == delimiter) ++start;
    while (end > start && text[end - 1] == delimiter) --end;
    if (start == end) return nullptr;
    // Size everything first: no block is taken for a text that cannot be a list.
    u64 count = 1, run = 0;
    for (u32 i = start; i < end; ++i) {
        if (text[i] == delimiter) {
            ++count;
            run = 0;
        } else if (++run > 255) {
            UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        }
    }
    if (count > 0xFFFF) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // Delimiters between pieces are not stored. "/a//b/" is trimmed to "a//b", which has 3 pieces,
    // the middle one empty: 2 + 9 + 4 - 2 = 13 bytes.
    u64 bytes = 2 + 3 * count + (end - start) - (count - 1);
    u8* block = static_cast<u8*>(UMemory::Alloc(u32(bytes)));
    UWire::Writer out(block, bytes, kTag);
    out.U16(u16(count));
    u32 piece = start;
    // The loop runs to end inclusive so that the last piece is written too; i == end is tested
    // first, so text[end] is not read.
    for (u32 i = start; i <= end; ++i) {
        if (i == end || text[i] == delimiter) {
            PutItem(out, text + piece, i - piece);
            piece = i + 1;
        }
    }
    *sizeOut = u32(bytes);
    return block;
}

u32 Join(u8 delimiter, const u8* list, u32 size, u8* out, u32 outSize) {
    if (delimiter >= 0x80) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!list || size < kMinSize || !out) return 0;
    u32 w = 0;
    ForEachItem(list, size, [&](const SItem& item) {
        // Equal length is refused as well, because the delimiter needs a byte. This also keeps w
        // at or below outSize, so the subtraction cannot wrap.
        if (item.length >= outSize - w) UError::ThrowAt(ErrCode::BufferTooSmall, kTag, __LINE__);
        std::memcpy(out + w, item.text, item.length);
        w += item.length;
        out[w++] = delimiter;
        return true;
    });
    // The last delimiter is written but not counted: "ab" and "c" need 5 bytes for "ab/c/" and
    // return 4.
    return w ? w - 1 : 0;
}

void AddItemsToMenu(const u8* list, u32 size, SMenu* menu, bool skipLast) {
    const SMenuOps* ops = UMenuOps::Get();
    if (!list || size <= 2 || !menu || !ops) return;   // no menu module: nothing to add to
    // The position is read once, before the first insertion; reading it again for each item would
    // turn the order round.
    u32 at = ops->GetItemCount(menu);
    u32 total = 0;
    ForEachItem(list, size, [&](const SItem&) { return ++total, true; });
    // The total comes from a walk, not from the stored count, so with skipLast it is the last
    // whole item that is left out.
    u32 wanted = skipLast && total ? total - 1 : total, done = 0;
    ForEachItem(list, size, [&](const SItem& item) {
        if (done == wanted) return false;
        ops->InsertItemText(menu, at, 0, item.text, item.length, 0, 0, 0);
        return ++done, true;
    });
}

void SetPathEncoder(PathEncoderProc proc) { gPathEncoder = proc; }

void AddPathToMenu(const SFileRef* ref, SMenu* menu, bool skipLast) {
    if (!ref || !menu || !gPathEncoder) return;
    u32 size = 0;
    // The encoder hands over a block; path holds it while AddItemsToMenu reads the items.
    UMemory::Owned<u8> path(gPathEncoder(const_cast<SFileRef*>(ref), 0, &size));
    if (path) AddItemsToMenu(path.get(), size, menu, skipLast);
}

}  // namespace UFlatStrings
