// A "User List" of any bytes into a server's user array, then some of its users departing and
// purged: the index finds the first record of every id, every record is released once, and the
// allocator ends with the blocks it started with.
#include <cstdlib>

#include "client/core/Connections.h"
#include "client/core/Users.h"
#include "core/UError.h"
#include "core/UMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    u32 before = 0, after = 0;
    UMemory::GetBlockCount(&before);
    {
        SConnRecord connection = {};
        connection.kind = ConnectionKind::Server;
        connection.id = 1;
        SServerUsers users = {};
        try {
            const u32 length = size > (1u << 20) ? (1u << 20) : u32(size);
            ParseUserList(&connection, &users, data, length);
            const u32 n = CountServerUsers(&users);
            for (u32 i = 0; i < n; ++i) {
                SUserRecord* u = GetServerUser(&users, i);
                // The first of the id in arrival order (checked on the first users: it walks).
                SUserRecord* expected = nullptr;
                for (u32 j = 0; j <= i && i < 512 && !expected; ++j)
                    if (GetServerUser(&users, j)->userId == u->userId) expected = GetServerUser(&users, j);
                SUserRecord* first = FindServerUser(&users, u->userId);
                if (!first || (expected && first != expected)) abort();
            }
            for (u32 i = 0; i < n; ++i) {
                SUserRecord* u = GetServerUser(&users, i);
                if (u->userId % 3 == 0) DepartServerUser(&users, u, &connection.name, u->userId % 40 == 0);
            }
            for (u32 i = 0; i < n; ++i) {
                const SUserRecord* found = FindServerUser(&users, GetServerUser(&users, i)->userId);
                if (found && found->departed) abort();
            }
            PurgeDepartedServerUsers(&users, nullptr, nullptr);
            for (u32 i = 0; i < CountServerUsers(&users); ++i)
                if (GetServerUser(&users, i)->departed) abort();
        } catch (const SError&) {
        }
        DisposeServerUsers(&users);
    }
    UMemory::GetBlockCount(&after);
    if (after != before) abort();
    return 0;
}
