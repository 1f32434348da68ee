/*
 * Stands in for everything the activity model reads and acts on: a test sets plain fields, the
 * model calls the overrides, and the test then reads what they recorded. Backend requests go
 * through request() into answer(), which logs them and uses up queued replies, so a reply has to
 * be queued before its request runs. Row actions change no state; they append to effects, or to
 * opened for a target. Nothing here locks, so the test and the model must share one thread.
 */
#pragma once

// ActivitySources over plain fields, for the activity model's tests and the activity page's snapshots.
// Backend calls are recorded; each is answered by the first reply queued for its path (a body, or an error),
// optionally held until released. Header-only.

#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "core/service/OrvanAPIError.h"
#include "windows/activity/ActivitySources.h"

namespace orvan {

struct FakeActivitySources final : ActivitySources {
    struct Reply {
        std::optional<nlohmann::json> body;      // none: the request fails
        // reply() leaves this null; a test that wants a held answer pushes its own Reply with a
        // gate onto replies.
        std::shared_ptr<AsyncStream<int>> gate;  // when set, the reply waits for one value on it
    };

    std::vector<AuthorizedRequest> requests;
    std::map<std::string, std::deque<Reply>> replies;  // by path
    std::vector<Job> registryJobs;
    // Empty until jobEvents() has run. A second call replaces it, so events sent through it then
    // go to the newer stream.
    std::optional<AsyncStream<JobEvent>::Continuation> jobFeed;
    std::optional<std::string> device = "Dev-1";
    ActivityLocalWork work;
    std::map<std::string, std::string> chats;
    bool serverLibrary = true;
    std::vector<std::string> effects;  // what rows did, in order
    std::vector<ActivityRecords::Target> opened;
    const CopyTable* table = nullptr;  // the status-text table; none: each text is its key

    void reply(const std::string& path, std::optional<nlohmann::json> body) {
        replies[path].push_back(Reply{std::move(body), nullptr});
    }

    Task<std::vector<Job>> jobs() override { co_return registryJobs; }
    Task<AsyncStream<JobEvent>> jobEvents() override {
        auto [stream, feed] = AsyncStream<JobEvent>::make();
        jobFeed = std::move(feed);
        co_return std::move(stream);
    }
    Task<Bytes> request(AuthorizedRequest request) override { return answer(this, std::move(request)); }
    // A coroutine that keeps `self` as a plain pointer, so the fake must outlive every request
    // still waiting on a gate.
    static Task<Bytes> answer(FakeActivitySources* self, AuthorizedRequest request) {
        // Copied first, because the next line moves the request away and the path is still needed
        // to find the queue.
        const std::string path = request.path;
        self->requests.push_back(std::move(request));
        auto& queue = self->replies[path];
        // A path with nothing queued fails as a transport error, while a queued reply without a
        // body fails below as a 500: the two let a test tell "offline" from "the server refused".
        if (queue.empty()) throw OrvanAPIError::transport("network");
        // Taken off the queue before the wait, so a second request for this path that arrives
        // while the first is held gets the next reply, and may finish first.
        Reply reply = std::move(queue.front());
        queue.pop_front();
        if (reply.gate) co_await reply.gate->next();
        if (!reply.body) throw OrvanAPIError(500, "server_error", false);
        co_return toBytes(reply.body->dump());
    }

    std::optional<std::string> deviceID() const override { return device; }
    const CopyTable* copy() const override { return table; }
    ActivityLocalWork localWork() const override { return work; }
    std::optional<std::string> chatTitle(const std::string& chatID) const override {
        auto found = chats.find(chatID);
        if (found == chats.end()) return std::nullopt;
        return found->second;
    }
    std::string timeOfDay(TimePoint time) const override {
        const auto t = std::chrono::system_clock::to_time_t(time);
        std::tm tm{};
        // UTC, so the text is the same in any time zone: 15:04:05Z gives "15:04".
        gmtime_r(&t, &tm);
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
        return text;
    }
    // A time as the service writes it ("2026-12-19T15:04:05Z").
    static std::string isoTime(TimePoint time) {
        const auto t = std::chrono::system_clock::to_time_t(time);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
        return text;
    }
    std::string fileSize(std::int64_t bytes) const override { return std::to_string(bytes) + " bytes"; }

    void open(const ActivityRecords::Target& target) override { opened.push_back(target); }
    void removeFromQueue(UUID recording) override { effects.push_back("removeFromQueue " + recording.uppercase()); }
    Task<void> stopIndex(std::string source) override {
        effects.push_back("stopIndex " + source);
        co_return;
    }
    void keepOnThisMac(std::string clip) override { effects.push_back("keepOnThisMac " + clip); }
    void cancelImport() override { effects.push_back("cancelImport"); }
    Task<void> cancelChatTurn(std::optional<std::string> chatID, std::optional<std::string> operationID) override {
        // A missing id is written as "-": no chat with operation "op1" gives "cancelChatTurn -
        // op1".
        effects.push_back("cancelChatTurn " + chatID.value_or("-") + " " + operationID.value_or("-"));
        co_return;
    }
    bool canRetryTranscription() const override { return serverLibrary; }
    Task<void> retryTranscription(UUID recording) override {
        effects.push_back("retryTranscription " + recording.uppercase());
        co_return;
    }
};

}  // namespace orvan
