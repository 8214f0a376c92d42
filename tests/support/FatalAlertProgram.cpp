// A program that starts the window system and then meets a fatal error, for the alert's tests:
// "fatal_alert_program <marker file> [fail]" writes "at-exit" to the marker when its at-exit hook
// runs; with "fail" every new window's frame raises, so the alert cannot be built.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/UError.h"
#include "platform/UEventLoop.h"
#include "platform/USystem.h"
#include "platform/UWindow.h"
#include "platform/UWindowHooks.h"
#include "ui/UToolkitHooks.h"

namespace {
const char* gMarker = nullptr;
bool gFail = false;

void WriteMarker() {
    int fd = open(gMarker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    if (write(fd, "at-exit", 7) != 7) {
    }
    close(fd);
}

void RaisingMargins(u32, u8*, u8*, u8*, u8*) { UError::Throw(ErrCode::OutOfMemory); }

void Entry() {
    UToolkitHooks::Install();
    UWindow::Startup();
    gPlatformHooks.AtExit = &WriteMarker;
    if (gFail) {
        SWindowHooks hooks = {};
        hooks.GetFrameMargins = &RaisingMargins;
        UWindowHooks::Install(&hooks);
    }
    SError e;
    e.code = ErrCode::Corrupt;
    e.flags = kErrorFatal;
    UError::Report(&e);
    std::printf("alert shown\n");
    std::fflush(stdout);
    UEventLoop::Run();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    gMarker = argv[1];
    gFail = argc > 2 && std::strcmp(argv[2], "fail") == 0;
    USystem::RunMain(1, argv, &Entry);
}
