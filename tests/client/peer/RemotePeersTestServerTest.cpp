// The remote display and console records against the test server's own encoder and host, over
// real transaction connections on 127.0.0.1, without a window: the client's decoders and record
// builders on one side, the server's independent code on the other. Pictures come from ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/core/ProtocolCheck.h"
#include "client/peer/ConsoleProtocol.h"
#include "client/peer/DisplayProtocol.h"
#include "client/peer/PeerTestHelp.h"
#include "core/TransportConstants.h"
#include "core/UEncrypt.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"
#include "support/LoopRunner.h"
#include "support/TestServerProcess.h"

namespace {

namespace TC = TransportConstants;

// One message copied out of the transport. The copy is needed because the transport's own buffer
// is released right after it is read.
struct Received {
    u32 type, id;
    bool reply;
    std::vector<u8> data;
};

// One client connection: a socket and its transaction connection, collecting what arrives.
struct Link {
    // The handler gets the address of this struct as its refcon, so a Link must stay where it is
    // from Open until it is destroyed.
    SSocket* socket = nullptr;
    STransportConn* conn = nullptr;
    std::deque<Received> messages;   // a message found stays where it is while more arrive
    // The low 16 bits of the transport's flags as of the last poll, not their state at the moment
    // of reading.
    u32 flags = 0;
    // Set by a close and by a failed connect alike, and never cleared. Waits test it so that a
    // refused login ends them at once instead of running them out.
    bool closed = false;

    static void Handler(void* refcon, SSocket*, u32 message) {
        auto* l = static_cast<Link*>(refcon);
        if (message == kSocketClosed || message == kSocketConnectFailed) l->closed = true;
        // Only these two events lead to a poll; the others, a close included, stop here.
        if (message != kSocketReadable && message != kSocketConnected) return;
        UError::RunCaught([&] {
            UTransport::Poll(l->conn);
            // Taken before the messages are drained, so a poll that only advances the handshake
            // and brings no message still updates Established.
            l->flags = UTransport::GetFlags(l->conn) & 0xFFFF;
            u32 length, type, id;
            u8 reply;
            // One event may stand for several messages, so this reads until the transport has none
            // left. The bytes are copied before Release, because the pointer belongs to the
            // transport.
            while (const u8* data = UTransport::Receive(l->conn, &length, &type, &id, &reply)) {
                l->messages.push_back({type, id, reply != 0, std::vector<u8>(data, data + length)});
                UTransport::Release(l->conn);
            }
        });
    }
    // Connects as the given account name and 32-byte key. Everything the handshake depends on
    // (header hook, protocol check, identity, side) is set before Connect. Nothing is established
    // on return: the caller has to run the loop and wait for Established, closed or a first
    // message.
    void Open(int port, const std::vector<u8>& name, const u8 key[32]) {
        socket = USocket::New(&Handler, this, 0, 1);
        conn = UTransport::New(socket, TC::kMagicZQW, 0x10, reinterpret_cast<const u8*>(TC::kServerKeyText),
                               TC::kServerKeyTextLength);
        UTransport::SetHeaderHook(conn, &ScrambleHeader);
        UTransport::SetProtocolCheckHandler(conn, &CheckProtocolMagic, nullptr);
        UTransport::SetIdentity(conn, name.data(), u32(name.size()), key);
        UTransport::SetSide(conn, 1);
        const std::string address = "127.0.0.1:" + std::to_string(port);
        USocket::Connect(socket, reinterpret_cast<const u8*>(address.data()), u32(address.size()));
    }
    // A close does not clear the flag held here, so waits look at closed as well.
    bool Established() const { return flags & kTransportEstablished; }
    void Send(u32 type, const u8* data, u32 length) { UTransport::Send(conn, type, 0, data, length); }
    // The next message of the type after the first `from` messages, waiting for it; valid until the
    // loop runs again.
    const Received* Next(u32 type, size_t* from) {
        // The cursor moves past the message found, and so past those of other types before it.
        // With messages 101, 105 and a cursor of 0, Next(105) leaves the cursor at 2, and a later
        // Next(101) with that cursor no longer sees the first one. When nothing is found the
        // cursor stays where it was.
        const Received* found = nullptr;
        loop::RunPassesUntil([&] {
            for (size_t i = *from; i < messages.size() && !found; ++i)
                if (messages[i].type == type) {
                    // push_back on a deque leaves pointers to its elements valid, so this one
                    // outlives later arrivals.
                    found = &messages[i];
                    *from = i + 1;
                }
            // The scan comes before this test, so a message that arrived ahead of the close is
            // still returned.
            return found != nullptr || closed;
        }, 20);
        // Null when the connection closed or the wait ran out without such a message; callers
        // check it before use.
        return found;
    }
    ~Link() {
        // The connection was built on the socket, so it goes first.
        UTransport::Dispose(&conn);
        USocket::Dispose(&socket);
    }
};

// The key that goes with a password account: made from the text without its terminating zero, then
// copied out as 32 raw bytes.
void PassphraseKey(const char* text, u8 out[32]) {
    SPassphraseKey key;
    UEncrypt::MakePassphraseKey(reinterpret_cast<const u8*>(text), u32(std::strlen(text)), &key);
    std::memcpy(out, &key, 32);
}

std::vector<u8> Name(const char* text) { return std::vector<u8>(text, text + std::strlen(text)); }

std::string TempPath(const std::string& leaf) { return testing::TempDir() + "/zqw-peers-" + leaf; }

// The command runs through the shell, and only an exit status of 0 counts as success.
bool RunTool(const std::string& command) { return std::system(command.c_str()) == 0; }

class RemotePeersTestServer : public ::testing::Test {
protected:
    void SetUp() override { USocket::Init(); }
};

TEST_F(RemotePeersTestServer, DisplayConnectionAgainstTheServersEncoderOnImageMagickPictures) {
    // The fixed seed makes the plasma repeatable, and the second picture is the first with two
    // shapes drawn over it, so the two differ only in a limited area.
    const std::string first = TempPath("first.ppm"), second = TempPath("second.ppm");
    ASSERT_TRUE(RunTool("convert -size 123x77 -seed 47 plasma:fractal -depth 8 " + first));
    ASSERT_TRUE(RunTool("convert " + first + " -fill '#3050f0' -draw 'rectangle 20,10 60,40' -fill white -draw "
                    "'circle 90,50 100,60' -depth 8 " + second));
    int w = 0, h = 0, w2 = 0, h2 = 0;
    std::vector<u16> one, two;
    ASSERT_TRUE(ReadPpm(first, &w, &h, &one));
    ASSERT_TRUE(ReadPpm(second, &w2, &h2, &two));
    // Starts inside out (left and top at the far edge, right and bottom at 0), so the first
    // differing pixel sets all four sides. Right and bottom are exclusive: a lone difference at
    // (20,10) would give 20, 10, 21, 11.
    SRect changed{w, h, 0, 0};   // where the pictures differ
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x)
            if (one[size_t(y) * w + x] != two[size_t(y) * w + x])
                changed = SRect{std::min(changed.left, x), std::min(changed.top, y), std::max(changed.right, x + 1),
                                std::max(changed.bottom, y + 1)};
    // Identical pictures would leave left at 123 and stop here. The rectangle starts at column 20,
    // but a painted pixel that falls on the same 555 value is no difference, so the bound leaves
    // some room.
    ASSERT_LT(changed.left, 30);

