#pragma once
// The settings file "ZQW.stg" in the program's folder: the identity, options, fonts, colours,
// window places, the address book and the statistics.
struct SClientApp;

// Fills the application from the file; a missing file leaves the defaults (a first run).
void LoadSettings(SClientApp* app);
// Writes the file when the settings-changed flag is set, and clears it.
void SaveSettings(SClientApp* app);
