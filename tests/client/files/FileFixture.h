#pragma once
// The folder tree the test server's file area serves in the files tests (a temporary folder), and
// the settings that give its items what a folder cannot: a label, an unknown size, an unknown
// folder count and a type number.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/TempFolder.h"

namespace FileFixture {

// The root's names in the order the server sends them (byte order).
inline const std::vector<std::string> kRootNames = {
    "01~ ", "02~Title\t", "03~Readme", "Alpha", "Broken", "Docs", "Empty", "Link to Docs", "Many",
    "Shortcut.lnk", "big.bin", "notes.txt", "picture.png",
};

constexpr time_t kFixtureTime = 1735689600;

struct Tree {
    TempFolder folder;
    Tree() {
        const std::string& r = folder.Path();
        folder.Write("01~ ", "");
        folder.Write("02~Title\t", "title");
        folder.Write("03~Readme", "Read me first.\n");
        for (const char* d : {"Alpha", "Alpha/Beta", "Alpha/Beta/Gamma", "Docs", "Empty", "Many"})
            mkdir((r + "/" + d).c_str(), 0755);
        folder.Write("Alpha/Beta/Gamma/deep.txt", "deep");
        folder.Write("Alpha/a.txt", "a");
        for (const char* f : {"Docs/one.txt", "Docs/two.txt", "Docs/three.txt"}) folder.Write(f, f);
        folder.Write("Many/x", "x");
        folder.Write("big.bin", std::string(100, 'b'));
        folder.Write("notes.txt", std::string(2500, 'n'));
        folder.Write("picture.png", std::string(1536, 'p'));
        symlink("notes.txt", (r + "/Shortcut.lnk").c_str());
        symlink("Docs", (r + "/Link to Docs").c_str());
        symlink("nowhere", (r + "/Broken").c_str());
        // One time for every item of the root (1 January 2025), so that the newest is what a test makes.
        const timeval times[2] = {{kFixtureTime, 0}, {kFixtureTime, 0}};
        for (const std::string& name : kRootNames) lutimes((r + "/" + name).c_str(), times);
    }
    // The test server's arguments that serve it.
    std::vector<std::string> ServerArgs() const {
        return {"--set", "files.root=" + folder.Path(), "--set", "files.labels=notes.txt:3", "--set",
                "files.unknownsize=big.bin", "--set", "files.unknowncount=Many", "--set", "files.types=picture.png:35"};
    }
};

}  // namespace FileFixture
