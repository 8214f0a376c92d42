/*
 * Swaps the host of a loopback or private address for that of the server that reported it, keeping
 * the port. The server's host comes from the open socket or else from the caller's string, and
 * each early return leaves the address as it was.
 */
#include "client/core/AddressRules.h"

#include <cstring>

#include "core/UError.h"
#include "platform/net/UNetAddress.h"
#include "platform/net/USocket.h"

namespace {

constexpr u32 kTag = ModuleTag("ADR");

bool StartsWith(const u8* text, u32 length, const char* prefix) {
    const u32 n = u32(std::strlen(prefix));
    // The length test comes first because the text is counted, not terminated. The dot in a prefix
    // keeps "10." from matching "100.".
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

bool IsLoopback(const u8* text, u32 length) { return StartsWith(text, length, "127."); }

bool IsPrivate(const u8* text, u32 length) {
    return StartsWith(text, length, "192.168.") || StartsWith(text, length, "10.");
}

}  // namespace

void FixPrivateAddress(SPString* address, const SPString* serverAddress, SSocket* socket) {
    if (!address) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const bool loopback = IsLoopback(address->text, address->len);
    if (!loopback && !IsPrivate(address->text, address->len)) return;
    SPString server = {};
    // An open socket wins outright: if it gives length 0, serverAddress is not tried.
    if (socket && USocket::GetState(socket) == kSocketOpen)
        server.len = u8(USocket::GetRemoteAddress(socket, server.text, sizeof server.text));
    else if (serverAddress)
        server = *serverAddress;
    if (!server.len) return;   // no host to take: a rewrite would leave only the port
    if (!loopback && (IsLoopback(server.text, server.len) || IsPrivate(server.text, server.len))) return;
    // A rewrite that does not fit the record would cut the port into another one: keep the address.
    u8 fixed[sizeof server.text + 8];
    const u32 port = UNetAddress::GetPort(0, address->text, address->len);
    const u32 n = UNetAddress::ReplacePort(0, port, server.text, server.len, fixed, sizeof fixed);
    // The buffer is 8 bytes larger than the record's text, so a result too long to store is seen
    // here, before anything is copied.
    if (n > sizeof address->text) return;
    std::memcpy(address->text, fixed, n);
    address->len = u8(n);
}
