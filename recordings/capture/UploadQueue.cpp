#include "recordings/capture/UploadQueue.h"

#include <cerrno>
#include <cmath>

#include "base/Files.h"
#include "base/async/Cancellation.h"
#include "base/async/Sleep.h"
#include "os/crypto/Crypto.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/RecordingError.h"

namespace orvan {

namespace {

double uptimeSeconds(const Clock& clock) {
    return std::chrono::duration<double>(clock.monotonicNow().time_since_epoch()).count();
}

const RecordingManifest* find(const std::vector<RecordingManifest>& list, const UUID& id) {
    for (const RecordingManifest& m : list)
        if (m.id == id) return &m;
    return nullptr;
}

// The code of a local failure that retrying cannot mend: the recording's audio or its record is no longer
// usable as it stands. None for any other local failure.
std::optional<std::string> lastingLocalCode(RecordingError::Kind kind) {
    switch (kind) {
        case RecordingError::Kind::conflictingReceipt: return "conflicting_copy";
        case RecordingError::Kind::corruptAudio: return "corrupt_audio";
        case RecordingError::Kind::audioNotKept: return "audio_not_kept";
        case RecordingError::Kind::localDeleted: return "deleted_locally";
        case RecordingError::Kind::invalidTransition: return "invalid_transition";
        default: return std::nullopt;
    }
}

}  // namespace

UploadQueue::UploadLimitReached::UploadLimitReached(std::optional<std::int64_t> uploads,
                                                    std::optional<std::int64_t> limit)
    : Error("the account has used up its uploads"), uploads(uploads), limit(limit) {}

UploadQueue::UploadQueue(std::shared_ptr<UploadDelivery> delivery, Clock& clock, Executor& loop)
    : shared_(std::make_shared<Shared>(Shared{.delivery = std::move(delivery), .clock = clock, .loop = loop.ref()})) {
    std::weak_ptr<Shared> weak = shared_;
    shared_->delivery->setOnConfirmed([weak](const UUID& recording, const std::set<UUID>& ranges, bool now) {
        if (auto s = weak.lock()) s->confirm(recording, ranges, now);
    });
}

bool UploadQueue::Shared::failed(const UUID& id) const {
    auto it = states.find(id);
    return it != states.end() && it->second.kind == State::Kind::failed;
}

bool UploadQueue::Shared::forgetFailed(const std::vector<UUID>& ids) {
    bool any = false;
    for (const UUID& id : ids)
        if (failed(id)) {
            states.erase(id);
            any = true;
        }
    if (any) changed();
    return any;
}

void UploadQueue::Shared::cancelWake() {
    if (wake) wake->cancel();
    wake.reset();
}

void UploadQueue::Shared::confirm(const UUID& recording, const std::set<UUID>& ranges, bool now) {
    std::set<UUID>& set = confirming[recording];
    set.insert(ranges.begin(), ranges.end());
    const double uptime = uptimeSeconds(clock);
    if (!now && uptime - confirmedAt < confirmedEvery) return;
    confirmedAt = uptime;
    confirmed[recording] = set;
    changed();
}

Task<void> UploadQueue::resume(bool retryingFailed) { return pass(shared_, retryingFailed); }

Task<void> UploadQueue::send(RecordingManifest manifest) { return sendOne(shared_, std::move(manifest)); }

void UploadQueue::resumeAfter(double seconds) { resumeAfter(shared_, seconds); }

void UploadQueue::reset() {
    Shared& s = *shared_;
    s.cancelWake();
    s.again = false;
    s.states.clear();
    s.confirmed.clear();
    s.confirming.clear();
    s.changed();
}

Task<void> UploadQueue::pass(std::shared_ptr<Shared> s, bool retryingFailed) {
    if (retryingFailed) {
        std::vector<UUID> failed;
        for (const auto& [id, state] : s->states)
            if (state.kind == State::Kind::failed) failed.push_back(id);
        s->forgetFailed(failed);
    }
    if (!s->contextNow()) co_return;
    if (s->current || s->resuming) {
        s->again = true;
        co_return;
    }
    s->resuming = true;
    s->cancelWake();
    s->again = false;
    std::set<UUID> tried;
    for (;;) {
        std::optional<RecordingManifest> next;
        for (const RecordingManifest& m : s->waitingNow())
            if (!tried.contains(m.id) && !s->failed(m.id)) {
                next = m;
                break;
            }
        if (!next) break;
        const UUID id = next->id;
        tried.insert(id);
        co_await deliver(s, std::move(*next), retryingFailed);
        if (!s->contextNow()) {
            s->resuming = false;
            co_return;
        }
        if (find(s->waitingNow(), id) == nullptr || s->failed(id)) continue;
        s->again = false;
        resumeAfter(s, s->retryDelay);
        s->resuming = false;
        co_return;
    }
    if (s->again) {
        s->again = false;
        resumeAfter(s, 0);
    }
    s->resuming = false;
}

Task<void> UploadQueue::sendOne(std::shared_ptr<Shared> s, RecordingManifest manifest) {
    const UUID id = manifest.id;
    s->forgetFailed({id});
    if (!s->contextNow()) co_return;
    if (s->current || s->resuming) {
        s->again = true;
        co_return;
    }
    s->resuming = true;
    const std::optional<std::optional<State>> result = co_await deliver(s, std::move(manifest), true);
    s->resuming = false;
    if (!s->contextNow()) co_return;
    const bool failed = result && *result && (*result)->kind == State::Kind::failed;
    if (!failed && find(s->waitingNow(), id) != nullptr) {
        s->again = false;
        resumeAfter(s, s->retryDelay);
        co_return;
    }
    if (s->again) {
        s->again = false;
        resumeAfter(s, 0);
    }
}

Task<std::optional<std::optional<UploadQueue::State>>> UploadQueue::deliver(std::shared_ptr<Shared> s,
                                                                            RecordingManifest manifest,
                                                                            bool requested) {
    std::optional<ContextCheck> context = s->contextNow();
    if (!context) co_return std::nullopt;
    const UUID id = manifest.id;
    s->current = id;
    s->states[id] = State::sending();
    s->changed();

    std::vector<RecordingManifest> list{std::move(manifest)};
    UploadDelivery::Outcome outcome =
        co_await s->delivery->run(std::move(list), std::move(context->first), std::move(context->second));
    if (outcome.kind == UploadDelivery::Outcome::Kind::failed) {
        bool conflict = false;
        try {
            std::rethrow_exception(outcome.error);
        } catch (const UploadDelivery::CreateConflict&) {
            conflict = true;
        } catch (...) {}
        if (conflict) {
            std::optional<UploadLimitReached> limit;
            try {
                if (s->uploadLimit) limit = co_await s->uploadLimit();
            } catch (...) {
                // An allowance that cannot be read is not known to be used up.
            }
            outcome.error =
                limit ? std::make_exception_ptr(*limit) : std::make_exception_ptr(ServiceError::rejected(409));
        }
    }

    const std::optional<State> next = stateAfter(outcome);
    s->current.reset();
    if (next) s->states[id] = *next;
    else s->states.erase(id);
    if (outcome.kind == UploadDelivery::Outcome::Kind::delivered) {
        s->confirming.erase(id);
        s->confirmed.erase(id);
    } else {
        s->confirm(id, {}, true);
    }
    s->changed();
    if (s->onOutcome) s->onOutcome(id, outcome, requested);
    co_return next;
}

void UploadQueue::resumeAfter(const std::shared_ptr<Shared>& s, double seconds) {
    s->cancelWake();
    const double nanoseconds = std::max(0.0, seconds) * 1e9;
    const Duration delay(static_cast<Duration::rep>(std::trunc(nanoseconds)));
    s->wake = spawn(s->loop, wakeAfter(s, delay));
}

Task<void> UploadQueue::wakeAfter(std::weak_ptr<Shared> weak, Duration delay) {
    Clock* clock = nullptr;
    if (auto s = weak.lock()) clock = &s->clock;
    if (clock == nullptr) co_return;
    try {
        co_await sleepFor(*clock, delay);
    } catch (...) {
        // A cancelled or failed sleep is looked at below.
    }
    if (co_await isCancelled()) co_return;
    std::shared_ptr<Shared> s = weak.lock();
    if (!s) co_return;
    s->wake.reset();
    co_await pass(std::move(s), false);
}

std::optional<UploadQueue::State> UploadQueue::stateAfter(const UploadDelivery::Outcome& outcome) {
    using Kind = UploadDelivery::Outcome::Kind;
    switch (outcome.kind) {
        case Kind::delivered:
        case Kind::unauthorized:
        case Kind::interrupted: return std::nullopt;
        case Kind::insufficientCredit: return State::failed("insufficient_credit");
        case Kind::seatRequired: return State::failed("seat_required");
        case Kind::failed: break;
    }
    if (!outcome.error) return std::nullopt;
    try {
        std::rethrow_exception(outcome.error);
    } catch (const UploadLimitReached& limit) {
        return State::waitingForSlot(limit.uploads, limit.limit);
    } catch (const RecordingError& e) {
        if (auto code = lastingLocalCode(e.kind())) return State::failed(*code);
    } catch (const ServiceError& e) {
        if (e.kind() == ServiceError::Kind::rejected) {
            const int status = e.status();
            if (status == 408 || status == 429 || status >= 500) return std::nullopt;
            return State::failed("http_" + std::to_string(status));
        }
        if (e.kind() == ServiceError::Kind::seatRequired) return State::failed("seat_required");
        if (e.kind() == ServiceError::Kind::recordingUnavailable) return State::failed("recording_deleted");
    } catch (const FileError& e) {
        // A range file that cannot be read stays unreadable; a full disk or quota may clear.
        if (e.errorNumber() != ENOSPC && e.errorNumber() != EDQUOT) return State::failed("unreadable_audio");
    } catch (const crypto::CryptoError& e) {
        // A range file whose sealing does not open was damaged on disk.
        if (e.kind() == crypto::CryptoError::Kind::authenticationFailed ||
            e.kind() == crypto::CryptoError::Kind::invalidInput)
            return State::failed("corrupt_audio");
    } catch (...) {}
    return std::nullopt;
}

}  // namespace orvan
