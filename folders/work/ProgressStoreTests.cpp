/*
 * Exercises the packet rules, the box that commits a packet only as a whole, and the store's
 * limits, order and listeners. The helpers build a preview and a packet that fit each other
 * (job-1, attempt 2), so a case needs to alter just the detail it is about. Refusals are read as
 * codes, and each one is also checked to have left the preview untouched.
 */
#include "folders/work/ProgressStore.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

// `node_id` is a number on purpose, to show that only string ids are taken. The attempt is fixed
// at 2, which finish() and remove() must match later.
LocalPreview preview(std::uint64_t generation = 1, std::string job = "job-1") {
    JSON work = JSON::object({{"job_id", job}, {"plan", JSON::object({{"answer_id", "a1"}, {"node_id", 7}})}});
    return LocalPreview::first(work, 2, generation);
}

JSON packet(std::int64_t seq, JSON event, JSON attempt = 2, std::string job = "job-1") {
    return JSON::object(
        {{"type", "progress"}, {"version", 2}, {"job_id", job}, {"attempt", attempt}, {"seq", seq}, {"event", event}});
}

JSON append(std::string delta) { return JSON::object({{"kind", "append"}, {"delta", delta}}); }

// Works on the caller's preview, so accepted packets add up and the next call needs the next seq.
// The comparison covers every field, not only the text.
std::string codeOf(LocalPreview& p, const JSON& packet) {
    const LocalPreview before = p;
    try {
        p.apply(packet, 2);
    } catch (const LocalPreview::Invalid& invalid) {
        EXPECT_EQ(p, before) << "a refused packet changed the preview";
        return invalid.code;
    }
    return "accepted";
}

TEST(LocalPreview, FirstPreviewTakesTheIdsOfThePlan) {
    LocalPreview p = preview();
    EXPECT_EQ(p.jobID, "job-1");
    EXPECT_EQ(p.answerID, "a1");
    // The plan's 7 is no string, hence no id; `run_id` is missing from the plan and ends the same
    // way.
    EXPECT_EQ(p.nodeID, std::nullopt);
    EXPECT_EQ(p.stage, "waiting_permission");
    // Compared as text, so the order of the keys is held as well as their values.
    EXPECT_EQ(p.json().text(), R"({"jobId":"job-1","attempt":2,"text":"","stage":"waiting_permission","sequence":0,)"
                               R"("generation":1,"answerId":"a1","nodeId":null,"runId":null})");
}

TEST(LocalPreview, AppliesPacketsStrictlyInOrder) {
    LocalPreview p = preview();
    EXPECT_EQ(codeOf(p, packet(1, append("Hé"))), "accepted");
    EXPECT_EQ(codeOf(p, packet(1, append("x"))), "INVALID_PROGRESS");  // repeat
    EXPECT_EQ(codeOf(p, packet(3, append("x"))), "INVALID_PROGRESS");  // gap
    // 2.0 counts as the integer 2 for both version and seq. Seq 2 still fits here because the two
    // refusals before it did not advance the sequence.
    JSON whole = JSON::parse(std::string_view(
        R"({"type":"progress","version":2.0,"job_id":"job-1","attempt":2,"seq":2.0,"event":{"kind":"stage","name":"generating"}})"));
    EXPECT_EQ(codeOf(p, whole), "accepted");
    EXPECT_EQ(p.text, "Hé");
    EXPECT_EQ(p.textLength, 2);
    EXPECT_EQ(p.stage, "generating");
    EXPECT_EQ(p.sequence, 2);
}

