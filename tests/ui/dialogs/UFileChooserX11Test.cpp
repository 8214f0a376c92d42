// Save-changes and discard prompts on a real server: questions of one pass shown on the next, the
// alert's text, keys and buttons, answers in list order, withdrawn requests, and a screenshot.
#include "ui/dialogs/UFileChooser.h"

#include "ui/X11Host.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/UDeferredTask.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UMessageWindow.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

SPString P(const std::string& s) {
    SPString p{};
    p.len = u8(s.size());
    std::memcpy(p.text, s.data(), s.size());
    return p;
}

struct Answer {
    void* request;
    u32 command, code, result;
};
struct Answers {
    std::vector<Answer> seen;
    void* withdraw = nullptr;   // a request the callback withdraws when it runs
    static void Proc(void* c, SViewMessage* m) {
        auto* a = static_cast<Answers*>(c);
        a->seen.push_back({reinterpret_cast<void*>(m->sender), m->command, m->code, m->word5});
        if (a->withdraw) UFileChooser::DisposeSaveRequest(&a->withdraw);
    }
};

std::string AlertText() {
    SMessageWindow* mw = UFileChooser::GetSaveDocumentAlert();
    if (!mw) return "";
    u8 buf[1100];
    const u32 n = UMessageWindow::GetText(mw, buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), n);
}

class SavePromptX11Test : public X11Fixture {
protected:
    SPString savedName = gAppName;
    Answers answers;
    std::vector<void*> requests;
    void SetUp() override {
        X11Fixture::SetUp();
        gAppName = P("Notebook");
    }
    void TearDown() override {
        for (void*& r : requests) UFileChooser::DisposeSaveRequest(&r);
        while (UDeferredTask::RunPending()) {
        }
        gAppName = savedName;
        X11Fixture::TearDown();
    }
    void* Ask(const std::string& name, u32 reason, u32 command = 700) {
        SPString n = P(name);
        void* r = UFileChooser::AskSaveChanges(&Answers::Proc, &answers, command, reason, &n);
        requests.push_back(r);
        return r;
    }
    void Pass() {
        UDeferredTask::RunPending();
        if (SMessageWindow* mw = UFileChooser::GetSaveDocumentAlert())
            Until([&] { return UWindow::GetState(UMessageWindow::GetWindow(mw)) == kWindowActive; });
    }
};

struct TextCase {
    u32 reason;
    const char* text;
};
constexpr TextCase kTexts[] = {
    {0, "Save changes to the Notebook document \"notes.txt\"?"},
    {1, "Save changes to the Notebook document \"notes.txt\" before closing it?"},
    {2, "Save changes to the Notebook document \"notes.txt\" before exiting?"},
    {7, "Save changes to the Notebook document \"notes.txt\"?"},
};

TEST_F(SavePromptX11Test, OneQuestionShowsTheAlertOnTheNextPass) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.reason);
        void* r = Ask("notes.txt", c.reason);
        EXPECT_EQ(UFileChooser::GetSaveDocumentAlert(), nullptr);   // not before the next pass
        Pass();
        ASSERT_NE(UFileChooser::GetSaveDocumentAlert(), nullptr);
        EXPECT_EQ(AlertText(), c.text);
        UMessageWindow::HandleCommand(UFileChooser::GetSaveDocumentAlert(), 3, 0);
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].request, r);
        EXPECT_EQ(answers.seen[0].command, 700u);
        EXPECT_EQ(answers.seen[0].code, 1u);
        EXPECT_EQ(answers.seen[0].result, kSaveResultDontSave);
        EXPECT_EQ(UFileChooser::GetSaveDocumentAlert(), nullptr);
        EXPECT_EQ(UFileChooser::CountPendingSaveRequests(), 0u);
        EXPECT_EQ(static_cast<SSaveChangesRequest*>(r)->magic, kSaveRequestMagic);   // the receiver frees it
        answers.seen.clear();
    }
}

struct KeyCase {
    const char* keys;
    u32 result;
};
constexpr KeyCase kKeys[] = {{"ctrl+s", kSaveResultSave}, {"ctrl+d", kSaveResultDontSave}, {"Escape", kSaveResultCancel}};

TEST_F(SavePromptX11Test, AlertKeysAnswer) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.keys);
        Ask("report.html", 1);
        Pass();
        SMessageWindow* mw = UFileChooser::GetSaveDocumentAlert();
        ASSERT_NE(mw, nullptr);
        Run("windowfocus --sync " + std::to_string(UMessageWindow::GetWindow(mw)->xWindow) + " key " + c.keys);
        EXPECT_TRUE(Until([&] { return answers.seen.size() == 1; }));
        if (!answers.seen.empty()) {
            EXPECT_EQ(answers.seen[0].result, c.result);
        }
        answers.seen.clear();
    }
}

