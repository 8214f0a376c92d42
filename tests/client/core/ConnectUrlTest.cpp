// Connection URLs as the Connect window reads a pasted text and as OpenUrl reads one: the scheme's
// type, the parts, and the texts that are no connection URL (pasted as text).
#include "client/core/ConnectWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ConnectUrlCases.h"
#include "platform/net/UNetAddress.h"

namespace {

std::string Part(const SUrlPart& p) { return p.text ? std::string(reinterpret_cast<const char*>(p.text), p.length) : ""; }

TEST(ConnectUrls, SchemesInOrderIgnoringCaseAndTheParts) {
    for (const ConnectUrlCases::Case& r : ConnectUrlCases::kCases) {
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
