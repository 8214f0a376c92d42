#include "client/core/SettingsFile.h"

// Stand-ins until the settings file exists: nothing is read, nothing is written.
void LoadSettings(SClientApp*) {}
void SaveSettings(SClientApp*) {}
