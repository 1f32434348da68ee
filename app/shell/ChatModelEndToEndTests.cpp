// A main window's chat model against the local backend fixture, through the app's own wiring: the person signs
// in through the browser, then the window's chat sends a question (the first turn makes the session), streams
// the answer with its web search and sources, regenerates it, stops a slow answer midway and shows a failed
// one in words; another chat model opens the session, and both follow a turn posted from another device; the
// launcher's prompts carry the person's name.

#include <gtest/gtest.h>
#include <QVBoxLayout>
#include <QWidget>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/session/OrvanAccount.h"
#include "account/views/AccountViewSource.h"
#include "app/chat/ChatsModule.h"
#include "app/chat/LauncherChatTabModule.h"
#include "app/settings/SettingsModule.h"
#include "app/windows/AppWindows.h"
#include "base/async/Clock.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatSessions.h"
#include "core/service/HTTPTransport.h"
#include "core/service/StreamTransport.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "tests/support/app/OrvanAppWorld.h"
#include "markdown/views/MarkdownResultView.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/qt/SingleInstance.h"
#include "windows/scene/WindowRegistry.h"

namespace orvan {
namespace {

using nlohmann::json;
using testing::LocalBackend;

constexpr int kPieces = 40;

std::string piece(int i) { return "part " + std::to_string(i) + ". "; }

std::string wholeSlowAnswer() {
    std::string text;
    for (int i = 0; i < kPieces; ++i) text += piece(i);
    return text;
}

// The fixture's launcher script (a web search with a source, then the answer in three pieces), with a slow
// answer of 40 pieces 50 ms apart added (two seconds, time enough to stop it midway) and an answer that fails.
json script() {
    json out = LocalBackend::readScript(LocalBackend::scriptsFolder() + "/launcher-question.json");
    json deltas = json::array();
    for (int i = 0; i < kPieces; ++i) deltas.push_back({{"text", piece(i)}, {"pause_ms", 50}});
    out["answers"].push_back({{"question", "long story"}, {"deltas", deltas}});
    out["answers"].push_back(
        {{"question", "breaks"},
         {"deltas", json::array({{{"text", "Half an ans"}, {"pause_ms", 30}}})},
         {"outcome", {{"execution", "failed"}, {"funding", "released"}, {"error_code", "model_unavailable"}}}});
    return out;
}

constexpr const char* kParisAnswer = "The capital of France is **Paris** [1].";

std::size_t countOf(const std::vector<ChatMessageInfo>& messages, const std::string& role) {
    return static_cast<std::size_t>(
        std::count_if(messages.begin(), messages.end(), [&role](const auto& m) { return m.role == role; }));
}

struct ChatModelEndToEndTest : testing::LocalBackendAppFixture {
    ChatModelEndToEndTest() : LocalBackendAppFixture(script()) {}

    // Launches the app and signs in as the person does: the browser opens the sign-in page and follows its
    // redirect back to the app's link.
    void launchSignedIn() {
        launch();
        ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedOut);
        app->account().views().beginSignIn(false);
        ASSERT_TRUE(driveFor([this] { return opened.empty(); }));
        auto follow = [](std::string page) -> Task<std::optional<std::string>> {
            HTTPRequest request;
            request.url = std::move(page);
            auto [body, response] = co_await sharedTransport()->send(std::move(request));
            co_return response.headers.value("Location");
        };
        auto handle = spawn(loop, follow(opened.front()));
        loop.driveWhile([&handle] { return !handle.isDone(); });
        const auto callback = handle.wait();
        ASSERT_TRUE(callback.has_value());
        app->receive(ui::Handover{.links = {*callback}, .activation = {}});
        driveFor([this] { return app->account().account()->phase() == AccountPhase::signingIn; });
        settle();
        ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    }

