/*
 * Runs HomeActionItemsStore against a transport that the test answers by hand: a store task is
 * started, its requests get their replies in the order they were sent, and the published values
 * are checked in between. A list load is one request while the filter shows the user's own open
 * items, and otherwise two, the list's page and then the widget's. An edit is one request followed
 * by a reload of the list. The replies in a test must therefore match that sequence, and one
 * h.answer() too few leaves the task waiting.
 */
#include <gtest/gtest.h>

#include "base/Json.h"
#include "recordings/home/HomeActionItemsStore.h"
#include "recordings/home/testdata/ActionItemPages.h"
#include "recordings/home/testdata/HomeTesting.h"

namespace orvan {
namespace {

using testing::HomeHarness;
using testing::itemID;
using testing::ItemJSON;
using testing::pageJSON;

// The part the list URLs in these tests share. The zone is what the fixture's callback returns;
// the expectations append the filter and, for a next page, the cursor.
const std::string kItems = "https://svc.example/api/v1/home/items?timezone=Europe/Berlin";

struct ActionItems : ::testing::Test {
    // Declared before the store, which is built from its client and clock: members are initialised
    // in the order of declaration.
    HomeHarness h;
    HomeActionItemsStore store{h.client, h.clock, [] { return std::string("Europe/Berlin"); }};
    int revoked = 0;

    ActionItems() {
        store.onAccessRevoked() = [this] { ++revoked; };
        store.activate(h.grant(), "tok");
    }
    // Keeps the order of the list, so the comparisons check the sequence as well as which items
    // are there.
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const HomeActionItem& item : store.items().get()) out.push_back(item.id.uppercase());
        return out;
    }
    // Requests count from 0 over the whole test. at() throws for one that was never sent, so a
    // missing request fails the test.
    std::string url(std::size_t i) { return h.transport->requests().at(i).url; }
};

TEST_F(ActionItems, PagesMergeByIdAndTheWidgetHasItsOwnPage) {
    h.start(store.refresh(true));  // no cursor yet: nothing
    EXPECT_TRUE(h.transport->requests().empty());
    EXPECT_FALSE(store.loading().get());

    h.start(store.refresh(false));
    // Item 2 is not the user's, so the widget gets one row out of two, while its count is the
    // page's 5.
    h.answer(200, pageJSON({{itemID(1)}, {itemID(2), false}}, 5, "c1"));
    ASSERT_EQ(h.transport->requests().size(), 1u);  // mine and open only: the page is the widget's
    EXPECT_EQ(url(0), kItems + "&mine=true&include_completed=false");
    EXPECT_EQ(store.widgetItems().get()->rows.size(), 1u);
    EXPECT_EQ(store.widgetItems().get()->count, 5);

    h.start(store.refresh(true));
    EXPECT_EQ(url(1), kItems + "&mine=true&include_completed=false&after=c1");
    // Item 2 comes a second time and must not be listed twice: 1, 2 and then 2, 3 merge to 1, 2,
    // 3.
    h.answer(200, pageJSON({{itemID(2)}, {itemID(3)}}, 4, "", "w"));  // workspace in another case
    EXPECT_TRUE(store.loading().get());                               // a next page: the widget's page follows
    EXPECT_EQ(url(2), kItems + "&mine=true&include_completed=false");
    h.answer(200, pageJSON({{itemID(9)}}, 1));
    EXPECT_FALSE(store.loading().get());
    EXPECT_EQ(ids(), (std::vector<std::string>{itemID(1), itemID(2), itemID(3)}));
    // The 4 comes from the list's next page. The widget's page said 1, and its item 9 is missing
    // from the list too: that reply feeds the widget alone.
    EXPECT_EQ(store.counts().get()->open, 4);
    EXPECT_EQ(store.nextCursor().get(), std::nullopt);
    EXPECT_EQ(store.widgetItems().get()->rows.at(0).id.uppercase(), itemID(9));

    h.start(store.filter(false, true));
    // The old rows go as soon as the filter changes, before a reply for the new one is there.
    EXPECT_TRUE(store.items().get().empty());
    EXPECT_EQ(url(3), kItems + "&mine=false&include_completed=true");
    h.answer(200, pageJSON({{itemID(4), false, true}}, 0));
    // Only the widget's value is dropped here. The list accepted just before stays, and no error
    // is shown.
    h.answer(200, pageJSON({}, 0, "", "X"));  // the widget's page for another workspace
    EXPECT_EQ(ids(), std::vector<std::string>{itemID(4)});
    EXPECT_EQ(store.widgetItems().get(), std::nullopt);
    EXPECT_EQ(store.error().get(), std::nullopt);
}

