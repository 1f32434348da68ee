/*
 * Wires a ChatModel to one object that answers the chat's interfaces with fixed values: empty
 * lists, absent optionals and calls that do nothing. The sessions, the turns and the model share
 * that object and the main run loop, while preferences come from an in-memory UserDefaults. A
 * program makes one SignedOutChat and uses its model; services() gathers the shared pieces while
 * the struct is still being built.
 */
#pragma once

// The snapshot programs' chat model: one over a signed-out world, enough for the chat's views to show their
// states.

#include <memory>

#include "base/async/RunLoop.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatSessions.h"
#include "chat/window/ChatTurns.h"
#include "core/jobs/CopyTable.h"
#include "os/defaults/UserDefaults.h"

namespace orvan::snapshots {

// The world around the chat: nobody signed in, nothing read.
struct SignedOut : ChatAccount, ChatLauncher, ChatModelChoices, ChatDesktop, ChatFileSource {
    std::optional<CachedSession> session() const override { return std::nullopt; }
    std::string deviceIdentity() const override { return {}; }
    std::shared_ptr<JobManager> jobs() const override { return nullptr; }
    std::optional<PlatformChat> makePlatformChat() const override { return std::nullopt; }
    std::optional<ChatTurnRunner> makeRunner() const override { return std::nullopt; }
    void recordTimeSaved(TimeSaved::Event) override {}
    bool signedIn() const override { return false; }
    bool requireSignIn() override { return false; }
    void showPanel() override {}
    void hidePanel() override {}
    void showMessage(std::string) override {}
    void raiseModalInteractions() override {}
    void lowerModalInteractions() override {}
    Task<void> insert(std::string, ChatTargetApp, bool) override { co_return; }
    std::vector<LLMModel> models() const override { return {}; }
    std::optional<std::string> preferredModel(bool) const override { return std::nullopt; }
    void openChatWindow() override {}
    void attachCurrentSelection(ChatModel&) override {}
    void openLink(std::string) override {}
    void noteUse(std::string) override {}
    std::optional<OrvanBackend::Settings::ModelChoice> accountChoice(const std::string&) const override {
        return std::nullopt;
    }
    std::vector<ModelPicker::Entry> pickerEntries() const override { return {}; }
    Task<void> loadPicker(bool) override { co_return; }
    Task<void> setShown(std::string, bool) override { co_return; }
    const Observable& pickerChanged() const override { return picker_; }
    void openModelSettings() override {}
    void copyText(std::string) override {}
    // Accessibility counts as granted, here and in recheckAccessibility(), although the sign-in
    // answers are all negative.
    bool accessibilityTrusted() const override { return true; }
    Task<bool> recheckAccessibility() override { co_return true; }
    void openAccessibilitySettings() override {}
    // The callback is dropped without being called, so code that waits for chosen files gets no
    // answer, not even an empty list.
    void chooseFiles(std::string, std::function<void(std::vector<std::filesystem::path>)>) override {}
    Task<std::optional<std::filesystem::path>> captureScreenArea() override { co_return std::nullopt; }
    // With no co_return in its body this is an ordinary function, so the failure is thrown by the
    // call itself, before there is a Task to await.
    Task<ChatAttachment> read(std::filesystem::path) override { throw ChatFailure::unreadable("none"); }

private:
    Observable picker_;  // signed out, the picker never changes
};

// Members are built in the order they stand and destroyed in reverse. The model comes last because
// services() hands it the turns, the sessions, the world and the defaults, which must exist by
// then.
struct SignedOutChat {
    SignedOut world;
    RunLoop& loop = RunLoop::main();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    ChatSessions sessions{world, loop};
    ChatTurns turns{world, sessions, loop};
    ChatModel::Services services() {
        return {turns,
                sessions,
                world,
                world,
                world,
                world,
                world,
                *defaults,
                loop,
                systemClock(),
                [] { return CopyTable::shared(); }};
    }
    ChatModel model{services()};
};

}  // namespace orvan::snapshots
