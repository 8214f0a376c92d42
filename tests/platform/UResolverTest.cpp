// Host-name look-ups in resolver children: the real getent for names the machine knows, and
// recorder scripts standing in for it where a test needs silence, a failure or a slow answer.
#include "platform/net/UResolver.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "TempFolder.h"
#include "core/UMemory.h"
#include "platform/UOutsidePrograms.h"
#include "platform/UTimer.h"
#include "support/LoopRunner.h"
#include "support/ProcessCheck.h"

namespace {

// The pointer lasts only as long as the string: for a temporary, as in B("x"), until the end of
// the calling expression.
const u8* B(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }
u32 L(const std::string& s) { return u32(s.size()); }

struct Answer {
    int calls = 0;
    bool found = false;
    u8 address[4] = {};
};

// Stands for the owner of a look-up. A null address means that the look-up failed, and counting
// the calls lets a test prove that exactly one came, or none.
void Record(void* context, const u8* address) {
    auto* a = static_cast<Answer*>(context);
    ++a->calls;
    a->found = address != nullptr;
    if (address) std::memcpy(a->address, address, 4);
}

std::string Dotted(const u8 a[4]) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

// Microseconds, moved by hand, so the time limit can be tested without waiting for it.
u64 gFakeNow = 0;
u64 FakeClock() { return gFakeNow; }

class Resolver : public testing::Test {
protected:
    TempFolder tmp;
    std::string script;
    void TearDown() override {
        // A test that left through a failed ASSERT may still have a look-up running whose context
        // is an Answer on its finished stack, so all are cancelled before anything else.
        UResolver::CancelAll();
        UOutsidePrograms::SetPath(EOutsideProgram::Resolver, nullptr);
        UTimer::SetClockSource(nullptr);
    }
    // The resolver entry pointed at a script with this body.
    void Use(const std::string& body) {
        // The path is kept in the member because tests derive the log's name from it.
        script = tmp.Recorder("resolver", body);
        UOutsidePrograms::SetPath(EOutsideProgram::Resolver, script.c_str());
    }
    SResolve* Start(const std::string& name, Answer* answer) {
        return UResolver::Start(B(name), L(name), &Record, answer);
    }
};

}  // namespace

TEST(ResolverOutput, FirstDottedQuadOfALine) {
    const struct {
        const char* text;
        const char* address;   // null: none found
    } rows[] = {
        {"127.0.0.1       STREAM localhost\n127.0.0.1       DGRAM  \n", "127.0.0.1"},
        {"10.1.2.3", "10.1.2.3"},
        {"10.1.2.3\r\n", "10.1.2.3"},
        {"10.1.2.3\tRAW\n", "10.1.2.3"},
        {"garbage line\n192.168.7.9 STREAM x\n", "192.168.7.9"},
        {"255.255.255.255 x", "255.255.255.255"},
        {"256.1.1.1 x\n", nullptr},
        {"1.2.3 x\n", nullptr},
        {"1.2.3.4.5 x\n", nullptr},
        {"1.2.3.4x\n", nullptr},
        {"0001.2.3.4\n", nullptr},
        {" 1.2.3.4\n", nullptr},
        {"::1 STREAM localhost\n", nullptr},
        {"", nullptr},
        {"\n\n\n", nullptr},
    };
    // A usable line starts with the address in its first column: four parts of at most 255,
    // followed by white space or the end of the text. Lines that do not fit are passed over, so
    // the garbage row still yields 192.168.7.9.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        u8 a[4] = {9, 9, 9, 9};
        const std::string text = r.text;
        EXPECT_EQ(UResolver::ParseOutput(B(text), L(text), a), r.address != nullptr);
        if (r.address) {
            EXPECT_EQ(Dotted(a), r.address);
        }
    }
    u8 a[4];
    EXPECT_FALSE(UResolver::ParseOutput(nullptr, 4, a));
}

