/*
 * Runs non-blocking IPv4 streams and datagram sockets on the event loop and tells their owners
 * what happened through handler messages. Init installs the dispatcher and has to come before New;
 * a record then goes from new to connecting or listening, on to open, and ends shut. Sending tries
 * the kernel first and queues what it does not take, which HandleEvent flushes once the descriptor
 * is writable. Errors met inside a call are kept on the record and the source is forced, so the
 * closing message comes from a dispatch. The node pools, the receive buffer and the flood guard
 * are shared between sockets.
 */
#include "platform/net/USocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/UDebug.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UOutsidePrograms.h"
#include "platform/USystem.h"
#include "platform/UTimer.h"
#include "platform/net/UNetAddress.h"
#include "platform/net/UResolver.h"

namespace {
constexpr u32 kTag = ModuleTag("N");
// MakeRecord sets this as the record's last field and Dispose zeroes it, so a half-built record
// does not pass Check.
constexpr u32 kMagic = 0x42781ea5;
// Asked for in both directions. Linux doubles the requested value for its own bookkeeping, here to
// 0x40000, which is the size of gReceiveScratch.
constexpr int kBufferSize = 0x20000;
constexpr int kListenBacklog = 1024;
// The closing zero is not counted: OpenUrl's buffer is one byte larger.
constexpr u32 kUrlLimit = 2047;
constexpr u32 kErrLocalDisconnect = 0x4006e;
constexpr u32 kErrBadState = 0x40066;
constexpr u32 kErrBadAddress = 0x40067;
// At the descriptor limit a listener rests this long before it accepts again.
constexpr u32 kAcceptBackOffMs = 500;

// One node type serves two queues, the stream's unsent data and the posted messages, so both draw
// on the same pool.
struct SQueueNode {
    SQueueNode* next;
    u8* data;       // owned; null for a posted message
    u32 length;     // bytes, or the posted message number
};

// Each datagram carries its own destination, because the socket is not connected to a peer. It
// leaves whole or not at all, so there is no counterpart to headSent.
struct SDatagramNode {
    SDatagramNode* next;
    u8* data;
    u32 length;
    sockaddr_in to;
};
// ParseAddress returns the literal 16 for a dotted address and ParseDotted copies the structure
// back out of a byte buffer, so the size must hold.
static_assert(sizeof(sockaddr_in) == 16);

// First in, first out, linked through the nodes themselves. head and tail are null together, and a
// node may be in one queue or free list at a time, since there is one next pointer.
template <class Node>
struct Queue {
    Node* head = nullptr;
    Node* tail = nullptr;
    u32 count = 0;
    u64 bytes = 0;

    void Push(Node* n) {
        n->next = nullptr;
        if (tail) tail->next = n;
        else head = n;
        tail = n;
        ++count;
        bytes += n->length;
    }
    Node* Pop() {
        Node* n = head;
        if (!n) return nullptr;
        head = n->next;
        // Without this the next Push would write through the popped node, which may already be
        // back in the pool.
        if (!head) tail = nullptr;
        --count;
        // This takes off what Push added, so a node's length must not change while it is queued.
        // Partial progress is kept in headSent instead.
        bytes -= n->length;
        n->next = nullptr;
        return n;
    }
};

// Queue nodes come from blocks that are never returned, so queuing allocates only the data.
template <class Node, u32 kBatch>
struct Pool {
    Node* free = nullptr;
    Node* Take() {
        if (!free) {
            auto* block = static_cast<Node*>(UMemory::Alloc(u32(sizeof(Node) * kBatch)));
            for (u32 i = 0; i < kBatch; ++i) {
                block[i].next = free;
                free = &block[i];
            }
        }
        Node* n = free;
        free = n->next;
        // A returned node still has its old fields; clearing them makes data null before the
        // caller fills it in.
        std::memset(n, 0, sizeof *n);
        return n;
    }
    // The node's data is not freed here. The caller does that first, because the next Take wipes
    // the pointer.
    void Give(Node* n) {
        n->next = free;
        free = n;
    }
};

Pool<SQueueNode, 256> gQueueNodes;
Pool<SDatagramNode, 128> gDatagramNodes;

}  // namespace

// Made by MakeRecord and freed by Dispose, which also frees whatever the queues still hold. A
// socket that is shut keeps its record and descriptor until then, so its owner can still ask for
// state and error.
struct SSocket {
    u32 magic;
    // HandleEvent compares this with the event's id, since a descriptor number alone may have
    // passed to a newer socket.
    SEventSourceId source;
    SSocket* link;
    i32 fd;
    // The first error recorded stays; RecordError ignores later ones.
    u32 error;
    // An errno met outside the dispatcher, held until HandleEvent turns it into an error code and
    // a message.
    i32 pendingErrno;
    SocketHandler handler;
    void* refcon;
    Queue<SQueueNode> sendQueue;
    Queue<SDatagramNode> datagramQueue;
    // Bytes of the send queue's head node that the kernel already has; it must be 0 whenever a new
    // head takes over.
    u32 headSent;
    Queue<SQueueNode> postedMessages;
    u8 state;
    u8 udp;
    // A single request: HandleEvent clears it when it sends kSocketSent.
    u8 notifyWhenSent;
    u8 closeWhenSent;
    // Set just before the closing or connect-failed message goes out, so the handler gets one of
    // them at most.
    u8 closedReported;
    u8 acceptResting;
    u16 floodLimit;
    u16 floodWindow;
    u16 resolvePort;       // the port of a host name being looked up
    SResolve* resolve;     // while Connect waits for a host name's address
};

