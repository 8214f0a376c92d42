#pragma once
// The passwords the address book keeps, sealed in the settings file. A record's 32-byte key field
// holds the passphrase key encrypted with Twofish under a random secret that lives outside the
// program folder ($XDG_CONFIG_HOME/zqw, else ~/.config/zqw; folder 0700, file 0600), so a copied
// "ZQW.stg" alone opens no account. The empty password's key and the all-zero key (a password not
// known: the user is asked for it) are kept as they are. The rule and the names are in
// SettingsConstants.h, which the test peers share.
#include "core/Types.h"

struct SIdStore;

constexpr u32 kKeySecretSize = 32;
constexpr u32 kKeySecretMarkSize = 8;

// The secret there is, or false (none, unreadable, or not kKeySecretSize bytes).
bool ReadKeySecret(u8 secret[kKeySecretSize]);
// The secret there is, else a new random one written first (atomically, 0600); false when neither
// can be had (no home folder, a folder we may not write).
bool MakeKeySecret(u8 secret[kKeySecretSize]);
// The first 8 bytes of the secret's SHA-1: what a file names its secret by.
void GetKeySecretMark(const u8 secret[kKeySecretSize], u8 mark[kKeySecretMarkSize]);

// True for the keys kept as they are: the empty password's and the all-zero one.
bool IsKeyKeptPlain(const u8 key[32]);
void SealStoredKey(const u8 secret[kKeySecretSize], u8 key[32]);   // in place
void OpenStoredKey(const u8 secret[kKeySecretSize], u8 key[32]);   // in place

// The address book's flat store as the settings file writes it (UIdStore::Flatten's bytes): every
// valid record's key sealed under secret, or, without a secret, replaced by zeros (not known).
void SealFlatStoreKeys(u8* flat, u32 size, const u8* secret);
// After loading: with a zero mark the keys were stored plain and stay; with the mark of secret they
// are opened; else (no secret, or another one) every sealed key becomes zero, not known.
void OpenStoreKeys(SIdStore* store, const u8 mark[kKeySecretMarkSize], const u8* secret);
