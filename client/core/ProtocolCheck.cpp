/*
 * Judges a peer by its magic number and kind byte, answering 0 to accept or an error code to
 * refuse. CheckProtocolMagic takes several kinds and may change the connection, while the three
 * single-kind checks share CheckOneKind and leave it untouched.
 */
#include "client/core/ProtocolCheck.h"

#include "core/TransportConstants.h"
#include "platform/net/UBlockTransform.h"
#include "platform/net/UTransport.h"

namespace {
constexpr u8 kKindClient = 0x10;
constexpr u8 kKindServer = 0x20;
constexpr u8 kKindTracker = 0x30;
constexpr u8 kKindConsole = 0x40;

// "%ZQW" of exactly this kind; the same high nibble with another low one is a newer version of it.
u32 CheckOneKind(u32 peerMagic, u8 peerKind, u8 kind) {
    if (peerMagic == TransportConstants::kMagicZQW && peerKind == kind) return 0;
    // Only the low nibble differs here: with 0x20 wanted, 0x21 gives 0x40073, while 0x10 falls
    // through to 0x40071.
    if (peerMagic == TransportConstants::kMagicZQW && (peerKind & 0xF0) == (kind & 0xF0)) return 0x40073;
    return 0x40071;
}
}  // namespace

u32 CheckProtocolMagic(void*, STransportConn* conn, u32 peerMagic, u8 peerKind) {
    using namespace TransportConstants;
    if (peerMagic == kMagicZQW) {
        bool known = peerKind == kKindClient || peerKind == kKindServer || peerKind == kKindTracker;
        return known ? 0 : 0x40073;
    }
    if (peerMagic == kMagicWJM) {
        // Kinds are compared as numbers around 0x40, so 0x30 gives 0x40072 and 0x41 gives 0x40073.
        if (peerKind < kKindConsole) return 0x40072;
        if (peerKind > kKindConsole) return 0x40073;
        // Hook and key text are set only once the kind has matched, so a refused peer leaves the
        // connection as it was.
        UTransport::SetHeaderHook(conn, &UBlockTransform::Transform);
        UTransport::SetKeyText(conn, reinterpret_cast<const u8*>(kConsoleKeyText), kConsoleKeyTextLength);
        return 0;
    }
    return 0x40071;
}

u32 CheckServerMagic(void*, STransportConn*, u32 peerMagic, u8 peerKind) {
    return CheckOneKind(peerMagic, peerKind, kKindServer);
}

u32 CheckClientMagic(void*, STransportConn*, u32 peerMagic, u8 peerKind) {
    return CheckOneKind(peerMagic, peerKind, kKindClient);
}

u32 CheckTrackerMagic(void*, STransportConn*, u32 peerMagic, u8 peerKind) {
    return CheckOneKind(peerMagic, peerKind, kKindTracker);
}

void ScrambleHeader(u8 header[16], u32 direction) {
    UBlockTransform::Apply(TransportConstants::kClientHeaderTransform, header, direction);
}
