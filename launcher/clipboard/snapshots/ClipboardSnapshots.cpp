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

#include "launcher/clipboard/ClipboardHistoryView.h"
#include "tests/support/launcher/ClipboardFakes.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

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

void fill(testing::ClipboardStage& stage) {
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

QImage render(testing::ClipboardStage& stage, Appearance appearance, const std::function<void()>& arrange) {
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
    testing::ClipboardStage stage(&ClipboardImageCodec::qt());
    fill(stage);
    return render(stage, appearance, [&] { stage.tab->setSelectedIndex(0); });
}

QImage localPicture(Appearance appearance) {
    testing::ClipboardStage stage(&ClipboardImageCodec::qt());
    fill(stage);
    return render(stage, appearance, [&] { stage.tab->setSelectedIndex(1); });
}

QImage allDevices(Appearance appearance) {
    testing::ClipboardStage stage(&ClipboardImageCodec::qt());
    fill(stage);
    stage.listJSON =
        R"({"items":[{"id":"c1","client_item_id":"x1","kind":"text","text":"Pick up the keys from Anna at six",)"
        R"("size_bytes":34,"device_id":"phone","device_platform":"ios","copied_at":"2026-12-17T12:14:00Z",)"
        R"("created_at":"2026-12-17T12:14:01Z"}]})";
    stage.usageJSON = R"({"items":1,"bytes":18500000,"limit_bytes":104857600})";
    stage.account.device.reset();  // nothing is sent: the local records wait
    stage.cloud->setEnabled(true);
    stage.loop.runUntilIdle();
    stage.copyText("A note that waits to be sent");
    stage.cloud->keepOnThisComputer(stage.history->records()[1].id);
    return render(stage, appearance, [&] { stage.tab->setSelectedIndex(1); });
}

QImage noMatch(Appearance appearance) {
    testing::ClipboardStage stage(&ClipboardImageCodec::qt());
    fill(stage);
    return render(stage, appearance, [&] { stage.tab->setQuery("zebra"); });
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_clipboard_clipboardsnapshots", [] {
        return std::vector<ui::SnapshotView>{{"clipboard-tab-text", localText},
                                             {"clipboard-tab-picture", localPicture},
                                             {"clipboard-tab-all-devices", allDevices},
                                             {"clipboard-tab-no-match", noMatch}};
    });
}
