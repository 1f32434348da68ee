/*
 * Drives the launcher's chat view through the models it watches and checks the resulting widgets
 * by object name. The usual path is to script the platform's replies, show the view, send a
 * question, push frames into the open stream, settle and then look at the widget tree. A reply has
 * to be scripted before the step that asks for it, be that the send or the frame that ends a turn.
 * Delayed work, such as the preview after a rest and the paced answer text, needs the clock moved
 * with advance as well as a settle. The second fixture reuses the first one's helpers with a view
 * that can also offer a sign-in prompt.
 */
#include "launcher/chat/LauncherChatView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>

#include "launcher/chat/LauncherChatParts.h"
#include "launcher/chat/LauncherThreadView.h"
#include "launcher/chat/testdata/LauncherChatWorld.h"
#include "markdown/views/MarkdownResultView.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using namespace testing::launcherchat;

// Holds the view under test on top of the world's models. The lookup helpers read through the view
// pointer at call time, so a test may replace the view and go on using them.
struct LauncherChatViewTest : LauncherChatWorld {
    std::unique_ptr<LauncherChatView> view;

    void SetUp() override {
        LauncherChatWorld::SetUp();
        LauncherChatView::Parts parts;
        // The same test loop serves as both loop and parser, so Markdown work is queued where the
        // test runs it rather than on a thread of its own.
        parts.markdown.loop = &loop;
        parts.markdown.parser = &loop;
        view = std::make_unique<LauncherChatView>(*tab, parts);
        view->resize(640, 460);
    }
    void TearDown() override {
        // The view keeps a reference to the tab model, so it has to go before the world takes its
        // models down.
        view.reset();
        LauncherChatWorld::TearDown();
    }
    void show() {
        view->show();
        settle();
    }
    // Work on the test loop can post Qt events, and those can queue more loop work, so the two are
    // run in turn. Four rounds is a fixed bound: a longer chain of hand-offs would still be
    // unfinished on return. The clock isn't advanced here.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            pump();
            QCoreApplication::processEvents();
        }
    }
    template <class T = QWidget>
    T* find(const QString& name) const {
        return view->findChild<T*>(name);
    }
    QString text(const QString& name) const {
        auto* label = find<ui::TextView>(name);
        // A missing label yields a marker text, so a comparison fails with a readable message
        // instead of dereferencing null.
        return label ? label->text() : QStringLiteral("<missing>");
    }
    // Streams the beginning of an answer to a first question.
    void startAnswer(const std::string& text) {
        // The reply for the new session is scripted first because the send asks for it. The stream
        // is left open after delta 1, so the turn is still running on return and a caller
        // continues with delta 2.
        platform.on("POST v1/chat/sessions", 200, session(2));
        chat->setDraft("What is this?");
        tab->send();
        settle();
        stream->last().send(delta(1, text));
        settle();
    }
};

TEST_F(LauncherChatViewTest, TheNewChatScreenShowsTheChipRecentChatsAndThePreviewAfterARest) {
    recentChats();
    host.captured = selection("the selected words");
    show();
    EXPECT_FALSE(view->showsConversation());
    ASSERT_TRUE(find(QStringLiteral("contextChip")));
    EXPECT_FALSE(find(QStringLiteral("contextOffer")));
    ASSERT_TRUE(find(QStringLiteral("recent:c0")));
    ASSERT_TRUE(find(QStringLiteral("recent:c2")));
    // The field has the focus once the tab shows in chat mode.
    EXPECT_EQ(QApplication::focusWidget(), view->composer());

    // Highlighting another chat updates the rows in place and loads its preview after 0.15 s.
    QWidget* row = find(QStringLiteral("recent:c1"));
    // Counted before the highlight moves. Together with the pointer kept in row, this tells an
    // update in place from a rebuild that ends with equal names.
    const auto rows = view->findChildren<LauncherChatRow*>().size();
    tab->highlight("c1");
    settle();
    EXPECT_EQ(find(QStringLiteral("recent:c1")), row);
    // The rest hasn't passed yet, so the details still show the dash placeholder; settling alone
    // must not load the preview.
    EXPECT_EQ(text(QStringLiteral("context")), QStringLiteral("\u2014"));
    // 0.2 s is past the 0.15 s rest, so the preview's load is due now.
    advance(0.2);
    QCoreApplication::processEvents();
    EXPECT_EQ(text(QStringLiteral("previewTitle")), QStringLiteral("Chat 1"));
    EXPECT_EQ(text(QStringLiteral("context")), QStringLiteral("Nothing attached"));
    EXPECT_EQ(text(QStringLiteral("model")), QStringLiteral("Automatic"));
    EXPECT_TRUE(find(QStringLiteral("previewExcerpt"))->isVisibleTo(view.get()));
    EXPECT_FALSE(find(QStringLiteral("recentHint"))->isVisibleTo(view.get()));
    // The loaded preview also reaches the row itself: its subtitle now carries the chat's answer.
    EXPECT_EQ(static_cast<LauncherChatRow*>(row)->content().subtitle, "Answer 1");
    // The rows were updated, none made anew.
    EXPECT_EQ(view->findChildren<LauncherChatRow*>().size(), rows);
}

