#include "chat/window/ChatView.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "chat/window/ChatComposer.h"
#include "chat/window/testdata/ChatWorld.h"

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
    QTest::keyClicks(view->composerArea()->composer(), "Hello");
    QTest::keyClick(view->composerArea()->composer(), Qt::Key_Return);
    EXPECT_FALSE(view->showsLanding());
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

}  // namespace
}  // namespace orvan
