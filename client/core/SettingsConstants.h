#pragma once
// Constants of "ZQW.stg" that every program reading or writing the file must share: the scramble's
// generator and where the secret that seals stored passwords lives. They are public (obscurity, not
// secrecy: the secret file is what protects the keys) and pinned by known-answer tests; the test
// peers read them from here and from nowhere else of the client's.
//
// Header-only on purpose: the independent reader in tests/peers includes it without linking the client.
#include <cstdint>

namespace SettingsConstants {

// The scramble: every whole 4-byte group from the start of the file, read big-endian, is XORed with
// the next value of x <- x * kScrambleMultiplier + kScrambleIncrement (mod 2^32), x starting at
// kScrambleSeed and stepped once before the first group; a tail of 1 to 3 bytes stays as it is.
// Scrambling twice gives the plain image back.
constexpr uint32_t kScrambleSeed = 0x5A51C3E7;
constexpr uint32_t kScrambleMultiplier = 0x2C9277B5;
constexpr uint32_t kScrambleIncrement = 0x9E3779B9;

// Stored passwords. An address book record's 32-byte key field holds the passphrase key sealed with
// Twofish under a random 32-byte secret: the two 16-byte blocks in CBC order from a zero vector (the
// second block is XORed with the first sealed block before it is encrypted). The empty password's
// key and an all-zero key (a key not known) are stored as they are. The secret lives outside the
// program folder, in kSecretFolder under $XDG_CONFIG_HOME (an absolute path), else under
// $HOME/.config; the folder is 0700 and the file 0600 and exactly kSecretSize bytes.
constexpr char kSecretFolder[] = "zqw";
constexpr char kSecretFile[] = "stored-keys.secret";
constexpr uint32_t kSecretSize = 32;

// The fixed block's bytes 112..119 (file offset 240) name the secret the keys are sealed with: the
// first 8 bytes of its SHA-1. Zeros there mean the keys are stored in the plain form.
constexpr uint32_t kSecretMarkOffset = 128 + 112;
constexpr uint32_t kSecretMarkSize = 8;

}  // namespace SettingsConstants
