// "Get Account Class List" (505) → "Account Class List" (506): the server's account classes, the
// same for every client. By default three ("Guest", "Users", "Admins"); the setting classes.count
// makes that many (the first three so named, then "Class 3", "Class 4", ...), so a list of more than
// 32 classes can be shown.
#include <cstdio>

#include "peers/server/ServerRole.h"

namespace {

using namespace ts;

constexpr uint8_t kColours[][3] = {{0x80, 0x80, 0x80}, {0x00, 0x99, 0x33}, {0xcc, 0x33, 0x00}};

Bytes ClassList() {
    const long count = std::max(0L, std::min(255L, Number("classes.count", 3)));
    static const char* names[] = {"Guest", "Users", "Admins"};
    Bytes b(4, 0);
    peerproto::Put32(&b[0], uint32_t(count));
    for (long i = 0; i < count; ++i) {
        const std::string name = i < 3 ? names[i] : "Class " + std::to_string(i);
        Bytes e(48, 0);
        for (int k = 0; k < 16; ++k) e[k] = uint8_t(i == 2 ? 0xFF : i == 1 ? 0x0F : 0x01);
        peerproto::Put32(&e[16], 0x00000389);   // a date in 2023
        peerproto::Put32(&e[20], 0x3a7c0000);
        const uint8_t* colour = kColours[i % 3];
        e[41] = colour[0];
        e[42] = colour[1];
        e[43] = colour[2];
        e[44] = uint8_t(name.size());
        e.insert(e.end(), name.begin(), name.end());
        e.resize((e.size() + 3) & ~size_t(3), 0);
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

std::string DecodeGetClassList(Client& c, const Message& m, bool fromClient) {
    if (fromClient && !m.data.empty())
        Bad(c, "Get Account Class List with " + std::to_string(m.data.size()) + " bytes of data");
    return "";
}

std::string DecodeClassList(Client&, const Message& m, bool) {
    if (m.data.size() < 4) return "count=none";
    return "count=" + std::to_string(peerproto::Get32(&m.data[0]));
}

void HandleGetClassList(Client& c, const Message& m) { Send(c, 506, m.id, ClassList()); }

}  // namespace

TS_REGISTER(ts::Transaction{505, "Get Account Class List", ts::kServer, false, &DecodeGetClassList, &HandleGetClassList});
TS_REGISTER(ts::Transaction{506, "Account Class List", 0, false, &DecodeClassList, nullptr});
TS_REGISTER(ts::SettingDoc{"classes.count", "3", "506: how many account classes the server has (at most 255)"});
