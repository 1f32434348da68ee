// snap_canvas_canvassnapshots <folder> [name...]: renders the canvas host's views dark and light into
// <folder>/<name>-<appearance>.png: the canvas section over the project's own page against the local backend
// fixture (the library home, a canvas whose note holds a document, and a canvas the account does not hold), the
// section's failure texts (run as root without the web engine's sandbox switches, a page that failed to start, no page
// files) and the Canvas pane. The web engine draws on a private X server; without Xvfb only the pane and the texts that
// need no engine are rendered.

#include <httplib.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/async/RunLoop.h"
#include "canvas/bridge/CanvasFiles.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/views/CanvasPane.h"
#include "canvas/model/CanvasSection.h"
#include "canvas/web/CanvasWebView.h"
#include "canvas/web/EngineSanitizerDefaults.h"
#include "core/service/HTTPTransport.h"
#include "os/bundle/Bundle.h"
#include "os/crypto/Crypto.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempTree.h"
#include "tests/support/canvas/WebDisplay.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

using nlohmann::json;

constexpr int kWidth = 760;
constexpr int kHeight = 520;

const char* themeOf(Appearance appearance) { return appearance == Appearance::dark ? "dark" : "light"; }

// The local backend with a device signed in and one canvas made from a document, as "Open in canvas" makes it.
struct Backend {
    testing::LocalBackend local;
    std::string token;
    std::string canvas;

    Backend() {
        local.start();
        token = local.signInDevice("5e0c8a4e-0000-4000-8000-00000000cafe");
        httplib::Client client("127.0.0.1", local.port());
        const httplib::Headers device = {{"Authorization", "Bearer " + token}};
        const auto post = [&](const std::string& path, const json& body) {
            auto result = client.Post(path, device, body.dump(), "application/json");
            return result ? json::parse(result->body, nullptr, false) : json();
        };
        const std::string text = "# Trip to Lisbon\n\nTrams first, then the coast.\n";
        const json made = post("/api/v1/canvases", {{"title", "Trip to Lisbon"}});
        canvas = made["data"]["canvas"]["id"];
        const json intent = post("/api/v1/uploads", {{"filename", "trip.md"},
                                                     {"size_bytes", text.size()},
                                                     {"mime_type", "text/markdown"},
                                                     {"checksum_sha256", hexEncode(crypto::sha256(text))}});
        const std::string upload = intent["data"]["upload_id"];
        client.Put("/api/v1/uploads/" + upload + "/content", device, text, "text/markdown");
        post("/api/v1/uploads/" + upload + "/complete", json::object());
        post("/api/v1/nodes/" + made["data"]["node"]["id"].get<std::string>() + "/attachments",
             {{"document_id", intent["data"]["document_id"]}});
    }
};

Backend& backend() {
    static Backend* made = new Backend;  // serves until the program ends
    return *made;
}

std::shared_ptr<CanvasModel::Services> services(Appearance appearance, std::optional<std::filesystem::path> page) {
    auto s = std::make_shared<CanvasModel::Services>();
    static std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    s->loop = &RunLoop::main();
    s->defaults = defaults.get();
    s->routeKey = "snapshots.canvas.route";
    s->pageRoot = std::move(page);
    s->appearance = [appearance] { return json{{"theme", themeOf(appearance)}, {"textSize", "default"}}; };
    s->session = [] { return json{{"user", {{"id", "u-ada"}, {"display_name", "Ada"}}}}; };
    return s;
}

bool waitFor(const std::function<bool()>& done, int ms = 20000) { return testing::waitForWeb(done, ms); }

bool pageHas(CanvasWebView& view, const QString& selector) {
    QWebEnginePage* page = static_cast<QWebEngineView*>(view.widget())->page();
    bool done = false;
    bool found = false;
    page->runJavaScript(QStringLiteral("document.querySelector('%1') !== null").arg(selector), [&](const QVariant& v) {
        found = v.toBool();
        done = true;
    });
    waitFor([&] { return done; }, 5000);
    return found;
}

