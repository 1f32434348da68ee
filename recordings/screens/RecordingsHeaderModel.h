#pragma once

// RecordingsHeaderModel: what the recordings section's header shows over its pages, worked out from the
// recordings controller: whether Import audio, Record offline and Record can be used (not while a capture runs;
// Import audio not while an import runs either), and the recorder pill of the capture that runs, with its words
// from the status-text table and its clock. Each part tells its observers only when it changes; the buttons'
// overlays and the pill's page go to the window's navigation. No Qt. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"

namespace orvan {

class CopyTable;
class MainNavigation;
class RecordingsShown;

struct RecordingsHeaderButtons {
    bool importAudio = true;
    bool recordOffline = true;
    bool record = true;
    bool operator==(const RecordingsHeaderButtons&) const = default;
};

// The pill of the capture that runs: a pulsing dot while it records, its words and its clock.
struct RecordingsHeaderPill {
    bool pulsing = false;
    std::string words;
    std::string clock;
    bool operator==(const RecordingsHeaderPill&) const = default;
};

class RecordingsHeaderModel {
public:
    struct Options {
        std::shared_ptr<RecordingsShown> shown;
        MainNavigation* navigation = nullptr;
        // The status texts as they stand now (none, or none read yet: the keys show).
        std::function<const CopyTable*()> copy;
        // The recorder page shows the capture itself: no pill there.
        bool showLivePill = true;
    };

    explicit RecordingsHeaderModel(Options options);
    RecordingsHeaderModel(const RecordingsHeaderModel&) = delete;
    RecordingsHeaderModel& operator=(const RecordingsHeaderModel&) = delete;

    const ObservableValue<RecordingsHeaderButtons>& buttons() const { return buttons_; }
    // None while no capture runs (or on the recorder page).
    const ObservableValue<std::optional<RecordingsHeaderPill>>& pill() const { return pill_; }

    void refresh();

    void importAudio();
    void recordOffline();
    void record();
    void openRecorder();

private:
    Options options_;
    ObservableValue<RecordingsHeaderButtons> buttons_;
    ObservableValue<std::optional<RecordingsHeaderPill>> pill_;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan
