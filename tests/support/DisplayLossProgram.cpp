// A program whose X server goes away under it, for the window system's tests:
// "display_loss_program <marker file>" shows a window, says "shown" and runs the loop; its quit
// handler disposes the window and then writes "quit" to the marker, as a program saves its settings.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "core/UError.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/USystem.h"
#include "platform/UWindow.h"

namespace {
const char* gMarker = nullptr;
SPlatformWindow* gWindow = nullptr;

u32 Quit(void*, u32, u32) {
    UWindow::Dispose(&gWindow);   // a window operation after the loss does nothing
    const int fd = open(gMarker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        if (write(fd, "quit", 4) != 4) {
        }
        close(fd);
    }
    UAppHooks::SetQuitFlag();
    return 0;
}

void Entry() {
    UWindow::Startup();
    UAppHooks::SetQuitHandler(&Quit, nullptr);
    const SRect content = {40, 40, 240, 140};
    gWindow = UWindow::New(nullptr, &content, kWindowShowRaised, 0, nullptr);
    std::printf("shown\n");
    std::fflush(stdout);
    UEventLoop::Run();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    gMarker = argv[1];
    USystem::RunMain(1, argv, &Entry);
}
