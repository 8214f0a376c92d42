/*
 * Carries the process from start to exit and provides its basic services: errno translation,
 * messages on standard error, console lines and plain output. RunMain calls Startup, then the
 * program's entry, and ends the process itself. Signal handlers just set flags and wake the event
 * loop, which leaves the real work to ordinary code. Once gOutputSilenced is set, error, debug,
 * log and console traffic stops, while the hooks in gPlatformHooks are still called.
 */
#include "platform/USystem.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "core/UDebug.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/UCoreHooks.h"
#include "platform/UTimer.h"

// Startup fills the two event slots; the other slots used in this code are tested for null before
// a call.
SPlatformHooks gPlatformHooks = {};
SPString gProgramFileName = {};
SProgramFolder gProgramFolder = {};
u8 gOutputSilenced = 0;
u8 gRaiseOnFrameClick = 0;
u8 gRaiseOnContentClick = 0;
// Written inside signal handlers, hence volatile.
volatile u8 gSigTermReceived = 0;
volatile u8 gSigChldReceived = 0;

namespace {
constexpr u32 kTag = ModuleTag("MSC");
// Leaves room for the terminator, and for readlink's extra byte, in the 4096-byte buffer of
// EnterProgramDirectory.
constexpr u32 kPathLimit = 4086;
constexpr int kFailureStatus = 1;

struct ErrnoRow {
    int error;
    u32 code;
};

// Several errno values share a code, so the code alone does not tell which one occurred;
// ThrowErrnoWithText keeps the number in osError as well.
constexpr ErrnoRow kErrnoTable[] = {
    {EPERM, 0x10014},      {EACCES, 0x10014},       {ENOENT, 0x30066},     {ESRCH, 0x10012},
    {E2BIG, 0x1000e},      {ENOMEM, 0x20065},       {EFAULT, 0x20066},     {EBUSY, 0x10016},
    {EEXIST, 0x30073},     {ENOTDIR, 0x3006b},      {EISDIR, 0x3006a},     {EINVAL, 0x10002},
    {EROFS, 0x3006e},      {ENAMETOOLONG, 0x30076}, {EADDRINUSE, 0x40069}, {EADDRNOTAVAIL, 0x40069},
    {ENETDOWN, 0x4006f},   {ENETUNREACH, 0x4006f},  {EHOSTUNREACH, 0x4006f},
    {ENETRESET, 0x4006d},  {ECONNABORTED, 0x4006d}, {EHOSTDOWN, 0x4006d},
    {ECONNRESET, 0x4006a}, {ETIMEDOUT, 0x4006c},    {ECONNREFUSED, 0x4006b},
    {ENOSPC, 0x30070},     {EDQUOT, 0x30070},       {EXDEV, 0x30078},
};

// write may take part of the data, so the loop goes on from there. An interrupted call is
// repeated; any other error drops the rest silently.
void WriteAll(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        length -= size_t(n);
    }
}

// A start-up failure: its fixed message on standard error, then the process ends.
[[noreturn]] void FailStartup(const char* message) {
    if (!gOutputSilenced) WriteAll(2, message, std::strlen(message));
    // _exit skips the C library's exit handlers and does not flush its streams.
    _exit(kFailureStatus);
}

[[noreturn]] void EndProcess(bool runAtExit, int status) {
    if (runAtExit && gPlatformHooks.AtExit) gPlatformHooks.AtExit();
    _exit(status);
}

// A line composed in a fixed buffer, clipped at its capacity.
struct Line {
    u8* p;
    u32 cap;
    u32 len = 0;
    // CopyBounded returns at most the room left, so len stays within cap and cap - len cannot
    // wrap.
    void Bytes(const void* src, u32 n) { len += USystem::CopyBounded(static_cast<const u8*>(src), n, p + len, cap - len); }
    void Text(const char* s) { Bytes(s, u32(std::strlen(s))); }
    void Decimal(u64 v) {
        // The largest u64 has 20 digits. They are written from the end of the buffer backwards,
        // and the do loop makes 0 come out as "0".
        char buf[24];
        int i = 24;
        do {
            buf[--i] = char('0' + v % 10);
            v /= 10;
        } while (v);
        Bytes(buf + i, u32(24 - i));
    }
};

