// The error alert and the debug displays on a real server: the alert's text and look, a silent error,
// a fatal error in a program of its own, the debug notice, the debug window and the timed notice.
#include "ui/dialogs/UErrorAlert.h"

#include "ui/X11Host.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/UDebug.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UCoreHooks.h"
#include "platform/USystem.h"
#include "ui/UToolkitHooks.h"
#include "ui/dialogs/UDebugWindow.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UJournalView.h"
#include "ui/view/classes/ULogView.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

bool SameBounds(const SRect& a, const SRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The windows are found by title and closed by real key events, so these tests judge what the
// server shows and not only what the toolkit holds in its own records.
class ErrorAlertX11Test : public X11Fixture {
protected:
    void SetUp() override {
        X11Fixture::SetUp();
        // The base SetUp can leave d_ null, so the check has to come after it; the toolkit's hooks
        // are then left uninstalled.
        if (!d_) return;
        UToolkitHooks::Install();
    }
    // The windows named so, as xdotool finds them.
    std::string Find(const std::string& name) {
        // The pattern is a regular expression, and ^ and $ make it match the whole title: without
        // them "Debug Message" would also find "Zqw Debug Messages". The name goes into single
        // quotes unescaped, so it must not hold a quote or a special character of the pattern.
        return Tool("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null");
    }
    // Counts line ends, one for each window ID found: "12\n34\n" gives 2 and an empty result gives
    // 0. An ID without its newline would not count.
    static size_t Count(const std::string& ids) {
        size_t n = 0;
        for (char c : ids) n += c == '\n';
        return n;
    }
    // Presses Control-C in the window and reads the clipboard back through xclip, a separate
    // client, so the text has gone through the server. The condition that is never true makes
    // Until wait its full time, a pause for the key to be handled first.
    std::string Copied(const std::string& id) {
        Run("windowfocus --sync " + id + " key ctrl+c");
        Until([] { return false; }, 200);
        Child out("xclip -o -selection clipboard -t UTF8_STRING");
        EXPECT_TRUE(out.Finish());
        return out.text;
    }
    // Polls, because a window closed by a key event goes some time after the key was sent; the
    // result is false if it is still there when the wait ends.
    bool Gone(const std::string& name) {
        return Until([&] { return Find(name).empty(); });
    }
    // Shows the debug window and reads it once it has drawn.
    bool ShowDebugWindow(SDebugWindow* dw, XwdImage* shot) {
        UWindow::ShowHide(dw->window.platformWindow, 0x10);
        // ShowHide gets only the platform window, so the debug window's own flag is set by hand
        // here. Without the 1, a later check that closing turns it to 0 would prove nothing.
        dw->shown = 1;
        if (!Until([&] { return Count(Find("Zqw Debug Messages")) == 1; })) return false;
        // A window the search can find may not have drawn its content yet, so the picture is taken
        // only after a further pause.
        Until([] { return false; }, 300);
        const std::string id = Find("Zqw Debug Messages").substr(0, Find("Zqw Debug Messages").find('\n'));
        return ReadXwd(Window(std::stoul(id)), shot);
    }
};

TEST_F(ErrorAlertX11Test, TheAlertShowsTheIdOnTheSecondLineAndCloses) {
    SError e;
    // The upper 16 bits are the ID's first number and the lower 16 its second: 0x1000c is 1 and
    // 0xc, shown as 1/12.
    e.code = 0x1000c;
    SPString prefix = Text("Chat (lobby): ");
    // The call has to return while the alert is still open, since the same test then looks for the
    // alert and presses its button.
    USystem::ReportError(&e, &prefix);
    ASSERT_TRUE(Until([&] { return Count(Find("Error")) == 1; }));
    Until([] { return false; }, 300);
    // The search result ends each ID with a newline. It is cut off because the ID goes into the
    // middle of a shell command, which a newline would split in two.
    const std::string id = Find("Error").substr(0, Find("Error").find('\n'));
    EXPECT_EQ(Copied(id), "Chat (lobby): Specified item does not exist.\n(ID 1/12)");

    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Window(std::stoul(id)), &shot));
    ASSERT_TRUE(WriteScreenshot("error-alert.png", shot));
    // The window's background is the dialogs' colour at the right edge, under the title bar.
    u8 l, t, r, b;
    UThemeDraw::GetWindowFrameMargins(0, &l, &t, &r, &b);
    // The picture includes the frame. The last column inside it is width - r - 1, so width - r - 3
    // lies two columns further in, clear of the border, and t + 4 is just below the title bar.
    EXPECT_EQ(shot.At(shot.width - r - 3, t + 4), Rgb(UThemeDraw::GetThemeColor(2)));

    // Return presses its one button, which closes it.
    Run("windowfocus --sync " + id + " key Return");
    EXPECT_TRUE(Gone("Error"));
}

