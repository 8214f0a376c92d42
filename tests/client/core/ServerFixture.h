#pragma once
// The records and the dispatcher without a display, against the test server on 127.0.0.1: an
// application object made by hand (no windows), the records' window hooks replaced by recorders
// (reports, message windows, counts), and the real event loop run until a condition holds. The
// clock is the test's own, so timers (the ping) move only when the test moves them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/ServerDispatcher.h"
#include "core/UEncrypt.h"
#include "core/UError.h"
#include "core/UIdStore.h"
#include "core/UMemory.h"
#include "platform/UTimer.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"
#include "support/ClientTestEnvironment.h"
#include "support/LoopRunner.h"
#include "support/TestServerProcess.h"
#include "ui/dialogs/UMessageWindow.h"

namespace ServerTest {

struct Report {
    u32 code;
    u32 type;
    std::string server;
    std::string label;      // "-" for none
    u32 slot;
    bool fromServer;
};
struct Message {
    std::string title;
    std::string text;
    void* owner;
};

inline std::vector<Report> gReports;
inline std::vector<Message> gMessages;
inline u32 gCounts = 0;

inline std::string Text(const SPString* s) { return s ? std::string(reinterpret_cast<const char*>(s->text), s->len) : ""; }

inline void RecordLocal(SClientApp*, const SError* e, u32 type, const SPString* server, const SPString* label, u32 slot) {
    if (e->flags & kErrorSilent) return;
    gReports.push_back({e->code, type, Text(server), label ? Text(label) : "-", slot, false});
}
inline void RecordServer(SClientApp*, const SError* e, const SPString* server) {
    gReports.push_back({e->code, e->extra, Text(server), "-", 0, true});
}
inline SMessageWindow* RecordMessage(void* owner, const SMessageDesc* d) {
    gMessages.push_back({Text(d->title), std::string(reinterpret_cast<const char*>(d->messageText), d->messageLength), owner});
    return nullptr;
}
inline void CountWindows(SClientApp*) { ++gCounts; }

inline u64 gNow = 4000000000ULL * 1000000ULL;
inline u64 Now() { return gNow; }

// The user's icon as construction gives it: kind 1, three colours, 4-bit pixels.
inline void GiveIcon(SClientApp* app) {
    const u8 head[] = {1, 2, 0, 0, 0, 255, 255, 255, 255, 204, 0};
    std::memset(app->userIcon, 0x12, 523);
    std::memcpy(app->userIcon, head, sizeof head);
    app->iconLength = 523;
}

class Records : public ::testing::Test {
protected:
    void SetUp() override {
        USocket::Init();
        UTimer::SetClockSource(&Now);
        gReports.clear();
        gMessages.clear();
        gCounts = 0;
        saved_ = ConnectionWindowHooks();
        ConnectionWindowHooks() = {nullptr, &CountWindows, &RecordMessage, &RecordLocal, &RecordServer};
        app = std::make_unique<SClientApp>();
        app->connections.linkOffset = u32(offsetof(SConnRecord, next));
        app->userName.len = 3;
        std::memcpy(app->userName.text, "Bob", 3);
        app->dccPort = 10600;
        app->nameBackground = UColor::Make(255, 204, 0);
        GiveIcon(app.get());
    }
    void TearDown() override {
        while (auto* r = static_cast<SConnRecord*>(app->connections.head)) CloseConnection(app.get(), r);
        UTimer::Dispose(&app->pingTimer);
        UIdStore::Dispose(&app->addressBook);
        ConnectionWindowHooks() = saved_;
        UTimer::SetClockSource(nullptr);
    }

    // ConnectTo with a typed password (or none) and type Server unless said.
    SConnRecord* Connect(const std::string& address, const std::string& login = "", const std::string& password = "",
                         u8 type = ConnectType::Server, const std::string& name = "") {
        SPassphraseKey key;
        UEncrypt::MakePassphraseKey(reinterpret_cast<const u8*>(password.data()), u32(password.size()), &key);
        return ConnectTo(app.get(), reinterpret_cast<const u8*>(name.data()), u32(name.size()),
                         reinterpret_cast<const u8*>(address.data()), u32(address.size()), type,
                         reinterpret_cast<const u8*>(login.data()), u32(login.size()),
                         reinterpret_cast<const u8*>(&key), 0, 0);
    }
    // Runs the loop until done holds (the server's log read on every pass).
    bool Until(TestServerProcess& server, const std::function<bool()>& done, int seconds = 20) {
        return loop::RunPassesUntil([&] {
            server.Poll();
            return done();
        }, seconds);
    }
    bool Until(const std::function<bool()>& done, int seconds = 20) { return loop::RunPassesUntil(done, seconds); }
    // Moves the test's clock on and runs the timers that fall due.
    void Advance(u64 seconds) {
        gNow += seconds * 1000000ULL;
        loop::RunFor(50);
    }
    SServerConn* Server(SConnRecord* r) {
        return r && r->kind == ConnectionKind::Server ? reinterpret_cast<SServerConn*>(r) : nullptr;
    }
    u32 RecordCount() const {
        u32 n = 0;
        for (auto* r = static_cast<SConnRecord*>(app->connections.head); r; r = r->next) ++n;
        return n;
    }

    std::unique_ptr<SClientApp> app;

private:
    SConnectionWindowHooks saved_{};
};

}  // namespace ServerTest