// A copy attached from the Clipboard tab ("chat about it") shows on the new-chat screen as a chip that takes
// itself off.
TEST_F(LauncherChatViewTest, AnAttachedCopyShowsOnTheNewChatScreenAndCanBeTakenOff) {
    show();
    chat->attachSelection("a paragraph to ask about", "Clipboard.txt");
    settle();
    ASSERT_EQ(chat->files().size(), 1u);
    const QString name = QString::fromStdString("chip:" + chat->files()[0].id.lowercase());
    // The search starts at the new-chat screen, so a chip of the same name on the conversation
    // page could not satisfy it.
    auto* chip = find(QStringLiteral("newChatScreen"))->findChild<QWidget*>(name);
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isVisibleTo(view.get()));
    EXPECT_EQ(chip->findChild<ui::TextView*>(QStringLiteral("chipTitle"))->text(), QStringLiteral("Clipboard.txt"));
    auto* remove = chip->findChild<QWidget*>(QStringLiteral("remove"));
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    EXPECT_TRUE(chat->files().empty());
    // The chip must be gone from the widget tree, not merely hidden.
    EXPECT_FALSE(find(QStringLiteral("newChatScreen"))->findChild<QWidget*>(name));
}

TEST_F(LauncherChatViewTest, WithoutRecentChatsThePaneShowsItsHint) {
    // Both the selected text and the target application are set before the view shows; no chip is
    // captured, unlike in the first test.
    sources.selected = "some selected text";
    host.target = RunningApplication{42, "gedit", 7};
    show();
    EXPECT_TRUE(find(QStringLiteral("recentHint"))->isVisibleTo(view.get()));
    // The title label exists even without a preview and is only hidden, which is why the lookup is
    // dereferenced directly.
    EXPECT_FALSE(find(QStringLiteral("previewPane"))
                     ->findChild<QWidget*>(QStringLiteral("previewTitle"))
                     ->isVisibleTo(view.get()));
    // No chip was picked up: the selection offer shows as a button.
    ASSERT_TRUE(find(QStringLiteral("contextOffer")));
    auto* start = static_cast<LauncherChatRow*>(find(QStringLiteral("start:0")));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->content().title, "New chat with the selection");
    EXPECT_EQ(start->content().height, 48);
}

TEST_F(LauncherChatViewTest, AStreamingAnswerGrowsInItsOwnRowAndKeepsTheEndInView) {
    show();
    startAnswer("First words");
    ASSERT_TRUE(view->showsConversation());
    EXPECT_EQ(text(QStringLiteral("savedLine")), QStringLiteral("0 messages \u00b7 saved to your account"));
    // While a turn runs, its question and its answer sit in rows under the fixed keys "pending"
    // and "running". The pointers are kept to check below that later deltas reuse the same
    // widgets.
    QWidget* running = view->thread()->row("running");
    ASSERT_TRUE(running);
    QWidget* pending = view->thread()->row("pending");
    ASSERT_TRUE(pending);
    auto* status = running->findChild<QWidget*>(QStringLiteral("statusLine"));
    ASSERT_TRUE(status);
    EXPECT_EQ(static_cast<ui::TextView*>(status)->text(), QStringLiteral("Writing \u00b7 Automatic"));
    // The composer cannot be edited while the turn runs; Stop is offered.
    EXPECT_FALSE(view->composer()->isEnabled());
    const std::size_t scrolls = view->scrolledToEnd();

    // Text alone is reported at a bounded rate: the next delta after the pause carries both.
    stream->last().send(delta(2, " and"));
    advance(0.1);
    stream->last().send(delta(3, " more"));
    settle();
    ASSERT_TRUE(chat->turn());
    EXPECT_EQ(chat->turn()->text, "First words and more");
    EXPECT_EQ(view->thread()->row("running"), running);
    EXPECT_EQ(view->thread()->row("pending"), pending);
    // Only growth is checked, not an exact count, since the number of scrolls depends on how the
    // deltas are grouped into reports.
    EXPECT_GT(view->scrolledToEnd(), scrolls);
}

