/*
 * Runs the parts inside a shown ChatView over a prepared chat world and checks both directions:
 * clicks and keys reach the model, and the model's changes reach the header, bar and pill. The
 * fixture makes the model and the key map first and then the view through build, which a test can
 * call again with an environment of its own. Widgets are looked up by object name at each use,
 * because the header is replaced when its content changes.
 */
#include "chat/window/ChatWindowParts.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "chat/answers/ModelPickerLayout.h"
#include "chat/answers/ModelPickerPill.h"
#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadComposerBar.h"
#include "chat/answers/ThreadHeader.h"
#include "chat/window/ChatComposer.h"
#include "chat/window/testdata/ChatWorld.h"
#include "ui/design/TextView.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

struct ChatWindowPartsTest : ChatWorld {
    ChatModel* chat = nullptr;
    std::unique_ptr<OrvanKeyMap> keys;
    std::unique_ptr<ChatView> view;
    // Read through a lambda at the time of use, so a test can change or clear it after the parts
    // are made.
    std::optional<ChatTargetApp> lastApp = ChatTargetApp{"w1", "Editor", false};

    void SetUp() override {
        ChatWorld::SetUp();
        chat = &makeModel();
        keys = std::make_unique<OrvanKeyMap>(*defaults);
        build({.keys = *keys, .lastApp = [this] { return lastApp; }});
    }
    void build(ChatWindowEnvironment environment) {
        // The old view goes before its successor is made, so that two views never follow the same
        // model at once.
        view.reset();
        environment.copy = &*copy;
        ChatView::Parts parts = chatWindowParts(*chat, std::move(environment));
        // Loop and parser are both the fixture's own loop, so the answers' markdown work runs
        // where the test drives it.
        parts.thread.markdown.loop = &loop;
        parts.thread.markdown.parser = &loop;
        view = std::make_unique<ChatView>(*chat, *defaults, parts);
        view->resize(900, 700);
        view->show();
        pump();
    }
    void TearDown() override {
        // The widgets refer to the model and must be gone before the world that made it is torn
        // down.
        view.reset();
        ChatWorld::TearDown();
    }

    // The answers' views have no meta-object of their own: found by name, cast by type.
    template <class T>
    T* named(const char* name) const {
        // Gives null both for a missing name and for a widget of another type.
        return dynamic_cast<T*>(view->findChild<QWidget*>(QString::fromLatin1(name)));
    }
    ThreadHeader* header() const { return named<ThreadHeader>("threadHeader"); }
    ThreadComposerBar* bar() const { return named<ThreadComposerBar>("composerBar"); }
    ModelPickerPill* pill() const { return named<ModelPickerPill>("modelPicker"); }
};

TEST_F(ChatWindowPartsTest, TheBarSendsAndStopsThroughTheChatAndTheHeaderFollowsTheThread) {
    platform.on("POST v1/chat/sessions", 200, session(2));
    ASSERT_NE(bar(), nullptr);
    // The draft is still empty, so there is nothing to send.
    EXPECT_FALSE(bar()->state().canSend);
    QTest::keyClicks(view->composerArea()->composer(), "Hello");
    pump();
    EXPECT_TRUE(bar()->state().canSend);
    bar()->sendButton()->click();
    pump();
    // An open connection on the stream shows that the click started a turn.
    ASSERT_FALSE(stream->connections.empty());
    EXPECT_TRUE(bar()->state().running);
    EXPECT_EQ(header()->titleView()->text().toStdString(), chat->thread().title);

    bar()->sendButton()->click();  // the running turn's button stops it
    pump();
    EXPECT_FALSE(chat->isRunning());
    EXPECT_FALSE(bar()->state().running);
}

TEST_F(ChatWindowPartsTest, ThePillShowsTheChatsChoiceAndAPickReachesTheChat) {
    ASSERT_NE(pill(), nullptr);
    EXPECT_EQ(pill()->labelText().toStdString(), ModelPickerLayout::pillLabel(chat->pickerChoice()));
    // The pill reports that it opened, and the bar passes this on to setPickerOpen.
    pill()->click();
    EXPECT_TRUE(chat->pickerOpen());
    // Goes the other way: the model changes first, and the bar's update hands the new choice to
    // the pill.
    chat->setModelID("m2");
    pump();
    EXPECT_EQ(pill()->choice().selected, std::optional<std::string>("m2"));
    EXPECT_EQ(pill()->labelText().toStdString(), ModelPickerLayout::pillLabel(chat->pickerChoice()));
}

