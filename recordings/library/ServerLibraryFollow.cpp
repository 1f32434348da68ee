/*
 * Keeps a transcript window up to date from a recording's live feed. followTask() loads the window
 * if there is none, starts a MeetingFeed on its own executor and waits for it to end. The feed's
 * callbacks post to the library's loop, where applyFeed() rebuilds the window, feedGone() removes
 * the recording, or a refused token revokes the access. Work posted under an older generation
 * changes nothing, and a shared Running object stops the feed and drops updates that arrive after
 * the stop.
 */
#include "recordings/library/ServerLibrary.h"

#include <algorithm>
#include <mutex>

#include "base/Text.h"
#include "base/WordCount.h"
#include "base/async/Cancellation.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/ThreadPool.h"

namespace orvan {

std::optional<ServerSegment> segmentOfPassage(const MeetingFeed::Change& change,
                                              const std::map<std::string, MeetingFeed::Speaker>& speakers) {
    if (change.op == "delete") return std::nullopt;
    // Only the plain 36-character form is taken as a key; a UUID in braces has 38 characters and
    // is passed over.
    if (change.key.size() != 36) return std::nullopt;
    const std::optional<UUID> id = UUID::parse(change.key);
    // A passage without text yields no segment, whereas a missing revision or time becomes 0.
    if (!id || !change.text) return std::nullopt;
    ServerSegment segment;
    segment.id = *id;
    segment.revision = change.revision.value_or(0);
    segment.text = *change.text;
    segment.startSeconds = change.start_seconds.value_or(0);
    segment.endSeconds = change.end_seconds.value_or(0);
    segment.speakerBinding = change.speaker_key;
    segment.language = change.language;
    if (change.translations) {
        std::vector<ServerTranslation> translations;
        translations.reserve(change.translations->size());
        for (const MeetingFeed::Translation& t : *change.translations) translations.push_back({t.language, t.text});
        segment.translations = std::move(translations);
    }
    // The binding stays on the segment even when its key isn't among the known speakers; only the
    // label and the named flag are then left empty.
    if (change.speaker_key && !speakers.empty()) {
        if (auto it = speakers.find(*change.speaker_key); it != speakers.end()) {
            segment.speaker = it->second.label;
            segment.speakerNamed = it->second.named;
        }
    }
    return segment;
}

namespace {

// Whether the segment made from this passage (of the segment's id) would equal `segment`.
bool passageUnchanged(const ServerSegment& segment, const MeetingFeed::Change& change,
                      const std::map<std::string, MeetingFeed::Speaker>& speakers) {
    // These comparisons mirror segmentOfPassage() field by field. A field added there must be
    // compared here too, or a change to it alone would never reach the window. The id isn't
    // compared, because the caller has already matched it.
    if (!change.text || *change.text != segment.text) return false;
    if (segment.revision != change.revision.value_or(0) || segment.startSeconds != change.start_seconds.value_or(0) ||
        segment.endSeconds != change.end_seconds.value_or(0) || segment.speakerBinding != change.speaker_key ||
        segment.language != change.language)
        return false;
    // No translations and an empty list of translations are different values, so a change from one
    // to the other rebuilds the segment.
    if (segment.translations.has_value() != change.translations.has_value()) return false;
    if (change.translations) {
        if (segment.translations->size() != change.translations->size()) return false;
        for (std::size_t i = 0; i < change.translations->size(); ++i)
            if ((*segment.translations)[i].language != (*change.translations)[i].language ||
                (*segment.translations)[i].text != (*change.translations)[i].text)
                return false;
    }
    const MeetingFeed::Speaker* known = nullptr;
    if (change.speaker_key && !speakers.empty()) {
        if (auto it = speakers.find(*change.speaker_key); it != speakers.end()) known = &it->second;
    }
    // The speaker comes from the header, not the passage, so a renamed or dropped speaker makes a
    // segment differ even when its passage is the same.
    if (!known) return !segment.speaker && !segment.speakerNamed;
    return segment.speaker == known->label && segment.speakerNamed == known->named;
}

}  // namespace

ServerLiveDraft liveDraftOf(std::string status, const std::optional<MeetingFeed::Draft>& draft) {
    ServerLiveDraft live;
    live.status = std::move(status);
    // Without a draft the status still stands, with revision 0 and no tokens.
    live.hypothesisRevision = draft ? draft->revision : 0;
    if (draft && draft->tokens)
        for (const MeetingFeed::Token& token : *draft->tokens)
            live.hypothesis.push_back({token.text, token.start_seconds, token.end_seconds});
    return live;
}

RecorderVitals ServerLibrary::followedVitals(const std::vector<ServerSegment>& segments) {
    // The counts of RecorderVitals::of, with each segment's words counted only when its text is new: a live
    // update repeats almost every passage of the one before.
    RecorderVitals vitals;
    // These views point into the segments' own strings, which must stay unchanged until the
    // languages are copied out at the end.
    std::vector<std::string_view> speakers;
    std::vector<std::string_view> languages;
    auto note = [](std::vector<std::string_view>& seen, std::string_view value) {
        if (std::find(seen.begin(), seen.end(), value) == seen.end()) seen.push_back(value);
    };
    for (const ServerSegment& segment : segments) {
        // The cache keeps, for each segment id, the text last counted and its word count. The same
        // id with a different text is counted again and its entry overwritten.
        auto [slot, added] = wordCounts_.try_emplace(segment.id);
        if (added || slot->second.first != segment.text) {
            slot->second.first = segment.text;
            slot->second.second = static_cast<std::int64_t>(text::wordCount(segment.text));
        }
        vitals.words += slot->second.second;
        if (segment.speakerBinding && !segment.speakerBinding->empty()) note(speakers, *segment.speakerBinding);
        if (segment.language && !segment.language->empty() && *segment.language != RecorderVitals::undetermined)
            note(languages, *segment.language);
    }
    vitals.speakers = static_cast<std::int64_t>(speakers.size());
    for (std::string_view language : languages) vitals.languages.emplace_back(language);
    // Sorting makes the list independent of which language was spoken first.
    std::sort(vitals.languages.begin(), vitals.languages.end());
    return vitals;
}

// Returns whether following should go on: false for an outdated generation, a missing access or
// window, or a transcript that has finished.
bool ServerLibrary::applyFeed(const MeetingFeed& feed, const UUID& recording, const UUID& generation) {
    if (generation_ != generation || !currentAccess()) return false;
    auto it = windows_.find(recording);
    if (it == windows_.end()) return false;
    const std::optional<MeetingFeed::Header> header = feed.header();
    // Gives the reference below something lasting to bind to when the header names no speakers, so
    // the map isn't copied in either case.
    static const std::map<std::string, MeetingFeed::Speaker> none;
    const auto& speakers = header && header->speakers ? *header->speakers : none;
    // Passages that did not change since the last update keep their segment (no copies): the walk follows the
    // previous segments in step, which a live transcript mostly is.
    std::vector<ServerSegment> previous = std::move(it->second.segments);
    std::vector<ServerSegment> segments;
    segments.reserve(previous.size() + 16);
    std::size_t next = 0;
    feed.visitOrdered([&](const MeetingFeed::Change& change) {
        // The same key and delete tests as in segmentOfPassage(), made early because the id is
        // needed to find the earlier segment.
        const std::optional<UUID> id =
            change.key.size() == 36 && change.op != "delete" ? UUID::parse(change.key) : std::nullopt;
        if (!id) return;
        // Looks one segment ahead to step over a single removed passage. With A, B, C before and
        // A, C now, next stands at B when C arrives, moves on one, and C is reused. If two in a
        // row are gone, the walk stops advancing and later passages are built afresh; the result
        // is the same, with more copying.
        if (next + 1 < previous.size() && previous[next].id != *id && previous[next + 1].id == *id) ++next;
        if (next < previous.size() && previous[next].id == *id) {
            if (passageUnchanged(previous[next], change, speakers)) {
                segments.push_back(std::move(previous[next++]));
                return;
            }
            // The old form of a changed passage is stepped over, so that the next passage lines up
            // again. A newly inserted passage matches nothing and leaves next where it is.
            ++next;
        }
        if (auto segment = segmentOfPassage(change, speakers)) segments.push_back(std::move(*segment));
    });

    // The window is rebuilt in place: nothing below can fail.
    TranscriptWindow& window = it->second;
    window.segments = std::move(segments);
    // The feed's passages replace the loaded page, so an offset into the paged transcript no
    // longer applies.
    window.nextOffset.reset();
    // Title and phase keep their earlier values when the header leaves them out, but a header
    // without a live status removes the draft.
    if (header && header->title) window.title = *header->title;
    if (header && header->phase) window.phase = *header->phase;
    if (header && header->live && header->live->status) window.live = liveDraftOf(*header->live->status, feed.draft());
    else window.live.reset();
    window.recorderVitals = followedVitals(window.segments);
    rememberVitals(window, recording);
    window.stale = false;
    // "complete" alone isn't the end: while a draft is still shown, following goes on.
    const bool finished = window.phase == "complete" && !window.live;
    readerErrors_.erase(recording);
    changed();
    return !finished;
}

void ServerLibrary::feedGone(const UUID& recording, const UUID& generation) {
    if (generation_ != generation || !currentAccess()) return;
    takeOut(recording);
    // The message is kept under the recording's id although its window is gone, so there is still
    // a reason to show.
    readerErrors_[recording] = std::string(Texts::unavailable);
    changed();
}

Task<void> ServerLibrary::follow(UUID recording) { return followTask(shared_from_this(), recording); }

namespace {

// The task of one follow's feed; either callback may stop it.
// Once stopped, updates still on their way to the loop are not applied.
struct Running {
    std::mutex mutex;
    TaskHandle<void> task;
    bool stopped = false;

