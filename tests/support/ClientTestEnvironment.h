#pragma once
// What every client test program runs with, as the program does before it starts: the toolkit's
// hooks and the client's tables with every module's part. Including this header registers it.
#include <gtest/gtest.h>

#include "client/Features.h"
#include "client/core/AppTables.h"
#include "ui/UToolkitHooks.h"

namespace ZqwClient {

class ClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        UToolkitHooks::Install();
        AddFeatures();
        AppTables::Assemble();
    }
};

inline const ::testing::Environment* const kClientEnvironment =
    ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

}  // namespace ZqwClient
