// Save-changes, discard and rename prompts on a real server: questions of one pass shown on the
// next as one alert or one window listing them, keys, buttons and row menus, answers in list order,
// withdrawn requests, the rename window's selection and answers, and screenshots.
#include "ui/dialogs/UFileChooser.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "core/UDeferredTask.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/USound.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/view/classes/UListView.h"
#include "ui/view/classes/UTextEditView.h"
#include "core/HexHelp.h"
// Xlib's macros come after the toolkit's headers.
#include "ui/X11Host.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

// Holds the parts of a message these tests compare: the sender is the request that was answered,
// and word5 carries the answer.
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
        // The answer is recorded first, since the withdrawal can close the window while the
        // callback is still running. DisposeSaveRequest also clears this field, so a second call
        // of the callback withdraws nothing.
        if (a->withdraw) UFileChooser::DisposeSaveRequest(&a->withdraw);
    }
};

// Without an alert the result is empty, so a comparison with the expected text fails instead of
// reading through a null pointer.
std::string AlertText() {
    SMessageWindow* mw = UFileChooser::GetSaveDocumentAlert();
    if (!mw) return "";
    u8 buf[1100];
    const u32 n = UMessageWindow::GetText(mw, buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), n);
}

// Ask puts a question, Pass runs the deferred work that shows it, and the answers arrive in the
// answers member. The requests stay with the receiver, which here is the fixture, so it keeps a
// list of them for TearDown.
class SavePromptX11Test : public X11Fixture {
protected:
    bool Viewable(unsigned long x) {
        // Asks the server and not the toolkit: a window is viewable once it and all its parents
        // are mapped.
        XWindowAttributes a;
        return XGetWindowAttributes(d_, x, &a) && a.map_state == IsViewable;
    }
    // Copied when the fixture is constructed, before SetUp changes the name, so TearDown can put
    // back the original.
    SPString savedName = gAppName;
    Answers answers;
    std::vector<void*> requests;
    void SetUp() override {
        X11Fixture::SetUp();
        gAppName = P("Notebook");
    }
    void TearDown() override {
        // The requests go first, so the deferred work still waiting has no question left to show.
        // That work is then run until none remains, and only after it does the base class take
        // down its side.
        for (void*& r : requests) UFileChooser::DisposeSaveRequest(&r);
        while (UDeferredTask::RunPending()) {
        }
        gAppName = savedName;
        X11Fixture::TearDown();
    }
    // The name is a local here, yet the rows read it later from the request's own documentName.
    // Each request goes on the list, so a test that disposes one must take it off again, or
    // TearDown would dispose it a second time through an old pointer.
    void* Ask(const std::string& name, u32 reason, u32 command = 700) {
        SPString n = P(name);
        void* r = UFileChooser::AskSaveChanges(&Answers::Proc, &answers, command, reason, &n);
        requests.push_back(r);
        return r;
    }
    // Runs one round of deferred work and then waits for whichever display it made. The alert has
    // to be active, as keys are sent to it next; the window has to be viewable for clicks and
    // pictures. If neither exists, it returns at once.
    void Pass() {
        UDeferredTask::RunPending();
        if (SMessageWindow* mw = UFileChooser::GetSaveDocumentAlert())
            Until([&] { return UWindow::GetState(UMessageWindow::GetWindow(mw)) == kWindowActive; });
        if (SSaveChangesWindow* w = UFileChooser::GetSaveChangesWindow()) Until([&] { return Viewable(w->window.platformWindow->xWindow); });
    }
    void Forget(void* request) {
        for (auto it = requests.begin(); it != requests.end(); ++it)
            if (*it == request) {
                // erase makes the iterator invalid, so the loop must not take another step.
                requests.erase(it);
                return;
            }
    }
};

