#pragma once

// The app's owner of folder work and the one place through which the rest of the app reaches it: it makes the
// supervisor on first use (when the build carries the worker), follows the account (start at sign-in, stop at
// sign-out) and the two folder settings, and gives the canvas pages their folder states and local progress.
// Used on the main loop.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/UUID.h"
#include "base/async/TaskScope.h"
#include "folders/native/JSON.h"
#include "folders/native/NativeClient.h"
#include "folders/supervisor/WorkerSupervisor.h"

namespace orvan {

class HTTPTransport;
class UserDefaults;

// The account session that folder work's requests ask for their token, device id and generation.
class AppNativeSession final : public NativeSession {
public:
    struct State {
        std::optional<std::string> token;
        std::optional<std::string> device;
        std::uint64_t generation = 0;
    };

    Task<std::optional<std::string>> token() override;
    Task<std::optional<std::string>> device() override;
    Task<std::uint64_t> generation() override;

    template <class F>
    auto withState(F&& change) {
        std::lock_guard lock(mutex_);
        return change(state_);
    }
    std::uint64_t currentGeneration() {
        return withState([](State& s) { return s.generation; });
    }

private:
    std::mutex mutex_;
    State state_;
};

// The error a canvas page gets back from the canvas host, with its code.
class CanvasHostError : public Error {
public:
    explicit CanvasHostError(std::string code) : Error("canvas host: " + code), code(std::move(code)) {}
    std::string code;
};

class FolderWorkHost {
public:
    static constexpr const char* kReadFoldersKey = "orvan.canvas.readFolders";
    static constexpr const char* kFolderQuestionsKey = "orvan.canvas.folderQuestions";

    // What the host uses of the app.
    struct Environment {
        Executor* main = nullptr;                                // the main loop
        std::optional<std::filesystem::path> resources;          // the app's resource folder
        std::optional<std::filesystem::path> developmentWorker;  // a build tree's worker, used when set
        std::filesystem::path applicationSupport;                // "Orvan/Folders" goes below it
        std::string origin;                                      // the account backend's base address
        std::shared_ptr<HTTPTransport> transport;
        // The lasting secret store, made when the supervisor is first made (never for a build without worker).
        std::function<std::shared_ptr<SecretStore>()> secrets;
        UserDefaults* defaults = nullptr;
        // The signed-in account's device token and device id.
        std::function<Task<std::pair<std::optional<std::string>, std::optional<std::string>>>()> account;
        std::function<Task<std::optional<std::string>>()> platformURL;
        std::function<Task<std::string>()> platformToken;
        std::function<bool()> signedIn;
        SupervisorServices services;  // clock, executors and worker start for the supervisor
    };

    explicit FolderWorkHost(Environment environment);
    ~FolderWorkHost();

    void start();  // the account signed in
    void stop();   // the account signed out
    // The program is about to end: a start on its way ends, the supervisor's loop and everything it runs stop,
    // and the task ends once they have ended, so that nothing of folder work runs on while the program's
    // objects are destroyed. The host starts nothing after it.
    Task<void> end();
    void readFoldersChanged();
    // After the number of folder questions at once changed: drops the supervisor and starts a new one.
    void folderQuestionsChanged();
    Task<void> wake();
    // Attaches a folder chosen with `pick` (the canvas host's chooser) to a canvas or node; the backend's reply to
    // the new source, or nothing when the chooser was cancelled. "LOCAL_EXECUTION_UNAVAILABLE" (CanvasHostError)
    // when folder work cannot run here; the supervisor's failures pass through.
    Task<std::optional<JSON>> attach(FolderTarget target, FolderPicker pick);
    Task<void> reindex(std::string sourceID);
    Task<void> stopIndex(std::string sourceID);

    // Whether a folder question of this session is shown as running or just finished.
    bool runningWork();
    JSON progressJSON();
    static JSON folderStatesJSON(const FolderState& state);

    const std::vector<FolderState>& folders() const noexcept { return folders_; }
    std::function<void(const std::vector<FolderState>&)> onFolders;
    // Called on the main loop at most once per display tick (50 ms) with the newest progress.
    std::function<void(std::uint64_t generation)> onProgress;

    bool readFoldersEnabled() const;
    int folderQuestionsAllowed() const;

    const std::shared_ptr<AppNativeSession>& session() const noexcept { return session_; }
    const std::shared_ptr<ProgressStore>& progress() const noexcept { return progress_; }
    const std::shared_ptr<WorkerSupervisor>& supervisor() const noexcept { return supervisor_; }

private:
    std::shared_ptr<WorkerSupervisor> makeSupervisor();
    Task<void> begin(std::shared_ptr<WorkerSupervisor> supervisor);
    Task<void> restart(std::shared_ptr<WorkerSupervisor> dropped);

    struct ProgressPacing {
        std::mutex mutex;
        bool pending = false;               // a hand-off to the main loop is on its way
        std::optional<MonotonicTime> last;  // when the page last heard
    };
    static constexpr Duration kDisplayTick = std::chrono::milliseconds(50);

    Environment environment_;
    std::shared_ptr<ProgressPacing> pacing_ = std::make_shared<ProgressPacing>();
    std::shared_ptr<WorkerSupervisor> supervisor_;
    std::shared_ptr<ProgressStore> progress_ = std::make_shared<ProgressStore>();
    std::shared_ptr<AppNativeSession> session_ = std::make_shared<AppNativeSession>();
    bool started_ = false;
    std::optional<UUID> folderObserver_;
    std::optional<UUID> progressObserver_;
    std::vector<FolderState> folders_;
    bool toldNoWorker_ = false;
    bool toldNoKeychain_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    TaskScope tasks_;  // last: goes first
};

}  // namespace orvan
