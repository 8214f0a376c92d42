#include "client/core/AboutWindow.h"

// stand-in until the About window exists: there is nothing to refresh.
void UpdateAboutStatistics(SClientApp*) {}