// Gives null when no window is open. RowCount turns that into 0, but RowName passes it on, so
// RowName is only for an open window.
SListModel* Documents() {
    SSaveChangesWindow* w = UFileChooser::GetSaveChangesWindow();
    return w ? UListView::ListOf(w->documents) : nullptr;
}
u32 RowCount() { return Documents() ? UListModel::GetRowCount(Documents()) : 0; }
std::string RowName(u32 row) {
    auto* r = static_cast<SSaveChangesRequest*>(UListModel::GetItem(Documents(), row));
    return r ? std::string(reinterpret_cast<const char*>(r->documentName.text), r->documentName.len) : "";
}
std::string Prompt() {
    SSaveChangesWindow* w = UFileChooser::GetSaveChangesWindow();
    if (!w) return "";
    u8 buf[300];
    const u32 n = UView::GetText(w->prompt, buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), n);
}
unsigned long XOf(SSaveChangesWindow* w) { return w->window.platformWindow->xWindow; }

struct TextCase {
    u32 reason;
    const char* text;
};
// Reason 1 is for closing and 2 for exiting; 0 and a value above 2, such as 7, give the plain
// question. "Notebook" is the application name set in SetUp.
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
        // Button 3 means not saving. Button 2, which the screenshot test uses, gives
        // kSaveResultCancel. The answer closes the alert by itself, so the test does not dispose
        // it.
        UMessageWindow::HandleCommand(UFileChooser::GetSaveDocumentAlert(), 3, 0);
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].request, r);
        EXPECT_EQ(answers.seen[0].command, 700u);
        EXPECT_EQ(answers.seen[0].code, 1u);
        EXPECT_EQ(answers.seen[0].result, kSaveResultDontSave);
        EXPECT_EQ(UFileChooser::GetSaveDocumentAlert(), nullptr);
        EXPECT_EQ(UFileChooser::CountPendingSaveRequests(), 0u);
        EXPECT_EQ(static_cast<SSaveChangesRequest*>(r)->magic, kSaveRequestMagic);   // the receiver frees it
        // Each round expects exactly one answer, so the old one has to go. The answered request
        // stays on the list until TearDown.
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
        // The key travels through the server, so the answer comes some time after Run returns.
        EXPECT_TRUE(Until([&] { return answers.seen.size() == 1; }));
        // A missing answer has already failed above; the check only keeps seen[0] from reading an
        // empty vector.
        if (!answers.seen.empty()) {
            EXPECT_EQ(answers.seen[0].result, c.result);
        }
        answers.seen.clear();
    }
}

TEST_F(SavePromptX11Test, DisposeSaveRequestWithdrawsAndClearsHandles) {
    void* r = Ask("gone.txt", 0);
    Pass();
    ASSERT_NE(UFileChooser::GetSaveDocumentAlert(), nullptr);
    // The copy is cleared by the call while r and the list still hold the old address, so the list
    // is emptied by hand next.
    void* handle = r;
    UFileChooser::DisposeSaveRequest(&handle);
    requests.clear();
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(UFileChooser::GetSaveDocumentAlert(), nullptr);   // its alert went with it
    EXPECT_EQ(UFileChooser::CountPendingSaveRequests(), 0u);
    // Withdrawing is not an answer: the callback must not run for it.
    EXPECT_TRUE(answers.seen.empty());

    SPString n = P("draft.txt");
    // DisposeSaveRequest also takes the discard alert's message window, so the caller can keep
    // either kind in one void pointer.
    void* mw = UFileChooser::DiscardChangesAlert(&Answers::Proc, &answers, 701, 0, &n, nullptr);
    UFileChooser::DisposeSaveRequest(&mw);
    EXPECT_EQ(mw, nullptr);
    // A zeroed block on the stack is neither a request nor an alert. The call must leave the block
    // alone, since it was never allocated, and still clear the handle.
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
        // Unlike the save question, this alert exists as soon as the call returns, without a pass,
        // and its text can be read at once.
        SMessageWindow* mw = UFileChooser::DiscardChangesAlert(&Rec::Proc, &got, 701, 0, &n, nullptr);
        u8 buf[300];
        const u32 len = UMessageWindow::GetText(mw, buf, sizeof buf);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "Discard changes to the Notebook document \"draft.txt\"?");
        UMessageWindow::HandleCommand(mw, button, 0);
        // One message comes per round, so the count equals the button's number: 1 after the first
        // round, 2 after the second.
        ASSERT_EQ(got.size(), button);
        EXPECT_EQ(got.back().command, 701u);
        // The answer is the plain button number, not one of the kSaveResult values.
        EXPECT_EQ(got.back().word5, button);
        // Answering does not close this alert; the caller disposes it.
        UMessageWindow::Dispose(&mw);
    }
}

