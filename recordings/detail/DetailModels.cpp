/*
 * Turns recording manifests, library entries, service reports and assistant results into the rows,
 * texts, buttons and menu items that a recording's page, cards and preview display. Nothing is
 * kept between calls: apart from a constant title table, each function works only from its
 * arguments, and a missing input is a null pointer or an empty optional. The page functions build
 * on pageFacts, which settles which recording, entry and service id belong together; the menu,
 * link, playback and empty-transcript rules then read that result instead of searching again.
 * Delivery rows are made first and then read box by box for icon, word, tone and detail. Some
 * results point into the caller's containers, so those must outlive them.
 */
#include "recordings/detail/DetailModels.h"

#include <algorithm>

#include "base/LocaleTexts.h"
#include "core/jobs/ClockText.h"
#include "core/jobs/CopyTable.h"
#include "launcher/gateway/PlatformError.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/detail/DetailTexts.h"

namespace orvan {

namespace {

// The separator is the middle dot with one space on each side; the code that splits, joins and
// collapses texts relies on exactly that spacing.
constexpr std::string_view kSeparator = " \u00b7 ";
constexpr std::string_view kMiddleDot = "\u00b7";

// Tests for a placeholder starting at `at`, which must be a valid index. The name needs at least
// one character, so "{}", "{Name}" and "{a1}" are ordinary text. `end` is set only on success, to
// the position just past the closing brace.
bool placeholderAt(std::string_view text, std::size_t at, std::size_t& end) {
    if (text[at] != '{') return false;
    std::size_t i = at + 1;
    while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || text[i] == '_')) ++i;
    if (i == at + 1 || i >= text.size() || text[i] != '}') return false;
    end = i + 1;
    return true;
}

// Strips in any mix and order, since a dot may hide a space and the reverse: " ·  · Ready · "
// becomes "Ready". The dot is removed by its full size because it may take more than one byte;
// cutting a single char would leave half a character.
std::string trimDots(std::string text) {
    for (;;) {
        if (!text.empty() && text.front() == ' ') {
            text.erase(0, 1);
        } else if (text.starts_with(kMiddleDot)) {
            text.erase(0, kMiddleDot.size());
        } else {
            break;
        }
    }
    for (;;) {
        if (!text.empty() && text.back() == ' ') {
            text.pop_back();
        } else if (text.ends_with(kMiddleDot)) {
            text.resize(text.size() - kMiddleDot.size());
        } else {
            break;
        }
    }
    return text;
}

// The names come out in the order of the language codes, not of the names, and a set holds a code
// once however many passages use it.
std::vector<std::string> sortedNames(const std::set<std::string>& codes) {
    std::vector<std::string> names;
    for (const std::string& code : codes) names.push_back(englishLanguageName(code));
    return names;
}

std::string joined(const std::vector<std::string>& parts, std::string_view with) {
    std::string out;
    for (const std::string& p : parts) {
        // The separator depends on what has been written so far, so an empty first part leaves no
        // separator at the front.
        if (!out.empty()) out += with;
        out += p;
    }
    return out;
}

// The controller's own line for the local recording wins over the audio step computed from the
// facts.
std::optional<DeliverySteps::Step> audioStepOf(const DeliveryInputs& in, const DeliverySteps& steps) {
    return in.lineStep ? in.lineStep : std::optional<DeliverySteps::Step>(steps.audio);
}

}  // namespace

std::string cleanStatusText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input: text that only becomes a placeholder once an inner one is removed
    // stays. "{a{b}c}" gives "{ac}".
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = 0;
        if (placeholderAt(text, i, end)) {
            i = end;
            continue;
        }
        out += text[i++];
    }
    // This is what remains when a placeholder between two separators goes: "Sent · {size} · Today"
    // becomes "Sent ·  · Today", then "Sent · Today".
    const std::string doubled = std::string(kSeparator) + " " + std::string(kMiddleDot) + " ";
    // The search resumes at the replaced spot rather than after it, because the new separator can
    // form another pair with what follows. Three separators in a row thus shrink to one.
    for (std::size_t at = out.find(doubled); at != std::string::npos; at = out.find(doubled, at))
        out.replace(at, doubled.size(), kSeparator);
    return trimDots(std::move(out));
}