namespace {

SSocket* gSocketList = nullptr;
// Made by the first stream that listens and used by every listener, so connections from one
// address add up across ports.
SFloodGuard* gFloodGuard = nullptr;
bool gSocketLayerReady = false;
STimer* gAcceptBackOff = nullptr;
// The loop's refcon is a 32-bit word, so it carries the descriptor and this table the record.
SSocket* gSocketByDescriptor[kMaxDescriptors];

// Public calls that cannot go on without a live record pass through here; null or a wrong magic
// raises InvalidObject.
SSocket* Check(SSocket* s) {
    if (!s || s->magic != kMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return s;
}

// Linux errno numbers: 100 to 104 run from ENETDOWN to ECONNRESET, 110 to 113 from ETIMEDOUT to
// EHOSTUNREACH. ENOTCONN (107) and ESHUTDOWN (108) fall in the gap, so HandleSendError names them
// itself. 0 gives false, which HandleEvent relies on when a peek finds data.
bool IsConnectionErrno(int e) { return (e >= 100 && e <= 104) || (e >= 110 && e <= 113); }

// Keeping the first code means that a local disconnect is not overwritten by the connection error
// that shutting down may bring afterwards.
void RecordError(SSocket* s, u32 code) {
    if (s->error == 0) s->error = code;
}

// Forcing the source guarantees a dispatch even if the descriptor itself never becomes ready
// again. The handler is therefore not called from inside the failing call.
void RecordPendingErrno(SSocket* s, int e) {
    if (s->pendingErrno == 0) s->pendingErrno = e;
    UEventLoop::ForceSource(s->source);
}

// A stream's receive: everything readable in one call, through this buffer, which is as large as
// the kernel's receive buffer can grow.
u8 gReceiveScratch[2 * kBufferSize];

// For a datagram socket this is the size of the next datagram, not of all that wait. 0 also stands
// for a closed descriptor, a failed query and an empty datagram.
u32 ReadableBytes(int fd) {
    int n = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0 || n < 0) return 0;
    return u32(n);
}

// A zero-length datagram reads as "nothing readable" yet blocks the ones behind it: take it.
void DropEmptyDatagrams(int fd) {
    // The bound of 256 keeps a stream of empty datagrams from holding the loop in here.
    for (int i = 0; i < 256 && ReadableBytes(fd) == 0; ++i) {
        u8 byte;
        // The peek tells the cases apart: 0 is an empty datagram, -1 is nothing waiting, and more
        // than 0 is a datagram with data that arrived after the size query and must stay for the
        // reader.
        if (recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0) return;
        if (recv(fd, &byte, 1, MSG_DONTWAIT) != 0) return;
    }
}

// Clears the flag before asking for readability, since Accept returns null for as long as the flag
// is set.
void WakeRestingListeners(void*, STimer*) {
    for (SSocket* s = gSocketList; s; s = s->link) {
        if (!s->acceptResting) continue;
        s->acceptResting = 0;
        UEventLoop::WantReadable(s->source);
    }
}

// All resting listeners share one timer, which is not restarted while it runs. A listener that
// starts resting 300 ms into another's rest therefore wakes after 200 ms, not 500.
void RestListener(SSocket* l) {
    l->acceptResting = 1;
    if (!gAcceptBackOff) gAcceptBackOff = UTimer::New(&WakeRestingListeners, nullptr);
    if (!UTimer::IsActive(gAcceptBackOff)) UTimer::Start(gAcceptBackOff, kAcceptBackOffMs, 0);
}

// Ends the connection but keeps the descriptor and record. The look-up is cancelled first, so that
// its callback cannot start a connect on a socket that is already shut.
void ShutLocally(SSocket* s) {
    UResolver::Cancel(&s->resolve);
    if (s->fd >= 0) shutdown(s->fd, SHUT_RDWR);
    s->state = kSocketShut;
    RecordError(s, kErrLocalDisconnect);
    // The closing message comes from the next dispatch, which this makes sure happens.
    UEventLoop::ForceSource(s->source);
}

// The handler may dispose of the socket. After this returns, s must not be touched until
// IsSourceValid has confirmed the source id, which the caller has to hold in a variable of its
// own.
void Notify(SSocket* s, u32 message) {
    if (!s->handler) return;
    UError::RunCaught([&] { s->handler(s->refcon, s, message); });
}

// Call it directly after the failed send, because it reads errno. A full kernel buffer and EPIPE
// record nothing, a lost connection goes to HandleEvent, and any other errno is only written to
// the debug output.
void HandleSendError(SSocket* s) {
    int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK || e == EPIPE) return;
    if (IsConnectionErrno(e) || e == ENOTCONN || e == ESHUTDOWN) {
        RecordPendingErrno(s, e);
        return;
    }
    char line[48];
    int n = std::snprintf(line, sizeof line, "Socket send error!  (%i)", e);
    UDebug::WriteBytes(reinterpret_cast<const u8*>(line), u32(n));
}

void FreeNodeData(SQueueNode* n) { UMemory::Free(&n->data); }

// Offers the head node again and again until the kernel refuses. With 1000 bytes in the head and
// headSent 300, rest is 700; if 200 are taken, headSent becomes 500 and the next turn offers the
// remaining 500.
void FlushSendQueue(SSocket* s) {
    while (SQueueNode* head = s->sendQueue.head) {
        u32 rest = head->length - s->headSent;
        ssize_t r = send(s->fd, head->data + s->headSent, rest, MSG_NOSIGNAL);
        if (r <= 0) {
            if (r < 0) HandleSendError(s);
            break;
        }
        if (u32(r) < rest) {
            s->headSent += u32(r);
            continue;
        }
        s->sendQueue.Pop();
        FreeNodeData(head);
        gQueueNodes.Give(head);
        // The count belonged to the node just popped; left standing, it would skip the beginning
        // of the next one.
        s->headSent = 0;
    }
    // The last byte has been handed to the kernel, though not necessarily to the peer. After a
    // failed send the queue is not empty, so the wait for closing goes on.
    if (!s->sendQueue.head && s->closeWhenSent) {
        s->closeWhenSent = 0;
        ShutLocally(s);
    }
}

void FlushDatagrams(SSocket* s) {
    while (SDatagramNode* head = s->datagramQueue.head) {
        ssize_t r = sendto(s->fd, head->data, head->length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&head->to),
                           sizeof head->to);
        if (r <= 0) {
            // Saved before HandleSendError, whose debug output may change errno.
            int e = errno;
            if (r < 0) HandleSendError(s);
            // A datagram the kernel will never take would hold up every later one for ever.
            if (r == 0 || e == EAGAIN || e == EWOULDBLOCK || e == ENOBUFS || e == EINTR) break;
        }
        s->datagramQueue.Pop();
        UMemory::Free(&head->data);
        gDatagramNodes.Give(head);
    }
}

// Data must be freed before its node goes back to the pool. Unsent data is dropped without a
// message to the handler.
void FreeQueues(SSocket* s) {
    while (SQueueNode* n = s->sendQueue.Pop()) {
        FreeNodeData(n);
        gQueueNodes.Give(n);
    }
    while (SQueueNode* n = s->postedMessages.Pop()) gQueueNodes.Give(n);
    while (SDatagramNode* n = s->datagramQueue.Pop()) {
        UMemory::Free(&n->data);
        gDatagramNodes.Give(n);
    }
}