// Names in the texts are cut to 64 and 128 bytes, never inside a character.
TEST_F(SavePromptX11Test, NameCutsFallOnCharacterBoundaries) {
    std::string doc(127, 'd');
    // The name is now 127 + 3 = 130 bytes. A cut at 128 would keep one byte of the three-byte
    // character, so the whole character goes and 127 remain. The application name, at 30 bytes, is
    // under its limit of 64 and stays whole.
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
    ASSERT_TRUE(WriteScreenshot("save-changes-alert.png", shot));
    // The alert is answered before the test ends, which also checks that button 2 cancels.
    UMessageWindow::HandleCommand(mw, 2, 0);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].result, kSaveResultCancel);
}

// ---- the window listing several documents

struct BatchCase {
    u32 reasons[3];
    const char* prompt;
};
// The special prompt needs the same reason in every row: 2, 2, 2 speaks of exiting, while 1, 2, 1
// falls back to the plain text.
constexpr BatchCase kBatches[] = {
    {{2, 2, 2}, "Save changes to these documents before exiting the program?"},
    {{1, 1, 1}, "Save changes to these documents before closing them?"},
    {{0, 0, 0}, "Save changes to these documents?"},
    {{1, 2, 1}, "Save changes to these documents?"},
    {{9, 0, 0}, "Save changes to these documents?"},   // above 2 counts as plain
};

TEST_F(SavePromptX11Test, QuestionsOfOnePassShowOneWindowWithACommonPrompt) {
    for (const BatchCase& c : kBatches) {
        SCOPED_TRACE(c.prompt);
        // The counter runs on from earlier tests and rounds, so only the difference counts: one
        // beep for the window, not one for each of the three documents.
        const u32 beeps = USound::GetBeepCount();
        Ask("a.txt", c.reasons[0]);
        Ask("b.txt", c.reasons[1]);
        Ask("c.txt", c.reasons[2]);
        Pass();
        EXPECT_EQ(UFileChooser::GetSaveDocumentAlert(), nullptr);
        SSaveChangesWindow* w = UFileChooser::GetSaveChangesWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
        ASSERT_EQ(RowCount(), 3u);
        EXPECT_EQ(RowName(0), "a.txt");
        EXPECT_EQ(RowName(2), "c.txt");
        EXPECT_EQ(UListModel::GetRowHeight(Documents()), 19u);
        EXPECT_EQ(Prompt(), c.prompt);
        EXPECT_EQ(Utf8Name(d_, XOf(w)), "Notebook:  Save Changes");
        // The message is static because the lambda returns its address, which must still be valid
        // once the lambda has ended.
        UFileChooser::HandleSaveChangesMessage(w, [] {
            static SViewMessage m{};
            m.command = kCancelAllCommand;
            return &m;
        }());
        EXPECT_EQ(UFileChooser::GetSaveChangesWindow(), nullptr);
        ASSERT_EQ(answers.seen.size(), 3u);
        for (const Answer& a : answers.seen) EXPECT_EQ(a.result, kSaveResultCancel);
        answers.seen.clear();
        // The answers closed the window but left the requests with the receiver, so they are freed
        // before the next round asks its own.
        for (void*& r : requests) UFileChooser::DisposeSaveRequest(&r);
        requests.clear();
    }
}

// The buttons' keys and a click on "Save All" answer every row in list order, and the window goes
// after the last.
struct AllCase {
    const char* action;   // an xdotool key, or "click" for the Save All button
    u32 result;
};
constexpr AllCase kAll[] = {
    {"ctrl+s", kSaveResultSave}, {"ctrl+d", kSaveResultDontSave}, {"Escape", kSaveResultCancel}, {"click", kSaveResultSave}};

