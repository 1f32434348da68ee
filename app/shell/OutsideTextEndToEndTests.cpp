// The app's views over texts from outside that hold markup: a chat's title, its messages, an attachment's name,
// a source's title, a tool step's address and error, a model's name. Each is shown as the text it is: no label,
// tooltip or text view of the app reads it as markup (an <img> in it would be loaded on the main thread).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>

#include "account/session/OrvanAccount.h"
#include "app/chat/ChatsModule.h"
#include "app/launcher/LauncherModule.h"
#include "app/tray/TrayItem.h"
#include "app/windows/AppWindows.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatSessions.h"
#include "launcher/panel/AppState.h"
#include "tests/support/app/OrvanAppWorld.h"
#include "tests/support/ui/MarkupProbe.h"
#include "windows/scene/WindowRegistry.h"

namespace orvan {
namespace {

using nlohmann::json;

std::string probe() { return testing::kMarkupProbe.toStdString(); }

json session() {
    return {{"id", "s1"},      {"revision", 1},     {"title", probe()},
            {"search", false}, {"archived", false}, {"message_count", 2},
            {"file_count", 1}, {"feature", "chat"}, {"updated_at", "2024-05-01T12:00:00Z"}};
}

json messages() {
    const json question = {{"id", "u1"}, {"role", "user"}, {"content", {{{"type", "text"}, {"text", probe()}}}}};
    const json answerJson = {
        {"id", "a1"},
        {"role", "assistant"},
        {"model", "m1"},
        {"content",
         {{{"type", "text"}, {"text", probe() + "\n\n<div>" + probe() + "</div> and [1]."}},
          {{"type", "file"}, {"file_id", "f1"}, {"name", probe() + ".txt"}, {"mime", "text/plain"}, {"size", 3}}}},
        {"sources", {{{"number", 1}, {"url", "https://x.example/"}, {"title", probe()}}}},
        {"tool_steps",
         {{{"name", "web_fetch"}, {"arguments", {{"url", "https://x.example/" + probe()}}}},
          {{"name", "web_fetch"}, {"arguments", {{"url", "https://y.example/"}, {"error", probe()}}}}}}};
    return {{"items", {question, answerJson}}, {"revision", 1}};
}

// The platform's answers: the one chat, its messages, one model, an empty list for anything else.
std::pair<Bytes, HTTPResponse> answerJson(const HTTPRequest& request) {
    HTTPResponse response;
    response.status = 200;
    response.url = request.url;
    const std::string& url = request.url;
    json body = {{"items", json::array()}};
    if (url.find("v1/chat/sessions/s1/messages") != std::string::npos) {
        body = messages();
    } else if (url.find("v1/chat/sessions/s1") != std::string::npos) {
        body = session();
    } else if (url.find("v1/chat/sessions") != std::string::npos) {
        body = {{"items", {session()}}};
    } else if (url.find("v1/models") != std::string::npos) {
        body = {{"items",
                 {{{"id", "m1"},
                   {"display_name", probe()},
                   {"kind", "chat"},
                   {"callable", true},
                   {"hidden", false},
                   {"capabilities", json::array()}}}}};
    }
    return {toBytes(body.dump()), response};
}

struct OutsideTextTest : testing::OrvanAppFixture {};

TEST_F(OutsideTextTest, NoViewReadsTextFromOutsideAsMarkup) {
    saveDeviceToken("token-a");
    backend.platformToken = {200, R"({"access_token":"pt-1","token_type":"Bearer","expires_at":"2030-01-01T00:00:00Z",)"
                                  R"("client_id":"orvan","issuer":"acme","subject":"u1"})"};
    platform->setFallback(answerJson);
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    loop.driveWhile([this] { return app->chats().sessions().sessions().empty(); });

    // The main window opens the chat: its title, messages, files, sources and steps are shown.
    auto scenes = app->windows().registry().openScenes();
    ASSERT_EQ(scenes.size(), 1u);
    ChatModel& chat = app->chats().model(*scenes.front());
    chat.connect();
    chat.open("s1");
    loop.driveWhile([&chat] { return chat.loading() || chat.thread().messages.empty(); });
    loop.runUntilIdle();
    ASSERT_FALSE(chat.thread().messages.empty());
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible()) top->adjustSize();  // every row laid out
    }
    loop.runUntilIdle();
    // Whether any label shows the probe at all, so that a pass means the views were really filled with it.
    auto probeShown = [] {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* label = qobject_cast<QLabel*>(widget); label && label->text().contains(testing::kMarkupProbe)) {
                return true;
            }
        }
        return false;
    };
    bool shown = probeShown();

    // The launcher's Files tab lists a folder with such a name and previews its file.
    const std::filesystem::path folder = root.path() / probe();
    {
        AllowBlocking setUp;
        std::filesystem::create_directories(folder);
        writeFileAtomic(folder / "notes.txt", std::string_view("words"));
    }
    app->tray().click();
    app->launcher().state().openFilesTab();
    loop.runUntilIdle();
    QApplication::processEvents();
    loop.runUntilIdle();
    QLineEdit* field = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == "fileSearchField") field = qobject_cast<QLineEdit*>(widget);
    }
    ASSERT_NE(field, nullptr);
    const QString path = QString::fromStdString((folder / "").string());
    field->setText(path);
    Q_EMIT field->textEdited(path);
    loop.advance(std::chrono::seconds(1));
    // The listing is read off the loop: its rows come when the search's results are posted back.
    loop.driveWhile([&probeShown] { return !probeShown(); });
    loop.runUntilIdle();
    std::vector<std::string> found = testing::markupShown();
    shown = probeShown() || shown;

    // The launcher chat lists the recent chats by their titles.
    app->launcher().state().openTool("bexil-chat");
    loop.runUntilIdle();
    QApplication::processEvents();
    loop.runUntilIdle();

    shown = probeShown() || shown;
    EXPECT_TRUE(shown) << "the probe is not on screen: the test shows nothing";
    const std::vector<std::string> inChat = testing::markupShown();
    found.insert(found.end(), inChat.begin(), inChat.end());
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace orvan
