/*
 * Turns the recording and the controller's facts into the pieces of the recorder page. The status,
 * banner, upload row and explanation each test their cases in a fixed order and return at the
 * first match, so the order of the ifs is the priority between states. Lane views pass through
 * laneStatusTexts, which looks up their wording before recorderStatus splits it into pill and
 * line. Nothing is remembered between calls; the caller owns the level history and passes it in.
 */
#include "recordings/screens/RecorderStatus.h"

#include <chrono>

#include "base/CountText.h"
#include "base/LocaleTexts.h"
#include "base/Text.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/screens/RecorderTexts.h"
#include "recordings/screens/RecordingsColors.h"

namespace orvan {

namespace {

namespace C = RecordingsColors;

// Without a table the key itself is returned and the params are dropped, so a page drawn before
// the texts are read still shows something.
std::string words(const CopyTable* table, std::string_view key, const std::map<std::string, CopyValue>& params = {}) {
    return table ? table->words(key, params) : std::string(key);
}

// Empty text gives no parts, not one empty part, and recorderStatus relies on that to fall back to
// the lane's own pill. "audio lost · b · c" gives three parts. The search moves on by the
// separator's length in bytes, which is more than its three visible characters.
std::vector<std::string> splitParts(const std::string& text) {
    static constexpr std::string_view join = " \u00b7 ";
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(join, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + join.size();
    }
    return parts;
}

// Works on the first grapheme, not the first byte, so an accented or multi-byte letter is raised
// whole. The fixed locale keeps the result the same whatever the user's language.
std::string capitalisedFirst(const std::string& text) {
    const auto first = text::graphemePrefix(text, 1);
    return text::uppercased(first, "en_US") + text.substr(first.size());
}

// Only the first non-empty row headed "Code" decides, by its last cell; later "Code" rows are not
// read. Empty rows must be skipped before front() is called on them.
bool asksForSignIn(const MeetingView::Result& view) {
    if (view.state != "recording.blocked") return false;
    for (const auto& row : view.detail) {
        if (row.empty()) continue;
        if (row.front() != "Code") continue;
        return row.back() == "organization_sso_required" || row.back() == "organization_sso_reauthentication_required";
    }
    return false;
}

}  // namespace

// The params fill the line and the banner but not the pill. A line or banner the view does not
// have stays unset, so callers can tell it from an empty text.
LaneTexts laneStatusTexts(const MeetingView::Result& view, const CopyTable* table) {
    const MeetingView::Words w = view.words();
    std::map<std::string, CopyValue> params;
    for (const auto& [name, value] : w.params) params.emplace(name, CopyValue::text(value));
    LaneTexts texts;
    texts.pill = words(table, w.pill);
    if (w.line) texts.line = words(table, *w.line, params);
    if (w.banner) texts.banner = words(table, *w.banner, params);
    return texts;
}

// A missing state counts as online.
bool laneOffline(const std::optional<std::string>& laneState) {
    const std::string state = laneState.value_or("");
    return state == "offline" || state == "off";
}

RecorderStatus recorderStatus(const RecordingManifest& recording, const RecorderFacts& facts) {
    if (recording.capture == CaptureState::paused) {
        return {words(facts.table, "recorder.pill.paused"),
                OrvanTone::saffron,
                std::nullopt,
                words(facts.table, "recorder.line.paused"),
                {}};
    }
    // Both times are needed, and the limit is strict: 59 seconds after the wake this status still
    // shows, at 60 it gives way to the cases below.
    if (facts.sleptAt && facts.wokeAt && facts.now - *facts.wokeAt < std::chrono::seconds(60)) {
        return {RecorderTexts::sleptPill,
                OrvanTone::saffron,
                std::nullopt,
                RecorderTexts::sleptLine(shortTimeText(*facts.sleptAt, facts.locale),
                                         shortTimeText(*facts.wokeAt, facts.locale)),
                {}};
    }
    if (recording.recordedOffline.value_or(false)) {
        return {RecorderTexts::offlineModePill, OrvanTone::saffron, C::madder, RecorderTexts::offlineModeLine, {}};
    }
    if (!facts.laneView) {
        return {
            words(facts.table, "recorder.pill.recording"),
            OrvanTone::madder,
            C::madder,
            words(facts.table, recording.isLive() ? "recorder.line.recording.live" : "recorder.line.recording.upload"),
            {}};
    }
    const MeetingView::Result& view = *facts.laneView;
    const LaneTexts texts = laneStatusTexts(view, facts.table);
    // These states keep the ordinary recording pill and dot, and only the line and the actions
    // come from the lane. A missing line becomes an empty one here, while the path below leaves it
    // unset.
    if (view.state == "recording.starting" || view.state == "recording.behind" || view.state == "recording.backfill") {
        return {words(facts.table, "recorder.pill.recording"), OrvanTone::madder, C::madder, texts.line.value_or(""),
                view.actions};
    }
    // For the other states the line supplies both texts: "audio lost · b · c" gives the pill
    // "audio lost" and the line "B · c". A line of one part gives a pill alone. The dot stays
    // unset.
    const std::vector<std::string> parts = splitParts(texts.line.value_or(""));
    RecorderStatus status;
    status.pill = parts.empty() ? texts.pill : parts.front();
    std::string rest;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (i > 1) rest += " \u00b7 ";
        rest += parts[i];
    }
    if (!rest.empty()) status.line = capitalisedFirst(rest);
    static const std::set<std::string, std::less<>> danger = {"recording.not_saving", "recording.at_risk",
                                                              "recording.lost", "recording.offline_at_risk"};
    status.tone = danger.contains(view.state) ? OrvanTone::madder : OrvanTone::saffron;
    status.actions = view.actions;
    // Added after the lane's own actions, so it comes last in the row.
    if (asksForSignIn(view)) status.actions.push_back("sign_in_again");
    return status;
}

