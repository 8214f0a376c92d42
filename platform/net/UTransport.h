#pragma once
// The encrypted transaction connection over a TCP socket: the "%TXP" handshake (hello and
// authentication, both scrambled), then messages of a 16-byte header and data padded to 16 bytes,
// every block Twofish-encrypted under the connection key.
#include "core/Types.h"
#include "core/UError.h"

struct SSocket;
struct STransportConn;

// Flags of a connection (the low 16 bits of UTransport::GetFlags).
constexpr u32 kTransportClientSide = 0x1;
constexpr u32 kTransportConnected = 0x2;     // the client's socket has connected
constexpr u32 kTransportClosed = 0x4;
constexpr u32 kTransportRefused = 0x8;       // the peer refused the login or protocol, or its proof failed
constexpr u32 kTransportEstablished = 0x10;

constexpr u32 kTransportDefaultMaxData = 0x40000;
constexpr u32 kTransactionErrorReply = 1;

// Applied to a plain header: direction 1 before it is encrypted, 0 after a received one is decrypted.
using TransportHeaderHook = void (*)(u8 header[16], u32 direction);
// 0 accepts the peer's protocol; 0x40072 peer too old, 0x40073 peer newer, any other code unknown.
using TransportProtocolCheck = u32 (*)(void* context, STransportConn* conn, u32 peerMagic, u8 peerKind);
// Server side: decides a login, calling VerifyClientProof with each key the name may use.
using TransportAcceptCheck = u8 (*)(void* context, STransportConn* conn, const SPString* peerName, u32);

namespace UTransport {
STransportConn* New(SSocket* socket, u32 protocolMagic, u8 kind, const u8* keyText, u32 keyTextLength);
void Dispose(STransportConn** ref);                 // wipes the key; the socket is not touched
void SetKeyText(STransportConn* conn, const u8* text, u32 length);   // not copied; 0 = built-in
void SetHeaderHook(STransportConn* conn, TransportHeaderHook hook);  // null = none
void SetIdentity(STransportConn* conn, const u8* name, u32 length, const u8 key[32]);  // null key = empty passphrase
u32 GetIdentity(STransportConn* conn, u8* buffer, u32 capacity, u8 key[32]);
const SPString* GetOwnNamePtr(STransportConn* conn);
void SetProtocolCheckHandler(STransportConn* conn, TransportProtocolCheck proc, void* context);
void SetAcceptHandler(STransportConn* conn, TransportAcceptCheck proc, void* context);
void SetSide(STransportConn* conn, u8 isClient);
u32 Poll(STransportConn* conn);                     // reads the socket, advances the handshake a step
u32 GetFlags(STransportConn* conn);                 // current | changed-since-last-call << 16
u32 GetPeerName(STransportConn* conn, u8* buffer, u32 capacity, u32* second);
const SPString* GetPeerNamePtr(STransportConn* conn);
void SetPeerName(STransportConn* conn, const u8* text, u32 length);
u8 GetPeerKind(STransportConn* conn);
bool VerifyClientProof(STransportConn* conn, const u8 key[32]);
void DefaultHeaderHook(u8 header[16], u32 direction);

// Messages (established connections only).
u32 Send(STransportConn* conn, u32 type, u32 replyTo, const u8* data, u32 length);
void SendErrorReply(STransportConn* conn, u32 replyTo, u32 code, u32 extra);
void SendErrorReplyFromError(STransportConn* conn, u32 replyTo, const SError* error);
u32 PeekNextId(STransportConn* conn);
// The next whole message, or null; it stays pending until Release. A message without data
// returns a non-null marker that must not be read.
const u8* Receive(STransportConn* conn, u32* length, u32* type, u32* id, u8* isReply);
void Release(STransportConn* conn);
bool ParseErrorReply(const u8* data, u32 length, SError* out);
u32 GetAvailableBytes(STransportConn* conn);
void SetMaxMessageSize(STransportConn* conn, u32 size);
u32 ReadSocket(STransportConn* conn);

// Streams: a header announcing up to 48 bits of data, then the data in pieces.
u32 SendStreamHeader(STransportConn* conn, u32 type, u32 replyTo, u32 lengthLow, u32 lengthHigh);
void SendStreamChunk(STransportConn* conn, const u8* data, u32 length);
void SendStreamPadding(STransportConn* conn);       // after pieces sent unencrypted
bool ReceiveStreamHeader(STransportConn* conn, u64* length, u32* type, u32* id, u8* isReply);
u8* ReceiveStreamChunk(STransportConn* conn, u32 minimum, u32* length);      // caller frees
u8* ReceiveStreamRawChunk(STransportConn* conn, u32 minimum, u32* length);   // not decrypted
}  // namespace UTransport