// A growing answer and the scroll that keeps its end in view are drawn together: one paint a step, at the end.
TEST_F(LauncherChatViewTest, AnAnswersNewLinesAndTheScrollToThemAreDrawnInOnePaint) {
    show();
    std::string words;
    for (int i = 0; i < 400; ++i) words += "word ";
    startAnswer(words);
    auto* area = find<QScrollArea>(QStringLiteral("threadScroll"));
    ASSERT_TRUE(area);
    QScrollBar* bar = area->verticalScrollBar();
    // Without this the next check would prove nothing: an answer that fits has a range of 0, and 0
    // equals 0 wherever the view stands.
    ASSERT_GT(bar->maximum(), 0) << "the answer is taller than its view";
    EXPECT_EQ(bar->value(), bar->maximum());

    // Counts the paint events of the object it is installed on. Returning false lets each event go
    // on to its receiver, so watching doesn't change the drawing.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } count;
    area->viewport()->installEventFilter(&count);
    const int first = bar->maximum();
    // Numbering goes on from startAnswer's delta 1, so the four steps send deltas 2 to 5.
    for (int step = 2; step < 6; ++step) {
        count.paints = 0;
        // The blank line begins a new paragraph, so each step makes the answer taller and moves
        // the end the view has to follow.
        stream->last().send(delta(step, "\n\n" + words));
        // Lets the pause between text reports pass, so this step's text is shown in this step and
        // not held over to the next.
        advance(0.1);
        settle();
        EXPECT_EQ(bar->value(), bar->maximum()) << step;
        // Drawing the new text first and the scroll after it would count 2.
        EXPECT_LE(count.paints, 1) << step;
    }
    // Confirms that the answer really grew, so the end checked in each step was a moving one.
    EXPECT_GT(bar->maximum(), first);
    area->viewport()->removeEventFilter(&count);
}

// The launcher's thread shows the same cards as a window's: steps while the answer searches, sources under it.
TEST_F(LauncherChatViewTest, TheThreadShowsTheStepsAndTheSourcesOfAnAnswer) {
    show();
    platform.on("POST v1/chat/sessions", 200, session(2));
    chat->setDraft("Rain?");
    tab->send();
    settle();
    // Whether the thread's row `key` shows its child `card`.
    auto shows = [this](const std::string& key, const char* card) {
        QWidget* row = view->thread()->row(key);
        QWidget* found = row != nullptr ? row->findChild<QWidget*>(QString::fromLatin1(card)) : nullptr;
        return found != nullptr && found->isVisibleTo(view.get());
    };
    stream->last().send(frame(1, "tool_call", {{"name", "web_search"}, {"summary", "rain"}}));
    settle();
    EXPECT_TRUE(shows("running", "stepsCard"));

    json answer = messageJSON("a1", "assistant", "Rain [1]");
    answer["sources"] = json::array({json{{"number", 1}, {"url", "https://rain.example/"}, {"title", "Rain"}}});
    // The finished answer's row is keyed by the message id "a1", which comes from this page, so
    // the page must be ready before the closing frame is sent. Its source number 1 matches the [1]
    // in the text.
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Rain?"), answer}, 3));
    stream->last().send(delta(2, "Rain [1]") + kDone);
    settle();
    EXPECT_TRUE(shows("a1", "sourcesCard"));
}

