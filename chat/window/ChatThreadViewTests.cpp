#include "chat/window/ChatThreadView.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

#include "chat/answers/MadeFiles.h"
#include "chat/window/testdata/ChatWorld.h"
#include "core/platform/ChatFileDownloader.h"
#include "markdown/views/MarkdownResultView.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

struct ThreadViewTest : ChatWorld {
    ChatModel* chat = nullptr;
    std::unique_ptr<ChatThreadView> view;
    std::vector<std::string> inserted;
    std::optional<std::string> frontApp = "Editor";
    std::vector<std::string> parsed;  // the answers' Markdown texts, as each parse reads them

    void SetUp() override {
        ChatWorld::SetUp();
        chat = &makeModel();
        platform.always("GET v1/chat/sessions/s1/messages", 200,
                        messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "One [1]"),
                                      messageJSON("u2", "user", "More"), messageJSON("a2", "assistant", "Two")},
                                     4));
        chat->connect();
        chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 4)));
        pump();
        ChatThreadView::Parts parts = threadParts();
        parts.markdown.parse = [this](const std::string& text, const MarkdownTree* previous) {
            parsed.push_back(text);
            return MarkdownParser::parse(text, previous);
        };
        view = std::make_unique<ChatThreadView>(*chat, parts);
        view->resize(700, 900);
        view->show();
        pump();
    }
    // The view's parts over the world's fakes.
    ChatThreadView::Parts threadParts() {
        ChatThreadView::Parts parts;
        parts.frontApp = [this] { return frontApp; };
        parts.insert = [this](std::string text) { inserted.push_back(std::move(text)); };
        parts.copy = &*copy;
        parts.markdown.loop = &loop;
        parts.markdown.parser = &loop;
        return parts;
    }
    void TearDown() override {
        view.reset();
        ChatWorld::TearDown();
    }
    template <class W = QWidget>
    W* in(const std::string& key, const QString& name) const {
        return view->row(key)->findChild<W*>(name);
    }
    // Whether the row shows a child of that name (a control not offered may not exist at all).
    bool shows(const std::string& key, const QString& name) const {
        QWidget* child = in(key, name);
        return child != nullptr && child->isVisibleTo(view.get());
    }
};

TEST_F(ThreadViewTest, RowsFollowTheConversationAndOnlyTheLastAnswerActs) {
    ASSERT_EQ(view->rows().size(), 5u);
    EXPECT_FALSE(shows("a1", "insert"));
    EXPECT_FALSE(shows("a1", "regenerate"));
    auto* insert = in<QPushButton>("a2", "insert");
    EXPECT_TRUE(insert->isVisibleTo(view.get()));
    EXPECT_EQ(insert->accessibleName(), "Insert into Editor");
    EXPECT_TRUE(shows("a2", "regenerate"));
    insert->click();
    EXPECT_EQ(inserted, std::vector<std::string>{"Two"});
    in<QPushButton>("a1", "copy")->click();
    EXPECT_EQ(desktop.copied, std::vector<std::string>{"One [1]"});
    EXPECT_EQ(account.saved.size(), 1u);

    // A turn starts: the rows already shown stay the same widgets; the pending prompt and the running turn join.
    QWidget* firstAnswer = view->row("a1");
    chat->setDraft("Third");
    chat->send();
    pump();
    EXPECT_EQ(view->row("a1"), firstAnswer);
    ASSERT_NE(view->row("running"), nullptr);
    ASSERT_NE(view->row("pending"), nullptr);
    EXPECT_FALSE(shows("a2", "insert"));
    EXPECT_FALSE(shows("a2", "regenerate"));
    EXPECT_FALSE(in<ui::TextView>("running", "state")->text().isEmpty());

    stream->last().send(delta(1, "Streaming") + kDone);
    pump();
    EXPECT_EQ(view->row("running"), nullptr);
    EXPECT_EQ(view->row("a1"), firstAnswer);
}

// A running answer shows its steps until its words come; an answer with sources shows their card.
TEST_F(ThreadViewTest, StepsShowWhileTheAnswerSearchesAndSourcesUnderAnAnswerThatHasThem) {
    EXPECT_EQ(in("a2", "sourcesCard"), nullptr);
    chat->setDraft("Third");
    chat->send();
    pump();
    stream->last().send(frame(1, "tool_call", {{"name", "web_search"}, {"summary", "rain"}}));
    pump();
    EXPECT_TRUE(shows("running", "stepsCard"));

    json answer = messageJSON("a3", "assistant", "Rain [1]");
    answer["sources"] = json::array({json{{"number", 1}, {"url", "https://rain.example/"}, {"title", "Rain"}}});
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "One [1]"),
                                  messageJSON("u2", "user", "More"), messageJSON("a2", "assistant", "Two"),
                                  messageJSON("u3", "user", "Third"), answer},
                                 6));
    stream->last().send(delta(2, "Rain [1]") + kDone);
    pump();
    ASSERT_NE(view->row("a3"), nullptr);
    EXPECT_TRUE(shows("a3", "sourcesCard"));
    EXPECT_NE(in("a3", "source:1"), nullptr);
    EXPECT_EQ(in("a2", "sourcesCard"), nullptr);
}