TEST(ResolverOutput, HostNamesThatCanReachTheResolver) {
    // Names are std::string and not char pointers, so that the last row can carry a zero byte in
    // the middle. A leading dash is refused because getent would read it as an option. The length
    // limit lies between 253 and 254.
    const struct {
        std::string name;
        bool ok;
    } rows[] = {
        {"localhost", true},          {"files.example.org", true}, {"a-b_c.d9", true},
        {"-n", false},                {".hidden", false},          {"", false},
        {"two words", false},         {"semi;colon", false},       {"t\xc3\xa9st.example", false},
        {std::string(253, 'a'), true}, {std::string(254, 'a'), false}, {std::string("nul\0x", 5), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(UResolver::IsHostName(B(r.name), L(r.name)), r.ok);
    }
}

TEST_F(Resolver, TheRealResolverFindsLocalhost) {
    Answer answer;
    SResolve* r = Start("localhost", &answer);
    EXPECT_NE(UResolver::GetChildId(r), 0);
    EXPECT_EQ(answer.calls, 0) << "never inside Start";
    ASSERT_TRUE(loop::RunPassesUntil([&] { return answer.calls > 0; }));
    EXPECT_TRUE(answer.found);
    EXPECT_EQ(Dotted(answer.address), "127.0.0.1");
    // A look-up that has answered leaves the count by itself; nobody cancels it here.
    EXPECT_EQ(UResolver::GetCount(), 0u);
}

// The script is called as "path ahostsv4 NAME"; what it prints decides.
TEST_F(Resolver, AnswersOfTheChild) {
    const struct {
        const char* what;
        std::string body;
        bool found;
        const char* address;
    } rows[] = {
        {"an address", "echo '10.9.8.7      STREAM files.example'", true, "10.9.8.7"},
        {"nothing", "", false, nullptr},
        {"a failure", "echo 'not found' >&2; exit 2", false, nullptr},
        {"an IPv6 answer only", "echo '::1 STREAM files.example'", false, nullptr},
        // Past the output limit nothing more is read; an address behind it is not taken.
        {"a flood", "head -c 100000 /dev/zero | tr '\\\\0' 'x'; echo; echo 10.0.0.1", false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Use(row.body);
        // The recorder appends to its log, so without this the second row would find two lines
        // instead of one.
        std::remove((script + ".log").c_str());
        Answer answer;
        SResolve* r = Start("files.example", &answer);
        // Taken before the loop runs, because the look-up is over once it has answered.
        const i32 pid = UResolver::GetChildId(r);
        ASSERT_TRUE(loop::RunPassesUntil([&] { return answer.calls > 0; }));
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.found, row.found);
        if (row.address) {
            EXPECT_EQ(Dotted(answer.address), row.address);
        }
        EXPECT_TRUE(proc::GroupGone(pid));
        EXPECT_EQ(tmp.Read("resolver.log"), "ahostsv4|files.example|\n");
    }
}

// Meanwhile the loop goes on; a cancelled look-up ends its child and everything the child
// started, and never calls back.
TEST_F(Resolver, ASlowChildLeavesTheLoopRunningAndCancelEndsIt) {
    // The sleep is a grandchild, and wait keeps the shell alive beside it. Ending only the shell
    // would leave the sleep running, which the check of the whole group would show.
    Use("sleep 30 & wait; echo 10.0.0.1");
    Answer answer;
    SResolve* r = Start("slow.example", &answer);
    const i32 pid = UResolver::GetChildId(r);
    ASSERT_GT(pid, 0);
    int passes = 0;
    loop::RunFor(500, [&] { ++passes; });
    // 100 passes in 500 ms means less than 5 ms each on average; a loop blocked on the child would
    // manage far fewer.
    EXPECT_GT(passes, 100) << "the loop kept passing while the child waited";
    EXPECT_EQ(answer.calls, 0);
    EXPECT_FALSE(proc::GroupGone(pid));
    UResolver::Cancel(&r);
    EXPECT_EQ(r, nullptr);
    EXPECT_TRUE(proc::GroupGone(pid));
    // -1 means there is no such child any more; 0 would mean still running, and the pid itself a
    // zombie that Cancel had left behind.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "reaped";
    loop::RunFor(100);
    EXPECT_EQ(answer.calls, 0);
    UResolver::Cancel(&r);   // null: nothing
}

TEST_F(Resolver, NoAnswerWithinThirtySecondsFails) {
    gFakeNow = 4000000000ULL * 1000000ULL;
    UTimer::SetClockSource(&FakeClock);
    Use("sleep 60");
    Answer answer;
    SResolve* r = Start("silent.example", &answer);
    const i32 pid = UResolver::GetChildId(r);
    // Stops 1 ms short of the limit, where no answer may come yet. The 2000 microseconds added
    // further down lead to 1 ms past it.
    gFakeNow += u64(kResolveLimitMs - 1) * 1000;
    loop::RunFor(200);
    EXPECT_EQ(answer.calls, 0);
    gFakeNow += 2000;
    ASSERT_TRUE(loop::RunPassesUntil([&] { return answer.calls > 0; }));
    EXPECT_FALSE(answer.found);
    EXPECT_TRUE(proc::GroupGone(pid));
}

TEST_F(Resolver, AResolverThatCannotStartFailsOnALaterPass) {
    UOutsidePrograms::SetPath(EOutsideProgram::Resolver, "/nonexistent/resolver");
    Answer answer;
    // Start does not raise an error for a program that cannot run; the failure arrives through the
    // callback, like that of any other look-up.
    Start("files.example", &answer);
    EXPECT_EQ(answer.calls, 0);
    ASSERT_TRUE(loop::RunPassesUntil([&] { return answer.calls > 0; }));
    EXPECT_FALSE(answer.found);
}

TEST_F(Resolver, TextsThatCannotBeNamesStartNothing) {
    Use("echo 10.0.0.1");
    // Counted after the script is set up, so an equal count at the end means that the refused
    // calls kept no memory.
    u32 blocks = 0, after = 0;
    UMemory::GetBlockCount(&blocks);
    Answer answer;
    for (const char* name : {"-x", "a b", "", "$(reboot)"})
        EXPECT_EQ(ErrorCodeOf([&] { Start(name, &answer); }), 0x40067u) << name;
    EXPECT_EQ(ErrorCodeOf([&] { UResolver::Start(B("x"), 1, nullptr, nullptr); }), ErrCode::InvalidValue);
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(after, blocks);
    EXPECT_EQ(UResolver::GetCount(), 0u);
    loop::RunFor(50);
    EXPECT_EQ(answer.calls, 0);
    // An empty log shows that the script was never run, not merely that its answer was dropped.
    EXPECT_FALSE(TempFolder::ReadPath(script + ".log").size());
}
