#pragma once
// The client's tables: the application commands and the start-up steps, each one table sorted by
// number and assembled at start-up from the parts the modules add. client/core includes no
// feature: client/Features.cpp is the one list of every module's part, so a feature not built yet
// is a part not added yet, and a number two parts claim stops the start-up (0x1000d). The parts
// are constexpr arrays in their modules, in number order, so a reader can lay them beside the
// tables they come from.
//
//   // in a feature's module (its header declares AddChatCommands)
//   constexpr SCommandEntry kChatCommands[] = {{1400, &JoinPublicChatCommand}, {1401, &ShowChatCommand}};
//   void AddChatCommands() { AppTables::Add(kChatCommands); }
//   // in client/Features.cpp, AddFeatures
//   AddChatCommands();
#include "core/Types.h"
#include "core/UArray.h"
#include "core/UError.h"
#include "graphics/UFontDesc.h"

struct SClientApp;
struct SError;
struct SServerConn;
struct SConnRecord;
struct SUserRecord;
struct SViewMessage;

// An application command: the handler of one number of 1..2110 (HandleAppCommand dispatches).
using CommandProc = void (*)(SClientApp* app, const SViewMessage* message);
struct SCommandEntry {
    u32 command;
    CommandProc run;
};

// A step a module adds to the application's construction or initialisation, run in number order
// inside the step of the application's own sequence that its number names.
using StartupStepProc = void (*)(SClientApp* app);
struct SStartupStep {
    u32 step;
    StartupStepProc run;
};
// Construction step n (ConstructApp) runs the steps numbered n × 100 to n × 100 + 99, and
// initialisation step n (InitApp) those of 10000 + n × 100 upward; e.g. the transfers window,
// made hidden with the other windows of construction step 7, is ConstructionStep(7) + 3.
constexpr u32 ConstructionStep(u32 n) { return n * 100; }
constexpr u32 InitialisationStep(u32 n) { return 10000 + n * 100; }
// Steps numbered kSettingsSaveStep + 0..99 run first whenever the settings file is written
// (SettingsFile.h): each copies what its open windows show (places, dividers, column layouts) into
// the application's fields the file keeps.
constexpr u32 kSettingsSaveStep = 30000;

// One table assembled from parts: Add each part (the same part twice counts once), then Assemble
// merges them in number order. Numbers are the entries' Key field.
template <class Entry, u32 Entry::*Key, u32 kCapacity, u32 kMaxParts = 32>
class TAssembledTable {
public:
    void Add(const Entry* part, u32 count) {
        for (u32 i = 0; i < partCount_; ++i)
            if (parts_[i].entries == part) return;
        if (partCount_ == kMaxParts) UError::ThrowAt(ErrCode::LimitExceeded, ModuleTag("APT"), __LINE__);
        parts_[partCount_++] = {part, count};
    }
    // Raises 0x1000d when two entries share a number, 0x1000e past the capacity; the table is
    // then empty, so nothing runs half-assembled.
    void Assemble() {
        count_ = 0;
        for (u32 p = 0; p < partCount_; ++p)
            for (u32 i = 0; i < parts_[p].count; ++i) {
                if (count_ == kCapacity) Fail(ErrCode::LimitExceeded, __LINE__);
                merged_[count_++] = parts_[p].entries[i];
            }
        UArray::HeapSortBy(
            count_, [this](u32 a, u32 b) { return Compare(merged_[a].*Key, merged_[b].*Key); },
            [this](u32 a, u32 b) {
                const Entry t = merged_[a];
                merged_[a] = merged_[b];
                merged_[b] = t;
            });
        for (u32 i = 1; i < count_; ++i)
            if (merged_[i - 1].*Key == merged_[i].*Key) Fail(ErrCode::DuplicateItem, __LINE__);
    }
    const Entry* Find(u32 number) const {
        u32 at = 0;
        const bool found = UArray::SearchBy(
            count_, [&](u32 i) { return Compare(number, merged_[i].*Key); }, &at, UArray::kSearchAny);
        return found ? &merged_[at] : nullptr;
    }
    // The index of the first entry numbered number or more (the count when none is).
    u32 LowerBound(u32 number) const {
        u32 at = 0;
        UArray::SearchBy(count_, [&](u32 i) { return Compare(number, merged_[i].*Key); }, &at, UArray::kSearchFirst);
        return at;
    }
    u32 Count() const { return count_; }
    const Entry& operator[](u32 i) const { return merged_[i]; }
    const Entry* begin() const { return merged_; }
    const Entry* end() const { return merged_ + count_; }

private:
    struct Part {
        const Entry* entries;
        u32 count;
    };
    static int Compare(u32 a, u32 b) { return a < b ? -1 : a > b ? 1 : 0; }
    [[noreturn]] void Fail(u32 code, u32 line) {
        count_ = 0;
        UError::ThrowAt(code, ModuleTag("APT"), line);
    }
    Part parts_[kMaxParts] = {};
    u32 partCount_ = 0;
    Entry merged_[kCapacity] = {};
    u32 count_ = 0;
};

using TCommandTable = TAssembledTable<SCommandEntry, &SCommandEntry::command, 1024>;
using TStartupTable = TAssembledTable<SStartupStep, &SStartupStep::step, 256>;

