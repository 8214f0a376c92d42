/*
 * Reads, writes and compares network addresses held as counted bytes, and refuses addresses that
 * connect too often. The text functions use no terminators: they return byte counts, or parts that
 * point into the caller's text and last only as long as it does. The flood guard is a pair of hash
 * tables, hits per address and running bans, with the bans table hung on the hits table as its
 * user data. NewFloodGuard, CheckFlood and DisposeFloodGuard all depend on that link.
 */
#include "platform/net/UNetAddress.h"

#include <cstring>
#include <initializer_list>

#include "core/UError.h"
#include "core/UKaash.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "platform/UTimer.h"

namespace {
constexpr u32 kTag = ModuleTag("N");
constexpr u32 kGuardCapacity = 128;

// Null text becomes empty text, so callers need to test only the length.
void Trim(const u8*& text, u32& length) {
    if (!text) {
        length = 0;
        return;
    }
    UText::Trim(&text, &length);
}

u8 Lower(u8 c) { return c >= 'A' && c <= 'Z' ? u8(c + 32) : c; }

// Only a is folded, so b must already be lower case; a must hold at least n bytes.
bool EqualNoCase(const u8* a, const char* b, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (Lower(a[i]) != u8(b[i])) return false;
    return true;
}

// Written as i + n <= length because length - n would wrap for a word longer than the text.
bool ContainsNoCase(const u8* text, u32 length, const char* word) {
    u32 n = u32(std::strlen(word));
    for (u32 i = 0; i + n <= length; ++i)
        if (EqualNoCase(text + i, word, n)) return true;
    return false;
}

// Digits come out lowest first and are then copied in reverse; ten hold the largest u32. When
// space is short the leading digits remain: 1234 in two bytes gives "12".
u32 WriteDecimal(u32 v, u8* out, u32 capacity) {
    u8 digits[10];
    u32 n = 0;
    do {
        digits[n++] = u8('0' + v % 10);
        v /= 10;
    } while (v);
    u32 written = 0;
    while (n && written < capacity) out[written++] = digits[--n];
    return written;
}

bool IsSeparator(u8 c) { return c == ':' || c == '/' || c == '@'; }

// The first separator at or after i, or length.
u32 NextSeparator(const u8* t, u32 length, u32 i) {
    while (i < length && !IsSeparator(t[i])) ++i;
    return i;
}

SUrlPart Part(const u8* t, u32 from, u32 to) { return to > from ? SUrlPart{t + from, to - from} : SUrlPart{nullptr, 0}; }

bool ParseUrlParts(const u8* t, u32 n, SUrlParts* p) {
    p->whole = {t, n};
    u32 colon = NextSeparator(t, n, 0);
    if (colon == n || t[colon] != ':' || colon == 0) return false;
    p->scheme = Part(t, 0, colon);
    u32 at = colon + 1;
    while (at < n && t[at] == '/') ++at;

    // In a mail scheme everything after the colon is the host: "mailto:joe@host" gives "joe@host".
    if (ContainsNoCase(t, colon, "mail")) {
        u32 s = NextSeparator(t, n, at);
        if (s == n || t[s] != '@') return false;
        p->host = Part(t, at, n);
        return p->host.length != 0;
    }

    u32 s = NextSeparator(t, n, at);
    u32 hostStart = at;
    u32 decide;
    if (s == n || t[s] == '/') {
        decide = s;
    } else if (t[s] == '@') {
        return false;   // a user without a password
    } else {
        // A colon may precede a port or a password; only an '@' as the next separator makes it a
        // password. Otherwise hostStart stays put and the host is scanned again from there.
        u32 s2 = NextSeparator(t, n, s + 1);
        if (s2 < n && t[s2] == '@') {
            p->user = Part(t, at, s);
            p->password = Part(t, s + 1, s2);
            hostStart = s2 + 1;
        }
        decide = NextSeparator(t, n, hostStart);
        if (decide < n && t[decide] == ':') decide = NextSeparator(t, n, decide + 1);   // the port
    }
    // Whatever follows the host and optional port must be a slash or the end; a second colon, for
    // example, is refused.
    if (decide < n && t[decide] != '/') return false;
    p->host = Part(t, hostStart, decide);
    if (decide < n) p->path = Part(t, decide + 1, n);
    return p->host.length != 0;
}

// Stop characters of a URL in UTF-8 text: ASCII ones, the no-break space and one curly quote.
constexpr u8 kNoBreakSpace[] = {0xC2, 0xA0};
constexpr u8 kLeftQuote[] = {0xE2, 0x80, 0x9C};
constexpr u8 kRightQuote[] = {0xE2, 0x80, 0x9D};

bool IsStopByte(u8 c, bool left) {
    switch (c) {
    case '"': case '\r': case '\t': case '\n': case ' ': return true;
    case '[': case '(': case '<': return left;
    case ']': case ')': case '>': return !left;
    default: return false;
    }
}

template <size_t N>
bool EndsWith(const u8* t, u32 end, const u8 (&seq)[N]) {
    return end >= N && std::memcmp(t + end - N, seq, N) == 0;
}

// at must not exceed length, as the unsigned difference would wrap.
template <size_t N>
bool StartsWith(const u8* t, u32 at, u32 length, const u8 (&seq)[N]) {
    return length - at >= N && std::memcmp(t + at, seq, N) == 0;
}

}  // namespace

