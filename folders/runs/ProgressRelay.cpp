// The progress relay of a run: the growing answer, the stage and the measurements of the local preview go to the
// service as numbered checkpoint events, one at a time; after a failure the service's stored checkpoint is taken
// up again when its text is a true prefix of the local text.

#include <cstdint>
#include <map>
#include <string>

#include "base/Encoding.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/Sleep.h"
#include "base/async/WhenAll.h"
#include "folders/runs/WorkRun.h"
#include "os/crypto/Crypto.h"

namespace orvan {

namespace {

// Upper bound in scalars, not bytes, for the text of one append event: 10,000 scalars go out as
// 4096, 4096 and 1808.
constexpr std::int64_t kDeltaScalars = 4096;

// The byte offset in UTF-8 text after `scalars` scalars (or the end).
std::size_t byteOffset(const std::string& text, std::int64_t scalars) {
    std::size_t at = 0;
    std::int64_t seen = 0;
    while (at < text.size()) {
        // Bytes of the form 10xxxxxx continue a character; only the others begin a scalar and are
        // counted. In "é!" (three bytes) one scalar gives offset 2, so a cut never falls inside a
        // character.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            if (seen == scalars) return at;
            ++seen;
        }
        ++at;
    }
    return text.size();
}

// Offset (in scalars), sequence, stage and metrics record what the service has accepted. They move
// only after an accepted event or a verified checkpoint, so an event that failed is built again
// from them.
struct RelayState {
    std::int64_t offset = 0;
    std::int64_t sequence = 0;
    std::string stage;
    std::map<std::string, std::int64_t> metrics;
    bool resync = false;
    bool enabled = false;
};

enum class After { next, wait, end };

// What a failed checkpoint asks of the relay (and the seconds to wait first).
std::pair<After, std::int64_t> afterCheckpointFailure(const std::exception_ptr& error, RelayState& state) {
    try {  // a catch of its own: tells the failure's kind by its type and code
        std::rethrow_exception(error);
    } catch (const NativeFailure& failure) {
        // The relay is switched off rather than ended: the loop keeps ticking, finds enabled false
        // and sends nothing more.
        if (failure.code == "PROGRESS_UNAVAILABLE" || failure.status == 404) {
            state.enabled = false;
            return {After::next, 0};
        }
        const bool busy = failure.status && (*failure.status == 429 || *failure.status >= 500);
        const bool again = failure.code == "CONNECTION_FAILED" || failure.code == "ZABRIN_CONNECTION_FAILED" ||
                           failure.code == "INVALID_RESPONSE" || failure.code == "CHECKPOINT_MISMATCH";
        if (busy || again) {
            // The service may have stored the event although its answer was lost, so the local
            // offset and sequence are doubtful until the checkpoint has been read.
            state.resync = true;
            return {After::wait, failure.retryAfter.value_or(1)};
        }
        return {After::end, 0};
    } catch (const CancellationError&) {
        return {After::end, 0};
    } catch (...) {
        state.resync = true;
        return {After::wait, 1};
    }
}

}  // namespace

