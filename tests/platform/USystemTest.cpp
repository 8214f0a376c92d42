/*
 * Exercises the system layer from outside: errno translation, error and debug output, process
 * exit, the program folder and the application hooks. Output tests put a pipe in place of a real
 * descriptor and compare the bytes, while tests in which the process ends run in a death-test
 * child, so that exit code and output can be matched. Program name, platform hooks, handlers and
 * quit flag are global, so the fixture gives its tests a known name and null display hooks, and
 * the quit tests reset their state themselves.
 */
#include "platform/USystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/UAppHooks.h"

namespace {

// Captures what a call writes to standard error.
template <class F>
std::string CaptureStderr(F f) {
    // The pipe is read after f has returned, so f must return normally and write less than the
    // pipe holds; with more, its write would block with nobody reading.
    int pipes[2];
    EXPECT_EQ(pipe(pipes), 0);
    int saved = dup(2);
    dup2(pipes[1], 2);
    // Descriptor 2 is now the one write end left in this process. Putting the saved descriptor
    // back closes it, and that gives the read loop its end of file.
    close(pipes[1]);
    f();
    dup2(saved, 2);
    close(saved);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipes[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(pipes[0]);
    return out;
}

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gProgramFileName;
        const char name[] = "client";
        // The string is counted, not zero-terminated: len is 6 and the copy leaves out the
        // terminator of name.
        gProgramFileName.len = 6;
        std::memcpy(gProgramFileName.text, name, 6);
        gPlatformHooks.ShowError = nullptr;
        gPlatformHooks.ShowDebugMessage = nullptr;
    }
    void TearDown() override {
        gProgramFileName = saved_;
        gPlatformHooks.ShowError = nullptr;
        gPlatformHooks.ShowDebugMessage = nullptr;
    }
    // For process 4321 this gives "client 4321: ", the start that each written line must have.
    std::string Prefix() const { return "client " + std::to_string(getpid()) + ": "; }
    SPString saved_;
};

TEST(SystemErrno, TableMapsTheListedValuesAndNothingElse) {
    // Several errors may share one code, as EPERM and EACCES do. 0, 5, -1 and EFBIG expect
    // 0x1001b, so any int, even a negative one, must yield a code.
    const std::pair<int, u32> rows[] = {
        {EPERM, 0x10014},       {EACCES, 0x10014},      {ENOENT, 0x30066},    {ESRCH, 0x10012},
        {E2BIG, 0x1000e},       {ENOMEM, 0x20065},      {EFAULT, 0x20066},    {EBUSY, 0x10016},
        {EEXIST, 0x30073},      {ENOTDIR, 0x3006b},     {EISDIR, 0x3006a},    {EINVAL, 0x10002},
        {EROFS, 0x3006e},       {ENAMETOOLONG, 0x30076}, {98, 0x40069},       {99, 0x40069},
        {100, 0x4006f},         {101, 0x4006f},         {113, 0x4006f},       {102, 0x4006d},
        {103, 0x4006d},         {112, 0x4006d},         {104, 0x4006a},       {110, 0x4006c},
        {111, 0x4006b},         {0, 0x1001b},           {5, 0x1001b},         {-1, 0x1001b},
        {ENOSPC, 0x30070},      {EDQUOT, 0x30070},      {EXDEV, 0x30078},     {EFBIG, 0x1001b},
    };
    for (auto [error, code] : rows) EXPECT_EQ(USystem::ErrnoToErrorCode(error), code) << error;
}

TEST(SystemErrno, ThrowersCarryCodeErrnoTagAndLine) {
    // The throwers get just a tag and a line, so they must read errno themselves. ECONNREFUSED is
    // 111 on Linux, the row with 0x4006b above.
    errno = ECONNREFUSED;
    try {
        USystem::ThrowLastErrno(ModuleTag("N"), 12);
    } catch (const SError& e) {
        EXPECT_EQ(e.code, 0x4006bu);
        EXPECT_EQ(e.osError, ECONNREFUSED);
        EXPECT_EQ(e.tag, ModuleTag("N"));
        EXPECT_EQ(e.line, 12u);
    }
}

TEST(System, CopyBoundedClipsAndSkipsSelfCopy) {
    u8 dst[4] = {};
    const u8 src[] = {1, 2, 3, 4, 5, 6};
    // Six bytes are offered to a capacity of four: the result is the number copied, and dst[3]
    // holds the fourth source byte.
    EXPECT_EQ(USystem::CopyBounded(src, 6, dst, 4), 4u);
    EXPECT_EQ(dst[3], 4);
    // Source and destination are the same memory, yet the count is still returned as for a real
    // copy.
    EXPECT_EQ(USystem::CopyBounded(dst, 2, dst, 4), 2u);
}

