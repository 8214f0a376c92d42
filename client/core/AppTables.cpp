#include "client/core/AppTables.h"

namespace {

// stand-ins until the file transfers exist: no transfer is ever queued or active.
bool NoPendingTransfers(SClientApp*) { return false; }
u32 NoActiveTransfers(SClientApp*) { return 0; }
void NoTransferPass(SClientApp*) {}

SFeatureServices gServices = {&NoPendingTransfers, &NoActiveTransfers, &NoTransferPass, &NoTransferPass};
TCommandTable gCommands;
TStartupTable gStartupSteps;

}  // namespace

namespace AppTables {

SFeatureServices& Services() { return gServices; }
TCommandTable& Commands() { return gCommands; }
TStartupTable& StartupSteps() { return gStartupSteps; }

void Assemble() {
    gCommands.Assemble();
    gStartupSteps.Assemble();
}

const SCommandEntry* FindCommand(u32 command) { return gCommands.Find(command); }

void RunStartupSteps(SClientApp* app, u32 first) {
    for (u32 i = gStartupSteps.LowerBound(first); i < gStartupSteps.Count() && gStartupSteps[i].step < first + 100; ++i)
        gStartupSteps[i].run(app);
}

}  // namespace AppTables
