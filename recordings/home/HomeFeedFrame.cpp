/*
 * Carries a load from its ticket to its end: start() notes the grant and the generation, and
 * fail() or succeed() settles error and loading together. The generation only goes up, so a ticket
 * from before a reset() does not become current again.
 */
#include "recordings/home/HomeFeedFrame.h"

#include <utility>

#include "base/Error.h"
#include "base/Text.h"
#include "recordings/service/ServiceError.h"

namespace orvan {

HomeFeedFrame::Failure HomeFeedFrame::classify(const std::exception_ptr& error) {
    try {  // a catch of its own: tells the failure's kind by its type
        std::rethrow_exception(error);
    } catch (const ServiceError& service) {
        return service.kind() == ServiceError::Kind::unauthorized ? Failure::unauthorized : Failure::other;
    } catch (const CancellationError&) {
        return Failure::cancelled;
    } catch (...) {
        return Failure::other;
    }
}

bool HomeFeedFrame::keepsAccess(const AccessGrant& grant, const std::string& token) const {
    return grant_ && grant_->identity.userID == grant.identity.userID &&
           grant_->identity.workspaceID == grant.identity.workspaceID && token_ && *token_ == token;
}

void HomeFeedFrame::store(AccessGrant grant, std::string token) {
    grant_ = std::move(grant);
    token_ = std::move(token);
}

void HomeFeedFrame::reset() {
    ++generation_;
    grant_.reset();
    token_.reset();
    error_.set(std::nullopt);
    loading_.set(false);
}

HomeFeedFrame::Ticket HomeFeedFrame::start() {
    // Reads the grant without a check, so canStart() must have been true.
    Ticket ticket{*grant_, generation_};
    loading_.set(true);
    return ticket;
}

void HomeFeedFrame::fail(std::string text) {
    // Set before loading turns false, so whoever sees the load end finds the text in place.
    error_.set(std::move(text));
    loading_.set(false);
}

void HomeFeedFrame::succeed() {
    error_.set(std::nullopt);
    loading_.set(false);
}

bool sameWorkspace(const std::string& reply, const std::string& granted) {
    return text::fold(reply, true, false) == text::fold(granted, true, false);
}

}  // namespace orvan
