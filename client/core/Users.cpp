/*
 * Keeps the user records of a server connection, from wire bytes to the last release.
 * ParseUserList feeds ParseUserRecord, which reads a record, fills a new user and hands its
 * reference to the array. An id index beside the array answers lookups, and both must change
 * together: a record enters the index before the array but leaves the array before the index. A
 * departing user stays in the array, greyed and no longer found by id, until
 * PurgeDepartedServerUsers takes it out. Views may hold references of their own, so a record can
 * outlive its place in the array.
 */
#include "client/core/Users.h"

#include <cstring>

#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/UserIcons.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "graphics/UPixmap.h"
#include "platform/UTimer.h"

namespace {

constexpr u32 kTag = ModuleTag("USR");
constexpr u32 kFirstIndexCapacity = 16;

// The texts of a record are cut on characters.
void StoreText(SPString* to, const u8* text, u32 length, u32 max) {
    // A character that straddles the limit is dropped whole, so the stored text can be shorter
    // than max.
    const u32 n = length > max ? UText::CutToCharBoundary(text, max) : length;
    to->len = 0;
    UString::AppendBytes(to, text, n);
}

bool SameText(const SPString* a, const u8* text, u32 length) {
    return a->len == length && std::memcmp(a->text, text, length) == 0;
}

// ---- the id index: open addressing with linear probing, deletion by shifting back.
u32 HomeSlot(u32 userId, u32 capacity) { return (userId * 0x9E3779B1u) & (capacity - 1); }

// The probe stops at the id or at a free slot. It ends because the table is at most half full, and
// the mask wraps it round because the capacity is a power of two.
SUserIndexSlot* FindSlot(const SServerUsers* u, u32 userId) {
    if (!u->indexCapacity) return nullptr;
    for (u32 i = HomeSlot(userId, u->indexCapacity);; i = (i + 1) & (u->indexCapacity - 1)) {
        SUserIndexSlot* s = &u->index[i];
        if (!s->count) return nullptr;
        if (s->userId == userId) return s;
    }
}

// The id must not be in the table yet and a slot must be free; neither is checked here.
void PlaceSlot(SUserIndexSlot* table, u32 capacity, const SUserIndexSlot& slot) {
    u32 i = HomeSlot(slot.userId, capacity);
    while (table[i].count) i = (i + 1) & (capacity - 1);
    table[i] = slot;
}

void GrowIndex(SServerUsers* u) {
    const u32 capacity = u->indexCapacity ? u->indexCapacity * 2 : kFirstIndexCapacity;
    auto* table = static_cast<SUserIndexSlot*>(UMemory::AllocClear(u32(capacity * sizeof(SUserIndexSlot))));
    // Each entry is placed anew because its home slot depends on the capacity.
    for (u32 i = 0; i < u->indexCapacity; ++i)
        if (u->index[i].count) PlaceSlot(table, capacity, u->index[i]);
    UMemory::Free(&u->index);
    u->index = table;
    u->indexCapacity = capacity;
}

// The first record of the id in the array that has not departed, or null.
SUserRecord* FirstPresent(const SServerUsers* u, u32 userId) {
    // This walks the whole array in the worst case, so callers use it only when an id's first
    // record is lost.
    for (u32 i = 0; i < u->users.count; ++i) {
        auto* other = reinterpret_cast<SUserRecord*>(u->users.data[i]);
        if (other->userId == userId && !other->departed) return other;
    }
    return nullptr;
}

// Records are appended, so a new one becomes the first only when every earlier one departed.
void IndexUser(SServerUsers* u, SUserRecord* user) {
    if (SUserIndexSlot* s = FindSlot(u, user->userId)) {
        ++s->count;
        if (!s->first && !user->departed) s->first = user;
        return;
    }
    // Distinct ids are counted, not records. With 16 slots the ninth id gives 18 > 16 and doubles
    // the table; an empty index grows to 16 here.
    if ((u->indexCount + 1) * 2 > u->indexCapacity) GrowIndex(u);
    PlaceSlot(u->index, u->indexCapacity, {user->userId, 1, user->departed ? nullptr : user});
    ++u->indexCount;
}

// Simply freeing the slot would cut the probe chain and hide the entries behind it. Pointers to
// other slots may name a different entry afterwards.
void DeleteSlot(SServerUsers* u, SUserIndexSlot* slot) {
    const u32 mask = u->indexCapacity - 1;
    u32 hole = u32(slot - u->index);
    for (u32 i = (hole + 1) & mask; u->index[i].count; i = (i + 1) & mask) {
        // An entry moves back into the hole unless its home lies between the hole and it.
        const u32 home = HomeSlot(u->index[i].userId, u->indexCapacity);
        // Both distances are taken round the table, so wrapping needs no special case. With the
        // hole at 4, an entry at 6 with home 3 moves (3 >= 2), while one with home 5 stays (1 <
        // 2).
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            u->index[hole] = u->index[i];
            hole = i;
        }
    }
    u->index[hole] = {};
    --u->indexCount;
}

