// snap_launcher_clipboard_clipboardsnapshots <folder> [name...]: renders the launcher's Clipboard tab with the
// cloud clipboard off (this computer's history, a text selected, then a picture selected), with it on (every
// device, with notes), and empty after a search that matches nothing, dark and light, into
// <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <vector>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "core/service/HTTPTransport.h"
#include "core/service/TokenProviders.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/ClipboardHistoryView.h"
#include "launcher/clipboard/ClipboardPane.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "launcher/clipboard/LauncherClipboard.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// Work that the app runs off the main loop, run here on the loop in turn.
class WorkOnLoop final : public Executor {
public:
    explicit WorkOnLoop(Executor& loop) : loop_(loop.ref()) {}
    ~WorkOnLoop() override { close(); }
    void post(std::function<void()> fn) override {
        loop_.post([fn = std::move(fn)]() mutable {
            AllowBlocking work;
            fn();
        });
    }
    bool isCurrent() const override { return false; }

private:
    ExecutorRef loop_;
};

// The platform, answering the listing and the usage with the scene's texts.
class ScenePlatform final : public HTTPTransport, public PlatformTokenProvider {
public:
    std::string list = R"({"items":[]})";
    std::string usage = R"({"items":0,"bytes":0,"limit_bytes":104857600})";
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        co_return std::make_pair(toBytes(request.url.find("usage") != std::string::npos ? usage : list), response);
    }
    Task<std::string> accessToken(double) override { co_return "token"; }
    Task<void> invalidate() override { co_return; }
};

class SceneAccount final : public CloudClipboardAccount {
public:
    std::shared_ptr<ScenePlatform> platform = std::make_shared<ScenePlatform>();
    std::optional<std::string> device = "this-computer";
    bool signedIn() const override { return true; }
    std::optional<Session> session() const override {
        return Session{"issuer|person", device,
                       PlatformClipboard(PlatformClient(*URL::parse("https://platform.example"), platform, platform))};
    }
};

// The clipboard's models with a few copies, over a manual clock.
struct Scene {
    Scene() {
        clock.setWall(parseRFC3339("2026-12-17T12:00:00Z"));
        history = std::make_unique<ClipboardHistoryModel>(
            ClipboardHistoryModel::Options{.loop = &loop,
                                           .clock = &clock,
                                           .pasteboard = &pasteboard,
                                           .defaults = defaults.get(),
                                           .folder = folder.path() / "ClipboardHistory",
                                           .files = &work,
                                           .work = &work,
                                           .frontAppName = [this] { return front; }});
        cloud = std::make_unique<CloudClipboard>(CloudClipboard::Options{.loop = &loop,
                                                                         .clock = &clock,
                                                                         .defaults = defaults.get(),
                                                                         .history = history.get(),
                                                                         .account = &account,
                                                                         .folder = folder.path() / "Orvan",
                                                                         .files = &work});
        tab = std::make_unique<LauncherClipboard>(LauncherClipboard::Options{
            .loop = &loop, .history = history.get(), .cloud = cloud.get(), .work = &work, .clock = &clock});
        history->setAccessGranted(true);
        history->loadIfNeeded();
        loop.runUntilIdle();
    }
    ~Scene() {
        tab.reset();
        cloud.reset();
        history.reset();
        loop.runUntilIdle();
    }
    void copy(std::string_view type, Bytes data) {
        PasteboardItem item;
        item.data[std::string(type)] = std::move(data);
        pasteboard.externalWrite({std::move(item)});
        history->capture();
        loop.runUntilIdle();
    }
    void copyText(const std::string& text) { copy(Pasteboard::textType, toBytes(text)); }
    void copyImage(Bytes data) { copy(Pasteboard::pngType, std::move(data)); }

    ManualClock clock;
    RunLoop loop{clock};
    WorkOnLoop work{loop};
    TemporaryDirectory folder;
    SimulatedPasteboard pasteboard;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SceneAccount account;
    std::optional<std::string> front = "Notes";
    std::unique_ptr<ClipboardHistoryModel> history;
    std::unique_ptr<CloudClipboard> cloud;
    std::unique_ptr<LauncherClipboard> tab;
};

Bytes picture() {
    QImage image(640, 400, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 400);
    gradient.setColorAt(0, QColor("#3d5a80"));
    gradient.setColorAt(1, QColor("#ee6c4d"));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor("#f4d35e"));
    painter.drawEllipse(QPointF(420, 150), 70, 70);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

