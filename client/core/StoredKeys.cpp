#include "client/core/StoredKeys.h"

#include <cstdlib>
#include <cstring>

#include "client/core/AddressBook.h"
#include "client/core/SettingsConstants.h"
#include "core/TransportConstants.h"
#include "core/UError.h"
#include "core/UIdStore.h"
#include "core/UMemory.h"
#include "core/URandom.h"
#include "core/USHA1.h"
#include "core/UString.h"
#include "core/UTwofish.h"
#include "core/UWire.h"
#include "platform/UFileSys.h"

namespace SC = SettingsConstants;
static_assert(SC::kSecretSize == kKeySecretSize && SC::kSecretMarkSize == kKeySecretMarkSize);

namespace {

constexpr u32 kTag = ModuleTag("SKY");
constexpr u32 kFolderMode = 0700;
constexpr u32 kFileMode = 0600;

// A packed path of one item, an absolute folder path (the base of PackedBaseFolder).
struct SPackedBase {
    u8 bytes[2 + 3 + 255];
    u32 length = 0;
    bool Set(const u8* path, u32 n) {
        if (n == 0 || n > 255 || path[0] != '/') return false;
        UWire::PutU16(bytes, 1);
        UWire::PutU16(bytes + 2, 0);
        bytes[4] = u8(n);
        std::memcpy(bytes + 5, path, n);
        length = 5 + n;
        return true;
    }
};

SPString Name(const char* text) {
    SPString n;
    UString::FromCString(&n, text, 255);
    return n;
}

struct SRefCloser {
    SFileRef* ref = nullptr;
    ~SRefCloser() { UFileSys::DisposeRef(&ref); }
};

// The folder that holds our folder: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config
// (made 0700 when missing and make is set). False without either.
bool ConfigHome(SPackedBase* out, bool make) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return out->Set(reinterpret_cast<const u8*>(xdg), u32(std::strlen(xdg)));
    // A path item holds 255 bytes: a longer home (which the copy would cut) has no folder of ours.
    u8 home[512];
    u32 n = 0;
    UError::RunCaught([&] { n = UFileSys::GetHomeFolder(home, sizeof home); }, UError::kSwallowErrors);
    if (n == 0 || n + 8 > 255) return false;
    SPackedBase base;
    if (!base.Set(home, n)) return false;
    const SPString config = Name(".config");
    if (make) {
        SRefCloser c;
        c.ref = UFileSys::CreateFolder(PackedBaseFolder(), base.bytes, base.length, &config, kCreateOpenExisting);
    }
    std::memcpy(home + n, "/.config", 8);
    return out->Set(home, n + 8);
}

// Our folder under the config home, made when asked; null when it is not there. A folder that others
// may read is closed to them.
SFileRef* OpenSecretFolder(bool make) {
    SPackedBase base;
    if (!ConfigHome(&base, make)) return nullptr;
    const SPString folder = Name(SC::kSecretFolder);
    SFileRef* ref = make ? UFileSys::CreateFolder(PackedBaseFolder(), base.bytes, base.length, &folder, kCreateOpenExisting)
                         : UFileSys::OpenFolder(PackedBaseFolder(), base.bytes, base.length, &folder, kOpenMissingGivesNull);
    if (!ref) return nullptr;
    UMemory::Guard drop([&ref] { UFileSys::DisposeRef(&ref); });
    if ((UFileSys::GetOwner(ref, nullptr, nullptr) & 0777) != kFolderMode)
        UFileSys::SetOwnerAndMode(ref, 0777, kFolderMode, nullptr, nullptr);
    drop.Dismiss();
    return ref;
}

// The secret file's contents when it holds exactly one secret; its reference stays in file.
bool ReadSecretFile(SFileRef* folder, SRefCloser* file, u8 secret[kKeySecretSize]) {
    const SPString name = Name(SC::kSecretFile);
    file->ref = UFileSys::OpenFile(folder, nullptr, 0, &name, kOpenRead | kOpenWrite | kOpenReadOnlyFallback | kOpenMissingGivesNull);
    if (!file->ref) return false;
    if ((UFileSys::GetOwner(file->ref, nullptr, nullptr) & 0777) != kFileMode)
        UFileSys::SetOwnerAndMode(file->ref, 0777, kFileMode, nullptr, nullptr);
    u8 buffer[kKeySecretSize + 1];
    const u32 n = UFileSys::ReadAtInto(file->ref, 0, buffer, sizeof buffer, 0);
    const bool whole = n == kKeySecretSize;
    if (whole) std::memcpy(secret, buffer, kKeySecretSize);
    UMemory::Wipe(buffer, sizeof buffer);
    return whole;
}

// The secret's key schedule, made once for every key of a store and wiped after.
struct SKeyCipher {
    STwofishContext c;
    explicit SKeyCipher(const u8 secret[kKeySecretSize]) { UTwofish::SetKey(&c, secret); }
    ~SKeyCipher() { UMemory::Wipe(&c, sizeof c); }
    SKeyCipher(const SKeyCipher&) = delete;
    SKeyCipher& operator=(const SKeyCipher&) = delete;
    // Two blocks in CBC order from a zero vector.
    void Seal(u8 key[32]) const {
        UTwofish::EncryptBlock(&c, key, key);
        for (u32 i = 0; i < 16; ++i) key[16 + i] ^= key[i];
        UTwofish::EncryptBlock(&c, key + 16, key + 16);
    }
    void Open(u8 key[32]) const {
        UTwofish::DecryptBlock(&c, key + 16, key + 16);
        for (u32 i = 0; i < 16; ++i) key[16 + i] ^= key[i];
        UTwofish::DecryptBlock(&c, key, key);
    }
};

