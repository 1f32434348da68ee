/*
 * Derives the enabled buttons and the recorder pill from the recordings controller and publishes
 * them as two observable values. The constructor subscribes refresh to the controller, and each
 * refresh recomputes both values from scratch. User actions take the other direction, straight to
 * the window's navigation, and do nothing without one.
 */
#include "recordings/screens/RecordingsHeaderModel.h"

#include "core/jobs/ClockText.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/screens/RecordingsScreens.h"
#include "windows/scene/MainNavigation.h"

namespace orvan {

RecordingsHeaderModel::RecordingsHeaderModel(Options options) : options_(std::move(options)) {
    watches_ = options_.shown->follow([this] { refresh(); }, ShowsTime::no);
    // Fills both values at the start; before this the buttons hold their defaults, which are all
    // enabled.
    refresh();
}

void RecordingsHeaderModel::refresh() {
    const RecordingsShown& model = *options_.shown;
    const bool capturing = model.activeID()->has_value();
    buttons_.set({.importAudio = !capturing && !model.importing()->has_value(),
                  .recordOffline = !capturing,
                  .record = !capturing});
    // Read in place: this runs with each level report, and the manifest grows all through the capture.
    const RecordingManifest* active = options_.showLivePill ? model.activeManifest() : nullptr;
    // Covers both having no active manifest and a header that is set to show no pill.
    if (!active) {
        pill_.set(std::nullopt);
        return;
    }
    // Only paused picks the paused words, while the dot below pulses only for recording.
    const std::string key =
        active->capture == CaptureState::paused ? "recorder.pill.paused" : "recorder.pill.recording";
    const CopyTable* table = options_.copy ? options_.copy() : nullptr;
    pill_.set(RecordingsHeaderPill{.pulsing = active->capture == CaptureState::recording,
                                   .words = table ? table->words(key, {}) : key,
                                   .clock = formatClock(model.elapsedSeconds(*active))});
}

void RecordingsHeaderModel::importAudio() {
    if (options_.navigation) options_.navigation->setOverlay(MainNavigation::Overlay::importAudio());
}

void RecordingsHeaderModel::recordOffline() {
    // The argument is the sole difference from record(), which opens the same overlay with false.
    if (options_.navigation) options_.navigation->setOverlay(MainNavigation::Overlay::newRecording(true));
}

void RecordingsHeaderModel::record() {
    if (options_.navigation) options_.navigation->setOverlay(MainNavigation::Overlay::newRecording(false));
}

void RecordingsHeaderModel::openRecorder() {
    if (options_.navigation) options_.navigation->setPage(MainNavigation::Page::recorder());
}

}  // namespace orvan
