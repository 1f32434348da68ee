/*
 * Checks the home endpoints of ServiceClient: the address, query, headers and body each call
 * sends, and what it makes of the reply. Endpoints runs a call against a given status and body,
 * after which sent() and sentJSON() show the request that went out, so they have to be read before
 * the next call replaces it. One test sets two decoders side by side, the one that reads an action
 * item page as it parses and the one that parses the whole body first, and demands the same
 * outcome from both.
 */
#include <gtest/gtest.h>

#include "recordings/service/testdata/EndpointTesting.h"

namespace orvan {
namespace {

using testing::Endpoints;

const std::string kResult = "C0FFEE00-1111-4222-8333-444455556666";

// The result id and step form the item's address, while revision and version travel in the request
// body. The edit tests rely on these exact values.
HomeActionItem item(std::int64_t step) {
    HomeActionItem out;
    out.resultID = *UUID::parse(kResult);
    out.stepIndex = step;
    out.revision = "rev-3";
    out.version = 7;
    return out;
}

// The extra text goes in just before the closing brace, so it must begin with a comma. It may also
// repeat a key already present, which the tests use to put a wrong type in place of a good value.
std::string itemJSON(const std::string& extra = {}) {
    return R"({"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","result_id":")" + kResult +
           R"(","recording_id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","meeting_title":"M","revision":"r",
           "step_index":0,"title":"Do","overdue":false,"no_due_date":true,"date_needs_review":false,
           "assigned_to_me":true,"completed":false,"version":2,"source_start_seconds":12)" +
           extra + "}";
}

TEST(ServiceHomeEndpoints, SendsEachFeedsQueryInOrder) {
    Endpoints e;
    // The reply also shows what is tolerated: a fraction in created_at, a null proposed_by and no
    // cursor for a next page.
    e.call(e.client.decisionsFeed("tok", false, std::nullopt, "Europe/Berlin"), 200,
           R"({"workspace_id":"w","decisions":[{"id":"d","text":"t","recording_id":")" + kResult +
               R"(","meeting_title":"m","meeting_date":"2024-05-01T10:00:00Z","created_at":"2024-05-01T10:00:00.5Z",
               "proposed_by":null}]})");
    // The time zone leads the query and the cursor ends it. The slash in Europe/Berlin stays as it
    // is, while the space in the cursor "cur 1" becomes %20.
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/home/decisions?timezone=Europe/Berlin&this_week=false"));
    EXPECT_EQ(e.sent().headers, Endpoints::headers());
    e.call(e.client.decisionsFeed("tok", true, "cur 1", "UTC"), 200, R"({"workspace_id":"w","decisions":[]})");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/home/decisions?timezone=UTC&this_week=true&after=cur%201"));

    const std::string counts = R"("counts":{"open":1,"overdue":0,"no_due_date":1,"date_needs_review":0})";
    const auto page = e.call(e.client.homeActionItems("tok", true, false, "c2", "UTC"), 200,
                             R"({"workspace_id":"w",)" + counts + R"(,"items":[)" + itemJSON() + "]}");
    EXPECT_EQ(e.sent().url,
              Endpoints::url("api/v1/home/items?timezone=UTC&mine=true&include_completed=false&after=c2"));
    // The reply has no key for these optional values, and that has to read as nullopt and not as
    // zero or false. The whole number 12 is accepted where seconds are a double.
    EXPECT_EQ(page.counts.everyoneOpen, std::nullopt);
    EXPECT_EQ(page.nextCursor, std::nullopt);
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0].canEdit, std::nullopt);
    EXPECT_EQ(page.items[0].sourceStartSeconds, 12.0);
    // The item now has step_index twice, first 0 and then the string "0". The later one counts, so
    // its type fails the page.
    EXPECT_THROW(e.call(e.client.homeActionItems("tok", true, false, std::nullopt, "UTC"), 200,
                        R"({"workspace_id":"w",)" + counts + R"(,"items":[)" + itemJSON(R"(,"step_index":"0")") + "]}"),
                 JsonError);

    e.call(e.client.homeSummary("tok", "UTC"), 200,
           R"({"workspace_id":"w","month_start":"2024-05-01T00:00:00Z","month_end":"2024-06-01T00:00:00Z",
               "meeting_count":3,"meetings_this_month":1,"transcribed_seconds":60,"action_items_this_month":2,
               "show_totals":true})");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/home/summary?timezone=UTC"));

    e.call(e.client.meetingInsights("tok", "2024-05", "UTC"), 200,
           R"({"workspace_id":"w","month":"2024-05","meeting_count":1,"transcribed_seconds":1.5,"action_item_count":0,
               "weeks":[{"start":"a","end":"b","seconds":3}],"weekdays":[0,1],"speakers":[{"name":"A","seconds":2}],
               "languages":[{"code":"en","share":1}],"estimated_speech":false})");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/home/insights?timezone=UTC&month=2024-05"));

    const std::string recap =
        R"({"workspace_id":"w","week_start":"2024-04-29T00:00:00Z","week_end":"2024-05-06T00:00:00Z",
        "meeting_count":1,"transcribed_seconds":5,"action_item_count":0,"days":[{"date":"2024-04-29",
        "transcribed_seconds":5,"meetings":1}],"decision_count":0,"decisions":[]})";
    e.call(e.client.weeklyRecap("tok", "2024-04-29", std::nullopt, "UTC"), 200, recap);
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/home/recap?timezone=UTC&week=2024-04-29"));
    // Paging by cursor adds limit=100, which the caller never passed; the call by week above sends
    // no limit.
    e.call(e.client.weeklyRecap("tok", std::nullopt, "next", "UTC"), 200, recap);
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/home/recap?timezone=UTC&after=next&limit=100"));
}