namespace UNetAddress {

// memmove lets out overlap the text, for trimming within one buffer.
u32 CopyTrimmed(u32, const u8* text, u32 length, u8* out, u32 capacity) {
    Trim(text, length);
    u32 n = length < capacity ? length : capacity;
    if (n && out && out != text) std::memmove(out, text, n);
    return n;
}

// Writes four address bytes, then the port high byte first: "10.1:5500" gives 10, 1, 0, 0, 0x15,
// 0x7C. Missing numbers become trailing zeros.
bool ParseIPv4(const u8* text, u32 length, u8 out[6]) {
    Trim(text, length);
    if (length == 0) return false;
    u8 address[4] = {};
    u32 stored = 0;
    u32 number = 0;
    u32 i = 0;
    for (; i < length && text[i] != ':'; ++i) {
        u8 c = text[i];
        if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
        } else if (c == '.') {
            if (stored < 4) address[stored++] = u8(number);
            number = 0;
        } else {
            return false;
        }
    }
    if (stored < 4) address[stored++] = u8(number);
    if (stored == 1 && address[0] == 0) {
        address[0] = 127;
        address[3] = 1;
    }
    u32 port = 0;
    // The first ++i steps over the colon. Without one, i is already past length and the port stays
    // 0.
    for (++i; i < length && text[i] >= '0' && text[i] <= '9'; ++i) port = port * 10 + (text[i] - '0');
    std::memcpy(out, address, 4);
    out[4] = u8(port >> 8);
    out[5] = u8(port);
    return true;
}

u32 FormatIPv4(const u8 address[6], u8* out, u32 capacity) {
    u32 n = 0;
    for (int i = 0; i < 4; ++i) {
        if (i && n < capacity) out[n++] = '.';
        n += WriteDecimal(address[i], out + n, capacity - n);
    }
    if (n < capacity) out[n++] = ':';
    n += WriteDecimal(u32(address[4]) << 8 | address[5], out + n, capacity - n);
    return n;
}

bool ParseUrl(const u8* text, u32 length, u32, SUrlParts* parts) {
    if (!parts) return false;
    *parts = {};
    Trim(text, length);
    if (length == 0) return false;
    if (ParseUrlParts(text, length, parts)) return true;
    *parts = {};
    return false;
}

bool LooksLikeWebAddress(const u8* text, u32 length, u8* parsed) {
    SUrlParts p;
    bool ok = ParseUrl(text, length, 0, &p);
    // Set on failure too, so the caller can tell unparsable text from a URL that only fails the
    // tests below.
    if (parsed) *parsed = ok ? 1 : 0;
    if (!ok) return false;
    const u8* u = p.user.text;
    u32 n = p.user.length;
    if (n >= 4 && EqualNoCase(u, "www.", 4)) return true;
    for (const char* tld : {".com", ".net", ".org"})
        if (n >= 4 && EqualNoCase(u + n - 4, tld, 4)) return true;
    for (const char* mid : {".com.", ".net.", ".org."})
        if (ContainsNoCase(u, n, mid)) return true;
    return false;
}

bool FindUrlBounds(u32 position, const u8* text, u32 length, u32* start, u32* urlLength) {
    u32 from = 0, to = 0;
    if (text && length) {
        if (position > length - 1) position = length - 1;
        // Begin on a character boundary so the stop sequences line up.
        while (position > 0 && (text[position] & 0xC0) == 0x80) --position;
        from = position;
        while (from > 0 && !IsStopByte(text[from - 1], true) && !EndsWith(text, from, kNoBreakSpace) &&
               !EndsWith(text, from, kLeftQuote))
            --from;
        // The right search starts at position itself, so a position on the space just after an
        // address still finds that address to its left.
        to = position;
        while (to < length && !IsStopByte(text[to], false) && !StartsWith(text, to, length, kNoBreakSpace) &&
               !StartsWith(text, to, length, kRightQuote))
            ++to;
    }
    // A run of characters without a dot is taken for an ordinary word.
    bool found = to > from && std::memchr(text + from, '.', to - from) != nullptr;
    if (start) *start = found ? from : 0;
    if (urlLength) *urlLength = found ? to - from : 0;
    return found;
}

