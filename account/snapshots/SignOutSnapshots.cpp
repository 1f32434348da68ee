// snap_account_signoutsnapshots <folder> [name...]: renders the sign-out dialog in its main forms, dark and
// light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QImage>

#include <vector>

#include "account/views/SignOutDialogView.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

QImage dialog(const SignOutWork& work) {
    // The choice callback does nothing because nobody clicks in a snapshot. Showing the view and
    // running the pending events comes before the grab, so that layout and polish are done when
    // the picture is taken.
    SignOutDialogView view(work, [](SignOutChoice) {});
    view.show();
    QApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

QImage plain(Appearance) { return dialog({}); }
// SignOutWork is filled by position, so these calls depend on the order of its members. Here the
// text is absent and both counts are zero, which leaves the last flag alone to shape the dialog.
QImage clipboardOnly(Appearance) { return dialog({std::nullopt, 0, 0, true}); }
QImage recording(Appearance) { return dialog({"Weekly product sync with the design team", 2, 1, true}); }
// Both counts are exactly 1 to bring out the singular wording.
QImage oneOfEach(Appearance) { return dialog({std::nullopt, 1, 1, false}); }
QImage unfinished(Appearance) { return dialog({std::nullopt, 3, 4, true}); }

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_account_signoutsnapshots", [] {
        return std::vector<ui::SnapshotView>{{"sign-out", plain},
                                             {"sign-out-clipboard", clipboardOnly},
                                             {"sign-out-recording", recording},
                                             {"sign-out-singular", oneOfEach},
                                             {"sign-out-unfinished", unfinished}};
    });
}
