/*
 * Works out every part of the preview in one pass, refresh(), which runs at construction and again
 * whenever the controller tells of a change. The entry given at construction serves as the key and
 * the fallback, while the state shown comes from the matching entry in the controller's list.
 */
#include "recordings/detail/RecordingPreviewModel.h"

#include <utility>

#include "recordings/controller/RecordingsShown.h"
#include "recordings/detail/DetailModels.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/RecordingsScreens.h"

namespace orvan {

RecordingPreviewModel::RecordingPreviewModel(MeetingLibraryEntry entry, Options options)
    : entry_(std::move(entry)), options_(std::move(options)) {
    // The card's model comes first because refresh() calls it. The executor is dereferenced here,
    // so options.main must be set.
    delivery_ = std::make_unique<DeliveryCardModel>(options_.shown, options_.facts, options_.operations, entry_,
                                                    *options_.main, options_.deliveryFacts);
    watch_ = options_.shown->follow([this] { refresh(); }, ShowsTime::no);
    refresh();
}

RecordingPreviewModel::~RecordingPreviewModel() = default;

void RecordingPreviewModel::refresh() {
    const RecordingsShown& model = *options_.shown;
    meta_.set(previewMeta(entry_, options_.locale));
    // The tag follows the controller's state of the entry now.
    MeetingLibraryEntry current = entry_;
    // When no listed entry has this id, the entry from construction stands in; if several had it,
    // the last would win.
    for (const MeetingLibraryEntry& e : model.libraryEntries())
        if (e.id() == entry_.id()) current = e;
    tag_.set(stateTagOf(model, current, options_.copy));
    // The card follows the same entry: its service id (a recording sent again gets a new one) and its state.
    delivery_->setEntry(current);
    // An entry with no recording on this device gives null here, and the storage line is then made
    // with false and 0 in place of the upload's state.
    const RecordingManifest* local = localOf(model, entry_.localID);
    storage_.set(
        previewStorage(local, local && model.audioWaitsHere(*local), local ? model.uploadProgress(*local) : 0));
    std::optional<std::string> languages;
    // No service id, no library or no transcript window read yet each leave the languages empty,
    // and the preview hides their row.
    if (current.serverID)
        if (const std::shared_ptr<ServerLibrary>& library = *model.library())
            if (auto w = library->windows().find(*current.serverID); w != library->windows().end())
                languages = previewLanguages(w->second.segments);
    languages_.set(std::move(languages));
}

void RecordingPreviewModel::chatAbout(MainNavigation& navigation) {
    // Clears the last refusal first, so an old reason does not stand beside a new attempt.
    notice_.clear();
    if (!entry_.serverID || !options_.main) return;
    startChatAbout(options_.operations, options_.shown, *options_.main, navigation, *entry_.serverID, options_.openChat,
                   notice_.teller());
}

}  // namespace orvan
