/*
 * Binds the recording dialogs to the controller by filling structs of callbacks that the dialogs'
 * models and views call. The `shown` face gives the hooks the published state, and the
 * RecordingOperations face does the work. State is read at the moment of each call, so a list,
 * library or title that changes while a dialog is open is seen the next time a hook runs. The hook
 * closures and the coroutines that use the controller hold it by shared_ptr, which keeps it alive
 * while they need it. Work whose result nobody waits for is spawned on the main loop; other hooks
 * return a Task for the model to run.
 */
#include "recordings/dialogs/RecordingDialogModels.h"

#include <cmath>
#include <map>
#include <system_error>

#include "base/Files.h"
#include "base/async/Offload.h"
#include "base/async/Spawn.h"
#include "os/media/MediaFile.h"
#include "recordings/assistant/ActionTemplates.h"
#include "recordings/controller/RecordingOperations.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/dialogs/DialogTexts.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/RecordingsScreens.h"

namespace orvan {

namespace {

// The template is found by this exact name, so one with another spelling leaves minutesTemplate
// with no id to give.
constexpr const char* kMinutesTemplate = "Meeting minutes";
// The most pages of a transcript an export reads.
constexpr std::int64_t kExportPageLimit = 500;

// The language most of the passages say they are in (the first of those on a tie); none when none says.
std::optional<std::string> mostSpokenLanguage(const std::vector<ServerSegment>& segments) {
    std::map<std::string, std::size_t> counts;
    std::optional<std::string> most;
    for (const ServerSegment& segment : segments) {
        // Passages without a language are left out of the count, so they cannot outvote the
        // others: ten unmarked ones and a single "de" still give "de".
        if (!segment.language || segment.language->empty()) continue;
        const std::size_t n = ++counts[*segment.language];
        // Strictly greater, so a language takes the lead only by passing the current leader. For
        // en, de, de, en the lead goes to en at 1, then to de at 2, and the last en, also at 2,
        // does not win it back.
        if (!most || n > counts[*most]) most = *segment.language;
    }
    return most;
}

// Turns whichever id the dialog was opened with into the account's id, or none. The translate and
// share hooks call it each time instead of keeping the answer, so an id the recording gets while
// the dialog is open is picked up.
std::optional<UUID> serverIDOf(const RecordingsShown& model, const UUID& entry) {
    return entryServerID(entry, *model.recordings(), model.libraryEntries());
}

// The first source that knows the entry wins: the recordings of this computer, then the library's
// entries, then a loaded transcript window. The fixed word at the end covers an id that none of
// them has.
std::string entryTitle(const RecordingsShown& model, const UUID& entry) {
    // Either id of a local recording matches. An unset serverRecordingID equals no id, so a
    // recording without one is found by its own id alone.
    for (const RecordingManifest& m : *model.recordings())
        if (m.id == entry || m.serverRecordingID == entry) return m.title;
    for (const MeetingLibraryEntry& e : model.libraryEntries())
        if (e.id() == entry) return e.title;
    // An empty title in the window is passed over here, while the two lists above return their
    // title even when it is empty.
    if (const std::optional<UUID> id = serverIDOf(model, entry))
        if (const std::shared_ptr<ServerLibrary>& library = *model.library())
            if (auto w = library->windows().find(*id); w != library->windows().end() && !w->second.title.empty())
                return w->second.title;
    return "Recording";
}

// The path comes by value because the coroutine's frame must own it: a reference could outlive the
// caller's path once the coroutine is suspended. Examining reads the disk and probes the media,
// which can block, hence the offload.
Task<ImportAudioModel::Examination> examineOff(std::filesystem::path file) {
    co_return co_await offload([file] { return examineImport(file); });
}

// The arguments are owned by this frame and then moved on into the controller's task. `main` is
// the loop that task is spawned on; awaiting the handle's value brings its outcome back to the
// dialog.
Task<ImportAudioModel::Outcome> importThrough(std::shared_ptr<RecordingOperations> model, ExecutorRef main,
                                              std::filesystem::path file, std::optional<std::string> translateTo,
                                              std::optional<std::string> runAction) {
    // The import is the controller's: closing the dialog, which ends the dialog's own tasks, does not stop it.
    const RecordingOperations::ImportOutcome outcome =
        co_await spawn(main, model->importAudio(std::move(file), std::move(translateTo), std::move(runAction))).value();
    co_return ImportAudioModel::Outcome{outcome.imported, outcome.notice};
}

// Loads the settings anew at each call. An empty target language becomes "en", so the dialogs need
// no case for an empty code.
Task<std::string> defaultLanguageOf(std::shared_ptr<RecordingOperations> model) {
    const RecordingOperations::TranslationDefaults defaults = co_await model->loadMeetingSettings();
    co_return defaults.targetLanguage.empty() ? std::string("en") : defaults.targetLanguage;
}

// This and the two link wrappers below take the shared_ptr by value, so their frames hold the
// controller until the call ends, even if the hook closure that started them is gone by then.
Task<std::optional<MeetingPublicLink>> loadLinkOf(std::shared_ptr<RecordingOperations> model, UUID id) {
    co_return co_await model->loadPublicLink(id);
}

Task<MeetingPublicLink> createLinkOf(std::shared_ptr<RecordingOperations> model, UUID id) {
    co_return co_await model->createPublicLink(id);
}

Task<void> turnOffLinkOf(std::shared_ptr<RecordingOperations> model, UUID id) { co_await model->turnOffPublicLink(id); }

// Serves as chooseSaveLocation when the app gives no save dialog; none is the same answer as a
// cancelled choice.
Task<std::optional<std::filesystem::path>> noPlace(std::string) { co_return std::nullopt; }

// Follows the controller's published changes (none of its clock's steps: the dialogs show no moving times).
FollowChanges followControllerOf(const std::shared_ptr<RecordingsShown>& model) {
    return [model](std::function<void()> changed) { return model->follow(changed, ShowsTime::no); };
}

}  // namespace

ImportAudioModel::Examination examineImport(const std::filesystem::path& file) {
    ImportAudioModel::Examination found;
    std::error_code error;
    // std::filesystem::status follows symbolic links, so a link to a regular file passes the test
    // below and a link to a device does not.
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        found.refusal = RecordingImportLimit::Refusal::unreadable;
        return found;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // A size that cannot be read is not a reason to refuse: the count of bytes keeps its default
    // and the examination goes on.
    if (!error) found.bytes = static_cast<std::int64_t>(size);
    // Stays at no tracks and no duration if the probe throws, so the limit check below still gets
    // defined values and decides the refusal.
    media::MediaInfo info{0, 0, 0.0};
    try {
        info = media::probe(file);
    } catch (...) {
        // what cannot be read counts as no tracks and no duration
    }
    // The check gets the duration as probed, before the next lines tidy it for display.
    found.refusal = RecordingImportLimit::check(info.audioTracks, info.durationSeconds);
    found.hasVideo = info.videoTracks > 0;
    // A NaN or infinite duration is reported as 0.0, so no text or sum made from it has to deal
    // with one.
    found.seconds = std::isfinite(info.durationSeconds) ? info.durationSeconds : 0.0;
    return found;
}

OfflineRecordingCard::Actions offlineCardActions(std::shared_ptr<RecordingOperations> model, DialogPlace place,
                                                 Executor& main) {
    // The closures outlive this call, so they capture the executor's ref by value and not the
    // `main` reference.
    ExecutorRef loop = main.ref();
    OfflineRecordingCard::Actions actions;
    actions.queue = [model, loop](UUID id) { spawn(loop, model->queueForTranscription(id)); };
    actions.unqueue = [model, loop](UUID id) { spawn(loop, model->removeFromQueue(id)); };
    actions.deleteHere = place.confirmDeleteHere;
    return actions;
}

OfflineRecordingsSection::Actions offlineSectionActions(std::shared_ptr<RecordingOperations> model,
                                                        DialogPlace place, Executor& main) {
    ExecutorRef loop = main.ref();
    OfflineRecordingsSection::Actions actions;
    actions.open = place.openRecording;
    actions.queue = [model, loop](UUID id) { spawn(loop, model->queueForTranscription(id)); };
    // Retry sends the audio again through sendAudio, while the queue button asks for a
    // transcription; both drop the handle of the spawned task.
    actions.retry = [model, loop](UUID id) { spawn(loop, model->sendAudio(id)); };
    return actions;
}

OfflineHomeSection offlineSection(const RecordingsShown& controller,
                                  const std::vector<RecordingManifest>& recordings, const CopyTable* copy,
                                  std::string_view locale) {
    // Taken once, so that the tag of every row is worked out from the same list and the list is
    // not built again for each row.
    const std::vector<MeetingLibraryEntry> entries = controller.libraryEntries();
    // The lambdas refer to `controller` and to the local `entries`, so they are good only until
    // this call returns and must not be kept in the result.
    return offlineHomeSection(
        recordings, *controller.sendingID(),
        [&controller](const RecordingManifest& m) { return controller.elapsedSeconds(m); }, copy, locale,
        [&](const RecordingManifest& m) { return takenOfflineTag(controller, m, entries); });
}

ImportAudioModel::Hooks importHooks(std::shared_ptr<RecordingsShown> shown,
                                    std::shared_ptr<RecordingOperations> model, DialogPlace place,
                                    const DialogServices& services, Executor& main) {
    ExecutorRef loop = main.ref();
    ImportAudioModel::Hooks hooks;
    hooks.examine = [](std::filesystem::path file) { return examineOff(std::move(file)); };
    hooks.importAudio = [model, loop](std::filesystem::path file, std::optional<std::string> translateTo,
                                      std::optional<std::string> runAction) {
        return importThrough(model, loop, std::move(file), std::move(translateTo), std::move(runAction));
    };
    // None means that no import is running. Otherwise the controller's progress is copied into the
    // dialog's own type, so the model keeps no reference into published state.
    hooks.importing = [shown]() -> std::optional<ImportAudioModel::Progress> {
        const std::optional<RecordingsShown::ImportProgress>& running = *shown->importing();
        if (!running) return std::nullopt;
        return ImportAudioModel::Progress{running->name, running->fraction, running->extracting};
    };
    // None both while the controller has published no templates and when no template bears the
    // name.
    hooks.minutesTemplate = [model]() -> std::optional<UUID> {
        const std::shared_ptr<ActionTemplates>& actions = *model->actions();
        if (!actions) return std::nullopt;
        for (const AssistantTemplate& t : actions->templates().get())
            if (t.name == kMinutesTemplate) return t.id;
        return std::nullopt;
    };
    hooks.refreshTemplates = [model, loop] {
        if (std::shared_ptr<ActionTemplates> actions = *model->actions()) spawn(loop, actions->refresh());
    };
    // Two things can change the answer of minutesTemplate: the controller publishing another
    // ActionTemplates object, and the list inside the present one. The second watch belongs to the
    // object published at this moment, so following the list of a later one takes a fresh call.
    hooks.followTemplates = [model](std::function<void()> changed) {
        std::vector<Observable::Subscription> watches;
        watches.push_back(model->actions().observe(changed));
        if (std::shared_ptr<ActionTemplates> actions = *model->actions())
            watches.push_back(actions->templates().observe(std::move(changed)));
        return watches;
    };
    hooks.defaultLanguage = [model] { return defaultLanguageOf(model); };
    hooks.cancelImport = [model] { model->cancelImport(); };
    // Follows the import alone, so other changes in the controller do not make the import dialog
    // render again.
    hooks.follow = [shown](std::function<void()> changed) {
        std::vector<Observable::Subscription> watches;
        watches.push_back(shown->importing().observe(std::move(changed)));
        return watches;
    };
    // A service the app has not set gets an answer of "nothing there", so the model can call the
    // hook without testing it first.
    hooks.takePendingFile = services.takeDroppedFile ? services.takeDroppedFile.function()
                                                     : [] { return std::optional<std::filesystem::path>(); };
    hooks.close = place.closeOverlay;
    return hooks;
}

TranslateDialogModel::Hooks translateHooks(std::shared_ptr<RecordingsShown> shown,
                                           std::shared_ptr<RecordingOperations> model, UUID entry,
                                           DialogPlace place) {
    TranslateDialogModel::Hooks hooks;
    hooks.defaultLanguage = [model] { return defaultLanguageOf(model); };
    hooks.translate = [model](UUID id, std::string target, bool makeDefault) {
        return model->translate(id, std::move(target), makeDefault);
    };
    hooks.serverID = [shown, entry] { return serverIDOf(*shown, entry); };
    // None means there is no library or no loaded window for the id; a window that is loaded but
    // has no passages gives 0, which is a different answer.
    hooks.loadedPassages = [shown](UUID id) -> std::optional<std::size_t> {
        const std::shared_ptr<ServerLibrary>& library = *shown->library();
        if (!library) return std::nullopt;
        const auto found = library->windows().find(id);
        if (found == library->windows().end()) return std::nullopt;
        return found->second.segments.size();
    };
    hooks.spokenLanguage = [shown](UUID id) -> std::optional<std::string> {
        const std::shared_ptr<ServerLibrary>& library = *shown->library();
        if (!library) return std::nullopt;
        const auto found = library->windows().find(id);
        if (found == library->windows().end()) return std::nullopt;
        return mostSpokenLanguage(found->second.segments);
    };
    hooks.follow = followControllerOf(shown);
    hooks.close = place.closeOverlay;
    return hooks;
}

ShareRecordingModel::Hooks shareHooks(std::shared_ptr<RecordingsShown> shown,
                                      std::shared_ptr<RecordingOperations> model, UUID entry, DialogPlace place,
                                      const DialogServices& services) {
    ShareRecordingModel::Hooks hooks;
    hooks.serverID = [shown, entry] { return serverIDOf(*shown, entry); };
    hooks.title = [shown, entry] { return entryTitle(*shown, entry); };
    hooks.accountKey = [shown] { return shown->accountKey(); };
    // The pointer is copied out because `services` is only a reference for this call. The
    // UserDefaults object itself must outlive the hooks. With none given, options load as the
    // defaults and saving does nothing.
    UserDefaults* defaults = services.defaults;
    hooks.loadOptions = [defaults](const std::string& account) {
        return defaults ? RecordingShareOptions::load(*defaults, account) : RecordingShareOptions{};
    };
    hooks.saveOptions = [defaults](const RecordingShareOptions& options, const std::string& account) {
        if (defaults) options.save(*defaults, account);
    };
    hooks.loadLink = [model](UUID id) { return loadLinkOf(model, id); };
    hooks.createLink = [model](UUID id) { return createLinkOf(model, id); };
    hooks.turnOffLink = [model](UUID id) { return turnOffLinkOf(model, id); };
    hooks.linkURL = [model](std::string_view token) { return model->publicLinkURL(token); };
    hooks.linkErrorText = [](std::exception_ptr error, bool creating) {
        return RecordingOperations::publicLinkErrorText(std::move(error), creating);
    };
    // The pointer leads into the library's own table of windows, so use it at once and do not keep
    // it across a suspension or a change of the library.
    hooks.openTranscript = [shown](UUID id) -> const TranscriptWindow* {
        const std::shared_ptr<ServerLibrary>& library = *shown->library();
        if (!library) return nullptr;
        const auto found = library->windows().find(id);
        return found == library->windows().end() ? nullptr : &found->second;
    };
    // None, and no task at all, when there is no library to read from; otherwise the reading stops
    // at the page limit.
    hooks.completeTranscript = [shown](UUID id) -> std::optional<Task<TranscriptWindow>> {
        std::shared_ptr<ServerLibrary> library = *shown->library();
        if (!library) return std::nullopt;
        return library->completeTranscript(id, kExportPageLimit);
    };
    hooks.copyText = services.copyText ? services.copyText.function() : [](const std::string&) {};
    hooks.confirm = services.confirm ? services.confirm.function() : [](const std::string&, bool) {};
    hooks.chooseSaveLocation = services.chooseSaveLocation ? services.chooseSaveLocation.function() : noPlace;
    hooks.writeFile = [](std::filesystem::path file, std::string text) {
        return writeExport(std::move(file), std::move(text));
    };
    hooks.follow = followControllerOf(shown);
    hooks.close = place.closeOverlay;
    hooks.copy = services.copy;
    return hooks;
}

// Any exception from the write becomes false inside the offloaded closure, so the awaiting model
// has one result to test. The path and text are moved into that closure, which owns them while it
// runs.
Task<bool> writeExport(std::filesystem::path file, std::string text) {
    co_return co_await offload([file = std::move(file), text = std::move(text)] {
        try {  // a catch of its own: a blocking write, whose failure the panel shows as "couldn't be saved"
            writeFileAtomic(file, std::string_view(text), FileMode::publicFile);
            return true;
        } catch (...) {
            return false;
        }
    });
}

}  // namespace orvan
