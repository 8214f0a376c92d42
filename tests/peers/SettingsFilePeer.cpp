/*
 * Builds, scrambles, reads back and prints whole settings images. Build lays out a 128-byte
 * header, whose table of 12 entries gives each block's offset, length and version, and then the
 * blocks; Write scrambles the result. Read unscrambles a copy and hands it to Parse, which refuses
 * a bad header but only skips a bad block. The writer and reader of a block must agree on field
 * order and sizes. With a secret, book keys are sealed on building and opened on parsing, and a
 * mark in the fixed block tells whether the secret is the right one.
 */
#include "peers/SettingsFilePeer.h"

#include <nettle/sha1.h>
#include <nettle/twofish.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "client/core/SettingsConstants.h"
#include "core/TransportConstants.h"
#include "peers/PeerProtocol.h"

namespace stgpeer {

namespace SC = SettingsConstants;

namespace {

constexpr uint32_t kFixedAt = 128, kFixedSize = 532, kIdentityAt = 660;
constexpr uint32_t kFlatMagic = 0x38FDDB01;
constexpr const char* kEntryNames[12] = {"fixed", "identity", "unused2", "unused3", "unused4", "unused5",
                                         "unused6", "book",     "appearance", "statistics", "reserved", "fonts"};
// Default version of each table slot, 0 for slots 2 to 6, which Build leaves empty. Slot 7 has 2
// for the flat book; Parse takes 1 there for the old layout.
constexpr uint8_t kVersions[12] = {3, 1, 0, 0, 0, 0, 0, 2, 1, 1, 1, 1};

struct Out {
    Bytes b;
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v >> 8));
        U8(uint8_t(v));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v >> 16));
        U16(uint16_t(v));
    }
    void U64(uint64_t v) {
        U32(uint32_t(v >> 32));
        U32(uint32_t(v));
    }
    void Raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    void Text(const std::string& s) { Raw(s.data(), s.size()); }
    void Zeros(size_t n) { b.insert(b.end(), n, 0); }
    void Pad4() {
        while (b.size() % 4) b.push_back(0);
    }
    void RectOf(const Rect& r) {
        U16(uint16_t(r.left));
        U16(uint16_t(r.top));
        U16(uint16_t(r.right));
        U16(uint16_t(r.bottom));
    }
};

// A bounded reader of the peer's own: every read past the end sets bad and gives zeros.
struct In {
    const uint8_t* p;
    size_t size;
    size_t at = 0;
    bool bad = false;
    // A failed Take returns a shared run of 64 zeros, so a caller that may ask for more has to
    // check the size first, as ParseIdentity does for the icon. Once bad is set later calls fail
    // too, and at never passes size, which keeps size - at from wrapping.
    const uint8_t* Take(size_t n) {
        static const uint8_t zeros[64] = {};
        if (bad || n > size - at) {
            bad = true;
            return zeros;
        }
        const uint8_t* r = p + at;
        at += n;
        return r;
    }
    uint8_t U8() { return *Take(1); }
    uint16_t U16() {
        const uint8_t* q = Take(2);
        return uint16_t(q[0] << 8 | q[1]);
    }
    uint32_t U32() { return uint32_t(U16()) << 16 | U16(); }
    uint64_t U64() { return uint64_t(U32()) << 32 | U32(); }
    Rect RectOf() {
        Rect r;
        // The cast restores the sign: -10 is stored as 0xFFF6, which is 65526 when read unsigned.
        r.left = int16_t(U16());
        r.top = int16_t(U16());
        r.right = int16_t(U16());
        r.bottom = int16_t(U16());
        return r;
    }
    // Unlike Take, this leaves dst unchanged when the data runs short, so the caller needs a size
    // check or a destination that already has a value.
    void Copy(void* dst, size_t n) {
        if (n > size - at) {
            bad = true;
            return;
        }
        std::memcpy(dst, p + at, n);
        at += n;
    }
    std::string Text(size_t n) {
        if (n > size - at) {
            bad = true;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p + at), n);
        at += n;
        return s;
    }
};