template <class Each>
void ForEachStoredKey(u8* flat, u32 size, Each each) {
    // The flat store: magic, count, last id, 0, the ids, count + 1 offsets, the records.
    if (size < 20) return;
    UWire::Reader in(flat, size, kTag);
    in.Skip(4);
    const u32 count = in.U32();
    in.Skip(8);
    if (count == 0 || count > (size - 20) / 8) return;
    in.Skip(4 * u64(count));
    const u8* offsets = in.Bytes(4 * (u64(count) + 1));
    const u64 data = in.Offset();
    for (u32 i = 0; i < count; ++i) {
        const u64 from = data + UWire::GetU32(offsets + 4 * u64(i));
        const u64 to = data + UWire::GetU32(offsets + 4 * u64(i) + 4);
        if (to < from || to > size) return;
        SAddressBookEntry e;
        if (DecodeAddressBookRecord(flat + from, u32(to - from), &e)) each(flat + from + AddressBookRecord::kKey);
    }
}

}  // namespace

bool ReadKeySecret(u8 secret[kKeySecretSize]) {
    bool found = false;
    UError::RunCaught(
        [&] {
            SRefCloser folder, file;
            folder.ref = OpenSecretFolder(false);
            if (folder.ref) found = ReadSecretFile(folder.ref, &file, secret);
        },
        UError::kSwallowErrors);
    return found;
}

bool MakeKeySecret(u8 secret[kKeySecretSize]) {
    bool made = false;
    UError::RunCaught(
        [&] {
            SRefCloser folder, file;
            folder.ref = OpenSecretFolder(true);
            if (!folder.ref) return;
            if (ReadSecretFile(folder.ref, &file, secret)) {
                made = true;
                return;
            }
            // A new secret reaches the disk whole (a sibling renamed over the file) before any
            // settings file names it, so a crash never leaves keys sealed under a lost secret.
            if (!file.ref) {
                const SPString name = Name(SC::kSecretFile);
                file.ref = UFileSys::CreateFile(folder.ref, nullptr, 0, &name, kCreateNoFollow | kOpenRead | kOpenWrite,
                                                "data");
            }
            u8 fresh[kKeySecretSize];
            URandom::GetBytes(fresh, kKeySecretSize);
            UMemory::Guard wipe([&fresh] { UMemory::Wipe(fresh, kKeySecretSize); });
            UFileSys::ReplaceContents(file.ref, fresh, kKeySecretSize, 0);
            std::memcpy(secret, fresh, kKeySecretSize);
            made = true;
        },
        UError::kSwallowErrors);
    return made;
}

void GetKeySecretMark(const u8 secret[kKeySecretSize], u8 mark[kKeySecretMarkSize]) {
    u8 digest[20];
    USHA1::Digest(secret, kKeySecretSize, digest);
    std::memcpy(mark, digest, kKeySecretMarkSize);
}

bool IsKeyKeptPlain(const u8 key[32]) {
    if (std::memcmp(key, TransportConstants::kEmptyPassphraseKey, 32) == 0) return true;
    u8 any = 0;
    for (u32 i = 0; i < 32; ++i) any |= key[i];
    return any == 0;
}

void SealStoredKey(const u8 secret[kKeySecretSize], u8 key[32]) {
    SKeyCipher c(secret);
    c.Seal(key);
}

void OpenStoredKey(const u8 secret[kKeySecretSize], u8 key[32]) {
    SKeyCipher c(secret);
    c.Open(key);
}

void SealFlatStoreKeys(u8* flat, u32 size, const u8* secret) {
    const u8 none[kKeySecretSize] = {};
    const SKeyCipher cipher(secret ? secret : none);
    ForEachStoredKey(flat, size, [&](u8* key) {
        if (IsKeyKeptPlain(key)) return;
        if (secret) cipher.Seal(key);
        else UMemory::Wipe(key, 32);
    });
}

void OpenStoreKeys(SIdStore* store, const u8 mark[kKeySecretMarkSize], const u8* secret) {
    u8 any = 0;
    for (u32 i = 0; i < kKeySecretMarkSize; ++i) any |= mark[i];
    if (!any || !store) return;
    u8 own[kKeySecretMarkSize];
    if (secret) GetKeySecretMark(secret, own);
    const bool ours = secret && std::memcmp(own, mark, kKeySecretMarkSize) == 0;
    const u8 none[kKeySecretSize] = {};
    const SKeyCipher cipher(ours ? secret : none);
    for (u32 i = 0, n = UIdStore::GetCount(store); i < n; ++i) {
        u32 size = 0;
        u8* record = UIdStore::GetDataAt(store, i, &size, nullptr);
        SAddressBookEntry e;
        if (!DecodeAddressBookRecord(record, size, &e)) continue;
        u8* key = record + AddressBookRecord::kKey;
        if (IsKeyKeptPlain(key)) continue;
        if (ours) cipher.Open(key);
        else UMemory::Wipe(key, 32);
    }
}