TEST(LocalPreview, RefusesMalformedPackets) {
    // Extra and missing keys change the count from six to seven or five, which the exact key test
    // refuses.
    JSON extra = packet(1, append("x"));
    extra.set("more", 1);
    JSON missing =
        JSON::object({{"type", "progress"}, {"version", 2}, {"job_id", "job-1"}, {"attempt", 2}, {"seq", 1}});
    JSON appendExtra = append("x");
    appendExtra.set("more", 1);
    // Overwriting a key keeps the count at six, so the packet gets past the key test and fails on
    // its type.
    JSON wrongType = packet(1, append("x"));
    wrongType.set("type", "result");
    JSON fractional = packet(1, append("x"));
    fractional.set("seq", JSON::floating(1.5));
    // The names only label failures. 2^53 is one above kMaxCounter, so it is the smallest whole
    // number refused for being too large.
    const std::pair<const char*, JSON> cases[] = {
        {"extra key", extra},
        {"missing event", missing},
        {"append with an extra key", packet(1, appendExtra)},
        {"another type", wrongType},
        {"fractional seq", fractional},
        {"another job", packet(1, append("x"), 2, "job-2")},
        {"another attempt", packet(1, append("x"), 3)},
        {"unknown kind", packet(1, JSON::object({{"kind", "other"}}))},
        {"empty event", packet(1, JSON::object())},
        {"unknown stage", packet(1, JSON::object({{"kind", "stage"}, {"name", "dreaming"}}))},
        {"unknown metric", packet(1, JSON::object({{"kind", "diagnostics"}, {"metrics", JSON::object({{"x", 1}})}}))},
        {"negative metric",
         packet(1, JSON::object({{"kind", "diagnostics"}, {"metrics", JSON::object({{"total_ms", -1}})}}))},
        {"metric of 2^53", packet(1, JSON::object({{"kind", "diagnostics"},
                                                   {"metrics", JSON::object({{"total_ms", std::int64_t{1} << 53}})}}))},
    };
    for (const auto& [name, p] : cases) {
        SCOPED_TRACE(name);
        // A fresh preview for each case keeps seq 1 the expected number, so the refusal comes from
        // the flaw under test and not from the order.
        LocalPreview target = preview();
        EXPECT_EQ(codeOf(target, p), "INVALID_PROGRESS");
    }
}

