#include "chat/window/ChatView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "chat/window/ChatComposer.h"
#include "chat/window/testdata/ChatWorld.h"
#include "markdown/views/MarkdownResultView.h"
#include "tests/support/ui/PaintLog.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

struct ChatViewTest : ChatWorld {
    ChatModel* chat = nullptr;
    std::unique_ptr<ChatView> view;

    void SetUp() override {
        ChatWorld::SetUp();
        chat = &makeModel();
        ChatView::Parts parts;
        parts.thread.markdown.loop = &loop;
        parts.thread.markdown.parser = &loop;
        // Showing an answer costs no processor time here: the parses are paced by the manual clock alone, not by
        // how long the sanitised build took to show the last tree.
        parts.thread.markdown.processorTime = [] { return 0.0; };
        parts.thread.copy = &*copy;
        parts.composer.copy = &*copy;
        view = std::make_unique<ChatView>(*chat, *defaults, parts);
        view->resize(900, 700);
        view->show();
        pump();
    }
    void TearDown() override {
        view.reset();
        ChatWorld::TearDown();
    }
};

TEST_F(ChatViewTest, ALandingBecomesAThreadAndTheDraftMovesWithTheCard) {
    platform.on("POST v1/chat/sessions", 200, session(2));
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("m1", "user", "Hello"), messageJSON("m2", "assistant", "Hi there")}, 3));
    EXPECT_TRUE(view->showsLanding());
    EXPECT_EQ(choices.calls.front(), "load");  // shown: the model was bound to the account
    QApplication::setActiveWindow(view.get());
    view->composerArea()->composer()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(view->composerArea()->composer(), "Hello");
    QTest::keyClick(view->composerArea()->composer(), Qt::Key_Return);
    EXPECT_FALSE(view->showsLanding());
    // The card moved from the landing to the thread with the focus in its message field: a follow-up is typed
    // there, not in whatever came next in the window.
    EXPECT_TRUE(view->composerArea()->composer()->hasFocus());
    EXPECT_NE(view->threadView()->row("pending"), nullptr);
    EXPECT_EQ(view->composerArea()->composer()->isReadOnly(), true);
    const auto scrolls = view->scrolledToEnd();
    pump();
    ASSERT_FALSE(stream->connections.empty());
    stream->last().send(delta(1, "Hi there"));
    pump();
    EXPECT_GT(view->scrolledToEnd(), scrolls);
    stream->last().send(kDone);
    pump();
    EXPECT_FALSE(view->showsLanding());
    EXPECT_FALSE(view->composerArea()->composer()->isReadOnly());
    EXPECT_TRUE(view->composerArea()->composer()->hasFocus());

    // A new chat (Ctrl+N) puts the focus in its message field.
    QApplication::setActiveWindow(view.get());
    view->composerArea()->composer()->clearFocus();
    chat->newChat();
    EXPECT_TRUE(view->showsLanding());
    EXPECT_TRUE(view->composerArea()->composer()->hasFocus());
}

TEST_F(ChatViewTest, OpeningAnEarlierChatKeepsTheFocusWhereItWas) {
    platform.always("GET v1/chat/sessions/s1/messages", 200, messagesPage({messageJSON("m1", "user", "Hello")}, 2));
    platform.always("GET v1/chat/sessions/s2/messages", 200, messagesPage({messageJSON("m2", "user", "Hi")}, 2));
    // Beside the view, a field standing for the next control of the window's chain (the sidebar's search field).
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    view->setParent(&window);
    layout->addWidget(view.get());
    window.resize(900, 760);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ChatComposer* field = view->composerArea()->composer();

    // Written in: the field keeps the focus while the chat loads in place of the landing, then of another chat.
    field->setFocus(Qt::OtherFocusReason);
    for (const char* session : {"s1", "s2"}) {
        SCOPED_TRACE(session);
        chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON(session, 2)));
        pump();
        EXPECT_FALSE(view->showsLanding());
        EXPECT_TRUE(field->hasFocus());
    }

    // Focus elsewhere (the row the chat was opened from): it stays there.
    other->setFocus(Qt::OtherFocusReason);
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 2)));
    pump();
    EXPECT_TRUE(other->hasFocus());
    view->setParent(nullptr);
}