// A chat opened in a shown thread: every row stands in the conversation's order, in the focus order too, the end
// row kept, each answer built and read once (the last one's Markdown read ahead of its row).
TEST_F(ThreadViewTest, AChatOpenedInAShownThreadKeepsItsRowsInOrder) {
    chat->newChat();
    pump();
    parsed.clear();
    QWidget* bottom = view->row("bottom");
    ASSERT_NE(bottom, nullptr);
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 4)));
    pump();
    QCoreApplication::processEvents();
    const std::vector<std::string> order{"u1", "a1", "u2", "a2", "bottom"};
    ASSERT_EQ(view->rows().size(), order.size());
    EXPECT_EQ(view->row("bottom"), bottom);
    view->layout()->activate();
    int above = -1;
    for (const std::string& key : order) {
        SCOPED_TRACE(key);
        QWidget* row = view->row(key);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isVisibleTo(view.get()));
        EXPECT_GT(row->mapTo(view.get(), QPoint(0, 0)).y(), above);
        above = row->mapTo(view.get(), QPoint(0, 0)).y();
    }
    for (const char* answer : {"a1", "a2"}) {
        int bodies = 0;
        for (QObject* child : view->row(answer)->children())
            bodies += dynamic_cast<MarkdownResultView*>(child) != nullptr;
        EXPECT_EQ(bodies, 1) << answer;
    }
    EXPECT_TRUE(in<QPushButton>("a2", "insert")->isVisibleTo(view.get()));
    // The keyboard reaches the answers in the conversation's order.
    std::vector<QWidget*> copies;
    for (QWidget* at = view->nextInFocusChain(); at != view.get(); at = at->nextInFocusChain()) {
        if (at->objectName() == "copy") copies.push_back(at);
    }
    EXPECT_EQ(copies, (std::vector<QWidget*>{in("a1", "copy"), in("a2", "copy")}));
    std::sort(parsed.begin(), parsed.end());
    EXPECT_EQ(parsed, (std::vector<std::string>{"One [1]", "Two"}));
    auto* last = dynamic_cast<MarkdownResultView*>(in("a2", "markdownResult"));
    EXPECT_EQ(last->renderer().renderedSource(), "Two");
    EXPECT_EQ(last->source(), "Two");
}