TEST_F(SavePromptX11Test, WindowKeysAndButtonsAnswerEveryDocumentInOrder) {
    for (const AllCase& c : kAll) {
        SCOPED_TRACE(c.action);
        void* a = Ask("first.txt", 1);
        void* b = Ask("second.txt", 1);
        Pass();
        SSaveChangesWindow* w = UFileChooser::GetSaveChangesWindow();
        ASSERT_NE(w, nullptr);
        const std::string win = std::to_string(XOf(w));
        if (std::string(c.action) == "click") {
            SRect content;
            UWindow::GetContentRect(w->window.platformWindow, &content, nullptr, nullptr);
            // The buttons keep to the bottom right as the window fits the list.
            const i32 dw = content.right - content.left - 380, dh = content.bottom - content.top - 166;
            Run("mousemove " + At(w->window.platformWindow, 305 + dw, 143 + dh) + " click 1");
        } else {
            Run("windowfocus --sync " + win + " key " + c.action);
        }
        EXPECT_TRUE(Until([&] { return answers.seen.size() == 2; }));
        ASSERT_EQ(answers.seen.size(), 2u);
        // a was asked first and stands in the first row, so its answer has to come first.
        EXPECT_EQ(answers.seen[0].request, a);
        EXPECT_EQ(answers.seen[1].request, b);
        for (const Answer& x : answers.seen) {
            EXPECT_EQ(x.result, c.result);
            EXPECT_EQ(x.command, 700u);
            EXPECT_EQ(x.code, 1u);
        }
        EXPECT_EQ(UFileChooser::GetSaveChangesWindow(), nullptr);
        EXPECT_EQ(UFileChooser::CountPendingSaveRequests(), 0u);
        answers.seen.clear();
        for (void*& r : requests) UFileChooser::DisposeSaveRequest(&r);
        requests.clear();
    }
}

TEST_F(SavePromptX11Test, RowMenuAnswersOneDocument) {
    Ask("one.txt", 0);
    void* two = Ask("two.txt", 0);
    Ask("three.txt", 0);
    Pass();
    SSaveChangesWindow* w = UFileChooser::GetSaveChangesWindow();
    ASSERT_NE(w, nullptr);
    // A secondary click over a row opens its menu: "Save", "Cancel", a separator, "Don't Save".
    Run("mousemove " + At(w->window.platformWindow, 120, 50 + 2 + 19 + 9) + " click 3");
    EXPECT_TRUE(Until([&] { return UListModel::IsPopupMenuOpen(Documents()); }));
    SMenu* menu = Documents()->rowMenu;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Documents()->rowMenuRow, 1);
    ASSERT_EQ(UMenu::GetItemCount(menu), 4u);
    // The separator is an item of its own with command 0, so it counts among the four.
    const u32 commands[] = {kSaveRowCommand, kCancelRowCommand, 0, kDontSaveRowCommand};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(UMenu::GetItemCommand(menu, i), commands[i]) << i;
    // The menu is only opened and inspected. Its choice is then sent as a message, with the row
    // number in word5.
    Run("key Escape");
    Until([&] { return !UListModel::IsPopupMenuOpen(Documents()); });
    // The menu's choice for row 1 answers only that document.
    SViewMessage m{};
    m.command = kDontSaveRowCommand;
    m.word5 = 1;
    UFileChooser::HandleSaveChangesMessage(w, &m);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].request, two);
    EXPECT_EQ(answers.seen[0].result, kSaveResultDontSave);
    ASSERT_EQ(RowCount(), 2u);
    EXPECT_EQ(RowName(1), "three.txt");
    // A row that is not there answers nothing.
    m.word5 = 7;
    UFileChooser::HandleSaveChangesMessage(w, &m);
    EXPECT_EQ(answers.seen.size(), 1u);
    m.command = kSaveRowCommand;
    // Row 0 is one.txt. Its answer removes the row, three.txt moves up to row 0, and so the cancel
    // that follows can use the same word5.
    m.word5 = 0;
    UFileChooser::HandleSaveChangesMessage(w, &m);
    m.command = kCancelRowCommand;
    UFileChooser::HandleSaveChangesMessage(w, &m);   // the last row: the window goes first
    EXPECT_EQ(UFileChooser::GetSaveChangesWindow(), nullptr);
    ASSERT_EQ(answers.seen.size(), 3u);
    EXPECT_EQ(answers.seen[1].result, kSaveResultSave);
    EXPECT_EQ(answers.seen[2].result, kSaveResultCancel);
}

