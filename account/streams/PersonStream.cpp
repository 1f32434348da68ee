#include "account/streams/PersonStream.h"

#include "account/session/EventStreamValues.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "core/jobs/JobManager.h"
#include "core/platform/PersonEvent.h"
#include "core/service/EventStreamFollower.h"
#include "core/service/TokenProviders.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

// Job reports are best effort: a manager that no longer knows the job (another account's epoch began) must
// not end the stream.
Task<std::optional<std::int64_t>> registerStreamJob(std::shared_ptr<JobManager> jobs, UUID id) {
    try {
        co_await jobs->registerJob(std::string(JobKind::accountStream), std::nullopt, JobExecutor::platform,
                                   JobState::starting(), JobRemote{}, id);
        co_return co_await jobs->epoch();
    } catch (const std::exception& error) {
        streamLog().notice("person stream job not registered: %{public}s", error.what());
    }
    co_return std::nullopt;
}

Task<void> reportStreamJob(std::shared_ptr<JobManager> jobs, UUID id, std::optional<std::int64_t> epoch,
                           JobState state) {
    if (!jobs || !epoch) co_return;
    const Attempt<bool> updated = co_await attemptUnlessCancelled(jobs->update(id, *epoch, std::move(state)));
    if (!updated.succeeded())
        streamLog().notice("person stream job not updated: %{public}s", failureText(updated.failure).c_str());
}

// The follower retries a request that failed; a token that cannot come before the next sign-in (the session
// ended, or nobody is signed in) ends the stream instead.
Task<HTTPRequest> personStreamRequest(std::shared_ptr<StreamAccount> account, StreamOwner owner, std::string url,
                                      std::shared_ptr<PlatformTokenProvider> provider, bool refresh) {
    owner.check(*account);
    std::optional<HTTPRequest> request;
    try {
        request = co_await platformStreamRequest(std::move(url), std::move(provider), refresh);
    } catch (const PlatformTokenBroker::Failure& failure) {
        if (failure.kind() == PlatformTokenBroker::Failure::Kind::unavailable) throw;
        streamLog().notice("person stream has no token: %{public}s", failure.what());
    }
    if (!request) throw CancellationError();
    owner.check(*account);
    co_return std::move(*request);
}

}  // namespace

Task<HTTPRequest> platformStreamRequest(std::string url, std::shared_ptr<PlatformTokenProvider> provider,
                                        bool refresh) {
    if (refresh) co_await provider->invalidate();
    HTTPRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.timeoutSeconds = 60;
    const std::string token = co_await provider->accessToken(PersonStream::tokenValidity);
    request.headers.set("Authorization", "Bearer " + token);
    co_return request;
}

// What one stream task was started with.
struct PersonStream::Run {
    std::uint64_t generation = 0;
    UUID jobID;
    std::shared_ptr<JobManager> jobs;
    std::shared_ptr<PlatformTokenProvider> provider;
    std::string address;
    std::optional<std::int64_t> cursor;
    std::string key;
    StreamOwner owner;
    std::optional<std::int64_t> epoch;  // of the registered job
};

PersonStream::PersonStream(std::shared_ptr<StreamAccount> account, Neighbours neighbours, StreamSetup setup)
    : account_(std::move(account)), neighbours_(neighbours), setup_(std::move(setup)), tasks_(setup_.executor) {}

PersonStream::~PersonStream() { tasks_.close(); }

std::optional<std::string> PersonStream::cursorKey() const {
    std::optional<CachedSession> session = account_->session();
    if (!session) return std::nullopt;
    return perAccountKey(cursorPrefix, *session);
}

std::string PersonStream::address(std::string_view platformAPI) {
    const std::size_t first = platformAPI.find_first_not_of('/');
    if (first == std::string_view::npos) return std::string(path);
    const std::size_t last = platformAPI.find_last_not_of('/');
    return std::string(platformAPI.substr(first, last - first + 1)) + std::string(path);
}

void PersonStream::start() {
    if (task_.valid()) return;
    std::optional<CachedSession> session = account_->session();
    if (!session) return;
    auto run = std::make_shared<Run>();
    run->generation = generation_;
    run->jobID = UUID::random();
    run->jobs = account_->jobs();
    run->provider = account_->platformTokens();
    run->address = address(session->platformAPI.str());
    run->key = perAccountKey(cursorPrefix, *session);
    run->cursor = setup_.savedCursor(run->key);
    run->owner = StreamOwner::of(*session);
    jobID_ = run->jobID;
    task_ = tasks_.spawn(follow(std::move(run)));
}

