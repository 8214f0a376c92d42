#include "client/core/AppTables.h"

#include "client/core/Connections.h"

namespace {

// stand-ins until the file transfers exist: no transfer is ever queued or active.
bool NoPendingTransfers(SClientApp*) { return false; }
u32 NoActiveTransfers(SClientApp*) { return 0; }
void NoTransferPass(SClientApp*) {}

// The defaults before the chats add their services (client/chat/ChatRecords.h): no chat lists anyone, so no lines.
bool NoChatLists(SClientApp*, SConnRecord*, SUserRecord*, bool, const u8*, u32) { return false; }
void NoChatToLeave(SClientApp*, SConnRecord*, SUserRecord*, const u8*, u32) {}
void NoChatStyle(SClientApp*, SFontDesc, bool) {}

// Without the console feature a console host is refused and its record freed.
void NoConsole(SClientApp*, SConnRecord*) { UError::ThrowAt(ErrCode::Unimplemented, ModuleTag("APT"), __LINE__); }
void FreeConsoleRecord(SClientApp* app, SConnRecord* record) { FreeConnection(app, record); }

// Without the chats no reply is a command: it is sent as typed.
bool NoChatCommand(SClientApp*, SPString*, u32*) { return false; }

// Without the news, chat, files or connection monitor feature a connect opens none of their windows.
void OpensNothing(SClientApp*, SServerConn*) {}

SFeatureServices gServices = {&NoPendingTransfers, &NoActiveTransfers, &NoTransferPass, &NoTransferPass,
                              &NoChatLists,        &NoChatToLeave,     &NoChatStyle,    &NoConsole,
                              &FreeConsoleRecord,  &NoChatCommand,     &OpensNothing,   &OpensNothing,
                              &OpensNothing,       &OpensNothing};
TCommandTable gCommands;
TStartupTable gStartupSteps;
TReplyTable gReplies;
TEventTable gEvents;
TFailedRequestTable gFailedRequests;
TLoginStepTable gLoginSteps;
TTeardownTable gTeardownSteps;
TClassListStepTable gClassListSteps;

}  // namespace

namespace AppTables {

SFeatureServices& Services() { return gServices; }
TCommandTable& Commands() { return gCommands; }
TStartupTable& StartupSteps() { return gStartupSteps; }
TReplyTable& Replies() { return gReplies; }
TEventTable& Events() { return gEvents; }
TFailedRequestTable& FailedRequests() { return gFailedRequests; }
TLoginStepTable& LoginSteps() { return gLoginSteps; }
TTeardownTable& TeardownSteps() { return gTeardownSteps; }
TClassListStepTable& ClassListSteps() { return gClassListSteps; }

void Assemble() {
    gCommands.Assemble();
    gStartupSteps.Assemble();
    gReplies.Assemble();
    gEvents.Assemble();
    gFailedRequests.Assemble();
    gLoginSteps.Assemble();
    gTeardownSteps.Assemble();
    gClassListSteps.Assemble();
}

const SCommandEntry* FindCommand(u32 command) { return gCommands.Find(command); }

void RunStartupSteps(SClientApp* app, u32 first) {
    for (u32 i = gStartupSteps.LowerBound(first); i < gStartupSteps.Count() && gStartupSteps[i].step < first + 100; ++i)
        gStartupSteps[i].run(app);
}

}  // namespace AppTables