// A prompt's words are drawn by the bubble until the person reaches for them: the selectable label (with its text
// document) is made when the pointer comes over them or presses them, or a screen reader runs, and words the body
// font does not cover get it at once. The bubble keeps its size.
TEST_F(ThreadViewTest, BubbleWordsBecomeASelectableLabelWhenReachedFor) {
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Question one\nand its second line"),
                                  messageJSON("a1", "assistant", "One"), messageJSON("u2", "user", "More"),
                                  messageJSON("a2", "assistant", "Two"), messageJSON("u3", "user", "你好"),
                                  messageJSON("a3", "assistant", "Three")},
                                 4));
    chat->newChat();
    pump();
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 4)));
    pump();
    view->layout()->activate();
    const auto words = [&](const std::string& key) { return in(key, "userWords"); };
    const auto label = [&](const std::string& key) { return words(key)->findChild<QLabel*>(); };
    EXPECT_EQ(label("u1"), nullptr);
    EXPECT_EQ(label("u2"), nullptr);
    ASSERT_NE(label("u3"), nullptr);
    EXPECT_EQ(label("u3")->accessibleName(), QString::fromUtf8("你好"));

    const auto bubbleHeight = [&] {
        QWidget* bubble = in("u1", "userBubble")->parentWidget();
        return bubble->heightForWidth(bubble->width());
    };
    const int before = bubbleHeight();
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(words("u1"), &enter);
    ASSERT_NE(label("u1"), nullptr);
    EXPECT_EQ(label("u1")->accessibleName(), "Question one\nand its second line");
    EXPECT_TRUE(label("u1")->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(label("u1")->isVisibleTo(view.get()));
    EXPECT_EQ(bubbleHeight(), before);

    QTest::mousePress(words("u2"), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_NE(label("u2"), nullptr);
    EXPECT_EQ(label("u2")->accessibleName(), "More");
    QTest::mouseRelease(label("u2"), Qt::LeftButton, {}, QPoint(3, 3));
}

// A screen reader that starts finds every prompt's words as a label.
TEST_F(ThreadViewTest, BubbleWordsBecomeLabelsWhenAScreenReaderStarts) {
    ASSERT_EQ(in("u1", "userBubble")->findChild<QLabel*>(), nullptr);
    QAccessible::setActive(true);
    QLabel* first = in("u1", "userBubble")->findChild<QLabel*>();
    QLabel* second = in("u2", "userBubble")->findChild<QLabel*>();
    QAccessible::setActive(false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->accessibleName(), "Question");
    EXPECT_EQ(second->accessibleName(), "More");
}

// In a scroll area the answers are built as they come near the viewport, the last one first: Tab and Backtab
// still go through the rows in the conversation's order, and through each answer from its text to its actions.
TEST_F(ThreadViewTest, TabGoesThroughTheRowsInOrderInAScrollArea) {
    view.reset();
    ChatThreadView::Parts parts = threadParts();
    // A window with a field before the thread and one after it.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* area = new QScrollArea(&window);
    auto* after = new QLineEdit(&window);
    column->addWidget(before);
    column->addWidget(area);
    column->addWidget(after);
    area->setWidgetResizable(true);
    window.resize(700, 460);
    auto* thread = new ChatThreadView(*chat, parts);
    area->setWidget(thread);
    window.show();
    QApplication::setActiveWindow(&window);
    chat->newChat();
    pump();
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 4)));
    for (int i = 0; i < 5; ++i) {
        pump();
        QCoreApplication::processEvents();
    }
    const auto placeOf = [&](QWidget* widget) {
        QWidget* row = widget;
        while (row != nullptr && !row->objectName().startsWith("row:")) row = row->parentWidget();
        return row == nullptr ? std::string("outside")
                              : row->objectName().mid(4).toStdString() + "/" + widget->objectName().toStdString();
    };
    const auto walk = [&](QWidget* start, Qt::Key key) {
        std::vector<std::string> seen;
        start->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 12 && QApplication::focusWidget() != nullptr; ++i) {
            const std::string place = placeOf(QApplication::focusWidget());
            seen.push_back(place);
            if (place == "outside") break;
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        return seen;
    };
    QWidget* firstText = thread->row("a1")->findChild<QWidget*>("block");
    ASSERT_NE(firstText, nullptr);
    const std::vector<std::string> forward = walk(firstText, Qt::Key_Tab);
    const std::vector<std::string> order{"a1/block", "a1/copy",  "a1/share",      "a2/block",
                                         "a2/copy",  "a2/share", "a2/regenerate", "a2/insert"};
    ASSERT_GE(forward.size(), order.size());
    EXPECT_EQ(std::vector<std::string>(forward.begin(), forward.begin() + 8), order);
    const std::vector<std::string> backward = walk(thread->row("a2")->findChild<QWidget*>("insert"), Qt::Key_Backtab);
    ASSERT_GE(backward.size(), order.size());
    EXPECT_EQ(std::vector<std::string>(backward.rbegin() + static_cast<long>(backward.size() - 8), backward.rend()),
              order);

    // From a prompt's words, pressed (they do not take Tab themselves): on to the answer under them, or back.
    QWidget* words = thread->row("u2")->findChild<QWidget*>("userWords");
    QTest::mousePress(words, Qt::LeftButton, {}, QPoint(3, 3));
    QLabel* label = words->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(3, 3));
    label->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(label, Qt::Key_Tab);
    EXPECT_EQ(placeOf(QApplication::focusWidget()), "a2/block");
    label->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(label, Qt::Key_Backtab);
    EXPECT_EQ(placeOf(QApplication::focusWidget()), "a1/share");
    // Into the thread from the fields around it (through the scroll area, which takes the focus too): Tab comes
    // in at its first row, Backtab at its last, wherever the window's focus chain enters it.
    const auto enter = [&](QWidget* start, Qt::Key key) {
        start->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QCoreApplication::processEvents();
            const std::string place = placeOf(QApplication::focusWidget());
            if (place != "outside") return place;
        }
        return std::string("never");
    };
    EXPECT_EQ(enter(before, Qt::Key_Tab), "a1/block");
    EXPECT_EQ(enter(after, Qt::Key_Backtab), "a2/insert");
    EXPECT_EQ(enter(after, Qt::Key_Tab), "a1/block");
}