// The reading text size sets every answer of the thread at once when it changes, the newest (the last answer
// row) as much as the earlier ones.
TEST_F(LauncherChatViewTest, ATextSizeChangeReachesEveryAnswerTheNewestToo) {
    // Local to the test body, so it is destroyed before TearDown runs. The view holds a pointer to
    // it, which is why this test drops the view itself at the end.
    AppearanceSettings appearance{*defaults};
    LauncherChatView::Parts parts;
    parts.markdown.loop = &loop;
    parts.markdown.parser = &loop;
    parts.appearance = &appearance;
    view = std::make_unique<LauncherChatView>(*tab, parts);
    view->resize(640, 460);
    show();
    platform.on("POST v1/chat/sessions", 200, session(2));
    chat->setDraft("And then?");
    tab->send();
    settle();
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Rain?"), messageJSON("a1", "assistant", "Rain."),
                                  messageJSON("u2", "user", "And then?"), messageJSON("a2", "assistant", "Sun.")},
                                 5));
    stream->last().send(delta(1, "Sun.") + kDone);
    settle();
    // Gives 0 when the row or its Markdown body is missing, which matches none of the expected
    // sizes, so an absent answer fails the check.
    const auto points = [this](const std::string& key) -> double {
        QWidget* row = view->thread()->row(key);
        auto* body =
            row != nullptr ? dynamic_cast<MarkdownResultView*>(row->findChild<QWidget*>("markdownResult")) : nullptr;
        return body != nullptr ? body->bodySize() : 0;
    };
    ASSERT_EQ(points("a1"), 15);
    ASSERT_EQ(points("a2"), 15);
    // Starting from 15, the sizes go to 17 and then 13, so each round is a real change. Nothing is
    // settled in between: both answers must have the new size by the time setTextSize returns.
    for (const auto& [size, expected] : {std::pair{"large", 17.0}, std::pair{"small", 13.0}}) {
        appearance.setTextSize(size);
        EXPECT_EQ(points("a1"), expected) << size;
        EXPECT_EQ(points("a2"), expected) << size;
    }
    view.reset();  // before the settings it follows
}

TEST_F(LauncherChatViewTest, TheComposerTakesTheFocusBackWhenTheAnswerEnds) {
    platform.always(
        "GET v1/chat/sessions/s1/messages", 200,
        messagesPage({messageJSON("u1", "user", "What is this?"), messageJSON("a1", "assistant", "It is.")}, 3));
    show();
    ASSERT_TRUE(view->composer()->hasFocus());
    startAnswer("First words");
    // Its field is off while the turn runs; the focus waits on the view, where a space presses nothing.
    EXPECT_FALSE(view->composer()->hasFocus());
    // Qt on its own hands the focus of a disabled widget to the next one in the tab order, which
    // could be a button that a space would press.
    EXPECT_EQ(QApplication::focusWidget(), view.get());
    stream->last().send(delta(2, " and the end.") + kDone);
    settle();
    ASSERT_FALSE(chat->isRunning());
    ASSERT_TRUE(view->showsConversation());
    EXPECT_TRUE(view->composer()->isEnabled());
    EXPECT_TRUE(view->composer()->hasFocus());

    // Focus the person put elsewhere during the next turn stays there.
    platform.on("POST v1/chat/sessions/s1/turns", 200, answer());
    // The session exists by now, so this question goes to its turns address, scripted just above,
    // instead of creating another session.
    chat->setDraft("And then?");
    tab->send();
    settle();
    ASSERT_TRUE(chat->isRunning());
    auto* elsewhere = new QLineEdit(view.get());
    // A child added to a parent that is already showing stays hidden until shown, and a hidden
    // field would not get the focus.
    elsewhere->show();
    elsewhere->setFocus();
    // Delta numbers start at 1 again, as this is a new turn's stream.
    stream->last().send(delta(1, "Then") + kDone);
    settle();
    ASSERT_FALSE(chat->isRunning());
    ASSERT_TRUE(view->showsConversation());
    EXPECT_TRUE(elsewhere->hasFocus());
}

