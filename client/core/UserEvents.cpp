/*
 * Applies the user events of a server to that connection's user array, then lets windows, chats
 * and sounds follow. The handlers for a single user check the payload's length, decode it and find
 * the user by id; the record is brought up to date before the views are told, because they are
 * handed the record itself. Windows are reached through gHooks, chats through
 * AppTables::Services(). A departed user's record stays in the array until PurgeDepartedUsers runs
 * from the application's timer, while each server may have a timer of its own for
 * AnimateUserColours.
 */
#include "client/core/UserEvents.h"

#include <cstring>

#include "client/core/AddressBook.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ColourCycle.h"
#include "client/core/Connections.h"
#include "client/core/SoundLists.h"
#include "client/core/Users.h"
#include "core/UError.h"
#include "core/URandom.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "platform/UTimer.h"
#include "ui/view/UView.h"

namespace {

constexpr u32 kTag = ModuleTag("UEV");
constexpr u32 kTypeUserList = 101;
constexpr u32 kTypeUserChanged = 102;
constexpr u32 kTypeUserJoined = 103;
constexpr u32 kTypeUserDeparted = 104;
constexpr u32 kTypeMiniIcon = 111;
constexpr u32 kDescendedOdds = 40;
// The fixed text of the rename line takes 6 + 19 + 4 = 29 bytes, so 40 leaves room to spare and
// two names within the limit are never cut.
constexpr u32 kRenameLineMax = 2 * kUserServerNameMax + 40;

// Static storage starts every slot as null, which is why each call tests its slot first.
SUserViewHooks gHooks;

// Also sets the back pointers: AnimateUserColours receives only the SServerUsers and reaches the
// application and the connection through them.
SServerUsers* UsersOf(SServerConn* server) {
    SServerUsers* users = &server->users;
    users->connection = &server->head;
    users->app = server->head.app;
    return users;
}

// Copies what fits and drops the rest: at 250 of 255, a 10-byte piece adds 5. *at must not be
// above capacity, or the unsigned difference wraps.
void Append(u8* out, u32 capacity, u32* at, const void* bytes, u32 length) {
    const u32 n = length < capacity - *at ? length : capacity - *at;
    std::memcpy(out + *at, bytes, n);
    *at += n;
}
void Append(u8* out, u32 capacity, u32* at, const char* text) { Append(out, capacity, at, text, u32(std::strlen(text))); }

// Flag 0x02 clear stops whichever user's animation runs; set, with none running, this user's
// colours start walking from pure red.
void FollowAnimation(SServerUsers* users, const SUserRecord* user) {
    if (!(user->flags & UserFlag::Animated)) {
        UTimer::Dispose(&users->animationTimer);
        return;
    }
    // A server has one animation timer, so a second user with the flag does not take over a
    // running animation.
    if (users->animationTimer) return;
    users->animatedUserId = user->userId;
    users->animationColour = UColor::Make(255, 0, 0);
    users->animationTimer = UTimer::NewStarted(&AnimateUserColours, users, kAnimationPeriodMs, 1);
}

// "User Changed" of a record already read: unknown ids change nothing.
void ChangeUser(SClientApp* app, SServerConn* server, const SWireUser& wire) {
    SServerUsers* users = UsersOf(server);
    SUserRecord* user = FindServerUser(users, wire.userId);
    if (!user) return;
    // ApplyWireUser overwrites the record, so the old name is copied out first for the rename
    // line.
    u8 oldName[kUserServerNameMax];
    const u32 oldLength = user->name.len < sizeof oldName ? user->name.len : u32(sizeof oldName);
    std::memcpy(oldName, user->name.text, oldLength);
    bool nameChanged = false, statusChanged = false;
    ApplyWireUser(user, &wire, &nameChanged, &statusChanged);
    FollowAnimation(users, user);
    u8 line[kRenameLineMax];
    const u32 lineLength =
        nameChanged ? BuildRenameLine(oldName, oldLength, user->name.text, user->name.len, line, sizeof line) : 0;
    const bool inChats = UpdateUserInViews(app, &server->head, user, nameChanged || statusChanged,
                                           lineLength ? line : nullptr, lineLength);
    if (gHooks.ConversationsFollow) gHooks.ConversationsFollow(app, &server->head, user, false);
    // UserChangedOther is tried only when a chat lists the user; UserChanged follows when none
    // does or when that call returns false.
    if (!(inChats && PlaySoundSlot(app, SoundSlot::UserChangedOther))) PlaySoundSlot(app, SoundSlot::UserChanged);
}

// The flags combine: 0x0c opens the chat and then the files.
void OpenOnConnectWindows(SClientApp* app, SServerConn* server) {
    const u32 flags = server->head.addressBookFlags;
    SFeatureServices& s = AppTables::Services();
    if (flags & OpenOnConnect::News) s.ShowNewsForServer(app, server);
    if (flags & OpenOnConnect::Chat) s.OpenServerChat(app, server);
    if (flags & OpenOnConnect::Files) s.OpenServerFiles(app, server);
    // The users window is the next step's: it shows the server when it was asked to open.
    if (flags & OpenOnConnect::Monitor) s.OpenConnectionMonitor(app, server);
}

constexpr SEventHandler kEvents[] = {
    {kTypeUserList, &HandleUserList},
    {kTypeUserChanged, &HandleUserChanged},
    {kTypeUserJoined, &HandleUserJoined},
    {kTypeUserDeparted, &HandleUserDeparted},
    {kTypeMiniIcon, &HandleMiniUserIconChanged},
};

}  // namespace

