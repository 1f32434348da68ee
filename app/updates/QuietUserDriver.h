#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/updates/UpdateFramework.h"
#include "launcher/foundation/UpdateBadge.h"

namespace orvan {

// The app's user driver: prepares an ordinary update found by a background check without any dialog,
// shows it as the sidebar's update badge and installs only once the user clicks the badge; every other
// update (a check the user asked for, information only, a major upgrade, a build that may not update
// quietly) goes step by step to the standard driver. Main thread only.
class QuietUserDriver final : public UpdateUserDriver {
public:
    enum class Stage { found, downloading, extracting, ready, installing };

    // A pending answer to the framework, used at most once.
    struct Reply {
        std::function<void(UpdateChoice)> reply;
        void call(UpdateChoice choice) {
            auto taken = std::exchange(reply, nullptr);
            if (taken) taken(choice);
        }
    };

    QuietUserDriver(UpdateUserDriver& standard, bool quiet);

    void setUpdater(UpdateFramework* updater) { updater_ = updater; }
    void setOnChange(std::function<void(const UpdateBadge&)> onChange) { onChange_ = std::move(onChange); }
    const UpdateBadge& badge() const { return badge_; }
    bool holdsInstallReply() const { return installReply_ && installReply_->reply; }
    Stage stage() const { return stage_; }
    bool inSession() const { return session_; }

    void setBadge(const UpdateBadge& badge);
    void perform(UpdateBadge::Action action);
    void endSession();

    void permissionRequest(std::function<void(bool)> reply) override;
    void userInitiatedCheckStarted(std::function<void()> cancel) override;
    void updateFound(const UpdateItem& item, const UpdateState& state,
                     std::function<void(UpdateChoice)> reply) override;
    void releaseNotesDownloaded(const std::string& notes) override;
    void releaseNotesFailed(const std::string& error) override;
    void noUpdateFound(const std::string& error, std::function<void()> acknowledge) override;
    void updaterError(const std::string& error, std::function<void()> acknowledge) override;
    void downloadStarted(std::function<void()> cancel) override;
    void expectedLength(std::uint64_t bytes) override;
    void receivedData(std::uint64_t bytes) override;
    void extractionStarted() override;
    void extractionProgress(double fraction) override;
    void readyToInstall(std::function<void(UpdateChoice)> reply) override;
    void installing(bool applicationTerminated, std::function<void()> retryTermination) override;
    void installed(bool relaunched, std::function<void()> acknowledge) override;
    void focusUpdate() override;
    void dismissInstallation() override;

private:
    bool quietStep() const { return session_ && !presenting_; }
    // The badge with a new phase: the same version and busy reason, install not requested.
    UpdateBadge withPhase(UpdateBadge::Phase phase) const;
    void resetBadge();
    // Phase none, no version, install not requested, the same busy reason.
    void clearBadge();
    void downloadProgress();
    // Ready or installing, as the install request and the busy reason allow; true when it installs now.
    bool readyOrInstalling();
    std::function<void(UpdateChoice)> answerOnce() const;

    UpdateUserDriver& standard_;
    bool quiet_;
    UpdateFramework* updater_ = nullptr;
    std::function<void(const UpdateBadge&)> onChange_;
    UpdateBadge badge_;
    bool session_ = false;
    bool presenting_ = false;
    Stage stage_ = Stage::found;
    std::shared_ptr<Reply> installReply_;
    std::function<void()> retryTermination_;
    std::function<void()> cancelDownload_;
    std::uint64_t expectedLength_ = 0;
    std::uint64_t receivedLength_ = 0;
    std::optional<double> extractionProgress_;
};

}  // namespace orvan
