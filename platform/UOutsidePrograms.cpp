/*
 * Turns a program number into a path by trying a pointer set at run time, then an environment
 * variable, then a built-in default. The tables are indexed by the enum's value, so their order
 * must follow it.
 */
#include "platform/UOutsidePrograms.h"

#include <cstdlib>

namespace {
constexpr const char* kDefaults[] = {
    "/usr/bin/kfmclient",
    "/bin/mount",
    "/bin/rm",
    "/sbin/shutdown",
    "/bin/ps",
    "/usr/bin/getent",
};
// A new enum entry without a row here stops the build.
static_assert(sizeof kDefaults / sizeof kDefaults[0] == u32(EOutsideProgram::Count));
// The environment's overrides, for tests of the whole program.
constexpr const char* kVariables[] = {
    "ZQW_OUTSIDE_OPENER",   "ZQW_OUTSIDE_MOUNT",       "ZQW_OUTSIDE_REMOVE",
    "ZQW_OUTSIDE_SHUTDOWN", "ZQW_OUTSIDE_PROCESSLIST", "ZQW_OUTSIDE_RESOLVER",
};
static_assert(sizeof kVariables / sizeof kVariables[0] == u32(EOutsideProgram::Count));

const char* gPaths[u32(EOutsideProgram::Count)] = {};
}  // namespace

namespace UOutsidePrograms {

const char* GetPath(EOutsideProgram program) {
    u32 i = u32(program);
    if (i >= u32(EOutsideProgram::Count)) return "";
    if (gPaths[i]) return gPaths[i];
    const char* given = std::getenv(kVariables[i]);
    // An empty or relative value falls through to the default.
    return given && given[0] == '/' ? given : kDefaults[i];
}

void SetPath(EOutsideProgram program, const char* path) {
    u32 i = u32(program);
    // The pointer is kept, not the text, so the string must outlive its use.
    if (i < u32(EOutsideProgram::Count)) gPaths[i] = path;
}

}  // namespace UOutsidePrograms