SUserViewHooks& UserViewHooks() { return gHooks; }

// With the names "a" and "b" the line is 6 + 1 + 19 + 1 + 4 = 31 bytes. The result is not
// null-terminated; the returned length is its only end.
u32 BuildRenameLine(const u8* oldName, u32 oldLength, const u8* newName, u32 newLength, u8* out, u32 capacity) {
    u32 at = 0;
    Append(out, capacity, &at, "\n << \"");
    Append(out, capacity, &at, oldName, oldLength);
    Append(out, capacity, &at, "\" is now known as \"");
    Append(out, capacity, &at, newName, newLength);
    Append(out, capacity, &at, "\" >>");
    return at;
}

u32 BuildDepartureLine(const SUserRecord* user, u8* out, u32 capacity) {
    // The 64 extra bytes let an overlong line run past the limit here, so that it is shortened on
    // a character boundary below and not in the middle of one by Append.
    u8 line[kDepartureLineMax + 64];
    u32 at = 0;
    Append(line, sizeof line, &at, "\n --- ");
    Append(line, sizeof line, &at, user->name.text, user->name.len);
    Append(line, sizeof line, &at, " has disconnected, ");
    at += UTime::FormatCurrentTime(line + at, u32(sizeof line) - at, kDepartureTimeFlags);
    // A line of 270 bytes becomes 255, or slightly fewer when byte 255 falls inside a character.
    u32 n = at > kDepartureLineMax ? UText::CutToCharBoundary(line, kDepartureLineMax) : at;
    if (n > capacity) n = UText::CutToCharBoundary(line, capacity);
    std::memcpy(out, line, n);
    return n;
}

// The record must already hold its new values, since both calls get it as it is. The result comes
// from the chats alone; the hook's views do not count.
bool UpdateUserInViews(SClientApp* app, SConnRecord* connection, SUserRecord* user, bool remeasure,
                       const u8* line, u32 length) {
    if (gHooks.UserChanged) gHooks.UserChanged(app, connection, user, remeasure);
    return AppTables::Services().UpdateUserInChats(app, connection, user, remeasure, line, length);
}

// The array is replaced, not merged: the old users are released before the payload is parsed, so
// user pointers taken earlier must not be used afterwards.
void HandleUserList(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SServerUsers* users = UsersOf(server);
    SConnRecord* r = &server->head;
    // 1, 2
    ReleaseServerUsers(users, nullptr);
    ParseUserList(r, users, data, length);
    // 3
    if (SConnectingWindow* connecting = r->connectingWindow) {
        SWindow* w = &connecting->window;
        // Cleared before the disposal, so nothing that runs during it can reach the dying window
        // through the connection.
        r->connectingWindow = nullptr;
        UView::DisposeWindow(&w);
    }
    PlaySoundSlot(app, SoundSlot::LoggedIn);
    // 4, 5: a later list refreshes the users but is no second connect.
    const bool first = !users->listReceived;
    // Set before any window opens, so a list handled meanwhile would not count as the first.
    users->listReceived = 1;
    if (first) OpenOnConnectWindows(app, server);
    const u32 id = r->id;
    // The hook below may lead to connections being freed, this one included, so the id and the
    // count are saved while r is still valid.
    const u32 mark = ConnectionsFreed();
    if (gHooks.UserListArrived)
        gHooks.UserListArrived(app, r, first && (r->addressBookFlags & OpenOnConnect::Users));
    // An unchanged count means nothing was freed and r still holds. Otherwise the id must lead
    // back to the same address; r is only compared here, never read, as it may dangle.
    if (ConnectionsFreed() != mark && FindConnection(app, id) != r) return;
    if (first) NoteSuccessfulConnect(app, r->addressBookId);
}