// Must add up to kFixedSize, 532 bytes. Parse also looks for the mark at byte 112, after 8 bytes
// of position and filler and 13 rectangles of 8, so a field added or resized has to be made up for
// in the zero runs.
Bytes FixedBytes(const Fixed& f) {
    Out o;
    o.U16(uint16_t(f.mainLeft));
    o.U16(uint16_t(f.mainTop));
    o.Zeros(4);
    for (const Rect* r : {&f.addressBook, &f.transfers, &f.messages, &f.files, &f.chat, &f.news, &f.users, &f.tracker,
                          &f.palette, &f.history, &f.monitor, &f.voice, &f.miniMonitor})
        o.RectOf(*r);
    o.Raw(f.secretMark, 8);
    o.Zeros(20);
    o.U16(f.launcherKey);
    o.U16(f.launcherModifiers);
    o.U32(f.dccPort);
    o.U32(f.windowsAtStart);
    o.U16(f.newsDivider);
    o.U16(f.monitorRefresh);
    o.U32(f.optionBits);
    o.U16(f.volume);
    o.U16(0);
    o.U16(f.filesDivider);
    o.U16(f.trackerDivider);
    o.U16(f.chatDividers[0]);
    o.U16(f.chatDividers[1]);
    o.U16(f.messagesDividers[0]);
    o.U16(f.messagesDividers[1]);
    o.Zeros(7);
    o.U8(f.identityFlags);
    const size_t n = f.soundList.size() < 63 ? f.soundList.size() : 63;
    // The stored count may exceed the 63 characters kept: a list of 100 gives count 100, and
    // ParseFixed cuts it back to 63.
    o.U8(uint8_t(f.soundList.size() < 255 ? f.soundList.size() : 255));   // a test may claim more than fits
    o.Raw(f.soundList.data(), n);
    o.Zeros(63 - n);
    o.Raw(f.filesColumns, 32);
    o.Raw(f.historyColumns, 32);
    o.Raw(f.bookColumns, 32);
    o.Raw(f.trackerColumns[0], 32);
    o.Raw(f.trackerColumns[1], 32);
    o.Raw(f.monitorColumns, 64);
    o.Raw(f.newsColumns, 32);
    o.U32(f.voiceInput);
    o.U32(f.voiceOutput);
    o.U16(f.voiceRate);
    o.U16(f.voiceLatency);
    o.U16(f.voiceSensitivity);
    o.U16(f.pushToTalkKey);
    o.U16(f.pushToTalkModifiers);
    o.Zeros(10);
    return o.b;
}

// The caller must have checked that p holds kFixedSize bytes, as In's bad flag is not reported
// from here. Fields are taken in the order of FixedBytes, and each Take whose result is dropped
// steps over filler; the last 10 bytes are not read.
void ParseFixed(const uint8_t* p, Fixed* f) {
    In in{p, kFixedSize};
    f->mainLeft = int16_t(in.U16());
    f->mainTop = int16_t(in.U16());
    in.Take(4);
    for (Rect* r : {&f->addressBook, &f->transfers, &f->messages, &f->files, &f->chat, &f->news, &f->users,
                    &f->tracker, &f->palette, &f->history, &f->monitor, &f->voice, &f->miniMonitor})
        *r = in.RectOf();
    in.Copy(f->secretMark, 8);
    in.Take(20);
    f->launcherKey = in.U16();
    f->launcherModifiers = in.U16();
    f->dccPort = in.U32();
    f->windowsAtStart = in.U32();
    f->newsDivider = in.U16();
    f->monitorRefresh = in.U16();
    f->optionBits = in.U32();
    f->volume = in.U16();
    in.Take(2);
    f->filesDivider = in.U16();
    f->trackerDivider = in.U16();
    f->chatDividers[0] = in.U16();
    f->chatDividers[1] = in.U16();
    f->messagesDividers[0] = in.U16();
    f->messagesDividers[1] = in.U16();
    in.Take(7);
    f->identityFlags = in.U8();
    const uint8_t n = in.U8();
    const std::string field = in.Text(63);
    f->soundList = field.substr(0, n < 63 ? n : 63);
    in.Copy(f->filesColumns, 32);
    in.Copy(f->historyColumns, 32);
    in.Copy(f->bookColumns, 32);
    in.Copy(f->trackerColumns[0], 32);
    in.Copy(f->trackerColumns[1], 32);
    in.Copy(f->monitorColumns, 64);
    in.Copy(f->newsColumns, 32);
    f->voiceInput = in.U32();
    f->voiceOutput = in.U32();
    f->voiceRate = in.U16();
    f->voiceLatency = in.U16();
    f->voiceSensitivity = in.U16();
    f->pushToTalkKey = in.U16();
    f->pushToTalkModifiers = in.U16();
}

