#pragma once
// "ZQW.stg" as an independent program reads and writes it, written from the file's description and
// nothing of the client's code but the shared constants (client/core/SettingsConstants.h, and the
// empty passphrase key of core/TransportConstants.h). Twofish and SHA-1 come from nettle. It writes
// any block with any version, offset and length (so tests can build every kind of broken file),
// reads every field of every block back, prints them, and opens sealed passwords with the secret.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stgpeer {

using Bytes = std::vector<uint8_t>;

struct Rect {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

// The fixed block (532 bytes), field by field.
struct Fixed {
    int16_t mainLeft = 0, mainTop = 0;
    Rect addressBook, transfers, messages, files, chat, news, users, tracker, palette, history, monitor, voice,
        miniMonitor;
    uint8_t secretMark[8] = {};
    uint16_t launcherKey = 0, launcherModifiers = 0;
    uint32_t dccPort = 10600;
    uint32_t windowsAtStart = 0;
    uint16_t newsDivider = 0, monitorRefresh = 0;
    uint32_t optionBits = 0;
    uint16_t volume = 0;
    uint16_t filesDivider = 0, trackerDivider = 0;
    uint16_t chatDividers[2] = {};
    uint16_t messagesDividers[2] = {};
    uint8_t identityFlags = 0;
    std::string soundList;                 // at most 63 bytes fit the field
    uint8_t filesColumns[32] = {}, historyColumns[32] = {}, bookColumns[32] = {};
    uint8_t trackerColumns[2][32] = {};
    uint8_t monitorColumns[64] = {};
    uint8_t newsColumns[32] = {};
    uint32_t voiceInput = 0, voiceOutput = 0;
    uint16_t voiceRate = 0, voiceLatency = 0, voiceSensitivity = 0, pushToTalkKey = 0, pushToTalkModifiers = 0;
};

struct Identity {
    uint8_t foreground[4] = {};            // A, R, G, B
    uint8_t background[4] = {};
    uint8_t miniIcon = 0;
    Bytes icon;
    std::string name, description;         // written with one length byte each (at most 255)
};

struct Record {
    uint64_t lastConnect = 0;
    uint8_t type = 0, label = 0;
    uint32_t flags = 0, connects = 0;
    uint8_t key[32] = {};
    std::string name, description, comment, address, login;
};

// The address book block's store: ids ascending, the records.
struct Book {
    uint32_t lastId = 0;
    std::vector<std::pair<uint32_t, Record>> entries;
};

struct Statistics {
    uint32_t messagesSent = 0, filesDownloaded = 0, filesUploaded = 0;
    uint64_t bytesSent = 0, bytesDownloaded = 0, bytesUploaded = 0;
    uint32_t secondsOnline = 0, extrasFound = 0;
};

// A block table entry as written: its version byte, and a table offset or length other than the
// block's own when a test wants one.
struct Entry {
    uint8_t version = 0;
    std::optional<uint32_t> offset, length;
};

struct File {
    uint32_t magic = 0x255A5157;           // "%ZQW"
    uint32_t kind = 0x53544E47;            // "STNG"
    uint16_t version = 2;
    Entry entries[12];                     // versions 3, 1, 0 × 5, 2, 1, 1, 1, 1 by default
    Fixed fixed;
    Identity identity;
    Book book;
    std::optional<Bytes> bookBytes;        // written instead of book (another form, broken bytes)
    Bytes appearance;                      // the 116-byte appearance choice, or none
    Statistics statistics;
    std::vector<Bytes> fonts;              // "FD" records back to back
    File();
};

// An "FD" record of a built-in font id.
Bytes BuiltinFont(uint16_t id);
// The appearance choice record of a built-in scheme, or of a file name.
Bytes AppearanceChoice(uint8_t scheme, const std::string& name);
// The older address book form (read only by the client): records of an 84-byte header.
Bytes OldBook(const std::vector<Record>& records, uint8_t serverKind = 1);
// The flat store of the book's block.
Bytes FlatBook(const Book& book);

// The passphrase key of a password (shared with the test server's protocol library).
void PasswordKey(const std::string& password, uint8_t key[32]);
// The sealing of stored keys under a secret, and the secret's mark.
void SealKey(const uint8_t secret[32], uint8_t key[32]);
void OpenKey(const uint8_t secret[32], uint8_t key[32]);
void SecretMark(const uint8_t secret[32], uint8_t mark[8]);
bool IsPlainKey(const uint8_t key[32]);   // the empty password's key, or zeros
// The secret file of a config home ($XDG_CONFIG_HOME); false when missing or not 32 bytes.
bool ReadSecret(const std::string& configHome, uint8_t secret[32]);
std::string SecretPath(const std::string& configHome);

// The plain image. With a secret, every key but the plain ones is sealed and the fixed block's
// mark names the secret (else the mark and keys are written as given).
Bytes Build(const File& file, const uint8_t* secret = nullptr);
void Scramble(Bytes& image);             // also unscrambles
Bytes Write(const File& file, const uint8_t* secret = nullptr);   // Build, then Scramble

// Reads a plain image as the format says: blocks that do not lie in the file or carry another
// version are left at File's defaults and named in `skipped`. With a secret whose mark the file
// carries, sealed keys are opened. False (with why) when the file as a whole is refused.
struct ReadResult {
    std::vector<std::string> skipped;
    bool keysOpened = false;
};
bool Parse(const Bytes& image, File* out, ReadResult* result, std::string* why, const uint8_t* secret = nullptr);
bool Read(const Bytes& scrambled, File* out, ReadResult* result, std::string* why, const uint8_t* secret = nullptr);

// Every field, one "block.field value" line each.
std::string Print(const File& file);

}  // namespace stgpeer
