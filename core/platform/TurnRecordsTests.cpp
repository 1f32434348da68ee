/*
 * Checks the turn records without any network: requests are built and compared as JSON text, and
 * replies are read from literals or from a fixture file. The failure cases take a reply that would
 * read well and remove or mistype one part, expecting JsonError. The tests share no state, since
 * each one builds or parses its own values.
 */
#include "core/platform/TurnRecords.h"

#include <gtest/gtest.h>

#include <orvan/BuildInfo.h>

#include "base/Files.h"
#include "base/Json.h"

namespace orvan {
namespace {

// Builds the path from the source directory, so the tests do not depend on the working directory.
// Each call parses the file anew, so a caller may change the result freely.
nlohmann::json turnFixture(const std::string& name) {
    return parseJson(readFile(std::string(ORVAN_SOURCE_DIR) + "/core/platform/testdata/chat/" + name, 1 << 20));
}

// Sets just the three fields that are written in every body; the rest stay at their defaults and
// must not show up in the JSON.
ChatTurnRequest plainRequest() {
    ChatTurnRequest request;
    request.expectedRevision = 4;
    request.text = "Hi";
    request.deviceID = "dev";
    return request;
}

TEST(ChatTurnRequest, BuildsBody) {
    EXPECT_EQ(writeJson(plainRequest().body()), R"({"device_id":"dev","expected_revision":4,"text":"Hi"})");

    auto request = plainRequest();
    request.model = "m";
    // Set to false and not left unset, to show that a false value is still written.
    request.search = false;
    request.effort = "high";
    request.research = "deep";
    request.images = {ChatImage{"image/png", 2, 3, Bytes{1, 2, 3}}};
    request.tools = std::vector<std::string>{};
    // Bytes 1, 2, 3 form 24 bits, split into the 6-bit values 0, 16, 8 and 3, which base64 writes
    // as "AQID". Keys appear in alphabetical order at both levels, whatever order body() adds them
    // in.
    EXPECT_EQ(writeJson(request.body()),
              R"({"device_id":"dev","effort":"high","expected_revision":4,)"
              R"("images":[{"data":"AQID","height":3,"mime_type":"image/png","width":2}],)"
              R"("mode":"research","model":"m","processor":"deep","search":false,"text":"Hi","tools":[]})");
}

TEST(OperationInfo, FinalNeedsEndedExecutionAndClosedFunding) {
    struct Case {
        const char* execution;
        std::optional<std::string> funding;
        bool final;
    };
    // The near misses matter most: "cancelled" with a double l, "Settled" with a capital and an
    // empty funding all have to count as not final.
    const Case cases[] = {
        {"succeeded", std::nullopt, false},    {"succeeded", "released", true}, {"running", "settled", false},
        {"failed", "settled", true},           {"canceled", "settled", true},   {"cancelled", "settled", false},
        {"outcome_unknown", "released", true}, {"succeeded", "Settled", false}, {"succeeded", "", false},
    };
    for (const auto& c : cases) {
        // The values follow the struct's field order, so a new or moved field in OperationInfo
        // changes what this line sets.
        OperationInfo op{"op", c.execution, c.funding, {}, {}, {}, {}};
        EXPECT_EQ(op.isFinal(), c.final) << c.execution << " " << c.funding.value_or("-");
    }
}

TEST(OperationInfo, Reads) {
    const auto op = jsonDecode<OperationInfo>(nlohmann::json::parse(
        R"({"id":"op","execution":"failed","funding":"released","error_code":"x","stop_reason":"y","model":"m"})"));
    EXPECT_EQ(op, (OperationInfo{"op", "failed", "released", "x", "y", "m", std::nullopt}));
    // In turn: no execution, a number where the funding text belongs, and a research input without
    // "truncated", which fails the operation around it.
    const char* bad[] = {
        R"({"id":"op"})",
        R"({"id":"op","execution":"running","funding":5})",
        R"({"id":"op","execution":"running","research_input":{"chars":1,"read_chars":1}})",
    };
    for (const char* text : bad)
        EXPECT_THROW(jsonDecode<OperationInfo>(nlohmann::json::parse(text)), JsonError) << text;
}

TEST(ChatTurnAnswer, ReadsNestedRecords) {
    const auto answer = jsonDecode<ChatTurnAnswer>(turnFixture("turn-answer.json"));
    EXPECT_EQ(answer.session.revision, 8);
    EXPECT_TRUE(answer.session.answersTools());
    EXPECT_EQ(answer.operation.researchInput, (OperationInfo::ResearchInput{1000, 800, true}));
    EXPECT_EQ(answer.messageID, "msg-7");
    EXPECT_TRUE(answer.compacting);
    EXPECT_EQ(answer.tools, std::vector<std::string>{"files"});

    // Each round starts from a fresh copy with one key removed, so an error can be put down to
    // that key alone.
    for (const char* key : {"session", "operation", "message_id", "search", "compacting"}) {
        auto j = turnFixture("turn-answer.json");
        j.erase(key);
        EXPECT_THROW(jsonDecode<ChatTurnAnswer>(j), JsonError) << key;
    }
    auto j = turnFixture("turn-answer.json");
    j["tools"] = nullptr;
    EXPECT_EQ(jsonDecode<ChatTurnAnswer>(j).tools, std::nullopt);
    // The same object was read without error just above, so the failure comes from the session's
    // missing "updated_at" and shows that nested faults reach the caller.
    j["session"].erase("updated_at");
    EXPECT_THROW(jsonDecode<ChatTurnAnswer>(j), JsonError);
}

TEST(ToolPrices, ResearchPriceIsExactDecimal) {
    // "fast" and "comma" hold text that is not a plain decimal; they are read without error and
    // show up only as a missing price below.
    const auto prices = jsonDecode<ToolPrices>(nlohmann::json::parse(
        R"({"research_eur_per_thousand":{"deep":"2.50","fast":"abc","comma":"2,5","huge":"12345678901234567890.1"},
            "research_input_chars":50000})"));
    EXPECT_EQ(prices.researchInputChars, 50000);
    EXPECT_EQ(prices.researchPrice("deep")->toString(), "0.0025");
    // The 21 digits are more than a double can hold, so this would fail if the price went through
    // floating point.
    EXPECT_EQ(prices.researchPrice("huge")->toString(), "12345678901234567.8901");
    EXPECT_EQ(prices.researchPrice("fast"), std::nullopt);
    EXPECT_EQ(prices.researchPrice("comma"), std::nullopt);
    // The processor name is looked up with its exact case.
    EXPECT_EQ(prices.researchPrice("Deep"), std::nullopt);
    EXPECT_EQ(ToolPrices{}.researchPrice("deep"), std::nullopt);

    // The same kind of price as a JSON number is refused, since the map takes text only.
    EXPECT_THROW(jsonDecode<ToolPrices>(
                     nlohmann::json::parse(R"({"research_eur_per_thousand":{"deep":2.5},"research_input_chars":1})")),
                 JsonError);
    // An empty price map is fine; the error comes from the missing "research_input_chars".
    EXPECT_THROW(jsonDecode<ToolPrices>(nlohmann::json::parse(R"({"research_eur_per_thousand":{}})")), JsonError);
}

TEST(ChatMessagesPage, Reads) {
    const auto page =
        jsonDecode<ChatMessagesPage>(nlohmann::json::parse(R"({"items":[{"id":"a","role":"user"}],"revision":3})"));
    EXPECT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.nextCursor, std::nullopt);
    EXPECT_EQ(page.revision, 3);
    // Fails for want of "revision", although the items are valid.
    EXPECT_THROW(jsonDecode<ChatMessagesPage>(nlohmann::json::parse(R"({"items":[]})")), JsonError);
    // Here the page's own keys are complete, but its one message has no "role", and that fails the
    // whole page.
    EXPECT_THROW(jsonDecode<ChatMessagesPage>(nlohmann::json::parse(R"({"items":[{"id":"a"}],"revision":1})")),
                 JsonError);
}

}  // namespace
}  // namespace orvan