    TestServerProcess server({"--account", "bob:secret"});
    ASSERT_GT(server.Port(), 0);
    u8 key[32];
    PassphraseKey("secret", key);
    Link login;
    login.Open(server.Port(), Name("bob"), key);
    // A cursor of its own: each Link has its own list of messages.
    size_t at = 0;
    const Received* info = login.Next(105, &at);
    ASSERT_NE(info, nullptr) << "Server Info";
    // The transfer key is read from bytes 0 to 31 and the connection's number from bytes 36 to 39,
    // so 40 bytes are the least that will do.
    ASSERT_GE(info->data.size(), 40u);
    const u32 number = UWire::GetU32(&info->data[36]);
    u8 transferKey[32];   // copied: later messages move the received ones
    std::memcpy(transferKey, info->data.data(), 32);

    // The display's own login: {0, number} with the transfer key.
    std::vector<u8> displayName = {0, 0, 0, 0, 0};
    UWire::PutU32(&displayName[1], number);
    // The first login stays open beside this one until the test ends, since the number in the
    // display's name is that connection's.
    Link display;
    display.Open(server.Port(), displayName, transferKey);
    // Either outcome ends the wait; the assertion after it tells them apart.
    ASSERT_TRUE(loop::RunPassesUntil([&] { return display.Established() || display.closed; }, 20));
    ASSERT_TRUE(display.Established());
    // The server's log numbers connections in the order they came: the account's login is 1 and
    // the display is 2, which is also the number its commands take.
    ASSERT_TRUE(server.WaitFor("LOGIN 2 OK", 5000, nullptr, {"account=\"display\""}));
    display.Send(kOpenViewDisplay, nullptr, 0);
    ASSERT_TRUE(server.WaitFor("MSG 2 < type=900"));
    EXPECT_FALSE(server.Has("MSG 2 > type=105")) << "a display connection gets no Server Info";

