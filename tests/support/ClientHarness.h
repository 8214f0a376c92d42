#pragma once
// The client's end-to-end harness: the real program (ZQW_BINARY) copied into a fresh program
// folder, started on the test program's own Xvfb with or without openbox, and driven from
// outside as a user would: windows found by name (xdotool, xprop), their places and sizes read
// (xwininfo), keys and clicks sent (xdotool), the clipboard read (xclip), screenshots written
// (PNG, ZqwWindowTest::ScreenshotDir()), and the program stopped with its exit status read.
//
//   class MainWindowE2E : public ZqwClient::ClientTest {};
//   TEST_P(MainWindowE2E, FirstRunAsksForTheName) {
//       ZqwClient::Program& zqw = Start();
//       const ZqwClient::XWindow name = zqw.WaitForWindow("ZQW");
//       ASSERT_TRUE(name);
//       Type("Bob\n");
//       ...
//       EXPECT_EQ(zqw.Stop(), 0);
//   }
//   ZQW_ON_DESKTOPS(MainWindowE2E);   // each test once on a bare server, once under openbox
//
// Each test runs in a program of its own (ctest), so the Xvfb, the manager and the program
// folder are the test's alone. StartServer runs the test server beside it on 127.0.0.1.
#include "ui/WindowManagerHost.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics/appearance/UThemeDraw.h"
#include "platform/TempFolder.h"
#include "support/TestServerProcess.h"

