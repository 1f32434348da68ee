#include "launcher/clipboard/ClipboardHistoryModel.h"

#include <unicode/locid.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "base/Encoding.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Cancellation.h"
#include "base/async/Clock.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/ThreadPool.h"
#include "os/crypto/Crypto.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/Pasteboard.h"

namespace orvan {
namespace {

class QtClipboardImageCodec final : public ClipboardImageCodec {
public:
    std::optional<ImageCodec::PNGPicture> png(const Bytes& data) const override {
        try {
            return ImageCodec::pngPicture(data);
        } catch (const ImageCodec::ImageCodecError&) {
            return std::nullopt;
        }
    }
    std::optional<ImageCodec::Bitmap> bitmap(const Bytes& png, int longestSide) const override {
        try {
            return ImageCodec::boundedBitmap(png, longestSide);
        } catch (const ImageCodec::ImageCodecError&) {
            return std::nullopt;
        }
    }
};

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

const ClipboardImageCodec& ClipboardImageCodec::qt() {
    static const QtClipboardImageCodec codec;
    return codec;
}

ClipboardHistoryModel::ClipboardHistoryModel(Options options)
    : options_(std::move(options)), useID_(UUID::random()), tasks_(*options_.loop) {
    if (!options_.files) options_.files = &blockingExecutor();
    if (!options_.work) options_.work = &threadPool();
    if (!options_.images) options_.images = &ClipboardImageCodec::qt();
    enabled_ = options_.defaults->boolValue(enabledKey).value_or(true);
    archive_ = std::make_unique<ClipboardArchive>(options_.folder, *options_.clock, *options_.files);
}

ClipboardHistoryModel::~ClipboardHistoryModel() { tasks_.close(); }

// Published fields.

void ClipboardHistoryModel::setQuery(std::string query) {
    if (query == query_) return;
    query_ = std::move(query);
    selectedIndex_ = 0;
    status_.reset();
    notify();
}

void ClipboardHistoryModel::setFilter(std::string filter) {
    filter_ = std::move(filter);
    selectedIndex_ = 0;
    notify();
}

void ClipboardHistoryModel::setSelectedIndex(int index) {
    selectedIndex_ = index;
    notify();
}

void ClipboardHistoryModel::setStatus(std::optional<std::string> status) {
    status_ = std::move(status);
    notify();
}

void ClipboardHistoryModel::setEnabled(bool enabled) {
    enabled_ = enabled;
    options_.defaults->set(enabledKey, enabled);
    notify();
}

std::vector<ClipboardRecord> ClipboardHistoryModel::visible() const {
    std::vector<ClipboardRecord> shown;
    Visibility shows(*this);
    for (const auto& record : records_) {
        if (shows(record)) shown.push_back(record);
    }
    return shown;
}

ClipboardHistoryModel::Visibility::Visibility(const ClipboardHistoryModel& history) : filter_(history.filter_) {
    if (history.query_.empty()) return;
    collator_ = searchCollator();
    key_ = filter_ + '\n' + collator_->locale() + '\n' + history.query_;
    finder_ = std::make_unique<text::Collator::Finder>(*collator_, history.query_);
}

ClipboardHistoryModel::Visibility::~Visibility() = default;

std::shared_ptr<const text::Collator> ClipboardHistoryModel::searchCollator() {
    // As ClipboardRecord::matches compares.
    return text::Collator::shared(icu::Locale::getDefault().getName(),
                                  {.strength = text::CollationStrength::secondary, .numeric = false});
}

bool ClipboardHistoryModel::Visibility::operator()(const ClipboardRecord& record, const ClipboardSearchTexts* weighed) {
    if (filter_ != "all" && toString(record.kind) != filter_) return false;
    if (!finder_) return true;
    return record.matchesBy([&](std::string_view text, ClipboardRecord::SearchedField field) {
        if (!weighed) return finder_->contains(text);
        switch (field) {
            case ClipboardRecord::SearchedField::text: return finder_->contains(text, weighed->text);
            case ClipboardRecord::SearchedField::source: return finder_->contains(text, weighed->source);
            case ClipboardRecord::SearchedField::title: return finder_->contains(text, weighed->title);
        }
        return false;
    });
}

std::optional<ClipboardRecord> ClipboardHistoryModel::selected() const {
    auto shown = visible();
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(shown.size())) return std::nullopt;
    return std::move(shown[static_cast<std::size_t>(selectedIndex_)]);
}

Observable::Subscription ClipboardHistoryModel::observeStored(std::function<void(const ClipboardRecord&)> stored) {
    return storedSignal_.observe([this, stored = std::move(stored)] {
        if (lastStored_) stored(*lastStored_);
    });
}

// Access, loading and preparing.

void ClipboardHistoryModel::setAccessGranted(bool granted) {
    accessGranted_ = granted;
    if (!granted) {
        ++captureGeneration_;
        if (captureHandle_.valid()) captureHandle_.cancel();
        captureTask_.reset();
        target_.reset();
        targetFocus_.reset();
    }
    notify();
}

void ClipboardHistoryModel::loadIfNeeded() {
    if (!accessGranted_ || loadStarted_) return;
    loadStarted_ = true;
    perform(load());
}

void ClipboardHistoryModel::prepare(std::optional<RunningApplication> target, std::optional<FocusSnapshot> focus) {
    useID_ = UUID::random();
    isPasting_ = false;
    targetFocus_ = std::move(focus);
    loadIfNeeded();
    target_ = std::move(target);
    setQuery("");
    filter_ = "all";
    selectedIndex_ = 0;
    status_.reset();
    notify();
    capture();
}

void ClipboardHistoryModel::forgetClipboard() {
    ++captureGeneration_;
    lastChange_ = options_.pasteboard->changeCount();
}

// Capture.

void ClipboardHistoryModel::capture() {
    if (!accessGranted_ || !enabled_ || captureTask_) return;
    std::string source = options_.frontAppName ? options_.frontAppName().value_or("") : "";
    if (source.empty()) source = "Unknown app";
    Pasteboard& pasteboard = *options_.pasteboard;
    if (pasteboard.changeCount() == lastChange_) return;
    // A secret copy is consumed without its content being read.
    std::optional<PasteboardSnapshot> snapshot = PasteboardSnapshot::read(lastChange_, pasteboard);
    if (!snapshot) return;
    if (!snapshot->text && !snapshot->secret && !snapshot->imageData) {
        // Nothing readable yet: look again on the next polls, and give the change up on the fifth look.
        if (unreadable_.change != snapshot->changeCount) unreadable_ = {snapshot->changeCount, 0};
        if (++unreadable_.looks < unreadableLooks) return;
    }
    const std::uint64_t id = ++captureTasks_;
    captureTask_ = id;
    captureHandle_ = tasks_.spawn(
        runCapture(std::move(*snapshot), std::move(source), options_.clock->wallNow(), captureGeneration_, id));
}

Task<void> ClipboardHistoryModel::runCapture(PasteboardSnapshot snapshot, std::string source, TimePoint copiedAt,
                                             std::uint64_t generation, std::uint64_t task) {
    std::optional<CaptureResult> result = co_await buildOffLoop(std::move(snapshot), std::move(source), copiedAt);
    if (result && accessGranted_ && enabled_ && captureGeneration_ == generation) {
        lastChange_ = result->changeCount;
        if (result->record) perform(store(std::move(*result->record), std::move(result->png)));
    }
    if (captureTask_ != task) co_return;
    captureTask_.reset();
    // A change that came while this one was read is not reported again: take it now.
    if (accessGranted_ && enabled_ && options_.pasteboard->changeCount() != lastChange_) capture();
}

Task<std::optional<ClipboardHistoryModel::CaptureResult>> ClipboardHistoryModel::buildOffLoop(
    PasteboardSnapshot snapshot, std::string source, TimePoint copiedAt) {
    try {
        co_return co_await offload(
            *options_.work, [snapshot = std::move(snapshot), source = std::move(source), copiedAt,
                             images = options_.images] { return buildCapture(snapshot, source, copiedAt, *images); });
    } catch (...) {
        // Cancelled (access withdrawn) or refused: no result.
    }
    co_return std::nullopt;
}

void ClipboardHistoryModel::keep(const std::vector<PasteboardItem>& items, std::string source) {
    if (!accessGranted_ || !enabled_) return;
    std::optional<PasteboardSnapshot> snapshot = PasteboardSnapshot::of(items);
    if (!snapshot) return;
    if (source.empty()) source = "Unknown app";
    tasks_.spawn(runKeep(std::move(*snapshot), std::move(source), options_.clock->wallNow(), captureGeneration_));
}

Task<void> ClipboardHistoryModel::runKeep(PasteboardSnapshot snapshot, std::string source, TimePoint copiedAt,
                                          std::uint64_t generation) {
    std::optional<CaptureResult> result = co_await buildOffLoop(std::move(snapshot), std::move(source), copiedAt);
    if (result && result->record && accessGranted_ && enabled_ && captureGeneration_ == generation) {
        perform(store(std::move(*result->record), std::move(result->png)));
    }
}

std::string ClipboardHistoryModel::contentID(std::string_view prefix, const Bytes& content) {
    Bytes input(prefix.begin(), prefix.end());
    input.push_back(':');
    input.insert(input.end(), content.begin(), content.end());
    return hexEncode(crypto::sha256(input));
}

ClipboardHistoryModel::CaptureResult ClipboardHistoryModel::buildCapture(const PasteboardSnapshot& snapshot,
                                                                         const std::string& source, TimePoint copiedAt,
                                                                         const ClipboardImageCodec& images) {
    CaptureResult result{.changeCount = snapshot.changeCount};
    if (snapshot.secret) return result;
    ClipboardRecord record;
    record.source = source;
    record.copiedAt = copiedAt;
    if (snapshot.imageData) {
        if (static_cast<std::int64_t>(snapshot.imageData->size()) > maximumBytes) return result;
        auto picture = images.png(*snapshot.imageData);
        if (!picture || static_cast<std::int64_t>(picture->png.size()) > maximumBytes) return result;
        record.id = contentID("image", picture->png);
        record.kind = ClipboardRecord::Kind::image;
        record.byteCount = static_cast<std::int64_t>(picture->png.size());
        record.width = picture->size.width;
        record.height = picture->size.height;
        result.record = std::move(record);
        result.png = std::move(picture->png);
        return result;
    }
    if (!snapshot.text || snapshot.text->empty()) return result;
    if (static_cast<std::int64_t>(snapshot.text->size()) > maximumBytes) return result;
    // The archive keeps its index as JSON, which holds UTF-8 only: ill-formed bytes are repaired first.
    std::string text = text::isValidUTF8(*snapshot.text) ? *snapshot.text : text::sanitizeUTF8(*snapshot.text);
    if (static_cast<std::int64_t>(text.size()) > maximumBytes) return result;
    record.id = contentID("text", toBytes(text));
    record.kind = ClipboardRecord::Kind::text;
    record.byteCount = static_cast<std::int64_t>(text.size());
    record.text = std::move(text);
    result.record = std::move(record);
    return result;
}

// The operation chain.

void ClipboardHistoryModel::perform(Operation operation) {
    operations_.push_back(std::move(operation));
    if (operationsRunning_) return;
    operationsRunning_ = true;
    tasks_.spawn(runOperations());
}

Task<void> ClipboardHistoryModel::runOperations() {
    while (!operations_.empty()) {
        Operation operation = std::move(operations_.front());
        operations_.pop_front();
        std::optional<std::vector<ClipboardRecord>> list;
        std::exception_ptr failure;
        try {  // a catch of its own: a cancellation also marks the operations stopped
            list = co_await operation(*this);
        } catch (const CancellationError&) {
            operationsRunning_ = false;
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (list) {
            apply(std::move(*list));
        } else if (failure) {
            setStatus(std::string(accessFailedPrefix) + describe(failure));
        }
    }
    operationsRunning_ = false;
}

void ClipboardHistoryModel::apply(std::vector<ClipboardRecord> records) {
    const auto before = selected();
    records_ = std::move(records);
    loaded_ = true;
    const auto shown = visible();
    std::optional<int> found;
    if (before) {
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].id == before->id) {
                found = static_cast<int>(i);
                break;
            }
        }
    }
    if (found) {
        selectedIndex_ = *found;
    } else {
        selectedIndex_ = std::max(0, std::min(selectedIndex_, static_cast<int>(shown.size()) - 1));
    }
    notify();
}

