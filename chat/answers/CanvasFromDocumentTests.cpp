/*
 * Checks the title rules on plain values, then runs the whole flow against a fake transport that
 * hands out queued replies and records the requests. The fixture counts the library refreshes, so
 * a test can tell a finished run from one that stopped halfway. Replies must be queued before
 * `run`, in the order the flow asks for them.
 */
#include "chat/answers/CanvasFromDocument.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"
#include "core/service/OrvanAPIError.h"
#include "os/crypto/Crypto.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runTask;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(CanvasFromDocument, Title) {
    struct Case {
        std::string name;
        std::string text;
        std::string title;
    };
    // The cases follow the order of the choice: heading, then name, then the fixed title. "## One"
    // is no match because the second character must be a space.
    const Case cases[] = {
        {"a.md", "Notes\n  # Trip plan  \n# Later", "Trip plan"},
        {"summary.md", "## One\n## Two", "summary"},
        {"x.md", "#   \nbody", "x"},
        {" \t ", "", "Untitled canvas"},
        // A title is a person's text: white space of every script goes.
        {"\u3000.md", "# \u00A0\u2003\n", "Untitled canvas"},
        {"notes.md", "# \u3000Plan\u00A0", "Plan"},
        {"late.md", std::string(4096, 'a') + "\n# Too late", "late"},
        {"long.md", "# " + std::string(100, 'h'), std::string(80, 'h')},
    };
    for (const Case& c : cases) EXPECT_EQ(CanvasFromDocument::title(c.name, bytes(c.text)), c.title) << c.name;
}

struct Credentials final : BackendCredentialSource {
    Task<BackendCredentials> backendCredentials() override { co_return BackendCredentials{"device-token", "dev-1"}; }
};

// The backend shares `http` with the fixture, so what the flow sends can be read back after each
// run.
struct CanvasFlowTest : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> http = std::make_shared<FakeHTTPTransport>();
    AuthorizedBackend backend{*URL::parse("https://backend.example.com/"), http, std::make_shared<Credentials>()};
    int refreshed = 0;

    // Drives the coroutine to its end and returns the canvas id; an exception from the flow
    // reaches the caller. The default seed is the one whose keys are compared later.
    std::string run(std::string name, std::string text, std::string seed = "S-1/F-1") {
        return runTask(CanvasFromDocument::create(backend, std::move(name), bytes(text), std::move(seed),
                                                  [this] { ++refreshed; }));
    }
    static nlohmann::json body(const HTTPRequest& request) {
        return nlohmann::json::parse(request.body.begin(), request.body.end());
    }
};

TEST_F(CanvasFlowTest, FiveRequestsInOrderAndTheNewCanvasID) {
    http->reply(201, R"({"data":{"canvas":{"id":"C-1"},"node":{"id":"N-1"}}})");
    // The reply also names an upload address on another host. The flow does not read it, and the
    // third request below shows where the bytes went.
    http->reply(201, R"({"data":{"upload_id":"U-1","document_id":"D-1",
                         "upload_url":"https://elsewhere.example.org/steal?x=1"}})");
    http->reply(200);
    http->reply(200, "{}");
    http->reply(200, "{}");
    // With no text there is no heading, so the title checked below comes from the file name:
    // "plan.md" gives "plan".
    EXPECT_EQ(run("plan.md", ""), "C-1");
    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].url, "https://backend.example.com/api/v1/canvases");
    EXPECT_EQ(body(requests[0])["title"], "plan");
    EXPECT_EQ(body(requests[1])["size_bytes"], 1);  // an empty file goes as one space
    EXPECT_EQ(body(requests[1])["checksum_sha256"], hexEncode(crypto::sha256(std::string_view(" "))));
    EXPECT_EQ(requests[2].method, "PUT");
    EXPECT_EQ(requests[2].url, "https://backend.example.com/api/v1/uploads/U-1/content");  // never elsewhere
    EXPECT_EQ(requests[3].url, "https://backend.example.com/api/v1/uploads/U-1/complete");
    EXPECT_EQ(requests[3].headers.value("Idempotency-Key"), "orvan:canvas:upload-complete:U-1");
    EXPECT_EQ(requests[4].url, "https://backend.example.com/api/v1/nodes/N-1/attachments");
    EXPECT_EQ(body(requests[4])["document_id"], "D-1");
    // One refresh for the whole run, not one for each request.
    EXPECT_EQ(refreshed, 1);

    // The same file again sends the same keys (a retry makes no second canvas); another file other keys.
    const auto firstKey = requests[0].headers.value("Idempotency-Key");
    // The text now differs from the first run ("# Plan" instead of nothing), yet the first seed
    // must still give the first key: keys depend on the seed, not on the content.
    for (const char* seed : {"S-1/F-1", "S-1/F-2"}) {
        http->reply(201, R"({"data":{"canvas":{"id":"C-1"},"node":{"id":"N-1"}}})");
        http->reply(201, R"({"data":{"upload_id":"U-1","document_id":"D-1"}})");
        http->reply(200);
        http->reply(200, "{}");
        http->reply(200, "{}");
        run("plan.md", "# Plan", seed);
        const auto sent = http->requests();
        // The transport keeps the requests of all runs, so the fifth from the end is the create
        // request of the run just made. Its key must equal the first one for "S-1/F-1" and differ
        // for "S-1/F-2".
        EXPECT_EQ(sent[sent.size() - 5].headers.value("Idempotency-Key") == firstKey, std::string(seed) == "S-1/F-1");
    }
}

TEST_F(CanvasFlowTest, RepliesThatDoNotReadOrCarryUnsafeIDsFail) {
    // The last one nests deeper than the guarded reader takes, in a member the flow does not read.
    const std::string intents[] = {R"({"data":{"upload_id":"U-1"}})",
                                   R"({"data":{"upload_id":"../x","document_id":"D"}})",
                                   R"({"data":{"upload_id":"U-1","document_id":"D-1","x":)" +
                                       std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']') + "}}"};
    // Two replies are enough for each round, as the run must stop at the second one, before the
    // upload.
    for (const std::string& intent : intents) {
        http->reply(201, R"({"data":{"canvas":{"id":"C-1"},"node":{"id":"N-1"}}})");
        http->reply(201, intent);
        const auto error = testing::apiErrorOf([&] { run("a.md", "x"); });
        EXPECT_EQ(error.code(), "invalid_response");
        EXPECT_EQ(error.status(), 200);
    }
    // Here the first reply already fails: "N/1" would add a part to the attachments path. No
    // upload reply is queued because none may be asked for.
    http->reply(201, R"({"data":{"canvas":{"id":"C-1"},"node":{"id":"N/1"}}})");
    EXPECT_EQ(testing::apiErrorOf([&] { run("a.md", "x"); }).code(), "invalid_response");
    // Covers all four failed runs: none of them came as far as the refresh.
    EXPECT_EQ(refreshed, 0);
}

}  // namespace
}  // namespace orvan
