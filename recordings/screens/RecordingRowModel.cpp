/*
 * Turns a library entry, its local manifest and the controller's facts into the plain values a row
 * draws. takenOfflineTag finds the listed entry of a queued recording and hands it to
 * entryStateTag, which collects the elapsed length and the waiting audio and passes them to
 * recordingStateTag, where wording, tone and dot are chosen. Subtitle and avatar colour are worked
 * out separately, and nothing is remembered between calls.
 */
#include "recordings/screens/RecordingRowModel.h"

#include "core/jobs/ClockText.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/RowTexts.h"

namespace orvan {

namespace {

StateTagLook keyed(std::string key, OrvanTone tone, std::map<std::string, CopyValue> params = {},
                   std::optional<OrvanColor> dot = std::nullopt, bool pulse = false) {
    StateTagLook look;
    look.key = CopyRef(std::move(key), std::move(params));
    look.tone = tone;
    look.dot = dot;
    look.pulse = pulse;
    return look;
}

// Leaves `key` empty, which is what makes text() return the literal without asking the table.
StateTagLook literal(std::string text, OrvanTone tone, std::optional<OrvanColor> dot = std::nullopt,
                     bool pulse = false) {
    StateTagLook look;
    look.literal = std::move(text);
    look.tone = tone;
    look.dot = dot;
    look.pulse = pulse;
    return look;
}

}  // namespace

std::string StateTagLook::text(const CopyTable* table) const {
    if (!key) return literal;
    return table ? table->words(*key) : key->key;
}

StateTagLook entryStateTag(const RecordingsShown& shown, const MeetingLibraryEntry& entry) {
    // These values stand when the entry has no localID or no manifest carries that id. The loop
    // does not stop at a match, so if an id were repeated the last manifest would count.
    double elapsed = 0;
    bool waits = false;
    for (const RecordingManifest& m : *shown.recordings())
        if (entry.localID && m.id == *entry.localID) {
            elapsed = shown.elapsedSeconds(m);
            waits = shown.audioWaitsHere(m);
        }
    return recordingStateTag(shown.entryState(entry), elapsed, entry.deliveryPercent, waits);
}

std::optional<StateTagLook> takenOfflineTag(const RecordingsShown& shown, const RecordingManifest& m,
                                            std::span<const MeetingLibraryEntry> entries) {
    // Both facts are required, and an absent queue flag counts as false.
    if (!m.queuedForTranscription.value_or(false) || !m.serverRecordingID) return std::nullopt;
    // An entry without a localID never equals an id, so entries that have no local recording are
    // passed over.
    for (const MeetingLibraryEntry& entry : entries)
        if (entry.localID == m.id) return entryStateTag(shown, entry);
    return std::nullopt;
}

StateTagLook recordingStateTag(MeetingLibraryEntry::State state, double elapsedSeconds,
                               std::optional<std::int64_t> deliveryPercent, bool audioWaitsHere) {
    using State = MeetingLibraryEntry::State;
    namespace C = RecordingsColors;
    switch (state) {
        case State::ready: return keyed("badge.ready", OrvanTone::green);
        case State::recording:
            return keyed("badge.recording", OrvanTone::madder,
                         {{"elapsed", CopyValue::text(formatClock(elapsedSeconds))}}, C::madder, true);
        case State::paused: return keyed("recorder.pill.paused", OrvanTone::saffron);
        case State::preparing: return literal("Preparing audio", OrvanTone::saffron, C::saffronInk, true);
        case State::sending:
            // A missing percent is shown as 0 here, while recordingSubtitle leaves its upload part
            // out in that case.
            return keyed("badge.working.sending_audio", OrvanTone::saffron,
                         {{"percent", CopyValue::number(deliveryPercent.value_or(0))}});
        case State::transcribing:
            return keyed("badge.working.transcribing", OrvanTone::saffron, {}, C::saffronInk, true);
        case State::credit: return keyed("badge.waiting.credit", OrvanTone::saffron);
        case State::connection: return keyed("badge.waiting.network", OrvanTone::saffron);
        // Four states share one tag: waiting audio changes only the key, and the tone stays
        // madder.
        case State::access:
        case State::interrupted:
        case State::attention:
        case State::empty:
            return keyed(audioWaitsHere ? "delivery.audio.upload_stopped" : "badge.attention", OrvanTone::madder);
        case State::saved: return literal("Not transcribed", OrvanTone::neutral);
    }
    // Reached by a state value that no case above handles, so the function still returns a visible
    // tag.
    return keyed("badge.attention", OrvanTone::madder);
}

std::string recordingSubtitle(const MeetingLibraryEntry& entry, const RecordingManifest* local) {
    std::string text;
    // The separator goes in only before a part that follows another, so absent parts leave no
    // stray dots. An imported recording that is sending at 40 percent with no saved length gives
    // "Imported · 40 % uploaded".
    const auto add = [&](const std::string& part) {
        if (!text.empty()) text += " \u00b7 ";
        text += part;
    };
    if (local) {
        // The import is tested first, so a manifest with a source name reads "Imported" even if
        // recordedOffline is set too.
        if (local->importedSourceName) {
            add("Imported");
        } else if (local->recordedOffline.value_or(false)) {
            add("Recorded offline");
        } else {
            add("You");
        }
    }
    if (entry.savedSeconds && *entry.savedSeconds > 0) add(shortDurationText(*entry.savedSeconds));
    if (entry.state == MeetingLibraryEntry::State::sending && entry.deliveryPercent) {
        add(std::to_string(*entry.deliveryPercent) + " % uploaded");
    }
    if (!local) add("on your account");
    return text;
}

OrvanColor avatarColor(std::string_view title, bool live) {
    namespace C = RecordingsColors;
    if (live) return C::madder;
    static constexpr OrvanColor colors[] = {C::indigo, C::madderDeep, C::saffron, C::green, C::inkFaint};
    const std::int64_t sum = codeSum(title, 0);
    // In C++ the remainder of a negative sum is negative, so 5 is added and the remainder taken
    // again to stay within 0 to 4. A sum of -7 gives -2, then 3, which is green; 12 gives 2, which
    // is saffron. The 5 has to match the length of the array.
    return colors[((sum % 5) + 5) % 5];
}

}  // namespace orvan