TEST_F(SavePromptX11Test, LaterQuestionsJoinTheShownDisplay) {
    // A question during the one-document alert: the next pass lists both in a window.
    Ask("alpha.txt", 2);
    Pass();
    ASSERT_NE(UFileChooser::GetSaveDocumentAlert(), nullptr);
    // The alert for alpha.txt is still open and unanswered. The next pass must replace it without
    // answering, and alpha.txt keeps the first row.
    Ask("beta.txt", 2);
    Pass();
    EXPECT_EQ(UFileChooser::GetSaveDocumentAlert(), nullptr);
    ASSERT_NE(UFileChooser::GetSaveChangesWindow(), nullptr);
    ASSERT_EQ(RowCount(), 2u);
    EXPECT_EQ(RowName(0), "alpha.txt");
    EXPECT_EQ(Prompt(), "Save changes to these documents before exiting the program?");
    // A question while the window is open becomes a row at once, with a beep; the same reason keeps
    // the prompt, another makes it the plain one.
    u32 beeps = USound::GetBeepCount();
    Ask("gamma.txt", 2);
    EXPECT_EQ(RowCount(), 3u);
    EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
    EXPECT_EQ(Prompt(), "Save changes to these documents before exiting the program?");
    Ask("delta.txt", 1);
    EXPECT_EQ(RowCount(), 4u);
    EXPECT_EQ(RowName(3), "delta.txt");
    EXPECT_EQ(Prompt(), "Save changes to these documents?");
    // The open window has taken the new rows directly, so no deferred work may have been queued
    // for them.
    EXPECT_FALSE(UDeferredTask::RunPending());   // nothing rebuilds the window
    EXPECT_EQ(RowCount(), 4u);
}

TEST_F(SavePromptX11Test, WithdrawnRequestsLeaveTheWindow) {
    void* a = Ask("a.txt", 0);
    void* b = Ask("b.txt", 0);
    Pass();
    ASSERT_EQ(RowCount(), 2u);
    // Comes before the dispose call, which clears a; Forget needs its value to find the entry.
    Forget(a);
    UFileChooser::DisposeSaveRequest(&a);
    EXPECT_EQ(a, nullptr);
    ASSERT_EQ(RowCount(), 1u);
    EXPECT_EQ(RowName(0), "b.txt");
    UFileChooser::DisposeSaveRequest(&b);
    requests.clear();
    EXPECT_EQ(UFileChooser::GetSaveChangesWindow(), nullptr);   // the last one closes it
    EXPECT_TRUE(answers.seen.empty());
}

// A Done callback that withdraws the other request while "Save All" runs: the loop stops once
// the window has gone, and the withdrawn document is never answered.
TEST_F(SavePromptX11Test, SaveAllStopsWhenACallbackClosesTheWindow) {
    void* a = Ask("a.txt", 0);
    void* b = Ask("b.txt", 0);
    Pass();
    // The callback for a will dispose b, so b also has to leave the list now, or TearDown would
    // dispose it again.
    answers.withdraw = b;
    Forget(b);
    SViewMessage m{};
    m.command = kSaveAllCommand;
    // Save All answers a, whose callback withdraws b. That leaves no row, so the window closes
    // while the loop is still running, and the loop must not touch the window or b afterwards. The
    // single recorded answer shows that it stopped.
    UFileChooser::HandleSaveChangesMessage(UFileChooser::GetSaveChangesWindow(), &m);
    answers.withdraw = nullptr;
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].request, a);
    EXPECT_EQ(UFileChooser::GetSaveChangesWindow(), nullptr);
    EXPECT_EQ(UFileChooser::CountPendingSaveRequests(), 0u);
}

