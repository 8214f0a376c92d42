#include "platform/UOutsidePrograms.h"

namespace {
constexpr const char* kDefaults[] = {
    "/usr/bin/kfmclient",
    "/bin/mount",
    "/bin/rm",
    "/sbin/shutdown",
    "/bin/ps",
    "/usr/bin/getent",
};
static_assert(sizeof kDefaults / sizeof kDefaults[0] == u32(EOutsideProgram::Count));

const char* gPaths[u32(EOutsideProgram::Count)] = {};
}  // namespace

namespace UOutsidePrograms {

const char* GetPath(EOutsideProgram program) {
    u32 i = u32(program);
    if (i >= u32(EOutsideProgram::Count)) return "";
    return gPaths[i] ? gPaths[i] : kDefaults[i];
}

void SetPath(EOutsideProgram program, const char* path) {
    u32 i = u32(program);
    if (i < u32(EOutsideProgram::Count)) gPaths[i] = path;
}

}  // namespace UOutsidePrograms