std::string statusText(const CopyTable* copy, const CopyRef& ref) {
    return cleanStatusText(copy ? copy->words(ref) : ref.key);
}

// ---- Delivery card ----

std::vector<DeliveryRow> deliveryRows(const DeliveryInputs& in) {
    // The row order is fixed: saved, audio, transcript, actions. The saved row is left out for an
    // imported recording or when there is no saved step, so a card has four rows or three, and
    // deliveryRetryBox depends on those counts.
    const DeliverySteps steps = DeliverySteps::compute(in.thisDevice, in.facts, in.server);
    std::vector<DeliveryRow> rows;
    if (steps.saved && !(in.local && in.local->importedSourceName))
        rows.push_back({std::string(DeliverySteps::labels[0]), steps.saved, std::nullopt, false});
    DeliveryRow audio{std::string(DeliverySteps::labels[1]), audioStepOf(in, steps), std::nullopt, false};
    // `lineText` may be empty even with a step; stepDetail then falls back to the step's own text.
    if (in.lineStep) audio.text = in.lineText;
    // Only the service can tell how far a recording is that this computer's own delivery does not decide.
    const auto checking = [&](DeliveryRow& row) {
        // Clearing the step as well as setting the text makes the box show the faint dot and "Not
        // yet" instead of a state that is not known.
        if (!in.serverPending) return;
        row.step.reset();
        row.text = kDeliveryChecking;
    };
    // Only an audio step that would read as not started is replaced. A controller line, or any
    // further progress, is already known here and stays visible while the service is asked.
    if (!in.lineStep && steps.audio.copy.key == "delivery.audio.not_started") checking(audio);
    // The boxes the service's report decides, from a report an earlier read found.
    const bool stale = in.server && in.serverStale;
    // An audio box filled from the controller's line does not come from the service's report, so
    // an old report does not mark it.
    audio.stale = stale && !in.lineStep;
    // Must follow the checking step above: a box still being checked has no step and so offers no
    // retry. The key test adds a case whose retry does not depend on the step being in the
    // attention state.
    audio.retry = in.local && !in.capturingThis && in.waitsHere && audio.step &&
                  (audio.step->state == DeliverySteps::State::attention ||
                   audio.step->copy.key == "delivery.audio.attention.parts");
    rows.push_back(std::move(audio));
    DeliveryRow transcript{std::string(DeliverySteps::labels[2]), steps.transcript, std::nullopt, false, stale};
    DeliveryRow actions{std::string(DeliverySteps::labels[3]), steps.actions, std::nullopt, false, stale};
    checking(transcript);
    checking(actions);
    rows.push_back(std::move(transcript));
    rows.push_back(std::move(actions));
    return rows;
}

// Follows the layout made by deliveryRows: four rows put the saved box first and audio at index 1,
// three rows start with audio.
std::size_t deliveryRetryBox(std::size_t rows) { return rows == 4 ? 1 : 0; }

int deliveryColumns(bool compact, std::size_t rows, int width) {
    const int wanted = compact ? 2 : static_cast<int>(std::max<std::size_t>(rows, 1));
    if (width <= 0) return wanted;
    // Tries the wanted count, then 2, then 1, never 3 on the way down from 4. With four rows, 600
    // gives 4 columns; 500 gives 125 each, too narrow, so 2; 280 gives 140 each even in two, so 1.
    for (int columns = wanted; columns > 1; columns = columns > 2 ? 2 : 1)
        if (width / columns >= kStepBoxMinWidth) return columns;
    return 1;
}

// No step looks the same as one not started, and done and available share the check mark.
StepIcon stepIcon(const std::optional<DeliverySteps::Step>& step) {
    if (!step) return StepIcon::faintDot;
    switch (step->state) {
        case DeliverySteps::State::notStarted: return StepIcon::faintDot;
        case DeliverySteps::State::inProgress: return StepIcon::pulsingDot;
        case DeliverySteps::State::waiting: return StepIcon::stillDot;
        case DeliverySteps::State::attention: return StepIcon::attention;
        case DeliverySteps::State::done:
        case DeliverySteps::State::available: return StepIcon::check;
    }
    return StepIcon::faintDot;
}

