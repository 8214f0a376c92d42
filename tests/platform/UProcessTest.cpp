/*
 * Runs the process and system calls of USystem against real child processes, and compares what
 * comes back or what a script recorded. Programs such as shutdown and ps are swapped through the
 * UOutsidePrograms table for recorder scripts, whose logs show the exact arguments. That table is
 * shared by the whole process, so the fixture reaps remaining children and clears every entry
 * after each test. Descriptor and child checks rely on nothing else in the process opening files
 * or forking meanwhile.
 */
#include "platform/UProcess.h"

#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "core/UMemory.h"
#include "core/UTime.h"
#include "platform/UOutsidePrograms.h"
#include "TempFolder.h"

namespace {

std::string Capture(std::initializer_list<const char*> args) {
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    // Starts at a wrong value, so the check for 0 proves that the call writes the length even when
    // it returns null.
    u32 length = 99;
    u8* out = USystem::RunProgramCaptureOutput(argv.data(), &length);
    std::string s = out ? std::string(reinterpret_cast<char*>(out), length) : std::string();
    if (!out) {
        EXPECT_EQ(length, 0u);
    }
    UMemory::Free(&out);
    return s;
}

struct Processes : ::testing::Test {
    TempFolder tmp;
    void TearDown() override {
        // Blocks until no child is left, so a child that never ends would hang the test here.
        while (waitpid(-1, nullptr, 0) > 0) {
        }
        for (u32 i = 0; i < u32(EOutsideProgram::Count); ++i) UOutsidePrograms::SetPath(EOutsideProgram(i), nullptr);
    }
};

TEST_F(Processes, CaptureOutput) {
    EXPECT_EQ(Capture({"/bin/sh", "-c", "true"}), "");
    // The pauses split the output over several reads; a reader that took the first piece for the
    // whole would return only "one".
    EXPECT_EQ(Capture({"/bin/sh", "-c", "printf one; sleep 0.2; printf two; sleep 0.1; printf three"}), "onetwothree");
    // 100000 bytes exceed the usual 64 KiB pipe buffer, so the output must be drained while the
    // child still writes. Being all zero bytes, it also shows that the length counts, not a
    // terminator.
    std::string big = Capture({"/bin/sh", "-c", "head -c 100000 /dev/zero"});
    EXPECT_EQ(big.size(), 100000u);
    EXPECT_EQ(Capture({"/bin/sh", "-c", "echo err >&2; echo out"}), "out\n");
    EXPECT_EQ(ErrorCodeOf([] { Capture({"/nonexistent/program"}); }), 0x30066u);
    // dup returns the lowest free descriptor, so the same number before and after the failed run
    // means that none leaked.
    int probe = dup(0);
    close(probe);
    EXPECT_EQ(ErrorCodeOf([] { Capture({"/nonexistent/program"}); }), 0x30066u);
    int after = dup(0);
    close(after);
    EXPECT_EQ(after, probe) << "no descriptor left behind";
}

TEST_F(Processes, SystemDescription) {
    SPString text;
    u32 flags = 0;
    EXPECT_EQ(USystem::GetSystemDescription(&flags, reinterpret_cast<u8*>(&text)), 1000u);
    EXPECT_EQ(flags, 0x1000u);
    utsname u;
    uname(&u);
    std::string expect = std::string(u.sysname) + " " + u.release + " " + u.version;
    // A longer description is cut to its first 255 characters, not refused.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.text), text.len), expect.substr(0, 255));
    EXPECT_EQ(USystem::GetSystemDescription(nullptr, nullptr), 1000u);
}

TEST_F(Processes, SignalsAndShutdownGoThroughTheTable) {
    EXPECT_EQ(ErrorCodeOf([] { USystem::SignalProcess(getpid(), 0, 0x4); }), 0x10005u);
    // To kill(), pid 0 means the caller's whole process group, so passing it on would hit this
    // test too.
    USystem::SignalProcess(0, 0, 1);          // nothing for pid 0
    USystem::SignalProcess(getpid(), 1, 1);   // nothing with the reserved argument set
    // The child sleeps in pause(), so only the signal can end it and the status must name SIGKILL.
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    USystem::SignalProcess(child, 0, kSignalKill);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    std::string recorder = tmp.Recorder("shutdown");
    UOutsidePrograms::SetPath(EOutsideProgram::Shutdown, recorder.c_str());
    EXPECT_EQ(ErrorCodeOf([] { USystem::ShutdownComputer(0x4 | kShutdownHalt); }), 0x10005u);
    EXPECT_EQ(ErrorCodeOf([] { USystem::ShutdownComputer(0x8); }), 0x10005u);
    USystem::ShutdownComputer(0);
    USystem::ShutdownComputer(kShutdownRestart);
    // The first child must finish before the next starts, or the two log lines could come in
    // either order.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    USystem::ShutdownComputer(kShutdownHalt);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    // Two lines for three accepted calls: flags of 0 start nothing, and the refused flags left no
    // line either.
    EXPECT_EQ(tmp.Read("shutdown.log"), "-r|now|\n-h|now|\n");
}

TEST_F(Processes, ProcessList) {
    std::string ps = tmp.Recorder("ps",
        "printf 'USER         PID %%CPU %%MEM    VSZ   RSS TTY      STAT START   TIME COMMAND\\n"
        "root           1  0.0  0.1 167000 11000 ?        Ss   Dec18   0:07 /sbin/init splash\\n"
        "alice       4242 12.5  3.0 900000 240000 pts/0   Sl+  03:50 1:02:03 /usr/bin/editor a file.txt\\n'");
    UOutsidePrograms::SetPath(EOutsideProgram::ProcessList, ps.c_str());
    u32 size = 0;
    void* block = USystem::GetProcessList(&size);
    ASSERT_NE(block, nullptr);
    EXPECT_GT(size, 8u);
    // The block opens with 8 bytes, the second u32 being the entry count; the SProcessInfo array
    // follows. The ps header line is not counted.
    ASSERT_EQ(static_cast<u32*>(block)[1], 2u);
    auto* p = reinterpret_cast<SProcessInfo*>(static_cast<u8*>(block) + 8);
    EXPECT_EQ(p[0].pid, 1);
    EXPECT_EQ(p[1].pid, 4242);
    // The fraction is dropped: 12.5 gives 12.
    EXPECT_EQ(p[1].cpuPercent, 12);
    EXPECT_EQ(p[1].memPercent, 3);
    // 1:02:03 is 3600 + 120 + 3 = 3723 seconds.
    EXPECT_EQ(p[1].cpuSeconds, 3723u);
    EXPECT_EQ(p[0].cpuSeconds, 7u);
    // Start times are local: a day of an earlier date, or a time of today.
    SDateTime d0, d1;
    UTime::TimeToDate(p[0].startTime, kTimeLocal, &d0);
    UTime::TimeToDate(p[1].startTime, kTimeLocal, &d1);
    // Month and day are packed into one number: Dec18 gives 12 * 100 + 18 = 1218, and 03:50 below
    // gives 350 in the same way.
    EXPECT_EQ(d0.month * 100 + d0.day, 1218) << p[0].startTime;
    EXPECT_EQ(d1.hour * 100 + d1.minute, 350) << p[1].startTime;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p[1].user->text), p[1].user->len), "alice");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p[1].command->text), p[1].command->len),
              "/usr/bin/editor a file.txt");
    EXPECT_EQ(tmp.Read("ps.log"), "auxwww|\n");
    UMemory::Free(&block);
    UOutsidePrograms::SetPath(EOutsideProgram::ProcessList, tmp.Recorder("quiet").c_str());
    std::string quiet = tmp / "quiet";
    UOutsidePrograms::SetPath(EOutsideProgram::ProcessList, quiet.c_str());
    EXPECT_EQ(USystem::GetProcessList(&size), nullptr);
    EXPECT_EQ(size, 0u);
    // The real process list holds this test.
    UOutsidePrograms::SetPath(EOutsideProgram::ProcessList, nullptr);
    // Without a runnable ps on the machine the test ends here without failing.
    if (access(UOutsidePrograms::GetPath(EOutsideProgram::ProcessList), X_OK) != 0) return;
    block = USystem::GetProcessList(&size);
    ASSERT_NE(block, nullptr);
    p = reinterpret_cast<SProcessInfo*>(static_cast<u8*>(block) + 8);
    bool found = false;
    for (u32 i = 0; i < static_cast<u32*>(block)[1]; ++i) found = found || p[i].pid == getpid();
    EXPECT_TRUE(found);
    UMemory::Free(&block);
}

TEST_F(Processes, MemoryInfo) {
    u64 used = 0, total = 0, third = 9, fourth = 9;
    USystem::GetMemoryInfo(&used, &total, &third, &fourth);
    EXPECT_GT(total, 0u);
    EXPECT_LE(used, total);
    EXPECT_EQ(total % 1024, 0u);
    EXPECT_EQ(third, 0u);
    EXPECT_EQ(fourth, 0u);
    USystem::YieldProcessor();
}

}  // namespace
