#pragma once
// Application commands: buttons, menu items, list views, shortcuts and message-window buttons
// carry a command number of 1..2110; a window without a message handler of its own hands its
// messages to HandleAppCommand, which runs the command table's entry (client/core/AppTables.h).
// Numbers without an entry, and numbers above 2110, do nothing. Messages arrive from windows
// (word 0 the window), from the global shortcuts (word 0 null, word 4 = 11) and from message
// windows (word 0 the owner given); an SError a command raises goes on to its sender, whose
// window reports it.
#include "core/Types.h"

struct SClientApp;
struct SViewMessage;

constexpr u32 kLastAppCommand = 2110;

// The command handler (UAppHooks::SetCommandHandler, context: the application).
u32 HandleAppCommand(void* context, const SViewMessage* message);
// Runs a command as if a window without a handler had sent it (word 0 null).
void RunAppCommand(SClientApp* app, u32 command);

// The application's own commands (200 to 203), added by client/Features.cpp.
void AddAppCommands();
