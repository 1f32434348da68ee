/*
 * Pins how one server event becomes a typed operation event, and how a snapshot frame becomes an
 * operation's state. Each event test goes through decodeEvent, which builds a ServerEvent and
 * hands it to OperationEvent::from, and record supplies the envelope around a payload. The
 * expectations show two policies: events are read leniently, with defaults for bad fields, while a
 * snapshot frame with a bad required part gives nothing at all. The tests share no state and may
 * run in any order.
 */
#include "core/service/OperationEvent.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan {
namespace {

using E = OperationEvent;

// The id defaults to 1 and stays at that in these tests, so what they check depends on kind and
// data alone.
std::optional<OperationEvent> decodeEvent(std::string kind, std::string data, std::optional<std::int64_t> id = 1) {
    return OperationEvent::from(ServerEvent{id, std::move(kind), std::move(data)});
}

// A record as the stream carries it: {"id": ..., "kind": ..., "data": payload}.
std::string record(const std::string& kind, const std::string& payload) {
    // Both arguments are spliced in unescaped, so the payload must itself be valid JSON and the
    // kind must hold no quotes or backslashes.
    return R"({"id":"op_1","kind":")" + kind + R"(","data":)" + payload + "}";
}

TEST(OperationEventTest, StreamFramesGiveNoEvent) {
    for (const char* kind : {"snapshot", "caught_up", "reconnect", "error"}) {
        // The record inside is a well-formed delta, yet nothing comes out: the kind of the event
        // decides, not the "kind" within its data.
        EXPECT_FALSE(decodeEvent(kind, record("delta", R"({"text":"x"})"))) << kind;
        // Unreadable data makes no difference for a frame kind, whereas for "delta" it would still
        // give an event with default fields.
        EXPECT_FALSE(decodeEvent(kind, "not json")) << kind;
    }
    // Only the exact spelling is a frame.
    EXPECT_EQ(decodeEvent("Snapshot", "{}"), (E{E::Other{"Snapshot"}}));
}

TEST(OperationEventTest, EachKindWithItsFields) {
    // The same source in two forms: the text is spliced into payloads below, and the value `a` is
    // what it must decode to.
    const std::string source = R"({"number":1,"url":"https://a.example","title":"A","published":"2024-01-02"})";
    const E::Source a{1, "https://a.example", "A", "2024-01-02"};
    struct Case {
        std::string kind;
        std::string payload;
        OperationEvent expected;
    };
    // Wrongly typed or absent texts become empty, optional ones become absent, and a research
    // input lacking one of its three fields is dropped whole. Numbers have their own rules:
    // progress takes 40.0 as 40 but drops 40.5, while a file size is cut from 12.9 to 12, raised
    // from -5 to 0 and capped at INT64_MAX for 1e300. A "file_ready" without a non-empty text
    // "file_id" turns into Other, since a default there would name no file. Charged units are
    // text, so the number 3 reads as "0".
    const std::vector<Case> cases = {
        {"accepted", R"({"research_input":{"chars":10,"read_chars":8,"truncated":true}})",
         E{E::Accepted{E::ResearchInput{10, 8, true}}}},
        {"accepted", R"({"research_input":{"chars":10,"read_chars":8}})", E{E::Accepted{}}},
        {"accepted", R"({"research_input":null})", E{E::Accepted{}}},
        {"delta", R"({"text":"Hel"})", E{E::Delta{"Hel"}}},
        {"delta", R"({"text":5})", E{E::Delta{""}}},
        {"tool_call", R"({"name":"search","summary":"looking"})", E{E::ToolCall{"search", "looking"}}},
        {"tool_call", R"({})", E{E::ToolCall{"", std::nullopt}}},
        {"tool_result", R"({"name":"search","sources":[)" + source + R"(],"error":"partial"})",
         E{E::ToolResult{"search", {a}, "partial"}}},
        // One bad element empties the whole list; name and error are still read.
        {"tool_result", R"({"name":"n","sources":[)" + source + R"(,{"number":2,"title":"B"}],"error":"e"})",
         E{E::ToolResult{"n", {}, "e"}}},
        {"sources", R"({"sources":[)" + source + "]}", E{E::Sources{{a}}}},
        {"sources", R"({"sources":"none"})", E{E::Sources{}}},
        {"progress", R"({"status":"reading","progress":40})", E{E::Progress{"reading", 40}}},
        {"progress", R"({"status":"reading","percent":40})", E{E::Progress{"reading", std::nullopt}}},
        {"progress", R"({"progress":40.5})", E{E::Progress{"", std::nullopt}}},
        {"progress", R"({"progress":40.0})", E{E::Progress{"", 40}}},
        {"tool_started", R"({"call_id":"c1","name":"n","label":"Searching"})",
         E{E::ToolStarted{"c1", "n", "Searching"}}},
        {"file_ready", R"({"call_id":"c","file_id":"f1","name":"a.pdf","mime":"application/pdf","size":12.9})",
         E{E::FileReady{"c", "f1", "a.pdf", "application/pdf", 12}}},
        {"file_ready", R"({"file_id":"f1","size":-5})", E{E::FileReady{"", "f1", "", "application/octet-stream", 0}}},
        {"file_ready", R"({"file_id":"f1","size":"7"})", E{E::FileReady{"", "f1", "", "application/octet-stream", 0}}},
        {"file_ready", R"({"file_id":"f1","size":1e300})",
         E{E::FileReady{"", "f1", "", "application/octet-stream", INT64_MAX}}},
        {"file_ready", R"({"name":"a"})", E{E::Other{"file_ready"}}},
        {"file_ready", R"({"file_id":""})", E{E::Other{"file_ready"}}},
        {"file_ready", R"({"file_id":3})", E{E::Other{"file_ready"}}},
        {"state", R"({"execution":"running","funding":"held","reason":"r"})", E{E::State{"running", "held", "r"}}},
        {"state", R"({"funding":null})", E{E::State{"", std::nullopt, std::nullopt}}},
        {"terminal", R"({"reason":"done"})", E{E::Terminal{"done"}}},
        {"funding", R"({"charged_units":"3"})", E{E::Funding{"3"}}},
        {"funding", R"({"charged_units":3})", E{E::Funding{"0"}}},
        {"funding", R"({})", E{E::Funding{"0"}}},
        {"weird.kind", R"({"text":"x"})", E{E::Other{"weird.kind"}}},
    };
    for (const auto& c : cases) {
        auto decoded = decodeEvent(c.kind, record(c.kind, c.payload));
        // ASSERT ends the whole test on an empty result, because the next line dereferences it; a
        // mere mismatch there lets the remaining cases run.
        ASSERT_TRUE(decoded) << c.kind << " " << c.payload;
        EXPECT_EQ(*decoded, c.expected) << c.kind << " " << c.payload;
    }
}

TEST(OperationEventTest, UnreadablePayloadsGiveDefaults) {
    // Each input fails at a different depth: no JSON, a text beside "data" instead of under it,
    // "data" as an array or a string, an array at the top, and no bytes at all. Each must still
    // give a delta, with empty text.
    for (const std::string& data :
         {std::string("not json"), std::string(R"({"text":"x"})"), std::string(R"({"data":["x"]})"),
          std::string(R"({"data":"x"})"), std::string("[1,2]"), std::string()}) {
        auto decoded = decodeEvent("delta", data);
        ASSERT_TRUE(decoded) << data;
        EXPECT_EQ(*decoded, (E{E::Delta{""}})) << data;
        EXPECT_EQ(decoded->kind(), E::Kind::delta);
    }
    // The enumerator is camel case, but its text must be the underscore spelling used on the
    // stream.
    EXPECT_EQ(toString(E::Kind::toolResult), "tool_result");
    EXPECT_EQ(decodeEvent("funding", "{}")->kind(), E::Kind::funding);
}

TEST(OperationEventTest, SourceRecordsRoundTrip) {
    const E::Source source{3, "https://x.example", "X", std::nullopt};
    nlohmann::json j = source;
    // The absent "published" is left out, not written as null. Keys come out in alphabetical order
    // because nlohmann::json keeps objects sorted, so the comparison with fixed text is stable.
    EXPECT_EQ(writeJson(j), R"({"number":3,"title":"X","url":"https://x.example"})");
    EXPECT_EQ(jsonDecode<E::Source>(j), source);
    // The second hash is taken from a separate copy, so it must depend on the field values and not
    // on the object's address.
    EXPECT_EQ(std::hash<E::Source>()(source), std::hash<E::Source>()(E::Source{source}));
    // Decoding a source directly is strict: the text "3" is no number and throws. Inside an event
    // the same kind of mistake only empties the source list.
    EXPECT_THROW(jsonDecode<E::Source>(parseJson(R"({"number":"3","url":"u","title":"t"})")), JsonError);
    // Unknown keys such as "x" are ignored, so a service can add fields without breaking the
    // reader.
    EXPECT_EQ(jsonDecode<E::ResearchInput>(parseJson(R"({"chars":1,"read_chars":2,"truncated":false,"x":0})")),
              (E::ResearchInput{1, 2, false}));
}

TEST(OperationSnapshotTest, DecodingAFrame) {
    // The fields are read from under "operation"; the null "error_code" comes out as absent and
    // "extra" is skipped.
    auto snapshot = OperationSnapshot::fromSnapshot(
        R"({"operation":{"execution":"succeeded","funding":"settled","error_code":null,"stop_reason":"end","delivery":"done","extra":1}})");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(*snapshot, (OperationSnapshot{"succeeded", "settled", std::nullopt, "end", "done"}));

    // "execution" must be present and a text. "funding" may be missing, but with a wrong type (5)
    // it rejects the whole snapshot instead of falling back to absent. The last entry has the
    // right field without the "operation" wrapper.
    for (const char* bad : {"", "not json", "{}", R"({"operation":null})", R"({"operation":"x"})",
                            R"({"operation":{"funding":"settled"}})", R"({"operation":{"execution":1}})",
                            R"({"operation":{"execution":"running","funding":5}})", R"({"execution":"running"})"}) {
        EXPECT_FALSE(OperationSnapshot::fromSnapshot(bad)) << bad;
    }

    nlohmann::json j = OperationSnapshot{"failed", std::nullopt, "insufficient_credit", std::nullopt, std::nullopt};
    EXPECT_EQ(writeJson(j), R"({"error_code":"insufficient_credit","execution":"failed"})");
}

TEST(OperationSnapshotTest, IsFinal) {
    struct Case {
        const char* execution;
        std::optional<std::string> funding;
        bool final;
    };
    // Both halves must be finished: one of four execution values together with "settled" or
    // "released". So "succeeded" with "held" funding is not final, nor is "running" with
    // "settled". Matching is exact, which is why "cancelled" with two l's and "Succeeded" with a
    // capital fail.
    const std::vector<Case> cases = {
        {"succeeded", "settled", true},     {"failed", "released", true},
        {"canceled", "settled", true},      {"outcome_unknown", "released", true},
        {"succeeded", std::nullopt, false}, {"succeeded", "held", false},
        {"succeeded", "", false},           {"cancelled", "settled", false},
        {"running", "settled", false},      {"Succeeded", "settled", false},
    };
    for (const auto& c : cases) {
        OperationSnapshot snapshot{c.execution, c.funding, std::nullopt, std::nullopt, std::nullopt};
        EXPECT_EQ(snapshot.isFinal(), c.final) << c.execution << " " << c.funding.value_or("<none>");
    }
}

}  // namespace
}  // namespace orvan