// A pass sends at most one event and commits it to the local state only once it is accepted. The
// shared pointers held by the coroutine keep the context reference valid across its waits.
Task<void> WorkRun::relayProgress(std::shared_ptr<const WorkRun> self, std::shared_ptr<PreviewBox> box) {
    const WorkContext& context = self->context;
    Clock& clock = context.clock.get();
    const std::optional<WorkAddress> address = WorkAddress::of(self->work);
    if (!address) co_return;
    RelayState state;
    state.enabled = context.progressEnabled;
    for (;;) {
        try {  // a catch of its own: a cancelled wait ends the relay quietly
            // Sleeping first matters for the continue statements below: each of them comes back to
            // this wait, so none can spin.
            co_await sleepFor(clock, context.timing.progressTick, ClockKind::continuous);
        } catch (const CancellationError&) {
            co_return;
        }
        if (co_await context.client.session()->generation() != context.generation) co_return;
        if (!state.enabled) continue;
        // One snapshot serves the whole pass, so that the hash, the delta and the values stored
        // after acceptance belong to the same text while the worker goes on writing to the box.
        const LocalPreview preview = box->snapshot().first;

        After after = After::next;
        std::int64_t waitSeconds = 0;
        if (state.resync) {
            Attempt<JSON> read = co_await attempt(withDeadline(
                clock, 2.0, Timeout(),
                context.client.scoped(context.generation, address->path + "/checkpoint-state", address->lease)));
            const std::exception_ptr failed = read.failure;
            JSON reply = read.value.value_or(JSON());
            if (failed) {
                try {  // a catch of its own: tells the failure's kind by its type
                    std::rethrow_exception(failed);
                } catch (const NativeFailure& failure) {
                    // A transient failure falls out of this block with resync still set, so the
                    // checkpoint is read again after the wait; a lasting one ends the relay.
                    if (!failure.transient()) co_return;
                } catch (const CancellationError&) {
                    co_return;
                } catch (...) {}
                after = After::wait;
                waitSeconds = 1;
            } else {
                const JSON length = reply["length"];
                const std::optional<std::int64_t> held =
                    length.kind() == JSON::Kind::integer || length.kind() == JSON::Kind::floating ? length.integer()
                                                                                                  : std::nullopt;
                // A stored text longer than the local one cannot be its prefix, and the range
                // check also keeps a negative length away from byteOffset.
                bool match = held && *held >= 0 && *held <= preview.textLength;
                if (match) {
                    const std::string prefix = preview.text.substr(0, byteOffset(preview.text, *held));
                    match = reply["text_hash"] == JSON(hexEncode(crypto::sha256(prefix)));
                }
                if (!match) {
                    state.enabled = false;
                    continue;
                }
                // With length 5000 and sequence 7 accepted here, the next append starts at scalar
                // 5000 as event 8, in this same pass. Stage and metrics keep their last accepted
                // values.
                state.offset = *held;
                state.sequence = reply["sequence"].integer().value_or(0);
            }
        }

        if (after == After::next) {
            JSON event;
            std::int64_t appended = 0;
            // Text goes first, then the stage, then the measurements, so a new stage waits until
            // the snapshot's text has been sent.
            if (preview.textLength > state.offset) {
                const std::size_t from = byteOffset(preview.text, state.offset);
                const std::size_t to = byteOffset(preview.text, state.offset + kDeltaScalars);
                const std::string delta = preview.text.substr(from, to - from);
                // Counted from the delta because the last piece is shorter: at offset 8192 of
                // 10,000 it is 1808, and adding 4096 would overshoot.
                appended = scalarCount(delta);
                event = JSON::object({{"kind", "append"}, {"offset", state.offset}, {"delta", delta}});
            } else if (!preview.stage.empty() && preview.stage != state.stage) {
                event = JSON::object({{"kind", "stage"}, {"name", preview.stage}});
            } else if (preview.metrics != state.metrics) {
                JSON metrics = JSON::object();
                for (const auto& [name, value] : preview.metrics) metrics.set(name, value);
                event = JSON::object({{"kind", "diagnostics"}, {"metrics", metrics}});
            } else {
                // Nothing is outstanding, so the adopted checkpoint stands and the next tick need
                // not read it again.
                state.resync = false;
                continue;
            }
            JSON body = address->lease;
            body.set("sequence", state.sequence + 1);
            body.set("event", event);
            const std::exception_ptr failed =
                (co_await attempt(withDeadline(clock, 2.0, Timeout(),
                                               context.client.scoped(context.generation, address->path + "/checkpoint",
                                                                     body))))
                    .failure;
            if (!failed) {
                const std::string kind = *event["kind"].stringRef();
                if (kind == "append") state.offset += appended;
                if (kind == "stage") state.stage = preview.stage;
                if (kind == "diagnostics") state.metrics = preview.metrics;
                ++state.sequence;
                state.resync = false;
                continue;
            }
            std::tie(after, waitSeconds) = afterCheckpointFailure(failed, state);
            if (after == After::end) co_return;
        }
        if (after == After::wait) {
            try {  // a catch of its own: a cancelled wait ends the relay quietly
                co_await sleepFor(clock, std::chrono::seconds(waitSeconds), ClockKind::continuous);
            } catch (const CancellationError&) {
                co_return;
            }
        }
    }
}

}  // namespace orvan
