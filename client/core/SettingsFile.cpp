#include "client/core/SettingsFile.h"

// stand-ins until the settings file exists: nothing is read, nothing is written.
void LoadSettings(SClientApp*) {}
void SaveSettings(SClientApp*) {}