std::string stepWord(const std::optional<DeliverySteps::Step>& step) {
    // The word is chosen from the icon, not the state, so the two cannot disagree. A new state
    // needs its case in stepIcon only.
    switch (stepIcon(step)) {
        case StepIcon::faintDot: return "Not yet";
        case StepIcon::pulsingDot: return "In progress";
        case StepIcon::stillDot: return "Waiting";
        case StepIcon::attention: return "Needs attention";
        case StepIcon::check: return "Done";
    }
    return "Not yet";
}

StepTone stepTone(const std::optional<DeliverySteps::Step>& step) {
    if (!step) return StepTone::muted;
    switch (step->state) {
        case DeliverySteps::State::inProgress:
        case DeliverySteps::State::waiting: return StepTone::amber;
        case DeliverySteps::State::attention: return StepTone::error;
        // Done and available steps are muted like those not started: only work under way, waiting
        // or in trouble takes a colour.
        default: return StepTone::muted;
    }
}

bool stepLabelInked(const std::optional<DeliverySteps::Step>& step) {
    return step && step->state != DeliverySteps::State::notStarted;
}

std::optional<std::string> stepDetail(const DeliveryRow& row, const CopyTable* copy) {
    std::string text;
    if (row.text) {
        text = *row.text;
    } else if (row.step) {
        text = statusText(copy, row.step->copy);
    }
    // The note stands alone with a capital when there is no detail, and follows the detail after a
    // dot otherwise. A stale row therefore always has a detail line.
    if (row.stale)
        text = text.empty() ? std::string("May be out of date") : text + " \u00b7 " + kDeliveryMaybeOutOfDate;
    if (text.empty()) return std::nullopt;
    return text;
}

// ---- Stop card ----

namespace {

const std::map<std::string, std::string, std::less<>>& stopTitles() {
    // Fixed titles for known stops; a key absent here is titled from the copy table by stopTitle.
    static const std::map<std::string, std::string, std::less<>> titles = {
        {"recorder.stop.input_ended", "Audio input disconnected"},
        {"recorder.stop.duration_limit", "Four hours reached"},
        {"recorder.stop.mic_silent", "No sound reached the microphone"},
        {"recorder.stop.stopped_elsewhere", "Stopped on another device"},
        {"recorder.stop.deleted_elsewhere", "Deleted on another device"},
        {"recorder.stop.signed_out", "Signed out"},
        {"recorder.stop.unavailable", "The recording stopped"},
        {"recorder.stop.budget", "The recording reached its limit"},
    };
    return titles;
}

// Without a table the key itself serves as the text, and the parameters are ignored.
std::string stopWords(const std::string& key, const std::map<std::string, std::string>& params, const CopyTable* copy) {
    if (!copy) return key;
    std::map<std::string, CopyValue> values;
    for (const auto& [name, value] : params) values.emplace(name, CopyValue(value));
    return copy->words(key, values);
}

std::string beforeFirst(const std::string& text, std::string_view mark) {
    const std::size_t at = text.find(mark);
    return at == std::string::npos ? text : text.substr(0, at);
}

}  // namespace

// Stop keys take a fixed title, or the first sentence of their text. Other keys keep title and
// explanation in one text: "Source lost · Choose another" gives the title "Source lost", and
// stopExplanation gives "Choose another". Both must split at the same first separator, or words
// would be lost or shown twice.
std::string stopTitle(const std::string& key, const std::map<std::string, std::string>& params, const CopyTable* copy) {
    if (!copy) return beforeFirst(key, kSeparator);
    if (key.starts_with("recorder.stop.")) {
        if (auto found = stopTitles().find(key); found != stopTitles().end()) return found->second;
        return beforeFirst(copy->words(key, {}), ".");
    }
    return beforeFirst(stopWords(key, params, copy), kSeparator);
}

std::string stopExplanation(const std::string& key, const std::map<std::string, std::string>& params,
                            const CopyTable* copy) {
    const std::string text = stopWords(key, params, copy);
    // The title of a stop key does not use up a part before a separator, so the whole text is the
    // explanation.
    if (key.starts_with("recorder.stop.")) return cleanStatusText(text);
    const std::size_t at = text.find(kSeparator);
    // With no separator the title already holds the entire text, so nothing is left to explain.
    if (at == std::string::npos) return {};
    return cleanStatusText(text.substr(at + kSeparator.size()));
}