TEST_F(ActionItems, FailuresAndAnotherWorkspace) {
    h.start(store.refresh(false));
    // A cancelled request counts as a failed load too. Nothing was loaded before, so the text is
    // the one for a first load.
    h.fail(CancellationError());
    EXPECT_EQ(store.error().get(), std::string(HomeActionItemsStore::loadFailedText));

    h.start(store.refresh(false));
    h.answer(200, pageJSON({{itemID(1)}}, 1));
    h.start(store.refresh(false));
    // Status 200 alone is not enough: a body without the page's fields is a failure, and the item
    // from the load before stays listed.
    h.answer(200, "{}");
    EXPECT_EQ(store.error().get(), std::string(HomeActionItemsStore::refreshFailedText));
    EXPECT_EQ(ids(), std::vector<std::string>{itemID(1)});

    // After a filter change the earlier counts stay, so a failure says "refresh" over the empty list.
    h.start(store.filter(false, false));
    h.answer(500, "{}");
    EXPECT_TRUE(store.items().get().empty());
    EXPECT_EQ(store.error().get(), std::string(HomeActionItemsStore::refreshFailedText));

    // A failed widget page after a good list: the list stays, with the refresh text.
    h.start(store.refresh(false));
    // The filter still shows everyone's items, so this load asks for the widget's page in a second
    // request.
    h.answer(200, pageJSON({{itemID(2)}}, 1));
    h.answer(503, "{}");
    EXPECT_EQ(ids(), std::vector<std::string>{itemID(2)});
    EXPECT_EQ(store.error().get(), std::string(HomeActionItemsStore::refreshFailedText));

    h.start(store.refresh(false));
    // On the list's own page another workspace empties everything, the widget's value included,
    // unlike the same mismatch on a widget page.
    h.answer(200, pageJSON({{itemID(1)}}, 1, "c", "X"));
    EXPECT_TRUE(store.items().get().empty());
    EXPECT_EQ(store.counts().get(), std::nullopt);
    EXPECT_EQ(store.nextCursor().get(), std::nullopt);
    EXPECT_EQ(store.widgetItems().get(), std::nullopt);
    EXPECT_EQ(store.error().get(), std::string(HomeActionItemsStore::workspaceChangedText));
}

TEST_F(ActionItems, ClearAndRevocation) {
    h.start(store.refresh(false));
    store.clear();
    EXPECT_FALSE(store.loading().get());
    // The reply to a request sent before clear() arrives late, and its item must not appear in the
    // cleared store.
    h.answer(200, pageJSON({{itemID(1)}}, 1));
    EXPECT_TRUE(store.items().get().empty());

    store.activate(h.grant(), "tok");
    // Differs from the default filter in both values, so the checks below can tell that revocation
    // puts the defaults back. It also brings the second request, which gets the 401.
    h.start(store.filter(false, true));
    h.answer(200, pageJSON({{itemID(1)}}, 1));
    h.answer(401, "{}");  // the widget's page
    EXPECT_EQ(revoked, 1);
    EXPECT_TRUE(store.items().get().empty());
    EXPECT_TRUE(store.mine().get());
    EXPECT_FALSE(store.includeCompleted().get());
    // The revoked store has lost its grant, so a refresh sends nothing until the next activate().
    h.start(store.refresh(false));
    EXPECT_EQ(h.transport->waiting(), 0u);
}

// Starts the edit tests from a loaded list: item 1 at version 3, which can be edited, and item 2
// at version 5, which cannot. The base constructor has activated the store by then.
struct ActionItemEdits : ActionItems {
    ActionItemEdits() {
        h.start(store.refresh(false));
        h.answer(200, pageJSON({{itemID(1), true, false, 3}, {itemID(2), true, false, 5, R"(,"can_edit":false)"}}, 2));
    }
    // A copy, so the item stays valid when a reload replaces the list it came from.
    HomeActionItem listed(std::size_t i) { return store.items().get().at(i); }
    nlohmann::json lastBody() { return parseJson(h.transport->last().body); }
};