TEST_F(ErrorAlertX11Test, AnErrorAlreadyShownOpensNothing) {
    SError e;
    e.code = 0x1000c;
    e.flags = kErrorSilent;
    UError::ShowErrorAlert(&e, nullptr);
    UError::ShowErrorAlert(nullptr, nullptr);
    // There is no event to wait for when nothing should happen, so a fixed pause gives a wrongly
    // opened alert time to appear before the search.
    Until([] { return false; }, 300);
    EXPECT_TRUE(Find("Error").empty());
}

// The fatal error's program: its status, whether its at-exit hook ran.
struct FatalRun {
    // The -1 stays when the program could not be started or did not end in time, so neither can
    // pass for the expected exit status 1.
    int status = -1;
    bool atExit = false;
    std::string output;   // standard output and error
};

// Runs the fatal error in a child process, since the error ends the process it happens in.
// whileShown runs once, right after the start, and has to deal with the alert itself; after that
// the exit is polled for about 8 seconds, in steps of 10 ms.
FatalRun RunFatal(X11Fixture* fixture, const std::string& mode, const std::function<void()>& whileShown) {
    // mkdtemp writes the directory's real name over the X's, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/zqw-fatal-XXXXXX";
    FatalRun out;
    if (!mkdtemp(dir)) return out;
    const std::string marker = std::string(dir) + "/marker";
    // An empty mode adds only a blank, so the program then gets the marker path as its single
    // argument.
    Child child(std::string(ZQW_FATAL_ALERT_PROGRAM) + " " + marker + " " + mode + " 2>&1");
    (void)fixture;
    whileShown();
    for (int t = 0; t < 8000 && child.pid > 0; t += 10) {
        int status = 0;
        // The output is read during the wait as well: a child blocked on a full pipe would never
        // reach its exit.
        child.Drain();
        if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
            // waitpid has collected the process, so its number may be given to another one and
            // must not be used again. The second Drain then picks up what was written between the
            // first one and the exit.
            child.pid = -1;
            child.Drain();
            // An end by signal is reported as 128 plus its number, as shells do: an abort, signal
            // 6, gives 134 and cannot be taken for exit status 1.
            out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        UWindow::PumpEvents();
        usleep(10000);
    }
    out.output = child.text;
    std::ifstream in(marker);
    std::string text;
    std::getline(in, text);
    // If the hook never ran there is no marker to read, text stays empty and the result is false.
    out.atExit = text == "at-exit";
    // The marker has to go first, because rmdir removes only an empty directory.
    std::remove(marker.c_str());
    rmdir(dir);
    return out;
}

