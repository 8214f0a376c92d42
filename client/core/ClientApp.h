#pragma once
// The one application object: created before the main event loop, never destroyed.
#include "core/Types.h"

struct SViewMessage;

struct SClientApp {
    u8 constructed;   // the full field set grows with the application modules
};

extern SClientApp gClientApp;

void ConstructApp(SClientApp* app);
void InitApp(SClientApp* app);
u32 HandleQuitRequest(void* context, u32, u32);
u32 HandleAppCommand(void* context, const SViewMessage* message);
void QuitNow(SClientApp* app);

// The client's own texts for its error codes 0x640001..0x640007; 0 for every other code.
u8 AppErrorText(void* context, u32 code, u8* buffer, u32 capacity);

// The client's main function: initialisations, construction, initialisation, the event loop.
void AppMain();
