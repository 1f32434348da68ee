// snap_launcher_views_panelviewssnapshots <folder> [name...]: renders the launcher panel's root view in its
// main screens (actions, shortcut help, result, error, gates, signed out), dark and light, into
// <folder>/<name>-<appearance>.png.

#include <QApplication>
#include <QIcon>
#include <QTest>

#include <vector>

#include "base/async/RunLoop.h"
#include "launcher/foundation/ActionCatalog.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/testdata/AppStateStage.h"
#include "launcher/panel/views/LauncherListModel.h"
#include "launcher/panel/views/PanelRootView.h"
#include "os/defaults/UserDefaults.h"
#include "os/workspace/Workspace.h"
#include "ui/design/PaletteQt.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

struct Scene {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    OrvanKeyMap keys{*defaults};
    SimulatedWorkspace workspace{clock};
    std::shared_ptr<AppState> state;
    std::unique_ptr<LauncherListModel> list;

    Scene() {
        AppState::Options options;
        options.loop = &loop;
        options.clock = &clock;
        options.defaults = defaults;
        state = AppState::create(std::move(options));
        state->setSignedIn(true);
        LauncherListModel::Options listOptions;
        listOptions.state = state;
        listOptions.workspace = &workspace;
        listOptions.scan = [] { return std::vector<InstalledApplication>{}; };
        list = std::make_unique<LauncherListModel>(std::move(listOptions));
        list->setApplications({
            {"/usr/share/applications/org.gnome.gedit.desktop",
             "Text Editor",
             {"gedit"},
             "accessories-text-editor",
             {}},
            {"/usr/share/applications/firefox-esr.desktop", "Firefox ESR", {"firefox-esr"}, "firefox-esr", {}},
            {"/usr/share/applications/org.gnome.Calculator.desktop",
             "Calculator",
             {"gnome-calculator"},
             "accessories-calculator",
             {}},
        });
        CaptureSnapshot snapshot;
        snapshot.sourceApp = RunningApplication{42, "gedit", 7};
        snapshot.selectedText = "The quick brown fox jumps over the lazy dog. Résumé";
        state->useCapture(snapshot);
    }

    QImage shoot(Appearance appearance, const std::function<void(PanelRootView&)>& before = {}) {
        PanelRootView::Options options;
        options.state = state;
        options.list = list.get();
        options.keys = &keys;
        auto* view = new PanelRootView(std::move(options));
        view->resize(720, 460);
        ui::setAppearance(view, appearance);
        view->show();
        (void)QTest::qWaitForWindowExposed(view);
        for (int i = 0; i < 3; ++i) {
            loop.runUntilIdle();
            QCoreApplication::processEvents();
        }
        if (before) before(*view);
        loop.advance(seconds(1));
        QCoreApplication::processEvents();
        view->render();
        QCoreApplication::processEvents();
        QImage image = view->grab().toImage();
        delete view;
        return image;
    }
};

Action action(const std::string& id) {
    for (const Action& a : ActionCatalog::actions()) {
        if (a.id == id) return a;
    }
    return ActionCatalog::actions().front();
}

LLMModel model(std::string id, std::string name) {
    LLMModel m;
    m.id = std::move(id);
    m.display_name = std::move(name);
    m.kind = "chat";
    m.callable = true;
    return m;
}

constexpr const char* kAnswer =
    "Here is the **fixed** sentence:\n\n> The quick brown fox jumps over the lazy dog.\n\n"
    "Changes:\n\n- removed the stray accent\n- kept the period\n\n```\nfox.jump(dog)\n```\n";

QImage actions(Appearance appearance) {
    Scene scene;
    return scene.shoot(appearance);
}

QImage actionsQuery(Appearance appearance) {
    Scene scene;
    scene.state->setQuery("te");
    scene.state->highlight(1);
    scene.state->showListError("Couldn\u2019t open Text Editor.");
    return scene.shoot(appearance);
}

QImage actionsEmpty(Appearance appearance) {
    Scene scene;
    scene.state->setQuery("zzzz");
    scene.state->useCapture(CaptureSnapshot{});
    return scene.shoot(appearance);
}

QImage help(Appearance appearance) {
    Scene scene;
    return scene.shoot(appearance, [](PanelRootView& view) { view.handleActionKey({.command = true}, "k"); });
}

// What a run of "Fix grammar" leaves on screen, set directly: the texts shown are the scene's own.
void resultState(Scene& scene, bool sending, std::string text) {
    testing::AppStateStage(*scene.state)
        .activeAction(action("fixgrammar"))
        .result(std::move(text))
        .sending(sending)
        .resultModelID("tallwick-swift")
        .lastRequest(LLMRequest{})
        .fetchedModels({{"tallwick", {model("tallwick-swift", "Swift"), model("tallwick-deep", "Deep")}}})
        .retryModelID("tallwick-swift");
    scene.state->setMode(AppState::Mode::result);
}

QImage resultThinking(Appearance appearance) {
    Scene scene;
    resultState(scene, true, "");
    return scene.shoot(appearance);
}

QImage resultStreaming(Appearance appearance) {
    Scene scene;
    resultState(scene, true, "Here is the **fixed** sentence:\n\n> The quick brown");
    return scene.shoot(appearance);
}

QImage resultDone(Appearance appearance) {
    Scene scene;
    resultState(scene, false, kAnswer);
    return scene.shoot(appearance);
}

QImage resultCutOff(Appearance appearance) {
    Scene scene;
    resultState(scene, false, "Here is the **fixed** sentence:\n\n> The quick brown fox");
    testing::AppStateStage(*scene.state)
        .errorText("The reply was cut off. Continue it where it stopped.")
        .recovery("continue");
    return scene.shoot(appearance);
}

QImage errorScreen(Appearance appearance) {
    Scene scene;
    resultState(scene, false, "A partial answer");
    testing::AppStateStage(*scene.state)
        .errorText("Orvan couldn\u2019t reach the AI platform. Check your connection.")
        .recovery("retry");
    scene.state->setMode(AppState::Mode::error);
    return scene.shoot(appearance);
}

QImage gate(Appearance appearance, AppState::Mode mode) {
    Scene scene;
    if (mode == AppState::Mode::nokey)
        testing::AppStateStage(*scene.state).errorText("Your session ended. Sign in again.");
    scene.state->setMode(mode);
    return scene.shoot(appearance);
}

QImage gates(Appearance appearance) {
    return ui::snapshotRow({gate(appearance, AppState::Mode::permission), gate(appearance, AppState::Mode::nokey),
                            gate(appearance, AppState::Mode::secure)},
                           appearance);
}

QImage signedOut(Appearance appearance) {
    Scene scene;
    scene.state->setSignedIn(false);
    return scene.shoot(appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_views_panelviewssnapshots", [] {
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
        return std::vector<ui::SnapshotView>{
            {"launcher-root-actions", actions},
            {"launcher-root-query", actionsQuery},
            {"launcher-root-empty", actionsEmpty},
            {"launcher-root-help", help},
            {"launcher-result-thinking", resultThinking},
            {"launcher-result-streaming", resultStreaming},
            {"launcher-result-done", resultDone},
            {"launcher-result-cutoff", resultCutOff},
            {"launcher-error", errorScreen},
            {"launcher-gates", gates},
            {"launcher-signed-out", signedOut},
        };
    });
}
