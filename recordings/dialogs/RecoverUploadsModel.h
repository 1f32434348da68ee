#pragma once

// What the retry-upload panel lists and says: the recordings whose audio waits on this computer, each row's
// state, subtitle and tag, the count line and the footer (pure functions over the controller's published
// state), and the panel's model, which follows the controller, publishes them when they change and takes the
// panel's buttons. No Qt here. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "recordings/dialogs/DialogPlace.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class CopyTable;
class RecordingOperations;
class RecordingsShown;

struct RecoverUploadsInput {
    std::vector<RecordingManifest> recordings;
    std::optional<UUID> activeID;
    bool sending = false;
    // How many of a recording's ranges are durable or were sent in this run (the controller's count).
    std::function<std::int64_t(const RecordingManifest&)> uploadProgress;
};

struct WaitingRow {
    enum class State { capturingNow, finishedOffline, waiting, stopped };
    enum class Control { none, upload, retry };

    UUID id;
    State state = State::waiting;
    std::string title;
    std::string subtitle;
    std::string tag;
    bool tagStopped = false;  // madder; saffron otherwise
    Control control = Control::none;
    bool operator==(const WaitingRow&) const = default;
};

struct RecoverUploadsView {
    std::vector<WaitingRow> rows;
    std::string countLine;  // "2 recordings · 3.4 MB"
    bool retryAllEnabled = false;
    bool operator==(const RecoverUploadsView&) const = default;
};

// The recordings listed: not deleted here, audio not removed, not importing, with a range not durable yet.
std::vector<RecordingManifest> waitingList(const std::vector<RecordingManifest>& recordings);
// The megabytes of the ranges not durable yet, with one decimal ("0.0").
std::string waitingSizeText(const std::vector<RecordingManifest>& waiting);

RecoverUploadsView recoverUploadsView(const RecoverUploadsInput& input, const CopyTable* copy, std::string_view locale);
// "This computer · " and the account's display name, else its e-mail, else "your account".
std::string recoverAccountLine(const std::optional<std::string>& displayName, const std::optional<std::string>& email);
// "Last check 3:04 PM · retries every 30 s while online".
std::string recoverStatusLine(TimePoint checked, std::string_view locale);

class RecoverUploadsModel {
public:
    struct Options {
        std::string accountLine;  // "This computer · Ada Lovelace"
        const CopyTable* copy = nullptr;
        std::string locale = "en_US";
    };
    // The list is `shown`'s, followed with its sending; the buttons' work is `operations`' (and the server
    // library's refresh), run on `main`; `clock` gives the time of the first check (now) and of each later one.
    RecoverUploadsModel(std::shared_ptr<RecordingsShown> shown, std::shared_ptr<RecordingOperations> operations,
                        DialogPlace place, Executor& main, const Clock& clock, Options options);
    RecoverUploadsModel(const RecoverUploadsModel&) = delete;
    RecoverUploadsModel& operator=(const RecoverUploadsModel&) = delete;

    const std::string& accountLine() const { return options_.accountLine; }
    // The list, the count line and whether "Retry all" may be pressed, as the controller has them.
    const ObservableValue<RecoverUploadsView>& view() const { return view_; }
    // "Last check 3:04 PM · …": the panel's opening, then each "Check again" and "Retry all".
    const ObservableValue<std::string>& statusLine() const { return status_; }

    void close() const;
    void checkAgain();
    void retryAll();
    void retry(UUID id) const;
    void upload(UUID id) const;

private:
    void refresh();
    RecoverUploadsInput input() const;

    std::shared_ptr<RecordingsShown> shown_;
    std::shared_ptr<RecordingOperations> operations_;
    DialogPlace place_;
    ExecutorRef main_;
    const Clock& clock_;
    Options options_;
    ObservableValue<RecoverUploadsView> view_;
    ObservableValue<std::string> status_;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan
