// Losing the X server: a program whose server goes away ends through its own quit path (its quit
// handler runs, as on SIGTERM, so what it keeps is saved) with status 1, at once. Skipped without
// Xvfb.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/TempFolder.h"
#include "platform/WindowTestSupport.h"

namespace {

// Reads the child's output until the line comes or the time is up.
bool WaitForLine(int fd, const std::string& line, int ms) {
    std::string seen;
    pollfd p = {fd, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (poll(&p, 1, 50) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1) return false;
        if (c != '\n') {
            seen += c;
            continue;
        }
        if (seen == line) return true;
        seen.clear();
    }
    return false;
}

TEST(WindowDisplayLossX11, TheQuitHandlerRunsAndTheProgramEndsWithStatusOne) {
    if (!ZqwWindowTest::HaveXvfb()) GTEST_SKIP() << "no Xvfb";
    auto server = std::make_unique<ZqwWindowTest::PrivateXvfb>();
    ASSERT_TRUE(server->Started());
    TempFolder tmp;
    const std::string marker = tmp / "saved";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("DISPLAY", server->Name().c_str(), 1);
        dup2(out[1], 1);
        close(out[0]);
        execl(ZQW_DISPLAY_LOSS_PROGRAM, ZQW_DISPLAY_LOSS_PROGRAM, marker.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    const bool shown = WaitForLine(out[0], "shown", 10000);
    close(out[0]);
    if (!shown) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the program never showed its window";
    }

    server.reset();   // the server goes away under the program
    const auto lost = std::chrono::steady_clock::now();
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && std::chrono::steady_clock::now() - lost < std::chrono::seconds(1)) {
        ended = waitpid(pid, &status, WNOHANG);
        if (ended == 0) usleep(10000);
    }
    if (ended != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the program did not end within a second of losing its server";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the program died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream saved(marker);
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_EQ(text.str(), "quit") << "the quit handler did not run";
}

}  // namespace
