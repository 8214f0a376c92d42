/*
 * Keeps the application's names, the quit state and the handlers for quitting and commands. A quit
 * request is noted in gQuitRequested and passed to the installed handler, which decides whether
 * gQuitFlag, the flag that ends the event loop, gets set.
 */
#include "platform/UAppHooks.h"

#include <cstring>

#include "core/UError.h"
#include "platform/USystem.h"

SPString gAppName = {};
SPString gAppShortName = {};

namespace {
u8 gQuitFlag = 0;
u8 gQuitRequested = 0;
QuitHandlerProc gQuitHandler = nullptr;
void* gQuitContext = nullptr;
CommandHandlerProc gCommandHandler = nullptr;
void* gCommandContext = nullptr;

void StoreName(SPString& dst, const SPString* src) {
    // A null source gives an empty name, and a longer one is cut: 40 bytes become 31.
    u8 n = src ? (src->len > 31 ? 31 : src->len) : 0;
    dst.len = n;
    if (n) std::memcpy(dst.text, src->text, n);
}
}  // namespace

namespace USystem {
void SetApplicationName(const SPString* name, const SPString* shortName) {
    StoreName(gAppName, name);
    StoreName(gAppShortName, shortName ? shortName : name);
    if (gPlatformHooks.AppNameChanged) gPlatformHooks.AppNameChanged();
}
}  // namespace USystem

namespace UAppHooks {

u32 GetAppName(u8* buffer, u32 capacity) {
    return USystem::CopyBounded(gAppName.text, gAppName.len, buffer, capacity);
}

void SetQuitFlag() { gQuitFlag = 1; }
u8 GetQuitFlag() { return gQuitFlag; }

// With a handler installed the quit flag is left as it is here, so the handler must call
// SetQuitFlag for the loop to end.
void RequestQuit() {
    gQuitRequested = 1;
    if (gQuitHandler) UError::RunCaught([] { gQuitHandler(gQuitContext, 0, 0); });
    else gQuitFlag = 1;
}

u8 IsQuitRequested() { return gQuitRequested; }

void SetQuitHandler(QuitHandlerProc proc, void* context) {
    gQuitHandler = proc;
    gQuitContext = context;
}

void SetCommandHandler(CommandHandlerProc proc, void* context) {
    gCommandHandler = proc;
    gCommandContext = context;
}

void ForwardCommand(const SViewMessage* message) {
    if (message && gCommandHandler) UError::RunCaught([message] { gCommandHandler(gCommandContext, message); });
}

// Leaves the installed handlers in place.
void ResetQuitState() {
    gQuitFlag = 0;
    gQuitRequested = 0;
}

}  // namespace UAppHooks
