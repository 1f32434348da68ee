// snap_launcher_tools_characterpickersnapshots <folder> [name...]: renders the emoji picker (first opening with
// the empty Recent shelf; a character under the cursor), the symbol picker searching, and a search without
// matches, dark and light, from the app's own catalogue.

#include <QApplication>
#include <QImage>

#include <chrono>
#include <thread>
#include <vector>

#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/characters/CharacterPageStore.h"
#include "launcher/tools/CharacterGridView.h"
#include "launcher/tools/CharacterPickerModel.h"
#include "launcher/tools/CharacterPickerView.h"
#include "launcher/tools/snapshots/ToolHostForSnapshots.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

enum class State { opened, cursor, symbols, nothing };

// Runs the store's and the search's work on the snapshot's own loop, in order, with blocking allowed.
class WorkOnLoop final : public Executor {
public:
    explicit WorkOnLoop(Executor& loop) : loop_(loop.ref()) {}
    ~WorkOnLoop() override { close(); }
    void post(std::function<void()> fn) override {
        loop_.post([fn = std::move(fn)] {
            AllowBlocking blockingWork;
            fn();
        });
    }
    bool isCurrent() const override { return false; }

private:
    ExecutorRef loop_;
};

QImage render(Appearance appearance, State state) {
    ManualClock clock;
    RunLoop loop(clock);
    WorkOnLoop work(loop);
    auto store = std::make_shared<CharacterPageStore>(6, CharacterPageStore::defaultResourcesFolder(), work);
    SnapshotToolHost host;
    SimulatedPasteboard pasteboard;
    auto defaults = UserDefaults::inMemory();
    CharacterPickerModel model({.host = &host,
                                .pasteboard = &pasteboard,
                                .defaults = defaults.get(),
                                .loop = &loop,
                                .store = store,
                                .search = &work});
    QWidget window;
    ui::setAppearance(&window, appearance);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, ui::color(OrvanColor::panel, appearance));
    window.setPalette(palette);
    auto* view = new CharacterPickerView(model, host, &window);
    window.resize(760, 560);
    view->resize(window.size());
    window.show();
    model.open(state == State::symbols ? CharacterKind::symbol : CharacterKind::emoji);
    auto settle = [&] {
        for (int i = 0; i < 200 && model.loading(); ++i) {
            loop.advance(std::chrono::milliseconds(20));
            QApplication::processEvents();
        }
        loop.runUntilIdle();
        QApplication::processEvents();
    };
    settle();
    if (state == State::cursor) {
        model.moveVertically(1);
        model.moveHorizontally(1);
    } else if (state == State::symbols) {
        model.setQuery("arrow");
        settle();
        model.moveVertically(1);
    } else if (state == State::nothing) {
        model.setQuery("zzzq");
        settle();
    }
    QApplication::processEvents();
    // The emoji pictures are decoded off the main thread: the shot waits for those in view.
    auto* grid = view->findChild<CharacterGridView*>("characterGrid");
    for (int i = 0; i < 500 && grid && grid->picturesPending(); ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QApplication::processEvents();
    QImage image = window.grab().toImage();
    window.hide();
    return image;
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_tools_characterpickersnapshots", [] {
        return std::vector<ui::SnapshotView>{
            {"emoji-picker", [](Appearance a) { return render(a, State::opened); }},
            {"emoji-picker-cursor", [](Appearance a) { return render(a, State::cursor); }},
            {"symbol-picker-search", [](Appearance a) { return render(a, State::symbols); }},
            {"emoji-picker-no-match", [](Appearance a) { return render(a, State::nothing); }},
        };
    });
}
