/*
 * Counts words, speakers and languages in transcript segments, and limits how often new counts
 * reach the display. A new snapshot waits in pending until tick finds that enough time has passed,
 * then it replaces the displayed one. Languages not seen before start a period during which they
 * count as new.
 */
#include "recordings/store/RecorderVitals.h"

#include <algorithm>
#include <chrono>

#include "base/Text.h"
#include "base/WordCount.h"

namespace orvan {

namespace {

// The cast is needed because fractional seconds do not convert implicitly to a clock with whole
// ticks; what is smaller than a tick is cut off.
TimePoint plusSeconds(TimePoint t, double seconds) {
    return t + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// The sets count each speaker and language once and put the language codes in sorted order.
RecorderVitals RecorderVitals::count(const std::vector<Segment>& segments) {
    RecorderVitals v;
    std::set<std::string> bindings;
    std::set<std::string> codes;
    for (const Segment& s : segments) {
        v.words += std::int64_t(text::wordCount(s.text));
        // The binding is optional twice over, so both layers are tested before the text is read;
        // empty names are skipped.
        if (s.speakerBinding && *s.speakerBinding && !(*s.speakerBinding)->empty()) bindings.insert(**s.speakerBinding);
        if (s.language && *s.language && !(*s.language)->empty() && **s.language != undetermined)
            codes.insert(**s.language);
    }
    v.speakers = std::int64_t(bindings.size());
    v.languages.assign(codes.begin(), codes.end());
    return v;
}

void RecorderVitals::inheritNovelty(const std::optional<RecorderVitals>& previous, TimePoint now) {
    // Without a previous snapshot each language is new; with no languages at all, nothing is.
    const bool anyNew = std::any_of(languages.begin(), languages.end(), [&](const std::string& code) {
        return !previous ||
               std::find(previous->languages.begin(), previous->languages.end(), code) == previous->languages.end();
    });
    if (anyNew) {
        newLanguageUntil = plusSeconds(now, newLanguageSeconds);
    } else if (previous && previous->newLanguageUntil) {
        // Keeps the earlier end unchanged, so repeated counts do not prolong the period.
        newLanguageUntil = previous->newLanguageUntil;
    } else {
        newLanguageUntil = distantPast;
    }
}

// A later snapshot replaces one still waiting, so only the newest gets displayed.
void RecorderVitalsState::receive(RecorderVitals vitals, TimePoint now) {
    pending = std::move(vitals);
    tick(now);
}

void RecorderVitalsState::tick(TimePoint now) {
    if (!pending) return;
    // Returning here keeps pending for a later tick. The first snapshot passes at once, as there
    // is no last update yet.
    if (lastUpdate && std::chrono::duration<double>(now - *lastUpdate).count() < minimumInterval) return;
    // Compares with languages from displayed snapshots; a language in a replaced snapshot was
    // never added to seen.
    const bool heardNew = std::any_of(pending->languages.begin(), pending->languages.end(),
                                      [&](const std::string& code) { return !seen.contains(code); });
    if (heardNew) {
        newUntil = plusSeconds(now, RecorderVitals::newLanguageSeconds);
        seen.insert(pending->languages.begin(), pending->languages.end());
    }
    displayed = std::move(pending);
    // A moved-from optional still holds a value, so without the reset the next tick would display
    // an emptied snapshot.
    pending.reset();
    lastUpdate = now;
}

}  // namespace orvan
