// A sound list on any bytes: loaded from "Sound Lists" like the chosen file, then every slot played
// (into a sound output that takes what it is given and drops it). No slot reads outside the list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "client/Features.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/SoundLists.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "platform/USound.h"
#include "platform/USystem.h"

namespace {

struct SFuzzPlayer {
    SoundPlayerProc callback;
    void* context;
};
const SSoundDevice* Devices(u32* count) {
    static SSoundDevice device = {1, {}};
    *count = 1;
    return &device;
}
SSoundPlayer* NewPlayer(SoundPlayerProc callback, void* context, u32, u32, u32, u32) {
    return reinterpret_cast<SSoundPlayer*>(new SFuzzPlayer{callback, context});
}
void DisposePlayer(SSoundPlayer* p) { delete reinterpret_cast<SFuzzPlayer*>(p); }
// The output reads every byte it is given, as a real one would.
void Queue(SSoundPlayer* p, const void* data, u32 length) {
    volatile u8 sum = 0;
    for (u32 i = 0; i < length; ++i) sum = u8(sum + static_cast<const u8*>(data)[i]);
    auto* f = reinterpret_cast<SFuzzPlayer*>(p);
    if (f->callback) f->callback(f->context, p);   // played at once: the player goes
}
void SetVolume(SSoundPlayer*, u32) {}
u32 GetVolume(SSoundPlayer*) { return 4096; }
bool Playing(SSoundPlayer*) { return false; }
SSoundRecorder* NewRecorder(SoundRecorderProc, void*, u32, u32, u32, u32, u32) { return nullptr; }
void DisposeRecorder(SSoundRecorder*) {}
void StartRecorder(SSoundRecorder*) {}
void* ReadRecorder(SSoundRecorder*, u32* length) {
    *length = 0;
    return nullptr;
}
const SSoundDeviceHooks kHooks = {&Devices,  &Devices,    &NewPlayer,       &DisposePlayer, &Queue,        &SetVolume,
                                  &GetVolume, &Playing,   &NewRecorder,     &DisposeRecorder, &StartRecorder, &ReadRecorder};

std::string gFolder;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SClientApp* app = [] {
        AddFeatures();
        AppTables::Assemble();
        USound::SetDeviceHooks(&kHooks);
        char tmpl[] = "/tmp/zqw-fuzz-XXXXXX";
        gFolder = mkdtemp(tmpl);
        mkdir((gFolder + "/Sound Lists").c_str(), 0700);
        gProgramFolder.path = gFolder.data();
        gProgramFolder.length = u32(gFolder.size());
        auto* a = new SClientApp();
        a->soundVolume = 4096;
        a->soundListName = UString::Literal("List");
        return a;
    }();
    if (size > (1 << 20)) return 0;
    const int fd = open((gFolder + "/Sound Lists/List").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 0;
    const bool whole = write(fd, data, size) == ssize_t(size);
    close(fd);
    if (!whole) return 0;
    try {
        LoadSoundList(app);
    } catch (const SError&) {
    }
    for (u32 slot = 0; slot <= kSoundSlots; ++slot) PlaySoundSlot(app, slot);
    UMemory::Free(&app->soundListData);
    app->soundListSize = 0;
    return 0;
}