// The program's own path: the kernel's answer first, so a start through PATH finds the real folder.
bool ProgramPath(const char* argv0, char* path) {
    // readlink adds no terminator and cuts long paths silently. Asking for one byte above the
    // limit exposes a cut: a full result fails the test below and argv0 is used instead.
    ssize_t n = readlink("/proc/self/exe", path, kPathLimit + 1);
    if (n > 0 && size_t(n) <= kPathLimit) {
        path[n] = 0;
        return true;
    }
    if (argv0[0] == '/') {
        if (std::strlen(argv0) > kPathLimit) FailStartup("Path too long!\n");
        std::strcpy(path, argv0);
        return true;
    }
    if (!getcwd(path, kPathLimit)) FailStartup("getcwd1 error!\n");
    size_t len = std::strlen(path);
    bool slash = len > 0 && path[len - 1] == '/';
    // Checked before anything is joined. "/home/a" and "bin/x" need 7 + 1 + 5 = 13 bytes and give
    // "/home/a/bin/x".
    if (len + (slash ? 0 : 1) + std::strlen(argv0) > kPathLimit) FailStartup("Path too long!\n");
    if (!slash) path[len++] = '/';
    std::strcpy(path + len, argv0);
    return true;
}

}  // namespace

namespace USystem {

void RunMain(int argc, char** argv, EntryProc entry) {
    try {
        Startup(u32(argc), argv);
        entry();
    } catch (const SError& e) {
        // An error that has said it already (flag 0x80) is not written again.
        if (!(e.flags & kErrorSilent)) {
            u8 text[255];
            u32 n = UError::FormatMessage(&e, 0, text, sizeof text);
            UDebug::WriteBytes(text, n);
        }
        // After an SError the AtExit hook is skipped; it does run after other exceptions and after
        // a normal return.
        EndProcess(false, kFailureStatus);
    } catch (...) {
        EndProcess(true, kFailureStatus);
    }
    EndProcess(true, 0);
}

void Startup(u32 argc, char** argv) {
    // Hooks, error display and debug writer are set first, so that they are in place for the steps
    // that follow.
    UCoreHooks::Install();
    UError::SetDefaultDisplay(&ReportError);
    UDebug::SetWriter(&WriteDebugMessage);

    // The kernel hands a program started without arguments an empty name.
    if (argc == 0 || !argv || !argv[0] || !argv[0][0]) FailStartup("No args!\n");
    // Changes the current folder, so relative paths used afterwards start from the program's
    // folder.
    EnterProgramDirectory(argv[0]);

    bool nohup = false, background = false;
    for (u32 i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strlen(a) == 7 && std::strcmp(a, "--nohup") == 0) nohup = true;
        else if (std::strlen(a) == 7 && std::strcmp(a, "--bkgnd") == 0) background = true;
        else if (std::strlen(a) == 7 && std::strcmp(a, "--rwofc") == 0) gRaiseOnFrameClick = 1;
        else if (std::strlen(a) == 7 && std::strcmp(a, "--rwocc") == 0) gRaiseOnContentClick = 1;
        else {
            // Written even while silenced; the option follows the sentence, quoted and cut to a line.
            static const char kWarning[] = "WARNING: An unrecognized option was supplied. \"";
            WriteAll(2, kWarning, sizeof kWarning - 1);
            WriteAll(2, a, strnlen(a, 200));
            WriteAll(2, "\"\n", 2);
        }
    }

