// The dispatcher's two tables on any (type, reply flag, bytes): the handler the table names for
// the type runs on a server record without a connection, and whatever the bytes are it raises an
// SError or returns; nothing else happens. Most types have no entry: half of the inputs aim at
// the types that do.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/Features.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SClientApp* app = [] {
        AddFeatures();
        AppTables::Assemble();
        return new SClientApp();
    }();
    if (size < 5 || size > 8192) return 0;
    UWire::Reader in(data, size);
    const bool reply = in.U8() & 1;
    u32 type = in.U32();
    if (type & 0x80000000u) {
        const u32 count = reply ? AppTables::Replies().Count() : AppTables::Events().Count();
        if (count) type = reply ? AppTables::Replies()[(type & 0x7FFFFFFF) % count].type
                                : AppTables::Events()[(type & 0x7FFFFFFF) % count].type;
    }
    TransactionHandler handle = nullptr;
    if (reply) {
        if (const SReplyHandler* h = AppTables::Replies().Find(type)) handle = h->handle;
    } else if (const SEventHandler* h = AppTables::Events().Find(type)) {
        handle = h->handle;
    }
    if (!handle) return 0;
    std::vector<u8> body(in.Here(), in.Here() + in.Remaining());
    auto* server = static_cast<SServerConn*>(UMemory::AllocClear(kConnectionRecordSize));
    server->head.kind = ConnectionKind::Server;
    server->head.app = app;
    try {
        handle(app, server, 7, body.empty() ? nullptr : body.data(), u32(body.size()));
    } catch (const SError&) {
    }
    // What a handler kept on the record (a list, a class array, users) goes as the connection's
    // teardown takes it.
    for (const STeardownStep& step : AppTables::TeardownSteps())
        UError::RunCaught([&] { step.run(app, server, 0); }, UError::kSwallowErrors);
    ReleaseServerUsers(&server->users, nullptr);
    DisposeServerUsers(&server->users);
    UMemory::Free(&server);
    return 0;
}
