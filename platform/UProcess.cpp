/*
 * Starts other programs through one spawn helper and answers questions about the running system.
 * RunProgramCaptureOutput drains a child's output through a pipe until the output ends, and
 * GetProcessList parses such output into a single block of records and texts. StartProgram and
 * StartProgramReading return the child's id without waiting for it. The pipe-based calls save
 * errno before closing descriptors, because close may overwrite the value that the raised error
 * has to carry.
 */
#include "platform/UProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/UArray.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UTime.h"
#include "platform/UOutsidePrograms.h"
#include "platform/USystem.h"

extern char** environ;

namespace {
constexpr u32 kTag = ModuleTag("MSC");
constexpr u32 kChunk = 4096;

// Spawns argv[0]; the file actions are applied in the child before it executes the program, so
// a failure never runs parent code in the child.
// A detached child reads nothing of ours and leads a process group of its own.
pid_t Spawn(char* const* argv, const char* folder, int outFd, int closeFd, bool detached = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child's input becomes /dev/null, and group 0 means a new process group numbered after
    // the child itself, so a signal to that group also reaches what the child starts in it.
    if (detached) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    // The child has no use for the parent's reading end of the pipe.
    if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        // The actions run in the order they were added, so outFd is closed after its copy has
        // become standard output. If it is already 1, it must stay open.
        if (outFd != 1) posix_spawn_file_actions_addclose(&actions, outFd);
    }
    // The folder changes in the child, so the parent's current folder stays as it is.
    if (folder && *folder) posix_spawn_file_actions_addchdir_np(&actions, folder);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        // posix_spawn returns its error instead of setting errno. Storing it after the destroy
        // calls lets callers treat -1 like a failed system call.
        errno = rc;
        return -1;
    }
    return pid;
}

// Keeps the whole part: "12.5" gives 12. Larger values stop at 254, because 255 is kept for a
// missing or unreadable field.
u8 ParsePercent(const char* s, u32 n) {
    if (n == 0) return 255;
    u32 v = 0;
    bool any = false;
    for (u32 i = 0; i < n && s[i] != '.'; ++i) {
        if (s[i] < '0' || s[i] > '9') return 255;
        v = v * 10 + u32(s[i] - '0');
        any = true;
        if (v > 254) v = 254;
    }
    return any ? u8(v) : 255;
}