ClipboardHistoryModel::Operation ClipboardHistoryModel::load() {
    return [](ClipboardHistoryModel& model) -> Task<std::vector<ClipboardRecord>> {
        auto loading = model.archive().load(model.options_.clock->wallNow());
        auto list = co_await std::move(loading);
        model.loaded_ = true;
        co_return list;
    };
}

ClipboardHistoryModel::Operation ClipboardHistoryModel::store(ClipboardRecord record, std::optional<Bytes> png) {
    // Runs once: the picture's bytes move on to the archive's file work instead of being copied on the main loop.
    return [record = std::move(record),
            png = std::move(png)](ClipboardHistoryModel& model) mutable -> Task<std::vector<ClipboardRecord>> {
        auto added = model.archive().add(record, std::move(png));
        auto list = co_await std::move(added);
        // The archive refuses some records without failing (an unsafe id, too large): only a kept one goes on.
        const bool kept = std::any_of(list.begin(), list.end(), [&](const auto& r) { return r.id == record.id; });
        if (kept) {
            model.lastStored_ = record;
            model.storedSignal_.notify();
            model.lastStored_.reset();
        }
        co_return list;
    };
}

ClipboardHistoryModel::Operation ClipboardHistoryModel::markUsed(ClipboardRecord record) {
    return [id = record.id](ClipboardHistoryModel& model) {
        return model.archive().markUsed(id, model.options_.clock->wallNow());
    };
}

