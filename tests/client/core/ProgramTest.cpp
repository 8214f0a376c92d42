// The real program, started as a user or a script would start it.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "client/core/ClientApp.h"
#include "core/UError.h"
#include "support/ClientHarness.h"

namespace {

struct Child {
    pid_t pid = -1;
    int errFd = -1;
    std::string err;

    // Reads standard error until it holds `want` or the time runs out (long: a start-up under a
    // sanitizer on a busy machine is slow; the limit only ends a hang).
    bool WaitForError(const std::string& want, int ms = 60000) {
        while (err.find(want) == std::string::npos) {
            pollfd p = {errFd, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) return false;
            char buf[512];
            ssize_t n = read(errFd, buf, sizeof buf);
            if (n <= 0) return false;
            err.append(buf, size_t(n));
        }
        return true;
    }
    // The program's end; one that has not ended within a minute is a hang: it is killed and the
    // test fails, rather than the test running into its own time-out.
    int Wait() {
        int status = 0;
        pid_t done = 0;
        for (int waited = 0; waited < 60000 && (done = waitpid(pid, &status, WNOHANG)) == 0; waited += 10)
            usleep(10000);
        if (done == 0) {
            ADD_FAILURE() << "the program did not end within a minute";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        WaitForError("\x01", 200);  // drain the rest
        close(errFd);
        return status;
    }
};

// True once the process waits in its event loop: blocked in the loop's wait (select, pselect6 or
// epoll), which start-up never calls. False when it ends or the time runs out.
bool WaitInLoop(pid_t pid, int ms = 60000) {
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    for (int waited = 0; waited < ms; waited += 5) {
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        char buf[64] = {};
        ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        if (n > 0) {
            const long call = std::strtol(buf, nullptr, 10);
            if (buf[0] >= '0' && buf[0] <= '9' && (call == 23 || call == 270 || call == 232 || call == 281 || call == 441))
                return true;
        }
        usleep(5000);
    }
    return false;
}

// The program runs from a copy in a folder of its own, so that what it makes beside itself (the
// first run's folders, its settings) stays out of the build.
const ZqwClient::ProgramFolder& Folder() {
    static const ZqwClient::ProgramFolder folder;
    return folder;
}

Child Start(std::vector<const char*> argv, const char* cwd = "/") {
    const std::string binary = Folder().Binary();
    int pipes[2];
    EXPECT_EQ(pipe(pipes), 0);
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(pipes[1], 2);
        close(pipes[0]);
        close(pipes[1]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        if (chdir(cwd) != 0) _exit(99);
        argv.push_back(nullptr);
        execv(binary.c_str(), const_cast<char* const*>(argv.data()));
        _exit(98);
    }
    close(pipes[1]);
    c.errFd = pipes[0];
    return c;
}

// The program needs a display; the test command starts one.
#define NEED_DISPLAY() \
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display"

TEST(Program, UnknownOptionWarnsAndRunsUntilSigTermThenExitsZero) {
    NEED_DISPLAY();
    Child c = Start({"zqw", "--bogus", "--nohup-"});
    // The sentence, then the option it means.
    ASSERT_TRUE(c.WaitForError("WARNING: An unrecognized option was supplied. \"--bogus\"\n"
                               "WARNING: An unrecognized option was supplied. \"--nohup-\"\n"));
    ASSERT_TRUE(WaitInLoop(c.pid)) << "the program did not reach its loop";
    ASSERT_EQ(waitpid(c.pid, nullptr, WNOHANG), 0) << "the program did not keep running";
    kill(c.pid, SIGTERM);
    int status = c.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Program, KnownOptionsAreAcceptedSilently) {
    NEED_DISPLAY();
    Child c = Start({"zqw", "--rwofc", "--rwocc", "--nohup"});
    ASSERT_TRUE(WaitInLoop(c.pid));
    kill(c.pid, SIGTERM);
    int status = c.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(c.err.find("WARNING"), std::string::npos) << c.err;
}

TEST(Program, StartupFailurePrintsOneLineAndExitsOne) {
    // No arguments at all, not even the program's name.
    const std::string binary = Folder().Binary();
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipes[1], 2);
        close(pipes[0]);
        char* const noArgs[] = {nullptr};
        char* const noEnv[] = {nullptr};
        execve(binary.c_str(), noArgs, noEnv);
        _exit(98);
    }
    close(pipes[1]);
    Child c{pid, pipes[0], ""};
    int status = c.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(c.err, "No args!\n");
}

