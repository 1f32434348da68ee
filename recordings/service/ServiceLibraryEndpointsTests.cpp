/*
 * Checks the library endpoints of ServiceClient, from listing and reading recordings to renaming,
 * retrying and deleting them, along with the cached form of a list row. Each call goes through
 * Endpoints with a prepared reply, and the request is examined right after it. Much of it guards
 * the spelling of ids: most addresses here carry them in upper case, while the creators filter,
 * the people keys and the feed base use lower case.
 */
#include <gtest/gtest.h>

#include "recordings/service/testdata/EndpointTesting.h"

namespace orvan {
namespace {

using testing::Endpoints;

const UUID kLibraryRecording = *UUID::parse("aa0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d");
const UUID kOther = *UUID::parse("bb0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d");
// The same id as kLibraryRecording in upper case, the form expected in request paths. It must
// change together with that constant.
const std::string kUpper = "AA0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D";

TEST(ServiceLibraryEndpoints, ListsRecordingsWithTheirFilters) {
    Endpoints e;
    const auto rows = e.call(e.client.recordings("tok", std::nullopt, "", 50), 200,
                             R"([{"id":"aa0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d","title":"T","phase":"ready",
                                  "created_at":"2024-05-01T10:00:00Z","creator_id":null,"x":1}])");
    ASSERT_EQ(rows.size(), 1u);
    // The null creator_id reads as nullopt and the unknown key x is ignored.
    EXPECT_EQ(rows[0],
              (ServerRecording{kLibraryRecording, "T", "ready", std::nullopt, parseRFC3339("2024-05-01T10:00:00Z")}));
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings?limit=50"));
    EXPECT_EQ(e.sent().method, "GET");
    EXPECT_EQ(e.sent().headers, Endpoints::headers());

    // A std::set is sorted, so the aa id is sent before the bb id although it is listed last. The
    // word unassigned is not sent as a creator but becomes include_unassigned=true.
    const std::set<std::string> people = {"unassigned", kOther.lowercase(), kLibraryRecording.lowercase()};
    e.call(e.client.recordings("tok", kOther, "a&b c", 20, people), 200, "[]");
    EXPECT_EQ(e.sent().url,
              Endpoints::url("api/v1/recordings?limit=20&before=BB0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D&q=a%26b%20c"
                             "&creators=aa0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d"
                             "&creators=bb0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d&include_unassigned=true"));
    // An empty set adds nothing to the query, so it asks for the same list as passing no filter.
    e.call(e.client.recordings("tok", std::nullopt, "", 50, std::set<std::string>{}), 200, "[]");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings?limit=50"));

    // One bad row fails the whole list.
    for (
        const char* row :
        {R"({"id":"aa0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d","phase":"p","created_at":"2024-05-01T10:00:00Z"})",
         R"({"id":"aa0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d","title":"t","phase":"p","created_at":null})",
         R"({"id":"aa0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d","title":"t","phase":"p","created_at":"2024-05-01 10:00:00Z"})"}) {
        // The first row is valid, with an upper case id and a fraction in its time. The second
        // lacks a title, has a null time, or has a space where the time needs a T.
        EXPECT_THROW(e.call(e.client.recordings("tok", std::nullopt, "", 50), 200,
                            std::string("[{\"id\":\"") + kUpper +
                                R"(","title":"a","phase":"p","created_at":"2024-05-01T10:00:00.5Z"},)" + row + "]"),
                     JsonError)
            << row;
    }
}

TEST(ServiceLibraryEndpoints, ReadsPeopleAndTranscriptPages) {
    Endpoints e;
    const auto people = e.call(e.client.recordingPeople("tok"), 200,
                               R"([{"id":null,"name":"Nobody"},{"id":")" + kUpper + R"(","name":"Ada"}])");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recording-people"));
    ASSERT_EQ(people.size(), 2u);
    // A person without an id gets the key that the creators filter takes for unassigned
    // recordings. The other key is in lower case although the reply spelled the id in upper case.
    EXPECT_EQ(people[0].key(), "unassigned");
    EXPECT_EQ(people[1].key(), kLibraryRecording.lowercase());

    const std::string page = R"({"id":")" + kUpper + R"(","title":"T","phase":"transcribing","watermark":4,
        "can_edit":true,"segments":[{"id":")" +
                             kUpper + R"(","revision":1,"text":"hi","start_seconds":0,
        "end_seconds":1.5}],"live":{"status":"draft","hypothesis_revision":2,
        "hypothesis":[{"text":"he","start_seconds":1,"end_seconds":2}]},
        "glance":{"timing_basis":"audio","speakers":[{"name":"A","seconds":3}],"languages":["en"],
        "has_outputs":false,"decision_count":0,"action_item_count":1}})";
    const ServerTranscriptPage read = e.call(e.client.transcript(kLibraryRecording, "tok", 0, std::nullopt), 200, page);
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/" + kUpper + "?offset=0"));
    // None of these keys is in the page, and each has to stay nullopt so that an unknown value
    // isn't taken for a refusal or a zero.
    EXPECT_EQ(read.canStop, std::nullopt);
    EXPECT_EQ(read.canAssistantRead, std::nullopt);
    EXPECT_EQ(read.nextOffset, std::nullopt);
    ASSERT_EQ(read.segments.size(), 1u);
    EXPECT_EQ(read.segments[0].speaker, std::nullopt);
    EXPECT_EQ(read.segments[0].translations, std::nullopt);
    EXPECT_EQ(read.live->hypothesis.at(0).text, "he");
    EXPECT_EQ(read.glance->durationSeconds, std::nullopt);
    // The offset is sent even when it is 0, but the watermark only when one is given. A watermark
    // of 0 counts as given and must not be dropped.
    e.call(e.client.transcript(kLibraryRecording, "tok", 100, 0), 200, page);
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/" + kUpper + "?offset=100&watermark=0"));
    // Cuts out exactly the 19 characters of "languages":["en"], with its comma, so the rest stays
    // valid JSON and only the missing key can cause the error. Editing that text in page means
    // adjusting the number.
    std::string noLanguages = page;
    noLanguages.replace(noLanguages.find(R"("languages":["en"],)"), 19, "");
    EXPECT_THROW(e.call(e.client.transcript(kLibraryRecording, "tok", 0, std::nullopt), 200, noLanguages), JsonError);
}