    // One frame takes every update in turn, so an update that carries only changes depends on
    // those before it.
    SDisplayFrame frame{};
    SDisplayChange change{};
    // A single cursor for all of the display's messages, so each command is paired with the
    // message it causes and not with an older one of the same type.
    size_t from = 0;
    // Sends a command and applies the update it causes to the frame; false if no update came. It
    // uses EXPECT because a gtest ASSERT returns no value and cannot stand in a lambda that
    // returns bool.
    auto update = [&](const std::string& command) {
        EXPECT_TRUE(server.Command(command));
        const Received* m = display.Next(kViewDisplayUpdate, &from);
        if (!m) return false;
        ReadDisplayUpdate(&frame, m->data.data(), u32(m->data.size()), &change);
        return true;
    };
    // The size is compared first, since the comparison reads w * h pixels from the frame, taking
    // its rows to follow one another without a gap.
    auto same = [&](const std::vector<u16>& want) {
        return frame.pixmap.width == w && frame.pixmap.height == h &&
               std::equal(want.begin(), want.end(), reinterpret_cast<const u16*>(frame.pixmap.pixels));
    };
    for (const char* form : {"literal", "run", "pattern", "bitmap", "mixed"}) {
        SCOPED_TRACE(form);
        // Each round begins with a full first picture, because the round before left the second
        // one in the frame.
        ASSERT_TRUE(update("display-picture 2 " + first + " " + form + " full"));
        EXPECT_TRUE(same(one));
        // The second picture against the first: markers where nothing changed, a partial dirty area.
        ASSERT_TRUE(update("display-picture 2 " + second + " " + form));
        EXPECT_TRUE(same(two));
        EXPECT_FALSE(change.resized);
        EXPECT_EQ(change.dirty.left, changed.left);
        EXPECT_EQ(change.dirty.top, changed.top);
        EXPECT_EQ(change.dirty.right, changed.right);
        EXPECT_EQ(change.dirty.bottom, changed.bottom);
    }

    // Control, then input records the server reads back decoded.
    EXPECT_TRUE(server.Command("display-params 2 1"));
    // The return value is the control permission, which the command has just set to 1.
    const Received* params = display.Next(kViewDisplayParams, &from);
    ASSERT_NE(params, nullptr);
    EXPECT_TRUE(ReadDisplayParams(params->data.data(), u32(params->data.size())));
    u8 record[kDisplayInputRecordSize];
    // The wheel event carries button 5 but must be logged with button 0, and the release at x=500
    // lies outside the 123-pixel picture.
    const SInputEvent events[] = {MouseEvent(kEventMouseDown, 10, 20, 1), MouseEvent(kEventWheel, 5, 6, 5, -120),
                                  MouseEvent(kEventMouseUp, 500, 20, 1), KeyEvent(kEventKeyDown, 'a', 4)};
    // Every event is offered to both builders, and a record goes out only where a builder returns
    // true.
    for (const SInputEvent& e : events) {
        if (MakeDisplayMouseRecord(&e, w, h, record)) display.Send(kViewDisplayMouse, record, sizeof record);
        if (MakeDisplayKeyRecord(&e, record)) display.Send(kViewDisplayKeyboard, record, sizeof record);
    }
    // The key was sent last on this connection, so once it is logged the mouse records before it
    // are in the log too and need no wait of their own.
    EXPECT_TRUE(server.WaitFor("DATA 2 < kind=down character=0x61 key=4"));
    EXPECT_TRUE(server.Has("DATA 2 < kind=down x=10 y=20 button=1 wheel=0"));
    EXPECT_TRUE(server.Has("DATA 2 < kind=wheel x=5 y=6 button=0 wheel=-120"));
    // 500 is cut to the last column, w - 1 = 122; y=20 is inside and stays.
    EXPECT_TRUE(server.Has("DATA 2 < kind=up x=122 y=20 button=1"));

