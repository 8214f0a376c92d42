// "Server Info" and the error reply from a server: any bytes either change nothing (too short,
// texts past the end, not an error reply) or fill the record within its fields' limits.
#include <cstdlib>
#include <cstring>

#include "client/Features.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/ServerDispatcher.h"
#include "core/UError.h"
#include "core/UMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SClientApp* app = [] {
        AddFeatures();
        AppTables::Assemble();
        return new SClientApp();
    }();
    if (size > 4096) return 0;
    auto* server = static_cast<SServerConn*>(UMemory::AllocClear(kConnectionRecordSize));
    server->head.kind = ConnectionKind::Server;
    // The bytes outside the input, so a read past the end is the sanitizer's to see.
    u8* copy = size ? static_cast<u8*>(std::malloc(size)) : nullptr;
    if (copy) std::memcpy(copy, data, size);
    HandleServerInfo(app, server, 1, copy, u32(size));
    const bool whole = size >= 76 && size - 76 >= size_t(copy[72]) + copy[73] + copy[74];
    if (!whole && (server->serverVersion || server->serverName.len || server->transferPort)) std::abort();
    if (server->serverName.len > 63 || server->serverDescription.len > 255 || server->serverThirdText.len > 127)
        std::abort();
    try {
        HandleErrorReply(app, server, 1, copy, u32(size));
        // Only 8 bytes, or 24 and more, are an error reply.
        if (size != 8 && size < 24) std::abort();
    } catch (const SError& e) {
        if (e.code != 0x40074) std::abort();
    }
    std::free(copy);
    UMemory::Free(&server);
    return 0;
}