TEST_F(SavePromptX11Test, CloseBoxCancelsEveryDocument) {
    Ask("a.txt", 0);
    Ask("b.txt", 0);
    Pass();
    SSaveChangesWindow* w = UFileChooser::GetSaveChangesWindow();
    ASSERT_NE(w, nullptr);
    SInputEvent e{};
    // Goes through the window's general close handling instead of sending the command, so it also
    // covers the way from the close box to Cancel All.
    UView::HandleWindowCloseBox(&w->window, &e);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[0].result, kSaveResultCancel);
    EXPECT_EQ(answers.seen[1].result, kSaveResultCancel);
    EXPECT_EQ(UFileChooser::GetSaveChangesWindow(), nullptr);
}

TEST_F(SavePromptX11Test, WindowScreenshot) {
    Ask("Quarterly report.txt", 1);
    Ask("Budget 2027.csv", 1);
    Ask("Notes from the meeting with a rather long name that will not fit the row.txt", 1);
    Pass();
    SSaveChangesWindow* w = UFileChooser::GetSaveChangesWindow();
    ASSERT_NE(w, nullptr);
    // One selected row among unselected ones puts both looks into the picture.
    UListModel::SelectOnlyRow(Documents(), 1);
    Until([] { return false; }, 300);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(XOf(w), &shot));
    // The picture is written for people to look at; the test itself fails here only if taking or
    // writing it fails.
    ASSERT_TRUE(WriteScreenshot("save-changes-window.png", shot));
    // Each row's frame is drawn in theme colour 20, so a row boundary shows inside the list.
    SViewMessage m{};
    m.command = kCancelAllCommand;
    UFileChooser::HandleSaveChangesMessage(w, &m);
    EXPECT_EQ(answers.seen.size(), 3u);
}

// ---- the rename window

struct Answers2 {
    std::vector<SViewMessage> seen;
    static void Proc(void* c, SViewMessage* m) { static_cast<Answers2*>(c)->seen.push_back(*m); }
};

// Here the window opens straight from the call, with no deferred pass, and answering does not
// close it. The fixture holds the one dialog and disposes it before the base class takes down its
// side.
class RenameX11Test : public X11Fixture {
protected:
    bool Viewable(unsigned long x) {
        XWindowAttributes a;
        return XGetWindowAttributes(d_, x, &a) && a.map_state == IsViewable;
    }
    Answers2 answers;
    SRenameDialog* dialog = nullptr;
    void TearDown() override {
        UFileChooser::DisposeRename(&dialog);
        X11Fixture::TearDown();
    }
    std::string FieldText() {
        u8 buf[300];
        const u32 n = UFileChooser::GetRenameText(dialog, buf, sizeof buf);
        return std::string(reinterpret_cast<char*>(buf), n);
    }
    void Open(const std::string& name) {
        // Disposes the dialog of the last round, so a loop can call Open again and again. On the
        // first call the pointer is still null, which DisposeRename accepts.
        UFileChooser::DisposeRename(&dialog);
        SPString n = P(name);
        dialog = UFileChooser::AskRename(&Answers2::Proc, &answers, 800, &n);
        Until([&] { return Viewable(dialog->window.platformWindow->xWindow); });
    }
};

struct SelectCase {
    const char* name;
    u32 selectEnd;
};
// The extension is measured with its dot. "archive.tar.gz" has ".gz", 3 bytes, so 14 - 3 = 11 are
// selected; "notes." has only the dot, which leaves 5; "README" has none and is selected whole.
constexpr SelectCase kSelections[] = {
    {"report.txt", 6},       // ".txt" is under 6 bytes: the stem
    {"archive.tar.gz", 11},  // the last dot counts
    {"data.backup", 11},     // ".backup" is 7 bytes: the whole name
    {"photo.jpeg", 5},       // ".jpeg" is 5
    {"README", 6},
    {"notes.", 5},
};

TEST_F(RenameX11Test, TheStemIsSelectedForShortExtensions) {
    for (const SelectCase& c : kSelections) {
        SCOPED_TRACE(c.name);
        Open(c.name);
        EXPECT_EQ(FieldText(), c.name);
        // Both start at 99, so a call that wrote nothing could not pass for a selection starting
        // at 0.
        u32 a = 99, b = 99;
        UEditText::GetSelection(UTextEditView::EditOf(dialog->nameField), &a, &b);
        EXPECT_EQ(a, 0u);
        EXPECT_EQ(b, c.selectEnd);
        u8 label[300];
        const u32 n = UView::GetText(dialog->oldName, label, sizeof label);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(label), n), c.name);
    }
}