std::vector<StopButton> stopButtons(const std::string& key, bool soundSettings) {
    using A = StopButton::Action;
    using K = StopButton::Kind;
    if (key == "recorder.stop.input_ended" || key == "recorder.stop.duration_limit")
        return {{"New recording", K::primary, A::newRecording}};
    if (key == "recorder.stop.mic_silent") {
        std::vector<StopButton> buttons;
        // Without a settings page, "Record again" is the only button.
        if (soundSettings) buttons.push_back({"Open Sound settings", K::secondary, A::openSoundSettings});
        buttons.push_back({"Record again", K::quiet, A::newRecording});
        return buttons;
    }
    // A source that went away is chosen again, or replaced, in the sound settings.
    if (key == "source.meeting_audio_lost" || key == "source.microphone_lost") {
        if (!soundSettings) return {};
        return {{"Open Sound settings", K::secondary, A::openSoundSettings}};
    }
    // The recording is made again on the service with all its audio: its own retry, not the list of what waits.
    if (key == "recorder.stop.deleted_elsewhere") return {{"Retry upload", K::secondary, A::retryUpload}};
    if (key == "recorder.stop.signed_out") return {{"Sign in", K::primary, A::signIn}};
    // Any other stop key has no button.
    return {};
}

std::string audioElsewhereTitle(const std::optional<RecordingManifest>& recording) {
    return recording ? recording->title : "This recording";
}

// ---- The recording page ----

const MeetingLibraryEntry* pageEntry(const PageInputs& in) {
    // The returned pointer refers to an element of `in.entries` and is valid only while that
    // vector is unchanged.
    const auto named = [&](const UUID& id) -> const MeetingLibraryEntry* {
        for (const MeetingLibraryEntry& e : in.entries)
            if (e.id() == id) return &e;
        return nullptr;
    };
    if (const MeetingLibraryEntry* e = named(in.entryID)) return e;
    // The first recording with the page's id decides: without a server id the search ends with no
    // entry.
    for (const RecordingManifest& m : in.recordings)
        if (m.id == in.entryID) return m.serverRecordingID ? named(*m.serverRecordingID) : nullptr;
    return nullptr;
}

PageFacts pageFacts(const PageInputs& in) {
    // The steps build on each other: the local recording and the entry give the server id, which
    // then decides `deleted` and `window`; the title and attention flags come after those.
    PageFacts f;
    // The page may have been opened by the local id or by the service's id, so both are compared.
    // A recording without a server id cannot match through the second test.
    for (const RecordingManifest& m : in.recordings)
        if (m.id == in.entryID || m.serverRecordingID == in.entryID) {
            f.local = m;
            break;
        }
    if (const MeetingLibraryEntry* e = pageEntry(in)) f.entry = *e;
    // The local recording's id is preferred, then the entry's. The page's own id counts as a
    // server id only when nothing is kept here; for a local recording not yet on the service it is
    // a local id, and using it would offer links and account commands for something the account
    // does not hold.
    if (f.local && f.local->serverRecordingID) {
        f.serverID = f.local->serverRecordingID;
    } else if (f.entry && f.entry->serverID) {
        f.serverID = f.entry->serverID;
    } else if (!f.local) {
        f.serverID = in.entryID;
    }
    if (f.serverID)
        f.deleted = std::find(in.deletedRecordings.begin(), in.deletedRecordings.end(), *f.serverID) !=
                    in.deletedRecordings.end();
    // `window` points into the caller's map rather than copying, so the facts must not outlive
    // that map.
    if (f.serverID && in.windows)
        if (auto w = in.windows->find(*f.serverID); w != in.windows->end()) f.window = &w->second;
    if (f.local) {
        f.title = f.local->title;
    } else if (f.entry) {
        f.title = f.entry->title;
    } else if (f.window) {
        f.title = f.window->title;
    } else {
        f.title = "Recording";
    }
    // An absent offline flag counts as not offline, and a recording stops being offline only once
    // it has a server id.
    f.offlineOnly = f.local && f.local->recordedOffline.value_or(false) && !f.local->serverRecordingID;
    // Without a device id the comparison uses "", so audio waiting on any named device counts as
    // elsewhere.
    const std::string device = in.deviceID.value_or("");
    if (in.server && in.server->audioSent.state == "waiting" && in.server->audioSent.onDeviceID &&
        *in.server->audioSent.onDeviceID != device)
        f.audioElsewhereDevice = in.server->audioSent.onDeviceID;
    // The service's report takes precedence. Without its attention state, the list's flag counts
    // only while the entry is transcribing, so an attention flag on an entry in another state
    // raises nothing.
    if (!f.deleted && f.entry) {
        if (in.server && in.server->transcript.state == "needs_attention") {
            f.transcriptNeedsAttention = true;
        } else {
            f.transcriptNeedsAttention =
                f.entry->state == MeetingLibraryEntry::State::transcribing && in.entryNeedsAttention;
        }
    }
    // Only codes in the team sign-in set are passed on; other transcript errors leave the field
    // empty.
    if (in.server && in.server->transcript.errorCode &&
        PlatformError::teamSignInCodes().contains(*in.server->transcript.errorCode))
        f.teamSignInCode = in.server->transcript.errorCode;
    if (f.entry) f.entryState = in.entryState;
    return f;
}

