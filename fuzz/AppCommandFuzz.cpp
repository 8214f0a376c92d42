// The command handler on any words: each command of the table runs on messages whose pointer words
// name nothing, a block that is no window, or the application, and none of them crashes or
// touches what is not there. Words 3 to 10 are the input's.
#include <cstring>

#include "client/Features.h"
#include "client/core/AppCommands.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "core/UError.h"
#include "core/UWire.h"
#include "platform/UAppHooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SClientApp* app = [] {
        AddFeatures();
        AppTables::Assemble();
        return new SClientApp();
    }();
    static u8 notAWindow[256] = {};
    try {
        UWire::Reader in(data, size);
        const uptr pointers[3] = {0, uptr(notAWindow), uptr(app)};
        SViewMessage m = {};
        m.context = pointers[in.U8() % 3];
        m.sender = pointers[in.U8() % 3];
        m.senderId = in.U32();
        m.command = in.U32();
        // Most numbers have no entry: half of the inputs aim at the numbers that do.
        if (m.command & 0x80000000u) {
            const TCommandTable& t = AppTables::Commands();
            m.command = t[(m.command & 0x7FFFFFFF) % t.Count()].command;
        }
        m.code = in.U32();
        m.word5 = in.U32();
        m.modifiers = in.U32();
        m.word7 = in.U32();
        m.word8 = in.U32();
        m.itemIndex = in.U32();
        m.itemValue = in.U32();
        HandleAppCommand(app, &m);
        UAppHooks::ResetQuitState();
    } catch (const SError&) {
    }
    return 0;
}