Bytes IdentityBytes(const Identity& id) {
    Out o;
    o.Zeros(8);
    o.Raw(id.foreground, 4);
    o.Raw(id.background, 4);
    o.U8(0);
    o.U8(id.miniIcon);
    o.U16(uint16_t(id.icon.size()));
    o.Zeros(8);
    o.U8(uint8_t(id.name.size()));
    o.U8(uint8_t(id.description.size()));
    o.U16(0);
    o.Raw(id.icon.data(), id.icon.size());
    o.Text(id.name.substr(0, 255));
    o.Text(id.description.substr(0, 255));
    o.Pad4();
    return o.b;
}

bool ParseIdentity(const uint8_t* p, size_t size, Identity* id) {
    In in{p, size};
    in.Take(8);
    in.Copy(id->foreground, 4);
    in.Copy(id->background, 4);
    in.Take(1);
    id->miniIcon = in.U8();
    const uint16_t i = in.U16();
    in.Take(8);
    const uint8_t n = in.U8(), d = in.U8();
    in.Take(2);
    // This check comes before Take(i), whose fallback holds only 64 bytes while an icon may claim
    // up to 65535. Padding after the texts is allowed, hence less-than and not equality.
    if (size < 32u + i + n + d) return false;
    const uint8_t* icon = in.Take(i);
    id->icon.assign(icon, icon + i);
    id->name = in.Text(n);
    id->description = in.Text(d);
    return !in.bad;
}

Bytes RecordBytes(const Record& r) {
    Out o;
    o.U64(0);
    o.U64(r.lastConnect);
    o.U8(r.type);
    o.U8(r.label);
    o.U16(0);
    o.U32(r.flags);
    o.U32(r.connects);
    o.Raw(r.key, 32);
    o.Zeros(64);
    for (const std::string* s : {&r.name, &r.description, &r.comment, &r.address, &r.login})
        o.U8(uint8_t(s->size() < 255 ? s->size() : 255));
    o.Zeros(3);
    for (const std::string* s : {&r.name, &r.description, &r.comment, &r.address, &r.login}) o.Text(s->substr(0, 255));
    o.Pad4();
    return o.b;
}

bool ParseRecord(const uint8_t* p, size_t size, Record* r) {
    // Covers everything up to the texts, so the lengths array below is sure to be filled. The
    // texts themselves are checked by In, whose bad flag decides the result.
    if (size < 132) return false;
    In in{p, size};
    in.Take(8);
    r->lastConnect = in.U64();
    r->type = in.U8();
    r->label = in.U8();
    in.Take(2);
    r->flags = in.U32();
    r->connects = in.U32();
    in.Copy(r->key, 32);
    in.Take(64);
    uint8_t lengths[5];
    in.Copy(lengths, 5);
    in.Take(3);
    std::string* texts[5] = {&r->name, &r->description, &r->comment, &r->address, &r->login};
    for (int i = 0; i < 5; ++i) *texts[i] = in.Text(lengths[i]);
    return !in.bad;
}

bool ParseFlatBook(const uint8_t* p, size_t size, Book* book) {
    In in{p, size};
    if (in.U32() != kFlatMagic) return false;
    const uint32_t n = in.U32();
    book->lastId = in.U32();
    in.Take(4);
    // Each entry takes at least 8 bytes, an id and an offset, so this bounds n before the vectors
    // are sized by it: a 4096-byte block cannot claim more than 512 entries.
    if (in.bad || n > size / 8) return false;
    std::vector<uint32_t> ids(n), offsets(n + 1);
    for (auto& id : ids) id = in.U32();
    if (n == 0) {
        in.U32();
        return !in.bad;
    }
    for (auto& o : offsets) o = in.U32();
    if (in.bad) return false;
    // Offsets count from here, the first byte after the table, and offset i + 1 is also the end of
    // record i. That is why there are n + 1 of them.
    const size_t data = in.at;
    for (uint32_t i = 0; i < n; ++i) {
        if (offsets[i + 1] < offsets[i] || data + offsets[i + 1] > size) return false;
        Record r;
        if (!ParseRecord(p + data + offsets[i], offsets[i + 1] - offsets[i], &r)) return false;
        book->entries.emplace_back(ids[i], r);
    }
    return true;
}

