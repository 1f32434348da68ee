// Importing an audio or video file as a recording of this computer: the look at the file, the refusals, and the
// whole road of one import (the sound of a video extracted first, then decoded into the store, then sent).
// The picked file is never changed; only the folder of a video's extracted sound is removed at the end.

#include <atomic>
#include <limits>
#include <memory>

#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "os/media/MediaFile.h"
#include "os/monitors/SystemConditions.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/live/AudioImporter.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/VideoAudioExtractor.h"

namespace orvan {

namespace {

constexpr std::string_view kImportBusy = "Finish the current recording or import first, and check your account.";

// The free space the capture engine reads, for the importer: the store's volume whatever folder is asked.
class CaptureFreeSpace final : public FreeSpace {
public:
    explicit CaptureFreeSpace(MacCapture::FreeSpace read) : read_(std::move(read)) {}
    std::optional<std::int64_t> availableBytes(const std::filesystem::path&) override {
        return read_ ? read_() : std::nullopt;
    }

private:
    MacCapture::FreeSpace read_;
};

std::string noSoundText(const std::string& name) { return name + " has no sound to transcribe."; }
std::string tooLongText(const std::string& name) {
    return name + " is longer than 4 hours. Choose a file up to 4 hours, or shorten it first.";
}

}  // namespace

void RecordingsModel::makeImporters() {
    importer_ = AudioImporter::create(loop_, std::make_shared<CaptureFreeSpace>(config_.freeSpace));
    std::filesystem::path temporary = config_.temporaryFolder;
    if (temporary.empty()) {
        std::error_code error;
        temporary = std::filesystem::temp_directory_path(error);
        if (error) temporary = "/tmp";
    }
    videoExtractor_ = std::make_shared<VideoAudioExtractor>(clock_, loop_.ref(), std::move(temporary));
}

Task<RecordingsModel::ImportInspection> RecordingsModel::inspectImport(std::filesystem::path file) const {
    Executor& blocking = *config_.blocking;
    // What cannot be read counts as no tracks and no duration: a pipe, a device or a folder among them (the media
    // layer opens only regular files). A cancel of the calling task stops the look.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const media::MediaInfo info = co_await onCancel([stop] { stop->store(true); }, offload(blocking, [file, stop] {
                                                        try {
                                                            return media::probe(file, [stop] { return stop->load(); });
                                                        } catch (const std::exception&) {
                                                            return media::MediaInfo{0, 0, 0.0};
                                                        }
                                                    }));
    ImportInspection inspection;
    inspection.refusal = RecordingImportLimit::check(info.audioTracks, info.durationSeconds);
    inspection.isVideo = info.videoTracks > 0;
    co_return inspection;
}

std::string RecordingsModel::importRefusal(RecordingImportLimit::Refusal refusal, const std::string& name) {
    switch (refusal) {
        case RecordingImportLimit::Refusal::unreadable:
            return name + " isn\u2019t an audio or video file Orvan can read.";
        case RecordingImportLimit::Refusal::noSound: return noSoundText(name);
        case RecordingImportLimit::Refusal::tooLong: return tooLongText(name);
    }
    return name + " isn\u2019t an audio or video file Orvan can read.";
}

bool RecordingsModel::sameAccount(const Identity& identity) const {
    return hasValidGrant() && grant_.get() && grant_.get()->identity.userID == identity.userID &&
           grant_.get()->identity.workspaceID == identity.workspaceID;
}

void RecordingsModel::cancelImport() {
    if (const auto& running = importing_.get(); running && !running->lastStep) importStopped_ = running->id;
    if (importer_) importer_->cancel();
    if (videoExtractor_) videoExtractor_->cancel();
}

Task<RecordingsModel::ImportOutcome> RecordingsModel::importAudio(std::filesystem::path file,
                                                                  std::optional<std::string> translateTo,
                                                                  std::optional<std::string> runAction) {
    return importOn(shared_from_this(), std::move(file), std::move(translateTo), std::move(runAction));
}

