/*
 * Pins the stored JSON of a chat turn's checkpoint, its key numbering, and its exchange with a
 * chat request and with live progress. The fresh() builder sets just what make() takes, and full()
 * fills the optional members on top of it. The tests encode these, alter the JSON or the key, and
 * compare what comes back, so a change to either builder shifts the expected values in several
 * tests.
 */
#include "chat/turns/TurnCheckpoint.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "chat/turns/TurnProgress.h"

namespace orvan {
namespace {

// Written in upper case on purpose: the keys below carry the id in lower case while the stored
// JSON carries it in upper case, so a mix-up of the two forms shows.
const UUID kID = *UUID::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");

// The two nullopt arguments are the session id and the new-session record. The quarter second is
// exact in binary, so the creation time can be compared after a round trip without rounding.
TurnCheckpoint fresh() {
    TurnCheckpoint::Body body;
    body.text = "What is new?";
    return TurnCheckpoint::make(kID, "https://id.example.com", "user-1", "dev-1", std::nullopt, std::nullopt, body, 3,
                                fromReferenceSeconds(700000000.25));
}

TurnCheckpoint full() {
    TurnCheckpoint c = fresh();
    c.sessionID = "s1";
    c.newSession = TurnCheckpoint::NewSession{"model-a", "Be brief.", "Title", true, "orvan:chat:session:abc"};
    c.body.model = "model-a";
    c.body.search = false;
    c.body.effort = "high";
    c.body.research = "deep";
    // The first image's five bytes encode as one full Base64 group, AAEC for 0, 1, 2, and one
    // padded group, +v8= for 250, 255. That covers both a non-alphanumeric digit and the padding.
    c.body.images = {{"image/png", 2, 3, Bytes{0, 1, 2, 250, 255}}, {"image/jpeg", 1, 1, Bytes{9, 8, 7, 6}}};
    c.body.tools = std::vector<std::string>{"files"};
    c.conflictRetries = 2;
    c.turnSent = true;
    c.operationID = "op-1";
    c.messageID = "m-1";
    // A negative value shows that the sign survives storing.
    c.cursor = -4;
    // Quotes and a line break have to be escaped in JSON and come back unchanged.
    c.text = "Hello \"world\"\n";
    c.cancelRequested = true;
    c.regenerate = "m-0";
    c.files = std::vector<ChatFile>{ChatFile("f1", "a.md", "text/markdown", 12)};
    c.making = TurnMaking{"call-1", "make_file", "Writing a.md"};
    c.steps = std::vector<TurnStep>{TurnStep::searching("weather"), TurnStep::reading("example.com")};
    c.sources = std::vector<ChatSource>{{1, "https://example.com", "Example", std::nullopt}};
    c.tools = std::vector<std::string>{"web_search"};
    return c;
}

TEST(TurnCheckpointTest, NewCheckpointStartsAtCounterZero) {
    const TurnCheckpoint c = fresh();
    // The key ends in the counter that nextKey() raises. The cancel key below has no counter, so
    // it does not depend on that number.
    EXPECT_EQ(c.key, "orvan:chat:turn:6ba7b810-9dad-11d1-80b4-00c04fd430c8:0");
    EXPECT_EQ(c.cancelKey(), "orvan:chat:cancel:6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(c.conflictRetries, 0);
    EXPECT_FALSE(c.turnSent || c.cancelRequested);
    EXPECT_TRUE(c.text.empty());
    EXPECT_FALSE(c.operationID || c.cursor || c.files || c.steps || c.tools);
}

// The text after the last colon is read as a whole number and raised by one, so "-3" gives -2 and
// "+7" gives 8. A piece that is not entirely a number, or does not fit, counts as 0 and gives 1:
// "7a" is not read as 7.
TEST(TurnCheckpointTest, NextKeyCountsFromTheLastPiece) {
    const std::string prefix = "orvan:chat:turn:6ba7b810-9dad-11d1-80b4-00c04fd430c8:";
    const std::pair<std::string, std::string> cases[] = {
        {prefix + "0", "1"},
        {prefix + "41", "42"},
        {prefix + "-3", "-2"},
        {prefix + "+7", "8"},
        {prefix + "x", "1"},
        {"", "1"},
        {prefix + "5:", "6"},  // empty pieces are dropped
        {prefix + "5::", "6"},
        {"12", "13"},         // one piece: the key itself
        {prefix + "+", "1"},  // a bare sign
        {prefix + "7a", "1"},
        {prefix + "99999999999999999999", "1"},  // out of range
        {"orvan:chat:turn:00000000-0000-0000-0000-000000000000:4", "5"},
    };
    for (const auto& [key, counter] : cases) {
        // The expected prefix is the same for each row, even for "12", which has none. The new key
        // is built from the id passed in, and the old key supplies just the counter.
        EXPECT_EQ(TurnCheckpoint::nextKey(key, kID), prefix + counter) << key;
    }
}

TEST(TurnCheckpointTest, FreshCheckpointLeavesAbsentMembersOut) {
    const nlohmann::json j = parseJson(fresh().encode());
    // Unset optionals are left out of the JSON altogether, not written as null.
    for (const char* key : {"sessionID", "newSession", "operationID", "messageID", "cursor", "regenerate", "files",
                            "making", "steps", "sources", "tools"}) {
        EXPECT_FALSE(j.contains(key)) << key;
    }
    EXPECT_EQ(j["id"], "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    // The body follows the same rule for its unset options, but an empty image list is still
    // written as an array.
    EXPECT_EQ(j["body"], (nlohmann::json{{"text", "What is new?"}, {"images", nlohmann::json::array()}}));
    // get<double> would also convert an integer, so the number's JSON type is asserted on its own.
    ASSERT_TRUE(j["created"].is_number_float());
    EXPECT_DOUBLE_EQ(j["created"].get<double>(), 700000000.25);
    EXPECT_EQ(j["expectedRevision"], 3);
    EXPECT_EQ(TurnCheckpoint::decode(fresh().encode()), fresh());
}

TEST(TurnCheckpointTest, FullCheckpointRoundTripsInItsStoredForm) {
    const TurnCheckpoint c = full();
    const nlohmann::json j = parseJson(c.encode());
    // A step is stored as an object whose single key names its kind, with the value under "_0".
    EXPECT_EQ(j["steps"],
              nlohmann::json::parse(R"([{"searching":{"_0":"weather"}},{"reading":{"_0":"example.com"}}])"));
    EXPECT_EQ(j["body"]["images"][0]["data"], "AAEC+v8=");
    // Member names are part of the stored form and do not share one style: file_id here, callID in
    // the next check. Renaming either would make files already on disk unreadable.
    EXPECT_EQ(j["files"][0]["file_id"], "f1");
    EXPECT_EQ(j["making"]["callID"], "call-1");
    EXPECT_EQ(j["newSession"]["key"], "orvan:chat:session:abc");
    EXPECT_EQ(TurnCheckpoint::decode(c.encode()), c);
    // The text and the direct JSON conversion must agree, so encode() adds and drops nothing of
    // its own.
    EXPECT_EQ(j, nlohmann::json(c));
}

TEST(TurnCheckpointTest, TextThatIsNotUTF8StillSaves) {
    TurnCheckpoint c = fresh();
    // The byte E9 opens a multi-byte UTF-8 sequence that never continues. The JSON library's
    // default dump throws on such text, which would lose the whole checkpoint; here the byte is
    // replaced by U+FFFD, so the text read back differs from the text saved.
    c.body.text = "caf\xE9";
    EXPECT_EQ(TurnCheckpoint::decode(c.encode()).body.text, "caf\uFFFD");
}

TEST(TurnCheckpointTest, ReadingIsStrictAboutRequiredMembers) {
    // Starting from full() means the members altered below are present, so a failure comes from
    // the one change made to a row.
    const nlohmann::json good = parseJson(full().encode());
    auto without = [&](const char* key) {
        nlohmann::json j = good;
        j.erase(key);
        return j.dump();
    };
    auto with = [&](const char* key, nlohmann::json value) {
        nlohmann::json j = good;
        j[key] = std::move(value);
        return j.dump();
    };
    // The rows cover missing members, wrong types, null for a required member, an id that does not
    // parse, a step with two kinds or an unknown one, image data that is not Base64, text cut off
    // inside the object, and a top level that is not an object.
    const std::string bad[] = {
        without("key"),
        without("created"),
        without("body"),
        with("turnSent", "yes"),
        with("expectedRevision", 2.5),
        with("text", nullptr),
        with("id", "not-a-uuid"),
        with("steps", nlohmann::json::parse(R"([{"searching":{"_0":"a"},"reading":{"_0":"b"}}])")),
        with("steps", nlohmann::json::parse(R"([{"other":{"_0":"a"}}])")),
        with("body",
             nlohmann::json::parse(R"({"text":"x","images":[{"mimeType":"a","width":1,"height":1,"data":"***"}]})")),
        good.dump().substr(0, 60),  // truncated
        "[]",
    };
    // Syntax errors and wrong shapes must both surface as JsonError, so a caller has one type to
    // catch.
    for (const auto& text : bad) EXPECT_THROW(TurnCheckpoint::decode(text), JsonError) << text;

    // Null optionals, unknown keys and a lower-case id read fine.
    nlohmann::json lenient = good;
    lenient["steps"] = nullptr;
    lenient["future"] = 1;
    lenient["id"] = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    const TurnCheckpoint read = TurnCheckpoint::decode(lenient.dump());
    // A null list reads as absent, not as an empty list.
    EXPECT_FALSE(read.steps);
    EXPECT_EQ(read.id, kID);
}

TEST(TurnCheckpointTest, TurnRequestTakesTheBodyNotTheAnswer) {
    const ChatTurnRequest request = full().turnRequest();
    // full() also holds an answer, Hello "world", and a second tools list with web_search. Finding
    // the question here and "files" below proves that both come from the body.
    EXPECT_EQ(request.text, "What is new?");
    EXPECT_EQ(request.expectedRevision, 3);
    EXPECT_EQ(request.deviceID, "dev-1");
    EXPECT_EQ(request.research, "deep");
    EXPECT_EQ(request.tools, std::vector<std::string>{"files"});
    // Stops the test on a wrong size, since indexing an empty vector below would be undefined.
    ASSERT_EQ(request.images.size(), 2u);
    EXPECT_EQ(request.images[0], (ChatImage{"image/png", 2, 3, Bytes{0, 1, 2, 250, 255}}));
}

TEST(TurnProgressTest, ProgressFromAndIntoACheckpoint) {
    const TurnProgress empty = TurnProgress::from(JobState::recovering(), fresh());
    EXPECT_TRUE(empty.steps.empty() && empty.sources.empty() && empty.files.empty());
    EXPECT_FALSE(empty.researchTruncated);
    TurnCheckpoint back = fresh();
    // Recording turns empty lists back into absent ones. If it stored empty lists instead, the
    // comparison with fresh() below would fail.
    back.record(empty);
    EXPECT_EQ(back, fresh());

    TurnProgress progress = empty;
    progress.text = "Answer";
    progress.files = {ChatFile("f", "n", "m", 1)};
    progress.tools = std::vector<std::string>{"x"};
    progress.operationID = "op";
    back.record(progress);
    EXPECT_EQ(back.text, "Answer");
    EXPECT_EQ(back.files->size(), 1u);
    EXPECT_FALSE(back.steps);
    EXPECT_FALSE(back.tools || back.operationID);  // ids and tools are not recorded

    TurnProgress other = progress;
    // Nothing but the state differs, so this shows that the state takes part in equality.
    other.state = JobState::finished();
    EXPECT_NE(other, progress);

    const TurnProgress restored = TurnProgress::from(JobState::starting(), full());
    EXPECT_EQ(restored.tools, full().tools);
    EXPECT_EQ(restored.making, full().making);
    EXPECT_EQ(restored.sessionID, "s1");
}

TEST(TurnProgressTest, ReadHostsAreDistinctLowerCaseWithoutWWW) {
    TurnProgress progress;
    progress.steps = {TurnStep::reading("WWW.Example.COM"),  TurnStep::searching("q"),
                      TurnStep::reading("example.com"),      TurnStep::reading("www."),
                      TurnStep::reading("Docs.example.org"), TurnStep::searching("x.com")};
    EXPECT_EQ(progress.readHosts(), (std::vector<std::string>{"example.com", "docs.example.org"}));
}

}  // namespace
}  // namespace orvan
