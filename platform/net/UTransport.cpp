/*
 * Runs an encrypted message connection on top of one USocket. After New, the owner sets key text,
 * identity and handlers, picks a side with SetSide and calls Poll as socket messages arrive; Poll
 * queues the received blocks and lets Step carry the handshake as far as they allow. Each side
 * sends a hello with a nonce and an offset into the shared key text, then an authentication
 * answering the other's hello. Once established, Send and the stream calls encrypt in 16-byte
 * blocks, while Receive and ReceiveStreamHeader read from the same queue. Handshake and format
 * failures mark the connection closed before they raise.
 */
#include "platform/net/UTransport.h"

#include <cstring>

#include "core/UEncrypt.h"
#include "core/UMemory.h"
#include "core/URandom.h"
#include "core/USHA1.h"
#include "core/UTwofish.h"
#include "core/UWire.h"
#include "platform/UTimer.h"
#include "core/TransportConstants.h"
#include "platform/net/USocket.h"

namespace {
constexpr u32 kTag = ModuleTag("TRN");
constexpr u32 kMagic = 0x2aa24aec;
constexpr u32 kQueueLimit = 128;
constexpr u32 kHelloFixed = 36;
// CheckHello rejects sizes from here up. Sizes are multiples of 4, so the largest hello is 2048
// bytes and fits TakeHello's stack buffer.
constexpr u32 kHelloLimit = 2049;
// 20 bytes of proof, 20 bytes of key text, the status byte at offset 40 and three zero bytes.
constexpr u32 kAuthSize = 44;
constexpr u32 kSliceSize = 20;
constexpr u8 kStatusAccepted = 16;
constexpr u8 kStatusRefused = 1;
constexpr u8 kStatusUnknownProtocol = 2;
constexpr u8 kStatusReceiverTooOld = 3;
constexpr u8 kStatusReceiverNewer = 4;

// A client goes 1, 2, 3, 6 and a server 4, 5, 6; a failure leads to 8 from wherever it happens,
// and Step does nothing in 6 or 8.
enum : u8 {
    kStateCreated = 0,
    kStateConnecting = 1,
    kStateClientHello = 2,
    kStateClientAuth = 3,
    kStateServerHello = 4,
    kStateServerAuth = 5,
    kStateEstablished = 6,
    kStateClosed = 8,
};

// The queue owns data, a UMemory block, from QueueAppend until the block is used up, merged or
// dropped by FreeQueue.
struct SReceivedBuffer {
    u8* data;
    u32 length;
};

// Receive returns the address of this byte for a message without data, so that null can keep
// meaning "nothing complete yet".
u8 gEmptyMessageMarker;

}  // namespace

struct STransportConn {
    // Holds kMagic while the object is usable; Check raises on anything else.
    u32 magic;
    u32 protocolMagic;
    TransportHeaderHook headerHook;
    SSocket* socket;
    u32 maxDataLength;
    u8* pendingData;
    // Header plus padded data of the message handed out by Receive, still in the queue; nonzero
    // until Release.
    u32 pendingBytes;
    u32 lastId;
    // Data bytes of the current incoming stream not yet handed out, without the padding at its
    // end.
    u64 streamRemaining;
    SPString ownName;
    SPString peerName;
    u8 ownNonce[12];
    u8 peerNonce[12];
    TransportAcceptCheck acceptCheck;
    void* acceptContext;
    TransportProtocolCheck protocolCheck;
    void* protocolContext;
    // Points into TakeClientAuth's stack frame while acceptCheck runs, and is null otherwise.
    const u8* pendingProof;
    // Low half: the current kTransport bits. High half: the bits as GetFlags last reported them.
    u32 flags;
    u8 state;
    u8 ownKind;
    u8 peerKind;
    u8 padOwed;
    // askedOffset is where we told the peer to read its key text; peerAskedOffset is where the
    // peer told us to read ours.
    u16 askedOffset;
    u16 peerAskedOffset;
    u32 keyTextLength;
    // Borrowed, not copied: the text given to SetKeyText must outlive the handshake.
    const u8* keyText;
    SReceivedBuffer queue[kQueueLimit];
    u32 queueCount;
    u32 firstConsumed;   // bytes of queue[0] already taken
    u32 available;       // unconsumed bytes in the queue
    u8 connectionKey[32];
    STwofishContext cipher;
};