// The record has left the array already: a later record of the same id becomes the first.
void UnindexUser(SServerUsers* u, SUserRecord* user) {
    SUserIndexSlot* s = FindSlot(u, user->userId);
    if (!s) return;
    if (--s->count == 0) {
        DeleteSlot(u, s);
        return;
    }
    // Taking out a record that is not the first only lowers the count.
    if (s->first == user) s->first = FirstPresent(u, user->userId);
}

void ClearIndex(SServerUsers* u) {
    if (u->index) std::memset(u->index, 0, size_t(u->indexCapacity) * sizeof(SUserIndexSlot));
    u->indexCount = 0;
}

SUserRecord* At(const SServerUsers* u, u32 i) { return reinterpret_cast<SUserRecord*>(u->users.data[i]); }

}  // namespace

SUserRecord* NewUserRecord() {
    auto* user = static_cast<SUserRecord*>(UMemory::AllocClear(sizeof(SUserRecord)));
    user->kind = kUserRecordKind;
    user->references = 1;
    // These pointers lead into the record itself, so a bytewise copy of a record would still use
    // the original's pixels and colours.
    user->icon.pixels = user->iconPixels;
    user->icon.colors = user->iconColours;
    return user;
}

SUserRecord* CheckUser(const void* user) {
    auto* u = static_cast<SUserRecord*>(const_cast<void*>(user));
    if (!u || u->kind != kUserRecordKind || !u->references) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return u;
}

SUserRecord* RetainUserRecord(SUserRecord* user) {
    CheckUser(user);
    // Wrapping to 0 would make a record that is still held look dead.
    if (user->references == 0xFFFFFFFF) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    ++user->references;
    return user;
}

void ReleaseUserRecord(SUserRecord** ref) {
    if (!ref || !*ref) return;
    // The check comes before *ref is cleared, so a bad record raises with the caller's pointer
    // unchanged.
    SUserRecord* user = CheckUser(*ref);
    *ref = nullptr;
    if (--user->references) return;
    UArray::Free(&user->messages);
    user->kind = 0;
    UMemory::Free(&user);
}

// A new record already has both pointers; its zero size is what makes this false until an icon is
// decoded.
bool HasUserIcon(const SUserRecord* user) {
    const SPixmap& p = user->icon;
    return p.width == 32 && p.height == 32 && (p.depth == 4 || p.depth == 8) && p.pixels && p.colors;
}

bool ReadWireUser(const u8* bytes, u32 length, SWireUser* out) {
    if (!bytes || length < kWireUserHeader) return false;
    UWire::Reader in(bytes, length, kTag);
    SWireUser w = {};
    w.userId = in.U32();
    w.miniIcon = in.U8();
    in.Skip(7);
    w.iconLength = in.U16();
    const u8* colours = in.Bytes(9);
    w.textColour = UColor::Make(colours[0], colours[1], colours[2]);
    w.backColour = UColor::Make(colours[3], colours[4], colours[5]);
    w.stripColour = UColor::Make(colours[6], colours[7], colours[8]);
    w.flags = in.U8();
    const u8 extraLength = in.U8();
    w.nameLength = in.U8();
    w.statusLength = in.U8();
    in.Skip(1);
    // The four lengths are checked together before any variable part is read, and *out is written
    // only on success. A record with just a 5-byte name needs 5 bytes past the header and gets
    // length 33.
    const u64 need = u64(w.iconLength) + extraLength + w.nameLength + w.statusLength;
    if (need > in.Remaining()) return false;
    w.icon = in.Bytes(w.iconLength);
    in.Skip(extraLength);
    w.name = in.Bytes(w.nameLength);
    w.status = in.Bytes(w.statusLength);
    w.length = u32(in.Offset());
    *out = w;
    return true;
}