void PersonStream::stop() {
    ++generation_;
    if (task_.valid()) task_.cancel();
    task_ = {};
    jobID_.reset();
}

Task<void> PersonStream::follow(std::shared_ptr<Run> run) {
    if (run->jobs) run->epoch = co_await registerStreamJob(run->jobs, run->jobID);
    std::shared_ptr<StreamAccount> account = account_;
    co_await followToEnd(setup_.follower().followInto(
                             run->cursor,
                             [account, run](std::optional<std::int64_t>, bool refresh) {
                                 return personStreamRequest(account, run->owner, run->address, run->provider, refresh);
                             },
                             [this, run](const StreamEventView& view) { return take(view, run); }),
                         account, "person stream");
    const bool cancelled = co_await isCancelled();
    // A fresh task: the report must reach the manager even when this one was cancelled. It is one of the
    // stream's own, so that the stream going away waits for it rather than leaving it in flight.
    if (run->jobs) tasks_.spawn(reportStreamJob(run->jobs, run->jobID, run->epoch, JobState::stopped()));
    if (!cancelled && run->generation == generation_) {
        task_ = {};
        jobID_.reset();
    }
}

EventStreamFollower::Reply PersonStream::take(const StreamEventView& view, const std::shared_ptr<Run>& run) {
    switch (view.kind) {
        case StreamEvent::Kind::reconnecting:
            return {false,
                    reportStreamJob(run->jobs, run->jobID, run->epoch, JobState::waiting(JobState::Reason::network))};
        case StreamEvent::Kind::connected:
            return {false, reportStreamJob(run->jobs, run->jobID, run->epoch, JobState::running())};
        case StreamEvent::Kind::caughtUp: return false;
        case StreamEvent::Kind::event:
            if (view.event.id) setup_.saveCursor(run->key, *view.event.id);
            return {false, dispatch(PersonEvent(view.event.kind, view.event.data))};
        case StreamEvent::Kind::snapshot: {
            std::optional<PersonSnapshot> snapshot = PersonSnapshot::fromSnapshot(view.event.data);
            if (!snapshot || !snapshot->resync) return false;
            setup_.saveCursor(run->key, snapshot->head);
            tasks_.spawn(resync());
            return false;
        }
    }
    return false;
}

Task<void> PersonStream::resync() {
    co_await loggingFailure(neighbours_.chats.reload(), "chat list reload");
    neighbours_.chats.publishChange(std::nullopt);
    neighbours_.clipboard.refresh();
}

Task<void> PersonStream::dispatch(const PersonEvent& event) {
    switch (event.kind()) {
        case PersonEvent::Kind::sessionCreated:
            neighbours_.chats.sessionChanged(event.as<PersonEvent::SessionCreated>()->id);
            return {};
        case PersonEvent::Kind::sessionUpdated:
            neighbours_.chats.sessionChanged(event.as<PersonEvent::SessionUpdated>()->id);
            return {};
        case PersonEvent::Kind::sessionDeleted:
            neighbours_.chats.sessionChanged(event.as<PersonEvent::SessionDeleted>()->id);
            return {};
        case PersonEvent::Kind::clipboardItemAdded: {
            std::optional<std::string> mine;
            if (std::optional<CachedSession> session = account_->session()) mine = session->deviceID;
            if (event.as<PersonEvent::ClipboardItemAdded>()->deviceID != mine) neighbours_.clipboard.refresh();
            return {};
        }
        case PersonEvent::Kind::clipboardItemRemoved:
            neighbours_.clipboard.removeItem(event.as<PersonEvent::ClipboardItemRemoved>()->id);
            return {};
        case PersonEvent::Kind::clipboardCleared:
            neighbours_.clipboard.clearItems(event.as<PersonEvent::ClipboardCleared>()->deviceID);
            return {};
        case PersonEvent::Kind::deviceRemoved:
            return account_->deviceRemoved(event.as<PersonEvent::DeviceRemoved>()->id);
        case PersonEvent::Kind::modelsChanged: return reloadModels();
        case PersonEvent::Kind::other: return {};
    }
    return {};
}

Task<void> PersonStream::reloadModels() {
    co_await loggingFailure(neighbours_.modelPicker.forceLoad(), "model picker load");
    co_await loggingFailure(neighbours_.launcher.loadModels(), "launcher models load");
}

}  // namespace orvan
