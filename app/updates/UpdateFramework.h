#pragma once

// The application update framework as the update controller uses it: an updater with a user driver (told of
// every step of an update) and a delegate (asked whether a check may run and whether the relaunch must
// wait). Linux has no such framework: the package manager updates the app, and FeedlessUpdateFramework
// finds no feed and says so. A real feed, if one is added, must be fetched over HTTPS and what it downloads
// must carry a verified signature before anything is installed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvan {

enum class UpdateChoice { install, skip, dismiss };

struct UpdateItem {
    std::string displayVersion;
    bool informationOnly = false;
    bool majorUpgrade = false;
};

struct UpdateState {
    enum class Stage { notDownloaded, downloaded, installing };
    bool userInitiated = false;
    Stage stage = Stage::notDownloaded;
};

enum class UpdateCheckKind { userInitiated, background, informationOnly };

// Every step of an update, as the framework reports it. Main thread.
class UpdateUserDriver {
public:
    virtual ~UpdateUserDriver() = default;
    virtual void permissionRequest(std::function<void(bool automaticChecks)> reply) = 0;
    virtual void userInitiatedCheckStarted(std::function<void()> cancel) = 0;
    virtual void updateFound(const UpdateItem& item, const UpdateState& state,
                             std::function<void(UpdateChoice)> reply) = 0;
    virtual void releaseNotesDownloaded(const std::string& notes) = 0;
    virtual void releaseNotesFailed(const std::string& error) = 0;
    virtual void noUpdateFound(const std::string& error, std::function<void()> acknowledge) = 0;
    virtual void updaterError(const std::string& error, std::function<void()> acknowledge) = 0;
    virtual void downloadStarted(std::function<void()> cancel) = 0;
    virtual void expectedLength(std::uint64_t bytes) = 0;
    virtual void receivedData(std::uint64_t bytes) = 0;
    virtual void extractionStarted() = 0;
    virtual void extractionProgress(double fraction) = 0;
    virtual void readyToInstall(std::function<void(UpdateChoice)> reply) = 0;
    virtual void installing(bool applicationTerminated, std::function<void()> retryTermination) = 0;
    virtual void installed(bool relaunched, std::function<void()> acknowledge) = 0;
    virtual void focusUpdate() = 0;
    virtual void dismissInstallation() = 0;
};

// The questions the framework asks the app. Main thread.
class UpdateDelegate {
public:
    virtual ~UpdateDelegate() = default;
    // None: the check may run; otherwise the refusal's description.
    virtual std::optional<std::string> mayPerformCheck(UpdateCheckKind kind) = 0;
    // True: the relaunch waits until `resume` is called.
    virtual bool relaunchMustWait(std::function<void()> resume) = 0;
    virtual void cycleFinished(const std::optional<std::string>& error) = 0;
};

class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    // Whether there is a feed to check at all (a framework without one never finds an update).
    virtual bool hasFeed() const { return true; }
    // Throws orvan::Error when the updater cannot start.
    virtual void start() = 0;
    virtual double checkInterval() const = 0;
    virtual void setCheckInterval(double seconds) = 0;
    virtual bool automaticChecks() const = 0;
    virtual void checkInBackground() = 0;
    virtual void checkByUser() = 0;
    virtual bool cycleInProgress() const = 0;
    virtual std::optional<std::chrono::system_clock::time_point> lastCheck() const = 0;
    virtual bool canCheck() const = 0;
    // Called whenever canCheck() changes.
    virtual void onCanCheckChanged(std::function<void()> changed) = 0;
};

// The framework on Linux: there is no feed (the package manager updates the app). It starts, says so once
// in the log, never allows a check and never reports a step.
class FeedlessUpdateFramework final : public UpdateFramework {
public:
    bool hasFeed() const override { return false; }
    void start() override;
    double checkInterval() const override { return interval_; }
    void setCheckInterval(double seconds) override { interval_ = seconds; }
    bool automaticChecks() const override { return false; }
    void checkInBackground() override;
    void checkByUser() override;
    bool cycleInProgress() const override { return false; }
    std::optional<std::chrono::system_clock::time_point> lastCheck() const override { return std::nullopt; }
    bool canCheck() const override { return false; }
    void onCanCheckChanged(std::function<void()>) override {}

private:
    double interval_ = 86'400;
};

// The framework's own step-by-step display where there is none: logs each step it is handed and answers
// questions with "not now".
class LoggingUserDriver final : public UpdateUserDriver {
public:
    void permissionRequest(std::function<void(bool)> reply) override;
    void userInitiatedCheckStarted(std::function<void()>) override;
    void updateFound(const UpdateItem& item, const UpdateState&, std::function<void(UpdateChoice)> reply) override;
    void releaseNotesDownloaded(const std::string&) override {}
    void releaseNotesFailed(const std::string&) override {}
    void noUpdateFound(const std::string& error, std::function<void()> acknowledge) override;
    void updaterError(const std::string& error, std::function<void()> acknowledge) override;
    void downloadStarted(std::function<void()>) override {}
    void expectedLength(std::uint64_t) override {}
    void receivedData(std::uint64_t) override {}
    void extractionStarted() override {}
    void extractionProgress(double) override {}
    void readyToInstall(std::function<void(UpdateChoice)> reply) override;
    void installing(bool, std::function<void()>) override {}
    void installed(bool, std::function<void()> acknowledge) override;
    void focusUpdate() override {}
    void dismissInstallation() override {}
};

}  // namespace orvan
