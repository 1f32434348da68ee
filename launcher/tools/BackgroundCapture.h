#pragma once

// The launcher's picture of what the person last selected or copied in another app. While access is granted
// (signed in) it remembers the last other app that became active and samples the front app's selection and
// the clipboard when something changes: another app comes to the front, the clipboard changes (the clipboard
// history is then asked to capture too) or the selection does. Nothing runs while nothing changes; only readers
// that cannot report selection changes are looked at every 0.4 s. Image conversion and the selection read run
// off the main thread, one sampling at a time; a change seen during one leads to one more. When the launcher opens it
// builds the snapshot for the app it was called over: that app's focus and either its selection (read again then,
// when that app is in front, waiting at most half a second) or the freshest clipboard change, whichever was seen
// later. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/async/Async.h"
#include "base/async/RepeatingTimer.h"
#include "base/async/TaskScope.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "launcher/panel/PasteboardSnapshot.h"

namespace orvan {

class Clock;
class Executor;
class FrontAppReaders;
class Pasteboard;
class RunLoop;

class BackgroundCapture final : public LauncherContextCapture {
public:
    struct Options {
        RunLoop* loop = nullptr;             // required: the main loop
        Pasteboard* pasteboard = nullptr;    // required
        FrontAppReaders* readers = nullptr;  // required
        Executor* work = nullptr;            // the selection read and image conversion; default blocking work
        std::int64_t ownProcessID = 0;
        std::optional<std::string> ownAppID;  // this app's class name
        // The clipboard history's capture, asked on every clipboard change and when the launcher opens.
        std::function<void()> captureClipboard;
        // Turns a clipboard reading's image into PNG (default imagePayloadFromPasteboard).
        std::function<std::optional<ImagePayload>(const PasteboardSnapshot&)> convertImage;
    };

    // How often readers that cannot report selection changes are looked at.
    static constexpr Duration tickInterval = std::chrono::milliseconds(400);

    explicit BackgroundCapture(Options options);
    ~BackgroundCapture() override;

    bool accessGranted() const { return accessGranted_; }
    // Signed in: starts; signed out: stops and forgets what was captured.
    void setAccessGranted(bool granted);
    // Begins observing and sampling; nothing without access or while running.
    void start();
    // Ends observing and sampling and forgets the last app, selection and clipboard change.
    void stop();
    bool running() const { return running_; }

    CaptureSnapshot sampleSelection(std::optional<RunningApplication> app) override;
    std::optional<RunningApplication> lastExternalApplication() const override { return lastExternal_; }
    // The last sampled selection of the app, if it was read there.
    std::optional<std::string> selectionText(const std::optional<RunningApplication>& app) const;

    // Samples now, or once more after the sampling in flight.
    void poll();
    bool sampling() const { return sampling_.has_value(); }

private:
    struct Sample {
        std::optional<ImagePayload> image;
        std::optional<std::string> text;
    };
    Task<void> sampleWhileChanged(std::uint64_t id);
    // False when cancelled.
    Task<bool> sampleOnce();
    std::optional<CapturePickup> clipboardPickup() const;
    std::optional<std::string> appID(const std::optional<RunningApplication>& app) const;
    bool isExternal(const std::optional<RunningApplication>& app) const;

    RunLoop& loop_;
    Pasteboard& pasteboard_;
    FrontAppReaders& readers_;
    Executor& work_;
    std::int64_t ownProcessID_;
    std::optional<std::string> ownAppID_;
    std::function<void()> captureClipboard_;
    std::function<std::optional<ImagePayload>(const PasteboardSnapshot&)> convertImage_;

    bool accessGranted_ = false;
    bool running_ = false;
    bool pending_ = false;                   // a change came during the sampling in flight
    std::unique_ptr<RepeatingTimer> timer_;  // only for readers that cannot report selection changes
    Observable::Subscription activations_;
    Observable::Subscription clipboardChanges_;
    std::optional<Observable::Subscription> selectionChanges_;
    std::optional<RunningApplication> lastExternal_;
    std::optional<std::pair<std::uint64_t, TaskHandle<void>>> sampling_;
    std::uint64_t samplings_ = 0;
    std::optional<std::string> lastSelectionText_;
    std::optional<TimePoint> lastSelectionAt_;
    std::optional<std::string> lastSelectionApp_;
    std::optional<std::string> lastClipText_;
    std::optional<ImagePayload> lastClipImage_;
    std::optional<TimePoint> lastClipAt_;
    std::int64_t lastClipChange_ = 0;
    bool lastClipExcluded_ = false;
    std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> lastClipApp_;  // name, id
    TaskScope tasks_;  // last: cancelled and waited for first
};

}  // namespace orvan
