#pragma once
// What the server role keeps per client after its login, for the files of later features: the
// identity the client sent ("Set Identity" 100) and the values the server gave it ("Server Info" 105).
#include <cstdint>
#include <string>

#include "peers/server/TestServer.h"

namespace ts {

struct Identity {
    bool received = false;
    uint32_t miniIcon = 0;
    uint32_t dccPort = 0;
    uint8_t textColour[3] = {};
    uint8_t backColour[3] = {};
    uint32_t flags = 0;
    Bytes icon;
    std::string name;
    std::string description;
};

struct ServerInfo {
    uint8_t transferKey[32] = {};   // the login key of this client's file transfer connections
    uint32_t transferPort = 0;
    uint32_t number = 0;            // the number the server gave this connection
};

}  // namespace ts