    // The chat model of the one main window, bound to the account, once the models it may choose from are in.
    ChatModel& windowChat() {
        auto scenes = app->windows().registry().openScenes();
        EXPECT_EQ(scenes.size(), 1u);
        ChatModel& chat = app->chats().model(*scenes.front());
        chat.connect();
        const bool chosen = driveFor([&chat]() -> bool { return !chat.chosenModel().has_value(); });
        EXPECT_TRUE(chosen) << "no model to chat with";
        return chat;
    }

    // Sends the question and drives the loop until its turn has ended; returns every streamed text seen.
    std::vector<std::string> ask(ChatModel& chat, const std::string& question) {
        chat.setDraft(question);
        EXPECT_TRUE(chat.canSend());
        chat.send();
        EXPECT_TRUE(chat.isRunning()) << chat.error().value_or("");
        return streamUntilEnd(chat);
    }

    std::vector<std::string> streamUntilEnd(ChatModel& chat) {
        std::vector<std::string> seen;
        EXPECT_TRUE(driveFor([&] {
            if (chat.turn() && (seen.empty() || seen.back() != chat.turn()->text)) seen.push_back(chat.turn()->text);
            return chat.isRunning();
        }));
        return seen;
    }

    // A question posted in the session from another device of the person, straight to the platform.
    bool askElsewhere(const std::string& session, std::int64_t revision, const std::string& question) {
        httplib::Client client("127.0.0.1", local.port());
        const std::string device = local.signInDevice("dev-2");
        auto token = client.Post("/api/v1/session/platform-token", {{"Authorization", "Bearer " + device}},
                                 json{{"min_validity_s", 120}}.dump(), "application/json");
        if (!token || token->status != 200) return false;
        const std::string platform = json::parse(token->body)["access_token"];
        auto turn =
            client.Post("/v1/chat/sessions/" + session + "/turns",
                        {{"Authorization", "Bearer " + platform}, {"Idempotency-Key", "elsewhere-1"}},
                        json{{"expected_revision", revision}, {"text", question}, {"device_id", "dev-2"}}.dump(),
                        "application/json");
        return turn && turn->status == 201;
    }

    // The launcher's chat on the session, its view shown in `panel` as the launcher hosts it once the session's
    // first question and answer are in (none when they never came).
    QWidget* showInLauncher(const std::string& sessionID, QWidget& panel) {
        ChatModel& launcherChat = app->chatTab().chatModel();
        launcherChat.open(sessionID);
        if (!driveFor([&] { return launcherChat.thread().messages.size() < 2; })) return nullptr;
        auto* column = new QVBoxLayout(&panel);
        QWidget* view = app->chatTab().makeView(&panel);
        if (view == nullptr) return nullptr;
        column->addWidget(view);
        panel.resize(760, 600);
        panel.show();
        return view;
    }

