#pragma once

// What the folder-work tests share: a loop on a ManualClock whose blocking work (files, secrets) runs on that
// loop, a temporary folder, a fake account backend that answers by path, the native session, the progress
// store, a secret store in memory, and supervisors made over all of them.
//
//   struct MyFixture : ::testing::Test, testing::FolderWorkFixture {};
//   replies["/api/v1/me"] = {200, R"({"id":"..."})"};
//   auto supervisor = makeSupervisor(WorkerCommand(ORVAN_WORKER_PATH));

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Files.h"
#include "base/async/RunLoop.h"
#include "folders/supervisor/WorkerSupervisor.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/folders/FakeNativeSession.h"

namespace orvan::testing {

// Secrets in memory; `keep` decides whether the store counts as lasting (folder work runs only over one that does).
class MemorySecretStore : public SecretStore {
public:
    bool keep = true;

    std::optional<Bytes> read(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        auto found = items_.find({service, account});
        if (found == items_.end()) return std::nullopt;
        return found->second;
    }
    void write(const Bytes& data, const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        items_[{service, account}] = data;
    }
    Bytes add(const Bytes& data, const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        return items_.try_emplace({service, account}, data).first->second;
    }
    bool lasting() const override { return keep; }

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Bytes> items_;
};

struct FolderWorkFixture {
    static constexpr const char* kOrigin = "https://backend.example";
    static constexpr const char* kAccountID = "5A4E2C1B-0000-4000-8000-000000000001";

    ManualClock clock;
    RunLoop loop{clock};
    // File and keychain work runs on the loop, so that none is left in flight on another thread at the end.
    BlockingWorkOnLoop blocking{loop};
    TemporaryDirectory folder;
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<FakeNativeSession> session = std::make_shared<FakeNativeSession>();
    std::shared_ptr<ProgressStore> progress = std::make_shared<ProgressStore>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();

    // The backend's replies by the end of the request's path (the longest that matches wins); any other request
    // gets `otherwise`. Claims are answered from `claims` in order, then with no work.
    std::map<std::string, std::pair<int, std::string>> replies{
        {"/api/v1/capabilities", {200, R"({"local_execution":true,"native_progress":1})"}},
        {"/api/v1/me", {200, std::string(R"({"id":")") + kAccountID + "\"}"}},
        {"/dispatch", {200, R"({"access":{"run_id":"r"}})"}},
    };
    std::pair<int, std::string> otherwise{200, "{}"};
    std::deque<std::string> claims;
    // Called with each request before it is answered.
    std::function<void(const HTTPRequest&)> onRequest;

    FolderWorkFixture() {
        transport->setFallback([this](const HTTPRequest& request) {
            if (onRequest) onRequest(request);
            HTTPResponse response;
            response.url = request.url;
            response.status = otherwise.first;
            std::string body = otherwise.second;
            std::size_t matched = 0;
            for (const auto& [suffix, reply] : replies) {
                if (suffix.size() > matched && request.url.ends_with(suffix)) {
                    matched = suffix.size();
                    response.status = reply.first;
                    body = reply.second;
                }
            }
            if (request.url.ends_with("/claim")) {
                body = R"({"data":null})";
                if (!claims.empty()) {
                    body = claims.front();
                    claims.pop_front();
                }
            }
            return std::make_pair(toBytes(body), response);
        });
    }

    std::filesystem::path workDirectory() const { return folder.path() / "Orvan" / "Folders"; }

    // A supervisor over this fixture's backend, secrets, loop and folder; the services' clock, executors and
    // (when not set) worker launch are the fixture's.
    std::shared_ptr<WorkerSupervisor> makeSupervisor(WorkerCommand command, SupervisorServices services = {},
                                                     int workers = 4) {
        SupervisorConfiguration configuration{
            .command = std::move(command),
            .directory = workDirectory(),
            .origin = kOrigin,
            .platformURL = []() -> Task<std::optional<std::string>> { co_return std::nullopt; },
            .platformToken = []() -> Task<std::string> { co_return "platform-token"; },
            .workers = workers};
        services.clock = clock;
        services.executor = &loop;
        if (services.blocking == nullptr) services.blocking = &blocking;
        if (!services.launch) {
            services.launch = [this](const WorkerCommand& command, int protocol) {
                return WorkerProcess::start(command, protocol, clock);
            };
        }
        return WorkerSupervisor::create(NativeClient(kOrigin, transport, session), secrets, std::move(configuration),
                                        progress, std::move(services));
    }

    std::size_t requestsTo(std::string_view suffix) const {
        std::size_t count = 0;
        for (const auto& request : transport->requests())
            if (request.url.ends_with(suffix)) ++count;
        return count;
    }
    std::vector<JSON> bodiesTo(std::string_view suffix) const {
        std::vector<JSON> bodies;
        for (const auto& request : transport->requests())
            if (request.url.ends_with(suffix)) bodies.push_back(JSON::parse(request.body));
        return bodies;
    }
};

}  // namespace orvan::testing