TEST_F(ChatWindowPartsTest, AnInsertGoesToTheLastOtherAppOrSaysItIsGone) {
    lastApp.reset();
    // Provokes a failure first, so that the later insert has something to clear.
    chat->insert("x", lastApp);
    ASSERT_TRUE(chat->insertFailure().has_value());
    // Copied now, because the successful insert below empties insertFailure.
    const std::string gone = *chat->insertFailure();
    lastApp = ChatTargetApp{"w1", "Editor", false};
    ChatView::Parts parts =
        chatWindowParts(*chat, ChatWindowEnvironment{.keys = *keys, .lastApp = [this] { return lastApp; }});
    EXPECT_EQ(parts.thread.frontApp(), std::optional<std::string>("Editor"));
    parts.thread.insert("Answer");
    EXPECT_FALSE(chat->insertFailure().has_value());
    EXPECT_NE(gone, "");
}

// The window's chat commands answer their keys while the focus is in the message field.
TEST_F(ChatWindowPartsTest, TheChatCommandsAnswerTheirKeysFromTheMessageField) {
    platform.on("POST v1/chat/sessions", 200, session(2));
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("m1", "user", "Hello"), messageJSON("m2", "assistant", "Hi")}, 3));
    // Shortcuts with a window context fire only in the active window.
    QApplication::setActiveWindow(view.get());
    QWidget* field = view->composerArea()->composer();
    field->setFocus();
    // Reads the keys from portable text and sends just the first combination to the widget that
    // has the focus, so a focus must be set beforehand.
    auto press = [&](const char* keys) {
        const QKeySequence sequence(QString::fromLatin1(keys));
        QTest::keyClick(QApplication::focusWidget(), sequence[0].key(), sequence[0].keyboardModifiers());
        pump();
    };

    press("Ctrl+/");
    EXPECT_TRUE(chat->pickerOpen());
    // Closes the picker and gives the focus back to the field, so the next keys are typed there
    // again.
    chat->setPickerOpen(false);
    pump();
    field->setFocus();

    QTest::keyClicks(field, "Hello");
    bar()->sendButton()->click();
    pump();
    ASSERT_TRUE(chat->isRunning());
    field->setFocus();
    press("Ctrl+.");
    EXPECT_FALSE(chat->isRunning());
    // Sharing needs at least one message; with an empty thread the key below would do nothing.
    ASSERT_FALSE(chat->thread().messages.empty());

    EXPECT_FALSE(header()->sharing());
    field->setFocus();
    press("Ctrl+Shift+S");
    EXPECT_TRUE(header()->sharing());
}

// Offers nothing and counts the refreshes, which is how the test sees that "Context" looked again.
struct CountingOffers : ChatContextOffers {
    int refreshes = 0;
    Observable changes;
    std::vector<ContextOffer> nonClipboardOffers() const override { return {}; }
    void refresh() override { ++refreshes; }
    void attach(const ContextOffer&, ChatModel&) override {}
    const Observable& changed() const override { return changes; }
};

TEST_F(ChatWindowPartsTest, ContextLooksAgainAndOpensThePopoverWhichClosesItself) {
    CountingOffers offers;
    // Keeps the closer that the popover factory receives, so the test can close the popover from
    // inside as its content would.
    std::function<void()> close;
    ChatModel* shownFor = nullptr;
    ChatWindowEnvironment environment{.keys = *keys, .lastApp = [this] { return lastApp; }};
    environment.offers = &offers;
    environment.contextPopover = [&](ChatModel& model, std::function<void()> closer) -> QWidget* {
        shownFor = &model;
        close = std::move(closer);
        return new QWidget;
    };
    build(std::move(environment));
    ASSERT_NE(bar(), nullptr);
    const int shown = offers.refreshes;  // the view looks at the offers when it appears

    bar()->contextButton()->click();
    EXPECT_EQ(offers.refreshes, shown + 1);
    EXPECT_EQ(shownFor, chat);
    EXPECT_TRUE(bar()->state().contextShown);
    EXPECT_NE(bar()->contextPopover(), nullptr);

    // A change of the chat re-renders the bar and keeps the popover open.
    QTest::keyClicks(view->composerArea()->composer(), "Hi");
    pump();
    // Holds because update copies contextShown from the bar's former state.
    EXPECT_TRUE(bar()->state().contextShown);

    ASSERT_TRUE(close);
    close();  // e.g. "Choose files…" in the popover
    EXPECT_FALSE(bar()->state().contextShown);
    EXPECT_EQ(bar()->contextPopover(), nullptr);

    bar()->contextButton()->click();
    bar()->contextButton()->click();  // the second press closes it
    // One refresh from the first press and two from this pair: the closing press looks again too.
    EXPECT_EQ(offers.refreshes, shown + 3);
    EXPECT_FALSE(bar()->state().contextShown);
}

}  // namespace
}  // namespace orvan
