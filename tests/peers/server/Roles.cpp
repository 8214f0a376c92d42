// The peers the server can play (--role): each answers the client's hello with its own protocol
// magic and kind. Their transactions come from the files of their features.
#include "peers/server/TestServer.h"

TS_REGISTER(ts::Role{"server", ts::kServer, peerproto::TC::kMagicZQW, 0x20, "Test Server"});
TS_REGISTER(ts::Role{"tracker", ts::kTracker, peerproto::TC::kMagicZQW, 0x30, "Test Tracker"});
TS_REGISTER(ts::Role{"console", ts::kConsole, peerproto::TC::kMagicWJM, 0x40, "Test Console"});
TS_REGISTER(ts::Role{"peer", ts::kPeer, peerproto::TC::kMagicZQW, 0x10, "Test Peer"});