TEST_F(ChatViewTest, TheProblemBannerShowsTheErrorUntilDismissed) {
    auto* problem = view->findChild<QWidget*>("problem");
    EXPECT_FALSE(problem->isVisibleTo(view.get()));
    launcher.library.clear();
    chat->setDraft("x");
    chat->send();
    EXPECT_TRUE(problem->isVisibleTo(view.get()));
    EXPECT_EQ(view->findChild<QLabel*>("problemText")->text().toStdString(), ChatModel::noModelText);
    view->findChild<QPushButton*>("dismissProblem")->click();
    EXPECT_FALSE(problem->isVisibleTo(view.get()));
}

// A chat in Recently deleted shows the strip over its thread and no composer card; once restored, or when another
// chat opens, the strip goes; deleting again brings a new one.
TEST_F(ChatViewTest, ADeletedChatShowsItsStripInPlaceOfTheComposer) {
    std::set<std::string> deleted{"s1"};
    Observable deletedChanges;
    int made = 0;
    ChatView::Parts parts;
    parts.thread.markdown.loop = &loop;
    parts.thread.markdown.parser = &loop;
    parts.thread.copy = &*copy;
    parts.composer.copy = &*copy;
    parts.thread.deleted = [&] { return chat->thread().sessionID && deleted.contains(*chat->thread().sessionID); };
    parts.deletedBanner = [&](QWidget* parent) {
        ++made;
        return new QLabel(QString::fromStdString(chat->thread().sessionID.value_or("")), parent);
    };
    parts.deletedChanges = &deletedChanges;
    view = std::make_unique<ChatView>(*chat, *defaults, parts);
    view->resize(900, 700);
    view->show();
    EXPECT_EQ(view->deletedBanner(), nullptr);  // a new chat has no session: never read only

    platform.always("GET v1/chat/sessions/s1/messages", 200, messagesPage({messageJSON("m1", "user", "Hello")}, 2));
    platform.always("GET v1/chat/sessions/s2/messages", 200, messagesPage({messageJSON("m2", "user", "Hi")}, 2));
    chat->show("s1");
    pump();
    ASSERT_NE(view->deletedBanner(), nullptr);
    EXPECT_TRUE(view->deletedBanner()->isVisibleTo(view.get()));
    EXPECT_EQ(static_cast<QLabel*>(view->deletedBanner())->text(), "s1");
    EXPECT_FALSE(view->findChild<QWidget*>("composerCard")->isVisibleTo(view.get()));
    const QWidget* scroll = view->findChild<QWidget*>("threadScroll");
    EXPECT_LT(view->deletedBanner()->mapTo(view.get(), QPoint()).y(), scroll->mapTo(view.get(), QPoint()).y());
    chat->setDraft("x");  // another change of the chat keeps the one strip
    EXPECT_EQ(made, 1);

    deleted.clear();  // restored
    deletedChanges.notify();
    pump();
    EXPECT_EQ(view->deletedBanner(), nullptr);
    EXPECT_TRUE(view->findChild<QWidget*>("composerCard")->isVisibleTo(view.get()));
    deleted = {"s1", "s2"};
    deletedChanges.notify();
    ASSERT_NE(view->deletedBanner(), nullptr);
    chat->show("s2");
    pump();
    ASSERT_NE(view->deletedBanner(), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(view->deletedBanner())->text(), "s2");
    EXPECT_EQ(made, 3);
}