namespace ZqwClient {

using ZqwUiX11::ScreenPlace;
using ZqwWindowTest::RunTool;

// Waits until done answers true, polling every 20 ms; false when the time ran out.
inline bool Until(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A shell word: the text in single quotes.
inline std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One top-level window of the program, as the X server sees it.
struct XWindow {
    unsigned long id = 0;
    explicit operator bool() const { return id != 0; }
    std::string Id() const { return std::to_string(id); }

    // WM_NAME as xprop prints it between its quotes (control bytes as octal escapes, "\020").
    std::string Name() const {
        const std::string out = RunTool("xprop -id " + Id() + " WM_NAME");
        const size_t open = out.find('"'), close = out.rfind('"');
        return open == std::string::npos || close <= open ? std::string() : out.substr(open + 1, close - open - 1);
    }
    ScreenPlace Place() const { return ZqwUiX11::ReadScreenPlace(id); }
    bool Viewable() const { return Place().viewable; }
    bool Exists() const { return RunTool("xwininfo -id " + Id()).find("No such window") == std::string::npos; }
    // The content's size and its top left on the screen: the X window less the frame the program
    // paints for its style.
    ScreenPlace Content(u32 style) const {
        u8 l = 0, t = 0, r = 0, b = 0;
        UThemeDraw::GetWindowFrameMargins(style, &l, &t, &r, &b);
        ScreenPlace p = Place();
        p.x += l;
        p.y += t;
        p.width -= l + r;
        p.height -= t + b;
        return p;
    }
    // A window's pixels as xwd reads them, and a screenshot of them.
    bool Pixels(ZqwWindowTest::XwdImage* out) const { return ZqwWindowTest::ReadXwd(id, out); }
    bool Screenshot(const std::string& name) const {
        ZqwWindowTest::XwdImage img;
        return Pixels(&img) && ZqwWindowTest::WriteScreenshot(name, img);
    }
};

// The part of the screen that holds these windows (a menu beside its window), with a margin of 8
// pixels, as a screenshot; no windows: the whole screen.
inline bool ScreenScreenshot(const std::string& name, const std::vector<XWindow>& around = {}) {
    const std::string root = RunTool("xwininfo -root");
    const size_t at = root.find("Window id: ");
    if (at == std::string::npos) return false;
    ZqwWindowTest::XwdImage screen;
    if (!XWindow{std::strtoul(root.c_str() + at + 11, nullptr, 0)}.Pixels(&screen)) return false;
    int left = 0, top = 0, right = screen.width, bottom = screen.height;
    if (!around.empty()) {
        left = screen.width, top = screen.height, right = 0, bottom = 0;
        for (const XWindow& w : around) {
            const ScreenPlace p = w.Place();
            left = std::min(left, p.x - 8), top = std::min(top, p.y - 8);
            right = std::max(right, p.x + p.width + 8), bottom = std::max(bottom, p.y + p.height + 8);
        }
        left = std::max(left, 0), top = std::max(top, 0);
        right = std::min(right, screen.width), bottom = std::min(bottom, screen.height);
        if (right <= left || bottom <= top) return false;
    }
    ZqwWindowTest::XwdImage part;
    part.width = right - left;
    part.height = bottom - top;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) part.pixels.push_back(screen.At(x, y));
    return ZqwWindowTest::WriteScreenshot(name, part);
}

// Input as the user makes it, to the window that has the keyboard.
inline void Keys(const std::string& keys) { RunTool("xdotool key --delay 40 " + keys); }
inline void Type(const std::string& text) { RunTool("xdotool type --delay 40 " + Quoted(text)); }
inline void ReleaseModifiers() { RunTool("xdotool keyup ctrl keyup shift keyup alt"); }
inline void Focus(const XWindow& w) { RunTool("xdotool windowfocus --sync " + w.Id()); }
// Brings a window to the top of the stack (a bare server raises nothing on a click).
inline void Raise(const XWindow& w) { RunTool("xdotool windowraise " + w.Id()); }
// A click at a screen point; button 1 left, 3 right.
inline void ClickAt(int x, int y, int button = 1) {
    RunTool("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click " +
            std::to_string(button));
}
inline void DoubleClickAt(int x, int y) {
    RunTool("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click --repeat 2 --delay 80 1");
}
// A click at a point of a window's content (style: the window's style, for its frame).
inline void Click(const XWindow& w, u32 style, int x, int y, int button = 1) {
    const ScreenPlace c = w.Content(style);
    ClickAt(c.x + x, c.y + y, button);
}
// The CLIPBOARD selection's text; empty when nobody answers within five seconds.
inline std::string Clipboard() { return RunTool("timeout 5 xclip -selection clipboard -o"); }

// A program folder: a fresh temporary folder holding a real copy of the program (it finds its
// folder from /proc/self/exe, which a symbolic link would point elsewhere).
class ProgramFolder : public TempFolder {
public:
    ProgramFolder() {
        const int in = open(ZQW_BINARY, O_RDONLY);
        struct stat st = {};
        if (in < 0 || fstat(in, &st) != 0) return;
        const int out = open(Binary().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
        off_t offset = 0;
        while (out >= 0 && offset < st.st_size && sendfile(out, in, &offset, size_t(st.st_size - offset)) > 0) {}
        if (out >= 0) close(out);
        close(in);
        copied_ = offset == st.st_size;
    }
    std::string Binary() const { return *this / "zqw"; }
    bool Copied() const { return copied_; }
    // The program's $XDG_CONFIG_HOME, a temporary folder of its own outside the program folder
    // (the secret of stored passwords lives there): never the user's own.
    const std::string& ConfigHome() const { return config_.Path(); }
    bool Has(const std::string& name) const {
        struct stat st = {};
        return stat((*this / name).c_str(), &st) == 0;
    }
    bool HasFolder(const std::string& name) const {
        struct stat st = {};
        return stat((*this / name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

private:
    bool copied_ = false;
    TempFolder config_;
};

// The program started from a folder; standard output and error go to files beside it.
class Program {
public:
    // env: variables set for the program alone; wrapper: a command line the program is run under
    // (its last word followed by the program and its arguments), such as a network namespace.
    Program(const ProgramFolder& folder, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& env = {},
            const std::vector<std::string>& wrapper = {})
        : folder_(folder) {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            const int null = open("/dev/null", O_RDONLY);
            const int out = open((folder.Path() + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((folder.Path() + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (chdir("/") != 0) _exit(99);
            setenv("XDG_CONFIG_HOME", folder.ConfigHome().c_str(), 1);
            const std::string binary = folder.Binary();
            std::vector<std::string> all = wrapper;
            all.push_back(wrapper.empty() ? "zqw" : binary);
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(wrapper.empty() ? binary.c_str() : wrapper[0].c_str(), argv.data());
            _exit(98);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t Pid() const { return pid_; }
    bool Running() {
        Reap(0);
        return pid_ > 0 && status_ < 0;
    }
    // The exit status, 128 + n after signal n, or -1 while it runs after ms milliseconds.
    int WaitExit(int ms = 10000) {
        Until([&] { return !Running(); }, ms);
        return status_;
    }
    // SIGTERM, then the exit status; a program that has not ended within ms is killed (-1).
    int Stop(int ms = 10000) {
        if (Running()) kill(pid_, SIGTERM);
        const int status = WaitExit(ms);
        if (status < 0) {
            kill(pid_, SIGKILL);
            Reap(-1);
        }
        return status;
    }
    std::string Errors() const { return TempFolder::ReadPath(folder_.Path() + "/stderr.txt"); }

    // The program's viewable windows, found by its process id (_NET_WM_PID).
    std::vector<XWindow> Windows() const {
        std::vector<XWindow> out;
        const std::string list = RunTool("xdotool search --onlyvisible --pid " + std::to_string(pid_));
        for (size_t at = 0; at < list.size();) {
            const size_t end = list.find('\n', at);
            const std::string line = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!line.empty() && line[0] >= '0' && line[0] <= '9') out.push_back(XWindow{std::strtoul(line.c_str(), nullptr, 10)});
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return out;
    }
    // The names of the viewable windows, in the order xdotool lists them.
    std::vector<std::string> WindowNames() const {
        std::vector<std::string> names;
        for (const XWindow& w : Windows()) names.push_back(w.Name());
        return names;
    }
    // The first viewable window with this WM_NAME (and, when given, this content size for the
    // style), or an empty one after ms.
    XWindow WaitForWindow(const std::string& name, int ms = 20000, int width = -1, int height = -1,
                         u32 style = 0) const {
        XWindow found;
        Until(
            [&] {
                for (const XWindow& w : Windows()) {
                    if (w.Name() != name) continue;
                    if (width >= 0) {
                        const ScreenPlace c = w.Content(style);
                        if (c.width != width || c.height != height) continue;
                    }
                    found = w;
                    return true;
                }
                return false;
            },
            ms);
        return found;
    }

private:
    void Reap(int block) {
        if (pid_ <= 0 || status_ >= 0) return;
        int status = 0;
        if (waitpid(pid_, &status, block < 0 ? 0 : WNOHANG) != pid_) return;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const ProgramFolder& folder_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// The style of most of the client's windows: centred, a close box.
constexpr u32 kClientWindowStyle = 0x10000001;
constexpr u32 kConnectWindowStyle = 0x10000009;

// A window's viewable windows that were not there before, such as a pop-up menu.
inline std::vector<XWindow> NewWindows(const Program& zqw, const std::vector<XWindow>& before) {
    std::vector<XWindow> out;
    for (const XWindow& w : zqw.Windows()) {
        bool old = false;
        for (const XWindow& b : before) old = old || b.id == w.id;
        if (!old) out.push_back(w);
    }
    return out;
}

// A viewable window of this name that was not there before.
inline XWindow WaitForNewWindow(const Program& zqw, const std::vector<XWindow>& before, const std::string& name,
                                int ms = 10000) {
    XWindow found;
    Until([&] {
        for (const XWindow& w : NewWindows(zqw, before))
            if (w.Name() == name) found = w;
        return bool(found);
    }, ms);
    return found;
}

// An unnamed window (a pop-up menu) that was not there before, nor is `other`.
inline XWindow WaitForNewMenu(const Program& zqw, const std::vector<XWindow>& before, unsigned long other = 0,
                              int ms = 5000) {
    XWindow found;
    Until([&] {
        for (const XWindow& w : NewWindows(zqw, before))
            if (w.Name().empty() && w.id != other) found = w;
        return bool(found);
    }, ms);
    return found;
}

// A right click at the point opens a pop-up menu (a new window without a name); its item (menu
// rows are 16 pixels, from 2 in) is clicked, and the menu closes. False when no menu came.
inline bool ChooseMenuItem(const Program& zqw, const XWindow& w, u32 style, int x, int y, int item) {
    const std::vector<XWindow> before = zqw.Windows();
    Click(w, style, x, y, 3);
    XWindow menu;
    if (!Until([&] {
            for (const XWindow& n : NewWindows(zqw, before))
                if (n.Name().empty()) menu = n;
            return bool(menu);
        }, 5000))
        return false;
    const ScreenPlace m = menu.Place();
    ClickAt(m.x + 24, m.y + 2 + 16 * item + 8);
    return Until([&] { return !menu.Viewable(); }, 3000);
}

// A label's text as the user copies it: a right click opens its menu, whose first item is "Copy
// Text To Clipboard"; then the clipboard as another program reads it.
inline std::string CopyLabelText(const Program& zqw, const XWindow& w, u32 style, int x, int y) {
    return ChooseMenuItem(zqw, w, style, x, y, 0) ? Clipboard() : "";
}

// A message window's text: Control-C copies it.
inline std::string CopyMessageText(const XWindow& message) {
    Focus(message);
    Keys("ctrl+c");
    std::string text;
    Until([&] { return !(text = Clipboard()).empty(); }, 3000);
    return text;
}

// The desktops every end-to-end test runs on.
enum class Desktop { Bare, Openbox };
inline std::string DesktopName(const ::testing::TestParamInfo<Desktop>& info) {
    return info.param == Desktop::Bare ? "Bare" : "Openbox";
}
inline void PrintTo(Desktop d, std::ostream* os) { *os << (d == Desktop::Bare ? "bare" : "openbox"); }

// The fixture: the test program's own Xvfb, openbox when the parameter asks for it, a fresh
// program folder; Start runs the program in it.
class ClientTest : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        if (!ZqwWindowTest::HaveXvfb() || access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "no Xvfb or xdotool";
        if (!ZqwUiX11::gServer) ZqwUiX11::gServer = std::make_unique<ZqwUiX11::OwnXvfb>();
        ASSERT_TRUE(ZqwUiX11::gServer->Started()) << "Xvfb did not start";
        setenv("DISPLAY", ZqwUiX11::gServer->Name().c_str(), 1);
        // One connection held for the whole test: a server whose last client leaves resets, and
        // a program connecting meanwhile is turned away.
        for (int attempt = 0; attempt < 50 && !keep_; ++attempt) {
            keep_ = XOpenDisplay(nullptr);
            if (!keep_) usleep(20000);
        }
        ASSERT_NE(keep_, nullptr) << "the test's Xvfb takes no connection";
        if (GetParam() == Desktop::Openbox) {
            ZqwUiX11::StartManager();
            if (!ZqwUiX11::gManager) GTEST_SKIP() << "openbox is not installed or did not start";
        } else {
            ZqwUiX11::StopManager();
        }
        ASSERT_TRUE(folder_.Copied()) << "the program could not be copied";
    }
    void TearDown() override {
        if (program_ && program_->Running()) {
            ADD_FAILURE() << "the program still ran at the end of the test";
            program_->Stop(2000);
        }
        program_.reset();
        for (auto& server : servers_) {
            const std::vector<std::string> bad = server->Bad();
            EXPECT_TRUE(bad.empty()) << "the test server saw the client break its protocol: " << bad.front();
        }
        servers_.clear();
        ReleaseModifiers();
        if (keep_) XCloseDisplay(keep_);
        keep_ = nullptr;
    }
    Program& Start(const std::vector<std::string>& args = {}, const std::vector<std::pair<std::string, std::string>>& env = {},
                   const std::vector<std::string>& wrapper = {}) {
        program_ = std::make_unique<Program>(folder_, args, env, wrapper);
        return *program_;
    }
    // The test server beside the program (tests/peers/server/README.md): its port is read from
    // its first line, its log and commands through the process. Stopped with the test.
    TestServerProcess& StartServer(const std::vector<std::string>& args = {}) {
        servers_.push_back(std::make_unique<TestServerProcess>(args));
        EXPECT_GT(servers_.back()->Port(), 0) << "the test server did not start";
        return *servers_.back();
    }
    bool UnderManager() const { return GetParam() == Desktop::Openbox; }
    // A first run named: the identity window, the name typed, then the main window.
    XWindow StartNamed(Program& zqw, const std::string& name = "Bob") {
        const XWindow identity = zqw.WaitForWindow("ZQW", 20000, 300, 112, kClientWindowStyle);
        EXPECT_TRUE(identity) << zqw.Errors();
        if (!identity) return {};
        Focus(identity);
        Type(name + "\n");
        const XWindow main = zqw.WaitForWindow("ZQW", 10000, 168, 282, kClientWindowStyle);
        EXPECT_TRUE(main);
        EXPECT_TRUE(Until([&] { return !identity.Exists(); }, 5000));
        return main;
    }
    // A later run in the same folder: the name is remembered, so the main window comes first.
    XWindow StartKnown(Program& zqw) {
        const XWindow main = zqw.WaitForWindow("ZQW", 20000, 168, 282, kClientWindowStyle);
        EXPECT_TRUE(main) << zqw.Errors();
        return main;
    }
    // Control-K in the main window: the Connect window.
    XWindow OpenConnect(Program& zqw, const XWindow& main) {
        Focus(main);
        Keys("ctrl+k");
        const XWindow w = zqw.WaitForWindow("ZQW Connect", 10000, 390, 192, kConnectWindowStyle);
        EXPECT_TRUE(w);
        return w;
    }
    // The fields as a user fills them: the address has the keyboard first.
    void Fill(const XWindow& connect, const std::string& address, const std::string& login,
              const std::string& password) {
        Focus(connect);
        Type(address);
        Keys("Tab");
        Type(login);
        Keys("Tab");
        Type(password);
    }
    void ConnectByHand(Program& zqw, const XWindow& main, const std::string& address, const std::string& login = "",
                       const std::string& password = "") {
        const XWindow connect = OpenConnect(zqw, main);
        Fill(connect, address, login, password);
        Keys("Return");
    }
    // A viewable window of this name that was not there before.
    XWindow WaitForNew(Program& zqw, const std::vector<XWindow>& before, const std::string& name, int ms = 10000) {
        return WaitForNewWindow(zqw, before, name, ms);
    }
    // The submenu of the main window's Commands menu for its record'th record (0 the first); when
    // itemY >= 0 the item at that height of it is clicked. Answers the submenu.
    XWindow OpenRecordMenu(Program& zqw, const XWindow& main, int record, int itemY = -1) {
        const std::vector<XWindow> before = zqw.Windows();
        Raise(main);
        Focus(main);
        Click(main, kClientWindowStyle, 84, 55);
        const XWindow menu = WaitForNewMenu(zqw, before);
        if (!menu) return {};
        const ScreenPlace first = menu.Place();
        ClickAt(first.x + 40, first.y + 10 + 18 * record);
        const XWindow submenu = WaitForNewMenu(zqw, before, menu.id);
        if (!submenu || itemY < 0) return submenu;
        const ScreenPlace sub = submenu.Place();
        ClickAt(sub.x + 30, sub.y + itemY);
        Until([&] { return !submenu.Viewable(); }, 3000);
        return submenu;
    }
    // A client that stays connected while it lives: a bare server that its last client leaves
    // (between two runs of the program) resets, refusing connections meanwhile and dropping held
    // keys. Tests that start the program more than once hold it for their length.
    static ZqwUiX11::Child HoldServer() { return ZqwUiX11::Child("exec xdotool sleep 3600"); }
    // A screenshot name that tells the desktop: "<stem>-bare.png" or "<stem>-openbox.png".
    std::string ShotName(const std::string& stem) const {
        return stem + (UnderManager() ? "-openbox.png" : "-bare.png");
    }

    ProgramFolder folder_;
    Display* keep_ = nullptr;
    std::unique_ptr<Program> program_;
    std::vector<std::unique_ptr<TestServerProcess>> servers_;
};

}  // namespace ZqwClient

// Each TEST_P of the suite once on a bare server and once under openbox.
#define ZQW_ON_DESKTOPS(Suite)                                                                                 \
    INSTANTIATE_TEST_SUITE_P(Desktops, Suite,                                                                  \
                             ::testing::Values(ZqwClient::Desktop::Bare, ZqwClient::Desktop::Openbox),         \
                             ZqwClient::DesktopName)
