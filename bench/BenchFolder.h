/*
 * Ties the folder's life to an object: the constructor creates it, the destructor deletes it, and
 * a failed mkdtemp leaves the path empty, so nothing is removed.
 */
#pragma once
// A temporary folder for a benchmark, removed with what it holds.
#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

struct SBenchFolder {
    std::string path;
    SBenchFolder() {
        char tmpl[] = "/tmp/zqw-bench-XXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
    }
    // FTW_DEPTH visits contents before their folder, and FTW_PHYS leaves symbolic links
    // unfollowed.
    ~SBenchFolder() {
        if (!path.empty())
            nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
                 FTW_DEPTH | FTW_PHYS);
    }
    SBenchFolder(const SBenchFolder&) = delete;
    SBenchFolder& operator=(const SBenchFolder&) = delete;
    const std::string& Path() const { return path; }
};
