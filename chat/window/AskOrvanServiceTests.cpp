/*
 * Sends selections through the service and checks what the launcher recorded and which files the
 * chat ended up with. A request only starts a task, so the tests pump the loop before they look at
 * its outcome.
 */
#include "chat/window/AskOrvanService.h"

#include <gtest/gtest.h>

#include "chat/window/testdata/ChatWorld.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

struct AskOrvanTest : ChatWorld {
    ChatModel* chat = nullptr;
    std::optional<AskOrvanService> service;

    void SetUp() override {
        ChatWorld::SetUp();
        chat = &makeModel(true);
        service.emplace(launcher, *chat, *defaults, loop);
    }
    void TearDown() override {
        // The service holds references to the launcher, the chat and the defaults, so it is
        // destroyed before the base tears its world down.
        service.reset();
        ChatWorld::TearDown();
    }
};

TEST_F(AskOrvanTest, ASelectionStartsANewChatWithItAttached) {
    // The prefix is 7 bytes, so the attached 200,000 keep it and 199,993 of the x's; the leading
    // newlines must survive untrimmed.
    const std::string selection = "\n\nline\n" + std::string(250'000, 'x');
    service->askOrvan(selection, std::nullopt);
    EXPECT_TRUE(launcher.calls.empty());  // the work runs in its own task
    pump();
    EXPECT_EQ(launcher.calls, (std::vector<std::string>{"link orvan://chat/new", "noteUse services"}));
    ASSERT_EQ(chat->files().size(), 1u);
    EXPECT_EQ(chat->files()[0].name, "Selection from another app.txt");
    EXPECT_EQ(chat->files()[0].text->size(), 200'000u);
    EXPECT_TRUE(chat->files()[0].text->starts_with("\n\nline\n"));
}

TEST_F(AskOrvanTest, EmptySelectionsSwitchedOffAndSignedOutAttachNothing) {
    service->askOrvan(std::nullopt, "Editor");
    service->askOrvan(" \n\t", "Editor");
    pump();
    EXPECT_TRUE(launcher.calls.empty());

    defaults->set(AskOrvanService::integrationKey, false);
    service->askOrvan("text", "Editor");
    pump();
    EXPECT_EQ(launcher.calls, (std::vector<std::string>{"message " + std::string(AskOrvanService::offMessage)}));

    // With the key removed the request gets as far as the sign-in check, so an unset switch counts
    // as on.
    defaults->remove(AskOrvanService::integrationKey);
    launcher.calls.clear();
    launcher.signedInFlag = false;
    service->askOrvan("text", "Editor");
    pump();
    EXPECT_EQ(launcher.calls, (std::vector<std::string>{"showPanel"}));
    EXPECT_TRUE(chat->files().empty());
}

}  // namespace
}  // namespace orvan