// Old records have no table, so each is measured from its own lengths: 84 fixed bytes, three
// blocks with 16-bit lengths from byte 56, then seven strings with one-byte lengths from byte 76.
// The last two strings count towards the size but are not kept. Ids are given out from 1 in file
// order.
bool ParseOldBook(const uint8_t* p, size_t size, Book* book) {
    size_t at = 0;
    uint32_t id = 0;
    while (size - at >= 84) {
        const uint8_t* h = p + at;
        size_t total = 84;
        for (int i = 0; i < 3; ++i) total += size_t(h[56 + 2 * i]) << 8 | h[57 + 2 * i];
        for (int i = 0; i < 7; ++i) total += h[76 + i];
        // A record cut short ends the book quietly: the ones before it are kept and the result is
        // still true.
        if (total > size - at) break;
        Record r;
        r.type = h[0] == 2 ? 3 : 1;
        r.flags = peerproto::Get32(h + 12);
        std::memcpy(r.key, h + 24, 32);
        size_t t = 84;
        for (int i = 0; i < 3; ++i) t += size_t(h[56 + 2 * i]) << 8 | h[57 + 2 * i];
        std::string* texts[5] = {&r.name, &r.description, &r.comment, &r.address, &r.login};
        for (int i = 0; i < 5; ++i) {
            texts[i]->assign(reinterpret_cast<const char*>(h + t), h[76 + i]);
            t += h[76 + i];
        }
        book->entries.emplace_back(++id, r);
        at += (total + 3) & ~size_t(3);
        // Rounding up can step past the end when the last record lacks its padding: a total of 93
        // in 93 bytes gives 96. Without the break, size - at would wrap to a huge number.
        if (at > size) break;
    }
    book->lastId = id;
    return true;
}

Bytes StatisticsBytes(const Statistics& s) {
    Out o;
    o.U32(s.messagesSent);
    o.U32(s.filesDownloaded);
    o.U32(s.filesUploaded);
    o.U32(0);
    o.U64(s.bytesSent);
    o.U64(s.bytesDownloaded);
    o.U64(s.bytesUploaded);
    o.U64(0);
    o.U32(s.secondsOnline);
    o.U32(s.extrasFound);
    return o.b;
}

void ParseStatistics(const uint8_t* p, Statistics* s) {
    In in{p, 56};
    s->messagesSent = in.U32();
    s->filesDownloaded = in.U32();
    s->filesUploaded = in.U32();
    in.Take(4);
    s->bytesSent = in.U64();
    s->bytesDownloaded = in.U64();
    s->bytesUploaded = in.U64();
    in.Take(8);
    s->secondsOnline = in.U32();
    s->extrasFound = in.U32();
}

// "FD" records back to back: 4 bytes for a built-in id (version below 256), else 44 + names, padded.
bool ParseFonts(const uint8_t* p, size_t size, std::vector<Bytes>* fonts) {
    size_t at = 0;
    while (size - at >= 4) {
        const uint8_t* r = p + at;
        if (r[0] != 'F' || r[1] != 'D') return false;
        size_t n = 4;
        // The two length bytes at 42 and 43 exist only in the long form, so the 44-byte check has
        // to come before they are read. Names of 5 and 0 bytes give 49, padded to 52.
        if ((r[2] << 8 | r[3]) >= 256) {
            if (size - at < 44) return false;
            n = (44 + size_t(r[42]) + r[43] + 3) & ~size_t(3);
            if (n > size - at) return false;
        }
        fonts->emplace_back(r, r + n);
        at += n;
    }
    return at == size;
}

std::string HexOf(const uint8_t* p, size_t n) { return peerproto::Hex(p, n); }

std::string RectText(const Rect& r) {
    std::ostringstream s;
    s << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom;
    return s.str();
}

void Cipher(const uint8_t secret[32], twofish_ctx* c) { twofish256_set_key(c, secret); }

}  // namespace

File::File() {
    for (int i = 0; i < 12; ++i) entries[i].version = kVersions[i];
    fonts = {BuiltinFont(100), BuiltinFont(102), BuiltinFont(100), BuiltinFont(100), BuiltinFont(0), BuiltinFont(0)};
}

// The id must stay below 256, or ParseFonts takes the record for the long form and expects at
// least 44 bytes.
Bytes BuiltinFont(uint16_t id) { return {'F', 'D', uint8_t(id >> 8), uint8_t(id)}; }

Bytes AppearanceChoice(uint8_t scheme, const std::string& name) {
    Bytes b(116, 0);
    b[0] = 0xB7;
    b[1] = 0x1A;
    b[2] = 0x00;
    b[3] = 0x02;
    b[16] = scheme;
    const size_t n = name.size() < 95 ? name.size() : 95;
    b[20] = uint8_t(n);
    std::memcpy(b.data() + 21, name.data(), n);
    return b;
}

