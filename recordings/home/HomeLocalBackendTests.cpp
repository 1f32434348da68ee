// The home stores against the local backend's recordings service over loopback (a port the system picks): the
// action items' edits with their versions, the guidance flags shared by two devices, and credit and usage.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/async/RunLoop.h"
#include "core/service/HTTPTransport.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/home/CreditUsage.h"
#include "recordings/home/HomeActionItemsStore.h"
#include "recordings/home/MeetingTipStore.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

using testing::runTask;

struct HomeAgainstLocalBackend : ::testing::Test {
    testing::LocalBackend backend;
    std::string token;
    ServiceClient client{"http://127.0.0.1/", std::make_shared<URLSessionTransport>(), "dev-home"};
    AccessGrant grant;
    ManualClock clock{WallTime(std::chrono::system_clock::now())};
    RunLoop loop;

    HomeAgainstLocalBackend() {
        backend.start();
        token = backend.signInDevice("dev-home");
        client = ServiceClient(backend.origin(), std::make_shared<URLSessionTransport>(), "dev-home");
        grant = runTask(client.entitlement(token));
        clock.setWall(WallTime(std::chrono::system_clock::now()));  // inside the grant's window
    }
    ~HomeAgainstLocalBackend() override { EXPECT_TRUE(backend.violations().empty()); }

    template <class T>
    T run(Task<T> task) {
        return loop.runUntilDone(std::move(task));
    }
};

TEST_F(HomeAgainstLocalBackend, ActionItemEditsCarryTheirVersionAndAStaleOneIsRefused) {
    HomeActionItemsStore store(client, clock, [] { return std::string("Europe/Berlin"); });
    store.activate(grant, token);
    run(store.filter(false, false));  // everyone's open items
    ASSERT_EQ(store.items().get().size(), 2u) << store.error().get().value_or("");
    const HomeActionItem mine = store.items().get()[0];
    ASSERT_TRUE(mine.assignedToMe);

    // The widget completes the user's item at the version it showed.
    run(store.completeFromWidget(mine.id, mine.version, grant.identity.storageID()));
    EXPECT_EQ(store.items().get().size(), 1u);  // the completed one left the open list
    EXPECT_FALSE(store.changeError().get());
    EXPECT_FALSE(store.hasPendingChange());

    // Another device completes the other item: the change made from the old listing is refused.
    const HomeActionItem other = store.items().get()[0];
    backend.completeHomeItemElsewhere(1);
    run(store.change(other, true, false));
    EXPECT_EQ(store.changeError().get(), std::string(HomeActionItemsStore::changedText));
    EXPECT_FALSE(store.hasPendingChange());
    EXPECT_TRUE(store.items().get().empty());  // reloaded: it is done

    run(store.filter(false, true));
    ASSERT_EQ(store.items().get().size(), 2u);
    EXPECT_EQ(store.items().get()[1].version, other.version + 1);
    run(store.identifySpeaker(store.items().get()[1], true));
    EXPECT_FALSE(store.changeError().get());
    EXPECT_FALSE(store.saving().get());

    // The session ends at the backend: the next edit finds the access revoked.
    int revoked = 0;
    store.onAccessRevoked() = [&] { ++revoked; };
    backend.endSessions();
    run(store.change(store.items().get()[0], true, false));
    EXPECT_EQ(revoked, 1);
    EXPECT_TRUE(store.items().get().empty());
}