void fill(Scene& stage) {
    stage.front = "Terminal";
    stage.copyText("git rebase --onto main feature~3 feature");
    stage.clock.advance(420s);
    stage.front = "Firefox";
    stage.copyText("https://www.debian.org/releases/stable/");
    stage.clock.advance(300s);
    stage.front = "GIMP";
    stage.copyImage(picture());
    stage.clock.advance(200s);
    stage.front = "Text Editor";
    stage.copyText(
        "The meeting moves to Thursday at 10:30. Please bring the quarterly numbers and the draft of the\n"
        "release notes; we will go through the open questions one by one.");
    stage.clock.advance(50s);
}

// The panel's surface under the tab.
class Surface final : public QWidget {
public:
    Surface() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::color(OrvanColor::background, this));
    }
};

QImage render(Scene& stage, Appearance appearance, const std::function<void()>& arrange) {
    Surface view;
    view.layout()->addWidget(new ClipboardHistoryView(
        *stage.tab, ClipboardViewHost{.openSettings = [] {}, .showsClipboard = [] { return true; }}, nullptr,
        &stage.loop));
    ui::setAppearance(&view, appearance);
    view.resize(1080, 600);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    if (arrange) arrange();
    for (int i = 0; i < 3; ++i) {
        stage.loop.runUntilIdle();
        QApplication::processEvents();
    }
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

QImage localText(Appearance appearance) {
    Scene stage;
    fill(stage);
    return render(stage, appearance, [&] { stage.tab->setSelectedIndex(0); });
}

QImage localPicture(Appearance appearance) {
    Scene stage;
    fill(stage);
    return render(stage, appearance, [&] { stage.tab->setSelectedIndex(1); });
}

QImage allDevices(Appearance appearance) {
    Scene stage;
    fill(stage);
    stage.account.platform->list =
        R"({"items":[{"id":"c1","client_item_id":"x1","kind":"text","text":"Pick up the keys from Anna at six",)"
        R"("size_bytes":34,"device_id":"phone","device_platform":"ios","copied_at":"2026-12-17T12:14:00Z",)"
        R"("created_at":"2026-12-17T12:14:01Z"}]})";
    stage.account.platform->usage = R"({"items":1,"bytes":18500000,"limit_bytes":104857600})";
    stage.account.device.reset();  // nothing is sent: the local records wait
    stage.cloud->setEnabled(true);
    stage.loop.runUntilIdle();
    stage.copyText("A note that waits to be sent");
    stage.cloud->keepOnThisComputer(stage.history->records()[1].id);
    return render(stage, appearance, [&] { stage.tab->setSelectedIndex(1); });
}

QImage noMatch(Appearance appearance) {
    Scene stage;
    fill(stage);
    return render(stage, appearance, [&] { stage.tab->setQuery("zebra"); });
}

QImage pane(Appearance appearance) {
    Scene stage;
    fill(stage);
    stage.account.platform->usage = R"({"items":37,"bytes":52428800,"limit_bytes":104857600})";
    stage.cloud->setEnabled(true);
    stage.loop.runUntilIdle();
    const TimePoint now = stage.clock.wallNow();
    std::vector<PlatformAccount::Device> devices{
        {.id = "this-computer", .platform = "linux", .name = "Workstation", .lastSeenAt = now},
        {.id = "phone", .platform = "ios", .name = "Anna’s iPhone", .lastSeenAt = now - std::chrono::minutes(5)},
        {.id = "web", .platform = "web", .name = "Firefox"}};
    Surface view;
    view.layout()->addWidget(
        new ClipboardPane(*stage.cloud, *stage.history,
                          ClipboardPaneSources{.devices = [devices] { return devices; },
                                               .thisDeviceID = [] { return std::string("this-computer"); },
                                               .webHost = "app.orvan.example",
                                               .now = [now] { return now; },
                                               .locale = "en_US",
                                               .timeZone = "UTC"}));
    ui::setAppearance(&view, appearance);
    view.resize(640, 760);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    for (int i = 0; i < 3; ++i) {
        stage.loop.runUntilIdle();
        QApplication::processEvents();
    }
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_clipboard_clipboardsnapshots", [] {
        return std::vector<ui::SnapshotView>{{"clipboard-tab-text", localText},
                                             {"clipboard-tab-picture", localPicture},
                                             {"clipboard-tab-all-devices", allDevices},
                                             {"clipboard-tab-no-match", noMatch},
                                             {"clipboard-pane", pane}};
    });
}
