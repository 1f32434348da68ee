// The controller's captures: starting one, pausing, resuming and finishing it, and what the capture engine's
// callbacks change.

#include <algorithm>

#include "base/Error.h"
#include "base/async/Attempt.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "os/http/HTTPRecords.h"
#include "recordings/controller/MeetingTranslation.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/live/LiveStreaming.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace {

// Takes a capture from the request to start it to its finish, and applies what the capture engine
// reports meanwhile. A start passes local checks, asks the service and the permissions, creates a
// live recording on the service where live applies, then runs the engine; what throws in those
// last steps ends in startFailure. A wait can let the account change, so the start keeps a
// snapshot (StartedFor) and compares it again afterwards. Failed pauses and ended sources lead to
// finishOn, which clears activeID_ and the state tied to it. The helper here tells a full disk
// from other failures, for the reason recorded with a stop.
bool isLowStorage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RecordingError& e) {
        return e.kind() == RecordingError::Kind::lowStorage;
    } catch (...) {
        return false;
    }
}

// A failure's log-safe description (the system's errors carry no secret in it; others are not described).
std::string failureDescription(std::exception_ptr error) {
    // Rethrowing is how the type behind an exception_ptr is found out. The pointer must not be
    // null: rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.what();
    } catch (...) {
        return "an error it could not describe";
    }
}

}  // namespace

// ---- Starting ----

Task<void> RecordingsModel::startRecording(std::optional<std::string> title, std::vector<SourceKind> sources,
                                           bool offline, bool tryLiveAnyway, std::optional<std::string> linkChat,
                                           std::optional<AudioDeviceID> microphone) {
    // The coroutine takes the shared_ptr by value into its frame, so the model stays alive through
    // the waits even if its other owners let go. The model must already be owned by a shared_ptr,
    // or shared_from_this throws.
    return startOn(shared_from_this(), std::move(title), std::move(sources), offline, tryLiveAnyway,
                   std::move(linkChat), std::move(microphone));
}