// Writes the layout ParseOldBook reads. Label, connects and last connect have no place in it and
// do not survive a round trip. Build does not adjust the version for such bytes, so
// entries[7].version must be 1 for Parse to choose this layout.
Bytes OldBook(const std::vector<Record>& records, uint8_t serverKind) {
    Out o;
    for (const Record& r : records) {
        const size_t start = o.b.size();
        o.U8(r.type == 3 ? 2 : serverKind);
        o.Zeros(11);
        o.U32(r.flags);
        o.Zeros(8);
        o.Raw(r.key, 32);
        // Three skipped blocks of 3, 0 and 5 bytes, so a reader that does not skip them misreads.
        o.U16(3);
        o.U16(0);
        o.U16(5);
        o.Zeros(76 - 62);
        for (const std::string* s : {&r.name, &r.description, &r.comment, &r.address, &r.login}) o.U8(uint8_t(s->size()));
        // Lengths of the two strings the reader skips: "xyz" below is 2 bytes and 1 byte run
        // together.
        o.U8(2);
        o.U8(1);
        o.Zeros(1);
        o.Text("abc");
        o.Text("defgh");
        for (const std::string* s : {&r.name, &r.description, &r.comment, &r.address, &r.login}) o.Text(*s);
        o.Text("xyz");
        while ((o.b.size() - start) % 4) o.U8(0);
    }
    return o.b;
}

// Records are built first, because the offsets go out before the data and need their sizes. With
// records of 140 and 136 bytes the offsets are 0, 140 and 276.
Bytes FlatBook(const Book& book) {
    std::vector<Bytes> records;
    for (const auto& e : book.entries) records.push_back(RecordBytes(e.second));
    Out o;
    o.U32(kFlatMagic);
    o.U32(uint32_t(book.entries.size()));
    o.U32(book.lastId);
    o.U32(0);
    for (const auto& e : book.entries) o.U32(e.first);
    uint32_t offset = 0;
    o.U32(0);
    for (const Bytes& r : records) o.U32(offset += uint32_t(r.size()));
    for (const Bytes& r : records) o.Raw(r.data(), r.size());
    o.Pad4();
    return o.b;
}

void PasswordKey(const std::string& password, uint8_t key[32]) { peerproto::PassphraseKey(password, key); }

// Works as CBC over the two 16-byte halves with a zero starting block: the second half is mixed
// with the enciphered first before its own turn, so equal halves do not give equal results.
void SealKey(const uint8_t secret[32], uint8_t key[32]) {
    twofish_ctx c;
    Cipher(secret, &c);
    twofish_encrypt(&c, 16, key, key);
    for (int i = 0; i < 16; ++i) key[16 + i] ^= key[i];
    twofish_encrypt(&c, 16, key + 16, key + 16);
}

// Undoes SealKey from the end: the second half must be opened while the first is still enciphered,
// as that is what it was mixed with.
void OpenKey(const uint8_t secret[32], uint8_t key[32]) {
    twofish_ctx c;
    Cipher(secret, &c);
    twofish_decrypt(&c, 16, key + 16, key + 16);
    for (int i = 0; i < 16; ++i) key[16 + i] ^= key[i];
    twofish_decrypt(&c, 16, key, key);
}

// Identifies the secret without storing it. Parse compares this with the mark in the file before
// it opens keys, as a wrong secret would turn them into noise without an error.
void SecretMark(const uint8_t secret[32], uint8_t mark[8]) {
    sha1_ctx c;
    sha1_init(&c);
    sha1_update(&c, 32, secret);
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&c, SHA1_DIGEST_SIZE, digest);
    std::memcpy(mark, digest, 8);
}

// Such keys are stored as they are, so Build and Parse must both ask here; if one side left out
// the test, it would seal or open a key the other does not.
bool IsPlainKey(const uint8_t key[32]) {
    if (std::memcmp(key, TransportConstants::kEmptyPassphraseKey, 32) == 0) return true;
    for (int i = 0; i < 32; ++i)
        if (key[i]) return false;
    return true;
}

std::string SecretPath(const std::string& configHome) {
    return configHome + "/" + SC::kSecretFolder + "/" + SC::kSecretFile;
}