TEST_F(ActionItemEdits, AnUnconfirmedChangeWaitsForRetryOrDiscard) {
    h.start(store.change(listed(0), true, true));
    EXPECT_TRUE(store.saving().get());
    const nlohmann::json sent = lastBody();
    // The expected version is the 3 of the listed item.
    EXPECT_EQ(sent, parseJson(R"({"revision":"rev-1","expected_version":3,"assigned_to_me":true,"completed":true})"));
    h.start(store.change(listed(1), false, false));  // ignored while saving
    h.start(store.filter(false, true));              // so is a filter change
    EXPECT_EQ(h.transport->waiting(), 1u);
    EXPECT_TRUE(store.mine().get());
    store.discardPendingChange();  // saving: nothing
    EXPECT_TRUE(store.hasPendingChange());

    // After a 502 it is unknown whether the change was made, so it is kept for a retry instead of
    // dropped.
    h.answer(502, "{}");
    EXPECT_FALSE(store.saving().get());
    EXPECT_TRUE(store.canRetryChange().get());
    EXPECT_EQ(store.changeError().get(), std::string(HomeActionItemsStore::unconfirmedText));

    h.start(store.retryChange());
    // The retry repeats the kept body as it was, with expected_version still 3.
    EXPECT_EQ(lastBody(), sent);
    EXPECT_FALSE(store.canRetryChange().get());
    h.fail(CancellationError());
    EXPECT_TRUE(store.canRetryChange().get());

    store.discardPendingChange();
    EXPECT_FALSE(store.hasPendingChange());
    EXPECT_FALSE(store.canRetryChange().get());
    EXPECT_EQ(store.changeError().get(), std::nullopt);

    // Confirmed: the first page is loaded again.
    h.start(store.change(listed(0), true, true));
    h.answer(200, R"({"version":4})");
    EXPECT_FALSE(store.hasPendingChange());
    EXPECT_TRUE(store.loading().get());
    h.answer(200, pageJSON({{itemID(1), true, true, 4}}, 0));
    EXPECT_TRUE(listed(0).completed);
    EXPECT_EQ(store.changeError().get(), std::nullopt);
}

TEST_F(ActionItemEdits, ARefusedChangeReloadsAndRevocationClears) {
    h.start(store.change(listed(0), false, true));
    // A conflict is a definite answer, so nothing stays pending. The list is reloaded to show the
    // version that won.
    h.answer(409, R"({"detail":{"code":"version_conflict"}})");
    EXPECT_FALSE(store.hasPendingChange());
    EXPECT_EQ(store.changeError().get(), std::string(HomeActionItemsStore::changedText));
    h.answer(200, pageJSON({{itemID(1), true, false, 9}}, 1));
    EXPECT_EQ(listed(0).version, 9);
    // The reload succeeded, yet the text stays: it tells the user why the edit did not take.
    EXPECT_EQ(store.changeError().get(), std::string(HomeActionItemsStore::changedText));

    h.start(store.change(listed(0), false, true));
    h.answer(403, "{}");  // every 403 is a revoked access with this client
    EXPECT_EQ(revoked, 1);
    EXPECT_FALSE(store.hasPendingChange());
    EXPECT_TRUE(store.items().get().empty());
}

TEST_F(ActionItemEdits, SpeakerIdentity) {
    h.start(store.identifySpeaker(listed(0), true));
    EXPECT_EQ(h.transport->last().url,
              "https://svc.example/api/v1/home/items/C0FFEE00-1111-4222-8333-444455556666/2/speaker-me");
    // Unlike change(), this request carries no expected version.
    EXPECT_EQ(lastBody(), parseJson(R"({"revision":"rev-1","enabled":true})"));
    h.answer(200, R"({"enabled":false})");               // another value: not confirmed
    EXPECT_EQ(store.changeError().get(), std::nullopt);  // the text comes after the reload
    h.answer(200, pageJSON({{itemID(1)}}, 1));
    EXPECT_EQ(store.changeError().get(), std::string(HomeActionItemsStore::speakerText));
    // An unconfirmed speaker change is not kept, so there is nothing to retry.
    EXPECT_FALSE(store.canRetryChange().get());

    h.start(store.identifySpeaker(listed(0), false));
    h.answer(200, R"({"enabled":false})");
    h.answer(200, pageJSON({{itemID(1)}}, 1));
    EXPECT_EQ(store.changeError().get(), std::nullopt);
}