TEST_F(ThreadViewTest, AnAnswerReadAgainWithOtherTextIsRedrawnInItsRow) {
    const auto source = [&](const std::string& key) {
        return dynamic_cast<MarkdownResultView*>(in(key, "markdownResult"))->source();
    };
    EXPECT_EQ(source("a1"), "One [1]");
    EXPECT_EQ(source("a2"), "Two");
    QWidget* first = view->row("a1");
    QWidget* second = view->row("a2");
    json revised = messageJSON("a2", "assistant", "Two, ");
    revised["content"].push_back({{"type", "text"}, {"text", "revised [1]"}});
    revised["sources"] = json::array({{{"number", 1}, {"url", "https://a.example/"}, {"title", "A"}}});
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "One [1]"),
                                  messageJSON("u2", "user", "More"), revised},
                                 5));
    loop.runUntilDone(chat->loadMessages());
    pump();
    EXPECT_EQ(view->row("a1"), first);
    EXPECT_EQ(view->row("a2"), second);
    EXPECT_EQ(source("a1"), "One [1]");
    EXPECT_EQ(source("a2"), "Two, revised [[1]](<https://a.example/>)");
    in<QPushButton>("a2", "copy")->click();
    EXPECT_EQ(desktop.copied, std::vector<std::string>{"Two, revised [1]"});
}

TEST_F(ThreadViewTest, TheInsertButtonFollowsTheLastOtherAppWhenAWindowGainsTheFocus) {
    auto* insert = in<QPushButton>("a2", "insert");
    frontApp = std::nullopt;
    Q_EMIT qGuiApp->focusWindowChanged(view->windowHandle());
    EXPECT_FALSE(insert->isVisibleTo(view.get()));
    frontApp = "Notes";
    Q_EMIT qGuiApp->focusWindowChanged(view->windowHandle());
    EXPECT_EQ(in<QPushButton>("a2", "insert"), insert);  // the row is updated, not made again
    EXPECT_TRUE(insert->isVisibleTo(view.get()));
    EXPECT_EQ(insert->accessibleName(), "Insert into Notes");
}

TEST_F(ThreadViewTest, AFailedInsertShowsItsBannerUnderTheLastAnswer) {
    desktop.trusted = false;
    chat->insert("Two", ChatTargetApp{"w", "Editor", false});
    pump();  // the "no" is asked again first
    QPointer<QWidget> banner = in<QWidget>("a2", "insertFailed");
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isVisibleTo(view.get()));
    EXPECT_TRUE(in<QPushButton>("a2", "openSettings")->isVisibleTo(view.get()));
    EXPECT_EQ(view->findChildren<QWidget*>("insertFailed").size(), 1);  // the last answer's only
    in<QPushButton>("a2", "copyInstead")->click();
    EXPECT_TRUE(!banner || !banner->isVisibleTo(view.get()));
    EXPECT_EQ(desktop.copied, std::vector<std::string>{"Two"});
}

// Every download is refused as a file the platform no longer has.
struct RefusedDownloads final : FileDownloading {
    Task<HTTPResponse> download(HTTPRequest, std::filesystem::path, Progress) override {
        HTTPResponse response;
        response.status = 404;
        co_return response;
    }
};

// A made file shows as a card under its answer; its actions go to the store, and the card follows the store's
// state of the file.
TEST_F(ThreadViewTest, AnAnswersFilesShowAsACardThatFollowsTheStore) {
    MadeFiles files(MadeFiles::Options{.folder = temp.path() / "Chat files",
                                       .makeChat = [this] { return account.makePlatformChat(); },
                                       .downloader = std::make_shared<RefusedDownloads>(),
                                       .clock = &clock,
                                       .loop = &loop});
    json made = messageJSON("a2", "assistant", "Here it is");
    made["content"].push_back(
        {{"type", "file"}, {"file_id", "f1"}, {"name", "notes.md"}, {"mime", "text/markdown"}, {"size", 42}});
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "One [1]"),
                                  messageJSON("u2", "user", "More"), made},
                                 5));
    loop.runUntilDone(chat->loadMessages());
    ChatThreadView::Parts parts;
    parts.copy = &*copy;
    parts.markdown.loop = &loop;
    parts.markdown.parser = &loop;
    parts.madeFiles = &files;
    view = std::make_unique<ChatThreadView>(*chat, parts);
    view->resize(700, 900);
    view->show();
    pump();
    EXPECT_EQ(in("a1", "fileCard"), nullptr);
    QWidget* card = in("a2", "fileCard");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->findChild<QWidget*>("fileRow:f1"), nullptr);
    // No canvas flow in this store: a Markdown file offers no canvas.
    EXPECT_EQ(card->findChild<QPushButton*>("openInCanvas"), nullptr);

    // A view whose download fails: the card is made again with the failure.
    files.preview(jsonDecode<ChatMessageInfo>(made).files()[0], "s1");
    loop.runUntilDone(files.settled());
    pump();
    EXPECT_EQ(files.status("s1", "f1").kind, MadeFileStatus::Kind::failed);
    EXPECT_NE(in("a2", "fileCard"), card);
    view.reset();
}

}  // namespace
}  // namespace orvan
