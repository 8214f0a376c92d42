#pragma once
// The address book: the servers, trackers and peers the user keeps, with the entries marked to
// connect at start.
#include "core/Types.h"

struct SClientApp;
struct SMenu;

// The "Connect To" submenu: one item per entry.
void FillConnectMenuWithEntries(SClientApp* app, SMenu* menu);
// The start-up timer's work: connects the entries marked to connect at start.
void ConnectStartupEntries(SClientApp* app);
// A connection made from the entry logged in (its first "User List"); id 0 names no entry.
void NoteSuccessfulConnect(SClientApp* app, u32 entryId);
