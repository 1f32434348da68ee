/*
 * Makes the recording page and the preview as children of the given parent; both makers return
 * nullptr when the deps lack the shown recordings or the main executor, so a caller has to test
 * the result before using it.
 */
#include "recordings/detail/RecordingDetail.h"

#include "recordings/detail/RecordingDetailView.h"
#include "recordings/detail/RecordingPreview.h"

namespace orvan {

QWidget* makeRecordingPage(const RecordingDetailDeps& deps, UUID id, MainNavigation::RecordingTab tab,
                           MainNavigation& navigation, QWidget* parent) {
    if (!deps.shown || !deps.main) return nullptr;
    return new RecordingDetailView(deps, id, tab, navigation, parent);
}

QWidget* makeRecordingPreview(const RecordingDetailDeps& deps, const MeetingLibraryEntry& entry,
                              MainNavigation& navigation, QWidget* parent) {
    if (!deps.shown || !deps.main) return nullptr;
    return new RecordingPreview(deps, entry, navigation, parent);
}

}  // namespace orvan
