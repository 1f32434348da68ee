/*
 * Checks that an id put into a request path stays one segment, first on the encoding functions
 * alone and then through the backend calls that use them. The table from backendPathCalls pairs
 * each call with the path it should send, and one test runs every hostile id through every row
 * against a fake transport. It compares the sent path segment by segment and decodes the id's
 * segment back to the id. A last test fixes the letter case of recording ids.
 */
#include "core/service/PathSegment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/URL.h"
#include "core/service/AccountSettings.h"
#include "core/service/RecordingChat.h"
#include "core/service/TimeSavedCalls.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::apiErrorOf;
using testing::FakeHTTPTransport;
using testing::runTask;

// Ids that try to leave their segment: a dot segment, a separator, an escape the server would undo, a query.
const std::vector<std::string> kHostileIDs = {"..", ".", "", "/", "%2F", "?", "r%2F1", "a/../b?c#d"};

TEST(PathSegmentTest, EncodesOneSegmentAndRefusesDotSegments) {
    EXPECT_EQ(encodedPathSegment(".."), std::nullopt);
    EXPECT_EQ(encodedPathSegment("."), std::nullopt);
    EXPECT_EQ(encodedPathSegment(""), std::nullopt);
    EXPECT_EQ(encodedPathSegment("/"), "%2F");
    // The percent sign is itself encoded, so one decoding gives back the text "%2F" and not a
    // slash.
    EXPECT_EQ(encodedPathSegment("%2F"), "%252F");
    EXPECT_EQ(encodedPathSegment("?"), "%3F");
    // Only one or two dots are special in a path; three are an ordinary name and pass unchanged.
    EXPECT_EQ(encodedPathSegment("..."), "...");
    EXPECT_EQ(encodedPathSegment("rec-1_a.b~"), "rec-1_a.b~");
    EXPECT_EQ(pathSegment("a b"), "a%20b");
    EXPECT_EQ(apiErrorOf([] { pathSegment(".."); }), OrvanAPIError(0, "invalid_request", false));
}

// Every backend call that puts an id into its path, with the path it sends ("{}" marks the id's segment).
struct PathCall {
    const char* name;
    std::string path;
    bool lowerCased;  // the call lower-cases the id before it goes into the path
    // Runs the call with the id under test in one position and fixed values in the others, so that
    // position is the only thing that varies within a row.
    std::function<Task<void>(const OrvanBackend&, std::string)> send;
};

// Gives calls with different reply types the one signature PathCall needs. Only the result is
// dropped: an exception from the awaited task passes through, which is how a refusal still reaches
// apiErrorOf.
template <class T>
Task<void> discard(Task<T> task) {
    co_await std::move(task);
}

// A call that takes two ids has two rows, one for each position. The fixed arguments in a lambda
// must match the literal segments of its row's path, such as "s1" or "2024-05-01", or the
// comparison fails for a reason unrelated to the id.
std::vector<PathCall> backendPathCalls() {
    // The lambdas capture this map by copy because they run after this function has returned.
    const std::map<std::string, std::int64_t> counts{{"k", 1}};
    return {
        {"chatAboutRecording", "/api/v1/recordings/{}/chat", false,
         [](const OrvanBackend& b, std::string id) {
             return discard(b.chatAboutRecording(std::move(id), std::nullopt, std::nullopt, "key", "tok"));
         }},
        {"reattachRecordingChat (recording)", "/api/v1/recordings/{}/chat/s1/attach", false,
         [](const OrvanBackend& b, std::string id) {
             return discard(b.reattachRecordingChat(std::move(id), "s1", "key", "tok"));
         }},
        {"reattachRecordingChat (session)", "/api/v1/recordings/r1/chat/{}/attach", false,
         [](const OrvanBackend& b, std::string id) {
             return discard(b.reattachRecordingChat("r1", std::move(id), "key", "tok"));
         }},
        {"setActionPreference", "/api/v1/actions/{}/preference", false,
         [](const OrvanBackend& b, std::string id) {
             return discard(b.setActionPreference(std::move(id), true, "tok"));
         }},
        {"putTimeSavedDay (device)", "/api/v1/me/time-saved/{}/2024-05-01", true,
         [counts](const OrvanBackend& b, std::string id) {
             return discard(b.putTimeSavedDay(std::move(id), "2024-05-01", counts, 0, "tok"));
         }},
        {"putTimeSavedDay (day)", "/api/v1/me/time-saved/dev/{}", false,
         [counts](const OrvanBackend& b, std::string id) {
             return discard(b.putTimeSavedDay("dev", std::move(id), counts, 0, "tok"));
         }},
        {"putTimeSavedMonth (device)", "/api/v1/me/time-saved/{}/2024-05", true,
         [counts](const OrvanBackend& b, std::string id) {
             return discard(b.putTimeSavedMonth(std::move(id), "2024-05", counts, 0, "tok"));
         }},
        {"putTimeSavedMonth (month)", "/api/v1/me/time-saved/dev/{}", false,
         [counts](const OrvanBackend& b, std::string id) {
             return discard(b.putTimeSavedMonth("dev", std::move(id), counts, 0, "tok"));
         }},
    };
}