// A duration of "M:SS", "H:MM:SS" or "D-HH:MM:SS".
u32 ParseDuration(const char* s, u32 n) {
    // A colon folds the finished part into total at base 60, and a dash moves it to days.
    // "2-03:04:05" gives days 2 and 3 * 3600 + 4 * 60 + 5 = 11045, so 183845 seconds. Any other
    // character ends the parse: "1:23.45" gives 83.
    u64 days = 0, total = 0, part = 0;
    for (u32 i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') part = part * 10 + u32(c - '0');
        else if (c == '-') days = part, part = 0;
        else if (c == ':') total = total * 60 + part, part = 0;
        else break;
        if (part > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    total = total * 60 + part + days * 86400;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(total);
}

// GetProcessList fills in the positions from the header line and later picks columns by their
// index in its table, so the order of that table matters.
struct SColumn {
    const char* name;
    i32 at;   // byte position of the header word, -1 when absent
};

}  // namespace

namespace USystem {

u8* RunProgramCaptureOutput(char** argv, u32* length) {
    if (!argv || !argv[0] || !length) UError::Throw(ErrCode::InvalidValue);
    *length = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) ThrowLastErrno(kTag, __LINE__);
    pid_t pid = Spawn(argv, nullptr, fds[1], fds[0]);
    if (pid < 0) {
        int e = errno;
        close(fds[0]);
        close(fds[1]);
        ThrowErrno(e, kTag, __LINE__);
    }
    // While the parent held the writing end open, the read below would not see the end of the
    // output.
    close(fds[1]);
    int fl = fcntl(fds[0], F_GETFL);
    // After a poll that timed out, a non-blocking read returns EAGAIN instead of hanging.
    if (fl < 0 || fcntl(fds[0], F_SETFL, fl | O_NONBLOCK) < 0) {
        int e = errno;
        close(fds[0]);
        ThrowErrno(e, kTag, __LINE__);
    }
    SByteArray out;
    // Frees the array on an error or when there was no output; Dismiss passes the data to the
    // caller.
    UMemory::Guard undo([&out] { UArray::Free(&out); });
    {
        UMemory::Guard closer([&fds] { close(fds[0]); });
        for (;;) {
            pollfd p = {fds[0], POLLIN, 0};
            // The result is not looked at, since the read below tells data, nothing yet and the
            // end apart. A timeout just leads to another round.
            poll(&p, 1, 1000);
            // There must be room before the read: asked for zero bytes, read returns 0, which
            // would be taken for the end.
            if (out.capacity - out.length < kChunk) UArray::Reserve(&out, kChunk);
            ssize_t n = read(fds[0], out.data + out.length, out.capacity - out.length);
            if (n > 0) {
                out.length += u32(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            break;
        }
    }
    if (out.length == 0) return nullptr;   // the guard frees the empty array
    undo.Dismiss();
    *length = out.length;
    return out.data;
}

i32 StartProgram(char* const* argv, const char* folder) {
    if (!argv || !argv[0]) UError::Throw(ErrCode::InvalidValue);
    pid_t pid = Spawn(argv, folder, -1, -1);
    if (pid < 0) ThrowLastErrno(kTag, __LINE__);
    return pid;
}

i32 StartProgramReading(char* const* argv, i32* output) {
    if (!argv || !argv[0] || !output) UError::Throw(ErrCode::InvalidValue);
    *output = -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) ThrowLastErrno(kTag, __LINE__);
    pid_t pid = Spawn(argv, nullptr, fds[1], fds[0], true);
    // Taken before the close below, which may change errno.
    int e = errno;
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        ThrowErrno(e, kTag, __LINE__);
    }
    int fl = fcntl(fds[0], F_GETFL);
    if (fl >= 0) fcntl(fds[0], F_SETFL, fl | O_NONBLOCK);
    *output = fds[0];
    return pid;
}

u32 GetSystemDescription(u32* flags, u8* text) {
    utsname u;
    if (uname(&u) != 0) ThrowLastErrno(kTag, __LINE__);
    if (text) {
        SPString* s = reinterpret_cast<SPString*>(text);
        s->len = 0;
        auto add = [s](const char* part) {
            u32 n = u32(strnlen(part, 255));
            // The length is a single byte, so the text is clipped at 255 in total.
            if (n > 255u - s->len) n = 255u - s->len;
            std::memcpy(s->text + s->len, part, n);
            s->len = u8(s->len + n);
        };
        add(u.sysname);
        if (u.release[0]) {
            add(" ");
            add(u.release);
        }
        add(" ");
        add(u.version);
    }
    if (flags) *flags = 0x1000;
    return 1000;
}

void* GetProcessList(u32* size) {
    if (size) *size = 0;
    char* argv[] = {const_cast<char*>(UOutsidePrograms::GetPath(EOutsideProgram::ProcessList)),
                    const_cast<char*>("auxwww"), nullptr};
    u32 length = 0;
    u8* raw = RunProgramCaptureOutput(argv, &length);
    if (!raw) return nullptr;
    const char* text = reinterpret_cast<const char*>(raw);
    // Header line: the column positions.
    u32 lineEnd = 0;
    while (lineEnd < length && text[lineEnd] != '\n') ++lineEnd;
    // The indexes used below: 0 user, 1 pid, 2 and 3 the percentages, 4 start, 5 time, 6 command.
    SColumn cols[] = {{"USER", -1}, {"PID", -1}, {"%CPU", -1}, {"%MEM", -1}, {"START", -1}, {"TIME", -1}, {"COMMAND", -1}};
    for (u32 i = 0; i < lineEnd;) {
        while (i < lineEnd && text[i] == ' ') ++i;
        u32 start = i;
        while (i < lineEnd && text[i] != ' ') ++i;
        u32 n = i - start;
        for (SColumn& c : cols) {
            bool match = strlen(c.name) == n && std::memcmp(c.name, text + start, n) == 0;
            // Some systems head this column STARTED.
            if (!match && std::strcmp(c.name, "START") == 0) match = n == 7 && std::memcmp(text + start, "STARTED", 7) == 0;
            if (match) c.at = i32(start);
        }
    }
    // The pid and command columns are required. Without one of the others, its field comes back
    // empty and the record holds that field's value for absent.
    if (cols[1].at < 0 || cols[6].at < 0) {
        UMemory::Free(&raw);
        return nullptr;
    }
    // Count lines, then pack the records and their texts into one block.
    u32 count = 0;
    // Counts newlines, so an unfinished last line gets no record; the loop below leaves it out as
    // well.
    for (u32 i = lineEnd + 1; i < length; ++i)
        if (text[i] == '\n') ++count;
    // Two u32 values, then one record per line and two texts of at most 256 bytes, a length byte
    // and 255 characters. With 40-byte records, 100 lines take 8 + 4000 + 51200 = 55208 bytes. The
    // sum is made in u64, so the limit check sees the true size before it is narrowed.
    u64 blockSize = 8 + u64(count) * sizeof(SProcessInfo) + u64(count) * 2 * 256;
    if (count == 0 || blockSize > 0x7FFFFFFFu) {
        UMemory::Free(&raw);
        return nullptr;
    }
    u8* block = static_cast<u8*>(UMemory::AllocClear(u32(blockSize)));
    auto* records = reinterpret_cast<SProcessInfo*>(block + 8);
    u8* strings = block + 8 + count * sizeof(SProcessInfo);
    u32 used = 0, written = 0;
    // A field is the blank-separated word that covers the header word's position, or the rest of
    // the line for the command.
    auto field = [&](u32 ls, u32 le, i32 at, bool rest, u32* fs) -> u32 {
        // Returns the field's length. At 0, *fs keeps its former value, so callers must go by the
        // length.
        if (at < 0 || ls + u32(at) >= le) return 0;
        // Numbers are aligned to the right and may start left of their header word. With PID at 11
        // and "12345" at 9 to 13, p moves back to 9 and the length is 5.
        u32 p = ls + u32(at);
        if (rest) {
            *fs = p;
            return le - p;
        }
        while (p > ls && text[p - 1] != ' ') --p;
        while (p < le && text[p] == ' ') ++p;
        u32 e = p;
        while (e < le && text[e] != ' ') ++e;
        *fs = p;
        return e - p;
    };
    auto putText = [&](u32 from, u32 n) -> SPString* {
        // The clip keeps a text within the 256 bytes counted for it, so used stays inside the
        // block.
        if (n > 255) n = 255;
        auto* s = reinterpret_cast<SPString*>(strings + used);
        s->len = u8(n);
        std::memcpy(s->text, text + from, n);
        used += 1 + n;
        return s;
    };
    for (u32 ls = lineEnd + 1; ls < length && written < count;) {
        u32 le = ls;
        while (le < length && text[le] != '\n') ++le;
        if (le >= length) break;
        SProcessInfo& r = records[written];
        u32 fs = 0, n = field(ls, le, cols[1].at, false, &fs);
        i64 pid = 0;
        for (u32 i = 0; i < n && text[fs + i] >= '0' && text[fs + i] <= '9'; ++i) pid = pid * 10 + (text[fs + i] - '0');
        r.pid = i32(pid);
        n = field(ls, le, cols[2].at, false, &fs);
        r.cpuPercent = ParsePercent(text + fs, n);
        n = field(ls, le, cols[3].at, false, &fs);
        r.memPercent = ParsePercent(text + fs, n);
        n = field(ls, le, cols[4].at, false, &fs);
        r.startTime = UTime::ParseTime(reinterpret_cast<const u8*>(text + fs), n,
                                       kDateInPast | kTimeFromLocal | kTime24Hour);
        n = field(ls, le, cols[5].at, false, &fs);
        r.cpuSeconds = ParseDuration(text + fs, n);
        n = field(ls, le, cols[0].at, false, &fs);
        r.user = putText(fs, n);
        // The command is the rest of the line; it starts after the time, which may overflow its
        // column and push the command to the right.
        u32 timeStart = 0, timeLength = field(ls, le, cols[5].at, false, &timeStart);
        n = field(ls, le, cols[6].at, true, &fs);
        // If the time ends at 76 and the COMMAND header stands at 74, the command is taken from 76
        // on, and the blanks before it are then skipped.
        if (timeLength && timeStart + timeLength > fs && timeStart + timeLength <= le) {
            fs = timeStart + timeLength;
            n = le - fs;
        }
        while (n && text[fs] == ' ') ++fs, --n;
        r.command = putText(fs, n);
        ++written;
        ls = le + 1;
    }
    // The first u32 stays 0 from the clearing allocation. The size handed back is that of the
    // whole block, with any unused text space at its end.
    reinterpret_cast<u32*>(block)[1] = written;
    UMemory::Free(&raw);
    if (size) *size = u32(blockSize);
    // The user and command pointers lie inside this block, so freeing it ends them too, and a byte
    // copy would still point into the original.
    return block;
}

void SignalProcess(i32 pid, u32 reserved, u32 flags) {
    // kill with pid 0 would signal the caller's own process group, so 0 is ignored.
    if (pid == 0 || reserved != 0) return;
    if (flags & 0x4) UError::ThrowAt(ErrCode::Unsupported, kTag, __LINE__);
    // SIGTERM lets the process clean up or ignore it; SIGKILL cannot be caught.
    if (kill(pid, (flags & kSignalKill) ? SIGKILL : SIGTERM) != 0) ThrowLastErrno(kTag, __LINE__);
}

void ShutdownComputer(u32 flags) {
    if (flags & (0x4 | 0x8)) UError::ThrowAt(ErrCode::Unsupported, kTag, __LINE__);
    // Without either flag nothing happens; with both, restart wins.
    if (!(flags & (kShutdownHalt | kShutdownRestart))) return;
    char* argv[] = {const_cast<char*>(UOutsidePrograms::GetPath(EOutsideProgram::Shutdown)),
                    const_cast<char*>((flags & kShutdownRestart) ? "-r" : "-h"), const_cast<char*>("now"), nullptr};
    StartProgram(argv, nullptr);
}

void GetMemoryInfo(u64* used, u64* total, u64* third, u64* fourth) {
    int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowLastErrno(kTag, __LINE__);
    // One byte more than is read, for the terminator that strstr needs.
    char buf[1025];
    ssize_t n = read(fd, buf, 1024);
    int e = errno;
    close(fd);
    if (n < 0) ThrowErrno(e, kTag, __LINE__);
    buf[n] = 0;
    // Gives the number after key, or 0 when the key is absent. The file counts in units of 1024
    // bytes, so "MemTotal: 16384 kB" yields 16384 and becomes 16777216 bytes below.
    auto number = [&](const char* key) -> u64 {
        const char* p = strstr(buf, key);
        if (!p) return 0;
        p += strlen(key);
        while (*p == ' ') ++p;
        u64 v = 0;
        while (*p >= '0' && *p <= '9') v = v * 10 + u64(*p++ - '0');
        return v;
    };
    u64 memTotal = number("MemTotal:"), memFree = number("MemFree:");
    if (total) *total = memTotal * 1024;
    // The comparison keeps the unsigned difference from wrapping, for instance when MemTotal was
    // not found.
    if (used) *used = (memTotal > memFree ? memTotal - memFree : 0) * 1024;
    if (third) *third = 0;
    if (fourth) *fourth = 0;
}

void YieldProcessor() { sleep(0); }

void NotifyWindowDismissed() {}
void NotifyStartupOption() {}
void NotifyIncomingEvent() {}
void NotifyWindowHidden() {}

}  // namespace USystem
