#include "launcher/tools/BackgroundCapture.h"

#include "base/async/RunLoop.h"
#include "launcher/gateway/PlatformAccess.h"
#include "launcher/tools/CaptureImage.h"
#include "launcher/tools/FrontAppReaders.h"
#include "os/pasteboard/Pasteboard.h"

namespace orvan {

BackgroundCapture::BackgroundCapture(Options options)
    : loop_(*options.loop),
      pasteboard_(*options.pasteboard),
      readers_(*options.readers),
      work_(options.work != nullptr ? *options.work : blockingExecutor()),
      ownProcessID_(options.ownProcessID),
      ownAppID_(std::move(options.ownAppID)),
      captureClipboard_(std::move(options.captureClipboard)),
      convertImage_(options.convertImage ? std::move(options.convertImage) : imagePayloadFromPasteboard),
      tasks_(loop_) {}

BackgroundCapture::~BackgroundCapture() {
    if (timer_) timer_->stop();
}

std::optional<std::string> BackgroundCapture::appID(const std::optional<RunningApplication>& app) const {
    if (!app || app->name.empty()) return std::nullopt;
    return app->name;
}

bool BackgroundCapture::isExternal(const std::optional<RunningApplication>& app) const {
    // This app's windows by their process: the window manager may spell its class otherwise than `ownAppID`.
    if (!appID(app)) return false;
    if (ownProcessID_ != 0 && app->processID == ownProcessID_) return false;
    return appID(app) != ownAppID_;
}

void BackgroundCapture::setAccessGranted(bool granted) {
    accessGranted_ = granted;
    if (granted) {
        start();
    } else {
        stop();
    }
}

void BackgroundCapture::start() {
    if (!accessGranted_ || running_) return;
    running_ = true;
    if (std::optional<RunningApplication> front = readers_.frontApplication();
        front && front->processID != ownProcessID_) {
        lastExternal_ = front;
    }
    activations_ = readers_.watchActivations([this](std::optional<RunningApplication> app) {
        if (app && app->processID != ownProcessID_) lastExternal_ = std::move(app);
        poll();
    });
    lastClipChange_ = pasteboard_.changeCount();
    clipboardChanges_ = pasteboard_.observeChanges([this] {
        if (!accessGranted_) return;
        if (captureClipboard_) captureClipboard_();
        poll();
    });
    selectionChanges_ = readers_.watchSelection([this] { poll(); });
    if (!selectionChanges_) {
        timer_ = std::make_unique<RepeatingTimer>(loop_, loop_.clock(), tickInterval, [this] { poll(); });
        timer_->start();
    }
    poll();  // the selection as it is now
}

void BackgroundCapture::stop() {
    running_ = false;
    if (timer_) timer_->stop();
    timer_.reset();
    if (sampling_) sampling_->second.cancel();
    sampling_.reset();
    pending_ = false;
    activations_.reset();
    clipboardChanges_.reset();
    selectionChanges_.reset();
    lastExternal_.reset();
    lastSelectionText_.reset();
    lastSelectionAt_.reset();
    lastSelectionApp_.reset();
    lastClipText_.reset();
    lastClipImage_.reset();
    lastClipAt_.reset();
    lastClipApp_.reset();
    lastClipExcluded_ = false;
}

void BackgroundCapture::poll() {
    if (!accessGranted_ || !running_) return;
    if (sampling_) {
        pending_ = true;
        return;
    }
    pending_ = false;
    const std::uint64_t id = ++samplings_;
    TaskHandle<void> handle = tasks_.spawn(sampleWhileChanged(id));
    sampling_.emplace(id, std::move(handle));
}

Task<void> BackgroundCapture::sampleWhileChanged(std::uint64_t id) {
    struct Done {
        BackgroundCapture& capture;
        std::uint64_t id;
        ~Done() {
            if (capture.sampling_ && capture.sampling_->first == id) capture.sampling_.reset();
        }
    } done{*this, id};
    do {
        pending_ = false;
        if (!co_await sampleOnce()) co_return;
    } while (pending_ && accessGranted_);
}

Task<bool> BackgroundCapture::sampleOnce() {
    const std::optional<RunningApplication> front = readers_.frontApplication();
    const std::optional<std::string> frontID = appID(front);
    const std::optional<std::string> name = front ? std::optional<std::string>(front->name) : std::nullopt;
    const bool external = isExternal(front);
    std::optional<PasteboardSnapshot> clip = PasteboardSnapshot::read(lastClipChange_, pasteboard_);
    const TimePoint tickTime = loop_.clock().wallNow();

    std::optional<Sample> result;
    try {  // a catch of its own: a cancellation ends the capture quietly
        result = co_await offload(work_, [clip, external, readers = &readers_, convert = convertImage_] {
            Sample s;
            if (clip) s.image = convert(*clip);
            if (external) s.text = readers->selectedText();
            return s;
        });
    } catch (const CancellationError&) {
        co_return false;
    }
    if (!accessGranted_ || co_await isCancelled()) co_return false;

    if (clip) {
        // A secret copy was not read: it is the newest change, with nothing in it to offer.
        lastClipChange_ = clip->changeCount;
        lastClipImage_ = result->image;
        lastClipText_ = result->image ? std::nullopt : clip->text;
        lastClipAt_ = tickTime;
        lastClipExcluded_ = clip->secret || !external;
        lastClipApp_.emplace(name, frontID);
    }

    if (!external || appID(readers_.frontApplication()) != frontID) co_return true;
    if (result->text && !result->text->empty()) {
        if (lastSelectionText_ != result->text || lastSelectionApp_ != frontID) {
            lastSelectionText_ = result->text;
            lastSelectionAt_ = loop_.clock().wallNow();
            lastSelectionApp_ = frontID;
        }
    } else if (lastSelectionApp_ == frontID) {
        lastSelectionText_.reset();
        lastSelectionAt_.reset();
    }
    co_return true;
}

std::optional<CapturePickup> BackgroundCapture::clipboardPickup() const {
    if (!lastClipAt_ || (!lastClipText_ && !lastClipImage_)) return std::nullopt;
    CapturePickup pickup{.fromSelection = false,
                         .seenAt = *lastClipAt_,
                         .clipboardChange = lastClipChange_,
                         .excluded = lastClipExcluded_};
    if (lastClipApp_) {
        pickup.app = lastClipApp_->first;
        pickup.appID = lastClipApp_->second;
    }
    return pickup;
}

CaptureSnapshot BackgroundCapture::sampleSelection(std::optional<RunningApplication> app) {
    const TimePoint now = loop_.clock().wallNow();
    if (!accessGranted_) return CaptureSnapshot::empty(now);
    if (captureClipboard_) captureClipboard_();
    poll();
    std::optional<FocusSnapshot> focus = app ? readers_.focusSnapshot(app->processID) : std::nullopt;
    const std::optional<std::string> id = appID(app);
    // The selection of the app in front is read again now: a new selection within the same app gives the
    // selection owner no change to report, and the last sampling may be older than it.
    if (isExternal(app)) {
        const std::optional<RunningApplication> front = readers_.frontApplication();
        if (front && front->processID == app->processID) {
            std::optional<std::string> text = readers_.selectedTextNow();
            if (text && !text->empty() && (lastSelectionText_ != text || lastSelectionApp_ != id)) {
                lastSelectionText_ = std::move(text);
                lastSelectionApp_ = id;
                lastSelectionAt_ = loop_.clock().wallNow();
            }
        }
    }
    const bool candidate = lastSelectionText_.has_value() && lastSelectionApp_ == id;
    const TimePoint selectionTime = candidate ? lastSelectionAt_.value_or(kDistantPast) : kDistantPast;
    const TimePoint clipTime = lastClipAt_.value_or(kDistantPast);

    CaptureSnapshot snapshot{.sourceApp = app, .focus = std::move(focus), .takenAt = now};
    if (clipTime > selectionTime || !candidate) {
        snapshot.selectedText = lastClipText_;
        snapshot.image = lastClipImage_;
        snapshot.pickup = clipboardPickup();
    } else {
        snapshot.selectedText = lastSelectionText_;
        snapshot.pickup = CapturePickup{.fromSelection = true,
                                        .seenAt = selectionTime,
                                        .app = app ? std::optional<std::string>(app->name) : std::nullopt,
                                        .appID = id};
    }
    return snapshot;
}

std::optional<std::string> BackgroundCapture::selectionText(const std::optional<RunningApplication>& app) const {
    if (!accessGranted_ || !app) return std::nullopt;
    if (!lastSelectionText_ || lastSelectionText_->empty()) return std::nullopt;
    if (lastSelectionApp_ != appID(app)) return std::nullopt;
    return lastSelectionText_;
}

}  // namespace orvan
