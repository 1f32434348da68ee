#pragma once

// What the account window's panes read of the rest of the running app: the recordings, folder work, whether
// the cloud clipboard is on, and the account's sign-out. The chats and actions the usage pane names do not exist in
// this build, so it lists none.

#include <functional>

#include "account/views/SignOutWork.h"
#include "account/views/UsagePaneModel.h"

namespace orvan {

class FolderWork;
class RunningRecordings;

class AppSignOutSources final : public SignOutSources {
public:
    AppSignOutSources(RunningRecordings& recordings, FolderWork& folders, std::function<bool()> cloudClipboardEnabled,
                      std::function<void()> signOut);

    std::optional<UUID> activeRecordingID() const override;
    // A recording waiting to upload counts as one stored range the service has not stored durably.
    std::vector<SignOutRecording> recordings() const override;
    // Stops the capture; `finished` runs at once when no capture runs or the recording settled already.
    void finishRecording(std::function<void()> finished) override;
    std::int64_t localRunningFolderQuestions() const override;
    bool folderWorkRunning() const override;
    bool cloudClipboardEnabled() const override;
    void signOut() override { signOut_(); }

private:
    RunningRecordings& recordings_;
    FolderWork& folders_;
    std::function<bool()> cloudClipboardEnabled_;
    std::function<void()> signOut_;
};

class NoUsagePaneSources final : public UsagePaneSources {
public:
    std::vector<ChatSessionInfo> chatSessions() const override { return {}; }
    std::optional<std::string> actionName(std::string_view) const override { return std::nullopt; }
    const Observable& changes() const override { return changes_; }

private:
    Observable changes_;
};

}  // namespace orvan