ClipboardHistoryModel::Operation ClipboardHistoryModel::remove(std::string id) {
    return [id = std::move(id)](ClipboardHistoryModel& model) { return model.archive().remove(id); };
}

ClipboardHistoryModel::Operation ClipboardHistoryModel::clear() {
    return [](ClipboardHistoryModel& model) -> Task<std::vector<ClipboardRecord>> {
        auto cleared = model.archive().clear();
        co_await std::move(cleared);
        co_return std::vector<ClipboardRecord>{};
    };
}

// Pictures for display.

Task<std::shared_ptr<const ImageCodec::Bitmap>> ClipboardHistoryModel::image(ClipboardRecord record, bool thumbnail) {
    std::optional<Bytes> png = (co_await attemptUnlessCancelled(archive_->imageData(std::move(record)))).value;
    if (!png) co_return nullptr;
    const int longest = thumbnail ? thumbnailPixels : previewPixels;
    auto bitmap = co_await offload(*options_.work, [png = std::move(*png), longest, images = options_.images] {
        return images->bitmap(png, longest);
    });
    if (!bitmap) co_return nullptr;
    co_return std::make_shared<const ImageCodec::Bitmap>(std::move(*bitmap));
}

// Copy and paste.

std::optional<std::int64_t> ClipboardHistoryModel::write(const Bytes& content, bool isText) {
    ++captureGeneration_;
    Pasteboard& pasteboard = *options_.pasteboard;
    PasteboardItem item;
    item.data[std::string(isText ? Pasteboard::textType : Pasteboard::pngType)] = content;
    item.data[std::string(PasteboardSnapshot::historyMarkerType)] = Bytes{};
    try {
        pasteboard.writeItems({std::move(item)});  // one change, marked
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return pasteboard.changeCount();
}

bool ClipboardHistoryModel::canPaste(const std::optional<RunningApplication>& target) const {
    return options_.paste && target && options_.paste->trusted() && options_.paste->canPasteInto(*target);
}

void ClipboardHistoryModel::use(ClipboardRecord record, bool paste) {
    if (!accessGranted_ || isPasting_) return;
    if (paste && options_.recordPaste) options_.recordPaste();
    const std::uint64_t tick = options_.paste ? options_.paste->sessionTick() : 0;
    isPasting_ = true;
    useID_ = UUID::random();
    notify();
    tasks_.spawn(runUse(std::move(record), paste, target_, targetFocus_, tick, useID_));
}

Task<void> ClipboardHistoryModel::runUse(ClipboardRecord record, bool paste, std::optional<RunningApplication> target,
                                         std::optional<FocusSnapshot> focus, std::uint64_t tick, UUID use) {
    const auto finish = [this, use] {
        if (useID_ == use) {
            isPasting_ = false;
            notify();
        }
    };
    Bytes content;
    const bool isText = record.text.has_value();
    if (isText) {
        content = toBytes(*record.text);
    } else {
        std::optional<Bytes> read = (co_await attemptUnlessCancelled(archive_->imageData(record))).value;
        if (!read) {
            if (useID_ == use) setStatus(std::string(imageGoneText));
            finish();
            co_return;
        }
        content = std::move(*read);
    }
    const std::uint64_t nowTick = options_.paste ? options_.paste->sessionTick() : 0;
    if (!accessGranted_ || useID_ != use || nowTick != tick) {
        finish();
        co_return;
    }
    const auto change = write(content, isText);
    if (!change) {
        setStatus(std::string(copyFailedText));
        finish();
        co_return;
    }
    lastChange_ = *change;
    perform(markUsed(record));
    if (!paste) {
        setStatus(std::string(copiedText));
        finish();
        co_return;
    }
    if (options_.paste) options_.paste->hidePanel();
    if (canPaste(target)) {
        auto pasting = options_.paste->pasteIntoTarget(*target, focus, options_.pasteboard->changeCount());
        const bool pasted = co_await std::move(pasting);
        if (useID_ == use) setStatus(pasted ? std::nullopt : std::optional<std::string>(pasteByHandText));
    } else {
        setStatus(std::string(pasteByHandText));
        if (options_.paste) options_.paste->returnFocus(target, focus);
    }
    finish();
}

void ClipboardHistoryModel::useContent(Bytes content, bool isText, bool paste) {
    if (!accessGranted_ || isPasting_) return;
    const auto target = target_;
    const auto focus = targetFocus_;
    isPasting_ = true;
    useID_ = UUID::random();
    const auto change = write(content, isText);
    if (!change) {
        status_ = std::string(copyFailedText);
    } else {
        lastChange_ = *change;
        if (!paste) {
            status_ = std::string(copiedText);
        } else {
            if (options_.paste) options_.paste->hidePanel();
            if (canPaste(target)) {
                tasks_.spawn(reportPaste(*target, focus, options_.pasteboard->changeCount(), useID_, false));
            } else {
                status_ = std::string(pasteByHandText);
                if (options_.paste) options_.paste->returnFocus(target, focus);
            }
        }
    }
    isPasting_ = false;
    notify();
}

Task<void> ClipboardHistoryModel::reportPaste(RunningApplication target, std::optional<FocusSnapshot> focus,
                                              std::int64_t change, UUID use, bool byUseID) {
    auto pasting = options_.paste->pasteIntoTarget(std::move(target), std::move(focus), change);
    const bool pasted = co_await std::move(pasting);
    if (byUseID && useID_ != use) co_return;
    if (!pasted) setStatus(std::string(pasteByHandText));
}

}  // namespace orvan