bool ReadSecret(const std::string& configHome, uint8_t secret[32]) {
    std::ifstream f(SecretPath(configHome), std::ios::binary);
    // The extra parentheses around the first argument stop this from being read as a function
    // declaration.
    Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() != SC::kSecretSize) return false;
    std::memcpy(secret, b.data(), 32);
    return true;
}

// Sealing works on copies of the fixed block and the book, so the caller's File keeps its plain
// keys. Without a secret the keys and the mark go out as the File has them. When bookBytes is set
// it replaces the book and is not sealed.
Bytes Build(const File& file, const uint8_t* secret) {
    Fixed fixed = file.fixed;
    Book book = file.book;
    if (secret) {
        SecretMark(secret, fixed.secretMark);
        for (auto& e : book.entries)
            if (!IsPlainKey(e.second.key)) SealKey(secret, e.second.key);
    }
    const Bytes blocks[12] = {FixedBytes(fixed), IdentityBytes(file.identity), {}, {}, {}, {}, {},
                              file.bookBytes ? *file.bookBytes : FlatBook(book), file.appearance,
                              StatisticsBytes(file.statistics), {}, [&] {
                                  Bytes all;
                                  for (const Bytes& f : file.fonts) all.insert(all.end(), f.begin(), f.end());
                                  return all;
                              }()};
    Out o;
    o.Zeros(128);
    uint32_t offsets[12] = {}, lengths[12] = {};
    // Slots 2 to 6 are not listed and keep offset 0 and length 0. Slot 10 has no bytes, so it
    // shares its offset with slot 9, which comes after it.
    for (int n : {0, 1, 7, 8, 10, 9, 11}) {
        offsets[n] = uint32_t(o.b.size());
        lengths[n] = uint32_t(blocks[n].size());
        o.Raw(blocks[n].data(), blocks[n].size());
    }
    Bytes& b = o.b;
    peerproto::Put32(b.data(), file.magic);
    peerproto::Put32(b.data() + 4, file.kind);
    peerproto::Put16(b.data() + 8, file.version);
    // The table is written last, once the offsets are known and b has stopped growing. An offset
    // or length set in the entry wins over the measured one, so a test can point outside the file.
    // Parse sets both, so a File it filled keeps its old table on rebuilding until they are reset.
    for (int n = 0; n < 12; ++n) {
        peerproto::Put32(b.data() + 16 + 8 * n, file.entries[n].offset.value_or(offsets[n]));
        peerproto::Put32(b.data() + 20 + 8 * n, file.entries[n].length.value_or(lengths[n]));
        b[116 + n] = file.entries[n].version;
    }
    return b;
}

// The keystream starts from a constant and not from the data, so the first word is changed too.
// Running it again restores the image. A tail of 1 to 3 bytes is left as it is.
void Scramble(Bytes& image) {
    uint32_t x = SC::kScrambleSeed;
    for (size_t at = 0; image.size() - at >= 4; at += 4) {
        x = x * SC::kScrambleMultiplier + SC::kScrambleIncrement;
        peerproto::Put32(image.data() + at, peerproto::Get32(image.data() + at) ^ x);
    }
}

Bytes Write(const File& file, const uint8_t* secret) {
    Bytes b = Build(file, secret);
    Scramble(b);
    return b;
}