    void cancel() {
        std::lock_guard guard(mutex);
        stopped = true;
        if (task.valid()) task.cancel();
    }
    bool isStopped() {
        std::lock_guard guard(mutex);
        return stopped;
    }
};

}  // namespace

Task<void> ServerLibrary::followTask(std::shared_ptr<ServerLibrary> self, UUID recording) {
    const std::optional<LibraryAccess> access = self->currentAccess();
    if (!access) co_return;
    // Loading may take a while, so the access and the window are both checked again afterwards.
    if (!self->windows_.contains(recording)) co_await loadTranscriptTask(self, recording, false, std::nullopt);
    if (!self->current(*access)) co_return;
    auto it = self->windows_.find(recording);
    if (it == self->windows_.end()) co_return;
    if (it->second.phase == "complete" && !it->second.live) co_return;

    std::shared_ptr<MeetingFeed> feed = MeetingFeed::make(self->client_, recording, access->token, self->clock_);
    auto running = std::make_shared<Running>();
    std::weak_ptr<ServerLibrary> weak = self;
    ExecutorRef loop = self->options_.loop ? self->options_.loop : RunLoop::main().ref();
    const UUID generation = access->generation;
    // The callbacks are stored in the feed, so a shared pointer to it in one of them would keep
    // the feed alive through itself.
    std::weak_ptr<MeetingFeed> weakFeed = feed;
    // The feed runs on another executor, so the callback only posts, and the library's state is
    // read and changed on the loop. The stop flag is checked again there, because an update may
    // have been queued before the stop.
    feed->setOnUpdate([weak, weakFeed, running, loop, recording, generation](MeetingFeed&) {
        loop.post([weak, weakFeed, running, recording, generation] {
            if (running->isStopped()) return;
            auto library = weak.lock();
            auto feed = weakFeed.lock();
            if (!library || !feed || !library->applyFeed(*feed, recording, generation)) running->cancel();
        });
    });
    feed->setOnGone([weak, running, loop, recording, generation](std::int64_t) {
        loop.post([weak, running, recording, generation] {
            if (running->isStopped()) return;
            if (auto library = weak.lock()) library->feedGone(recording, generation);
            running->cancel();
        });
    });
    feed->setOnRefused([weak, running, loop, generation](int) {
        loop.post([weak, running, generation] {
            if (running->isStopped()) return;
            // A refused token is the service refusing the account's access.
            if (auto library = weak.lock(); library && library->generation_ == generation && library->currentAccess())
                library->revoke();
            running->cancel();
        });
    });
    ExecutorRef where = self->options_.feedExecutor ? self->options_.feedExecutor : threadPool().ref();
    {
        // The lock is held while the feed is started and its handle stored. Otherwise a quick
        // callback could call cancel() in between and find no task to cancel.
        std::lock_guard guard(running->mutex);
        running->task = spawn(where, feed->run());
    }
    TaskHandle<void> task = running->task;
    self.reset();  // the library may go while its feed runs
    try {
        // Cancelling the follow cancels the feed's task as well. A std::exception that ends the
        // feed is swallowed below, so the follow simply finishes.
        co_await onCancel([task] { task.cancel(); }, task.value());
    } catch (const std::exception&) {}
}

}  // namespace orvan
