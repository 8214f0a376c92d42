// The remote console and the remote display as a user meets them, on a bare X server and under
// openbox: the real program against the test server on 127.0.0.1, driven by xdotool; the windows'
// pixels read back with xwd and compared with ImageMagick's drawing of the same scene and with the
// source pictures, the input records read from the server's log.
#include "support/ClientHarness.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/peer/DisplayProtocol.h"
#include "client/peer/PeerTestHelp.h"
#include "graphics/UColor.h"
#include "peers/server/ConsoleScript.h"
#include "platform/UWindowHooks.h"

using namespace ZqwClient;

namespace {

constexpr u32 kConsoleStyle = 0x10000001;
constexpr u32 kDisplayStyle = 0x1000010b;

void Pause(int ms) { Until([] { return false; }, ms); }

// The content of a window (style: its frame) as an image.
bool ContentPixels(const XWindow& w, u32 style, ZqwWindowTest::XwdImage* out) {
    ZqwWindowTest::XwdImage all;
    if (!w.Pixels(&all)) return false;
    u8 l = 0, t = 0, r = 0, b = 0;
    UThemeDraw::GetWindowFrameMargins(style, &l, &t, &r, &b);
    out->width = all.width - l - r;
    out->height = all.height - t - b;
    out->pixels.clear();
    for (int y = t; y < all.height - b; ++y)
        for (int x = l; x < all.width - r; ++x) out->pixels.push_back(all.At(x, y));
    return out->width > 0 && out->height > 0;
}

u32 Rgb(int r, int g, int b) { return u32(r) << 16 | u32(g) << 8 | u32(b); }

// The centre of a part of the frame the program paints (a box), on the screen.
void ClickFramePart(const XWindow& w, u32 style, u32 part) {
    const ScreenPlace p = w.Place();
    SThemeFrameInfo info = {};
    info.style = style;
    const SRect whole = {0, 0, p.width, p.height};
    SRect r;
    UThemeDraw::GetWindowFramePartRect(&whole, &info, part, &r);
    ClickAt(p.x + (r.left + r.right) / 2, p.y + (r.top + r.bottom) / 2);
}

class RemotePeersE2EX11 : public ClientTest {
protected:
    // The newest unnamed window (a menu) that was not there before.
    XWindow WaitForMenu(Program& zqw, const std::vector<XWindow>& before, const std::vector<XWindow>& not_ = {}) {
        XWindow menu;
        Until([&] {
            for (const XWindow& w : NewWindows(zqw, before)) {
                bool old = false;
                for (const XWindow& n : not_) old = old || n.id == w.id;
                if (w.Name().empty() && !old) menu = w;
            }
            return bool(menu);
        });
        return menu;
    }
    // Commands, the server's submenu, its "View/Control Display": the display's own login, its 900
    // and its window.
    XWindow OpenDisplay(Program& zqw, const XWindow& main, TestServerProcess& server, int client = 2) {
        const std::vector<XWindow> before = zqw.Windows();
        Focus(main);
        Click(main, kClientWindowStyle, 84, 55);
        const XWindow menu = WaitForMenu(zqw, before);
        EXPECT_TRUE(menu);
        if (!menu) return {};
        const ScreenPlace m = menu.Place();
        ClickAt(m.x + 40, m.y + 10);
        const XWindow submenu = WaitForMenu(zqw, before, {menu});
        EXPECT_TRUE(submenu);
        if (!submenu) return {};
        Pause(300);
        const ScreenPlace sub = submenu.Place();
        ClickAt(sub.x + 40, sub.y + sub.height - 46);
        const std::string c = std::to_string(client);
        EXPECT_TRUE(server.WaitFor("LOGIN " + c + " OK", 10000, nullptr, {"account=\"display\""}));
        EXPECT_TRUE(server.WaitFor("MSG " + c + " < type=900"));
        const XWindow display = WaitForNew(zqw, before, "View Display @ " + server.Address());
        EXPECT_TRUE(display);
        return display;
    }
    // An error window (its title has "Error") that was not there before.
    XWindow WaitForErrorWindow(Program& zqw, const std::vector<XWindow>& before) {
        XWindow found;
        Until([&] {
            for (const XWindow& w : NewWindows(zqw, before))
                if (w.Name().find("Error") != std::string::npos && w.Viewable()) found = w;
            return bool(found);
        }, 10000);
        return found;
    }
    // Return closes an error window.
    static void Dismiss(const XWindow& error) {
        Focus(error);
        Keys("Return");
        Until([&] { return !error.Viewable(); }, 5000);
    }
    // Records of the server's log from a mark on: the lines of that prefix, as they came.
    static std::vector<std::string> Since(TestServerProcess& s, const std::string& prefix, size_t from) {
        return s.Find(prefix, {}, from);
    }
};

// Ctrl+K to a console host: the Connecting window's two labels, the window of the open record's
// size, a scene of every kind of object drawn as ImageMagick draws the same script, the input
// table against the host's log, and the close box ending window and connection together.
TEST_P(RemotePeersE2EX11, ConsoleWindowShowsTheHostsSceneAndSendsInput) {
    TestServerProcess& host = StartServer({"--role", "console", "--set", "delay.auth=1500"});
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    const std::vector<XWindow> before = zqw.Windows();
    ConnectByHand(zqw, main, host.Address());
    const XWindow connecting = WaitForNew(zqw, before, "Connecting");
    ASSERT_TRUE(connecting);
    ASSERT_TRUE(host.WaitFor("AUTH 1 <"));
    Pause(400);
    EXPECT_TRUE(connecting.Screenshot(ShotName("console-connecting-logging-in")));
    ASSERT_TRUE(host.WaitFor("LOGIN 1 OK", 10000));
    Pause(400);
    EXPECT_TRUE(connecting.Screenshot(ShotName("console-connecting-opening")));
    ASSERT_TRUE(connecting.Exists()) << "the Connecting window stays until the open record";

    // A stream before the open builds a layer that the window shows once it opens.
    const std::string early = testing::TempDir() + "/zqw-console-early.script";
    std::ofstream(early) << "create 9 290 170 310 190\nfill 9 0 0 20 20 00ff00ff\nsend\n";
    ASSERT_TRUE(host.Command("console-script 1 " + early));
    const std::string script = testing::TempDir() + "/zqw-console-scene.script";
    std::ofstream(script) << "open 320 200 00102030\n"
                             "create 1 10 10 150 110\n"
                             "fill 1 0 0 140 100 00ffffff\n"
                             "fill 1 10 10 60 60 00ff0000\n"
                             "copy 1 20 20 0 0 60 60\n"
                             "frame 1 3 85 10 135 50 000000ff\n"
                             "flood 1 100 30 00ffff00\n"
                             "line 1 1 5 90 135 90 0000ff00\n"
                             "ring 1 00ff00ff 110 70 12 300\n"
                             "create 2 170 10 270 60\n"
                             "gradient 2 0 0 100 50 00000000 00000080\n"
                             "create 3 170 80 230 120\n"
                             "fill 3 0 0 60 40 0000ff00\n"
                             "create 4 10 130 150 190\n"
                             "fill 4 0 0 140 60 00ffffff\n"
                             "text 4 0 5 5 135 30 Brevanel text\n"
                             "send\n"
                             "move 3 240 120\n"
                             "create 5 170 140 210 180\n"
                             "fill 5 0 0 40 40 00ff8000\n"
                             "send\n"
                             "delete 5\n"
                             "send\n";
    const std::string title = "Brevanel: " + host.Address();
    ASSERT_TRUE(host.Command("console-script 1 " + script));
    const XWindow brevanel = WaitForNew(zqw, before, title);
    ASSERT_TRUE(brevanel) << "no window " << title;
    EXPECT_TRUE(Until([&] { return !connecting.Exists(); }, 5000)) << "the console window closes the Connecting window";
    const ScreenPlace c = brevanel.Content(kConsoleStyle);
    EXPECT_EQ(c.width, 320);
    EXPECT_EQ(c.height, 200);
    Pause(600);
    EXPECT_TRUE(brevanel.Screenshot(ShotName("console-scene")));

    ZqwWindowTest::XwdImage shown;
    ASSERT_TRUE(ContentPixels(brevanel, kConsoleStyle, &shown));
    EXPECT_EQ(shown.At(300, 180), Rgb(255, 0, 255)) << "the layer built before the open";
    EXPECT_EQ(shown.At(180, 150), Rgb(0x10, 0x20, 0x30)) << "the deleted layer leaves the background";
    EXPECT_EQ(shown.At(200, 100), Rgb(0x10, 0x20, 0x30)) << "the moved layer left its old place";
    EXPECT_EQ(shown.At(250, 130), Rgb(0, 255, 0)) << "and shows at its new one";
    EXPECT_EQ(shown.At(120, 80), Rgb(255, 0, 255)) << "the polygon's inside";
    int inked = 0;   // the text, in the layer's pen, on its white
    for (int y = 135; y < 160; ++y)
        for (int x = 15; x < 145; ++x) inked += shown.At(x, y) != Rgb(255, 255, 255);
    EXPECT_GT(inked, 40) << "the text is drawn";

    // ImageMagick's drawing of the same scene (window coordinates, corners inclusive); the text,
    // which it cannot set in our font, is masked in both.
    std::string draw = "-fill '#ffffff' -draw 'rectangle 10,10 149,109' -fill '#ff0000' -draw 'rectangle 20,20 69,69'"
                       " -fill '#ffffff' -draw 'rectangle 30,30 89,89' -fill '#ff0000' -draw 'rectangle 40,40 89,89'"
                       " -fill '#0000ff' -draw 'rectangle 95,20 144,59' -fill '#ffff00' -draw 'rectangle 98,23 141,56'"
                       " -fill '#00ff00' -draw 'rectangle 15,100 144,100'";
    std::string ring = " -fill '#ff00ff' -draw 'polygon";
    for (const ConsoleScript::Point& p : ConsoleScript::Ring(12, 300))
        ring += " " + std::to_string(10 + 110 + p.x) + "," + std::to_string(10 + 70 + p.y);
    draw += ring + "'";
    draw += " \\( -size 50x100 gradient:'#000000-#000080' -rotate -90 \\) -geometry +170+10 -composite"
            " -fill '#00ff00' -draw 'rectangle 240,120 299,159' -fill '#ffffff' -draw 'rectangle 10,130 149,189'"
            " -fill '#ff00ff' -draw 'rectangle 290,170 309,189'";
    const std::string mask = " -fill '#808080' -draw 'rectangle 15,135 144,159'";
    const std::string dir = ZqwWindowTest::ScreenshotDir() + "/";
    const std::string shot = ShotName("console-scene-content"), reference = ShotName("console-scene-imagemagick");
    ASSERT_TRUE(ZqwWindowTest::WriteScreenshot(shot, shown));
    ASSERT_EQ(RunTool("convert -size 320x200 xc:'#102030' +antialias " + draw + mask + " " + dir + reference + " && echo ok"),
              "ok\n");
    const std::string masked = ShotName("console-scene-masked");
    ASSERT_EQ(RunTool("convert " + dir + shot + mask + " " + dir + masked + " && echo ok"), "ok\n");
    const std::string ae = RunTool("compare -metric AE -fuzz 1% " + dir + masked + " " + dir + reference + " " + dir +
                                   ShotName("console-scene-difference") + " 2>&1");
    ASSERT_FALSE(ae.empty());
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(ae[0]))) << ae;
    // Only the polygon's rim may fall differently: the two fill rules round its edge apart.
    EXPECT_LE(std::atoi(ae.c_str()), 80) << "pixels differing from ImageMagick's drawing: " << ae;

    // Input: each xdotool action and what the host logged for it.
    Focus(brevanel);
    Pause(200);
    struct Row {
        std::string action;
        std::vector<std::string> expected;   // "DATA 1 < " lines' texts, in order
    };
    const std::string at = std::to_string(c.x + 10) + " " + std::to_string(c.y + 20);
    const Row rows[] = {
        // A key's up carries no character; Shift goes up before the letter, as xdotool sends them.
        {"key a", {"kind=down character=0x61 key=4 modifiers=0x0", "kind=up character=0x0 key=4"}},
        {"key shift+a", {"kind=down character=0x0 key=225", "kind=down character=0x41 key=4 modifiers=0x8",
                         "kind=up character=0x0 key=225", "kind=up character=0x0 key=4 modifiers=0x0"}},
        {"mousemove --sync " + at + " click 1", {"kind=down x=10 y=20 button=1", "kind=up x=10 y=20 button=1"}},
        {"click 3", {"kind=down x=10 y=20 button=2", "kind=up x=10 y=20 button=2"}},
        {"click 2", {"kind=down x=10 y=20 button=3", "kind=up x=10 y=20 button=3"}},
        {"click 4", {"kind=wheel x=10 y=20 button=0 wheel=120"}},
        {"click 5", {"kind=wheel x=10 y=20 button=0 wheel=-120"}},
        {"mousemove_relative --sync 30 30", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        const size_t mark = host.Mark();
        RunTool("xdotool " + row.action);
        // A key a beat later marks the end of what the action sent.
        RunTool("xdotool key z");
        const bool ended = host.WaitFor("DATA 1 < kind=up character=0x0 key=29", 5000, nullptr, {}, mark);
        if (!ended)
            for (size_t i = mark > 5 ? mark - 5 : 0; i < host.Lines().size(); ++i) std::fprintf(stderr, "%s\n", host.Lines()[i].c_str());
        ASSERT_TRUE(ended);
        std::vector<std::string> got;
        for (const std::string& l : Since(host, "DATA 1 < ", mark))
            if (l.find("key=29 ") == std::string::npos) got.push_back(l);
        ASSERT_EQ(got.size(), row.expected.size()) << (got.empty() ? "" : got.front());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NE(got[i].find(row.expected[i]), std::string::npos) << got[i];
    }
    // A held key: the platform's repeats come as down and up pairs, never kind 3.
    {
        const size_t mark = host.Mark();
        RunTool("xdotool keydown b sleep 1.2 keyup b");
        RunTool("xdotool key z");
        ASSERT_TRUE(host.WaitFor("DATA 1 < kind=up character=0x0 key=29", 5000, nullptr, {}, mark));
        const std::vector<std::string> got = Since(host, "DATA 1 < kind=", mark);
        int downs = 0, ups = 0;
        for (const std::string& l : got) {
            if (l.find(" key=5 ") == std::string::npos) continue;
            downs += l.find("kind=down") != std::string::npos;
            ups += l.find("kind=up") != std::string::npos;
            EXPECT_EQ(l.find("kind=repeat"), std::string::npos) << l;
        }
        EXPECT_GE(downs, 1);
        EXPECT_EQ(downs, ups) << "every down has its up";
    }

    // The close box ends the window and the connection.
    ClickFramePart(brevanel, kConsoleStyle, kFramePartCloseBox);
    EXPECT_TRUE(host.WaitFor("CLOSE 1", 5000));
    EXPECT_TRUE(Until([&] { return !brevanel.Exists(); }, 5000));
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
}

