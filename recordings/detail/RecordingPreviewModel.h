#pragma once

// RecordingPreviewModel: what the preview beside the recordings home list shows of one entry, worked out from the
// recordings controller: its date line, its state tag, its compact delivery card's model, its audio and its
// languages, and the line that says why "Chat about this" did not open. It follows the controller (the entry's
// state, its service id and its transcript as the list holds them now) and tells each part's observers only when
// it changed. No Qt. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "recordings/detail/DeliveryCardModel.h"
#include "recordings/detail/DetailScreenModels.h"
#include "recordings/meeting/MeetingLibraryEntry.h"

namespace orvan {

class CopyTable;
class Executor;
class MainNavigation;
class RecordingDelivery;
class RecordingOperations;
class RecordingsShown;

class RecordingPreviewModel {
public:
    struct Options {
        std::shared_ptr<RecordingsShown> shown;
        std::shared_ptr<RecordingOperations> operations;
        std::shared_ptr<RecordingDelivery> facts;
        Executor* main = nullptr;
        std::string locale = "en_US";
        const CopyTable* copy = nullptr;
        std::shared_ptr<DeliveryFactsMemo> deliveryFacts;
        // Opens a chat session in the window's chat.
        std::function<void(MainNavigation& navigation, const std::string& sessionID)> openChat;
    };

    RecordingPreviewModel(MeetingLibraryEntry entry, Options options);
    ~RecordingPreviewModel();
    RecordingPreviewModel(const RecordingPreviewModel&) = delete;
    RecordingPreviewModel& operator=(const RecordingPreviewModel&) = delete;

    const MeetingLibraryEntry& entry() const { return entry_; }
    const ObservableValue<std::string>& meta() const { return meta_; }
    const ObservableValue<StateTag>& tag() const { return tag_; }
    const ObservableValue<std::string>& storage() const { return storage_; }
    // The spoken languages and translations; none while the transcript is not read or has no language.
    const ObservableValue<std::optional<std::string>>& languages() const { return languages_; }
    const ObservableValue<std::optional<std::string>>& chatNotice() const { return notice_.text(); }
    DeliveryCardModel& delivery() { return *delivery_; }

    // "Chat about this" of an entry on the account, in the window of `navigation`.
    void chatAbout(MainNavigation& navigation);
    // Brings every part in line with the controller now.
    void refresh();

private:
    MeetingLibraryEntry entry_;
    Options options_;
    ObservableValue<std::string> meta_;
    ObservableValue<StateTag> tag_;
    ObservableValue<std::string> storage_;
    ObservableValue<std::optional<std::string>> languages_;
    RefusalLine notice_;
    std::unique_ptr<DeliveryCardModel> delivery_;
    std::vector<Observable::Subscription> watch_;  // last
};

}  // namespace orvan
