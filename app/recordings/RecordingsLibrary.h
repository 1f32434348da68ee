#pragma once

// The account library as a recording's page reaches it: the recordings in Recently deleted and the library's
// changes, the strip over a deleted recording, the delete confirmation and a recording's sidebar item (whose
// menu a home-list row offers). The library's module is made after the recordings and plugs this in when it is
// made. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"

class QWidget;

namespace orvan {

class WindowScene;
struct LibraryItem;

class RecordingsLibrary {
public:
    virtual ~RecordingsLibrary() = default;

    // The server ids of the recordings in Recently deleted.
    virtual std::vector<UUID> deletedRecordings() const = 0;
    // Told at each change of the library.
    [[nodiscard]] virtual Observable::Subscription observeChanges(std::function<void()> changed) = 0;
    // The strip over a deleted recording's page in `scene` (dates in `locale`); none when it is not deleted.
    virtual QWidget* makeDeletedBanner(const UUID& serverID, const std::string& rule, const std::string& locale,
                                       WindowScene& scene, QWidget* parent) = 0;
    // Asks in `scene` to delete the recording on the account.
    virtual void confirmDelete(const UUID& serverID, const std::string& title, WindowScene& scene) = 0;
    // The library's item of a recording on the account; none while there is no library.
    virtual std::optional<LibraryItem> recordingItem(const UUID& serverID, const std::string& title) const = 0;
};

}  // namespace orvan
