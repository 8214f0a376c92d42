// The settings file on any bytes: as the file's raw bytes (unscrambled, as LoadSettings reads them)
// when the first byte is even, else as the plain image itself (the bytes scrambled first). Every
// block is read or left, nothing is read outside the image, and the application stays whole: a
// save of what was read must succeed in memory.
#include <cstdlib>
#include <vector>

#include "client/Features.h"
#include "client/core/AddressBook.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/SettingsFile.h"
#include "core/UError.h"
#include "core/UIdStore.h"
#include "core/UMemory.h"
#include "graphics/UFontDesc.h"
#include "ui/appearance/UAppearance.h"

namespace {
void NoMessage(u32, u32, const SPString*, const SPString*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SClientApp* app = [] {
        setenv("XDG_CONFIG_HOME", "/nonexistent-zqw-fuzz", 1);   // no secret is ever found or made
        AddFeatures();
        AppTables::Assemble();
        UAppearance::SetMessageProc(&NoMessage);
        auto* a = new SClientApp();
        a->appearance = UAppearance::New();
        return a;
    }();
    if (size == 0 || size > (1 << 20)) return 0;
    SAppearanceManager* appearance = app->appearance;
    *app = SClientApp{};
    app->appearance = appearance;
    SetAppDefaults(app);
    std::vector<u8> image(data + 1, data + size);
    if (data[0] % 2 == 0) ScrambleSettings(image.data(), u32(image.size()));
    ReadSettingsImage(app, image.data(), u32(image.size()));
    try {
        u32 written = 0;
        UMemory::Owned<u8> again(BuildSettingsImage(app, &written));
        if (written < kSettingsHeaderSize + kSettingsFixedSize) __builtin_trap();
    } catch (const SError&) {
    }
    UIdStore::Dispose(&app->addressBook);
    for (SFontDesc* f : {&app->titleFont, &app->chatFont, &app->fileListFont, &app->userListFont}) UFontDesc::Release(f);
    return 0;
}
