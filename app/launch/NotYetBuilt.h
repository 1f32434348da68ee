#pragma once

// Stand-ins for the subsystems this build does not have yet, one small object per interface. Each says once
// in the log what the person cannot do yet ("<service>: not available yet") when it is first reached, and
// otherwise does nothing; queries answer "off" (nothing recorded, nothing running, history off). Adding a
// subsystem replaces its stand-in in OrvanApp by the real module.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/launch/LaunchServices.h"

namespace orvan {

// The services named so far in the log, each once. Main loop only.
class ServiceGaps {
public:
    // Logs "<service>: not available yet" the first time `service` is named.
    void name(std::string_view service);
    // The services named so far, in the order they were first named.
    const std::vector<std::string>& named() const { return named_; }

private:
    std::vector<std::string> named_;
};

class UnbuiltCanvas final : public CanvasHost {
public:
    explicit UnbuiltCanvas(ServiceGaps& gaps) : gaps_(gaps) {}
    void installHooks() override { gaps_.name("canvas"); }

private:
    ServiceGaps& gaps_;
};

// The launcher state and panel. Signed in is the account's phase until the launcher state follows it.
class UnbuiltLauncher final : public Launcher {
public:
    UnbuiltLauncher(ServiceGaps& gaps, const LinkAccount& account) : gaps_(gaps), account_(account) {}

    void applyAppearance() override { gaps_.name("launcher state"); }
    bool signedIn() const override { return account_.signedIn(); }
    void refreshAccount(bool) override { gaps_.name("launcher state"); }
    void makePanel() override { panel(); }
    void show() override { panel(); }
    void toggle() override { panel(); }
    void showClipboardHistory() override { panel(); }
    void showLauncherMessage(const std::string&) override { panel(); }
    void openTool(std::string_view) override { panel(); }
    void openClipboardHistory() override { panel(); }
    void openFilesTab() override { panel(); }
    std::vector<LinkDestinations::Action> actions() const override { return {}; }
    std::optional<std::string> clipboardText() override { return std::nullopt; }
    void selectAction(const std::string&, const std::optional<std::string>&) override { panel(); }

private:
    void panel() { gaps_.name("launcher panel"); }

    ServiceGaps& gaps_;
    const LinkAccount& account_;
};

class UnbuiltLauncherTools final : public LauncherTools {
public:
    // `startWindowSwitcher`: the built window switcher's start, when there is one.
    explicit UnbuiltLauncherTools(ServiceGaps& gaps, std::function<void()> startWindowSwitcher = {})
        : gaps_(gaps), startWindowSwitcher_(std::move(startWindowSwitcher)) {}
    void captureArea() override { gaps_.name("screen capture"); }
    void captureAreaMarkup() override { gaps_.name("screen capture"); }
    void loadCaptureTriggers() override { gaps_.name("screen capture"); }
    void startSnippets() override { gaps_.name("text snippets"); }
    void startWindowSwitcher() override {
        if (startWindowSwitcher_) {
            startWindowSwitcher_();
        } else {
            gaps_.name("window switcher");
        }
    }
    void startBackgroundCapture() override { gaps_.name("background context capture"); }
    void warmCharacterCatalogue() override { gaps_.name("character catalogue"); }

private:
    ServiceGaps& gaps_;
    std::function<void()> startWindowSwitcher_;
};

class UnbuiltTextServices final : public TextServicesProvider {
public:
    explicit UnbuiltTextServices(ServiceGaps& gaps) : gaps_(gaps) {}
    void install() override { gaps_.name("text services"); }

private:
    ServiceGaps& gaps_;
};

// The launcher chat until it is made: names itself once; afterwards the app's links go on to it.
class UnbuiltLauncherChat final : public LauncherChat {
public:
    explicit UnbuiltLauncherChat(ServiceGaps& gaps) : gaps_(gaps) {}
    // The built launcher chat the calls go to from now on; nullptr: back to naming the gap.
    void forwardTo(LauncherChat* chat) { target_ = chat; }
    void openChat(const std::string& id) override {
        if (target_ != nullptr) return target_->openChat(id);
        chat();
    }
    void newChat() override {
        if (target_ != nullptr) return target_->newChat();
        chat();
    }
    void setChatDraft(const std::string& text) override {
        if (target_ != nullptr) return target_->setChatDraft(text);
        chat();
    }
    void attachCurrentSelection() override {
        if (target_ != nullptr) return target_->attachCurrentSelection();
        chat();
    }
    // Without the chat the files are not taken: `done` (which removes the shared item) is not called, so
    // nothing is lost.
    void addChatFiles(std::vector<std::filesystem::path> files, std::function<void()> done) override {
        if (target_ != nullptr) return target_->addChatFiles(std::move(files), std::move(done));
        chat();
    }
    void cancelChatTurns() override {
        if (target_ != nullptr) return target_->cancelChatTurns();
        gaps_.name("chat turns");
    }

private:
    void chat() { gaps_.name("launcher chat"); }

    ServiceGaps& gaps_;
    LauncherChat* target_ = nullptr;
};

class UnbuiltRecordings final : public Recordings {
public:
    explicit UnbuiltRecordings(ServiceGaps& gaps) : gaps_(gaps) {}
    std::optional<std::string> activeRecordingId() const override { return std::nullopt; }
    std::vector<QuitSources::RecordingFacts> recordings() const override { return {}; }
    std::optional<std::string> sendingRecordingId() const override { return std::nullopt; }
    std::optional<std::string> recordingTitle(const std::string&) const override { return std::nullopt; }
    void finishRecording() override { gaps_.name("recordings"); }
    bool finishedRecordingSettled() const override { return true; }
    std::optional<std::string> localRecording(const std::string&) const override { return std::nullopt; }
    void openRecording(const std::string&) override { gaps_.name("recordings"); }

private:
    ServiceGaps& gaps_;
};

class UnbuiltFolderWork final : public FolderWork {
public:
    bool folderWorkRunning() const override { return false; }
    int localRunning() const override { return 0; }
};

}  // namespace orvan
