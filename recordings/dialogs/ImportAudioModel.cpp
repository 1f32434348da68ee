/*
 * Carries an import from the chosen file to the controller's answer. A choice wipes the previous
 * file's verdict and starts an examination, whose answer fills the detail line and perhaps a
 * refusal; start() then hands the file and its follow-ups to the import hook. Slow work runs as
 * tasks in tasks_, and results reach the view through changed_, after which it reads the state
 * again.
 */
#include "recordings/dialogs/ImportAudioModel.h"

#include <cmath>

#include "base/LocaleTexts.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/dialogs/DialogTexts.h"

namespace orvan {

ImportAudioModel::ImportAudioModel(Hooks hooks, Executor& main) : hooks_(std::move(hooks)), tasks_(main) {
    // A running import isn't stored here but read through hooks_.importing(), so a change in the
    // controller only has to be passed on as a notification.
    if (hooks_.follow) watches_ = hooks_.follow([this] { changed_.notify(); });
}

void ImportAudioModel::appeared() {
    if (auto pending = hooks_.takePendingFile()) choose(std::move(*pending));
    // The empty() test keeps a second appeared() from replacing subscriptions already held.
    if (hooks_.followTemplates && templates_.empty()) templates_ = hooks_.followTemplates([this] { changed_.notify(); });
    if (!hooks_.minutesTemplate()) hooks_.refreshTemplates();
    tasks_.spawn(loadDefault());
}

Task<void> ImportAudioModel::loadDefault() {
    std::string code = co_await hooks_.defaultLanguage();
    // An empty code becomes "en" too, so start() never asks for a translation into an empty
    // language.
    target_ = code.empty() ? std::string("en") : std::move(code);
    changed_.notify();
}

void ImportAudioModel::choose(std::filesystem::path file) {
    file_ = file;
    // A refusal left from the previous file would keep canImport() false for the new one.
    refusal_.reset();
    detail_.clear();
    const std::uint64_t choice = ++choice_;
    changed_.notify();
    tasks_.spawn(examineTask(choice, std::move(file)));
}

Task<void> ImportAudioModel::examineTask(std::uint64_t choice, std::filesystem::path file) {
    const Examination found = co_await hooks_.examine(file);
    if (choice != choice_) co_return;  // another file was chosen meanwhile
    if (found.refusal) refusal_ = refusalText(*found.refusal, file.filename().string());
    // Set for a refused file as well, so its size and length stand beside the refusal.
    detail_ = detailText(found);
    changed_.notify();
}

void ImportAudioModel::setTranslate(bool on) {
    translate_ = on;
    changed_.notify();
}

void ImportAudioModel::setMinutes(bool on) {
    minutes_ = on;
    changed_.notify();
}

void ImportAudioModel::start() {
    if (!canImport()) return;
    std::optional<std::string> translateTo;
    if (translate_) translateTo = target_;
    std::optional<std::string> runAction;
    if (minutes_) {
        // The template is looked up at the press: if it has gone since the switch was turned on,
        // the import runs without an action.
        if (const auto id = hooks_.minutesTemplate()) runAction = id->lowercase();
    }
    // Set before the notification and the task, so a second press already fails canImport() while
    // the hook has yet to answer.
    starting_ = true;
    changed_.notify();
    tasks_.spawn(importTask(*file_, std::move(translateTo), std::move(runAction)));
}

Task<void> ImportAudioModel::importTask(std::filesystem::path file, std::optional<std::string> translateTo,
                                        std::optional<std::string> runAction) {
    const Outcome outcome = co_await hooks_.importAudio(std::move(file), std::move(translateTo), std::move(runAction));
    starting_ = false;
    if (outcome.imported) {
        changed_.notify();
        // Comes last, because closing may end the dialog and this task with it.
        hooks_.close();
        co_return;
    }
    refusal_ = outcome.notice.value_or("The file wasn't imported. Try again, or choose another file.");
    changed_.notify();
}

void ImportAudioModel::cancel() {
    // While an import runs, the first cancel only stops it and leaves the dialog open; with none
    // running, cancel closes.
    if (hooks_.importing()) {
        hooks_.cancelImport();
        return;
    }
    hooks_.close();
}

std::string ImportAudioModel::zoneTitle() const { return file_ ? file_->filename().string() : kDropPrompt; }

std::string ImportAudioModel::zoneDetail(const CopyTable* copy) const {
    // Blank between a choice and its examination's answer, since choose() clears detail_.
    return file_ ? detail_ : statusWords(copy, "import.limits");
}

std::string ImportAudioModel::translateTitle() const {
    return "Translate to " + englishLanguageName(target_) + " when done";
}

std::string ImportAudioModel::progressLabel(const Progress& progress) {
    return (progress.extracting ? "Taking the sound from " : "Preparing ") + progress.name + "\u2026";
}

std::string ImportAudioModel::refusalText(RecordingImportLimit::Refusal refusal, const std::string& name) {
    switch (refusal) {
        case RecordingImportLimit::Refusal::unreadable:
            return name + " isn\u2019t an audio or video file Orvan can read.";
        case RecordingImportLimit::Refusal::noSound: return name + " has no sound to transcribe.";
        case RecordingImportLimit::Refusal::tooLong:
            return name + " is longer than 4 hours. Choose a file up to 4 hours, or shorten it first.";
    }
    return name;
}

std::string ImportAudioModel::detailText(const Examination& examination) {
    // 5,000,000 bytes / 1,048,576 is 4.77, shown as "5 MB"; an unknown size shows as "0 MB".
    const double megabytes = examination.bytes ? static_cast<double>(*examination.bytes) / 1048576.0 : 0.0;
    const double seconds = std::isfinite(examination.seconds) ? examination.seconds : 0.0;
    return std::to_string(std::llround(megabytes)) + " MB · " + shortDurationText(seconds) +
           (examination.hasVideo ? " · video: its sound is imported" : " · from your files");
}

}  // namespace orvan