void ApplyWireUser(SUserRecord* user, const SWireUser* wire, bool* nameChanged, bool* statusChanged) {
    CheckUser(user);
    user->textColour = wire->textColour;
    user->backColour = wire->backColour;
    user->stripColour = wire->stripColour;
    user->flags = wire->flags;
    user->miniIcon = wire->miniIcon;
    const u32 nameLength =
        wire->nameLength > kUserNameMax ? UText::CutToCharBoundary(wire->name, kUserNameMax) : wire->nameLength;
    const u32 statusLength = wire->statusLength > kUserStatusMax
                                 ? UText::CutToCharBoundary(wire->status, kUserStatusMax)
                                 : wire->statusLength;
    // The comparison uses the cut lengths and comes before the texts are stored. Against the full
    // length, a name over 63 bytes would count as changed each time it arrived.
    if (nameChanged) *nameChanged = !SameText(&user->name, wire->name, nameLength);
    if (statusChanged) *statusChanged = !SameText(&user->status, wire->status, statusLength);
    StoreText(&user->name, wire->name, nameLength, kUserNameMax);
    StoreText(&user->status, wire->status, statusLength, kUserStatusMax);
    if (wire->iconLength) DecodeUserIcon(&user->icon, wire->icon, wire->iconLength);
}

void AddServerUser(SServerUsers* users, SUserRecord* user) {
    CheckUser(user);
    // Room is made first so that the append needs no more memory once the index has counted the
    // record.
    UArray::ReserveWords(&users->users, 1);
    IndexUser(users, user);
    UArray::AppendWord(&users->users, uptr(user));
}

SUserRecord* FindServerUser(const SServerUsers* users, u32 userId) {
    const SUserIndexSlot* s = users ? FindSlot(users, userId) : nullptr;
    return s ? s->first : nullptr;
}

u32 CountServerUsers(const SServerUsers* users) { return users ? users->users.count : 0; }

bool IsServerUsersFull(const SServerUsers* users) {
    // Departed users count towards the limit until they are purged.
    return CountServerUsers(users) >= (users->limit ? users->limit : kMaxUsersPerServer);
}

SUserRecord* GetServerUser(const SServerUsers* users, u32 index) {
    return users && index < users->users.count ? At(users, index) : nullptr;
}

bool TakeServerUser(SServerUsers* users, SUserRecord* user) {
    // The array goes first, since UnindexUser may search it for the id's next record and must not
    // find this one again.
    if (UArray::RemoveWordValue(&users->users, uptr(user)) < 0) return false;
    UnindexUser(users, user);
    return true;
}

void ReleaseServerUsers(SServerUsers* users, const SPString* serverName) {
    const u32 n = users->users.count;
    // The list reads as empty before the first release, but the array's storage stays and is still
    // read below. The connection is cleared for the sake of records that others go on holding.
    users->users.count = 0;
    ClearIndex(users);
    for (u32 i = 0; i < n; ++i) {
        SUserRecord* user = reinterpret_cast<SUserRecord*>(users->users.data[i]);
        if (serverName) StoreText(&user->serverName, serverName->text, serverName->len, kUserServerNameMax);
        user->connection = nullptr;
        ReleaseUserRecord(&user);
    }
}

u32 PurgeDepartedServerUsers(SServerUsers* users, void (*removed)(void*, SUserRecord*), void* context) {
    users->holdsDeparted = 0;
    u32 departed = 0;
    // Counting first sizes the buffer exactly and avoids an allocation when nobody departed.
    for (u32 i = 0; i < users->users.count; ++i) departed += At(users, i)->departed ? 1 : 0;
    if (!departed) return 0;
    UMemory::Owned<SUserRecord*> gone = UMemory::AllocOwned<SUserRecord*>(u32(departed * sizeof(SUserRecord*)));
    // Those who stay close up in place and keep their order. From A, B, C, D with B and D
    // departed, the array becomes A, C, and the callback gets D, then B.
    u32 kept = 0, taken = 0;
    for (u32 i = 0; i < users->users.count; ++i) {
        SUserRecord* user = At(users, i);
        if (user->departed) gone.get()[taken++] = user;
        else users->users.data[kept++] = uptr(user);
    }
    users->users.count = kept;
    for (u32 i = 0; i < taken; ++i) UnindexUser(users, gone.get()[i]);
    for (u32 i = taken; i-- > 0;) {
        SUserRecord* user = gone.get()[i];
        // The record is still alive during the callback, and a callback that raises does not keep
        // the remaining records from being released.
        if (removed) UError::RunCaught([&] { removed(context, user); });
        ReleaseUserRecord(&user);
    }
    return taken;
}