// False means the header was unusable, and only then is why set. A damaged block instead adds its
// name to skipped and leaves its part empty or at its defaults, while the rest is still read. The
// image must be unscrambled already; out and result are reset first.
bool Parse(const Bytes& image, File* out, ReadResult* result, std::string* why, const uint8_t* secret) {
    *out = File();
    out->fonts.clear();
    *result = ReadResult();
    if (image.size() < 128) {
        *why = "shorter than the header";
        return false;
    }
    const uint8_t* p = image.data();
    out->magic = peerproto::Get32(p);
    out->kind = peerproto::Get32(p + 4);
    out->version = peerproto::Get16(p + 8);
    if (out->magic != 0x255A5157 || out->kind != 0x53544E47) {
        *why = "not a settings file: " + peerproto::MagicText(out->magic) + " " + peerproto::MagicText(out->kind);
        return false;
    }
    if (out->version != 2) {
        *why = "format version " + std::to_string(out->version);
        return false;
    }
    struct Span {
        const uint8_t* p = nullptr;
        size_t n = 0;
        bool ok = false;
    } spans[12];
    for (int n = 0; n < 12; ++n) {
        // 64-bit so that the sum cannot wrap: 0xFFFFFFF0 + 0x20 is 0x100000010 here, but would be
        // 0x10 in 32 bits and pass the range check.
        const uint64_t offset = peerproto::Get32(p + 16 + 8 * n), length = peerproto::Get32(p + 20 + 8 * n);
        out->entries[n].version = p[116 + n];
        out->entries[n].offset = uint32_t(offset);
        out->entries[n].length = uint32_t(length);
        if (offset + length <= image.size()) spans[n] = {p + offset, size_t(length), true};
    }
    // A slot with length 0 and version 0 counts as absent and is passed over in silence; other
    // failures are named. A block outside the image has length 0 here, so only its version gets it
    // reported. An empty appearance or fonts block with version 1 is listed too, since both need a
    // byte.
    auto use = [&](int n, uint8_t version, size_t least) {
        const bool ok = spans[n].ok && p[116 + n] == version && spans[n].n >= least;
        if (!ok && (spans[n].n || p[116 + n])) result->skipped.push_back(kEntryNames[n]);
        return ok;
    };
    if (use(0, 3, kFixedSize)) ParseFixed(spans[0].p, &out->fixed);
    if (use(1, 1, 32) && !ParseIdentity(spans[1].p, spans[1].n, &out->identity)) {
        out->identity = Identity();
        result->skipped.push_back("identity");
    }
    const uint8_t bookVersion = p[116 + 7];
    if (spans[7].ok && (bookVersion == 1 || bookVersion == 2)) {
        const bool ok = bookVersion == 2 ? ParseFlatBook(spans[7].p, spans[7].n, &out->book)
                                         : ParseOldBook(spans[7].p, spans[7].n, &out->book);
        if (!ok) {
            out->book = Book();
            result->skipped.push_back("book");
        }
    } else if (spans[7].n || bookVersion) {
        result->skipped.push_back("book");
    }
    // The sealed keys open with the secret the fixed block names.
    uint8_t mark[8] = {};
    // Read from the raw block and not from out->fixed, so the keys can be opened even when the
    // fixed block was skipped for its version.
    if (spans[0].ok && spans[0].n >= 120) std::memcpy(mark, spans[0].p + 112, 8);
    static const uint8_t zeros[8] = {};
    // An all-zero mark is taken to mean that nothing was sealed. If the mark belongs to another
    // secret, the keys stay sealed and keysOpened is not set.
    if (secret && std::memcmp(mark, zeros, 8) != 0) {
        uint8_t own[8];
        SecretMark(secret, own);
        if (std::memcmp(own, mark, 8) == 0) {
            for (auto& e : out->book.entries)
                if (!IsPlainKey(e.second.key)) OpenKey(secret, e.second.key);
            result->keysOpened = true;
        }
    }
    if (use(8, 1, 1)) out->appearance.assign(spans[8].p, spans[8].p + spans[8].n);
    if (use(9, 1, 56)) ParseStatistics(spans[9].p, &out->statistics);
    if (use(11, 1, 1) && !ParseFonts(spans[11].p, spans[11].n, &out->fonts)) {
        out->fonts.clear();
        result->skipped.push_back("fonts");
    }
    return true;
}

bool Read(const Bytes& scrambled, File* out, ReadResult* result, std::string* why, const uint8_t* secret) {
    Bytes plain = scrambled;
    Scramble(plain);
    return Parse(plain, out, result, why, secret);
}

