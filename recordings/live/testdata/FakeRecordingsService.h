#pragma once

// A scripted recordings service behind a FakeHTTPTransport for the delivery tests: capabilities, create,
// coverage (one reply per read, the last one repeated), live checkpoints, seal and a new transcription, each
// answered from the fields below and counted; and a range transfer that hands back the receipts it is told to.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "recordings/live/ForegroundTransfers.h"
#include "recordings/store/RecordingManifest.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan::testing {

struct FakeRecordingsService {
    nlohmann::json capabilities = {
        {"available", true}, {"protocol_version", 2}, {"range_upload", true}, {"transcription", true}};
    std::string serverID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    int createStatus = 200;
    std::string createBody;
    std::deque<std::pair<int, std::string>> createReplies;  // answered first, in turn
    // Idempotency keys the service still knows, as an idempotent service does: a create under one is answered
    // with the recording made under it, whatever became of that one since.
    std::map<std::string, std::string> keptKeys;
    std::deque<nlohmann::json> coverages;                   // replies of the coverage reads in turn; the last one stays
    std::string lostID;  // a recording the service no longer has: its coverage is answered with `lostReply`
    std::pair<int, std::string> lostReply{404, R"({"detail": {"code": "recording_not_found"}})"};
    int retryStatus = 200;
    std::string retryBody;
    // Replies of the live checkpoints in turn (status and body); once they run out each checkpoint is accepted
    // as it was sent.
    std::deque<std::pair<int, std::string>> checkpointReplies;
    int sealStatus = 200;
    std::map<std::string, int> counts;  // "create", "coverage", "checkpoint", "seal", "retry"
    std::vector<nlohmann::json> creates;
    std::vector<nlohmann::json> checkpoints;
    std::vector<std::string> order;  // "coverage", "checkpoint", "seal" as they came
    std::function<void(const std::string& url)> onRequest;  // told of every request before it is answered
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
        if (onRequest) onRequest(url);
        if (endsWith(url, "api/v1/capabilities")) return reply(request, 200, capabilities.dump());
        if (endsWith(url, "api/v1/recordings") && request.method == "POST") {
            ++counts["create"];
            creates.push_back(nlohmann::json::parse(toString(request.body)));
            if (auto kept = keptKeys.find(creates.back().value("idempotency_key", "")); kept != keptKeys.end())
                return reply(request, 200,
                             nlohmann::json{{"recording_id", kept->second}, {"writer_epoch", 1}}.dump());
            if (!createReplies.empty()) {
                auto [status, body] = createReplies.front();
                createReplies.pop_front();
                if (status != 200) return reply(request, status, body);
            } else if (createStatus != 200) return reply(request, createStatus, createBody);
            return reply(request, 200, nlohmann::json{{"recording_id", serverID}, {"writer_epoch", 1}}.dump());
        }
        if (endsWith(url, "/live/checkpoint")) {
            ++counts["checkpoint"];
            order.push_back("checkpoint");
            const nlohmann::json body = nlohmann::json::parse(toString(request.body));
            checkpoints.push_back(body);
            if (!checkpointReplies.empty()) {
                auto [status, reply] = checkpointReplies.front();
                checkpointReplies.pop_front();
                return this->reply(request, status, reply);
            }
            return reply(
                request, 200,
                nlohmann::json{{"revision", body["revision"]}, {"total_samples", body["total_samples"]}}.dump());
        }
        if (endsWith(url, "/coverage")) {
            ++counts["coverage"];
            order.push_back("coverage");
            if (!lostID.empty() && url.find(lostID) != std::string::npos)
                return reply(request, lostReply.first, lostReply.second);
            const nlohmann::json c = coverages.empty() ? coverage({}) : coverages.front();
            if (coverages.size() > 1) coverages.pop_front();
            return reply(request, 200, c.dump());
        }
        if (endsWith(url, "/seal")) {
            ++counts["seal"];
            order.push_back("seal");
            if (sealStatus != 200) return reply(request, sealStatus, "{}");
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

}  // namespace orvan::testing