// The server's submenu, "View/Control Display": the display's own login, another X server's screen
// and three ImageMagick pictures read back pixel for pixel as their 5-bit channels widened again, control refused and
// then allowed (clicks, one record a wheel notch, keys, Ctrl+K as the remote machine's key while
// the window is active), and the zoom box sizing the content to the remote screen.
TEST_P(RemotePeersE2EX11, DisplayWindowShowsTheServersScreenAndPassesControl) {
    const std::string dir = testing::TempDir() + "/zqw-display-";
    const std::string first = dir + "first.ppm", second = dir + "second.ppm", third = dir + "third.ppm";
    ASSERT_EQ(RunTool("convert -size 320x200 -seed 47 plasma:fractal -depth 8 " + first + " && convert " + first +
                      " -fill '#3050f0' -draw 'rectangle 20,10 60,40' -fill white -draw 'circle 200,100 220,120' -depth 8 " +
                      second + " && convert -size 1024x768 -seed 7 plasma:fractal -fill '#ff0000' -draw 'rectangle 0,0 99,99'"
                      " -depth 8 " + third + " && echo ok"),
              "ok\n");
    // The first frame is another X server's screen, as xwd reads it, with a picture on its root.
    const std::string screen = dir + "screen.ppm", desk = dir + "desk.ppm";
    {
        ZqwWindowTest::PrivateXvfb other(24, "320x200");
        ASSERT_TRUE(other.Started());
        ASSERT_EQ(RunTool("convert -size 320x200 -seed 11 plasma:fractal -depth 8 " + desk + " && echo ok"), "ok\n");
        RunTool("timeout 10 display -display " + other.Name() + " -window root " + desk);
        ASSERT_EQ(RunTool("xwd -root -silent -display " + other.Name() + " | convert xwd:- -strip -depth 8 " + screen +
                          " && echo ok"),
                  "ok\n");
        ASSERT_EQ(RunTool("compare -metric AE " + desk + " " + screen + " null: 2>&1"), "0") << "the root shows the picture";
    }
    TestServerProcess& server = StartServer();
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    ConnectByHand(zqw, main, server.Address());
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=101"));
    Pause(300);
    const XWindow display = OpenDisplay(zqw, main, server);
    ASSERT_TRUE(display);
    ScreenPlace c = display.Content(kDisplayStyle);
    EXPECT_EQ(c.width, 600);
    EXPECT_EQ(c.height, 400);

    // Each frame as the server's encoder sends it, read back: the source cut to 5 bits a channel
    // and widened again. The view's inset places the remote screen's (0, 0).
    struct Frame {
        std::string file, form;
    };
    const Frame frames[] = {{screen, "mixed full"}, {first, "literal"}, {second, "pattern"}, {third, "bitmap"}};
    const int inset = 4;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.file);
        const size_t mark = server.Mark();
        ASSERT_TRUE(server.Command("display-picture 2 " + f.file + " " + f.form));
        ASSERT_TRUE(server.WaitFor("MSG 2 > type=903", 5000, nullptr, {}, mark));
        int w = 0, h = 0;
        std::vector<u16> source;
        ASSERT_TRUE(ReadPpm(f.file, &w, &h, &source));
        int bad = 0;
        ZqwWindowTest::XwdImage shown;
        Until([&] {
            if (!ContentPixels(display, kDisplayStyle, &shown)) return false;
            bad = 0;
            const int vw = std::min(w, shown.width - 2 * inset - 16), vh = std::min(h, shown.height - 2 * inset - 16);
            for (int y = 0; y < vh; ++y)
                for (int x = 0; x < vw; ++x) {
                    const SColor e = UColor::From555(source[size_t(y) * size_t(w) + size_t(x)]);
                    bad += shown.At(inset + x, inset + y) != Rgb(UColor::Red(e), UColor::Green(e), UColor::Blue(e));
                }
            return bad == 0;
        }, 5000);
        EXPECT_EQ(bad, 0) << "pixels that differ from the source";
        EXPECT_TRUE(display.Screenshot(ShotName("display-frame-" + std::to_string(&f - frames + 1))));
    }
    {
        ZqwWindowTest::XwdImage shown;
        ASSERT_TRUE(ContentPixels(display, kDisplayStyle, &shown));
        EXPECT_EQ(shown.At(inset + 50, inset + 50), Rgb(255, 0, 0)) << "7C 00 on the wire is pure red";
    }

    // Without control a click says so and sends nothing.
    ASSERT_TRUE(server.Command("display-params 2 0"));
    size_t mark = server.Mark();
    std::vector<XWindow> open = zqw.Windows();
    Click(display, kDisplayStyle, inset + 10, inset + 20);
    XWindow alert;
    Until([&] {
        for (const XWindow& w : NewWindows(zqw, open))
            if (w.Viewable()) alert = w;
        return bool(alert);
    }, 5000);
    ASSERT_TRUE(alert) << "no alert";
    Pause(300);
    EXPECT_TRUE(ScreenScreenshot(ShotName("display-no-control"), {display, alert}));
    EXPECT_EQ(CopyMessageText(alert), "You do not have access to control the display.");
    Focus(alert);
    Keys("Return");
    EXPECT_TRUE(Until([&] { return !alert.Viewable(); }, 5000));
    EXPECT_TRUE(server.Find("MSG 2 < type=904", {}, mark).empty()) << "nothing went out without control";

    // With control: a click, one record a notch, keys; Ctrl+K is the remote machine's key while the
    // window is active.
    ASSERT_TRUE(server.Command("display-params 2 1"));
    Focus(display);
    Pause(200);
    mark = server.Mark();
    Click(display, kDisplayStyle, inset + 10, inset + 20);
    ASSERT_TRUE(server.WaitFor("DATA 2 < kind=up x=10 y=20 button=1", 5000, nullptr, {}, mark));
    EXPECT_EQ(server.Find("DATA 2 < kind=down x=10 y=20 button=1", {}, mark).size(), 1u);
    mark = server.Mark();
    RunTool("xdotool click 4 click 5 key a");
    ASSERT_TRUE(server.WaitFor("DATA 2 < kind=up character=0x0 key=4", 5000, nullptr, {}, mark));
    EXPECT_EQ(server.Find("DATA 2 < kind=wheel x=10 y=20 button=0 wheel=120 ", {}, mark).size(), 1u);
    EXPECT_EQ(server.Find("DATA 2 < kind=wheel x=10 y=20 button=0 wheel=-120 ", {}, mark).size(), 1u);
    EXPECT_EQ(server.Find("DATA 2 < kind=down character=0x61 key=4", {}, mark).size(), 1u);
    open = zqw.Windows();
    mark = server.Mark();
    Keys("ctrl+k");
    const bool sent = server.WaitFor("DATA 2 < kind=down", 5000, nullptr, {"character=0xb key=14 modifiers=0x21"}, mark);
    if (!sent) for (const std::string& l : server.Find("DATA 2", {}, mark)) std::fprintf(stderr, "GOT %s\n", l.c_str());
    ASSERT_TRUE(sent);
    Pause(300);
    for (const XWindow& w : NewWindows(zqw, open)) EXPECT_NE(w.Name(), "ZQW Connect") << "Ctrl+K went to the remote machine";
    Focus(main);
    Keys("ctrl+k");
    const XWindow connect = zqw.WaitForWindow("ZQW Connect", 10000, 390, 192, kConnectWindowStyle);
    EXPECT_TRUE(connect) << "another window active: Ctrl+K is the Connect window's again";
    if (connect) {
        Focus(connect);
        Keys("Escape");
    }

    // The zoom box: the content takes the remote screen (1024 x 768) and the bars.
    ClickFramePart(display, kDisplayStyle, kFramePartZoomBox);
    EXPECT_TRUE(Until([&] {
        c = display.Content(kDisplayStyle);
        return c.width == 1047 && c.height == 791;
    }, 5000)) << c.width << " x " << c.height;
    Pause(300);
    EXPECT_TRUE(display.Screenshot(ShotName("display-zoomed")));
    EXPECT_TRUE(server.Bad().empty());

    // The close box ends the display's connection, not the server's.
    ClickFramePart(display, kDisplayStyle, kFramePartCloseBox);
    EXPECT_TRUE(server.WaitFor("CLOSE 2", 5000));
    EXPECT_TRUE(Until([&] { return !display.Exists(); }, 5000));
    EXPECT_FALSE(server.Has("CLOSE 1"));
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
}

