/*
 * Drives HandoffOffer against a publisher that logs each publish and invalidate as text, so one
 * comparison checks which calls were made, in what order and with which ids.
 */
#include "app/windows/HandoffOffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvan {
namespace {

class RecordingPublisher final : public ActivityPublisher {
public:
    std::vector<std::string> calls;
    std::uint64_t publish(std::string_view type, const HandoffActivity& a) override {
        calls.push_back(std::string(type) + " " + a.link + " " + a.account);
        // The id is the log's length after the push, invalidations included: the first publish
        // gets 1, and the one after "invalidate 1" gets 3.
        return calls.size();
    }
    void invalidate(std::uint64_t id) override { calls.push_back("invalidate " + std::to_string(id)); }
};

TEST(HandoffOfferTest, OffersOnceAPersonIsKnownAndReplacesOnlyForAnotherLink) {
    RecordingPublisher publisher;
    std::optional<std::string> user;
    HandoffOffer offer(publisher, [&] { return user; });
    offer.offer("orvan://settings");
    EXPECT_FALSE(offer.activity().has_value());
    user = "u1";
    offer.offer("orvan://settings");
    offer.offer("orvan://settings");
    offer.offer("orvan://canvas/c");
    const std::string type = HandoffOffer::activityType();
    EXPECT_EQ(type, "ai.tallwick.orvan.open");
    EXPECT_EQ(publisher.calls,
              (std::vector<std::string>{type + " orvan://settings u1", "invalidate 1", type + " orvan://canvas/c u1"}));
    EXPECT_EQ(offer.activity(), (HandoffActivity{"orvan://canvas/c", "u1"}));

    // Withdrawn, the same link can be offered again; a second withdraw does nothing.
    offer.withdraw();
    offer.withdraw();
    EXPECT_FALSE(offer.activity().has_value());
    offer.offer("orvan://canvas/c");
    // Three calls from before, one invalidate for the two withdraws and one new publish make five.
    EXPECT_EQ(publisher.calls.size(), 5u);
    EXPECT_EQ(publisher.calls[3], "invalidate 3");
}

}  // namespace
}  // namespace orvan
