#include "client/files/FileRequests.h"

#include "core/UError.h"
#include "core/UFlatStrings.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UWire.h"

namespace {

constexpr u32 kTag = ModuleTag("FRQ");

u32 Cut(const SPString* text, u32 max) { return !text ? 0 : text->len < max ? text->len : max; }

// The length of a path at the start of the bytes: 2 for the root's 00 00, else a valid list's.
u32 PathPart(const u8* bytes, u32 size) {
    if (size < 2) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (bytes[0] == 0 && bytes[1] == 0) return 2;
    u32 length = 0;
    if (!UFlatStrings::Validate(bytes, size, &length)) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    return length;
}

}  // namespace

u8* BuildCreateFolder(const SPString* name, const SPString* access, const SPString* owner, const u8* parentPath,
                      u32 parentLength, u32* size) {
    *size = 0;
    if (!name || name->len == 0) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (parentLength && !UFlatStrings::Validate(parentPath, parentLength, nullptr))
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    const u32 a = Cut(access, kFolderAccessNameMax), o = Cut(owner, kOwnerNameMax);
    const u32 bytes = kCreateFolderFixed + name->len + a + o + parentLength;
    UMemory::Owned<u8> out = UMemory::AllocOwned<u8>(bytes);
    UWire::Writer w(out.get(), bytes, kTag);
    w.Zeros(19);
    w.U8(u8(a));
    w.U16(u16(parentLength));
    w.U8(name->len);
    w.U8(u8(o));
    w.Bytes(name->text, name->len);
    if (a) w.Bytes(access->text, a);
    if (o) UText::ToLower(owner->text, o, w.Reserve(o), o);
    if (parentLength) w.Bytes(parentPath, parentLength);
    *size = bytes;
    return out.release();
}

u32 CheckItemSet(const u8* set, u32 size) {
    if (!set) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    const u32 path = PathPart(set, size);
    u32 names = 0;
    if (!UFlatStrings::Validate(set + path, size - path, &names) || names != size - path)
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    return u32(set[path]) << 8 | set[path + 1];
}