TEST_F(ErrorAlertX11Test, ExitOnAFatalErrorEndsTheProgramWithStatusOneAfterTheAtExitHook) {
    const FatalRun run = RunFatal(this, "", [&] {
        // The longer wait covers the program's own start. A failed ASSERT leaves only this lambda;
        // the alert then stays open, RunFatal runs out of time, and the status check below fails
        // on -1.
        ASSERT_TRUE(Until([&] { return Count(Find("Error")) == 1; }, 8000));
        Until([] { return false; }, 300);
        // The program waits on its alert until Exit is pressed.
        const std::string id = Find("Error").substr(0, Find("Error").find('\n'));
        const std::string label = Copied(id);
        EXPECT_EQ(label, "Data is corrupt.\n(ID 1/10)");
        XwdImage shot;
        ASSERT_TRUE(ReadXwd(Window(std::stoul(id)), &shot));
        ASSERT_TRUE(WriteScreenshot("fatal-error-alert.png", shot));
        Run("windowfocus --sync " + id + " key Return");
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.atExit);
    EXPECT_TRUE(Gone("Error"));
}

// Nothing presses a button here, so the program has to end by itself. The debug line gives the
// code as eight hex digits: 0x0001000A is the error that the alert would show as ID 1/10.
TEST_F(ErrorAlertX11Test, AFatalErrorWhoseAlertCannotBeBuiltStillEndsTheProgram) {
    const FatalRun run = RunFatal(this, "fail", [] {});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.atExit);
    // The alert fell back to its debug line.
    EXPECT_NE(run.output.find(": Error 0x0001000A\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("alert shown"), std::string::npos) << run.output;
}

TEST_F(ErrorAlertX11Test, ADebugLineOpensANoticeCutOnACharacter) {
    std::string text(254, 'd');
    // The two bytes of this character are the 255th and 256th of the text. A plain cut at 255
    // would keep half of it, so the notice must stop at 254.
    text += "\xC3\xA9 and more";
    USystem::WriteDebugMessage(reinterpret_cast<const u8*>(text.data()), u32(text.size()));
    ASSERT_TRUE(Until([&] { return Count(Find("Debug Message")) == 1; }));
    Until([] { return false; }, 300);
    const std::string id = Find("Debug Message").substr(0, Find("Debug Message").find('\n'));
    EXPECT_EQ(Copied(id), std::string(254, 'd'));
    Run("windowfocus --sync " + id + " key Return");
    EXPECT_TRUE(Gone("Debug Message"));
}

// A journal that records its lines.
std::vector<std::string> gJournal;
// Only the address matters: it serves as the handle of the open journal, and the recorder keeps
// its lines in gJournal instead.
int gJournalToken;
void* OpenRecorder() { return &gJournalToken; }
// The text comes with a length, so the string is built from both and does not rely on a closing
// zero byte.
void AppendRecorded(void*, const u8* text, u32 length) { gJournal.emplace_back(reinterpret_cast<const char*>(text), length); }
void CloseRecorder(void** journal) { *journal = nullptr; }
void NoBeep() {}

TEST_F(ErrorAlertX11Test, EveryDebugLineOpensANoticeAndReachesTheJournal) {
    const SDebugHooks hooks = {&OpenRecorder, &AppendRecorded, &CloseRecorder, &NoBeep};
    UDebug::SetHooks(&hooks);
    UDebug::EnableJournal(1);
    // Cleared after the journal is switched on, so the exact comparison below sees only lines
    // written from here on.
    gJournal.clear();
    // The guard also runs when a failed ASSERT leaves the test early, so the recorder and the
    // writer do not carry over into the next test.
    UMemory::Guard restore([] {
        UDebug::EnableJournal(0);
        UDebug::SetWriter(nullptr);
        UCoreHooks::Install();
    });
    UDebug::SetWriter(&USystem::WriteDebugMessage);   // as the program's start-up does
    SPString line = Text("Index rebuilt in 3 s");
    UDebug::WriteText(&line);
    ASSERT_TRUE(Until([&] { return Count(Find("Debug Message")) == 1; }));
    Until([] { return false; }, 300);
    const std::string id = Find("Debug Message").substr(0, Find("Debug Message").find('\n'));
    EXPECT_EQ(Copied(id), "Index rebuilt in 3 s");
    EXPECT_EQ(gJournal, std::vector<std::string>{"Index rebuilt in 3 s"});
    Run("windowfocus --sync " + id + " key Return");
    EXPECT_TRUE(Gone("Debug Message"));
}

TEST_F(ErrorAlertX11Test, TheDebugWindowHasTheDialogBackgroundAndHidesOnClose) {
    SPString name = Text("Zqw"), shortName = Text("Zqw");
    // The name is set before the window is made, because ShowDebugWindow searches for the title
    // "Zqw Debug Messages".
    USystem::SetApplicationName(&name, &shortName);
    SDebugWindow* dw = UDebug::NewDebugWindow();
    SWindow* w = &dw->window;
    UMemory::Guard end([&w] { UView::DisposeWindow(&w); });
    SRect content;
    UWindow::GetContentRect(w->platformWindow, &content, nullptr, nullptr);
    EXPECT_EQ(content.right - content.left, 550);
    EXPECT_EQ(content.bottom - content.top, 240);
    XwdImage shot;
    ASSERT_TRUE(ShowDebugWindow(dw, &shot));
    u8 l, t, r, b;
    UThemeDraw::GetWindowFrameMargins(w->platformWindow->style, &l, &t, &r, &b);
    // 275 and 120 are half of the 550 by 240 content, moved by the frame's margins. With no debug
    // lines, the centre must show the plain background.
    EXPECT_EQ(shot.At(l + 275, t + 120), Rgb(UThemeDraw::GetThemeColor(10)));
    UView::SendWindowCommand(w, UDebug::kDebugCloseCommand, 0, 0);
    EXPECT_EQ(dw->shown, 0);
    EXPECT_TRUE(Gone("Zqw Debug Messages"));
    // Another command changes nothing.
    UWindow::ShowHide(w->platformWindow, 0x10);
    dw->shown = 1;
    UView::SendWindowCommand(w, 101, 0, 0);
    EXPECT_EQ(dw->shown, 1);
}

TEST_F(ErrorAlertX11Test, TheDebugWindowListsTheDebugLines) {
    SPString name = Text("Zqw"), shortName = Text("Zqw");
    USystem::SetApplicationName(&name, &shortName);
    UMemory::Guard restore([] { UDebug::SetWriter(nullptr); });
    UDebug::SetWriter(&USystem::WriteDebugMessage);   // as the program's start-up does
    SDebugWindow* dw = UDebug::NewDebugWindow();
    SWindow* w = &dw->window;
    // Guards end in reverse order: the window is disposed first, and the writer is reset after it.
    UMemory::Guard end([&w] { UView::DisposeWindow(&w); });
    // The journal view fills the window and follows its size.
    ASSERT_NE(dw->journal, nullptr);
    EXPECT_EQ(UView::GetClassCode(dw->journal), ULogView::kCode);
    EXPECT_TRUE(SameBounds(dw->journal->bounds, {0, 0, 550, 240}));
    EXPECT_EQ(dw->journal->anchors, kAnchorRight | kAnchorBottom);
    EXPECT_EQ(UScrollPane::GetFlags(reinterpret_cast<SScrollerView*>(dw->journal)->pane), 0x83u | kLogPaneFlags);
    SJournalView* j = ULogView::JournalOf(dw->journal);
    EXPECT_EQ(j->lineCapacity, 512u);

    SPString first = Text("Index rebuilt in 3 s");
    UDebug::WriteText(&first);
    // This makes 17 + 280 = 297 bytes, past the limit of 255, so the journal line keeps the 17 and
    // 238 of the x's. All of it is ASCII, so no character is split.
    const std::string second = "Cache trimmed to " + std::string(280, 'x');
    UDebug::ShowDebugMessage(reinterpret_cast<const u8*>(second.data()), u32(second.size()));
    ASSERT_EQ(UJournalView::GetLineCount(j), 2u);
    auto line = [&](u32 i) {
        u32 n = 0;
        const u8* p = UJournalView::GetLineText(j, i, &n);
        return std::string(reinterpret_cast<const char*>(p), n);
    };
    const std::string l0 = line(0), l1 = line(1);
    // What stands before the first " [" is left out of the comparison. If that mark were missing,
    // substr would throw and fail the test.
    EXPECT_EQ(l0.substr(l0.find(" [")), " [Debug] Index rebuilt in 3 s");
    EXPECT_EQ(l1.substr(l1.find(" [")), " [Debug] " + second.substr(0, 255)) << "the notice's cut";

    // Both notices closed, the window shows its two lines.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Until([&] { return Count(Find("Debug Message")) >= 1; }));
        const std::string id = Find("Debug Message").substr(0, Find("Debug Message").find('\n'));
        Run("windowfocus --sync " + id + " key Return");
        // Waits for this very ID to go; otherwise the second round could find the same closing
        // notice again and send its key there.
        Until([&] { return Find("Debug Message").find(id) == std::string::npos; });
    }
    EXPECT_TRUE(Gone("Debug Message"));
    XwdImage shot;
    ASSERT_TRUE(ShowDebugWindow(dw, &shot));
    ASSERT_TRUE(WriteScreenshot("debug-window-lines.png", shot));
    u8 l, t, r, b;
    UThemeDraw::GetWindowFrameMargins(w->platformWindow->style, &l, &t, &r, &b);
    const u32 ink = Rgb(UThemeDraw::GetThemeColor(11)), back = Rgb(UThemeDraw::GetThemeColor(10));
    // Counts pixels that have exactly the text colour, so blended edge pixels do not count. The
    // rows are relative to the content's top, and the rightmost 50 of the 550 columns are left
    // out.
    auto inkIn = [&](i32 top, i32 bottom) {
        u32 n = 0;
        for (i32 y = top; y < bottom; ++y)
            for (i32 x = 0; x < 500; ++x) n += shot.At(l + x, t + y) == ink;
        return n;
    };
    const i32 lh = j->lineHeight;
    EXPECT_GT(inkIn(0, lh), 100u) << "the first line";
    EXPECT_GT(inkIn(lh, 2 * lh), inkIn(0, lh)) << "the second line is longer";
    EXPECT_EQ(inkIn(2 * lh + 2, 4 * lh), 0u) << "nothing under them (descenders reach a pixel down)";
    EXPECT_EQ(shot.At(l + 275, t + 120), back);
    // Select All and Control-C in the window give both lines to another client.
    const std::string id = std::to_string(w->platformWindow->xWindow);
    Run("windowfocus --sync " + id + " mousemove --window " + id + " 100 60 click 1 key ctrl+a key ctrl+c");
    Until([] { return false; }, 200);
    Child out("xclip -o -selection clipboard -t UTF8_STRING");
    EXPECT_TRUE(out.Finish());
    // Each copied line ends with a newline, the last one too.
    EXPECT_EQ(out.text, l0 + "\n" + l1 + "\n");

    // Once the window is gone the lines go nowhere, and nothing breaks.
    UView::DisposeWindow(&w);
    UDebug::ShowDebugMessage(reinterpret_cast<const u8*>("after"), 5);
    ASSERT_TRUE(Until([&] { return Count(Find("Debug Message")) == 1; }));
    const std::string notice = Find("Debug Message").substr(0, Find("Debug Message").find('\n'));
    Run("windowfocus --sync " + notice + " key Return");
    EXPECT_TRUE(Gone("Debug Message"));
}

TEST_F(ErrorAlertX11Test, TheTimedNoticeReturnsAtOnceAndGoesWhenItsTimeIsUp) {
    SPString text = Text("Rebuilding the index");
    SMessageWindow* mw = UDebug::ShowTimedMessage(&text, 0);
    ASSERT_NE(mw, nullptr);
    ASSERT_TRUE(Until([&] { return Count(Find("Debug Message")) == 1; }));
    // Its button does nothing.
    Run("key Return");
    EXPECT_EQ(mw->magic, kMessageWindowMagic);
    timeval wait;
    // The clock moves only when the test moves it. The steps add up to 1999000 and then 2001000,
    // so the time that a 0 asks for must end between the two.
    StoppedClock::now += 1999000;
    UTimer::RunDue(&wait, 1);
    EXPECT_EQ(Count(Find("Debug Message")), 1u);
    StoppedClock::now += 2000;
    UTimer::RunDue(&wait, 1);
    EXPECT_TRUE(Gone("Debug Message"));

    // A notice disposed before its time takes its timer with it: nothing fires later.
    mw = UDebug::ShowTimedMessage(&text, 500);
    ASSERT_NE(mw, nullptr);
    // Read before Dispose, since the notice must not be used after it.
    STimer* timer = mw->timer;
    ASSERT_TRUE(UTimer::IsActive(timer));
    UMessageWindow::Dispose(&mw);
    StoppedClock::now += 1000000;
    EXPECT_EQ(UTimer::RunDue(&wait, 1), nullptr) << "a timer is still waiting";
    EXPECT_TRUE(Gone("Debug Message"));
}

}  // namespace