// A recording made in offline mode comes before a lane that is offline, and both come before
// missing credit. Only the credit banner offers to try again.
std::optional<RecorderBanner> recorderBanner(const RecordingManifest& recording, const RecorderFacts& facts) {
    if (recording.recordedOffline.value_or(false)) {
        return RecorderBanner{"wifi.slash", std::nullopt, words(facts.table, "offline.start"), false};
    }
    if (laneOffline(facts.laneState)) {
        return RecorderBanner{"wifi.slash", RecorderTexts::offlineBold, RecorderTexts::offlineBanner, false};
    }
    if (facts.holdStatus == "pending_credit") {
        return RecorderBanner{"exclamationmark.circle", RecorderTexts::noCreditBold, RecorderTexts::noCreditBanner,
                              true};
    }
    return std::nullopt;
}

std::string recorderActionTitle(std::string_view action) {
    static const std::map<std::string, std::string, std::less<>> titles = {
        {"continue_offline", RecorderTexts::continueOffline},
        {"stay_live", RecorderTexts::stayLive},
        {"go_live", RecorderTexts::goLiveAgain},
        {"retry", RecorderTexts::tryAgain},
        {"sign_in_again", RecorderTexts::signInAgain},
    };
    // The fixed titles go first because the general rule would write "stay_live" as "Stay Live".
    // That rule lowers each letter that does not start a word, so "open_SETTINGS" becomes "Open
    // Settings".
    if (auto found = titles.find(action); found != titles.end()) return found->second;
    std::string title;
    bool start = true;
    for (char c : action) {
        if (c == '_') {
            title += ' ';
            start = true;
            continue;
        }
        title += start ? text::asciiUppercase(c) : text::asciiLowercase(c);
        start = false;
    }
    return title;
}

UploadRow recorderUploadRow(const RecordingManifest& recording, bool laneIsOffline, double elapsedSeconds) {
    std::int64_t sent = 0;
    // Counts over the recording's ranges, not over the durable ids, so an id without a range here
    // adds nothing and the sent count cannot pass the total.
    for (const AudioRange& range : recording.ranges) sent += recording.durableRangeIDs.contains(range.id) ? 1 : 0;
    const auto total = static_cast<std::int64_t>(recording.ranges.size());
    if (recording.recordedOffline.value_or(false)) {
        return {"wifi.slash", C::saffronInk, RecorderTexts::notUploading,
                RecorderTexts::savedOffline(shortDurationText(elapsedSeconds)), RecorderTexts::offlineTag};
    }
    if (laneIsOffline) {
        return {"wifi.slash", C::saffronInk, RecorderTexts::uploadWaits, RecorderTexts::partsSentAndSaved(sent, total),
                RecorderTexts::waitingTag};
    }
    return {"icloud.and.arrow.up", OrvanColor::greenText,
            recording.isLive() ? RecorderTexts::uploadingLive : RecorderTexts::uploading,
            RecorderTexts::partsSent(sent, total), std::nullopt};
}

// Uses the same precedence as the upload row, so that the two agree.
std::string_view recorderExplanation(const RecordingManifest& recording, bool laneIsOffline) {
    if (recording.recordedOffline.value_or(false)) return RecorderTexts::finishOffline;
    if (laneIsOffline) return RecorderTexts::finishWithoutConnection;
    return RecorderTexts::finishLive;
}

void appendLevel(std::vector<double>& levels, double level) {
    levels.push_back(level);
    // At 31 entries the oldest one goes; a longer history passed in is also cut to its newest 30.
    if (levels.size() >= 31) levels.erase(levels.begin(), levels.end() - 30);
}

// Only the typed title is trimmed; the current one is compared as it stands.
std::optional<std::string> renameTo(std::string_view current, std::string_view typed) {
    std::string trimmed = text::trimWhitespace(typed);
    if (trimmed.empty() || trimmed == current) return std::nullopt;
    return trimmed;
}

}  // namespace orvan