// Three questions of one pass are all answered, in the order asked; a Done callback that withdraws
// a request later in the list keeps it from ever being shown.
TEST_F(SavePromptX11Test, QuestionsAnsweredInListOrderAndWithdrawnOnesSkipped) {
    void* a = Ask("a.txt", 2);
    void* b = Ask("b.txt", 2);
    void* c = Ask("c.txt", 2);
    EXPECT_EQ(UFileChooser::CountPendingSaveRequests(), 3u);
    answers.withdraw = nullptr;
    Pass();
    EXPECT_NE(AlertText().find("\"a.txt\""), std::string::npos);
    // a's answer withdraws b.
    answers.withdraw = b;
    UMessageWindow::HandleCommand(UFileChooser::GetSaveDocumentAlert(), 1, 0);
    answers.withdraw = nullptr;
    requests.erase(requests.begin() + 1);   // freed by the callback
    EXPECT_EQ(UFileChooser::CountPendingSaveRequests(), 1u);
    Pass();
    EXPECT_NE(AlertText().find("\"c.txt\""), std::string::npos);
    UMessageWindow::HandleCommand(UFileChooser::GetSaveDocumentAlert(), 1, 0);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[0].request, a);
    EXPECT_EQ(answers.seen[1].request, c);
    Pass();
    EXPECT_EQ(UFileChooser::GetSaveDocumentAlert(), nullptr);
}

TEST_F(SavePromptX11Test, DisposeSaveRequestWithdrawsAndClearsHandles) {
    void* r = Ask("gone.txt", 0);
    Pass();
    ASSERT_NE(UFileChooser::GetSaveDocumentAlert(), nullptr);
    void* handle = r;
    UFileChooser::DisposeSaveRequest(&handle);
    requests.clear();
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(UFileChooser::GetSaveDocumentAlert(), nullptr);   // its alert went with it
    EXPECT_EQ(UFileChooser::CountPendingSaveRequests(), 0u);
    EXPECT_TRUE(answers.seen.empty());

    SPString n = P("draft.txt");
    void* mw = UFileChooser::DiscardChangesAlert(&Answers::Proc, &answers, 701, 0, &n, nullptr);
    UFileChooser::DisposeSaveRequest(&mw);
    EXPECT_EQ(mw, nullptr);
    u32 junk[8] = {};
    void* j = junk;
    UFileChooser::DisposeSaveRequest(&j);
    EXPECT_EQ(j, nullptr);
}

TEST_F(SavePromptX11Test, DiscardAlertTextAndButtons) {
    SPString n = P("draft.txt");
    std::vector<SViewMessage> got;
    struct Rec {
        static void Proc(void* c, SViewMessage* m) { static_cast<std::vector<SViewMessage>*>(c)->push_back(*m); }
    };
    for (u8 button = 1; button <= 2; ++button) {
        SMessageWindow* mw = UFileChooser::DiscardChangesAlert(&Rec::Proc, &got, 701, 0, &n, nullptr);
        u8 buf[300];
        const u32 len = UMessageWindow::GetText(mw, buf, sizeof buf);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "Discard changes to the Notebook document \"draft.txt\"?");
        UMessageWindow::HandleCommand(mw, button, 0);
        ASSERT_EQ(got.size(), button);
        EXPECT_EQ(got.back().command, 701u);
        EXPECT_EQ(got.back().word5, button);
        UMessageWindow::Dispose(&mw);
    }
}

// Names in the texts are cut to 64 and 128 bytes, never inside a character.
TEST_F(SavePromptX11Test, NameCutsFallOnCharacterBoundaries) {
    std::string doc(127, 'd');
    doc += "\xE2\x82\xAC";   // bytes 127..129
    SPString n = P(doc);
    gAppName = P(std::string(30, 'A'));
    u8 out[1024];
    const u32 len = UFileChooser::FormatSaveQuestion(0, &n, out, sizeof out);
    const std::string text(reinterpret_cast<char*>(out), len);
    EXPECT_EQ(text, "Save changes to the " + std::string(30, 'A') + " document \"" + std::string(127, 'd') + "\"?");
    EXPECT_TRUE(UText::AnalyseText(out, len) & UText::kTextValid);
}

TEST_F(SavePromptX11Test, Screenshot) {
    Ask("Quarterly report.txt", 1);
    Pass();
    SMessageWindow* mw = UFileChooser::GetSaveDocumentAlert();
    ASSERT_NE(mw, nullptr);
    Until([] { return false; }, 300);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(UMessageWindow::GetWindow(mw)->xWindow, &shot));
    const char* dir = std::getenv("ZQW_SCREENSHOT_DIR");
    const std::string path = std::string(dir ? dir : "/tmp") + "/save-changes-alert.png";
    ASSERT_TRUE(WritePng(path, shot));
    std::printf("screenshot: %s\n", path.c_str());
    UMessageWindow::HandleCommand(mw, 2, 0);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].result, kSaveResultCancel);
}

}  // namespace