PageLoadKey pageLoadKey(const PageFacts& facts) { return {facts.serverID, facts.entryState}; }

std::string recordingLink(const UUID& serverID) { return "orvan://recording/" + serverID.lowercase(); }

std::optional<std::string> lengthText(const MeetingLibraryEntry& entry, std::optional<double> serviceSeconds) {
    // The audio kept here is named as such: the delivery card beside it counts the time recorded.
    if (entry.savedSeconds && *entry.savedSeconds > 0)
        return shortDurationText(*entry.savedSeconds) + " of audio kept";
    if (serviceSeconds && *serviceSeconds > 0) return shortDurationText(*serviceSeconds);
    return std::nullopt;
}

std::string pageSubtitle(const MeetingLibraryEntry& entry, std::string_view locale, const TranscriptWindow* window) {
    std::string text = dayMonthText(entry.date, locale);
    const std::optional<double> serviceSeconds =
        window && window->glance ? window->glance->durationSeconds : std::nullopt;
    if (const auto length = lengthText(entry, serviceSeconds)) text += std::string(kSeparator) + *length;
    return text;
}

// Every code but this one gets the general sign-in text, so a new team sign-in code needs no
// change here to show a line.
std::string teamSignInKey(const std::string& code) {
    return code == "organization_sso_unavailable" ? "delivery.transcript.attention.team_signin_unavailable"
                                                  : "delivery.transcript.attention.team_signin";
}

DeleteItem deleteItem(const PageFacts& facts) {
    // The local test comes first: a recording whose manifest has no server id is deleted here even
    // if its list entry supplied one. Facts made by pageFacts always meet one of the two tests;
    // `none` answers for facts that are left empty.
    if (facts.local && !facts.local->serverRecordingID) return DeleteItem::deleteHere;
    if (facts.serverID) return DeleteItem::deleteOnAccount;
    return DeleteItem::none;
}

bool offersRetryUpload(const PageFacts& facts, bool waitsHere, bool capturingThis) {
    return facts.local && waitsHere && !capturingThis;
}

std::string teamSignInButton(const std::string& code) {
    return code == "organization_sso_reauthentication_required" ? DetailTexts::signInAgain : DetailTexts::openAccount;
}

// ---- The page's commands and menus ----

bool pageCommandEnabled(PageCommand command, const PageFacts& facts, bool transcriptTab) {
    switch (command) {
        case PageCommand::rename: return !facts.deleted;
        // Unlike the other account commands, copying the link stays possible for a recording in
        // Recently deleted.
        case PageCommand::copyLink: return facts.serverID && transcriptTab;
        case PageCommand::chatAbout:
        case PageCommand::translate: return facts.serverID && !facts.deleted;
        case PageCommand::share: return facts.serverID && !facts.deleted && transcriptTab;
        case PageCommand::retryUpload:
        case PageCommand::deleteHere:
        // Whether these three apply is settled by moreMenuItems, which leaves them out when they
        // do not.
        case PageCommand::deleteOnAccount: return true;
    }
    return false;
}

std::vector<PageMenuItem> titleMenuItems(const PageFacts& facts, const PageMenuInputs& in) {
    std::vector<PageMenuItem> items{{PageCommand::rename, DetailTexts::renameItem, true}};
    if (pageCommandEnabled(PageCommand::copyLink, facts, in.transcriptTab))
        items.push_back({PageCommand::copyLink, DetailTexts::copyLinkItem, true});
    return items;
}

