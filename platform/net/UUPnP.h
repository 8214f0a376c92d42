#pragma once
// Asks the Internet gateway on the local network to forward a port to this computer: an SSDP
// search for a WANIPConnection service, a GET of the device description the answer names, then a
// POST of the SOAP action AddPortMapping to the service's control URL. Everything runs from socket
// and timer callbacks of the main loop; progress goes to a log callback as short English lines.
// Each stage has a time limit: four searches a second apart (then the discovery socket is
// closed), ten seconds each for the description and the action. Search answers are read a
// bounded number per loop pass, and each kind of refused answer is logged once.
// One mapper carries one job; make a new one for the next.
#include "core/Types.h"

struct SUPnPRequest {
    const SPString* protocol;         // "TCP" or "UDP"
    const SPString* remoteHost;       // null or empty: any
    const SPString* internalClient;   // this computer's address as text
    const SPString* description;
    u32 externalPort;
    u32 internalPort;
    u32 leaseDuration;                // 0: no limit
    u8 enabled;
};

struct SUPnPMapper;
struct SSocket;
struct STimer;
using UPnPLogProc = void (*)(void* context, const u8* text, u32 length, bool failure);

namespace UUPnP {
constexpr const char* kDiscoveryAddress = "239.255.255.250:1900";
constexpr u32 kMaxReply = 262144;   // an HTTP answer is cut off past this
constexpr u32 kMaxHost = 95;
constexpr u32 kMaxPath = 255;
constexpr u32 kMaxBody = 4096;

SUPnPMapper* NewMapper();
void DisposeMapper(SUPnPMapper** ref);                 // sockets, timer, buffers; null is ignored
void SetLogHandler(SUPnPMapper* mapper, UPnPLogProc proc, void* context);
// Where the searches go (default kDiscoveryAddress); tests point it at a loopback responder.
void SetDiscoveryAddress(SUPnPMapper* mapper, const u8* address, u32 length);
// A second start on one mapper raises 0x10003.
void StartMapping(SUPnPMapper* mapper, const SUPnPRequest* request);
// a.b.c.d packed with a in the lowest byte; each part taken modulo 256, missing parts are 0.
u32 ParseDottedQuad(const SPString* text);

// The steps, as the loop calls them.
void SendDiscovery(void* mapper, STimer* timer);
void HandleDiscoveryReply(void* mapper, SSocket* socket, u32 message);
void HandleDescription(void* mapper, SSocket* socket, u32 message);
void HandleSoapReply(void* mapper, SSocket* socket, u32 message);

// Parsers of the router's bytes, every read bounded by the length given.
// Leading spaces skipped; a text starting with "/" is a path alone (host length 0); else the
// scheme up to the first ":" and the "/" after it are dropped, the host runs to the next "/"
// (cut to *hostCapacity) and the path is "/" and the rest (cut to *pathCapacity). The capacities
// come back as the lengths.
void SplitUrl(const u8* text, u32 length, u8* host, u32* hostCapacity, u8* path, u32* pathCapacity);
// A search answer: an HTTP 200 answer naming the WANIPConnection service with a LOCATION whose
// host is the sender's address (sender: "a.b.c.d:port") or a host name; false when unusable. A
// name is not looked up here: the mapper looks it up (UResolver) and takes it when HostIsSender holds.
bool ParseDiscoveryReply(const u8* data, u32 length, const u8* sender, u32 senderLength, u8* host, u32* hostLength,
                         u8* path, u32* pathLength);
// True when the host (an address or a name, a port ignored) is the sender's address. A name is
// never looked up here: resolved is the address the resolver gave for it (four bytes in network
// order, null when it gave none), and the mapper waits for that look-up off the loop.
bool HostIsSender(const u8* host, u32 hostLength, const u8* sender, u32 senderLength, const u8* resolved);
// The control URL of the WANIPConnection service in a description; a host it names must be the
// description's own (descriptionHost, with or without port). False when it is missing or foreign.
bool ParseDescription(const u8* data, u32 length, const u8* descriptionHost, u32 descriptionHostLength, u8* host,
                      u32* hostLength, u8* path, u32* pathLength);
// True for an HTTP status line of 200.
bool IsSuccessReply(const u8* data, u32 length);
// The SOAP envelope of the action; returns its length (at most capacity).
u32 BuildSoapBody(const SUPnPRequest* request, u8* out, u32 capacity);
}  // namespace UUPnP