    // Faults the client refuses whole.
    struct Fault { const char* name; u32 type; u32 code; };
    // Each row names the fault, the message type that carries it and the error code its reader
    // must raise.
    const Fault faults[] = {{"short-params", kViewDisplayParams, 0x40074}, {"short-update", kViewDisplayUpdate, 0x40074},
                            {"huge-screen", kViewDisplayUpdate, 0x1000e}, {"wide-screen", kViewDisplayUpdate, 0x1000e}};
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(server.Command(std::string("display-fault 2 ") + f.name));
        const Received* m = display.Next(f.type, &from);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ErrorCodeOf([&] {
            if (f.type == kViewDisplayParams) ReadDisplayParams(m->data.data(), u32(m->data.size()));
            else ReadDisplayUpdate(&frame, m->data.data(), u32(m->data.size()), &change);
        }), f.code);
        // The last good update was the second picture in the mixed form; a refused record must
        // leave it whole.
        EXPECT_TRUE(same(two)) << "the frame stays";
    }
    // This one is accepted, not refused. Index w - 1 = 122 ends the first row, which has turned
    // red, and index 123 begins the second row, which still holds the second picture.
    ASSERT_TRUE(update("display-fault 2 cut-form"));
    EXPECT_EQ(reinterpret_cast<const u16*>(frame.pixmap.pixels)[w - 1], 0x7C00) << "what came before the cut form";
    EXPECT_EQ(reinterpret_cast<const u16*>(frame.pixmap.pixels)[w], two[size_t(w)]);
    // An update for an empty screen raises no error and leaves a frame without pixels.
    ASSERT_TRUE(update("display-fault 2 empty-screen"));
    EXPECT_FALSE(HasDisplayPixels(&frame));
    // gtest evaluates the streamed text only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(server.Bad().empty()) << server.Bad().front();
    DisposeDisplayFrame(&frame);

    // A login of a number no connection has, and one with the wrong key, are refused.
    Link stranger, forger;
    // The stranger has the right key with an unknown number, the forger the right number with the
    // password's key; each is wrong in one point only, so the log must give two different reasons.
    UWire::PutU32(&displayName[1], number + 40);
    stranger.Open(server.Port(), displayName, transferKey);
    UWire::PutU32(&displayName[1], number);
    forger.Open(server.Port(), displayName, key);
    EXPECT_TRUE(loop::RunPassesUntil([&] { return stranger.closed && forger.closed; }, 20));
    EXPECT_TRUE(server.Has("LOGIN", {"REFUSED", "no such account"}));
    EXPECT_TRUE(server.Has("LOGIN", {"REFUSED", "wrong password"}));
    EXPECT_EQ(server.Stop(), 0);
}