std::vector<PageMenuItem> moreMenuItems(const PageFacts& facts, const PageMenuInputs& in) {
    std::vector<PageMenuItem> items;
    // Share is left out away from the transcript tab, while Chat and Translate stay listed but
    // disabled when they cannot be used.
    if (in.compactHeader && facts.serverID) {
        const auto command = [&](PageCommand c, std::string text) {
            items.push_back({c, std::move(text), pageCommandEnabled(c, facts, in.transcriptTab)});
        };
        command(PageCommand::chatAbout, DetailTexts::withKeys(DetailTexts::chatAbout, in.chatKeys));
        command(PageCommand::translate, DetailTexts::translateItem);
        if (in.transcriptTab) command(PageCommand::share, DetailTexts::shareItem);
        // A default item has no command and so acts as the separator. It is added before it is
        // known whether anything follows.
        items.push_back({});
    }
    if (offersRetryUpload(facts, in.waitsHere, in.capturingThis))
        items.push_back({PageCommand::retryUpload, DetailTexts::retryUploadItem, true});
    switch (deleteItem(facts)) {
        case DeleteItem::deleteHere:
            items.push_back({PageCommand::deleteHere, DetailTexts::deleteHereItem, true});
            break;
        case DeleteItem::deleteOnAccount:
            if (in.canDeleteOnAccount) items.push_back({PageCommand::deleteOnAccount, DetailTexts::deleteItem, true});
            break;
        case DeleteItem::none: break;
    }
    // Removes the separator when neither retry nor delete came after it, for example in a compact
    // header with nothing waiting and no delete confirmation available.
    if (!items.empty() && !items.back().command) items.pop_back();
    return items;
}

// ---- The transcript pane ----

bool hasTranslations(const std::vector<ServerSegment>& segments) {
    for (const ServerSegment& s : segments)
        if (s.translations && !s.translations->empty()) return true;
    return false;
}

std::string transcriptSummary(const std::vector<ServerSegment>& segments, bool showTranslation) {
    // The count always reads in the plural, one included.
    std::vector<std::string> parts = {std::to_string(segments.size()) + " passages"};
    std::set<std::string> languages;
    for (const ServerSegment& s : segments)
        if (s.language) languages.insert(*s.language);
    if (!languages.empty()) parts.push_back(joined(sortedNames(languages), ", "));
    // Only the first translation of the first passage that has one is named, even if other
    // passages are translated into further languages.
    if (showTranslation)
        for (const ServerSegment& s : segments)
            if (s.translations && !s.translations->empty()) {
                parts.push_back(englishLanguageName(s.translations->front().language) + " translation shown");
                break;
            }
    return joined(parts, kSeparator);
}

std::string emptyTranscriptText(const PageFacts& facts) {
    // Tested before the missing server id, which an offline recording also has, because here the
    // user must queue the audio before anything can arrive.
    if (facts.offlineOnly) return "Not transcribed yet. Queue for transcription sends the audio to your account.";
    if (!facts.serverID) return "The transcript appears once the audio reaches your account.";
    return "No passages yet. The transcript appears here as it is made.";
}

bool transcriptInProgress(const PageFacts& facts, bool readerError, DeliverySteps::State audio,
                          DeliverySteps::State transcript) {
    // A reader error, a missing entry or an offline recording rules out progress, whatever the two
    // steps say.
    if (!facts.entry || facts.offlineOnly || readerError) return false;
    return audio == DeliverySteps::State::inProgress || transcript == DeliverySteps::State::inProgress;
}

bool offersPlayback(const PageFacts& facts) {
    // Playback needs audio ranges on this computer and a stopped capture, so a recording still
    // being made does not offer it.
    return facts.local && !facts.local->localAudioRemoved && !facts.local->deletedLocally &&
           !facts.local->ranges.empty() && facts.local->capture == CaptureState::stopped;
}

std::string playbackLabel(bool playingThis, double position) {
    return (playingThis ? "Pause \u00b7 " : "Play from ") + formatClockShort(position);
}

// ---- The actions tab ----

