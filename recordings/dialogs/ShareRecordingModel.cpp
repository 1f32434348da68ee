/*
 * Backs the share panel: each button press becomes a coroutine task that reaches the outside
 * through hooks_. An action such as createLink() checks its flag, sets it, clears the old error,
 * notifies and spawns its task; the task awaits the hook, keeps the result or an error, clears the
 * flag and notifies again. busy_ covers making and turning off the link and reading_ covers the
 * two exports, so a link request and an export may overlap. copyTask() and downloadTask() both get
 * their text from exportText().
 */
#include "recordings/dialogs/ShareRecordingModel.h"

#include "base/Error.h"
#include "base/async/Attempt.h"
#include "recordings/dialogs/DialogTexts.h"
#include "recordings/meeting/TranscriptExport.h"

namespace orvan {

namespace {
// One segment with a non-empty list is enough; an unset list and an empty one both count as no
// translations.
bool anyTranslations(const std::vector<ServerSegment>& segments) {
    for (const ServerSegment& s : segments) {
        if (s.translations && !s.translations->empty()) return true;
    }
    return false;
}
}  // namespace

ShareRecordingModel::ShareRecordingModel(Hooks hooks, Executor& main) : hooks_(std::move(hooks)), tasks_(main) {
    if (hooks_.follow) watches_ = hooks_.follow([this] { changed_.notify(); });
}

void ShareRecordingModel::appeared() {
    // Without an account the options keep their current values. The notify that follows lets the
    // panel draw them before the link has been loaded.
    if (const auto account = hooks_.accountKey()) options_ = hooks_.loadOptions(*account);
    changed_.notify();
    if (const auto id = hooks_.serverID()) tasks_.spawn(loadLinkTask(*id));
}

Task<void> ShareRecordingModel::loadLinkTask(UUID id) {
    link_ = co_await hooks_.loadLink(id);
    changed_.notify();
}

void ShareRecordingModel::setOptions(RecordingShareOptions options) {
    options_ = options;
    if (const auto account = hooks_.accountKey()) hooks_.saveOptions(options_, *account);
    changed_.notify();
}

std::optional<std::string> ShareRecordingModel::readerURL() const {
    if (!linkOn() || !link_->token) return std::nullopt;
    return hooks_.linkURL(*link_->token);
}

// With no transcript open the answer isn't known, so it is true and the choice stays on offer;
// exportText() decides again from the segments it has read.
bool ShareRecordingModel::hasTranslations() const {
    const std::optional<UUID> id = hooks_.serverID();
    const TranscriptWindow* open = id ? hooks_.openTranscript(*id) : nullptr;
    if (!open) return true;
    return anyTranslations(open->segments);
}

void ShareRecordingModel::createLink() {
    const std::optional<UUID> id = hooks_.serverID();
    if (!id || busy_) return;
    busy_ = true;
    error_.reset();
    changed_.notify();
    tasks_.spawn(createTask(*id));
}

Task<void> ShareRecordingModel::createTask(UUID id) {
    Attempt<MeetingPublicLink> made = co_await attempt(hooks_.createLink(id));
    if (made.succeeded()) {
        link_ = std::move(*made.value);
    } else {
        error_ = hooks_.linkErrorText(made.failure, true);
    }
    busy_ = false;
    changed_.notify();
}

void ShareRecordingModel::turnOffLink() {
    const std::optional<UUID> id = hooks_.serverID();
    if (!id || busy_) return;
    busy_ = true;
    error_.reset();
    changed_.notify();
    tasks_.spawn(turnOffTask(*id));
}

Task<void> ShareRecordingModel::turnOffTask(UUID id) {
    const Attempt<void> turnedOff = co_await attempt(hooks_.turnOffLink(id));
    if (!turnedOff.succeeded()) {
        error_ = hooks_.linkErrorText(turnedOff.failure, false);
    } else {
        // The link is read again rather than cleared, so link_ holds what the service now reports.
        // busy_ stays set until that second request ends.
        link_ = co_await hooks_.loadLink(id);
    }
    busy_ = false;
    changed_.notify();
}

void ShareRecordingModel::copyLink() {
    if (const auto url = readerURL()) hooks_.copyText(*url);
}

// Gives either text or a message, never both. A missing service id, no task from the hook and a
// render without text all give the "export.empty" words; a failed read gives "export.failed".
Task<ShareRecordingModel::Export> ShareRecordingModel::exportText() {
    const std::optional<UUID> id = hooks_.serverID();
    std::optional<Task<TranscriptWindow>> reading = id ? hooks_.completeTranscript(*id) : std::nullopt;
    if (!reading) co_return Export{std::nullopt, statusWords(hooks_.copy, "export.empty")};
    const Attempt<TranscriptWindow> read = co_await attemptUnlessCancelled(std::move(*reading));
    const std::optional<TranscriptWindow>& transcript = read.value;
    if (!transcript) co_return Export{std::nullopt, statusWords(hooks_.copy, "export.failed")};
    // options_ is read only now, so a choice changed while the transcript was loading still counts
    // in this export.
    const RecordingShareOptions options = options_.applied(anyTranslations(transcript->segments));
    std::optional<std::string> text = TranscriptExport::render(transcript->title, transcript->segments, options);
    if (!text) co_return Export{std::nullopt, statusWords(hooks_.copy, "export.empty")};
    co_return Export{std::move(text), {}};
}

void ShareRecordingModel::copyExport() {
    if (!canExport()) return;
    reading_ = true;
    error_.reset();
    changed_.notify();
    tasks_.spawn(copyTask());
}

Task<void> ShareRecordingModel::copyTask() {
    Export result = co_await exportText();
    reading_ = false;
    if (result.text) {
        hooks_.copyText(*result.text);
        hooks_.confirm(statusWords(hooks_.copy, "copy.done"), false);
    } else {
        error_ = result.message;
        hooks_.confirm(result.message.empty() ? statusWords(hooks_.copy, "copy.failed") : result.message, true);
    }
    changed_.notify();
}

void ShareRecordingModel::download() {
    if (!canExport()) return;
    reading_ = true;
    error_.reset();
    changed_.notify();
    tasks_.spawn(downloadTask());
}

Task<void> ShareRecordingModel::downloadTask() {
    Export result = co_await exportText();
    // reading_ ends before the save dialog opens: the buttons come back while the person chooses a
    // place, and cancelling there leaves no state to undo.
    reading_ = false;
    changed_.notify();
    if (!result.text) {
        error_ = result.message;
        changed_.notify();
        co_return;
    }
    // The name comes from the transcript's title as the entry shows it.
    const std::optional<std::filesystem::path> where =
        co_await hooks_.chooseSaveLocation(proposedFileName(hooks_.title(), options_.format));
    if (!where) co_return;
    if (!co_await hooks_.writeFile(*where, std::move(*result.text))) {
        error_ = kSaveFailed;
        changed_.notify();
    }
}

std::string ShareRecordingModel::proposedFileName(std::string_view title, RecordingShareOptions::Format format) {
    std::string name;
    for (const char c : title) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7f) continue;
        name += c;
    }
    // Leading spaces go along with the dots: " ..Plan" becomes "Plan", and a title of only dots
    // and spaces becomes empty and takes the fallback name.
    const std::size_t start = name.find_first_not_of(". ");
    name = start == std::string::npos ? std::string() : name.substr(start);
    if (name.empty()) name = "Recording";
    const std::string extension = "." + std::string(TranscriptExport::fileExtension(format));
    // A file name holds at most 255 bytes: a longer title is cut at a character boundary.
    const std::size_t room = 255 - extension.size();
    if (name.size() > room) {
        // name[cut] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx)
        // the cut moves back, so no character is split: with room 251 and a two-byte character at
        // bytes 250 and 251, the name ends at 250 bytes.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name + extension;
}

}  // namespace orvan