    // Prepared before the handlers are installed and before the fork, so the child inherits it.
    UEventLoop::PrepareSignalWake();
    if (nohup && InstallSignalHandler(SIGHUP, &HandleSigHup) != 0) FailStartup("SIGHUP install error\n");
    if (background) {
        // The parent leaves with status 0 and the child goes on as the program, with a new process
        // id and the SIGHUP handler already in place.
        pid_t pid = fork();
        if (pid < 0) _exit(errno);
        if (pid > 0) _exit(0);
    }

    if (InstallSignalHandler(SIGTERM, &HandleSigTerm) != 0) FailStartup("SIGTERM install error\n");
    if (InstallSignalHandler(SIGCHLD, &HandleSigChld) != 0) FailStartup("SIGCHLD install error\n");
    // By default these signals stop a background process that reads from or writes to its
    // terminal.
    if (InstallSignalHandler(SIGTTIN, SIG_IGN) != 0 || InstallSignalHandler(SIGTTOU, SIG_IGN) != 0)
        FailStartup("SIGTTIN/OU install error\n");

    UTimer::StartMonotonicClock();

    // The theme colour table and the default font are pointed at the built-in data by the
    // graphics layer once it lands.
    gPlatformHooks.PumpEvents = &DefaultPumpEvents;
    gPlatformHooks.EventsPending = &DefaultEventsPending;
}

void EnterProgramDirectory(const char* argv0) {
    char* path = static_cast<char*>(std::malloc(4096));
    if (!path) FailStartup("No mem!\n");
    ProgramPath(argv0, path);

    size_t len = std::strlen(path);
    // Drops a trailing slash, so that the last slash stands before the name.
    if (len > 0 && path[len - 1] == '/') path[--len] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash) FailStartup("No slash!\n");

    size_t nameLength = std::strlen(slash + 1);
    // A longer name is cut to 63 bytes, which also fits the length byte.
    if (nameLength > 63) nameLength = 63;
    gProgramFileName.len = u8(nameLength);
    std::memcpy(gProgramFileName.text, slash + 1, nameLength);

    // Cuts after the slash, not at it, so a program in the root folder gives "/" instead of an
    // empty path. "/opt/app/prog" leaves the name "prog" and the path "/opt/app/".
    slash[1] = 0;
    if (chdir(path) != 0) FailStartup("chdir error!\n");
    // Asks for the folder again, since the kernel's answer has links resolved.
    if (!getcwd(path, 4096)) FailStartup("getcwd2 error!\n");
    len = std::strlen(path);
    // If shrinking fails, the old block is still valid and is kept. gProgramFolder holds it from
    // here on.
    char* kept = static_cast<char*>(std::realloc(path, len + 1));
    gProgramFolder.path = kept ? kept : path;
    gProgramFolder.length = u32(len);
}

