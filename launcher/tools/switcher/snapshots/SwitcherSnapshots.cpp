// snap_launcher_switcher_switchersnapshots <folder> [name...]: renders the window switcher's overlay in its
// main states, dark and light, into <folder>/<name>-<appearance>.png.

#include <QApplication>
#include <QIcon>
#include <QTest>

#include "launcher/tools/switcher/SwitcherOverlayView.h"
#include "tests/support/launcher/SwitcherTesting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

using testing::SwitcherStage;

// Renders one state of the overlay. The steps are taken before the view exists, so it is built
// with its final selection, and the stage outlives the view that refers to its switcher.
QImage shoot(const std::vector<SwitcherStage::Entry>& entries, bool pictures, Appearance appearance, int steps = 0) {
    SwitcherStage stage(entries, pictures);
    for (int i = 0; i < steps; ++i) stage.switcher.step(1);
    SwitcherOverlayView view(stage.switcher);
    // Set before the window is shown, so that the first painting already uses the right colours.
    ui::setAppearance(&view, appearance);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    // Handles what showing the window has queued, so that the grab gets the settled picture.
    QCoreApplication::processEvents();
    return view.grab().toImage();
}

// Shared by two of the snapshots, which then differ just in pictures and selection.
std::vector<SwitcherStage::Entry> three() {
    return {{"notes.txt — Editor", "gedit"}, {"Debian News — Firefox", "firefox"}, {"~/src/orvan", "xterm"}};
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_switcher_switchersnapshots", [] {
        // An unset theme or the bare fallback "hicolor" would leave most app icons empty. A theme
        // the desktop has already chosen is kept.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
        return std::vector<ui::SnapshotView>{
            {"switcher-three", [](Appearance a) { return shoot(three(), false, a); }},
            {"switcher-pictures", [](Appearance a) { return shoot(three(), true, a, 1); }},
            {"switcher-seven",
             [](Appearance a) {
                 // Seven cards with one overlong title, to show how the grid and the title's
                 // shortening cope.
                 return shoot({{"notes.txt", "Editor"},
                               {"News", "Browser"},
                               {"~", "Terminal"},
                               {"Inbox", "Mail"},
                               {"Budget 2027 with a long title that does not fit", "Sheets", true},
                               {"Call", "Meet"},
                               {"Photos", "Viewer"}},
                              true, a);
             }},
        };
    });
}