// A long chat opens at its end although its answers are built and laid out after the rows come; the end stays
// in view as the thread grows only while the person stays there.
TEST_F(ChatViewTest, ALongChatBuildsItsAnswersNearTheViewAndKeepsItsEndWhileThePersonStaysThere) {
    std::string answer;
    for (int i = 0; i < 30; ++i) answer += "A sentence of the answer that wraps across the column. ";
    std::vector<json> messages;
    for (int i = 0; i < 8; ++i) {
        messages.push_back(messageJSON("u" + std::to_string(i), "user", "Question " + std::to_string(i)));
        messages.push_back(messageJSON("a" + std::to_string(i), "assistant", answer));
    }
    platform.always("GET v1/chat/sessions/s1/messages", 200, messagesPage(messages, 16));
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 16)));
    view->resize(700, 320);
    auto settle = [this] {
        for (int i = 0; i < 5; ++i) {
            pump();
            QApplication::processEvents();
            advance(0.2);
        }
    };
    settle();
    ASSERT_FALSE(view->showsLanding());
    QScrollBar* bar = view->findChild<QScrollArea*>("threadScroll")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Only the answers near the viewport are built; the first one is built when scrolled to.
    auto builtBody = [this](const std::string& key) {
        QWidget* row = view->threadView()->row(key);
        return row != nullptr &&
               dynamic_cast<MarkdownResultView*>(row->findChild<QWidget*>("markdownResult")) != nullptr;
    };
    EXPECT_TRUE(builtBody("a7"));
    EXPECT_FALSE(builtBody("a0"));
    EXPECT_EQ(view->threadView()->row("a0"), nullptr);  // it stands as room of its estimated height

    // Scrolled up, a narrower window makes the thread taller without moving it.
    bar->setValue(0);
    settle();
    EXPECT_TRUE(builtBody("a0"));
    view->resize(560, 320);
    settle();
    EXPECT_EQ(bar->value(), 0);

    // Back at the end, growth keeps the end in view.
    bar->setValue(bar->maximum());
    const int before = bar->maximum();
    view->resize(480, 320);
    settle();
    EXPECT_GT(bar->maximum(), before);
    EXPECT_EQ(bar->value(), bar->maximum());

    // In a wide window the thread stands centred at its full width.
    view->resize(1100, 320);
    settle();
    QWidget* thread = view->threadView();
    QWidget* viewport = view->findChild<QScrollArea*>("threadScroll")->viewport();
    const int left = thread->mapTo(viewport, QPoint(0, 0)).x();
    EXPECT_EQ(thread->width(), 720);
    EXPECT_NEAR(left, viewport->width() - left - thread->width(), 1);

    // Scrolled up, a question sent brings its turn into view.
    bar->setValue(0);
    settle();
    chat->setDraft("Another question");
    chat->send();
    settle();
    ASSERT_TRUE(chat->isRunning());
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

using testing::PaintLog;

// A streamed delta repaints the paragraph it grew: the rows above and the answer's other blocks are painted again
// only when the thread moves under them (it follows its end as the answer gets a line longer), once for each move.
TEST_F(ChatViewTest, AStreamedDeltaRepaintsOnlyTheGrowingParagraphAndTheMovedThreadOnce) {
    platform.always(
        "GET v1/chat/sessions/s1/messages", 200,
        messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "Earlier")}, 2));
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 2)));
    QScrollBar* bar = view->findChild<QScrollArea*>("threadScroll")->verticalScrollBar();
    // A frame as the app's loop runs one: the turn's work, then one pass of Qt's events with the window's paint.
    auto frame = [this] {
        clock.advance(std::chrono::milliseconds(33));
        pump();
        QApplication::processEvents();
    };
    auto settle = [&] {
        for (int i = 0; i < 10; ++i) frame();
    };
    for (const int height : {900, 360}) {
        SCOPED_TRACE(height);
        view->resize(700, height);
        settle();
        chat->setDraft("Another question");
        chat->send();
        settle();
        ASSERT_FALSE(stream->connections.empty());
        std::int64_t id = 0;
        stream->last().send(delta(++id, "The first paragraph of the answer.\n\n```python\nprint(1)\n```\n\nThe last"));
        settle();
        auto* body = view->threadView()->row("running")->findChild<MarkdownResultView*>("markdownResult");
        const std::vector<QWidget*> blocks = body->builtWidgets();
        ASSERT_EQ(blocks.size(), 3u);
        const bool follows = height == 360;
        ASSERT_EQ(bar->maximum() > 0, follows);
        int moves = 0;
        int repaints = 0;
        for (int n = 0; n < 40; ++n) {
            PaintLog log;
            const int at = bar->value();
            stream->last().send(delta(++id, " words"));
            frame();
            const int after = bar->value();
            frame();  // what the delta left for the loop's next pass
            if (bar->value() != at) ++moves;
            if (after != bar->value()) ADD_FAILURE() << "the thread moved a frame after its delta " << n;
            if (log.painted(view->threadView()->row("u1")) || log.painted(blocks[0]) || log.painted(blocks[1]))
                ++repaints;
            EXPECT_TRUE(log.painted(blocks[2])) << n;
        }
        EXPECT_EQ(moves > 0, follows);
        EXPECT_EQ(repaints, moves);
        stream->last().send(kDone);
        settle();
    }
}

}  // namespace
}  // namespace orvan
