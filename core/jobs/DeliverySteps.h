#pragma once

// A recording's journey from this Mac to the service, as four steps ("Saved on this device", "Audio sent",
// "Transcript", "Actions"), each with a state and a status-text reference. A pure function of this device's
// identifier, the local facts and the service's delivery report.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "core/jobs/CopyRef.h"
#include "core/jobs/JobState.h"
#include "core/jobs/ShownPercent.h"

namespace orvan {

struct DeliverySteps {
    enum class State { notStarted, inProgress, waiting, attention, done, available };

    struct Step {
        State state = State::notStarted;
        CopyRef copy;
        bool operator==(const Step&) const = default;
    };

    // What this Mac knows of the recording.
    struct Local {
        // The recording's local delivery job.
        struct DeliveryJob {
            JobPhase phase = JobPhase::queued;
            std::optional<std::string> reason;
            std::optional<std::string> code;
            std::optional<std::int64_t> percent;
            std::optional<std::int64_t> done;
            std::optional<std::int64_t> total;
            bool operator==(const DeliveryJob&) const = default;
        };

        bool holdsAudio = false;
        bool capturing = false;
        bool offlineRecording = false;
        std::string safety = "ok";  // "unavailable", "retrying", or anything else for safe
        std::optional<std::string> held;
        bool allRangesStored = false;
        std::optional<std::string> duration;
        std::optional<DeliveryJob> deliveryJob;

        // A recording whose audio is not on this Mac.
        static const Local& elsewhere();

        bool operator==(const Local&) const = default;
    };

    // The service's delivery report; read from JSON only. Sample counts are at 16,000 Hz.
    struct Server {
        struct AudioSent {
            std::string state;                           // "state"
            std::optional<std::string> onDeviceID;       // "on_device_id"
            std::optional<std::int64_t> durableSamples;  // "durable_samples"
            bool operator==(const AudioSent&) const = default;
        };
        struct Transcript {
            std::string state;                             // "state"
            std::optional<std::int64_t> committedSamples;  // "committed_samples"
            std::optional<std::int64_t> retainedSamples;   // "retained_samples"
            std::optional<std::int64_t> passages;          // "passages"
            std::optional<std::string> errorCode;          // "error_code"
            bool operator==(const Transcript&) const = default;
        };
        struct Actions {
            std::string state;                    // "state"
            std::optional<std::int64_t> running;  // "running"
            std::optional<std::int64_t> results;  // "results"
            std::optional<std::string> action;    // "action"
            bool operator==(const Actions&) const = default;
        };

        AudioSent audioSent;    // "audio_sent"
        Transcript transcript;  // "transcript"
        Actions actions;        // "actions"

        // The "delivery" member of a recording's reply (asked with tail=1), read where it stands: none when the
        // body is no JSON object or nests deeper than the JSON reader allows, or the member is absent, null or
        // does not read.
        static std::optional<Server> fromRecordingReply(const Bytes& body);

        bool operator==(const Server&) const = default;
    };

    std::optional<Step> saved;  // absent when this Mac holds no audio of the recording
    Step audio;
    Step transcript;
    Step actions;

    // The step titles, in the order of the fields.
    static constexpr std::array<std::string_view, 4> labels = {"Saved on this device", "Audio sent", "Transcript",
                                                               "Actions"};

    // Computes the four steps. Never fails.
    static DeliverySteps compute(std::string_view thisDevice, const Local& local, const std::optional<Server>& server);

    bool operator==(const DeliverySteps&) const = default;
};

std::string_view toString(DeliverySteps::State state) noexcept;
std::optional<DeliverySteps::State> parseDeliveryStepState(std::string_view text) noexcept;

void to_json(nlohmann::json& json, const DeliverySteps::State& state);
void from_json(const nlohmann::json& json, DeliverySteps::State& state);  // throws JsonError

// Strict: a missing or wrongly typed required member, or a wrongly typed optional one, throws JsonError.
void from_json(const nlohmann::json& json, DeliverySteps::Server& server);
void from_json(const nlohmann::json& json, DeliverySteps::Server::AudioSent& audio);
void from_json(const nlohmann::json& json, DeliverySteps::Server::Transcript& transcript);
void from_json(const nlohmann::json& json, DeliverySteps::Server::Actions& actions);

}  // namespace orvan
