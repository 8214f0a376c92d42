#include "client/core/ClientApp.h"
#include "platform/USystem.h"

int main(int argc, char** argv) { USystem::RunMain(argc, argv, &AppMain); }
