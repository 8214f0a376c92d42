#pragma once
// Wire user records as a server sends them, for the users' tests, fuzz seeds and benchmarks.
#include <string>
#include <vector>

#include "core/Types.h"

namespace ZqwUserTest {

struct WireUser {
    u32 id = 1;
    u8 miniIcon = 0;
    u8 flags = 0;
    u8 text[3] = {0, 0, 0};
    u8 back[3] = {255, 255, 255};
    u8 strip[3] = {0, 0, 128};
    std::vector<u8> icon;
    std::vector<u8> extra;
    std::string name = "user";
    std::string status;
};

// One record, unpadded: 28 bytes of header, then icon, extra, name and status.
inline std::vector<u8> Wire(const WireUser& u) {
    std::vector<u8> b(28, 0);
    b[0] = u8(u.id >> 24), b[1] = u8(u.id >> 16), b[2] = u8(u.id >> 8), b[3] = u8(u.id);
    b[4] = u.miniIcon;
    b[12] = u8(u.icon.size() >> 8), b[13] = u8(u.icon.size());
    for (int i = 0; i < 3; ++i) b[14 + i] = u.text[i], b[17 + i] = u.back[i], b[20 + i] = u.strip[i];
    b[23] = u.flags;
    b[24] = u8(u.extra.size());
    b[25] = u8(u.name.size());
    b[26] = u8(u.status.size());
    b.insert(b.end(), u.icon.begin(), u.icon.end());
    b.insert(b.end(), u.extra.begin(), u.extra.end());
    b.insert(b.end(), u.name.begin(), u.name.end());
    b.insert(b.end(), u.status.begin(), u.status.end());
    return b;
}

// Records back to back, each padded to a multiple of 4: a "User List" payload.
inline std::vector<u8> UserList(const std::vector<WireUser>& users) {
    std::vector<u8> out;
    for (const WireUser& u : users) {
        std::vector<u8> r = Wire(u);
        out.insert(out.end(), r.begin(), r.end());
        out.resize((out.size() + 3) & ~size_t(3), 0);
    }
    return out;
}

// A one-colour icon of kind 1: {1, 0}, the colour, 512 pixel bytes of index 0.
inline std::vector<u8> OneColourIcon(u8 r, u8 g, u8 b) {
    std::vector<u8> icon = {1, 0, r, g, b};
    icon.resize(2 + 3 + 512, 0);
    return icon;
}

}  // namespace ZqwUserTest
