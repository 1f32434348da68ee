#pragma once

// The strip a deleted chat or recording shows: its text, the restore in flight, and the delete-for-good
// request it puts into the window's sidebar state. No Qt here.

#include <memory>
#include <string>

#include "base/Observable.h"
#include "windows/scene/LibraryRecords.h"

namespace orvan {

class LibraryModel;
class SidebarState;

class DeletedItemBannerModel {
public:
    // `rule`: the host's sentence on what is off and what still works.
    DeletedItemBannerModel(LibraryItem item, std::string rule, LibraryModel& library, SidebarState& sidebar,
                           std::string locale);
    ~DeletedItemBannerModel();

    const LibraryItem& item() const { return item_; }
    // What follows "In Recently deleted", built now.
    std::string tail() const;
    bool restoring() const { return restoring_; }

    // Restores the item; "Restore" is off until the restore returns.
    void restore();
    // The window's delete dialog in its delete-for-good form.
    void deleteNow();

    const Observable& changes() const { return changes_; }

private:
    LibraryItem item_;
    std::string rule_;
    LibraryModel& library_;
    SidebarState& sidebar_;
    std::string locale_;
    bool restoring_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Observable changes_;
};

}  // namespace orvan