TEST_F(LauncherChatViewTest, TheErrorLineComesBeforeTheInsertBannerAndIsDismissed) {
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "Answer")}, 3));
    chat->connect();
    // Opening a stored session before the view shows makes the conversation its first screen,
    // without any turn having run.
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 3, "Title")));
    show();
    ASSERT_TRUE(view->showsConversation());
    EXPECT_EQ(text(QStringLiteral("chatTitle")), QStringLiteral("Title"));
    EXPECT_EQ(text(QStringLiteral("savedLine")), QStringLiteral("2 messages \u00b7 saved to your account"));
    ASSERT_TRUE(view->thread()->row("a1")->findChild<QWidget*>(QStringLiteral("copy")));

    // With trust withdrawn the insertion fails, which raises the banner that the chat's error must
    // later displace.
    desktop.trusted = false;
    tab->insertAnswer();
    settle();
    auto* conversation = find(QStringLiteral("conversationScreen"));
    EXPECT_TRUE(conversation->findChild<QWidget*>(QStringLiteral("insertFailed")));
    // A send refused for want of a model is the chat's error: it shows first.
    launcher.library.clear();
    chat->setDraft("Next");
    chat->send();
    settle();
    ASSERT_TRUE(chat->error());
    EXPECT_TRUE(conversation->findChild<QWidget*>(QStringLiteral("problemText")));
    EXPECT_FALSE(conversation->findChild<QWidget*>(QStringLiteral("insertFailed")));
    // Dismissing clears just the chat's error. The failed insertion was held back, not forgotten,
    // so its banner returns.
    tab->dismissError();
    settle();
    EXPECT_FALSE(conversation->findChild<QWidget*>(QStringLiteral("problemText")));
    EXPECT_TRUE(conversation->findChild<QWidget*>(QStringLiteral("insertFailed")));
}

TEST_F(LauncherChatViewTest, CommandKeysFollowTheKeyMapAndAreOffWhenTheyHaveNothingToDo) {
    show();
    // Collected once, before the key map changes. Finding the new keys in this same list later
    // shows that the view rekeys its existing shortcut objects; if it replaced them, these
    // pointers would dangle.
    auto shortcuts = view->findChildren<QShortcut*>();
    auto withKeys = [&](const QKeySequence& keys) -> QShortcut* {
        for (QShortcut* shortcut : shortcuts) {
            if (shortcut->key() == keys) return shortcut;
        }
        return nullptr;
    };
    QShortcut* open = withKeys(QKeySequence(QStringLiteral("Ctrl+Shift+Return")));
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isEnabled());
    // The key map's "cmd" comes out as Ctrl in the Qt sequence, so the lookup below asks for
    // Ctrl+Alt+X.
    keys->setShortcut("cmd+alt+x", OrvanKeyMap::Command::stop);
    QCoreApplication::processEvents();
    QShortcut* stop = withKeys(QKeySequence(QStringLiteral("Ctrl+Alt+X")));
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->isEnabled());
    // The answer is left open, so there is now a turn to stop and the shortcut must come on.
    startAnswer("Words");
    EXPECT_TRUE(stop->isEnabled());
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

struct LauncherChatSignInTest : LauncherChatViewTest {
    std::vector<std::string> prompted;
    void SetUp() override {
        // Calls the world's setup directly and skips the parent fixture's, which would build a
        // view without the prompt. The inherited TearDown still destroys the view, and with it the
        // callback that captures this fixture.
        LauncherChatWorld::SetUp();
        LauncherChatView::Parts parts;
        parts.markdown.loop = &loop;
        parts.markdown.parser = &loop;
        parts.signInAction = [this](const std::string& refusal, QWidget* parent) {
            // Records every refusal the view passes in. The view may ask again when it redraws, so
            // the test reads the last entry and doesn't count them.
            prompted.push_back(refusal);
            auto* prompt = new QWidget(parent);
            prompt->setObjectName(QStringLiteral("signInAgain"));
            return prompt;
        };
        view = std::make_unique<LauncherChatView>(*tab, parts);
        view->resize(640, 460);
    }
};

TEST_F(LauncherChatSignInTest, ARefusalThatSigningInCuresCarriesThePrompt) {
    show();
    platform.on("POST v1/chat/sessions", 403, refusal("organization_sso_required"));
    chat->setDraft("Question");
    tab->send();
    settle();
    ASSERT_TRUE(chat->error());
    ASSERT_TRUE(chat->problem());
    // Either screen is accepted after a refused first question; what matters is that the one on
    // show carries the prompt.
    auto* screen =
        view->showsConversation() ? find(QStringLiteral("conversationScreen")) : find(QStringLiteral("newChatScreen"));
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("signInAgain")));
    ASSERT_FALSE(prompted.empty());
    // Checks that the view passes on the refusal's code, one of those signing in cures, rather
    // than a message meant for reading.
    EXPECT_TRUE(PlatformError::teamSignInCodes().contains(prompted.back()));
}

}  // namespace
}  // namespace orvan
