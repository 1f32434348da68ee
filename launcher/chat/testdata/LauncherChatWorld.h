#pragma once

// The world of the launcher's chat tab for its tests and snapshots: the chat window's world (a RunLoop on a
// ManualClock, the real turn hub over a fake platform, the recent chats) with the launcher's shared chat model,
// real context offers over fake sources, the pickup, a fake launcher host and fake main windows.

#include <set>

#include "chat/window/testdata/ChatWorld.h"
#include "launcher/chat/LauncherChatTabModel.h"
#include "os/accessibility/SpokenAnnouncer.h"
#include "os/automation/AppAutomation.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan::testing::launcherchat {

using namespace ::orvan::testing::chatwindow;

class FakeHost : public LauncherChatHost {
public:
    CaptureSnapshot captured;
    bool chatMode = true;
    bool pinned = true;
    int modelLoads = 0;
    int hidden = 0;
    int quickTab = 0;
    std::optional<RunningApplication> target;
    bool quit = false;
    Observable tick;
    Observable closed;

    CaptureSnapshot snapshot() const override { return captured; }
    bool inChatMode() const override { return chatMode; }
    void unpin() override { pinned = false; }
    Task<void> loadModels() override {
        ++modelLoads;
        co_return;
    }
    void openQuickTab() override { ++quickTab; }
    std::optional<RunningApplication> targetApplication() const override { return target; }
    bool hasQuit(const RunningApplication&) const override { return quit; }
    std::optional<RunningApplication> lastExternalApplication() const override { return target; }
    void hidePanel() override { ++hidden; }
    Observable::Subscription observeSessionTick(std::function<void()> ticked) override {
        return tick.observe(std::move(ticked));
    }
    Observable::Subscription observeApplicationsClosed(std::function<void()> closedNow) override {
        return closed.observe(std::move(closedNow));
    }
};

class FakeSources : public ContextOfferSources {
public:
    std::optional<std::string> selected;
    bool accessibilityTrusted() override { return true; }
    std::optional<std::string> selection(const std::optional<OfferApp>&) override { return selected; }
    std::optional<std::string> focusedWindowTitle(const OfferApp&) override { return std::nullopt; }
    std::optional<ClipboardRecord> newestClip() override { return std::nullopt; }
    Task<Bytes> imageData(ClipboardRecord) override { co_return Bytes(); }
};

class FakeWindows : public LauncherChatWindows {
public:
    ChatModel* window = nullptr;
    int shown = 0;
    ChatModel& chatWindow() override { return *window; }
    void showChat(ChatModel& chat) override {
        EXPECT_EQ(&chat, window);
        ++shown;
    }
};

struct LauncherChatWorld : ChatWorld {
    orvan::testing::BlockingWorkOnLoop work{loop};
    FakeHost host;
    FakeSources sources;
    FakeWindows windows;
    SimulatedAppAutomation automation;
    std::optional<OrvanKeyMap> keys;
    std::optional<ContextOffers> offers;
    std::shared_ptr<LauncherChatPickup> pickup;
    std::set<std::string> pinnedChats;
    std::vector<std::string> shared;
    SimulatedSpokenAnnouncer announcer;
    std::unique_ptr<LauncherChatTabModel> tab;
    ChatModel* chat = nullptr;

    void SetUp() override {
        ChatWorld::SetUp();
        automation.clock = &clock;
        keys.emplace(*defaults);
        offers.emplace(ContextOffers::Options{.main = &loop,
                                              .work = &work,
                                              .clock = &clock,
                                              .automation = &automation,
                                              .sources = &sources,
                                              .defaults = defaults.get(),
                                              .locale = "en_US",
                                              .temporaryRoot = [this] { return temp.path(); }});
        pickup =
            LauncherChatPickup::create({.main = &loop, .work = &work, .defaults = defaults.get(), .locale = "en_US"});
        chat = &makeModel(true);
        windows.window = &makeModel();
        tab = std::make_unique<LauncherChatTabModel>(
            LauncherChatTabModel::Services{.chat = *chat,
                                           .sessions = *sessions,
                                           .hub = turns->hub(),
                                           .offers = *offers,
                                           .pickup = pickup,
                                           .host = host,
                                           .windows = &windows,
                                           .keys = *keys,
                                           .defaults = *defaults,
                                           .main = loop,
                                           .clock = clock,
                                           .locale = "en_US",
                                           .pinned = [this](const std::string& id) { return pinnedChats.contains(id); },
                                           .share = [this](std::string text) { shared.push_back(std::move(text)); },
                                           .userName = [] { return std::optional<std::string>("Ada"); },
                                           .copy = [this] { return copy ? &*copy : nullptr; },
                                           .announcer = &announcer});
    }
    void TearDown() override {
        tab.reset();
        pickup.reset();
        offers.reset();
        ChatWorld::TearDown();
    }

    // Three recent chats c0…c2 (c1 titled, c2 without a title), each with a preview answer of its own.
    void recentChats() {
        std::vector<json> items;
        for (int i = 0; i < 3; ++i) {
            auto item = sessionJSON("c" + std::to_string(i), 1,
                                    i == 2 ? std::nullopt : std::optional("Chat " + std::to_string(i)));
            item["message_count"] = i;
            items.push_back(item);
            platform.always(
                "GET v1/chat/sessions/c" + std::to_string(i) + "/messages", 200,
                messagesPage({messageJSON("u", "user", "Q"),
                              messageJSON("a", "assistant", "## **Answer " + std::to_string(i) + "**\nmore")},
                             1));
        }
        platform.always("GET v1/chat/sessions", 200, json{{"items", items}}.dump());
        loop.runUntilDone(sessions->reload());
    }
    PickupSnapshot selection(std::string text) {
        return {.selectedText = std::move(text),
                .pickup =
                    CapturePickup{.fromSelection = true, .seenAt = clock.wallNow(), .app = "Editor", .appID = "editor"},
                .takenAt = clock.wallNow()};
    }
};

}  // namespace orvan::testing::launcherchat