TEST_F(HomeAgainstLocalBackend, TwoDevicesShareTheGuidanceFlagsClaimsAndResets) {
    const auto defaultsA = UserDefaults::inMemory("a");
    const auto defaultsB = UserDefaults::inMemory("b");
    MeetingTipStore a(*defaultsA, client, loop);
    MeetingTipStore b(*defaultsB, client, loop);
    a.activate(grant.identity, token);
    b.activate(grant.identity, token);

    // A name this client does not know travels unchanged.
    a.update([](MeetingTipState& state) {
        state.shown.insert("chat");
        state.dismissed.insert("hologram");
    });
    run(a.synchronize());
    run(b.synchronize());
    EXPECT_EQ(b.state().get().shown, std::set<std::string>{"chat"});
    EXPECT_EQ(b.state().get().dismissed, std::set<std::string>{"hologram"});
    EXPECT_EQ(backend.homeRecord()["guidance"]["dismissed"], nlohmann::json::array({"hologram"}));

    // One device wins a release's what's-new.
    EXPECT_TRUE(run(a.claimWhatsNew("1.4.0")));
    EXPECT_EQ(a.state().get().pendingWhatsNewVersion, "1.4.0");
    EXPECT_FALSE(run(b.claimWhatsNew("1.4.0")));
    EXPECT_EQ(b.state().get().lastWhatsNewVersion, "1.4.0");
    EXPECT_EQ(b.state().get().pendingWhatsNewVersion, std::nullopt);
    EXPECT_TRUE(run(b.claimWhatsNew("1.10.0")));  // newer by the numeric order

    // A reset on one device reaches the other as a new generation that starts afresh.
    EXPECT_TRUE(run(b.reset()));
    run(a.synchronize());
    EXPECT_EQ(a.state().get().serverGeneration, 1);
    EXPECT_TRUE(a.state().get().shown.empty());
    EXPECT_EQ(a.state().get().lastWhatsNewVersion, "1.10.0");

    // The account backend's tips guidance on the same path is another record.
    HTTPRequest tips;
    tips.url = backend.url("/api/v1/guidance");
    tips.headers.add("Authorization", "Bearer " + token);
    const auto [body, response] = runTask(URLSessionTransport().send(tips));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(parseJson(body)["generation"], 0);

    // Refusals: a generation conflict or the person's role gives false without a local claim; an unreachable
    // service gives a local claim.
    backend.useScript({{"name", "guidance"},
                       {"faults",
                        {{"POST /api/v1/guidance/whats-new/claim",
                          {{{"status", 409}, {"code", "guidance_generation_conflict"}, {"times", 1}}}}}}});
    EXPECT_FALSE(run(a.claimWhatsNew("2.0.0")));
    backend.useScript({{"name", "guidance"}, {"home", {{"denied", {"guidance/whats-new/claim"}}}}});
    EXPECT_FALSE(run(a.claimWhatsNew("2.0.0")));
    EXPECT_EQ(a.state().get().pendingWhatsNewVersion, "1.4.0");
    backend.stop();
    EXPECT_TRUE(run(a.claimWhatsNew("2.0.0")));
    EXPECT_EQ(a.state().get().pendingWhatsNewVersion, "2.0.0");
    const nlohmann::json claims = backend.homeRecord()["claims"];
    EXPECT_EQ(claims.size(), 2u);  // A's 1.4.0 and B's 1.10.0; the refused ones never reached the record
}

TEST_F(HomeAgainstLocalBackend, CreditLimitsAndTheReportWithTheirRoleRefusals) {
    CreditUsage store(client);
    store.activate(grant, token);
    run(store.refresh("usage_type", "Europe/Berlin"));
    ASSERT_TRUE(store.balance().get());
    EXPECT_EQ(store.balance().get()->availableEur, "12.500000");
    ASSERT_TRUE(store.limits().get());
    ASSERT_EQ(store.limits().get()->limits.size(), 2u);
    EXPECT_TRUE(store.limits().get()->limits[0].nearLimit());   // 8.5 of 10 euros used or running
    EXPECT_FALSE(store.limits().get()->limits[1].nearLimit());  // no limit
    ASSERT_TRUE(store.report().get());
    EXPECT_EQ(store.report().get()->totalEur, "1.875000");
    ASSERT_EQ(store.report().get()->rows.size(), 2u);
    EXPECT_EQ(store.report().get()->rows[1].usageType, "assistant");
    EXPECT_EQ(store.report().get()->rows[1].eur, "0.625000");
    EXPECT_FALSE(store.error().get());

    run(store.refresh("person", "UTC"));
    EXPECT_EQ(store.report().get()->rows.at(1).person, "Grace Hopper");

    backend.useScript({{"name", "member"}, {"home", {{"denied", {"usage/report"}}}}});
    run(store.refresh("model", "UTC"));
    EXPECT_EQ(store.error().get(), std::string(CreditUsage::roleText));
    EXPECT_TRUE(store.balance().get());
    EXPECT_TRUE(store.limits().get());
    EXPECT_FALSE(store.report().get());

    backend.useScript({{"name", "member"}, {"home", {{"denied", {"credit/limits"}}}}});
    run(store.refresh("model", "UTC"));
    EXPECT_EQ(store.limitsError().get(), std::string(CreditUsage::roleText));
    EXPECT_FALSE(store.error().get());
    EXPECT_FALSE(store.limits().get());

    int revoked = 0;
    store.onAccessRevoked() = [&] { ++revoked; };
    backend.endSessions();
    run(store.refresh("model", "UTC"));
    EXPECT_EQ(revoked, 1);
    EXPECT_FALSE(store.balance().get());
    EXPECT_FALSE(store.loading().get());
}

}  // namespace
}  // namespace orvan
