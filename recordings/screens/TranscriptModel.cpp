/*
 * Turns transcript segments into what the screens show, from speaker colours and trimmed text to
 * menu entries and the row to scroll to; PaneLog writes the log lines. The functions work from
 * their arguments and keep no changing state. The speaker order ties several together:
 * extendSpeakerOrder builds it by first appearance, and speakerColor turns a name's place in it
 * into a colour, so colours hold only while the order grows at its end.
 */
#include "recordings/screens/TranscriptModel.h"

#include <algorithm>

#include "base/LocaleTexts.h"
#include "base/Text.h"
#include "core/jobs/ClockText.h"
#include "core/jobs/CopyTable.h"
#include "os/log/Log.h"
#include "recordings/screens/RecorderTexts.h"
#include "recordings/screens/RecordingsColors.h"

namespace orvan::TranscriptModel {

namespace C = RecordingsColors;

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Speaker names compared as canonically equivalent texts.
std::optional<std::size_t> positionOf(const std::vector<std::string>& names, const std::string& name) {
    // An "é" written as one code point and as e plus a combining accent match, since both have the
    // same NFC form.
    const std::string key = text::nfc(name);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name || text::nfc(names[i]) == key) return i;
    return std::nullopt;
}

}  // namespace

const std::vector<ColorRef>& speakerColors() {
    static const std::vector<ColorRef> colors = {C::indigoInk, C::greenInk, C::saffronInk, C::madderInk,
                                                 C::indigoAccent};
    return colors;
}

ColorRef speakerColor(const ServerSegment& segment, const std::vector<std::string>& speakers) {
    const auto& colors = speakerColors();
    if (!segment.speaker) return colors.front();
    const auto at = positionOf(speakers, *segment.speaker);
    // Colours repeat after the fifth speaker: place 5 gives 5 % 5 = 0, the first colour again. A
    // name missing from the order gets the first colour too.
    return at ? colors[*at % colors.size()] : colors.front();
}

std::string speakerName(const ServerSegment& segment) { return segment.speaker.value_or(TranscriptTexts::speaker); }

