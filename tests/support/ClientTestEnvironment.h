#pragma once
// What every client test program runs with, as the program does before it starts: the toolkit's
// hooks and the client's tables with every module's part. Including this header registers it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "client/Features.h"
#include "client/core/AppTables.h"
#include "platform/TempFolder.h"
#include "ui/UToolkitHooks.h"

namespace ZqwClient {

// The config home ($XDG_CONFIG_HOME, where the secret of stored passwords lives) is a temporary
// folder for the whole program, so no test ever writes the user's own.
class ClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        config_ = std::make_unique<TempFolder>();
        setenv("XDG_CONFIG_HOME", config_->Path().c_str(), 1);
        UToolkitHooks::Install();
        AddFeatures();
        AppTables::Assemble();
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        config_.reset();
    }

private:
    std::unique_ptr<TempFolder> config_;
};

inline const ::testing::Environment* const kClientEnvironment =
    ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

}  // namespace ZqwClient
