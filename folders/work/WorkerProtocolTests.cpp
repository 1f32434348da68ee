/*
 * Compares question keys, packets, message verdicts and completion bodies with fixed expectations.
 * Packets and bodies are mostly compared as text, so the order of members is checked along with
 * their values. Results are tried from a table, with one helper that adds members to a good result
 * and another that turns the outcome into a string. Only the question key test reads a file; the
 * others work on values built in place.
 */
#include "folders/work/WorkerProtocol.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "folders/work/RunPrimitives.h"

namespace orvan {
namespace {

// Its values also appear literally in the expected packet text below, so a change here must be
// made there too.
const WorkerJournal kJournal{"acct", "/data/Orvan/Folders/acct/work.db", "a2V5"};

// The worker names attempts from the same fixture (worker/runner_tests.cpp).
TEST(QuestionKey, MatchesTheWorkersJournalIds) {
    std::ifstream in(ORVAN_QUESTION_KEYS);
    // Stops at once if the fixture cannot be opened, before an empty text reaches the parser.
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const JSON cases = JSON::parse(text.str());
    // Without this, an empty fixture would skip the loop and pass with nothing compared.
    ASSERT_GT(cases.size(), 0u);
    for (const JSON& entry : *cases.arrayRef()) {
        // The claimed work is stored as JSON text inside a string and parsed a second time here,
        // so its own spelling reaches the parser.
        const JSON claimed = JSON::parse(*entry["claimed"].stringRef());
        SCOPED_TRACE(*entry["claimed"].stringRef());
        EXPECT_EQ(questionKey(claimed), entry["key"].string());
        // The packet carries the work as the worker must read it.
        const JSON packet = WorkerPackets::work(claimed, 2, kJournal, {}, std::nullopt);
        // Goes through text and back, because the worker sees the written packet and not this
        // object.
        EXPECT_EQ(JSON::parse(packet.text())["work"], entry["written"]);
    }
    EXPECT_EQ(questionKey(JSON::object({{"job_id", "j"}, {"attempt", JSON::floating(1.5)}})), std::nullopt);
    EXPECT_EQ(questionKey(JSON::object({{"job_id", 3}, {"attempt", 1}})), std::nullopt);
}

TEST(WorkerPackets, CarryWhatEachModeNeeds) {
    // The member "extra" has no meaning to the packet code; it shows that claimed work passes
    // through whole.
    JSON claimed = JSON::object({{"job_id", "j"}, {"attempt", 1}, {"extra", "kept"}});
    EXPECT_EQ(WorkerPackets::work(claimed, 1, kJournal, {"s1", "s2"}, "https://platform.example").text(),
              R"({"worker_protocol":1,"work":{"job_id":"j","attempt":1,"extra":"kept"},"account_id":"acct",)"
              R"("journal_path":"/data/Orvan/Folders/acct/work.db","journal_key":"a2V5","sources":[{"id":"s1"},)"
              R"({"id":"s2"}],"platform_url":"https://platform.example","operation_receipts":true})");
    // An optional holding an empty string, not an absent one: the address must be left out in this
    // case too.
    JSON bare = WorkerPackets::work(claimed, 2, kJournal, {}, std::string());
    EXPECT_EQ(bare["sources"], JSON::array());
    EXPECT_FALSE(bare.has("platform_url"));
    EXPECT_EQ(WorkerPackets::outbox(kJournal, {"a:1", "b:1", "c:1", "d:1", "e:1"})["exclude"].size(), 4u);
    EXPECT_FALSE(WorkerPackets::outbox(kJournal, {}).has("exclude"));
    EXPECT_EQ(WorkerPackets::index(kJournal, "src", "/home/me/notes")["source"],
              JSON::object({{"id", "src"}, {"path", "/home/me/notes"}}));
    // The access value is wrapped without a check of its shape, so even a plain string goes
    // through.
    EXPECT_EQ(WorkerPackets::access(JSON("not an object")).text(),
              R"({"type":"tallwick_access","access":"not an object"})");
}

TEST(WorkMessages, OnlyTheMessagesOfWorkModeAreAllowed) {
    auto kind = [](const char* text, int protocol) {
        return classifyWorkMessage(JSON::parse(std::string_view(text)), protocol);
    };
    EXPECT_EQ(kind(R"({"type":"progress"})", 2), WorkMessage::progress);
    // The same message as above; only the protocol changes the verdict.
    EXPECT_EQ(kind(R"({"type":"progress"})", 1), WorkMessage::notAllowed);
    EXPECT_EQ(kind(R"({"type":"dispatch"})", 1), WorkMessage::dispatch);
    EXPECT_EQ(kind(R"({"type":"operation"})", 2), WorkMessage::operation);
    EXPECT_EQ(kind(R"({"type":"error"})", 2), WorkMessage::error);
    EXPECT_EQ(kind(R"({"type":"result"})", 2), WorkMessage::result);
    // Covers unknown types, a type that is not a string and a message with no type at all.
    for (const char* other : {R"({"type":"done"})", R"({"type":"indexed"})", R"({"type":3})", R"({})"})
        EXPECT_EQ(kind(other, 2), WorkMessage::notAllowed) << other;
}

// Gives "ok" or the error's code, so that a table can list both outcomes as strings. The body is
// discarded, and an exception other than WorkError escapes and fails the test.
std::string verdict(const JSON& result, bool diagnostics = false) {
    try {
        WorkResult::validate(JSON::object({{"token", "lease"}, {"attempt", 2}}), result, diagnostics);
        return "ok";
    } catch (const WorkError& error) {
        return error.code;
    }
}

// Starts from a result that passes, so the added member alone decides the verdict.
JSON result(std::initializer_list<JSON::Member> extra) {
    JSON r = JSON::object({{"text", "answer"}});
    for (const auto& [key, value] : extra) r.set(key, value);
    return r;
}

TEST(WorkResult, ChecksTheResultBeforeItIsCompleted) {
    JSON forty = JSON::array();
    for (int i = 0; i < 40; ++i) forty.append(JSON::object({{"path", "a"}}));
    // A copy, so that forty keeps exactly 40 entries and both sides of the limit can be tried.
    JSON fortyOne = forty;
    fortyOne.append(JSON::object());
    // The string with a zero byte needs its explicit length of 3; without it the text would end
    // after "a" and pass. The long texts are ASCII, one byte for each scalar, so they fall exactly
    // on and one past the limit. Members of the wrong type, such as a stop reason of 5 or a limit
    // of "4096", are ignored and still give "ok".
    const std::pair<JSON, const char*> cases[] = {
        {JSON::object(), "INVALID_RESULT"},
        {JSON::array({1}), "INVALID_RESULT"},
        {JSON::object({{"text", ""}}), "INVALID_RESULT"},
        {JSON::object({{"text", std::string("a\0b", 3)}}), "INVALID_RESULT"},
        {JSON::object({{"text", std::string(1'000'000, 'x')}}), "ok"},
        {JSON::object({{"text", std::string(1'000'001, 'x')}}), "INVALID_RESULT"},
        {result({{"citations", forty}}), "ok"},
        {result({{"citations", fortyOne}}), "INVALID_RESULT"},
        {result({{"citations", nullptr}}), "INVALID_RESULT"},
        {result({{"stop_reason", "length"}}), "INVALID_RESULT"},
        {result({{"stop_reason", 5}}), "ok"},
        {result({{"max_output_tokens", 0}}), "INVALID_RESULT"},
        {result({{"max_output_tokens", 1'000'001}}), "INVALID_RESULT"},
        {result({{"max_output_tokens", JSON::floating(1e30)}}), "INVALID_RESULT"},
        {result({{"max_output_tokens", "4096"}}), "ok"},
        {result({{"max_output_tokens", JSON::floating(2.5)}}), "ok"},
    };
    // Only the first 80 characters are printed, as some of these results hold a million.
    for (const auto& [r, expected] : cases) EXPECT_EQ(verdict(r), expected) << r.text().substr(0, 80);
}

TEST(WorkResult, BuildsTheCompletionBody) {
    const JSON work = JSON::parse(std::string_view(R"({"token":{"lease":"t"},"attempt":2.0,"plan":{}})"));
    const JSON full = JSON::parse(std::string_view(
        R"({"text":"a/b","stop_reason":"end","max_output_tokens":2.0,"diagnostics":{"total_ms":1},"usage":{},"steps":[]})"));
    // The attempt and the token limit come in as 2.0 and are written as 2, while "usage" and
    // "steps" are gone.
    EXPECT_EQ(WorkResult::validate(work, full, true).text(),
              R"({"token":{"lease":"t"},"attempt":2,"text":"a/b","citations":[],"stop_reason":"end",)"
              R"("max_output_tokens":2,"diagnostics":{"total_ms":1}})");
    EXPECT_FALSE(WorkResult::validate(work, full, false).has("diagnostics"));
    const JSON noWork = WorkResult::validate(JSON(), JSON::object({{"text", "x"}}), true);
    // Both halves are needed: a missing member could also read as null, and has proves that it was
    // written.
    EXPECT_TRUE(noWork["token"].isNull() && noWork.has("token"));
    EXPECT_TRUE(noWork["attempt"].isNull() && noWork.has("attempt"));
}

TEST(WorkResult, AnswerTextNeedsAPlanOfAKnownKind) {
    EXPECT_NO_THROW(WorkResult::checkKind(JSON::object(), ""));
    EXPECT_NO_THROW(WorkResult::checkKind(JSON::object({{"kind", "walkthrough"}}), "x"));
    EXPECT_THROW(WorkResult::checkKind(JSON::object(), "x"), WorkError);
    // The plan here is the bare string "turn", which has no member "kind" and is therefore
    // refused.
    EXPECT_THROW(WorkResult::checkKind(JSON("turn"), "x"), WorkError);
}

}  // namespace
}  // namespace orvan
