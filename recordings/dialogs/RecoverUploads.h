#pragma once

// What the retry-upload panel lists and says: the recordings whose audio waits on this computer, each row's
// state, subtitle and tag, the count line and the footer. Pure functions over the controller's published
// state; the panel redraws from them on every change.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "base/UUID.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class CopyTable;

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

}  // namespace orvan