Task<RecordingsModel::ImportOutcome> RecordingsModel::importOn(std::shared_ptr<RecordingsModel> self,
                                                               std::filesystem::path file,
                                                               std::optional<std::string> translateTo,
                                                               std::optional<std::string> runAction) {
    const auto refused = [&self](std::string text) {
        self->setNotice(text);
        return ImportOutcome{false, std::move(text)};
    };
    auto busy = [&] {
        return !self->hasValidGrant() || !self->grant_.get() || !self->store_ || self->activeID_.get() ||
               self->importing_.get();
    };
    if (busy()) co_return refused(std::string(kImportBusy));
    const Identity identity = self->grant_.get()->identity;
    const std::string name = file.filename().string();
    const ImportInspection inspection = co_await self->inspectImport(file);
    if (inspection.refusal) co_return refused(importRefusal(*inspection.refusal, name));
    // The look at the file took a while: one import at a time still, and a changed account ends it quietly.
    if (!self->sameAccount(identity)) co_return ImportOutcome{};
    if (busy()) co_return refused(std::string(kImportBusy));

    const RecordingManifest manifest =
        RecordingManifest::make(UUID::random(), identity, file.stem().string(), self->clock_.wallNow(), 16000);
    const UUID id = manifest.id;
    if ((translateTo || runAction) && self->options_) {
        self->options_->items[id] = RecordingOptions{std::nullopt, false, translateTo, runAction};
        self->options_->save();
    }
    const bool video = inspection.isVideo;
    const double weight = video ? 0.5 : 1.0;
    self->importing_.publish(ImportProgress{id, name, 0, video});

    std::weak_ptr<RecordingsModel> weak = self;
    // Reports for an import that ended (or another one) change nothing.
    self->videoExtractor_->onProgress = [weak, id](double p) {
        auto model = weak.lock();
        if (!model || !model->importing_.get() || model->importing_.get()->id != id) return;
        model->importing_.publish(ImportProgress{id, model->importing_.get()->name, 0.5 * p, true});
    };
    // Most reports only move the fraction: the manifest, and the list's observers, change once per stored batch.
    self->importer_->onUpdate = [weak, id, weight, applied = std::shared_ptr<const RecordingManifest>()](
                                    const std::shared_ptr<const RecordingManifest>& m, double p) mutable {
        auto model = weak.lock();
        if (!model || !model->importing_.get() || model->importing_.get()->id != id) return;
        if (m != applied) {
            applied = m;
            model->applyManifest(*m);
        }
        model->importing_.publish(ImportProgress{id, model->importing_.get()->name, (1 - weight) + weight * p, false});
    };
    self->importer_->onLastStep = [weak, id] {
        auto model = weak.lock();
        if (!model || !model->importing_.get() || model->importing_.get()->id != id) return;
        ImportProgress last = *model->importing_.get();
        last.lastStep = true;
        model->importing_.publish(std::move(last));
    };

    std::optional<std::filesystem::path> extracted;
    std::optional<RecordingManifest> imported;
    std::exception_ptr failure;
    bool accountChanged = false;
    try {  // the import's steps fail as one: the sound taken from a video, then the file imported
        if (video) {
            extracted = co_await self->videoExtractor_->run(file);
            accountChanged = !self->sameAccount(identity);
        }
        if (!accountChanged && self->importStopped_ == id) throw CancellationError();
        if (!accountChanged)
            imported = co_await self->importer_->run(extracted.value_or(file), manifest, self->store_,
                                                     std::numeric_limits<std::int64_t>::max());
    } catch (...) {
        failure = std::current_exception();
    }

    if (!accountChanged && !self->sameAccount(identity)) accountChanged = true;
    ImportOutcome outcome;
    if (!accountChanged && imported) {
        outcome.imported = true;
        self->applyManifest(*imported);
        self->endImport(id);
    } else if (!accountChanged && failure) {
        // A list that does not read leaves the one shown as it was.
        Attempt<std::vector<RecordingManifest>> list = co_await attemptUnlessCancelled(
            self->capture_->perform<std::vector<RecordingManifest>>([](RecordingStore& s) { return s.list(); }));
        if (list.succeeded()) self->publishRecordings(std::move(*list.value));
        outcome.notice = self->importFailureText(failure, name, video && !extracted, id);
        self->setNotice(outcome.notice);
    }
    self->endImport(id);
    if (extracted) {
        const std::filesystem::path folder = extracted->parent_path();
        co_await offload(*self->config_.blocking, [folder] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    }
    // The import ends here, with the audio in the store: its sending is the controller's work from now on and
    // shows in the recording's row, so whoever waits for the import (the dialog) is not held until it is sent.
    if (outcome.imported && self->sameAccount(identity)) self->spawnTask(self->sendAudio(id));
    co_return outcome;
}

void RecordingsModel::endImport(const UUID& id) {
    if (importStopped_ == id) importStopped_.reset();
    if (importing_.get() && importing_.get()->id == id) importing_.publish(std::nullopt);
}

std::string RecordingsModel::importFailureText(const std::exception_ptr& failure, const std::string& name,
                                               bool extracting, const UUID& id) const {
    try {  // a catch of its own: each kind of failure has its own words
        std::rethrow_exception(failure);
    } catch (const VideoExtractionError& e) {
        switch (e.kind()) {
            case VideoExtractionError::Kind::noAudio: return noSoundText(name);
            case VideoExtractionError::Kind::durationLimit: return tooLongText(name);
            case VideoExtractionError::Kind::sizeLimit:
            case VideoExtractionError::Kind::failed:
                return "The sound couldn\u2019t be taken from " + name +
                       ". Try again, or choose another file. Your video is unchanged.";
        }
    } catch (const CancellationError&) {
        if (extracting) return "Import cancelled. Your video is unchanged.";
        if (listed(id)) return "Import paused. The original file is unchanged; what was prepared can be retried.";
        return "Import cancelled. The original file is unchanged.";
    } catch (const RecordingError& e) {
        if (e.kind() == RecordingError::Kind::lowStorage)
            return "There isn't enough free space on this computer to prepare this audio. The original file is "
                   "unchanged.";
    } catch (...) {}
    return "This audio could not be prepared. Check its format and the space on this computer. The original file "
           "is unchanged.";
}

}  // namespace orvan
