// The table of outside programs: defaults, the environment's overrides for whole-program tests,
// and the test program's own, which win.
#include "platform/UOutsidePrograms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(OutsidePrograms, DefaultsEnvironmentAndSetPath) {
    const struct {
        EOutsideProgram entry;
        const char* variable;
        const char* fallback;
    } rows[] = {
        {EOutsideProgram::Opener, "ZQW_OUTSIDE_OPENER", "/usr/bin/kfmclient"},
        {EOutsideProgram::Mount, "ZQW_OUTSIDE_MOUNT", "/bin/mount"},
        {EOutsideProgram::Remove, "ZQW_OUTSIDE_REMOVE", "/bin/rm"},
        {EOutsideProgram::Shutdown, "ZQW_OUTSIDE_SHUTDOWN", "/sbin/shutdown"},
        {EOutsideProgram::ProcessList, "ZQW_OUTSIDE_PROCESSLIST", "/bin/ps"},
        {EOutsideProgram::Resolver, "ZQW_OUTSIDE_RESOLVER", "/usr/bin/getent"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.variable);
        unsetenv(r.variable);
        EXPECT_STREQ(UOutsidePrograms::GetPath(r.entry), r.fallback);
        // Only an absolute path counts: a relative one would depend on the working folder.
        setenv(r.variable, "relative/script", 1);
        EXPECT_STREQ(UOutsidePrograms::GetPath(r.entry), r.fallback);
        setenv(r.variable, "/tmp/recorder", 1);
        EXPECT_STREQ(UOutsidePrograms::GetPath(r.entry), "/tmp/recorder");
        UOutsidePrograms::SetPath(r.entry, "/tmp/own");
        EXPECT_STREQ(UOutsidePrograms::GetPath(r.entry), "/tmp/own");
        UOutsidePrograms::SetPath(r.entry, nullptr);
        EXPECT_STREQ(UOutsidePrograms::GetPath(r.entry), "/tmp/recorder");
        unsetenv(r.variable);
    }
    EXPECT_STREQ(UOutsidePrograms::GetPath(EOutsideProgram::Count), "");
}
