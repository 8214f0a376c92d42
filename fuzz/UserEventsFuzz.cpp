// The five user events in any order and of any lengths on one server connection, the purge and the
// colour timer between them: every id the array finds is listed once as its first present record,
// every record is released once, and the allocator ends with the blocks it started with. Each
// event is a type byte, a u16 length and that many bytes (what is left when fewer follow).
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/UserEvents.h"
#include "client/core/Users.h"
#include "core/UError.h"
#include "core/UList.h"
#include "core/UMemory.h"
#include "platform/UTimer.h"

namespace {

using Handler = void (*)(SClientApp*, SServerConn*, u32, const u8*, u32);
constexpr Handler kHandlers[] = {&HandleUserList, &HandleUserChanged, &HandleUserJoined, &HandleUserDeparted,
                                 &HandleMiniUserIconChanged};

void Check(SServerUsers* users) {
    const u32 n = CountServerUsers(users);
    for (u32 i = 0; i < n && i < 256; ++i) {
        SUserRecord* u = GetServerUser(users, i);
        SUserRecord* first = FindServerUser(users, u->userId);
        if (u->departed) {
            if (first == u) abort();
            continue;
        }
        if (!first || first->departed) abort();
        for (u32 j = 0; j < i; ++j)
            if (GetServerUser(users, j) == u) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The timers' queue grows once, for the whole program.
    static const bool warmed = [] {
        STimer* t = UTimer::NewStarted(&AnimateUserColours, nullptr, 1000, 0);
        UTimer::Dispose(&t);
        return true;
    }();
    (void)warmed;
    u32 before = 0, after = 0;
    UMemory::GetBlockCount(&before);
    {
        auto app = std::make_unique<SClientApp>();
        app->connections.linkOffset = u32(offsetof(SConnRecord, next));
        auto server = std::make_unique<SServerConn>();
        server->head.kind = ConnectionKind::Server;
        server->head.id = 1;
        server->head.app = app.get();
        UList::Append(&app->connections, &server->head);
        server->users.limit = 2000;
        try {
            size_t at = 0;
            while (at + 3 <= size) {
                const u8 type = data[at];
                size_t length = (size_t(data[at + 1]) << 8) | data[at + 2];
                at += 3;
                if (length > size - at) length = size - at;
                if (type == 0xFF) PurgeDepartedUsers(app.get(), nullptr);
                else if (type == 0xFE && server->users.animationTimer) AnimateUserColours(&server->users, nullptr);
                else kHandlers[type % 5](app.get(), server.get(), 0, data + at, u32(length));
                Check(&server->users);
                at += length;
            }
        } catch (const SError&) {
        }
        ReleaseServerUsers(&server->users, nullptr);
        DisposeServerUsers(&server->users);
    }
    UMemory::GetBlockCount(&after);
    if (after != before) abort();
    return 0;
}