TEST(ServiceLibraryEndpoints, EditsDeletesAndRetries) {
    Endpoints e;
    EXPECT_EQ(e.call(e.client.renameSpeaker(kLibraryRecording, "spk_1", "Ada", "tok"), 200, R"({"name":"Ada L."})"),
              "Ada L.");
    EXPECT_EQ(e.sent().method, "PUT");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/" + kUpper + "/speakers"));
    EXPECT_EQ(e.sent().headers, Endpoints::headers({{"Content-Type", "application/json"}}));
    EXPECT_EQ(e.sentJSON(), (nlohmann::json{{"binding", "spk_1"}, {"name", "Ada"}}));

    EXPECT_EQ(e.call(e.client.deletionImpact(kLibraryRecording, "tok"), 200, R"({"output_count":2,"chat_count":1})"),
              (RecordingDeletionImpact{2, 1, std::nullopt}));
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/" + kUpper + "/deletion-impact"));

    // The value of deleted is not consulted, and even {} will do. An empty body still fails below,
    // as this call does not read it as an empty object.
    for (const char* body : {"{}", R"({"deleted":false})"}) {
        EXPECT_NO_THROW(e.run(e.client.deleteRecording(kLibraryRecording, "tok"), 200, body));
    }
    EXPECT_EQ(e.sent().method, "DELETE");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/" + kUpper));
    EXPECT_THROW(e.run(e.client.deleteRecording(kLibraryRecording, "tok"), 200, ""), JsonError);

    // A 202 counts as success like a 200. Only queued is required, so the receipt's other value
    // stays nullopt here, and a reply with just a phase throws.
    EXPECT_EQ(e.call(e.client.retryTranscription(kLibraryRecording, kOther, "tok"), 202, R"({"queued":true})"),
              (ServiceClient::RetryReceipt{true, std::nullopt}));
    EXPECT_EQ(e.sent().method, "POST");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/" + kUpper + "/retry"));
    EXPECT_EQ(e.sentJSON(), (nlohmann::json{{"operation_id", "BB0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D"}}));
    EXPECT_THROW(e.call(e.client.retryTranscription(kLibraryRecording, kOther, "tok"), 200, R"({"phase":"x"})"),
                 JsonError);

    // The title comes from the reply, which may differ from the one asked for: "New" goes out and
    // "New!" comes back.
    EXPECT_EQ(e.call(e.client.renameRecording(kLibraryRecording, "New", "Old", "tok"), 200, R"({"title":"New!"})"),
              "New!");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/" + kUpper + "/title"));
    EXPECT_EQ(e.sentJSON(), (nlohmann::json{{"title", "New"}, {"expected_title", "Old"}}));
    // The old title sent along lets the service notice a change made elsewhere; its 409 with
    // library_changed gets an error of its own.
    EXPECT_EQ(testing::serviceErrorOf([&] {
                  e.call(e.client.renameRecording(kLibraryRecording, "N", "stale", "tok"), 409,
                         R"({"detail":{"code":"library_changed"}})");
              }),
              ServiceError::libraryChanged());
}

TEST(ServiceLibraryEndpoints, GivesTheFeedBaseWithoutSending) {
    Endpoints e;
    // Only builds an address, with the id in lower case, and the request count proves that nothing
    // was sent.
    EXPECT_EQ(e.client.meetingFeedBase(kLibraryRecording),
              Endpoints::url("api/v1/recordings/" + kLibraryRecording.lowercase()));
    EXPECT_EQ(e.transport->requestCount(), 0u);
}

TEST(ServerRecording, RoundTripsThroughTheListCache) {
    // The quarter second has to survive the trip through the cache, which stores the time as a
    // number and not as text.
    const ServerRecording row{kLibraryRecording, "T", "ready", kOther, parseRFC3339("2024-05-01T10:00:00.25Z")};
    const nlohmann::json cached = cacheJSON(row);
    EXPECT_TRUE(cached["created_at"].is_number());
    EXPECT_EQ(cached["id"], kUpper);
    EXPECT_EQ(serverRecordingFromCache(cached), row);
    ServerRecording unassigned = row;
    // A row without a creator leaves the key out of the cache instead of writing null.
    unassigned.creatorID.reset();
    EXPECT_FALSE(cacheJSON(unassigned).contains("creator_id"));
}

}  // namespace
}  // namespace orvan
