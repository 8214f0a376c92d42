/*
 * Keeps one sound list file whole in memory and plays single sounds out of it. LoadSoundList
 * checks only the file's size and header before it swaps the lists; the offsets and lengths of the
 * sounds are checked by PlaySoundSlot at each call. The data pointer and its size in the
 * application are shared by both and must change together.
 */
#include "client/core/SoundLists.h"

#include "client/core/ClientApp.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "graphics/USoundData.h"
#include "platform/UFileSys.h"

namespace {

constexpr u32 kTag = ModuleTag("SNL");
constexpr u32 kMagic = FourCC("%ZQW");
constexpr u32 kKind = FourCC("SNDL");
constexpr u16 kVersion = 1;
constexpr u32 kSlotTable = 184;
constexpr u32 kSoundHeader = 48;

void Unload(SClientApp* app) {
    UMemory::Free(&app->soundListData);
    app->soundListSize = 0;
}

// The name is the settings file's: one plain name inside "Sound Lists", never a path.
bool IsPlainName(const SPString& name) {
    // Only these exact names are refused as dots; "..." passes. An empty name would pass too, but
    // LoadSoundList deals with it before calling.
    if (name.len == 1 && name.text[0] == '.') return false;
    if (name.len == 2 && name.text[0] == '.' && name.text[1] == '.') return false;
    for (u32 i = 0; i < name.len; ++i)
        if (name.text[i] == '/' || name.text[i] == 0) return false;
    return true;
}

}  // namespace

void LoadSoundList(SClientApp* app) {
    if (app->soundListName.len == 0) {
        Unload(app);
        return;
    }
    if (!IsPlainName(app->soundListName)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    static const SPString kFolder = UString::Literal("Sound Lists");
    SFileRef* folder = UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, &kFolder, 0);
    UMemory::Guard closeFolder([&folder] { UFileSys::DisposeRef(&folder); });
    SFileRef* file = UFileSys::OpenFile(folder, nullptr, 0, &app->soundListName, kOpenRead);
    // Declared after the folder's guard, so the file is closed before its folder.
    UMemory::Guard closeFile([&file] { UFileSys::DisposeRef(&file); });
    u32 size = kSoundListLimit;
    UMemory::Owned<u8> data(UFileSys::ReadAt(file, 0, &size, 0));
    if (!data || size == 0) UError::ThrowAt(0x30074, kTag, __LINE__);
    if (size < kSoundListMinSize) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    UWire::Reader in(data.get(), size, kTag);
    if (in.U32() != kMagic || in.U32() != kKind) UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
    if (in.U16() != kVersion) UError::ThrowAt(ErrCode::BadVersion, kTag, __LINE__);
    Unload(app);
    app->soundListData = data.release();
    app->soundListSize = size;
}

bool PlaySoundSlot(SClientApp* app, u32 slot) {
    if (app->soundVolume == 0 || !app->soundListData || app->soundListSize < kSoundListMinSize || slot >= kSoundSlots)
        return false;
    const u8* list = app->soundListData;
    const u64 size = app->soundListSize;
    const u64 offset = UWire::GetU32(list + kSlotTable + 4 * slot);
    // An offset below 376 would point into the header or the slot table. The 48-byte sound header
    // must lie in the file before the two fields below are read from it.
    if (offset < kSoundListMinSize || offset + kSoundHeader >= size) return false;
    // The sound's length is the sum of two of its header fields, added in 64 bits: 1000 at 20 and
    // 60 at 40 give 1060.
    const u64 sound = u64(UWire::GetU32(list + offset + 20)) + UWire::GetU16(list + offset + 40);
    if (sound < kSoundHeader || sound > size || offset + sound > size) return false;
    // No output here, a busy device or a bad block: the caller goes on (and may beep).
    bool played = false;
    UError::RunCaught(
        [&] {
            USoundData::Play(list + offset, u32(sound), app->soundVolume);
            played = true;
        },
        UError::kSwallowErrors);
    return played;
}
