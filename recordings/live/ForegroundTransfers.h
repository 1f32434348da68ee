#pragma once

// The one-range upload that both deliveries send through: the range's prepared request with its bytes, sent
// while the app runs, after checking that the upload authorization has not run out, and its receipt checked.

#include <functional>
#include <memory>
#include <set>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "core/service/HTTPTransport.h"
#include "os/http/HTTPRecords.h"
#include "recordings/service/UploadRecords.h"
#include "recordings/store/Identity.h"

namespace orvan {

class RangeTransfer {
public:
    virtual ~RangeTransfer() = default;

    // The service's receipt of the range, which names it and holds it durably.
    virtual Task<RangeReceipt> upload(Bytes data, HTTPRequest request, Identity identity, UUID recordingID,
                                      UUID rangeID, TimePoint authorizationUntil, bool wifiOnly) = 0;
    // Told after a delivery reconciled the recording with the service.
    virtual void didReconcile(const Identity& identity, const UUID& recordingID,
                              const std::set<UUID>& durableRangeIDs) = 0;
};

// A reply to a range upload longer than a receipt can be.
class TransferReplyTooLarge : public Error {
public:
    TransferReplyTooLarge() : Error("range upload reply too large") {}
};

class ForegroundTransfers final : public RangeTransfer {
public:
    static constexpr std::size_t kMaxReplyBytes = 65536;

    // `now` gives the wall clock (the system's by default).
    explicit ForegroundTransfers(
        std::shared_ptr<HTTPTransport> session,
        std::function<TimePoint()> now = [] { return std::chrono::system_clock::now(); });

    // RecordingError::unauthorized (nothing sent) once the authorization has run out; a transport failure
    // unchanged; TransferReplyTooLarge for a reply over 64 KiB whatever its status; ServiceError::rejected(0)
    // for an answer that is not HTTP; authorizationFailure for 401 and 403; rejected(status) for another
    // refusal; the decoder's JsonError; RecordingError::conflictingReceipt for a receipt of another range or
    // one not durable. `wifiOnly` is kept for callers: this platform has no per-request mobile-data switch.
    Task<RangeReceipt> upload(Bytes data, HTTPRequest request, Identity identity, UUID recordingID, UUID rangeID,
                              TimePoint authorizationUntil, bool wifiOnly) override;
    void didReconcile(const Identity&, const UUID&, const std::set<UUID>&) override {}

private:
    static Task<RangeReceipt> sent(std::shared_ptr<HTTPTransport> session, std::function<TimePoint()> now,
                                   HTTPRequest request, Identity identity, UUID recordingID, UUID rangeID,
                                   TimePoint authorizationUntil);

    std::shared_ptr<HTTPTransport> session_;
    std::function<TimePoint()> now_;
};

}  // namespace orvan
