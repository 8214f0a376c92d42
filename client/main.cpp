/*
 * Calls AddFeatures before handing the arguments and AppMain to USystem::RunMain.
 */
#include "client/Features.h"
#include "client/core/ClientApp.h"
#include "platform/USystem.h"

int main(int argc, char** argv) {
    AddFeatures();
    USystem::RunMain(argc, argv, &AppMain);
}
