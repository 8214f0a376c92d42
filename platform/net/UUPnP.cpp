/*
 * Asks a home router to map a port, in three stages that run from socket and timer callbacks: a
 * UDP search finds the router, an HTTP GET fetches its description, and an HTTP POST sends the
 * mapping command. The mapper is the context of those callbacks and carries the state between
 * stages: the host and path to contact next, the reply gathered so far, and the command body,
 * which is built before the search starts. The two HTTP stages share one TCP socket slot, and one
 * timer slot serves first the search and then the time limits. Results reach the owner through the
 * log handler, whose last argument marks a failure. A successful start leaves the mapper marked
 * busy, so each mapper runs one job.
 */
#include "platform/net/UUPnP.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/UArray.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UTimer.h"
#include "platform/net/UResolver.h"
#include "platform/net/USocket.h"

namespace {
constexpr u32 kTag = ModuleTag("UP");
// SendDiscovery runs once from StartMapping and then on each tick, so calls 1 to 4 send a search
// and call 5 gives up, about four seconds after the start.
constexpr u32 kSearchTicks = 4;
constexpr u32 kDatagramsPerPass = 16;   // a flood of answers must not hold the loop
constexpr u32 kStageLimitMs = 10000;    // a router that accepts and never answers

// Why a search answer was not used; each kind is logged once per job.
enum : u8 {
    // One bit per kind, because refusalsLogged collects them as a mask.
    kRefusedNone = 0,
    kRefusedNotAnswer = 1,      // not an HTTP answer naming our service
    kRefusedNoLocation = 2,     // no usable LOCATION
    kRefusedForeignHost = 4,    // LOCATION on another host
};
constexpr const char kService[] = "urn:schemas-upnp-org:service:WANIPConnection:1";
constexpr const char kSearch[] =
    "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
    "ST: urn:schemas-upnp-org:service:WANIPConnection:1\r\n\r\n";
// 21 + 28 + 22 + 7 + 54 bytes for the five lines, the last with its blank line. SendDiscovery
// sends the same count, without the terminating zero.
static_assert(sizeof kSearch - 1 == 132);
}  // namespace

// NewMapper clears the whole block, so a null pointer here means "not in use" and can be passed to
// the dispose calls at any stage. The host is kept as "host" or "host:port" and, like the path,
// has no terminating zero. Their lengths are single bytes, so kMaxHost and kMaxPath must not
// exceed 255.
struct SUPnPMapper {
    SSocket* udp;
    SSocket* tcp;
    STimer* timer;
    UPnPLogProc log;
    void* logContext;
    u8 busy;
    u8 tries;
    u8 hostLength;
    u8 pathLength;
    u8 host[UUPnP::kMaxHost];
    u8 path[UUPnP::kMaxPath];
    SByteArray reply;
    // The finished SOAP command: built by StartMapping, copied into the request by
    // HandleSoapReply, freed with the mapper.
    u8* body;
    u32 bodyLength;
    u32 discoveryLength;
    u8 discovery[64];
    u8 refusalsLogged;          // kinds of refused search answers already logged
    u8 routerLength;
    u8 router[16];              // the address the good search answer came from
    SResolve* resolve;          // the look-up of a LOCATION's host name; answers wait meanwhile
};

namespace {
// Without a handler the line is dropped. The handler must not dispose of the mapper from inside
// this call, since callers such as TakeAnswer and StartMapping go on using it afterwards.
void Log(SUPnPMapper* m, const char* text, bool failure = false) {
    if (m->log) m->log(m->logContext, reinterpret_cast<const u8*>(text), u32(std::strlen(text)), failure);
}

// A null string becomes an empty view. The view borrows the text, so the string must outlive it.
std::string_view View(const SPString* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s->text), s->len) : std::string_view();
}

// The byte offset of needle in data (ASCII case ignored), from `from` on; -1 when absent.
i64 FindNoCase(const u8* data, u32 length, u32 from, const char* needle) {
    const u32 n = u32(std::strlen(needle));
    // from is compared with length before the subtraction, which would otherwise wrap around.
    // After this test, length - n in the loop cannot wrap either.
    if (!data || n == 0 || from > length || length - from < n) return -1;
    auto lower = [](u8 c) { return c >= 'A' && c <= 'Z' ? u8(c + 32) : c; };
    for (u32 i = from; i <= length - n; ++i) {
        u32 k = 0;
        while (k < n && lower(data[i + k]) == lower(u8(needle[k]))) ++k;
        if (k == n) return i64(i);
    }
    return -1;
}