TEST_F(RemotePeersTestServer, ConsoleHostStreamsAgainstTheScene) {
    const std::string script = TempPath("scene.script");
    // The unnamed stream is destroyed at the end of this statement, which writes the file out
    // before the host is told to read it.
    std::ofstream(script) << "# a small scene\n"
                             "open 320 200 00102030\n"
                             "create 1 10 10 110 60\n"
                             "fill 1 0 0 50 50 00ff0000\n"
                             "create 2 0 0 0 0\n"
                             "ring 1 0000ff00 70 25 20 300\n"
                             "send\n"
                             "move 1 200 100\n"
                             "copy 1 10 10 0 0 40 40\n"
                             "send\n";
    TestServerProcess host({"--role", "console", "--account", "bob:secret"});
    ASSERT_GT(host.Port(), 0);
    u8 key[32];
    PassphraseKey("secret", key);
    Link link;
    link.Open(host.Port(), Name("bob"), key);
    ASSERT_TRUE(loop::RunPassesUntil([&] { return link.Established() || link.closed; }, 20));
    ASSERT_TRUE(link.Established()) << "the console's key text and block transform after a %WJM hello";

    SConsoleScene scene{};
    size_t from = 0;
    EXPECT_TRUE(host.Command("console-script 1 " + script));
    const Received* open = link.Next(kConsoleOpen, &from);
    ASSERT_NE(open, nullptr);
    SConsoleOpenRecord rec{};
    ReadConsoleOpen(&scene, open->data.data(), u32(open->data.size()), &rec);
    // From here the scene counts as open, so a further valid open record is refused.
    OpenConsoleScene(&scene, &rec, nullptr, nullptr);
    EXPECT_EQ(rec.width, 320);
    EXPECT_EQ(rec.background, UColor::Make(0x10, 0x20, 0x30));
    // The script has two send lines, so two object messages follow. They are applied in order, as
    // the second moves and copies within the layer the first one built.
    for (int i = 0; i < 2; ++i) {
        const Received* m = link.Next(kConsoleObjects, &from);
        ASSERT_NE(m, nullptr);
        ReadConsoleObjects(&scene, m->data.data(), u32(m->data.size()));
    }
    const SRect all{0, 0, 320, 200};
    SImagePort* image = PaintConsoleArea(&scene, &all, rec.background);
    ASSERT_NE(image, nullptr);
    // Layer 1 now starts at (200,100), so this is its pixel (5,5), inside the 50 x 50 red fill
    // made before the move.
    EXPECT_EQ(UImage::GetPixel(image, 205, 105), UColor::Make(255, 0, 0)) << "moved with its fill";
    // The ring's centre (70,25) in the layer plus the layer's new place (200,100).
    EXPECT_EQ(UImage::GetPixel(image, 270, 125), UColor::Make(0, 255, 0)) << "the ring";
    EXPECT_EQ(UImage::GetPixel(image, 215, 115), UColor::Make(255, 0, 0)) << "the copy";
    EXPECT_EQ(UImage::GetPixel(image, 5, 5), rec.background);
    UImage::Dispose(&image);

    // Faults: refused opens, the broken objects, a second open.
    struct Bad { const char* command; u32 code; };
    // The scene is already open for all four, so the first three codes also show that record size
    // and dimensions are judged before that. The last record is valid in itself and fails only
    // because the scene is open.
    const Bad refused[] = {{"console-open 1 63 200 00000000", 0x10002}, {"console-open 1 320 4097 00000000", 0x10002},
                           {"console-open 1 320 200 00000000 size=23", 0x1000a}, {"console-open 1 320 200 00000000", 0x10003}};
    for (const Bad& b : refused) {
        SCOPED_TRACE(b.command);
        EXPECT_TRUE(host.Command(b.command));
        const Received* m = link.Next(kConsoleOpen, &from);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ErrorCodeOf([&] { ReadConsoleOpen(&scene, m->data.data(), u32(m->data.size()), &rec); }), b.code);
    }
    for (const char* fault : {"past-end", "unknown-type"}) {
        EXPECT_TRUE(host.Command(std::string("console-fault 1 ") + fault));
        const Received* m = link.Next(kConsoleObjects, &from);
        ASSERT_NE(m, nullptr);
        // 0 means no error was raised: a stream with such an object is accepted, and the pixel
        // shows what it left in layer 1. Red is also what the scene's fill had put there.
        EXPECT_EQ(ErrorCodeOf([&] { ReadConsoleObjects(&scene, m->data.data(), u32(m->data.size())); }), 0u);
        EXPECT_EQ(UImage::GetPixel(FindConsoleLayer(&scene, 1)->image, 1, 0),
                  std::string(fault) == "past-end" ? UColor::Make(255, 0, 0) : UColor::Make(0, 255, 0));
    }
    EXPECT_TRUE(host.Command("console-load 1 creates 3000"));
    const Received* many = link.Next(kConsoleObjects, &from);
    ASSERT_NE(many, nullptr);
    // The stream fails at the layer limit but is not undone: the layers created up to then stay,
    // and the count stands exactly at the maximum.
    EXPECT_EQ(ErrorCodeOf([&] { ReadConsoleObjects(&scene, many->data.data(), u32(many->data.size())); }), 0x1000eu);
    EXPECT_EQ(scene.layers.count, kConsoleMaxLayers);

    // The client's records, read back decoded.
    u8 record[kConsoleInputRecordSize];
    // Shift is logged as 0x8 and 'A' as 0x41. The wheel event carries button 4, which the record
    // must turn into 0.
    const SInputEvent key1 = KeyEvent(kEventKeyDown, 'A', 4, kModShift), click = MouseEvent(kEventMouseDown, 10, 20, 2),
                      wheel = MouseEvent(kEventWheel, 3, 4, 4, 120);
    ASSERT_TRUE(MakeConsoleKeyRecord(&key1, record));
    link.Send(kConsoleKey, record, sizeof record);
    ASSERT_TRUE(MakeConsoleMouseRecord(&click, 320, 200, record));
    link.Send(kConsoleMouse, record, sizeof record);
    ASSERT_TRUE(MakeConsoleMouseRecord(&wheel, 320, 200, record));
    link.Send(kConsoleMouse, record, sizeof record);
    // The wheel record was sent last, so waiting for it covers the key and the click checked after
    // it.
    EXPECT_TRUE(host.WaitFor("DATA 1 < kind=wheel x=3 y=4 button=0 wheel=120"));
    EXPECT_TRUE(host.Has("DATA 1 < kind=down character=0x41 key=4 modifiers=0x8"));
    EXPECT_TRUE(host.Has("DATA 1 < kind=down x=10 y=20 button=2"));
    EXPECT_TRUE(host.Bad().empty()) << host.Bad().front();
    DisposeConsoleScene(&scene);
    EXPECT_EQ(host.Stop(), 0);
}

}  // namespace