TEST_F(ActionItemEdits, WidgetCompletion) {
    using Kind = HomeActionItemsStore::WidgetChangeError::Kind;
    const std::string storage = h.grant().identity.storageID();
    // Spawned with a handle, because a widget completion reports its outcome by throwing and the
    // test has to catch it.
    auto complete = [&](std::string id, std::int64_t version, std::string identity) {
        return spawn(h.loop, store.completeFromWidget(*UUID::parse(id), version, std::move(identity)));
    };
    // Runs the loop until the task has finished, then turns its outcome into a value: kind and
    // text of a WidgetChangeError, or nothing when the completion succeeded. Another exception
    // passes through and fails the test.
    auto kindOf = [&](TaskHandle<void>& handle) {
        h.loop.runUntilIdle();
        try {
            handle.wait();
        } catch (const HomeActionItemsStore::WidgetChangeError& error) {
            return std::optional<std::pair<Kind, std::string>>({error.kind(), error.what()});
        }
        return std::optional<std::pair<Kind, std::string>>();
    };

    // The storage ID belongs to another account, so the call is refused before a request goes out.
    auto other = complete(itemID(1), 3, Identity{"v", "W"}.storageID());
    EXPECT_EQ(kindOf(other)->first, Kind::unavailable);
    EXPECT_FALSE(store.loading().get());
    EXPECT_EQ(h.transport->waiting(), 0u);

    // The item is what the reload returns, the version what the widget showed. Each row breaks one
    // condition: in the second, for example, the service is at 4 and the widget at 3.
    struct Stale {
        const char* name;
        ItemJSON item;
        std::int64_t version;
    };
    const Stale stale[] = {
        {"completed elsewhere", {itemID(1), true, true, 3}, 3},
        {"version moved on", {itemID(1), true, false, 4}, 3},
        {"not mine", {itemID(1), false, false, 3}, 3},
        {"not editable", {itemID(1), true, false, 3, R"(,"can_edit":false)"}, 3},
        {"gone", {itemID(7)}, 3},
    };
    for (const Stale& c : stale) {
        SCOPED_TRACE(c.name);
        auto handle = complete(itemID(1), c.version, storage);
        // Lets the task get as far as its reload request, so that there is one to answer.
        h.loop.runUntilIdle();
        EXPECT_TRUE(store.loading().get());
        h.answer(200, pageJSON({c.item}, 1));
        EXPECT_EQ(kindOf(handle)->first, Kind::stale);
        EXPECT_FALSE(store.loading().get());
    }

    // The change gets the generic failure: the text offers the retry in Orvan and the change stays pending.
    auto failed = complete(itemID(1), 3, storage);
    h.loop.runUntilIdle();
    h.answer(200, pageJSON({{itemID(1), true, false, 3}}, 1));
    // The reload found the item unchanged at version 3, so this reply goes to the change itself.
    h.answer(500, "{}");
    const auto outcome = kindOf(failed);
    EXPECT_EQ(outcome->first, Kind::failed);
    EXPECT_EQ(outcome->second,
              std::string(HomeActionItemsStore::unconfirmedText) + " Open action items in Orvan to retry.");
    EXPECT_TRUE(store.hasPendingChange());
    // Drops the kept change, so the next completion starts without one.
    store.discardPendingChange();

    auto reloadFails = complete(itemID(1), 3, storage);
    h.loop.runUntilIdle();
    h.answer(200, "not json");
    EXPECT_EQ(kindOf(reloadFails)->second, "Couldn\u2019t refresh this item. Open Orvan and try again.");
    EXPECT_FALSE(store.loading().get());

    auto done = complete(itemID(1), 3, storage);
    h.loop.runUntilIdle();
    // The full sequence takes three replies: a reload that confirms version 3, the change, and a
    // reload that no longer lists item 1.
    h.answer(200, pageJSON({{itemID(1), true, false, 3}, {itemID(2)}}, 2));
    EXPECT_EQ(lastBody()["expected_version"], 3);
    h.answer(200, R"({"version":4})");
    h.answer(200, pageJSON({{itemID(2)}}, 1));
    EXPECT_EQ(kindOf(done), std::nullopt);
    EXPECT_FALSE(store.hasPendingChange());
    EXPECT_FALSE(store.saving().get());
    EXPECT_FALSE(store.loading().get());
    EXPECT_EQ(store.widgetItems().get()->count, 1);
    EXPECT_EQ(store.items().get().size(), 1u);

    auto revokedReload = complete(itemID(2), 1, storage);
    h.loop.runUntilIdle();
    // A 401 during the reload reports the same kind as a wrong account, and it also clears the
    // store's access.
    h.answer(401, "{}");
    EXPECT_EQ(kindOf(revokedReload)->first, Kind::unavailable);
    EXPECT_EQ(revoked, 1);
}

}  // namespace
}  // namespace orvan