void DisposeServerUsers(SServerUsers* users) {
    // The records go first because releasing them reads the array. With the capacity at 0
    // afterwards, lookups find nothing and a later add builds a new index.
    ReleaseServerUsers(users, nullptr);
    UArray::FreeWords(&users->users);
    UMemory::Free(&users->index);
    users->indexCapacity = users->indexCount = 0;
    UTimer::Dispose(&users->animationTimer);
}

u32 ParseUserRecord(SConnRecord* connection, SServerUsers* users, const u8* bytes, u32 length, SUserRecord** out) {
    SWireUser wire;
    if (!ReadWireUser(bytes, length, &wire) || IsServerUsersFull(users)) return 0;
    SUserRecord* user = NewUserRecord();
    // Until the array has taken the reference, an error on the way frees the new user.
    UMemory::Guard release([&] { ReleaseUserRecord(&user); });
    // The id has to be set before the user is added, because the index files the record under it.
    user->userId = wire.userId;
    ApplyWireUser(user, &wire, nullptr, nullptr);
    user->connection = connection;
    AddServerUser(users, user);
    release.Dismiss();
    if (out) *out = user;
    return wire.length;
}

void DepartServerUser(SServerUsers* users, SUserRecord* user, const SPString* serverName, bool descended) {
    // Marking comes first so that the search below skips this user. If A and B share an id and A
    // departs, B becomes the first; the count stays, as A is still in the array.
    MarkUserDeparted(user, serverName, descended);
    users->holdsDeparted = 1;
    SUserIndexSlot* s = FindSlot(users, user->userId);
    // The array is walked only when other records carry the id.
    if (s && s->first == user) s->first = s->count > 1 ? FirstPresent(users, user->userId) : nullptr;
}

u32 ParseUserList(SConnRecord* connection, SServerUsers* users, const u8* bytes, u32 length) {
    u32 parsed = 0;
    for (u32 at = 0; at < length;) {
        const u32 used = ParseUserRecord(connection, users, bytes + at, length - at, nullptr);
        if (!used) break;
        ++parsed;
        // Offsets are rounded up from the start of the list: a 33-byte record at 0 puts the next
        // at 36. The last record may lack its padding, and 64 bits keep the sum from wrapping.
        const u64 next = (u64(at) + used + 3) & ~u64(3);
        if (next >= length) break;
        at = u32(next);
    }
    return parsed;
}

void MarkUserDeparted(SUserRecord* user, const SPString* serverName, bool descended) {
    CheckUser(user);
    if (serverName) StoreText(&user->serverName, serverName->text, serverName->len, kUserServerNameMax);
    user->flags &= u8(~UserFlag::Gradient);
    user->connection = nullptr;
    user->backColour = user->stripColour = UColor::Make(0xEE, 0xEE, 0xEE);
    user->textColour = UColor::Make(0x99, 0x99, 0x99);
    user->miniIcon = 2;
    static const SPString kDeparted = UString::Literal("(departed)");
    static const SPString kDescended = UString::Literal("(descended)");
    UString::Copy(&user->status, descended ? &kDescended : &kDeparted);
    const u32 colours = user->icon.colorCount < kUserIconColours ? user->icon.colorCount : kUserIconColours;
    // The palette fades in place, leaving a quarter of each colour's distance to white, so marking
    // the same user again would pale the icon further.
    UPixmap::FadeColors(user->iconColours, colours, user->iconColours);
    UPixmap::FadeColors(user->iconColours, colours, user->iconColours);
    user->departed = 1;
}

SServerUsers* ServerUsersOf(SConnRecord* connection) {
    if (!connection || connection->kind != ConnectionKind::Server) return nullptr;
    // The cast holds only for server connections, hence the kind check before it, and relies on
    // the connection record lying at the start of SServerConn.
    return &reinterpret_cast<SServerConn*>(connection)->users;
}

SUserRecord* DirectPeerOf(SConnRecord*) {
    // stand-in until direct connections exist: no peer has identified itself.
    return nullptr;
}

SUserRecord* FindUser(SConnRecord* connection, u32 userId) {
    if (!connection) return nullptr;
    if (connection->kind == ConnectionKind::Server) return FindServerUser(ServerUsersOf(connection), userId);
    if (connection->kind != ConnectionKind::Direct) return nullptr;
    SUserRecord* peer = DirectPeerOf(connection);
    return peer && peer->userId == userId ? peer : nullptr;
}
