/*
 * Three thin adapters hand calls on to the subsystems they refer to. They keep no state of their
 * own, so each answer is the subsystem's at the moment of the call, and optional results pass
 * through unchanged. Order and conditions, such as activating the app before showing something,
 * are left to the caller. The subsystems are held by reference and must outlive the adapters.
 */
#pragma once

// The wide interfaces whose callers reach several subsystems at once (the link router, the quit decision,
// the update fence), served by forwarding each operation to the subsystem that owns it. OrvanApp builds
// them over its modules and stand-ins.

#include "app/launch/LaunchServices.h"
#include "app/links/AppLinks.h"
#include "app/quit/QuitDecision.h"

namespace orvan {

// Gathers everything a link can lead to. Several names differ from the call behind them or give no
// hint of the owner: showPanel() goes to the launcher's show(), and the clipboard and the actions
// also come from the launcher.
class AppLinkDestinations final : public LinkDestinations {
public:
    // References cannot be left unset, so a field added here fails to compile wherever the struct
    // is built until that place supplies it.
    struct Parts {
        const LinkAccount& account;
        AppActivator& activation;
        Launcher& launcher;
        LauncherChat& chat;
        SettingsWindow& settings;
        Recordings& recordings;
        MainWindowPlaces& windows;
    };

    // Copies the references, not the subsystems behind them.
    explicit AppLinkDestinations(Parts parts) : p_(parts) {}

    bool signedIn() const override { return p_.account.signedIn(); }
    std::optional<std::string> platformUserId() const override { return p_.account.platformUserId(); }
    std::optional<std::string> accountChangedText() const override { return p_.account.accountChangedText(); }
    void activateApp() override { p_.activation.activateApp(); }
    void showPanel() override { p_.launcher.show(); }
    void showLauncherMessage(const std::string& text) override { p_.launcher.showLauncherMessage(text); }
    void openTool(std::string_view tool) override { p_.launcher.openTool(tool); }
    void openClipboardHistory() override { p_.launcher.openClipboardHistory(); }
    void openFilesTab() override { p_.launcher.openFilesTab(); }
    void openChat(const std::string& sessionId) override { p_.chat.openChat(sessionId); }
    void newChat() override { p_.chat.newChat(); }
    void setChatDraft(const std::string& text) override { p_.chat.setChatDraft(text); }
    void attachCurrentSelection() override { p_.chat.attachCurrentSelection(); }
    // Both arguments are moved on, and done is not called here: when it runs is up to the chat.
    void addChatFiles(std::vector<std::filesystem::path> files, std::function<void()> done) override {
        p_.chat.addChatFiles(std::move(files), std::move(done));
    }
    bool shareIntegrationEnabled() const override { return p_.settings.shareIntegrationEnabled(); }
    // A const method may still call non-const ones on the launcher, because constness here does
    // not reach through a reference member.
    std::vector<Action> actions() const override { return p_.launcher.actions(); }
    std::optional<std::string> clipboardText() override { return p_.launcher.clipboardText(); }
    void selectAction(const std::string& id, const std::optional<std::string>& selectedText) override {
        p_.launcher.selectAction(id, selectedText);
    }
    bool isSettingsPane(std::string_view id) const override { return p_.settings.isSettingsPane(id); }
    void showSettings(const std::optional<std::string>& pane) override { p_.settings.showSettings(pane); }
    std::optional<std::string> localRecording(const std::string& id) const override {
        return p_.recordings.localRecording(id);
    }
    void openRecording(const std::string& id) override { p_.recordings.openRecording(id); }
    void openRecordingsHome() override { p_.windows.openRecordingsHome(); }
    void openCanvas(const std::string& id) override { p_.windows.openCanvas(id); }
    void openCanvasHome() override { p_.windows.openCanvasHome(); }

private:
    Parts p_;
};

// Gives the quit decision both its questions and its actions. The const methods only ask; the
// others start something in a subsystem.
class AppQuitSources final : public QuitSources {
public:
    struct Parts {
        Recordings& recordings;
        FolderWork& folders;
        MainWindowPlaces& windows;
        // Another interface than the account in AppLinkDestinations::Parts: this one is here for
        // the gateway, that one for sign-in facts.
        AccountConnections& account;
        LauncherChat& chat;
    };

    explicit AppQuitSources(Parts parts) : p_(parts) {}

    std::optional<std::string> activeRecordingId() const override { return p_.recordings.activeRecordingId(); }
    std::vector<RecordingFacts> recordings() const override { return p_.recordings.recordings(); }
    bool folderWorkRunning() const override { return p_.folders.folderWorkRunning(); }
    int localRunning() const override { return p_.folders.localRunning(); }
    // Returns no result, so a caller learns the outcome by asking finishedRecordingSettled().
    void finishRecording() override { p_.recordings.finishRecording(); }
    bool finishedRecordingSettled() const override { return p_.recordings.finishedRecordingSettled(); }
    // This and the next two calls reach three separate subsystems, and none of them triggers
    // another here.
    void prepareWindowsForQuit() override { p_.windows.prepareWindowsForQuit(); }
    void prepareGatewayForQuit() override { p_.account.prepareGatewayForQuit(); }
    void cancelChatTurns() override { p_.chat.cancelChatTurns(); }

private:
    Parts p_;
};

// The update fence's view of running work. It has questions only, all const, and with just two
// owners it takes them directly instead of through a Parts struct.
class AppUpdateWork final : public UpdateWork {
public:
    AppUpdateWork(Recordings& recordings, FolderWork& folders) : recordings_(recordings), folders_(folders) {}

    std::optional<std::string> activeRecordingId() const override { return recordings_.activeRecordingId(); }
    std::optional<std::string> sendingRecordingId() const override { return recordings_.sendingRecordingId(); }
    std::optional<std::string> recordingTitle(const std::string& id) const override {
        return recordings_.recordingTitle(id);
    }
    // Forwards to the same FolderWork question as AppQuitSources, so given the same object,
    // quitting and updating go by one answer.
    bool folderWorkRunning() const override { return folders_.folderWorkRunning(); }

private:
    Recordings& recordings_;
    FolderWork& folders_;
};

}  // namespace orvan