// What a peer breaks is reported and ends only what it breaks: a refused open, an error reply
// between two streams (both drawn), a connection dropped in the middle of a stream; on the display
// a short update, an oversized screen, an error reply and a drop. The open's transparency byte is
// cleared (FF 11 22 33 shows as 11 22 33).
TEST_P(RemotePeersE2EX11, PeerFaultsAreReportedAndEndOnlyTheirWindow) {
    TestServerProcess& host = StartServer({"--role", "console"});
    TestServerProcess& server = StartServer();
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    std::vector<XWindow> before = zqw.Windows();
    ConnectByHand(zqw, main, host.Address());
    ASSERT_TRUE(host.WaitFor("LOGIN 1 OK", 10000));
    ASSERT_TRUE(host.Command("console-open 1 320 4097 00000000"));
    XWindow error = WaitForErrorWindow(zqw, before);
    ASSERT_TRUE(error) << "a refused open is reported";
    Pause(300);
    EXPECT_TRUE(error.Screenshot(ShotName("console-refused-open")));
    Dismiss(error);

    before = zqw.Windows();
    ASSERT_TRUE(host.Command("console-open 1 320 200 ff112233"));
    const XWindow brevanel = WaitForNew(zqw, before, "Brevanel: " + host.Address());
    ASSERT_TRUE(brevanel);
    // The first stream, an error reply with id 7, the second: all in one write.
    ASSERT_TRUE(host.Command("hold 1"));
    const std::string first = testing::TempDir() + "/zqw-console-first.script";
    const std::string second = testing::TempDir() + "/zqw-console-second.script";
    std::ofstream(first) << "create 1 0 0 100 100\nfill 1 0 0 50 50 00ff0000\nsend\n";
    std::ofstream(second) << "fill 1 50 50 100 100 0000ff00\nsend\n";
    ASSERT_TRUE(host.Command("console-script 1 " + first));
    ASSERT_TRUE(host.Command("senderror 1 7 0x40076"));
    ASSERT_TRUE(host.Command("console-script 1 " + second));
    ASSERT_TRUE(host.Command("release 1"));
    error = WaitForErrorWindow(zqw, before);
    EXPECT_TRUE(error) << "the error reply is reported";
    if (error) {
        Pause(300);
        EXPECT_TRUE(error.Screenshot(ShotName("console-error-reply")));
        Dismiss(error);
    }
    ZqwWindowTest::XwdImage shown;
    EXPECT_TRUE(Until([&] {
        return ContentPixels(brevanel, kConsoleStyle, &shown) && shown.At(10, 10) == Rgb(255, 0, 0) &&
               shown.At(60, 60) == Rgb(0, 255, 0);
    }, 5000)) << "both streams are drawn";
    EXPECT_EQ(shown.At(200, 150), Rgb(0x11, 0x22, 0x33)) << "the background without its transparency";
    EXPECT_TRUE(brevanel.Screenshot(ShotName("console-after-error-reply")));
    // Dropped in the middle of a large stream: reported, and the window goes with the connection.
    before = zqw.Windows();
    ASSERT_TRUE(host.Command("cut 1 3000"));
    host.Command("console-load 1 fills 20000");   // refused once the cut has ended the connection
    EXPECT_TRUE(Until([&] { return !brevanel.Exists(); }, 10000)) << "the console window closes with its connection";
    error = WaitForErrorWindow(zqw, before);
    EXPECT_TRUE(error) << "the drop is reported";
    if (error) {
        Pause(300);
        EXPECT_TRUE(error.Screenshot(ShotName("console-dropped")));
        Dismiss(error);
    }

    // The display: a short update and an oversized screen are reported and the frame stays; an
    // error reply is reported; a drop closes the window and leaves the server's connection.
    ConnectByHand(zqw, main, server.Address());
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=101"));
    Pause(300);
    const XWindow display = OpenDisplay(zqw, main, server);
    ASSERT_TRUE(display);
    const std::string picture = testing::TempDir() + "/zqw-display-fault.ppm";
    ASSERT_EQ(RunTool("convert -size 64x48 xc:'#ff0000' -depth 8 " + picture + " && echo ok"), "ok\n");
    ASSERT_TRUE(server.Command("display-picture 2 " + picture + " run full"));
    for (const char* fault : {"short-update", "huge-screen", "short-params"}) {
        SCOPED_TRACE(fault);
        before = zqw.Windows();
        ASSERT_TRUE(server.Command(std::string("display-fault 2 ") + fault));
        error = WaitForErrorWindow(zqw, before);
        EXPECT_TRUE(error) << "reported";
        if (error) Dismiss(error);
        ASSERT_TRUE(ContentPixels(display, kDisplayStyle, &shown));
        EXPECT_EQ(shown.At(10, 10), Rgb(255, 0, 0)) << "the frame stays";
    }
    before = zqw.Windows();
    ASSERT_TRUE(server.Command("senderror 2 7 0x40076"));
    error = WaitForErrorWindow(zqw, before);
    EXPECT_TRUE(error) << "the error reply is reported";
    if (error) Dismiss(error);
    before = zqw.Windows();
    ASSERT_TRUE(server.Command("close 2"));
    EXPECT_TRUE(Until([&] { return !display.Exists(); }, 10000)) << "the display window closes with its connection";
    error = WaitForErrorWindow(zqw, before);
    EXPECT_TRUE(error) << "the drop is reported";
    if (error) {
        Pause(300);
        EXPECT_TRUE(error.Screenshot(ShotName("display-dropped")));
        Dismiss(error);
    }
    EXPECT_FALSE(server.Has("CLOSE 1")) << "the server's own connection stays";
    // Its server going takes a display window with it.
    const XWindow again = OpenDisplay(zqw, main, server, 3);
    ASSERT_TRUE(again);
    ASSERT_TRUE(server.Command("close 1"));
    EXPECT_TRUE(Until([&] { return !again.Exists(); }, 10000)) << "the display goes with its server";
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
}

}  // namespace

ZQW_ON_DESKTOPS(RemotePeersE2EX11);
