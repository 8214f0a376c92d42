#pragma once
// A small tmpfs volume of a test's own, mounted in a mount namespace the test process makes for
// itself (so nothing of it reaches the machine) and unmounted when the object goes; Fill uses up
// its blocks and its files. Mounted() is false where the process may not make one (not root).
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

class ScratchVolume {
public:
    // path: an empty folder of the test's temporary folder.
    explicit ScratchVolume(const std::string& path) : path_(path) {
        static bool ownNamespace = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!ownNamespace) return;
        mkdir(path.c_str(), 0755);
        mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k,nr_inodes=64,mode=0755") == 0;
    }
    ScratchVolume(const ScratchVolume&) = delete;
    ScratchVolume& operator=(const ScratchVolume&) = delete;
    ~ScratchVolume() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return path_; }

    // No file more can be made and no byte more written.
    void Fill() {
        for (int i = 0;; ++i) {
            const std::string name = path_ + "/.fill-" + std::to_string(i);
            const int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0) break;
            static const std::vector<char> block(4096, 'x');
            while (write(fd, block.data(), block.size()) > 0) {
            }
            close(fd);
        }
    }

private:
    std::string path_;
    bool mounted_ = false;
};
