// The news as a user reads and writes it, on a bare X server and under openbox: the real program
// against the test server on 127.0.0.1, driven by xdotool; what the client sends read from the
// server's log, what it shows from screenshots, pixels and the clipboard.
#include "support/ClientHarness.h"

#include <dirent.h>

#include <string>
#include <vector>

using namespace ZqwClient;

namespace {

constexpr u32 kNewsStyle = 0x1000000b;
constexpr int kNewsWidth = 450, kNewsHeight = 420;
// The outline: its rows start below the column header, 18 pixels each.
constexpr int kOutlineLeft = 5, kRowsTop = 5 + 20, kRowHeight = 18;
constexpr int kMessagesTop = 120;

class NewsE2EX11 : public ClientTest {
protected:
    void Connect(Program& zqw, const XWindow& main, TestServerProcess& server, int client = 1) {
        Focus(main);
        Keys("ctrl+k");
        const XWindow connect = zqw.WaitForWindow("ZQW Connect", 10000, 390, 192, 0x10000009);
        ASSERT_TRUE(connect);
        Focus(connect);
        Type(server.Address());
        Keys("Return");
        ASSERT_TRUE(server.WaitFor("LOGIN " + std::to_string(client) + " OK", 15000));
        Until([] { return false; }, 1000);
    }
    // A red pixel in the outline's first 80 pixels on that line.
    bool HasRed(const XWindow& w, int y) {
        ZqwWindowTest::XwdImage img;
        if (!w.Pixels(&img)) return false;
        const ScreenPlace p = w.Place(), c = w.Content(kNewsStyle);
        for (int x = kOutlineLeft; x < kOutlineLeft + 80; ++x)
            if ((img.At(c.x - p.x + x, c.y - p.y + y) & 0xFFFFFF) == 0xFF0000u) return true;
        return false;
    }
    size_t Mark(TestServerProcess& server) { return server.Lines().size(); }
    static std::string Since(TestServerProcess& server, size_t from) {
        std::string out;
        const std::vector<std::string>& lines = server.Lines();
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].compare(0, 4, "HEX ") != 0) out += lines[i].substr(0, 160) + "\n";
        return out;
    }
    static int RowY(int row) { return kRowsTop + row * kRowHeight + kRowHeight / 2; }
    // The news window of a connected program, its server's groups listed.
    XWindow OpenNews(Program& zqw, const XWindow& main, TestServerProcess& server, int client = 1) {
        Connect(zqw, main, server, client);
        Focus(main);
        Keys("ctrl+n");
        const XWindow news = zqw.WaitForWindow("News", 10000, kNewsWidth, kNewsHeight, kNewsStyle);
        if (!news) return news;
        const size_t from = Mark(server);
        Click(news, kNewsStyle, kOutlineLeft + 8, RowY(0));
        EXPECT_TRUE(server.WaitFor("MSG " + std::to_string(client) + " > type=606", 10000, nullptr, {}, from));
        Until([] { return false; }, 800);
        return news;
    }
    std::vector<std::string> FilesIn(const std::string& path) {
        std::vector<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
};