TEST_F(SystemTest, ReportErrorWritesOneLineAndSkipsSilentErrors) {
    SError e;
    // The message shows the code as its upper and lower 16 bits: 0x1000c is 1 and 12, hence "ID
    // 1/12".
    e.code = 0x1000c;
    SPString prefix = {};
    prefix.len = 4;
    std::memcpy(prefix.text, "Oh: ", 4);
    EXPECT_EQ(CaptureStderr([&] { USystem::ReportError(&e, &prefix); }),
              Prefix() + "Oh: Specified item does not exist. (ID 1/12)\n");
    e.flags = kErrorSilent;
    EXPECT_EQ(CaptureStderr([&] { USystem::ReportError(&e, nullptr); }), "");
    EXPECT_EQ(CaptureStderr([&] { USystem::ReportError(nullptr, nullptr); }), "");
}

TEST_F(SystemTest, ReportErrorHandsTheErrorToTheShowHook) {
    // The hook is a plain function pointer, so the lambda can't capture; the counter must be
    // static to be reached from it.
    static int shown = 0;
    gPlatformHooks.ShowError = +[](const SError*, const SPString*) { ++shown; };
    SError e;
    e.code = 0x10001;
    e.flags = kErrorFatal;  // with a display hook, a fatal error does not end the process
    // The captured text is dropped on purpose. What counts is that the call returns at all and
    // that the hook ran once.
    CaptureStderr([&] { USystem::ReportError(&e, nullptr); });
    EXPECT_EQ(shown, 1);
}

TEST_F(SystemTest, FatalErrorWithoutHookEndsTheProcessWithFailure) {
    SError e;
    e.code = 0x10001;
    e.flags = kErrorFatal;
    // The call runs in a child process, so its exit leaves the test runner alive. The pattern is a
    // regular expression matched against the child's standard error, hence the escaped brackets.
    EXPECT_EXIT(USystem::ReportError(&e, nullptr), ::testing::ExitedWithCode(1),
                "An unknown error has occurred. \\(ID 1/1\\)");
}

TEST_F(SystemTest, DebugMessageLineIsCutTo255BytesButTheHookGetsItAll) {
    static u32 hookLength = 0;
    gPlatformHooks.ShowDebugMessage = +[](const u8*, u32 length) { hookLength = length; };
    // The 255 bytes include prefix and newline: with the 13 bytes of "client 4321: " there is room
    // for 241 of the 300 letters.
    std::string text(300, 'q');
    std::string line = CaptureStderr(
        [&] { USystem::WriteDebugMessage(reinterpret_cast<const u8*>(text.data()), u32(text.size())); });
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.substr(0, Prefix().size()), Prefix());
    EXPECT_EQ(hookLength, 300u);
    // A length of zero writes nothing, not even a prefix with an empty line.
    EXPECT_EQ(CaptureStderr([] { USystem::WriteDebugMessage(reinterpret_cast<const u8*>("x"), 0); }), "");
}

TEST(SystemProgramFolder, ComesFromTheRunningProgramNotTheCurrentFolder) {
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // With the current folder at "/" and a made-up relative name as argument, a result built from
    // either would differ from the path read below.
    ASSERT_EQ(chdir("/"), 0);
    USystem::EnterProgramDirectory("some/relative/name");

    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink adds no terminating zero, so the string is built from the returned length.
    std::string path(exe, size_t(n));
    std::string folder = path.substr(0, path.rfind('/'));
    std::string name = path.substr(path.rfind('/') + 1);

    char now[PATH_MAX];
    ASSERT_TRUE(getcwd(now, sizeof now));
    EXPECT_EQ(std::string(now), folder);
    EXPECT_EQ(std::string(gProgramFolder.path, gProgramFolder.length), folder);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gProgramFileName.text), gProgramFileName.len), name);
    // The current folder belongs to the whole process, so later tests need the old one back.
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(AppHooks, NameIsCutTo31BytesAndShortNameDefaultsToName) {
    SPString name = {};
    name.len = 40;
    std::memset(name.text, 'n', 40);
    // The null second argument is the short name; it takes over the long name after its cut from
    // 40 bytes to 31.
    USystem::SetApplicationName(&name, nullptr);
    EXPECT_EQ(gAppName.len, 31);
    EXPECT_EQ(gAppShortName.len, 31);
    u8 buf[8];
    // The getter cuts once more, to the caller's buffer: 8 of the 31 bytes.
    EXPECT_EQ(UAppHooks::GetAppName(buf, sizeof buf), 8u);
}

TEST(AppHooks, RequestQuitWithoutHandlerSetsTheFlag) {
    UAppHooks::ResetQuitState();
    UAppHooks::SetQuitHandler(nullptr, nullptr);
    UAppHooks::RequestQuit();
    EXPECT_TRUE(UAppHooks::GetQuitFlag());
    EXPECT_TRUE(UAppHooks::IsQuitRequested());
    UAppHooks::ResetQuitState();
}

