#pragma once
// The one table of outside programs the platform starts. Tests point entries at their own scripts,
// so no test ever reaches a real opener, mount, deletion, shutdown or process listing: in the
// test program with SetPath, in the whole program through the environment (an absolute path in
// ZQW_OUTSIDE_OPENER, _MOUNT, _REMOVE, _SHUTDOWN, _PROCESSLIST or _RESOLVER). SetPath wins.
#include "core/Types.h"

enum class EOutsideProgram : u32 {
    Opener,       // opens URLs and documents: path "openURL" target
    Mount,        // lists volumes
    Remove,       // empties the trash: path "-R" target
    Shutdown,
    ProcessList,  // path "auxwww"
    Resolver,     // looks up a host name: path "ahostsv4" name; prints "a.b.c.d ..." lines
    Count
};

namespace UOutsidePrograms {
const char* GetPath(EOutsideProgram program);
void SetPath(EOutsideProgram program, const char* path);   // null restores the environment's or the default
}  // namespace UOutsidePrograms