TEST_P(NewsE2EX11, ReadPostReplyAndEditNewsgroups) {
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);

    // No server: the news command says so and shows no window.
    {
        const std::vector<XWindow> before = zqw.Windows();
        Focus(main);
        Keys("ctrl+n");
        const XWindow message = WaitForNewWindow(zqw, before, "Not Connected");
        ASSERT_TRUE(message);
        EXPECT_EQ(CopyMessageText(message), "There is no News because you are not connected to any servers.");
        message.Screenshot(ShotName("news-not-connected"));
        Focus(message);
        Keys("Return");
        EXPECT_TRUE(Until([&] { return !message.Viewable(); }, 5000));
        EXPECT_FALSE(zqw.WaitForWindow("News", 500));
    }

    TestServerProcess& server = StartServer();
    Connect(zqw, main, server);
    Focus(main);
    Keys("ctrl+n");
    const XWindow news = zqw.WaitForWindow("News", 10000, kNewsWidth, kNewsHeight, kNewsStyle);
    ASSERT_TRUE(news);

    Until([] { return false; }, 800);
    news.Screenshot(ShotName("news-server"));
    // Expanding the server asks for its groups; the rows show their counts.
    size_t from = Mark(server);
    Click(news, kNewsStyle, kOutlineLeft + 8, RowY(0));
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=605", 10000, nullptr, {}, from)) << Since(server, 0) << zqw.Errors();
    Until([] { return false; }, 1500);
    news.Screenshot(ShotName("news-groups"));

    // Choosing "General" (the second of the sorted groups) asks for its messages.
    from = Mark(server);
    Click(news, kNewsStyle, 120, RowY(2));
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=607", 10000, nullptr, {}, from));
    EXPECT_TRUE(server.WaitFor("DATA 1 < group=1", 2000, nullptr, {}, from));
    Until([] { return false; }, 1500);
    news.Screenshot(ShotName("news-messages"));

    // A post: the subject, a body ending in three line feeds, Send; the server gets it without them.
    {
        const std::vector<XWindow> before = zqw.Windows();
        Click(news, kNewsStyle, 380, 404);
        const XWindow post = WaitForNewWindow(zqw, before, "Message To: General");
        ASSERT_TRUE(post);
        Focus(post);
        Type("Hello");
        Keys("Tab");
        Type("First line\nsecond line\n\n\n");
        post.Screenshot(ShotName("news-post"));
        from = Mark(server);
        Click(post, kNewsStyle, 300, 300);
        std::string line;
        ASSERT_TRUE(server.WaitFor("MSG 1 < type=611", 10000, nullptr, {}, from)) << Since(server, from) << zqw.Errors();
        ASSERT_TRUE(server.WaitFor("DATA 1 < group=1 subject=", 2000, &line, {}, from));
        EXPECT_NE(line.find("subject=\"Hello\" body=\"First line\\x0asecond line\""), std::string::npos) << line;
        // The server announces it; the loaded group fetches it.
        EXPECT_TRUE(server.WaitFor("MSG 1 < type=609", 10000, nullptr, {}, from));
        EXPECT_TRUE(Until([&] { return !post.Exists(); }, 5000));
    }

    // A reply to "Hello" from the block's menu: "Re: Hello", posted and fetched on top.
    {
        const std::vector<XWindow> before = zqw.Windows();
        ASSERT_TRUE(ChooseMenuItem(zqw, news, kNewsStyle, 100, kMessagesTop + 20, 1));
        const XWindow reply = WaitForNewWindow(zqw, before, "Message To: General");
        ASSERT_TRUE(reply);
        Focus(reply);
        Type("Thanks");
        reply.Screenshot(ShotName("news-reply"));
        // Return in the subject sends.
        from = Mark(server);
        Keys("shift+Tab Return");
        std::string line;
        ASSERT_TRUE(server.WaitFor("DATA 1 < group=1 subject=", 10000, &line, {}, from));
        EXPECT_NE(line.find("subject=\"Re: Hello\" body=\"Thanks\""), std::string::npos) << line;
        EXPECT_TRUE(server.WaitFor("MSG 1 < type=609", 10000, nullptr, {}, from));
    }

    // Deleting the reply: 612, and the block goes when the server announces it.
    from = Mark(server);
    ASSERT_TRUE(ChooseMenuItem(zqw, news, kNewsStyle, 100, kMessagesTop + 20, 5));
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=612", 10000, nullptr, {}, from));
    EXPECT_TRUE(server.WaitFor("MSG 1 > type=614", 10000, nullptr, {}, from));

    // The long body unfolds from the menu of its block (the second now).
    ASSERT_TRUE(ChooseMenuItem(zqw, news, kNewsStyle, 100, kMessagesTop + 20 + 92, 2));
    Until([] { return false; }, 1000);
    news.Screenshot(ShotName("news-expanded"));
    // Its menu now offers to fold it again.
    {
        const std::vector<XWindow> before = zqw.Windows();
        Click(news, kNewsStyle, 100, kMessagesTop + 20 + 92, 3);
        ASSERT_TRUE(Until([&] { return !NewWindows(zqw, before).empty(); }, 5000));
        Until([] { return false; }, 500);
        ScreenScreenshot(ShotName("news-collapse-menu"), {news, NewWindows(zqw, before).front()});
        Keys("Escape");
        Until([] { return false; }, 500);
    }

    // Another user posts to "Announcements", not loaded: its row turns red and counts 3, no 609.
    from = Mark(server);
    ASSERT_TRUE(server.Command("news post 2 Later Something else"));
    Until([] { return false; }, 1500);
    EXPECT_TRUE(server.Find("MSG 1 < type=609", {}, from).empty());
    // The strip beside the group's name and beside its server's.
    EXPECT_TRUE(HasRed(news, RowY(1)));
    EXPECT_TRUE(HasRed(news, RowY(0)));
    EXPECT_FALSE(HasRed(news, RowY(2)));
    news.Screenshot(ShotName("news-unread"));

    // The "Count" title sorts the groups by their counts: "Suggestions" (0) comes first and the
    // unread "Announcements" (3) second; "Name" sorts them back.
    Click(news, kNewsStyle, 290, 15);
    EXPECT_TRUE(Until([&] { return HasRed(news, RowY(2)) && !HasRed(news, RowY(1)); }, 5000));
    news.Screenshot(ShotName("news-by-count"));
    Click(news, kNewsStyle, 100, 15);
    EXPECT_TRUE(Until([&] { return HasRed(news, RowY(1)) && !HasRed(news, RowY(2)); }, 5000));

    // The sort list keeps the order: any choice reports it is not built.
    {
        const std::vector<XWindow> before = zqw.Windows();
        Click(news, kNewsStyle, 120, 405);
        Until([] { return false; }, 800);
        Keys("Down Return");
        const XWindow error = WaitForNewWindow(zqw, before, "Error");
        ASSERT_TRUE(error);
        EXPECT_NE(CopyMessageText(error).find("Operation is unimplemented."), std::string::npos);
        ScreenScreenshot(ShotName("news-sort"), {news, error});
        Focus(error);
        Keys("Return");
        EXPECT_TRUE(Until([&] { return !error.Viewable(); }, 5000));
    }

    // A new newsgroup from the server row's menu: its editor, the classes asked for, and once they
    // came the group is saved.
    {
        const std::vector<XWindow> before = zqw.Windows();
        from = Mark(server);
        ASSERT_TRUE(ChooseMenuItem(zqw, news, kNewsStyle, 60, RowY(0), 0));
        const XWindow editor = WaitForNewWindow(zqw, before, "New Newsgroup @ 127.0.0.1:" + std::to_string(server.Port()));
        ASSERT_TRUE(editor);
        EXPECT_TRUE(server.WaitFor("MSG 1 < type=505", 10000, nullptr, {}, from));
        EXPECT_TRUE(server.WaitFor("MSG 1 > type=506", 10000, nullptr, {}, from));
        Until([] { return false; }, 1000);
        editor.Screenshot(ShotName("news-new-group"));
        Focus(editor);
        Type("Trips");
        Keys("Return");
        EXPECT_TRUE(server.WaitFor("MSG 1 < type=600", 10000, nullptr, {}, from));
        EXPECT_TRUE(Until([&] { return !editor.Viewable(); }, 5000));
    }

    EXPECT_EQ(zqw.Stop(), 0);
}