TEST(AppHooks, ThrowingQuitHandlerIsReportedAndLeavesTheFlagAlone) {
    UAppHooks::ResetQuitState();
    static int reported = 0;
    // The comparison adds 1 for the expected code and 0 for another, so an unrelated report would
    // not be counted.
    UError::SetReportHook(+[](void*, SError* e) { reported += e->code == 0x10007; }, nullptr);
    UAppHooks::SetQuitHandler(+[](void*, u32, u32) -> u32 { UError::Throw(0x10007); }, nullptr);
    UAppHooks::RequestQuit();
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(UAppHooks::GetQuitFlag());
    // An int is not an SError, so this covers the other catch path: RequestQuit must let nothing
    // out.
    UAppHooks::SetQuitHandler(+[](void*, u32, u32) -> u32 { throw 1; }, nullptr);
    EXPECT_NO_THROW(UAppHooks::RequestQuit());
    UAppHooks::SetQuitHandler(nullptr, nullptr);
    UError::SetReportHook(nullptr, nullptr);
    UAppHooks::ResetQuitState();
}

TEST(AppHooks, ForwardCommandNeedsMessageAndHandler) {
    static int calls = 0;
    static u32 seenCommand = 0;
    SViewMessage message = {};
    message.command = 77;
    message.code = 11;
    UAppHooks::ForwardCommand(&message);  // no handler: nothing
    UAppHooks::SetCommandHandler(+[](void*, const SViewMessage* m) -> u32 {
        seenCommand = m->command;
        return ++calls;
    }, nullptr);
    UAppHooks::ForwardCommand(nullptr);
    UAppHooks::ForwardCommand(&message);
    UAppHooks::SetCommandHandler(nullptr, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenCommand, 77u);
}

TEST(AppHooks, ViewMessageHasElevenWordsWithPointerWideFirstTwo) {
    // These checks run at compile time. With 8-byte pointers itemValue lies at 16 + 32 = 48 and
    // ends at 52, and 4 bytes of padding make the size 56; with 4-byte pointers the size is 8 + 36
    // = 44, eleven words.
    static_assert(sizeof(SViewMessage::context) == sizeof(void*) && sizeof(SViewMessage::sender) == sizeof(void*));
    static_assert(offsetof(SViewMessage, senderId) == 2 * sizeof(void*));
    static_assert(offsetof(SViewMessage, itemValue) == 2 * sizeof(void*) + 8 * 4);
    static_assert(sizeof(SViewMessage) == 2 * sizeof(void*) + 9 * 4 + (sizeof(void*) == 8 ? 4 : 0));
}

}  // namespace

namespace {

char* gArgs[] = {const_cast<char*>("/bin/zqw-test"), nullptr};

TEST(SystemMain, NormalReturnRunsTheAtExitHookAndExitsZero) {
    EXPECT_EXIT(
        {
            gPlatformHooks.AtExit = [] { write(2, "at-exit\n", 8); };
            USystem::RunMain(1, gArgs, [] {});
        },
        ::testing::ExitedWithCode(0), "^at-exit\n$");
}

// The expected line starts with test_platform although gArgs names another program, so the pattern
// depends on the file name of the test binary. It is anchored at both ends and has no at-exit
// text, so the hook must stay silent here.
TEST(SystemMain, UncaughtErrorIsWrittenAsADebugLineAndExitsOne) {
    EXPECT_EXIT(
        {
            gPlatformHooks.AtExit = [] { write(2, "at-exit\n", 8); };
            USystem::RunMain(1, gArgs, [] { UError::ThrowAt(0x10011, ModuleTag("R"), 9); });
        },
        ::testing::ExitedWithCode(1), "^test_platform [0-9]+: A resource is missing. \\(ID 1/17 @ R9\\)\n$");
}

TEST(SystemMain, ForeignExceptionRunsTheAtExitHookAndExitsOne) {
    EXPECT_EXIT(
        {
            gPlatformHooks.AtExit = [] { write(2, "at-exit\n", 8); };
            USystem::RunMain(1, gArgs, [] { throw 3; });
        },
        ::testing::ExitedWithCode(1), "^at-exit\n$");
}

}  // namespace

namespace {

std::string CaptureStdout(void (*f)()) {
    int pipes[2];
    EXPECT_EQ(pipe(pipes), 0);
    int saved = dup(1);
    dup2(pipes[1], 1);
    close(pipes[1]);
    // f must hand its bytes to descriptor 1 before it returns; text left in a stream buffer would
    // go to the restored descriptor instead.
    f();
    dup2(saved, 1);
    close(saved);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipes[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(pipes[0]);
    return out;
}

TEST(SystemConsole, LogLineCutsTagAndTextOnCharacters) {
    std::string line = CaptureStdout([] {
        // 63 ASCII bytes and a two-byte character that the 64-byte cut would split.
        std::string tag = std::string(63, 't') + "\xC3\xA9";
        // A cut at 512 bytes would keep the first byte of this three-byte character, so it has to
        // be dropped whole, leaving 511.
        std::string text = std::string(511, 'x') + "\xE2\x82\xAC";
        USystem::WriteLogLine(reinterpret_cast<const u8*>(tag.data()), u32(tag.size()),
                              reinterpret_cast<const u8*>(text.data()), u32(text.size()));
    });
    size_t open = line.find(" [");
    ASSERT_NE(open, std::string::npos);
    EXPECT_GT(open, 0u);  // the date and time come first
    EXPECT_EQ(line.substr(open), " [" + std::string(63, 't') + "] " + std::string(511, 'x') + "\n");
}

}  // namespace
