// Renders the Discover page over the app's own tips catalogue (scripts/snapshots runs from the source root).

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

#include <nlohmann/json.hpp>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/service/OrvanAPIError.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"
#include "windows/discover/DiscoverView.h"

namespace orvan {
namespace {

// The page on the window's opaque background.
class Backdrop final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ui::color(OrvanColor::background, this)); }
};

// Hands back one image of the page. The locals are declared in the order they depend on each
// other, so the view goes first, then the model, the loop and the clock.
QImage discover(Appearance appearance) {
    ManualClock clock;
    RunLoop loop(clock);
    auto defaults = UserDefaults::inMemory();
    // Each request throws a transport error at the call itself, because the lambda is not a
    // coroutine, so no answer from a network can change the picture.
    DiscoverModel model(
        {.defaults = *defaults,
         .clock = clock,
         .main = loop,
         .request = [](std::string, std::string, std::optional<nlohmann::json>,
                       std::optional<std::string>) -> Task<Bytes> { throw OrvanAPIError::transport("offline"); },
         .catalogue = std::filesystem::path("resources/discover.json"),
         .production = false,
         .newKey = {}});
    // The view is built after this task is done, so its first layout already has the loaded
    // catalogue to work from.
    auto loading = spawn(loop, model.loadCatalogue());
    loop.driveWhile([&] { return !loading.isDone(); });
    // Declared outside the block so that it outlives the window. The block destroys the window and
    // its view before the last run of the loop, which then finishes what their destruction left
    // queued while the model still exists.
    QImage image;
    {
        Backdrop window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        DiscoverView::Services services{.model = model, .launcherKeyChanged = nullptr, .loop = loop};
        services.launcherKey = [] { return std::optional<std::string>("Ctrl+Space"); };
        column->addWidget(new DiscoverView(std::move(services)));
        window.resize(900, 760);
        ui::setAppearance(&window, appearance);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Work on the loop can post Qt events, and handling those can queue more work on the loop,
        // so the two are run in turn. The fixed count keeps this finite.
        for (int pass = 0; pass < 3; ++pass) {
            loop.runUntilIdle();
            QCoreApplication::processEvents();
        }
        image = window.grab().toImage();
        window.hide();
    }
    loop.runUntilIdle();
    return image;
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_windows_discoversnapshots", [] {
        return std::vector<ui::SnapshotView>{{"Discover", discover}};
    });
}
