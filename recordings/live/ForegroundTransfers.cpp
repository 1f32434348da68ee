/*
 * Sends one range's bytes with its prepared request and turns the answer into a checked receipt or
 * an error. The checks run in a fixed order, authorization before sending, then reply size, status
 * and the receipt itself, so an earlier failure hides a later one.
 */
#include "recordings/live/ForegroundTransfers.h"

#include "core/service/OrvanAPIError.h"
#include "recordings/service/ServiceError.h"
#include "recordings/service/ServiceReply.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/TransferJournal.h"

namespace orvan {

ForegroundTransfers::ForegroundTransfers(std::shared_ptr<HTTPTransport> session, std::function<TimePoint()> now)
    : session_(std::move(session)), now_(std::move(now)) {}

Task<RangeReceipt> ForegroundTransfers::upload(Bytes data, HTTPRequest request, Identity identity, UUID recordingID,
                                               UUID rangeID, TimePoint authorizationUntil, bool wifiOnly) {
    (void)wifiOnly;
    request.body = std::move(data);
    request.sharedBody.reset();
    // The coroutine gets its own copies of the transport and the clock instead of `this`, so a
    // task under way does not depend on this object staying alive.
    return sent(session_, now_, std::move(request), std::move(identity), recordingID, rangeID, authorizationUntil);
}

Task<RangeReceipt> ForegroundTransfers::sent(std::shared_ptr<HTTPTransport> session, std::function<TimePoint()> now,
                                             HTTPRequest request, Identity identity, UUID recordingID, UUID rangeID,
                                             TimePoint authorizationUntil) {
    // The intent only answers whether the transfer may start now; it is kept nowhere.
    const TransferIntent intent = TransferIntent::make(identity, recordingID, rangeID, authorizationUntil);
    if (!intent.maySchedule(identity, now())) throw RecordingError(RecordingError::Kind::unauthorized);
    std::optional<std::pair<Bytes, HTTPResponse>> reply;
    bool tooLarge = false;
    bool notHTTP = false;
    try {
        reply = co_await session->send(std::move(request));
    } catch (const ResponseTooLargeError&) {
        tooLarge = true;
    } catch (const OrvanAPIError& error) {
        if (error.code() != "no_http_response") throw;
        notHTTP = true;
    }
    // The transport's own size limit and this one end in the same error; a reply of exactly 65536
    // bytes still passes.
    if (tooLarge || (reply && reply->first.size() > kMaxReplyBytes)) throw TransferReplyTooLarge();
    if (notHTTP) throw ServiceError::rejected(0);
    // `reply` is set from here on: both exceptions swallowed above have led to a throw by now.
    const int status = reply->second.status;
    if (status == 401 || status == 403) throw ServiceError::authorizationFailure(reply->first);
    if (status < 200 || status > 299) throw ServiceError::rejected(status);
    const RangeReceipt receipt = decodeServiceBody<RangeReceipt>(reply->first);
    // A receipt marked committed but not durable is refused too, since only `durable` is asked.
    if (receipt.rangeID != rangeID || !receipt.durable) throw RecordingError(RecordingError::Kind::conflictingReceipt);
    co_return receipt;
}

}  // namespace orvan