// The process whose command line is exactly `cmdline` (arguments NUL-separated).
pid_t FindProcess(const std::string& cmdline) {
    DIR* proc = opendir("/proc");
    pid_t found = -1;
    while (dirent* d = proc ? readdir(proc) : nullptr) {
        pid_t pid = pid_t(atoi(d->d_name));
        if (pid <= 0) continue;
        std::string path = std::string("/proc/") + d->d_name + "/cmdline";
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        close(fd);
        if (n > 0 && std::string(buf, size_t(n)) == cmdline) found = pid;
    }
    if (proc) closedir(proc);
    return found;
}

TEST(Program, BackgroundParentExitsZeroAndTheChildRuns) {
    NEED_DISPLAY();
    std::string marker = "--marker-" + std::to_string(getpid());
    Child c = Start({"zqw", "--bkgnd", marker.c_str()});
    int status = 0;
    waitpid(c.pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The detached child runs on into its loop, holding our standard error open: no end of file.
    const std::string cmdline = std::string("zqw\0--bkgnd\0", 12) + marker + std::string(1, '\0');
    pid_t child = 0;
    for (int t = 0; t < 2000 && child <= 0; ++t) {
        child = FindProcess(cmdline);
        if (child <= 0) usleep(5000);
    }
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WaitInLoop(child));
    pollfd p = {c.errFd, POLLIN, 0};
    bool ended = false;
    while (poll(&p, 1, 0) > 0) {
        char buf[256];
        if (read(c.errFd, buf, sizeof buf) <= 0) {
            ended = true;
            break;
        }
    }
    EXPECT_FALSE(ended);
    kill(child, SIGTERM);
    close(c.errFd);
}

// Two lines: the first as ever, the second naming the display that was tried.
TEST(Program, WithoutADisplayItSaysWhyAndExitsOne) {
    // A display number far above the ones servers pick for themselves, with no server behind it
    // (neither its socket file nor the abstract socket of the same name).
    std::ifstream in("/proc/net/unix");
    const std::string sockets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string absent;
    for (int n = 9000 + getpid() % 500; absent.empty(); ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (access(socket.c_str(), F_OK) != 0 && sockets.find(socket + "\n") == std::string::npos)
            absent = ":" + std::to_string(n);
    }
    struct Case { const char* display; std::string second; };
    const Case cases[] = {
        {nullptr, "Display tried: no DISPLAY set\n"},
        {"", "Display tried: no DISPLAY set\n"},
        {absent.c_str(), "Display tried: \"" + absent + "\"\n"},
    };
    const std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.display ? k.display : "(unset)");
        if (k.display) setenv("DISPLAY", k.display, 1);
        else unsetenv("DISPLAY");
        Child c = Start({"zqw"});
        if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
        else unsetenv("DISPLAY");
        int status = c.Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(c.err, "Cannot connect to X Windows server. Why? It does not say!\n" + k.second);
    }
}

TEST(ClientErrors, OwnCodesHaveTheClientsTexts) {
    const std::pair<u32, const char*> rows[] = {
        {0x640001, "A file catalog has not been generated at the server yet."},
        {0x640002, "Server failed to respond to ZQW ping."},
        {0x640007, "Voice controls not shown."},
    };
    for (auto [code, text] : rows) {
        u8 buf[255];
        u8 n = AppErrorText(nullptr, code, buf, sizeof buf);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), text);
    }
    u8 buf[255];
    for (u32 code : {0x640000u, 0x640008u, 0x10001u, 0u}) EXPECT_EQ(AppErrorText(nullptr, code, buf, 255), 0) << code;
    EXPECT_EQ(AppErrorText(nullptr, 0x640004, buf, 4), 4);  // cut at the capacity
}

}  // namespace
