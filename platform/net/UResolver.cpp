#include "platform/net/UResolver.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UOutsidePrograms.h"
#include "platform/UProcess.h"
#include "platform/UTimer.h"

namespace {
constexpr u32 kTag = ModuleTag("N");
constexpr u32 kMagic = 0x5245534c;
constexpr u32 kErrBadAddress = 0x40067;
}  // namespace

struct SResolve {
    u32 magic;
    SResolve* link;
    ResolveProc proc;
    void* context;
    i32 pid;              // 0 once reaped, or when the child never started
    i32 fd;               // -1 when closed
    SEventSourceId source;
    STimer* timer;
    u32 length;
    u8 output[kResolveOutputLimit];
};

namespace {

SResolve* gResolves = nullptr;

void Unlist(SResolve* r) {
    for (SResolve** at = &gResolves; *at; at = &(*at)->link) {
        if (*at == r) {
            *at = r->link;
            return;
        }
    }
}

// The child leads a process group of its own: while it lives, the group is ours to end, with
// whatever the resolver started in turn. Once it has exited (and maybe been reaped by the loop's
// SIGCHLD pass) nothing is signalled.
void EndChild(SResolve* r) {
    if (r->pid <= 0) return;
    const pid_t pid = r->pid;
    r->pid = 0;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != 0) return;
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void Release(SResolve* r) {
    UEventLoop::UnregisterSource(r->source);
    if (r->fd >= 0) close(r->fd);
    r->fd = -1;
    UTimer::Dispose(&r->timer);
    EndChild(r);
    Unlist(r);
    r->magic = 0;
    UMemory::Free(&r);
}

// The look-up is over: the record goes first, so the callback may start another or end its owner.
void Finish(SResolve* r, bool readOutput) {
    u8 address[4];
    bool found = false;
    if (readOutput) {
        u32 n = r->length;
        // A line cut by the output limit could read as a shorter address.
        if (n == kResolveOutputLimit)
            while (n > 0 && r->output[n - 1] != '\n') --n;
        found = UResolver::ParseOutput(r->output, n, address);
    }
    const ResolveProc proc = r->proc;
    void* context = r->context;
    Release(r);
    proc(context, found ? address : nullptr);
}

void TimedOut(void* refcon, STimer*) {
    auto* r = static_cast<SResolve*>(refcon);
    if (r && r->magic == kMagic) Finish(r, false);
}

bool IsNameByte(u8 c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// a.b.c.d, each part one to three digits up to 255, ending the field.
u32 ReadDottedQuad(const u8* text, u32 length, u8 out[4]) {
    u32 i = 0;
    for (u32 part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= length || text[i] != '.') return 0;
            ++i;
        }
        u32 value = 0, digits = 0;
        while (i < length && text[i] >= '0' && text[i] <= '9' && digits < 4) value = value * 10 + (text[i++] - '0'), ++digits;
        if (digits == 0 || digits > 3 || value > 255) return 0;
        out[part] = u8(value);
    }
    return i;
}

}  // namespace

namespace UResolver {

bool IsHostName(const u8* name, u32 length) {
    if (!name || length == 0 || length > kResolveNameLimit || name[0] == '-' || name[0] == '.') return false;
    for (u32 i = 0; i < length; ++i)
        if (!IsNameByte(name[i])) return false;
    return true;
}

bool ParseOutput(const u8* text, u32 length, u8 address[4]) {
    if (!text || !address) return false;
    for (u32 start = 0; start < length;) {
        u32 end = start;
        while (end < length && text[end] != '\n') ++end;
        u8 found[4];
        const u32 n = ReadDottedQuad(text + start, end - start, found);
        if (n > 0 && (start + n == end || text[start + n] == ' ' || text[start + n] == '\t' || text[start + n] == '\r')) {
            std::memcpy(address, found, 4);
            return true;
        }
        start = end + 1;
    }
    return false;
}

SResolve* Start(const u8* name, u32 length, ResolveProc proc, void* context) {
    if (!proc) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!IsHostName(name, length)) UError::ThrowAt(kErrBadAddress, kTag, __LINE__);
    UEventLoop::SetDispatcher(kSourceChildOutput, &HandleEvent);
    auto* r = static_cast<SResolve*>(UMemory::AllocClear(sizeof(SResolve)));
    r->fd = -1;
    r->proc = proc;
    r->context = context;
    UMemory::Guard undo([&r] {
        UEventLoop::UnregisterSource(r->source);
        if (r->fd >= 0) close(r->fd);
        UTimer::Dispose(&r->timer);
        EndChild(r);
        UMemory::Free(&r);
    });
    char text[kResolveNameLimit + 1];
    std::memcpy(text, name, length);
    text[length] = 0;
    char* argv[] = {const_cast<char*>(UOutsidePrograms::GetPath(EOutsideProgram::Resolver)),
                    const_cast<char*>("ahostsv4"), text, nullptr};
    bool started = false;
    UError::RunCaught(
        [&] {
            r->pid = USystem::StartProgramReading(argv, &r->fd);
            started = true;
        },
        [](const SError&) {});
    if (started) {
        r->source = UEventLoop::RegisterSource(u32(r->fd), kSourceChildOutput, u32(r->fd));
        UEventLoop::WantReadable(r->source);
    }
    // A resolver that could not start fails on the next timer pass, as any failed look-up does.
    r->timer = UTimer::NewStarted(&TimedOut, r, started ? kResolveLimitMs : 0, 0);
    undo.Dismiss();
    r->link = gResolves;
    gResolves = r;
    r->magic = kMagic;
    return r;
}

void Cancel(SResolve** ref) {
    if (!ref || !*ref) return;
    SResolve* r = *ref;
    *ref = nullptr;
    if (r->magic != kMagic) return;
    Release(r);
}

void CancelAll() {
    while (gResolves) {
        SResolve* r = gResolves;
        Cancel(&r);
    }
}

u32 GetCount() {
    u32 n = 0;
    for (SResolve* r = gResolves; r; r = r->link) ++n;
    return n;
}

i32 GetChildId(const SResolve* resolve) { return resolve && resolve->magic == kMagic ? resolve->pid : 0; }

void HandleEvent(SEventSourceId id, u32, u32) {
    SResolve* r = gResolves;
    while (r && r->source != id) r = r->link;
    if (!r) return;
    while (r->length < kResolveOutputLimit) {
        const ssize_t n = read(r->fd, r->output + r->length, kResolveOutputLimit - r->length);
        if (n > 0) {
            r->length += u32(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            UEventLoop::WantReadable(r->source);
            return;
        }
        break;   // the end of the output, or a pipe that failed: what came is all there is
    }
    Finish(r, true);
}

}  // namespace UResolver
