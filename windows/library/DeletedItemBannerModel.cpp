/*
 * Keeps its own copy of one deleted item and turns two button presses into a library task and a
 * delete request for the sidebar.
 */
#include "windows/library/DeletedItemBannerModel.h"

#include "windows/library/DeletionTexts.h"
#include "windows/library/LibraryModel.h"
#include "windows/scene/SidebarState.h"

namespace orvan {

DeletedItemBannerModel::DeletedItemBannerModel(LibraryItem item, std::string rule, LibraryModel& library,
                                               SidebarState& sidebar, std::string locale)
    : item_(std::move(item)),
      rule_(std::move(rule)),
      library_(library),
      sidebar_(sidebar),
      locale_(std::move(locale)) {}

DeletedItemBannerModel::~DeletedItemBannerModel() = default;

std::string DeletedItemBannerModel::tail() const { return deletedBannerTail(item_, rule_, library_.now(), locale_); }

void DeletedItemBannerModel::restore() {
    if (restoring_) return;
    restoring_ = true;
    changes_.notify();
    // The lambda captures nothing: its parameters live in the coroutine frame, while captures
    // would die with the lambda object during the await.
    library_.start([](LibraryModel& library, LibraryItem item, std::weak_ptr<bool> alive,
                      DeletedItemBannerModel* self) -> Task<void> {
        co_await library.restore(item);
        // The model may be gone after the await. alive_ dies with it, so self is touched only
        // while the weak pointer holds.
        if (alive.expired()) co_return;
        self->restoring_ = false;
        self->changes_.notify();
    }(library_, item_, alive_, this));
}

void DeletedItemBannerModel::deleteNow() { sidebar_.setDeleting(DeleteRequest{item_, true}); }

}  // namespace orvan
