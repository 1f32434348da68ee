/*
 * Derives the row for an offline recording from its manifest and from what the caller knows of the
 * moment: whether it is sending, whether there is a connection and which stage text was last
 * reported. The static constructor filters out unsuitable manifests, measures length and size, and
 * settles one state. Actions, chip and delete warning then depend on that stored state alone, so a
 * row has to be built again when the manifest or the stage changes.
 */
#include "recordings/store/OfflineFile.h"

#include <cmath>
#include <set>

namespace orvan {

namespace {

// Matches whole stage texts exactly; an absent or unfamiliar stage falls back to "Transcribing".
std::string stageLabel(const std::optional<std::string>& stage) {
    if (!stage) return "Transcribing";
    if (*stage == "Waiting for the transcriber") return "Queued";
    if (*stage == "Sending audio to Tallwick") return "Sending";
    if (*stage == "Finishing the transcript") return "Finishing";
    return "Transcribing";
}

// The first matching rule wins, so the order is the priority: completion beats every problem, a
// problem beats sending, and sending beats the queue. A confirmed recording is Transcribed even
// while sending is true.
OfflineFile::State stateOf(const RecordingManifest& m, bool sending, bool online,
                           const std::optional<std::string>& stage) {
    // all_of is true for an empty list, so without the first test a recording with no ranges would
    // count as fully durable.
    const bool allDurable =
        !m.ranges.empty() && std::all_of(m.ranges.begin(), m.ranges.end(),
                                         [&](const AudioRange& r) { return m.durableRangeIDs.contains(r.id); });
    if (m.serverCompletionConfirmed.value_or(false) || stage == "Transcribed") return OfflineFile::Transcribed{};
    if (m.processing == ProcessingState::waitingForCredit || stage == "Waiting for credit")
        return OfflineFile::NeedsAttention{"Waiting for credit. Add credit, then retry.", true};
    // The manifest's error text decides on retrying: a message containing "could not be verified"
    // gives canRetry false, any other message or none gives true.
    if (m.processing == ProcessingState::needsAttention) {
        if (!m.lastError) return OfflineFile::NeedsAttention{"Transcription needs attention.", true};
        return OfflineFile::NeedsAttention{*m.lastError,
                                           m.lastError->find("could not be verified") == std::string::npos};
    }
    if (stage == "Needs attention") return OfflineFile::NeedsAttention{"Transcription needs attention.", true};
    if (sending) {
        // Collecting ids in a set counts each id once. With 4 of 10 ranges durable the progress is
        // 0.4; no ranges give 0 and avoid dividing by zero.
        std::set<UUID> durable;
        for (const AudioRange& r : m.ranges)
            if (m.durableRangeIDs.contains(r.id)) durable.insert(r.id);
        const double progress = m.ranges.empty() ? 0.0 : double(durable.size()) / double(m.ranges.size());
        return OfflineFile::Transcribing{progress, "Sending"};
    }
    // Durable ranges alone are not enough: without a server recording id the row falls through to
    // Queued or NotTranscribed.
    if (allDurable && m.serverRecordingID) return OfflineFile::Transcribing{std::nullopt, stageLabel(stage)};
    if (m.queuedForTranscription.value_or(false)) return OfflineFile::Queued{!online};
    return OfflineFile::NotTranscribed{};
}

}  // namespace

// An absent recordedOffline counts as false, so such a manifest gets no row.
std::optional<OfflineFile> OfflineFile::of(const RecordingManifest& m, bool sending, bool online,
                                           const std::optional<std::string>& stage) {
    if (!m.recordedOffline.value_or(false) || m.deletedLocally || m.localAudioRemoved ||
        m.capture != CaptureState::stopped)
        return std::nullopt;
    // Length and size are measured separately. The length uses the stated total, or the end sample
    // when there is none; the size adds up just the ranges present, at two bytes a sample. A total
    // of 480000 samples with no ranges gives 30 seconds and 0 bytes.
    const std::int64_t samples = m.totalSamples.value_or(m.endSample());
    std::int64_t covered = 0;
    for (const AudioRange& r : m.ranges) covered += r.endSample - r.startSample;
    return OfflineFile{m.id,
                       m.title,
                       m.createdAt,
                       double(samples) / 16000.0,
                       2 * covered,
                       stateOf(m, sending, online, stage),
                       m.serverRecordingID};
}

// Queued and Transcribing rows offer no deletion; a queued one has to leave the queue first. The
// last return is reached by Transcribed alone, the only state with a meeting to open.
std::vector<OfflineFile::Action> OfflineFile::actions() const {
    using A = Action;
    if (std::holds_alternative<Queued>(state)) return {A::play, A::removeFromQueue};
    if (std::holds_alternative<Transcribing>(state)) return {A::play};
    if (const auto* n = std::get_if<NeedsAttention>(&state)) {
        if (n->canRetry) return {A::retry, A::play, A::deleteAudio};
        return {A::play, A::deleteAudio};
    }
    if (std::holds_alternative<NotTranscribed>(state)) return {A::queue, A::play, A::deleteAudio};
    return {A::openMeeting, A::play, A::deleteAudio};
}

std::optional<std::string> OfflineFile::chip() const {
    if (const auto* q = std::get_if<Queued>(&state))
        return q->waitingForConnection ? "Waiting for a connection" : "Queued";
    if (const auto* t = std::get_if<Transcribing>(&state)) {
        // Absent progress means the share is unknown, so the stage stands alone. Otherwise the
        // fraction is rounded to a whole percentage: 0.4 with "Sending" reads "Sending 40 %".
        if (!t->progress) return t->stage;
        return t->stage + " " + std::to_string(std::lround(*t->progress * 100)) + " %";
    }
    if (std::holds_alternative<NeedsAttention>(state)) return "Needs attention";
    if (std::holds_alternative<NotTranscribed>(state)) return "Not transcribed";
    return std::nullopt;
}

OfflineFile::DeleteWarning OfflineFile::deleteWarning() const {
    if (std::holds_alternative<Transcribed>(state))
        return {"The meeting and its transcript stay in Orvan. Only the audio on this iPhone is deleted.", false};
    return {"This recording exists only on this iPhone. Deleting it removes it for good.", true};
}

// The word for deleteAudio is "delete", not the enumerator's name.
std::string_view toString(OfflineFile::Action action) {
    switch (action) {
        case OfflineFile::Action::queue: return "queue";
        case OfflineFile::Action::play: return "play";
        case OfflineFile::Action::removeFromQueue: return "removeFromQueue";
        case OfflineFile::Action::retry: return "retry";
        case OfflineFile::Action::openMeeting: return "openMeeting";
        case OfflineFile::Action::deleteAudio: return "delete";
    }
    return "";
}

// Searches by toString, so both directions share one spelling. An action missing from this list
// could be written but not parsed.
std::optional<OfflineFile::Action> parseOfflineFileAction(std::string_view text) {
    for (auto a : {OfflineFile::Action::queue, OfflineFile::Action::play, OfflineFile::Action::removeFromQueue,
                   OfflineFile::Action::retry, OfflineFile::Action::openMeeting, OfflineFile::Action::deleteAudio})
        if (toString(a) == text) return a;
    return std::nullopt;
}

}  // namespace orvan