// Splits at every slash and keeps empty pieces, so "/a/b" gives "", "a" and "b". Dropping empty
// pieces would hide a doubled or trailing slash.
std::vector<std::string> segments(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string_view::npos; start = slash + 1) {
        out.emplace_back(path.substr(start, slash - start));
    }
    // The text after the last slash is a segment too, even when it is empty, so the result always
    // has at least one entry.
    out.emplace_back(path.substr(start));
    return out;
}

TEST(PathSegmentTest, EveryBackendIdStaysInItsOwnSegment) {
    auto transport = std::make_shared<FakeHTTPTransport>();
    // One reply serves every row: its object carries the fields of several reply types together,
    // so each call can finish without a script of its own.
    transport->setFallback([](const HTTPRequest&) {
        HTTPResponse response;
        response.status = 200;
        return std::make_pair(toBytes(R"({"session_id":"s","id":"x","revision":1})"), response);
    });
    const OrvanBackend backend("https://api.example.com", transport);

    for (const PathCall& call : backendPathCalls()) {
        const std::vector<std::string> expected = segments(call.path);
        // Index of the id's segment. For "/api/v1/actions/{}/preference" it is 4, because the
        // leading slash makes segment 0 empty.
        const auto at = static_cast<std::size_t>(std::find(expected.begin(), expected.end(), "{}") - expected.begin());
        for (const std::string& id : kHostileIDs) {
            SCOPED_TRACE(std::string(call.name) + " with \"" + id + "\"");
            // Taken anew for each id, so the checks below can tell whether this one call sent
            // anything.
            const std::size_t sentBefore = transport->requestCount();
            // These ids cannot be made harmless by encoding, so the call must fail with nothing
            // handed to the transport; the unchanged count proves the second part.
            if (id.empty() || id == "." || id == "..") {
                EXPECT_EQ(apiErrorOf([&] { runTask(call.send(backend, id)); }),
                          OrvanAPIError(0, "invalid_request", false));
                EXPECT_EQ(transport->requestCount(), sentBefore);
                continue;
            }
            runTask(call.send(backend, id));
            // An assertion that stops the test, because lastRequest would otherwise describe an
            // earlier call.
            ASSERT_EQ(transport->requestCount(), sentBefore + 1);
            const auto url = URL::parse(transport->lastRequest().url);
            ASSERT_TRUE(url);
            // A "?" or "#" from the id that was left unencoded would end the path and appear here
            // as a query or fragment.
            EXPECT_EQ(url->query(), std::nullopt);
            EXPECT_EQ(url->fragment(), std::nullopt);
            const std::vector<std::string> sent = segments(url->path());
            // A slash that leaked out of the id would add segments. This also has to stop the test
            // on failure, since the loop below indexes both lists with the same i.
            ASSERT_EQ(sent.size(), expected.size()) << url->path();
            for (std::size_t i = 0; i < sent.size(); ++i) {
                if (i != at) EXPECT_EQ(sent[i], expected[i]) << url->path();
            }
            // The server reads back exactly the id, never an escape the id itself spelled.
            EXPECT_EQ(percentDecode(sent[at]), call.lowerCased ? text::asciiLowercased(id) : id) << url->path();
        }
    }
}

TEST(PathSegmentTest, ARecordingIsNamedInUpperCaseInEveryPathButTheLowerCaseReads) {
    const UUID id = *UUID::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    // Written out as a literal, so the expectation does not depend on UUID::uppercase, which
    // recordingPath itself uses.
    const std::string upper = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    EXPECT_EQ(recordingPath(id, "/title"), "api/v1/recordings/" + upper + "/title");
    EXPECT_EQ(recordingPath(id), "api/v1/recordings/" + upper);
    EXPECT_EQ(recordingSubpath(id, "/translations/batch"), "recordings/" + upper + "/translations/batch");
    // A row's text: a UUID in either case is written upper case; any other id stays one segment as it is.
    EXPECT_EQ(recordingPath(id.lowercase(), "/deletion-impact"), "api/v1/recordings/" + upper + "/deletion-impact");
    EXPECT_EQ(recordingPath(std::string_view("r/1")), "api/v1/recordings/r%2F1");
    EXPECT_THROW(recordingPath(std::string_view("..")), OrvanAPIError);
    EXPECT_EQ(lowerCaseRecordingPath(id), "api/v1/recordings/6f9619ff-8b86-d011-b42d-00c04fc964ff");
}

}  // namespace
}  // namespace orvan
