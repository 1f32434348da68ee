#pragma once

// A scripted recordings service behind a FakeHTTPTransport for the upload side's tests: capabilities, create,
// coverage (one reply per read, the last one repeated), seal and a new transcription, each answered from the
// fields below and counted; a range transfer that hands back the receipts it is told to; and a test base over
// a store in a temporary folder, a RunLoop on a ManualClock and a delivery over those fakes.

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "recordings/capture/UploadDelivery.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/store/RecordingManifest.h"
#include "recordings/store/SerialRecordingStoreAccess.h"
#include "recordings/store/testdata/StoreTestFixture.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan::testing {

struct FakeRecordingsService {
    nlohmann::json capabilities = {
        {"available", true}, {"protocol_version", 2}, {"range_upload", true}, {"transcription", true}};
    std::string serverID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    int createStatus = 200;
    std::string createBody;
    std::deque<std::pair<int, std::string>> createReplies;  // answered first, in turn
    std::deque<nlohmann::json> coverages;                   // replies of the coverage reads in turn; the last one stays
    int retryStatus = 200;
    std::string retryBody;
    std::map<std::string, int> counts;  // "create", "coverage", "seal", "retry"
    std::vector<nlohmann::json> creates;
    std::shared_ptr<FakeHTTPTransport> http = std::make_shared<FakeHTTPTransport>();

    FakeRecordingsService() {
        http->setFallback([this](const HTTPRequest& request) { return answer(request); });
    }

    static nlohmann::json range(const AudioRange& r, bool durable, bool committed = false) {
        return {{"id", r.id.uppercase()},    {"start_sample", r.startSample},
                {"end_sample", r.endSample}, {"sha256", r.sha256},
                {"durable", durable},        {"committed", committed}};
    }
    static nlohmann::json coverage(std::vector<nlohmann::json> ranges, std::optional<std::string> phase = {}) {
        nlohmann::json c = {{"ranges", std::move(ranges)}};
        if (phase) c["phase"] = *phase;
        return c;
    }
    // A coverage that holds every range of `m` durably and committed.
    static nlohmann::json holdingAll(const RecordingManifest& m, std::optional<std::string> phase = "complete") {
        std::vector<nlohmann::json> ranges;
        for (const AudioRange& r : m.ranges) ranges.push_back(range(r, true, true));
        return coverage(std::move(ranges), std::move(phase));
    }

private:
    std::pair<Bytes, HTTPResponse> reply(const HTTPRequest& request, int status, const std::string& body) {
        HTTPResponse response;
        response.status = status;
        response.url = request.url;
        return {toBytes(body), response};
    }
    static bool endsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
    std::pair<Bytes, HTTPResponse> answer(const HTTPRequest& request) {
        const std::string& url = request.url;
        if (endsWith(url, "api/v1/capabilities")) return reply(request, 200, capabilities.dump());
        if (endsWith(url, "api/v1/recordings") && request.method == "POST") {
            ++counts["create"];
            creates.push_back(nlohmann::json::parse(toString(request.body)));
            if (!createReplies.empty()) {
                auto [status, body] = createReplies.front();
                createReplies.pop_front();
                if (status != 200) return reply(request, status, body);
            } else if (createStatus != 200) return reply(request, createStatus, createBody);
            return reply(request, 200, nlohmann::json{{"recording_id", serverID}, {"writer_epoch", 1}}.dump());
        }
        if (endsWith(url, "/coverage")) {
            ++counts["coverage"];
            const nlohmann::json c = coverages.empty() ? coverage({}) : coverages.front();
            if (coverages.size() > 1) coverages.pop_front();
            return reply(request, 200, c.dump());
        }
        if (endsWith(url, "/seal")) {
            ++counts["seal"];
            return reply(request, 200, R"({"phase": "sealed", "revision": 1})");
        }
        if (endsWith(url, "/retry")) {
            ++counts["retry"];
            return reply(request, retryStatus, retryStatus == 200 ? R"({"queued": true})" : retryBody);
        }
        throw std::logic_error("unexpected request to " + url);
    }
};

// Hands back a durable receipt of the range it is given, unless told another receipt.
class FakeRangeTransfer final : public RangeTransfer {
public:
    std::vector<UUID> sent;  // range ids, in order
    std::vector<std::size_t> sizes;
    std::optional<RangeReceipt> answer;
    std::exception_ptr failure;
    std::vector<std::set<UUID>> reconciled;
    std::function<void(const UUID&)> onUpload;  // told each range before it is answered

    Task<RangeReceipt> upload(Bytes data, HTTPRequest, Identity, UUID, UUID rangeID, TimePoint,
                              bool wifiOnly) override {
        EXPECT_FALSE(wifiOnly);
        sent.push_back(rangeID);
        sizes.push_back(data.size());
        if (onUpload) onUpload(rangeID);
        if (failure) std::rethrow_exception(failure);
        co_return answer.value_or(RangeReceipt{rangeID, true, false});
    }
    void didReconcile(const Identity&, const UUID&, const std::set<UUID>& durable) override {
        reconciled.push_back(durable);
    }
};

class UploadTest : public StoreTest {
protected:
    // A stopped recording of `ranges` ranges of 8,000 samples.
    RecordingManifest finished(int ranges = 1) {
        RecordingManifest m = created();
        for (int i = 0; i < ranges; ++i) store->append(samplesBytes(8000, std::uint8_t(i + 1)), 8000, m.id);
        return store->transition(m.id, CaptureState::stopped, 0);
    }

    AllowBlocking allowBlocking;  // the tests prepare and read the store on the loop's thread
    ManualClock clock;
    RunLoop loop{clock};
    FakeRecordingsService service;
    std::shared_ptr<FakeRangeTransfer> transfer = std::make_shared<FakeRangeTransfer>();
    std::shared_ptr<LiveFirst> gate = std::make_shared<LiveFirst>(loop);
    std::shared_ptr<UploadDelivery> delivery =
        std::make_shared<UploadDelivery>(ServiceClient("https://svc.test", service.http, "dev"),
                                         std::make_shared<SerialRecordingStoreAccess>(store), transfer, gate);
    UploadDelivery::Context context{"tok", identity, "native", std::chrono::system_clock::now() + std::chrono::hours(24)};
};

}  // namespace orvan::testing