int InstallSignalHandler(int signal, SignalProc handler) {
    // The handlers wake the loop through its pipe: it exists before any of them can run.
    try {
        // An error raised here becomes -1, the same answer as a failed sigaction, so callers have
        // one result to test.
        UEventLoop::PrepareSignalWake();
    } catch (const SError&) {
        return -1;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SIGALRM interrupts system calls; everything else restarts them.
    action.sa_flags = signal == SIGALRM ? 0 : SA_RESTART;
    return sigaction(signal, &action, nullptr);
}

void HandleSigTerm(int) {
    // Set before the wake, so the loop finds the flag when it comes round.
    gSigTermReceived = 1;
    UEventLoop::WakeFromSignal();
}
void HandleSigChld(int) {
    gSigChldReceived = 1;
    UEventLoop::WakeFromSignal();
}
void HandleSigHup(int) {
    // Silences output, then ignores further hangups.
    gOutputSilenced = 1;
    signal(SIGHUP, SIG_IGN);
    UEventLoop::WakeFromSignal();
}

void ExitProgram() { EndProcess(true, 0); }
void ExitAfterFatalError() { EndProcess(true, kFailureStatus); }

void ReportError(const SError* error, const SPString* prefix) {
    if (!error || (error->flags & kErrorSilent)) return;
    if (!gOutputSilenced) {
        // Room for the longest case: 64 of name, a blank, 24 for the number, ": ", a 255-byte
        // prefix, 400 of message and the newline. That is why FormatMessage may write straight
        // into the buffer with a limit of 400.
        u8 buffer[64 + 1 + 24 + 2 + 255 + 400 + 1];
        Line line{buffer, sizeof buffer};
        line.Bytes(gProgramFileName.text, gProgramFileName.len > 64 ? 64 : gProgramFileName.len);
        line.Text(" ");
        line.Decimal(u64(getpid()));
        line.Text(": ");
        if (prefix) line.Bytes(prefix->text, prefix->len);
        line.len += UError::FormatMessage(error, 0, buffer + line.len, 400);
        line.Text("\n");
        WriteAll(2, buffer, line.len);
    }
    // With a ShowError hook, even a fatal error returns from here once the hook does; without one,
    // the process ends.
    if (gPlatformHooks.ShowError) gPlatformHooks.ShowError(error, prefix);
    else if (error->flags & kErrorFatal) EndProcess(true, kFailureStatus);
}

void WriteDebugMessage(const u8* text, u32 length) {
    if (!text || length == 0) return;
    if (!gOutputSilenced) {
        u8 buffer[255];
        // One less than the buffer, so the newline added below still fits when a long text is
        // clipped.
        Line line{buffer, 254};
        line.Bytes(gProgramFileName.text, gProgramFileName.len > 32 ? 32 : gProgramFileName.len);
        line.Text(" ");
        line.Decimal(u64(getpid()));
        line.Text(": ");
        line.Bytes(text, length);
        buffer[line.len++] = '\n';
        WriteAll(2, buffer, line.len);
    }
    // Silencing does not affect this part: the text still goes to the hook, or to the journal when
    // there is none.
    if (gPlatformHooks.ShowDebugMessage) gPlatformHooks.ShowDebugMessage(text, length);
    else UDebug::AppendToJournal(text, length);
}

u32 ErrnoToErrorCode(int error) {
    for (const ErrnoRow& row : kErrnoTable)
        if (row.error == error) return row.code;
    return ErrCode::UnknownOsError;
}

void ThrowErrno(int error, u32 tag, u32 line) { ThrowErrnoWithText(error, nullptr, tag, line); }

void ThrowErrnoWithText(int error, const char* text, u32 tag, u32 line) {
    SError e;
    e.code = ErrnoToErrorCode(error);
    e.osError = error;
    e.text = text;
    e.tag = tag;
    e.line = line;
    throw e;
}

// errno is read on entry, so call this before anything that could change it.
void ThrowLastErrno(u32 tag, u32 line) { ThrowErrnoWithText(errno, nullptr, tag, line); }
void ThrowLastErrnoWithText(const char* text, u32 tag, u32 line) { ThrowErrnoWithText(errno, text, tag, line); }

u32 CopyBounded(const u8* source, u32 length, u8* destination, u32 capacity) {
    u32 n = length < capacity ? length : capacity;
    // memmove, because source and destination may overlap.
    if (n && source != destination) std::memmove(destination, source, n);
    return n;
}

void DefaultPumpEvents() {}
bool DefaultEventsPending() { return false; }

// Console input: standard input delivered as lines.
namespace {
ConsoleLineProc gConsoleProc = nullptr;
void* gConsoleContext = nullptr;
bool gConsoleStarted = false;
SEventSourceId gConsoleSource = 0;
u8 gConsoleBuffer[4096];
// Bytes of an unfinished line waiting in the buffer. It stays below the buffer's size between
// events, so the next read has room.
u32 gConsoleFill = 0;

void DeliverLine(const u8* text, u32 length) {
    if (!gConsoleProc) return;
    UError::RunCaught([&] { gConsoleProc(gConsoleContext, text, length); });
}

void HandleConsoleInput(SEventSourceId, u32, u32) {
    if (gOutputSilenced) return;
    int readable = 0;
    // When standard input cannot be queried, output is silenced and the source is not asked for
    // again, so console input ends here.
    if (ioctl(0, FIONREAD, &readable) != 0) {
        gOutputSilenced = 1;
        return;
    }
    UEventLoop::WantReadable(gConsoleSource);
    ssize_t n = read(0, gConsoleBuffer + gConsoleFill, sizeof gConsoleBuffer - gConsoleFill);
    if (n <= 0) return;
    gConsoleFill += u32(n);
    u32 start = 0;
    // For "ab\ncd", "ab" is delivered, then "cd" moves to the front and gConsoleFill becomes 2,
    // waiting for its newline.
    for (u32 i = 0; i < gConsoleFill; ++i) {
        if (gConsoleBuffer[i] != '\n') continue;
        // The text points into the shared buffer without its newline, so a receiver must copy what
        // it wants to keep.
        DeliverLine(gConsoleBuffer + start, i - start);
        start = i + 1;
    }
    std::memmove(gConsoleBuffer, gConsoleBuffer + start, gConsoleFill - start);
    gConsoleFill -= start;
    // A full buffer without a newline is delivered as one line of 4096 bytes; otherwise the next
    // read would have no room.
    if (gConsoleFill == sizeof gConsoleBuffer) {
        gConsoleFill = 0;
        DeliverLine(gConsoleBuffer, sizeof gConsoleBuffer);
    }
}
}  // namespace

void StartConsoleInput(ConsoleLineProc proc, void* context) {
    // The set-up runs once; later calls just replace the receiver and its context.
    if (!gConsoleStarted && !gOutputSilenced) {
        int flags = fcntl(0, F_GETFL);
        if (flags < 0) ThrowLastErrno(kTag, __LINE__);
        if (fcntl(0, F_SETFL, flags | O_NONBLOCK) < 0) ThrowLastErrno(kTag, __LINE__);
        // The dispatcher is in place before the source can report anything.
        UEventLoop::SetDispatcher(kSourceConsole, &HandleConsoleInput);
        gConsoleSource = UEventLoop::RegisterSource(0, kSourceConsole, 0);
        UEventLoop::WantReadable(gConsoleSource);
        // Set last, so a call that failed earlier can be repeated.
        gConsoleStarted = true;
    }
    gConsoleProc = proc;
    gConsoleContext = context;
}

void WriteOutput(const u8* bytes, u32 length) {
    if (!gOutputSilenced && bytes) WriteAll(1, bytes, length);
}

void WriteOutputLine(const SPString* text) {
    if (gOutputSilenced) return;
    if (text) WriteAll(1, text->text, text->len);
    WriteAll(1, "\n", 1);
}

void WriteLogLine(const u8* tag, u32 tagLength, const u8* text, u32 textLength) {
    if (gOutputSilenced) return;
    u8 line[64 + 4 + 64 + 2 + 512 + 1];
    u32 n = UTime::FormatCurrentTime(line, 64, 0x3040);
    // Starts at length n, so the parts are added after the time already written.
    Line out{line, sizeof line, n};
    out.Text(" [");
    // Cutting at a character boundary keeps a multi-byte character from being split at the limit.
    if (tag) out.Bytes(tag, UText::CutToCharBoundary(tag, tagLength > 64 ? 64 : tagLength));
    out.Text("] ");
    if (text) out.Bytes(text, UText::CutToCharBoundary(text, textLength > 512 ? 512 : textLength));
    out.Text("\n");
    WriteAll(1, line, out.len);
}

char* ReverseText(char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    // Swaps bytes in place from both ends. With 5 bytes there are two swaps and the middle one
    // stays; multi-byte characters are reversed byte by byte.
    for (size_t i = 0; i < n / 2; ++i) std::swap(text[i], text[n - 1 - i]);
    return text;
}

}  // namespace USystem
