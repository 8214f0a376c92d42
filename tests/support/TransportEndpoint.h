/*
 * Carries test traffic through a transport connection. Socket events reach Endpoint::Handler,
 * which polls the connection, records its flags and lets Drain move finished messages into a list,
 * echoing them or calling a hook if asked; an SError raised on the way is kept as a code.
 * EndpointTest builds and owns the ends: Connect only starts a connection, and RunUntil then turns
 * the event loop until the test's condition holds.
 */
#pragma once
// One end of a transaction connection on the test's side, run by the test program's own event
// loop: what it received, the errors its polls raised and its flags, and a fixture that connects
// such ends to a peer on 127.0.0.1 (the test server, a peer process, a listener of the test's).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/core/ProtocolCheck.h"
#include "core/TransportConstants.h"
#include "core/UEncrypt.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/UTimer.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"

namespace ZqwTransport {

using Bytes = std::vector<u8>;

struct Message {
    u32 type, id;
    bool reply;
    Bytes data;
};

struct Endpoint {
    SSocket* socket = nullptr;
    STransportConn* conn = nullptr;
    std::vector<u32> errors;
    std::vector<Message> received;
    std::vector<u32> flagHistory;
    bool closed = false;
    bool echo = false;
    // When set, Drain leaves incoming data in the transport, so nothing is added to received and
    // onMessage is not called.
    bool streams = false;
    std::function<void(Endpoint&)> onMessage;

    // The low 16 bits of the latest entry, 0 before the first poll: 0x00030005 gives 0x0005.
    u32 Flags() const { return flagHistory.empty() ? 0 : flagHistory.back() & 0xFFFF; }
    bool Established() const { return Flags() & kTransportEstablished; }

    static void Handler(void* refcon, SSocket*, u32 message) {
        auto* e = static_cast<Endpoint*>(refcon);
        // Returns before polling, so Flags() keeps its last value after a close; test closed as
        // well.
        if (message == kSocketClosed || message == kSocketConnectFailed) {
            e->closed = true;
            return;
        }
        if (message != kSocketReadable && message != kSocketConnected) return;
        try {
            UTransport::Poll(e->conn);
            e->flagHistory.push_back(UTransport::GetFlags(e->conn));
            e->Drain();
        } catch (const SError& error) {
            e->errors.push_back(error.code);
            // The flags are recorded after a failure too. An error thrown from Drain or onMessage
            // also lands here, giving that event two history entries.
            e->flagHistory.push_back(UTransport::GetFlags(e->conn));
        }
    }

    void Drain() {
        if (streams) return;
        u32 length, type, id;
        u8 reply;
        while (const u8* data = UTransport::Receive(conn, &length, &type, &id, &reply)) {
            Message m{type, id, reply != 0, Bytes(data, data + length)};
            UTransport::Release(conn);
            // Replies are not echoed, so an echoing end never answers an answer. This must come
            // before the move below, which empties m.
            if (echo && !m.reply) UTransport::Send(conn, m.type, m.id, m.data.data(), u32(m.data.size()));
            received.push_back(std::move(m));
            // Runs after the push, so the hook finds its message at received.back().
            if (onMessage) onMessage(*this);
        }
    }

    // The messages of a type received so far.
    std::vector<const Message*> OfType(u32 type) const {
        // The pointers lead into received, and a later message may reallocate it: use them before
        // the loop runs again.
        std::vector<const Message*> found;
        for (const Message& m : received)
            if (m.type == type) found.push_back(&m);
        return found;
    }

    void Dispose() {
        // The connection was built over the socket, so it goes first.
        UTransport::Dispose(&conn);
        USocket::Dispose(&socket);
    }
};

inline void Key(const std::string& passphrase, u8 out[32]) {
    SPassphraseKey key;
    UEncrypt::MakePassphraseKey(reinterpret_cast<const u8*>(passphrase.data()), u32(passphrase.size()), &key);
    std::memcpy(out, &key, 32);
}

class EndpointTest : public ::testing::Test {
protected:
    void SetUp() override {
        USocket::Init();
        UAppHooks::ResetQuitState();
    }
    void TearDown() override {
        for (Endpoint* e : endpoints_) {
            e->Dispose();
            delete e;
        }
        endpoints_.clear();
        UAppHooks::ResetQuitState();
    }

    // Runs the loop until `done` holds or the time is up; false on time-out.
    bool RunUntil(std::function<bool()> done, u32 ms = 20000) {
        struct Watch {
            std::function<bool()> done;
            u64 deadline;
            bool timedOut = false;
        } watch{std::move(done), UTimer::GetMilliseconds() + ms};
        // The condition is tested on timer ticks, before the deadline, so one that holds on a late
        // tick still succeeds. The timer points at the local watch and must be disposed before
        // returning.
        STimer* timer = UTimer::NewStarted(
            +[](void* refcon, STimer*) {
                auto* w = static_cast<Watch*>(refcon);
                if (w->done()) UAppHooks::SetQuitFlag();
                else if (UTimer::GetMilliseconds() > w->deadline) {
                    w->timedOut = true;
                    UAppHooks::SetQuitFlag();
                }
            },
            &watch, 2, 1);
        UEventLoop::Run();
        UTimer::Dispose(&timer);
        // Clears the flag that stopped this run, so that the next call starts afresh.
        UAppHooks::ResetQuitState();
        return !watch.timedOut;
    }

    // A client end, logging in with the name and the passphrase's key.
    Endpoint& Connect(int port, const std::string& name, const std::string& passphrase) {
        namespace TC = TransportConstants;
        Endpoint* e = new Endpoint;
        // The fixture owns the end until TearDown; being on the heap, it keeps its address as the
        // list grows, so the returned reference stays good.
        endpoints_.push_back(e);
        e->socket = USocket::New(&Endpoint::Handler, e, 0, 1);
        e->conn = UTransport::New(e->socket, TC::kMagicZQW, 0x10, reinterpret_cast<const u8*>(TC::kServerKeyText),
                                  TC::kServerKeyTextLength);
        UTransport::SetHeaderHook(e->conn, &ScrambleHeader);
        UTransport::SetProtocolCheckHandler(e->conn, &CheckProtocolMagic, nullptr);
        u8 key[32];
        Key(passphrase, key);
        UTransport::SetIdentity(e->conn, reinterpret_cast<const u8*>(name.data()), u32(name.size()), key);
        UTransport::SetSide(e->conn, 1);
        std::string address = "127.0.0.1:" + std::to_string(port);
        // Comes last because Handler uses conn as soon as events arrive.
        USocket::Connect(e->socket, reinterpret_cast<const u8*>(address.data()), u32(address.size()));
        return *e;
    }

    std::vector<Endpoint*> endpoints_;
};

}  // namespace ZqwTransport
