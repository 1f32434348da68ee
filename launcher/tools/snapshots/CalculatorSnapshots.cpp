// snap_launcher_tools_calculatorsnapshots <folder> [name...]: renders the launcher calculator (a typed
// expression with its preview; the history column open with second functions on and a message), dark and light.

#include <QApplication>
#include <QImage>

#include <vector>

#include "base/async/Clock.h"
#include "launcher/tools/CalculatorModel.h"
#include "launcher/tools/CalculatorView.h"
#include "launcher/tools/snapshots/ToolHostForSnapshots.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

QImage render(Appearance appearance, bool withHistory) {
    ManualClock clock;
    SnapshotToolHost host;
    SimulatedPasteboard pasteboard;
    auto defaults = UserDefaults::inMemory();
    CalculatorModel model({.host = &host, .pasteboard = &pasteboard, .defaults = defaults.get(), .clock = &clock});
    QWidget window;
    ui::setAppearance(&window, appearance);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, ui::color(OrvanColor::panel, appearance));
    window.setPalette(palette);
    auto* view = new CalculatorView(model, host, &window);
    if (withHistory) {
        for (const char* key : {"1", "2", "×", "3", "=", "C", "2", "yˣ", "1", "0", "=", "C", "π", "÷", "4", "="}) {
            model.press(key);
        }
        model.press("2nd");
        model.press("Rad");
        model.press("C");
        model.press("yˣ");
        view->setHistoryShown(true);
    } else {
        for (const char* key : {"2", "+", "3", "×", "4"}) model.press(key);
    }
    window.resize(760, 520);
    view->resize(window.size());
    window.show();
    QApplication::processEvents();
    QImage image = window.grab().toImage();
    window.hide();
    return image;
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_tools_calculatorsnapshots", [] {
        return std::vector<ui::SnapshotView>{
            {"calculator", [](Appearance a) { return render(a, false); }},
            {"calculator-history", [](Appearance a) { return render(a, true); }},
        };
    });
}
