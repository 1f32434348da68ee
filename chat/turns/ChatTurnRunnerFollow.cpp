// Following a turn's operation: its event stream (or polling when the platform answers with no stream), the
// mapping of each event onto the turn's progress, how the operation ended, and the wait for an operation that
// holds the session.

#include <chrono>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"
#include "base/URL.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "chat/turns/ChatTurnRunner.h"
#include "chat/turns/ChatTurnRunnerSteps.h"
#include "core/jobs/ServerJobMapping.h"
#include "core/service/PathSegment.h"

namespace orvan {

namespace turnsteps {

namespace {

constexpr std::size_t kLabelCharacters = 200;
constexpr const char* kMakingFallback = "Making a file\u2026";

// --- mapping ---

JobState mapOperation(std::string execution, std::optional<std::string> stopReason,
                      std::optional<std::string> errorCode) {
    JobMapping::Operation facts;
    facts.execution = std::move(execution);
    facts.stopReason = std::move(stopReason);
    facts.errorCode = std::move(errorCode);
    MappingOutcome mapped = JobMapping::operation(facts, false);
    if (mapped.carried) return std::move(*mapped.carried);
    return JobState::finished();
}

JobState mapSnapshot(const OperationSnapshot& snapshot) {
    return mapOperation(snapshot.execution, snapshot.stopReason, snapshot.errorCode);
}

bool executionEnded(const std::string& execution) {
    return execution == "succeeded" || execution == "failed" || execution == "canceled" || execution == "cancelled" ||
           execution == "outcome_unknown";
}

// Sets running with `step`, unless the current step already is it (when `always` is false).
void setRunning(TurnProgress& progress, const char* step, bool always) {
    if (!always && progress.state.step == step) return;
    progress.state = JobState::running(step);
}

// --- the stream ---

Task<HTTPRequest> streamRequest(std::shared_ptr<PlatformTokenProvider> tokens, std::string url, bool refresh) {
    if (refresh) co_await tokens->invalidate();
    HTTPRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.timeoutSeconds = ChatTurnRunner::streamTimeout;
    const std::string token = co_await tokens->accessToken(ChatTurnRunner::streamTokenValidity);
    request.headers.set("Authorization", "Bearer " + token);
    co_return request;
}

// Follows the operation's events from `from` on the awaiting task, handing each to `consume`.
Task<void> followStream(const EnvPtr& env, EventStreamFollower::Now now, const std::string& operationID,
                        std::optional<std::int64_t> from, EventStreamFollower::Consumer consume) {
    EventStreamFollower follower(env->transport, ChatTurnRunner::reconnectBudget, std::move(now), env->pause,
                                 env->jitter);
    auto request = [tokens = env->tokens, url = env->chat.eventsURL(operationID).str()](
                       std::optional<std::int64_t>, bool refresh) { return streamRequest(tokens, url, refresh); };
    return follower.followInto(from, std::move(request), std::move(consume));
}

// The runner's clock as the follower reads time.
EventStreamFollower::Now monotonicFrom(ChatTurnRunner::Now now) {
    return [now = std::move(now)] {
        return MonotonicTime(std::chrono::duration_cast<Duration>(now().time_since_epoch()));
    };
}

// The working values of one follow call.
struct Following {
    TimePoint lastSave{};
    std::optional<TimePoint> lastReport;
    std::optional<OperationSnapshot> lastSnapshot;
    // The event being applied, copied out of the follower's views because the decoder takes an owned event; its
    // buffers are reused from event to event.
    ServerEvent scratch;
};

// The answer copied into the checkpoint as TurnCheckpoint::record does. The text only ever grows by deltas
// appended at its end, so only the new part is copied (a long answer is not copied again per event).
void recordGrowing(TurnCheckpoint& checkpoint, const TurnProgress& progress) {
    if (progress.text.size() > checkpoint.text.size()) {
        checkpoint.text.append(progress.text, checkpoint.text.size());
    } else if (progress.text.size() < checkpoint.text.size()) {
        checkpoint.text = progress.text;
    }
    const std::string text = std::move(checkpoint.text);
    TurnProgress answer;
    answer.files = progress.files;
    answer.steps = progress.steps;
    answer.sources = progress.sources;
    answer.making = progress.making;
    checkpoint.record(answer);
    checkpoint.text = text;
}

bool reportDue(const Env& env, const Following& f) {
    return !f.lastReport || secondsSince(*f.lastReport, env.now()) >= ChatTurnRunner::reportInterval;
}

// The save and report an applied event asked for: the save when `saveNow`, then the report unless only the text
// changed and the last report is too recent (read after the save, which takes its time).
Task<void> saveAndReport(EnvPtr env, TurnPtr turn, std::shared_ptr<Following> f, bool saveNow, bool onlyText) {
    if (saveNow) {
        co_await save(env, turn);
        f->lastSave = env->now();
    }
    if (!onlyText || reportDue(*env, *f)) {
        co_await report(turn);
        f->lastReport = env->now();
    }
}

// Applies an ordinary event to the progress and the checkpoint; returns the save and report it calls for, or
// nothing (most text deltas).
Task<void> applyStreamEvent(const EnvPtr& env, const TurnPtr& turn, const std::shared_ptr<Following>& f,
                            const ServerEventView& event) {
    TurnCheckpoint& c = turn->checkpoint;
    TurnProgress& progress = turn->progress;
    if (event.id) c.cursor = *event.id;

    // The progress as it was, without its text (compared apart below).
    std::string text = std::move(progress.text);
    TurnProgress previous = progress;
    progress.text = std::move(text);

    f->scratch.id = event.id;
    f->scratch.kind.assign(event.kind);
    f->scratch.data.assign(event.data);
    ChatTurnRunner::applyEvent(OperationEvent::from(f->scratch), progress, c.body.research.has_value());
    recordGrowing(c, progress);

    const bool fileChanged = previous.files != progress.files || previous.making != progress.making;
    const bool saveNow = fileChanged || secondsSince(f->lastSave, env->now()) >= ChatTurnRunner::saveInterval;

    text = std::move(progress.text);
    progress.text.clear();
    const bool onlyText = previous == progress;
    progress.text = std::move(text);
    if (!saveNow && onlyText && !reportDue(*env, *f)) return {};
    return saveAndReport(env, turn, f, saveNow, onlyText);
}

// Takes one thing the follower delivers; the stream ends after caughtUp. Reports and saves are the reply's work,
// so the next event is read only once they are done.
EventStreamFollower::Reply takeStreamEvent(const EnvPtr& env, const TurnPtr& turn, const std::shared_ptr<Following>& f,
                                           const StreamEventView& view) {
    TurnProgress& progress = turn->progress;
    switch (view.kind) {
        case StreamEvent::Kind::snapshot: {
            std::optional<OperationSnapshot> snapshot = OperationSnapshot::fromSnapshot(view.event.data);
            if (!snapshot) return false;
            Task<void> work;
            if (!snapshot->isFinal()) {
                JobMapping::Operation facts;
                facts.execution = snapshot->execution;
                const MappingOutcome mapped = JobMapping::operation(facts, false);
                if (mapped.kind == MappingOutcome::Kind::state && mapped.carried &&
                    mapped.carried->phase == JobPhase::waiting) {
                    progress.state = *mapped.carried;
                    work = report(turn);
                }
            }
            f->lastSnapshot = std::move(snapshot);
            return {false, std::move(work)};
        }
        case StreamEvent::Kind::event: return {false, applyStreamEvent(env, turn, f, view.event)};
        case StreamEvent::Kind::reconnecting:
            if (view.delay < ChatTurnRunner::shownReconnectDelay) return false;
            progress.state = JobState::waiting(JobState::Reason::network);
            return {false, report(turn)};
        case StreamEvent::Kind::connected:
            if (progress.state.phase != JobPhase::waiting && progress.state.phase != JobPhase::recovering) return false;
            progress.state = JobState::running(progress.state.step.value_or("writing"));
            return {false, report(turn)};
        case StreamEvent::Kind::caughtUp: return true;
    }
    return false;
}

// One follower from the checkpoint's cursor, until its stream ends (nothing) or fails (the failure, which may
// be a save's).
Task<std::exception_ptr> followOnce(EnvPtr env, TurnPtr turn, std::shared_ptr<Following> f) {
    co_return (co_await attempt(followStream(
                   env, monotonicFrom(env->now), *turn->checkpoint.operationID, turn->checkpoint.cursor,
                   [env, turn, f](const StreamEventView& view) { return takeStreamEvent(env, turn, f, view); })))
        .failure;
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::int64_t> eventID(const nlohmann::json& event) {
    auto found = event.find("id");
    if (found == event.end() || !found->is_number_integer()) return std::nullopt;
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return found->get<std::int64_t>();
}

// Applies a poll answer's events after the cursor; returns whether the cursor moved.
bool applyPolledEvents(TurnCheckpoint& c, TurnProgress& progress, const nlohmann::json& body) {
    const std::optional<std::int64_t> before = c.cursor;
    auto events = body.find("events");
    if (events == body.end() || !events->is_array()) return false;
    for (const nlohmann::json& element : *events) {
        if (!element.is_object() || element.empty()) continue;
        const std::optional<std::int64_t> id = eventID(element);
        if (!id) continue;
        if (c.cursor ? *id <= *c.cursor : *id < 1) continue;
        ServerEvent event{id, stringMember(element, "kind").value_or(""),
                          element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
        ChatTurnRunner::applyEvent(OperationEvent::from(event), progress, c.body.research.has_value());
        c.cursor = id;
    }
    return c.cursor != before;
}

}  // namespace

Task<std::optional<OperationSnapshot>> poll(EnvPtr env, TurnPtr turn) {
    TurnCheckpoint& c = turn->checkpoint;
    if (!c.operationID) co_return std::nullopt;
    auto retry = std::make_shared<ChatTurnRunner::Retry>(ChatTurnRunner::Retry{env->now(), 0, 0});
    for (;;) {
        co_await checkCancelled();
        PlatformClient::Query query;
        if (c.cursor) query.emplace_back("after", std::to_string(*c.cursor));
        auto call = [](PlatformClient client, std::string id,
                       PlatformClient::Query query) -> Task<std::pair<Bytes, HTTPResponse>> {
            std::string path = "v1/ai/operations/" + pathSegment(id);
            co_return co_await client.send(
                std::move(path), "GET",
                {.query = std::move(query), .minimumValidity = ChatTurnRunner::pollTokenValidity});
        };
        auto answer = co_await attempt(call(env->chat.client(), *c.operationID, std::move(query)));
        if (answer.failure) {
            const std::optional<OrvanAPIError> error = apiError(answer.failure);
            if (!error || !error->retryable()) std::rethrow_exception(answer.failure);
            if (secondsSince(retry->began, env->now()) >= ChatTurnRunner::retryWindow) {
                throw OrvanAPIError(0, "gateway_busy", true);
            }
            co_await pauseBeforeRetry(env, JobState::starting(), retry, error->retryAfter());
            continue;
        }
        *retry = ChatTurnRunner::Retry{env->now(), 0, 0};
        nlohmann::json body = tryParseJson(answer.value->first).value_or(nlohmann::json::object());
        if (!body.is_object()) body = nlohmann::json::object();

        const bool moved = applyPolledEvents(c, turn->progress, body);
        c.record(turn->progress);
        co_await save(env, turn);
        co_await report(turn);

        auto next = body.find("next_cursor");
        if (next != body.end() && (next->is_number() || next->is_string())) {
            // More is waiting: ask again at once, but never in a tight loop for a page that brought nothing.
            if (!moved) co_await env->pause(ChatTurnRunner::pollWait);
            continue;
        }
        OperationSnapshot snapshot{stringMember(body, "execution").value_or(""), stringMember(body, "funding"),
                                   stringMember(body, "error_code"), stringMember(body, "stop_reason"), std::nullopt};
        if (snapshot.isFinal()) co_return snapshot;
        co_await env->pause(ChatTurnRunner::pollWait);
    }
}

Task<std::optional<JobState>> outcome(EnvPtr env, std::optional<OperationSnapshot> lastSnapshot,
                                      std::string operationID) {
    if (lastSnapshot && lastSnapshot->isFinal()) co_return mapSnapshot(*lastSnapshot);
    auto read = co_await attempt(env->chat.operation(operationID));
    if (read.value) {
        // An operation that has not ended is followed on: ending the turn now would drop the rest of it.
        if (!executionEnded(read.value->execution)) co_return std::nullopt;
        co_return mapOperation(read.value->execution, read.value->stopReason, read.value->errorCode);
    }
    if (isCancellation(read.failure)) std::rethrow_exception(read.failure);
    if (lastSnapshot) co_return mapSnapshot(*lastSnapshot);
    co_return JobState::needsAttention("outcome_unknown");
}

Task<TurnResult> follow(EnvPtr env, TurnPtr turn) {
    TurnCheckpoint& c = turn->checkpoint;
    if (!c.operationID) throw invalidRequest();
    auto f = std::make_shared<Following>();
    f->lastSave = env->now();
    for (;;) {
        co_await checkCancelled();
        std::exception_ptr failure = co_await followOnce(env, turn, f);
        if (!failure) {
            co_await checkCancelled();
            co_await save(env, turn);
            co_await report(turn);
            std::optional<JobState> ended = co_await outcome(env, f->lastSnapshot, *c.operationID);
            if (ended) co_return co_await finish(env, turn, std::move(*ended));
            co_await env->pause(ChatTurnRunner::pollWait);
            continue;
        }
        std::optional<StreamError> streamError;
        try {
            std::rethrow_exception(failure);
        } catch (const StreamError& error) {
            streamError = error;
        } catch (...) {}
        if (!streamError) std::rethrow_exception(failure);
        switch (streamError->kind) {
            case StreamError::Case::notAStream: {
                auto polled = co_await attempt(poll(env, turn));
                if (polled.failure) {
                    // The platform no longer knows the operation (its events and its record are gone): the turn
                    // ends failed, as a refused stream does, rather than being run again at every start.
                    const std::optional<OrvanAPIError> gone = apiError(polled.failure);
                    if (!gone || gone->status() != 404) std::rethrow_exception(polled.failure);
                    co_await save(env, turn);
                    co_return co_await finish(env, turn, JobState::failed(gone->code()));
                }
                if (*polled.value) f->lastSnapshot = std::move(*polled.value);
                co_await checkCancelled();
                co_await save(env, turn);
                co_await report(turn);
                std::optional<JobState> ended = co_await outcome(env, f->lastSnapshot, *c.operationID);
                co_return co_await finish(env, turn, ended.value_or(JobState::needsAttention("outcome_unknown")));
            }
            case StreamError::Case::refused:
                if (streamError->code == "session_revoked") throw OrvanAPIError(401, streamError->code, false);
                co_await save(env, turn);
                co_return co_await finish(env, turn, JobState::failed(streamError->code));
            case StreamError::Case::transport:
                co_await save(env, turn);
                co_await env->pause(ChatTurnRunner::followAgainWait);
                continue;
            case StreamError::Case::gatewayBusy:
                turn->progress.state = JobState::waiting(JobState::Reason::network);
                co_await report(turn);
                co_await save(env, turn);
                co_await env->pause(ChatTurnRunner::followAgainWait);
                continue;
        }
        std::rethrow_exception(failure);
    }
}

Task<void> followBound(EnvPtr env, std::string operationID) {
    try {
        co_await followStream(env, env->boundNow, operationID, std::nullopt,
                              [](const StreamEventView& view) { return view.kind == StreamEvent::Kind::caughtUp; });
    } catch (...) {
        // Whatever ended the wait, the caller reads the session again next.
    }
}

}  // namespace turnsteps

void ChatTurnRunner::applyEvent(const std::optional<OperationEvent>& event, TurnProgress& progress, bool research) {
    using turnsteps::setRunning;
    if (!event) return;
    if (const auto* accepted = event->as<OperationEvent::Accepted>()) {
        if (accepted->researchInput && accepted->researchInput->truncated) progress.researchTruncated = true;
    } else if (const auto* delta = event->as<OperationEvent::Delta>()) {
        progress.text += delta->text;
        progress.making.reset();
        if (research) {
            setRunning(progress, "research_running", true);
        } else {
            setRunning(progress, "writing", false);
        }
    } else if (const auto* call = event->as<OperationEvent::ToolCall>()) {
        const bool fetch = call->name == "web_fetch";
        std::string value = call->summary.value_or("");
        if (fetch) {
            // The host as the address spells it; the whole text when it is no address with a host.
            const std::optional<URL> url = URL::parse(value);
            if (url && !url->host().empty()) {
                const std::string_view host = rawSchemeAndHost(value).second;
                if (!host.empty()) value = std::string(host);
            }
        }
        TurnStep step = fetch ? TurnStep::reading(std::move(value)) : TurnStep::searching(std::move(value));
        if (progress.steps.empty() || progress.steps.back() != step) progress.steps.push_back(std::move(step));
        progress.making.reset();
        setRunning(progress, fetch ? "reading" : "searching", true);
    } else if (const auto* sources = event->as<OperationEvent::Sources>()) {
        progress.sources.clear();
        for (const auto& source : sources->sources) {
            progress.sources.push_back(ChatSource{source.number, source.url, source.title, source.published});
        }
    } else if (const auto* status = event->as<OperationEvent::Progress>()) {
        setRunning(progress, status->status == "queued" ? "research_queued" : "research_running", true);
    } else if (const auto* started = event->as<OperationEvent::ToolStarted>()) {
        const std::string trimmed = text::trimWhitespace(started->label);
        std::string label = trimmed.empty() ? std::string(turnsteps::kMakingFallback)
                                            : text::graphemePrefix(trimmed, turnsteps::kLabelCharacters);
        progress.making = TurnMaking{started->callID, started->name, std::move(label)};
        setRunning(progress, "writing", false);
    } else if (const auto* ready = event->as<OperationEvent::FileReady>()) {
        ChatFile file(ready->file, ready->name, ready->mime, ready->size);
        auto found = std::find_if(progress.files.begin(), progress.files.end(),
                                  [&](const ChatFile& existing) { return existing.fileID == ready->file; });
        if (found != progress.files.end()) {
            *found = std::move(file);
        } else {
            progress.files.push_back(std::move(file));
        }
        if (progress.making && progress.making->callID == ready->callID) progress.making.reset();
    }
    // toolResult, state, terminal, funding and other change nothing: how the turn ends is read from the
    // operation's snapshots.
}

}  // namespace orvan
