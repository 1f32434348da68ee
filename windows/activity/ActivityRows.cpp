// The row builders of ActivityModel: this computer's work and the server's, built from state in memory on
// every recount and every render.

#include <algorithm>
#include <cctype>

#include "core/jobs/ClockText.h"
#include "core/jobs/CopyTable.h"
#include "windows/activity/ActivityModel.h"
#include "windows/activity/ActivityTexts.h"

namespace orvan {

namespace {

// Turns a kind noun into a title by raising the first letter of each whitespace-separated word, so
// "chat answer" would become "Chat Answer". The casts to unsigned char are needed because the
// cctype functions are undefined for negative char values, which the bytes of UTF-8 text can be.
std::string capitalized(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        if (start && std::isalpha(static_cast<unsigned char>(c)))
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        start = std::isspace(static_cast<unsigned char>(c)) != 0;
    }
    return out;
}

// Fractional seconds, negative when `to` lies before `from`; a caller that needs a bounded value
// has to clamp it itself, as the research progress does.
double secondsBetween(TimePoint from, TimePoint to) { return std::chrono::duration<double>(to - from).count(); }

// The phases serverJobRow draws as work in progress; a job being stopped or recovered still
// counts. chatJobRow sorts phases with its own switch, where recovering falls under waiting, so a
// change here does not reach chat rows.
bool isRunningPhase(JobPhase phase) {
    return phase == JobPhase::starting || phase == JobPhase::running || phase == JobPhase::stopping ||
           phase == JobPhase::recovering;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Common start of each row. Progress, live, notResponding and the open, stop and retry actions
// stay at their defaults, so a builder that sets none of them gets a row without bar or buttons.
ActivityModel::Row made(std::string id, ActivityModel::Section section, std::string_view symbol, std::string title,
                        std::string subtitle, std::string tag, ActivityModel::Category category) {
    ActivityModel::Row row;
    row.id = std::move(id);
    row.section = section;
    row.symbol = std::string(symbol);
    row.title = std::move(title);
    row.subtitle = std::move(subtitle);
    row.tag = std::move(tag);
    row.category = category;
    return row;
}

}  // namespace

// Decides whether a recording may have an upload row at all. A capture that is still recording or
// paused never qualifies, nor does one deleted here, and a recording with no parts has nothing to
// send even if its unsent flag is set.
bool ActivityModel::hasUnsentAudio(const ActivityRecording& recording) {
    if (recording.capture != ActivityRecording::Capture::stopped || recording.deletedLocally) return false;
    return recording.parts > 0 && recording.audioUnsent;
}

// Takes a fresh snapshot of the local work. A caller that already holds one should pass it to the
// other overload, so that all its rows describe the same moment.
std::vector<ActivityModel::Row> ActivityModel::localRows(TimePoint now) const {
    return localRows(now, sources_.localWork());
}

// Appends the rows in a fixed order: recorder, uploads, import, folders, folder questions,
// clipboard. The tests rely on that order, and nothing sorts the list afterwards.
std::vector<ActivityModel::Row> ActivityModel::localRows(TimePoint now, const ActivityLocalWork& work) const {
    std::vector<Row> rows;
    // The 2 stands for the recorder and import rows, of which there is at most one each. Folder
    // questions are not counted, so the vector may still grow past this; the reserve only saves
    // reallocations.
    rows.reserve(2 + work.recordings.size() + work.folders.size() + work.outbox.size());
    using Capture = ActivityRecording::Capture;

    // The recorder.
    if (work.recorder.activeID) {
        auto active = std::find_if(work.recordings.begin(), work.recordings.end(),
                                   [&](const ActivityRecording& r) { return r.id == *work.recorder.activeID; });
        // An active id alone is not enough: the recording has to be in the snapshot and its
        // capture not yet stopped, otherwise there is no recorder row.
        if (active != work.recordings.end() && active->capture != Capture::stopped) {
            std::string subtitle = "Recording · ";
            subtitle += work.recorder.meetingAudio ? "meeting audio + microphone" : "microphone";
            // Offline wins over live, so a recording with both flags is labelled "offline" only.
            if (active->recordedOffline) subtitle += " · offline";
            else if (active->liveCapture) subtitle += " · live";
            Row row = made("capture:" + active->id.uppercase(), Section::mac, "mic", active->title, subtitle, "",
                           Category::running);
            if (active->capture == Capture::paused) {
                row.tag = words("state.paused.person");
                row.category = Category::waiting;
            } else {
                row.tag =
                    words("badge.recording", {{"elapsed", CopyValue::text(formatClock(work.recorder.elapsedSeconds))}});
                // A missing lane status counts as not held, so live text is announced until the
                // recorder reports that the lane is held.
                if (active->liveCapture && !work.recorder.laneHeld.value_or(false)) row.tag += " · live text on";
                row.live = true;
            }
            row.open = Target{Target::Recorder{}};
            rows.push_back(std::move(row));
        }
    }

    // Uploads.
    for (const ActivityRecording& recording : work.recordings) {
        // The recorder's active recording is left out here, so one recording never has a capture
        // row and an upload row at once. The delivery job must be present before the next line
        // dereferences it.
        if (work.recorder.activeID == recording.id || !hasUnsentAudio(recording) || !recording.deliveryJob) continue;
        const JobState& delivery = *recording.deliveryJob;
        if (delivery.phase == JobPhase::finished) continue;
        const std::int64_t sent = recording.uploadProgress;
        const std::int64_t total = recording.parts;
        const std::string parts = "Upload · " + std::to_string(sent) + " of " + std::to_string(total) + " parts";
        Row row =
            made("upload:" + recording.id.uppercase(), Section::mac, "mic", recording.title, "", "", Category::waiting);
        if (delivery.phase == JobPhase::running) {
            row.subtitle = "Upload";
            row.tag = words("step.sending_audio.parts",
                            {{"done", CopyValue::number(sent)}, {"total", CopyValue::number(total)}});
            row.category = Category::running;
            row.live = true;
            // Parts sent over all parts, so 1 of 4 gives 0.25. Only a running delivery gets a bar;
            // the waiting and paused branches put the same two numbers into the subtitle instead.
            if (total > 0) row.progress = static_cast<double>(sent) / static_cast<double>(total);
        } else if (delivery.phase == JobPhase::waiting && delivery.reason == JobState::Reason::slot) {
            row.subtitle = parts;
            row.tag = words("state.waiting.slot");
        } else if (delivery.phase == JobPhase::paused) {
            row.subtitle = parts;
            row.tag = "Not uploaded";
        } else if (delivery.phase == JobPhase::needsAttention) {
            row.subtitle = "Upload";
            row.tag = words("badge.attention");
            row.category = Category::attention;
        } else {
            // Fallback branch, which also takes a wait for any reason other than a slot. It shows
            // when the recording was created, not how many parts went out.
            row.subtitle = "Upload · since " + sources_.timeOfDay(recording.createdAt);
            row.tag = words("state.waiting.network");
        }
        row.open = Target{Target::Recording{recording.id}};
        // Stop is offered only for a recording queued for transcription; the other upload rows can
        // just be opened.
        if (recording.queuedForTranscription) row.stop = Stop{Stop::Upload{recording.id}};
        rows.push_back(std::move(row));
    }

    // The import.
    if (work.importing) {
        // The cast cuts off the fraction instead of rounding: 0.423 reads as 42 percent and 0.999
        // as 99, so the text does not say 100 before the import gets there. The bar uses the
        // unrounded value.
        const auto percent = static_cast<std::int64_t>(work.importing->fraction * 100);
        Row row = made("import:" + work.importing->id.uppercase(), Section::mac, "square.and.arrow.down",
                       work.importing->name, "Import",
                       words("step.decoding", {{"percent", CopyValue::number(percent)}}), Category::running);
        row.live = true;
        row.progress = work.importing->fraction;
        // The last step can no longer be stopped, so its text replaces the percentage and the row
        // gets no Stop. Tag and button must change together, or the row would offer an action its
        // text denies.
        if (work.importing->lastStep) row.tag = ActivityTexts::importLastStep;
        else row.stop = Stop{Stop::ImportAudio{}};
        rows.push_back(std::move(row));
    }

    // Folders being read.
    using Phase = ActivityLocalWork::Folder::Phase;
    for (const ActivityLocalWork::Folder& folder : work.folders) {
        // Indexed and failed folders are done being read and have no row; reading, counting and
        // queued ones remain.
        if (folder.phase == Phase::indexed || folder.phase == Phase::failed) continue;
        Row row = made("index:" + folder.sourceID, Section::mac, "folder", folder.canvasTitle.value_or(folder.label),
                       "Reading a folder · " + folder.label, "", Category::running);
        if (folder.phase == Phase::reading) {
            row.tag = words("step.indexing",
                            {{"done", CopyValue::number(folder.files)}, {"total", CopyValue::number(folder.total)}});
            row.live = true;
            // With a total of 0 the bar is left out, since 0 / 0 in floating point would give NaN
            // as progress. Reading 3 of 4 files gives 0.75.
            if (folder.total > 0) row.progress = static_cast<double>(folder.files) / static_cast<double>(folder.total);
        } else if (folder.phase == Phase::counting) {
            row.tag = words("badge.working.indexing");
            row.live = true;
        } else {
            row.tag =
                words("state.queued.slot", {{"device", CopyValue::text("this computer")}, {"n", CopyValue::number(2)}});
            row.category = Category::waiting;
        }
        row.open = Target{Target::Canvas{folder.canvasID}};
        row.stop = Stop{Stop::FolderIndex{folder.sourceID}};
        rows.push_back(std::move(row));
    }

    // This computer's folder questions.
    for (const std::string& id : order_) {
        // order_ supplies the sequence and serverJobs_ the data; an id without an entry is
        // skipped. serverRows applies the same isThisDevicesRun test the other way round, so a job
        // appears in one of the two lists and not in both.
        auto found = serverJobs_.find(id);
        if (found == serverJobs_.end() || !isThisDevicesRun(found->second.job)) continue;
        rows.push_back(folderQuestionRow(found->second, now, work.folderQuestionsAllowed));
    }

    // The clipboard sync outbox.
    for (const ActivityLocalWork::Clip& clip : work.outbox) {
        std::string title = clip.image ? "Copied image" : "Copied text";
        if (clip.byteCount) title += " · " + sources_.fileSize(*clip.byteCount);
        Row row = made("clip:" + clip.id, Section::mac, "clipboard", title,
                       "Clipboard · since " + sources_.timeOfDay(clip.copiedAt), "", Category::waiting);
        // A clip can be stopped only while it still waits; once it is being sent the row turns
        // live and loses its Stop.
        if (clip.sending) {
            row.tag = words("state.starting");
            row.category = Category::running;
            row.live = true;
        } else {
            row.tag = words("state.waiting.network");
            row.stop = Stop{Stop::Clipboard{clip.id}};
        }
        row.open = Target{Target::Clipboard{}};
        rows.push_back(std::move(row));
    }
    return rows;
}

// Convenience form for a single row: it reads the local work just for the number of questions
// allowed. localRows passes that number in from its own snapshot instead of fetching it again for
// each job.
ActivityModel::Row ActivityModel::folderQuestionRow(const ServerEntry& entry, TimePoint now) const {
    return folderQuestionRow(entry, now, sources_.localWork().folderQuestionsAllowed);
}

ActivityModel::Row ActivityModel::folderQuestionRow(const ServerEntry& entry, TimePoint now,
                                                    int folderQuestionsAllowed) const {
    const ServerJob& job = entry.job;
    std::string title = "Folder question";
    if (job.subject && job.subject->title) title = *job.subject->title;
    // Without a job id the title stands in for it, giving "server:Folder question". Two such jobs
    // with the same title would share a row id, so the id is unique only for jobs that have one.
    Row row = made(job.id ? "server:" + *job.id : "server:" + title, Section::mac, "bubble.left", title,
                   "Folder question", "", Category::waiting);
    std::optional<std::string> canvas;
    if (job.subject) {
        // An explicit canvas id wins; the subject's own id is used only if the subject is itself a
        // canvas. If neither applies the row still gets a canvas target, with no id in it.
        if (job.subject->canvasID) canvas = job.subject->canvasID;
        else if (job.subject->kind == "canvas") canvas = job.subject->id;
    }
    row.open = Target{Target::Canvas{canvas}};
    // A missing canCancel counts as permission, so only an explicit false removes the Stop.
    // Without a job id there is nothing to address the request to.
    if (job.id && job.canCancel.value_or(true)) row.stop = Stop{Stop::FolderQuestion{*job.id}};

    // A running question is settled from the raw server state and returns here, before the mapping
    // below. Progress of 2 out of 8 gives a bar of 0.25; a missing or zero total gives the writing
    // text and no bar.
    if (job.state == "running") {
        if (job.progress && job.progress->total > 0) {
            row.tag = words("step.investigating", {{"done", CopyValue::number(job.progress->done)},
                                                   {"total", CopyValue::number(job.progress->total)}});
            row.progress = static_cast<double>(job.progress->done) / static_cast<double>(job.progress->total);
        } else {
            row.tag = words("step.writing");
        }
        if (entry.lastProgressAt) row.subtitle += " · progress " + age(*entry.lastProgressAt, now);
        row.category = Category::running;
        row.live = true;
        return row;
    }
    const MappingOutcome outcome = JobMapping::orvanJob(job, std::nullopt, thisDevice());
    const std::optional<JobState>& state = outcome.state();
    if (state && (state->phase == JobPhase::failed || state->phase == JobPhase::needsAttention)) {
        row.tag = stateText(*state, "badge.attention");
        row.category = Category::attention;
        if (entry.createdAt) row.subtitle += " · since " + sources_.timeOfDay(*entry.createdAt);
    } else if (state && state->phase == JobPhase::paused) {
        row.tag = stateText(*state, "badge.waiting.capacity");
        if (entry.createdAt) row.subtitle += " · since " + sources_.timeOfDay(*entry.createdAt);
    } else {
        // Also reached when the mapping yields no state at all, so such a question reads as queued
        // instead of having an empty tag.
        row.tag = words("state.queued.slot", {{"device", CopyValue::text("this computer")},
                                              {"n", CopyValue::number(folderQuestionsAllowed)}});
        if (entry.createdAt) row.subtitle += " · queued " + sources_.timeOfDay(*entry.createdAt);
    }
    return row;
}

std::vector<ActivityModel::Row> ActivityModel::serverRows(TimePoint now) const {
    return serverRows(now, sources_.localWork());
}

// Chat and research jobs from the registry come first, then the server's jobs in order_. The local
// work is needed only for its recordings: to leave out jobs already shown as an upload, and to
// find the local recording behind a server id.
std::vector<ActivityModel::Row> ActivityModel::serverRows(TimePoint now, const ActivityLocalWork& work) const {
    std::vector<Row> rows;
    rows.reserve(registry_.size() + order_.size());
    for (const Job& job : registry_) {
        // The registry holds other kinds of work as well, which must not show up as chats;
        // finished work is dropped with them.
        if (job.state.isTerminal() || (job.kind != JobKind::chatTurn && job.kind != JobKind::research)) continue;
        rows.push_back(chatJobRow(job, now));
    }
    for (const std::string& id : order_) {
        auto found = serverJobs_.find(id);
        if (found == serverJobs_.end() || hidden_.contains(id)) continue;
        const ServerJob& job = found->second.job;
        if (isThisDevicesRun(job)) continue;
        // A transcription waiting for audio that this computer still has to send is the same work
        // as the upload row, so it is skipped here. It comes back once the recording is deleted,
        // its local audio is removed or its audio is sent. A subject id that is no valid UUID
        // matches no recording, and the job is shown.
        if (job.waitingFor == "audio" && job.subject && job.subject->id) {
            if (auto server = UUID::parse(*job.subject->id)) {
                const bool audioHere = std::any_of(work.recordings.begin(), work.recordings.end(), [&](const auto& r) {
                    return r.serverRecordingID == *server && !r.deletedLocally && !r.localAudioRemoved && r.audioUnsent;
                });
                if (audioHere) continue;
            }
        }
        rows.push_back(serverJobRow(found->second, now, work.recordings));
    }
    return rows;
}

// The steps build on each other: the phase picks the category, running research replaces the tag,
// the not-responding flag overrides both, and only then is `live` derived. Moving the flag check
// up would let a silent research job look healthy again.
ActivityModel::Row ActivityModel::chatJobRow(const Job& job, TimePoint now) const {
    const bool research = job.kind == JobKind::research;
    std::optional<std::string> chatID;
    // Only an item of kind "chat" yields a chat id. Without one the title stays "New chat" and the
    // row has no open target, though it can still be stopped through the operation id.
    if (job.item && job.item->kind == "chat") chatID = job.item->id;
    std::string title = "New chat";
    if (chatID)
        if (auto found = sources_.chatTitle(*chatID)) title = *found;
    Row row = made("chat:" + job.id.uppercase(), Section::server, research ? "flask" : "bubble.left", title,
                   std::string(research ? "Deep research" : "Chat") + " · progress " + age(job.updatedAt, now),
                   stateText(job.state, "badge.working.writing"), Category::waiting);
    switch (job.state.phase) {
        case JobPhase::starting:
        case JobPhase::running:
        case JobPhase::stopping: row.category = Category::running; break;
        case JobPhase::failed:
        case JobPhase::needsAttention: row.category = Category::attention; break;
        default: row.category = Category::waiting; break;
    }
    if (research && job.state.phase == JobPhase::running) {
        const double elapsed = secondsBetween(job.startedAt, now);
        row.tag = words("step.research_running", {{"elapsed", CopyValue::text(formatClock(elapsed))}});
        // An estimate from elapsed time, not reported progress: 300 seconds give 0.5, and from 600
        // seconds on the bar stays full. The clamp also keeps a start time ahead of `now` from
        // giving a negative bar.
        row.progress = std::clamp(elapsed / 600.0, 0.0, 1.0);
    }
    if (contains(job.state.flags, std::string(JobState::Flag::notResponding))) {
        row.tag = words("flag.not_responding",
                        {{"elapsed", CopyValue::text(durationText(secondsBetween(job.updatedAt, now)))}});
        row.category = Category::attention;
        row.notResponding = true;
    }
    // Must follow the flag check, because a job that stopped responding is in attention by now and
    // must not be drawn as live, even though its phase is still running.
    row.live = row.category == Category::running;
    if (chatID) row.open = Target{Target::Chat{*chatID}};
    if (!job.state.isTerminal())
        row.stop =
            Stop{ServerStop{ServerStop::Chat{chatID, job.remote.operationID},
                            std::string(research ? JobKind::research : JobKind::chatTurn), row.title, true, row.id}};
    return row;
}

ActivityModel::Row ActivityModel::serverJobRow(const ServerEntry& entry, TimePoint now) const {
    return serverJobRow(entry, now, sources_.localWork().recordings);
}

// Works in layers: phase first, then the not-responding override, then subtitle, target and
// buttons, which read the results of the earlier layers. `recordings` is used only to translate
// the server's recording id into the local one.
ActivityModel::Row ActivityModel::serverJobRow(const ServerEntry& entry, TimePoint now,
                                               const std::vector<ActivityRecording>& recordings) const {
    const ServerJob& job = entry.job;
    const std::string kind = job.kind.value_or("");
    std::string title = job.subject && job.subject->title ? *job.subject->title : capitalized(kindNoun(kind));
    Row row = made(job.id ? "server:" + *job.id : "server:" + title, Section::server, kindSymbol(kind), title, "", "",
                   Category::waiting);

    const MappingOutcome outcome = JobMapping::orvanJob(job, std::nullopt, thisDevice());
    // If the mapping gives no state, the job is treated as waiting and keeps the server's own
    // reason, so the code below always has a phase to work with.
    JobState state =
        outcome.state() ? *outcome.state() : JobState{.phase = JobPhase::waiting, .reason = job.waitingFor};
    const bool running = isRunningPhase(state.phase);
    if (running) {
        auto [text, fraction] = workingText(kind, job, entry, now, sources_.copy());
        row.tag = std::move(text);
        row.progress = fraction;
        row.category = Category::running;
        row.live = true;
    } else if (state.phase == JobPhase::failed || state.phase == JobPhase::needsAttention) {
        row.tag = stateText(state, "badge.attention");
        row.category = Category::attention;
    } else if (job.waitingFor == "credit") {
        row.tag = words("badge.waiting.credit");
    } else {
        row.tag = stateText(state, "badge.waiting.capacity");
    }

    // Overrides the tag, category and live flag chosen above, so it has to come after them. The
    // silence is counted from the last progress, else from the start; with neither it is counted
    // from `now` and comes out as zero.
    row.notResponding = job.notResponding.value_or(false);
    if (row.notResponding) {
        const TimePoint since = entry.lastProgressAt.value_or(entry.startedAt.value_or(now));
        row.tag =
            words("flag.not_responding", {{"elapsed", CopyValue::text(durationText(secondsBetween(since, now)))}});
        row.category = Category::attention;
        row.live = false;
    }

    row.subtitle = std::string(kindLabel(kind));
    // The order matters, as the first match wins: a silent job shows the clock time of its last
    // progress, a working one the age of it, a queued one when it was queued, and the rest when
    // they started or, failing that, were created. With no times known the kind's label stands
    // alone.
    if (row.notResponding && entry.lastProgressAt) {
        row.subtitle += " · last progress " + sources_.timeOfDay(*entry.lastProgressAt);
    } else if (running && !row.notResponding && entry.lastProgressAt) {
        row.subtitle += " · progress " + age(*entry.lastProgressAt, now);
    } else if (job.state == "queued" && entry.createdAt) {
        row.subtitle += " · queued " + sources_.timeOfDay(*entry.createdAt);
    } else if (auto since = entry.startedAt ? entry.startedAt : entry.createdAt) {
        row.subtitle += " · since " + sources_.timeOfDay(*since);
    }

    std::optional<UUID> recording;
    if (job.subject && job.subject->kind == "recording" && job.subject->id) {
        if (auto server = UUID::parse(*job.subject->id)) {
            recording = *server;
            // Prefers the id of the recording on this computer and keeps the server's id when
            // there is none. The open target and the retry below both use the result, so they name
            // the same recording.
            for (const ActivityRecording& r : recordings)
                if (r.serverRecordingID == *server) {
                    recording = r.id;
                    break;
                }
            row.open = Target{Target::Recording{*recording}};
        }
    }
    // Runs only if no recording target was set, so a recording job that also carries a canvas id
    // opens the recording.
    if (!row.open && job.subject) {
        if (job.subject->canvasID) row.open = Target{Target::Canvas{job.subject->canvasID}};
        else if (job.subject->kind == "canvas" && job.subject->id) row.open = Target{Target::Canvas{job.subject->id}};
    }
    // Only these two kinds can be retried, and only when out of credit or in attention.
    // `recording` may still be empty here, for instance if the subject is no recording; the row
    // then has no Retry and the next step gives it a Stop.
    if ((job.waitingFor == "credit" || row.category == Category::attention) &&
        (kind == "transcription" || kind == "backfill"))
        row.retry = recording;
    // Retry normally takes the place of Stop. A job that does not respond may get both, since it
    // may still be running on the server. Whether it can be cancelled travels inside the stop,
    // with a missing value read as yes.
    if ((!row.retry || row.notResponding) && job.id)
        row.stop = Stop{
            ServerStop{ServerStop::Job{*job.id}, kind, row.title, job.canCancel.value_or(true), "server:" + *job.id}};
    return row;
}

}  // namespace orvan
