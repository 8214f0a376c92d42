#pragma once
// Non-blocking IPv4 TCP and UDP sockets for the one event loop. Sending never blocks: what the
// kernel does not take at once is queued and sent as the socket becomes writable. Everything
// that happens to a socket reaches its owner as a numbered message through one handler, called
// from the loop. An owner may dispose its socket inside any message.
#include "core/Types.h"
#include "platform/UEventLoop.h"

struct SSocket;
using SocketHandler = void (*)(void* refcon, SSocket* socket, u32 message);

// Handler messages; other numbers are the owner's own, posted with PostMessage.
constexpr u32 kSocketReadable = 50;        // call Receive or ReceiveFrom (they re-arm this)
constexpr u32 kSocketSent = 51;            // queue down to at most one buffer, after NotifyWhenSent
constexpr u32 kSocketClosed = 52;          // closed or failed; GetError tells why; once
constexpr u32 kSocketIncoming = 53;        // a listener has a connection: call Accept
constexpr u32 kSocketConnected = 54;       // an outgoing connection is established
constexpr u32 kSocketConnectFailed = 55;   // instead of 52 when connecting failed; once

constexpr u32 kSocketTypeUdp = 2;          // New's type; any other value is TCP

// GetState values.
constexpr u8 kSocketNew = 0;
constexpr u8 kSocketListening = 4;         // or bound, for UDP
constexpr u8 kSocketConnecting = 8;
constexpr u8 kSocketOpen = 16;
constexpr u8 kSocketShut = 28;

namespace USocket {
// Life cycle.
void Init();                                        // once; installs CloseAll as the at-exit hook
SSocket* New(SocketHandler handler, void* refcon, u32 ignored, u32 type);
void SetOptions(SSocket* socket);
void Dispose(SSocket** ref);                        // no message follows; null-safe
void CloseAll();                                    // at exit: every descriptor closed
void SetHandler(SSocket* socket, SocketHandler handler, void* refcon);

// Connections. Addresses are the dotted form with port or "host.name:port". A name is looked up
// by a resolver child (UResolver) while the socket stays connecting; a look-up that finds nothing
// ends as a refused connect does, with 55 and GetError 0x40067. Dispose or Abort ends the look-up.
void Connect(SSocket* socket, const u8* address, u32 length);
u32 Listen(SSocket* socket, u32 port);
// addressCapacity: in, the text buffer's size; out, the text's length. Null when nothing was
// waiting or the flood guard refused the peer.
SSocket* Accept(SSocket* listener, SocketHandler handler, void* refcon, u8* addressText, u32* addressCapacity,
                u8* flag);
void SetFloodLimit(SSocket* socket, u32 limit, u32 window);   // 0 = defaults
void Abort(SSocket* socket);                        // 52 follows on the next pass
void CloseWhenSent(SSocket* socket);
u8 GetState(SSocket* socket);
u32 GetError(SSocket* socket);
u32 GetRemoteAddress(SSocket* socket, u8* out, u32 capacity);
u32 GetLocalAddress(SSocket* socket, u8* out, u32 capacity);
// SPString per IPv4 address other than 127.0.0.1, then a zero byte; returns bytes written.
u32 GetInterfaceAddresses(u32 ignored, u8* out, u32 capacity, u32* count);

// Data.
void Send(SSocket* socket, const u8* data, u32 length);
void SendOwned(SSocket* socket, u8** buffer, u32 length);     // takes the UMemory block; *buffer = null
u8* Receive(SSocket* socket, u32* length, u8* more);         // the caller frees the block
u32 GetQueuedBytes(SSocket* socket);
void NotifyWhenSent(SSocket* socket);
bool IsSendQueueEmpty(SSocket* socket, u8* empty);           // true: ready for more (≤ 1 buffer queued)
// Datagrams go to dotted addresses only: a name raises 0x40067.
void SendTo(SSocket* socket, const u8* address, u32 addressLength, const u8* data, u32 length);
void SendToOwned(SSocket* socket, const u8* address, u32 addressLength, u8** buffer, u32 length);
u8* ReceiveFrom(SSocket* socket, u8* addressText, u32* addressCapacity, u32* length, u8* more);
void PostMessage(SSocket* socket, u32 message);              // delivered on the next pass
void RearmAll();

// Parses "a.b.c.d:port" into a 16-byte IPv4 socket address (returns 16, *isName 0), or else
// takes a host name: *isName 1, the name zero-terminated in out (256 bytes), the port after the
// last ":"; returns the name's length. 0 means failure.
u32 ParseAddress(const u8* text, u32 length, u8* out, u8* isName, u16* port);

// The dispatcher of kSourceSocket.
void HandleEvent(SEventSourceId id, u32 refcon, u32 flags);

// URLs: a scheme is put before a bare name; the desktop's opener is started, not waited for.
i32 OpenUrl(const u8* text, u32 length);
using UrlHandlerProc = void (*)(void* context, const u8* text, u32 length);
void SetUrlHandler(UrlHandlerProc proc);            // no requests to open URLs reach us here
}  // namespace USocket