std::string actionsCount(std::size_t templates) {
    return templates == 1 ? "1 action" : std::to_string(templates) + " actions";
}

std::string actionStatusLine(bool runningThis, const AssistantResult* result, bool team, std::string_view locale) {
    // A new run hides the earlier result's time until it ends.
    if (runningThis) return "Running\u2026";
    if (!result) return team ? "Not run yet \u00b7 team action" : "Not run yet";
    if (result->createdAt) {
        try {
            return "Ready \u00b7 " + shortTimeText(parseRFC3339(*result->createdAt), locale);
        } catch (const TimeParseError&) {}
    }
    return "Ready";
}

std::string resultText(const AssistantResult* result) {
    if (!result) return {};
    // An empty body counts as missing, so the structured document is still tried.
    if (result->body && !result->body->empty()) return *result->body;
    if (!result->document) return {};
    const AssistantOutputDocument& d = *result->document;
    // A summary "Agreed" with one step "Send notes" owned by "Sales" gives "Agreed", a blank line,
    // "Next steps" and "- Send notes (Sales)". Empty sections leave out their heading too.
    std::string text = d.summary;
    if (!d.decisions.empty()) {
        text += "\n\nDecisions";
        for (const std::string& decision : d.decisions) text += "\n- " + decision;
    }
    if (!d.nextSteps.empty()) {
        text += "\n\nNext steps";
        for (const AssistantOutputDocument::Step& step : d.nextSteps) {
            text += "\n- " + step.title;
            if (step.owner) text += " (" + *step.owner + ")";
        }
    }
    return text;
}

std::string actionSubtitle(const AssistantTemplate& templ) {
    return (templ.model && !templ.model->empty() ? *templ.model : std::string("Automatic")) +
           " \u00b7 from the original transcript";
}

const AssistantTemplate* currentTemplate(const std::vector<AssistantTemplate>& templates,
                                         const std::optional<UUID>& selected,
                                         const std::vector<AssistantResult>& results) {
    // A selected id that is no longer in the list falls through to the other choices. The result
    // points into `templates`.
    if (selected)
        for (const AssistantTemplate& t : templates)
            if (t.id == *selected) return &t;
    // The order of the templates decides, not that of the results: with templates A, B, C and
    // results for C then B, B is chosen.
    for (const AssistantTemplate& t : templates)
        for (const AssistantResult& r : results)
            if (r.templateId == t.id) return &t;
    return templates.empty() ? nullptr : &templates.front();
}

// ---- The preview ----

std::string previewMeta(const MeetingLibraryEntry& entry, std::string_view locale) {
    std::string text = weekdayDayMonthText(entry.date, locale);
    if (const auto length = lengthText(entry, std::nullopt)) text += std::string(kSeparator) + *length;
    // The text ends with a separator whether or not there is a length, unlike pageSubtitle, so
    // more text can be put straight after it.
    return text + std::string(kSeparator);
}

std::string previewStorage(const RecordingManifest* local, bool waitsHere, std::int64_t sentParts) {
    if (!local) return "On your account";
    // Tested before `waitsHere`, so a released copy is never described as saved on this device.
    if (local->localAudioRemoved) return "Uploaded \u00b7 this computer's copy released";
    // Sent parts matter only while audio still waits here; once nothing waits, the text is
    // "uploaded" whatever the count.
    if (waitsHere && sentParts > 0) return "Saved on this device \u00b7 partly uploaded";
    if (waitsHere) return "Saved on this device \u00b7 not uploaded yet";
    return "Saved on this device \u00b7 uploaded";
}

std::optional<std::string> previewLanguages(const std::vector<ServerSegment>& segments) {
    std::set<std::string> spoken;
    std::set<std::string> translated;
    for (const ServerSegment& s : segments) {
        if (s.language) spoken.insert(*s.language);
        if (s.translations)
            for (const ServerTranslation& t : *s.translations) translated.insert(t.language);
    }
    // Translations alone give no line, because they are only shown after the spoken languages.
    if (spoken.empty()) return std::nullopt;
    std::string text = joined(sortedNames(spoken), ", ");
    // The word "translation" is added once after the whole list, so two languages read as "A, B
    // translation".
    if (!translated.empty()) text += std::string(kSeparator) + joined(sortedNames(translated), ", ") + " translation";
    return text;
}

}  // namespace orvan
