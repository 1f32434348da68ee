/*
 * Loads the totals for the activated grant and token and publishes them, with the loading and
 * error states kept in the frame. refresh takes a ticket before it awaits; clear and a changed
 * activation make that ticket stale, so a late reply changes nothing.
 */
#include "recordings/home/HomeSummaryStore.h"

#include <utility>

namespace orvan {

HomeSummaryStore::HomeSummaryStore(const ServiceClient& client, Clock& clock)
    : load_([client](std::string token, std::string timezone) {
          return client.homeSummary(std::move(token), std::move(timezone));
      }),
      frame_(clock) {}

void HomeSummaryStore::activate(AccessGrant grant, std::string token) {
    if (!frame_.keepsAccess(grant, token)) clear();
    frame_.store(std::move(grant), std::move(token));
}

void HomeSummaryStore::clear() {
    frame_.reset();
    summary_.set(std::nullopt);
}

Task<void> HomeSummaryStore::refresh(std::string timezone, TimePoint now) {
    if (!frame_.canStart()) co_return;
    if (!frame_.inWindow(now)) {
        clear();
        co_return;
    }
    const HomeFeedFrame::Ticket ticket = frame_.start();
    Attempt<HomeSummary> reply = co_await attempt(load_(frame_.token(), std::move(timezone)));
    // Must come before the reply is looked at: a failure from a former activation must not clear
    // the present one or report a revocation.
    if (!frame_.current(ticket)) co_return;
    if (reply.failure) {
        switch (HomeFeedFrame::classify(reply.failure)) {
            case HomeFeedFrame::Failure::cancelled: frame_.endLoad(); break;
            case HomeFeedFrame::Failure::unauthorized:
                clear();
                // Called after clear, so the callback already finds an empty, deactivated store.
                if (frame_.onAccessRevoked) frame_.onAccessRevoked();
                break;
            case HomeFeedFrame::Failure::other:
                frame_.fail(std::string(summary_.get() ? refreshFailedText : loadFailedText));
                break;
        }
        co_return;
    }
    if (!frame_.inWindowNow()) {
        clear();
        co_return;
    }
    // A reply for another workspace also discards the summary shown before, unlike a failed load.
    if (sameWorkspace(reply.value->workspaceID, ticket.grant.identity.workspaceID)) {
        summary_.set(std::move(reply.value));
        frame_.succeed();
    } else {
        summary_.set(std::nullopt);
        frame_.fail(std::string(workspaceChangedText));
    }
}

}  // namespace orvan
