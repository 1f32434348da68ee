// snap_launcher_chat_copyconfirmationsnapshots <folder> [name...]: renders the copy confirmation's capsule,
// copied and failed, dark and light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QImage>

#include <vector>

#include "launcher/chat/CopyConfirmationView.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

QImage capsule(const QString& words, bool failed, Appearance appearance) {
    CopyConfirmationView view(words, failed);
    ui::setAppearance(&view, appearance);
    view.resize(view.sizeHint());
    view.show();
    QApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

QImage both(Appearance appearance) {
    return ui::snapshotRow(
        {capsule("Copied to clipboard", false, appearance), capsule("Nothing to copy", true, appearance)}, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_chat_copyconfirmationsnapshots", [] {
        return std::vector<ui::SnapshotView>{{"copy-confirmation", both}};
    });
}
