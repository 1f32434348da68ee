/*
 * Keeps at most one link offered at a time: offer() replaces the current activity through the
 * publisher and remembers the id that publish() returned, so that the next offer or withdraw() can
 * invalidate it.
 */
#include "app/windows/HandoffOffer.h"

#include "os/log/Log.h"

namespace orvan {

std::uint64_t NoHandoffPublisher::publish(std::string_view, const HandoffActivity&) {
    // Said once: every page a window shows makes an offer.
    if (next_ == 0)
        log::app().info("no window is offered to other devices: this desktop hands nothing over between them");
    return ++next_;
}

std::string HandoffOffer::activityType() { return std::string(log::kSubsystem) + ".open"; }

HandoffOffer::HandoffOffer(ActivityPublisher& publisher, std::function<std::optional<std::string>()> platformUserId)
    : publisher_(publisher), platformUserId_(std::move(platformUserId)) {}

void HandoffOffer::offer(const std::string& link) {
    const auto userId = platformUserId_();
    if (!userId) return;
    if (activity_ && activity_->link == link) return;
    // The old offer is ended before the new id overwrites published_, the only record of the old
    // one.
    if (activity_) publisher_.invalidate(published_);
    activity_ = HandoffActivity{link, *userId};
    published_ = publisher_.publish(activityType(), *activity_);
}

void HandoffOffer::withdraw() {
    if (!activity_) return;
    publisher_.invalidate(published_);
    activity_.reset();
}

}  // namespace orvan
