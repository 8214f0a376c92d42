/*
 * Turns item requests into wire blocks, and reply bytes into a record and display texts. The
 * builders check their input, work out the exact block size and fill an owned block through a
 * writer bounded to it. The block passes to the caller at the end, so a throw on the way frees it
 * and leaves the size at 0. The reply reader fills a local record first and writes the caller's
 * only when all fields are in. No state is kept between calls.
 */
#include "client/files/FileRequests.h"

#include "core/UError.h"
#include "core/UFlatStrings.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UWire.h"

namespace {

constexpr u32 kTag = ModuleTag("FRQ");

// A null text counts as length 0, so the callers test the returned length before they touch the
// text.
u32 Cut(const SPString* text, u32 max) { return !text ? 0 : text->len < max ? text->len : max; }

// The length of a path at the start of the bytes: 2 for the root's 00 00, else a valid list's.
u32 PathPart(const u8* bytes, u32 size) {
    if (size < 2) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (bytes[0] == 0 && bytes[1] == 0) return 2;
    u32 length = 0;
    // The list may end before the bytes do: length receives what it takes up, and CheckItemSet
    // looks for the names right after it.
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
    // The fixed 24 are 19 + 1 + 2 + 1 + 1. A 5-byte name, no access name, a 3-byte owner and a
    // 9-byte path give 24 + 5 + 0 + 3 + 9 = 41.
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
    // The name list must end exactly where the set ends; bytes left over make the set corrupt.
    if (!UFlatStrings::Validate(set + path, size - path, &names) || names != size - path)
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // The count leads the list, high byte first: 00 03 is 3 names.
    return u32(set[path]) << 8 | set[path + 1];
}

void ReadFileInfo(const u8* data, u32 length, SFileInfoReply* out) {
    UWire::Reader in(data, length, kTag);
    in.Need(kFileInfoFixed);
    const u32 a = in.U32(), b = in.U32();
    const u64 size = in.U64(), modified = in.U64(), created = in.U64();
    in.Skip(8);
    const u32 kind = in.U32();
    in.Skip(10);
    const u16 count = in.U16();
    in.Skip(5);
    const u8 n = in.U8(), t = in.U8(), c = in.U8();
    // The three lengths are checked as one sum before a text is copied, so a short reply throws
    // here.
    in.Need(u32(n) + t + c);
    SFileInfoReply r{};
    // A right counts only when its bit is set in both words.
    r.rights = a & b;
    r.size = size;
    r.modified = modified;
    r.created = created;
    r.kind = kind;
    r.itemCount = count;
    r.name.len = n;
    in.Copy(r.name.text, n);
    r.typeName.len = t;
    in.Copy(r.typeName.text, t);
    r.comment.len = c;
    in.Copy(r.comment.text, c);
    *out = r;
}

u32 FormatInfoSize(u32 kind, u16 itemCount, u64 size, SPString* out) {
    out->len = 0;
    if (kind & 0x42) {
        if (itemCount == 0xFFFF) return UString::FromCString(out, "n/a", 255)->len;
        UString::AppendUnsigned(out, itemCount, NumFlag::Group);
        static constexpr SPString kItem = UString::Literal(" item");
        UString::Append(out, &kItem);
        if (itemCount != 1) UString::AppendChar(out, 's');
        return out->len;
    }
    UString::AppendByteSize(out, size);
    static constexpr SPString kOpen = UString::Literal(" (");
    UString::Append(out, &kOpen);
    UString::AppendUnsigned64(out, size, NumFlag::Group);
    UString::AppendChar(out, ')');
    return out->len;
}

const char* InfoKindText(u32 kind) {
    // The order of the tests decides for combined bits: 0x24 is an "Unattached Alias" and 0x44 a
    // "Folder Alias", because both are tested before 0x04.
    if (kind & 0x02) return "Folder";
    if (kind & 0x20) return "Unattached Alias";
    if (kind & 0x40) return "Folder Alias";
    if (kind & 0x04) return "File Alias";
    if (kind & 0x08) return "Volume";
    return "File";
}

void FormatInfoTitle(u32 kind, const SPString* name, SPString* out) {
    UString::FromCString(out, kind & 0x02 ? "Folder Info: " : kind & 0x04 ? "Alias Info: " : "File Info: ", 255);
    if (name) UString::Append(out, name);
}

u8* BuildSetFileInfo(const u8* path, u32 pathLength, const SPString* name, const SPString* type,
                     const SPString* comment, i32 label, u32* size) {
    *size = 0;
    // Only null means unchanged. An empty text still sets its mask bit and goes out with length 0.
    u32 mask = (name ? InfoRight::Name : 0) | (comment ? InfoRight::Comment : 0) | (type ? InfoRight::Type : 0) |
               (label >= 0 ? InfoRight::Label : 0);
    if (!mask) return nullptr;
    if (pathLength > 0xFFFF || (pathLength && !UFlatStrings::Validate(path, pathLength, nullptr)))
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    const u32 n = name ? name->len : 0, t = type ? type->len : 0, c = comment ? comment->len : 0;
    const u32 bytes = kSetFileInfoFixed + pathLength + n + t + c;
    UMemory::Owned<u8> out = UMemory::AllocOwned<u8>(bytes);
    UWire::Writer w(out.get(), bytes, kTag);
    w.Zeros(24);
    // The label sits in the top four bits, as in the kind word: 3 becomes 0x30000000.
    w.U32(label >= 0 ? u32(label & 15) << 28 : 0);
    w.Zeros(12);
    w.U32(mask);
    w.U16(0);
    w.U16(u16(pathLength));
    w.U8(0);
    w.U8(u8(n));
    w.U8(u8(t));
    w.U8(u8(c));
    if (pathLength) w.Bytes(path, pathLength);
    if (n) w.Bytes(name->text, n);
    if (t) w.Bytes(type->text, t);
    if (c) w.Bytes(comment->text, c);
    *size = bytes;
    return out.release();
}
