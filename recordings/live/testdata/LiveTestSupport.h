#pragma once

// Shared helpers of the live delivery tests: a scripted lane transport and a store access that runs each
// body at once on the caller's thread (the tests drive one loop, so nothing runs behind their back).

#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/async/BlockingGuard.h"
#include "base/async/Continuation.h"
#include "recordings/live/LaneTransport.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/RecordingStoreAccess.h"

namespace orvan::testing {

// A scripted service: each request is answered by the handler (a body, or a LaneError it throws), or held
// until the test answers it when the handler gives none.
class ScriptedTransport : public LaneTransport {
public:
    struct Request {
        std::string method;
        std::string path;
        Bytes body;
        HTTPHeaders headers;
    };
    std::function<std::optional<Bytes>(const Request&)> handler;
    std::vector<Request> requests;
    std::deque<std::pair<std::size_t, Continuation<Bytes>>> held;

    Task<Bytes> send(std::string method, std::string path, std::optional<Bytes> body, HTTPHeaders headers) override {
        requests.push_back({method, path, body.value_or(Bytes{}), headers});
        const Request r = requests.back();
        if (auto reply = handler(r)) co_return *reply;
        const std::size_t index = requests.size() - 1;
        co_return co_await withContinuation<Bytes>([&](Continuation<Bytes> c) { held.emplace_back(index, c); });
    }
    std::vector<Request> to(std::string_view pathPart) const {
        std::vector<Request> out;
        for (const Request& r : requests)
            if (r.path.find(pathPart) != std::string::npos) out.push_back(r);
        return out;
    }
};

// Runs every body at once, on the calling thread; bodies numbered from `failFrom` on (counting from 1) fail
// before they run.
class InlineStoreAccess final : public RecordingStoreAccess {
public:
    explicit InlineStoreAccess(std::shared_ptr<RecordingStore> store) : store_(std::move(store)) {}
    int failFrom = std::numeric_limits<int>::max();
    int bodies = 0;

protected:
    Task<void> run(std::function<void(RecordingStore&)> body) override {
        if (++bodies >= failFrom) throw RecordingError(RecordingError::Kind::unauthorized);
        AllowBlocking files;
        body(*store_);
        co_return;
    }

private:
    std::shared_ptr<RecordingStore> store_;
};

}  // namespace orvan::testing
