/*
 * Tests the progress sender, the packet validator with its schema, and the measurements that feed
 * diagnostics. Sent packets are captured through the send callback, and time comes from a variable
 * that the test moves by hand, so results do not depend on real input, output or delays. Refusals
 * are compared by their exact message, which makes those texts part of the tested behaviour.
 */
#include "worker/progress.h"

#include <gtest/gtest.h>

#include "worker/errors.h"
#include "worker/measurements.h"

namespace orvan::worker {
namespace {

Value work() { return Value::parse(R"({"job_id":"job","attempt":3})"); }

// Gives the WorkerError message, or "none" when nothing was thrown. An exception of another type
// passes through and fails the test.
std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const WorkerError& e) {
        return e.what();
    }
    return "none";
}

TEST(Progress, TextIsCutIntoPiecesOfAtMost4096Characters) {
    std::vector<Value> sent;
    Progress progress(
        work(), [&](const Value& p) { sent.push_back(p); }, true);
    progress.text("");
    EXPECT_TRUE(sent.empty());
    // 4,097 one-byte characters are one more than a piece holds, so they give a piece of 4,096 and
    // a piece of 1.
    progress.text(std::string(4097, 'a'));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["event"]["delta"].get<std::string>().size(), 4096u);
    EXPECT_EQ(sent[1]["event"]["delta"], "a");
    std::string wide;
    // Each round adds one four-byte character. The 4,096 of them make 16,384 bytes, which still
    // fit one packet because pieces are cut by characters; this is the largest delta the validator
    // accepts.
    for (int i = 0; i < 4096; ++i) wide += "\xf0\x9f\x98\x80";
    progress.text(wide);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2]["event"]["delta"].get<std::string>().size(), 16'384u);
    progress.stage("validating");
    progress.diagnostics(Value::parse(R"({"tool_ms":0})"));
    // All kinds of event share one counter: three text packets, then the stage as seq 4 and the
    // diagnostics as seq 5.
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i]["seq"], i + 1);
    EXPECT_EQ(sent[3], Value::parse(R"({"type":"progress","version":2,"job_id":"job","attempt":3,"seq":4,
                                        "event":{"kind":"stage","name":"validating"}})"));
}

TEST(Progress, ChecksHoldEvenWhenDisabled) {
    int sent = 0;
    // With false as the last argument nothing may reach the callback, yet stage and diagnostics
    // must still refuse bad input.
    Progress progress(
        work(), [&](const Value&) { ++sent; }, false);
    EXPECT_EQ(refusal([&] { progress.stage("waiting"); }), "Invalid progress stage");
    for (const char* metrics : {R"({"tool_ms":-1})", R"({"tool_ms":9007199254740992})", R"({"tool_ms":1.5})",
                                R"({"tool_ms":true})", R"({"unknown_ms":1})"})
        EXPECT_EQ(refusal([&] { progress.diagnostics(Value::parse(metrics)); }), "Invalid measurements") << metrics;
    progress.stage("syncing");
    progress.text("abc");
    EXPECT_EQ(sent, 0);
}

TEST(Progress, PacketsAreCheckedRuleByRule) {
    Value good = Value::parse(R"({"type":"progress","version":2,"job_id":"j","attempt":1,"seq":1,
                                  "event":{"kind":"append","delta":"x"}})");
    EXPECT_EQ(refusal([&] { validate_progress(good); }), "none");
    // Each case replaces or adds one top-level member of a valid packet and names the first rule
    // that should fail, so the order of checks in validate_progress matters here.
    struct Case {
        const char* key;
        Value value;
        const char* message;
    } cases[] = {
        {"extra", 1, "Invalid progress envelope"},
        {"version", 2.0, "Invalid progress version"},
        {"job_id", std::string(37, 'j'), "Invalid job identity"},
        {"job_id", "", "Invalid job identity"},
        {"seq", 0, "Invalid progress cursor"},
        {"attempt", true, "Invalid progress cursor"},
        {"event", "x", "Invalid event"},
        {"event", Value::parse(R"({"kind":"append","delta":"x","more":1})"), "Invalid progress event"},
        {"event", Value::parse(R"({"kind":"append","delta":""})"), "Invalid progress event"},
        {"event", Value::parse(R"({"kind":"append","delta":"a\u0000"})"), "Invalid progress event"},
        {"event", Value::parse(R"({"kind":"stage","name":"waiting_permission"})"), "none"},
    };
    for (const auto& c : cases) {
        // A fresh copy per case keeps one case's change out of the next.
        Value packet = good;
        packet[c.key] = c.value;
        EXPECT_EQ(refusal([&] { validate_progress(packet); }), c.message) << c.key << " " << c.value.dump();
    }
    Value schema = progress_schema();
    EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
    EXPECT_EQ(schema["required"], Value::parse(R"(["type","version","job_id","attempt","seq","event"])"));
    // Index 2 is the diagnostics event, which progress_schema lists after append and stage.
    EXPECT_EQ(schema["properties"]["event"]["oneOf"][2]["properties"]["metrics"]["properties"].size(), kMetrics.size());
}

TEST(Measurements, RecordDurationsAndTextFromAStream) {
    double now = 10;
    Measurements m([&] { return now; });
    // The start lies 5 seconds in the future, and the duration must come out as 0 rather than
    // negative.
    m.elapsed("tool_ms", now + 5);
    EXPECT_EQ(m.values().at("tool_ms"), 0);
    now += 0.0025;
    m.elapsed("permit_ms", 10);  // 2.5 ms rounds to even
    EXPECT_EQ(m.values().at("permit_ms"), 2);
    auto first = m.snapshot()["total_ms"].get<std::int64_t>();
    now += 1;
    EXPECT_GT(m.snapshot()["total_ms"].get<std::int64_t>(), first);

    std::vector<std::string> pieces;
    // A stand-alone event source that takes 0.1 seconds per event and stops as soon as the
    // consumer returns false.
    auto stream = [&](const std::function<bool(const StreamEvent&)>& each) {
        for (const StreamEvent& e : std::vector<StreamEvent>{{"text", ""},
                                                             {"tool_step", {}},
                                                             {"charge", {}},
                                                             {"text", "é"},
                                                             {"text", "b"},
                                                             {"completion", "done"}}) {
            now += 0.1;
            if (!each(e)) return;
        }
    };
    double begin = now;
    measured_text(m, stream, [&](const std::string& t) {
        pieces.push_back(t);
        // After the first piece the size is 1, so this returns false and neither "b" nor the
        // completion event is reached.
        return pieces.size() < 1;  // stops after the first piece
    });
    EXPECT_EQ(pieces, std::vector<std::string>{"é"});
    // The empty text event at the beginning must not count as the first text; the time runs until
    // "é" arrives.
    EXPECT_EQ(m.values().at("first_text_ms"), to_milliseconds(now - begin));
    EXPECT_EQ(m.values().at("tool_calls"), 1);
    EXPECT_EQ(m.values().at("output_characters"), 1);
    // Four events were consumed, up to and including "é", at 100 ms each.
    EXPECT_EQ(m.values().at("provider_ms"), 400);
    EXPECT_TRUE(m.completion.is_null());

    // The boolean is dropped because it is not a count, and tool_ms is dropped although it is a
    // metric name, because it is not a usage count.
    EXPECT_EQ(usage_counts(Value::parse(R"({"input_tokens":12,"output_tokens":true,"other":3,"tool_ms":4})")),
              Value::parse(R"({"input_tokens":12})"));
    EXPECT_EQ(usage_counts(Value::parse("[]")), Value::object());
}

}  // namespace
}  // namespace orvan::worker
