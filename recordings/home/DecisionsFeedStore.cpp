/*
 * Loads the feed page by page and publishes it through observables, with next_ holding the cursor
 * for the following page. A load takes a ticket from frame_ before it suspends and checks it
 * afterwards, so an answer overtaken by clear() or a filter change leaves the state alone. Nothing
 * is requested until activate() has stored a grant.
 */
#include "recordings/home/DecisionsFeedStore.h"

#include <set>
#include <utility>

namespace orvan {

DecisionsFeedStore::DecisionsFeedStore(const ServiceClient& client, Clock& clock,
                                       std::function<std::string()> currentTimeZone)
    : load_([client](std::string token, bool thisWeek, std::optional<std::string> after, std::string timezone) {
          return client.decisionsFeed(std::move(token), thisWeek, std::move(after), std::move(timezone));
      }),
      currentTimeZone_(std::move(currentTimeZone)),
      frame_(clock) {}

void DecisionsFeedStore::activate(AccessGrant grant, std::string token) {
    if (!frame_.keepsAccess(grant, token)) clear();
    frame_.store(std::move(grant), std::move(token));
}

void DecisionsFeedStore::clear() {
    frame_.reset();
    decisions_.set({});
    next_.reset();
    loaded_.set(false);
    thisWeek_.set(false);
}

Task<void> DecisionsFeedStore::refresh(bool more, std::string timezone) {
    if (frame_.loading().get() || !frame_.activated()) co_return;
    if (more && !next_) co_return;
    if (!frame_.inWindowNow()) {
        clear();
        co_return;
    }
    const HomeFeedFrame::Ticket ticket = frame_.start();
    Attempt<DecisionsPage> page =
        co_await attempt(load_(frame_.token(), thisWeek_.get(), more ? next_ : std::nullopt, std::move(timezone)));
    // Must come before any write below: whatever moved the fence during the wait has already set
    // the state a late answer would overwrite.
    if (!frame_.current(ticket)) co_return;
    if (page.failure) {
        if (HomeFeedFrame::classify(page.failure) == HomeFeedFrame::Failure::unauthorized) {
            clear();
            if (frame_.onAccessRevoked) frame_.onAccessRevoked();
        } else {
            frame_.fail(std::string(loaded_.get() ? refreshFailedText : loadFailedText));
        }
        co_return;
    }
    if (!frame_.inWindowNow()) {
        clear();
        co_return;
    }
    if (!sameWorkspace(page.value->workspaceID, ticket.grant.identity.workspaceID)) {
        decisions_.set({});
        next_.reset();
        loaded_.set(false);
        frame_.fail(std::string(workspaceChangedText));
        co_return;
    }
    if (more) {
        std::vector<DecisionsPage::Decision> merged = decisions_.get();
        std::set<std::string> listed;
        // Holds the ids from earlier pages only and does not grow in the loop: with a, b held, a
        // page of b, c, c gives a, b, c, c.
        for (const auto& decision : merged) listed.insert(decision.id);
        for (auto& decision : page.value->decisions)
            if (!listed.contains(decision.id)) merged.push_back(std::move(decision));
        decisions_.set(std::move(merged));
    } else {
        decisions_.set(std::move(page.value->decisions));
    }
    next_ = page.value->nextCursor;
    loaded_.set(true);
    frame_.succeed();
}

Task<void> DecisionsFeedStore::filter(bool thisWeek) {
    if (thisWeek != thisWeek_.get()) {
        // The fence makes the running load's ticket stale, and endLoad() then lowers the loading
        // flag, without which the refresh below would return at its first check.
        frame_.fence();
        thisWeek_.set(thisWeek);
        decisions_.set({});
        next_.reset();
        frame_.endLoad();
        loaded_.set(false);
        frame_.clearError();
    }
    co_await refresh(false, currentTimeZone_());
}

}  // namespace orvan
