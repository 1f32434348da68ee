/*
 * Drives the thread view as a person would, clicking the buttons of a finished and a running
 * research answer and checking what comes out. The fixture serves one stored chat with a question
 * and a report, opens it in a real ChatThreadView, and records the copied texts and the reports
 * handed to the reader. Widgets are found by object name, so renaming one in the view breaks these
 * tests. Calls to pump let the queued work finish before the next check.
 */
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadResearchCard.h"
#include "chat/window/ChatThreadView.h"
#include "chat/window/PopoverRows.h"
#include "chat/window/SharePopover.h"
#include "chat/window/testdata/ChatWorld.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

// An assistant message in research mode with a single source, whose number 1 matches the "[1]" in
// the report's text.
json researchJSON(const std::string& id, const std::string& text, const std::string& processor) {
    json j = messageJSON(id, "assistant", text);
    j["mode"] = "research";
    j["tool_steps"] = json::array({{{"name", "research"}, {"arguments", {{"processor", processor}}}}});
    j["sources"] = json::array({{{"number", 1}, {"url", "https://a.example/x"}, {"title", "A"}}});
    j["created_at"] = "2024-05-01T12:02:00Z";
    return j;
}

// The view holds references to the chat, the clock and the loop, so it must not outlive them.
struct ThreadResearchTest : ChatWorld {
    ChatModel* chat = nullptr;
    std::unique_ptr<ChatThreadView> view;
    std::vector<std::string> read;

    // With true, no readReport callback is set, and the view has to open a reader itself. With
    // false, each request to read only adds the message's ID to the list.
    void open(bool readerOfItsOwn) {
        chat = &makeModel();
        json question = messageJSON("u1", "user", "Research the tides");
        question["created_at"] = "2024-05-01T12:00:30Z";
        // The reply is set up before the session is opened, so that it is there when the view asks
        // for the messages.
        platform.always(
            "GET v1/chat/sessions/s1/messages", 200,
            messagesPage({question, researchJSON("r1", "# Tides\n\nThe moon pulls the sea [1].", "ultra")}, 4));
        chat->connect();
        chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 4)));
        pump();
        ChatThreadView::Parts parts;
        parts.copy = &*copy;
        parts.markdown.loop = &loop;
        parts.markdown.parser = &loop;
        parts.clock = &clock;
        parts.loop = &loop;
        parts.locale = "en_US";
        if (!readerOfItsOwn) parts.readReport = [this](const ChatMessageInfo& m) { read.push_back(m.id); };
        view = std::make_unique<ChatThreadView>(*chat, parts);
        view->resize(700, 900);
        view->show();
        pump();
    }
    void TearDown() override {
        // The view goes first, while the world it refers to still exists.
        view.reset();
        ChatWorld::TearDown();
    }
};

TEST_F(ThreadResearchTest, AReportShowsItsLineCardAndActions) {
    open(false);
    QWidget* row = view->row("r1");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->findChild<QWidget*>("reportCard"), nullptr);
    auto* line = row->findChild<ui::TextView*>("reportLine");
    // The recent chats loaded the platform's prices: 250 € per thousand standard runs, none for "ultra".
    EXPECT_EQ(line->text(), "1 source");
    dynamic_cast<RowButton*>(row->findChild<QWidget*>("copyReport"))->click();
    // The copy is the report's Markdown as stored, with its heading mark and citation, not the
    // text as displayed.
    EXPECT_EQ(desktop.copied, std::vector<std::string>{"# Tides\n\nThe moon pulls the sea [1]."});
    dynamic_cast<RowButton*>(row->findChild<QWidget*>("readReport"))->click();
    EXPECT_EQ(read, std::vector<std::string>{"r1"});

    // Sharing the report opens one share popover with the report as its answer.
    dynamic_cast<RowButton*>(row->findChild<QWidget*>("shareReport"))->click();
    QWidget* first = view->sharePopover();
    ASSERT_NE(first, nullptr);
    SharePopover* share = nullptr;
    // The popover wraps the share content, so the children are searched by cast.
    for (auto* child : first->findChildren<QWidget*>()) {
        if (auto* found = dynamic_cast<SharePopover*>(child)) share = found;
    }
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->sharedText(), "# Tides\n\nThe moon pulls the sea [1].");
    // The link is built from the session's ID, "s1".
    EXPECT_EQ(share->row("Copy link to this chat")->model().subtitle, "orvan://chat/s1");
    dynamic_cast<RowButton*>(row->findChild<QWidget*>("shareReport"))->click();
    // Runs the deletions put off with deleteLater, which sendPostedEvents handles only when asked
    // for this event type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(view->sharePopover(), first);  // the first one closed

    // The whole chat's share replaces it too, and has no scope switch.
    QWidget* second = view->sharePopover();
    // No answer is passed, so the popover starts in the whole chat and builds no switch.
    view->share(std::nullopt, view.get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(view->sharePopover(), nullptr);
    EXPECT_NE(view->sharePopover(), second);
    EXPECT_EQ(view->sharePopover()->findChild<QWidget*>("scope"), nullptr);
}

TEST_F(ThreadResearchTest, WithoutAReaderTheThreadOpensItsOwn) {
    open(true);
    dynamic_cast<RowButton*>(view->row("r1")->findChild<QWidget*>("readReport"))->click();
    ASSERT_NE(view->reportReader(), nullptr);
    // The name after the dot matches the report's "# Tides" heading.
    EXPECT_EQ(view->reportReader()->windowTitle().toStdString(), "Report \u00b7 Tides");
    view->reportReader()->close();
}

TEST_F(ThreadResearchTest, ARunningResearchShowsItsCardAndStops) {
    open(false);
    chat->setDraft("Go deeper");
    chat->setResearch("pro");
    chat->send();
    pump();
    QWidget* running = view->row("running");
    ASSERT_NE(running, nullptr);
    auto* card = running->findChild<ThreadResearchCard*>("researchCard");
    ASSERT_NE(card, nullptr);
    // The research card stands in for the usual status line, so both must not show at once.
    EXPECT_TRUE(running->findChild<QWidget*>("statusLine")->isHidden());
    EXPECT_TRUE(running->findChild<QWidget*>("cutNote")->isHidden());
    // The run has to end through the card's own button; the pump lets the stop take effect before
    // the check.
    card->cancelButton()->click();
    pump();
    EXPECT_FALSE(chat->isRunning());
}

}  // namespace
}  // namespace orvan
