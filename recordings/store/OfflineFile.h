#pragma once

// The row a list of recordings made without a connection shows: title, date, length and size, a state with a
// short label, the actions the row offers and the warning before deleting it. It speaks of the device as "this
// iPhone": it stands ready for a companion client that shares this model.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Time.h"
#include "base/UUID.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

struct OfflineFile {
    struct Queued {
        bool waitingForConnection = false;
        bool operator==(const Queued&) const = default;
    };
    struct Transcribing {
        std::optional<double> progress;
        std::string stage;
        bool operator==(const Transcribing&) const = default;
    };
    struct NeedsAttention {
        std::string reason;
        bool canRetry = false;
        bool operator==(const NeedsAttention&) const = default;
    };
    struct NotTranscribed {
        bool operator==(const NotTranscribed&) const = default;
    };
    struct Transcribed {
        bool operator==(const Transcribed&) const = default;
    };
    using State = std::variant<Queued, Transcribing, NeedsAttention, NotTranscribed, Transcribed>;

    enum class Action { queue, play, removeFromQueue, retry, openMeeting, deleteAudio };
    struct DeleteWarning {
        std::string text;
        bool danger = false;
        bool operator==(const DeleteWarning&) const = default;
    };

    UUID id;
    std::string title;
    TimePoint recordedAt;
    double seconds = 0;
    std::int64_t bytes = 0;
    State state;
    std::optional<UUID> serverRecordingID;

    // The row of a stopped offline recording still on the device; nothing for any other.
    static std::optional<OfflineFile> of(const RecordingManifest& manifest, bool sending, bool online,
                                         const std::optional<std::string>& stage);

    std::vector<Action> actions() const;
    std::optional<std::string> chip() const;
    DeleteWarning deleteWarning() const;

    bool operator==(const OfflineFile&) const = default;
};

// "queue", "play", "removeFromQueue", "retry", "openMeeting", "delete"; parse gives nothing for other texts.
std::string_view toString(OfflineFile::Action action);
std::optional<OfflineFile::Action> parseOfflineFileAction(std::string_view text);

}  // namespace orvan