void HandleUserJoined(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SWireUser wire;
    if (length < kUserEventMin || !ReadWireUser(data, length, &wire)) return;
    SServerUsers* users = UsersOf(server);
    // A join for an id already in the array is handled as a change, so the user is not entered
    // twice and no join sound plays.
    if (FindServerUser(users, wire.userId)) {
        ChangeUser(app, server, wire);
        return;
    }
    if (IsServerUsersFull(users)) {
        // Once limitReported is set, further joins to a full array are dropped silently, so a busy
        // server does not raise an error for each.
        if (!users->limitReported) {
            users->limitReported = 1;
            SError e;
            e.code = ErrCode::LimitExceeded;
            e.tag = kTag;
            e.line = __LINE__;
            e.extra = kTypeUserJoined;
            ReportConnectionError(app, &e, kTypeUserJoined, &server->head.name, nullptr);
        }
        return;
    }
    SUserRecord* user = nullptr;
    if (!ParseUserRecord(&server->head, users, data, length, &user)) return;
    if (gHooks.UserJoined) gHooks.UserJoined(app, &server->head, user);
    PlaySoundSlot(app, SoundSlot::UserJoined);
}

void HandleUserChanged(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    SWireUser wire;
    if (length < kUserEventMin || !ReadWireUser(data, length, &wire)) return;
    ChangeUser(app, server, wire);
}

void HandleUserDeparted(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    if (length < kShortUserEventMin) return;
    UWire::Reader in(data, length, kTag);
    const u32 userId = in.U32();
    const u8 reason = in.U8();
    SServerUsers* users = UsersOf(server);
    SUserRecord* user = FindServerUser(users, userId);
    if (!user) return;
    SConnRecord* r = &server->head;
    // 1
    u8 line[kDepartureLineMax];
    // A length of 0 stands for no line, and the chats then get a null pointer below.
    const u32 lineLength = reason == kQuietDeparture ? 0 : BuildDepartureLine(user, line, sizeof line);
    // 2
    const bool descended = URandom::GetUInt32() % kDescendedOdds == 0;
    DepartServerUser(users, user, &r->name, descended);
    // 3: the record stays alive meanwhile: the array holds it until the purge.
    UpdateUserInViews(app, r, user, false, nullptr, 0);
    // Each departure starts the delay again for the one timer all servers share: users leaving at
    // 0 and 20 seconds are both purged at 50.
    if (app->purgeTimer) UTimer::Start(app->purgeTimer, kPurgeDelayMs, 0);
    // 4
    AppTables::Services().RemoveUserFromChats(app, r, user, lineLength ? line : nullptr, lineLength);
    // 5, 6
    if (gHooks.ConversationsFollow) gHooks.ConversationsFollow(app, r, user, true);
    // 7
    if (reason != kQuietDeparture) PlaySoundSlot(app, SoundSlot::UserLeft);
}

void HandleMiniUserIconChanged(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    if (length < kShortUserEventMin) return;
    UWire::Reader in(data, length, kTag);
    const u32 userId = in.U32();
    const u8 mini = in.U8();
    SUserRecord* user = FindServerUser(UsersOf(server), userId);
    // An icon that is already set causes no redraw.
    if (!user || user->miniIcon == mini) return;
    user->miniIcon = mini;
    // Name and status are untouched, so the widths need no new measuring.
    UpdateUserInViews(app, &server->head, user, false, nullptr, 0);
}

void PurgeDepartedUsers(void* context, STimer*) {
    auto* app = static_cast<SClientApp*>(context);
    for (auto* c = static_cast<SConnRecord*>(app->connections.head); c; c = c->next) {
        SServerUsers* users = ServerUsersOf(c);
        // ServerUsersOf may give null for a connection in this list, so that is tested before the
        // flag.
        if (!users || !users->holdsDeparted) continue;
        // The views let go of the departed users while their records still exist; after the purge
        // their pointers would be stale.
        if (gHooks.DepartedPurged) gHooks.DepartedPurged(app, c);
        PurgeDepartedServerUsers(users, nullptr, nullptr);
    }
}

void AnimateUserColours(void* context, STimer*) {
    auto* users = static_cast<SServerUsers*>(context);
    // Looked up by id at every tick, because the record may have been purged or the whole list
    // replaced since the last one.
    SUserRecord* user = FindServerUser(users, users->animatedUserId);
    if (!user) {
        UTimer::Dispose(&users->animationTimer);
        return;
    }
    const SColor c = NextTintColour(users->animationColour, kAnimationStep);
    users->animationColour = c;
    user->backColour = user->stripColour = c;
    // Each channel is inverted by itself: a background of (255, 32, 0) gives text of (0, 223,
    // 255).
    user->textColour = UColor::Make(u8(255 - UColor::Red(c)), u8(255 - UColor::Green(c)), u8(255 - UColor::Blue(c)));
    UpdateUserInViews(users->app, users->connection, user, false, nullptr, 0);
}

// A further event type needs only its own row in kEvents.
void AddUserEventHandlers() { AppTables::Add(kEvents); }