// Gives one line per field or group in a fixed order, so two files can be compared line by line.
// Offsets and lengths that are not set print as 0, and texts are written without escaping.
std::string Print(const File& f) {
    std::ostringstream s;
    s << "header.magic " << peerproto::MagicText(f.magic) << ' ' << peerproto::MagicText(f.kind) << '\n';
    s << "header.version " << f.version << '\n';
    for (int n = 0; n < 12; ++n)
        s << "table." << kEntryNames[n] << ' ' << f.entries[n].offset.value_or(0) << ' ' << f.entries[n].length.value_or(0)
          << " v" << int(f.entries[n].version) << '\n';
    const Fixed& x = f.fixed;
    s << "fixed.main " << x.mainLeft << ' ' << x.mainTop << '\n';
    const std::pair<const char*, const Rect*> rects[] = {
        {"addressBook", &x.addressBook}, {"transfers", &x.transfers}, {"messages", &x.messages}, {"files", &x.files},
        {"chat", &x.chat},               {"news", &x.news},           {"users", &x.users},       {"tracker", &x.tracker},
        {"palette", &x.palette},         {"history", &x.history},     {"monitor", &x.monitor},   {"voice", &x.voice},
        {"miniMonitor", &x.miniMonitor}};
    for (const auto& r : rects) s << "fixed." << r.first << ' ' << RectText(*r.second) << '\n';
    s << "fixed.secretMark " << HexOf(x.secretMark, 8) << '\n';
    s << "fixed.launcher " << x.launcherKey << ' ' << x.launcherModifiers << '\n';
    s << "fixed.dccPort " << x.dccPort << '\n';
    s << "fixed.windowsAtStart " << x.windowsAtStart << '\n';
    s << "fixed.newsDivider " << x.newsDivider << '\n';
    s << "fixed.monitorRefresh " << x.monitorRefresh << '\n';
    char bits[16];
    std::snprintf(bits, sizeof bits, "0x%08X", x.optionBits);
    s << "fixed.optionBits " << bits << '\n';
    s << "fixed.volume " << x.volume << '\n';
    s << "fixed.dividers files " << x.filesDivider << " tracker " << x.trackerDivider << " chat " << x.chatDividers[0]
      << ' ' << x.chatDividers[1] << " messages " << x.messagesDividers[0] << ' ' << x.messagesDividers[1] << '\n';
    // The cast matters because a stream prints a uint8_t as a character, not a number.
    s << "fixed.identityFlags " << int(x.identityFlags) << '\n';
    s << "fixed.soundList \"" << x.soundList << "\"\n";
    s << "fixed.columns.files " << HexOf(x.filesColumns, 32) << '\n';
    s << "fixed.columns.history " << HexOf(x.historyColumns, 32) << '\n';
    s << "fixed.columns.book " << HexOf(x.bookColumns, 32) << '\n';
    s << "fixed.columns.tracker1 " << HexOf(x.trackerColumns[0], 32) << '\n';
    s << "fixed.columns.tracker2 " << HexOf(x.trackerColumns[1], 32) << '\n';
    s << "fixed.columns.monitor " << HexOf(x.monitorColumns, 64) << '\n';
    s << "fixed.columns.news " << HexOf(x.newsColumns, 32) << '\n';
    s << "fixed.voice devices " << x.voiceInput << ' ' << x.voiceOutput << " rate " << x.voiceRate << " latency "
      << x.voiceLatency << " sensitivity " << x.voiceSensitivity << " pushToTalk " << x.pushToTalkKey << ' '
      << x.pushToTalkModifiers << '\n';
    const Identity& id = f.identity;
    s << "identity.colours " << HexOf(id.foreground, 4) << " / " << HexOf(id.background, 4) << '\n';
    s << "identity.miniIcon " << int(id.miniIcon) << '\n';
    s << "identity.icon " << id.icon.size() << " bytes\n";
    s << "identity.name \"" << id.name << "\"\n";
    s << "identity.description \"" << id.description << "\"\n";
    s << "book.lastId " << f.book.lastId << '\n';
    for (const auto& e : f.book.entries) {
        const Record& r = e.second;
        s << "book." << e.first << " type " << int(r.type) << " label " << int(r.label) << " flags " << r.flags
          << " connects " << r.connects << " last " << r.lastConnect << " name \"" << r.name << "\" description \""
          << r.description << "\" comment \"" << r.comment << "\" address \"" << r.address << "\" login \"" << r.login
          << "\" key " << HexOf(r.key, 32) << '\n';
    }
    s << "appearance " << (f.appearance.size() >= 21 ? "scheme " + std::to_string(f.appearance[16]) + " name \"" +
                                                           std::string(reinterpret_cast<const char*>(&f.appearance[21]),
                                                                       f.appearance[20] < 95 ? f.appearance[20] : 95) +
                                                           "\""
                                                     : "none")
      << '\n';
    const Statistics& t = f.statistics;
    s << "statistics " << t.messagesSent << ' ' << t.filesDownloaded << ' ' << t.filesUploaded << ' ' << t.bytesSent
      << ' ' << t.bytesDownloaded << ' ' << t.bytesUploaded << ' ' << t.secondsOnline << ' ' << t.extrasFound << '\n';
    for (size_t i = 0; i < f.fonts.size(); ++i) s << "fonts." << i << ' ' << HexOf(f.fonts[i].data(), f.fonts[i].size()) << '\n';
    return s.str();
}

}  // namespace stgpeer