// The address part of "host:port" or "host".
u32 AddressPart(const u8* text, u32 length) {
    for (u32 i = 0; i < length; ++i)
        if (text[i] == ':') return i;
    return length;
}

bool SameAddress(const u8* a, u32 aLength, const u8* b, u32 bLength) {
    const u32 na = AddressPart(a, aLength), nb = AddressPart(b, bLength);
    if (na != nb || na == 0) return false;
    for (u32 i = 0; i < na; ++i) {
        u8 x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = u8(x + 32);
        if (y >= 'A' && y <= 'Z') y = u8(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Host and path go into our request line and headers: no spaces or control bytes.
bool Printable(const u8* text, u32 length) {
    // A CR or LF let through would start a header line of its own in our request. Empty text
    // passes, so callers check for missing parts themselves.
    for (u32 i = 0; i < length; ++i)
        if (text[i] <= ' ' || text[i] == 0x7F) return false;
    return true;
}

// Digits and dots only: an address, not a host name.
bool IsAddressLiteral(const u8* text, u32 length) {
    // The form is not checked, so "1.2" passes as well. Such text is then compared with the
    // sender's address character by character and fails there.
    if (length == 0) return false;
    for (u32 i = 0; i < length; ++i)
        if (text[i] != '.' && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

// Returns the shortened length. SplitUrl skips leading spaces but keeps trailing ones, and
// Printable would then refuse the URL.
u32 TrimEnd(const u8* text, u32 length) {
    while (length && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
    return length;
}

// A growing text in one UMemory block of fixed capacity; what does not fit is cut.
struct SText {
    // The block belongs to whoever filled in the struct; nothing here frees it. length must stay
    // at or below capacity, because Add relies on capacity - length not wrapping: with 500 of 512
    // bytes used, adding 20 copies 12.
    u8* data;
    u32 length, capacity;
    void Add(const void* p, u32 n) {
        if (n > capacity - length) n = capacity - length;
        std::memcpy(data + length, p, n);
        length += n;
    }
    // A char pointer with a count still picks the overload above, as its conversion to const void*
    // ranks before the one to string_view. That is why AddEscaped can pass a single character that
    // has no terminating zero.
    void Add(std::string_view s, u32 limit = 0xFFFFFFFF) { Add(s.data(), u32(s.size() < limit ? s.size() : limit)); }
    void AddNumber(u32 v) {
        char b[16];
        Add(std::string_view(b, size_t(std::snprintf(b, sizeof b, "%u", v))));
    }
    // Text inside an element: the three characters that would end or open markup are escaped.
    void AddEscaped(std::string_view s) {
        // The limit counts characters before escaping, so 255 ampersands still grow to 1275 bytes.
        for (char c : s.substr(0, 255)) {
            if (c == '<') Add("&lt;");
            else if (c == '>') Add("&gt;");
            else if (c == '&') Add("&amp;");
            else Add(&c, 1);
        }
    }
};

void DescriptionTimedOut(void* mapper, STimer*);
void SoapTimedOut(void* mapper, STimer*);

// Connects the stage's socket and starts the stage's time limit.
void ConnectTo(SUPnPMapper* m, SocketHandler handler) {
    // Room for the longest result: a name is replaced by at most 16 bytes of router address and
    // keeps its port, and ":80" is added when there is no port to keep.
    u8 address[UUPnP::kMaxHost + 16];
    u32 n = 0;
    const u32 hostPart = AddressPart(m->host, m->hostLength);
    if (IsAddressLiteral(m->host, hostPart)) {
        std::memcpy(address, m->host, m->hostLength);
        n = m->hostLength;
    } else {
        // A name was checked against the answer's sender: connect there, not to a second lookup.
        std::memcpy(address, m->router, m->routerLength);
        std::memcpy(address + m->routerLength, m->host + hostPart, m->hostLength - hostPart);
        n = m->routerLength + m->hostLength - hostPart;
    }
    // A URL without a port means the HTTP port.
    if (hostPart == m->hostLength) std::memcpy(address + n, ":80", 3), n += 3;
    char line[256];
    std::snprintf(line, sizeof line, "Connecting to router at %.*s...\n", int(m->hostLength),
                  reinterpret_cast<const char*>(m->host));
    // Stored in the mapper before Connect, so that if a later step throws, the caller's catch can
    // dispose of the socket through m->tcp.
    m->tcp = USocket::New(handler, m, 0, 1);
    Log(m, line);
    USocket::Connect(m->tcp, address, n);
    UTimer::Dispose(&m->timer);
    // The handler tells which stage this is, and so which failure line a timeout logs.
    m->timer = UTimer::NewStarted(handler == &UUPnP::HandleDescription ? &DescriptionTimedOut : &SoapTimedOut, m,
                                  kStageLimitMs, 0);
}

// Gathers the bytes of the current HTTP connection; true once it is closed.
bool GatherReply(SUPnPMapper* m, SSocket* s, u32 message) {
    // False means the stage goes on. The caller parses the reply after a true result, when the
    // socket is shut, which is why both requests ask for "Connection: close".
    if (message == kSocketReadable) {
        u32 n = 0;
        u8* bytes = USocket::Receive(s, &n, nullptr);
        if (bytes) {
            if (m->reply.length <= UUPnP::kMaxReply) {
                // One byte more than the limit may be stored. That extra byte marks the reply as
                // too long for the test below, while memory use stays bounded.
                const u32 room = UUPnP::kMaxReply + 1 - m->reply.length;
                UArray::AppendBytes(&m->reply, bytes, n < room ? n : room);
            }
            UMemory::Free(&bytes);
        }
        if (m->reply.length > UUPnP::kMaxReply) USocket::Abort(s);
        return false;
    }
    return USocket::GetState(s) == kSocketShut;
}

// The stage's connection is dropped and the stage's failure line ends the job.
void DescriptionTimedOut(void* mapper, STimer*) {
    auto* m = static_cast<SUPnPMapper*>(mapper);
    UTimer::Dispose(&m->timer);
    USocket::Dispose(&m->tcp);
    UArray::Free(&m->reply);
    Log(m, "Received incompatible desc reply!\n", true);
}

// Ends the job as DescriptionTimedOut does. The command may already have been sent, so this line
// does not tell whether the router made the mapping.
void SoapTimedOut(void* mapper, STimer*) {
    auto* m = static_cast<SUPnPMapper*>(mapper);
    UTimer::Dispose(&m->timer);
    USocket::Dispose(&m->tcp);
    UArray::Free(&m->reply);
    Log(m, "Error, disconnected!\n", true);
}

// A search answer's LOCATION split into host and path, or why it is refused. A host name passes
// here; the caller resolves it (HostIsSender).
u8 ExamineDiscoveryReply(const u8* data, u32 length, const u8* sender, u32 senderLength, u8* host, u32* hostLength,
                         u8* path, u32* pathLength) {
    // The lengths are capacities on entry and results on return, so they are saved before being
    // cleared. A refusal leaves both at 0, though the buffers may already have been written.
    const u32 hostRoom = *hostLength, pathRoom = *pathLength;
    *hostLength = 0;
    *pathLength = 0;
    // Answers to a search are HTTP answers; announcements and other searches are not.
    if (FindNoCase(data, length, 0, "HTTP/1.") != 0 || FindNoCase(data, length, 0, kService) < 0)
        return kRefusedNotAnswer;
    // The leading line break ties the match to the start of a header line; the status line before
    // it guarantees there is one. The line break and "LOCATION:" are 2 + 9 = 11 bytes, skipped
    // below.
    const i64 at = FindNoCase(data, length, 0, "\r\nLOCATION:");
    if (at < 0) return kRefusedNoLocation;
    const u32 start = u32(at) + 11;
    const i64 stop = FindNoCase(data, length, start, "\r\n");
    const u32 end = stop < 0 ? length : u32(stop);
    u32 h = hostRoom, p = pathRoom;
    UUPnP::SplitUrl(data + start, TrimEnd(data + start, end - start), host, &h, path, &p);
    if (h == 0 || AddressPart(host, h) == 0 || !Printable(host, h) || !Printable(path, p)) return kRefusedNoLocation;
    // The router answers from its own address; a LOCATION elsewhere would send us to another host.
    if (!sender || (IsAddressLiteral(host, AddressPart(host, h)) && !SameAddress(host, h, sender, senderLength)))
        return kRefusedForeignHost;
    *hostLength = h;
    *pathLength = p;
    return kRefusedNone;
}

// For the public calls, which may be handed null. The callbacks get the pointer they were
// registered with and cast it directly.
SUPnPMapper* Checked(void* mapper) {
    if (!mapper) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    return static_cast<SUPnPMapper*>(mapper);
}

void Refuse(SUPnPMapper* m, u8 refused) {
    // After kinds 1 and 4 the mask is 5: another 4 is silent, while a first 2 is still logged.
    if (m->refusalsLogged & refused) return;
    m->refusalsLogged = u8(m->refusalsLogged | refused);
    Log(m, "Received incompatible discover reply.\n", true);
}

// The answer in m->host, m->path and m->router is the router's: on to its description.
void TakeAnswer(SUPnPMapper* m) {
    Log(m, "Received good discover reply.\n");
    // When HandleDiscoveryReply is the caller, this is the socket it is reading from, so it must
    // return right after this method.
    USocket::Dispose(&m->udp);
    // The search timer has to stop here, or SendDiscovery would tick on and report a missing
    // router during the next stage.
    UTimer::Dispose(&m->timer);
    try {
        ConnectTo(m, &UUPnP::HandleDescription);
    } catch (const SError&) {
        // Errors end here because the callers are callbacks. The mapper is left without a socket
        // or timer, and the failure line ends the job.
        USocket::Dispose(&m->tcp);
        UTimer::Dispose(&m->timer);
        Log(m, "Received incompatible desc reply!\n", true);
    }
}

// A LOCATION's host name is the router's when it names the address the answer came from.
void LocationLookedUp(void* mapper, const u8* address) {
    auto* m = static_cast<SUPnPMapper*>(mapper);
    // Cleared first, because HandleDiscoveryReply returns at once while a look-up is pending, and
    // the call below would then read nothing.
    m->resolve = nullptr;
    if (UUPnP::HostIsSender(m->host, m->hostLength, m->router, m->routerLength, address)) {
        TakeAnswer(m);
        return;
    }
    Refuse(m, kRefusedForeignHost);
    // Answers that came during the look-up are still queued unread, so the handler is called as if
    // the socket had just become readable.
    if (m->udp) UUPnP::HandleDiscoveryReply(m, m->udp, kSocketReadable);
}
}  // namespace

namespace UUPnP {

SUPnPMapper* NewMapper() {
    auto* m = static_cast<SUPnPMapper*>(UMemory::AllocClear(sizeof(SUPnPMapper)));
    m->discoveryLength = u32(std::strlen(kDiscoveryAddress));
    std::memcpy(m->discovery, kDiscoveryAddress, m->discoveryLength);
    return m;
}

void DisposeMapper(SUPnPMapper** ref) {
    // The look-up, the sockets and the timer all hold the mapper as their callback context, so
    // they go before its memory does.
    if (!ref || !*ref) return;
    SUPnPMapper* m = *ref;
    *ref = nullptr;
    UResolver::Cancel(&m->resolve);
    USocket::Dispose(&m->udp);
    USocket::Dispose(&m->tcp);
    UTimer::Dispose(&m->timer);
    UArray::Free(&m->reply);
    UMemory::Free(&m->body);
    UMemory::Free(&m);
}

void SetLogHandler(SUPnPMapper* mapper, UPnPLogProc proc, void* context) {
    SUPnPMapper* m = Checked(mapper);
    m->log = proc;
    m->logContext = context;
}

void SetDiscoveryAddress(SUPnPMapper* mapper, const u8* address, u32 length) {
    SUPnPMapper* m = Checked(mapper);
    // The address is copied and kept without a terminating zero, so it may fill all 64 bytes.
    if (!address || length == 0 || length > sizeof m->discovery) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    std::memcpy(m->discovery, address, length);
    m->discoveryLength = length;
}

void StartMapping(SUPnPMapper* mapper, const SUPnPRequest* request) {
    SUPnPMapper* m = Checked(mapper);
    if (!request) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // busy is cleared again when a start fails, so the same mapper can then be started once more.
    if (m->busy) UError::ThrowAt(ErrCode::ProtocolBreach, kTag, __LINE__);
    // A start that fails leaves the mapper idle, holding nothing.
    UMemory::Guard undo([m] {
        USocket::Dispose(&m->udp);
        UTimer::Dispose(&m->timer);
        UMemory::Free(&m->body);
        m->busy = 0;
    });
    m->udp = USocket::New(&HandleDiscoveryReply, m, 0, kSocketTypeUdp);
    USocket::Listen(m->udp, 0);
    char line[256];
    const std::string_view client = View(request->internalClient);
    std::snprintf(line, sizeof line, "Requesting %.*s:%u be mapped...\n", int(client.size()), client.data(),
                  request->internalPort);
    Log(m, line);
    m->tries = 0;
    m->body = static_cast<u8*>(UMemory::Alloc(kMaxBody));
    // The request is read completely during this call, so the caller may free it and its strings
    // afterwards.
    m->bodyLength = BuildSoapBody(request, m->body, kMaxBody);
    m->timer = UTimer::NewStarted(&SendDiscovery, m, 1000, 1);
    m->busy = 1;
    // The first search goes out now instead of a second later, and counts as try 1.
    SendDiscovery(m, m->timer);
    // Must stay last: a throw from any step above has to run the clean-up.
    undo.Dismiss();
}

u32 ParseDottedQuad(const SPString* text) {
    if (!text) return 0;
    u32 parts[4] = {0, 0, 0, 0};
    u32 k = 0;
    for (u32 i = 0; i < text->len && k < 4; ++i) {
        const u8 c = text->text[i];
        if (c == '.') ++k;
        else if (c >= '0' && c <= '9') parts[k] = (parts[k] * 10 + (c - '0')) & 0xFFFF;
    }
    return (parts[0] & 0xFF) | (parts[1] & 0xFF) << 8 | (parts[2] & 0xFF) << 16 | (parts[3] & 0xFF) << 24;
}

void SendDiscovery(void* mapper, STimer*) {
    auto* m = static_cast<SUPnPMapper*>(mapper);
    if (++m->tries > kSearchTicks) {
        // A look-up finishing later could otherwise still accept a router after the failure has
        // been reported.
        UResolver::Cancel(&m->resolve);
        UTimer::Dispose(&m->timer);
        USocket::Dispose(&m->udp);   // answers after the failure line are not taken
        Log(m,
            "Router failed to reply, may not exist or does not support UPnP.  Configure it yourself/manually "
            "instead.\n",
            true);
        return;
    }
    USocket::SendTo(m->udp, m->discovery, m->discoveryLength, reinterpret_cast<const u8*>(kSearch),
                    sizeof kSearch - 1);
    Log(m, "Sent discover packet.\n");
}

void HandleDiscoveryReply(void* mapper, SSocket* socket, u32 message) {
    auto* m = static_cast<SUPnPMapper*>(mapper);
    // While a look-up runs, m->host, m->path and m->router belong to the answer being checked.
    // Reading another datagram would overwrite them.
    if (message != kSocketReadable || m->resolve) return;
    // A bounded number per pass: the rest waits for the next pass (reading re-arms the socket).
    for (u32 taken = 0; taken < kDatagramsPerPass; ++taken) {
        u8 from[32];
        u32 fromLength = sizeof from, length = 0;
        u8* datagram = USocket::ReceiveFrom(socket, from, &fromLength, &length, nullptr);
        if (!datagram) return;
        u32 hostLength = kMaxHost, pathLength = kMaxPath;
        u8 refused = ExamineDiscoveryReply(datagram, length, from, fromLength, m->host, &hostLength, m->path,
                                           &pathLength);
        UMemory::Free(&datagram);
        if (refused) {
            Refuse(m, refused);
            continue;
        }
        m->hostLength = u8(hostLength);
        m->pathLength = u8(pathLength);
        // The sender comes as address and port, and the port is dropped. A dotted IPv4 address has
        // at most 15 characters, so it fits the 16 bytes of router.
        const u32 senderPart = AddressPart(from, fromLength);
        std::memcpy(m->router, from, senderPart < sizeof m->router ? senderPart : sizeof m->router);
        m->routerLength = u8(senderPart < sizeof m->router ? senderPart : sizeof m->router);
        const u32 hostPart = AddressPart(m->host, hostLength);
        if (IsAddressLiteral(m->host, hostPart)) {
            TakeAnswer(m);
            return;
        }
        // A name is looked up off the loop; the answers behind this one wait for its outcome.
        bool started = false;
        // If the look-up cannot be started, started stays false: the answer counts as one from a
        // foreign host, and the loop goes on to the next datagram.
        UError::RunCaught(
            [&] {
                m->resolve = UResolver::Start(m->host, hostPart, &LocationLookedUp, m);
                started = true;
            },
            [](const SError&) {});
        if (started) return;
        Refuse(m, kRefusedForeignHost);
    }
}

void HandleDescription(void* mapper, SSocket* socket, u32 message) {
    auto* m = static_cast<SUPnPMapper*>(mapper);
    if (message == kSocketConnected) {
        Log(m, "Connected.\n");
        // The fixed text takes 78 bytes, and host and path are limited to 128 each, so at most 334
        // of the 512 bytes are used and SText cuts nothing.
        SText t{static_cast<u8*>(UMemory::Alloc(512)), 0, 512};
        t.Add("GET ");
        t.Add(m->path, m->pathLength < 128 ? m->pathLength : 128);
        t.Add(" HTTP/1.1\r\nHost: ");
        t.Add(m->host, m->hostLength < 128 ? m->hostLength : 128);
        t.Add("\r\nAccept: */*\r\nAccept-Language: en\r\nConnection: close\r\n\r\n");
        // The block is handed over with the call, so it is not freed here.
        USocket::SendOwned(socket, &t.data, t.length);
        Log(m, "Sent request for desc.\n");
        return;
    }
    if (!GatherReply(m, socket, message)) return;
    // This is the socket the handler was called for; it must not be used below. The slot has to be
    // free for ConnectTo, which stores the next connection there.
    USocket::Dispose(&m->tcp);
    UTimer::Dispose(&m->timer);
    // Separate buffers, because ParseDescription compares the new host with m->host while it
    // writes its results.
    u8 host[kMaxHost], path[kMaxPath];
    u32 hostLength = kMaxHost, pathLength = kMaxPath;
    const bool good = ParseDescription(m->reply.data, m->reply.length, m->host, m->hostLength, host, &hostLength,
                                       path, &pathLength);
    UArray::Free(&m->reply);
    if (!good) {
        Log(m, "Received incompatible desc reply!\n", true);
        return;
    }
    std::memcpy(m->path, path, pathLength);
    m->pathLength = u8(pathLength);
    // A control URL that is a bare path gives no host, and the current host and port then stay in
    // use.
    if (hostLength) std::memcpy(m->host, host, hostLength), m->hostLength = u8(hostLength);
    Log(m, "Received good desc reply.\n");
    try {
        ConnectTo(m, &HandleSoapReply);
    } catch (const SError&) {
        USocket::Dispose(&m->tcp);
        UTimer::Dispose(&m->timer);
        Log(m, "Error, disconnected!\n", true);
    }
}

void HandleSoapReply(void* mapper, SSocket* socket, u32 message) {
    auto* m = static_cast<SUPnPMapper*>(mapper);
    if (message == kSocketConnected) {
        Log(m, "Connected.\n");
        // The fixed header text and the digits of the length take at most 191 bytes, which leaves
        // 409 for path and host together. Longer ones would push the end of the body out of the
        // block while Content-Length still counted it.
        const u32 capacity = 600 + m->bodyLength;
        SText t{static_cast<u8*>(UMemory::Alloc(capacity)), 0, capacity};
        t.Add("POST ");
        t.Add(m->path, m->pathLength);
        t.Add(" HTTP/1.1\r\nHost: ");
        t.Add(m->host, m->hostLength);
        t.Add("\r\nContent-Length: ");
        t.AddNumber(m->bodyLength);
        // Without "Connection: close" a router keeps the connection open and the job never ends.
        t.Add("\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
              "SOAPACTION: \"urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\"\r\n"
              "Connection: close\r\n\r\n");
        t.Add(m->body, m->bodyLength);
        USocket::SendOwned(socket, &t.data, t.length);
        Log(m, "Sent port mapping command.\n");
        return;
    }
    if (!GatherReply(m, socket, message)) return;
    USocket::Dispose(&m->tcp);
    UTimer::Dispose(&m->timer);
    // An empty reply means the connection ended before any answer, which includes one that was
    // never made.
    if (m->reply.length == 0) {
        Log(m, "Error, disconnected!\n", true);
    } else if (IsSuccessReply(m->reply.data, m->reply.length)) {
        Log(m, "Received reply, all done! Yay!\n");
    } else {
        Log(m, "Router refused the port mapping.\n", true);
    }
    UArray::Free(&m->reply);
}

void SplitUrl(const u8* text, u32 length, u8* host, u32* hostCapacity, u8* path, u32* pathCapacity) {
    const u32 hostRoom = hostCapacity ? *hostCapacity : 0, pathRoom = pathCapacity ? *pathCapacity : 0;
    if (hostCapacity) *hostCapacity = 0;
    if (pathCapacity) *pathCapacity = 0;
    if (!text) return;
    u32 i = 0;
    while (i < length && text[i] == ' ') ++i;
    if (i < length && text[i] == '/') {
        const u32 n = length - i < pathRoom ? length - i : pathRoom;
        if (path && n) std::memcpy(path, text + i, n);
        if (pathCapacity) *pathCapacity = path ? n : 0;
        return;
    }
    // The first colon is taken as the end of the scheme, so an absolute URL must come with its
    // scheme for the host to be found.
    for (u32 k = i; k < length; ++k)
        if (text[k] == ':') {
            i = k + 1;
            break;
        }
    while (i < length && text[i] == '/') ++i;
    u32 end = i;
    while (end < length && text[end] != '/') ++end;
    const u32 h = end - i < hostRoom ? end - i : hostRoom;
    if (host && h) std::memcpy(host, text + i, h);
    if (hostCapacity) *hostCapacity = host ? h : 0;
    while (end < length && text[end] == '/') ++end;
    if (!path || pathRoom == 0) return;
    path[0] = '/';
    const u32 rest = length - end < pathRoom - 1 ? length - end : pathRoom - 1;
    if (rest) std::memcpy(path + 1, text + end, rest);
    *pathCapacity = rest + 1;
}

bool ParseDiscoveryReply(const u8* data, u32 length, const u8* sender, u32 senderLength, u8* host, u32* hostLength,
                         u8* path, u32* pathLength) {
    // For callers that need no reason for a refusal. True can still come with a host name that has
    // not been compared with the sender; HostIsSender settles that once the name is resolved.
    if (!data || !host || !path || !hostLength || !pathLength) {
        if (hostLength) *hostLength = 0;
        if (pathLength) *pathLength = 0;
        return false;
    }
    return ExamineDiscoveryReply(data, length, sender, senderLength, host, hostLength, path, pathLength) ==
           kRefusedNone;
}

bool HostIsSender(const u8* host, u32 hostLength, const u8* sender, u32 senderLength, const u8* resolved) {
    if (!host || !sender) return false;
    const u32 h = AddressPart(host, hostLength), n = AddressPart(sender, senderLength);
    // 253 is the longest a DNS name can be. The limit of 15 for the sender leaves space in from
    // for the zero that inet_pton needs.
    if (h == 0 || h > 253 || n == 0 || n > 15) return false;
    if (IsAddressLiteral(host, h)) return SameAddress(host, hostLength, sender, senderLength);
    if (!resolved) return false;
    char from[16];
    std::memcpy(from, sender, n);
    from[n] = 0;
    in_addr want;
    // resolved must point to four bytes in network order, the form inet_pton writes.
    return inet_pton(AF_INET, from, &want) == 1 && std::memcmp(&want.s_addr, resolved, 4) == 0;
}

bool ParseDescription(const u8* data, u32 length, const u8* descriptionHost, u32 descriptionHostLength, u8* host,
                      u32* hostLength, u8* path, u32* pathLength) {
    const u32 hostRoom = hostLength ? *hostLength : 0, pathRoom = pathLength ? *pathLength : 0;
    if (hostLength) *hostLength = 0;
    if (pathLength) *pathLength = 0;
    if (!data || !host || !path || !hostLength || !pathLength) return false;
    // The pattern stops before the version number, so any version of the service matches. The
    // control URL is searched from this point on, so one belonging to an earlier service in the
    // document is not taken.
    const i64 service = FindNoCase(data, length, 0, "<serviceType>urn:schemas-upnp-org:service:WANIPConnection");
    if (service < 0) return false;
    const i64 open = FindNoCase(data, length, u32(service), "<controlURL>");
    if (open < 0) return false;
    const u32 start = u32(open) + 12;
    const i64 close = FindNoCase(data, length, start, "</controlURL>");
    if (close < 0) return false;
    u32 h = hostRoom, p = pathRoom;
    SplitUrl(data + start, TrimEnd(data + start, u32(close) - start), host, &h, path, &p);
    // A path is required, but an empty host is fine: it stands for the host that served the
    // description.
    if (p == 0 || !Printable(host, h) || !Printable(path, p)) return false;
    // The port may differ, but another host is refused, so the mapping command goes to the router
    // already found.
    if (h && !SameAddress(host, h, descriptionHost, descriptionHostLength)) return false;
    *hostLength = h;
    *pathLength = p;
    return true;
}

bool IsSuccessReply(const u8* data, u32 length) {
    if (!data || FindNoCase(data, length, 0, "HTTP/1.") != 0) return false;
    // Starts just past "HTTP/1.", then skips the minor version and the spaces. In "HTTP/1.1 200
    // OK" the code is read at index 9, and the character after it must be a space or CR, so "2000"
    // does not pass.
    u32 i = 7;
    while (i < length && data[i] != ' ') ++i;
    while (i < length && data[i] == ' ') ++i;
    return length - i >= 3 && data[i] == '2' && data[i + 1] == '0' && data[i + 2] == '0' &&
           (length - i == 3 || data[i + 3] == ' ' || data[i + 3] == '\r');
}

u32 BuildSoapBody(const SUPnPRequest* r, u8* out, u32 capacity) {
    if (!r || !out) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // Writes straight into the caller's buffer, without a terminating zero. Text beyond capacity
    // is cut without an error, and the result is the number of bytes written.
    SText t{out, 0, capacity};
    t.Add("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n<s:Body>\r\n"
          "<u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">\r\n");
    t.Add("<NewRemoteHost>");
    // A null string leaves the element in place but empty, so the command keeps its full list of
    // arguments.
    t.AddEscaped(View(r->remoteHost));
    t.Add("</NewRemoteHost>\r\n<NewExternalPort>");
    t.AddNumber(r->externalPort);
    t.Add("</NewExternalPort>\r\n<NewProtocol>");
    t.AddEscaped(View(r->protocol));
    t.Add("</NewProtocol>\r\n<NewInternalPort>");
    t.AddNumber(r->internalPort);
    t.Add("</NewInternalPort>\r\n<NewInternalClient>");
    t.AddEscaped(View(r->internalClient));
    t.Add("</NewInternalClient>\r\n<NewEnabled>");
    t.AddNumber(r->enabled);
    t.Add("</NewEnabled>\r\n<NewPortMappingDescription>");
    t.AddEscaped(View(r->description));
    t.Add("</NewPortMappingDescription>\r\n<NewLeaseDuration>");
    t.AddNumber(r->leaseDuration);
    t.Add("</NewLeaseDuration>\r\n</u:AddPortMapping>\r\n</s:Body>\r\n</s:Envelope>\r\n");
    return t.length;
}

}  // namespace UUPnP
