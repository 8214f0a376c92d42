#pragma once
// The settings file "ZQW.stg" in the program's folder: everything the client remembers between
// runs. The application object is the only copy while the program runs; the file is read once at
// construction and written at quit and by the settings window.
//
// How a feature takes part:
// - Its remembered values are SClientApp fields (window places, dividers, column layouts, fonts,
//   option bits, statistics). It reads them when it opens a window and writes them back when they
//   change, then calls MarkSettingsChanged (quitting always writes, so the flag matters for the
//   settings window's Save and Apply and for the saves that follow an edit).
// - A window that is open at a save copies its place, divider and column layout into those fields
//   in a step numbered kSettingsSaveStep + k (AppTables.h), which SaveSettings runs first.
// - Values read for windows that exist before the file is read (those made hidden at construction
//   step 7) are applied by the file itself where client/core owns the window (places, the address
//   book's columns); the private messages and news windows apply their dividers and columns from
//   the fields in a step ConstructionStep(8) + k, which runs after the file is read.
//
// The file: a 128-byte header ("%ZQW", "STNG", version 2, a table of 12 blocks {offset, length}
// with a version byte each at 116 + n), then the fixed block (532 bytes), identity, address book
// (the flat id store), appearance, an empty reserved block, statistics (56 bytes) and fonts (six
// "FD" records), the whole image scrambled (SettingsConstants.h). Stored passwords are sealed under
// a secret outside the program folder (StoredKeys.h).
#include "core/Types.h"

struct SClientApp;

// The largest file read or written: a bigger address book could be saved but never read again.
constexpr u32 kSettingsFileLimit = 32 << 20;
constexpr u32 kSettingsHeaderSize = 128;
constexpr u32 kSettingsFixedSize = 532;

// Fills the application from the file, never failing: a missing, short, foreign or damaged file
// leaves the defaults, and a damaged block leaves only its own fields at their defaults. Clears the
// settings-changed flag first.
void LoadSettings(SClientApp* app);
// Writes the file when the settings-changed flag is set, and clears it. The file is replaced whole
// (a sibling renamed over it), so a failure or a crash leaves the old file; errors reach the caller
// (0x10014 for a folder we may not write).
void SaveSettings(SClientApp* app);
// A remembered value changed: the next SaveSettings writes the file.
void MarkSettingsChanged(SClientApp* app);

// The file's image as SaveSettings writes it, before scrambling (a UMemory block the caller frees),
// and the reading of such an image; both for tests and the benchmark.
u8* BuildSettingsImage(SClientApp* app, u32* size);
void ReadSettingsImage(SClientApp* app, const u8* image, u32 size);
// XORs the image with the scramble's keystream: scrambling twice gives it back.
void ScrambleSettings(u8* image, u32 size);
