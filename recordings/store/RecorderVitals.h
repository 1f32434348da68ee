#pragma once

// Running counts of a live transcript (words, speakers, languages) with a mark for a language just heard for
// the first time, and a pacing state that publishes them at most once a second.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"

namespace orvan {

struct RecorderVitals {
    static constexpr double newLanguageSeconds = 5.0;
    static constexpr std::string_view undetermined = "und";
    // Present and long over: the mark of vitals that never heard a new language.
    static constexpr TimePoint distantPast = TimePoint::min();

    std::int64_t words = 0;
    std::int64_t speakers = 0;
    std::vector<std::string> languages;  // distinct, ascending
    std::optional<TimePoint> newLanguageUntil;

    // What the counts read of a transcript segment.
    struct Segment {
        std::string_view text;
        const std::optional<std::string>* speakerBinding = nullptr;
        const std::optional<std::string>* language = nullptr;
    };
    static RecorderVitals count(const std::vector<Segment>& segments);
    // Counts any segments with `text`, `speakerBinding` and `language` members (the service's transcript
    // segments).
    template <class Segments>
    static RecorderVitals of(const Segments& segments) {
        std::vector<Segment> views;
        for (const auto& s : segments) views.push_back(Segment{s.text, &s.speakerBinding, &s.language});
        return count(views);
    }

    // Sets newLanguageUntil from the recording's previous vitals.
    void inheritNovelty(const std::optional<RecorderVitals>& previous, TimePoint now);

    bool operator==(const RecorderVitals&) const = default;
};

struct RecorderVitalsState {
    static constexpr double minimumInterval = 1.0;

    std::optional<RecorderVitals> displayed;
    std::optional<RecorderVitals> pending;
    std::optional<TimePoint> lastUpdate;
    std::set<std::string> seen;
    std::optional<TimePoint> newUntil;

    void receive(RecorderVitals vitals, TimePoint now);
    void tick(TimePoint now);
    bool showsNewLanguage(TimePoint now) const { return newUntil && now < *newUntil; }
};

}  // namespace orvan
