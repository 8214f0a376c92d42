#pragma once
// What a test can see of processes: whether a process group still has a live member.
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace proc {

inline bool GroupHasLiveMember(long pgid) {
    DIR* d = opendir("/proc");
    if (!d) return true;
    bool alive = false;
    while (dirent* e = readdir(d)) {
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 > line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long parent = 0, group = 0;
        rest >> state >> parent >> group;
        if (group == pgid && state != 'Z' && state != 'X') alive = true;
    }
    closedir(d);
    return alive;
}

// True when no live process of the group is left within waitMs (a killed process takes a moment
// to die). Killed grandchildren of a killed child wait as zombies until the system's first
// process reaps them; they count as gone.
inline bool GroupGone(long pgid, int waitMs = 2000) {
    for (int waited = 0;; waited += 10) {
        if (!GroupHasLiveMember(pgid)) return true;
        if (waited >= waitMs) return false;
        usleep(10000);
    }
}

}  // namespace proc
