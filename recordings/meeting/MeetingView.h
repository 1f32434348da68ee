#pragma once

// The status presenter of one meeting recording: what the local recorder reports and what the recordings
// service reports become a state name, a pill, a status line, an optional banner, actions, detail rows and
// the parameters of the line. Pure functions over values; the tables are constants.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

struct MeetingView {
    using Params = std::map<std::string, std::string>;

    // What the local recorder reports. Every field is optional; times are milliseconds since 1970 UTC.
    struct Local {
        struct Finish {
            std::optional<std::string> state;
            std::optional<std::int64_t> missing_samples;
            bool operator==(const Finish&) const = default;
        };
        struct Live {
            std::optional<std::string> state;
            std::optional<std::int64_t> unsent_samples;
            std::optional<bool> slow;
            std::optional<std::string> error;
            bool operator==(const Live&) const = default;
        };
        struct Safety {
            std::optional<std::string> state;
            bool operator==(const Safety&) const = default;
        };

        std::optional<bool> worker_alive;
        std::optional<double> updated_at;
        std::optional<std::string> capture;
        std::optional<std::string> stop_reason;
        std::optional<std::int64_t> clock_samples;
        std::optional<std::int64_t> held_samples;
        std::optional<double> lost_since;
        std::optional<std::string> mode;
        std::optional<bool> offline_recording;
        std::optional<Finish> finish;
        std::optional<Live> live;
        std::optional<Safety> safety;

        bool operator==(const Local&) const = default;
    };

    // What the recordings service reports for the same recording (the live feed's "header").
    struct Server {
        struct Live {
            std::optional<std::string> status;
            std::optional<std::string> error_code;
            bool operator==(const Live&) const = default;
        };
        // A span the service fills in after the fact; all three keys are required.
        struct Backfill {
            double start_seconds = 0;
            double end_seconds = 0;
            std::string status;
            bool operator==(const Backfill&) const = default;
        };
        struct Issue {
            std::optional<std::string> text;
            bool operator==(const Issue&) const = default;
        };

        std::optional<std::string> phase;
        std::optional<Live> live;
        std::optional<std::vector<Backfill>> backfill;
        std::optional<bool> sealed;
        std::optional<Issue> issue;
        std::optional<std::string> error_code;

        bool operator==(const Server&) const = default;
    };

    struct Pill {
        std::string label;
        std::string tone;  // "info", "danger", "warning", "neutral" or "success"
        bool pulse = false;
        bool operator==(const Pill&) const = default;
    };

    struct Banner {
        std::string text;
        std::string tone;
        bool operator==(const Banner&) const = default;
    };

    // Text keys of a result for the screens' status-text table.
    struct Words {
        std::string pill;
        std::optional<std::string> line;
        Params params;
        std::optional<std::string> banner;
        bool operator==(const Words&) const = default;
    };

    struct Result {
        std::string state;
        Pill pill;
        std::string line;
        std::vector<std::string> actions;
        std::optional<Banner> banner;
        std::vector<std::vector<std::string>> detail;
        std::string pillID;
        Params params;

        Words words() const;
        bool operator==(const Result&) const = default;
    };

    static constexpr double staleLocalMilliseconds = 10'000;

    // `locale` writes the short time of day of a lost-audio line (the process's locale when empty).
    static Result of(const std::optional<Local>& local, const std::optional<Server>& server, double now,
                     std::string_view locale = {});
    static bool localCurrent(const std::optional<Local>& local, double now);
    // The presentation of one live lane: a live recording with no server state at time 0.
    static Result recorderLane(std::string_view state, std::int64_t unsentSamples, bool slow,
                               const std::optional<std::string>& error, const std::optional<std::string>& safety,
                               std::int64_t heldSamples);
    // A sample count at 16,000 a second as "12 s", "3 min" or "1 h 05 min".
    static std::string spoken(std::int64_t samples);

    static const std::map<std::string, std::string, std::less<>>& stopTexts();
    static const std::map<std::string, std::string, std::less<>>& stopKeys();
    static const std::map<std::string, std::string, std::less<>>& teamSignInKeys();
    // The lane states shown to the user.
    static const std::set<std::string, std::less<>>& laneStates();
    // The pill of a pill id ("recording", "ready", ...); the transcribing pill for an unknown id.
    static const Pill& pill(std::string_view id);
};

// JSON keys are the field names as written; absent and null read as none, a wrong type fails.
void from_json(const nlohmann::json& json, MeetingView::Local& local);
void to_json(nlohmann::json& json, const MeetingView::Local& local);
void from_json(const nlohmann::json& json, MeetingView::Server& server);
void to_json(nlohmann::json& json, const MeetingView::Server& server);
void from_json(const nlohmann::json& json, MeetingView::Banner& banner);
void to_json(nlohmann::json& json, const MeetingView::Banner& banner);

}  // namespace orvan