// The server dispatcher's tables (client/core/ServerDispatcher.h): the handler of a transaction
// type, one table for replies to the client's own requests and one for the events the server
// sends. The data stays valid until the handler returns; a handler that keeps any copies it.
using TransactionHandler = void (*)(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
struct SReplyHandler {
    u32 type;
    TransactionHandler handle;
};
struct SEventHandler {
    u32 type;
    TransactionHandler handle;
};
// What a feature does when a request of its type fails (an error reply names the type), before
// the error is reported: closing its waiting window, say. It answers the type to report the
// error with.
using FailedRequestProc = u32 (*)(SClientApp* app, SServerConn* server, const SError* error);
struct SFailedRequest {
    u32 type;
    FailedRequestProc run;
};
// A step of a server's life that several features share, in order: what each does when the login
// succeeds (adding the server to its windows), and what each closes or detaches when the server is
// torn down (client/core/Connections.h lists the order numbers).
using ServerStepProc = void (*)(SClientApp* app, SServerConn* server, u8 flag);
struct SLoginStep {
    u32 order;
    ServerStepProc run;
};
struct STeardownStep {
    u32 order;
    ServerStepProc run;   // flag: delete the server's chats
};
// What each feature refreshes when a new "Account Class List" has replaced the server's class
// array (client/core/AccountClasses.h lists the order numbers); replyTo is the reply's id.
using ClassListStepProc = void (*)(SClientApp* app, SServerConn* server, u32 replyTo);
struct SClassListStep {
    u32 order;
    ClassListStepProc run;
};
using TReplyTable = TAssembledTable<SReplyHandler, &SReplyHandler::type, 256>;
using TEventTable = TAssembledTable<SEventHandler, &SEventHandler::type, 256>;
using TFailedRequestTable = TAssembledTable<SFailedRequest, &SFailedRequest::type, 64>;
using TLoginStepTable = TAssembledTable<SLoginStep, &SLoginStep::order, 64>;
using TTeardownTable = TAssembledTable<STeardownStep, &STeardownStep::order, 128>;
using TClassListStepTable = TAssembledTable<SClassListStep, &SClassListStep::order, 16>;

// What client/core asks of features it cannot include. Each slot starts as the stand-in its caller
// documents; the feature that builds the service sets the slot when it is added.
struct SFeatureServices {
    bool (*HasPendingTransfers)(SClientApp* app);       // a transfer queued or active on any server
    u32 (*CountActiveTransfers)(SClientApp* app);       // the transfers queued or active
    void (*RunTransferPass)(SClientApp* app);           // the transfer task's pass over the transfers
    void (*RefreshTransferProgress)(SClientApp* app);   // the progress timer's tick
    // The chats of a connection that list a user: the user redrawn in their lists (widths measured
    // again with remeasure) and the line, when given, added to their texts (not to chats bridged
    // to IRC; without its leading newline in an empty text; scrolled to the end unless the text
    // has the focus); whether any lists it.
    bool (*UpdateUserInChats)(SClientApp* app, SConnRecord* connection, SUserRecord* user, bool remeasure,
                              const u8* line, u32 length);
    // The user leaves the lists of every chat of the connection; the line, when given, is added to
    // the texts of those that listed it, as above.
    void (*RemoveUserFromChats)(SClientApp* app, SConnRecord* connection, SUserRecord* user, const u8* line,
                                u32 length);
    // The user list font and icon size, applied to every chat's user list.
    void (*ApplyChatUserListStyle)(SClientApp* app, SFontDesc font, bool small);
    // A connecting record whose peer announced a console host turns into the console's record;
    // without the console feature the connection ends (0x10004).
    void (*BecomeConsoleConnection)(SClientApp* app, SConnRecord* record);
    // A console record closed with its window and layers; without the feature FreeConnection.
    void (*CloseConsoleConnection)(SClientApp* app, SConnRecord* record);
    // A reply beginning with "/" or "\\" offered to the chat commands (at most 255 bytes): whether
    // it was a command, with the text to show instead and the bytes not sent of an emote (0: none
    // goes). Without the chats: never a command.
    bool (*ParseChatCommand)(SClientApp* app, SPString* line, u32* skip);
    // The windows an address book entry opens at its server's first "User List": the news
    // outline of the server, its chat 1 (joined), its files window at the root, its connection
    // monitor.
    void (*ShowNewsForServer)(SClientApp* app, SServerConn* server);
    void (*OpenServerChat)(SClientApp* app, SServerConn* server);
    void (*OpenServerFiles)(SClientApp* app, SServerConn* server);
    void (*OpenConnectionMonitor)(SClientApp* app, SServerConn* server);
};

namespace AppTables {
SFeatureServices& Services();
TCommandTable& Commands();
TStartupTable& StartupSteps();

template <u32 N>
void Add(const SCommandEntry (&part)[N]) { Commands().Add(part, N); }
template <u32 N>
void Add(const SStartupStep (&part)[N]) { StartupSteps().Add(part, N); }

TReplyTable& Replies();
TEventTable& Events();
TFailedRequestTable& FailedRequests();
TLoginStepTable& LoginSteps();
TTeardownTable& TeardownSteps();
TClassListStepTable& ClassListSteps();
template <u32 N>
void Add(const SReplyHandler (&part)[N]) { Replies().Add(part, N); }
template <u32 N>
void Add(const SEventHandler (&part)[N]) { Events().Add(part, N); }
template <u32 N>
void Add(const SFailedRequest (&part)[N]) { FailedRequests().Add(part, N); }
template <u32 N>
void Add(const SLoginStep (&part)[N]) { LoginSteps().Add(part, N); }
template <u32 N>
void Add(const STeardownStep (&part)[N]) { TeardownSteps().Add(part, N); }
template <u32 N>
void Add(const SClassListStep (&part)[N]) { ClassListSteps().Add(part, N); }

// Merges every table from the parts added so far: the first step of construction, again after
// parts were added.
void Assemble();
const SCommandEntry* FindCommand(u32 command);   // null when no part has it
// Runs the start-up steps numbered first to first + 99, in order.
void RunStartupSteps(SClientApp* app, u32 first);
}  // namespace AppTables
