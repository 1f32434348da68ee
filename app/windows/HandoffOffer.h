#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// A link offered to the person's other devices, tagged with the account it belongs to.
struct HandoffActivity {
    std::string link;
    std::string account;
    bool operator==(const HandoffActivity&) const = default;
};

// Where offered activities go. Linux has no such hand-over between devices: NoHandoffPublisher publishes
// nothing.
class ActivityPublisher {
public:
    virtual ~ActivityPublisher() = default;
    // Makes the activity current; returns an id for invalidate().
    virtual std::uint64_t publish(std::string_view type, const HandoffActivity& activity) = 0;
    virtual void invalidate(std::uint64_t id) = 0;
};

class NoHandoffPublisher final : public ActivityPublisher {
public:
    std::uint64_t publish(std::string_view type, const HandoffActivity& activity) override;
    void invalidate(std::uint64_t) override {}

private:
    std::uint64_t next_ = 0;
};

// The one Handoff offer of the process. Main loop only.
class HandoffOffer {
public:
    // The activity type: the app's reverse-DNS identifier followed by ".open".
    static std::string activityType();

    HandoffOffer(ActivityPublisher& publisher, std::function<std::optional<std::string>()> platformUserId);

    // Offers the link; nothing happens without a known user id or when the same link is already offered.
    void offer(const std::string& link);
    const std::optional<HandoffActivity>& activity() const { return activity_; }
    // Ends the current offer (the window that made it closed); nothing when none is offered.
    void withdraw();

private:
    ActivityPublisher& publisher_;
    std::function<std::optional<std::string>()> platformUserId_;
    std::optional<HandoffActivity> activity_;
    std::uint64_t published_ = 0;
};

}  // namespace orvan