void SetOption(int fd, int level, int name, const void* value, socklen_t size) {
    if (setsockopt(fd, level, name, value, size) != 0) USystem::ThrowLastErrno(kTag, __LINE__);
}

// Accepted sockets need this as well as new ones: on Linux, accept does not pass the listener's
// non-blocking flag on to the new descriptor.
void ApplyOptions(int fd, bool udp) {
    int flags = fcntl(fd, F_GETFL);
    // The existing flags are read first and kept. Without O_NONBLOCK a connect, send or receive
    // could stop the whole loop.
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) USystem::ThrowLastErrno(kTag, __LINE__);
    int fdFlags = fcntl(fd, F_GETFD);
    // Children started by the program, such as the resolver and the URL opener, would otherwise
    // inherit the descriptor and could keep a connection open after it was closed here.
    if (fdFlags < 0 || fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) != 0) USystem::ThrowLastErrno(kTag, __LINE__);
    int size = kBufferSize;
    SetOption(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    SetOption(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // With lingering off, close returns at once and the kernel goes on delivering what it has
    // accepted.
    linger off = {0, 0};
    SetOption(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    if (!udp) {
        int one = 1;
        // Turns off Nagle's algorithm, so a small message is not held back until earlier data is
        // acknowledged.
        SetOption(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    }
}

// A record for a descriptor we hold; on failure the descriptor is closed and nothing is left.
SSocket* MakeRecord(int fd, bool udp, SocketHandler handler, void* refcon, u8 state) {
    SSocket* s = nullptr;
    SEventSourceId source = 0;
    {
        // Covers each step that can raise: whichever fails, source, descriptor and memory are
        // given up together. The caller must not close fd itself after a failure.
        UMemory::Guard undo([&] {
            UEventLoop::UnregisterSource(source);
            close(fd);
            UMemory::Free(&s);
        });
        ApplyOptions(fd, udp);
        s = static_cast<SSocket*>(UMemory::AllocClear(sizeof(SSocket)));
        // The memory is raw; this starts the record's lifetime and runs the queues' member
        // initialisers.
        new (s) SSocket{};
        // The descriptor is passed as the refcon too, which is the index HandleEvent uses to find
        // the record.
        source = UEventLoop::RegisterSource(u32(fd), kSourceSocket, u32(fd));
        undo.Dismiss();
    }
    s->source = source;
    s->fd = fd;
    s->udp = udp ? 1 : 0;
    s->handler = handler;
    s->refcon = refcon;
    s->state = state;
    // From here on the list and the descriptor table both refer to the record; Unlist and
    // CloseDescriptor undo the two separately.
    s->link = gSocketList;
    gSocketList = s;
    gSocketByDescriptor[fd] = s;
    s->magic = kMagic;
    UEventLoop::WantReadable(source);
    return s;
}

// Walking by the address of each link removes the first record in the same way as a later one.
void Unlist(SSocket* s) {
    for (SSocket** at = &gSocketList; *at; at = &(*at)->link) {
        if (*at == s) {
            *at = s->link;
            s->link = nullptr;
            return;
        }
    }
}

void CloseDescriptor(SSocket* s) {
    if (s->fd < 0) return;
    // The source goes before the descriptor: once closed, the number can be handed out again at
    // once, and the old registration would then stand for a different socket.
    UEventLoop::UnregisterSource(s->source);
    if (u32(s->fd) < kMaxDescriptors && gSocketByDescriptor[s->fd] == s) gSocketByDescriptor[s->fd] = nullptr;
    shutdown(s->fd, SHUT_RDWR);
    close(s->fd);
    // Marks the descriptor as gone, so a second call returns at the top and cannot close a number
    // that is in use elsewhere.
    s->fd = -1;
}

// A dotted address with its port; false for a host name, which only the resolver turns into one.
bool ParseDotted(const u8* text, u32 length, sockaddr_in* sa, u8* name, u16* port) {
    // Room for the longest name ParseAddress gives, 255 bytes, and its closing zero. The caller's
    // name buffer needs the same 256 bytes.
    u8 parsed[256];
    u8 isName = 0;
    u32 n = USocket::ParseAddress(text, length, parsed, &isName, port);
    if (n == 0) UError::ThrowAt(kErrBadAddress, kTag, __LINE__);
    if (isName) {
        if (name) std::memcpy(name, parsed, n + 1);
        return false;
    }
    // Copied rather than cast, because the byte buffer need not be aligned for a sockaddr_in.
    std::memcpy(sa, parsed, sizeof *sa);
    return true;
}

// Datagrams go to addresses only: a name would need a look-up for every one.
sockaddr_in DottedOnly(const u8* text, u32 length) {
    sockaddr_in sa;
    u16 port = 0;
    // The port is already inside the structure, so the separate value is not needed.
    if (!ParseDotted(text, length, &sa, nullptr, &port)) UError::ThrowAt(kErrBadAddress, kTag, __LINE__);
    return sa;
}

// The non-blocking connect itself, once the address is known; the errno of a connect that
// failed at once, else 0.
int StartConnect(SSocket* s, const sockaddr_in& to) {
    UEventLoop::WantReadable(s->source);
    UEventLoop::WantWritable(s->source);
    // A connect that finishes at once still gets its kSocketConnected from HandleEvent, so the
    // caller sees the same order as with a slow one.
    if (connect(s->fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) UEventLoop::ForceSource(s->source);
    else if (errno != EINPROGRESS) return errno;
    return 0;
}

// The end of a host name's look-up: the connect starts, or the socket fails as a refused connect
// does, with 55 and 0x40067 on the next pass.
void NameLookedUp(void* refcon, const u8* address) {
    auto* s = static_cast<SSocket*>(refcon);
    if (!s || s->magic != kMagic) return;
    // The resolver has already freed its record by now. Clearing the pointer keeps a later Cancel
    // away from it.
    s->resolve = nullptr;
    if (s->state != kSocketConnecting) return;
    if (address) {
        sockaddr_in to;
        std::memset(&to, 0, sizeof to);
        to.sin_family = AF_INET;
        to.sin_port = htons(s->resolvePort);
        std::memcpy(&to.sin_addr, address, 4);
        if (int e = StartConnect(s, to)) RecordPendingErrno(s, e);
        return;
    }
    // The order matters: this code is recorded first and so survives when HandleEvent later
    // translates EHOSTUNREACH. The errno is still needed, as it is what makes HandleEvent report a
    // failed connect.
    RecordError(s, kErrBadAddress);
    RecordPendingErrno(s, EHOSTUNREACH);
}

// Address and port are copied byte for byte, since both sides keep them in network order.
u32 FormatAddress(const sockaddr_in& sa, u8* out, u32 capacity) {
    u8 record[6];
    std::memcpy(record, &sa.sin_addr, 4);
    std::memcpy(record + 4, &sa.sin_port, 2);
    return UNetAddress::FormatIPv4(record, out, capacity);
}

u32 NameOf(SSocket* s, bool peer, u8* out, u32 capacity) {
    Check(s);
    sockaddr_storage ss;
    socklen_t length = sizeof ss;
    int r = peer ? getpeername(s->fd, reinterpret_cast<sockaddr*>(&ss), &length)
                 : getsockname(s->fd, reinterpret_cast<sockaddr*>(&ss), &length);
    if (r != 0) USystem::ThrowLastErrno(kTag, __LINE__);
    if (ss.ss_family != AF_INET) UError::ThrowAt(ErrCode::UnknownOsError, kTag, __LINE__);
    // Tested last, so a null buffer still raises the errors of a socket that has no such address.
    if (!out) return 0;
    return FormatAddress(*reinterpret_cast<sockaddr_in*>(&ss), out, capacity);
}

// Only a is folded, so b has to be written in lower case: "FTP." matches "ftp.". Both texts must
// hold at least n bytes.
bool EqualNoCase(const u8* a, const char* b, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        u8 c = a[i] >= 'A' && a[i] <= 'Z' ? u8(a[i] + 32) : a[i];
        if (c != u8(b[i])) return false;
    }
    return true;
}

// The queue owns data from Push on, and FlushDatagrams may already have sent and freed it when
// this returns. Callers must therefore not read the buffer again.
void QueueDatagram(SSocket* s, const sockaddr_in& to, u8* data, u32 length) {
    SDatagramNode* n = gDatagramNodes.Take();
    n->data = data;
    n->length = length;
    n->to = to;
    s->datagramQueue.Push(n);
    FlushDatagrams(s);
    if (s->datagramQueue.head) UEventLoop::WantWritable(s->source);
}

// Sends at once when nothing waits; true when the kernel took the datagram.
bool SendDatagramNow(SSocket* s, const sockaddr_in& to, const u8* data, u32 length) {
    // Sending past a waiting queue would let this datagram overtake the earlier ones.
    if (s->datagramQueue.head) return false;
    ssize_t r = sendto(s->fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (r > 0) return true;
    // False makes the caller queue the datagram. FlushDatagrams then tries it again and decides
    // whether it waits or is dropped.
    if (r < 0) HandleSendError(s);
    return false;
}

}  // namespace

namespace USocket {

void Init() {
    if (gSocketLayerReady) return;
    UEventLoop::SetDispatcher(kSourceSocket, &HandleEvent);
    if (USystem::InstallSignalHandler(SIGPIPE, SIG_IGN) != 0) USystem::ThrowLastErrno(kTag, __LINE__);
    gPlatformHooks.AtExit = &CloseAll;
    // Set last, so an Init that raised can be called again and New keeps refusing until it has
    // succeeded.
    gSocketLayerReady = true;
}

// Any type other than kSocketTypeUdp gives a stream. The descriptor belongs to MakeRecord from the
// call on, even when that fails.
SSocket* New(SocketHandler handler, void* refcon, u32, u32 type) {
    if (!handler) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!gSocketLayerReady) UError::ThrowAt(ErrCode::NotInitialized, kTag, __LINE__);
    bool udp = type == kSocketTypeUdp;
    int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (fd < 0) USystem::ThrowLastErrno(kTag, __LINE__);
    return MakeRecord(fd, udp, handler, refcon, kSocketNew);
}

void SetOptions(SSocket* socket) {
    Check(socket);
    ApplyOptions(socket->fd, socket->udp);
}

// Takes the caller's pointer away, closes and frees. The handler gets no message, and anything
// queued or posted is lost.
void Dispose(SSocket** ref) {
    if (!ref || !*ref) return;
    SSocket* s = *ref;
    *ref = nullptr;
    if (s->magic != kMagic) return;
    Unlist(s);
    // The look-up holds this record as its context, so it has to end before the memory is freed.
    UResolver::Cancel(&s->resolve);
    CloseDescriptor(s);
    FreeQueues(s);
    s->magic = 0;
    UMemory::Free(&s);
}

// Runs through the exit hook. It closes descriptors but leaves the records and their queues
// allocated.
void CloseAll() {
    UTimer::Dispose(&gAcceptBackOff);
    UResolver::CancelAll();
    for (SSocket* s = gSocketList; s; s = s->link) CloseDescriptor(s);
}

// Messages already posted go to the new handler, because Notify reads the field at delivery.
void SetHandler(SSocket* socket, SocketHandler handler, void* refcon) {
    Check(socket);
    if (!handler) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    socket->handler = handler;
    socket->refcon = refcon;
}

void Connect(SSocket* socket, const u8* address, u32 length) {
    SSocket* s = Check(socket);
    if (!address || length == 0) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (s->state != kSocketNew) UError::ThrowAt(kErrBadState, kTag, __LINE__);
    if (s->udp) UError::ThrowAt(ErrCode::ProtocolBreach, kTag, __LINE__);
    sockaddr_in to;
    u8 name[256];
    u16 port = 0;
    if (ParseDotted(address, length, &to, name, &port)) {
        // A failure known at once is raised to the caller and the state stays new; a later one
        // arrives as kSocketConnectFailed.
        if (int e = StartConnect(s, to)) USystem::ThrowErrno(e, kTag, __LINE__);
    } else {
        // The socket waits, connecting, while a resolver child looks the name up.
        s->resolve = UResolver::Start(name, u32(std::strlen(reinterpret_cast<char*>(name))), &NameLookedUp, s);
        // Setting this after Start is in time, because the resolver does not call back before
        // Start has returned.
        s->resolvePort = port;
    }
    // Set last, so a call that raised leaves the socket new. The callback and HandleEvent both go
    // by this state.
    s->state = kSocketConnecting;
}

u32 Listen(SSocket* socket, u32 port) {
    SSocket* s = Check(socket);
    if (s->state != kSocketNew) UError::ThrowAt(kErrBadState, kTag, __LINE__);
    // Accept hands this guard to CheckFlood, so it must exist before the first connection.
    // Datagram sockets do not accept and need none.
    if (!s->udp && !gFloodGuard) gFloodGuard = UNetAddress::NewFloodGuard();
    int one = 1;
    // Lets a restarted program bind its port while connections of the previous run are still in
    // TIME_WAIT.
    SetOption(s->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free one, which GetLocalAddress then tells.
    sa.sin_port = htons(u16(port));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) USystem::ThrowLastErrno(kTag, __LINE__);
    if (!s->udp && listen(s->fd, kListenBacklog) != 0) USystem::ThrowLastErrno(kTag, __LINE__);
    UEventLoop::WantReadable(s->source);
    s->state = kSocketListening;
    return 0;
}

// addressCapacity brings the size of addressText in and takes the length of the written text out,
// 0 if nothing was written. A null result means that no connection was taken or that it was
// refused.
SSocket* Accept(SSocket* listener, SocketHandler handler, void* refcon, u8* addressText, u32* addressCapacity,
                u8* flag) {
    if (flag) *flag = 0;
    u32 capacity = 0;
    if (addressCapacity) {
        capacity = *addressCapacity;
        *addressCapacity = 0;
    }
    SSocket* l = Check(listener);
    // A resting listener is asked for readability again by the back-off timer.
    if (l->acceptResting) return nullptr;
    sockaddr_in peer;
    socklen_t peerLength = sizeof peer;
    int fd = accept(l->fd, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    if (fd < 0) {
        int e = errno;
        if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM) {
            // The waiting connection stays queued, so asking again at once would fail on every
            // pass: the listener rests, and this failure is reported once for the rest.
            RestListener(l);
            USystem::ThrowErrno(e, kTag, __LINE__);
        }
        // Asked for before the errno is judged, so the listener goes on working whether this
        // returns null or raises.
        UEventLoop::WantReadable(l->source);
        // Nothing is waiting, the call was interrupted, or the peer gave up before it was
        // accepted. None of these is the listener's failure.
        if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR || e == ECONNABORTED || e == EPROTO) return nullptr;
        USystem::ThrowErrno(e, kTag, __LINE__);
    }
    UEventLoop::WantReadable(l->source);
    if (peer.sin_family != AF_INET ||
        UNetAddress::CheckFlood(gFloodGuard, peer.sin_addr.s_addr, l->floodLimit, l->floodWindow)) {
        // A refused connection gets no record and no message; to the caller it looks as if nothing
        // had been waiting.
        shutdown(fd, SHUT_RDWR);
        close(fd);
        return nullptr;
    }
    SSocket* s = MakeRecord(fd, false, handler, refcon, kSocketOpen);
    if (addressText && capacity && addressCapacity) *addressCapacity = FormatAddress(peer, addressText, capacity);
    return s;
}

void SetFloodLimit(SSocket* socket, u32 limit, u32 window) {
    SSocket* s = Check(socket);
    // The fields have 16 bits: without the clamp, 70000 would wrap to 4464. 0 is passed on and
    // selects the flood guard's default.
    s->floodLimit = u16(limit > 65535 ? 65535 : limit);
    s->floodWindow = u16(window > 65535 ? 65535 : window);
}

// Null, invalid and already shut sockets are ignored. For the others the handler still gets its
// closing message, from a later dispatch.
void Abort(SSocket* socket) {
    if (!socket || socket->magic != kMagic || socket->state == kSocketShut) return;
    ShutLocally(socket);
}

// Shuts at once if nothing is queued; otherwise FlushSendQueue does it after the last byte.
// Datagram sockets are left alone.
void CloseWhenSent(SSocket* socket) {
    if (!socket || socket->magic != kMagic || socket->udp || socket->state == kSocketShut) return;
    if (!socket->sendQueue.head) ShutLocally(socket);
    else socket->closeWhenSent = 1;
}

u8 GetState(SSocket* socket) { return Check(socket)->state; }
u32 GetError(SSocket* socket) { return Check(socket)->error; }

u32 GetRemoteAddress(SSocket* socket, u8* out, u32 capacity) { return NameOf(socket, true, out, capacity); }
u32 GetLocalAddress(SSocket* socket, u8* out, u32 capacity) { return NameOf(socket, false, out, capacity); }

u32 GetInterfaceAddresses(u32, u8* out, u32 capacity, u32* count) {
    if (count) *count = 0;
    if (!out) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (capacity < 256) UError::ThrowAt(ErrCode::BufferTooSmall, kTag, __LINE__);
    // Needed just for the ioctl, which works on any socket; it is closed again before the entries
    // are read.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) USystem::ThrowLastErrno(kTag, __LINE__);
    ifreq entries[64];
    ifconf conf;
    // Goes in as the size of the buffer and comes back as the bytes filled, from which entryCount
    // is worked out. At most 64 entries fit.
    conf.ifc_len = sizeof entries;
    conf.ifc_req = entries;
    if (ioctl(fd, SIOCGIFCONF, &conf) != 0) {
        int e = errno;
        close(fd);
        USystem::ThrowErrno(e, kTag, __LINE__);
    }
    close(fd);
    u32 written = 0, found = 0;
    u32 entryCount = u32(conf.ifc_len) / sizeof(ifreq);
    // The longest entry is a length byte and 15 characters, and the closing zero needs one more:
    // 17 in all, so 20 free bytes are enough.
    for (u32 i = 0; i < entryCount && capacity - written >= 20; ++i) {
        const sockaddr& a = entries[i].ifr_addr;
        if (a.sa_family != AF_INET) continue;
        const auto& in = reinterpret_cast<const sockaddr_in&>(a);
        if (in.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) continue;
        u8 record[6] = {};
        std::memcpy(record, &in.sin_addr, 4);
        u8 text[24];
        u32 n = UNetAddress::FormatIPv4(record, text, sizeof text) - 2;   // without ":0"
        out[written++] = u8(n);
        std::memcpy(out + written, text, n);
        written += n;
        ++found;
    }
    out[written++] = 0;
    if (count) *count = found;
    return written;
}

void Send(SSocket* socket, const u8* data, u32 length) {
    if (length == 0) return;
    SSocket* s = Check(socket);
    if (!data) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u32 taken = 0;
    // With data already queued, sending directly would put these bytes ahead of older ones.
    if (!s->sendQueue.head) {
        ssize_t r = send(s->fd, data, length, MSG_NOSIGNAL);
        if (r < 0) HandleSendError(s);
        else taken = u32(r);
    }
    if (taken >= length) return;
    SQueueNode* n = gQueueNodes.Take();
    // Should the copy raise, the node returns to the pool and the queue is unchanged.
    UMemory::Guard giveBack([n] { gQueueNodes.Give(n); });
    // Only the untaken part is copied, so headSent stays 0: if 2000 of 5000 bytes were taken, the
    // node holds 3000. SendOwned keeps the whole buffer and sets headSent instead.
    n->data = static_cast<u8*>(UMemory::AllocCopy(data + taken, length - taken));
    giveBack.Dismiss();
    n->length = length - taken;
    s->sendQueue.Push(n);
    FlushSendQueue(s);
    if (s->sendQueue.head) UEventLoop::WantWritable(s->source);
}

// The buffer is this call's to free from the start, also when it raises. That is why the socket is
// tested by hand here: Check would raise before the buffer was freed.
void SendOwned(SSocket* socket, u8** buffer, u32 length) {
    if (!buffer || !*buffer || length == 0) {
        if (buffer) UMemory::Free(buffer);
        UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    }
    if (!socket || socket->magic != kMagic) {
        UMemory::Free(buffer);
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    }
    SSocket* s = socket;
    if (s->state == kSocketShut) {
        UMemory::Free(buffer);
        UError::ThrowAt(kErrBadState, kTag, __LINE__);
    }
    UMemory::Owned<u8> data(*buffer);
    *buffer = nullptr;
    // Only an empty queue may offer the new buffer first: otherwise what the kernel takes
    // must come from the head.
    bool offered = !s->sendQueue.head;
    u32 taken = 0;
    if (offered) {
        ssize_t r = send(s->fd, data.get(), length, MSG_NOSIGNAL);
        if (r < 0) HandleSendError(s);
        else taken = u32(r);
    }
    if (taken >= length) return;
    SQueueNode* n = gQueueNodes.Take();
    n->data = data.release();
    n->length = length;
    s->sendQueue.Push(n);
    // If 2000 of 5000 bytes were taken, the node keeps length 5000 and headSent becomes 2000. When
    // the buffer was not offered, headSent describes an older head and must not be touched.
    if (offered) s->headSent = taken;
    FlushSendQueue(s);
    if (s->sendQueue.head) UEventLoop::WantWritable(s->source);
}

// The buffer returned is the caller's to free. Null means nothing to read now or a connection that
// has ended; the end itself is reported by a later dispatch.
u8* Receive(SSocket* socket, u32* length, u8* more) {
    SSocket* s = Check(socket);
    if (length) *length = 0;
    if (more) *more = 0;
    UEventLoop::WantReadable(s->source);
    ssize_t r;
    u8* buffer = nullptr;
    if (s->udp) {
        DropEmptyDatagrams(s->fd);
        // A datagram is received in one piece and the part that does not fit is lost, so the
        // buffer is made to its exact size.
        u32 n = ReadableBytes(s->fd);
        if (n == 0) return nullptr;
        buffer = static_cast<u8*>(UMemory::Alloc(n));
        r = recv(s->fd, buffer, n, 0);
    } else {
        // One receive takes what is readable; only a full scratch buffer leaves the kernel more.
        r = recv(s->fd, gReceiveScratch, sizeof gReceiveScratch, MSG_DONTWAIT);
        if (r > 0) buffer = static_cast<u8*>(UMemory::AllocCopy(gReceiveScratch, u32(r)));
    }
    if (r > 0) {
        if (length) *length = u32(r);
        // A stream that did not fill the scratch buffer has been emptied, which saves the extra
        // query. Datagrams come one per call, so there the question is asked each time.
        if (more) *more = (s->udp || size_t(r) == sizeof gReceiveScratch) && ReadableBytes(s->fd) > 0 ? 1 : 0;
        return buffer;
    }
    // Saved before the buffer is freed, which might change errno.
    int e = errno;
    UMemory::Free(&buffer);
    if (r == 0) {
        // The peer's orderly end is treated like a reset, so both reach the owner by the same path
        // as kSocketClosed.
        RecordPendingErrno(s, ECONNRESET);
        return nullptr;
    }
    if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) return nullptr;
    if (IsConnectionErrno(e)) {
        RecordPendingErrno(s, e);
        return nullptr;
    }
    USystem::ThrowErrno(e, kTag, __LINE__);
}

u32 GetQueuedBytes(SSocket* socket) {
    SSocket* s = Check(socket);
    if (s->udp) return u32(s->datagramQueue.bytes);
    // The head counts with its full length until it is popped, so the part already sent is taken
    // off: 5000 queued and 2000 sent give 3000.
    return u32(s->sendQueue.bytes - s->headSent);
}

// Asks for one kSocketSent, which comes when the socket is writable and at most one buffer is
// still queued. Repeated calls before that change nothing.
void NotifyWhenSent(SSocket* socket) {
    SSocket* s = Check(socket);
    if (s->state == kSocketShut || s->notifyWhenSent) return;
    s->notifyWhenSent = 1;
    UEventLoop::WantWritable(s->source);
}

// Gives two answers: the result is true with up to one buffer queued, while empty is set only when
// there is none. One waiting buffer thus gives true and empty 0; a shut socket gives false and 0.
bool IsSendQueueEmpty(SSocket* socket, u8* empty) {
    SSocket* s = Check(socket);
    if (s->state == kSocketShut) {
        if (empty) *empty = 0;
        return false;
    }
    u32 queued = s->udp ? s->datagramQueue.count : s->sendQueue.count;
    if (empty) *empty = queued == 0 ? 1 : 0;
    return queued <= 1;
}

void SendTo(SSocket* socket, const u8* address, u32 addressLength, const u8* data, u32 length) {
    if (!address || addressLength == 0 || !data || length == 0) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SSocket* s = Check(socket);
    sockaddr_in to = DottedOnly(address, addressLength);
    if (SendDatagramNow(s, to, data, length)) return;
    UMemory::Owned<u8> copy(static_cast<u8*>(UMemory::AllocCopy(data, length)));
    QueueDatagram(s, to, copy.get(), length);
    copy.release();   // the queue holds it now
}

void SendToOwned(SSocket* socket, const u8* address, u32 addressLength, u8** buffer, u32 length) {
    // Taken over before the arguments are checked, so the buffer is freed on each path that does
    // not queue it, including the ones that raise.
    UMemory::Owned<u8> data(buffer ? *buffer : nullptr);
    if (buffer) *buffer = nullptr;
    if (!address || addressLength == 0 || !data || length == 0) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SSocket* s = Check(socket);
    sockaddr_in to = DottedOnly(address, addressLength);
    if (SendDatagramNow(s, to, data.get(), length)) return;
    QueueDatagram(s, to, data.get(), length);
    data.release();   // the queue holds it now
}

u8* ReceiveFrom(SSocket* socket, u8* addressText, u32* addressCapacity, u32* length, u8* more) {
    u32 capacity = addressCapacity ? *addressCapacity : 0;
    if (addressCapacity) *addressCapacity = 0;
    if (length) *length = 0;
    if (more) *more = 0;
    SSocket* s = Check(socket);
    UEventLoop::WantReadable(s->source);
    if (s->udp) DropEmptyDatagrams(s->fd);
    u32 n = ReadableBytes(s->fd);
    if (n == 0) return nullptr;
    auto* buffer = static_cast<u8*>(UMemory::Alloc(n));
    sockaddr_in from;
    socklen_t fromLength = sizeof from;
    // The kernel gives no sender for a connected stream. The zeroed family then fails the AF_INET
    // test below and no address is written.
    std::memset(&from, 0, sizeof from);
    ssize_t r = recvfrom(s->fd, buffer, n, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (r <= 0) {
        UMemory::Free(&buffer);
        return nullptr;
    }
    if (length) *length = u32(r);
    if (addressText && capacity && addressCapacity && from.sin_family == AF_INET)
        *addressCapacity = FormatAddress(from, addressText, capacity);
    if (more) *more = ReadableBytes(s->fd) > 0 ? 1 : 0;
    return buffer;
}

// The handler runs from a later dispatch, not inside this call, and messages arrive in the order
// they were posted.
void PostMessage(SSocket* socket, u32 message) {
    SSocket* s = Check(socket);
    SQueueNode* n = gQueueNodes.Take();
    n->length = message;
    s->postedMessages.Push(n);   // its byte total means nothing: lengths are message numbers
    UEventLoop::ForceSource(s->source);
}

void RearmAll() {
    for (SSocket* s = gSocketList; s; s = s->link) {
        UEventLoop::WantReadable(s->source);
        UEventLoop::WantWritable(s->source);
    }
}

// Returns 16 and a sockaddr_in for a dotted address, the length of a zero-terminated name without
// its port, or 0 if nothing is left. out must hold 256 bytes, and port is given in host order.
u32 ParseAddress(const u8* text, u32 length, u8* out, u8* isName, u16* port) {
    if (!text || !out) return 0;
    if (length > 255) length = 255;
    u8 record[6];
    if (UNetAddress::ParseIPv4(text, length, record)) {
        sockaddr_in sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        std::memcpy(&sa.sin_addr, record, 4);
        std::memcpy(&sa.sin_port, record + 4, 2);
        std::memcpy(out, &sa, sizeof sa);
        if (isName) *isName = 0;
        // Puts the two big-endian bytes together: 0x1f and 0x90 give 8080. The structure above
        // keeps them as they are.
        if (port) *port = u16(record[4] << 8 | record[5]);
        return 16;
    }
    u8 name[255];
    u32 n = UNetAddress::CopyTrimmed(0, text, length, name, sizeof name);
    // Read before the name is cut, because the cut removes the port.
    u32 port32 = UNetAddress::GetPort(0, name, n);
    // Searches from the end for the last colon, the one GetPort goes by: "host:80" has 7 bytes and
    // is cut to 4.
    for (u32 i = n; i > 0; --i) {
        if (name[i - 1] == ':') {
            n = i - 1;
            break;
        }
    }
    if (n == 0) return 0;
    std::memcpy(out, name, n);
    out[n] = 0;
    if (isName) *isName = 1;
    if (port) *port = u16(port32);
    return n;
}

void HandleEvent(SEventSourceId id, u32 refcon, u32 flags) {
    if (refcon >= kMaxDescriptors) return;
    SSocket* s = gSocketByDescriptor[refcon];
    // An event may still be under way for a socket whose descriptor has since been reused; the id
    // shows that it is not meant for this record.
    if (!s || s->magic != kMagic || s->source != id) return;

    // Posted messages first; those posted meanwhile wait for the next pass.
    for (u32 pending = s->postedMessages.count; pending > 0 && s->postedMessages.head; --pending) {
        SQueueNode* n = s->postedMessages.Pop();
        u32 message = n->length;
        // The number is copied and the node returned before the handler runs, as the handler may
        // post again or dispose of the socket.
        gQueueNodes.Give(n);
        Notify(s, message);
        if (!UEventLoop::IsSourceValid(id)) return;
    }

    // A connected stream that is only readable learns its error from the peek below, which
    // spares the option query; so does a listener, which has no error to give.
    bool quickRead = flags == kEventReadable && !s->udp && (s->state == kSocketOpen || s->state == kSocketListening);
    int err = 0;
    if (!quickRead) {
        socklen_t errLength = sizeof err;
        if (getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &err, &errLength) != 0) err = errno;
    }
    // The kernel's own error goes first; the stored one counts when the kernel has none to give or
    // was not asked.
    if (err == 0) err = s->pendingErrno;
    // UDP errors (an ICMP answer to an earlier datagram) are dropped and the socket goes on.
    if (err != 0) {
        // Cleared for datagram sockets too, otherwise each later dispatch would meet the same
        // error again.
        s->pendingErrno = 0;
        if (!s->udp) {
            RecordError(s, USystem::ErrnoToErrorCode(err));
            if (s->closedReported) return;
            s->closedReported = 1;
            // The handler should already find the socket shut, so the old state is kept aside to
            // choose between a failed connect and a closed connection.
            u8 was = s->state;
            s->state = kSocketShut;
            Notify(s, was == kSocketConnecting ? kSocketConnectFailed : kSocketClosed);
            return;
        }
    }

    if (s->state == kSocketConnecting) {
        sockaddr_in peer;
        socklen_t peerLength = sizeof peer;
        // This succeeds once the connection stands. While it is still under way the call fails,
        // and the socket stays connecting until another event.
        if (getpeername(s->fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
            UEventLoop::WantReadable(s->source);
            s->state = kSocketOpen;
            Notify(s, kSocketConnected);
            if (!UEventLoop::IsSourceValid(id)) return;
        }
    }

    if (quickRead) {
        if (s->state == kSocketListening) {
            Notify(s, kSocketIncoming);
            return;
        }
        u8 byte;
        // Peeking leaves the byte in place for the handler's Receive. A result of 0 is the peer's
        // end and is treated as a reset.
        ssize_t r = recv(s->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        int e = r > 0 ? 0 : r == 0 ? ECONNRESET : errno;
        if (r > 0) {
            Notify(s, kSocketReadable);
            if (!UEventLoop::IsSourceValid(id)) return;
        } else if (IsConnectionErrno(e) && !s->closedReported) {
            s->closedReported = 1;
            RecordError(s, USystem::ErrnoToErrorCode(e));
            s->state = kSocketShut;
            Notify(s, kSocketClosed);
            return;
        }
        // The handler may have shut the socket while reading; the closing message then follows in
        // this same pass.
        if (s->state == kSocketShut && !s->closedReported) {
            s->closedReported = 1;
            Notify(s, kSocketClosed);
        }
        return;
    }

    if (s->udp) DropEmptyDatagrams(s->fd);
    if (ReadableBytes(s->fd) > 0) {
        Notify(s, kSocketReadable);
        if (!UEventLoop::IsSourceValid(id)) return;
    } else if (flags & kEventReadable) {
        if (!s->udp && s->state == kSocketOpen) {
            // A readable event with no bytes waiting usually means the end of the stream. The poll
            // does not wait, and confirms that the descriptor really is ready before the peek asks
            // why.
            pollfd p = {s->fd, POLLIN, 0};
            if (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
                u8 byte;
                ssize_t r = recv(s->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                int e = r == 0 ? ECONNRESET : r < 0 ? errno : 0;
                if (IsConnectionErrno(e) && !s->closedReported) {
                    s->closedReported = 1;
                    RecordError(s, USystem::ErrnoToErrorCode(e));
                    s->state = kSocketShut;
                    Notify(s, kSocketClosed);
                    return;
                }
            }
        } else if (!s->udp && s->state == kSocketListening) {
            Notify(s, kSocketIncoming);
            if (!UEventLoop::IsSourceValid(id)) return;
        } else if (s->udp) {
            UEventLoop::WantReadable(s->source);   // only empty datagrams were waiting
        }
    }

    if (flags & kEventWritable) {
        // A closed socket sends nothing more; asking again would only spin the loop.
        if (s->state != kSocketShut) {
            FlushSendQueue(s);
            FlushDatagrams(s);
        }
        u32 queued = s->sendQueue.count ? s->sendQueue.count : s->datagramQueue.count;
        if (queued && s->state != kSocketShut) UEventLoop::WantWritable(s->source);
        // One buffer may still be waiting, so the owner can supply the next before the queue runs
        // dry.
        if (s->notifyWhenSent && queued <= 1) {
            // Cleared before the message, so the handler can ask for another notice from inside
            // it.
            s->notifyWhenSent = 0;
            Notify(s, kSocketSent);
            if (!UEventLoop::IsSourceValid(id)) return;
        }
    }

    // Reached with a socket shut by Abort, or by FlushSendQueue above after its last byte.
    if (s->state == kSocketShut && !s->closedReported) {
        s->closedReported = 1;
        Notify(s, kSocketClosed);
    }
}

i32 OpenUrl(const u8* text, u32 length) {
    if (!text && length) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (length > kUrlLimit) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    const char* prefix = "";
    // A text without a colon has no scheme and gets one by its look; the "@" test comes after the
    // two prefixes. "host:80" contains a colon and is taken as written.
    if (!text || !std::memchr(text, ':', length)) {
        if (length >= 4 && EqualNoCase(text, "ftp.", 4)) prefix = "ftp://";
        else if (length >= 4 && EqualNoCase(text, "zqw.", 4)) prefix = "zqw://";
        else if (length && std::memchr(text, '@', length)) prefix = "mailto:";
        else prefix = "http://";
    }
    char url[kUrlLimit + 1];
    u32 n = USystem::CopyBounded(reinterpret_cast<const u8*>(prefix), u32(std::strlen(prefix)),
                                 reinterpret_cast<u8*>(url), kUrlLimit);
    n += USystem::CopyBounded(text, length, reinterpret_cast<u8*>(url) + n, kUrlLimit - n);
    url[n] = 0;
    const u8* u = reinterpret_cast<const u8*>(url);
    SUrlParts parts;
    if (!UNetAddress::ParseUrl(u, n, 0, &parts) || UNetAddress::LooksLikeWebAddress(u, n, nullptr))
        UError::ThrowAt(kErrBadAddress, kTag, __LINE__);
    // The text becomes an argument of another program: it must not pass for one of its options,
    // nor be cut short by a zero byte.
    u8 first = parts.scheme.text[0] | 0x20;
    // Setting bit 0x20 folds capitals, so "A" (0x41) becomes 0x61 and passes, while "-" stays 0x2d
    // and is refused.
    if (first < 'a' || first > 'z' || std::memchr(url, 0, n)) UError::ThrowAt(kErrBadAddress, kTag, __LINE__);

    const char* path = UOutsidePrograms::GetPath(EOutsideProgram::Opener);
    char* argv[] = {const_cast<char*>(path), const_cast<char*>("openURL"), url, nullptr};
    // The child reports a failed exec through a pipe that a successful exec closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) USystem::ThrowLastErrno(kTag, __LINE__);
    // Until it execs or exits, the child borrows the parent's memory and the parent stands still.
    // The child may therefore do no more than exec, write its errno and leave by _exit, which
    // skips the parent's exit handlers.
    pid_t pid = vfork();
    if (pid == 0) {
        execv(path, argv);
        int e = errno;
        ssize_t ignored = write(report[1], &e, sizeof e);
        (void)ignored;
        _exit(0);
    }
    int forkErrno = errno;
    // The parent's own writing end has to go, or the read below would never see the end of the
    // pipe.
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        USystem::ThrowErrno(forkErrno, kTag, __LINE__);
    }
    int execErrno = 0;
    ssize_t r;
    do {
        r = read(report[0], &execErrno, sizeof execErrno);
    } while (r < 0 && errno == EINTR);
    close(report[0]);
    // A whole errno arrives only when the exec failed. After a successful one the pipe closes
    // empty and read returns 0.
    if (r == sizeof execErrno) {
        // The child has already exited, so this returns promptly and leaves no zombie. A child
        // that did start is not waited for here; its id goes to the caller.
        waitpid(pid, nullptr, 0);
        USystem::ThrowErrno(execErrno, kTag, __LINE__);
    }
    return i32(pid);
}

void SetUrlHandler(UrlHandlerProc) {}

}  // namespace USocket