TEST(LocalPreview, HoldsTheAnswerWithinItsLimits) {
    LocalPreview p = preview();
    // Seq 1 is used four times, as the three refusals do not consume it.
    EXPECT_EQ(codeOf(p, packet(1, append(""))), "ANSWER_LIMIT");
    // The length 3 is given because a plain C string would end at the zero byte and leave just
    // "a".
    EXPECT_EQ(codeOf(p, packet(1, append(std::string("a\0b", 3)))), "ANSWER_LIMIT");
    EXPECT_EQ(codeOf(p, packet(1, append(std::string(16'385, 'x')))), "ANSWER_LIMIT");
    EXPECT_EQ(codeOf(p, packet(1, append(std::string(16'384, 'x')))), "accepted");
    // Set by hand to reach the border without sending a million characters. "ab" would make
    // 1,000,001 and is refused; "é" is two bytes but one scalar, and lands exactly on the limit.
    p.textLength = 999'999;
    EXPECT_EQ(codeOf(p, packet(2, append("ab"))), "ANSWER_LIMIT");
    EXPECT_EQ(codeOf(p, packet(2, append("é"))), "accepted");
    EXPECT_EQ(p.textLength, 1'000'000);
}

TEST(LocalPreview, DiagnosticsReplaceTheMetrics) {
    LocalPreview p = preview();
    auto diagnostics = [](JSON metrics) { return JSON::object({{"kind", "diagnostics"}, {"metrics", metrics}}); };
    EXPECT_EQ(codeOf(p, packet(1, diagnostics(JSON::object({{"input_tokens", 10}, {"total_ms", 3}})))), "accepted");
    EXPECT_EQ(codeOf(p, packet(2, diagnostics(JSON::object({{"total_ms", 5}})))), "accepted");
    // `input_tokens` from the first packet is gone, which shows replacement rather than merging.
    EXPECT_EQ(p.metrics, (std::map<std::string, std::int64_t>{{"total_ms", 5}}));
    JSON sixteen = JSON::object();
    // Sixteen entries are one more than the fifteen known metrics, so the size test refuses them
    // before any name is looked up.
    for (int i = 0; i < 16; ++i) sixteen.set("total_ms" + std::to_string(i), 1);
    EXPECT_EQ(codeOf(p, packet(3, diagnostics(sixteen))), "INVALID_PROGRESS");
}

TEST(PreviewBox, KeepsThePreviewWhenTheRunRefusesThePacket) {
    PreviewBox box(preview());
    box.apply(packet(1, append("a")), 2);
    // The packet itself is good; the check throws after the copy already reads "ab". That copy is
    // discarded, so the text stays "a" and the version stays 1.
    EXPECT_THROW(box.apply(packet(2, append("b")), 2, [](const LocalPreview&) { throw LocalPreview::Invalid("X"); }),
                 LocalPreview::Invalid);
    auto [kept, version] = box.snapshot();
    EXPECT_EQ(kept.text, "a");
    EXPECT_EQ(version, 1);
}

TEST(ProgressStore, KeepsEightPreviewsOfTheNewestGeneration) {
    ProgressStore store;
    store.withState([](ProgressStore::State& s) {
        // Fills the store with job-0 to job-7, none finished, so job-8 finds no place.
        for (int i = 0; i < 8; ++i) s.publish(preview(4, "job-" + std::to_string(i)));
        s.publish(preview(4, "job-8"));
    });
    EXPECT_EQ(store.state(4)["previews"].size(), 8u);
    store.withState([](ProgressStore::State& s) {
        // Only job-3 becomes finished, so it is the one that gives way when job-8 is published
        // again. The list then runs 0, 1, 2, 4, 5, 6, 7, 8, which puts job-4 at index 3.
        s.finish("job-3", 2, 4);
        s.finish("job-4", 3, 4);  // another attempt: no change
        s.publish(preview(4, "job-8"));
    });
    JSON shown = store.state(4)["previews"];
    EXPECT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[7]["jobId"], JSON("job-8"));
    EXPECT_EQ(shown[3]["jobId"], JSON("job-4"));

    store.withState([](ProgressStore::State& s) {
        // Generation 5 clears all eight previews of generation 4; generation 3 is then turned away
        // because a newer one is held.
        s.publish(preview(5, "job-z"));
        s.publish(preview(3, "job-old"));
    });
    EXPECT_EQ(store.state(4)["previews"].size(), 0u);
    EXPECT_EQ(store.state(5)["previews"].size(), 1u);
    EXPECT_EQ(store.state(3)["previews"].size(), 0u);
    store.withState([](ProgressStore::State& s) { s.remove("job-z", 2, 5); });
    EXPECT_EQ(store.state(5)["previews"].size(), 0u);
}

TEST(ProgressStore, StateListsPreviewsSortedWithTheDeliveryOfThatGeneration) {
    ProgressStore store;
    store.withState([](ProgressStore::State& s) {
        // Published in reverse, so the order checked below comes from the map's keys and not from
        // insertion.
        s.publish(preview(2, "b"));
        s.publish(preview(2, "a"));
        // Generation 2, 3 pending, 1 conflict; asking for generation 3 below therefore gives
        // zeros.
        s.delivery = {2, 3, 1};
    });
    JSON state = store.state(2);
    EXPECT_EQ(state["previews"][0]["jobId"], JSON("a"));
    EXPECT_EQ(state["previews"][1]["jobId"], JSON("b"));
    EXPECT_EQ(state["delivery"], JSON::object({{"pending", 3}, {"conflicts", 1}}));
    EXPECT_EQ(store.state(3).text(), R"({"previews":[],"delivery":{"pending":0,"conflicts":0}})");
}

TEST(ProgressStore, ListenersAreCalledOutsideTheLockUntilTheyStop) {
    ProgressStore store;
    int calls = 0;
    // state() locks the store's mutex, so this listener could not run if notify() still held it.
    UUID id = store.observe([&] {
        ++calls;
        store.state(1);  // reading again from a listener is allowed
    });
    store.notify();
    store.stopObserving(id);
    store.notify();
    // The second notify() comes after the listener was removed, so the count stays at 1.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(deliveryKey("acct", "job", 2), "acct:job:2");
}

}  // namespace
}  // namespace orvan