// Strips only spaces and tabs, so line breaks at either end stay; text of nothing but those two
// gives an empty string.
std::string passageText(const ServerSegment& segment) {
    const std::string& s = segment.text;
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isSpaceOrTab(s[begin])) ++begin;
    while (end > begin && isSpaceOrTab(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// The pointer leads into the segment, so it is good only while that segment lives and its
// translations stay unchanged.
const ServerTranslation* shownTranslation(const ServerSegment& segment, bool showTranslation) {
    if (!showTranslation || !segment.translations || segment.translations->empty()) return nullptr;
    return &segment.translations->front();
}

std::string translationHeader(const std::string& language) {
    return text::uppercased(TranscriptTexts::translationHeader(englishLanguageName(language)), "en");
}

// The first recording with the id decides: if it fails a test below, the result is null and no
// later one is tried. The pointer leads into the caller's vector and lasts only until that
// changes.
const RecordingManifest* playableRecording(const std::vector<RecordingManifest>& recordings,
                                           const std::optional<UUID>& recordingID) {
    if (!recordingID) return nullptr;
    const auto found = std::find_if(recordings.begin(), recordings.end(),
                                    [&](const RecordingManifest& m) { return m.serverRecordingID == *recordingID; });
    if (found == recordings.end()) return nullptr;
    if (found->localAudioRemoved || found->deletedLocally || found->ranges.empty() ||
        found->capture != CaptureState::stopped)
        return nullptr;
    return &*found;
}

PassageMenu passageMenu(const ServerSegment& segment, const std::optional<UUID>& recordingID,
                        const std::vector<RecordingManifest>& recordings) {
    PassageMenu menu;
    if (playableRecording(recordings, recordingID))
        menu.play = TranscriptTexts::play(formatClockShort(segment.startSeconds));
    // Renaming does not depend on a playable recording, so it can be offered where Play is not.
    menu.rename = recordingID.has_value() && segment.speakerBinding.has_value();
    return menu;
}

std::optional<std::string> speakerNameToSend(const std::string& field) {
    std::string name = text::trimWhitespace(field);
    if (name.empty()) return std::nullopt;
    return name;
}

std::vector<std::string> speakerOrder(const std::vector<ServerSegment>& segments) {
    std::vector<std::string> order;
    extendSpeakerOrder(order, segments, 0);
    return order;
}

// Segments before `from` are taken to be in the order already. With order {Ana}, from 1 and
// speakers Ana, Ben, Ana, place 1 appends Ben and place 2 is already known, giving {Ana, Ben}.
void extendSpeakerOrder(std::vector<std::string>& order, const std::vector<ServerSegment>& segments, std::size_t from) {
    std::vector<std::string> keys;  // the names in NFC, for the membership test
    keys.reserve(order.size());
    for (const std::string& name : order) keys.push_back(text::nfc(name));
    std::vector<std::string> spelled = order;  // every spelling met so far: only a new one is normalised
    for (std::size_t i = from; i < segments.size(); ++i) {
        const ServerSegment& s = segments[i];
        if (!s.speaker) continue;
        if (std::find(spelled.begin(), spelled.end(), *s.speaker) != spelled.end()) continue;
        // Remembered before the NFC test, so another spelling of a known name is normalised once
        // and then skipped, without entering the order.
        spelled.push_back(*s.speaker);
        std::string key = text::nfc(*s.speaker);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(std::move(key));
        order.push_back(*s.speaker);
    }
}

bool draftShown(const TranscriptWindow* window, bool live) {
    return live && window && window->live && !window->live->hypothesis.empty();
}

std::string draftText(const ServerLiveDraft& draft) {
    std::string text;
    // Nothing is put between the tokens, so the spacing is whatever they carry.
    for (const ServerLiveHypothesis& token : draft.hypothesis) text += token.text;
    return text;
}

// A shown draft wins over the last passage; the id is upper-cased to match the keys of the list's
// rows.
std::optional<std::string> scrollTarget(const TranscriptWindow* window, bool live) {
    if (draftShown(window, live)) return std::string(kDraftKey);
    if (window && !window->segments.empty()) return window->segments.back().id.uppercase();
    return std::nullopt;
}

// -1 keeps no window apart from a window with no passages, so going from one to the other counts
// as a change.
long passageCount(const TranscriptWindow* window) { return window ? static_cast<long>(window->segments.size()) : -1; }

bool hasTranslations(const TranscriptWindow* window) {
    if (!window) return false;
    return std::any_of(window->segments.begin(), window->segments.end(),
                       [](const ServerSegment& s) { return s.translations && !s.translations->empty(); });
}

std::size_t speakersSoFar(const TranscriptWindow* window) { return window ? speakerOrder(window->segments).size() : 0; }

std::string speakersSoFarText(std::size_t n) { return TranscriptTexts::speakersSoFar(n); }

std::string waitingNote(const RecordingManifest& recording, const CopyTable* table) {
    static constexpr const char* key = "recorder.line.recording.starting";
    if (recording.isLive()) return table ? table->words(key, {}) : std::string(key);
    return TranscriptTexts::afterUpload;
}

void PaneLog::countChanged(long count, long was, const TranscriptWindow* window) {
    const std::string live = window && window->live ? window->live->status : "none";
    const std::string phase = window ? window->phase : "none";
    log::transcript().notice(
        "live transcript: %{public}ld passages (was %{public}ld), live %{public}s, phase %{public}s", count, was, live,
        phase);
}

void PaneLog::readerFailed() { log::transcript().error("live transcript: the reader could not refresh"); }

void PaneLog::following(const UUID& serverID) {
    log::transcript().notice("live transcript: following %{public}s", serverID.lowercase());
}

void PaneLog::stopped(long passages) {
    log::transcript().notice("live transcript: stopped following, %{public}ld passages", passages);
}

}  // namespace orvan::TranscriptModel
