#pragma once
// Address text shared by every network feature: the dotted IPv4 form with a port ("1.2.3.4:80"),
// URL parts, finding a URL in running text, host texts with an optional ":port", and the
// connection flood limiter that listeners consult for every incoming connection.
#include "core/Types.h"

struct SKaash;

struct SUrlPart {
    const u8* text;   // into the parsed text; null when absent
    u32 length;
};

// Every part points into the given text.
struct SUrlParts {
    SUrlPart whole;     // after trimming
    SUrlPart scheme;
    SUrlPart user;
    SUrlPart password;
    SUrlPart host;      // keeps ":port" when one was written
    SUrlPart path;      // after the first "/" that follows the host
};

// The hit cache (4-byte addresses → {count, window start}) with the ban cache as its user data.
using SFloodGuard = SKaash;

constexpr u32 kFloodDefaultLimit = 30;
constexpr u32 kFloodDefaultWindow = 300;   // seconds
constexpr u32 kFloodBanSeconds = 3600;
constexpr u32 kBannedForFlooding = 0x40077;

namespace UNetAddress {
u32 CopyTrimmed(u32 ignored, const u8* text, u32 length, u8* out, u32 capacity);

// out: the four address bytes, then the port big-endian. No range check on the numbers;
// missing bytes are 0, and a lone 0 (or nothing before ":") is 127.0.0.1.
bool ParseIPv4(const u8* text, u32 length, u8 out[6]);
u32 FormatIPv4(const u8 address[6], u8* out, u32 capacity);

bool ParseUrl(const u8* text, u32 length, u32 ignored, SUrlParts* parts);   // all zero on failure
// True when the user part looks like a host name (a "www.bank.com@elsewhere" disguise).
bool LooksLikeWebAddress(const u8* text, u32 length, u8* parsed);
// The span around position bounded by blanks, quotes and brackets; true when it holds a ".".
bool FindUrlBounds(u32 position, const u8* text, u32 length, u32* start, u32* urlLength);

u32 GetPort(u32 ignored, const u8* text, u32 length);   // after the last ":"; 0 without one
// Port 0 strips the port.
u32 ReplacePort(u32 ignored, u32 port, const u8* text, u32 length, u8* out, u32 capacity);
bool SameHost(u32 ignored, const u8* a, u32 aLength, const u8* b, u32 bLength, u8 ignorePort);

SFloodGuard* NewFloodGuard();
void DisposeFloodGuard(SFloodGuard* guard);             // null is ignored
// address: IPv4 in network byte order. Limit 0 means 30 in 300 s; window 0 means 300 s.
// True refuses the connection; a new ban is reported (0x40077, the address as detail).
bool CheckFlood(SFloodGuard* guard, u32 address, u32 limit, u32 window);
}  // namespace UNetAddress
