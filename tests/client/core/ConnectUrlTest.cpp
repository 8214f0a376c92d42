// Connection URLs as the Connect window reads a pasted text and as OpenUrl reads one: the scheme's
// type, the parts, and the texts that are no connection URL (pasted as text).
#include "client/core/ConnectWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/net/UNetAddress.h"

namespace {

std::string Part(const SUrlPart& p) { return p.text ? std::string(reinterpret_cast<const char*>(p.text), p.length) : ""; }

TEST(ConnectUrls, SchemesInOrderIgnoringCaseAndTheParts) {
    const struct {
        const char* text;
        int type;   // -1: not a connection URL
        const char* host;
        const char* user;
        const char* password;
    } rows[] = {
        {"ZQWTRACKER://u:p@127.0.0.1:5500", 3, "127.0.0.1:5500", "u", "p"},
        {"  zqwserver://Bob:s3cret@files.example:10700/  ", 1, "files.example:10700", "Bob", "s3cret"},
        {"zqwclient:peer.example", 2, "peer.example", "", ""},
        {"ZqwDcc://x:y@peer.example:10600", 2, "peer.example:10600", "x", "y"},
        // A user needs a password.
        {"zqwdcc://x@peer.example:10600", -1, nullptr, nullptr, nullptr},
        {"zqw://h.example:10900", 0, "h.example:10900", "", ""},
        {"zqwserver", -1, nullptr, nullptr, nullptr},
        {"zqwserverfiles.example", -1, nullptr, nullptr, nullptr},
        {"zq", -1, nullptr, nullptr, nullptr},
        {"hello", -1, nullptr, nullptr, nullptr},
        {"http://zqwserver:1", -1, nullptr, nullptr, nullptr},
        {"", -1, nullptr, nullptr, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        u8 type = 99;
        SUrlParts parts;
        const bool ok = ReadConnectUrl(reinterpret_cast<const u8*>(r.text), u32(std::strlen(r.text)), &type, &parts);
        ASSERT_EQ(ok, r.type >= 0);
        if (!ok) continue;
        EXPECT_EQ(type, r.type);
        EXPECT_EQ(Part(parts.host), r.host);
        EXPECT_EQ(Part(parts.user), r.user);
        EXPECT_EQ(Part(parts.password), r.password);
    }
}

}  // namespace
