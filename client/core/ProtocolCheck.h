#pragma once
// What the client accepts of a peer's protocol, and its header scrambler.
#include "core/Types.h"

struct STransportConn;

// "%ZQW" with kind 16, 32 or 48; "%WJM" with kind 64, which switches the connection to the console
// key text and block transform. 0 accepts, else the error code.
u32 CheckProtocolMagic(void* context, STransportConn* conn, u32 peerMagic, u8 peerKind);
// Connections that must reach one kind of peer: "%ZQW" of exactly kind 32 (file transfers, the
// remote display), 16 (voice) or 48 (the tracker client). Another kind with the same high nibble
// is 0x40073, anything else 0x40071.
u32 CheckServerMagic(void* context, STransportConn* conn, u32 peerMagic, u8 peerKind);
u32 CheckClientMagic(void* context, STransportConn* conn, u32 peerMagic, u8 peerKind);
u32 CheckTrackerMagic(void* context, STransportConn* conn, u32 peerMagic, u8 peerKind);
// The header hook of every connection the client makes.
void ScrambleHeader(u8 header[16], u32 direction);
