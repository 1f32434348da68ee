#pragma once

// What the screen models of a recording's page, its delivery card and the preview share over the recordings
// controller besides the rules of DetailModels.h: a recording's manifest by its local id, the state tag an entry
// shows, "Chat about this" (the controller asked for the chat, which opens in the window) and the line that says
// why something asked for did not happen. No Qt.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/UUID.h"
#include "recordings/meeting/MeetingLibraryEntry.h"
#include "recordings/store/RecordingManifest.h"
#include "ui/design/OrvanPalette.h"
#include "ui/design/OrvanTone.h"

namespace orvan {

class CopyTable;
class Executor;
class MainNavigation;
class RecordingOperations;
class RecordingsShown;

// The look of an entry's state tag, its words read from the status-text table.
struct StateTag {
    std::string text;
    OrvanTone tone = OrvanTone::neutral;
    std::optional<OrvanColor> dot;
    bool pulse = false;
    bool operator==(const StateTag&) const = default;
};

// The state tag of `entry` as the controller holds it now (a live recording's length with it).
StateTag stateTagOf(const RecordingsShown& shown, const MeetingLibraryEntry& entry, const CopyTable* copy);

// The controller's recording of that local id, if it holds one: its manifest in the published list, read in place
// (until the list next changes).
const RecordingManifest* localOf(const RecordingsShown& shown, const std::optional<UUID>& id);

// Opens the chat about the recording in the window of `navigation` (`open` is given the session); when none
// opens, the window stays where it is and `refused` is given the controller's notice that says why (read and
// cleared through `shown`).
void startChatAbout(std::shared_ptr<RecordingOperations> operations, std::shared_ptr<RecordingsShown> shown,
                    Executor& main, MainNavigation& navigation, UUID serverID,
                    std::function<void(MainNavigation& navigation, const std::string& session)> open,
                    std::function<void(const std::string& notice)> refused);

// The line under "Chat about this" (and the page's rename) that says why it did not happen: none until a refusal,
// none again as the next try starts. What tells it may outlive it (a task of the controller): once the line is
// gone, its teller does nothing.
class RefusalLine {
public:
    const ObservableValue<std::optional<std::string>>& text() const { return text_; }
    void clear() { text_.set(std::nullopt); }
    // Tells the line `notice`; false once the line is gone.
    std::function<bool(const std::string& notice)> teller();

private:
    ObservableValue<std::optional<std::string>> text_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace orvan