namespace {

STransportConn* Check(STransportConn* conn) {
    if (!conn || conn->magic != kMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return conn;
}

u32 RoundUp16(u32 n) { return (n + 15) & ~15u; }

// --- The receive queue: buffers as the socket filled them, consumed from the front. ---

void QueueCopy(const STransportConn* c, u32 offset, u8* out, u32 n) {
    // Counts from the start of queue[0]. With 10 bytes consumed and offset 16, skip is 26; a first
    // buffer of 20 bytes is passed over and copying starts at byte 6 of the second. If the queue
    // runs out, the rest of out stays unwritten, so callers compare with available first.
    u32 skip = c->firstConsumed + offset;
    for (u32 i = 0; i < c->queueCount && n; ++i) {
        const SReceivedBuffer& b = c->queue[i];
        if (skip >= b.length) {
            skip -= b.length;
            continue;
        }
        u32 take = b.length - skip < n ? b.length - skip : n;
        std::memcpy(out, b.data + skip, take);
        out += take;
        n -= take;
        skip = 0;
    }
}

void QueueConsume(STransportConn* c, u32 n) {
    // n must not exceed available, or this unsigned count wraps.
    c->available -= n;
    while (n && c->queueCount) {
        SReceivedBuffer& b = c->queue[0];
        u32 left = b.length - c->firstConsumed;
        if (n < left) {
            c->firstConsumed += n;
            return;
        }
        // The front buffer is used up. With buffers of 20 and 30 bytes and 10 already consumed,
        // taking 16 frees the first and leaves firstConsumed at 6 in the second.
        n -= left;
        UMemory::Free(&b.data);
        std::memmove(&c->queue[0], &c->queue[1], (c->queueCount - 1) * sizeof(SReceivedBuffer));
        --c->queueCount;
        c->firstConsumed = 0;
    }
}

// Takes ownership of data. Bytes go on at the end, so reading more while a received message awaits
// Release leaves that message at the front.
void QueueAppend(STransportConn* c, u8* data, u32 length) {
    if (c->queueCount == kQueueLimit) {
        // Merge everything unconsumed and the new buffer into one.
        u32 total = c->available + length;
        u8* merged = static_cast<u8*>(UMemory::Alloc(total));
        QueueCopy(c, 0, merged, c->available);
        std::memcpy(merged + c->available, data, length);
        UMemory::Free(&data);
        for (u32 i = 0; i < c->queueCount; ++i) UMemory::Free(&c->queue[i].data);
        c->queueCount = 0;
        c->firstConsumed = 0;
        // Zeroed because the append below adds total, which already includes these bytes.
        c->available = 0;
        data = merged;
        length = total;
    }
    c->queue[c->queueCount++] = {data, length};
    c->available += length;
}

void FreeQueue(STransportConn* c) {
    for (u32 i = 0; i < c->queueCount; ++i) UMemory::Free(&c->queue[i].data);
    c->queueCount = 0;
    c->firstConsumed = 0;
    c->available = 0;
}

// --- Failure paths: the state becomes closed before anything is raised. ---

[[noreturn]] void Fail(STransportConn* c, u32 code, u32 line, u32 extraFlags = 0) {
    c->flags |= kTransportClosed | extraFlags;
    c->state = kStateClosed;
    USocket::Abort(c->socket);
    UError::ThrowAt(code, kTag, line);
}

// --- Handshake pieces. ---

// The keystream of hello and authentication: word 0 is the seed and stays as it is.
void Scramble(u8* message, u32 size) {
    // Since this is an XOR with a stream that depends on the seed and the position alone, the same
    // call scrambles and unscrambles, and the first 36 bytes of a hello can be undone before the
    // rest has arrived. A tail shorter than 4 bytes would be left as it is, which is why hello
    // sizes are rounded up to 4.
    u32 x = UWire::GetU32(message);
    for (u32 at = 4; at + 4 <= size; at += 4) {
        x = 2 * x + TransportConstants::kScrambleQ;
        UWire::PutU32(message + at, UWire::GetU32(message + at) ^ x);
    }
}

// Keeps connectionKey and the cipher schedule in step; ComputeProof uses both, so a key must not
// be changed in one place alone.
void KeyCipher(STransportConn* c, const u8 key[32]) {
    if (key != c->connectionKey) std::memcpy(c->connectionKey, key, 32);
    UTwofish::SetKey(&c->cipher, c->connectionKey);
}

// Interleaves the 32 key bytes with the 12 nonce bytes, hashes the 44 bytes and encrypts the first
// 16 of the 20 digest bytes; the last 4 stay plain digest. Both sides get the same proof when they
// hold the same key and use the nonce of the side that checks it.
void ComputeProof(const STransportConn* c, const u8 nonce[12], u8 proof[20]) {
    const u8* k = c->connectionKey;
    u8 input[44];
    UWire::Writer w(input, sizeof input);
    w.Bytes(k, 4);
    w.Bytes(nonce, 4);
    w.Bytes(k + 4, 8);
    w.Bytes(nonce + 4, 4);
    w.Bytes(k + 12, 8);
    w.Bytes(nonce + 8, 4);
    w.Bytes(k + 20, 12);
    USHA1::Digest(input, sizeof input, proof);
    UTwofish::EncryptBlock(&c->cipher, proof, proof);
    UMemory::Wipe(input, sizeof input);
}

void KeySlice(const STransportConn* c, u32 offset, u8 out[20]) {
    // The offset may come from the peer, whose key text can be longer than ours; zeros are then
    // sent in place of a read past the end.
    if (offset + kSliceSize > c->keyTextLength) std::memset(out, 0, kSliceSize);
    else std::memcpy(out, c->keyText + offset, kSliceSize);
}

void SendHello(STransportConn* c) {
    u32 r = URandom::GetUInt32();
    // Leaves room for a full slice: a text of 100 bytes gives offsets 0 to 80, and one of 20 bytes
    // gives just 0. SetKeyText's limits of 20 and 65535 keep the divisor above zero and the offset
    // within 16 bits.
    c->askedOffset = u16(r % (c->keyTextLength - 19));
    if (std::memcmp(c->ownNonce, c->peerNonce, 12) == 0) {
        // Never echo the peer's nonce back.
        u32 low = u32(c->ownNonce[8]) | u32(c->ownNonce[9]) << 8 | u32(c->ownNonce[10]) << 16 | u32(c->ownNonce[11]) << 24;
        // A client fails with 0x40074 when the server's nonce equals its own, so a server with
        // equal bytes moves its nonce on by one before sending it.
        ++low;
        for (int i = 0; i < 4; ++i) c->ownNonce[8 + i] = u8(low >> (8 * i));
    }
    // Rounded up to whole words for Scramble: a 5-byte name gives 41, sent as 44, with the spare
    // bytes zero from AllocClear.
    u32 size = (kHelloFixed + c->ownName.len + 3) & ~3u;
    u8* hello = static_cast<u8*>(UMemory::AllocClear(size));
    UWire::Writer w(hello, size, kTag);
    // The random word serves twice, as the scramble seed, which travels unchanged, and as the
    // source of askedOffset.
    w.U32(r);
    w.U32(TransportConstants::kMagicTXP);
    w.U32(c->protocolMagic);
    w.U8(1);
    w.U8(c->ownKind);
    w.U8(0);
    w.U8(c->ownName.len);
    w.U32(0);
    w.U16(0);
    w.U16(c->askedOffset);
    w.Bytes(c->ownNonce, 12);
    w.Bytes(c->ownName.text, c->ownName.len);
    Scramble(hello, size);
    USocket::SendOwned(c->socket, &hello, size);
}

void SendAuth(STransportConn* c, u8 status) {
    u8 auth[kAuthSize] = {};
    if (status == kStatusAccepted) {
        // Proves our key over the nonce the peer sent, so an answer recorded for another nonce
        // does not fit.
        ComputeProof(c, c->peerNonce, auth);
        KeySlice(c, c->peerAskedOffset, auth + 20);
    } else {
        u32 nonceWord = u32(c->peerNonce[4]) | u32(c->peerNonce[5]) << 8 | u32(c->peerNonce[6]) << 16 |
                        u32(c->peerNonce[7]) << 24;
        // A refusal carries no proof and no key text, just bytes 4 to 7 of the peer's nonce,
        // masked.
        UWire::PutU32(auth, nonceWord ^ TransportConstants::kRefusalMask);
    }
    auth[40] = status;
    Scramble(auth, kAuthSize);
    USocket::Send(c->socket, auth, kAuthSize);
}

// Refusal of the peer's hello: the peer learns why before the connection closes.
[[noreturn]] void RefuseHello(STransportConn* c, const u8* hello, u8 status, u32 code, u32 line) {
    c->flags |= kTransportClosed;
    c->state = kStateClosed;
    // Taken from the hello here because TakeHello has not stored it yet; SendHello compares
    // against it and SendAuth builds the refusal from it.
    std::memcpy(c->peerNonce, hello + 24, 12);
    // A waiting client reads a hello before any authentication, so a server must send its own
    // first or the refusal would be parsed as a hello. A client has already sent its hello.
    if (!(c->flags & kTransportClientSide)) SendHello(c);
    SendAuth(c, status);
    // Abort could drop the queued refusal. Poll's guard sees the closed state and leaves the
    // socket alone for the same reason.
    USocket::CloseWhenSent(c->socket);
    UError::ThrowAt(code, kTag, line);
}

u8 StatusForCode(u32 code) {
    if (code == 0x40072) return kStatusReceiverTooOld;
    if (code == 0x40073) return kStatusReceiverNewer;
    return kStatusUnknownProtocol;
}

// Checks the first 36 bytes (unscrambled) of a hello and returns the whole hello's size.
u32 CheckHello(STransportConn* c, const u8* hello) {
    // TakeHello calls this again on each attempt until the whole hello has arrived, so
    // protocolCheck may run several times for one hello and should not count on a single call.
    UWire::Reader in(hello, kHelloFixed, kTag);
    in.Skip(4);
    if (in.U32() != TransportConstants::kMagicTXP) Fail(c, 0x40071, __LINE__);
    u32 peerMagic = in.U32();
    u8 version = in.U8();
    u8 kind = in.U8();
    u8 extensionA = in.U8();
    u8 nameLength = in.U8();
    in.Skip(4);
    u16 extensionB = in.U16();
    if (version == 0) RefuseHello(c, hello, kStatusReceiverTooOld, 0x40072, __LINE__);
    if (version > 1) RefuseHello(c, hello, kStatusReceiverNewer, 0x40073, __LINE__);
    c->peerKind = kind;
    u32 code = 0;
    if (c->protocolCheck) {
        // A handler replaces both built-in comparisons. Zero accepts; any other value is raised
        // here and sent to the peer as the status StatusForCode picks.
        code = c->protocolCheck(c->protocolContext, c, peerMagic, kind);
    } else if (peerMagic != c->protocolMagic) {
        code = 0x40071;
    } else if (kind != c->ownKind) {
        // With our kind 5 and the peer's 4, this side raises 0x40072 and sends status 3; a client
        // that receives it raises 0x40073.
        code = kind < c->ownKind ? 0x40072 : 0x40073;
    }
    if (code) RefuseHello(c, hello, StatusForCode(code), code, __LINE__);
    u32 size = (kHelloFixed + extensionA + extensionB + nameLength + 3) & ~3u;
    if (size >= kHelloLimit) Fail(c, 0x40075, __LINE__);
    return size;
}

// States 2 and 4: the peer's hello.
void TakeHello(STransportConn* c) {
    if (c->available < kHelloFixed) return;
    u8 head[kHelloFixed];
    QueueCopy(c, 0, head, kHelloFixed);
    Scramble(head, kHelloFixed);
    u32 size = CheckHello(c, head);
    // Nothing has been consumed so far, so the next call starts over from the same bytes.
    if (c->available < size) return;

    u8 hello[kHelloLimit];
    QueueCopy(c, 0, hello, size);
    QueueConsume(c, size);
    // The queue still holds the scrambled form; head was a separate copy, so the whole hello is
    // unscrambled from its seed again.
    Scramble(hello, size);
    UWire::Reader in(hello, size, kTag);
    in.Skip(14);
    u8 extensionA = in.U8();
    u8 nameLength = in.U8();
    in.Skip(4);
    u16 extensionB = in.U16();
    c->peerAskedOffset = in.U16();
    in.Copy(c->peerNonce, 12);
    in.Skip(size_t(extensionA) + extensionB);
    const u8* name = in.Bytes(nameLength);
    // Longer names are cut to the 31 bytes that ownName is also limited to.
    c->peerName.len = nameLength > 31 ? 31 : nameLength;
    std::memcpy(c->peerName.text, name, c->peerName.len);

    if (!(c->flags & kTransportClientSide)) {
        // The server answers with its hello and waits; the client is the first to authenticate.
        SendHello(c);
        c->state = kStateServerAuth;
        return;
    }
    if (std::memcmp(c->peerNonce, c->ownNonce, 12) == 0) Fail(c, 0x40074, __LINE__);
    SendAuth(c, kStatusAccepted);
    c->state = kStateClientAuth;
}

// State 3: the server's answer to our authentication.
void TakeServerAuth(STransportConn* c) {
    if (c->available < kAuthSize) return;
    u8 auth[kAuthSize];
    QueueCopy(c, 0, auth, kAuthSize);
    QueueConsume(c, kAuthSize);
    Scramble(auth, kAuthSize);
    switch (auth[40]) {
        case kStatusAccepted: break;
        case kStatusRefused: Fail(c, 0x40070, __LINE__, kTransportRefused);
        // The status speaks of us, the receiver: "too old" means the peer is the more recent one.
        case kStatusReceiverTooOld: Fail(c, 0x40073, __LINE__, kTransportRefused);
        case kStatusReceiverNewer: Fail(c, 0x40072, __LINE__, kTransportRefused);
        default: Fail(c, 0x40071, __LINE__, kTransportRefused);
    }
    u8 slice[kSliceSize];
    KeySlice(c, c->askedOffset, slice);
    // Checks that the server read the same key text at the offset we chose; a mismatch is reported
    // apart from a wrong key, which the proof below detects.
    if (std::memcmp(slice, auth + 20, kSliceSize) != 0) Fail(c, 0x40074, __LINE__);
    u8 proof[20];
    ComputeProof(c, c->ownNonce, proof);
    if (std::memcmp(proof, auth, 20) != 0) Fail(c, 0x40070, __LINE__, kTransportRefused);
    c->flags |= kTransportEstablished;
    c->state = kStateEstablished;
}

// State 5: the client's authentication; a refusal is answered, not raised.
void TakeClientAuth(STransportConn* c) {
    if (c->available < kAuthSize) return;
    u8 auth[kAuthSize];
    QueueCopy(c, 0, auth, kAuthSize);
    QueueConsume(c, kAuthSize);
    Scramble(auth, kAuthSize);
    u8 slice[kSliceSize];
    KeySlice(c, c->askedOffset, slice);
    bool accepted = false;
    // Without an accept handler every client is refused.
    if (auth[40] == kStatusAccepted && std::memcmp(slice, auth + 20, kSliceSize) == 0 && c->acceptCheck) {
        c->pendingProof = auth;
        UMemory::Guard clear([c] { c->pendingProof = nullptr; });   // the proof lives only in this frame
        // The handler is expected to call VerifyClientProof, which also sets the key for the
        // answer below and all later traffic. It must not dispose the connection, which is still
        // used after it returns.
        accepted = c->acceptCheck(c->acceptContext, c, &c->peerName, 0) != 0;
    }
    if (accepted) {
        SendAuth(c, kStatusAccepted);
        c->flags |= kTransportEstablished;
        c->state = kStateEstablished;
        return;
    }
    c->flags |= kTransportClosed | kTransportRefused;
    c->state = kStateClosed;
    // Sent after the state is closed but before the socket is; Poll then returns normally and the
    // owner learns of the refusal from GetFlags.
    SendAuth(c, kStatusRefused);
    USocket::CloseWhenSent(c->socket);
}

void Step(STransportConn* c) {
    switch (c->state) {
        case kStateConnecting:
            // kSocketOpen: the hello has to wait for the connection, so a client needs a Poll once
            // kSocketConnected arrives.
            if (USocket::GetState(c->socket) == 16) {
                c->flags |= kTransportConnected;
                SendHello(c);
                c->state = kStateClientHello;
            }
            break;
        case kStateClientHello:
        case kStateServerHello: TakeHello(c); break;
        case kStateClientAuth: TakeServerAuth(c); break;
        case kStateServerAuth: TakeClientAuth(c); break;
        default: break;
    }
}

// --- Messages. ---

u32 PadValue(u32 id) { return id * 1103515245u + 12345u; }

// Repeats the four bytes of PadValue, lowest first: id 1 gives 0x41C67EA6, so the block holds A6
// 7E C6 41 four times. Receivers drop the padding by length and do not look at it.
void FillPad(u8* block, u32 id) {
    u32 v = PadValue(id);
    for (int i = 0; i < 16; ++i) block[i] = u8(v >> (8 * (i % 4)));
}

// length must be a multiple of 16, or the last block runs past the buffer. Blocks do not depend on
// each other, which lets PeekHeader decrypt a header before its data is here.
void EncryptBlocks(const STransportConn* c, u8* data, u32 length) {
    for (u32 at = 0; at < length; at += 16) UTwofish::EncryptBlock(&c->cipher, data + at, data + at);
}

void DecryptBlocks(const STransportConn* c, u8* data, u32 length) {
    for (u32 at = 0; at < length; at += 16) UTwofish::DecryptBlock(&c->cipher, data + at, data + at);
}

void RequireEstablished(const STransportConn* c) {
    if (!(c->flags & kTransportEstablished) || c->state != kStateEstablished)
        UError::ThrowAt(ErrCode::ProtocolBreach, kTag, __LINE__);
}

// Skips 0 on wrapping, because a receiver closes the connection on id 0.
u32 NextId(const STransportConn* c) { return c->lastId == 0xFFFFFFFF ? 1 : c->lastId + 1; }

// Id, type and reply flag of an outgoing message.
u32 TakeId(STransportConn* c, u32 type, u32 replyTo) {
    Check(c);
    RequireEstablished(c);
    if (type == 0) UError::Throw(ErrCode::InvalidValue);
    // A reply reuses the request's id and does not advance lastId.
    if (replyTo) return replyTo;
    c->lastId = NextId(c);
    return c->lastId;
}

void WriteHeader(const STransportConn* c, u8* header, u32 id, u32 type, bool reply, u32 high, u32 low) {
    UWire::Writer w(header, 16, kTag);
    w.U32(id);
    w.U32(type);
    w.U16(reply ? 1 : 0);
    w.U16(u16(high));
    w.U32(low);
    // The hook sees the header in plain form, here with 1 before encryption and in PeekHeader with
    // 0 after decryption, so it can alter the bytes and undo that on the other side.
    c->headerHook(header, 1);
}

// The decrypted first header of the queue.
void PeekHeader(const STransportConn* c, u8 header[16]) {
    // Works on a copy. Receive peeks again until the message is complete, so the header hook must
    // give the same result each time for the same bytes.
    QueueCopy(c, 0, header, 16);
    UTwofish::DecryptBlock(&c->cipher, header, header);
    c->headerHook(header, 0);
}

u8* TakeStreamPiece(STransportConn* c, u32 minimum, u32* length, bool decrypt) {
    Check(c);
    *length = 0;
    u32 whole = c->available & ~15u;
    if (whole == 0) return nullptr;
    u32 piece;
    // More is to come than is here, so hand out whole 4096-byte pages: 10000 bytes available give
    // a piece of 8192. Below one page, or below minimum, the caller gets null and waits.
    if (c->streamRemaining > whole) {
        if (whole < minimum || c->available < 4096) return nullptr;
        piece = c->available & ~4095u;
        *length = piece;
        c->streamRemaining -= piece;
    } else {
        if (c->streamRemaining == 0) return nullptr;
        // The rest of the stream is here, padding included. With 100 bytes remaining and 120
        // available, whole is 112; 112 bytes are consumed and *length is 100.
        piece = RoundUp16(u32(c->streamRemaining));
        *length = u32(c->streamRemaining);
        c->streamRemaining = 0;
    }
    u8* out = static_cast<u8*>(UMemory::Alloc((piece + 4095) & ~4095u));
    QueueCopy(c, 0, out, piece);
    QueueConsume(c, piece);
    if (decrypt) DecryptBlocks(c, out, piece);
    return out;
}

}  // namespace

namespace UTransport {

// Lets WriteHeader and PeekHeader call the hook without a null test.
void DefaultHeaderHook(u8*, u32) {}

STransportConn* New(SSocket* socket, u32 protocolMagic, u8 kind, const u8* keyText, u32 keyTextLength) {
    if (!socket) UError::Throw(ErrCode::InvalidValue);
    auto owned = UMemory::AllocClearOwned<STransportConn>(sizeof(STransportConn));
    STransportConn* c = owned.get();
    c->socket = socket;
    c->protocolMagic = protocolMagic;
    c->ownKind = kind;
    c->maxDataLength = kTransportDefaultMaxData;
    c->headerHook = &DefaultHeaderHook;
    // Ids start at a random point; the first message gets the one after it.
    URandom::GetBytes(reinterpret_cast<u8*>(&c->lastId), 4);

    u8 random[8];
    URandom::GetBytes(random, sizeof random);
    // The time fills the first eight bytes, some of which random bits then replace or alter; the
    // last four are wholly random.
    UWire::PutU64(c->ownNonce, UTimer::GetCurrentTime());
    c->ownNonce[0] = random[0];
    c->ownNonce[1] = random[1];
    c->ownNonce[6] ^= random[2] & 3;
    c->ownNonce[7] = random[3];
    std::memcpy(c->ownNonce + 8, random + 4, 4);

    // Set before the calls below because they go through Check; if one raises, the guard clears it
    // again before the block is freed.
    c->magic = kMagic;
    UMemory::Guard unmark([c] { c->magic = 0; });
    SetKeyText(c, keyText, keyTextLength);
    SetIdentity(c, nullptr, 0, nullptr);
    unmark.Dismiss();
    return owned.release();
}

// Leaves the socket to its owner. Data returned by Receive and not yet released is freed too, so
// pointers to it end here.
void Dispose(STransportConn** ref) {
    if (!ref || !*ref) return;
    STransportConn* c = *ref;
    if (c->magic != kMagic) {
        *ref = nullptr;
        return;
    }
    UMemory::Free(&c->pendingData);
    FreeQueue(c);
    // The structure holds the connection key and the cipher schedule, so it is wiped before the
    // memory goes back.
    UMemory::Wipe(c, sizeof(STransportConn));
    UMemory::Free(ref);
}

void SetKeyText(STransportConn* conn, const u8* text, u32 length) {
    Check(conn);
    if (length == 0) {
        conn->keyText = reinterpret_cast<const u8*>(TransportConstants::kDefaultKeyText);
        conn->keyTextLength = TransportConstants::kDefaultKeyTextLength;
        return;
    }
    // 20 bytes make one full slice, and 65535 keeps offsets within the hello's 16-bit field.
    if (!text || length < 20 || length > 65535) UError::Throw(ErrCode::InvalidValue);
    conn->keyText = text;
    conn->keyTextLength = length;
}

void SetHeaderHook(STransportConn* conn, TransportHeaderHook hook) {
    Check(conn)->headerHook = hook ? hook : &DefaultHeaderHook;
}

void SetIdentity(STransportConn* conn, const u8* name, u32 length, const u8 key[32]) {
    Check(conn);
    if (!name) length = 0;
    conn->ownName.len = u8(length > 31 ? 31 : length);
    if (conn->ownName.len) std::memcpy(conn->ownName.text, name, conn->ownName.len);
    if (key) {
        KeyCipher(conn, key);
    } else {
        // A null key does not keep the present one. To change just the name, pass the key that
        // GetIdentity returns.
        SPassphraseKey empty;
        UEncrypt::MakePassphraseKey(nullptr, 0, &empty);
        KeyCipher(conn, reinterpret_cast<const u8*>(&empty));
        UMemory::Wipe(&empty, sizeof empty);
    }
}

// Copies at most capacity bytes, without a terminating zero, and returns the count.
u32 GetIdentity(STransportConn* conn, u8* buffer, u32 capacity, u8 key[32]) {
    Check(conn);
    if (key) std::memcpy(key, conn->connectionKey, 32);
    u32 n = conn->ownName.len < capacity ? conn->ownName.len : capacity;
    if (buffer && n) std::memcpy(buffer, conn->ownName.text, n);
    return buffer ? n : 0;
}

const SPString* GetOwnNamePtr(STransportConn* conn) { return &Check(conn)->ownName; }

void SetProtocolCheckHandler(STransportConn* conn, TransportProtocolCheck proc, void* context) {
    Check(conn);
    conn->protocolCheck = proc;
    conn->protocolContext = context;
}

void SetAcceptHandler(STransportConn* conn, TransportAcceptCheck proc, void* context) {
    Check(conn);
    conn->acceptCheck = proc;
    conn->acceptContext = context;
}

// Allowed once, straight after set-up: it leaves the created state, and a second call raises.
void SetSide(STransportConn* conn, u8 isClient) {
    Check(conn);
    if (conn->state != kStateCreated) UError::ThrowAt(ErrCode::ProtocolBreach, kTag, __LINE__);
    if (isClient) {
        conn->flags |= kTransportClientSide;
        conn->state = kStateConnecting;
    } else {
        conn->flags &= ~kTransportClientSide;
        conn->state = kStateServerHello;
    }
}

// Returns the bytes read, not handshake progress; use GetFlags for that. Once established it just
// fills the queue for Receive, and bytes that came right behind the handshake are already there.
u32 Poll(STransportConn* conn) {
    Check(conn);
    u32 n = ReadSocket(conn);
    {
        // A step that failed on its own has already closed (or is sending a refusal first).
        UMemory::Guard closing([conn] {
            // Reached when something raised without closing, such as an exception from a handler.
            if (conn->state != kStateClosed) {
                conn->flags |= kTransportClosed;
                conn->state = kStateClosed;
                USocket::Abort(conn->socket);
            }
        });
        // Every step the bytes already here allow: a hello and a refusal may come in one read,
        // and nothing would call again for the refusal.
        for (;;) {
            u8 before = conn->state;
            Step(conn);
            if (conn->state == before || conn->state == kStateClosed || conn->state == kStateEstablished) break;
        }
        closing.Dismiss();
    }
    return n;
}

u32 GetFlags(STransportConn* conn) {
    Check(conn);
    u32 now = conn->flags & 0xFFFF;
    u32 before = conn->flags >> 16;
    conn->flags = now | now << 16;
    // The upper half shows which bits changed since the last call. If two bits were set since, the
    // first call returns 0x00030003 for bits 0 and 1 and the next returns 0x00000003. Reading
    // resets the change marks, so one place should do it.
    return now | (now ^ before) << 16;
}

u32 GetPeerName(STransportConn* conn, u8* buffer, u32 capacity, u32* second) {
    Check(conn);
    if (second) *second = 0;
    u32 n = conn->peerName.len < capacity ? conn->peerName.len : capacity;
    if (buffer && n) std::memcpy(buffer, conn->peerName.text, n);
    return buffer ? n : 0;
}

const SPString* GetPeerNamePtr(STransportConn* conn) { return &Check(conn)->peerName; }

void SetPeerName(STransportConn* conn, const u8* text, u32 length) {
    Check(conn);
    if (!text) length = 0;
    conn->peerName.len = u8(length > 31 ? 31 : length);
    if (conn->peerName.len) std::memcpy(conn->peerName.text, text, conn->peerName.len);
}

u8 GetPeerKind(STransportConn* conn) { return Check(conn)->peerKind; }

bool VerifyClientProof(STransportConn* conn, const u8 key[32]) {
    Check(conn);
    if (!key || !conn->pendingProof) return false;
    // The key stays in place even when the proof does not match. A handler that tries several keys
    // must stop at the first match, since the last one tried encrypts the answer and all that
    // follows.
    KeyCipher(conn, key);
    u8 expected[20];
    // The client built its proof over the nonce from our hello, hence ownNonce.
    ComputeProof(conn, conn->ownNonce, expected);
    return std::memcmp(expected, conn->pendingProof, 20) == 0;
}

u32 Send(STransportConn* conn, u32 type, u32 replyTo, const u8* data, u32 length) {
    u32 id = TakeId(conn, type, replyTo);
    if (!data) length = 0;
    u32 padded = RoundUp16(length);
    if (padded < length) UError::Throw(ErrCode::InvalidValue);
    u32 total = 16 + padded;
    u8* buffer = static_cast<u8*>(UMemory::Alloc(total));
    WriteHeader(conn, buffer, id, type, replyTo != 0, 0, length);
    if (padded) {
        // Order matters: the pad fills the whole last block and the data then overwrites its
        // front. For 20 bytes of data, total is 48, the pad goes to 32 to 47 and the data to 16 to
        // 35, leaving 12 pad bytes.
        FillPad(buffer + total - 16, id);
        std::memcpy(buffer + 16, data, length);
    }
    EncryptBlocks(conn, buffer, total);
    USocket::SendOwned(conn->socket, &buffer, total);
    return id;
}

// With replyTo 0 this goes out as a new message under a fresh id, not as a reply.
void SendErrorReply(STransportConn* conn, u32 replyTo, u32 code, u32 extra) {
    if (!conn) return;
    u8 record[8];
    UWire::PutU32(record, code);
    UWire::PutU32(record + 4, extra);
    Send(conn, kTransactionErrorReply, replyTo, record, sizeof record);
}

void SendErrorReplyFromError(STransportConn* conn, u32 replyTo, const SError* error) {
    if (!error) {
        SendErrorReply(conn, replyTo, 0, 0);
        return;
    }
    u8 record[24];
    UWire::Writer w(record, sizeof record, kTag);
    w.U32(error->code);
    w.U32(error->extra);
    w.U32(error->tag);
    w.U32(error->line);
    w.U32(u32(error->osError));
    w.U32(0);
    Send(conn, kTransactionErrorReply, replyTo, record, sizeof record);
}

// The id the next message that is not a reply will get; nothing is reserved.
u32 PeekNextId(STransportConn* conn) { return NextId(Check(conn)); }

const u8* Receive(STransportConn* conn, u32* length, u32* type, u32* id, u8* isReply) {
    Check(conn);
    // One message at a time: the previous one must be given back with Release first.
    if (conn->pendingBytes) UError::ThrowAt(ErrCode::ProtocolBreach, kTag, __LINE__);
    *length = 0;
    *type = 0;
    *id = 0;
    *isReply = 0;
    if (conn->state != kStateEstablished || conn->available < 16) return nullptr;
    u8 header[16];
    PeekHeader(conn, header);
    u32 dataLength = UWire::GetU32(header + 12);
    // Checked before waiting for the data, so an oversized message closes the connection on its
    // header alone. A nonzero upper length fits streams only.
    if (UWire::GetU16(header + 10) != 0 || dataLength > conn->maxDataLength) Fail(conn, 0x40075, __LINE__);
    u32 padded = RoundUp16(dataLength);
    // The header stays queued and is decrypted again on the next call.
    if (u64(conn->available) < 16 + u64(padded)) return nullptr;
    u32 messageId = UWire::GetU32(header);
    u32 messageType = UWire::GetU32(header + 4);
    if (messageId == 0 || messageType == 0) Fail(conn, 0x40074, __LINE__);

    *length = dataLength;
    *type = messageType;
    *id = messageId;
    *isReply = UWire::GetU16(header + 8) & 1;
    // For 20 bytes of data this is 48. The bytes remain in the queue until Release; the caller
    // reads a decrypted copy that is valid until then.
    conn->pendingBytes = 16 + padded;
    if (padded == 0) return &gEmptyMessageMarker;
    conn->pendingData = static_cast<u8*>(UMemory::Alloc(padded));
    QueueCopy(conn, 16, conn->pendingData, padded);
    DecryptBlocks(conn, conn->pendingData, padded);
    return conn->pendingData;
}

void Release(STransportConn* conn) {
    // Harmless without a pending message. For an empty one, just the 16 header bytes are consumed.
    if (!conn || conn->magic != kMagic || !conn->pendingBytes) return;
    QueueConsume(conn, conn->pendingBytes);
    conn->pendingBytes = 0;
    UMemory::Free(&conn->pendingData);
}

bool ParseErrorReply(const u8* data, u32 length, SError* out) {
    *out = SError();
    // 8 bytes is the short record of SendErrorReply, 24 the one of SendErrorReplyFromError;
    // lengths between are rejected, and bytes after the fifth word are ignored.
    if (!data || (length != 8 && length < 24)) return false;
    UWire::Reader in(data, length, kTag);
    out->code = in.U32();
    out->extra = in.U32();
    if (length >= 24) {
        out->tag = in.U32();
        out->line = in.U32();
        out->osError = in.I32();
    }
    return true;
}

// Includes a message handed out by Receive until Release consumes it.
u32 GetAvailableBytes(STransportConn* conn) { return Check(conn)->available; }

void SetMaxMessageSize(STransportConn* conn, u32 size) { Check(conn)->maxDataLength = size; }

u32 ReadSocket(STransportConn* conn) {
    Check(conn);
    if (conn->state == kStateClosed) return 0;
    u32 taken = 0;
    // If receiving or queueing raises, bytes may be missing from the stream and later blocks would
    // not line up, so the connection is closed.
    UMemory::Guard closing([conn] {
        conn->flags |= kTransportClosed;
        conn->state = kStateClosed;
        USocket::Abort(conn->socket);
    });
    u8 more = 1;
    while (more) {
        u32 length = 0;
        more = 0;
        // Each returned block passes to the queue, which frees it.
        u8* data = USocket::Receive(conn->socket, &length, &more);
        if (!data) break;
        QueueAppend(conn, data, length);
        taken += length;
    }
    closing.Dismiss();
    return taken;
}

u32 SendStreamHeader(STransportConn* conn, u32 type, u32 replyTo, u32 lengthLow, u32 lengthHigh) {
    Check(conn);
    // The header has 16 bits for the upper part, which limits a stream to below 2^48 bytes.
    if (lengthHigh >= 0x10000) UError::ThrowAt(0x40075, kTag, __LINE__);
    u32 id = TakeId(conn, type, replyTo);
    u8* header = static_cast<u8*>(UMemory::Alloc(16));
    WriteHeader(conn, header, id, type, replyTo != 0, lengthHigh, lengthLow);
    UTwofish::EncryptBlock(&conn->cipher, header, header);
    USocket::SendOwned(conn->socket, &header, 16);
    // Bytes missing to the next multiple of 16: a length of 20 owes 12. The upper part does not
    // matter, as 2^32 is itself a multiple of 16.
    conn->padOwed = u8((0u - lengthLow) & 15);
    return id;
}

// Every chunk but the last must be a multiple of 16 long. The receiver counts data from the
// header's total, so padding inside the stream would be taken for data.
void SendStreamChunk(STransportConn* conn, const u8* data, u32 length) {
    Check(conn);
    if (length == 0 || !data) return;
    u32 padded = RoundUp16(length);
    // Lengths above 0xFFFFFFF0 round up to 0.
    if (padded < length) UError::Throw(ErrCode::InvalidValue);
    u8* buffer = static_cast<u8*>(UMemory::Alloc(padded));
    FillPad(buffer + padded - 16, conn->lastId);
    std::memcpy(buffer, data, length);
    EncryptBlocks(conn, buffer, padded);
    USocket::SendOwned(conn->socket, &buffer, padded);
}

// For stream data that went out without padding. SendStreamChunk pads its own data, so after it
// these bytes would shift the next header out of place.
void SendStreamPadding(STransportConn* conn) {
    Check(conn);
    if (!conn->padOwed) return;
    u8 zeros[16] = {};
    USocket::Send(conn->socket, zeros, conn->padOwed);
    conn->padOwed = 0;
}

bool ReceiveStreamHeader(STransportConn* conn, u64* length, u32* type, u32* id, u8* isReply) {
    Check(conn);
    if (conn->pendingBytes) UError::ThrowAt(ErrCode::ProtocolBreach, kTag, __LINE__);
    *length = 0;
    *type = 0;
    *id = 0;
    *isReply = 0;
    if (conn->state != kStateEstablished || conn->available < 16) return false;
    u8 header[16];
    PeekHeader(conn, header);
    u32 messageId = UWire::GetU32(header);
    u32 messageType = UWire::GetU32(header + 4);
    if (messageId == 0 || messageType == 0) Fail(conn, 0x40074, __LINE__);
    // maxDataLength does not apply here. The header is consumed at once, so the data must be
    // drained with the chunk calls before another header is read, or data would be decoded as one.
    conn->streamRemaining = u64(UWire::GetU16(header + 10)) << 32 | UWire::GetU32(header + 12);
    QueueConsume(conn, 16);
    *length = conn->streamRemaining;
    *type = messageType;
    *id = messageId;
    *isReply = UWire::GetU16(header + 8) & 1;
    return true;
}

u8* ReceiveStreamChunk(STransportConn* conn, u32 minimum, u32* length) {
    return TakeStreamPiece(conn, minimum, length, true);
}

// Hands the blocks over still encrypted. The returned block also holds the final padding, which
// *length leaves out, and decrypting needs those bytes.
u8* ReceiveStreamRawChunk(STransportConn* conn, u32 minimum, u32* length) {
    return TakeStreamPiece(conn, minimum, length, false);
}

}  // namespace UTransport
