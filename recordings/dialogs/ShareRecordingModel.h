#pragma once

// The share panel's state: the recording's public link (read, made, turned off, one request at a time) and
// the transcript export (copied or saved as a file) with the remembered export choices. Main thread only;
// the panel's tasks end with it.

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/dialogs/FollowChanges.h"
#include "recordings/library/TranscriptWindow.h"
#include "recordings/meeting/MeetingPublicLink.h"
#include "recordings/meeting/RecordingShareOptions.h"

namespace orvan {

class CopyTable;

class ShareRecordingModel {
public:
    struct Hooks {
        std::function<std::optional<UUID>()> serverID;
        std::function<std::string()> title;                      // the entry's title, "Recording" without one
        std::function<std::optional<std::string>()> accountKey;  // none without a grant
        std::function<RecordingShareOptions(const std::string& account)> loadOptions;
        std::function<void(const RecordingShareOptions&, const std::string& account)> saveOptions;
        std::function<Task<std::optional<MeetingPublicLink>>(UUID)> loadLink;
        std::function<Task<MeetingPublicLink>(UUID)> createLink;  // throws on failure
        std::function<Task<void>(UUID)> turnOffLink;              // throws on failure
        std::function<std::optional<std::string>(std::string_view token)> linkURL;
        std::function<std::string(std::exception_ptr, bool creating)> linkErrorText;
        std::function<const TranscriptWindow*(UUID)> openTranscript;  // the library's window, if any
        // The whole transcript (at most 500 pages); none without a server library; throws when reading fails.
        std::function<std::optional<Task<TranscriptWindow>>(UUID)> completeTranscript;
        std::function<void(const std::string&)> copyText;
        std::function<void(const std::string& text, bool failed)> confirm;  // the copy confirmation
        // Asks where to save under the proposed name; the answer is none when the person cancelled.
        std::function<Task<std::optional<std::filesystem::path>>(std::string proposed)> chooseSaveLocation;
        // Writes the file atomically; false when that fails.
        std::function<Task<bool>(std::filesystem::path, std::string)> writeFile;
        std::function<void()> close;
        const CopyTable* copy = nullptr;
        // The controller's changes the panel reads afresh (the title, the service id, the loaded transcript).
        FollowChanges follow;
    };

    static constexpr const char* kSaveFailed = "The file couldn't be saved.";

    ShareRecordingModel(Hooks hooks, Executor& main);

    void appeared();  // the remembered choices, then the link
    void setOptions(RecordingShareOptions options);
    void createLink();
    void turnOffLink();
    void copyLink();
    void copyExport();
    void download();
    void close() { hooks_.close(); }

    const std::optional<MeetingPublicLink>& link() const { return link_; }
    const RecordingShareOptions& options() const { return options_; }
    bool reading() const { return reading_; }
    bool busy() const { return busy_; }
    const std::optional<std::string>& error() const { return error_; }

    std::string heading() const { return "Share \u201c" + hooks_.title() + "\u201d"; }
    bool linkOn() const { return link_ && link_->active; }
    // The reader address when the link is on and its token makes one.
    std::optional<std::string> readerURL() const;
    bool linksAllowed() const { return !link_ || link_->publicLinksAllowed.value_or(true); }
    bool canCreate() const { return !busy_ && linksAllowed() && hooks_.serverID().has_value(); }
    bool canExport() const { return !reading_ && hooks_.serverID().has_value(); }
    bool hasTranslations() const;

    // The service's title as a file name: "/" and control characters dropped, leading dots stripped,
    // "Recording" when nothing is left, cut to fit a file name's 255 bytes; then "." and the format's extension.
    static std::string proposedFileName(std::string_view title, RecordingShareOptions::Format format);

    const Observable& changed() const { return changed_; }

private:
    Observable changed_;
    struct Export {
        std::optional<std::string> text;
        std::string message;
    };
    Task<void> loadLinkTask(UUID id);
    Task<void> createTask(UUID id);
    Task<void> turnOffTask(UUID id);
    Task<Export> exportText();
    Task<void> copyTask();
    Task<void> downloadTask();

    Hooks hooks_;
    std::optional<MeetingPublicLink> link_;
    RecordingShareOptions options_;
    bool reading_ = false;
    bool busy_ = false;
    std::optional<std::string> error_;
    std::vector<Observable::Subscription> watches_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
