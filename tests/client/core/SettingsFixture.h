#pragma once
// What the settings file's tests stand on, without a display: a program folder and a config home of
// their own (the secret of stored keys lives there), and an application object with the defaults
// construction gives, taken apart afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "client/core/AddressBook.h"
#include "client/core/ClientApp.h"
#include "client/core/SettingsFile.h"
#include "core/UIdStore.h"
#include "core/UMemory.h"
#include "graphics/UFontDesc.h"
#include "support/UiTestSupport.h"
#include "ui/appearance/UAppearance.h"

namespace ZqwSettingsTest {

// An application object as construction leaves it before the settings are read.
struct TestApp {
    std::unique_ptr<SClientApp> app = std::make_unique<SClientApp>();
    TestApp() {
        SetAppDefaults(app.get());
        app->appearance = UAppearance::New();
    }
    ~TestApp() {
        UIdStore::Dispose(&app->addressBook);
        for (SFontDesc* f : {&app->titleFont, &app->chatFont, &app->fileListFont, &app->userListFont})
            UFontDesc::Release(f);
        UMemory::Free(&app->soundListData);
        UAppearance::Dispose(&app->appearance);
    }
    SClientApp* operator->() const { return app.get(); }
    SClientApp* get() const { return app.get(); }
};

// $XDG_CONFIG_HOME pointed at a folder for as long as the object lives.
class ConfigHome : public TempFolder {
public:
    ConfigHome() {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        if (old) saved_ = old;
        setenv("XDG_CONFIG_HOME", Path().c_str(), 1);
    }
    ~ConfigHome() {
        if (had_) setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    std::string SecretFolder() const { return *this / "zqw"; }

private:
    bool had_ = false;
    std::string saved_;
};

inline u32 ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? u32(st.st_mode & 07777) : 0xFFFFFFFFu;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_FALSE(config.Path().empty());
    }
    std::string FilePath() const { return folder / "ZQW.stg"; }

    ZqwUiTest::ProgramFolderInTemp folder;
    ConfigHome config;
};

}  // namespace ZqwSettingsTest
