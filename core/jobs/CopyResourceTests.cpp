// The shipped status-text document against the keys that the job states, delivery steps and activity
// badges can produce.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/Files.h"
#include "base/Json.h"
#include "core/jobs/CopyTable.h"
#include "core/jobs/DeliverySteps.h"
#include "core/jobs/ItemActivity.h"
#include "core/jobs/JobState.h"
#include "core/jobs/ServerJobMapping.h"
#include "orvan/BuildInfo.h"

namespace orvan {
namespace {

std::filesystem::path documentPath() {
    const char* source = std::getenv("ORVAN_SOURCE_DIR");
    return std::filesystem::path(source ? source : ORVAN_SOURCE_DIR) / "resources" / "copy" / "copy.json";
}

const std::vector<std::optional<std::string>> kWords = {
    std::nullopt, "x", "slot", "prerequisite", "account", "network", "wifi_only", "first_unlock", "sleep", "sign_in",
    "disk", "capacity", "server_queue", "credit", "files", "dependency", "audio", "device", "other_device",
    "writing", "searching", "reading", "compacting", "research_queued", "research_running", "sending_audio",
    "decoding", "copying", "indexing", "investigating", "extracting", "saving_answer", "exporting", "filling_in",
    "publishing", "researching", "threads", "transcribing", "translating", "walkthrough_sections", "interruption",
    "person", "finishing", "sealing", "cancelling", "credit", "limit", "capability_unavailable", "platform_unavailable",
    "provider_unavailable", "search_unavailable", "model_unavailable", "model_hidden", "model_not_found",
    "model_retired", "api_kind_unsupported", "storage_limit_reached", "account_changed", "bug", "changed_elsewhere",
    "conflicting_copy", "folder_denied", "folder_moved", "folder_too_large", "interrupted", "outcome_unknown",
    "permission_denied", "taken_over"};

// Job states that reach every branch of the key rules: each field varied on its own, and the waiting
// rules' reason, place and capacity bound together.
std::vector<JobState> stateGrid() {
    std::vector<JobState> states;
    for (JobPhase phase : allJobPhases()) {
        for (const auto& word : kWords) {
            for (int field = 0; field < 5; ++field) {
                JobState s;
                s.phase = phase;
                s.progress = JobProgress{1, 3, "parts"};
                (field == 0 ? s.reason : field == 1 ? s.step : field == 2 ? s.cause : field == 3 ? s.kind : s.code) = word;
                states.push_back(s);
            }
        }
        for (std::optional<std::int64_t> place : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{1},
                                                  std::optional<std::int64_t>{3}}) {
            for (auto bound : {std::optional<CapacityBound>{}, std::optional<CapacityBound>{CapacityBound::account},
                               std::optional<CapacityBound>{CapacityBound::platform}}) {
                for (const char* reason : {"capacity", "server_queue", "network"}) {
                    JobState s;
                    s.phase = phase;
                    s.reason = reason;
                    s.place = place;
                    s.capacity = bound;
                    states.push_back(s);
                }
            }
        }
    }
    JobMapping::Operation truncated;
    truncated.execution = "succeeded";
    truncated.stopReason = "max_output_tokens";
    states.push_back(*JobMapping::operation(truncated, false).state());
    return states;
}

std::vector<CopyRef> deliveryRefs() {
    std::vector<CopyRef> refs;
    auto add = [&](const DeliverySteps& steps) {
        if (steps.saved) refs.push_back(steps.saved->copy);
        for (const auto* step : {&steps.audio, &steps.transcript, &steps.actions}) refs.push_back(step->copy);
    };
    std::vector<std::optional<DeliverySteps::Server>> reports = {std::nullopt};
    for (const char* audio : {"done", "waiting", "sending", "x"}) {
        for (const char* transcript : {"live", "transcribing", "waiting_for_slot", "waiting_for_credit", "needs_attention",
                                       "done", "audio_expired", "x"}) {
            for (std::optional<std::string> device : {std::optional<std::string>{}, std::optional<std::string>{"mac-1"},
                                                      std::optional<std::string>{"mac-2"}}) {
                DeliverySteps::Server r;
                r.audioSent.state = audio;
                r.audioSent.onDeviceID = device;
                r.transcript.state = transcript;
                r.actions.state = "x";
                reports.push_back(r);
            }
        }
    }
    for (const char* actions : {"available", "running", "ready", "needs_attention"}) {
        DeliverySteps::Server r;
        r.actions.state = actions;
        reports.push_back(r);
    }
    for (const auto& report : reports) {
        for (const char* safety : {"ok", "unavailable", "retrying"}) {
            for (int flags = 0; flags < 16; ++flags) {
                DeliverySteps::Local local;
                local.holdsAudio = flags & 1;
                local.capturing = flags & 2;
                local.offlineRecording = flags & 4;
                local.allRangesStored = flags & 8;
                local.safety = safety;
                add(DeliverySteps::compute("mac-1", local, report));
                for (JobPhase phase : allJobPhases()) {
                    for (const char* reason : {"wifi_only", "network"}) {
                        DeliverySteps::Local::DeliveryJob job;
                        job.phase = phase;
                        job.reason = reason;
                        local.deliveryJob = job;
                        add(DeliverySteps::compute("mac-1", local, report));
                    }
                }
            }
        }
    }
    return refs;
}

std::vector<CopyRef> badgeRefs(const std::vector<JobState>& states) {
    std::vector<CopyRef> refs;
    auto add = [&](const std::optional<CopyRef>& ref) {
        if (ref) refs.push_back(*ref);
    };
    const TimePoint now{};
    for (auto surface : {ItemActivity::Surface::sidebar, ItemActivity::Surface::recordings}) {
        for (const auto& state : states) {
            add(ItemActivity::badge(ItemActivity::Local{{}, {}, {state}}, std::nullopt, std::nullopt, now, std::nullopt, surface));
        }
        add(ItemActivity::badge(ItemActivity::Local{"01:00", {}, {}}, std::nullopt, std::nullopt, now, std::nullopt, surface));
        add(ItemActivity::badge(ItemActivity::Local{{}, "disk", {}}, std::nullopt, std::nullopt, now, std::nullopt, surface));
        add(ItemActivity::badge(ItemActivity::Local::none(), std::nullopt, "op", now, std::nullopt, surface));
        for (const char* reportState : {"needs_attention", "recording", "working", "waiting", "ready", "x"}) {
            for (const auto& word : kWords) {
                add(ItemActivity::badge(ItemActivity::Local::none(), ItemActivity::Server::make(reportState, word), std::nullopt,
                                        now, "Studio", surface));
                add(ItemActivity::badge(ItemActivity::Local::none(), ItemActivity::Server::make(reportState, {}, word),
                                        std::nullopt, now, std::nullopt, surface));
            }
        }
    }
    return refs;
}

TEST(CopyResourceTests, EveryProducibleKeyIsListedAndItsTextTakesTheGivenParameters) {
    auto bytes = readFile(documentPath(), 1 << 20);
    CopyTable table(bytes, "macos");
    nlohmann::json document = parseJson(bytes);
    const auto& listed = document.at("keys");

    std::vector<CopyRef> refs;
    const auto states = stateGrid();
    for (const auto& state : states) {
        if (auto words = state.words()) refs.push_back(*words);
    }
    for (auto& ref : deliveryRefs()) refs.push_back(std::move(ref));
    for (auto& ref : badgeRefs(states)) refs.push_back(std::move(ref));

    std::set<std::string> seen;
    for (const auto& ref : refs) {
        if (!seen.insert(ref.key).second) continue;
        EXPECT_TRUE(listed.contains(ref.key)) << "not in copy.json: " << ref.key;
        if (!table.contains(ref.key)) continue;
        for (const auto& name : CopyTable::placeholders(table.words().at(ref.key))) {
            EXPECT_TRUE(ref.params.count(name) != 0) << ref.key << " has {" << name << "} that the code does not fill";
        }
    }
    // The grid reached every family of keys.
    for (const char* family : {"state.waiting.slot.place", "step.indexing", "delivery.audio.in_progress.remote",
                               "badge.working.walkthrough_sections", "state.finished.length", "badge.ready"}) {
        EXPECT_TRUE(seen.count(family) != 0) << family;
    }
}

TEST(CopyResourceTests, TheDocumentLoadsAndResolvesGivenTexts) {
    auto table = CopyTable::load(documentPath().string(), "macos");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->words(CopyRef("recorder.stop.other", {{"reason", CopyValue::text("disk full")}})),
              "The recording stopped · disk full");
    EXPECT_EQ(table->words("state.waiting.network.research", {}), "Waiting for a connection");
    // A key without a text shows as the key itself.
    EXPECT_EQ(table->words("no.such.key", {}), "no.such.key");
}

}  // namespace
}  // namespace orvan