TEST_F(RenameX11Test, RenameAndCancelAnswer) {
    Open("report.txt");
    EXPECT_EQ(Utf8Name(d_, dialog->window.platformWindow->xWindow), "Rename File");
    const std::string win = std::to_string(dialog->window.platformWindow->xWindow);
    // Typing replaces the selected stem; Return renames.
    Run("windowfocus --sync " + win + " type summary");
    Run("key Return");
    ASSERT_TRUE(Until([&] { return answers.seen.size() == 1; }));
    EXPECT_EQ(answers.seen[0].command, 800u);
    EXPECT_EQ(answers.seen[0].code, 1u);
    // In word5, 1 stands for Rename and 0 for Cancel. The new name is not in the message; the
    // receiver reads it from the dialog given as sender.
    EXPECT_EQ(answers.seen[0].word5, 1u);
    EXPECT_EQ(answers.seen[0].sender, uptr(dialog));
    EXPECT_EQ(FieldText(), "summary.txt");
    // The window stays until its receiver disposes it. Escape cancels and empties the field.
    ASSERT_NE(dialog->magic, 0u);
    // The window still has the focus from before, so the key needs no new windowfocus.
    Run("key Escape");
    ASSERT_TRUE(Until([&] { return answers.seen.size() == 2; }));
    EXPECT_EQ(answers.seen[1].word5, 0u);
    EXPECT_EQ(FieldText(), "");
    // An empty name at Rename: a beep and no answer.
    const u32 beeps = USound::GetBeepCount();
    // The field is empty after Escape, which makes this the refused case. The command is sent
    // directly, so the beep is counted as soon as the call returns.
    SViewMessage m{};
    m.command = kRenameCommand;
    UFileChooser::HandleRenameMessage(dialog, &m);
    EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
    EXPECT_EQ(answers.seen.size(), 2u);
    // The close box cancels too.
    SInputEvent e{};
    UView::HandleWindowCloseBox(&dialog->window, &e);
    ASSERT_EQ(answers.seen.size(), 3u);
    EXPECT_EQ(answers.seen[2].word5, 0u);
    // After three answers, one of them from the close box, the dialog must still be a valid window
    // that can come to the front.
    EXPECT_TRUE(UFileChooser::BringRenameToFront(dialog));
}

TEST_F(RenameX11Test, WrongHandles) {
    // All zeros, so the block cannot pass as a dialog, and 256 bytes give the check room to read
    // from it.
    u32 junk[64] = {};
    auto* j = reinterpret_cast<SRenameDialog*>(junk);
    u8 buf[8];
    EXPECT_EQ(ErrorCodeOf([&] { UFileChooser::GetRenameText(j, buf, sizeof buf); }), 0x10019u);
    // Null raises the same error as a wrong pointer, so callers need not tell the two apart.
    EXPECT_EQ(ErrorCodeOf([&] { UFileChooser::BringRenameToFront(nullptr); }), 0x10019u);
    // Disposing is more lenient than the other calls: a wrong pointer raises nothing and is only
    // cleared, and a null one is accepted.
    UFileChooser::DisposeRename(&j);
    EXPECT_EQ(j, nullptr);
    SRenameDialog* none = nullptr;
    UFileChooser::DisposeRename(&none);
    Open("a.txt");
    SRenameDialog* copy = dialog;
    UFileChooser::DisposeRename(&copy);
    EXPECT_EQ(copy, nullptr);
    // Only the copy was cleared, so dialog still points to the disposed window. Without this line
    // TearDown would pass that old pointer to DisposeRename.
    dialog = nullptr;
}

TEST_F(RenameX11Test, Screenshot) {
    Open("Quarterly report.txt");
    // Open waits only until the window is viewable; the pause lets it finish drawing before the
    // picture is taken.
    Until([] { return false; }, 300);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(dialog->window.platformWindow->xWindow, &shot));
    ASSERT_TRUE(WriteScreenshot("rename-window.png", shot));
}

}  // namespace
