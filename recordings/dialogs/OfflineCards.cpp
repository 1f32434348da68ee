/*
 * Turns a manifest and the controller's state into the texts, tones and button choices that the
 * widgets draw, without touching a widget. The page card has two looks, queued or not, while a
 * home row takes one of five. The section adds the header and runs the row function over the list
 * in order.
 */
#include "recordings/dialogs/OfflineCards.h"

#include "recordings/controller/RecordingsTexts.h"
#include "recordings/dialogs/DialogTexts.h"

namespace orvan {

OfflinePageCard offlinePageCard(const RecordingManifest& m, double elapsedSeconds, const CopyTable* copy,
                                std::string_view locale) {
    OfflinePageCard card;
    // A manifest without the flag counts as not queued; the tag and the first command both follow
    // this one value, so they can't disagree.
    card.queued = m.queuedForTranscription.value_or(false);
    card.tag = card.queued ? std::string(kQueuedTag) : firstTwoParts(statusWords(copy, "offline.saved"));
    card.facts = shortDurationText(elapsedSeconds) + " · " + std::to_string(offlineMegabytes(m)) +
                 " MB on this computer · recorded offline " + abbreviatedDateTime(m.createdAt, locale) +
                 " · nothing has left this computer";
    card.firstCommand = card.queued ? std::string("Remove from the queue") : statusWords(copy, "offline.queue");
    card.deleteCommand = statusWords(copy, "offline.delete_here");
    return card;
}

OfflineHomeRow offlineHomeRow(const RecordingManifest& m, const std::optional<UUID>& sendingID, double elapsedSeconds,
                              const CopyTable* copy, std::string_view locale, std::optional<StateTagLook> entryTag) {
    OfflineHomeRow row;
    row.id = m.id;
    row.title = m.title;
    row.subtitle = offlineRowDetail(m, elapsedSeconds, locale);
    // The first match wins. The recording being sent shows "Sending" even if its queued flag is
    // still set, and a queued one shows its entry's tag before the waiting tag. The processing
    // state is read only when the recording isn't queued, so a queued recording whose upload
    // failed gets no Retry button.
    if (sendingID && *sendingID == m.id) {
        row.tag = "Sending";
        row.tone = OfflineHomeRow::Tone::saffron;
        row.sendingDot = true;
    } else if (m.queuedForTranscription.value_or(false) && entryTag) {
        // It no longer waits for a connection: it goes on as its entry in the list does.
        row.tag = entryTag->text(copy);
        // Moved only after its text was read into `tag`. The row's own tone stays neutral here;
        // whoever draws the row takes the tone from entryTag.
        row.entryTag = std::move(entryTag);
    } else if (m.queuedForTranscription.value_or(false)) {
        row.tag = std::string(kQueuedTag);
        row.tone = OfflineHomeRow::Tone::saffron;
    } else if (m.processing != ProcessingState::needsAttention) {
        // The tone is left at its neutral default.
        row.tag = "Not transcribed";
        row.button = OfflineHomeRow::Button::queue;
        row.buttonTitle = statusWords(copy, "offline.queue");
    } else {
        row.tag = "Needs attention · upload failed";
        row.tone = OfflineHomeRow::Tone::madder;
        row.button = OfflineHomeRow::Button::retry;
        row.buttonTitle = "Retry";
    }
    return row;
}

std::string offlineHomeHeader(const std::vector<RecordingManifest>& recordings) {
    return std::to_string(recordings.size()) + " · " + std::to_string(offlineMegabytes(recordings)) + " MB";
}

OfflineHomeSection offlineHomeSection(
    const std::vector<RecordingManifest>& recordings, const std::optional<UUID>& sendingID,
    const std::function<double(const RecordingManifest&)>& elapsedSeconds, const CopyTable* copy,
    std::string_view locale, const std::function<std::optional<StateTagLook>(const RecordingManifest&)>& entryTag) {
    // `entryTag` may be null, and then no row gets an entry tag. `elapsedSeconds` is called
    // unchecked for each recording, so it must be set unless the list is empty.
    OfflineHomeSection section;
    section.header = offlineHomeHeader(recordings);
    for (const RecordingManifest& m : recordings)
        section.rows.push_back(
            offlineHomeRow(m, sendingID, elapsedSeconds(m), copy, locale, entryTag ? entryTag(m) : std::nullopt));
    return section;
}

}  // namespace orvan
