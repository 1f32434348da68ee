/*
 * Keeps the action item list, the counts and the widget's open items in step with the service, and
 * sends edits one at a time. Loads and saves exclude each other through the loading and saving
 * flags, so each step has to lower its own flag before it starts the next. After a wait, the
 * ticket or generation taken beforehand shows whether the store was cleared meanwhile. Edits end
 * in a reload, and a page load from completeFromWidget() runs through the same frame.
 */
#include "base/async/Attempt.h"
#include "recordings/home/HomeActionItemsStore.h"

#include <set>
#include <utility>

namespace orvan {

HomeActionItemsStore::HomeActionItemsStore(const ServiceClient& client, Clock& clock,
                                           std::function<std::string()> currentTimeZone)
    : load_([client, currentTimeZone = std::move(currentTimeZone)](std::string token, bool mine, bool includeCompleted,
                                                                   std::optional<std::string> after) {
          return client.homeActionItems(std::move(token), mine, includeCompleted, std::move(after), currentTimeZone());
      }),
      write_([client](std::string token, HomeActionItem item, bool assigned, bool completed) {
          return client.changeHomeActionItem(std::move(item), assigned, completed, std::move(token));
      }),
      identify_([client](std::string token, HomeActionItem item, bool enabled) {
          return client.identifyHomeItemSpeaker(std::move(item), enabled, std::move(token));
      }),
      frame_(clock) {}

void HomeActionItemsStore::activate(AccessGrant grant, std::string token) {
    // The comparison needs the grant and token before they are moved, and clear() resets the
    // frame, so storing comes last. When access is kept, the list, the filters and a pending
    // change survive.
    if (!frame_.keepsAccess(grant, token)) clear();
    frame_.store(std::move(grant), std::move(token));
}

void HomeActionItemsStore::clear() {
    frame_.reset();
    pending_.reset();
    items_.set({});
    counts_.set(std::nullopt);
    widgetItems_.set(std::nullopt);
    nextCursor_.set(std::nullopt);
    saving_.set(false);
    changeError_.set(std::nullopt);
    canRetryChange_.set(false);
    mine_.set(true);
    includeCompleted_.set(false);
}

void HomeActionItemsStore::revoke() {
    // Clearing first means the callback finds a store that is already empty.
    clear();
    if (frame_.onAccessRevoked) frame_.onAccessRevoked();
}

void HomeActionItemsStore::failLoad(const std::exception_ptr& error) {
    if (HomeFeedFrame::classify(error) == HomeFeedFrame::Failure::unauthorized) {
        revoke();
        return;
    }
    // counts_ serves as the mark of an earlier load. filter() empties items_ but leaves counts_,
    // so a failure after a filter change still gets the refresh text.
    frame_.fail(std::string(counts_.get() ? refreshFailedText : loadFailedText));
}

Task<HomeActionItemsPage> HomeActionItemsStore::widgetPage(std::string token) {
    return load_(std::move(token), true, false, std::nullopt);
}

Task<void> HomeActionItemsStore::refresh(bool more) {
    if (frame_.loading().get() || saving_.get()) co_return;
    if (!frame_.activated()) co_return;
    if (!frame_.inWindowNow()) {
        clear();
        co_return;
    }
    if (more && !nextCursor_.get()) co_return;
    const HomeFeedFrame::Ticket ticket = frame_.start();
    // Token and filters are copied before the wait, so the second request and the widget decision
    // below use the values this load began with.
    const std::string token = frame_.token();
    const bool mine = mine_.get();
    const bool includeCompleted = includeCompleted_.get();
    Attempt<HomeActionItemsPage> page =
        co_await attempt(load_(token, mine, includeCompleted, more ? nextCursor_.get() : std::nullopt));
    if (!frame_.current(ticket)) co_return;
    if (page.failure) {
        failLoad(page.failure);
        co_return;
    }
    if (!frame_.inWindowNow()) {
        clear();
        co_return;
    }
    const std::string& workspace = ticket.grant.identity.workspaceID;
    if (!sameWorkspace(page.value->workspaceID, workspace)) {
        items_.set({});
        counts_.set(std::nullopt);
        nextCursor_.set(std::nullopt);
        widgetItems_.set(std::nullopt);
        frame_.fail(std::string(workspaceChangedText));
        co_return;
    }
    if (more) {
        std::vector<HomeActionItem> merged = items_.get();
        std::set<UUID> listed;
        // Only ids listed before this page are skipped; an id repeated within the new page is
        // appended twice.
        for (const HomeActionItem& item : merged) listed.insert(item.id);
        for (HomeActionItem& item : page.value->items)
            if (!listed.contains(item.id)) merged.push_back(std::move(item));
        items_.set(std::move(merged));
    } else {
        items_.set(page.value->items);
    }
    counts_.set(page.value->counts);
    nextCursor_.set(page.value->nextCursor);
    // Only the error goes here. The loading flag stays up until the widget's items are settled,
    // which keeps edits and other loads out meanwhile.
    frame_.clearError();

    // This first page is the same query widgetPage() sends, so it serves both. Any other filter,
    // or a later page, costs a second request.
    if (mine && !includeCompleted && !more) {
        widgetItems_.set(RecordingsWidgetSnapshot::OpenItems::fromPage(*page.value));
        frame_.endLoad();
        co_return;
    }
    const Attempt<HomeActionItemsPage> widget = co_await attempt(widgetPage(token));
    if (!frame_.current(ticket)) co_return;
    // The list above has already been replaced and stays so unless access was revoked; the error
    // then concerns the widget's request alone.
    if (widget.failure) {
        failLoad(widget.failure);
        co_return;
    }
    if (frame_.inWindowNow()) {
        if (sameWorkspace(widget.value->workspaceID, workspace))
            widgetItems_.set(RecordingsWidgetSnapshot::OpenItems::fromPage(*widget.value));
        else widgetItems_.set(std::nullopt);
    }
    frame_.endLoad();
}

Task<void> HomeActionItemsStore::filter(bool mine, bool includeCompleted) {
    // A filter chosen during a load or save is dropped, not remembered: mine_ and
    // includeCompleted_ keep their values.
    if (frame_.loading().get() || saving_.get()) co_return;
    mine_.set(mine);
    includeCompleted_.set(includeCompleted);
    items_.set({});
    nextCursor_.set(std::nullopt);
    co_await refresh(false);
}

Task<void> HomeActionItemsStore::change(HomeActionItem item, bool assignedToMe, bool completed) {
    if (frame_.loading().get() || saving_.get() || pending_) co_return;
    // Stored before sending, so that a retry repeats the same item, version and flags.
    pending_ = Pending{std::move(item), assignedToMe, completed};
    co_await retryChange();
}

Task<void> HomeActionItemsStore::retryChange() {
    if (frame_.loading().get() || saving_.get()) co_return;
    if (!pending_ || !frame_.activated()) co_return;
    if (!frame_.inWindowNow()) {
        clear();
        co_return;
    }
    const std::uint64_t generation = frame_.generation();
    saving_.set(true);
    canRetryChange_.set(false);
    changeError_.set(std::nullopt);
    std::exception_ptr failure =
        (co_await attempt(write_(frame_.token(), pending_->item, pending_->assigned, pending_->completed))).failure;
    // clear() has already lowered saving_ and dropped pending_, so a late return has nothing to
    // tidy up.
    if (frame_.generation() != generation) co_return;
    if (!failure) {
        if (!frame_.inWindowNow()) {
            clear();
            co_return;
        }
        // saving_ must be down before refresh(), which returns at once while a save is running.
        pending_.reset();
        saving_.set(false);
        co_await refresh(false);
        co_return;
    }
    // A 409 means the item changed, so the pending edit is dropped and the list reloaded. Lost
    // authorization clears the store. Anything else, a cancellation included, leaves the outcome
    // unknown and keeps the edit for a retry.
    try {
        std::rethrow_exception(failure);
    } catch (const ServiceError& error) {
        if (error.kind() == ServiceError::Kind::rejected && error.status() == 409) {
            pending_.reset();
            saving_.set(false);
            changeError_.set(std::string(changedText));
            failure = nullptr;
        } else if (error.kind() == ServiceError::Kind::unauthorized) {
            revoke();
            co_return;
        }
    } catch (...) {}
    // co_await is not allowed inside a catch handler, so the 409 branch signals through an empty
    // failure and the reload happens here. changedText stays visible because a normal reload
    // touches only the frame's error.
    if (!failure) {
        co_await refresh(false);
        co_return;
    }
    saving_.set(false);
    canRetryChange_.set(true);
    changeError_.set(std::string(unconfirmedText));
}

void HomeActionItemsStore::discardPendingChange() {
    // A request already under way may still succeed, so its edit is kept until the outcome is
    // known.
    if (saving_.get()) return;
    pending_.reset();
    canRetryChange_.set(false);
    changeError_.set(std::nullopt);
}

Task<void> HomeActionItemsStore::identifySpeaker(HomeActionItem item, bool enabled) {
    if (frame_.loading().get() || saving_.get() || pending_) co_return;
    if (!frame_.activated()) co_return;
    if (!frame_.inWindowNow()) {
        clear();
        co_return;
    }
    const std::uint64_t generation = frame_.generation();
    saving_.set(true);
    changeError_.set(std::nullopt);
    std::exception_ptr failure = (co_await attempt(identify_(frame_.token(), std::move(item), enabled))).failure;
    if (frame_.generation() != generation) co_return;
    if (failure && HomeFeedFrame::classify(failure) == HomeFeedFrame::Failure::unauthorized) {
        revoke();
        co_return;
    }
    saving_.set(false);
    // Reloads after a failure as well, since the service may have applied the change; speakerText
    // asks the user to check the refreshed items.
    co_await refresh(false);
    // Checked again because the reload may have cleared the store, and the message must not appear
    // in an emptied one.
    if (failure && frame_.generation() == generation) changeError_.set(std::string(speakerText));
}

Task<void> HomeActionItemsStore::completeFromWidget(UUID id, std::int64_t expectedVersion,
                                                    std::string identityStorageID) {
    if (!frame_.activated() || !frame_.inWindowNow() || frame_.grant()->identity.storageID() != identityStorageID ||
        frame_.loading().get() || saving_.get() || pending_)
        throw WidgetChangeError::unavailable();
    // Raises the loading flag for the widget's page read, so no other load or edit can begin
    // during it.
    const HomeFeedFrame::Ticket ticket = frame_.start();
    const Identity identity = ticket.grant.identity;
    const auto unchanged = [&] { return frame_.current(ticket); };
    const auto sameAccess = [&] {
        return unchanged() && frame_.inWindowNow() && frame_.grant()->identity.userID == identity.userID &&
               frame_.grant()->identity.workspaceID == identity.workspaceID;
    };
    std::exception_ptr failure;
    try {  // the page read and kept fail as one
        const HomeActionItemsPage page = co_await widgetPage(frame_.token());
        if (!sameAccess()) throw WidgetChangeError::unavailable();
        // Has to precede change(), which returns without sending anything while loading is set.
        frame_.endLoad();
        if (!sameWorkspace(page.workspaceID, identity.workspaceID)) {
            widgetItems_.set(std::nullopt);
            throw WidgetChangeError::unavailable();
        }
        widgetItems_.set(RecordingsWidgetSnapshot::OpenItems::fromPage(page));
        const HomeActionItem* found = nullptr;
        for (const HomeActionItem& item : page.items) {
            if (item.id == id) {
                found = &item;
                break;
            }
        }
        // If the widget showed version 3 and the page carries 4, the item counts as stale and
        // nothing is written.
        if (!found || found->version != expectedVersion || !found->assignedToMe || found->completed ||
            found->canEdit == false)
            throw WidgetChangeError::stale();
        co_await change(*found, true, true);
        // Tested before changeError_, because change() reports through observables and a
        // revocation clears them: without this check, lost access would look like success.
        if (!sameAccess()) throw WidgetChangeError::unavailable();
        if (changeError_.get()) {
            std::string text = *changeError_.get();
            if (canRetryChange_.get()) text += " Open action items in Orvan to retry.";
            throw WidgetChangeError::failed(std::move(text));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Errors meant for the widget pass through unchanged, and others are turned into one. The
    // frame is touched only while the ticket is current, since otherwise the loading flag may
    // belong to a later load.
    try {
        std::rethrow_exception(failure);
    } catch (const WidgetChangeError&) {
        if (unchanged()) frame_.endLoad();
        throw;
    } catch (const ServiceError& error) {
        if (error.kind() == ServiceError::Kind::unauthorized) {
            if (unchanged()) revoke();
            throw WidgetChangeError::unavailable();
        }
    } catch (...) {}
    if (unchanged()) frame_.endLoad();
    throw WidgetChangeError::failed("Couldn\u2019t refresh this item. Open Orvan and try again.");
}

}  // namespace orvan