// A view on the window's background (it draws none of its own), shown at `size` until `ready` holds, then drawn.
QImage shoot(QWidget* content, Appearance appearance, QSize size, const std::function<bool()>& ready) {
    QWidget host;
    ui::setAppearance(&host, appearance);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, ui::color(OrvanColor::background, appearance));
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    host.resize(size);
    host.show();
    (void)QTest::qWaitForWindowExposed(&host);
    waitFor(ready);
    QTest::qWait(400);  // the engine's next frames
    QImage image = host.grab().toImage();
    host.hide();
    return image;
}

QImage shootSection(CanvasModel& model, Appearance appearance, const std::function<bool()>& ready) {
    return shoot(new CanvasSection(model), appearance, QSize(kWidth, kHeight), ready);
}

QImage pages(Appearance appearance) {
    Backend& b = backend();
    std::vector<QImage> images;
    const json routes[] = {{{"view", "home"}, {"tab", "library"}},
                           {{"view", "canvas"}, {"canvasId", b.canvas}},
                           {{"view", "canvas"}, {"canvasId", "no-such-canvas"}}};
    const QString shown[] = {QStringLiteral(".row"), QStringLiteral(".node .file"), QStringLiteral("#canvasMissing")};
    for (int i = 0; i < 3; ++i) {
        auto s = services(appearance, CanvasFiles::pageRoot(Bundle::main().resourcesPath()));
        s->bridge.main = &RunLoop::main();
        s->bridge.backend = b.local.origin() + "/";
        s->bridge.transport = sharedTransport();
        s->bridge.token = [token = b.token]() -> Task<std::optional<std::string>> { co_return token; };
        CanvasModel model(routes[i].dump(), s);
        images.push_back(
            shootSection(model, appearance, [&] { return model.view() && pageHas(*model.view(), shown[i]); }));
        model.detach();
    }
    return ui::snapshotRow(images, appearance);
}

// The texts the section shows instead of a page.
QImage failures(Appearance appearance) {
    std::vector<QImage> images;
    const auto text = [&](CanvasModel& model) {
        return shootSection(model, appearance, [&] { return !model.view(); });
    };
    if (::geteuid() == 0) {
        testing::ScopedEnv sandbox("QTWEBENGINE_DISABLE_SANDBOX", nullptr);
        testing::ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        testing::TempTree page;
        CanvasModel model(std::nullopt, services(appearance, page.root()));
        images.push_back(text(model));
    }
    if (QApplication::platformName() == QLatin1String("xcb")) {
        // A page that reports it failed: the text shows once that page has gone.
        testing::TempTree page;
        const auto root = CanvasFiles::pageRoot(Bundle::main().resourcesPath());
        std::filesystem::copy_file(*root / "host.html", page.root() / "host.html");
        std::ofstream(page.root() / "orvan-canvas.js")
            << "window.orvanEvents.postMessage({event: 'failed', message: 'the page broke'});\n";
        CanvasModel model(std::nullopt, services(appearance, page.root()));
        {
            CanvasSection starting(model);
            starting.resize(kWidth, kHeight);
            starting.show();
            waitFor([&] { return model.failure().has_value(); });
        }
        model.detach();
        images.push_back(text(model));
    }
    CanvasModel missing(std::nullopt, services(appearance, std::nullopt));
    images.push_back(text(missing));
    return ui::snapshotRow(images, appearance);
}

QImage pane(Appearance appearance) {
    static std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    AppearanceSettings settings(*defaults);
    auto* view = new CanvasPane(CanvasPane::Services{.appearance = settings, .defaults = *defaults});
    return shoot(view, appearance, QSize(640, view->sizeHint().height()), [] { return true; });
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    // The web engine needs a display: a private X server in place of the offscreen platform.
    const auto display = testing::startWebDisplay("3200x2400x24");
    return ui::runSnapshots(argc, argv, "snap_canvas_canvassnapshots", [] {
        std::vector<ui::SnapshotView> views = {{"CanvasFailure", failures}, {"CanvasPane", pane}};
        if (QApplication::platformName() == QLatin1String("xcb")) views.push_back({"CanvasSection", pages});
        return views;
    });
}
