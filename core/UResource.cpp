#include "core/UResource.h"

#include "core/UArray.h"
#include "core/UDebug.h"
#include "core/UError.h"
#include "core/UWire.h"

// Written by the resource compiler at build time.
namespace UResourceData {
extern const u8 kContainer[];
extern const u32 kContainerSize;
}  // namespace UResourceData

namespace {
constexpr u32 kTag = ModuleTag("R");
constexpr u32 kResourceMissing = 0x10011;

const u8* gData = nullptr;
u32 gSize = 0;

void Container(const u8** data, u32* size) {
    if (gData) {
        *data = gData;
        *size = gSize;
    } else {
        *data = UResourceData::kContainer;
        *size = UResourceData::kContainerSize;
    }
}
}  // namespace

namespace UResource {

int CompareEntry(u32 type, u32 id, const u8* entry) {
    // Compared as unsigned words: a signed difference would misorder codes more than 2^31 apart.
    u32 t = UWire::GetU32(entry), i = UWire::GetU32(entry + 4);
    if (type != t) return type < t ? -1 : 1;
    if (id != i) return id < i ? -1 : 1;
    return 0;
}

const void* Get(u32 type, u32 id, u32* size) {
    const u8* data;
    u32 length;
    Container(&data, &length);
    if (reinterpret_cast<uptr>(data) % 4 != 0) {
        static const u8 kUnaligned[] = "UNALIGNED REZ!";
        UDebug::WriteBytes(kUnaligned, sizeof kUnaligned - 1);
    }

    // The built-in container is ours, but a few checks cost nothing and keep a damaged or
    // substituted one from sending a pointer outside the block.
    UWire::Reader in(data, length, kTag);
    if (in.U32() != kMagic || in.U32() != kVersion) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    u32 total = in.U32();
    if (total > length) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    in.Skip(8);
    u32 count = in.U32();
    if (count > (total - kHeaderSize) / kEntrySize) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);

    auto entryAt = [&](u32 at) {
        in.Seek(kHeaderSize + size_t(at) * kEntrySize);
        return in.Bytes(kEntrySize);
    };
    u32 i;
    if (UArray::SearchBy(count, [&](u32 at) { return CompareEntry(type, id, entryAt(at)); }, &i, UArray::kSearchAny)) {
        const u8* entry = entryAt(i);
        u32 dataSize = UWire::GetU32(entry + 12);
        u32 offset = UWire::GetU32(entry + 16);
        if (offset > total || dataSize > total - offset) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        if (size) *size = dataSize;
        return data + offset;
    }
    UError::ThrowAt(kResourceMissing, kTag, __LINE__);
}

void SetContainer(const void* data, u32 size) {
    gData = static_cast<const u8*>(data);
    gSize = data ? size : 0;
}

}  // namespace UResource
