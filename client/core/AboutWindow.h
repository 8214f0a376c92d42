#pragma once
// The About window: the program's name and version, and the statistics of the application.
struct SClientApp;

// Shows the application's statistics again when the window is open.
void UpdateAboutStatistics(SClientApp* app);