    std::size_t requestsEndingWith(const std::string& method, const std::string& tail) const {
        std::size_t n = 0;
        for (const auto& request : local.requests())
            if (request.method == method && request.path.ends_with(tail)) ++n;
        return n;
    }
};

TEST_F(ChatModelEndToEndTest, ASentQuestionStreamsItsSearchedAnswerAndRegenerateReplacesTheAnswer) {
    launchSignedIn();
    ChatModel& chat = windowChat();
    ASSERT_TRUE(chat.isBlank());

    // The first turn makes the session; until the hub adopts it the chat is known by its draft turn.
    chat.setDraft("What is the capital of France?");
    chat.send();
    ASSERT_TRUE(chat.isRunning()) << chat.error().value_or("");
    EXPECT_EQ(chat.draft(), "");
    EXPECT_EQ(chat.thread().title, "What is the capital of France?");
    EXPECT_EQ(chat.pending(), "What is the capital of France?");
    EXPECT_FALSE(chat.canSend());
    bool searched = false;
    std::vector<std::string> seen;
    ASSERT_TRUE(driveFor([&] {
        if (chat.turn()) {
            if (seen.empty() || seen.back() != chat.turn()->text) seen.push_back(chat.turn()->text);
            searched = searched || !chat.turn()->steps.empty();
        }
        return chat.isRunning();
    }));
    EXPECT_TRUE(searched) << "the web search step shows while the answer runs";
    ASSERT_GE(seen.size(), 2u) << "the answer streams in pieces";
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_TRUE(seen[i].starts_with(seen[i - 1])) << seen[i];

    // The end brings the session's own messages: the question and the answer with its source.
    ASSERT_EQ(chat.error(), std::nullopt);
    ASSERT_TRUE(chat.thread().sessionID.has_value());
    EXPECT_EQ(chat.draftTurn(), std::nullopt);
    EXPECT_EQ(chat.pending(), std::nullopt);
    ASSERT_EQ(chat.thread().messages.size(), 2u);
    const ChatMessageInfo question = chat.thread().messages[0];
    const ChatMessageInfo answer = chat.thread().messages[1];
    EXPECT_EQ(question.role, "user");
    EXPECT_EQ(question.text(), "What is the capital of France?");
    EXPECT_EQ(answer.role, "assistant");
    EXPECT_EQ(answer.text(), kParisAnswer);
    ASSERT_EQ(answer.sources.size(), 1u);
    EXPECT_EQ(answer.sources[0].url, "https://example.org/paris");
    EXPECT_EQ(chat.lastAnswer(), kParisAnswer);
    EXPECT_EQ(local.requestsTo("POST", "/v1/chat/sessions"), 1u);

    // The recent chats list the new session.
    ASSERT_TRUE(driveFor([&] {
        const auto& all = app->chats().sessions().sessions();
        return std::none_of(all.begin(), all.end(), [&](const auto& s) { return s.id == chat.thread().sessionID; });
    }));

    // Regenerate names the question; the old answer goes at once and the new one takes its place.
    ASSERT_TRUE(chat.canRegenerate());
    const auto revision = chat.thread().revision;
    chat.regenerate();
    ASSERT_TRUE(chat.isRunning()) << chat.error().value_or("");
    ASSERT_EQ(chat.thread().messages.size(), 1u);
    EXPECT_EQ(chat.pending(), std::nullopt);
    streamUntilEnd(chat);
    ASSERT_EQ(chat.error(), std::nullopt);
    EXPECT_EQ(requestsEndingWith("POST", "/turns/" + question.id + "/regenerate"), 1u);
    ASSERT_EQ(chat.thread().messages.size(), 2u);
    EXPECT_EQ(chat.thread().messages[0].id, question.id);
    EXPECT_EQ(chat.thread().messages[1].role, "assistant");
    EXPECT_EQ(chat.thread().messages[1].text(), kParisAnswer);
    EXPECT_NE(chat.thread().messages[1].operationID, answer.operationID) << "a new answer, not the old one";
    EXPECT_GT(chat.thread().revision, revision);
    EXPECT_EQ(local.operationCount(), 2u);
}

// The reading text size (Settings → Appearance) sets the answers in the windows' chats and in the launcher's, at
// once when it changes; the rest of the window keeps its size.
TEST_F(ChatModelEndToEndTest, TheReadingTextSizeSetsTheAnswersInTheWindowAndTheLauncherAtOnce) {
    launchSignedIn();
    ChatModel& chat = windowChat();
    ask(chat, "What is the capital of France?");
    ASSERT_EQ(chat.thread().messages.size(), 2u);
    const std::string answerRow = "row:" + chat.thread().messages[1].id;
    QWidget panel;
    QWidget* launcherView = showInLauncher(*chat.thread().sessionID, panel);
    ASSERT_NE(launcherView, nullptr);
    auto& registry = app->windows().registry();
    QWidget* window = registry.window(registry.roster().entries().front().id);
    ASSERT_NE(window, nullptr);
    // The size the answer's text is set at (MarkdownResultViewTests hold that its blocks follow it).
    const auto answerPoints = [&](QWidget* in) -> double {
        QWidget* row = in->findChild<QWidget*>(QString::fromStdString(answerRow));
        auto* body = row != nullptr ? dynamic_cast<MarkdownResultView*>(row->findChild<QWidget*>("markdownResult"))
                                    : nullptr;
        return body != nullptr ? body->bodySize() : 0;
    };
    ASSERT_TRUE(driveFor([&] { return answerPoints(window) == 0 || answerPoints(launcherView) == 0; }));
    EXPECT_EQ(answerPoints(window), 15);
    EXPECT_EQ(answerPoints(launcherView), 15);
    const double composer = window->findChild<QWidget*>("composerBar")->font().pointSizeF();

    AppearanceSettings& appearance = app->settings().appearance();
    appearance.setTextSize("large");
    EXPECT_EQ(answerPoints(window), 17);
    EXPECT_EQ(answerPoints(launcherView), 17);
    appearance.setTextSize("small");
    EXPECT_EQ(answerPoints(window), 13);
    EXPECT_EQ(answerPoints(launcherView), 13);
    EXPECT_EQ(window->findChild<QWidget*>("composerBar")->font().pointSizeF(), composer);
}

// The launcher's prompts carry the signed-in person's initial, not the "you" of nobody signed in.
TEST_F(ChatModelEndToEndTest, TheLaunchersPromptsCarryTheSignedInPersonsName) {
    launchSignedIn();
    const std::optional<std::string> name = app->account().account()->session()->displayName;
    ASSERT_TRUE(name.has_value() && !name->empty());
    ChatModel& chat = windowChat();
    ask(chat, "Who am I?");
    QWidget panel;
    QWidget* launcherView = showInLauncher(*chat.thread().sessionID, panel);
    ASSERT_NE(launcherView, nullptr);
    QWidget* avatar = nullptr;
    ASSERT_TRUE(driveFor([&] { return (avatar = launcherView->findChild<QWidget*>("avatar")) == nullptr; }));
    EXPECT_EQ(avatar->accessibleName().toStdString(), *name);
}

TEST_F(ChatModelEndToEndTest, StopEndsTheRunningAnswerAndKeepsWhatStreamed) {
    launchSignedIn();
    ChatModel& chat = windowChat();
    chat.setDraft("Tell me a long story");
    chat.send();
    ASSERT_TRUE(chat.isRunning()) << chat.error().value_or("");
    ASSERT_TRUE(driveFor([&] { return !chat.turn() || chat.turn()->text.size() < piece(0).size() * 3; }));
    chat.stop();
    streamUntilEnd(chat);

    EXPECT_FALSE(chat.isRunning());
    EXPECT_EQ(chat.error(), std::nullopt) << "a stopped turn shows no error";
    EXPECT_EQ(requestsEndingWith("POST", "/cancel"), 1u);
    ASSERT_EQ(chat.thread().messages.size(), 2u);
    const std::string kept = chat.thread().messages[1].text();
    EXPECT_GE(kept.size(), piece(0).size() * 3) << kept;
    EXPECT_LT(kept.size(), wholeSlowAnswer().size()) << "the answer stopped midway";
    EXPECT_TRUE(wholeSlowAnswer().starts_with(kept)) << kept;

    // The chat goes on: the next question is a turn of the same session.
    const auto session = chat.thread().sessionID;
    ask(chat, "What is the capital of France?");
    EXPECT_EQ(chat.error(), std::nullopt);
    EXPECT_EQ(chat.thread().sessionID, session);
    ASSERT_EQ(chat.thread().messages.size(), 4u);
    EXPECT_EQ(chat.thread().messages[3].text(), kParisAnswer);
    EXPECT_EQ(local.requestsTo("POST", "/v1/chat/sessions"), 1u);
}

TEST_F(ChatModelEndToEndTest, AFailedAnswerShowsItsProblemInWordsAndTheChatGoesOn) {
    launchSignedIn();
    ChatModel& chat = windowChat();
    ask(chat, "What is the capital of France?");
    ASSERT_EQ(chat.error(), std::nullopt);
    const auto session = chat.thread().sessionID;

    ask(chat, "This one breaks");
    EXPECT_FALSE(chat.isRunning());
    // The failure's code in the copy table's words.
    EXPECT_EQ(chat.error(), "This model isn't available · choose another one");
    EXPECT_EQ(chat.pending(), std::nullopt);
    EXPECT_EQ(chat.thread().sessionID, session);
    ASSERT_GE(chat.thread().messages.size(), 3u);
    EXPECT_EQ(chat.thread().messages[2].text(), "This one breaks") << "the question stays in the thread";

    // The next question clears the problem and is answered in the same session.
    ask(chat, "Once more: capital of France?");
    EXPECT_EQ(chat.error(), std::nullopt);
    EXPECT_EQ(chat.thread().sessionID, session);
    EXPECT_EQ(chat.lastAnswer(), kParisAnswer);
}

TEST_F(ChatModelEndToEndTest, AnotherChatOpensTheSessionAndReloadsItsMessages) {
    launchSignedIn();
    ChatModel& chat = windowChat();
    ask(chat, "What is the capital of France?");
    ASSERT_EQ(chat.error(), std::nullopt);
    const std::string session = chat.thread().sessionID.value_or("");
    ASSERT_FALSE(session.empty());

    // The launcher's chat opens the session by id and loads the messages the window shows.
    auto launcher = app->chats().makeLauncherModel();
    launcher->connect();
    launcher->open(session);
    ASSERT_TRUE(driveFor([&] { return launcher->thread().messages.size() < 2; }));
    EXPECT_EQ(launcher->thread().sessionID, session);
    EXPECT_EQ(launcher->thread().title, chat.thread().title);
    EXPECT_EQ(launcher->thread().messages, chat.thread().messages);
    EXPECT_EQ(launcher->thread().revision, chat.thread().revision);
    EXPECT_FALSE(launcher->loading());

    // The person asks in the same session on another device: the person stream tells of the change, and both
    // chats load the session's messages again on their own.
    const std::string elsewhere = "From the phone: tell me a long story";
    // The person stream reads from where the service stood when it connected: a change made before that never
    // reaches it (on a busy machine the stream may open after the first answer).
    ASSERT_TRUE(driveFor([&] { return local.requestsTo("GET", "/v1/me/events") == 0; }));
    ASSERT_TRUE(askElsewhere(session, chat.thread().revision, elsewhere));
    ASSERT_TRUE(driveFor([&] { return chat.thread().messages.size() < 4 || launcher->thread().messages.size() < 4; }));
    EXPECT_EQ(chat.thread().messages[2].text(), elsewhere);
    EXPECT_EQ(launcher->thread().messages[2].text(), elsewhere);
    EXPECT_FALSE(chat.isRunning()) << "the other device's turn is not this app's";
    ASSERT_EQ(launcher->thread().messages.size(), 4u);
    EXPECT_LT(launcher->thread().messages[3].text().size(), wholeSlowAnswer().size()) << "the answer has just begun";

    // Reloading brings the answer as the platform has it once it is complete.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (launcher->lastAnswer() != wholeSlowAnswer() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto reload = spawn(loop, launcher->loadMessages());
        loop.driveWhile([&reload] { return !reload.isDone(); });
        reload.wait();
    }
    EXPECT_EQ(launcher->lastAnswer(), wholeSlowAnswer());
    EXPECT_EQ(launcher->error(), std::nullopt);
    ASSERT_EQ(launcher->thread().messages.size(), 4u);
    EXPECT_EQ(launcher->thread().messages[2].deviceID, "dev-2");
    EXPECT_EQ(launcher->thread().revision, chat.thread().revision);
    EXPECT_EQ(countOf(launcher->thread().messages, "user"), 2u);
}

}  // namespace
}  // namespace orvan