TEST_P(NewsE2EX11, EditDeleteAndEmptyListsOfNewsgroups) {
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    TestServerProcess& server = StartServer();
    const XWindow news = OpenNews(zqw, main, server);
    ASSERT_TRUE(news);
    const std::string at = " @ 127.0.0.1:" + std::to_string(server.Port());

    // A group we may only post to says so, until a message comes.
    {
        size_t from = Mark(server);
        Click(news, kNewsStyle, 120, RowY(3));
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=608", 10000, nullptr, {}, from));
        Until([] { return false; }, 500);
        news.Screenshot(ShotName("news-post-only"));
        from = Mark(server);
        ASSERT_TRUE(server.Command("news post 3 Idea More coffee"));
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=610", 10000, nullptr, {}, from));
        Until([] { return false; }, 500);
        news.Screenshot(ShotName("news-post-only-first"));
    }

    // A refused "Get News Messages" shows "Error.", and choosing the group again asks again.
    {
        ASSERT_TRUE(server.Command("error 607 0x10002 once"));
        const std::vector<XWindow> before = zqw.Windows();
        size_t from = Mark(server);
        Click(news, kNewsStyle, 120, RowY(1));
        ASSERT_TRUE(server.WaitFor("MSG 1 < type=607", 10000, nullptr, {}, from));
        const XWindow error = WaitForNewWindow(zqw, before, "Server Error");
        ASSERT_TRUE(error);
        Focus(error);
        Keys("Return");
        EXPECT_TRUE(Until([&] { return !error.Viewable(); }, 5000));
        Until([] { return false; }, 500);
        news.Screenshot(ShotName("news-messages-refused"));
        Click(news, kNewsStyle, 120, RowY(2));
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=608", 10000, nullptr, {}, from));
        from = Mark(server);
        Click(news, kNewsStyle, 120, RowY(1));
        EXPECT_TRUE(server.WaitFor("MSG 1 < type=607", 10000, nullptr, {}, from));
        EXPECT_TRUE(server.WaitFor("MSG 1 > type=608", 10000, nullptr, {}, from));
    }

    // "Edit Newsgroup" on "General": 602, and its reply fills the editor.
    {
        const std::vector<XWindow> before = zqw.Windows();
        size_t from = Mark(server);
        ASSERT_TRUE(ChooseMenuItem(zqw, news, kNewsStyle, 120, RowY(2), 1));
        ASSERT_TRUE(server.WaitFor("MSG 1 < type=602", 10000, nullptr, {}, from));
        const XWindow editor = WaitForNewWindow(zqw, before, "Newsgroup: General" + at);
        ASSERT_TRUE(editor);
        Until([] { return false; }, 800);
        editor.Screenshot(ShotName("news-edit-group"));
        Focus(editor);
        Keys("Escape");
        EXPECT_TRUE(Until([&] { return !editor.Exists(); }, 5000));
    }

    // The first message saved as a clipping: header, two line feeds, body, beside the program.
    {
        // The right click that opened the row menu chose the group already.
        Click(news, kNewsStyle, 120, RowY(2));
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=608", 10000));
        Until([] { return false; }, 800);
        const std::vector<XWindow> before = zqw.Windows();
        ASSERT_TRUE(ChooseMenuItem(zqw, news, kNewsStyle, 100, kMessagesTop + 20, 3));
        XWindow dialog;
        ASSERT_TRUE(Until([&] { return !(NewWindows(zqw, before)).empty(); }, 5000));
        dialog = NewWindows(zqw, before).front();
        Until([] { return false; }, 800);
        dialog.Screenshot(ShotName("news-save-clipping"));
        const ScreenPlace d = dialog.Place();
        ClickAt(d.x + d.width - 88, d.y + d.height - 30);   // "Save"
        const std::string folder = folder_.Path() + "/Clippings";
        ASSERT_TRUE(Until([&] { return !FilesIn(folder).empty(); }, 5000)) << folder;
        const std::vector<std::string> files = FilesIn(folder);
        EXPECT_EQ(files.front(), "Eleven lines.txt");
        const std::string bytes = TempFolder::ReadPath(folder + "/" + files.front());
        const std::string body = "eleven 1\neleven 2\neleven 3\neleven 4\neleven 5\neleven 6\neleven 7\neleven 8\n"
                                 "eleven 9\neleven 10\neleven 11";
        EXPECT_NE(bytes.find("Eleven lines\n<Cy>  "), std::string::npos);
        EXPECT_NE(bytes.find(" PM\n\n" + body), std::string::npos) << bytes;
    }

    // Text dragged over in a body is copied as another program reads it.
    {
        const ScreenPlace c = news.Content(kNewsStyle);
        const int y = c.y + kMessagesTop + 63;
        RunTool("xdotool mousemove " + std::to_string(c.x + 19) + " " + std::to_string(y) + " mousedown 1 mousemove " +
                std::to_string(c.x + 60) + " " + std::to_string(y) + " mousemove " + std::to_string(c.x + 200) + " " +
                std::to_string(y) + " mouseup 1");
        Keys("ctrl+c");
        std::string copied;
        EXPECT_TRUE(Until([&] { return (copied = Clipboard()) == "eleven 1"; }, 3000)) << copied;
    }

    // Deleting "Announcements" asks first; "Delete" sends 601, then 605.
    {
        const std::vector<XWindow> before = zqw.Windows();
        ASSERT_TRUE(ChooseMenuItem(zqw, news, kNewsStyle, 120, RowY(1), 4));
        const XWindow question = WaitForNewWindow(zqw, before, "Delete Newsgroup");
        ASSERT_TRUE(question);
        EXPECT_EQ(CopyMessageText(question), "Delete newsgroup \"Announcements\" and all messages inside it?");
        question.Screenshot(ShotName("news-delete-question"));
        size_t from = Mark(server);
        Focus(question);
        Keys("Return");
        ASSERT_TRUE(server.WaitFor("MSG 1 < type=601", 10000, nullptr, {}, from));
        EXPECT_TRUE(server.WaitFor("MSG 1 < type=605", 10000, nullptr, {}, from));
        EXPECT_TRUE(server.WaitFor("MSG 1 > type=606", 10000, nullptr, {}, from));
        Until([] { return false; }, 800);
        news.Screenshot(ShotName("news-deleted"));
    }

    // An empty list: one "(no newsgroups)" row, whose menu offers nothing.
    {
        ASSERT_TRUE(server.Command("set news.list empty"));
        size_t from = Mark(server);
        ASSERT_TRUE(ChooseMenuItem(zqw, news, kNewsStyle, 60, RowY(0), 2));
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=606", 10000, nullptr, {}, from));
        Until([] { return false; }, 800);
        const std::vector<XWindow> before = zqw.Windows();
        Click(news, kNewsStyle, 120, RowY(1), 3);
        ASSERT_TRUE(Until([&] { return !NewWindows(zqw, before).empty(); }, 5000));
        Until([] { return false; }, 500);
        ScreenScreenshot(ShotName("news-no-newsgroups"), {news, NewWindows(zqw, before).front()});
        Keys("Escape");
    }

    // The server goes while an editor and a post window are open: they go with it, and so does
    // its row.
    {
        ASSERT_TRUE(server.Command("unset news.list"));
        size_t from = Mark(server);
        ASSERT_TRUE(ChooseMenuItem(zqw, news, kNewsStyle, 60, RowY(0), 2));
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=606", 10000, nullptr, {}, from));
        Until([] { return false; }, 500);
        Click(news, kNewsStyle, 120, RowY(1));
        std::vector<XWindow> before = zqw.Windows();
        Click(news, kNewsStyle, 380, 404);
        const XWindow post = WaitForNewWindow(zqw, before, "Message To: General");
        ASSERT_TRUE(post);
        RunTool("xdotool windowmove " + post.Id() + " 560 300");
        ASSERT_TRUE(Until([&] { return post.Place().x > 500; }, 5000));
        before = zqw.Windows();
        ASSERT_TRUE(ChooseMenuItem(zqw, news, kNewsStyle, 60, RowY(0), 0));
        const XWindow editor = WaitForNewWindow(zqw, before, "New Newsgroup" + at);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(server.Command("close 1"));
        EXPECT_TRUE(Until([&] { return !post.Exists() && !editor.Exists(); }, 10000));
        Until([] { return false; }, 1000);
        ScreenScreenshot(ShotName("news-server-gone"), zqw.Windows());
        for (const XWindow& w : zqw.Windows())
            if (w.Name() == "Local Error" || w.Name() == "Server Error") {
                Focus(w);
                Keys("Return");
            }
    }

    EXPECT_EQ(zqw.Stop(), 0);
}

