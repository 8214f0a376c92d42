#pragma once
// A unique temporary folder for one test, removed with everything in it afterwards, and small
// helpers for files and recorder scripts inside it.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Types.h"
#include "core/UError.h"
#include "ErrorCode.h"

// The older name of ErrorCodeOf (ErrorCode.h), kept for the tests that use it.
template <class F>
u32 ErrorCode(F&& f) {
    return ErrorCodeOf(f);
}

class TempFolder {
public:
    TempFolder() {
        char tmpl[] = "/tmp/zqw-test-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (made) path_ = made;
    }
    ~TempFolder() {
        if (path_.size() > 14 && path_.compare(0, 14, "/tmp/zqw-test-") == 0)
            nftw(path_.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void Write(const std::string& name, const std::string& contents) const {
        std::ofstream out(*this / name, std::ios::binary);
        out << contents;
    }
    std::string Read(const std::string& name) const { return ReadPath(*this / name); }
    static std::string ReadPath(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Mkdir(const std::string& name) const { mkdir((*this / name).c_str(), 0755); }

    // A script that appends its arguments, one line per call, to <name>.log, then runs body.
    std::string Recorder(const std::string& name, const std::string& body = "") const {
        std::string script = *this / name;
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << script << ".log'\necho >> '" << script << ".log'\n"
            << body << "\n";
        out.close();
        chmod(script.c_str(), 0755);
        return script;
    }

private:
    static int RemoveOne(const char* p, const struct stat*, int, struct FTW*) {
        remove(p);
        return 0;
    }
    std::string path_;
};

inline SPString PStr(const std::string& s) {
    SPString p{};
    p.len = u8(s.size() > 255 ? 255 : s.size());
    std::memcpy(p.text, s.data(), p.len);
    return p;
}

