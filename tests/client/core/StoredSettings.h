#pragma once
// A program folder's "ZQW.stg" as the independent reader sees it, with the secret kept in the
// program's config home (keys opened when the file carries that secret's mark).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "peers/SettingsFilePeer.h"
#include "platform/TempFolder.h"
#include "support/ClientHarness.h"

namespace ZqwClientTest {

// The file read; secret gets the config home's secret (zeros when there is none).
inline stgpeer::File StoredSettings(const ZqwClient::ProgramFolder& folder, uint8_t secret[32],
                                    bool* keysOpened = nullptr) {
    const std::string raw = TempFolder::ReadPath(folder / "ZQW.stg");
    stgpeer::File file;
    stgpeer::ReadResult result;
    std::string why;
    const bool haveSecret = stgpeer::ReadSecret(folder.ConfigHome(), secret);
    if (!haveSecret) std::fill(secret, secret + 32, uint8_t(0));
    EXPECT_TRUE(stgpeer::Read(stgpeer::Bytes(raw.begin(), raw.end()), &file, &result, &why, haveSecret ? secret : nullptr))
        << why;
    if (keysOpened) *keysOpened = result.keysOpened;
    return file;
}

}  // namespace ZqwClientTest