u32 GetPort(u32, const u8* text, u32 length) {
    if (!text) return 0;
    for (u32 i = length; i > 0; --i)
        if (text[i - 1] == ':') return UText::ParseInteger(text + i, length - i, NumFlag::DecimalOnly);
    return 0;
}

// Cuts at the last colon, then appends the new port: "host:80" with 81 gives "host:81", and port 0
// only removes the old one. out may be the text itself.
u32 ReplacePort(u32, u32 port, const u8* text, u32 length, u8* out, u32 capacity) {
    if (!out) return 0;
    u32 keep = text ? length : 0;
    for (u32 i = keep; i > 0; --i) {
        if (text[i - 1] == ':') {
            keep = i - 1;
            break;
        }
    }
    u32 n = keep < capacity ? keep : capacity;
    if (n && out != text) std::memmove(out, text, n);
    if (port != 0 && n < capacity) {
        out[n++] = ':';
        n += WriteDecimal(port, out + n, capacity - n);
    }
    return n;
}

// The comparison is exact, including letter case. Null counts as empty, and two empty hosts are
// equal without memcmp seeing a null pointer.
bool SameHost(u32, const u8* a, u32 aLength, const u8* b, u32 bLength, u8 ignorePort) {
    auto cut = [](const u8* t, u32& n) {
        for (u32 i = n; i > 0; --i) {
            if (t[i - 1] == ':') {
                n = i - 1;
                return;
            }
        }
    };
    if (!a) aLength = 0;
    if (!b) bLength = 0;
    if (ignorePort) {
        cut(a, aLength);
        cut(b, bLength);
    }
    return aLength == bLength && (aLength == 0 || std::memcmp(a, b, aLength) == 0);
}

// Hits map a 4-byte address to a count and a window start; bans map it to the second the ban
// began. The undo guard disposes of hits if creating bans does not complete.
SFloodGuard* NewFloodGuard() {
    SKaash* hits = UKaash::New(4, 8, kGuardCapacity);
    UMemory::Guard undo([&hits] { UKaash::Dispose(&hits); });
    SKaash* bans = UKaash::New(4, 4, kGuardCapacity);
    UKaash::SetUserData(hits, bans);
    undo.Dismiss();
    return hits;
}

// The bans table is reachable only through the guard, so it must be fetched and disposed of first.
void DisposeFloodGuard(SFloodGuard* guard) {
    if (!guard) return;
    auto* bans = static_cast<SKaash*>(UKaash::GetUserData(guard));
    UKaash::Dispose(&bans);
    UKaash::Dispose(&guard);
}

// True means refuse the address; a null guard refuses every one.
bool CheckFlood(SFloodGuard* guard, u32 address, u32 limit, u32 window) {
    if (!guard) return true;
    auto* bans = static_cast<SKaash*>(UKaash::GetUserData(guard));
    u32 now = u32(UTimer::GetSeconds());
    u8 key[4];
    std::memcpy(key, &address, 4);

    u8* data = nullptr;
    // A running ban answers before any counting and is not prolonged by new attempts. An expired
    // one is removed, and the call goes on as an ordinary hit.
    if (bans && UKaash::Find(bans, key, &data, 0) != kKaashNone) {
        u32 banStart;
        std::memcpy(&banStart, data, 4);
        if (now - banStart < kFloodBanSeconds) return true;
        UKaash::Remove(bans, key);
    }

    // Limit 0 selects both defaults and overrides the window passed in; window 0 alone replaces
    // only the window.
    if (limit == 0) {
        limit = kFloodDefaultLimit;
        window = kFloodDefaultWindow;
    } else if (window == 0) {
        window = kFloodDefaultWindow;
    }

    if (UKaash::Find(guard, key, &data, 0) == kKaashNone) {
        u32 fresh[2] = {1, now};
        UKaash::Add(guard, key, reinterpret_cast<u8*>(fresh), 0);
        return false;
    }
    u32 entry[2];
    std::memcpy(entry, data, 8);
    if (now - entry[1] > window) {
        entry[0] = 0;
        entry[1] = now;
        std::memcpy(data, entry, 8);
        return false;
    }
    ++entry[0];
    std::memcpy(data, entry, 8);
    // With limit 3, the first three hits of a new address pass and a fourth within the window
    // starts the ban.
    if (entry[0] <= limit) return false;

    // Dropping the hit entry makes counting start afresh once the ban is over.
    if (bans) UKaash::Set(bans, key, reinterpret_cast<const u8*>(&now), 0);
    UKaash::Remove(guard, key);
    SError e;
    e.code = kBannedForFlooding;
    e.tag = kTag;
    e.line = __LINE__;
    u8 dotted[6] = {key[0], key[1], key[2], key[3], 0, 0};
    u8 text[24];
    u32 n = FormatIPv4(dotted, text, sizeof text) - 2;   // without ":0"
    UError::SetDetail(&e, text, n);
    UError::Report(&e);
    return true;
}

}  // namespace UNetAddress