// An action item page is read item by item as the parser reaches it; whatever the body, the outcome is the one
// of decoding the whole parsed body: the same page, or the same error (kind, path and text).
TEST(ServiceHomeEndpoints, AnItemPageReadRowByRowEndsAsTheWholeBodysDecode) {
    // The pieces are joined by hand so that a body can break off, repeat a key or go on after its
    // end, which a JSON library would not write.
    const std::string counts = R"("counts":{"open":1,"overdue":0,"no_due_date":1,"date_needs_review":0})";
    const std::string page = R"({"workspace_id":"w",)" + counts + R"(,"items":[)";
    const std::vector<std::string> bodies = {
        page + itemJSON() + "," + itemJSON(R"(,"owner_label":"Ada","can_edit":true)") + R"(],"next_cursor":"c"})",
        page + "]}",
        page + itemJSON() + R"(,{"id":"nope"}]})",                            // the second item fails
        page + itemJSON(R"(,"version":"2")") + "]}",                          // a key repeated inside an item
        R"({"counts":{},"items":[{"id":1}]})",                                // the page's own keys fail first
        page + R"(7,"x",null,[1]]})",                                         // items that are not objects
        R"({"workspace_id":"w",)" + counts + R"(,"items":{"a":1}})",          // not an array
        page + R"({"id":"x"}],"items":[]})",                                  // a later "items" replaces the first
        R"({"workspace_id":"w",)" + counts + R"(,"items":[],"items":"no"})",  // ... also when it is no array
        page + itemJSON() + R"(,{"nested":{"items":[1]}})" + "]}",
        page + itemJSON() + "]",     // cut short
        page + itemJSON() + "]} x",  // trailing text
        "[" + itemJSON() + "]",
        R"({"workspace_id":"w",)" + counts + R"(,"items":[1e999]})",
        "",
    };
    // Folds a page or a JsonError into one string, so that a single comparison covers both. The
    // first body gives "page w 2", then each id followed by its owner label, "-" for the first
    // item and "Ada" for the second, and last the cursor "c". Another kind of exception is not
    // caught and fails the test.
    auto outcome = [](auto decode) -> std::string {
        try {
            const HomeActionItemsPage p = decode();
            std::string out = "page " + p.workspaceID + " " + std::to_string(p.items.size());
            for (const HomeActionItem& i : p.items) out += " " + i.id.lowercase() + i.ownerLabel.value_or("-");
            return out + " " + p.nextCursor.value_or("-");
        } catch (const JsonError& e) {
            return "error " + std::to_string(static_cast<int>(e.kind())) + " " + e.path() + " " + e.what();
        }
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        const Bytes bytes = toBytes(body);
        // The reference result: the whole body is parsed first and decoded afterwards, from the
        // same bytes the other decoder gets.
        const std::string whole = outcome([&] { return jsonDecode<HomeActionItemsPage>(parseJson(bytes)); });
        EXPECT_EQ(outcome([&] { return decodeServiceBody<HomeActionItemsPage>(bytes); }), whole);
    }
    // Equality alone would also hold if both decoders failed on every body, so this pins the first
    // one to a real page of two items.
    EXPECT_TRUE(
        outcome([&] { return decodeServiceBody<HomeActionItemsPage>(toBytes(bodies[0])); }).starts_with("page w 2 "));
}

TEST(ServiceHomeEndpoints, EditsAnItemAtItsAddress) {
    Endpoints e;
    // The result is the version from the reply, not one worked out from the item. That makes the
    // field required, and {} throws further down.
    EXPECT_EQ(e.call(e.client.changeHomeActionItem(item(0), true, false, "tok"), 200, R"({"version":7})"), 7);
    EXPECT_EQ(e.sent().method, "PATCH");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/home/items/" + kResult + "/0"));
    EXPECT_EQ(e.sent().headers, Endpoints::headers({{"Content-Type", "application/json"}}));
    EXPECT_EQ(e.sentJSON(),
              (nlohmann::json{
                  {"revision", "rev-3"}, {"expected_version", 7}, {"assigned_to_me", true}, {"completed", false}}));
    EXPECT_THROW(e.call(e.client.changeHomeActionItem(item(0), true, false, "tok"), 200, "{}"), JsonError);

    // Unlike the edit above, this body carries the revision but no expected_version.
    e.run(e.client.identifyHomeItemSpeaker(item(4), true, "tok"), 200, R"({"enabled":true})");
    EXPECT_EQ(e.sent().method, "PUT");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/home/items/" + kResult + "/4/speaker-me"));
    EXPECT_EQ(e.sentJSON(), (nlohmann::json{{"revision", "rev-3"}, {"enabled", true}}));
    // The reply has to confirm the requested value. Asking for true and getting false means the
    // item changed in the meantime, while a reply without enabled is a decoding error.
    EXPECT_EQ(testing::serviceErrorOf(
                  [&] { e.run(e.client.identifyHomeItemSpeaker(item(4), true, "tok"), 200, R"({"enabled":false})"); }),
              ServiceError::snapshotChanged());
    EXPECT_THROW(e.run(e.client.identifyHomeItemSpeaker(item(4), false, "tok"), 200, "{}"), JsonError);
}

}  // namespace
}  // namespace orvan