// Two programs, each in its own folder, on one server: a post of one shows in the other's open
// group, and a deletion by one leaves both lists.
TEST_P(NewsE2EX11, TwoClientsSeeEachOthersPostsAndDeletions) {
    Program& bob = Start();
    const XWindow bobMain = StartNamed(bob, "Bob");
    ASSERT_TRUE(bobMain);
    ProgramFolder annFolder;
    ASSERT_TRUE(annFolder.Copied());
    Program ann(annFolder, {});
    const XWindow annMain = StartNamed(ann, "Ann");
    ASSERT_TRUE(annMain);
    TestServerProcess& server = StartServer();
    const XWindow bobNews = OpenNews(bob, bobMain, server, 1);
    ASSERT_TRUE(bobNews);
    const XWindow annNews = OpenNews(ann, annMain, server, 2);
    ASSERT_TRUE(annNews);
    // Side by side, so that each is clicked where it shows.
    RunTool("xdotool windowmove " + bobNews.Id() + " 10 40");
    RunTool("xdotool windowmove " + annNews.Id() + " 540 40");
    ASSERT_TRUE(Until([&] { return bobNews.Place().x < 100 && annNews.Place().x > 400; }, 5000));
    Click(bobNews, kNewsStyle, 120, RowY(2));
    Click(annNews, kNewsStyle, 120, RowY(2));
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=608"));
    ASSERT_TRUE(server.WaitFor("MSG 2 > type=608"));

    // Ann posts; both loaded lists fetch the message.
    size_t from = Mark(server);
    {
        const std::vector<XWindow> before = ann.Windows();
        Click(annNews, kNewsStyle, 380, 404);
        const XWindow post = WaitForNewWindow(ann, before, "Message To: General");
        ASSERT_TRUE(post);
        Focus(post);
        Type("From Ann");
        Keys("Tab");
        Type("Hello Bob");
        Click(post, kNewsStyle, 300, 300);
    }
    ASSERT_TRUE(server.WaitFor("MSG 2 < type=611", 10000, nullptr, {}, from));
    EXPECT_TRUE(server.WaitFor("MSG 1 < type=609", 10000, nullptr, {}, from));
    EXPECT_TRUE(server.WaitFor("MSG 2 < type=609", 10000, nullptr, {}, from));
    Until([] { return false; }, 1000);
    bobNews.Screenshot(ShotName("news-two-clients-bob"));

    // Bob deletes it: both lists lose it when the server says so.
    from = Mark(server);
    ASSERT_TRUE(ChooseMenuItem(bob, bobNews, kNewsStyle, 100, kMessagesTop + 20, 5));
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=612", 10000, nullptr, {}, from));
    EXPECT_TRUE(server.WaitFor("MSG 2 > type=614", 10000, nullptr, {}, from));
    Until([] { return false; }, 1000);
    annNews.Screenshot(ShotName("news-two-clients-ann"));

    EXPECT_EQ(ann.Stop(), 0);
    EXPECT_EQ(bob.Stop(), 0);
}

}  // namespace

ZQW_ON_DESKTOPS(NewsE2EX11);
