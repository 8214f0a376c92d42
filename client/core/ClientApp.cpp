#include "client/core/ClientApp.h"

#include <cstring>

#include "core/UError.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/UFileSys.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "platform/net/USocket.h"
#include "ui/UToolkitHooks.h"

SClientApp gClientApp = {};

namespace {

constexpr const char* kClientErrorTexts[] = {
    "A file catalog has not been generated at the server yet.",
    "Server failed to respond to ZQW ping.",
    "You must queue your downloads.  You do not have access to download 2 files simultaneously.",
    "Flooding.",
    "Cannot create/modify an account/class to have more access than yourself.",
    "Cannot view display, maybe because no user is locally logged into the computer.",
    "Voice controls not shown.",
};
constexpr u32 kFirstClientCode = 0x640001;

SPString MakeName(const char* text) {
    SPString s = {};
    s.len = u8(std::strlen(text));
    std::memcpy(s.text, text, s.len);
    return s;
}

}  // namespace

u8 AppErrorText(void*, u32 code, u8* buffer, u32 capacity) {
    u32 index = code - kFirstClientCode;
    if (code < kFirstClientCode || index >= sizeof kClientErrorTexts / sizeof kClientErrorTexts[0]) return 0;
    u32 n = u32(std::strlen(kClientErrorTexts[index]));
    if (n > capacity) n = capacity;
    if (n > 255) n = 255;
    std::memcpy(buffer, kClientErrorTexts[index], n);
    return u8(n);
}

void ConstructApp(SClientApp* app) {
    SPString name = MakeName("ZQW");
    SPString shortName = MakeName("ZQW Dock");
    USystem::SetApplicationName(&name, &shortName);
    UError::SetMessageHook(&AppErrorText, app);
    app->constructed = 1;
}

void InitApp(SClientApp* app) {
    UAppHooks::SetCommandHandler(&HandleAppCommand, app);
    UAppHooks::SetQuitHandler(&HandleQuitRequest, app);
}

u32 HandleQuitRequest(void* context, u32, u32) {
    // Active transfers and the settings file come with their modules; until then quitting is immediate.
    QuitNow(static_cast<SClientApp*>(context));
    return 0;
}

void QuitNow(SClientApp*) { UAppHooks::SetQuitFlag(); }

u32 HandleAppCommand(void*, const SViewMessage*) { return 0; }

void AppMain() {
    USocket::Init();
    UFileSys::Init();
    USound::Init();
    UToolkitHooks::Install();
    UWindow::Startup();
    ConstructApp(&gClientApp);
    InitApp(&gClientApp);
    UEventLoop::Run();
}