// Once startingRecording_ is true, each way out has to set it back, or the check at the top turns
// away the starts that follow. Refusals do it in refuse, failures in startFailure, the other
// returns themselves. Local state is checked before the service is asked, and the service before
// the permissions, so a recording is created there only after all of these have passed.
Task<void> RecordingsModel::startOn(std::shared_ptr<RecordingsModel> self, std::optional<std::string> title,
                                    std::vector<SourceKind> sources, bool offline, bool tryLiveAnyway,
                                    std::optional<std::string> linkChat, std::optional<AudioDeviceID> microphone) {
    RecordingsModel& c = *self;
    if (c.startingRecording_.get()) co_return;
    // Wait for a just-opened store to finish loading (and for a newer loading that replaced it).
    while (std::shared_ptr<const TaskHandle<void>> waiting = c.opening_) {
        // Another opening may have taken this one's place, so the loop goes round again while
        // opening_ holds a different handle. If it still holds the one just awaited, the break
        // keeps the loop from awaiting a finished task again and again.
        co_await awaitHandle(*waiting);
        if (!c.opening_ || c.opening_ == waiting) break;
    }
    // This offer comes before startingRecording_ is published, so there is no flag to take back on
    // the way out.
    if (!offline && !c.hasValidGrant() && c.canWorkOffline()) {
        c.offerRecordOffline_.publish(
            RecordOfflineOffer{title, RecordOfflineOffer::Reason::of(RecordOfflineOffer::Kind::offline)});
        co_return;
    }
    c.startingRecording_.publish(true);
    // Why a start was refused goes to the log: the notice says only to check the account, and where the access
    // ended (no token is held) it offers the sign-in that brings it back.
    auto refuse = [&c](std::string_view why) {
        if (c.config_.log) c.config_.log("recording start refused: " + std::string(why));
        c.noticeOffersSignIn_.publish(!c.token_);  // told before the text, as describeCaptureError does
        c.notice_.publish(std::string(RecordingsNotice::checkAccount));
        c.startingRecording_.publish(false);
    };
    // Called again after the waits, so it has to read the grant afresh each time. A grant permits
    // an offline start too, while a start that is not offline cannot do without one.
    auto permitted = [&c, offline] { return c.hasValidGrant() || (offline && c.canWorkOffline()); };
    if (!permitted()) co_return refuse("no valid access to recordings");
    const std::optional<Identity> identity = c.identityInUse();
    if (!identity) co_return refuse("no identity signed in");
    // What the start was asked for: identity, token, store and the count of account changes. After
    // the waits stillFor(started) is asked, and the engine gets started.store instead of whatever
    // store_ holds by then.
    const StartedFor started{*identity, c.token_, c.store_, c.accountChanges_};
    const std::shared_ptr<RecordingStore>& store = started.store;
    const std::optional<std::string>& token = started.token;
    if (!store) co_return refuse("no recordings store open");
    // Checked here to turn the start away early, and once more after the waits, since a recording
    // or an import can begin during them.
    if (c.activeID_.get() || c.importing_.get()) co_return refuse("a recording or an import is under way");
    if (c.changingAccount_ > 0) co_return refuse("the account is changing");

    if (!offline) {
        // The answer is read from captureActivity_, not from the call, so when no new reply is
        // accepted an earlier one may still decide. With no reply held at all the start goes on.
        co_await c.refreshCaptureActivity();
        if (const auto& activity = c.captureActivity_.get(); activity && !activity->canRecord) {
            if (activity->activeMeeting)
                c.offerRecordOffline_.publish(
                    RecordOfflineOffer{title, RecordOfflineOffer::Reason::elsewhere(*activity->activeMeeting)});
            else c.setNotice(std::string(RecordingsNotice::finishUploads));
            c.startingRecording_.publish(false);
            co_return;
        }
    }
    // Without a requestMicrophone hook the permission counts as granted.
    const bool microphoneGranted = c.config_.requestMicrophone ? co_await c.config_.requestMicrophone() : true;
    if (!microphoneGranted) {
        c.describeCaptureError(std::make_exception_ptr(CaptureError::permissionDenied(SourceKind::microphone)), false);
        c.startingRecording_.publish(false);
        co_return;
    }
    // For meeting audio only a plain denial ends the start. An unknown permission lets it go on,
    // and the question is settled when the capture starts.
    const bool wantsMeetingAudio = std::find(sources.begin(), sources.end(), SourceKind::meetingAudio) != sources.end();
    if (wantsMeetingAudio && c.config_.systemAudioPermission &&
        c.config_.systemAudioPermission() == SystemAudioPermission::denied) {
        c.describeCaptureError(std::make_exception_ptr(CaptureError::permissionDenied(SourceKind::meetingAudio)),
                               false);
        c.startingRecording_.publish(false);
        co_return;
    }
    // The waits may have let a sign-out, another account or another start in.
    if (!permitted() || !c.stillFor(started)) co_return refuse("the account changed while the start waited");
    if (c.activeID_.get() || c.importing_.get()) co_return refuse("a recording or an import began meanwhile");

    const TimePoint startedAt = c.clock_.wallNow();
    const std::string name =
        title && !title->empty() ? *title : defaultRecordingTitle(offline, startedAt, c.config_.locale);
    RecordingManifest manifest = RecordingManifest::make(UUID::random(), *identity, name, startedAt, 16000);
    // An offline start stays local even while live is available. This flag decides both whether
    // the service is asked for a recording and how long the stored ranges are.
    const bool live = c.liveAvailable_.get() && !offline;
    manifest.liveCapture = live;
    if (offline) manifest.recordedOffline = true;
    if (linkChat && c.options_) {
        c.options_->items[manifest.id] = RecordingOptions{linkChat, false, std::nullopt, std::nullopt};
        c.options_->save();
    }

    // A catch handler cannot co_await, so the exception is kept here and startFailure runs after
    // the try block. startedID stays empty until the live steps have passed: a failure before that
    // has no capture here to discard.
    std::exception_ptr failure;
    std::optional<UUID> startedID;
    std::shared_ptr<const TaskHandle<void>> engineWaiter;
    // Set by startEngineOn when the account changed under the engine's start. That task then
    // returns normally, so without the flag the start would look like a success.
    auto superseded = std::make_shared<bool>(false);
    try {  // the start's steps fail as one: the checks, the store, the capture and the live lane
        if (live) {
            // tryLiveAnyway is the answer to this very offer: it lets the attempt run although the
            // network path is reported as missing.
            if (!c.networkSatisfied_ && !tryLiveAnyway) {
                c.offerRecordOffline_.publish(
                    RecordOfflineOffer{title, RecordOfflineOffer::Reason::of(RecordOfflineOffer::Kind::noConnection)});
                c.startingRecording_.publish(false);
                co_return;
            }
            if (!token) throw ServiceError::unauthorized();
            const ServiceClient service = c.service_;
            const RemoteRecording remote = co_await service.create(manifest, *token, true, nlohmann::json::object());
            manifest.liveEndsAt = co_await service.prepareLive(remote, *token);
            // The two requests were waits as well, so grant, token, account and the absence of
            // another capture or import are checked again before the server's id is taken over.
            // Throwing sends this case through startFailure like the others.
            if (!c.hasValidGrant() || !c.grant_.get() || !c.token_ || !c.stillFor(started) || c.activeID_.get() ||
                c.importing_.get())
                throw ServiceError::unauthorized();
            const std::optional<UUID> serverID = UUID::parse(remote.recordingID);
            if (!serverID) throw ServiceError::unavailable();
            manifest.serverRecordingID = serverID;
            manifest.writerEpoch = remote.writerEpoch;
        }
        startedID = manifest.id;
        std::vector<std::shared_ptr<AudioSource>> made;
        for (SourceKind kind : sources) made.push_back(c.config_.makeSource(kind, microphone));
        c.stops_.change([&](auto& all) { all.erase(manifest.id); });
        c.switched_.change([&](auto& all) { all.erase(manifest.id); });
        c.telemetry_.publish(std::nullopt);
        // A change of account waits for the engine's start and what follows it (see finishForAccountChangeOn).
        TaskHandle<void> engineStart = c.tasks_.spawn(startEngineOn(
            self, started, manifest, std::move(made), live ? kLiveRangeSamples : kLocalRangeSamples, superseded));
        // A task of its own waits for the engine's start, so a change of account can await this
        // handle while the outcome, exceptions included, comes back to this coroutine below.
        engineWaiter = std::make_shared<const TaskHandle<void>>(c.tasks_.spawn(awaitHandle(engineStart)));
        c.engineStarting_ = engineWaiter;
        co_await engineStart.value();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared after success and failure alike, but only while the field still holds this start's
    // waiter: one stored by someone else has to stay.
    if (engineWaiter && c.engineStarting_ == engineWaiter) c.engineStarting_.reset();
    if (failure) co_return co_await startFailure(self, failure, title, startedID, started.accountChanges);
    if (*superseded) co_return refuse("the account changed while the capture started");

    if (wantsMeetingAudio && c.config_.defaults) c.config_.defaults->set(kMeetingAudioAllowedKey, DefaultsValue(true));
    c.activeID_.publish(manifest.id);
    c.updateRecordingIndicator();
    c.activeSources_.publish(sources);
    c.applyManifest(manifest);
    // While activeID_ was unset, captureDidUpdate kept a running recording's updates from the live
    // lanes, so they get the manifest here.
    if (live) c.liveStreaming_->update(manifest);
    c.setNotice(std::nullopt);
    c.offerRecordOffline_.publish(std::nullopt);
    c.startingRecording_.publish(false);
}

// The account is checked within the same task as the engine's start, so whoever awaits
// engineStarting_ finds the capture either still wanted or already stopped. An exception from
// start goes on to startOn; one from stop is dropped, because the start is refused either way.
Task<void> RecordingsModel::startEngineOn(std::shared_ptr<RecordingsModel> self, StartedFor started,
                                          RecordingManifest manifest, std::vector<std::shared_ptr<AudioSource>> sources,
                                          std::int64_t rangeSamples, std::shared_ptr<bool> superseded) {
    co_await self->capture_->start(started.store, std::move(manifest), std::move(sources), rangeSamples);
    if (self->stillFor(started)) co_return;
    *superseded = true;
    try {
        co_await self->capture_->stop(false);
    } catch (...) {
        // what was stored of it stays as it is
    }
}

// A failure counts as unreachable when it is an HTTPError, or when the network path is missing,
// whatever the error is. With the path present, a 503 answer gives a notice, while a request that
// got no answer gives the offer to record here.
Task<void> RecordingsModel::startFailure(std::shared_ptr<RecordingsModel> self, std::exception_ptr error,
                                         std::optional<std::string> title, std::optional<UUID> startedID,
                                         std::int64_t accountChanges) {
    const bool unreachable = failureIs<HTTPError>(error) || !self->networkSatisfied_;
    if (self->config_.log)
        self->config_.log(std::string("recording start failed") + (unreachable ? " (offered offline): " : ": ") +
                          failureDescription(error));
    if (unreachable)
        self->offerRecordOffline_.publish(RecordOfflineOffer{
            std::move(title), RecordOfflineOffer::Reason::of(RecordOfflineOffer::Kind::unreachable)});
    else self->describeCaptureError(error, true);
    // After a change of account the engine's store may be another than the one the start was for: the list stays.
    if (self->accountChanges_ == accountChanges) {
        try {
            auto list = co_await self->capture_->perform<std::vector<RecordingManifest>>(
                [](RecordingStore& s) { return s.list(); });
            // Compared a second time because the read itself waits: the list of a store left
            // behind must not replace the new account's.
            if (self->accountChanges_ == accountChanges) self->publishRecordings(std::move(list));
        } catch (...) {
            // the list stays as it was
        }
    }
    // A recording the service made for this start is left to the service, which ends an idle one itself: the
    // account may have changed meanwhile, and an empty capture here is discarded after asking what it holds.
    if (startedID) self->discardIfEmpty(*startedID, false);
    self->startingRecording_.publish(false);
}

// ---- Pause, resume, finish ----

Task<void> RecordingsModel::togglePause() { return togglePauseOn(shared_from_this()); }

// A capture that is recording is paused, any other active one is resumed. After a failed final
// update finishOn marks the recording as needing attention, and it can then no longer be resumed
// from here. An exception from the engine finishes the recording, outside the handler because that
// has to wait.
Task<void> RecordingsModel::togglePauseOn(std::shared_ptr<RecordingsModel> self) {
    if (!self->hasValidGrant() && !self->canWorkOffline()) co_return;
    const std::optional<RecordingManifest> m = self->activeRecording();
    if (!m || m->processing == ProcessingState::needsAttention) co_return;
    std::exception_ptr failure;
    try {  // pause or resume, whichever applies, fails as one
        if (m->capture == CaptureState::recording) {
            co_await self->capture_->pause();
            self->telemetry_.publish(std::nullopt);
        } else {
            co_await self->capture_->resume();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_await self->finishAfterCaptureFailure(failure);
}

Task<bool> RecordingsModel::finishRecording() { return finishOn(shared_from_this()); }

// False means that nothing is active or that the engine could not save its last update; an empty
// recording that was discarded still gives true. After a failed stop activeID_ keeps its value, so
// finishing can be tried again. The id is copied at the start because later steps need it when
// activeID_ is already empty.
Task<bool> RecordingsModel::finishOn(std::shared_ptr<RecordingsModel> self) {
    const std::optional<UUID> id = self->activeID_.get();
    if (!id) co_return false;
    std::exception_ptr failure = (co_await attempt(self->capture_->stop(false))).failure;
    if (failure) {
        // The capture stopped but its final update was not saved: it stays active until Finish succeeds.
        self->captureStoppedDespiteStorageError_ = true;
        if (std::optional<RecordingManifest> active = self->activeRecording()) {
            active->capture = CaptureState::interrupted;
            active->processing = ProcessingState::needsAttention;
            active->lastError = std::string(RecordingsNotice::finalUpdateUnsaved);
            self->applyManifest(*active);
        }
        self->describeCaptureError(failure, false);
        co_return false;
    }
    self->telemetry_.publish(std::nullopt);
    self->activeID_.publish(std::nullopt);
    self->updateRecordingIndicator();
    self->activeSources_.publish({});
    self->captureStoppedDespiteStorageError_ = false;
    // The lane has to end before kickLive below, so that the last delivery is no longer left to
    // it.
    self->liveStreaming_->end(*id);
    self->laneViews_.change([&](auto& all) { all.erase(*id); });
    // Has to come before discardIfEmpty, which can take the recording off the list that listed
    // searches.
    if (const std::optional<RecordingManifest> finished = self->listed(*id)) self->endedHere(*finished);
    if (self->discardIfEmpty(*id, true)) co_return true;
    for (const RecordingManifest& m : self->recordings_.get())
        if (m.id == *id) {
            if (m.liveCapture.value_or(false)) self->kickLive(*id);  // the final live delivery
            break;
        }
    co_return true;
}

// Samples become seconds at 16000 a second: an end at sample 24000 is 1.5 s, shown as "2 s". The
// time is that of the call, so this runs before the wait for the finish.
RecorderStop RecordingsModel::endedStop(std::string key, const RecordingManifest& m) const {
    return RecorderStop{std::move(key),
                        {{"time", shortTimeOfDay(clock_.wallNow(), config_.locale)},
                         {"duration", shortDurationText(double(m.endSample()) / 16000.0)}}};
}

Task<void> RecordingsModel::finishAfterCaptureFailure(std::exception_ptr error) {
    return finishAfterFailureOn(shared_from_this(), error);
}

// The reason is stored before finishing, since afterwards activeRecording() no longer gives the
// recording it belongs to. Low storage gets a key without parameters, any other failure the time
// and duration.
Task<void> RecordingsModel::finishAfterFailureOn(std::shared_ptr<RecordingsModel> self, std::exception_ptr error) {
    const std::optional<RecordingManifest> m = self->activeRecording();
    if (!m) co_return;
    const RecorderStop stop = isLowStorage(error) ? RecorderStop{"recorder.stop.unavailable", {}}
                                                  : self->endedStop("recorder.stop.input_ended", *m);
    self->stops_.change([&](auto& all) { all[m->id] = stop; });
    co_await self->finishRecording();
}

Task<void> RecordingsModel::finishAfterSourceEnded(SourceKind kind, SourceEnd end) {
    return finishAfterSourceOn(shared_from_this(), kind, end);
}

Task<void> RecordingsModel::finishAfterSourceOn(std::shared_ptr<RecordingsModel> self, SourceKind kind, SourceEnd end) {
    const std::optional<RecordingManifest> m = self->activeRecording();
    if (!m) co_return;
    std::string key = "recorder.stop.input_ended";
    if (end == SourceEnd::permissionRevoked)
        key = kind == SourceKind::microphone ? "source.microphone_lost" : "source.meeting_audio_lost";
    const RecorderStop stop = self->endedStop(std::move(key), *m);
    self->stops_.change([&](auto& all) { all[m->id] = stop; });
    co_await self->finishRecording();
}

// ---- Capture engine callbacks ----

void RecordingsModel::captureDidUpdate(const RecordingManifest& m) {
    applyManifest(m);
    translation_->recordingUpdated(m);
    if (!m.liveCapture.value_or(false)) return;
    const bool ended = m.capture == CaptureState::stopped || m.capture == CaptureState::interrupted ||
                       m.capture == CaptureState::importing;
    if (activeID_.get() == m.id || ended) liveStreaming_->update(m);
    kickLive(m.id);
}

// A late report for a recording that is no longer active is dropped; it would bring back the
// telemetry that finishOn cleared.
void RecordingsModel::captureDidReportTelemetry(const UUID& id, const MacCapture::Telemetry& t) {
    if (activeID_.get() == id) telemetry_.publish(t);
}

// A state marks the recording and nullopt takes the mark away. Unlike telemetry, this is accepted
// for a recording that is not active too.
void RecordingsModel::captureDidReportSafety(const UUID& id, const std::optional<std::string>& state) {
    safetyUnavailable_.change([&](auto& all) {
        if (state) all[id] = *state;
        else all.erase(id);
    });
    liveStreaming_->setSafety(id, state);
}

// The callback names no recording, so the switch is noted for the active one and dropped when
// there is none. A later switch replaces the earlier.
void RecordingsModel::captureDidSwitchInput(SourceKind, const std::string& name) {
    if (const std::optional<UUID> id = activeID_.get())
        switched_.change([&](auto& all) { all[*id] = {name, clock_.wallNow()}; });
}

}  // namespace orvan
